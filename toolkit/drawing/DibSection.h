#pragma once

// A bare off-screen bitmap: a pixel buffer of 24 or 32 bits per pixel with a valid rectangle that its
// owner reads and writes (the part of the buffer that holds painted, up-to-date content; empty means
// the whole buffer must be painted again). A view draws into its back buffers through GetBitmap and
// VSurfacePainter, and scrolls them in memory instead of painting them again. UI thread only.

#include "toolkit/drawing/IntGeometry.h"
#include "toolkit/drawing/PixelBuffer.h"
#include "toolkit/drawing/SurfacePainter.h"

#include <QImage>
#include <cstddef>
#include <cstdint>

namespace Ostrolux
{

class VDibSection
{
public:
    VDibSection() = default;
    VDibSection(VDibSection&& other) noexcept;
    VDibSection& operator=(VDibSection&& other) noexcept;
    VDibSection(const VDibSection&) = delete;
    VDibSection& operator=(const VDibSection&) = delete;
    ~VDibSection() = default;

    // A zero-filled buffer of max(1, width) x max(1, height) pixels, bottom-up unless told otherwise,
    // on an object that holds none (new, or after Destroy). bitCount is 24 or 32. The valid rectangle
    // becomes zero. False, with nothing made, for another bit count or a size whose byte count does
    // not fit (VPixelBuffer::MaxBytes), or when the memory cannot be had.
    bool Create(int bitCount, int width, int height, bool bottomUp = true);
    bool Create32(int width, int height, bool bottomUp = true);
    // True when a buffer was made.
    bool IsCreated() const { return Pixels.GetBuffer().IsAllocated(); }
    // Frees the buffer and zeroes the valid rectangle; the object can be created again.
    void Destroy();

    // The QImage over the buffer (memory rows; see toolkit/drawing/SurfacePainter.h); null when not created.
    QImage& GetBitmap() { return Pixels.GetImage(); }
    const QImage& GetBitmap() const { return Pixels.GetImage(); }
    uint8_t* GetBits() { return Pixels.GetBuffer().GetBits(); }
    const VPixelBuffer& GetBuffer() const { return Pixels.GetBuffer(); }
    int GetWidth() const { return GetBuffer().GetWidth(); }
    int GetHeight() const { return GetBuffer().GetHeight(); }
    size_t GetPixelCount() const { return GetBuffer().GetPixelCount(); }
    int GetBytesPerPixel() const { return GetBuffer().GetBytesPerPixel(); }
    bool IsBottomUp() const { return GetBuffer().IsBottomUp(); }

    VIntRect& GetValidRect() { return ValidRect; }
    const VIntRect& GetValidRect() const { return ValidRect; }

    // The picture as one run of pixels moved n pixels on (n > 0) or back: within a row it moves right
    // or left and pixels leaving one row enter the next; the vacated pixels keep their old values.
    // Nothing moves when n is 0 or |n| covers every pixel. The valid rectangle moves by (n, 0).
    void ScrollPixels(int n);
    // The memory rows after the first fixedRows moved by n rows (see VPixelBuffer::MoveRows). On a
    // bottom-up buffer a positive n moves the picture down, the valid rectangle moves by (0, n) and the
    // fixed rows are the picture's bottom rows; on a top-down buffer the picture and the rectangle
    // move up. Nothing happens, the valid rectangle included, when n is 0 or |n| >= height -
    // fixedRows, or fixedRows lies outside 0..height.
    void ScrollRows(int n, int fixedRows);
    // Removes the columns of r (across the valid rectangle's full height) from the valid rectangle.
    // A band at either edge is cut off; a band inside leaves only the narrower side valid (the left one
    // when the left side is narrower, else the right one); nothing left gives the zero rectangle.
    void InvalidateColumns(const VIntRect& r);

private:
    VPixelImage Pixels;
    VIntRect ValidRect;
};

// The valid rectangle left after removing the columns of band from valid (VDibSection::InvalidateColumns).
VIntRect InvalidateColumns(const VIntRect& valid, const VIntRect& band);

} // namespace Ostrolux

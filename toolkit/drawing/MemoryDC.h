#pragma once

// A 32-bit off-screen drawing surface: premultiplied 0xAARRGGBB pixels, rows without gaps, top-down
// or bottom-up, and a QImage over them that painters draw on (GetDC; paint through VSurfacePainter so
// that a bottom-up surface is mirrored). The drawing surface of the translucent canvas. Painting must
// end before the pixel operations run. UI thread only; movable, not copyable.

#include "toolkit/drawing/Colors.h"
#include "toolkit/drawing/IntGeometry.h"
#include "toolkit/drawing/PixelBuffer.h"
#include "toolkit/drawing/SurfacePainter.h"

#include <QImage>
#include <cstdint>

class QPainter;

namespace Ostrolux
{

class VMemoryDC
{
public:
    // A surface of max(1, width) x max(1, height) pixels, every pixel 0, bottom-up unless told
    // otherwise. Throws std::bad_alloc when the memory cannot be had (or the size does not fit
    // VPixelBuffer::MaxBytes).
    VMemoryDC(int width, int height, bool bottomUp = true);
    // A surface of the rectangle's size, top-down or bottom-up, every pixel the colour (resolved with
    // ColorToRGB) with the top byte 0xFF: opaque, and untouched by the drawn-pixel convention. An empty
    // rectangle, or one too large, makes a surface without memory and of size 0 x 0, on which every
    // operation does nothing.
    VMemoryDC(const VIntRect& rect, TColor color, bool topDown);
    // The source is left without memory and of size 0 x 0.
    VMemoryDC(VMemoryDC&& other) noexcept = default;
    VMemoryDC& operator=(VMemoryDC&& other) noexcept = default;
    VMemoryDC(const VMemoryDC&) = delete;
    VMemoryDC& operator=(const VMemoryDC&) = delete;
    ~VMemoryDC() = default;

    // The image over the pixels, in memory-row order; null when there is no memory.
    QImage& GetDC() { return Pixels.GetImage(); }
    const QImage& GetDC() const { return Pixels.GetImage(); }
    int GetWidth() const { return Pixels.GetBuffer().GetWidth(); }
    int GetHeight() const { return Pixels.GetBuffer().GetHeight(); }
    bool IsBottomUp() const { return Pixels.GetBuffer().IsBottomUp(); }
    uint32_t* GetPixels() { return Pixels.GetBuffer().GetPixels(); }
    const uint32_t* GetPixels() const { return Pixels.GetBuffer().GetPixels(); }
    size_t GetPixelCount() const { return Pixels.GetBuffer().GetPixelCount(); }

    // Every pixel 0 (fully transparent).
    void Clear();
    // The pixel rules of toolkit/drawing/PixelBuffer.h over the whole surface.
    void MakeDrawnOpaque();
    void PremultiplyDrawn(int alpha);
    void ScalePremultiplied(int alpha);

    // Copies count values (at most the surface's pixel count) to the start of the memory.
    void CopyPixelsFrom(const uint32_t* pixels, int count);
    // Copies the picture into dest as a top-down image, each row 4 x width bytes and successive rows
    // strideBytes apart. False, copying nothing, unless width and height are the surface's and
    // 4 x width <= strideBytes.
    bool CopyPixelsTo(uint8_t* dest, int strideBytes, int width, int height) const;

    // In every row the pixels move n places toward the row's end (n > 0) or start, the vacated ones
    // becoming 0; |n| >= width clears the surface.
    void ScrollColumns(int n);
    // Memory rows n.. move to rows 0.. (n > 0) or rows 0.. to |n|.. (n < 0), the vacated rows becoming 0;
    // |n| >= height clears the surface. On a bottom-up surface a positive n moves the picture down and
    // clears the top.
    void ScrollRows(int n);

    // The whole picture blended (source over, by its alpha) onto the painter at (x, y), at the given
    // constant opacity 0..255.
    void DrawTo(QPainter& dest, int x, int y, int alpha = 255) const;
    // The rectangle of the source's picture blended onto the same rectangle of the destination's.
    static void BlendRect(VMemoryDC& dest, const VMemoryDC& source, const VIntRect& rect);

private:
    VPixelImage Pixels;
};

} // namespace Ostrolux

#pragma once

// Off-screen pixel memory and the rules that run over it, without Qt. A buffer holds width x height
// pixels of 3 or 4 bytes, rows following each other with no gap. Its rows run from the top of the
// picture down, or, for a bottom-up buffer, from the bottom up: the first row in memory is then the
// bottom row of the picture.
//
// A 4-byte pixel is one 32-bit value 0xAARRGGBB (blue in the lowest byte in memory), with the colour
// premultiplied by the alpha: the layout of QImage::Format_ARGB32_Premultiplied. A 3-byte pixel holds
// red, green and blue in that memory order (QImage::Format_RGB888).

#include "toolkit/drawing/Colors.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Ostrolux
{

// A colour with an opacity as four bytes: three colour components in the order given, the opacity
// last.
struct VAlphaColor
{
    VAlphaColor() = default;
    // Bytes c0, c1, c2, alpha.
    VAlphaColor(uint8_t alpha, uint8_t c0, uint8_t c1, uint8_t c2) : C0(c0), C1(c1), C2(c2), Alpha(alpha) {}
    // The colour's low three bytes as they stand (red first), then alpha.
    VAlphaColor(TColor color, uint8_t alpha)
        : C0(static_cast<uint8_t>(color)), C1(static_cast<uint8_t>(color >> 8)),
          C2(static_cast<uint8_t>(color >> 16)), Alpha(alpha)
    {
    }

    bool operator==(const VAlphaColor& other) const = default;
    // The four bytes read as one little-endian value: Alpha << 24 | C2 << 16 | C1 << 8 | C0.
    uint32_t Value() const;

    uint8_t C0 = 0;
    uint8_t C1 = 0;
    uint8_t C2 = 0;
    uint8_t Alpha = 0;
};

// alpha << 24 and, below it, each of the colour's three low bytes (in the colour's own order, red
// lowest) times alpha / 255, truncated. alpha is taken modulo 256.
uint32_t PremultiplyColor(TColor color, int alpha);

// ---- Pixel rules over 32-bit pixels: single passes, one value at a time ------------------------

// Drawn-pixel convention: a surface prepared with the top byte 0xFF in every pixel counts a pixel
// whose top byte became 0 as drawn (below 0x01000000) and any other as untouched.

// Every pixel set to value.
void FillPixels(uint32_t* pixels, size_t count, uint32_t value);
// Drawn pixels get the top byte 0xFF; every other pixel becomes 0.
void MakeDrawnOpaque(uint32_t* pixels, size_t count);
// Untouched pixels become 0; drawn pixels get alpha (modulo 256) as their top byte and each colour
// byte c becomes (c * alpha) >> 8.
void PremultiplyDrawn(uint32_t* pixels, size_t count, int alpha);
// Every byte of every premultiplied pixel times alpha / 255, rounded: the pixels become alpha / 255 as
// opaque as they were. alpha is limited to 0..255.
void ScalePremultiplied(uint32_t* pixels, size_t count, int alpha);

// ---- The buffer ------------------------------------------------------------------------------------

class VPixelBuffer
{
public:
    // The largest buffer in bytes: the size of a device-independent bitmap is a signed 32-bit count,
    // as are the strides of the painting code.
    static constexpr size_t MaxBytes = 0x7FFFFFFF;

    VPixelBuffer() = default;
    VPixelBuffer(VPixelBuffer&& other) noexcept;
    VPixelBuffer& operator=(VPixelBuffer&& other) noexcept;
    VPixelBuffer(const VPixelBuffer&) = delete;
    VPixelBuffer& operator=(const VPixelBuffer&) = delete;
    ~VPixelBuffer() = default;

    // Releases what the buffer holds and allocates width x height zero pixels (sizes below 1 count
    // as 1). False, with nothing allocated, for a pixel size other than 3 or 4, for more than
    // MaxBytes, or when the memory cannot be had.
    bool Allocate(int bytesPerPixel, int width, int height, bool bottomUp);
    // Frees the memory; the buffer is empty again (all sizes 0).
    void Release();

    bool IsAllocated() const { return Bits != nullptr; }
    uint8_t* GetBits() { return Bits.get(); }
    const uint8_t* GetBits() const { return Bits.get(); }
    // The pixels as 32-bit values; null unless the buffer holds 4-byte pixels.
    uint32_t* GetPixels();
    const uint32_t* GetPixels() const;
    int GetWidth() const { return Width; }
    int GetHeight() const { return Height; }
    int GetBytesPerPixel() const { return BytesPerPixel; }
    bool IsBottomUp() const { return BottomUp; }
    size_t GetPixelCount() const { return static_cast<size_t>(Width) * static_cast<size_t>(Height); }
    size_t GetRowBytes() const { return static_cast<size_t>(Width) * static_cast<size_t>(BytesPerPixel); }
    size_t GetByteCount() const { return GetRowBytes() * static_cast<size_t>(Height); }

    // The whole picture treated as one run of pixels, moved n pixels toward its end (n > 0) or its
    // start (n < 0); pixels leaving a row enter the next. The vacated pixels keep their values.
    // Nothing moves when |n| covers the whole run.
    void MovePixelRun(int n);
    // Memory rows after the first fixedRows moved: with d = |n| and R = height - fixedRows - d rows to
    // move, n > 0 copies the R rows from fixedRows + d to fixedRows, n < 0 the R rows from fixedRows to
    // fixedRows + d. The vacated rows keep their values. False, with nothing moved, when n is 0, R is
    // not positive, or fixedRows lies outside 0..height.
    bool MoveRows(int n, int fixedRows);
    // In every row the pixels move n places toward the row's end (n > 0) or its start (n < 0) and the
    // vacated pixels become 0; |n| >= width clears the buffer.
    void ScrollColumnsClearing(int n);
    // Memory rows n.. move to 0.. (n > 0) or 0.. move to |n|.. (n < 0) and the vacated rows become 0;
    // |n| >= height clears the buffer.
    void ScrollRowsClearing(int n);

private:
    std::unique_ptr<uint8_t[]> Bits;
    int Width = 0;
    int Height = 0;
    int BytesPerPixel = 0;
    bool BottomUp = false;
};

} // namespace Ostrolux

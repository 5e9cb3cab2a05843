/*
 * Implements the single-pass rules over 32-bit premultiplied pixels and the VPixelBuffer that owns
 * gapless rows of 3- or 4-byte pixels. Each free function rewrites every value of the array on its
 * own. Allocate and Release set the memory and the sizes together, so a buffer without memory
 * reports sizes 0, and the move and scroll methods return at once when there is no memory. Rows
 * are moved with memmove because source and destination overlap.
 */
#include "toolkit/drawing/PixelBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace Ostrolux
{

namespace
{

// x / 255 rounded to the nearest integer, for x in 0..255 * 255.
inline uint32_t DivideBy255(uint32_t x)
{
    // The +128 rounds, and adding x >> 8 before the last shift stands in for dividing by 255: x =
    // 65025 becomes 65153, then (65153 + 254) >> 8 = 255; x = 128 gives 1.
    x += 128;
    return (x + (x >> 8)) >> 8;
}

} // namespace

uint32_t VAlphaColor::Value() const
{
    return uint32_t{Alpha} << 24 | uint32_t{C2} << 16 | uint32_t{C1} << 8 | uint32_t{C0};
}

uint32_t PremultiplyColor(TColor color, int alpha)
{
    // The cast takes alpha modulo 256: 256 becomes 0 and -1 becomes 255.
    const uint32_t a = static_cast<uint8_t>(alpha);
    const float scale = static_cast<float>(a) / 255.0f;
    uint32_t result = a << 24;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const float channel = static_cast<float>((color >> shift) & 0xFF) * scale;
        // Truncated: a byte of 200 at alpha 128 gives 200 * 0.502 = 100.39, stored as 100.
        result |= static_cast<uint32_t>(channel) << shift;
    }
    return result;
}

void FillPixels(uint32_t* pixels, size_t count, uint32_t value)
{
    std::fill(pixels, pixels + count, value);
}

void MakeDrawnOpaque(uint32_t* pixels, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t p = pixels[i];
        // A top byte of 0 marks a drawn pixel: 0x00123456 becomes 0xFF123456, while an untouched
        // 0xFF123456 becomes 0.
        pixels[i] = p < 0x01000000 ? p | 0xFF000000 : 0;
    }
}

void PremultiplyDrawn(uint32_t* pixels, size_t count, int alpha)
{
    const uint32_t a = static_cast<uint8_t>(alpha);
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t p = pixels[i];
        if (p > 0x00FFFFFF)
        {
            pixels[i] = 0;
            continue;
        }
        // The shift divides by 256: a byte of 255 at alpha 255 gives 65025 >> 8 = 254.
        const uint32_t red = ((p >> 16 & 0xFF) * a) >> 8;
        const uint32_t green = ((p >> 8 & 0xFF) * a) >> 8;
        const uint32_t blue = ((p & 0xFF) * a) >> 8;
        pixels[i] = a << 24 | red << 16 | green << 8 | blue;
    }
}

void ScalePremultiplied(uint32_t* pixels, size_t count, int alpha)
{
    const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0, 255));
    // At 255 every byte would be multiplied by 255 / 255 and stay as it is, so the pass is
    // skipped.
    if (a == 255)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t p = pixels[i];
        // Alpha is scaled with the colour bytes, and since the rounding keeps order, a colour byte
        // no larger than its alpha stays so.
        pixels[i] = DivideBy255((p >> 24) * a) << 24 | DivideBy255((p >> 16 & 0xFF) * a) << 16 |
                    DivideBy255((p >> 8 & 0xFF) * a) << 8 | DivideBy255((p & 0xFF) * a);
    }
}

// The source's sizes are reset along with its memory, so it reads as an empty buffer.
VPixelBuffer::VPixelBuffer(VPixelBuffer&& other) noexcept
    : Bits(std::move(other.Bits)), Width(std::exchange(other.Width, 0)),
      Height(std::exchange(other.Height, 0)), BytesPerPixel(std::exchange(other.BytesPerPixel, 0)),
      BottomUp(std::exchange(other.BottomUp, false))
{
}

VPixelBuffer& VPixelBuffer::operator=(VPixelBuffer&& other) noexcept
{
    if (this != &other)
    {
        Bits = std::move(other.Bits);
        Width = std::exchange(other.Width, 0);
        Height = std::exchange(other.Height, 0);
        BytesPerPixel = std::exchange(other.BytesPerPixel, 0);
        BottomUp = std::exchange(other.BottomUp, false);
    }
    return *this;
}

bool VPixelBuffer::Allocate(int bytesPerPixel, int width, int height, bool bottomUp)
{
    // Released first, so every failing return below leaves the buffer empty instead of holding the
    // old picture.
    Release();
    if (bytesPerPixel != 3 && bytesPerPixel != 4)
        return false;
    // A request for 0 x 5 allocates 1 x 5 and reports width 1.
    const size_t w = static_cast<size_t>(std::max(1, width));
    const size_t h = static_cast<size_t>(std::max(1, height));
    // Both factors are below 2^31 and the pixel size is 4 at most, so the products fit 64 bits.
    const size_t bytes = w * h * static_cast<size_t>(bytesPerPixel);
    if (bytes > MaxBytes)
        return false;
    // The trailing () zero-fills the bytes; nothrow turns a failed allocation into a null pointer
    // and so a false result.
    Bits.reset(new (std::nothrow) uint8_t[bytes]());
    if (!Bits)
        return false;
    Width = static_cast<int>(w);
    Height = static_cast<int>(h);
    BytesPerPixel = bytesPerPixel;
    BottomUp = bottomUp;
    return true;
}

void VPixelBuffer::Release()
{
    Bits.reset();
    Width = 0;
    Height = 0;
    BytesPerPixel = 0;
    BottomUp = false;
}

uint32_t* VPixelBuffer::GetPixels()
{
    return BytesPerPixel == 4 ? reinterpret_cast<uint32_t*>(Bits.get()) : nullptr;
}

const uint32_t* VPixelBuffer::GetPixels() const
{
    return BytesPerPixel == 4 ? reinterpret_cast<const uint32_t*>(Bits.get()) : nullptr;
}

void VPixelBuffer::MovePixelRun(int n)
{
    const size_t count = GetPixelCount();
    const size_t distance = static_cast<size_t>(std::abs(static_cast<long long>(n)));
    if (!Bits || n == 0 || distance >= count)
        return;
    const size_t pixelBytes = static_cast<size_t>(BytesPerPixel);
    // With n > 0 the first |n| pixels keep their old values; with n < 0 the last |n| do.
    const size_t movedBytes = (count - distance) * pixelBytes;
    uint8_t* const start = Bits.get();
    if (n > 0)
        std::memmove(start + distance * pixelBytes, start, movedBytes);
    else
        std::memmove(start, start + distance * pixelBytes, movedBytes);
}

bool VPixelBuffer::MoveRows(int n, int fixedRows)
{
    if (!Bits || n == 0 || fixedRows < 0 || fixedRows > Height)
        return false;
    const long long distance = std::abs(static_cast<long long>(n));
    const long long moved = static_cast<long long>(Height) - fixedRows - distance;
    if (moved <= 0)
        return false;
    const size_t rowBytes = GetRowBytes();
    // fixedEnd is the first row that may move. With height 10, fixedRows 2 and n = 3, the 5 rows
    // 5..9 go to 2..6, and rows 7..9 keep their old contents.
    uint8_t* const fixedEnd = Bits.get() + static_cast<size_t>(fixedRows) * rowBytes;
    uint8_t* const shifted = fixedEnd + static_cast<size_t>(distance) * rowBytes;
    const size_t movedBytes = static_cast<size_t>(moved) * rowBytes;
    if (n > 0)
        std::memmove(fixedEnd, shifted, movedBytes);
    else
        std::memmove(shifted, fixedEnd, movedBytes);
    return true;
}

void VPixelBuffer::ScrollColumnsClearing(int n)
{
    if (!Bits || n == 0)
        return;
    const long long distance = std::abs(static_cast<long long>(n));
    // The distance is held in long long, so n = INT_MIN, whose magnitude does not fit int, still
    // compares as at least the width.
    if (distance >= Width)
    {
        std::memset(Bits.get(), 0, GetByteCount());
        return;
    }
    const size_t pixelBytes = static_cast<size_t>(BytesPerPixel);
    const size_t shiftBytes = static_cast<size_t>(distance) * pixelBytes;
    const size_t rowBytes = GetRowBytes();
    const size_t keptBytes = rowBytes - shiftBytes;
    // Each row is shifted separately so that no pixel crosses into a neighbouring row, as pixels
    // do in MovePixelRun.
    for (int row = 0; row < Height; ++row)
    {
        uint8_t* const line = Bits.get() + static_cast<size_t>(row) * rowBytes;
        if (n > 0)
        {
            std::memmove(line + shiftBytes, line, keptBytes);
            std::memset(line, 0, shiftBytes);
        }
        else
        {
            std::memmove(line, line + shiftBytes, keptBytes);
            std::memset(line + keptBytes, 0, shiftBytes);
        }
    }
}

void VPixelBuffer::ScrollRowsClearing(int n)
{
    if (!Bits || n == 0)
        return;
    const long long distance = std::abs(static_cast<long long>(n));
    if (distance >= Height)
    {
        std::memset(Bits.get(), 0, GetByteCount());
        return;
    }
    // Rows follow each other without gaps, so the whole shift is one memmove of the kept rows
    // followed by one clear.
    const size_t rowBytes = GetRowBytes();
    const size_t shiftBytes = static_cast<size_t>(distance) * rowBytes;
    const size_t keptBytes = GetByteCount() - shiftBytes;
    uint8_t* const start = Bits.get();
    if (n > 0)
    {
        std::memmove(start, start + shiftBytes, keptBytes);
        std::memset(start + keptBytes, 0, shiftBytes);
    }
    else
    {
        std::memmove(start + shiftBytes, start, keptBytes);
        std::memset(start, 0, shiftBytes);
    }
}

} // namespace Ostrolux

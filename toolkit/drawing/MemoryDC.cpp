/*
 * Implements a 32-bit memory surface over the Pixels member. The size constructor throws when
 * Allocate fails. The filling constructor leaves the surface unallocated when the rectangle is
 * empty or too large. Pixel operations forward the pixel array and count to free functions. DrawTo
 * and BlendRect paint through DrawSurfaceImage, which is told each surface's row order.
 */
#include "toolkit/drawing/MemoryDC.h"

#include "toolkit/drawing/SurfacePainter.h"

#include <QPainter>
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace Ostrolux
{

VMemoryDC::VMemoryDC(int width, int height, bool bottomUp)
{
    if (!Pixels.Allocate(4, width, height, bottomUp))
        throw std::bad_alloc();
}

VMemoryDC::VMemoryDC(const VIntRect& rect, TColor color, bool topDown)
{
    if (rect.IsEmpty())
        return;
    // Width and height are taken in 64 bits: a rectangle spanning INT32_MIN to INT32_MAX has width
    // 2^32 - 1, which fails the check.
    const int64_t width = static_cast<int64_t>(rect.right) - rect.left;
    const int64_t height = static_cast<int64_t>(rect.bottom) - rect.top;
    if (width > INT32_MAX || height > INT32_MAX ||
        !Pixels.Allocate(4, static_cast<int>(width), static_cast<int>(height), !topDown))
        return;
    const TColor rgb = ColorToRGB(color);
    // Packs an opaque ARGB pixel: red 0x12, green 0x34 and blue 0x56 give 0xFF123456.
    FillPixels(GetPixels(), GetPixelCount(),
               0xFF000000u | uint32_t{RedOf(rgb)} << 16 | uint32_t{GreenOf(rgb)} << 8 | BlueOf(rgb));
}

void VMemoryDC::Clear()
{
    FillPixels(GetPixels(), GetPixelCount(), 0);
}

void VMemoryDC::MakeDrawnOpaque()
{
    Ostrolux::MakeDrawnOpaque(GetPixels(), GetPixelCount());
}

void VMemoryDC::PremultiplyDrawn(int alpha)
{
    Ostrolux::PremultiplyDrawn(GetPixels(), GetPixelCount(), alpha);
}

void VMemoryDC::ScalePremultiplied(int alpha)
{
    Ostrolux::ScalePremultiplied(GetPixels(), GetPixelCount(), alpha);
}

void VMemoryDC::CopyPixelsFrom(const uint32_t* pixels, int count)
{
    if (pixels == nullptr || count <= 0 || !Pixels.GetBuffer().IsAllocated())
        return;
    // At most the surface's own pixel count is copied, so a longer source is cut at the buffer's
    // end.
    const size_t copied = std::min(static_cast<size_t>(count), GetPixelCount());
    std::memcpy(GetPixels(), pixels, copied * sizeof(uint32_t));
}

bool VMemoryDC::CopyPixelsTo(uint8_t* dest, int strideBytes, int width, int height) const
{
    // The size must match exactly, and a row of width × 4 bytes, computed in 64 bits, must fit the
    // stride.
    if (dest == nullptr || !Pixels.GetBuffer().IsAllocated() || width != GetWidth() ||
        height != GetHeight() || static_cast<int64_t>(width) * 4 > strideBytes)
        return false;
    const size_t rowBytes = Pixels.GetBuffer().GetRowBytes();
    for (int row = 0; row < height; ++row)
    {
        // Picture row `row` is memory row height - 1 - row on a bottom-up surface.
        const int memoryRow = IsBottomUp() ? height - 1 - row : row;
        // Destination rows run top to bottom. For height 3 on a bottom-up surface, row 0 comes
        // from memory row 2.
        std::memcpy(dest + static_cast<size_t>(row) * static_cast<size_t>(strideBytes),
                    Pixels.GetBuffer().GetBits() + static_cast<size_t>(memoryRow) * rowBytes, rowBytes);
    }
    return true;
}

void VMemoryDC::ScrollColumns(int n)
{
    Pixels.GetBuffer().ScrollColumnsClearing(n);
}

void VMemoryDC::ScrollRows(int n)
{
    Pixels.GetBuffer().ScrollRowsClearing(n);
}

void VMemoryDC::DrawTo(QPainter& dest, int x, int y, int alpha) const
{
    DrawSurfaceImage(dest, GetDC(), IsBottomUp(), VIntRect(0, 0, GetWidth(), GetHeight()), VIntPoint(x, y),
                     alpha);
}

void VMemoryDC::BlendRect(VMemoryDC& dest, const VMemoryDC& source, const VIntRect& rect)
{
    // Nothing is drawn when both are the same object or either image is null.
    if (&dest == &source || dest.GetDC().isNull() || source.GetDC().isNull())
        return;
    VSurfacePainter painter(dest.GetDC(), dest.IsBottomUp());
    // The source's rect is drawn at the same position in dest.
    DrawSurfaceImage(painter, source.GetDC(), source.IsBottomUp(), rect, rect.TopLeft());
}

} // namespace Ostrolux

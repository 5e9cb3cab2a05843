/*
 * A drawing surface of four bytes per pixel: VMemoryDC owns the pixel buffer and keeps a QImage
 * view over its bits, so QPainter draws straight into the buffer. Pixel operations (clearing,
 * fills, premultiplying, scrolling, copying) work on the buffer, while drawing to and from other
 * surfaces goes through DrawSurfaceImage. That function takes the bottom-up row order into
 * account, so callers always use picture coordinates. A move hands over both buffer and view and
 * leaves the source with a null view.
 */
#include "toolkit/MemoryDC.h"

#include "toolkit/SurfacePainter.h"

#include <QPainter>
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace Ostrolux
{

// Unlike the rectangle constructor, a failed allocation here throws instead of leaving an empty
// surface.
VMemoryDC::VMemoryDC(int width, int height, bool bottomUp)
{
    if (!Buffer.Allocate(4, width, height, bottomUp))
        throw std::bad_alloc();
    View = MakeImageView(Buffer);
}

// An empty rectangle, a size beyond int, or a failed allocation leaves the surface unallocated
// with a null view. Note that `topDown` is the opposite of the other constructor's `bottomUp`.
VMemoryDC::VMemoryDC(const VIntRect& rect, TColor color, bool topDown)
{
    if (rect.IsEmpty())
        return;
    // Computed in 64 bits: for example, right = INT32_MAX and left = -1 give 2^31, which would
    // overflow int.
    const int64_t width = static_cast<int64_t>(rect.right) - rect.left;
    const int64_t height = static_cast<int64_t>(rect.bottom) - rect.top;
    if (width > INT32_MAX || height > INT32_MAX ||
        !Buffer.Allocate(4, static_cast<int>(width), static_cast<int>(height), !topDown))
        return;
    // Opaque alpha in the top byte, then red, green and blue, matching the ARGB32 layout of the
    // view.
    const TColor rgb = ColorToRGB(color);
    FillPixels(Buffer.GetPixels(), Buffer.GetPixelCount(),
               0xFF000000u | uint32_t{RedOf(rgb)} << 16 | uint32_t{GreenOf(rgb)} << 8 | BlueOf(rgb));
    View = MakeImageView(Buffer);
}

VMemoryDC::VMemoryDC(VMemoryDC&& other) noexcept
    : Buffer(std::move(other.Buffer)), View(std::move(other.View))
{
    other.View = QImage();
}

VMemoryDC& VMemoryDC::operator=(VMemoryDC&& other) noexcept
{
    if (this != &other)
    {
        // The view is moved and cleared before the buffer is taken over.
        View = std::move(other.View);
        other.View = QImage();
        Buffer = std::move(other.Buffer);
    }
    return *this;
}

void VMemoryDC::Clear()
{
    FillPixels(Buffer.GetPixels(), Buffer.GetPixelCount(), 0);
}

void VMemoryDC::MakeDrawnOpaque()
{
    Ostrolux::MakeDrawnOpaque(Buffer.GetPixels(), Buffer.GetPixelCount());
}

void VMemoryDC::PremultiplyDrawn(int alpha)
{
    Ostrolux::PremultiplyDrawn(Buffer.GetPixels(), Buffer.GetPixelCount(), alpha);
}

void VMemoryDC::ScalePremultiplied(int alpha)
{
    Ostrolux::ScalePremultiplied(Buffer.GetPixels(), Buffer.GetPixelCount(), alpha);
}

void VMemoryDC::CopyPixelsFrom(const uint32_t* pixels, int count)
{
    if (pixels == nullptr || count <= 0 || !Buffer.IsAllocated())
        return;
    // Copies at most the surface's pixel count; a shorter input leaves the remaining pixels as
    // they were.
    const size_t copied = std::min(static_cast<size_t>(count), Buffer.GetPixelCount());
    std::memcpy(Buffer.GetPixels(), pixels, copied * sizeof(uint32_t));
}

bool VMemoryDC::CopyPixelsTo(uint8_t* dest, int strideBytes, int width, int height) const
{
    // Needs the exact size and a stride of at least width * 4 bytes; otherwise nothing is copied.
    if (dest == nullptr || !Buffer.IsAllocated() || width != GetWidth() || height != GetHeight() ||
        static_cast<int64_t>(width) * 4 > strideBytes)
        return false;
    const size_t rowBytes = Buffer.GetRowBytes();
    for (int row = 0; row < height; ++row)
    {
        // Picture row `row` is memory row height - 1 - row on a bottom-up surface.
        const int memoryRow = IsBottomUp() ? height - 1 - row : row;
        std::memcpy(dest + static_cast<size_t>(row) * static_cast<size_t>(strideBytes),
                    Buffer.GetBits() + static_cast<size_t>(memoryRow) * rowBytes, rowBytes);
    }
    return true;
}

void VMemoryDC::ScrollColumns(int n)
{
    Buffer.ScrollColumnsClearing(n);
}

void VMemoryDC::ScrollRows(int n)
{
    Buffer.ScrollRowsClearing(n);
}

void VMemoryDC::DrawTo(QPainter& dest, int x, int y, int alpha) const
{
    DrawSurfaceImage(dest, View, IsBottomUp(), VIntRect(0, 0, GetWidth(), GetHeight()), VIntPoint(x, y),
                     alpha);
}

void VMemoryDC::BlendRect(VMemoryDC& dest, const VMemoryDC& source, const VIntRect& rect)
{
    // Drawing a surface onto itself, or with either view null, does nothing. The source rectangle
    // lands at the same coordinates in `dest`.
    if (&dest == &source || dest.View.isNull() || source.View.isNull())
        return;
    VSurfacePainter painter(dest.View, dest.IsBottomUp());
    DrawSurfaceImage(painter, source.View, source.IsBottomUp(), rect, rect.TopLeft());
}

} // namespace Ostrolux

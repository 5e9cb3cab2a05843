#include "toolkit/drawing/DibSection.h"

#include <utility>

namespace Ostrolux
{

namespace
{

// What is left of a when b is taken away, as long as that is a rectangle: b must cover a's full height
// or full width and reach one of its edges; otherwise a stays as it is. Nothing left gives zero.
VIntRect SubtractRect(const VIntRect& a, const VIntRect& b)
{
    if (a.IsEmpty())
        return VIntRect();
    const VIntRect common = a & b;
    if (common.IsEmpty())
        return a;
    if (common == a)
        return VIntRect();
    VIntRect result = a;
    if (common.top == a.top && common.bottom == a.bottom)
    {
        if (common.left == a.left)
            result.left = common.right;
        else if (common.right == a.right)
            result.right = common.left;
    }
    else if (common.left == a.left && common.right == a.right)
    {
        if (common.top == a.top)
            result.top = common.bottom;
        else if (common.bottom == a.bottom)
            result.bottom = common.top;
    }
    return result;
}

} // namespace

VIntRect InvalidateColumns(const VIntRect& valid, const VIntRect& band)
{
    const VIntRect columns(band.left, valid.top, band.right, valid.bottom);
    VIntRect result = valid;
    if (columns.left == valid.left || columns.right == valid.right)
        result = SubtractRect(valid, columns);
    else if (static_cast<int64_t>(columns.left) - valid.left <
             static_cast<int64_t>(valid.right) - columns.right)
        result.right = columns.left;
    else
        result.left = columns.right;
    if (result.left >= result.right)
        result = VIntRect();
    return result;
}

VDibSection::VDibSection(VDibSection&& other) noexcept
    : Pixels(std::move(other.Pixels)), ValidRect(std::exchange(other.ValidRect, {}))
{
}

VDibSection& VDibSection::operator=(VDibSection&& other) noexcept
{
    if (this != &other)
    {
        Pixels = std::move(other.Pixels);
        ValidRect = std::exchange(other.ValidRect, {});
    }
    return *this;
}

bool VDibSection::Create(int bitCount, int width, int height, bool bottomUp)
{
    Destroy();
    return (bitCount == 24 || bitCount == 32) && Pixels.Allocate(bitCount / 8, width, height, bottomUp);
}

bool VDibSection::Create32(int width, int height, bool bottomUp)
{
    return Create(32, width, height, bottomUp);
}

void VDibSection::Destroy()
{
    Pixels.Release();
    ValidRect = VIntRect();
}

void VDibSection::ScrollPixels(int n)
{
    if (!IsCreated() || n == 0)
        return;
    Pixels.GetBuffer().MovePixelRun(n);
    ValidRect += VIntPoint(n, 0);
}

void VDibSection::ScrollRows(int n, int fixedRows)
{
    // The rectangle follows the picture: down for a positive n on a bottom-up buffer, up on a top-down one.
    if (Pixels.GetBuffer().MoveRows(n, fixedRows))
        ValidRect += VIntPoint(0, IsBottomUp() ? n : -n);
}

void VDibSection::InvalidateColumns(const VIntRect& r)
{
    ValidRect = Ostrolux::InvalidateColumns(ValidRect, r);
}

} // namespace Ostrolux

/*
 * Implements point and rectangle arithmetic. Coordinate sums and differences pass through unsigned
 * 32-bit values so that they wrap instead of overflowing. Distances, lengths and centres are taken
 * in 64-bit integers or doubles. The rectangle operations keep the class library's rules for empty
 * operands, and an empty result collapses to the zero rectangle.
 */
#include "toolkit/drawing/IntGeometry.h"

#include "foundation/text/NumberText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace Ostrolux
{

namespace
{

// Sums and differences of coordinates wrap around in 32 bits, as the layouts they mirror do.
int32_t WrapAdd(int32_t a, int32_t b)
{
    // Unsigned addition wraps modulo 2^32, so INT32_MAX + 1 gives INT32_MIN.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t WrapSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

double Hypot(int64_t dx, int64_t dy)
{
    const double x = static_cast<double>(dx);
    const double y = static_cast<double>(dy);
    // Squares are taken in double because a 64-bit difference can reach 2^32 and its square would
    // overflow.
    return std::sqrt(x * x + y * y);
}

} // namespace

VIntPoint VIntPoint::operator+(const VIntPoint& other) const
{
    return {WrapAdd(x, other.x), WrapAdd(y, other.y)};
}

VIntPoint VIntPoint::operator-(const VIntPoint& other) const
{
    return {WrapSub(x, other.x), WrapSub(y, other.y)};
}

VIntPoint& VIntPoint::operator+=(const VIntPoint& other)
{
    return *this = *this + other;
}

VIntPoint& VIntPoint::operator-=(const VIntPoint& other)
{
    return *this = *this - other;
}

VIntPoint VIntPoint::operator-() const
{
    // INT32_MIN negates to itself.
    return {WrapSub(0, x), WrapSub(0, y)};
}

VIntPoint VIntPoint::Offset(int32_t dx, int32_t dy) const
{
    return {WrapAdd(x, dx), WrapAdd(y, dy)};
}

bool VIntPoint::EqualsWithin(const VIntPoint& other, int32_t tolerance) const
{
    // The difference is taken in 64 bits, so comparing INT32_MIN with INT32_MAX does not overflow.
    return std::llabs(int64_t{other.x} - x) <= tolerance && std::llabs(int64_t{other.y} - y) <= tolerance;
}

double VIntPoint::Length() const
{
    return Hypot(x, y);
}

double VIntPoint::Angle() const
{
    return std::atan2(static_cast<double>(y), static_cast<double>(x));
}

double VIntPoint::Distance(const VIntPoint& other) const
{
    return Hypot(int64_t{other.x} - x, int64_t{other.y} - y);
}

double VIntPoint::DistanceToSegment(const VIntPoint& a, const VIntPoint& b) const
{
    if (a == b)
        return Distance(a);
    // For a vertical segment from a(0,0) to b(0,10), the point (3,5) gives 3, and (3,12) gives the
    // distance to b, which is 3.61.
    if (a.x == b.x)
    {
        if (y < a.y)
            return Distance(a);
        if (y <= b.y)
            return std::fabs(static_cast<double>(int64_t{x} - a.x));
        return Distance(b);
    }
    if (a.y == b.y)
    {
        if (x < a.x)
            return Distance(a);
        if (x <= b.x)
            return std::fabs(static_cast<double>(int64_t{y} - a.y));
        return Distance(b);
    }
    // Segments up to 2 pixels long use the nearer end, so a(0,0), b(1,1) measures to whichever end
    // is closer.
    if (a.Distance(b) <= 2.0)
        return std::min(Distance(a), Distance(b));
    const double m = static_cast<double>(int64_t{b.y} - a.y) / static_cast<double>(int64_t{b.x} - a.x);
    const double c = b.y - m * b.x;
    // This is the distance to the line y = m·x + c. For a(0,0) and b(4,4), m is 1 and c is 0, and
    // the point (2,0) gives |2 - 0| / √2 = 1.41.
    return std::fabs(m * x - y + c) / std::sqrt(m * m + 1);
}

std::wstring VIntPoint::ToString() const
{
    return L"(" + FormatDouble(x, 15, 15, 1) + L":" + FormatDouble(y, 15, 15, 1) + L")";
}

int VectorLength(const VIntPoint& point)
{
    // llabs works on the promoted 64-bit value, so INT32_MIN has a magnitude. Each square is at
    // most 2^62, so the sum fits in uint64.
    const uint64_t x = static_cast<uint64_t>(std::llabs(point.x));
    const uint64_t y = static_cast<uint64_t>(std::llabs(point.y));
    const double length = std::sqrt(static_cast<double>(x * x + y * y));
    // (3,4) gives 5 and (1,1) gives 1. The largest lengths reach √2·2^31, so they are capped at
    // INT_MAX.
    return length >= INT_MAX ? INT_MAX : static_cast<int>(length);
}

VIntPoint VIntRect::Size() const
{
    return {WrapSub(right, left), WrapSub(bottom, top)};
}

VIntPoint VIntRect::Center() const
{
    // For left -3 and right 0 the centre x is -1, because division truncates toward zero.
    return {static_cast<int32_t>((int64_t{left} + right) / 2),
            static_cast<int32_t>((int64_t{top} + bottom) / 2)};
}

bool VIntRect::IsEmpty() const
{
    return left >= right || top >= bottom;
}

void VIntRect::SetEmpty()
{
    *this = VIntRect();
}

bool VIntRect::Contains(const VIntPoint& point) const
{
    return left <= point.x && point.x <= right && top <= point.y && point.y <= bottom;
}

bool VIntRect::Intersects(const VIntRect& other) const
{
    return other.right > left && other.left < right && other.bottom > top && other.top < bottom;
}

VIntRect VIntRect::operator|(const VIntRect& other) const
{
    VIntRect result = *this;
    return result |= other;
}

VIntRect& VIntRect::operator|=(const VIntRect& other)
{
    // An empty this still takes part: the zero rectangle united with (5,5,10,10) gives
    // (0,0,10,10).
    if (!other.IsEmpty())
    {
        left = std::min(left, other.left);
        top = std::min(top, other.top);
        right = std::max(right, other.right);
        bottom = std::max(bottom, other.bottom);
    }
    // A result that is empty, including an empty this united with an empty other, becomes the zero
    // rectangle.
    if (IsEmpty())
        SetEmpty();
    return *this;
}

bool VIntRect::ContainsRect(const VIntRect& other) const
{
    // For a non-empty this, any empty other counts as contained, because operator| leaves this
    // unchanged.
    return (*this | other) == *this;
}

VIntRect VIntRect::Union(const VIntRect& other) const
{
    // When both operands are empty, other is returned as it stands, without being zeroed.
    if (IsEmpty())
        return other;
    if (other.IsEmpty())
        return *this;
    return *this | other;
}

VIntRect VIntRect::operator&(const VIntRect& other) const
{
    const VIntRect result(std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                          std::min(bottom, other.bottom));
    return result.IsEmpty() ? VIntRect() : result;
}

VIntRect VIntRect::Translated(int32_t dx, int32_t dy) const
{
    return {WrapAdd(left, dx), WrapAdd(top, dy), WrapAdd(right, dx), WrapAdd(bottom, dy)};
}

VIntRect VIntRect::operator+(const VIntPoint& offset) const
{
    return Translated(offset.x, offset.y);
}

VIntRect VIntRect::operator-(const VIntPoint& offset) const
{
    return *this + -offset;
}

VIntRect& VIntRect::operator+=(const VIntPoint& offset)
{
    return *this = *this + offset;
}

VIntRect& VIntRect::operator-=(const VIntPoint& offset)
{
    return *this = *this - offset;
}

void VIntRect::Inflate(int32_t dx, int32_t dy)
{
    *this = VIntRect(WrapSub(left, dx), WrapSub(top, dy), WrapAdd(right, dx), WrapAdd(bottom, dy));
}

VIntRect VIntRect::Normalized() const
{
    VIntRect result = *this;
    // Each axis is ordered on its own, so (10,0,5,8) becomes (5,0,10,8).
    if (result.right < result.left)
        std::swap(result.left, result.right);
    if (result.bottom < result.top)
        std::swap(result.top, result.bottom);
    return result;
}

void VIntRect::Include(const VIntPoint& point)
{
    *this = Normalized();
    // Normalising first lets min and max work on ordered edges. The zero rectangle taking in (5,3)
    // becomes (0,0,5,3).
    left = std::min(left, point.x);
    right = std::max(right, point.x);
    top = std::min(top, point.y);
    bottom = std::max(bottom, point.y);
}

} // namespace Ostrolux

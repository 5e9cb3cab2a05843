#pragma once

// Pixel-space points and rectangles of the drawing code. Both keep the memory layouts of the Windows
// POINT and RECT structures (arrays of points are polygons as they stand), and neither normalises
// itself: a rectangle may hold left > right until Normalized or Include reorders it. Right and bottom
// are exclusive for emptiness and intersection, inclusive for containment of a point.
//
// Coordinate sums and differences wrap around in 32 bits; intermediate values that could overflow
// (distances, lengths, centres) are taken in 64 bits.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

class QWidget;

namespace Ostrolux
{

class VIntPoint
{
public:
    VIntPoint() = default;
    VIntPoint(int32_t px, int32_t py) : x(px), y(py) {}

    bool operator==(const VIntPoint& other) const = default;

    VIntPoint operator+(const VIntPoint& other) const;
    VIntPoint operator-(const VIntPoint& other) const;
    VIntPoint& operator+=(const VIntPoint& other);
    VIntPoint& operator-=(const VIntPoint& other);
    VIntPoint operator-() const;

    // A new point (x + dx, y + dy); this one stays as it is.
    VIntPoint Offset(int32_t dx, int32_t dy) const;
    // Both coordinates of other differ from this point's by at most tolerance.
    bool EqualsWithin(const VIntPoint& other, int32_t tolerance) const;
    // Length of the point taken as a vector.
    double Length() const;
    // atan2(y, x) in radians.
    double Angle() const;
    double Distance(const VIntPoint& other) const;
    // Distance to the segment a-b. A vertical segment takes a as its upper end and a horizontal one
    // a as its left end; a slanted segment longer than 2 pixels measures to the infinite line
    // through a and b, a shorter one to the nearer end.
    double DistanceToSegment(const VIntPoint& a, const VIntPoint& b) const;
    // "(3.0:-4.0)".
    std::wstring ToString() const;

    int32_t x = 0;
    int32_t y = 0;
};

// The integer length of the point taken as a vector: the square root of x² + y², truncated.
int VectorLength(const VIntPoint& point);

class VIntRect
{
public:
    VIntRect() = default;
    VIntRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}

    int32_t Left() const { return left; }
    int32_t Top() const { return top; }
    int32_t Right() const { return right; }
    int32_t Bottom() const { return bottom; }
    VIntPoint TopLeft() const { return {left, top}; }
    VIntPoint TopRight() const { return {right, top}; }
    VIntPoint BottomLeft() const { return {left, bottom}; }
    VIntPoint BottomRight() const { return {right, bottom}; }

    bool operator==(const VIntRect& other) const = default;

    // (right - left, bottom - top).
    VIntPoint Size() const;
    // ((left + right) / 2, (top + bottom) / 2), truncated toward zero.
    VIntPoint Center() const;
    // left >= right or top >= bottom.
    bool IsEmpty() const;
    void SetEmpty();
    // Both ends inclusive.
    bool Contains(const VIntPoint& point) const;
    // Rectangles that only touch do not intersect.
    bool Intersects(const VIntRect& other) const;

    // The class library's union: an empty other leaves this rectangle as it is, while an empty
    // this still takes part with its edges; an empty result becomes the zero rectangle.
    VIntRect operator|(const VIntRect& other) const;
    VIntRect& operator|=(const VIntRect& other);
    // The union of this and other (operator|) equals this.
    bool ContainsRect(const VIntRect& other) const;
    // The union that ignores empty operands.
    VIntRect Union(const VIntRect& other) const;
    // The intersection; an empty one is the zero rectangle.
    VIntRect operator&(const VIntRect& other) const;

    VIntRect Translated(int32_t dx, int32_t dy) const;
    VIntRect operator+(const VIntPoint& offset) const;
    VIntRect operator-(const VIntPoint& offset) const;
    VIntRect& operator+=(const VIntPoint& offset);
    VIntRect& operator-=(const VIntPoint& offset);
    // In place: left -= dx, top -= dy, right += dx, bottom += dy.
    void Inflate(int32_t dx, int32_t dy);
    // A copy with the edges of each axis in order.
    VIntRect Normalized() const;
    // In place: normalises, then grows to take in the point.
    void Include(const VIntPoint& point);

    // A copy whose top-left corner is mapped from the window's coordinates to the screen's (or
    // back); width and height stay the same.
    VIntRect ClientToScreen(const QWidget& window) const;
    VIntRect ScreenToClient(const QWidget& window) const;

    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

static_assert(std::is_standard_layout_v<VIntPoint> && std::is_trivially_copyable_v<VIntPoint>);
static_assert(sizeof(VIntPoint) == 8 && offsetof(VIntPoint, x) == 0 && offsetof(VIntPoint, y) == 4);
static_assert(std::is_standard_layout_v<VIntRect> && std::is_trivially_copyable_v<VIntRect>);
static_assert(sizeof(VIntRect) == 16 && offsetof(VIntRect, left) == 0 && offsetof(VIntRect, top) == 4 &&
              offsetof(VIntRect, right) == 8 && offsetof(VIntRect, bottom) == 12);

} // namespace Ostrolux

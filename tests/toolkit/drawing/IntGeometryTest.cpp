/*
 * Checks the integer point and rectangle types against tables of cases, and the Text helpers label
 * each failure. Points are tested for memory layout, arithmetic that wraps in 32 bits, comparison
 * within a tolerance, lengths, angles, distances and string form. Rectangles are tested for
 * layout, size, centre and emptiness, and for inclusive containment against strict intersection.
 * They are also tested for two kinds of union, intersection, moving, inflating, normalising and
 * including points. Real shown widgets check the mapping between client and screen coordinates.
 */
#include "toolkit/drawing/IntGeometry.h"

#include <QTest>
#include <QWidget>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

// Rectangles and points print as their edges in failure messages.
std::string Text(const VIntRect& r)
{
    // Prints left, top, right, bottom so a failing case can be recognised in the message.
    std::ostringstream text;
    text << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
    return text.str();
}

std::string Text(const VIntPoint& p)
{
    std::ostringstream text;
    text << "(" << p.x << ", " << p.y << ")";
    return text.str();
}

} // namespace

TEST(IntPoint, LayoutIsThatOfAnIntegerPair)
{
    const VIntPoint polygon[] = {{1, -2}, {3, 4}};
    int32_t raw[4];
    // Two points fill exactly four 32-bit integers, x before y, with no padding, so an array of
    // points reads as raw coordinates.
    static_assert(sizeof(polygon) == sizeof(raw));
    std::memcpy(raw, polygon, sizeof(raw));
    EXPECT_EQ(raw[0], 1);
    EXPECT_EQ(raw[1], -2);
    EXPECT_EQ(raw[2], 3);
    EXPECT_EQ(raw[3], 4);
    EXPECT_EQ(VIntPoint(), VIntPoint(0, 0));
}

TEST(IntPoint, Arithmetic)
{
    const VIntPoint a(3, -4);
    const VIntPoint b(10, 20);
    EXPECT_EQ(a + b, VIntPoint(13, 16));
    EXPECT_EQ(a - b, VIntPoint(-7, -24));
    EXPECT_EQ(-a, VIntPoint(-3, 4));
    EXPECT_NE(a, VIntPoint(3, 4));

    VIntPoint c = a;
    c += b;
    EXPECT_EQ(c, VIntPoint(13, 16));
    c -= b;
    EXPECT_EQ(c, a);

    // Offset returns a new point, (3 + 2, -4 + 5) = (5, 1).
    EXPECT_EQ(a.Offset(2, 5), VIntPoint(5, 1));
    EXPECT_EQ(a, VIntPoint(3, -4)) << "Offset leaves the point itself unchanged";

    // Sums wrap around in 32 bits rather than overflowing.
    EXPECT_EQ(VIntPoint(INT_MAX, 0) + VIntPoint(1, 0), VIntPoint(INT_MIN, 0));
    // Negating INT_MIN wraps back to INT_MIN, since +2147483648 does not fit in 32 bits.
    EXPECT_EQ(-VIntPoint(INT_MIN, 0), VIntPoint(INT_MIN, 0));
}

TEST(IntPoint, EqualsWithin)
{
    struct Case
    {
        VIntPoint other;
        int32_t tolerance;
        bool expected;
    };
    // A point is within the tolerance when both coordinate differences are at most the tolerance.
    // (12, 8) differs by 2 and 2; (13, 10) differs by 3. A negative tolerance rejects even an
    // equal point. For INT_MIN the difference exceeds INT_MAX and must not wrap into a small
    // value.
    const Case cases[] = {
        {{10, 10}, 0, true}, {{12, 8}, 2, true},    {{13, 10}, 2, false},
        {{10, 7}, 2, false}, {{10, 10}, -1, false}, {{INT_MIN, 10}, INT_MAX, false},
    };
    const VIntPoint p(10, 10);
    for (const Case& c : cases)
        EXPECT_EQ(p.EqualsWithin(c.other, c.tolerance), c.expected)
            << Text(c.other) << " within " << c.tolerance;
}

TEST(IntPoint, LengthAngleAndDistance)
{
    EXPECT_DOUBLE_EQ(VIntPoint(3, 4).Length(), 5.0);
    EXPECT_DOUBLE_EQ(VIntPoint(0, 0).Length(), 0.0);
    // The length is taken in double, so INT_MIN gives 2^31 exactly.
    EXPECT_DOUBLE_EQ(VIntPoint(INT_MIN, 0).Length(), 2147483648.0);
    // The angles match atan2(y, x) in radians, so a negative y gives a negative angle.
    EXPECT_DOUBLE_EQ(VIntPoint(0, 1).Angle(), std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(VIntPoint(-1, 0).Angle(), std::numbers::pi);
    EXPECT_DOUBLE_EQ(VIntPoint(1, -1).Angle(), -std::numbers::pi / 4);
    EXPECT_DOUBLE_EQ(VIntPoint(1, 1).Distance(VIntPoint(4, 5)), 5.0);
    // The difference exceeds 32 bits and still measures right.
    EXPECT_DOUBLE_EQ(VIntPoint(INT_MIN, 0).Distance(VIntPoint(INT_MAX, 0)), 4294967295.0);
}

TEST(IntPoint, VectorLength)
{
    struct Case
    {
        VIntPoint point;
        int expected;
    };
    // Results are truncated, not rounded: (2, 2) measures 2.83 and gives 2, and (32767, 32767)
    // measures 46339.4. The largest input saturates at INT_MAX instead of overflowing.
    const Case cases[] = {
        {{3, 4}, 5},         {{1, 1}, 1},
        {{0, 0}, 0},         {{-3, -4}, 5},
        {{2, 2}, 2},         {{32767, 32767}, 46339},
        {{46340, 0}, 46340}, {{INT_MIN, INT_MIN}, INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VectorLength(c.point), c.expected) << Text(c.point);
}

TEST(IntPoint, DistanceToSegment)
{
    struct Case
    {
        VIntPoint p;
        VIntPoint a;
        VIntPoint b;
        double expected;
    };
    // The distance between two points 5 apart on both axes, such as (5, 5) and (0, 0).
    const double diagonal = std::sqrt(50.0);
    // For vertical and horizontal segments the order of the ends matters. With a above or left of
    // b, a point beside the segment gets the perpendicular distance and a point beyond an end gets
    // the distance to that end. With the ends swapped, (5, 5) measures sqrt(50), its distance to
    // either end. Longer slanted segments measure to the whole line: (20, 20) lies on the line
    // through (0, 0) and (10, 10) and gets 0. The line through (100, 110) and (110, 100) is x + y
    // = 210, which lies 210 / sqrt(2) from the origin.
    const Case cases[] = {
        // A single point.
        {{3, 4}, {0, 0}, {0, 0}, 5},
        // Vertical: a is the upper end.
        {{5, 5}, {0, 0}, {0, 10}, 5},
        {{5, 5}, {0, 10}, {0, 0}, diagonal},
        {{3, -4}, {0, 0}, {0, 10}, 5},
        {{3, 14}, {0, 0}, {0, 10}, 5},
        // Horizontal: a is the left end.
        {{5, 7}, {0, 0}, {10, 0}, 7},
        {{-3, 4}, {0, 0}, {10, 0}, 5},
        {{13, 4}, {0, 0}, {10, 0}, 5},
        {{5, 5}, {10, 0}, {0, 0}, diagonal},
        // Slanted: the infinite line through a and b, past the segment's ends too.
        {{0, 10}, {0, 0}, {10, 10}, diagonal},
        {{20, 20}, {0, 0}, {10, 10}, 0},
        {{0, 0}, {0, 10}, {10, 0}, diagonal},
        {{0, 0}, {100, 110}, {110, 100}, 210 / std::sqrt(2.0)},
        // Slanted but at most 2 pixels long: the nearer end.
        {{5, 0}, {0, 0}, {1, 1}, std::sqrt(17.0)},
        {{-3, -4}, {0, 0}, {1, 1}, 5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.p.DistanceToSegment(c.a, c.b), c.expected, 1e-9)
            << Text(c.p) << " to " << Text(c.a) << "-" << Text(c.b);
}

TEST(IntPoint, ToString)
{
    // Each coordinate is written with one decimal place, and the two are joined by a colon in a
    // wide string.
    EXPECT_EQ(VIntPoint(3, -4).ToString(), L"(3.0:-4.0)");
    EXPECT_EQ(VIntPoint(0, 12).ToString(), L"(0.0:12.0)");
    EXPECT_EQ(VIntPoint(INT_MIN, INT_MAX).ToString(), L"(-2147483648.0:2147483647.0)");
}

TEST(IntRect, LayoutIsThatOfFourEdges)
{
    const VIntRect rect(1, 2, 3, 4);
    int32_t raw[4];
    // The rectangle's memory is its four edges in the order left, top, right, bottom.
    std::memcpy(raw, &rect, sizeof(raw));
    EXPECT_EQ(raw[0], 1);
    EXPECT_EQ(raw[1], 2);
    EXPECT_EQ(raw[2], 3);
    EXPECT_EQ(raw[3], 4);
    EXPECT_EQ(VIntRect(), VIntRect(0, 0, 0, 0));
    EXPECT_EQ(rect.Left(), 1);
    EXPECT_EQ(rect.Top(), 2);
    EXPECT_EQ(rect.Right(), 3);
    EXPECT_EQ(rect.Bottom(), 4);
    EXPECT_EQ(rect.TopLeft(), VIntPoint(1, 2));
    EXPECT_EQ(rect.TopRight(), VIntPoint(3, 2));
    EXPECT_EQ(rect.BottomLeft(), VIntPoint(1, 4));
    EXPECT_EQ(rect.BottomRight(), VIntPoint(3, 4));
    EXPECT_NE(rect, VIntRect(1, 2, 3, 5));
}

TEST(IntRect, SizeCenterAndEmptiness)
{
    struct Case
    {
        VIntRect rect;
        VIntPoint size;
        VIntPoint center;
        bool empty;
    };
    // Size is right minus left and bottom minus top, so a reversed rectangle has negative size.
    // The centre halves the edge sum, truncating toward zero, and near INT_MAX it comes out right
    // without the sum overflowing. A rectangle is empty when either size is zero or below. The
    // full 32-bit range is not empty even though its size wraps to -1.
    const Case cases[] = {
        {{0, 0, 10, 10}, {10, 10}, {5, 5}, false},
        {{5, 5, 5, 9}, {0, 4}, {5, 7}, true},
        {{0, 5, 10, 5}, {10, 0}, {5, 5}, true},
        {{10, 10, 0, 0}, {-10, -10}, {5, 5}, true},
        {{-3, -3, 0, 0}, {3, 3}, {-1, -1}, false}, // truncated toward zero, not floored
        {{1, 2, 4, 7}, {3, 5}, {2, 4}, false},
        {{INT_MAX - 2, INT_MAX - 2, INT_MAX, INT_MAX}, {2, 2}, {INT_MAX - 1, INT_MAX - 1}, false},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {-1, -1}, {0, 0}, false}, // the size wraps
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.rect.Size(), c.size) << Text(c.rect);
        EXPECT_EQ(c.rect.Center(), c.center) << Text(c.rect);
        EXPECT_EQ(c.rect.IsEmpty(), c.empty) << Text(c.rect);
    }
    VIntRect rect(1, 2, 3, 4);
    // SetEmpty resets all four edges to zero, not just the size.
    rect.SetEmpty();
    EXPECT_EQ(rect, VIntRect());
}

TEST(IntRect, ContainsIsInclusiveIntersectsIsNot)
{
    const VIntRect rect(0, 0, 10, 10);
    struct PointCase
    {
        VIntPoint point;
        bool expected;
    };
    // Points on the right and bottom edges count as inside.
    const PointCase points[] = {
        {{0, 0}, true},   {{10, 10}, true},  {{5, 10}, true},   {{11, 5}, false},
        {{5, -1}, false}, {{-1, -1}, false}, {{10, 11}, false},
    };
    for (const PointCase& c : points)
        EXPECT_EQ(rect.Contains(c.point), c.expected) << Text(c.point);

    struct RectCase
    {
        VIntRect other;
        bool expected;
    };
    // Intersection needs a shared area of at least one unit; a shared edge or corner does not
    // count. Each case is tried both ways round.
    const RectCase rects[] = {
        {{10, 0, 20, 10}, false}, // touches on the right
        {{0, 10, 10, 20}, false}, // touches below
        {{-5, -5, 0, 0}, false},  // touches at the corner
        {{9, 9, 20, 20}, true},   {{2, 2, 3, 3}, true}, {{-5, -5, 1, 1}, true}, {{20, 20, 30, 30}, false},
    };
    for (const RectCase& c : rects)
    {
        EXPECT_EQ(rect.Intersects(c.other), c.expected) << Text(c.other);
        EXPECT_EQ(c.other.Intersects(rect), c.expected) << Text(c.other);
    }
}

TEST(IntRect, Unions)
{
    struct Case
    {
        VIntRect a;
        VIntRect b;
        VIntRect classLibraryUnion; // a | b
        VIntRect unionOfNonEmpty;   // a.Union(b)
    };
    // The | operator skips an empty right operand but takes an empty left operand's edges: (5, 5,
    // 5, 9) | (1, 1, 2, 2) gives (1, 1, 5, 9). Two empty operands give the zero rectangle. Union
    // returns the other operand when one is empty, and the right one when both are.
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 30}, {0, 0, 20, 30}, {0, 0, 20, 30}},
        // An empty first operand takes part with its edges in the class-library union only.
        {{5, 5, 5, 9}, {1, 1, 2, 2}, {1, 1, 5, 9}, {1, 1, 2, 2}},
        {{0, 0, 0, 0}, {10, 10, 20, 20}, {0, 0, 20, 20}, {10, 10, 20, 20}},
        // An empty second operand is ignored by both.
        {{1, 1, 2, 2}, {5, 5, 5, 9}, {1, 1, 2, 2}, {1, 1, 2, 2}},
        // Two empty operands: the class-library union becomes the zero rectangle.
        {{5, 5, 5, 9}, {7, 7, 3, 3}, {0, 0, 0, 0}, {7, 7, 3, 3}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.a | c.b, c.classLibraryUnion) << Text(c.a) << " | " << Text(c.b);
        VIntRect inPlace = c.a;
        inPlace |= c.b;
        EXPECT_EQ(inPlace, c.classLibraryUnion) << Text(c.a) << " |= " << Text(c.b);
        EXPECT_EQ(c.a.Union(c.b), c.unionOfNonEmpty) << Text(c.a) << " Union " << Text(c.b);
    }

    const VIntRect rect(0, 0, 10, 10);
    // The results match testing whether uniting the other rectangle with this one leaves this one
    // unchanged. That is why an empty rectangle does not contain itself.
    EXPECT_TRUE(rect.ContainsRect({2, 2, 8, 8}));
    EXPECT_TRUE(rect.ContainsRect({0, 0, 10, 10}));
    EXPECT_TRUE(rect.ContainsRect({50, 50, 40, 40})) << "an empty rectangle adds nothing";
    EXPECT_FALSE(rect.ContainsRect({5, 5, 11, 8}));
    EXPECT_FALSE(VIntRect(5, 5, 5, 9).ContainsRect({5, 5, 5, 9})) << "empty united with empty is zero";
}

TEST(IntRect, Intersection)
{
    struct Case
    {
        VIntRect a;
        VIntRect b;
        VIntRect expected;
    };
    // & yields the overlap, or the zero rectangle when the two are apart or only touch.
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 2, 20, 8}, {5, 2, 10, 8}},
        {{0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 0, 0}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}}, // touching
        {{-10, -10, 0, 0}, {-5, -20, 5, -5}, {-5, -10, 0, -5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a & c.b, c.expected) << Text(c.a) << " & " << Text(c.b);
}

TEST(IntRect, MovingAndResizing)
{
    const VIntRect rect(1, 2, 5, 8);
    // Translated and + add the offset to all four edges; - subtracts it.
    EXPECT_EQ(rect.Translated(10, -2), VIntRect(11, 0, 15, 6));
    EXPECT_EQ(rect + VIntPoint(10, -2), VIntRect(11, 0, 15, 6));
    EXPECT_EQ(rect - VIntPoint(10, -2), VIntRect(-9, 4, -5, 10));
    VIntRect moved = rect;
    moved += VIntPoint(3, 3);
    EXPECT_EQ(moved, VIntRect(4, 5, 8, 11));
    moved -= VIntPoint(3, 3);
    EXPECT_EQ(moved, rect);

    VIntRect inflated = rect;
    // Inflate moves left and top outward and right and bottom outward by the given amounts. (1, 2,
    // 5, 8) inflated by (2, -1) becomes (-1, 3, 7, 7); the negative amount shrinks the height.
    inflated.Inflate(2, -1);
    EXPECT_EQ(inflated, VIntRect(-1, 3, 7, 7));
    // Edges wrap around in 32 bits rather than overflowing.
    EXPECT_EQ(VIntRect(0, 0, INT_MAX, 1).Translated(1, 0), VIntRect(1, 0, INT_MIN, 1));
}

TEST(IntRect, NormalizedAndInclude)
{
    // Normalized swaps whichever pair of edges is reversed.
    EXPECT_EQ(VIntRect(10, 10, 0, 0).Normalized(), VIntRect(0, 0, 10, 10));
    EXPECT_EQ(VIntRect(10, 0, 0, 10).Normalized(), VIntRect(0, 0, 10, 10));
    EXPECT_EQ(VIntRect(0, 10, 10, 0).Normalized(), VIntRect(0, 0, 10, 10));
    EXPECT_EQ(VIntRect(1, 2, 3, 4).Normalized(), VIntRect(1, 2, 3, 4));

    struct Case
    {
        VIntRect rect;
        VIntPoint point;
        VIntRect expected;
    };
    // Include normalises first: (10, 10, 0, 0) with (-5, 20) gives (-5, 0, 10, 20). The zero
    // rectangle is not treated as absent, because its corner (0, 0) stays in the result. A point
    // that becomes the new edge counts as contained, matching the inclusive Contains.
    const Case cases[] = {
        {{10, 10, 0, 0}, {-5, 20}, {-5, 0, 10, 20}},
        {{0, 0, 10, 10}, {5, 5}, {0, 0, 10, 10}},
        {{0, 0, 0, 0}, {3, -4}, {0, -4, 3, 0}},
        {{0, 0, 10, 10}, {10, 12}, {0, 0, 10, 12}},
    };
    for (const Case& c : cases)
    {
        VIntRect rect = c.rect;
        rect.Include(c.point);
        EXPECT_EQ(rect, c.expected) << Text(c.rect) << " + " << Text(c.point);
        EXPECT_TRUE(rect.Contains(c.point));
    }
}

TEST(IntRect, ClientToScreenAndBack)
{
    QWidget window;
    window.setGeometry(200, 100, 300, 200);
    QWidget child(&window);
    child.setGeometry(10, 20, 100, 50);
    window.show();
    // Waits until the window is shown so the mapping runs against its real placement.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The window's geometry gives its client area's screen position, which serves as the origin.
    const VIntPoint origin(window.geometry().x(), window.geometry().y());

    const VIntRect rect(1, 2, 31, 42);
    const VIntRect onScreen = rect.ClientToScreen(child);
    // The child sits at (10, 20) within the window, so that offset adds to the window's origin.
    EXPECT_EQ(onScreen, rect + origin + VIntPoint(10, 20)) << Text(onScreen);
    EXPECT_EQ(rect.ClientToScreen(window), rect + origin);
    EXPECT_EQ(onScreen.ScreenToClient(child), rect);
    EXPECT_EQ(onScreen.ScreenToClient(window), rect + VIntPoint(10, 20));

    // Only the top-left corner is mapped: a reversed rectangle keeps its width and height.
    const VIntRect reversed(30, 40, 0, 0);
    // The reversed rectangle (30, 40, 0, 0) keeps its size of (-30, -40) after mapping.
    EXPECT_EQ(reversed.ClientToScreen(child).Size(), reversed.Size());
}

} // namespace Ostrolux

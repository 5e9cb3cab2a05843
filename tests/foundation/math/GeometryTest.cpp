/*
 * Exercises the geometry types: degree texts, VGeoPoint arithmetic and planar helpers (segment
 * distance, perpendicular foot, ellipse tests and intersections, orientation and crossing), the
 * ellipsoidal VincentyDistance and bearings, and the rectangle types VDoubleRect and VWorldRect.
 * Points are built as (longitude, latitude), so x is Longitude and y is Latitude throughout.
 * ExpectPoint and ExpectRect print the value's ToString when they fail. VincentyDistance results
 * are in nautical miles and are turned into metres with MetresPerNauticalMile before they are
 * compared with the metre values.
 */
#include "foundation/math/Geometry.h"

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

constexpr double Pi = std::numbers::pi;
// Converts VincentyDistance results, which these cases show to be nautical miles, into metres.
constexpr double MetresPerNauticalMile = 1852.0000118;

// tolerance defaults to 0, so without it both coordinates must match exactly.
void ExpectPoint(const VGeoPoint& actual, double x, double y, double tolerance = 0)
{
    EXPECT_NEAR(actual.Longitude, x, tolerance) << actual.ToString();
    EXPECT_NEAR(actual.Latitude, y, tolerance) << actual.ToString();
}

// Goes through the rect's operator==, so all four values must match exactly and in this order.
void ExpectRect(const VDoubleRect& actual, double minX, double minY, double maxX, double maxY)
{
    EXPECT_EQ(actual, VDoubleRect(minX, minY, maxX, maxY)) << actual.ToString();
}

// The sign of degrees applies to the whole value. For example, (-37, 57, 3.72030) gives -(37 +
// 0.95 + 0.00103342) = -37.95103342.
double DegreesMinutesSeconds(double degrees, double minutes, double seconds)
{
    const double magnitude = std::fabs(degrees) + minutes / 60 + seconds / 3600;
    return degrees < 0 ? -magnitude : magnitude;
}

} // namespace

TEST(DegreeTexts, DegreesMinutes)
{
    struct Case
    {
        double degrees;
        // Count of decimals shown in the minutes.
        int n;
        // Chooses the hemisphere letter; AxisNone leaves a trailing space instead.
        int axis;
        const wchar_t* expected;
    };
    // 12.091666 is 0.091666 × 60 = 5.49996 minutes, shown as 05.50 with two decimals. The cases
    // show 400 wrapping to 40° while 1000 and ±infinity become ERROR texts signed like the input,
    // and NaN gives +ERROR.
    const Case cases[] = {
        {12.091666, 2, AxisLatitude, L"12° 05.50' N"},
        {-33.5, 2, AxisLatitude, L"33° 30.00' S"},
        {12.999999, 2, AxisLatitude, L"13° 00.00' N"}, // minutes round to 60
        {-0.000001, 2, AxisLatitude, L"0° 00.00' N"},  // shows as zero: north
        {190, 2, AxisLongitude, L"170° 00.00' W"},     // wrapped once
        {-190, 2, AxisLongitude, L"170° 00.00' E"},
        {-180, 2, AxisLongitude, L"180° 00.00' E"}, // shows as 180°: east
        {-12.3456789, 4, AxisLongitude, L"12° 20.7407' W"},
        {12.5, 1, AxisNone, L"12° 30.0' "},
        {400, 2, AxisLatitude, L"40° 00.00' N"},
        {1000, 2, AxisLatitude, L"+ERROR"},
        {-1000, 2, AxisLongitude, L"-ERROR"},
        {std::numeric_limits<double>::quiet_NaN(), 2, AxisLatitude, L"+ERROR"},
        {-std::numeric_limits<double>::infinity(), 2, AxisLatitude, L"-ERROR"},
        {5.25, -1, AxisLatitude, L"5° 15.0' N"}, // a negative count of decimals means none
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDegreesMinutes(c.degrees, c.n, c.axis), c.expected) << c.degrees;

    // The wrapper types format through the same rules as FormatDegreesMinutes with their own axis.
    EXPECT_EQ(VLatitude(-33.5).ToText(2), L"33° 30.00' S");
    EXPECT_EQ(VLongitude(190).ToText(2), L"170° 00.00' W");
    // The text puts latitude before longitude, although the constructor takes longitude first.
    // With no argument, two minute decimals are shown.
    EXPECT_EQ(VGeoPoint(-12.5, 33.25).ToDegreesMinutesText(), L"33° 15.00' N 12° 30.00' W");
    EXPECT_EQ(VGeoPoint(-12.5, 33.25).ToDegreesMinutesText(1), L"33° 15.0' N 12° 30.0' W");
}

TEST(DegreeTexts, DegreesMinutesSeconds)
{
    struct Case
    {
        double degrees;
        const wchar_t* expected;
    };
    // No sign and no hemisphere: -12.5 gives the same text as 12.5. Zero parts are dropped, and
    // 12.515625 is 12° 30.9375' = 12° 30' 56.25", shown as 56". The 400 case errors while 360.5
    // does not.
    const Case cases[] = {
        {12.5, L"12°30'"}, {12, L"12°"},     {12.515625, L"12°30'56\""}, {-12.5, L"12°30'"},
        {0, L"0°"},        {400, L"+ERROR"}, {-400, L"-ERROR"},          {360.5, L"360°30'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDegreesMinutesSeconds(c.degrees), c.expected) << c.degrees;
}

TEST(DegreeTexts, DecimalDegrees)
{
    // The minus sign is kept and the axis letter is still appended.
    EXPECT_EQ(FormatDecimalDegrees(-12.5, 2, AxisLongitude), L"-12.50E");
    EXPECT_EQ(FormatDecimalDegrees(33.25, 3, AxisLatitude), L"33.250N");
    EXPECT_EQ(FormatDecimalDegrees(1.0, 0, AxisNone), L"1");
    // The text puts longitude first here, the reverse of ToDegreesMinutesText.
    EXPECT_EQ(VGeoPoint(-12.5, 33.25).ToDecimalDegreesText(), L"-12.50E, 33.25N");
    // Six decimals for each coordinate, longitude / latitude.
    EXPECT_EQ(VGeoPoint(1.5, -2).ToString(), L"(1.500000 / -2.000000)");
    EXPECT_EQ(VDoubleRect(0, -1, 2.25, 3).ToString(), L"((0.000000 / -1.000000) / (2.250000 / 3.000000))");
}

TEST(GeoPoint, Arithmetic)
{
    VGeoPoint p(1, 2);
    ExpectPoint(p + VGeoPoint(3, 4), 4, 6);
    ExpectPoint(p - VGeoPoint(3, 5), -2, -3);
    ExpectPoint(p * 2, 2, 4);
    ExpectPoint(p / 4, 0.25, 0.5);
    p += VGeoPoint(1, 1);
    ExpectPoint(p, 2, 3);
    p -= VGeoPoint(2, 2);
    ExpectPoint(p, 0, 1);
    ExpectPoint(VGeoPoint(0, 0).Midpoint(VGeoPoint(3, -5)), 1.5, -2.5);
    // The distance is planar: (1,1) to (4,5) is sqrt(3² + 4²) = 5.
    EXPECT_EQ(VGeoPoint(1, 1).DistanceTo(VGeoPoint(4, 5)), 5);
    ExpectPoint(VGeoPoint(VLongitude(7), VLatitude(8)), 7, 8);
    // Each coordinate is rounded on its own, so -1.23456 becomes -1.23.
    ExpectPoint(RoundToDecimals(VGeoPoint(1.23456, -1.23456), 2), 1.23, -1.23);

    p.SetLongitude(VLongitude(10));
    // SetLatitude accepts a bare number here, while SetLongitude is given a VLongitude.
    p.SetLatitude(-20);
    ExpectPoint(p, 10, -20);

    // The two-tolerance form includes its bounds, the one-tolerance form does not.
    EXPECT_TRUE(VGeoPoint(0, 0).IsNear(VGeoPoint(1, 2), 1, 2));
    // 2.5 exceeds the latitude tolerance of 2.
    EXPECT_FALSE(VGeoPoint(0, 0).IsNear(VGeoPoint(1, 2.5), 1, 2));
    // A difference exactly equal to the single tolerance fails.
    EXPECT_FALSE(VGeoPoint(0, 0).IsNear(VGeoPoint(1, 0), 1));
    EXPECT_TRUE(VGeoPoint(0, 0).IsNear(VGeoPoint(0.9, -0.9), 1));

    // The exact limits ±180 and ±90 are valid; anything past them is not.
    const std::pair<VGeoPoint, bool> validity[] = {
        {{180, -90}, true}, {{-180, 90}, true}, {{180.0001, 0}, false}, {{0, 90.1}, false}};
    for (const auto& [point, valid] : validity)
        EXPECT_EQ(point.IsValid(), valid) << point.ToString();
}

TEST(GeoPoint, DistanceToSegment)
{
    struct Case
    {
        VGeoPoint p, a, b;
        double expected;
    };
    // Planar distances. From (-3,4), the nearest point of (0,0)-(10,0) is endpoint a, at sqrt(9 +
    // 16) = 5. For (0,2) and the diagonal, the nearest point is (1,1), at sqrt(1 + 1).
    const Case cases[] = {
        {{0, 1}, {-1, 0}, {1, 0}, 1},  // perpendicular
        {{-3, 4}, {0, 0}, {10, 0}, 5}, // before a
        {{13, 4}, {0, 0}, {10, 0}, 5}, // beyond b
        {{4, 5}, {1, 1}, {1, 1}, 5},   // a = b
        {{0, 2}, {-1, -1}, {1, 1}, std::sqrt(2.0)},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.p.DistanceToSegment(c.a, c.b), c.expected) << c.p.ToString();
}

TEST(GeoPoint, PerpendicularFoot)
{
    // The foot lies on the infinite line through the two points, so it is not clamped to the
    // segment.
    ExpectPoint(VGeoPoint(7, 3).PerpendicularFoot({2, 0}, {2, 5}), 2, 3); // vertical line
    ExpectPoint(VGeoPoint(3, 9).PerpendicularFoot({0, 1}, {5, 1}), 3, 1); // horizontal line
    ExpectPoint(VGeoPoint(2, 0).PerpendicularFoot({0, 0}, {1, 1}), 1, 1);
    // From (0,1), t = ((0,4)·(2,4)) / |(2,4)|² = 16 / 20 = 0.8, giving (1.6, 4.2). The tolerance
    // absorbs rounding in the division.
    ExpectPoint(VGeoPoint(0, 5).PerpendicularFoot({0, 1}, {2, 5}), 1.6, 4.2, 1e-12);
    ExpectPoint(VGeoPoint(5, 5).PerpendicularFoot({0, 1}, {2, 5}), 2.6, 6.2, 1e-12); // beyond the segment
}

TEST(GeoPoint, Ellipse)
{
    // The ellipse inscribed in the box has centre (2,1) and semi-axes 2 and 1. For (3.5,1.9):
    // (1.5/2)² + 0.9² = 1.3725 > 1, so the point is outside.
    const VGeoPoint boxMin(0, 0);
    const VGeoPoint boxMax(4, 2);
    EXPECT_TRUE(VGeoPoint(2, 1).IsInsideEllipse(boxMin, boxMax));
    EXPECT_TRUE(VGeoPoint(3.9, 1).IsInsideEllipse(boxMin, boxMax));
    EXPECT_FALSE(VGeoPoint(4, 1).IsInsideEllipse(boxMin, boxMax)); // on the ellipse
    EXPECT_FALSE(VGeoPoint(3.5, 1.9).IsInsideEllipse(boxMin, boxMax));
}

TEST(GeoPoint, IntersectSegmentEllipse)
{
    // count is the number of intersections returned; touching is set for the cases that only touch
    // the ellipse.
    struct Case
    {
        VGeoPoint p1, p2;
        int count;
        VGeoPoint first, second;
        bool touching;
    };
    // The ellipse inscribed in (-2, -1) .. (2, 1).
    const Case cases[] = {
        {{-3, 0}, {3, 0}, 2, {2, 0}, {-2, 0}, false}, {{0, 0}, {3, 0}, 1, {2, 0}, {}, false}, // from inside
        {{-3, 1}, {3, 1}, 1, {0, 1}, {}, true},                                               // tangent
        {{-3, 2}, {3, 2}, 0, {}, {}, false},                                                  // above
        {{-3, 0}, {-2.5, 0}, 0, {}, {}, false},       // the line meets it, the segment does not
        {{2, 0}, {3, 0}, 1, {2, 0}, {}, true},        // starts on it
        {{0, -3}, {0, 3}, 2, {0, 1}, {0, -1}, false}, // vertical
        {{2, -3}, {2, 3}, 1, {2, 0}, {}, true},       // vertical along the box side
        {{2, 1}, {2, 3}, 0, {}, {}, false},           {{5, -3}, {5, 3}, 0, {}, {}, false},
        {{1, -0.5}, {1, 0.5}, 0, {}, {}, false}, // vertical, inside
    };
    // In every two-point case, first is the point with the larger coordinates, whatever the
    // segment's direction.
    for (const Case& c : cases)
    {
        // Outputs start at (99,99), and touching starts opposite to its expected value, so a call
        // that leaves an output unset cannot pass.
        VGeoPoint first(99, 99);
        VGeoPoint second(99, 99);
        bool touching = !c.touching;
        EXPECT_EQ(VGeoPoint::IntersectSegmentEllipse(c.p1, c.p2, {-2, -1}, {2, 1}, first, second, touching),
                  c.count)
            << c.p1.ToString() << c.p2.ToString();
        EXPECT_EQ(touching, c.touching) << c.p1.ToString() << c.p2.ToString();
        // Only the points the count says are set are compared.
        if (c.count >= 1)
            ExpectPoint(first, c.first.Longitude, c.first.Latitude, 1e-12);
        if (c.count == 2)
            ExpectPoint(second, c.second.Longitude, c.second.Latitude, 1e-12);
    }

    // A unit circle cut by y = x gives x² + x² = 1, so x = ±sqrt(0.5).
    VGeoPoint first;
    VGeoPoint second;
    bool touching = false;
    EXPECT_EQ(VGeoPoint::IntersectSegmentEllipse({-2, -2}, {2, 2}, {-1, -1}, {1, 1}, first, second, touching),
              2);
    ExpectPoint(first, std::sqrt(0.5), std::sqrt(0.5), 1e-12);
    ExpectPoint(second, -std::sqrt(0.5), -std::sqrt(0.5), 1e-12);
}

TEST(GeoPoint, OrientationAndCrossing)
{
    // The third point left of the directed line gives -1. A point to the right gives 1, and so
    // does a collinear point.
    EXPECT_EQ(VGeoPoint::Orientation({0, 0}, {1, 0}, {0, 1}), -1);
    EXPECT_EQ(VGeoPoint::Orientation({0, 0}, {1, 0}, {0, -1}), 1);
    EXPECT_EQ(VGeoPoint::Orientation({0, 0}, {1, 0}, {2, 0}), 1); // collinear

    struct Case
    {
        VGeoPoint p1, p2, p3, p4;
        bool crosses;
    };
    // In the last case the lines meet at (1,1), which is off the second segment.
    const Case cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true},
        {{0, 0}, {2, 0}, {0, 1}, {2, 1}, false},  // parallel
        {{0, 0}, {1, 0}, {2, -1}, {2, 1}, false}, // the lines cross beyond the first segment
        {{0, 0}, {2, 2}, {2, 0}, {3, -1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VGeoPoint::SegmentsCross(c.p1, c.p2, c.p3, c.p4), c.crosses)
            << c.p1.ToString() << c.p3.ToString();

    const VGeoPoint centre(0, 0);
    // The horizontal segment at y = 0.5 crosses the vertical bar through the centre.
    EXPECT_TRUE(VGeoPoint::SegmentCrossesMarker(centre, {-2, 0.5}, {2, 0.5}, 1)); // the vertical bar
    EXPECT_TRUE(VGeoPoint::SegmentCrossesMarker(centre, {0.5, -2}, {0.5, 2}, 1)); // the horizontal bar
    // At y = 2 the segment passes beyond both bars.
    EXPECT_FALSE(VGeoPoint::SegmentCrossesMarker(centre, {-2, 2}, {2, 2}, 1));
    // With size 0.25 the bars stop short of y = 0.5, so the same segment misses.
    EXPECT_FALSE(VGeoPoint::SegmentCrossesMarker(centre, {-2, 0.5}, {2, 0.5}, 0.25));
}

TEST(GeoPoint, VincentyDistance)
{
    struct Case
    {
        VGeoPoint p1, p2;
        double metres;
    };
    const Case cases[] = {
        // Flinders Peak to Buninyong, the classic worked example of the inverse formula.
        {{DegreesMinutesSeconds(144, 25, 29.52440), DegreesMinutesSeconds(-37, 57, 3.72030)},
         {DegreesMinutesSeconds(143, 55, 35.38390), DegreesMinutesSeconds(-37, 39, 10.15610)},
         54972.271},
        {{0, 0}, {1, 0}, 111319.491},          // one degree of the equator: a * pi / 180
        {{179.5, 0}, {-179.5, 0}, 111319.491}, // the same across the 180° meridian
        {{0, 0}, {0, 90}, 10001965.729},       // the WGS-84 quarter meridian
        {{5, 50}, {5, 50}, 0},
    };
    for (const Case& c : cases)
    {
        // Each pair is checked in both directions, to a millimetre once converted to metres.
        EXPECT_NEAR(VGeoPoint::VincentyDistance(c.p1, c.p2) * MetresPerNauticalMile, c.metres, 0.001)
            << c.p1.ToString() << c.p2.ToString();
        EXPECT_NEAR(VGeoPoint::VincentyDistance(c.p2, c.p1) * MetresPerNauticalMile, c.metres, 0.001);
    }

    // Nearly antipodal points do not converge: the spherical distance, rounded to 8 decimals.
    const VGeoPoint p1(0, 0);
    // p1 sits on the equator, so the spherical law of cosines reduces to cos c = cos φ cos Δλ,
    // with φ the latitude of p2 and Δλ the longitude gap.
    const VGeoPoint p2(179.7, 0.5);
    const double phi = 0.5 * Pi / 180;
    const double dLambda = 179.7 * Pi / 180;
    const double centralAngle = std::acos(std::cos(phi) * std::cos(dLambda));
    // The angle times a 6371000 m radius gives metres. Dividing by metres per nautical mile and
    // rounding to 8 decimals gives the expected nautical miles.
    const double expected = std::round(centralAngle * 6371000 / MetresPerNauticalMile * 1e8) / 1e8;
    // 2e-8 allows for the eighth-decimal rounding.
    EXPECT_NEAR(VGeoPoint::VincentyDistance(p1, p2), expected, 2e-8);
}

TEST(GeoPoint, Bearing)
{
    struct Case
    {
        VGeoPoint from, to;
        double degrees;
    };
    // The east step is scaled by the cosine of the mean latitude 0.5°. atan2(cos 0.5°, 1) is about
    // 44.999°, just under 45.
    const double diagonal = std::atan2(std::cos(0.5 * Pi / 180), 1) * 180 / Pi;
    const Case cases[] = {
        {{0, 0}, {0, 1}, 0},
        {{0, 1}, {0, 0}, 180},
        {{0, 0}, {1, 0}, 90},
        {{1, 0}, {0, 0}, 270},
        {{0, 0}, {1, 1}, diagonal},
        {{1, 0}, {0, 1}, 360 - diagonal},
        {{179.5, 0}, {-179.5, 1}, diagonal}, // across the 180° meridian
        // At 60° a degree of longitude is about half a degree of latitude.
        {{0, 60}, {1, 61}, std::atan2(std::cos(60.5 * Pi / 180), 1) * 180 / Pi},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.from.BearingDegreesTo(c.to), c.degrees, 1e-9) << c.from.ToString() << c.to.ToString();
    // BearingTo gives radians: due south is π and due west is -π/2, where BearingDegreesTo gives
    // 270.
    EXPECT_EQ(VGeoPoint(0, 1).BearingTo(VGeoPoint(0, 0)), Pi);
    EXPECT_EQ(VGeoPoint(1, 0).BearingTo(VGeoPoint(0, 0)), -Pi / 2);
}

TEST(DoubleRect, SetOperations)
{
    const VDoubleRect unit(0, 0, 1, 1);
    const VDoubleRect right(1, 0, 2, 1);
    // Shared edges count for Intersects but not for IntersectsStrictly.
    EXPECT_TRUE(unit.Intersects(right)); // touching
    EXPECT_FALSE(unit.IntersectsStrictly(right));
    // An intersection without area comes back as the all-zero rect, not the shared edge
    // (1,0)-(1,1).
    ExpectRect(unit.Intersection(right), 0, 0, 0, 0);
    EXPECT_FALSE(unit.Intersects(VDoubleRect(1.5, 0, 2, 1)));

    const VDoubleRect a(0, 0, 2, 2);
    const VDoubleRect b(1, 1, 3, 3);
    EXPECT_TRUE(a.IntersectsStrictly(b));
    ExpectRect(a.Intersection(b), 1, 1, 2, 2);
    ExpectRect(a.Union(b), 0, 0, 3, 3);

    // Edges are included: a rect on a's edge and the corner point (2,0) are contained.
    EXPECT_TRUE(a.Contains(VDoubleRect(0, 0, 2, 1)));
    EXPECT_FALSE(a.Contains(b));
    EXPECT_TRUE(a.Contains(VGeoPoint(2, 0)));
    EXPECT_FALSE(a.Contains(VGeoPoint(2.1, 0)));
    EXPECT_TRUE(a == VDoubleRect(VGeoPoint(0, 0), VGeoPoint(2, 2)));
    EXPECT_TRUE(a != b);

    // The default rect is all zero.
    VDoubleRect c;
    ExpectRect(c, 0, 0, 0, 0);
    c.Set({5, 6}, {1, 2}); // corners are not reordered
    ExpectRect(c, 5, 6, 1, 2);
    ExpectPoint(c.MinPoint(), 5, 6);
    ExpectPoint(c.MaxPoint(), 1, 2);
}

TEST(DoubleRect, Reshaping)
{
    // Inflate adds the amounts on both sides.
    ExpectRect(VDoubleRect(0, 0, 1, 1).Inflate(1, 2), -1, -2, 2, 3);
    // Scaling keeps the centre (1,2): width 2 × 2 = 4 and height 4 × 0.5 = 2 give (-1,1)-(3,3).
    ExpectRect(VDoubleRect(0, 0, 2, 4).Scale(2, 0.5), -1, 1, 3, 3);

    const VDoubleRect container(0, 0, 10, 10);
    // MoveInside shifts without resizing: the 3 × 4 rect moves to (0,0)-(3,4).
    ExpectRect(container.MoveInside({-2, -3, 1, 1}), 0, 0, 3, 4);
    ExpectRect(container.MoveInside({8, 9, 12, 12}), 6, 7, 10, 10);
    ExpectRect(container.MoveInside({2, 2, 3, 3}), 2, 2, 3, 3);
    // Larger than the container: it ends on the right and top edges.
    ExpectRect(container.MoveInside({-5, -5, 20, 30}), -15, -25, 10, 10);

    struct Case
    {
        VDoubleRect box;
        double width, height;
        VDoubleRect expected;
    };
    // For (0,0)-(4,2) at 1:1, the width 4 stays and the height grows to 4 about the centre
    // latitude 1, giving -1..3. At 4:1, the height 2 stays and the width grows to 8 about the
    // centre 2, giving -2..6.
    const Case cases[] = {
        {{0, 0, 4, 2}, 1, 1, {0, -1, 4, 3}}, // taller: the width stays
        {{0, 0, 4, 2}, 4, 1, {-2, 0, 6, 2}}, // wider: the height stays
        {{0, 0, 4, 2}, 0, 1, {0, 0, 4, 2}},  // no width: unchanged
        {{0, 0, 4, 2}, 3, 0, {0, -1, 4, 3}}, // no height: square
        {{0, 1, 4, 1}, 2, 1, {0, -1, 4, 3}}, // a flat box: square
        {{0, 2, 4, 0}, 4, 1, {-2, 0, 6, 2}}, // latitudes put in order
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.box.FitAspectRatio(c.width, c.height), c.expected)
            << c.box.ToString() << " " << c.width << ":" << c.height << " gave "
            << c.box.FitAspectRatio(c.width, c.height).ToString();
}

TEST(WorldRect, ConversionsAndTests)
{
    // The arguments are left, top, right, bottom, so the converted box runs from (1,2) to (3,4).
    const VWorldRect world(1, 4, 3, 2);
    const VDoubleRect box(world);
    ExpectRect(box, 1, 2, 3, 4);
    EXPECT_EQ(VWorldRect(box), world);
    EXPECT_EQ(VWorldRect(VGeoPoint(1, 4), VGeoPoint(3, 2)), world);
    EXPECT_NE(VWorldRect(1, 4, 3, 2.5), world);

    // The default rect counts as empty.
    EXPECT_TRUE(VWorldRect().IsEmpty());
    EXPECT_FALSE(world.IsEmpty());
    EXPECT_TRUE(VWorldRect(0, 0, 1, 1).IsEmpty()); // top below bottom
    EXPECT_TRUE(VWorldRect(2, 4, 1, 2).IsEmpty()); // right of left

    // Both corners are inside, so Contains includes the edges.
    EXPECT_TRUE(world.Contains(VGeoPoint(1, 2)));
    EXPECT_TRUE(world.Contains(VGeoPoint(3, 4)));
    EXPECT_FALSE(world.Contains(VGeoPoint(3.5, 3)));
    EXPECT_FALSE(world.Contains(VGeoPoint(2, 1.9)));
}

} // namespace Ostrolux

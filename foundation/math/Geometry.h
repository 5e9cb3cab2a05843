#pragma once

// Positions and extents in the map's world coordinates (x = longitude, y = latitude, y up), the
// plane geometry the map draws and hit-tests with, the position texts (degrees and decimal
// minutes, degrees-minutes-seconds, decimal degrees) and two geodesy routines.

#include <string>

namespace Ostrolux
{

// The axis that a degree text is for: it decides the hemisphere letter.
enum : int
{
    AxisNone = 0,
    AxisLatitude = 1,
    AxisLongitude = 2,
};

// Whole degrees, the degree sign and the minutes with n decimals ("12° 05.50' "), then the hemisphere
// letter of the axis (1 latitude: N/S, 2 longitude: E/W, any other: none). Values beyond ±180 are
// wrapped once; "+ERROR" / "-ERROR" when the degrees still exceed 360.
std::wstring FormatDegreesMinutes(double degrees, int n, int axis);
// The magnitude as "12°30'15\"", "12°30'" or "12°"; "+ERROR" / "-ERROR" beyond 360 degrees.
std::wstring FormatDegreesMinutesSeconds(double degrees);
// The value with n decimals followed by "E" (axis 2), "N" (axis 1) or nothing.
std::wstring FormatDecimalDegrees(double value, int n, int axis);

class VLatitude
{
public:
    explicit VLatitude(double value) : Value(value) {}
    std::wstring ToText(int n) const { return FormatDegreesMinutes(Value, n, AxisLatitude); }

    double Value;
};

class VLongitude
{
public:
    explicit VLongitude(double value) : Value(value) {}
    std::wstring ToText(int n) const { return FormatDegreesMinutes(Value, n, AxisLongitude); }

    double Value;
};

class VGeoPoint
{
public:
    VGeoPoint() = default;
    VGeoPoint(double longitude, double latitude) : Longitude(longitude), Latitude(latitude) {}
    VGeoPoint(VLongitude longitude, VLatitude latitude) : Longitude(longitude.Value), Latitude(latitude.Value)
    {
    }

    VGeoPoint operator+(const VGeoPoint& other) const;
    VGeoPoint operator-(const VGeoPoint& other) const;
    VGeoPoint& operator+=(const VGeoPoint& other);
    VGeoPoint& operator-=(const VGeoPoint& other);
    VGeoPoint operator*(double s) const;
    VGeoPoint operator/(double s) const;

    VGeoPoint Midpoint(const VGeoPoint& other) const;
    double DistanceTo(const VGeoPoint& other) const;
    // |dx| <= toleranceX and |dy| <= toleranceY.
    bool IsNear(const VGeoPoint& other, double toleranceX, double toleranceY) const;
    // |dx| < tolerance and |dy| < tolerance (strict).
    bool IsNear(const VGeoPoint& other, double tolerance) const;
    // Distance from this point to the segment a-b.
    double DistanceToSegment(const VGeoPoint& a, const VGeoPoint& b) const;
    // Foot of the perpendicular from this point on the line through a and b.
    VGeoPoint PerpendicularFoot(const VGeoPoint& a, const VGeoPoint& b) const;
    // Strictly inside the ellipse inscribed in the box.
    bool IsInsideEllipse(const VGeoPoint& boxMin, const VGeoPoint& boxMax) const;
    bool IsValid() const;

    void SetLongitude(double longitude) { Longitude = longitude; }
    void SetLongitude(VLongitude longitude) { Longitude = longitude.Value; }
    void SetLatitude(double latitude) { Latitude = latitude; }
    void SetLatitude(VLatitude latitude) { Latitude = latitude.Value; }

    // "(x / y)" with six decimals each.
    std::wstring ToString() const;
    // Latitude and longitude in degrees and decimal minutes with hemisphere letters.
    std::wstring ToDegreesMinutesText(int n = 2) const;
    // "<longitude>E, <latitude>N" with n decimals; the letters are fixed.
    std::wstring ToDecimalDegreesText(int n = 2) const;

    // Direction to other by a local flat approximation, in radians from north.
    double BearingTo(const VGeoPoint& other) const;
    // The same in degrees, [0, 360).
    double BearingDegreesTo(const VGeoPoint& other) const;

    // How many points (0, 1 or 2) the segment p1-p2 has in common with the ellipse inscribed in the
    // box, in first and second; touching is set when the line is tangent or a point is p1 or p2.
    static int IntersectSegmentEllipse(const VGeoPoint& p1, const VGeoPoint& p2, const VGeoPoint& boxMin,
                                       const VGeoPoint& boxMax, VGeoPoint& first, VGeoPoint& second,
                                       bool& touching);
    // -1 when p3 lies to the left of p1->p2 (counter-clockwise), else 1 (collinear included).
    static int Orientation(const VGeoPoint& p1, const VGeoPoint& p2, const VGeoPoint& p3);
    // Segments p1-p2 and p3-p4 cross properly.
    static bool SegmentsCross(const VGeoPoint& p1, const VGeoPoint& p2, const VGeoPoint& p3,
                              const VGeoPoint& p4);
    // Segment a-b crosses one of the two bars of a plus-shaped marker at centre.
    static bool SegmentCrossesMarker(const VGeoPoint& centre, const VGeoPoint& a, const VGeoPoint& b,
                                     double halfSize);
    // Geodesic distance on the WGS-84 ellipsoid (Vincenty's inverse formula), in nautical miles.
    static double VincentyDistance(const VGeoPoint& p1, const VGeoPoint& p2);

    double Longitude = 0;
    double Latitude = 0;
};

// Both coordinates rounded to n decimals.
VGeoPoint RoundToDecimals(const VGeoPoint& point, int n);

class VWorldRect;

// An axis-aligned box with y up.
class VDoubleRect
{
public:
    VDoubleRect() = default;
    VDoubleRect(double minX, double minY, double maxX, double maxY)
        : MinX(minX), MinY(minY), MaxX(maxX), MaxY(maxY)
    {
    }
    VDoubleRect(const VGeoPoint& min, const VGeoPoint& max) { Set(min, max); }
    explicit VDoubleRect(const VWorldRect& rect);

    VGeoPoint MinPoint() const { return VGeoPoint(MinX, MinY); }
    VGeoPoint MaxPoint() const { return VGeoPoint(MaxX, MaxY); }
    void Set(const VGeoPoint& min, const VGeoPoint& max);

    bool Contains(const VDoubleRect& box) const;
    bool Contains(const VGeoPoint& point) const;
    bool operator==(const VDoubleRect& other) const;
    bool operator!=(const VDoubleRect& other) const { return !(*this == other); }
    // Touching boxes intersect.
    bool Intersects(const VDoubleRect& box) const;
    bool IntersectsStrictly(const VDoubleRect& box) const;
    VDoubleRect Union(const VDoubleRect& box) const;
    // The common part; the zero box when it has no area (touching boxes included).
    VDoubleRect Intersection(const VDoubleRect& box) const;
    VDoubleRect Inflate(double dx, double dy) const;
    // Same centre, width times fx, height times fy.
    VDoubleRect Scale(double fx, double fy) const;
    // A copy of box shifted (not resized) to lie inside this box.
    VDoubleRect MoveInside(const VDoubleRect& box) const;
    // A box with the same centre and the aspect ratio width : height.
    VDoubleRect FitAspectRatio(double width, double height) const;
    std::wstring ToString() const;

    double MinX = 0;
    double MinY = 0;
    double MaxX = 0;
    double MaxY = 0;
};

// A rectangle with y up: Top >= Bottom for a proper one.
class VWorldRect
{
public:
    VWorldRect() = default;
    VWorldRect(double left, double top, double right, double bottom)
        : Left(left), Top(top), Right(right), Bottom(bottom)
    {
    }
    VWorldRect(const VGeoPoint& topLeft, const VGeoPoint& bottomRight)
        : Left(topLeft.Longitude), Top(topLeft.Latitude), Right(bottomRight.Longitude),
          Bottom(bottomRight.Latitude)
    {
    }
    explicit VWorldRect(const VDoubleRect& rect)
        : Left(rect.MinX), Top(rect.MaxY), Right(rect.MaxX), Bottom(rect.MinY)
    {
    }

    bool operator==(const VWorldRect& other) const;
    bool operator!=(const VWorldRect& other) const { return !(*this == other); }
    bool IsEmpty() const;
    bool Contains(const VGeoPoint& point) const;

    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
};

} // namespace Ostrolux

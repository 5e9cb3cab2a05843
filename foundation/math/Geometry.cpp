/*
 * Provides the map's world-coordinate geometry: position texts, plane operations on points treated
 * as (x = longitude, y = latitude), WGS-84 geodesy and two box types. The three Format functions
 * build the texts and are reached through VLatitude, VLongitude and VGeoPoint. SplitDegrees and
 * OutOfRangeText are shared by both degree formats: values over 360 degrees, or not a number,
 * become a signed "ERROR" text. Segment, ellipse and marker tests are built from flat Cartesian
 * formulas, with no wrapping at ±180. VDoubleRect (min/max corners) and VWorldRect
 * (left/top/right/bottom) describe the same box and convert into each other, with Bottom as MinY
 * and Top as MaxY.
 */
#include "foundation/math/Geometry.h"

#include "foundation/math/Numeric.h"
#include "foundation/text/Format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace Ostrolux
{

namespace
{

constexpr double Pi = std::numbers::pi;
constexpr double DegreesToRadians = Pi / 180.0;
// 180/π, used to turn BearingTo's radians into degrees.
constexpr double RadiansToDegrees = 57.29577951308232;

// Half a unit of the sixth decimal of the minutes, in degrees: keeps values such as 12.0916666
// from showing one unit of the last decimal too few.
constexpr double MinutesBias = 8.333333333333334e-08;
const wchar_t* const DegreeSign = L"\u00B0";

// The sign comes from the signed input, not the magnitude, so -400 gives "-ERROR".
std::wstring OutOfRangeText(double degrees)
{
    return degrees < 0 ? L"-ERROR" : L"+ERROR";
}

// Whole degrees and minutes of a magnitude; false when the degrees exceed 360 (or are not a number).
bool SplitDegrees(double magnitude, double& wholeDegrees, double& minutes)
{
    // A NaN magnitude makes the comparison below false, so not-a-number input falls into the error
    // text as well.
    wholeDegrees = std::floor(magnitude);
    minutes = (magnitude - wholeDegrees) * 60.0;
    return wholeDegrees <= 360;
}

} // namespace

// ---- Degree texts -----------------------------------------------------------------------

std::wstring FormatDegreesMinutes(double degrees, int n, int axis)
{
    // A negative count of decimals means none; more than 18 would overflow the 64-bit decimals.
    n = std::clamp(n, 0, 18);
    // Only one wrap is applied: 190 becomes -170 (shown west on a longitude), but 600 becomes 240,
    // whose magnitude 240 still passes SplitDegrees.
    if (degrees > 180)
        degrees -= 360;
    else if (degrees < -180)
        degrees += 360;

    double d = 0;
    double m = 0;
    // The bias is added before splitting, so it can carry into the whole degrees as well as into
    // the minutes.
    if (!SplitDegrees(std::fabs(degrees) + MinutesBias, d, m))
        return OutOfRangeText(degrees);

    double shownDegrees = d;
    // Rounding can reach 60 minutes; for 12.9999999 with n = 2 the minutes round to 60.00, and the
    // text becomes 13° 00.00' instead of 12° 60.00'.
    double shownMinutes = RoundToDecimals(m, n);
    if (shownMinutes >= 60)
    {
        shownMinutes = 0;
        shownDegrees += 1;
    }
    const double wholeMinutes = std::floor(shownMinutes);
    // The fractional minutes are scaled to an integer of n digits: 5.05 minutes with n = 2 gives
    // whole 5 and decimals 5, which the format below zero-pads to "05.05".
    const auto decimals =
        static_cast<long long>(RoundHalfAwayFromZero((shownMinutes - wholeMinutes) * std::pow(10.0, n)));
    // The sign is never printed; the hemisphere letter appended below carries it.
    std::wstring text = Format(L"%ld%s %02ld.%0*lld' ", static_cast<int32_t>(shownDegrees), DegreeSign,
                               static_cast<int32_t>(wholeMinutes), n, decimals);

    // The letter follows the value as it would show: a value that shows as 0° is north, one that
    // shows as 180° is east.
    const double unit = std::pow(0.1, n);
    // The test uses d and m from before rounding, so -0.000001 latitude with n = 2 has d = 0 and m
    // below 0.01 and gets "N", matching its "0° 00.00'" text instead of "S".
    if (axis == AxisLatitude)
        text += (d < unit && m < unit) || degrees >= 0 ? L"N" : L"S";
    else if (axis == AxisLongitude)
        text += (180 - d < unit && m < unit) || degrees >= 0 ? L"E" : L"W";
    return text;
}

// Unlike FormatDegreesMinutes there is no wrapping, no bias and no hemisphere letter: only the
// magnitude is shown.
std::wstring FormatDegreesMinutesSeconds(double degrees)
{
    double d = 0;
    double minutes = 0;
    if (!SplitDegrees(std::fabs(degrees), d, minutes))
        return OutOfRangeText(degrees);
    const double wholeMinutes = std::floor(minutes);
    // Seconds are truncated, not rounded, so 12.5041 degrees (30.246 minutes, 14.76 seconds) shows
    // 12°30'14".
    const double seconds = std::trunc((minutes - wholeMinutes) * 60.0);

    const auto wholeDegrees = static_cast<int32_t>(d);
    const auto minutesValue = static_cast<int32_t>(wholeMinutes);
    // Zero parts are dropped from the right: 12.5 gives "12°30'" and 12.0 gives "12°".
    if (seconds != 0)
        return Format(L"%ld%s%ld'%ld\"", wholeDegrees, DegreeSign, minutesValue,
                      static_cast<int32_t>(seconds));
    if (minutesValue != 0)
        return Format(L"%ld%s%ld'", wholeDegrees, DegreeSign, minutesValue);
    return Format(L"%ld%s", wholeDegrees, DegreeSign);
}

// n is passed to the format unclamped, and the letter does not follow the sign: -3.5 with n = 1
// gives "-3.5E" on a longitude.
std::wstring FormatDecimalDegrees(double value, int n, int axis)
{
    std::wstring text = Format(L"%0.*lf", n, value);
    if (axis == AxisLongitude)
        text += L"E";
    else if (axis == AxisLatitude)
        text += L"N";
    return text;
}

// ---- VGeoPoint: plane operations --------------------------------------------------------

VGeoPoint VGeoPoint::operator+(const VGeoPoint& other) const
{
    return VGeoPoint(Longitude + other.Longitude, Latitude + other.Latitude);
}

VGeoPoint VGeoPoint::operator-(const VGeoPoint& other) const
{
    return VGeoPoint(Longitude - other.Longitude, Latitude - other.Latitude);
}

VGeoPoint& VGeoPoint::operator+=(const VGeoPoint& other)
{
    Longitude += other.Longitude;
    Latitude += other.Latitude;
    return *this;
}

VGeoPoint& VGeoPoint::operator-=(const VGeoPoint& other)
{
    Longitude -= other.Longitude;
    Latitude -= other.Latitude;
    return *this;
}

VGeoPoint VGeoPoint::operator*(double s) const
{
    return VGeoPoint(Longitude * s, Latitude * s);
}

VGeoPoint VGeoPoint::operator/(double s) const
{
    return VGeoPoint(Longitude / s, Latitude / s);
}

VGeoPoint VGeoPoint::Midpoint(const VGeoPoint& other) const
{
    return VGeoPoint((Longitude + other.Longitude) * 0.5, (Latitude + other.Latitude) * 0.5);
}

double VGeoPoint::DistanceTo(const VGeoPoint& other) const
{
    const double dx = other.Longitude - Longitude;
    const double dy = other.Latitude - Latitude;
    return std::sqrt(dx * dx + dy * dy);
}

bool VGeoPoint::IsNear(const VGeoPoint& other, double toleranceX, double toleranceY) const
{
    return std::fabs(other.Longitude - Longitude) <= toleranceX &&
           std::fabs(other.Latitude - Latitude) <= toleranceY;
}

bool VGeoPoint::IsNear(const VGeoPoint& other, double tolerance) const
{
    return std::fabs(other.Longitude - Longitude) < tolerance &&
           std::fabs(other.Latitude - Latitude) < tolerance;
}

double VGeoPoint::DistanceToSegment(const VGeoPoint& a, const VGeoPoint& b) const
{
    // A zero-length segment is a single point, so the distance to b is the distance to the
    // segment.
    const double length = a.DistanceTo(b);
    if (length == 0)
        return DistanceTo(b);
    // r is the projection of the point onto a-b as a fraction of its length: below 0 the nearest
    // point is a, above 1 it is b.
    const double r = ((Longitude - a.Longitude) * (b.Longitude - a.Longitude) +
                      (Latitude - a.Latitude) * (b.Latitude - a.Latitude)) /
                     (length * length);
    if (r < 0)
        return DistanceTo(a);
    if (r > 1)
        return DistanceTo(b);
    // Twice the area of the triangle (a, b, point) divided by the base length: for (0,1) against
    // (-1,0)-(1,0) this is 2 / 2 = 1.
    return std::fabs(a.Longitude * b.Latitude + Longitude * (a.Latitude - b.Latitude) +
                     (b.Longitude - a.Longitude) * Latitude - b.Longitude * a.Latitude) /
           length;
}

VGeoPoint VGeoPoint::PerpendicularFoot(const VGeoPoint& a, const VGeoPoint& b) const
{
    // Vertical and horizontal lines are handled first, since the slope k below would be infinite
    // or zero.
    if (a.Longitude == b.Longitude)
        return VGeoPoint(a.Longitude, Latitude);
    if (a.Latitude == b.Latitude)
        return VGeoPoint(Longitude, a.Latitude);
    // With the line written as y = kx + c, the foot is ((x + k(y − c)) / (1 + k²), k·footX + c),
    // expanded here over the common denominator d.
    const double k = (b.Latitude - a.Latitude) / (b.Longitude - a.Longitude);
    const double c = a.Latitude - a.Longitude * k;
    const double d = k * k + 1;
    return VGeoPoint((k * Latitude + Longitude - c * k) / d, (k * k * Latitude + k * Longitude + c) / d);
}

bool VGeoPoint::IsInsideEllipse(const VGeoPoint& boxMin, const VGeoPoint& boxMax) const
{
    const VGeoPoint centre = (boxMin + boxMax) / 2;
    const VGeoPoint radius = (boxMax - boxMin) / 2;
    // Coordinates are normalised to the ellipse's radii, so the unit circle test below is the
    // ellipse test; a box flat in one axis divides by zero.
    const double u = (Longitude - centre.Longitude) / radius.Longitude;
    const double v = (Latitude - centre.Latitude) / radius.Latitude;
    return u * u + v * v < 1;
}

bool VGeoPoint::IsValid() const
{
    return std::fabs(Longitude) <= 180 && std::fabs(Latitude) <= 90;
}

int VGeoPoint::IntersectSegmentEllipse(const VGeoPoint& p1, const VGeoPoint& p2, const VGeoPoint& boxMin,
                                       const VGeoPoint& boxMax, VGeoPoint& first, VGeoPoint& second,
                                       bool& touching)
{
    touching = false;
    const VGeoPoint centre = (boxMin + boxMax) / 2;
    const VGeoPoint radius = (boxMax - boxMin) / 2;
    const double cx = centre.Longitude;
    const double cy = centre.Latitude;
    const double rx = radius.Longitude;
    const double ry = radius.Latitude;

    // Each branch fills two candidate points on the full line; the loop at the end keeps only
    // those on the segment.
    VGeoPoint candidates[2];
    if (p1.Longitude == p2.Longitude)
    {
        const double x = p1.Longitude;
        if (x < boxMin.Longitude || x > boxMax.Longitude)
            return 0;
        // A vertical line on the box edge meets the ellipse only at its left or right tip, (x,
        // cy), which counts as touching.
        if (x == boxMin.Longitude || x == boxMax.Longitude)
        {
            if (!IsBetween(cy, p1.Latitude, p2.Latitude))
                return 0;
            first = VGeoPoint(x, cy);
            touching = true;
            return 1;
        }
        // Solves the ellipse equation for y at this x; d is the half-height of the ellipse there.
        const double d = (ry / rx) * std::sqrt(rx * rx - (x - cx) * (x - cx));
        candidates[0] = VGeoPoint(x, cy + d);
        candidates[1] = VGeoPoint(x, cy - d);
    }
    else
    {
        const double k = (p2.Latitude - p1.Latitude) / (p2.Longitude - p1.Longitude);
        const double g = p1.Latitude - k * p1.Longitude;
        // Substituting y = kx + g into ((x − cx)/rx)² + ((y − cy)/ry)² = 1 and multiplying by
        // rx²·ry² gives the quadratic a·x² + b·x + c = 0 with these coefficients.
        const double a = rx * rx * k * k + ry * ry;
        const double b = 2 * (rx * rx * k * (g - cy) - cx * ry * ry);
        const double c = rx * rx * (g - cy) * (g - cy) + cx * cx * ry * ry - rx * rx * ry * ry;
        const double discriminant = b * b - 4 * a * c;
        if (discriminant < 0)
            return 0;
        // A zero discriminant means the line is tangent and both roots are the same point.
        if (discriminant == 0)
            touching = true;
        const double root = std::sqrt(discriminant);
        const double x1 = (-b + root) / (2 * a);
        const double x2 = (-b - root) / (2 * a);
        candidates[0] = VGeoPoint(x1, k * x1 + g);
        candidates[1] = VGeoPoint(x2, k * x2 + g);
    }

    int found = 0;
    for (const VGeoPoint& candidate : candidates)
    {
        // A candidate counts only if it lies within the segment's extent on both axes.
        if (!IsBetween(candidate.Longitude, p1.Longitude, p2.Longitude) ||
            !IsBetween(candidate.Latitude, p1.Latitude, p2.Latitude))
            continue;
        if ((candidate.Longitude == p1.Longitude && candidate.Latitude == p1.Latitude) ||
            (candidate.Longitude == p2.Longitude && candidate.Latitude == p2.Latitude))
            touching = true;
        // A second candidate equal to the first, as for a tangent, ends the loop so the shared
        // point is counted once.
        if (found == 0)
            first = candidate;
        else if (candidate.Longitude == first.Longitude && candidate.Latitude == first.Latitude)
            break;
        else
            second = candidate;
        ++found;
    }
    return found;
}

int VGeoPoint::Orientation(const VGeoPoint& p1, const VGeoPoint& p2, const VGeoPoint& p3)
{
    // Sign of the cross product of p1->p2 and p1->p3: positive (counter-clockwise) gives -1, and
    // zero (collinear) falls to 1.
    return (p2.Longitude - p1.Longitude) * (p3.Latitude - p1.Latitude) >
                   (p3.Longitude - p1.Longitude) * (p2.Latitude - p1.Latitude)
               ? -1
               : 1;
}

bool VGeoPoint::SegmentsCross(const VGeoPoint& p1, const VGeoPoint& p2, const VGeoPoint& p3,
                              const VGeoPoint& p4)
{
    // Each segment's endpoints must lie on opposite sides of the other's line; since collinear
    // counts as 1, a segment lying along the other's line gives a product of 1 and does not cross.
    return Orientation(p1, p2, p3) * Orientation(p1, p2, p4) < 0 &&
           Orientation(p3, p4, p1) * Orientation(p3, p4, p2) < 0;
}

bool VGeoPoint::SegmentCrossesMarker(const VGeoPoint& centre, const VGeoPoint& a, const VGeoPoint& b,
                                     double halfSize)
{
    const double cx = centre.Longitude;
    const double cy = centre.Latitude;
    // The marker is two bars of length 2·halfSize through centre, one horizontal and one vertical.
    return SegmentsCross(a, b, VGeoPoint(cx - halfSize, cy), VGeoPoint(cx + halfSize, cy)) ||
           SegmentsCross(a, b, VGeoPoint(cx, cy - halfSize), VGeoPoint(cx, cy + halfSize));
}

std::wstring VGeoPoint::ToString() const
{
    return Format(L"(%lf / %lf)", Longitude, Latitude);
}

VGeoPoint RoundToDecimals(const VGeoPoint& point, int n)
{
    return VGeoPoint(RoundToDecimals(point.Longitude, n), RoundToDecimals(point.Latitude, n));
}

// ---- VGeoPoint: geographic operations ---------------------------------------------------

std::wstring VGeoPoint::ToDegreesMinutesText(int n) const
{
    // Latitude comes first here, while ToDecimalDegreesText puts longitude first.
    return FormatDegreesMinutes(Latitude, n, AxisLatitude) + L" " +
           FormatDegreesMinutes(Longitude, n, AxisLongitude);
}

std::wstring VGeoPoint::ToDecimalDegreesText(int n) const
{
    return FormatDecimalDegrees(Longitude, n, AxisLongitude) + L", " +
           FormatDecimalDegrees(Latitude, n, AxisLatitude);
}

double VGeoPoint::VincentyDistance(const VGeoPoint& p1, const VGeoPoint& p2)
{
    // WGS-84.
    constexpr double f = 0.0033528106647474805;
    constexpr double oneMinusF = 0.9966471893352525;
    constexpr double b = 6356752.314245;
    constexpr double aSquaredMinusBSquared = 272331606109.84375;
    constexpr double bSquared = 40408299984659.16;
    constexpr double metresPerNauticalMile = 1852.0000118;
    constexpr int maxIterations = 201;

    const double phi1 = p1.Latitude * DegreesToRadians;
    const double phi2 = p2.Latitude * DegreesToRadians;
    const double l = (p2.Longitude - p1.Longitude) * DegreesToRadians;
    // Reduced latitudes, the latitudes on the auxiliary sphere that Vincenty's method works on.
    const double u1 = std::atan(oneMinusF * std::tan(phi1));
    const double u2 = std::atan(oneMinusF * std::tan(phi2));
    const double sinU1 = std::sin(u1);
    const double cosU1 = std::cos(u1);
    const double sinU2 = std::sin(u2);
    const double cosU2 = std::cos(u2);

    double lambda = l;
    double sinSigma = 0;
    double cosSigma = 0;
    double sigma = 0;
    double cosSquaredAlpha = 0;
    double cos2SigmaM = 0;
    bool converged = false;
    // Lambda, the longitude difference on the auxiliary sphere, is refined until it changes by
    // less than 1e-12 radians, at most 201 times.
    for (int iteration = 0; iteration < maxIterations && !converged; ++iteration)
    {
        const double sinLambda = std::sin(lambda);
        const double cosLambda = std::cos(lambda);
        const double east = cosU2 * sinLambda;
        const double north = cosU1 * sinU2 - sinU1 * cosU2 * cosLambda;
        sinSigma = std::sqrt(east * east + north * north);
        // A zero sinSigma would divide by zero in sinAlpha below; it happens only when the two
        // points coincide on the auxiliary sphere.
        if (sinSigma == 0)
            return 0; // coincident points
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
        cosSquaredAlpha = 1 - sinAlpha * sinAlpha;
        // On the equator (cos² alpha = 0) the geodesic runs along it and this term vanishes.
        cos2SigmaM = cosSquaredAlpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cosSquaredAlpha : 0.0;
        const double c = f / 16 * cosSquaredAlpha * (4 + f * (4 - 3 * cosSquaredAlpha));
        const double previous = lambda;
        lambda =
            l + (1 - c) * f * sinAlpha *
                    (sigma + c * sinSigma * (cos2SigmaM + c * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
        converged = std::fabs(lambda - previous) < 1e-12;
    }

    if (!converged)
    {
        // Nearly antipodal points, where the series does not converge: the spherical distance.
        const double centralAngle = std::atan2(
            std::hypot(std::cos(phi2) * std::sin(l),
                       std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(l)),
            std::sin(phi1) * std::sin(phi2) + std::cos(phi1) * std::cos(phi2) * std::cos(l));
        // Great-circle distance on a sphere of radius 6371000 m, converted to nautical miles and
        // rounded to 8 decimals.
        return RoundToDecimals(centralAngle * 6371000.0 / metresPerNauticalMile, 8);
    }

    // uSquared, A and B are the series terms of Vincenty's inverse formula; deltaSigma corrects
    // the spherical arc sigma for the flattening.
    const double uSquared = cosSquaredAlpha * aSquaredMinusBSquared / bSquared;
    const double a = 1 + uSquared / 16384 * (4096 + uSquared * (-768 + uSquared * (320 - 175 * uSquared)));
    const double bb = uSquared / 1024 * (256 + uSquared * (-128 + uSquared * (74 - 47 * uSquared)));
    const double deltaSigma = bb * sinSigma *
                              (cos2SigmaM + bb / 4 *
                                                (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM) -
                                                 bb / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) *
                                                     (-3 + 4 * cos2SigmaM * cos2SigmaM)));
    // Polar radius times A times the corrected arc gives metres, then divided into nautical miles.
    return b * a * (sigma - deltaSigma) / metresPerNauticalMile;
}

double VGeoPoint::BearingTo(const VGeoPoint& other) const
{
    // A longitude difference that is 0 to seven decimals means due north or due south, without
    // calling atan2.
    double dLon = AngleDifference360(Longitude, other.Longitude);
    if (IsEqualAtDecimals(dLon, 0, 7))
        return other.Latitude < Latitude ? Pi : 0.0;
    const double dLat = other.Latitude - Latitude;
    // On equal latitudes the result is east (π/2) when dLon is below 180 and west (-π/2)
    // otherwise.
    if (IsEqualAtDecimals(dLat, 0, 7))
        return dLon < 180 ? Pi / 2 : -Pi / 2;
    // A difference above 180 degrees is taken the shorter way round: 350 becomes -10, pointing
    // west.
    if (dLon > 180)
        dLon -= 360;
    // East-west degrees shrink with the cosine of the mean latitude.
    return std::atan2(std::cos((Latitude + other.Latitude) / 2 * DegreesToRadians) * dLon, dLat);
}

double VGeoPoint::BearingDegreesTo(const VGeoPoint& other) const
{
    // atan2 gives (-π, π], so westward bearings come out negative and are moved up by 360: -π/2
    // becomes 270.
    const double degrees = BearingTo(other) * RadiansToDegrees;
    return degrees < 0 ? degrees + 360 : degrees;
}

// ---- VDoubleRect ------------------------------------------------------------------------

VDoubleRect::VDoubleRect(const VWorldRect& rect)
    : MinX(rect.Left), MinY(rect.Bottom), MaxX(rect.Right), MaxY(rect.Top)
{
}

void VDoubleRect::Set(const VGeoPoint& min, const VGeoPoint& max)
{
    MinX = min.Longitude;
    MinY = min.Latitude;
    MaxX = max.Longitude;
    MaxY = max.Latitude;
}

bool VDoubleRect::Contains(const VDoubleRect& box) const
{
    return box.MinX >= MinX && box.MinY >= MinY && MaxX >= box.MaxX && MaxY >= box.MaxY;
}

bool VDoubleRect::Contains(const VGeoPoint& point) const
{
    return MinX <= point.Longitude && point.Longitude <= MaxX && MinY <= point.Latitude &&
           point.Latitude <= MaxY;
}

bool VDoubleRect::operator==(const VDoubleRect& other) const
{
    return MinX == other.MinX && MinY == other.MinY && MaxX == other.MaxX && MaxY == other.MaxY;
}

// Edges count: boxes sharing only a side or corner intersect here but not in IntersectsStrictly.
bool VDoubleRect::Intersects(const VDoubleRect& box) const
{
    return std::min(MaxX, box.MaxX) >= std::max(MinX, box.MinX) &&
           std::min(MaxY, box.MaxY) >= std::max(MinY, box.MinY);
}

bool VDoubleRect::IntersectsStrictly(const VDoubleRect& box) const
{
    return std::min(MaxX, box.MaxX) > std::max(MinX, box.MinX) &&
           std::min(MaxY, box.MaxY) > std::max(MinY, box.MinY);
}

VDoubleRect VDoubleRect::Union(const VDoubleRect& box) const
{
    return VDoubleRect(std::min(MinX, box.MinX), std::min(MinY, box.MinY), std::max(MaxX, box.MaxX),
                       std::max(MaxY, box.MaxY));
}

VDoubleRect VDoubleRect::Intersection(const VDoubleRect& box) const
{
    const VDoubleRect common(std::max(MinX, box.MinX), std::max(MinY, box.MinY), std::min(MaxX, box.MaxX),
                             std::min(MaxY, box.MaxY));
    // A common part of zero width or height, or a negative one for disjoint boxes, returns the
    // default box with all four fields 0.
    if (common.MinX >= common.MaxX || common.MinY >= common.MaxY)
        return VDoubleRect();
    return common;
}

VDoubleRect VDoubleRect::Inflate(double dx, double dy) const
{
    return VDoubleRect(MinX - dx, MinY - dy, MaxX + dx, MaxY + dy);
}

namespace
{

VDoubleRect CentredBox(double cx, double cy, double width, double height)
{
    return VDoubleRect(cx - width / 2, cy - height / 2, cx + width / 2, cy + height / 2);
}

} // namespace

VDoubleRect VDoubleRect::Scale(double fx, double fy) const
{
    return CentredBox((MinX + MaxX) / 2, (MinY + MaxY) / 2, (MaxX - MinX) * fx, (MaxY - MinY) * fy);
}

VDoubleRect VDoubleRect::MoveInside(const VDoubleRect& box) const
{
    VGeoPoint min = box.MinPoint();
    VGeoPoint max = box.MaxPoint();
    const auto shift = [&](double dx, double dy)
    {
        min += VGeoPoint(dx, dy);
        max += VGeoPoint(dx, dy);
    };
    // The shifts run in the order left, bottom, right, top; a box larger than this one ends with
    // its max sides aligned, e.g. box x 8..12 in 0..10 moves by -2 to 6..10, and box x -1..12 ends
    // at -2..10.
    if (min.Longitude < MinX)
        shift(MinX - min.Longitude, 0);
    if (min.Latitude < MinY)
        shift(0, MinY - min.Latitude);
    if (max.Longitude > MaxX)
        shift(MaxX - max.Longitude, 0);
    if (max.Latitude > MaxY)
        shift(0, MaxY - max.Latitude);
    return VDoubleRect(min, max);
}

VDoubleRect VDoubleRect::FitAspectRatio(double width, double height) const
{
    const double boxWidth = MaxX - MinX;
    const double boxHeight = MaxY - MinY;
    // A zero target width leaves the box unchanged.
    double q = width / height;
    if (q == 0)
        return *this;
    double e = 1;
    // A zero box height or target height forces a square ratio, avoiding an infinite ratio.
    if (boxHeight == 0 || height == 0)
        q = 1;
    else
        e = boxWidth / boxHeight;

    double newWidth = boxWidth;
    double newHeight = 0;
    // A target wider than the box keeps its height and widens it; otherwise the width is kept and
    // the height grows: a 4x2 box fitted to 16:9 becomes 4x2.25.
    if (q > std::fabs(e))
    {
        newHeight = std::fabs(boxHeight);
        newWidth = q * newHeight;
    }
    else
        newHeight = newWidth / q;
    return CentredBox((MinX + MaxX) / 2, (MinY + MaxY) / 2, newWidth, newHeight);
}

std::wstring VDoubleRect::ToString() const
{
    return L"(" + MinPoint().ToString() + L" / " + MaxPoint().ToString() + L")";
}

// ---- VWorldRect -------------------------------------------------------------------------

bool VWorldRect::operator==(const VWorldRect& other) const
{
    return Left == other.Left && Top == other.Top && Right == other.Right && Bottom == other.Bottom;
}

bool VWorldRect::IsEmpty() const
{
    // A box of zero width or height counts as empty, although Contains still accepts points on its
    // edges.
    return Left >= Right || Bottom >= Top;
}

bool VWorldRect::Contains(const VGeoPoint& point) const
{
    return Left <= point.Longitude && point.Longitude <= Right && Bottom <= point.Latitude &&
           point.Latitude <= Top;
}

} // namespace Ostrolux

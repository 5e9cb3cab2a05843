#include "map/WebMercator.h"

#include <cmath>
#include <numbers>

namespace Ostrolux
{

namespace
{

constexpr double RadiansToDegrees = 57.29577951308232;
constexpr double HalfPi = std::numbers::pi / 2.0;
// Web Mercator takes the earth as a sphere: both axes are the WGS84 semi-major axis.
constexpr double SemiMajorAxis = 6378137.0;
constexpr double SemiMinorAxis = 6378137.0;

} // namespace

VGeoPoint WebMercatorToGeographic(const VGeoPoint& metres)
{
    const double ratio = SemiMinorAxis / SemiMajorAxis;
    const double e = std::sqrt(1.0 - ratio * ratio);
    const double t = std::exp(-metres.Latitude / SemiMajorAxis);
    const double longitude = metres.Longitude * RadiansToDegrees / SemiMajorAxis;

    // The ellipsoidal inverse by iteration; on the sphere (e = 0) the first pass is exact.
    double phi = HalfPi - 2.0 * std::atan(t);
    for (int i = 0; i < 15; ++i)
    {
        const double es = e * std::sin(phi);
        const double delta = HalfPi - 2.0 * std::atan(t * std::pow((1.0 - es) / (1.0 + es), e / 2.0)) - phi;
        phi += delta;
        if (std::fabs(delta) <= 1e-9)
            break;
    }
    return VGeoPoint(longitude, phi * RadiansToDegrees);
}

} // namespace Ostrolux

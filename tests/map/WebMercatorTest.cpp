/*
 * Checks WebMercatorToGeographic on a sphere whose radius is the WGS84 semi-major axis. x maps
 * linearly to longitude, so ±π·A gives ±180, and y inverts the sphere's Mercator northing.
 */
#include "map/WebMercator.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace Ostrolux
{

TEST(WebMercator, ToGeographic)
{
    // The sphere's radius in metres, used to scale both axes.
    constexpr double A = 6378137.0;
    constexpr double Pi = std::numbers::pi;
    struct Case
    {
        double x;
        double y;
        double longitude;
        double latitude;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {Pi * A, 0, 180, 0},
        {-Pi * A, 0, -180, 0},
        {1113194.908, 2273030.927, 10, 20}, // EPSG:3857 of (10, 20)
        {0, -2273030.927, 0, -20},
        {0, A * std::log(std::tan(Pi / 4 + 60 * Pi / 360)), 0, 60}, // the sphere's Mercator northing
        {0, Pi * A, 0, 85.0511287798066},                           // the top of the square world
    };
    for (const Case& c : cases)
    {
        const VGeoPoint position = WebMercatorToGeographic(VGeoPoint(c.x, c.y));
        EXPECT_NEAR(position.Longitude, c.longitude, 1e-8) << c.x << " " << c.y;
        EXPECT_NEAR(position.Latitude, c.latitude, 1e-8) << c.x << " " << c.y;
    }
}

} // namespace Ostrolux

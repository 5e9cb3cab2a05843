/*
 * Checks the world coastline shapefile fixture in two ways. The first loads it and checks the
 * record count, the polygon type, the degree coordinates and the overall bounds. The second draws
 * it over the whole globe into an image and probes pixels at known land and sea positions. Both
 * tests take the path from the OSTROLUX_WORLD_COASTLINE build definition through CoastlinePath.
 */
#include "map/EsriObject.h"
#include "map/ShapeFile.h"
#include "tests/support/FixedWorldToScreen.h"
#include "tests/support/qt/ScreenGrab.h"

#include <QImage>
#include <QPainter>
#include <string>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

std::wstring CoastlinePath()
{
    // VShapeFile takes a wide path, so the narrow build definition is widened one character at a
    // time.
    const std::string path = OSTROLUX_WORLD_COASTLINE;
    return std::wstring(path.begin(), path.end());
}

} // namespace

TEST(WorldCoastline, LoadsAsDegreesWithEveryCountry)
{
    VShapeFile file(CoastlinePath());
    std::wstring error;
    // On failure the wide error text is narrowed the same way and printed with the assertion.
    ASSERT_TRUE(file.Load(error)) << std::string(error.begin(), error.end());
    ASSERT_EQ(file.Objects->Count(), 177u);
    for (const auto& object : *file.Objects)
    {
        const auto* polygon = dynamic_cast<const VEsriPolygon*>(object.get());
        ASSERT_NE(polygon, nullptr);
        // Every record must be a polygon in degrees with at least one part; the dynamic_cast gives
        // null for any other object kind, which stops the test at the ASSERT above.
        EXPECT_EQ(polygon->CoordinateKind, CoordinateKindDegrees);
        EXPECT_GE(polygon->NumParts, 1);
    }
    EXPECT_NEAR(file.Bounds.MinX, -180, 0.001);
    EXPECT_NEAR(file.Bounds.MinY, -90, 0.001);
    EXPECT_NEAR(file.Bounds.MaxX, 180, 0.001);
    // The expected northern bound stays below 90, while the other three bounds meet the limits of
    // longitude and latitude.
    EXPECT_NEAR(file.Bounds.MaxY, 83.645, 0.001);
}

TEST(WorldCoastline, DrawsTheLandOfTheWholeWorld)
{
    VShapeFile file(CoastlinePath());
    constexpr int Width = 1440;
    constexpr int Height = 720;
    // A 360 by 180 degree world on a 1440 by 720 image gives four pixels per degree on both axes.
    const VDoubleRect world(-180, -90, 180, 90);
    const Ostrolux::Test::VFixedWorldToScreen view(world, Width, Height);
    const QRgb sea = qRgb(204, 250, 255);
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(sea);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(sea));
        // Draw gets the whole world as its visible area, and the painter is closed with its scope
        // so the image is finished before it is saved and probed.
        file.Draw(&view, painter, world);
    }
    Ostrolux::Test::SaveScreenGrab(image);

    struct Place
    {
        const char* Name;
        VGeoPoint Position;
        bool Land;
    };
    const Place places[] = {
        {"central Australia", {134, -25}, true},
        {"the Congo basin", {20, 0}, true},
        {"Siberia", {100, 62}, true},
        {"the Amazon", {-60, -5}, true},
        {"Greenland", {-40, 72}, true},
        {"Antarctica", {0, -85}, true},
        {"the Gulf of Guinea", {0, 0}, false},
        {"the central Pacific", {-150, 0}, false},
        {"the North Atlantic", {-35, 35}, false},
        {"the Indian Ocean", {80, -30}, false},
    };
    for (const Place& place : places)
    {
        VIntPoint pixel;
        view.WorldToScreenPoints(&place.Position, &pixel, 1);
        // Each probe converts its point with the same view used for drawing. The land colour
        // expected here is never set by the test, so it has to come from Draw itself.
        EXPECT_EQ(image.pixel(pixel.x, pixel.y), place.Land ? qRgb(170, 230, 170) : sea) << place.Name;
    }
}

} // namespace Ostrolux

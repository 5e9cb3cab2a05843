/*
 * Paints a VMapRenderer into an image and checks pixel colours at projected geographic points. It
 * covers the empty world view, the frame before any size is set, track colours, start and end
 * markers, date-line splits, the coastline fill and a map file deleted after loading. PaintFixture
 * builds a 720 by 360 renderer with no map file and a fake host. Tests add tracks to the host,
 * then either raise DataFilesChanged or call Repaint before reading the frame. Pixel and At go
 * through the projection's WorldToScreen with the renderer's client size, so expected pixels
 * follow the renderer's own projection.
 */
#include "foundation/text/Encoding.h"
#include "map/MapFile.h"
#include "mapview/MapRenderer.h"
#include "tests/mapview/FakeMapHost.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/qt/MessageBoxRecorder.h"
#include "toolkit/drawing/PaletteSystemColors.h"

#include <QApplication>
#include <QSlider>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Test::VFakeMapHost;

// Sea colour of a map without a background file; every comparison with it is exact, so the
// renderer's palette and these values must agree.
const QColor Background(204, 250, 255);
const QColor Land(170, 230, 170);
// Colour of the square at a track's first fix and the circle at its last.
const QColor Marker(5, 69, 11);

// A renderer of 720 x 360 pixels at zoom 0 with no map file: two pixels a degree, (-180, 90) at the
// top-left corner.
struct PaintFixture : testing::Test
{
    PaintFixture()
    {
        // An empty name loads no file, so the frame shows only the background and what the host
        // adds.
        Renderer.SetMapFile(L"");
        Renderer.SetMainForm(&Host);
        Renderer.resize(720, 360);
        Renderer.show();
    }

    QColor At(const QImage& frame, double longitude, double latitude)
    {
        // Shared by every pixel lookup in the fixture, so At samples exactly where the tests
        // compute their offsets.
        const VIntPoint p = Pixel(longitude, latitude);
        return frame.pixelColor(p.x, p.y);
    }
    VIntPoint Pixel(double longitude, double latitude)
    {
        const VScreenPoint s =
            Renderer.GetProjection()->WorldToScreen(VGeoPoint(longitude, latitude), Renderer.GetClientSize());
        // The casts truncate toward zero rather than round; at two pixels a degree, longitude 0
        // and latitude 0 give pixel (360, 180).
        return VIntPoint(static_cast<int32_t>(s.x), static_cast<int32_t>(s.y));
    }
    const QImage& Repaint()
    {
        // Invalidating first makes ComposeFrame draw again, so tracks added to the host since the
        // last frame are included.
        Renderer.InvalidateAll();
        return Renderer.ComposeFrame();
    }

    VFakeMapHost Host;
    // Declared after Host, so it is destroyed first while the host it was given still exists.
    VMapRenderer Renderer{nullptr};
};

TEST_F(PaintFixture, TheFirstViewShowsTheWholeWorld)
{
    ASSERT_TRUE(Renderer.Ready);
    EXPECT_EQ(Renderer.GetProjection()->GetExtents(), VDoubleRect(-180, -90, 180, 90));
    EXPECT_EQ(Renderer.GetProjection()->GetZoom().GetValue(), 0);
    const QImage& frame = Renderer.ComposeFrame();
    ASSERT_EQ(frame.size(), QSize(720, 360));
    EXPECT_EQ(At(frame, 0, 0), Background);
    EXPECT_EQ(At(frame, 120, -60), Background);
    // The zoom controls show over a translucent white panel framed in the panel colour.
    EXPECT_FALSE(Renderer.btnZoomIn->isHidden());
    EXPECT_FALSE(Renderer.trackZoom->isHidden());
    // Column 5 lies on the panel's frame and column 7 inside its translucent white fill, which
    // lifts the red channel above the background's.
    EXPECT_EQ(frame.pixelColor(5, 100), QColor(230, 216, 174));
    const QColor panel = frame.pixelColor(7, 100);
    EXPECT_GT(panel.red(), Background.red());
    // At zoom 0 the slider sits at 32; the slider test shows it falling as the zoom level rises.
    EXPECT_EQ(Renderer.trackZoom->value(), 32);
}

TEST(MapRendererPaintTest, BeforeTheFirstResizeAndAtOnePixelNothingIsDrawn)
{
    VMapRenderer renderer(nullptr);
    EXPECT_FALSE(renderer.Ready);
    const QImage& frame = renderer.ComposeFrame();
    ASSERT_FALSE(frame.isNull());
    // Before a map file and size are set the frame is still a valid image, filled with the window
    // system colour rather than the sea colour.
    EXPECT_EQ(frame.pixelColor(frame.width() / 2, frame.height() / 2), ToQColor(clWindow));

    renderer.SetMapFile(L"");
    // One pixel wide, the renderer yields a null frame even after being shown.
    renderer.resize(1, 50);
    renderer.show();
    EXPECT_TRUE(renderer.ComposeFrame().isNull());
}

TEST_F(PaintFixture, TracksTakeTheSevenColoursInTurn)
{
    // Eight rows against seven colours, so the eighth row takes the first colour again.
    const QColor colours[] = {{232, 232, 0}, {255, 123, 60},  {0, 251, 0},     {157, 0, 157},
                              {255, 0, 255}, {184, 114, 114}, {163, 163, 163}, {232, 232, 0}};
    for (int k = 0; k < 8; ++k)
    {
        // A row without a track takes no colour.
        Host.DataFiles.emplace_back();
        // Row k runs along latitude 70 - 15k, from 70 down to -35, 30 pixels apart at this scale.
        Host.AddTrack({{-60, 70 - 15.0 * k}, {60, 70 - 15.0 * k}});
    }
    Host.DataFilesChanged.Raise();
    const QImage& frame = Renderer.ComposeFrame();
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(At(frame, 0, 70 - 15.0 * k), colours[k]) << "track " << k;
    // Between the tracks the background shows.
    EXPECT_EQ(At(frame, 0, 62.5), Background);
}

TEST_F(PaintFixture, StartSquareAndEndCircle)
{
    Host.AddTrack({{-100, 40}, {0, 40}});
    Host.AddTrack({{-100, 0}});
    Host.AddTrack({{-100, -40}, {-97, -40}});
    const QImage& frame = Repaint();

    const VIntPoint start = Pixel(-100, 40);
    const VIntPoint end = Pixel(0, 40);
    // Six pixels left and three up from the first fix lands on the start square.
    EXPECT_EQ(frame.pixelColor(start.x - 6, start.y - 3), Marker);
    // On the circle, 45 degrees up to the right.
    EXPECT_EQ(frame.pixelColor(end.x + 5, end.y - 5), Marker);
    // The last fix itself is black, inside the circle.
    EXPECT_EQ(frame.pixelColor(end.x, end.y), QColor(Qt::black));

    // One fix: the square alone.
    const VIntPoint lone = Pixel(-100, 0);
    EXPECT_EQ(frame.pixelColor(lone.x - 6, lone.y - 3), Marker);
    EXPECT_EQ(frame.pixelColor(lone.x + 5, lone.y - 5), Background);
    // An end 6 pixels from the start: no circle.
    const VIntPoint near = Pixel(-97, -40);
    // Three degrees is six pixels at this scale; at that distance no circle is drawn.
    EXPECT_EQ(frame.pixelColor(near.x + 5, near.y - 5), Background);
}

TEST_F(PaintFixture, ATrackAcrossTheDateLineSplitsAtBothEdges)
{
    // From 170 to -170 the short way is 20 degrees across the date line, so the line reaches 180
    // at its midpoint latitude -55 and goes on from -180 at the same latitude.
    Host.AddTrack({{170, -50}, {-170, -60}});
    Host.AddTrack({{10, -30}, {-10, -40}});
    const QImage& frame = Repaint();
    const QColor first(232, 232, 0);
    const QColor second(255, 123, 60);

    // To the east edge at latitude -55, on from the west edge at latitude -55.
    EXPECT_EQ(At(frame, 175, -52.5), first);
    // Columns 718 and 1 sit just inside the right and left edges of the 720-pixel frame.
    EXPECT_EQ(frame.pixelColor(718, Pixel(180, -55).y), first);
    EXPECT_EQ(At(frame, -175, -57.5), first);
    EXPECT_EQ(frame.pixelColor(1, Pixel(-180, -55).y), first);
    // Nothing across the map.
    EXPECT_EQ(At(frame, 0, -55), Background);
    // 10 to -10 is one line through 0.
    EXPECT_EQ(At(frame, 0, -35), second);
}

TEST(MapRendererPaintTest, TheCoastlineDrawsLandOverTheSea)
{
    VMapRenderer renderer(nullptr);
    // The macro holds the coastline shapefile's path as UTF-8; SetMapFile takes a wide string.
    ASSERT_TRUE(renderer.SetMapFile(Utf8ToWide(OSTROLUX_WORLD_COASTLINE)).Success);
    renderer.resize(720, 360);
    renderer.show();
    const QImage& frame = renderer.ComposeFrame();
    const auto at = [&](double longitude, double latitude)
    {
        // WorldToScreenPoint returns integer pixels directly, in place of the fixture's truncating
        // cast.
        const VIntPoint p = renderer.GetProjection()->WorldToScreenPoint(VGeoPoint(longitude, latitude),
                                                                         renderer.GetClientSize());
        return frame.pixelColor(p.x, p.y);
    };
    EXPECT_EQ(at(20, 10), Land);        // Africa
    EXPECT_EQ(at(-100, 45), Land);      // North America
    EXPECT_EQ(at(-30, 0), Background);  // Atlantic
    EXPECT_EQ(at(80, -30), Background); // Indian Ocean
}

TEST(MapRendererPaintTest, AMapFileThatVanishesIsReportedOnceAndTheProgramGoesOn)
{
    Ostrolux::Test::VMessageBoxRecorder boxes;
    Ostrolux::Test::VLogCapture log;
    Ostrolux::Test::VTempFolder folder;
    const std::string copy = folder.PathOf("Coast.shp");
    // A copy is loaded so that it can be deleted without touching the shared coastline file.
    std::filesystem::copy_file(OSTROLUX_WORLD_COASTLINE, copy);

    VMapRenderer renderer(nullptr);
    ASSERT_TRUE(renderer.SetMapFile(Utf8ToWide(copy)).Success);
    renderer.resize(400, 200);
    renderer.show();
    // Removed after a successful load, so the failure only comes when the paint reads the file.
    std::filesystem::remove(copy);

    const QImage& frame = renderer.ComposeFrame();
    EXPECT_EQ(frame.pixelColor(200, 100), Background);
    EXPECT_TRUE(renderer.MapFile->Failed);
    EXPECT_TRUE(boxes.Calls().empty()); // not from inside the paint
    // The deferred message box is delivered here, by the event loop.
    QApplication::processEvents();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_NE(boxes.Calls()[0].PlainText().find(L"Coast.shp"), std::wstring::npos);

    // A second paint with the file still gone raises no further box: the failure is reported once.
    renderer.InvalidateAll();
    renderer.ComposeFrame();
    QApplication::processEvents();
    EXPECT_EQ(boxes.Calls().size(), 1u);
    const std::string logged = log.Finish();
    // The failure also goes to the log with the open error's text.
    EXPECT_NE(logged.find("Drawing the map failed: Failed to open file"), std::string::npos) << logged;
}

} // namespace
} // namespace Ostrolux

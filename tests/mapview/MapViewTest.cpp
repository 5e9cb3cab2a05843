#include "mapview/MapView.h"

#include "foundation/text/Encoding.h"
#include "tests/mapview/FakeMapHost.h"
#include "tests/support/LoadedMachine.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/WmsCapabilitiesFixture.h"
#include "tests/support/WmsTestEnvironment.h"
#include "tests/support/qt/MessageBoxRecorder.h"
#include "tests/support/qt/ScreenGrab.h"
#include "wms/WMSServerInfo.h"
#include "wms/WMSTiles.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Test::VFakeMapHost;

struct MapViewFixture : testing::Test
{
    MapViewFixture() { View.SetMainForm(&Host); }
    ~MapViewFixture() override { View.SetMainForm(nullptr); }

    Ostrolux::Test::VWmsTestEnvironment Environment;
    Ostrolux::Test::VMessageBoxRecorder Boxes;
    VFakeMapHost Host;
    TVMapView View;
};

TEST_F(MapViewFixture, TheFrameHoldsTheRendererAtItsSize)
{
    EXPECT_EQ(View.size(), QSize(595, 393));
    VMapRenderer* renderer = View.findChild<VMapRenderer*>("MapRenderer");
    ASSERT_EQ(renderer, View.GetRenderer());
    View.show();
    EXPECT_EQ(renderer->size(), QSize(595, 393));
    EXPECT_TRUE(View.IsWmsMapActive());
    EXPECT_EQ(View.GetWmsMapName(), GetDefaultWmsServers().front().Name);
}

TEST_F(MapViewFixture, TheMapFileNameComesFromTheFileObject)
{
    // A stored path without a file object gives nothing.
    EXPECT_FALSE(View.GetRenderer()->MapFileName.empty());
    EXPECT_EQ(View.GetMapFileName(), L"");
    EXPECT_FALSE(View.SetMapFile(L"/maps/coast.kml").Success);
    EXPECT_EQ(View.GetMapFileName(), L"");
    EXPECT_FALSE(View.IsWmsMapActive());

    Ostrolux::Test::VTempFolder folder;
    const std::wstring failed = folder.WidePathOf("gone.mif");
    EXPECT_FALSE(View.SetMapFile(failed).Success);
    EXPECT_EQ(View.GetMapFileName(), failed);
}

TEST_F(MapViewFixture, SavedExtentsRestoreTheView)
{
    ASSERT_TRUE(View.SetMapFile(Utf8ToWide(OSTROLUX_WORLD_COASTLINE)).Success);
    View.show();
    VMapRenderer& renderer = *View.GetRenderer();
    renderer.GetProjection()->GetZoom().SetValue(3);
    renderer.GetProjection()->Pan(VIntPoint(300, 200), VIntPoint(200, 150), renderer.ViewRect);
    const VDoubleRect saved = View.GetExtents();
    ASSERT_NE(saved, VDoubleRect(-180, -90, 180, 90));

    // The settings store's round: the background by name, then the extents, at the same size.
    TVMapView restored;
    ASSERT_TRUE(restored.SetMapFile(View.GetMapFileName()).Success);
    restored.show();
    restored.SetExtents(saved);
    const VDoubleRect view = restored.GetExtents();
    EXPECT_NEAR(view.MinX, saved.MinX, 1e-9);
    EXPECT_NEAR(view.MinY, saved.MinY, 1e-9);
    EXPECT_NEAR(view.MaxX, saved.MaxX, 1e-9);
    EXPECT_NEAR(view.MaxY, saved.MaxY, 1e-9);
}

TEST_F(MapViewFixture, GetExtentsMakesTheViewTransform)
{
    View.show();
    TVMapView fresh;
    fresh.show();
    EXPECT_EQ(fresh.GetExtents().MaxY - fresh.GetExtents().MinY, 180);
}

TEST_F(MapViewFixture, ActivateShowsAWmsErrorThatArrivedWhileTheListShowed)
{
    View.show();
    Host.MapPageVisible = false;
    View.RefreshWmsCapabilities(); // offline: fails at once
    EXPECT_TRUE(Boxes.Calls().empty());

    Host.MapPageVisible = true;
    View.Activate();
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_NE(Boxes.Calls()[0].PlainText().find(L"no internet connection found"), std::wstring::npos);
    EXPECT_TRUE(View.GetRenderer()->WmsMap->Enabled);
    View.Activate();
    EXPECT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_TRUE(View.GetRenderer()->hasFocus() || QApplication::focusWidget() == nullptr);
}

TEST_F(MapViewFixture, TheMapPageWithCoastlineTracksAndASelection)
{
    ASSERT_TRUE(View.SetMapFile(Utf8ToWide(OSTROLUX_WORLD_COASTLINE)).Success);
    View.resize(900, 500);
    View.show();
    // Survey lines in the North Atlantic, the North Sea, off Japan and across the date line.
    Host.AddTrack({{-60, 42}, {-50, 45}, {-40, 47}, {-30, 50}, {-20, 52}});
    Host.AddTrack({{2, 54}, {4, 56}, {5, 58}, {3, 60}, {1, 61}});
    Host.AddTrack({{140, 33}, {145, 36}, {150, 38}, {155, 40}});
    Host.AddTrack({{170, -40}, {178, -42}, {-175, -44}, {-165, -45}});
    Host.AddTrack({{-10, -10}, {0, -12}, {10, -14}});
    Host.AddTrack({{60, -30}});
    Host.DataFilesChanged.Raise();
    View.GetRenderer()->MakeRubberBand().SetSelection(VIntRect(380, 90, 520, 200));
    View.GetRenderer()->repaint();
    Ostrolux::Test::SaveScreenGrab(View);
}

TEST_F(MapViewFixture, TheMapPageDrawsTheFakeServersTilesUnderATrack)
{
    Ostrolux::Test::VTestHttpServer server;
    ASSERT_TRUE(server.IsRunning()) << server.Error();
    server.PutWmsDocument("tiles", Ostrolux::Test::WorldLandCapabilities());
    Environment.SetOnline(true);
    VMapRenderer& renderer = *View.GetRenderer();
    VWMSMap& map = *renderer.WmsMap;
    // Every tile comes after a pause, so that the loading badge has time to show.
    ASSERT_TRUE(map.SetUrl(server.WideUrl("/wms/tiles?service=WMS&delay=400")));
    ASSERT_TRUE(map.SetName(L"Fake server"));
    View.resize(900, 500);
    View.show();
    Host.AddTrack({{-60, 42}, {-50, 45}, {-40, 47}, {-30, 50}, {-20, 52}});
    Host.AddTrack({{-10, -10}, {0, -12}, {10, -14}, {20, -10}});
    Host.DataFilesChanged.Raise();
    renderer.repaint();
    const QImage blank = renderer.grab().toImage();

    View.RefreshWmsCapabilities();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !map.GetLayers().empty(); }, 20000));
    map.SetVisibleLayers({L"land"});
    renderer.InvalidateAll();
    renderer.repaint();
    // The first tiles arrive and repaint the map while the others still download.
    ASSERT_TRUE(QTest::qWaitFor([&] { return map.IsDownloadingTiles(); }, 20000));
    QTest::qWait(900);
    ASSERT_TRUE(map.IsDownloadingTiles());
    const QImage loading = renderer.grab().toImage();
    Ostrolux::Test::SaveScreenGrab(loading, "MapPageLoadingWmsTiles");

    // Until every tile of the view has been downloaded and handed over: a paint then finds none
    // missing.
    ASSERT_TRUE(QTest::qWaitFor(
        [&]
        {
            renderer.InvalidateAll();
            renderer.repaint();
            return renderer.TilesComplete[map.GetId()];
        },
        Ostrolux::Test::LoadedMachineWaitMs));
    const QImage shown = renderer.grab().toImage();
    Ostrolux::Test::SaveScreenGrab(shown, "MapPageWithWmsTiles");
    EXPECT_TRUE(map.GetTiles()->GetTileErrors().empty());
    // The tiles cover the whole map where it was blank before (the server's tiles are opaque).
    const int w = shown.width();
    const int h = shown.height();
    for (const auto& [x, y] : {std::pair{5, 5}, {w - 5, 5}, {5, h - 5}, {w - 5, h - 5}, {w / 2, h / 3}})
        EXPECT_NE(shown.pixel(x, y), blank.pixel(x, y)) << x << "," << y;
    // The loading badge's white text near the bottom shows only while tiles download (white is
    // transparent in the tiles, and the blank map is not white).
    const auto whiteInBadgeBand = [&](const QImage& image)
    {
        int count = 0;
        for (int y = h - 60; y < h - 45; ++y)
            for (int x = 0; x < w; ++x)
                count += image.pixel(x, y) == qRgb(255, 255, 255);
        return count;
    };
    EXPECT_GT(whiteInBadgeBand(loading), 20);
    EXPECT_EQ(whiteInBadgeBand(shown), 0);
}

} // namespace
} // namespace Ostrolux

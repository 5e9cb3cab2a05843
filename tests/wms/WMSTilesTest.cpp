// The tile engine: tile keys, collecting a view's tiles from the memory cache with coarser fallback
// tiles while the missing ones are queued, the hand-off of finished tiles on the UI thread, the map's
// tile calls, an engine destroyed during a download, and tiles of the fake WMS server and of MapServer
// drawn into an image (grabs in <build>/screens/).
#include "wms/WMSTiles.h"

#include "tests/support/LoadedMachine.h"
#include "tests/support/MapServerPeer.h"
#include "tests/support/ScopedTimeout.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/WmsCapabilitiesFixture.h"
#include "tests/support/WmsTestEnvironment.h"
#include "tests/support/qt/ScreenGrab.h"
#include "toolkit/application/MemoryStream.h"
#include "toolkit/net/AsyncDownloadLite.h"

#include <QPainter>
#include <QTest>
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::StreamOf;
using Ostrolux::Test::VMapServerPeer;
using Ostrolux::Test::VTestHttpServer;
using Ostrolux::Test::VWmsTestEnvironment;

const std::wstring Identity = L"aabbccddeeff00112233445566778899aabbccdd";

VWMSTileGrid WorldGrid(int32_t maxZoom = 15)
{
    VWMSTileGrid grid;
    grid.CacheIdentity = Identity;
    grid.GridExtent = VWMSBoundingBox::World(L"EPSG:4326");
    grid.DataExtent = grid.GridExtent;
    grid.MaxZoom = maxZoom;
    return grid;
}

class WmsTilesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.IsRunning()) << Server.Error();
        Environment.SetOnline(true);
        Map.SetChangedCallback([this] { ++Changes; });
    }

    std::unique_ptr<VWMSTiles> MakeEngine(const std::string& path, const VWMSTileGrid& grid = WorldGrid())
    {
        return std::make_unique<VWMSTiles>(&Map, grid, Server.WideUrl(path), WmsImagePng, L"Fake server",
                                           L"1.1.1");
    }

    // Waits until the engine's view has no missing tile of its level.
    static bool WaitUntilComplete(VWMSTiles& engine, const VWMSBoundingBox& view, const VIntRect& client)
    {
        return QTest::qWaitFor(
            [&]
            {
                VWMSTileList tiles;
                return !engine.CollectCachedTiles(nullptr, view, client, tiles, nullptr);
            },
            30000);
    }

    VWmsTestEnvironment Environment;
    VTestHttpServer Server;
    VWMSMap Map;
    int Changes = 0;
};

TEST_F(WmsTilesTest, TileKeys)
{
    std::unique_ptr<VWMSTiles> engine = MakeEngine("/wms/tiles?request=GetMap");
    VWMSTileRequest request;
    request.Zoom = 3;
    const auto key = [&](int32_t zoom, int32_t column, int32_t row)
    {
        request.Zoom = zoom;
        request.Column = column;
        request.Row = row;
        return engine->GetTileKey(request);
    };
    EXPECT_EQ(key(3, 1, 1), 0);
    EXPECT_EQ(key(3, 1, 2), 1);
    EXPECT_EQ(key(2, 1, 1), 2);
    EXPECT_EQ(key(3, 1, 2), 1);
}

TEST_F(WmsTilesTest, CachedTilesNeedNoFallback)
{
    // Offline, so that nothing queued is served.
    Environment.SetOnline(false);
    std::unique_ptr<VWMSTiles> engine = MakeEngine("/wms/tiles?request=GetMap");
    // Level 4 (tiles of 360/17 x 22.5 degrees): columns 0 to 5, rows 0 to 4.
    const VWMSBoundingBox view(-169.4, -78.75, -63.5, 11.25, L"CRS:84");
    const VIntRect client(0, 0, 1000, 800);
    const std::vector<VWMSTileRequest> requests = engine->GetGrid().GetTileRequests(view, client);
    ASSERT_EQ(requests.size(), 30u);
    // Cached tiles, all without image: each counts as present.
    for (const VWMSTileRequest& request : requests)
        engine->CacheTile(VRefCountPtr<VWMSTile>(new VWMSTile(request)));
    VWMSTileList tiles;
    VWMSTileList fallback;
    EXPECT_EQ(engine->CollectTiles(this, view, client, tiles, &fallback), 0);
    EXPECT_EQ(tiles.size(), 30u);
    EXPECT_TRUE(fallback.empty());
    EXPECT_TRUE(engine->GetDownloader().GetQueue().empty());
    EXPECT_FALSE(engine->CollectCachedTiles(this, view, client, tiles, &fallback));

    // A tile the view failed to draw is dropped and missing again.
    engine->RemoveCachedTile(tiles[4]);
    tiles.clear();
    EXPECT_TRUE(engine->CollectCachedTiles(this, view, client, tiles, nullptr));
    EXPECT_EQ(tiles.size(), 29u);
}

TEST_F(WmsTilesTest, MissingTilesCollectCoarserLevels)
{
    // Every answer stalls: what is queued stays queued.
    std::unique_ptr<VWMSTiles> engine = MakeEngine("/stall?request=GetMap", WorldGrid(30));
    const VWMSBoundingBox view(10, 10, 10.5, 10.4, L"CRS:84");
    const VIntRect client(0, 0, 1000, 800);
    VWMSTileList tiles;
    VWMSTileList fallback;
    const int32_t missing = engine->CollectTiles(this, view, client, tiles, &fallback);
    EXPECT_EQ(missing, static_cast<int32_t>(engine->GetGrid().GetTileRequests(view, client).size()));
    EXPECT_TRUE(tiles.empty() && fallback.empty());

    // The levels of 1000 x 800, 250 x 200, 62 x 50 and 15 x 12 pixels are queued, none below. The
    // downloader runs while they are queued (the view's own level first, then the coarser ones), so it
    // may have taken a tile of any of them, and on a slow machine given up on a stalled answer and
    // taken another: each tile of the four levels is either still queued or asked of the server.
    std::map<std::string, int32_t> zoomOfBox; // a tile's bbox parameter, and its level
    std::set<int32_t> expected;
    for (const VIntRect& rectangle :
         {client, VIntRect(0, 0, 250, 200), VIntRect(0, 0, 62, 50), VIntRect(0, 0, 15, 12)})
    {
        const std::vector<VWMSTileRequest> level = engine->GetGrid().GetTileRequests(view, rectangle);
        ASSERT_FALSE(level.empty());
        expected.insert(level.front().Zoom);
        for (const VWMSTileRequest& request : level)
            zoomOfBox[WideToUtf8(request.Box.ToBBoxParameter(false))] = request.Zoom;
    }
    ASSERT_EQ(expected.size(), 4u);
    ASSERT_TRUE(Server.WaitForRequests(1, Ostrolux::Test::LoadedMachineWaitMs));
    // Nothing more is queued, so a tile missing from this copy of the queue has been taken and its
    // request reaches the server.
    std::set<std::string> queuedBoxes;
    for (const VWMSQueuedTileRequest& item : engine->GetDownloader().GetQueue())
        queuedBoxes.insert(WideToUtf8(item.Request.Box.ToBBoxParameter(false)));
    const auto requestedBoxes = [&]
    {
        std::set<std::string> boxes;
        for (const std::string& path : Server.RequestPaths())
        {
            const size_t start = path.find("&bbox=");
            if (start != std::string::npos)
                boxes.insert(path.substr(start + 6, path.find('&', start + 6) - start - 6));
        }
        return boxes;
    };
    std::set<std::string> taken;
    for (const auto& [box, zoom] : zoomOfBox)
        if (queuedBoxes.count(box) == 0)
            taken.insert(box);
    EXPECT_TRUE(QTest::qWaitFor(
        [&]
        {
            const std::set<std::string> requested = requestedBoxes();
            return std::includes(requested.begin(), requested.end(), taken.begin(), taken.end());
        },
        Ostrolux::Test::LoadedMachineWaitMs));
    // Only tiles of the four levels were queued or asked for.
    for (const std::set<std::string>& boxes : {queuedBoxes, requestedBoxes()})
        for (const std::string& box : boxes)
            EXPECT_TRUE(zoomOfBox.count(box)) << box;

    // A null fallback stops at the view's own level.
    std::unique_ptr<VWMSTiles> single = MakeEngine("/stall?request=GetMap", WorldGrid(30));
    single->CollectTiles(this, view, client, tiles, nullptr);
    std::set<int32_t> levels;
    for (const VWMSQueuedTileRequest& item : single->GetDownloader().GetQueue())
        levels.insert(item.Request.Zoom);
    EXPECT_EQ(levels, std::set<int32_t>{*expected.rbegin()});
}

TEST_F(WmsTilesTest, TwoViewsQueueATileOnce)
{
    std::unique_ptr<VWMSTiles> engine = MakeEngine("/stall?request=GetMap", WorldGrid(30));
    const VWMSBoundingBox view(10, 10, 10.5, 10.4, L"CRS:84");
    const int viewA = 0;
    const int viewB = 0;
    VWMSTileList tiles;
    engine->CollectTiles(&viewA, view, VIntRect(0, 0, 500, 400), tiles, nullptr);
    ASSERT_TRUE(Server.WaitForRequests(1, Ostrolux::Test::LoadedMachineWaitMs));
    // View A's first tile is in the download, the others queued; view B adds only that first one.
    const size_t queued = engine->GetDownloader().GetQueue().size();
    engine->CollectTiles(&viewB, view, VIntRect(0, 0, 500, 400), tiles, nullptr);
    EXPECT_EQ(engine->GetDownloader().GetQueue().size(), queued + 1);
    engine->CancelRequests(&viewB);
    EXPECT_EQ(engine->GetDownloader().GetQueue().size(), queued) << "view A queued the others";
    engine->CancelRequests(&viewA);
    EXPECT_TRUE(engine->GetDownloader().GetQueue().empty());
}

TEST_F(WmsTilesTest, TheHandOff)
{
    std::unique_ptr<VWMSTiles> engine = MakeEngine("/wms/tiles?request=GetMap");
    // An error report alone notifies nobody.
    VMemoryStream empty;
    engine->GetDownloader().OnDownloadComplete(VRefCountPtr<VWMSTile>(), &empty);
    QTest::qWait(50);
    EXPECT_EQ(Changes, 0);
    EXPECT_EQ(engine->GetTileErrors().size(), 1u);

    // Finished tiles go into the memory cache and notify the map.
    const VWMSBoundingBox view = VWMSBoundingBox::World(L"CRS:84");
    const VIntRect client(0, 0, 512, 256);
    VWMSTileList tiles;
    VWMSTileList fallback;
    EXPECT_GT(engine->CollectTiles(this, view, client, tiles, &fallback), 0);
    ASSERT_TRUE(WaitUntilComplete(*engine, view, client));
    EXPECT_GE(Changes, 1);
    tiles.clear();
    EXPECT_EQ(engine->CollectTiles(this, view, client, tiles, &fallback), 0);
    ASSERT_FALSE(tiles.empty());
    for (const VRefCountPtr<VWMSTile>& tile : tiles)
        EXPECT_NE(tile->GetBitmap(), nullptr);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !engine->IsDownloading(); }, Ostrolux::Test::LoadedMachineWaitMs));
}

TEST_F(WmsTilesTest, DestroyingTheEngineDuringADownloadHandsNothingOver)
{
    std::unique_ptr<VWMSTiles> engine = MakeEngine("/stall?request=GetMap");
    VWMSTileList tiles;
    engine->CollectTiles(this, VWMSBoundingBox::World(L"CRS:84"), VIntRect(0, 0, 512, 256), tiles, nullptr);
    ASSERT_TRUE(Server.WaitForRequests(1, Ostrolux::Test::LoadedMachineWaitMs));
    engine.reset();
    QTest::qWait(100);
    EXPECT_EQ(Changes, 0);
}

// ---- Through the map

class WmsTilesMapTest : public WmsTilesTest
{
protected:
    // A map of the fake server "tiles" with one visible layer over the world.
    void LoadMap(VWMSMap& map)
    {
        Server.PutWmsDocument("tiles", Ostrolux::Test::WorldLandCapabilities());
        ASSERT_TRUE(map.SetUrl(Server.WideUrl("/wms/tiles?service=WMS")));
        ASSERT_TRUE(map.SetName(L"Fake server"));
        std::vector<bool> results;
        map.RequestCapabilities([&](bool ok) { results.push_back(ok); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !results.empty(); }, 20000));
        ASSERT_TRUE(results[0]);
        map.SetVisibleLayers({L"land"});
    }
};

TEST_F(WmsTilesMapTest, SetUrlKeepsOrDropsTheEngine)
{
    VWMSMap map;
    LoadMap(map);
    VWMSTile* tile =
        new VWMSTile(map.MakeTileGrid().MakeTileRequests(VWMSBoundingBox::World(L"EPSG:4326"), 1)[0]);
    map.CacheTile(VRefCountPtr<VWMSTile>(tile));
    EXPECT_EQ(map.GetTiles()->GetMemoryCache().Count(), 1u);
    ASSERT_TRUE(map.SetUrl(map.GetUrl()));
    EXPECT_EQ(map.GetTiles()->GetMemoryCache().Count(), 1u) << "the same URL keeps the engine";
    ASSERT_TRUE(map.SetUrl(map.GetUrl() + L"&x=1"));
    EXPECT_EQ(map.GetTiles()->GetMemoryCache().Count(), 0u) << "a new URL drops it";
    EXPECT_FALSE(map.IsDownloadingTiles());
}

// Draws the collected tiles, fallback first, into an image of the client's size.
QImage DrawTiles(const VWMSTileList& fallback, const VWMSTileList& tiles, const VIntRect& client,
                 const VWMSBoundingBox& view)
{
    QImage image(client.Right(), client.Bottom(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(204, 250, 255));
    for (const VWMSTileList* list : {&fallback, &tiles})
    {
        for (const VRefCountPtr<VWMSTile>& tile : *list)
            tile->Draw(image, client, view);
    }
    return image;
}

TEST_F(WmsTilesMapTest, TheFakeServersTilesDrawn)
{
    VWMSMap map;
    LoadMap(map);
    int changes = 0;
    const VWMSBoundingBox view(-40, -20, 60, 50, L"CRS:84");
    const VIntRect client(0, 0, 800, 560);
    VWMSTileList tiles;
    VWMSTileList fallback;
    EXPECT_TRUE(map.CollectTiles(this, client, view, tiles, &fallback, [&] { ++changes; }));
    EXPECT_TRUE(map.IsDownloadingTiles() || !map.GetTiles()->GetDownloader().GetQueue().empty() ||
                changes > 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&]
        {
            VWMSTileList cached;
            return !map.CollectCachedTiles(this, client, view, cached, nullptr, nullptr);
        },
        30000));
    EXPECT_GT(changes, 0);
    tiles.clear();
    fallback.clear();
    EXPECT_FALSE(map.CollectTiles(this, client, view, tiles, &fallback, nullptr));
    const QImage image = DrawTiles(fallback, tiles, client, view);
    // A track over the tiles, as the map view draws them.
    QImage shown = image;
    QPainter painter(&shown);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(200, 0, 0), 3));
    painter.drawPolyline(
        QPolygonF({QPointF(60, 480), QPointF(300, 300), QPointF(520, 340), QPointF(740, 90)}));
    painter.end();
    Ostrolux::Test::SaveScreenGrab(shown, "WmsTilesFakeServer");
    // Every pixel is covered by a tile (the server's tiles are opaque).
    for (const auto& [x, y] : {std::pair{1, 1}, {798, 1}, {1, 558}, {798, 558}, {400, 280}})
        EXPECT_NE(image.pixel(x, y), QColor(204, 250, 255).rgb()) << x << "," << y;
    map.CancelTileRequests(this);
}

TEST(WmsTilesMapServer, MapServersTilesDrawn)
{
    if (!VMapServerPeer::IsInstalled())
        GTEST_SKIP() << VMapServerPeer::NotInstalledMessage();
    // mapserv draws on this machine, which may be loaded: a tile's download waits for it (answering
    // nothing meanwhile) as long as a loaded machine needs, instead of the 5 s that a server gets.
    const Ostrolux::Test::VScopedTimeout<VAsyncDownloadLite> timeout(60000);
    const Ostrolux::Test::VScopedSetting timeLimit(&VAsyncDownloadLite::SetTimeLimit, 120000);
    VWmsTestEnvironment environment;
    environment.SetOnline(true);
    VMapServerPeer peer;
    ASSERT_TRUE(peer.IsRunning()) << peer.Error();
    VWMSMap map;
    ASSERT_TRUE(map.SetUrl(peer.WmsUrl("1.3.0")));
    std::vector<bool> results;
    map.RequestCapabilities([&](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.empty(); }, 60000));
    ASSERT_TRUE(results[0]);
    map.ClearCallbacks();
    map.SetVisibleLayers({L"countries"});

    const VWMSBoundingBox view(-30, -40, 60, 40, L"CRS:84");
    const VIntRect client(0, 0, 540, 480);
    VWMSTileList tiles;
    VWMSTileList fallback;
    map.CollectTiles(nullptr, client, view, tiles, &fallback, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&]
        {
            VWMSTileList cached;
            return !map.CollectCachedTiles(nullptr, client, view, cached, nullptr, nullptr);
        },
        120000));
    tiles.clear();
    fallback.clear();
    map.CollectTiles(nullptr, client, view, tiles, &fallback, nullptr);
    ASSERT_FALSE(tiles.empty());
    const QImage image = DrawTiles(fallback, tiles, client, view);
    Ostrolux::Test::SaveScreenGrab(image, "WmsTilesMapServer");
    EXPECT_TRUE(map.GetTiles()->GetTileErrors().empty());
    // Africa (20 E, 5 N) is land, the Atlantic (15 W, 10 S) is white, made transparent.
    const auto at = [&](double lon, double lat)
    { return image.pixel(static_cast<int>((lon + 30) * 6), static_cast<int>((40 - lat) * 6)); };
    const QRgb land = at(20, 5);
    EXPECT_GT(qGreen(land), qRed(land) + 40) << std::hex << land;
    EXPECT_GT(qGreen(land), qBlue(land) + 40) << std::hex << land;
    EXPECT_EQ(at(-15, -10), qRgb(204, 250, 255));
}

} // namespace
} // namespace Ostrolux

/*
 * Tests how the map renderer asks a WMS tile source for tiles and draws them, using a scripted
 * source that records each CollectTiles call and hands out tiles prepared by the test. The fixture
 * moves the scripted source into the renderer and keeps a raw pointer to it. Tests set the
 * source's flags and tile lists before ComposeFrame, then read back the recorded calls, the cached
 * and removed zooms and the counters. They check the geographic box and pixel rectangle of each
 * sub-view, when collection turns cache-only or is cancelled, where tiles that draw nowhere go,
 * and the colours in the composed frame.
 */
#include "mapview/MapRenderer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WmsTestEnvironment.h"
#include "wms/WMSTile.h"

#include <QPainter>
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

// Hands out the tiles it is given and records every call; a tile draws (filling its sub-view red)
// when its zoom is among DrawnZooms.
class VScriptedTiles : public IWmsTileSource
{
public:
    // One recorded CollectTiles call: the pixel rectangle and box asked for, whether only cached
    // tiles were wanted, and whether a fallback list was passed.
    struct VCall
    {
        VIntRect Pixels;
        VWMSBoundingBox Box;
        bool CachedOnly = false;
        bool WithFallback = false;
    };

    bool HasVisibleLayer() const override { return Visible; }
    bool IsDownloadingTiles() const override { return Downloading; }
    // Records the call, appends the same Handout tiles to the caller's list on every call, and
    // returns Missing; the first argument is ignored.
    bool CollectTiles(const void*, const VIntRect& pixels, const VWMSBoundingBox& box, VWMSTileList& tiles,
                      VWMSTileList* fallback, bool cachedOnly) override
    {
        Calls.push_back({pixels, box, cachedOnly, fallback != nullptr});
        tiles.insert(tiles.end(), Handout.begin(), Handout.end());
        return Missing;
    }
    void CancelTileRequests(const void*) override { ++Cancelled; }
    // Only the tile's zoom is recorded, so tests tell tiles apart by the zoom given to MakeTile.
    void CacheTile(const VRefCountPtr<VWMSTile>& tile) override { Cached.push_back(tile->GetRequest().Zoom); }
    void RemoveCachedTile(const VRefCountPtr<VWMSTile>& tile) override
    {
        Removed.push_back(tile->GetRequest().Zoom);
    }
    const VWMSTileRequest& GetTileRequest(const VRefCountPtr<VWMSTile>& tile) const override
    {
        return tile->GetRequest();
    }
    bool TileHasImage(const VRefCountPtr<VWMSTile>& tile) const override
    {
        return tile->GetBitmap() != nullptr;
    }
    bool DrawTile(const VRefCountPtr<VWMSTile>& tile, QImage& target, const VIntRect& pixels,
                  const VWMSBoundingBox&) override
    {
        // A tile draws only when its zoom is in DrawnZooms; its image is not looked at here.
        if (!DrawnZooms.contains(tile->GetRequest().Zoom))
            return false;
        QPainter painter(&target);
        // Fills the whole sub-view rectangle rather than the tile's share, so any red pixel in the
        // frame shows that some tile drew into that sub-view.
        painter.fillRect(
            QRect(pixels.left, pixels.top, pixels.right - pixels.left, pixels.bottom - pixels.top), Qt::red);
        return true;
    }
    // Counts the attempt and always fails, so a test can check that no reprojected draw was tried.
    bool DrawTileReprojected(const VRefCountPtr<VWMSTile>&, QImage&, const VMapProjectionAbstract&) override
    {
        ++Reprojected;
        return false;
    }

    bool Visible = true;
    bool Downloading = false;
    // Returned from CollectTiles; the first test shows the renderer collecting again cache-only
    // while it is true, and cancelling requests once it is false.
    bool Missing = false;
    VWMSTileList Handout;
    std::set<int32_t> DrawnZooms;
    std::vector<VCall> Calls;
    std::vector<int32_t> Cached;
    std::vector<int32_t> Removed;
    int Cancelled = 0;
    int Reprojected = 0;
};

// Builds a whole-world CRS:84 tile whose zoom, also used as its column, names it in the recorded
// lists; with withImage it carries a 4x4 red image, so TileHasImage is true.
VRefCountPtr<VWMSTile> MakeTile(int32_t zoom, bool withImage)
{
    VWMSTileRequest request;
    request.Zoom = zoom;
    request.Column = zoom;
    request.Box = VWMSBoundingBox(-180, -90, 180, 90, L"CRS:84");
    VRefCountPtr<VWMSTile> tile(new VWMSTile(request));
    if (withImage)
    {
        QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        tile->SetImage(image, WmsImagePng, false);
    }
    return tile;
}

void ExpectBox(const VWMSBoundingBox& box, double minX, double minY, double maxX, double maxY)
{
    EXPECT_NEAR(box.MinX, minX, 1e-9);
    EXPECT_NEAR(box.MinY, minY, 1e-9);
    EXPECT_NEAR(box.MaxX, maxX, 1e-9);
    EXPECT_NEAR(box.MaxY, maxY, 1e-9);
    EXPECT_EQ(box.Crs, L"CRS:84");
}

struct WmsLayerFixture : testing::Test
{
    // The renderer takes ownership of the source; Tiles keeps a raw pointer for the test to script
    // and inspect it afterwards.
    WmsLayerFixture()
    {
        auto tiles = std::make_unique<VScriptedTiles>();
        Tiles = tiles.get();
        Renderer.SetWmsTileSource(std::move(tiles));
    }

    void Show(int width, int height)
    {
        Renderer.resize(width, height);
        Renderer.show();
    }

    // Declared before Renderer, so it is constructed first and destroyed last.
    Ostrolux::Test::VWmsTestEnvironment Environment;
    VMapRenderer Renderer{nullptr};
    VScriptedTiles* Tiles = nullptr;
};

// A 400x200 view has the world's 2:1 shape, so the whole world is one sub-view of the full frame.
TEST_F(WmsLayerFixture, TheWorldIsOneSubViewAskedForOnceThenFromTheCache)
{
    Show(400, 200);
    Tiles->Missing = true;
    Renderer.ComposeFrame();
    ASSERT_EQ(Tiles->Calls.size(), 1u);
    ExpectBox(Tiles->Calls[0].Box, -180, -90, 180, 90);
    EXPECT_EQ(Tiles->Calls[0].Pixels, VIntRect(0, 0, 400, 200));
    // The first collection may download and passes a fallback list.
    EXPECT_FALSE(Tiles->Calls[0].CachedOnly);
    EXPECT_TRUE(Tiles->Calls[0].WithFallback);

    // Later paints pick up what arrived; once nothing is missing the rest is cancelled.
    Renderer.InvalidateAll();
    Renderer.ComposeFrame();
    ASSERT_EQ(Tiles->Calls.size(), 2u);
    // While tiles are missing, each repaint collects again, now cache-only.
    EXPECT_TRUE(Tiles->Calls[1].CachedOnly);
    Tiles->Missing = false;
    const int cancelled = Tiles->Cancelled;
    Renderer.InvalidateAll();
    Renderer.ComposeFrame();
    // The first paint that finds nothing missing cancels outstanding requests exactly once and
    // marks the map's tiles complete.
    EXPECT_EQ(Tiles->Cancelled, cancelled + 1);
    EXPECT_TRUE(Renderer.TilesComplete[Renderer.WmsMap->GetId()]);
    Renderer.InvalidateAll();
    Renderer.ComposeFrame();
    // Once complete, a further repaint does not call CollectTiles, so the count stays at 3.
    EXPECT_EQ(Tiles->Calls.size(), 3u);

    // Without a visible layer, or while the map is not enabled, nothing is collected.
    Renderer.UpdateView();
    Tiles->Visible = false;
    Renderer.ComposeFrame();
    EXPECT_EQ(Tiles->Calls.size(), 3u);
    Tiles->Visible = true;
    Renderer.WmsMap->Enabled = false;
    Renderer.InvalidateAll();
    Renderer.ComposeFrame();
    EXPECT_EQ(Tiles->Calls.size(), 3u);
    // The capabilities refresh enables it again.
    Renderer.RefreshWmsCapabilities();
    EXPECT_TRUE(Renderer.WmsMap->Enabled);
}

TEST_F(WmsLayerFixture, AViewAcrossTheDateLineIsAskedForInTwoBoxes)
{
    Ostrolux::Test::VTempFolder folder;
    // Waypoints at longitudes 100 and 180 make the full extents 0 to 360, which then stay.
    ASSERT_TRUE(
        Renderer.SetMapFile(folder.WriteFile("east.txt", "a,1000.0000,10000.0000\nb,2000.0000,18000.0000\n"))
            .Success);
    Show(200, 100);
    // Full extents of 0 to 360 let the view sit across longitude 180 instead of ending there.
    ASSERT_EQ(Renderer.GetProjection()->GetFullExtentsCached(), VDoubleRect(0, -90, 360, 90));
    ASSERT_TRUE(Renderer.SetWmsMap(Renderer.WmsMap->GetName()).Success);
    Renderer.GetProjection()->SetExtents(VDoubleRect(170, -5, 190, 5), false);
    Renderer.InvalidateAll();
    Tiles->Calls.clear();
    Renderer.ComposeFrame();

    // The view 170 to 190 is split at 180: its east part maps to -180 to -170, and each part gets
    // half of the 200 pixels, the part below 180 first.
    ASSERT_EQ(Tiles->Calls.size(), 2u);
    ExpectBox(Tiles->Calls[0].Box, 170, -5, 180, 5);
    EXPECT_EQ(Tiles->Calls[0].Pixels, VIntRect(0, 0, 100, 100));
    ExpectBox(Tiles->Calls[1].Box, -180, -5, -170, 5);
    EXPECT_EQ(Tiles->Calls[1].Pixels, VIntRect(100, 0, 200, 100));
}

TEST_F(WmsLayerFixture, AViewWiderThanTheWorldRepeatsItHalfTransparent)
{
    Show(800, 200);
    Tiles->Handout = {MakeTile(1, true)};
    Tiles->DrawnZooms = {1};
    const QImage& frame = Renderer.ComposeFrame();
    // 720 degrees of view on 800 pixels: the world from pixel 200 to 600.
    ASSERT_EQ(Tiles->Calls.size(), 1u);
    EXPECT_EQ(Tiles->Calls[0].Pixels, VIntRect(200, 0, 600, 200));
    ExpectBox(Tiles->Calls[0].Box, -180, -90, 180, 90);
    // The centre lies in the drawn world; pixels 100 and 700 lie in the repeats on either side of
    // it.
    EXPECT_EQ(frame.pixelColor(400, 100), QColor(Qt::red));
    for (int x : {100, 700})
    {
        // Red at half opacity over the background colour (204, 250, 255).
        const QColor copy = frame.pixelColor(x, 150);
        // Half of red over (204, 250, 255) gives (255+204)/2 = 229.5, 250/2 = 125 and 255/2 =
        // 127.5.
        EXPECT_NEAR(copy.red(), 229, 2) << x;
        EXPECT_NEAR(copy.green(), 125, 2) << x;
        EXPECT_NEAR(copy.blue(), 127, 2) << x;
    }
    // The repeats are drawn without any reprojected draw.
    EXPECT_EQ(Tiles->Reprojected, 0);
}

TEST_F(WmsLayerFixture, TilesThatDrawNowhereGoBackToTheMap)
{
    Show(400, 200);
    // Both zoom 2 tiles draw and are kept; zoom 3 has an image but draws nowhere, so it goes back
    // to the cache; zoom 4 has no image, so it is removed.
    Tiles->Handout = {MakeTile(2, true), MakeTile(3, true), MakeTile(4, false), MakeTile(2, true)};
    Tiles->DrawnZooms = {2};
    Renderer.ComposeFrame();
    EXPECT_EQ(Tiles->Cached, std::vector<int32_t>{3});
    EXPECT_EQ(Tiles->Removed, std::vector<int32_t>{4});
    const VWMSTileList& current = Renderer.CurrentTiles[Renderer.WmsMap->GetId()];
    ASSERT_EQ(current.size(), 2u);

    // Reset with release hands back what is held.
    Tiles->Cached.clear();
    Renderer.ResetWmsTiles(true);
    // Releasing caches each held tile, here both zoom 2 tiles, and empties the current and
    // requested tile maps.
    EXPECT_EQ(Tiles->Cached, (std::vector<int32_t>{2, 2}));
    EXPECT_TRUE(Renderer.CurrentTiles.empty());
    EXPECT_TRUE(Renderer.TilesRequested.empty());
}

TEST_F(WmsLayerFixture, TheLoadingBadgeShowsAboveTheBottomWhileTilesDownload)
{
    Show(400, 200);
    const QColor background(204, 250, 255);
    // Without downloads, the spot the badge would cover is plain background.
    EXPECT_EQ(Renderer.ComposeFrame().pixelColor(200, 150), background);

    Tiles->Downloading = true;
    Renderer.InvalidateAll();
    const QImage& frame = Renderer.ComposeFrame();
    int dark = 0;
    for (int y = 0; y < 200; ++y)
    {
        for (int x = 100; x < 300; ++x)
        {
            const QColor c = frame.pixelColor(x, y);
            // The background's red of 204 is above 150, so only badge pixels count as dark.
            if (c.red() < 150)
            {
                ++dark;
                // Dark pixels must lie 65 to 41 pixels above the bottom edge, rows 135 to 159 of
                // the 200-pixel frame.
                EXPECT_GE(y, 200 - 65) << x;
                EXPECT_LT(y, 200 - 40) << x;
            }
        }
    }
    EXPECT_GT(dark, 500);
}

} // namespace
} // namespace Ostrolux

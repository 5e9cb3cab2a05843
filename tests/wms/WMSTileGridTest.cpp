// The tile grid: boxes and their conversions, tile sizes per level, the level chosen for a view, the
// tile ranges with their clipping to the data, the limits of the request lists, and tile names.
#include "wms/WMSTileGrid.h"

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

// A quiet NaN; each check below that puts it in a corner expects the box to be invalid, the zoom
// to fall to the minimum or the range to fail.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The whole world in EPSG:4326, used as both grid and data extent, with tiles of 120 x 180 degrees
// at zoom 1.
const VWMSBoundingBox World4326 = VWMSBoundingBox::World(L"EPSG:4326");

// Builds a grid whose grid and data extents are both the world, so the data extent clips nothing
// until a test replaces it; the identity "abc" reappears in every request the grid lists.
VWMSTileGrid WorldGrid(int32_t minZoom = 1, int32_t maxZoom = 15)
{
    VWMSTileGrid grid;
    grid.CacheIdentity = L"abc";
    grid.GridExtent = World4326;
    grid.DataExtent = World4326;
    grid.MinZoom = minZoom;
    grid.MaxZoom = maxZoom;
    return grid;
}

// GetTileRange's four bounds together with its success flag.
struct VRangeResult
{
    bool Found = false;
    // 99 is what a check reads if GetTileRange leaves a bound unwritten, for instance when it
    // fails.
    int32_t MinColumn = 99;
    int32_t MinRow = 99;
    int32_t MaxColumn = 99;
    int32_t MaxRow = 99;
};

// Fills the inclusive column and row bounds for one level, counted from the grid's south-west
// corner, where column 0 starts at -180 and row 0 at -90.
VRangeResult RangeOf(const VWMSTileGrid& grid, const VWMSBoundingBox& box, int32_t z)
{
    VRangeResult r;
    r.Found = grid.GetTileRange(box, z, r.MinColumn, r.MinRow, r.MaxColumn, r.MaxRow);
    return r;
}

// ---- Boxes

TEST(WmsBoundingBox, OrdersCornersComparesWithinToleranceAndChecksValidity)
{
    // Corners given north-east first come back sorted into Min and Max.
    const VWMSBoundingBox box(10, 5, -10, -5, L"EPSG:4326");
    EXPECT_EQ(box.MinX, -10);
    EXPECT_EQ(box.MaxX, 10);
    EXPECT_EQ(box.MinY, -5);
    EXPECT_EQ(box.MaxY, 5);
    EXPECT_TRUE(box.IsValid());

    // A corner moved by 1e-9 still compares equal and one moved by 1e-7 does not, so the tolerance
    // lies between the two; the CRS text takes part in the comparison as well.
    EXPECT_EQ(box, VWMSBoundingBox(-10 + 1e-9, -5, 10, 5, L"EPSG:4326"));
    EXPECT_NE(box, VWMSBoundingBox(-10 + 1e-7, -5, 10, 5, L"EPSG:4326"));
    EXPECT_NE(box, VWMSBoundingBox(-10, -5, 10, 5, L"CRS:84"));

    // Validity needs a positive width, a CRS the table knows written exactly as listed (the
    // lower-case text fails), and finite numbers; the default box fails too.
    EXPECT_FALSE(VWMSBoundingBox(0, 0, 0, 10, L"EPSG:4326").IsValid()) << "no width";
    EXPECT_FALSE(VWMSBoundingBox(0, 0, 10, 10, L"EPSG:900913").IsValid()) << "not in the table";
    EXPECT_FALSE(VWMSBoundingBox(0, 0, 10, 10, L"epsg:4326").IsValid());
    EXPECT_FALSE(VWMSBoundingBox(NaN, 0, 10, 10, L"EPSG:4326").IsValid());
    EXPECT_FALSE(VWMSBoundingBox().IsValid());
}

TEST(WmsBoundingBox, BBoxParameterAndTheAxisRule)
{
    // 90.5 keeps its fraction while the whole numbers get a trailing ".0".
    const VWMSBoundingBox box(-180, -90, 180, 90.5, L"EPSG:4326");
    // false gives minX,minY,maxX,maxY; true swaps each pair into minY,minX,maxY,maxX.
    EXPECT_EQ(box.ToBBoxParameter(false), L"-180.0,-90.0,180.0,90.5");
    EXPECT_EQ(box.ToBBoxParameter(true), L"-90.0,-180.0,90.5,180.0");
    // 1e6 comes out in full, without an exponent.
    EXPECT_EQ(VWMSBoundingBox(0.1, 0, 1e6, 2, L"CRS:84").ToBBoxParameter(false), L"0.1,0.0,1000000.0,2.0");

    struct VCase
    {
        const wchar_t* Crs;
        const wchar_t* Version;
        bool Swapped;
    };
    // Only EPSG:4326 under the exact version text "1.3.0" swaps; the lower-case CRS text, CRS:84,
    // EPSG:3857, version 1.1.1 and the shortened "1.3" do not.
    for (const VCase& c : {VCase{L"EPSG:4326", L"1.3.0", true}, VCase{L"epsg:4326", L"1.3.0", false},
                           VCase{L"CRS:84", L"1.3.0", false}, VCase{L"EPSG:4326", L"1.1.1", false},
                           VCase{L"EPSG:4326", L"1.3", false}, VCase{L"EPSG:3857", L"1.3.0", false}})
        EXPECT_EQ(VWMSBoundingBox(0, 0, 1, 1, c.Crs).UsesSwappedAxes(c.Version), c.Swapped)
            << std::wstring(c.Crs) << L" " << c.Version;
}

TEST(WmsBoundingBox, TransformConvertsTheTwoCornersOrGivesNaN)
{
    // The test expects latitude 85.0511287798 to map to within 1.0 of the value that longitude 180
    // maps to.
    const VWMSBoundingBox mercator =
        VWMSBoundingBox(0, 0, 180, 85.0511287798, L"EPSG:4326").Transform(L"EPSG:3857");
    EXPECT_EQ(mercator.Crs, L"EPSG:3857");
    EXPECT_NEAR(mercator.MinX, 0, 1e-6);
    EXPECT_NEAR(mercator.MaxX, 20037508.342789244, 1e-3);
    EXPECT_NEAR(mercator.MaxY, 20037508.342789244, 1.0);

    // Converting back to CRS:84 returns the original degrees.
    const VWMSBoundingBox back = mercator.Transform(L"CRS:84");
    EXPECT_NEAR(back.MaxX, 180, 1e-9);
    EXPECT_NEAR(back.MaxY, 85.0511287798, 1e-7);

    // The same source and target CRS return the box unchanged, even when that CRS is not in the
    // table.
    const VWMSBoundingBox same = VWMSBoundingBox(1, 2, 3, 4, L"EPSG:900913").Transform(L"EPSG:900913");
    EXPECT_EQ(same, VWMSBoundingBox(1, 2, 3, 4, L"EPSG:900913"));

    // An unknown target keeps its CRS text while the corners become NaN.
    const VWMSBoundingBox unknown = World4326.Transform(L"EPSG:900913");
    EXPECT_EQ(unknown.Crs, L"EPSG:900913");
    EXPECT_TRUE(std::isnan(unknown.MinX) && std::isnan(unknown.MaxY));
}

// ---- Tile sizes and resolution

TEST(WmsTileGrid, TileSizesPerLevel)
{
    struct VCase
    {
        VWMSBoundingBox Grid;
        int32_t Zoom;
        double Width;
        double Height;
    };
    const VWMSBoundingBox square(0, 0, 100, 100, L"EPSG:3857");
    const VWMSBoundingBox narrow(0, 0, 50, 100, L"EPSG:3857");
    // The world cases give widths of 360 / (2^z + 1) and heights of 180 / 2^(z-1): at zoom 2, 360
    // / 5 = 72 and 180 / 2 = 90. The square and narrow boxes divide both sides by 2^(z-1) instead,
    // so at zoom 3 the narrow box gives 50 / 4 = 12.5 and 100 / 4 = 25. An empty box gives 0 by 0.
    for (const VCase& c :
         {VCase{World4326, 1, 120, 180}, VCase{World4326, 2, 72, 90}, VCase{World4326, 3, 40, 45},
          VCase{square, 1, 100, 100}, VCase{square, 2, 50, 50}, VCase{narrow, 1, 50, 100},
          VCase{narrow, 3, 12.5, 25}, VCase{VWMSBoundingBox(), 2, 0, 0}})
    {
        EXPECT_DOUBLE_EQ(TileWidthAtZoom(c.Zoom, c.Grid), c.Width) << "zoom " << c.Zoom;
        EXPECT_DOUBLE_EQ(TileHeightAtZoom(c.Zoom, c.Grid), c.Height) << "zoom " << c.Zoom;
    }
    // A world grid has 3 x 1 tiles at zoom 1, 5 x 2 at zoom 2 and 9 x 4 at zoom 3.
    const VWMSTileGrid grid = WorldGrid();
    // The counts follow from those sizes: at zoom 1, 360 / 120 = 3 columns and 180 / 180 = 1 row.
    for (const auto& [zoom, columns, rows] : {std::tuple{1, 3, 1}, std::tuple{2, 5, 2}, std::tuple{3, 9, 4}})
    {
        // (179.9 + 180) / 120 = 2.999 keeps the last column at 2 at zoom 1, whereas an edge at
        // exactly 180 would land on 3.0.
        const VWMSBoundingBox inside(-179.9, -89.9, 179.9, 89.9, L"EPSG:4326");
        const VRangeResult r = RangeOf(grid, inside, zoom);
        ASSERT_TRUE(r.Found);
        EXPECT_EQ(r.MaxColumn - r.MinColumn + 1, columns) << "zoom " << zoom;
        EXPECT_EQ(r.MaxRow - r.MinRow + 1, rows) << "zoom " << zoom;
    }
}

TEST(WmsTileGrid, MetresPerPixelFollowTheLatitudeSpanInDegrees)
{
    // The 180-degree tile height at zoom 1 spread over 256 pixels, times the constant the test
    // multiplies by; zoom 3 uses the 45-degree tile height instead.
    EXPECT_DOUBLE_EQ(MetresPerPixelAtZoom(1, World4326), 180.0 / 256 * 111319.9);
    EXPECT_DOUBLE_EQ(MetresPerPixelAtZoom(3, World4326), 180.0 / 4 / 256 * 111319.9);
    // A Mercator grid is measured by its latitude span in degrees, here 90, so zoom 2's
    // half-height tiles give 45 degrees over 256 pixels.
    const VWMSBoundingBox mercator = VWMSBoundingBox(-10, -45, 10, 45, L"EPSG:4326").Transform(L"EPSG:3857");
    EXPECT_NEAR(MetresPerPixelAtZoom(2, mercator), 90.0 / 2 / 256 * 111319.9, 1e-6);
}

// ---- The level for a view

TEST(WmsTileGrid, ChooseZoomTakesTheCoarsestLevelWithTilesOfAtMost256Pixels)
{
    const VWMSTileGrid grid = WorldGrid();
    struct VCase
    {
        const char* What;
        VWMSBoundingBox View;
        VIntRect Client;
        int32_t Zoom;
    };
    // Each case follows from the tile height in pixels. The whole 180 degrees in 256 pixels makes
    // a zoom 1 tile exactly 256 pixels high; in 512 pixels that tile would be 512 high, and zoom
    // 2's 90-degree tile is the first that fits. 45 degrees in 256 pixels needs zoom 3's 45-degree
    // tiles.
    for (const VCase& c : {
             VCase{"the whole grid in 256 x 256 pixels", World4326, VIntRect(0, 0, 256, 256), 1},
             VCase{"the whole grid in 512 x 512 pixels", World4326, VIntRect(0, 0, 512, 512), 2},
             VCase{"a quarter of the height in 256 pixels", VWMSBoundingBox(0, 0, 90, 45, L"EPSG:4326"),
                   VIntRect(0, 0, 256, 256), 3},
             VCase{"no width: the height alone decides", World4326, VIntRect(10, 0, 10, 512), 2},
             VCase{"the view in CRS:84 is converted", VWMSBoundingBox::World(L"CRS:84"),
                   VIntRect(0, 0, 512, 512), 2},
             VCase{"a tiny view stops at the maximum", VWMSBoundingBox(0, 0, 1e-6, 1e-6, L"EPSG:4326"),
                   VIntRect(0, 0, 256, 256), 15},
             VCase{"an invalid view gives the minimum", VWMSBoundingBox(0, 0, 0, 0, L"EPSG:4326"),
                   VIntRect(0, 0, 256, 256), 1},
             VCase{"a NaN view gives the minimum", VWMSBoundingBox(NaN, 0, 1, 1, L"EPSG:4326"),
                   VIntRect(0, 0, 256, 256), 1},
         })
        EXPECT_EQ(grid.ChooseZoom(c.View, c.Client), c.Zoom) << c.What;

    // With a single level, that level is returned whatever the view.
    EXPECT_EQ(WorldGrid(4, 4).ChooseZoom(World4326, VIntRect(0, 0, 256, 256)), 4) << "a single level";
    // The world view alone would give zoom 1, but the answer is raised to the grid's MinZoom.
    EXPECT_EQ(WorldGrid(3, 15).ChooseZoom(World4326, VIntRect(0, 0, 256, 256)), 3)
        << "never below the minimum";
}

// ---- Ranges

TEST(WmsTileGrid, RangesReachOutsideTheGridUnlessTheDataExtentClipsThem)
{
    // At zoom 1 tiles are 120 degrees wide from -180: floor((-200 + 180) / 120) = -1 and
    // floor((-100 + 180) / 120) = 0, so the range runs into column -1, west of the grid.
    VWMSTileGrid grid = WorldGrid();
    const VWMSBoundingBox west(-200, -10, -100, 10, L"EPSG:4326");
    VRangeResult r = RangeOf(grid, west, 1);
    ASSERT_TRUE(r.Found);
    EXPECT_EQ(r.MinColumn, -1);
    EXPECT_EQ(r.MaxColumn, 0);
    EXPECT_EQ(r.MinRow, 0);
    EXPECT_EQ(r.MaxRow, 0);

    // Data only in the north-east quarter: at zoom 2 (tiles of 72 x 90 degrees) columns 2 and 3, row 1.
    grid.DataExtent = VWMSBoundingBox(0, 0, 90, 90, L"EPSG:4326");
    // The view is first cut to the data, giving (0, 0, 90, 80). That yields columns floor(180 /
    // 72) = 2 to floor(270 / 72) = 3 and rows floor(90 / 90) = 1 to floor(170 / 90) = 1. The
    // southern edge on the equator lands on row 1, not row 0.
    r = RangeOf(grid, VWMSBoundingBox(-200, -80, 100, 80, L"EPSG:4326"), 2);
    ASSERT_TRUE(r.Found);
    EXPECT_EQ(r.MinColumn, 2);
    EXPECT_EQ(r.MaxColumn, 3);
    EXPECT_EQ(r.MinRow, 1);
    EXPECT_EQ(r.MaxRow, 1);
    // The west box has no overlap with the data extent, so GetTileRange returns false.
    EXPECT_FALSE(RangeOf(grid, west, 1).Found) << "a view outside the data";

    // A data extent in another CRS is converted; one in a CRS the table lacks clips nothing.
    grid.DataExtent = VWMSBoundingBox(0, 0, 90, 80, L"EPSG:4326").Transform(L"EPSG:3857");
    // The converted data extent gives the same columns, 2 and 3, as the extent in degrees did.
    r = RangeOf(grid, VWMSBoundingBox(-200, -80, 100, 80, L"EPSG:4326"), 2);
    ASSERT_TRUE(r.Found);
    EXPECT_EQ(r.MinColumn, 2);
    EXPECT_EQ(r.MaxColumn, 3);
    // EPSG:900913 is not in the table, so this extent is ignored and the range again reaches
    // column -1.
    grid.DataExtent = VWMSBoundingBox(0, 0, 1, 1, L"EPSG:900913");
    r = RangeOf(grid, west, 1);
    ASSERT_TRUE(r.Found);
    EXPECT_EQ(r.MinColumn, -1);
}

TEST(WmsTileGrid, NonFiniteOrHugeIndexesGiveEmptyRanges)
{
    VWMSTileGrid grid = WorldGrid();
    const VWMSBoundingBox view(-10, -10, 10, 10, L"EPSG:4326");
    struct VCase
    {
        const char* What;
        VWMSBoundingBox Data;
    };
    for (const VCase& c :
         {VCase{"NaN data", VWMSBoundingBox(NaN, NaN, NaN, NaN, L"EPSG:4326")},
          VCase{"infinite data", VWMSBoundingBox(-INFINITY, 0, INFINITY, 1, L"EPSG:4326")},
          VCase{"data beyond what UTM converts", VWMSBoundingBox(1e300, 1e300, 2e300, 2e300, L"EPSG:32755")}})
    {
        // Each bad data extent must empty all three paths: the range, MakeTileRequests at a fixed
        // level, and GetTileRequests with its own choice of level.
        grid.DataExtent = c.Data;
        EXPECT_FALSE(RangeOf(grid, view, 1).Found) << c.What;
        EXPECT_TRUE(grid.MakeTileRequests(view, 1).empty()) << c.What;
        EXPECT_TRUE(grid.GetTileRequests(view, VIntRect(0, 0, 256, 256)).empty()) << c.What;
    }

    grid.DataExtent = grid.GridExtent;
    // (1e12 + 180) / 120 is about 8.3e9 columns, more than an int32_t can hold, so the range is
    // refused.
    EXPECT_FALSE(RangeOf(grid, VWMSBoundingBox(1e12, 0, 1e12 + 1, 1, L"EPSG:4326"), 1).Found)
        << "columns beyond 32 bits";
    EXPECT_FALSE(RangeOf(grid, VWMSBoundingBox(0, 0, 1, 1, L"EPSG:4326"), 2000).Found) << "no tile size";
    EXPECT_FALSE(RangeOf(grid, VWMSBoundingBox(NaN, 0, 1, 1, L"EPSG:4326"), 1).Found);

    // An infinite grid lists nothing either.
    grid.GridExtent = VWMSBoundingBox(-INFINITY, -INFINITY, INFINITY, INFINITY, L"EPSG:3857");
    grid.DataExtent = grid.GridExtent;
    EXPECT_TRUE(
        grid.GetTileRequests(VWMSBoundingBox(-1e6, -1e6, 1e6, 1e6, L"EPSG:3857"), VIntRect(0, 0, 256, 256))
            .empty());
}

// ---- Request lists

TEST(WmsTileGrid, RequestsRunColumnByColumnFromTheSouthWest)
{
    const VWMSTileGrid grid = WorldGrid();
    // At zoom 2 (tiles of 72 x 90 degrees) the view spans columns floor(-20 / 72) = -1 to
    // floor(120 / 72) = 1 and rows floor(10 / 90) = 0 to floor(170 / 90) = 1, giving 3 x 2 = 6
    // tiles.
    const std::vector<VWMSTileRequest> requests =
        grid.MakeTileRequests(VWMSBoundingBox(-200, -80, -60, 80, L"EPSG:4326"), 2);
    ASSERT_EQ(requests.size(), 6u);
    // Columns run west to east, and within each column the rows run south to north.
    const int32_t expected[6][2] = {{-1, 0}, {-1, 1}, {0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (size_t i = 0; i < requests.size(); ++i)
    {
        EXPECT_EQ(requests[i].Column, expected[i][0]) << i;
        EXPECT_EQ(requests[i].Row, expected[i][1]) << i;
        EXPECT_EQ(requests[i].Zoom, 2);
        EXPECT_EQ(requests[i].CacheIdentity, L"abc");
    }
    // Each request's box is its tile's cell, even outside the grid: column -1 spans -180 - 72 =
    // -252 to -180, and row 0 spans -90 to 0.
    EXPECT_EQ(requests[0].Box, VWMSBoundingBox(-252, -90, -180, 0, L"EPSG:4326"));
    EXPECT_EQ(requests[5].Box, VWMSBoundingBox(-108, 0, -36, 90, L"EPSG:4326"));
}

TEST(WmsTileGrid, RangesOfMoreThan10000TilesAreNotListed)
{
    // Zoom 8 of the world: tiles of 360 / 257 by 180 / 128 degrees.
    const VWMSTileGrid grid = WorldGrid();
    const double w = TileWidthAtZoom(8, World4326);
    const double h = TileHeightAtZoom(8, World4326);
    // A box covering columns and rows 0 to n - 1, each edge a quarter tile inside its outer tile,
    // so that no edge falls on a tile boundary.
    auto box = [&](int columns, int rows)
    {
        return VWMSBoundingBox(-180 + w / 4, -90 + h / 4, -180 + (columns - 0.25) * w,
                               -90 + (rows - 0.25) * h, L"EPSG:4326");
    };
    // 100 x 100 = 10000 tiles is still listed, and the last request is the north-east tile (99,
    // 99).
    const std::vector<VWMSTileRequest> listed = grid.MakeTileRequests(box(100, 100), 8);
    ASSERT_EQ(listed.size(), 10000u);
    EXPECT_EQ(listed.back().Column, 99);
    EXPECT_EQ(listed.back().Row, 99);
    // 137 rows reach past the grid's 128 rows at zoom 8, which a range may do, as the west box
    // showed earlier.
    EXPECT_TRUE(grid.MakeTileRequests(box(73, 137), 8).empty()) << "73 x 137 = 10001 tiles";
}

TEST(WmsTileGrid, AViewOfMoreThan100TilesTakesTheNextCoarserLevel)
{
    // One level only, so the view's tiles are those of zoom 5: 360 / 33 by 180 / 16 degrees.
    const VWMSTileGrid grid = WorldGrid(5, 5);
    const double w = TileWidthAtZoom(5, World4326);
    const double h = TileHeightAtZoom(5, World4326);
    const VIntRect client(0, 0, 256, 256);
    auto box = [&](int columns, int rows)
    {
        return VWMSBoundingBox(-180 + w / 4, -90 + h / 4, -180 + (columns - 0.25) * w,
                               -90 + (rows - 0.25) * h, L"EPSG:4326");
    };

    // 10 x 10 tiles is exactly the limit and stays at zoom 5.
    const std::vector<VWMSTileRequest> hundred = grid.GetTileRequests(box(10, 10), client);
    ASSERT_EQ(hundred.size(), 100u);
    EXPECT_EQ(hundred.front().Zoom, 5);

    // 101 x 1 tiles exceeds 100, so the list comes from zoom 4, below the grid's MinZoom of 5.
    const std::vector<VWMSTileRequest> coarser = grid.GetTileRequests(box(101, 1), client);
    ASSERT_FALSE(coarser.empty());
    EXPECT_LE(coarser.size(), 100u);
    EXPECT_EQ(coarser.front().Zoom, 4);

    // At zoom 1 a view 121 tiles wide is still too many: nothing.
    EXPECT_TRUE(WorldGrid(1, 1)
                    .GetTileRequests(VWMSBoundingBox(-180, -90, 121 * 120 - 180, 90, L"EPSG:4326"), client)
                    .empty());
}

// ---- Tile requests

TEST(WmsTileRequest, NamesOrderAndEquality)
{
    struct VCase
    {
        int32_t Zoom;
        int32_t Column;
        int32_t Row;
        const wchar_t* Name;
    };
    // Each number gets a trailing ".0", negatives keep their sign, and the int32_t maximum is
    // written in full.
    for (const VCase& c : {VCase{12, 2047, 0, L"z12.0 x2047.0 y0.0"}, VCase{3, 5, 2, L"z3.0 x5.0 y2.0"},
                           VCase{1, -1, -3, L"z1.0 x-1.0 y-3.0"},
                           VCase{15, 2147483647, 16383, L"z15.0 x2147483647.0 y16383.0"}})
    {
        VWMSTileRequest request;
        request.Zoom = c.Zoom;
        request.Column = c.Column;
        request.Row = c.Row;
        EXPECT_EQ(request.GetTileName(), c.Name);
    }

    VWMSTileRequest a;
    a.Zoom = 2;
    a.Column = 5;
    a.Row = 1;
    VWMSTileRequest b = a;
    b.CacheIdentity = L"other";
    EXPECT_EQ(a, b) << "the identity takes no part";
    // The box takes part in equality.
    b.Box = VWMSBoundingBox(0, 0, 1, 1, L"EPSG:4326");
    EXPECT_NE(a, b);
    // Ordering ignores the box, so neither request is smaller.
    EXPECT_FALSE(a < b || b < a);
    // The steps below show the order: zoom first, then column, then row. Row -1 makes b smaller,
    // column 6 then outweighs that row, and zoom 1 outweighs both.
    b.Row = -1;
    EXPECT_TRUE(b < a);
    b.Column = 6;
    EXPECT_TRUE(a < b);
    b.Zoom = 1;
    EXPECT_TRUE(b < a);
    // A default request has zoom -1.
    EXPECT_EQ(VWMSTileRequest().Zoom, -1);

    EXPECT_EQ(GetImageExtension(WmsImagePng), L".png");
    EXPECT_EQ(GetImageExtension(WmsImageJpeg), L".jpg");
    EXPECT_EQ(GetImageExtension(WmsImageTiff), L".tiff");
    // A value outside the known types gives an empty extension.
    EXPECT_EQ(GetImageExtension(7), L"");
}

} // namespace
} // namespace Ostrolux

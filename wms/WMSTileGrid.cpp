/*
 * Turns a view box and a client rectangle into the requests for the tiles that cover it. The grid
 * is a quadtree whose side halves with each zoom; wide extents get extra columns. ChooseZoom picks
 * the first zoom whose tiles cover no more than 256 screen pixels. GetTileRange turns the box into
 * column and row indexes, clipped to the data extent. MakeTileRequests builds one request per
 * index pair, and GetTileRequests coarsens the zoom until the count fits MaxViewTiles.
 */
#include "wms/WMSTileGrid.h"

#include "foundation/math/Numeric.h"
#include "map/EpsgTable.h"

#include <cmath>
#include <limits>

namespace Ostrolux
{

namespace
{

constexpr double TilePixels = 256.0;
constexpr double MetresPerDegree = 111319.9;

// 256 pixels of a client extent in map units; an empty extent makes it infinite.
double SpanOf256Pixels(double viewExtent, int64_t clientPixels)
{
    if (clientPixels == 0)
        return viewExtent * std::numeric_limits<double>::infinity();
    return viewExtent * (TilePixels / static_cast<double>(clientPixels));
}

// floor(value) as an int32, or false when it is not finite or does not fit.
bool FloorIndex(double value, int32_t& index)
{
    const double floored = std::floor(value);
    // Rejects NaN, infinities and values outside int32, so boxes far off the grid fail instead of
    // wrapping.
    if (!std::isfinite(floored) || floored < static_cast<double>(INT32_MIN) ||
        floored > static_cast<double>(INT32_MAX))
        return false;
    index = static_cast<int32_t>(floored);
    return true;
}

struct VRange
{
    int32_t MinColumn = 0;
    int32_t MinRow = 0;
    int32_t MaxColumn = 0;
    int32_t MaxRow = 0;
};

// The indexes of a box over the grid with tiles of w x h.
bool RangeOf(const VWMSBoundingBox& box, const VWMSBoundingBox& grid, double w, double h, VRange& range)
{
    // Flooring both ends means a box ending exactly on a tile edge also takes the next tile.
    // Example: MaxX = grid.MinX + 2w gives column 2.
    return FloorIndex((box.MinX - grid.MinX) / w, range.MinColumn) &&
           FloorIndex((box.MaxX - grid.MinX) / w, range.MaxColumn) &&
           FloorIndex((box.MinY - grid.MinY) / h, range.MinRow) &&
           FloorIndex((box.MaxY - grid.MinY) / h, range.MaxRow);
}

} // namespace

double TileWidthAtZoom(int32_t z, const VWMSBoundingBox& grid)
{
    const double n = std::ldexp(1.0, z - 1);
    const double width = grid.MaxX - grid.MinX;
    const double aspect = SafeDivide(width, grid.MaxY - grid.MinY);
    // Example: a grid 360 by 180 has aspect 2. At z = 1, n = 1 and columns = 3, so tiles are 120
    // wide; at z = 2, columns = 5 and the width is 72. Heights are 180 and 90.
    const double columns = aspect > 1 ? n * std::floor(aspect) + 1 : n;
    return SafeDivide(width, columns);
}

double TileHeightAtZoom(int32_t z, const VWMSBoundingBox& grid)
{
    return SafeDivide(grid.MaxY - grid.MinY, std::ldexp(1.0, z - 1));
}

double MetresPerPixelAtZoom(int32_t z, const VWMSBoundingBox& box)
{
    const VWMSBoundingBox degrees = box.Transform(L"EPSG:4326");
    const double rows = std::trunc(std::ldexp(1.0, z - 1));
    // Example: a 180-degree-high box at z = 1 gives 180 / 1 / 256 × 111319.9 ≈ 78271.8 metres per
    // pixel.
    return SafeDivide(degrees.MaxY - degrees.MinY, rows) * (1.0 / TilePixels) * MetresPerDegree;
}

int32_t VWMSTileGrid::ChooseZoom(const VWMSBoundingBox& view, const VIntRect& client) const
{
    if (!view.IsValid() || !GridExtent.IsValid())
        return MinZoom;
    const VWMSBoundingBox box = view.Crs != GridExtent.Crs ? view.Transform(GridExtent.Crs) : view;
    // When the range is empty or a single zoom, MaxZoom is returned without looking at the client
    // size.
    if (MinZoom >= MaxZoom)
        return MaxZoom;
    const int64_t width = static_cast<int64_t>(client.Right()) - client.Left();
    const int64_t height = static_cast<int64_t>(client.Bottom()) - client.Top();
    const double spanX = SpanOf256Pixels(box.MaxX - box.MinX, width);
    const double spanY = SpanOf256Pixels(box.MaxY - box.MinY, height);
    for (int32_t z = MinZoom; z < MaxZoom; ++z)
    {
        // Zoom rises until a tile is no wider and no higher than what 256 pixels show. Example:
        // 360 degrees over 1024 pixels gives spanX = 90 and 180 over 512 gives spanY = 90, so z =
        // 1 (120, 180) fails and z = 2 (72, 90) is chosen.
        if (spanX >= TileWidthAtZoom(z, GridExtent) && spanY >= TileHeightAtZoom(z, GridExtent))
            return z;
    }
    return MaxZoom;
}

bool VWMSTileGrid::GetTileRange(const VWMSBoundingBox& box, int32_t z, int32_t& minColumn, int32_t& minRow,
                                int32_t& maxColumn, int32_t& maxRow) const
{
    if (!box.IsValid() || !GridExtent.IsValid())
        return false;
    const double w = TileWidthAtZoom(z, GridExtent);
    const double h = TileHeightAtZoom(z, GridExtent);
    // The negated tests also reject NaN widths and heights from a degenerate grid.
    if (!(w > 0) || !(h > 0))
        return false;
    VRange range;
    if (!RangeOf(box, GridExtent, w, h, range))
        return false;
    // The data extent clips unless it is the grid itself, or lies in a CRS the table cannot convert.
    if (DataExtent != GridExtent && IsKnownCrs(DataExtent.Crs))
    {
        VRange data;
        // The data extent is brought into the box's CRS and then indexed on the same grid, so both
        // ranges can be intersected.
        if (!RangeOf(DataExtent.Transform(box.Crs), GridExtent, w, h, data))
            return false;
        range.MinColumn = std::max(range.MinColumn, data.MinColumn);
        range.MaxColumn = std::min(range.MaxColumn, data.MaxColumn);
        range.MinRow = std::max(range.MinRow, data.MinRow);
        range.MaxRow = std::min(range.MaxRow, data.MaxRow);
    }
    if (range.MaxColumn < range.MinColumn || range.MaxRow < range.MinRow)
        return false;
    minColumn = range.MinColumn;
    minRow = range.MinRow;
    maxColumn = range.MaxColumn;
    maxRow = range.MaxRow;
    return true;
}

std::vector<VWMSTileRequest> VWMSTileGrid::MakeTileRequests(const VWMSBoundingBox& box, int32_t z) const
{
    std::vector<VWMSTileRequest> requests;
    int32_t minColumn = 0;
    int32_t minRow = 0;
    int32_t maxColumn = 0;
    int32_t maxRow = 0;
    if (!GetTileRange(box, z, minColumn, minRow, maxColumn, maxRow))
        return requests;
    // Counted in 64 bits, since spans near the int32 limits would overflow the product.
    const int64_t count =
        (static_cast<int64_t>(maxColumn) - minColumn + 1) * (static_cast<int64_t>(maxRow) - minRow + 1);
    // A range above MaxRangeTiles gives an empty list rather than a partial one.
    if (count > MaxRangeTiles)
        return requests;
    const double w = TileWidthAtZoom(z, GridExtent);
    const double h = TileHeightAtZoom(z, GridExtent);
    requests.reserve(static_cast<size_t>(count));
    // int64 loop counters keep ++ from overflowing when maxColumn or maxRow is INT32_MAX.
    for (int64_t column = minColumn; column <= maxColumn; ++column)
    {
        for (int64_t row = minRow; row <= maxRow; ++row)
        {
            VWMSTileRequest request;
            request.CacheIdentity = CacheIdentity;
            request.Zoom = z;
            request.Column = static_cast<int32_t>(column);
            request.Row = static_cast<int32_t>(row);
            const double west = GridExtent.MinX + static_cast<double>(column) * w;
            const double south = GridExtent.MinY + static_cast<double>(row) * h;
            // Tile boxes are counted from the grid origin, so neighbouring tiles share edges
            // exactly at every zoom.
            request.Box = VWMSBoundingBox(west, south, west + w, south + h, box.Crs);
            requests.push_back(std::move(request));
        }
    }
    return requests;
}

std::vector<VWMSTileRequest> VWMSTileGrid::GetTileRequests(const VWMSBoundingBox& view,
                                                           const VIntRect& client) const
{
    if (!view.IsValid() || !GridExtent.IsValid())
        return {};
    const VWMSBoundingBox box = view.Crs != GridExtent.Crs ? view.Transform(GridExtent.Crs) : view;
    int32_t z = ChooseZoom(box, client);
    std::vector<VWMSTileRequest> requests = MakeTileRequests(box, z);
    // Each coarser zoom roughly quarters the count. Zoom 1 is the floor, and a list that still
    // exceeds MaxViewTiles there is dropped below.
    while (requests.size() > MaxViewTiles && z > 1)
    {
        --z;
        requests = MakeTileRequests(box, z);
    }
    if (z < 1 || requests.size() > MaxViewTiles)
        return {};
    return requests;
}

} // namespace Ostrolux

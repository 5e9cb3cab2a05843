#pragma once

// The tile grid of a WMS layer: level 1 divides the grid extent into tiles of 256 by 256 pixels and
// each further level halves them, so a grid twice as wide as high has 3 x 1 tiles at level 1, 5 x 2 at
// level 2 and 2^z + 1 columns by 2^(z-1) rows at level z. For a view it chooses the coarsest level whose
// tiles show at most 256 pixels wide and high, and lists the tiles that cover the view, clipped to
// where the layer has data.
//
// Values only: nothing here touches the network, a cache or a thread. Conversions between coordinate
// systems go through PROJ, so the grid is used on the UI thread.

#include "toolkit/drawing/IntGeometry.h"
#include "wms/WMSTileRequest.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ostrolux
{

// The width and height of the tiles of zoom level z over the grid box: the height is the box's divided
// by 2^(z-1); a box wider than high gets 2^(z-1) x floor(width / height) + 1 columns, any other box
// 2^(z-1). 0 for a box without width or height.
double TileWidthAtZoom(int32_t z, const VWMSBoundingBox& grid);
double TileHeightAtZoom(int32_t z, const VWMSBoundingBox& grid);

// The ground resolution of level z for a box: the latitude span of the box (converted to "EPSG:4326")
// over 2^(z-1) rows of 256 pixels, at 111319.9 metres per degree.
double MetresPerPixelAtZoom(int32_t z, const VWMSBoundingBox& box);

class VWMSTileGrid
{
public:
    // A view never needs more than this many tiles ...
    static constexpr size_t MaxViewTiles = 100;
    // ... and a range of more tiles than this is never listed.
    static constexpr int64_t MaxRangeTiles = 10000;

    // The level for a view box shown in a client rectangle of the map control: MinZoom when the view or
    // the grid is not valid, MaxZoom when MinZoom >= MaxZoom; otherwise the first level from MinZoom on
    // whose tiles are at most as large as 256 pixels of the view, MaxZoom at the latest. The view is
    // converted into the grid's CRS first.
    int32_t ChooseZoom(const VWMSBoundingBox& view, const VIntRect& client) const;

    // The columns and rows of level z that a box in the grid's CRS touches, clipped to the data extent
    // unless it equals the grid extent. False, with the outputs untouched, for an invalid box or grid
    // and for an empty range; a range whose indexes are not finite or do not fit 32 bits is empty.
    bool GetTileRange(const VWMSBoundingBox& box, int32_t z, int32_t& minColumn, int32_t& minRow,
                      int32_t& maxColumn, int32_t& maxRow) const;

    // The requests of the range, column by column from the west, each column from the south; empty
    // when the range is empty or holds more than MaxRangeTiles tiles.
    std::vector<VWMSTileRequest> MakeTileRequests(const VWMSBoundingBox& box, int32_t z) const;

    // The requests of one view: those of the chosen level, or of the next coarser levels while there
    // are more than MaxViewTiles of them (down to level 1); empty when even level 1 needs more.
    std::vector<VWMSTileRequest> GetTileRequests(const VWMSBoundingBox& view, const VIntRect& client) const;

    // The identity written into every request.
    std::wstring CacheIdentity;
    // The rectangle that level 1 divides.
    VWMSBoundingBox GridExtent;
    // Where the layer has data. A CRS that the EPSG table lacks clips nothing.
    VWMSBoundingBox DataExtent;
    int32_t MinZoom = 1;
    int32_t MaxZoom = 15;
};

} // namespace Ostrolux

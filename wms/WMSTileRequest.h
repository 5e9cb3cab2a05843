#pragma once

// One tile of a WMS tile grid (zoom level, column, row and rectangle), and the codes of the GetMap
// image formats.

#include "wms/WMSBoundingBox.h"

#include <cstdint>
#include <string>

namespace Ostrolux
{

// The GetMap image format of a map, as an int32 code: 0 GIF, 1 PNG, 2 JPEG, 3 BMP, 4 TIFF; -1 none.
using VWMSImageType = int32_t;

inline constexpr VWMSImageType WmsImageNone = -1;
inline constexpr VWMSImageType WmsImageGif = 0;
inline constexpr VWMSImageType WmsImagePng = 1;
inline constexpr VWMSImageType WmsImageJpeg = 2;
inline constexpr VWMSImageType WmsImageBmp = 3;
inline constexpr VWMSImageType WmsImageTiff = 4;

// The file extension of the type's image files with its point (".png"); empty for another code.
std::wstring GetImageExtension(VWMSImageType type);

struct VWMSTileRequest
{
    // Ordered by zoom, then column, then row; the box and the identity take no part.
    bool operator<(const VWMSTileRequest& other) const;
    // Same zoom, column and row and equal boxes.
    bool operator==(const VWMSTileRequest& other) const;
    bool operator!=(const VWMSTileRequest& other) const { return !(*this == other); }

    // "z3.0 x5.0 y2.0": each number with at least one decimal. The tile's file name in the disk cache.
    std::wstring GetTileName() const;

    // The identity of the engine that made the request (the map's cache identity).
    std::wstring CacheIdentity;
    // 1 is the coarsest level; -1 marks an empty request.
    int32_t Zoom = -1;
    // Counted from the grid's west edge and south edge; negative or beyond the grid where a view
    // reaches outside it.
    int32_t Column = 0;
    int32_t Row = 0;
    // The tile's rectangle in the grid's CRS.
    VWMSBoundingBox Box;
};

} // namespace Ostrolux

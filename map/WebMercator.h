#pragma once

// The inverse of the spherical Mercator projection of EPSG:3857 ("Web Mercator"), for map files whose
// coordinates are Web Mercator metres.

#include "foundation/math/Geometry.h"

namespace Ostrolux
{

// Web Mercator metres (x, y) to (longitude, latitude) in degrees.
VGeoPoint WebMercatorToGeographic(const VGeoPoint& metres);

} // namespace Ostrolux

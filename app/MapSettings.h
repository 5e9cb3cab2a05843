#pragma once

// The map's saved values, the sub-key "Map Settings" below the program's base key: whether a WMS map
// is the background ("WMSMapActive"), its name or the map file's path ("Name"), and the view's extents.
// The extents are stored as "Left" MinX, "Top" MinY, "Right" MaxX and "Bottom" MaxY: "Top" is the
// lower edge, a pairing that stored values rely on. Everything goes through the map frame. UI thread.

#include "foundation/system/RegKey.h"

namespace Ostrolux
{

class TVMapView;

inline constexpr const wchar_t* MapSettingsKey = L"Map Settings";

// Writes the map's values below base (the sub-key made when missing); a failing write is passed over.
void SaveMapSettings(TVMapView& view, const VRegKey& base);
// Restores the background and, when it loads, the extents. Nothing happens without a stored flag and
// name. A background that no longer loads is logged at Error and shown; its extents are not applied.
void LoadMapSettings(TVMapView& view, const VRegKey& base);

} // namespace Ostrolux

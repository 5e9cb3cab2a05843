/*
 * Saves the map view's background (a WMS map or a map file) and its extents under a sub-key of the
 * given base key, and restores them. SaveMapSettings records the view's current state.
 * LoadMapSettings replays it, using the stored flag to choose between the WMS setter and the file
 * setter.
 */
#include "app/MapSettings.h"

#include "foundation/system/Log.h"
#include "mapview/MapView.h"
#include "toolkit/dialogs/MessageBox.h"

namespace Ostrolux
{

void SaveMapSettings(TVMapView& view, const VRegKey& base)
{
    VRegKey key(base.Key, MapSettingsKey, VRegKey::ModeCreate);
    const bool wmsMapActive = view.IsWmsMapActive();
    key.Write(L"WMSMapActive", wmsMapActive);
    key.Write(L"Name", wmsMapActive ? view.GetWmsMapName() : view.GetMapFileName());
    const VDoubleRect extents = view.GetExtents();
    key.Write(L"Top", extents.MinY);
    key.Write(L"Left", extents.MinX);
    key.Write(L"Bottom", extents.MaxY);
    key.Write(L"Right", extents.MaxX);
}

void LoadMapSettings(TVMapView& view, const VRegKey& base)
{
    const VRegKey key(base.Key, MapSettingsKey, VRegKey::ModeOpen);
    bool wmsMapActive = false;
    std::wstring name;
    // The reads short-circuit. A missing flag means the name is never read, and either failure
    // returns before the view is touched.
    if (!key.Read(L"WMSMapActive", wmsMapActive, false) || !key.Read(L"Name", name, L""))
        return;
    const VMapLoadResult result = wmsMapActive ? view.SetWmsMap(name) : view.SetMapFile(name);
    if (!result.Success)
    {
        if (VLog* log = CurrentLog)
            log->Write(LogLevel::Error, result.ErrorText);
        ShowErrorMessage(result.ErrorText);
        return;
    }
    VDoubleRect extents;
    // Each edge falls back on its own. A key with only Top and Bottom still gets the full
    // longitude span of -180 to 180.
    key.Read(L"Top", extents.MinY, -90.0);
    key.Read(L"Left", extents.MinX, -180.0);
    key.Read(L"Bottom", extents.MaxY, 90.0);
    key.Read(L"Right", extents.MaxX, 180.0);
    view.SetExtents(extents);
}

} // namespace Ostrolux

/*
 * Stands in for the map's host window in tests. The IMapHost queries return public fields that a
 * test sets directly. The two subscriptions attach to public event handlers that a test can fire.
 * Every request the map makes (geographic bounds, opening tracks in Quorvane, status updates) is
 * appended to a vector in call order, to be checked afterwards. AddTrack builds the data rows the
 * map reads through GetDataFiles.
 */
#pragma once

// A main window as the map sees it: result rows with their change event, a filter's bounds and
// UseMapExtents with its change event, and a record of what the map asked for.

#include "mapview/MapHost.h"

#include <string>
#include <vector>

namespace Ostrolux::Test
{

// One recorded bounds call as received, latitude range first, then longitude.
struct VBounds
{
    double MinLatitude = 0;
    double MaxLatitude = 0;
    double MinLongitude = 0;
    double MaxLongitude = 0;
};

class VFakeMapHost : public IMapHost
{
public:
    const std::vector<VDBDataFile>& GetDataFiles() const override { return DataFiles; }
    VEventSubscription SubscribeDataFilesChanged(std::function<void()> handler) override
    {
        return DataFilesChanged.Subscribe(std::move(handler));
    }
    VEventSubscription SubscribeFilterChanged(std::function<void(int32_t)> handler) override
    {
        // The event hands its argument over by const reference, so the int32_t handler is wrapped
        // in a lambda that passes the value through.
        return FilterChanged.Subscribe([handler](const int32_t& property) { handler(property); });
    }
    bool GetUseMapExtents() const override { return UseMapExtents; }
    void SetGeographicBounds(double minLatitude, double maxLatitude, double minLongitude,
                             double maxLongitude) override
    {
        Bounds.push_back({minLatitude, maxLatitude, minLongitude, maxLongitude});
    }
    void OpenMapTracksInQuorvane(double minLatitude, double maxLatitude, double minLongitude,
                                 double maxLongitude) override
    {
        Opened.push_back({minLatitude, maxLatitude, minLongitude, maxLongitude});
    }
    bool IsQuorvaneAvailable() const override { return QuorvaneAvailable; }
    bool IsMapPageVisible() const override { return MapPageVisible; }
    void UpdateMapStatus(const std::wstring& position, int32_t rowIndex) override
    {
        // Texts and rows are pushed together, so index i in both vectors belongs to the same
        // status call.
        StatusTexts.push_back(position);
        StatusRows.push_back(rowIndex);
    }

    // A row whose track runs through the points (longitude, latitude).
    void AddTrack(const std::vector<std::pair<double, double>>& points)
    {
        VDBDataFile row;
        // Names run track0.raw, track1.raw and so on, taken from the row count before the push.
        row.FileName = L"track" + std::to_wstring(DataFiles.size()) + L".raw";
        // Points arrive as (longitude, latitude), but each fix is built with latitude first, so
        // the order swaps here.
        for (const auto& [longitude, latitude] : points)
            row.GpsFixes.emplace_back(VDateTime(), latitude, longitude);
        DataFiles.push_back(row);
    }

    std::vector<VDBDataFile> DataFiles;
    VEventHandler<> DataFilesChanged;
    VEventHandler<int32_t> FilterChanged;
    // By default map-extent filtering is off, Quorvane is available and the map page is visible;
    // tests change these fields as they need.
    bool UseMapExtents = false;
    bool QuorvaneAvailable = true;
    bool MapPageVisible = true;
    std::vector<VBounds> Bounds;
    std::vector<VBounds> Opened;
    std::vector<std::wstring> StatusTexts;
    std::vector<int32_t> StatusRows;
};

} // namespace Ostrolux::Test

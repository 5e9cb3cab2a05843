#pragma once

// What the map view needs of the main window: the result rows whose tracks it draws and their change
// event, the filter's geographic bounds and its UseMapExtents flag with the filter's change event,
// the opening of tracks in the analysis program, the status bar's map fields and whether the Map page
// shows. The main window implements it over its view model and filter; tests use a fake.

#include "catalogue/Records.h"
#include "foundation/threads/Event.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Ostrolux
{

// The filter's change payloads that the map acts on (the values of the filter's FilterProperty).
inline constexpr int32_t MapFilterPropertyAll = 0;
inline constexpr int32_t MapFilterPropertyUseMapExtents = 3;

class IMapHost
{
public:
    virtual ~IMapHost() = default;

    // The result rows of the view model, in list order.
    virtual const std::vector<VDBDataFile>& GetDataFiles() const = 0;
    // Subscribes to the view model's DataFilesChangedEvent (any payload).
    virtual VEventSubscription SubscribeDataFilesChanged(std::function<void()> handler) = 0;
    // Subscribes to the filter's PropertyChangedEvent, with the property's value.
    virtual VEventSubscription SubscribeFilterChanged(std::function<void(int32_t property)> handler) = 0;

    virtual bool GetUseMapExtents() const = 0;
    virtual void SetGeographicBounds(double minLatitude, double maxLatitude, double minLongitude,
                                     double maxLongitude) = 0;
    // The view model's OpenMapTracksInQuorvane: opens the files whose tracks cross the box.
    virtual void OpenMapTracksInQuorvane(double minLatitude, double maxLatitude, double minLongitude,
                                         double maxLongitude) = 0;
    // The analysis program was found on this computer.
    virtual bool IsQuorvaneAvailable() const = 0;
    // The main window's Map page is the visible page.
    virtual bool IsMapPageVisible() const = 0;
    // The status bar's position text and the row under the pointer (-2 position only, -1 no track).
    virtual void UpdateMapStatus(const std::wstring& position, int32_t rowIndex) = 0;
};

} // namespace Ostrolux

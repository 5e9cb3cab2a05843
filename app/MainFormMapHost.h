#pragma once

// The main window as the map view's host: the view model's rows and their change event, the
// filter's geographic bounds and UseMapExtents flag, the opening of tracks in Quorvane, the Map
// page's visibility and the status bar's map fields.

#include "mapview/MapHost.h"

namespace Ostrolux
{

class TMainForm;

class VMainFormMapHost final : public IMapHost
{
public:
    explicit VMainFormMapHost(TMainForm& form) : Form(form) {}

    const std::vector<VDBDataFile>& GetDataFiles() const override;
    VEventSubscription SubscribeDataFilesChanged(std::function<void()> handler) override;
    VEventSubscription SubscribeFilterChanged(std::function<void(int32_t property)> handler) override;
    bool GetUseMapExtents() const override;
    void SetGeographicBounds(double minLatitude, double maxLatitude, double minLongitude,
                             double maxLongitude) override;
    void OpenMapTracksInQuorvane(double minLatitude, double maxLatitude, double minLongitude,
                                 double maxLongitude) override;
    bool IsQuorvaneAvailable() const override;
    bool IsMapPageVisible() const override;
    void UpdateMapStatus(const std::wstring& position, int32_t rowIndex) override;

private:
    TMainForm& Form;
};

} // namespace Ostrolux

/*
 * Passes each map-host call straight on to the main window. The rows and filter come from the
 * form's view model, and status text goes to the form's UpdateMapStatus. Quorvane's availability
 * depends on whether its executable is found. The two Subscribe methods adapt view-model events to
 * the plain handlers the map expects.
 */
#include "app/MainFormMapHost.h"

#include "app/MainForm.h"
#include "app/QuorvaneLaunch.h"

#include <QTabWidget>

namespace Ostrolux
{

const std::vector<VDBDataFile>& VMainFormMapHost::GetDataFiles() const
{
    return Form.ViewModel.DataFiles;
}

VEventSubscription VMainFormMapHost::SubscribeDataFilesChanged(std::function<void()> handler)
{
    // The change detail is dropped, so the map's handler only learns that the rows changed.
    return Form.ViewModel.DataFilesChangedEvent.Subscribe([handler = std::move(handler)](VDataFilesChanged)
                                                          { handler(); });
}

VEventSubscription VMainFormMapHost::SubscribeFilterChanged(std::function<void(int32_t property)> handler)
{
    // The FilterProperty reaches the map as its integer value.
    return Form.ViewModel.Filter.PropertyChangedEvent.Subscribe(
        [handler = std::move(handler)](FilterProperty property) { handler(static_cast<int32_t>(property)); });
}

bool VMainFormMapHost::GetUseMapExtents() const
{
    return Form.ViewModel.Filter.UseMapExtents;
}

void VMainFormMapHost::SetGeographicBounds(double minLatitude, double maxLatitude, double minLongitude,
                                           double maxLongitude)
{
    Form.ViewModel.Filter.SetGeographicBounds(minLatitude, maxLatitude, minLongitude, maxLongitude);
}

void VMainFormMapHost::OpenMapTracksInQuorvane(double minLatitude, double maxLatitude, double minLongitude,
                                               double maxLongitude)
{
    Form.ViewModel.OpenMapTracksInQuorvane(minLatitude, maxLatitude, minLongitude, maxLongitude);
}

bool VMainFormMapHost::IsQuorvaneAvailable() const
{
    // Available when the executable search returns a non-empty path; the search runs again on
    // every call.
    return !FindQuorvaneExecutable().empty();
}

bool VMainFormMapHost::IsMapPageVisible() const
{
    // False while the tab widget is not yet built; otherwise true only if the Map page is current
    // and itself visible.
    return Form.pgctrlView != nullptr && Form.pgctrlView->currentWidget() == Form.tbMapView &&
           Form.tbMapView->isVisible();
}

void VMainFormMapHost::UpdateMapStatus(const std::wstring& position, int32_t rowIndex)
{
    Form.UpdateMapStatus(position, rowIndex);
}

} // namespace Ostrolux

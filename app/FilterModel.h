#pragma once

// The criteria by which the main window selects and orders the catalogued data files, with change
// notification. Every setter compares, stores and raises: a value equal to the stored one changes
// nothing and raises nothing; any other is stored and PropertyChangedEvent is raised with the
// property that changed, synchronously, before the setter returns. UI thread only, no lock.

#include "catalogue/OstroluxDb.h"
#include "foundation/threads/Event.h"
#include "foundation/time/DateTime.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Ostrolux
{

// What changed; All after Reset, when any field may have changed.
enum class FilterProperty : int32_t
{
    All = 0,
    Sort = 1,
    GeographicBounds = 2,
    UseMapExtents = 3,
    TimeRange = 4,
    DataTypes = 5,
    Keywords = 6,
    ShowUnavailableFiles = 7,
    Calibration = 8,
    PingCount = 9,
};

// Two values are equal when both are absent or both are present and numerically equal; a NaN
// equals nothing, itself included.
bool IsSameValue(const std::optional<double>& a, const std::optional<double>& b);
// All six fields equal (the values as IsSameValue compares them).
bool IsSameCalValue(const VCalValueSelection& a, const VCalValueSelection& b);
// The same length and member-wise equal entries at every position.
bool IsSameCalibrationSelection(const std::vector<VCalValueSelection>& a,
                                const std::vector<VCalValueSelection>& b);

class VFilterModel
{
public:
    VFilterModel() = default;
    VFilterModel(const VFilterModel&) = delete;
    VFilterModel& operator=(const VFilterModel&) = delete;

    void SetSortColumn(int32_t column);
    void SetSortDescending(bool descending);
    void SetShowUnavailableFiles(bool show);
    void SetUseMapExtents(bool use);
    // Each bound as given, not clamped.
    void SetMinLatitude(const std::optional<double>& value);
    void SetMaxLatitude(const std::optional<double>& value);
    void SetMinLongitude(const std::optional<double>& value);
    void SetMaxLongitude(const std::optional<double>& value);
    // Clamps the latitudes to [-90, 90] and the longitudes to [-180, 180], stores all four as
    // present values and raises GeographicBounds once, unless all four were present and equal to
    // the clamped values already.
    void SetGeographicBounds(double minLatitude, double maxLatitude, double minLongitude,
                             double maxLongitude);
    void SetStartTime(const VDateTime& time);
    void SetEndTime(const VDateTime& time);
    void SetDataTypeIds(const std::set<uint32_t>& ids);
    // The order counts; the comparison is exact and case-sensitive.
    void SetKeywords(const std::vector<std::wstring>& keywords);
    void SetCalibrationSelection(const std::vector<VCalValueSelection>& selection);
    void SetMinPingCount(const std::optional<uint32_t>& value);
    void SetMaxPingCount(const std::optional<uint32_t>& value);

    // Every field back to its default, but the calibration entries, which stay with Selected
    // cleared (the list of values belongs to the catalogue); then raises All once, whether or not
    // anything changed.
    void Reset();

    // The fields, public for reading. A writer uses the setters, or compares, stores and raises
    // PropertyChangedEvent itself.
    int32_t SortColumn = -1; // -1: none chosen
    bool SortDescending = false;
    std::set<uint32_t> DataTypeIds; // empty: no data-type criterion
    bool ShowUnavailableFiles = false;
    std::optional<double> MinLatitude;
    std::optional<double> MaxLatitude;
    std::optional<double> MinLongitude;
    std::optional<double> MaxLongitude;
    bool UseMapExtents = false; // the bounds follow the map; not part of the query
    std::vector<std::wstring> Keywords;
    std::vector<VCalValueSelection> CalibrationSelection;
    VDateTime StartTime; // invalid: open
    VDateTime EndTime;
    std::optional<uint32_t> MinPingCount;
    std::optional<uint32_t> MaxPingCount;
    VEventHandler<FilterProperty> PropertyChangedEvent;

private:
    void Raise(FilterProperty property) { PropertyChangedEvent.Raise(property); }
};

} // namespace Ostrolux

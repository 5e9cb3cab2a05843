/*
 * Implements the filter's setters on one pattern. The Store helper compares the new value with the
 * field, writes it only when it differs and reports whether it did; each setter then raises
 * PropertyChangedEvent with its property group. SetGeographicBounds clamps and stores four fields
 * and raises at most once. SetCalibrationSelection compares through IsSameCalibrationSelection
 * instead of Store. Reset writes the defaults directly and always raises All.
 */
#include "app/FilterModel.h"

#include <algorithm>
#include <utility>

namespace Ostrolux
{

namespace
{

// Compare, store, raise: the comparison is the type's own ==, which for optionals and vectors of
// them is IsSameValue's rule (a NaN equals nothing).
template <typename T> bool Store(T& field, const T& value)
{
    // Example: a stored 5 and a new 5 return false and raise nothing. A stored NaN against a new
    // NaN compares unequal, so the NaN is stored and the setter raises again.
    if (field == value)
        return false;
    field = value;
    return true;
}

// At or below the lower limit: the limit; otherwise the smaller of the value and the upper limit.
// A NaN stays NaN.
double Clamp(double value, double lower, double upper)
{
    if (value <= lower)
        return lower;
    // A NaN makes both comparisons false, so it falls through to the last branch and is returned
    // as it came.
    return value > upper ? upper : value;
}

} // namespace

bool IsSameValue(const std::optional<double>& a, const std::optional<double>& b)
{
    // When either side is absent, the two are equal only when both are absent, so an absent value
    // against a present 0.0 is unequal.
    if (!a || !b)
        return a.has_value() == b.has_value();
    // This is plain == on doubles, so NaN != NaN and -0.0 == 0.0.
    return *a == *b;
}

bool IsSameCalValue(const VCalValueSelection& a, const VCalValueSelection& b)
{
    return a.CalID == b.CalID && a.CalName == b.CalName && a.CalValueID == b.CalValueID &&
           IsSameValue(a.Value, b.Value) && a.FreqDataType == b.FreqDataType && a.Selected == b.Selected;
}

bool IsSameCalibrationSelection(const std::vector<VCalValueSelection>& a,
                                const std::vector<VCalValueSelection>& b)
{
    // The four-iterator std::equal returns false on different lengths, so a list that matches only
    // the first entries of a longer one is not the same.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), IsSameCalValue);
}

void VFilterModel::SetSortColumn(int32_t column)
{
    if (Store(SortColumn, column))
        Raise(FilterProperty::Sort);
}

void VFilterModel::SetSortDescending(bool descending)
{
    if (Store(SortDescending, descending))
        Raise(FilterProperty::Sort);
}

void VFilterModel::SetShowUnavailableFiles(bool show)
{
    if (Store(ShowUnavailableFiles, show))
        Raise(FilterProperty::ShowUnavailableFiles);
}

void VFilterModel::SetUseMapExtents(bool use)
{
    if (Store(UseMapExtents, use))
        Raise(FilterProperty::UseMapExtents);
}

void VFilterModel::SetMinLatitude(const std::optional<double>& value)
{
    if (Store(MinLatitude, value))
        Raise(FilterProperty::GeographicBounds);
}

void VFilterModel::SetMaxLatitude(const std::optional<double>& value)
{
    if (Store(MaxLatitude, value))
        Raise(FilterProperty::GeographicBounds);
}

void VFilterModel::SetMinLongitude(const std::optional<double>& value)
{
    if (Store(MinLongitude, value))
        Raise(FilterProperty::GeographicBounds);
}

void VFilterModel::SetMaxLongitude(const std::optional<double>& value)
{
    if (Store(MaxLongitude, value))
        Raise(FilterProperty::GeographicBounds);
}

void VFilterModel::SetGeographicBounds(double minLatitude, double maxLatitude, double minLongitude,
                                       double maxLongitude)
{
    // Every bound becomes a present value, so a bound that was absent before always counts as
    // changed and causes a raise.
    const std::optional<double> bounds[] = {Clamp(minLatitude, -90, 90), Clamp(maxLatitude, -90, 90),
                                            Clamp(minLongitude, -180, 180), Clamp(maxLongitude, -180, 180)};
    // Store every bound (no short cut), and raise once when any of them changed.
    bool changed = false;
    changed |= Store(MinLatitude, bounds[0]);
    changed |= Store(MaxLatitude, bounds[1]);
    changed |= Store(MinLongitude, bounds[2]);
    changed |= Store(MaxLongitude, bounds[3]);
    // There is one Raise for up to four changes, so listeners react once.
    if (changed)
        Raise(FilterProperty::GeographicBounds);
}

void VFilterModel::SetStartTime(const VDateTime& time)
{
    if (Store(StartTime, time))
        Raise(FilterProperty::TimeRange);
}

void VFilterModel::SetEndTime(const VDateTime& time)
{
    if (Store(EndTime, time))
        Raise(FilterProperty::TimeRange);
}

void VFilterModel::SetDataTypeIds(const std::set<uint32_t>& ids)
{
    if (Store(DataTypeIds, ids))
        Raise(FilterProperty::DataTypes);
}

void VFilterModel::SetKeywords(const std::vector<std::wstring>& keywords)
{
    if (Store(Keywords, keywords))
        Raise(FilterProperty::Keywords);
}

void VFilterModel::SetCalibrationSelection(const std::vector<VCalValueSelection>& selection)
{
    // Entries are compared with IsSameCalValue, so an entry whose Value is NaN makes the lists
    // differ, and the selection is stored and raised again.
    if (IsSameCalibrationSelection(CalibrationSelection, selection))
        return;
    CalibrationSelection = selection;
    Raise(FilterProperty::Calibration);
}

void VFilterModel::SetMinPingCount(const std::optional<uint32_t>& value)
{
    if (Store(MinPingCount, value))
        Raise(FilterProperty::PingCount);
}

void VFilterModel::SetMaxPingCount(const std::optional<uint32_t>& value)
{
    if (Store(MaxPingCount, value))
        Raise(FilterProperty::PingCount);
}

void VFilterModel::Reset()
{
    // The fields are written directly, not through the setters, so no raise happens for a single
    // property before the one All.
    SortColumn = -1;
    SortDescending = false;
    MinLatitude.reset();
    MaxLatitude.reset();
    MinLongitude.reset();
    MaxLongitude.reset();
    UseMapExtents = false;
    StartTime = VDateTime::Invalid();
    EndTime = VDateTime::Invalid();
    DataTypeIds.clear();
    Keywords.clear();
    ShowUnavailableFiles = false;
    MinPingCount.reset();
    MaxPingCount.reset();
    for (VCalValueSelection& entry : CalibrationSelection)
        entry.Selected = false;
    // The raise is unconditional because Reset bypasses Store and keeps no record of what changed.
    Raise(FilterProperty::All);
}

} // namespace Ostrolux

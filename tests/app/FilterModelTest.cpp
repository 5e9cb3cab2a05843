/*
 * Tests the filter model's change notification, which the fixture records by subscribing to
 * PropertyChangedEvent when it is built; Take clears the record, runs one call and returns only
 * what that call raised. Each setter raises its property once, and raises nothing when the new
 * value equals the stored one. SetGeographicBounds clamps latitude to ±90 and longitude to ±180
 * and raises once for all four bounds. Reset raises a single All and keeps the calibration
 * entries, each unselected. Keyword order and case count while data-type order does not, every
 * field of every calibration entry is compared, and a NaN never equals itself, so setting one
 * always raises.
 */
#include "app/FilterModel.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

VCalValueSelection Entry(int64_t id, std::optional<double> value, bool selected = false)
{
    VCalValueSelection entry;
    entry.CalID = 1;
    entry.CalName = L"Frequency";
    entry.CalValueID = id;
    entry.Value = value;
    entry.FreqDataType = 2;
    entry.Selected = selected;
    return entry;
}

// A filter whose raised properties are recorded.
class FilterModelTest : public ::testing::Test
{
public:
    FilterModelTest()
    {
        Filter.PropertyChangedEvent.Subscribe([this](const FilterProperty& property)
                                              { Raised.push_back(property); });
    }

    // What the call raised.
    std::vector<FilterProperty> Take(const std::function<void(VFilterModel&)>& call)
    {
        Raised.clear();
        call(Filter);
        return Raised;
    }

    VFilterModel Filter;
    std::vector<FilterProperty> Raised;
};

using P = FilterProperty;

TEST_F(FilterModelTest, EachSetterRaisesItsPropertyOnceAndNothingForTheValueItHolds)
{
    // Ticked or not, this time differs from the unset default, so the first call is always a
    // change.
    const VDateTime time(2024, 5, 1, 12, 0, 0, 0);
    struct VCase
    {
        const char* Name;
        std::function<void(VFilterModel&)> Set;
        FilterProperty Property;
    };
    // Column and direction share Sort, and each of the four single bounds raises GeographicBounds.
    const VCase cases[] = {
        {"sort column", [](VFilterModel& f) { f.SetSortColumn(3); }, P::Sort},
        {"sort direction", [](VFilterModel& f) { f.SetSortDescending(true); }, P::Sort},
        {"unavailable files", [](VFilterModel& f) { f.SetShowUnavailableFiles(true); },
         P::ShowUnavailableFiles},
        {"map extents", [](VFilterModel& f) { f.SetUseMapExtents(true); }, P::UseMapExtents},
        {"min latitude", [](VFilterModel& f) { f.SetMinLatitude(-10.5); }, P::GeographicBounds},
        {"max latitude", [](VFilterModel& f) { f.SetMaxLatitude(0.0); }, P::GeographicBounds},
        {"min longitude", [](VFilterModel& f) { f.SetMinLongitude(170.0); }, P::GeographicBounds},
        {"max longitude", [](VFilterModel& f) { f.SetMaxLongitude(-1.0); }, P::GeographicBounds},
        {"start time", [&](VFilterModel& f) { f.SetStartTime(time); }, P::TimeRange},
        {"end time", [&](VFilterModel& f) { f.SetEndTime(time); }, P::TimeRange},
        {"data types",
         [](VFilterModel& f) {
             f.SetDataTypeIds({0x01000000, 0x02000000});
         },
         P::DataTypes},
        {"keywords",
         [](VFilterModel& f) {
             f.SetKeywords({L"survey", L"2024"});
         },
         P::Keywords},
        {"calibration", [](VFilterModel& f) { f.SetCalibrationSelection({Entry(1, 38.0)}); }, P::Calibration},
        {"min pings", [](VFilterModel& f) { f.SetMinPingCount(0u); }, P::PingCount},
        {"max pings", [](VFilterModel& f) { f.SetMaxPingCount(4294967295u); }, P::PingCount},
    };
    // A fresh filter for each case, so that no earlier case has already stored the value.
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        VFilterModel filter;
        std::vector<FilterProperty> raised;
        filter.PropertyChangedEvent.Subscribe([&](const FilterProperty& p) { raised.push_back(p); });
        c.Set(filter);
        EXPECT_EQ(raised, std::vector<FilterProperty>{c.Property});
        // The same value a second time must leave the record at one entry.
        c.Set(filter);
        EXPECT_EQ(raised, std::vector<FilterProperty>{c.Property}) << "the same value raised again";
    }
}

TEST_F(FilterModelTest, ABoundIsStoredAsGivenAndAnEmptyBoundDiffersFromAnyValue)
{
    EXPECT_EQ(Take([](VFilterModel& f) { f.SetMinLatitude(120.0); }), std::vector<P>{P::GeographicBounds});
    // Single setters store a latitude of 120 as it is, unlike SetGeographicBounds, which clamps.
    EXPECT_EQ(Filter.MinLatitude, 120.0); // no clamping here
    // Value to empty raises; empty to empty does not.
    EXPECT_EQ(Take([](VFilterModel& f) { f.SetMinLatitude(std::nullopt); }),
              std::vector<P>{P::GeographicBounds});
    EXPECT_EQ(Take([](VFilterModel& f) { f.SetMinLatitude(std::nullopt); }), std::vector<P>{});
    // A NaN never equals the stored NaN.
    EXPECT_EQ(Take([](VFilterModel& f) { f.SetMaxLongitude(NaN); }), std::vector<P>{P::GeographicBounds});
    // The second NaN raises as well, so re-setting a NaN bound starts a new change every time.
    EXPECT_EQ(Take([](VFilterModel& f) { f.SetMaxLongitude(NaN); }), std::vector<P>{P::GeographicBounds});
}

TEST_F(FilterModelTest, SetGeographicBoundsClampsStoresAllFourAndRaisesOnce)
{
    struct VCase
    {
        double MinLat, MaxLat, MinLon, MaxLon;
        double ExpectMinLat, ExpectMaxLat, ExpectMinLon, ExpectMaxLon;
    };
    // Case one clamps every bound, case two sits exactly on the limits, case three keeps a minimum
    // above its maximum, and case four clamps all four the other way round, e.g. 200 becomes 90
    // and -400 becomes -180.
    const VCase cases[] = {
        {-100, 95, -200, 200, -90, 90, -180, 180},
        {-90, 90, -180, 180, -90, 90, -180, 180},
        {10.25, -20, 179.5, -179.5, 10.25, -20, 179.5, -179.5}, // not reordered
        {200, -200, 400, -400, 90, -90, 180, -180},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.MinLat);
        VFilterModel filter;
        int raised = 0;
        // Every raise must be GeographicBounds; the count shows that a change of all four bounds
        // raises just once.
        filter.PropertyChangedEvent.Subscribe(
            [&](const FilterProperty& p)
            {
                EXPECT_EQ(p, P::GeographicBounds);
                ++raised;
            });
        filter.SetGeographicBounds(c.MinLat, c.MaxLat, c.MinLon, c.MaxLon);
        EXPECT_EQ(raised, 1);
        EXPECT_EQ(filter.MinLatitude, c.ExpectMinLat);
        EXPECT_EQ(filter.MaxLatitude, c.ExpectMaxLat);
        EXPECT_EQ(filter.MinLongitude, c.ExpectMinLon);
        EXPECT_EQ(filter.MaxLongitude, c.ExpectMaxLon);

        // The same out-of-range input raises nothing, so the comparison uses the clamped values:
        // in case one, -100 clamps to -90, which is already stored.
        filter.SetGeographicBounds(c.MinLat, c.MaxLat, c.MinLon, c.MaxLon);
        EXPECT_EQ(raised, 1) << "the same bounds again";
        // One bound emptied: the same call sets it again, with one raise.
        filter.SetMaxLongitude(std::nullopt);
        raised = 0;
        // Three bounds equal and one different still gives a single raise, not one for each bound.
        filter.SetGeographicBounds(c.MinLat, c.MaxLat, c.MinLon, c.MaxLon);
        EXPECT_EQ(raised, 1);
        EXPECT_EQ(filter.MaxLongitude, c.ExpectMaxLon);
    }

    // A NaN bound never counts as equal: every call raises.
    EXPECT_EQ(Take([](VFilterModel& f) { f.SetGeographicBounds(NaN, 1, 2, 3); }),
              std::vector<P>{P::GeographicBounds});
    EXPECT_EQ(Take([](VFilterModel& f) { f.SetGeographicBounds(NaN, 1, 2, 3); }),
              std::vector<P>{P::GeographicBounds});
    // The NaN is stored and kept, not clamped.
    EXPECT_TRUE(std::isnan(*Filter.MinLatitude));
}

TEST_F(FilterModelTest, ResetRestoresEveryDefaultKeepsTheCalibrationEntriesAndRaisesAllOnce)
{
    // At the defaults it still raises once.
    EXPECT_EQ(Take([](VFilterModel& f) { f.Reset(); }), std::vector<P>{P::All});

    // Every property is moved away from its default before the reset.
    Filter.SetSortColumn(4);
    Filter.SetSortDescending(true);
    Filter.SetGeographicBounds(1, 2, 3, 4);
    Filter.SetUseMapExtents(true);
    Filter.SetStartTime(VDateTime(2020, 1, 1));
    Filter.SetEndTime(VDateTime(2021, 1, 1));
    Filter.SetDataTypeIds({7});
    Filter.SetKeywords({L"a"});
    Filter.SetShowUnavailableFiles(true);
    Filter.SetMinPingCount(1u);
    Filter.SetMaxPingCount(2u);
    Filter.SetCalibrationSelection(
        {Entry(5, 38.0, true), Entry(6, std::nullopt, false), Entry(7, 120.0, true)});

    // One All event, not one per property that changed.
    EXPECT_EQ(Take([](VFilterModel& f) { f.Reset(); }), std::vector<P>{P::All});
    EXPECT_EQ(Filter.SortColumn, -1);
    EXPECT_FALSE(Filter.SortDescending);
    EXPECT_FALSE(Filter.MinLatitude || Filter.MaxLatitude || Filter.MinLongitude || Filter.MaxLongitude);
    EXPECT_FALSE(Filter.UseMapExtents);
    EXPECT_FALSE(Filter.StartTime.IsValid());
    EXPECT_FALSE(Filter.EndTime.IsValid());
    EXPECT_TRUE(Filter.DataTypeIds.empty());
    EXPECT_TRUE(Filter.Keywords.empty());
    EXPECT_FALSE(Filter.ShowUnavailableFiles);
    EXPECT_FALSE(Filter.MinPingCount || Filter.MaxPingCount);
    // The same three entries with Selected false: Reset keeps the list and clears only the
    // selection.
    EXPECT_TRUE(IsSameCalibrationSelection(Filter.CalibrationSelection,
                                           {Entry(5, 38.0), Entry(6, std::nullopt), Entry(7, 120.0)}));
}

TEST_F(FilterModelTest, KeywordOrderCountsDataTypeOrderDoesNot)
{
    Filter.SetKeywords({L"north", L"south"});
    Filter.SetDataTypeIds({3, 1, 2});
    EXPECT_EQ(Take(
                  [](VFilterModel& f) {
                      // Same keywords in another order is a change.
                      f.SetKeywords({L"south", L"north"});
                  }),
              std::vector<P>{P::Keywords});
    EXPECT_EQ(Take(
                  [](VFilterModel& f) {
                      // Case counts: "South" differs from "south".
                      f.SetKeywords({L"South", L"north"});
                  }),
              std::vector<P>{P::Keywords});
    // Same ids in another order is no change; a strict subset raises DataTypes.
    EXPECT_EQ(Take([](VFilterModel& f) { f.SetDataTypeIds({2, 3, 1}); }), std::vector<P>{});
    EXPECT_EQ(Take([](VFilterModel& f) { f.SetDataTypeIds({2, 3}); }), std::vector<P>{P::DataTypes});
}

TEST_F(FilterModelTest, CalibrationSelectionComparesEveryFieldOfEveryEntry)
{
    const std::vector<VCalValueSelection> base = {Entry(1, 38.0), Entry(2, std::nullopt), Entry(3, 200.0)};
    Filter.SetCalibrationSelection(base);

    struct VCase
    {
        const char* Name;
        std::function<void(std::vector<VCalValueSelection>&)> Change;
        bool Raises;
    };
    const VCase cases[] = {
        {"equal copy", [](auto&) {}, false},
        {"one Selected flag", [](auto& s) { s[1].Selected = true; }, true},
        {"a value", [](auto& s) { s[0].Value = 38.5; }, true},
        {"a value now empty", [](auto& s) { s[0].Value.reset(); }, true},
        {"an empty value now set", [](auto& s) { s[1].Value = 0.0; }, true},
        {"the value id", [](auto& s) { s[2].CalValueID = 9; }, true},
        {"the setting", [](auto& s) { s[2].CalID = 3; }, true},
        {"the name", [](auto& s) { s[2].CalName = L"frequency"; }, true},
        {"the frequency type", [](auto& s) { s[2].FreqDataType = 1; }, true},
        {"the order", [](auto& s) { std::swap(s[0], s[2]); }, true},
        {"one entry fewer", [](auto& s) { s.pop_back(); }, true},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // Each case changes one thing in a copy of the base and expects one raise, or none for the
        // equal copy.
        std::vector<VCalValueSelection> changed = base;
        c.Change(changed);
        EXPECT_EQ(Take([&](VFilterModel& f) { f.SetCalibrationSelection(changed); }).size(),
                  c.Raises ? 1u : 0u);
        // Restoring the base raises too, but Take records only the call made inside it.
        Filter.SetCalibrationSelection(base);
    }

    // An entry whose value is NaN never equals itself, so such a list always raises.
    const std::vector<VCalValueSelection> withNaN = {Entry(1, NaN)};
    // Stored once, the NaN entry still makes the identical list raise again.
    Filter.SetCalibrationSelection(withNaN);
    EXPECT_EQ(Take([&](VFilterModel& f) { f.SetCalibrationSelection(withNaN); }),
              std::vector<P>{P::Calibration});
}

} // namespace

} // namespace Ostrolux

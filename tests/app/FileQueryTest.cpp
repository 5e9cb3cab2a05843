// The file query of the main view model: the query built from the filter, the result taken on the
// UI thread, its empty-list texts, and failures.
#include "app/MainFormViewModel.h"
#include "foundation/text/Encoding.h"
#include "tests/app/ViewModelFixture.h"
#include "tests/support/LogCapture.h"

#include <cmath>
#include <functional>
#include <latch>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

using Ostrolux::Test::VTestFileBuilder;

// Prints an optional bound with std::to_string, or "-" when it is empty, so 45.5 becomes
// "45.500000"; that is the form the expected filter texts use.
std::string Bound(const auto& value)
{
    return value ? std::to_string(*value) : std::string("-");
}

// An invalid time prints as "-", so a one-sided range shows which end is open; a valid time goes
// through its own ToString and is converted to UTF-8.
std::string Time(const VDateTime& time)
{
    return time.IsValid() ? WideToUtf8(time.ToString()) : std::string("-");
}

// "<kind> <payload>", the payload as the catalogue receives it.
std::string Describe(const VDataFileFilter& filter)
{
    // The kind is the variant's index, so the expected strings are tied to the order of
    // VDataFileFilter's alternatives: reordering them changes every expected text.
    std::string text = std::to_string(filter.index());
    // Each part is appended after a space, so an alternative with no payload, such as an empty id
    // list, yields the index alone.
    const auto add = [&text](const std::string& part) { text += " " + part; };
    switch (filter.index())
    {
    case 0:
        add(Bound(std::get<0>(filter).Min));
        add(Bound(std::get<0>(filter).Max));
        break;
    case 1:
        add(Bound(std::get<1>(filter).Min));
        add(Bound(std::get<1>(filter).Max));
        break;
    case 2:
        add(Time(std::get<2>(filter).From));
        add(Time(std::get<2>(filter).To));
        break;
    case 3:
        // Ids are printed in the order the query holds them, which lets the test check that they
        // come out ascending.
        for (int64_t id : std::get<3>(filter).Ids)
            add(std::to_string(id));
        break;
    case 4:
        for (const std::wstring& keyword : std::get<4>(filter).Values)
            add(WideToUtf8(keyword));
        break;
    case 5:
        add(std::get<5>(filter).IsAvailable ? "true" : "false");
        break;
    case 6:
        for (const VCalValueSelection& entry : std::get<6>(filter).Selections)
            add(std::to_string(entry.CalValueID) + (entry.Selected ? ":on" : ":off"));
        break;
    case 7:
        // The test reaches this kind only through SetMaxPingCount: 500u alone yields "7 - 500".
        add(Bound(std::get<7>(filter).Min));
        add(Bound(std::get<7>(filter).Max));
        break;
    }
    return text;
}

// The filters are described in order, so comparing the vectors checks both their contents and
// their order.
std::vector<std::string> Describe(const VDataFileQuery& query)
{
    std::vector<std::string> texts;
    for (const VDataFileFilter& filter : query.Filters)
        texts.push_back(Describe(filter));
    return texts;
}

// Only the value id and Selected vary between entries, and these are the only two fields that
// Describe prints.
VCalValueSelection CalEntry(int64_t id, bool selected)
{
    VCalValueSelection entry;
    entry.CalID = 1;
    entry.CalName = L"Frequency";
    entry.CalValueID = id;
    entry.Value = 38.0;
    entry.Selected = selected;
    return entry;
}

// Adds a StoreFile overload that takes plain numbers, for tests that care only about the
// calibration values of a stored file.
class FileQueryTest : public Ostrolux::Test::VViewModelFixture
{
public:
    // A stored file with frequencies of these values.
    void StoreFile(const VDBLocation& location, const std::wstring& name, const std::vector<double>& values)
    {
        std::vector<VCalValue> frequencies;
        for (double value : values)
            frequencies.emplace_back(1, true, value, 2, -1);
        VViewModelFixture::StoreFile(location, name, frequencies);
    }
};

TEST_F(FileQueryTest, TheQueryHoldsTheFilterConditionsInTheirOrder)
{
    const VDateTime start(2024, 5, 1, 12, 30, 0, 0);
    struct VCase
    {
        const char* Name;
        std::function<void(TMainFormViewModel&)> Set;
        std::vector<std::string> Filters;
    };
    // Defaults yield the single filter "5 true". Showing unavailable files removes it, leaving an
    // empty list, and map extents alone add nothing to the query.
    const VCase cases[] = {
        {"defaults", [](TMainFormViewModel&) {}, {"5 true"}},
        {"unavailable files shown",
         [](TMainFormViewModel& m) { m.Filter.SetShowUnavailableFiles(true); },
         {}},
        {"only the maximum latitude",
         [](TMainFormViewModel& m) { m.Filter.SetMaxLatitude(45.5); },
         {"5 true", "0 - 45.500000"}},
        {"only the minimum longitude",
         [](TMainFormViewModel& m) { m.Filter.SetMinLongitude(-10.0); },
         {"5 true", "1 -10.000000 -"}},
        {"a valid start, an invalid end",
         [&](TMainFormViewModel& m) { m.Filter.SetStartTime(start); },
         {"5 true", "2 2024-05-01 12:30:00.000 -"}},
        {"data types in ascending order",
         [](TMainFormViewModel& m) {
             // Given out of order, the ids are expected in ascending numeric order.
             m.Filter.SetDataTypeIds({0xB0000000, 0x30000000, 0x01000000});
         },
         {"5 true", "3 16777216 805306368 2952790016"}},
        {"a calibration list with nothing selected",
         [](TMainFormViewModel& m) {
             // With nothing selected the calibration filter is still sent, in the given order 4
             // then 2.
             m.Filter.SetCalibrationSelection({CalEntry(4, false), CalEntry(2, false)});
         },
         {"5 true", "6 4:off 2:off"}},
        {"the map extents alone", [](TMainFormViewModel& m) { m.Filter.SetUseMapExtents(true); }, {"5 true"}},
        {"every condition",
         [&](TMainFormViewModel& m)
         {
             // The setters run from the last kind to the first, yet the expected list puts 5 first
             // and the rest by ascending kind, so the order of the calls does not matter.
             m.Filter.SetMaxPingCount(500u);
             m.Filter.SetCalibrationSelection({CalEntry(7, true)});
             m.Filter.SetKeywords({L"north", L"east"});
             m.Filter.SetDataTypeIds({0x02000000});
             m.Filter.SetEndTime(start);
             // The expected "0 -90.000000 10.000000" shows that the -100 latitude is clamped.
             m.Filter.SetGeographicBounds(-100, 10, 20, 30);
             m.Filter.SetShowUnavailableFiles(false);
         },
         {"5 true", "0 -90.000000 10.000000", "1 20.000000 30.000000", "2 - 2024-05-01 12:30:00.000",
          "3 33554432", "4 north east", "6 7:on", "7 - 500"}},
    };
    // Each case builds a fresh model, so values set by earlier cases do not carry over.
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TMainFormViewModel model(Db, Crawler);
        c.Set(model);
        const VDataFileQuery query = model.BuildDataFileQuery();
        EXPECT_EQ(Describe(query), c.Filters);
        // Whatever the filter, paging starts at 0 with the default limit of 1000, and no sort
        // column (-1) ascending.
        EXPECT_EQ(query.Offset, 0);
        EXPECT_EQ(query.Limit, 1000);
        EXPECT_EQ(query.SortColumn, -1);
        EXPECT_FALSE(query.SortDescending);
    }

    Model->Filter.SetSortColumn(3);
    Model->Filter.SetSortDescending(true);
    // AllRecords becomes the largest int64_t as the limit, rather than a separate flag in the
    // query.
    Model->SetNumberOfRecords(TMainFormViewModel::AllRecords);
    const VDataFileQuery query = Model->BuildDataFileQuery();
    EXPECT_EQ(query.Limit, 9223372036854775807);
    EXPECT_EQ(query.SortColumn, 3);
    EXPECT_TRUE(query.SortDescending);
    // Building changes nothing and queries nothing.
    EXPECT_EQ(Model->NumberOfRecords, TMainFormViewModel::AllRecords);
    // A zero count of catalogue calls shows that BuildDataFileQuery itself runs no query.
    EXPECT_EQ(Db->CallCount("QueryDataFiles"), 0);
}

TEST_F(FileQueryTest, TheEmptyListTextFollowsTheReasonAndWhetherAScanRuns)
{
    Model->Initialize(nullptr);
    // Refresh starts a query and Settle lets its result be taken on the UI thread before the
    // reason and text are read.
    const auto query = [this]
    {
        Model->Refresh();
        Settle();
        return std::make_pair(Model->EmptyReason, Model->EmptyListText);
    };
    using VAnswer = std::pair<uint32_t, std::wstring>;

    // With no location at all the reason is 1.
    EXPECT_EQ(query(), (VAnswer{1, L"No files to display, please add one or more locations."}));

    // A location now exists but nothing from it has been catalogued yet, so the reason becomes 2.
    LocationWithFile("one", "hold.tst", VTestFileBuilder().Wait().Pings(3).Bytes());
    EXPECT_EQ(query(), (VAnswer{2, L"No supported files were found under scanned locations."}));

    // The number of finished scans is taken before the scan starts, so FinishScan can wait for
    // exactly this one to end.
    const int ends = ScanEnds;
    Model->ScanAll();
    // While the scan is held the reason stays 2 and only the text changes, so the text depends on
    // the reason and also on whether a scan runs.
    WaitUntilHeld();
    EXPECT_EQ(query(),
              (VAnswer{2, L"No files to display, please wait while Ostrolux searches your locations. You "
                          L"can update results displayed here during a scan using the Refresh button."}));

    // Release lets the held scan go on; once its file is catalogued, the list has one row, with
    // reason 0 and an empty text.
    Release = true;
    FinishScan(ends);
    EXPECT_EQ(Model->EmptyReason, 0u);
    EXPECT_EQ(Model->EmptyListText, L"");
    ASSERT_EQ(Model->DataFiles.size(), 1u);
    EXPECT_EQ(Model->TotalCount, 1);

    // Only Settle follows, because setting the keywords starts a query by itself; a keyword that
    // matches nothing gives reason 3.
    Model->Filter.SetKeywords({L"no such file"});
    Settle();
    EXPECT_EQ(Model->EmptyReason, 3u);
    EXPECT_EQ(Model->EmptyListText,
              L"No matching files found. This can occur if your search filter selections "
              L"are too restrictive or not valid.");
    EXPECT_TRUE(Model->DataFiles.empty());
    EXPECT_EQ(Model->TotalCount, 0);
}

TEST_F(FileQueryTest, EveryRowsCalibrationValuesComeInAscendingOrder)
{
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    const VDBLocation location = AddLocation("one");
    // Enough values that a sort which mishandled NaN would run past the row's values.
    std::vector<double> many;
    // Forty values with a NaN at every seventh index (0, 7, 14 and so on, six in all); the others
    // lie in -20..20, e.g. i = 2 gives 74 % 41 - 20 = 13.
    for (int i = 0; i < 40; ++i)
        many.push_back(i % 7 == 0 ? NaN : static_cast<double>((i * 37) % 41) - 20.0);
    // The duplicate 38 must survive the sort, and -1 and 200 are the expected first and last
    // values.
    StoreFile(location, L"a.tst", {200, 38, 120, 38, -1});
    StoreFile(location, L"b.tst", many);
    Model->Initialize(nullptr);
    Model->Refresh();
    Settle();

    ASSERT_EQ(Model->DataFiles.size(), 2u);
    for (const VDBDataFile& row : Model->DataFiles)
    {
        SCOPED_TRACE(WideToUtf8(row.FileName));
        std::vector<double> values;
        for (const VCalValue& value : row.Calibrations)
            values.push_back(value.Value);
        // The numbers ascend, and a NaN comes after all of them.
        const auto firstNaN =
            std::find_if(values.begin(), values.end(), [](double v) { return std::isnan(v); });
        EXPECT_TRUE(std::is_sorted(values.begin(), firstNaN));
        EXPECT_TRUE(std::all_of(firstNaN, values.end(), [](double v) { return std::isnan(v); }));
        // The sizes show that the sort neither drops nor adds values, duplicates and NaNs
        // included.
        EXPECT_EQ(values.size(), row.FileName == L"a.tst" ? 5u : 40u);
    }
    // No sort column is set, so the rows' order is not fixed, and the row is picked by its name.
    const VDBDataFile& a =
        Model->DataFiles[0].FileName == L"a.tst" ? Model->DataFiles[0] : Model->DataFiles[1];
    EXPECT_EQ(a.Calibrations.front().Value, -1);
    EXPECT_EQ(a.Calibrations.back().Value, 200);
}

TEST_F(FileQueryTest, AFailedQueryKeepsTheRowsEndsTheBusyStateAndLogsOneLine)
{
    struct VCase
    {
        const char* Name;
        std::function<void()> Throw;
        std::string Logged;
    };
    // A DbError, any other standard exception and a non-standard throw each produce the line
    // shown; the non-ASCII bytes of the second message reach the log unchanged.
    const VCase cases[] = {
        {"catalogue error", [] { throw DbError("disk I/O error"); },
         "Datafiles query failed: disk I/O error"},
        {"other standard exception", [] { throw std::runtime_error("out of r\xC3\xA4ume"); },
         "Datafiles query failed: out of r\xC3\xA4ume"},
        {"no standard exception", [] { throw 42; }, "Datafiles query failed: Unkown exception."},
    };
    // A row is listed first, so that each failing refresh can be shown to leave it in place.
    const VDBLocation location = AddLocation("one");
    StoreFile(location, L"kept.tst", {38});
    Model->Initialize(nullptr);
    Model->Refresh();
    Settle();
    ASSERT_EQ(Model->DataFiles.size(), 1u);

    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Ostrolux::Test::VLogCapture log;
        // Only QueryDataFiles throws, so any other catalogue call that Refresh makes still goes
        // through.
        SetDbHook(
            [&c](std::string_view call)
            {
                if (call == "QueryDataFiles")
                    c.Throw();
            });
        // Clearing the events leaves only this refresh's events to compare.
        Events.clear();
        Model->Refresh();
        Settle();
        // Only the busy pair is raised, with no "cleared" or "updated", so the old rows and their
        // count stay.
        EXPECT_EQ(Events, (std::vector<std::string>{"busy on", "busy off"}));
        EXPECT_FALSE(Model->IsQueryRunning);
        ASSERT_EQ(Model->DataFiles.size(), 1u);
        EXPECT_EQ(Model->DataFiles[0].FileName, L"kept.tst");
        EXPECT_EQ(Model->TotalCount, 1);
        // The message must be followed by a newline, and the failure must be logged exactly once
        // per refresh.
        const std::string text = log.Finish();
        EXPECT_EQ(Ostrolux::Test::CountOccurrences(text, "Datafiles query failed"), 1u) << text;
        EXPECT_NE(text.find(c.Logged + "\n"), std::string::npos) << text;
    }
}

TEST_F(FileQueryTest, ResetFilterDropsTheRunningQueryClearsTheListAndQueriesTheDefaults)
{
    const VDBLocation location = AddLocation("one");
    StoreFile(location, L"a.tst", {38});
    Model->Initialize(nullptr);
    Model->Filter.SetKeywords({L"no such file"});
    Settle();
    ASSERT_EQ(Model->EmptyReason, 3u);

    // The next query waits in the catalogue until the reset has happened.
    std::latch entered(1), release(1);
    // The flag lives behind a shared_ptr, so every copy of the hook shares it; exchange(false)
    // returns true just once, so only the first QueryDataFiles blocks and the reset's own query
    // passes.
    SetDbHook(
        [&, first = std::make_shared<std::atomic<bool>>(true)](std::string_view call)
        {
            if (call == "QueryDataFiles" && first->exchange(false))
            {
                // Signals the test that the query is inside the catalogue, then holds that worker
                // thread until released.
                entered.count_down();
                release.wait();
            }
        });
    Model->Filter.SetDataTypeIds({Ostrolux::Test::TestType});
    // Waiting here makes sure the reset happens while a query is running.
    entered.wait();
    Events.clear();
    // ResetFilter raises its events before it returns: busy off for the dropped query, the list
    // cleared, then busy on for the query of the defaults.
    Model->ResetFilter();
    EXPECT_EQ(Events, (std::vector<std::string>{"busy off", "cleared", "busy on"}));
    EXPECT_TRUE(Model->DataFiles.empty());
    EXPECT_EQ(Model->TotalCount, 0);
    EXPECT_TRUE(Model->Filter.Keywords.empty());

    // The stale query still carries the unmatched keyword, so if its empty result were taken the
    // reason would be 3 rather than 0.
    release.count_down();
    Settle();
    // Only the query of the default filter delivered.
    EXPECT_EQ(Events, (std::vector<std::string>{"busy off", "cleared", "busy on", "updated", "busy off"}));
    EXPECT_EQ(Model->EmptyReason, 0u);
    ASSERT_EQ(Model->DataFiles.size(), 1u);
}

} // namespace

} // namespace Ostrolux

// The main view model: its workers, its reactions to scans and to the catalogue, the scan commands
// and their questions, closing, and the calibration selection.
#include "app/MainFormViewModel.h"

#include "tests/app/ViewModelFixture.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/LogCapture.h"
#include "tests/support/app/TestApplicationContext.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

using Ostrolux::Test::VTestFileBuilder;
using VNote = VScanStatusNotification;

// The exact mark-up the view model must show when ScanAll is called during a running scan; it is
// compared whole with the recorded box, so any change of wording in the view model must be made
// here too.
const wchar_t NewScanQuestion[] =
    L"Please note that starting a scan will cancel the current scan. [br/]Are you sure "
    L"you want to proceed with a new scan of all locations?";
// The exact mark-up CanClose must show while a scan runs, compared whole with the recorded box.
const wchar_t CloseQuestion[] =
    L"Closing Ostrolux will cancel the current scan. [br/]Are you sure you want to close Ostrolux?";

// Adds to the view-model fixture a way to stall one catalogue call, so a test can act while a
// query or request is known to be in flight.
class MainFormViewModelTest : public Ostrolux::Test::VViewModelFixture
{
public:
    // Holds the first call of that name in the catalogue until the returned latch is counted down;
    // Entered is counted down when the call has arrived.
    std::shared_ptr<std::latch> HoldFirst(std::string_view name)
    {
        // A latch of one: a single count_down from the test frees the held call; if the test never
        // counts it down, the held thread waits forever.
        auto release = std::make_shared<std::latch>(1);
        SetDbHook(
            [this, name = std::string(name), release,
             first = std::make_shared<std::atomic<bool>>(true)](std::string_view call)
            {
                if (call == name && first->exchange(false))
                {
                    // Entered is counted down before blocking, so the test's Entered.wait()
                    // returns while the call is parked inside the catalogue and the running flags
                    // are still set.
                    Entered.count_down();
                    // Blocks the thread that made the catalogue call; this only works because that
                    // call is made off the test thread, which has already returned from Refresh or
                    // SetKeywords when it reaches Entered.wait().
                    release->wait();
                }
            });
        return release;
    }

    // Counted down once when the held call arrives, by HoldFirst's hook or by a test's own hook.
    std::latch Entered{1};
};

// Builds one calibration-value row of the filter's selection from its parts, so the summary test
// can lay out its selection as a table.
VCalValueSelection Selection(int32_t calId, const std::wstring& name, int64_t id, std::optional<double> value,
                             int32_t frequencyType, bool selected)
{
    VCalValueSelection entry;
    entry.CalID = calId;
    entry.CalName = name;
    entry.CalValueID = id;
    entry.Value = value;
    entry.FreqDataType = frequencyType;
    entry.Selected = selected;
    return entry;
}

// A catalogue that holds more files than 32 bits count.
class VManyFilesDb : public Ostrolux::Test::VSpyDb
{
public:
    using VSpyDb::VSpyDb;
    // 5,000,000,123 is above 2^32 (4,294,967,296); squeezed into 32 unsigned bits it would read
    // 705,032,827, so any narrowing shows in the status text.
    int64_t CountDataFiles() override { return 5'000'000'123; }
};

TEST(MainFormViewModel, TheDefaultConstructorSharesTheApplicationsCatalogueAndCrawler)
{
    // Without an application context the default constructor throws; ErrorOf turns the thrown
    // exception into its message.
    EXPECT_EQ(Ostrolux::Test::ErrorOf([] { TMainFormViewModel model; }), "Ostrolux app not available.");
    Ostrolux::Test::VTestApplicationContext app;
    TMainFormViewModel model;
    // Pointer comparison: the model holds the application's own objects, not copies.
    EXPECT_EQ(model.Db, app.Context().Db);
    EXPECT_EQ(model.Crawler, app.Context().Crawler);
}

// --- Workers ---

TEST_F(MainFormViewModelTest, AFilterChangeDuringAQueryDropsItsResultAndQueriesAgain)
{
    // One stored file, so the first, unfiltered query would find a row; an empty list at the end
    // can only come from the later query.
    StoreFile(AddLocation("one"), L"a.tst", {VCalValue(1, true, 38.0, 2, -1)});
    Model->Initialize(nullptr);
    // Set before Refresh, so the very first QueryDataFiles is the one held.
    const auto release = HoldFirst("QueryDataFiles");
    Model->Refresh();
    // Returns only once the worker sits inside the held query, so IsQueryRunning is certain to be
    // true.
    Entered.wait();
    EXPECT_TRUE(Model->IsQueryRunning);

    Events.clear();
    // The change is answered at once, while the old query is still held: busy off for the
    // abandoned query, busy on for the new one.
    Model->Filter.SetKeywords({L"no such file"});
    EXPECT_EQ(Events, (std::vector<std::string>{"busy off", "busy on"}));
    // The held query now returns; its result, which would list a.tst, must not reach the model.
    release->count_down();
    Settle();

    // Only the second query's result (nothing matches) arrived.
    EXPECT_EQ(Events, (std::vector<std::string>{"busy off", "busy on", "updated", "busy off"}));
    // The empty reason is the one the replacement query left, having matched nothing.
    EXPECT_EQ(Model->EmptyReason, 3u);
    // Two catalogue queries: the held one, whose result was thrown away, and its replacement.
    EXPECT_EQ(Db->CallCount("QueryDataFiles"), 2);
}

// A result already on its way to the UI thread when a newer query replaces its own is dropped there
// unused (its rows freed off the UI thread): the rows in place stay until the newer result arrives,
// which alone is delivered, whole and in order.
TEST_F(MainFormViewModelTest, AResultThatArrivesAfterANewerQueryIsDropped)
{
    const VDBLocation location = AddLocation("one");
    // Stored as c, a, b, which is not name order, so the last check can tell the catalogue's order
    // from a sort.
    for (const wchar_t* name : {L"c.tst", L"a.tst", L"b.tst"})
        StoreFile(location, name, {VCalValue(1, true, 38.0, 2, -1)});
    Model->Initialize(nullptr);
    Model->Refresh();
    Settle();
    ASSERT_EQ(Model->DataFiles.size(), 3u);

    // Starts a query that matches only a.tst.
    Model->Filter.SetKeywords({L"a.tst"});
    // Waits for the worker group only: the result is then queued for the UI thread but not yet
    // run, since the test runs UI tasks by hand.
    GetNormalThreadPool()->WaitForGroup(Model->QueryWorker.GroupId); // its result is posted
    // The newer query is held, so that only the first result is on its way while the UI thread runs.
    const auto release = HoldFirst("QueryDataFiles");
    Events.clear();
    // A newer query starts while the a.tst result still waits in the UI queue; being held, it can
    // queue nothing of its own yet.
    Model->Filter.SetKeywords({L".tst"});
    // Runs the queued a.tst result, which arrives after a newer query began and so is dropped
    // without an updated event.
    Ui.RunPendingTasks();
    EXPECT_EQ(Events, (std::vector<std::string>{"busy off", "busy on"})) << "the first result was dropped";
    // Still the three rows of the first refresh, not the single row of the stale result.
    EXPECT_EQ(Model->DataFiles.size(), 3u);
    release->count_down();
    Settle();
    std::vector<std::wstring> names;
    for (const VDBDataFile& row : Model->DataFiles)
        names.push_back(row.FileName);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"c.tst", L"a.tst", L"b.tst"})); // the catalogue's order
}

TEST_F(MainFormViewModelTest, DestroyingTheViewModelDuringAQueryWaitsForItAndDeliversNothing)
{
    Model->Initialize(nullptr);
    // The query is held until the destruction has begun, and then takes a while longer to return.
    std::mutex mutex;
    std::vector<std::string> order;
    const auto record = [&](const char* step)
    {
        std::lock_guard lock(mutex);
        order.push_back(step);
    };
    std::latch release(1);
    // Unlike HoldFirst, this holds every QueryDataFiles call and counts Entered at each one.
    SetDbHook(
        [&](std::string_view call)
        {
            if (call != "QueryDataFiles")
                return;
            Entered.count_down();
            release.wait();
            // The query runs on for 100 ms after release, so destruction has surely begun before
            // it returns; a destructor that did not wait would record "destroyed" first.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            record("query returned");
        });
    Model->Refresh();
    // A status request is in flight too, so its posted result must be skipped as well.
    Model->RequestSystemStatusUpdate();
    Entered.wait();

    // Release and destruction run back to back on one thread, so the query is freed only as the
    // destruction is about to start.
    std::thread destroyer(
        [&]
        {
            release.count_down();
            Model.reset();
            record("destroyed");
        });
    destroyer.join();
    EXPECT_EQ(order, (std::vector<std::string>{"query returned", "destroyed"}));

    // Whatever was posted for the gone view model is skipped (ASan would see a use of it).
    Events.clear();
    // Tasks the workers posted before the destruction run now; each must find its view model gone
    // and do nothing.
    Ui.RunPendingTasks();
    EXPECT_TRUE(Events.empty());
}

// The clean-up of the calibration values ends with the statistics step, seconds on a large
// catalogue: the view model's end interrupts it rather than waiting for it.
TEST_F(MainFormViewModelTest, DestroyingTheViewModelInterruptsTheCalibrationCleanUp)
{
    Model->Initialize(nullptr);
    // held tells the test that the clean-up is inside the catalogue; cancelled records the token's
    // state when the loop ended.
    std::atomic<bool> held{false};
    std::atomic<bool> cancelled{false};
    SetDbHook(
        [&](std::string_view call)
        {
            if (call != "DeleteUnusedCalValues")
                return;
            const VCancellationToken cancel = Db->CalValuesCancellation();
            held = true;
            held.notify_all();
            // Bounded, so that a token that never trips fails the test instead of hanging it.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // Spins until the token trips or 60 s pass; a destruction that waited without
            // cancelling would end here with cancelled false after a minute.
            while (!cancel.IsCancellationRequested() && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            cancelled = cancel.IsCancellationRequested();
        });
    // Runs the clean-up on a worker; its DeleteUnusedCalValues call is the one the hook holds.
    Model->RequestCalValuesUpdate();
    held.wait(false);
    // The reset must trip the token before waiting for the worker, or the test stalls for the full
    // minute.
    Model.reset();
    EXPECT_TRUE(cancelled);
}

TEST_F(MainFormViewModelTest, BeforeInitializeNothingIsQueried)
{
    int records = 0;
    Model->NumberOfRecordsChangedEvent.Subscribe([&] { ++records; });
    Model->Filter.SetKeywords({L"x"});
    Model->Filter.Reset();
    Model->SetNumberOfRecords(500);
    // The same limit twice: only the first call changes it, hence one event.
    Model->SetNumberOfRecords(500);
    // None of these calls queries before Initialize, and no busy or updated event is raised.
    Model->Refresh();
    Settle();
    EXPECT_EQ(records, 1);
    EXPECT_EQ(Db->CallCount("QueryDataFiles"), 0);
    EXPECT_TRUE(Events.empty());

    EXPECT_TRUE(Model->Initialize(nullptr));
    EXPECT_EQ(Events, (std::vector<std::string>{"busy off"}));
    EXPECT_EQ(Model->DataTypes.size(), 1u);
    ASSERT_EQ(Model->FilterCalibrations.size(), 3u);
    EXPECT_EQ(Model->FilterCalibrations[2].CalName, L"Transmitted power");

    // A second Initialize does not double the subscriptions: one filter change, one query.
    Model->Initialize(nullptr);
    // The new limit starts exactly one query, and BuildDataFileQuery carries it.
    Model->SetNumberOfRecords(2000);
    Settle();
    EXPECT_EQ(Db->CallCount("QueryDataFiles"), 1);
    EXPECT_EQ(Model->BuildDataFileQuery().Limit, 2000);
    Model->Filter.SetKeywords({L"y"});
    Settle();
    // One keyword change adds one query, from 1 to 2.
    EXPECT_EQ(Db->CallCount("QueryDataFiles"), 2);
}

// --- Scans ---

TEST_F(MainFormViewModelTest, AScanShowsItsProgressAndAtItsEndRefreshesEverythingAndReports)
{
    const VCalValue frequency(1, true, 38.0, 2, -1);
    LocationWithFile("one", "a.tst", VTestFileBuilder().Pings(2).Cal(frequency).Bytes());
    // hold.tst stalls its reader until Release is set, so the scan stays running at the second
    // file.
    LocationWithFile("two", "hold.tst", VTestFileBuilder().Wait().Pings(3).Bytes());
    Model->Initialize(nullptr);
    // Taken before the scan, so FinishScan can wait for the one scan end this test causes.
    const int ends = ScanEnds;
    Model->ScanAll();
    // ScanAll asks only while a scan runs, and none did yet.
    EXPECT_TRUE(Boxes.Calls().empty()); // no scan ran: no question
    WaitUntilHeld();
    // The progress note is posted to the UI thread; running its tasks puts it in the status line.
    Ui.RunPendingTasks();
    EXPECT_EQ(Model->StatusText, L"Data file scanning in progress: Scanned 1 Read 1");

    // A file count that arrives during the scan leaves the progress in place.
    Model->RequestSystemStatusUpdate();
    Settle();
    EXPECT_EQ(Db->CallCount("CountDataFiles"), 1);
    EXPECT_EQ(Model->StatusText, L"Data file scanning in progress: Scanned 1 Read 1");

    // Lets the held reader go on; FinishScan then waits for the scan end and its reactions to
    // settle.
    Release = true;
    FinishScan(ends);
    EXPECT_EQ(Model->StatusText, L"Total number of files in catalog: 2");
    EXPECT_EQ(Model->DataFiles.size(), 2u);
    // The scan's values are offered (with the empty values of the settings a file lacks).
    const std::vector<VCalValueSelection>& offered = Model->Filter.CalibrationSelection;
    EXPECT_TRUE(std::any_of(offered.begin(), offered.end(),
                            [](const VCalValueSelection& e) { return e.Value == 38.0; }));
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].Caption, L"Ostrolux - Scan complete");
    EXPECT_NE(Boxes.Calls()[0].Markup().find(
                  L"[*]2 files scanned[br/][*]2 files read[br/][*]2 files added or updated"),
              std::wstring::npos);
}

// A first scan ends with the catalogue's file count in the status line while the statistics step
// after it still runs (held here until it is cancelled): the scan is over, and closing asks nothing
// about it.
TEST_F(MainFormViewModelTest, AScanEndsWithTheFileCountWhileItsStatisticsAreGathered)
{
    LocationWithFile("one", "a.tst", VTestFileBuilder().Pings(2).Bytes());
    Model->Initialize(nullptr);
    std::atomic<bool> held{false};
    // Holds the statistics step that follows the scan until its own token trips; no deadline,
    // since the test trips it itself at the end.
    SetDbHook(
        [this, &held](std::string_view call)
        {
            if (call != "UpdateStatistics")
                return;
            const VCancellationToken cancel = Db->StatisticsCancellation();
            held = true;
            held.notify_all();
            while (!cancel.IsCancellationRequested())
                std::this_thread::yield();
        });
    Model->ScanAll();
    held.wait(false);
    Settle();
    // The crawler already reports no scan while statistics are still gathered.
    EXPECT_FALSE(Crawler->IsScanning());
    EXPECT_EQ(Model->StatusText, L"Total number of files in catalog: 1");
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].Caption, L"Ostrolux - Scan complete");
    // CanClose answers yes without a question: the box count stays at the one scan report.
    EXPECT_TRUE(Model->CanClose());
    EXPECT_EQ(Boxes.Calls().size(), 1u);
    // Trips the statistics token, ending the hook's loop; without it the held thread would never
    // return.
    Model->StopScanForClose(); // interrupts the step
}

TEST_F(MainFormViewModelTest, TheScanCompleteMessageCountsFilesInWords)
{
    // A Finished note (1 scanned, 0 read, 2 added) given straight to the handler, without a scan.
    Model->OnScanStatus(VNote{VNote::Finished, 1, 0, 2});
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    const Ostrolux::Test::VMessageBoxCall& box = Boxes.Calls()[0];
    // Counts take a plural by number: 1 gives "file", 0 and 2 give "files".
    EXPECT_EQ(box.Markup(),
              L"[heading]Scan complete[/heading][br/][indent]\r\n[paraspace=0][*]1 file scanned[br/]"
              L"[*]0 files read[br/][*]2 files added or updated[/][/][br/]Use the filters and Refresh "
              L"Results button to display these files.");
    EXPECT_EQ(box.Flags, 0x10040u);
    EXPECT_EQ(box.Caption, L"Ostrolux - Scan complete");
}

TEST_F(MainFormViewModelTest, ProgressFillsAnEmptyCatalogueListOnceFilesAreRead)
{
    // Initialized says whether Initialize runs before the note; Queries whether the note must
    // start a query on the empty list.
    struct VCase
    {
        const char* Name;
        VNote Note;
        bool Initialized;
        bool Queries;
    };
    // A progress note queries only once a file has been read; started and cancelled notes query
    // even with nothing read; without Initialize no note queries.
    const VCase cases[] = {
        {"progress, nothing read", {VNote::Progress, 5, 0, 0}, true, false},
        {"progress, a file read", {VNote::Progress, 5, 1, 0}, true, true},
        {"started", {VNote::Started, 0, 0, 0}, true, true},
        {"cancelled, nothing read", {VNote::Cancelled, 3, 0, 0}, true, true},
        {"not initialised", {VNote::Progress, 5, 1, 0}, false, false},
    };
    AddLocation("empty");
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // A fresh model per case, so the previous case's query and state do not count.
        Model = std::make_unique<TMainFormViewModel>(Db, Crawler);
        // Gives each case the same empty list, with empty reason 2, before the note arrives.
        Model->RequestDataFiles(); // possible before Initialize
        Settle();
        ASSERT_EQ(Model->EmptyReason, 2u);
        if (c.Initialized)
            Model->Initialize(nullptr);
        const int before = Db->CallCount("QueryDataFiles");
        Model->OnScanStatus(c.Note);
        // Checked before settling: the note starts its query at once.
        EXPECT_EQ(Model->IsQueryRunning, c.Queries);
        Settle();
        EXPECT_EQ(Db->CallCount("QueryDataFiles") - before, c.Queries ? 1 : 0);
    }

    // A running query is not doubled.
    const int before = Db->CallCount("QueryDataFiles");
    // A query is already running when the progress note arrives, so the note adds none; the one
    // counted is RequestDataFiles's own.
    Model->RequestDataFiles();
    Model->OnScanStatus(VNote{VNote::Progress, 5, 1, 0});
    Settle();
    EXPECT_EQ(Db->CallCount("QueryDataFiles") - before, 1);
}

TEST_F(MainFormViewModelTest, ACancelledScanRefreshesOnlyTheStatus)
{
    LocationWithFile("one", "hold.tst", VTestFileBuilder().Wait().Bytes());
    Model->Initialize(nullptr);
    Model->ScanAll();
    WaitUntilHeld();
    Ui.RunPendingTasks();
    EXPECT_EQ(Model->StatusText, L"Data file scanning in progress: Scanned 0 Read 0");

    // Returns only after the scan thread has ended, so IsScanning is already false.
    Model->StopScan(); // cancels and waits for the scan thread
    EXPECT_FALSE(Crawler->IsScanning());
    Settle();
    EXPECT_EQ(Model->StatusText, L"Total number of files in catalog: 0");
    EXPECT_TRUE(Boxes.Calls().empty());
    // A cancel brings no report box, no results query and no calibration read.
    EXPECT_EQ(Db->CallCount("QueryDataFiles"), 0);
    EXPECT_EQ(Db->CallCount("GetCalValues"), 0);
}

TEST_F(MainFormViewModelTest, AFailedScanSaysWhyOnceListsWhatWasStoredAndKeepsItsStateInTheStatus)
{
    LocationWithFile("one", "a.tst", VTestFileBuilder().Pings(2).Bytes());
    Model->Initialize(nullptr);
    const std::wstring message = L"The catalogue could not be written because the disk is full: /data. The "
                                 L"files scanned so far are kept.";
    // A Failed note (7 scanned, 5 read, 3 stored) carrying its own message.
    Model->OnScanStatus(VNote{VNote::Failed, 7, 5, 3, message});
    Settle();

    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].PlainText(), message);
    // The status keeps the scanned and read counts under a failed heading; the stored count is not
    // shown.
    EXPECT_EQ(Model->StatusText, L"Data file scanning failed: Scanned 7 Read 5");
    // What was stored is still listed: one results query and one calibration read.
    EXPECT_EQ(Db->CallCount("QueryDataFiles"), 1);
    EXPECT_EQ(Db->CallCount("GetCalValues"), 1);
}

TEST_F(MainFormViewModelTest, FailingToReadTheCalibrationValuesAtTheScanEndIsShownAndTheProgramGoesOn)
{
    Ostrolux::Test::VLogCapture log;
    Model->Initialize(nullptr);
    FailCall("GetCalValues");
    Model->OnScanStatus(VNote{VNote::Finished, 1, 1, 1});
    Settle();

    // The error box comes first, then the scan report, which is still shown.
    ASSERT_EQ(Boxes.Calls().size(), 2u);
    EXPECT_EQ(Boxes.Calls()[0].Flags, 0x30u);
    EXPECT_EQ(Boxes.Calls()[0].PlainText(),
              L"The calibration values could not be read from the catalogue after the "
              L"scan.\r\n\r\nException details: disk I/O error");
    EXPECT_EQ(Boxes.Calls()[1].Caption, L"Ostrolux - Scan complete");
    EXPECT_EQ(Model->StatusText, L"Total number of files in catalog: 0");
    const std::string text = log.Finish();
    // The log holds the same text with a single line feed where the box has two CR-LF pairs.
    EXPECT_NE(text.find("The calibration values could not be read from the catalogue after the scan.\n"
                        "Exception details: disk I/O error"),
              std::string::npos)
        << text;
}

// --- Catalogue status ---

TEST_F(MainFormViewModelTest, OnlyDeletedLocationsRefreshStatusCalibrationValuesAndResults)
{
    const VDBLocation location = AddLocation("one");
    StoreFile(location, L"a.tst", {VCalValue(1, true, 38.0, 2, -1)});
    Model->Initialize(nullptr);
    Model->UpdateCalibrationSelection();
    Settle();
    ASSERT_EQ(Model->Filter.CalibrationSelection.size(), 1u);

    // Statuses 0, 2 and -1 start none of the three background requests.
    for (int32_t status : {0, 2, -1})
    {
        Model->OnDbStatusChanged(VDbStatusChangedNotification{status});
        EXPECT_FALSE(Model->IsQueryRunning || Model->IsStatusRequestRunning ||
                     Model->IsCalValuesRequestRunning)
            << status;
    }
    EXPECT_EQ(Db->CallCount("QueryDataFiles"), 1);

    // The catalogue raises status 1 on the UI thread after deleting locations.
    Db->DeleteLocations({*location.LocationID});
    Settle();
    EXPECT_EQ(Db->CallCount("CountDataFiles"), 1);
    EXPECT_EQ(Db->CallCount("DeleteUnusedCalValues"), 1);
    EXPECT_EQ(Model->StatusText, L"Total number of files in catalog: 0");
    // The only value belonged to the deleted location's file, so the selection empties.
    EXPECT_TRUE(Model->Filter.CalibrationSelection.empty());
    EXPECT_EQ(Model->EmptyReason, 1u);
}

TEST_F(MainFormViewModelTest, FailedBackgroundRequestsAreLoggedWithTheirDetails)
{
    struct VCase
    {
        const char* Call;
        // A pointer to member function, so one loop drives both requests.
        void (TMainFormViewModel::*Request)();
        std::string Logged;
    };
    const VCase cases[] = {
        {"CountDataFiles", &TMainFormViewModel::RequestSystemStatusUpdate,
         "Failed to fetch number of files\nException details: disk I/O error"},
        {"DeleteUnusedCalValues", &TMainFormViewModel::RequestCalValuesUpdate,
         "Failed to update calibration values.\nException details: disk I/O error"},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.Call);
        Ostrolux::Test::VLogCapture log;
        FailCall(c.Call);
        // Set first, so that what each failure does to the status line can be seen.
        Model->SetStatusText(L"Total number of files in catalog: 7");
        (Model.get()->*c.Request)();
        Settle();
        // The running flags are cleared after a failure too.
        EXPECT_FALSE(Model->IsStatusRequestRunning || Model->IsCalValuesRequestRunning);
        const std::string text = log.Finish();
        EXPECT_NE(text.find(c.Logged), std::string::npos) << text;
        // A failed background request is only logged, never shown in a box.
        EXPECT_TRUE(Boxes.Calls().empty());
    }
    // The failed count emptied the status text; the calibration request left it.
    Model->SetStatusText(L"x");
    FailCall("CountDataFiles");
    Model->RequestSystemStatusUpdate();
    Settle();
    EXPECT_EQ(Model->StatusText, L"");
}

TEST_F(MainFormViewModelTest, TheFileCountIsShownInFull)
{
    TMainFormViewModel model(std::make_shared<VManyFilesDb>(Real), Crawler);
    model.RequestSystemStatusUpdate();
    // Waits for the status worker alone; its posted result then runs on the UI thread by hand.
    GetNormalThreadPool()->WaitForGroup(model.StatusWorker.GroupId);
    Ui.RunPendingTasks();
    // All ten digits, neither narrowed nor grouped.
    EXPECT_EQ(model.StatusText, L"Total number of files in catalog: 5000000123");
    EXPECT_FALSE(model.IsStatusRequestRunning);
}

// --- Questions ---

TEST_F(MainFormViewModelTest, ScanAllDuringAScanAsksFirst)
{
    struct VCase
    {
        int Answer;
        int LocationReads;
    };
    // No and Cancel keep the running scan and read no locations; Yes reads them once more to start
    // the new scan.
    for (const VCase c : {VCase{IDNO, 0}, VCase{IDCANCEL, 0}, VCase{IDYES, 1}})
    {
        SCOPED_TRACE(c.Answer);
        // Reset each round so WaitUntilHeld waits for this round's held file.
        Held = false;
        LocationWithFile("scan" + std::to_string(c.Answer), "hold.tst", VTestFileBuilder().Wait().Bytes());
        Model->Initialize(nullptr);
        Model->ScanAll();
        WaitUntilHeld();
        // Counted after the first scan started, so only the second ScanAll's location reads are
        // measured.
        const int reads = Db->CallCount("GetLocations");

        Boxes.ClearCalls();
        Boxes.QueueAnswers({c.Answer});
        Model->ScanAll();
        ASSERT_EQ(Boxes.Calls().size(), 1u);
        EXPECT_EQ(Boxes.Calls()[0].Markup(), NewScanQuestion);
        EXPECT_EQ(Boxes.Calls()[0].Flags, 4u);
        EXPECT_EQ(Boxes.Calls()[0].Caption, GetMessageBoxCaption(L""));
        EXPECT_EQ(Db->CallCount("GetLocations") - reads, c.LocationReads);
        EXPECT_TRUE(Crawler->IsScanning());
        // Cancels the scan so the next round starts with none running.
        Crawler->CancelScan();
        Settle();
    }
}

TEST_F(MainFormViewModelTest, ScanAllShowsAFailedLocationListAndStartsNoScan)
{
    Ostrolux::Test::VLogCapture log;
    // ScanAll reads the locations first; this failure stops it before any scan.
    FailCall("GetLocations");
    Model->ScanAll();
    EXPECT_FALSE(Crawler->IsScanning());
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].Flags, 0x30u);
    EXPECT_EQ(Boxes.Calls()[0].PlainText(),
              L"The locations could not be read from the catalogue, so no scan was "
              L"started.\r\n\r\nException details: disk I/O error");
    const std::string text = log.Finish();
    EXPECT_NE(text.find("The locations could not be read from the catalogue, so no scan was started.\n"
                        "Exception details: disk I/O error"),
              std::string::npos)
        << text;
}

TEST_F(MainFormViewModelTest, CanCloseAsksOnlyDuringAScan)
{
    EXPECT_TRUE(Model->CanClose());
    EXPECT_TRUE(Boxes.Calls().empty());

    LocationWithFile("one", "hold.tst", VTestFileBuilder().Wait().Bytes());
    Model->ScanAll();
    WaitUntilHeld();
    // Yes allows the close; No and Cancel refuse it.
    for (const auto& [answer, result] :
         {std::pair{IDYES, true}, std::pair{IDNO, false}, std::pair{IDCANCEL, false}})
    {
        SCOPED_TRACE(answer);
        Boxes.ClearCalls();
        Boxes.QueueAnswers({answer});
        EXPECT_EQ(Model->CanClose(), result);
        ASSERT_EQ(Boxes.Calls().size(), 1u);
        EXPECT_EQ(Boxes.Calls()[0].Markup(), CloseQuestion);
        EXPECT_EQ(Boxes.Calls()[0].Flags, 4u);
        EXPECT_EQ(Boxes.Calls()[0].Caption, GetMessageBoxCaption(L""));
    }
    EXPECT_TRUE(Crawler->IsScanning()); // asking cancels nothing

    // Without a crawler there is nothing to ask about.
    TMainFormViewModel withoutCrawler(Db, nullptr);
    EXPECT_TRUE(withoutCrawler.CanClose());
}

// --- Calibration ---

TEST_F(MainFormViewModelTest, ARefreshOfTheCalibrationValuesKeepsSelectionsByValueId)
{
    const VDBLocation location = AddLocation("one");
    // No Initialize here: UpdateCalibrationSelection reads the catalogue itself, and its result is
    // checked at once.
    StoreFile(location, L"a.tst", {VCalValue(1, true, 120.0, 1, -1)});
    StoreFile(location, L"b.tst", {VCalValue(3, true, 250.0, 0, -1)});
    Model->UpdateCalibrationSelection();
    ASSERT_EQ(Model->Filter.CalibrationSelection.size(), 2u);
    std::vector<VCalValueSelection> selection = Model->Filter.CalibrationSelection;
    for (VCalValueSelection& entry : selection)
        entry.Selected = entry.Value == 250.0;
    Model->Filter.SetCalibrationSelection(selection);

    std::vector<FilterProperty> raised;
    Model->Filter.PropertyChangedEvent.Subscribe([&](const FilterProperty& p) { raised.push_back(p); });
    // Same values and same selection: no property change is raised.
    Model->UpdateCalibrationSelection();
    EXPECT_TRUE(raised.empty()); // nothing changed

    StoreFile(location, L"c.tst", {VCalValue(1, true, 38.0, 2, -1)});
    Model->UpdateCalibrationSelection();
    // One Calibration change for the whole refresh, not one per entry.
    EXPECT_EQ(raised, std::vector<FilterProperty>{FilterProperty::Calibration});
    std::vector<std::pair<double, bool>> values;
    for (const VCalValueSelection& entry : Model->Filter.CalibrationSelection)
        values.emplace_back(*entry.Value, entry.Selected);
    // In the catalogue's order (ascending); the new value unselected, the selected one kept.
    EXPECT_EQ(values, (std::vector<std::pair<double, bool>>{{38.0, false}, {120.0, false}, {250.0, true}}));
}

TEST_F(MainFormViewModelTest, TheCalibrationSummaryHasOneLinePerSetting)
{
    // Seven values over four settings; Selected, the value and the frequency type decide each
    // line.
    Model->Filter.SetCalibrationSelection({
        Selection(1, L"Frequency", 1, 38.0, 2, true),
        Selection(1, L"Frequency", 2, 70.0, 2, false),
        Selection(1, L"Frequency", 3, 120.0, 1, true),
        Selection(2, L"Transmitted pulse length", 4, std::nullopt, 0, true),
        Selection(2, L"Transmitted pulse length", 5, 0.256, 0, true),
        Selection(3, L"Transmitted power", 6, 1000.0, 0, false),
        Selection(4, L"Start frequency", 7, 90.0, 1, true),
    });
    Model->Initialize(nullptr);
    // Only selected values are listed: 38.0 and 120.0 of the frequencies, the latter marked (WB)
    // as its frequency type is 1; a missing value reads None; a setting with nothing selected
    // reads No filters selected; Start frequency (setting 4) gets no line though its value is
    // selected.
    EXPECT_EQ(Model->GetCalibrationSelectionTexts(),
              (std::vector<std::wstring>{L"Frequency (kHz): 38.0, 120.0 (WB)",
                                         L"Transmitted pulse length (ms): None, 0.256",
                                         L"Transmitted power (W):  No filters selected"}));

    // After Reset nothing is selected, so every line ends in the no-filter text.
    Model->Filter.Reset();
    for (const std::wstring& line : Model->GetCalibrationSelectionTexts())
        EXPECT_TRUE(line.ends_with(L":  No filters selected")) << WideToUtf8(line);
}

} // namespace

} // namespace Ostrolux

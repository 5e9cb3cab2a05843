// The Locations view model: its three background operations and their failures, the folders the
// catalogue refuses, the questions of removing, scanning and closing, and what scans make it do.
#include "app/LocationSettingsViewModel.h"

#include "tests/app/LocationSettingsFixture.h"
#include "tests/support/LogCapture.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

using Ostrolux::Test::VMessageBoxCall;
using Ostrolux::Test::VTestFileBuilder;
using VNote = VScanStatusNotification;

// The plain remove question; the during-scan question is a warning sentence followed by this same
// text, so tests compare each whole string.
const std::wstring RemoveQuestion =
    L"Are you sure you want to remove the selected locations\nand all their files from the catalog?";
const std::wstring RemoveDuringScanQuestion =
    L"Please note that removing a location will cancel the current scan. \n" + RemoveQuestion;
// Duplicate and SubFolder start with ": " because each refusal line in the box is the picked path,
// then one of these reasons, then a newline.
const std::wstring Duplicate = L": Duplicate locations can not be added.";
const std::wstring SubFolder = L": Locations can not be added that are sub folders of an existing location. "
                               L"Please remove all parent folders and try again.";
// Asked by CanClose when some loaded location has no LastScannedOn and no scan is running.
const std::wstring NotScannedQuestion =
    L"One or more locations have not been scanned, would you like to scan them now?";

// The box showed this plain text.
std::wstring MarkupOf(const std::wstring& plain)
{
    // Expectations go through the same markup conversion as the box text, so a test compares the
    // markup the box received rather than the plain string.
    return VMarkupText::FromPlainText(plain).GetMarkup();
}

// Each test gets a new view model over the fixture's Db and Crawler, and Seen keeps its busy and
// list-change events in order so a test can place them against the message boxes.
class LocationSettingsViewModelTest : public Ostrolux::Test::VLocationSettingsFixture
{
public:
    void SetUp() override
    {
        VLocationSettingsFixture::SetUp();
        // Built only after the fixture's SetUp, which provides the Db and Crawler it is given.
        Locations = std::make_unique<VLocationSettingsViewModel>(Db, Crawler);
        // Each busy change with the flags (L, A, R or -) and the number of boxes shown by then.
        Locations->BusyChangedEvent.Subscribe(
            [this]
            {
                // Each entry records three flags and the number of boxes shown so far. For
                // example, "busy -A- boxes 1" means adding was set and one box had already
                // appeared. This lets a test tell whether a box came before or after the busy
                // state cleared.
                std::string flags = Locations->IsLoading() ? "L" : "-";
                flags += Locations->IsAdding() ? "A" : "-";
                flags += Locations->IsRemoving() ? "R" : "-";
                Seen.push_back("busy " + flags + " boxes " + std::to_string(Boxes.Calls().size()));
            });
        Locations->LocationsChangedEvent.Subscribe([this] { Seen.push_back("changed"); });
    }

    // After this reset Locations is null, so nothing below may use it once the fixture has
    // destroyed it.
    void DestroyUnderTest() override { Locations.reset(); }

    // Settle delegates to the fixture with this view model, and the tests call it before checking
    // any result of a background operation.
    void Settle() { SettleLocations(*Locations); }

    // Runs a load to its end and then clears Seen, so later expectations hold only the events of
    // the step under test.
    void Load()
    {
        Locations->LoadLocations();
        Settle();
        Seen.clear();
    }

    // Copies only the paths, in the view model's list order, for comparing list contents.
    std::vector<std::wstring> Paths() const
    {
        std::vector<std::wstring> paths;
        for (const VDBLocation& location : Locations->GetLocationList())
            paths.push_back(location.Path);
        return paths;
    }

    std::unique_ptr<VLocationSettingsViewModel> Locations;
    std::vector<std::string> Seen;
};

// --- Operations and their failures ---

TEST_F(LocationSettingsViewModelTest, LoadingReplacesTheListInCatalogueOrder)
{
    // One location is stored never scanned and one with a date, so the check on the second item
    // shows that the scan date survives loading.
    const VDBLocation one = StoreLocation("one", std::nullopt);
    const VDBLocation two = StoreLocation("two", VDateTime(2024, 6, 15, 12, 30, 0, 0));
    Locations->LoadLocations();
    // IsLoading is already true before Settle, because the load runs in the background.
    EXPECT_TRUE(Locations->IsLoading());
    Settle();
    // The order is busy set, busy cleared, then changed, with no box at any point.
    EXPECT_EQ(Seen, (std::vector<std::string>{"busy L-- boxes 0", "busy --- boxes 0", "changed"}));
    EXPECT_EQ(Paths(), (std::vector<std::wstring>{one.Path, two.Path}));
    EXPECT_EQ(Locations->GetLocationList()[1].LastScannedOn, two.LastScannedOn);
    EXPECT_TRUE(Boxes.Calls().empty());
}

TEST_F(LocationSettingsViewModelTest, AFailedOperationIsLoggedAndShownAndLosesNothing)
{
    // Each row makes one catalogue call fail and starts the operation that uses that call.
    struct Case
    {
        const char* failingCall;
        std::function<void(VLocationSettingsViewModel&)> start;
        const char* logText;
        std::wstring message;
        // Busy changes: set, then cleared (a load clears only after its box was closed).
        std::vector<std::string> seen;
    };
    // In the delete row the Yes question is already box 1 when busy is set; in the load row the
    // error box is box 1 when busy clears.
    const std::vector<Case> cases = {
        {"GetLocations",
         [](VLocationSettingsViewModel& m) { m.LoadLocations(); },
         "Failed to load locations from database",
         L"Failed to load locations.",
         {"busy L-- boxes 0", "busy --- boxes 1"}},
        {"AddLocation",
         [this](VLocationSettingsViewModel& m) { m.AddLocations({Folder("new")}); },
         "Failed to save locations to database",
         L"Failed to save locations to database.",
         {"busy -A- boxes 0", "busy --- boxes 0"}},
        {"DeleteLocations",
         [](VLocationSettingsViewModel& m) { m.RemoveLocations(m.GetLocationList()); },
         "Failed to remove selected locations",
         L"Failed to remove selected locations.",
         // The question comes first.
         {"busy --R boxes 1", "busy --- boxes 1"}},
    };
    // One stored location gives every case a list to keep and something to delete.
    StoreLocation("kept", std::nullopt);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.failingCall);
        // The load runs before FailCall, so it succeeds; clearing the boxes leaves only this
        // case's boxes, and Yes answers the remove question.
        Load();
        Boxes.ClearCalls();
        Boxes.SetDefaultAnswer(IDYES);
        // A new capture for each case, so Finish returns only this case's log.
        Ostrolux::Test::VLogCapture log;
        FailCall(c.failingCall);
        c.start(*Locations);
        Settle();

        EXPECT_EQ(Seen, c.seen);
        EXPECT_FALSE(Locations->IsBusy());
        ASSERT_FALSE(Boxes.Calls().empty());
        const VMessageBoxCall& box = Boxes.Calls().back();
        EXPECT_EQ(box.Markup(), MarkupOf(c.message));
        // All three failure boxes use the same flags, 0x30.
        EXPECT_EQ(box.Flags, 0x30u);
        // The list stays as it was.
        ASSERT_EQ(Locations->GetLocationList().size(), 1u);
        const std::string text = log.Finish();
        // The log must hold the operation's own line directly followed by the exception details of
        // the injected error.
        EXPECT_NE(text.find(std::string(c.logText) + "\nException details: disk I/O error"),
                  std::string::npos)
            << text;
        // Clears the database hook before the catalogue is read directly, so that read does not
        // fail too.
        SetDbHook(nullptr);
        // Whether the add or the delete failed, the catalogue still holds exactly the one
        // location.
        EXPECT_EQ(Db->GetLocations().size(), 1u);
    }
}

// --- Adding ---

TEST_F(LocationSettingsViewModelTest, ACancelledPickerAddsNothingAndReadsTheListAgain)
{
    StoreLocation("one", std::nullopt);
    // An empty pick makes no AddLocation call, but the list is still read once and a change is
    // raised.
    Locations->AddLocations({});
    Settle();
    EXPECT_EQ(Db->CallCount("AddLocation"), 1); // the fixture's own
    EXPECT_EQ(Db->CallCount("GetLocations"), 1);
    EXPECT_TRUE(Boxes.Calls().empty());
    EXPECT_EQ(Seen, (std::vector<std::string>{"busy -A- boxes 0", "busy --- boxes 0", "changed"}));
    EXPECT_EQ(Paths().size(), 1u);
}

TEST_F(LocationSettingsViewModelTest, RefusedFoldersAreListedInOneBoxWhileTheOthersAreAdded)
{
    const std::wstring one = Folder("one");
    const std::wstring two = Folder("two");
    const std::wstring three = Folder("three");
    StoreLocation("one", std::nullopt);
    // The input is a new folder, the stored folder with a slash, an empty path and a new folder
    // with a slash. Only "one/" is refused, and the empty path is dropped without a box.
    Locations->AddLocations({two, one + L"/", L"", three + L"/"});
    EXPECT_TRUE(Locations->IsAdding());
    Settle();

    // The box shows while the dialog still reads "Adding"; the list follows.
    EXPECT_EQ(Seen, (std::vector<std::string>{"busy -A- boxes 0", "busy --- boxes 1", "changed"}));
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].Markup(), MarkupOf(one + L"/" + Duplicate + L"\n"));
    EXPECT_EQ(Boxes.Calls()[0].Flags, 0x30u);
    // One trailing '/', added where it was missing; the empty path is skipped.
    EXPECT_EQ(Paths(), (std::vector<std::wstring>{one + L"/", two + L"/", three + L"/"}));
    // The count of 4 is the fixture's own store plus three attempts: two, one/ refused by the
    // catalogue, and three. The empty path never reaches the catalogue.
    EXPECT_EQ(Db->CallCount("AddLocation"), 4);
}

TEST_F(LocationSettingsViewModelTest, AFolderPickedWithOneInsideItKeepsTheOuterOne)
{
    const std::wstring outer = Folder("outer");
    const std::wstring inner = Folder("outer/inner");
    // The outer folder is added first in the same batch, so the inner one is refused as its sub
    // folder.
    Locations->AddLocations({outer, inner});
    Settle();
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].Markup(), MarkupOf(inner + L"/" + SubFolder + L"\n"));
    EXPECT_EQ(Paths(), (std::vector<std::wstring>{outer + L"/"}));
}

TEST_F(LocationSettingsViewModelTest, TwelveRefusalsShowTenLinesAndTheCountOfTheRest)
{
    std::vector<std::wstring> picked;
    std::wstring expected;
    // All twelve folders are stored first, so picking them again gives twelve duplicates. The box
    // lists the first ten and ends with "and 2 more...".
    for (int i = 0; i < 12; ++i)
    {
        std::string name = "f";
        name += std::to_string(i);
        picked.push_back(StoreLocation(name, std::nullopt).Path);
        if (i < 10)
            expected += picked.back() + Duplicate + L"\n";
    }
    Locations->AddLocations(picked);
    Settle();
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].Markup(), MarkupOf(expected + L"and 2 more...\n"));
    // Still twelve, the stored ones; nothing new was added.
    EXPECT_EQ(Paths().size(), 12u);
}

TEST_F(LocationSettingsViewModelTest, AnAddWhileBusyDoesNothing)
{
    // The gate blocks the first GetLocations until Release, and Wait returns once the load has
    // reached it, so the view model is mid-load.
    const auto gate = HoldFirst("GetLocations");
    Locations->LoadLocations();
    gate->Wait();
    Seen.clear();
    // The add is ignored: no adding flag, no event, and no AddLocation call even after the load
    // finishes.
    Locations->AddLocations({Folder("new")});
    EXPECT_FALSE(Locations->IsAdding());
    EXPECT_TRUE(Seen.empty());
    gate->Release();
    Settle();
    EXPECT_EQ(Db->CallCount("AddLocation"), 0);
    EXPECT_TRUE(Paths().empty());
}

// --- Removing ---

TEST_F(LocationSettingsViewModelTest, RemovingAsksAndOnYesDeletesTheLocationsAndTheirFiles)
{
    const VDBLocation one = StoreLocation("one", std::nullopt);
    const VDBLocation two = StoreLocation("two", std::nullopt);
    StoreFile(one, L"stored.tst", {});
    Load();

    // The question is shown before any busy change. Answering No leaves the catalogue untouched.
    Boxes.QueueAnswers({IDNO});
    Locations->RemoveLocations({one});
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].Markup(), MarkupOf(RemoveQuestion));
    EXPECT_EQ(Boxes.Calls()[0].Flags, 4u); // MB_YESNO
    EXPECT_EQ(Boxes.Calls()[0].Caption, GetMessageBoxCaption(L""));
    EXPECT_TRUE(Seen.empty());
    EXPECT_EQ(Db->CallCount("DeleteLocations"), 0);

    Boxes.QueueAnswers({IDYES});
    Locations->RemoveLocations({one});
    EXPECT_TRUE(Locations->IsRemoving());
    Settle();
    // Both changes show 2 boxes, the No question and the Yes question, both asked before removal
    // began.
    EXPECT_EQ(Seen, (std::vector<std::string>{"busy --R boxes 2", "busy --- boxes 2", "changed"}));
    EXPECT_EQ(Paths(), (std::vector<std::wstring>{two.Path}));
    // The file stored under "one" went with its location.
    EXPECT_TRUE(AllFiles().empty());

    // Nothing to remove: no question.
    Locations->RemoveLocations({});
    EXPECT_EQ(Boxes.Calls().size(), 2u);
}

TEST_F(LocationSettingsViewModelTest, RemovingDuringAScanWarnsAndStopsTheScanForGood)
{
    // The file built with Wait holds the crawler there, and WaitUntilHeld blocks until the scan
    // reaches it.
    const VDBLocation held = LocationWithFile("held", "hold.tst", VTestFileBuilder().Wait().Bytes());
    const VDBLocation other = StoreLocation("other", std::nullopt);
    Load();
    Locations->ScanLocations({held});
    WaitUntilHeld();
    ASSERT_TRUE(Crawler->IsScanning());

    Boxes.QueueAnswers({IDYES});
    // The scan covers "held"; removing "other" stops it all the same.
    Locations->RemoveLocations({other});
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].Markup(), MarkupOf(RemoveDuringScanQuestion));
    Settle();
    // After Settle the removal has cancelled the scan and only "held" is left in the list.
    EXPECT_FALSE(Crawler->IsScanning());
    EXPECT_EQ(Paths(), (std::vector<std::wstring>{held.Path}));

    // The cancelled scan's last notification reloads the list; no scan starts again.
    Ui.RunPendingTasks();
    Settle();
    EXPECT_FALSE(Crawler->IsScanning());
    EXPECT_EQ(Db->CallCount("DeleteLocations"), 1);
}

// --- Scanning ---

TEST_F(LocationSettingsViewModelTest, AScanStartsAtOnceMarksItsLocationsAndItsEndReloadsTheList)
{
    // Pings(1) gives one progress notification before the file holds the scan.
    const VDBLocation held = LocationWithFile("held", "hold.tst", VTestFileBuilder().Wait().Pings(1).Bytes());
    const VDBLocation idle = StoreLocation("idle", std::nullopt);
    Load();
    // ScanEnds is read before the scan starts, so FinishScan can wait until the count moves past
    // it.
    const int ends = ScanEnds;
    Locations->ScanLocations({held});
    EXPECT_TRUE(Boxes.Calls().empty());
    WaitUntilHeld();
    // Only "changed" appears: the scan start marks its locations without any busy change, and
    // progress adds nothing.
    Ui.RunPendingTasks(); // the start and the first progress notification
    EXPECT_EQ(Seen, (std::vector<std::string>{"changed"}));
    EXPECT_TRUE(Locations->IsLocationBeingScanned(held));
    EXPECT_FALSE(Locations->IsLocationBeingScanned(idle));

    // Letting the held file finish, then waiting until the end count passes the one recorded
    // before the scan.
    Release = true;
    FinishScan(ends);
    Settle();
    // The end notification runs a full load, after the "changed" from the start: busy set, busy
    // cleared, then changed.
    EXPECT_EQ(Seen, (std::vector<std::string>{"changed", "busy L-- boxes 0", "busy --- boxes 0", "changed"}));
    // The list keeps catalogue order, so item 0 is "held", now dated, and item 1 is "idle", still
    // never scanned.
    EXPECT_TRUE(Locations->GetLocationList()[0].LastScannedOn.has_value());
    EXPECT_FALSE(Locations->GetLocationList()[1].LastScannedOn.has_value());
}

TEST_F(LocationSettingsViewModelTest, ProgressChangesNothing)
{
    // A progress notification fed in directly raises no event and reads no catalogue.
    Locations->OnScanStatus(VNote{VNote::Progress, 5, 1, 0});
    EXPECT_TRUE(Seen.empty());
    EXPECT_EQ(Db->CallCount("GetLocations"), 0);
}

TEST_F(LocationSettingsViewModelTest, ANewScanDuringOneAsksFirst)
{
    struct Case
    {
        const char* name;
        std::function<void(VLocationSettingsViewModel&, const VDBLocation&)> scan;
        std::wstring question;
    };
    const std::vector<Case> cases = {
        {"selected", [](VLocationSettingsViewModel& m, const VDBLocation& l) { m.ScanLocations({l}); },
         L"Please note that starting a scan will cancel the current scan. \nAre you sure you want to "
         L"proceed with a new scan of the selected locations?"},
        {"all", [](VLocationSettingsViewModel& m, const VDBLocation&) { m.ScanAllLocations(); },
         L"Please note that starting a scan will cancel the current scan. \nAre you sure you want to "
         L"proceed with a new scan of all locations?"},
    };
    // Scans of either location hold at its file until cancelled.
    const VDBLocation held = LocationWithFile("held", "hold.tst", VTestFileBuilder().Wait().Bytes());
    // Both locations have a holding file, so whichever scan is running stays running until it is
    // cancelled.
    const VDBLocation other = LocationWithFile("other", "hold.tst", VTestFileBuilder().Wait().Bytes());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Held is cleared before each scan, so that WaitUntilHeld waits for this case's hold.
        Held = false;
        // Started on the crawler directly, so the running scan covers only "held".
        Crawler->ScanLocations({held});
        WaitUntilHeld();
        Boxes.ClearCalls();

        // No: the running scan goes on, covering what it covered.
        Boxes.QueueAnswers({IDNO});
        c.scan(*Locations, other);
        ASSERT_EQ(Boxes.Calls().size(), 1u);
        EXPECT_EQ(Boxes.Calls()[0].Markup(), MarkupOf(c.question));
        EXPECT_EQ(Boxes.Calls()[0].Flags, 4u);
        EXPECT_TRUE(Crawler->IsScanning());
        // With No, the running scan goes on and does not take in "other".
        EXPECT_FALSE(Crawler->IsLocationBeingScanned(other));

        // Yes: a new scan of these locations replaces it.
        Boxes.QueueAnswers({IDYES});
        Held = false;
        c.scan(*Locations, other);
        // With Yes, the new scan already covers "other" when the call returns.
        EXPECT_TRUE(Crawler->IsLocationBeingScanned(other));
        // The scan is cancelled and its notifications drained, so the next case starts with no
        // scan running.
        Crawler->CancelScan();
        Ui.RunPendingTasks();
        Settle();
    }
}

TEST_F(LocationSettingsViewModelTest, AFailedLocationListUnderScanAllIsShownAndNoScanStarts)
{
    Ostrolux::Test::VLogCapture log;
    // With GetLocations failing, ScanAllLocations shows its box and logs within the call, and
    // starts no scan.
    FailCall("GetLocations");
    Locations->ScanAllLocations();
    EXPECT_FALSE(Crawler->IsScanning());
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].Flags, 0x30u);
    const std::string text = log.Finish();
    EXPECT_NE(text.find("The locations could not be read from the catalogue, so no scan was started.\n"
                        "Exception details: disk I/O error"),
              std::string::npos)
        << text;
}

// --- Closing ---

TEST_F(LocationSettingsViewModelTest, ClosingIsRefusedWhileAddingOrRemoving)
{
    // Each row blocks one catalogue call so the operation stays in progress while closing is
    // tried.
    struct Case
    {
        const char* heldCall;
        std::function<void(VLocationSettingsViewModel&)> start;
    };
    const std::vector<Case> cases = {
        {"AddLocation", [this](VLocationSettingsViewModel& m) { m.AddLocations({Folder("new")}); }},
        {"DeleteLocations", [](VLocationSettingsViewModel& m) { m.RemoveLocations(m.GetLocationList()); }},
    };
    // The stored location has a scan date, so CanClose never asks the never-scanned question here.
    StoreLocation("one", VDateTime(2024, 1, 1, 0, 0, 0, 0));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.heldCall);
        Load();
        const auto gate = HoldFirst(c.heldCall);
        // Yes answers the remove question in the delete row. After that the boxes are cleared and
        // OK becomes the default for the refusal box.
        Boxes.SetDefaultAnswer(IDYES);
        c.start(*Locations);
        gate->Wait();
        Boxes.ClearCalls();
        Boxes.SetDefaultAnswer(IDOK);

        // While adding or removing, CanClose returns false and shows one OK box.
        EXPECT_FALSE(Locations->CanClose());
        ASSERT_EQ(Boxes.Calls().size(), 1u);
        EXPECT_EQ(Boxes.Calls()[0].Markup(),
                  MarkupOf(L"Can't close location settings while saving changes."));
        EXPECT_EQ(Boxes.Calls()[0].Flags, 0u); // MB_OK
        // The held operation is released and settled, and the hook cleared, before the next case.
        gate->Release();
        Settle();
        SetDbHook(nullptr);
    }
}

TEST_F(LocationSettingsViewModelTest, ClosingDuringALoadDropsIt)
{
    StoreLocation("one", std::nullopt);
    const auto gate = HoldFirst("GetLocations");
    Locations->LoadLocations();
    gate->Wait();
    // The load ends only once the close has cancelled it, and the close waits for it.
    std::thread opener = OpenWhenCancelled(gate, Locations->Worker.TokenSource.GetToken());
    EXPECT_TRUE(Locations->CanClose());
    opener.join();
    Ui.RunPendingTasks();
    // Only the busy-set change is seen: the dropped load never clears busy and never raises a
    // change.
    EXPECT_EQ(Seen, (std::vector<std::string>{"busy L-- boxes 0"}));
    EXPECT_TRUE(Paths().empty());
    // Nothing shown: the list the dialog knew was empty.
    EXPECT_TRUE(Boxes.Calls().empty());
}

TEST_F(LocationSettingsViewModelTest, ClosingOffersOnceToScanTheLocationsNeverScanned)
{
    // A scan of the never-scanned locations holds at their files until cancelled.
    const VDBLocation never1 = LocationWithFile("never1", "hold.tst", VTestFileBuilder().Wait().Bytes());
    // The dated location sits between two never-scanned ones, and only those two are offered for
    // scanning.
    const VDBLocation scanned = StoreLocation("scanned", VDateTime(2024, 1, 1, 0, 0, 0, 0));
    const VDBLocation never2 = LocationWithFile("never2", "hold.tst", VTestFileBuilder().Wait().Bytes());
    Load();

    Boxes.QueueAnswers({IDNO});
    // With No the dialog may still close, and no scan starts.
    EXPECT_TRUE(Locations->CanClose());
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].Markup(), MarkupOf(NotScannedQuestion));
    EXPECT_EQ(Boxes.Calls()[0].Flags, 4u);
    EXPECT_FALSE(Crawler->IsScanning());

    Boxes.QueueAnswers({IDYES});
    // The question is asked again on the next close; with Yes, a scan of just the two
    // never-scanned locations starts and closing is allowed.
    EXPECT_TRUE(Locations->CanClose());
    EXPECT_EQ(Boxes.Calls().size(), 2u);
    EXPECT_TRUE(Crawler->IsLocationBeingScanned(never1));
    EXPECT_TRUE(Crawler->IsLocationBeingScanned(never2));
    EXPECT_FALSE(Crawler->IsLocationBeingScanned(scanned));

    // During a scan nothing is asked.
    EXPECT_TRUE(Locations->CanClose());
    EXPECT_EQ(Boxes.Calls().size(), 2u);
}

TEST_F(LocationSettingsViewModelTest, DestroyingTheViewModelDuringAnOperationWaitsAndDeliversNothing)
{
    const auto gate = HoldFirst("GetLocations");
    Locations->LoadLocations();
    gate->Wait();
    // The reset runs on another thread because destroying the view model waits for the held load,
    // which only ends once the gate is released.
    std::thread destroyer([&] { Locations.reset(); });
    gate->Release();
    destroyer.join();
    Seen.clear();
    // Pending UI tasks from the ended load must not reach the destroyed view model, so Seen stays
    // empty.
    Ui.RunPendingTasks(); // ASan would see a use of the gone view model
    EXPECT_TRUE(Seen.empty());
}

} // namespace
} // namespace Ostrolux

// The Locations dialog, driven offscreen through its real widgets over the view model's real parts:
// its layout, the busy display and what is enabled, the list and its selection, scans, the help
// topic, and every way of closing. The grabs are saved for a person to look at.
#include "app/LocationSettingsForm.h"

#include "foundation/text/Encoding.h"
#include "foundation/time/DateTime.h"
#include "tests/app/LocationSettingsFixture.h"
#include "tests/support/ChmFixture.h"
#include "tests/support/FaultVfs.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TimeSettings.h"
#include "tests/support/qt/FileDialogRecorder.h"
#include "tests/support/qt/ScreenGrab.h"
#include "toolkit/help/HelpFile.h"
#include "toolkit/help/HelpWindow.h"
#include "toolkit/help/HtmlHelp.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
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

// Below the codec's file layer before any catalogue opens.
const bool FaultVfsInstalled = Ostrolux::Test::InstallFaultVfs();

using Ostrolux::Test::VTestFileBuilder;
using VNote = VScanStatusNotification;

// Drives a real TLocationSettingsForm over the fixture's catalogue and crawler, and reads the
// dialog back through its widgets: row texts, selected rows, the busy panel's text and a digit
// string of enabled controls, so each test can compare plain values.
class LocationSettingsFormTest : public Ostrolux::Test::VLocationSettingsFixture
{
public:
    void SetUp() override
    {
        VLocationSettingsFixture::SetUp();
        // Built after the base SetUp so that Db and Crawler already exist; with no parent the form
        // is a top-level window that the tests show, close and run modally.
        Form = std::make_unique<TLocationSettingsForm>(nullptr, Db, Crawler);
    }

    // Called from the fixture's TearDown only after every gate is opened and Release is set, so no
    // catalogue call is still held on a latch when the form and its view model go.
    void DestroyUnderTest() override { Form.reset(); }

    // Shows the dialog and runs its first-show handler (the load starts).
    void Show()
    {
        // The first-show handler that starts the load runs from the event loop, so after exposure
        // the loop pumps events in slices of up to 10 ms, at most 100 times (about a second),
        // until the view model reports loading.
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        for (int i = 0; i < 100 && !Form->ViewModel.IsLoading(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Fails the test here rather than letting a later Settle wait on a load that never began.
        ASSERT_TRUE(Form->ViewModel.IsLoading());
    }

    void ShowAndLoad()
    {
        Show();
        // Waits for the load begun by Show to finish and have its outcome delivered on the UI
        // queue, so the list is filled.
        Settle();
    }

    // Every wait for the form's operations goes through the fixture's settle loop on this form's
    // view model.
    void Settle() { SettleLocations(Form->ViewModel); }

    QTreeWidget& List() { return *Form->lstFolderLocations; }

    // The texts of every row, columns separated by " | ".
    std::vector<std::wstring> Rows()
    {
        std::vector<std::wstring> rows;
        // Three columns per row (Path, Status, Last scanned on), so an idle row with no scan time
        // reads "path |  | " with two spaces where the empty status sits.
        for (int i = 0; i < List().topLevelItemCount(); ++i)
        {
            const QTreeWidgetItem* item = List().topLevelItem(i);
            rows.push_back((item->text(0) + " | " + item->text(1) + " | " + item->text(2)).toStdWString());
        }
        return rows;
    }

    // Clicks the first row, ctrl-clicks the others.
    void SelectRows(const std::vector<int>& rows)
    {
        for (size_t i = 0; i < rows.size(); ++i)
        {
            // Clicks land at the centre of each row's rectangle in viewport coordinates; a plain
            // click replaces the selection and each later Ctrl+click adds its row to it.
            const QRect place = List().visualItemRect(List().topLevelItem(rows[i]));
            QTest::mouseClick(List().viewport(), Qt::LeftButton,
                              i == 0 ? Qt::NoModifier : Qt::ControlModifier, place.center());
        }
    }

    std::vector<int> SelectedRows()
    {
        std::vector<int> rows;
        for (int i = 0; i < List().topLevelItemCount(); ++i)
            if (List().topLevelItem(i)->isSelected())
                rows.push_back(i);
        return rows;
    }

    // What the busy display shows: the label's text while the panel shows, else "idle".
    QString BusyText()
    {
        // isVisible is also false while the form itself is hidden, so before Show this reports
        // "idle" whatever the label holds.
        return Form->pnlProgress->isVisible() ? Form->lblInfo->text() : QStringLiteral("idle");
    }

    // Enabled state of the list, Add, Remove, Scan, Scan All and Close, as 0/1 digits.
    std::string Enabled()
    {
        // Help is left out. For example "110011" reads: list and Add enabled, Remove and Scan
        // disabled, Scan All and Close enabled.
        std::string state;
        for (const QWidget* w :
             std::initializer_list<const QWidget*>{Form->lstFolderLocations, Form->btnAdd, Form->btnRemove,
                                                   Form->btnRescan, Form->Button1, Form->btnClose})
            state += w->isEnabled() ? '1' : '0';
        return state;
    }

    Ostrolux::Test::VFileDialogRecorder Dialogs;
    std::unique_ptr<TLocationSettingsForm> Form;
};

// --- Layout and the first load ---

TEST_F(LocationSettingsFormTest, TheDialogIsLaidOutWithItsNamesCaptionsAndAnchors)
{
    // Checked before Show, so these are the sizes the form is built with, before any layout pass
    // from showing.
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Locations"));
    EXPECT_EQ(Form->size(), QSize(642, 360));
    EXPECT_EQ(Form->minimumSize(), QSize(463, 327));
    // Each object name must be findable as a child, so code or styles that look widgets up by name
    // keep working.
    for (const char* name : {"btnAdd", "btnRemove", "pnlProgress", "grpLocations", "lblInfo", "btnClose",
                             "btnHelp", "lstFolderLocations", "locationActions", "actRemove", "btnRescan",
                             "actScan", "Button1", "actScanAll"})
        EXPECT_NE(Form->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(Form->grpLocations->title(), QStringLiteral("Locations"));
    const QTreeWidgetItem* header = List().headerItem();
    EXPECT_EQ(header->text(0), QStringLiteral("Path"));
    EXPECT_EQ(header->text(1), QStringLiteral("Status"));
    EXPECT_EQ(header->text(2), QStringLiteral("Last scanned on"));
    EXPECT_EQ(List().selectionMode(), QAbstractItemView::ExtendedSelection);

    // Pairs each action with its button so one loop checks that both carry the same caption and
    // tooltip.
    struct Action
    {
        QAction* action;
        QPushButton* button;
        const char* caption;
        const char* hint;
    };
    for (const Action& a :
         {Action{Form->actRemove, Form->btnRemove, "Remove",
                 "Removes the selected locations and their data files."},
          Action{Form->actScan, Form->btnRescan, "Scan", "Scan the selected locations for new data files"},
          Action{Form->actScanAll, Form->Button1, "Scan All", "Scan all locations for new data files"}})
    {
        EXPECT_EQ(a.action->text(), QString::fromLatin1(a.caption));
        EXPECT_EQ(a.action->toolTip(), QString::fromLatin1(a.hint));
        EXPECT_EQ(a.button->text(), QString::fromLatin1(a.caption));
        EXPECT_EQ(a.button->toolTip(), QString::fromLatin1(a.hint));
    }
    EXPECT_EQ(Form->btnAdd->text(), QStringLiteral("Add..."));
    EXPECT_EQ(Form->btnClose->text(), QStringLiteral("Close"));
    EXPECT_EQ(Form->btnHelp->text(), QStringLiteral("Help"));

    // Growing by 158 x 140: the group and the list stretch, the buttons keep their distance to the
    // right (and the bottom), the panel stretches across.
    ShowAndLoad();
    // From 642 x 360 to 800 x 500: the bottom buttons move down with the bottom edge (y 469 is 31
    // above 500), and Add and Scan All keep x 712, 88 from the right edge.
    Form->resize(800, 500);
    EXPECT_EQ(Form->grpLocations->geometry(), QRect(8, 5, 784, 458));
    EXPECT_EQ(List().geometry(), QRect(8, 16, 698, 429));
    EXPECT_EQ(Form->btnAdd->geometry(), QRect(712, 16, 64, 25));
    EXPECT_EQ(Form->Button1->geometry(), QRect(712, 109, 64, 25));
    EXPECT_EQ(Form->btnClose->geometry(), QRect(639, 469, 75, 25));
    EXPECT_EQ(Form->btnHelp->geometry(), QRect(720, 469, 75, 25));
    EXPECT_EQ(Form->pnlProgress->geometry(), QRect(72, 104, 568, 41));
    EXPECT_EQ(Form->lblInfo->geometry(), QRect(0, 12, 568, 16));
}

TEST_F(LocationSettingsFormTest, OpeningShowsTheBusyPanelOverAnEmptyListThenTheLocationsInOrder)
{
    // CET-1CEST is UTC+1 in winter and UTC+2 in summer, so the June time 12:30:05 shows as
    // 14:30:05 and the January time 23:00 moves to 00:00:00 on the next day.
    const Ostrolux::Test::VScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    VUserLocale locale = MakeCUserLocale();
    locale.ShortDatePicture = L"dd.MM.yyyy";
    const Ostrolux::Test::VScopedUserLocale userLocale(locale);
    // The 1234 fraction is stored but not expected in the row, which shows whole seconds only.
    const VDBLocation first = StoreLocation("first", VDateTime(2024, 6, 15, 12, 30, 5, 1234));
    const VDBLocation second = StoreLocation("second", std::nullopt);
    const VDBLocation third = StoreLocation("third", VDateTime(2024, 1, 2, 23, 0, 0, 0));

    // Installed before Show so the load's first catalogue call stops on the worker thread; Wait
    // returns once it has arrived, which pins the dialog in its loading state for the checks
    // below.
    const auto gate = HoldFirst("GetLocations");
    Show();
    gate->Wait();
    EXPECT_EQ(BusyText(), QStringLiteral("Fetching locations, please wait...."));
    EXPECT_TRUE(Form->lblInfo->isVisible());
    EXPECT_EQ(List().topLevelItemCount(), 0);
    // Only Close stays usable while loading.
    EXPECT_EQ(Enabled(), "000001");
    // The grab records the loading state with its panel over the empty list.
    Ostrolux::Test::SaveScreenGrab(*Form);

    // Opening the gate lets the held load finish; Settle then delivers its rows.
    gate->Release();
    Settle();
    EXPECT_EQ(BusyText(), QStringLiteral("idle"));
    EXPECT_FALSE(Form->lblInfo->isVisible());
    // Local time (summer and winter offsets) in the user's short date, without the fraction.
    EXPECT_EQ(Rows(),
              (std::vector<std::wstring>{first.Path + L" |  | 15.06.2024 14:30:05", second.Path + L" |  | ",
                                         third.Path + L" |  | 03.01.2024 00:00:00"}));
    // Nothing selected: Remove and Scan wait for a selection.
    EXPECT_EQ(Enabled(), "110011");
    // A selection of one row is enough to enable Remove and Scan.
    SelectRows({1});
    EXPECT_EQ(Enabled(), "111111");
}

// --- The busy display ---

TEST_F(LocationSettingsFormTest, BusyTextsFollowTheirPrecedenceAndAStartDuringAnAddKeepsTheList)
{
    StoreLocation("one", std::nullopt);
    ShowAndLoad();
    SelectRows({0});
    // A marker on the current item: if the list were rebuilt, its item would be replaced and the
    // marker lost, which is how the check below detects a rebuild.
    List().topLevelItem(0)->setData(0, Qt::UserRole, QStringLiteral("the item before"));

    const auto adding = HoldFirst("AddLocation");
    // The recorder answers the next folder dialog with this folder instead of showing one.
    Dialogs.QueueAnswer({Folder("new")});
    QTest::mouseClick(Form->btnAdd, Qt::LeftButton);
    adding->Wait();
    ASSERT_EQ(Dialogs.Requests().size(), 1u);
    EXPECT_EQ(Dialogs.Requests()[0].Mode, VFileDialogMode::SelectFolders);
    EXPECT_EQ(Dialogs.Requests()[0].Owner, Form.get());
    EXPECT_EQ(BusyText(), QStringLiteral("Adding location, please wait...."));
    // While adding, even Close and the list are disabled.
    EXPECT_EQ(Enabled(), "000000");

    // A remove meanwhile (the view model does not refuse it): adding goes first.
    const auto removing = HoldFirst("DeleteLocations");
    Boxes.QueueAnswers({IDYES});
    // Called on the view model directly because every button is disabled; the held delete shows
    // the operation is started, while the add's text still wins.
    Form->ViewModel.RemoveLocations(Form->GetSelectedLocations());
    removing->Wait();
    EXPECT_EQ(BusyText(), QStringLiteral("Adding location, please wait...."));

    // A scan's start does not rebuild the list while busy; its end starts a load, which goes first.
    Form->ViewModel.OnScanStatus(VNote{VNote::Started});
    EXPECT_EQ(List().topLevelItem(0)->data(0, Qt::UserRole).toString(), QStringLiteral("the item before"));
    const auto loading = HoldFirst("GetLocations");
    // Finished starts a load, whose held GetLocations makes the fetching text win over both the
    // add and the remove.
    Form->ViewModel.OnScanStatus(VNote{VNote::Finished});
    loading->Wait();
    EXPECT_EQ(BusyText(), QStringLiteral("Fetching locations, please wait...."));
    EXPECT_EQ(Enabled(), "000000");

    // All three gates open before Settle, so the add, the remove and the reload can each run to
    // the end.
    for (const auto& gate : {loading, removing, adding})
        gate->Release();
    Settle();
    EXPECT_EQ(BusyText(), QStringLiteral("idle"));
    // "one" was selected and removed, "new" was added; stored paths end with a slash.
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{Folder("new") + L"/ |  | "}));
}

TEST_F(LocationSettingsFormTest, RemovingShowsItsTextAndLeavesTheOtherLocations)
{
    const VDBLocation one = StoreLocation("one", std::nullopt);
    const VDBLocation two = StoreLocation("two", std::nullopt);
    ShowAndLoad();
    SelectRows({0});

    const auto removing = HoldFirst("DeleteLocations");
    Boxes.QueueAnswers({IDYES});
    QTest::mouseClick(Form->btnRemove, Qt::LeftButton);
    removing->Wait();
    // Exactly one box, the removal's confirmation answered Yes by the queued answer.
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(BusyText(), QStringLiteral("Removing selected locations, please wait...."));
    EXPECT_EQ(Enabled(), "000000");
    removing->Release();
    Settle();
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{two.Path + L" |  | "}));
    // After the rebuild no row is selected, so Remove and Scan go back to disabled.
    EXPECT_TRUE(SelectedRows().empty());
    EXPECT_EQ(Enabled(), "110011");
}

// --- The list ---

TEST_F(LocationSettingsFormTest, TheSelectionSurvivesARebuildMatchedByPath)
{
    StoreLocation("a", std::nullopt);
    const VDBLocation b = StoreLocation("b", std::nullopt);
    StoreLocation("c", std::nullopt);
    ShowAndLoad();
    SelectRows({0, 2});
    ASSERT_EQ(SelectedRows(), (std::vector<int>{0, 2}));

    // "b" goes behind the dialog's back: "c" moves up and stays selected.
    Db->DeleteLocations({*b.LocationID});
    Form->ViewModel.OnScanStatus(VNote{VNote::Cancelled});
    Settle();
    EXPECT_EQ(List().topLevelItemCount(), 2);
    // Selection is restored by path, not by row number: "a" stays at row 0 and "c" moves from row
    // 2 to row 1.
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1}));
}

TEST_F(LocationSettingsFormTest, AddOpensAtHomeThenWhereTheLastFolderWasChosen)
{
    ShowAndLoad();
    // One answer holding two folders serves the first click only.
    Dialogs.QueueAnswer({Folder("leg 1"), Folder("leg 2")});
    QTest::mouseClick(Form->btnAdd, Qt::LeftButton);
    Settle();
    QTest::mouseClick(Form->btnAdd, Qt::LeftButton);
    Settle();
    ASSERT_EQ(Dialogs.Requests().size(), 2u);
    EXPECT_EQ(Dialogs.Requests()[0].Folder, QDir::homePath().toStdWString());
    const std::wstring chosen = Folder("leg 1");
    // The second request starts at the parent of the first chosen folder, the text up to its last
    // '/'.
    EXPECT_EQ(Dialogs.Requests()[1].Folder, chosen.substr(0, chosen.rfind(L'/')));
}

TEST_F(LocationSettingsFormTest, ScanAllWorksOnAnEmptyList)
{
    ShowAndLoad();
    EXPECT_EQ(Enabled(), "110011");
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    // Scan All reaches the crawler even with no locations, and the crawler reads the list itself.
    EXPECT_EQ(Db->CallCount("GetLocations"), 2); // the load's and the crawler's
    // Stops the crawler's run before the test ends.
    Crawler->CancelScan();
    EXPECT_TRUE(Boxes.Calls().empty());
}

TEST_F(LocationSettingsFormTest, AScanStartMarksScanningAndItsEndShowsTheNewTimes)
{
    const VDBLocation idle = StoreLocation("idle", VDateTime(2024, 1, 2, 3, 4, 5, 0));
    const VDBLocation held = LocationWithFile("held", "hold.tst", VTestFileBuilder().Wait().Pings(2).Bytes());
    const VDBLocation never = StoreLocation("never", std::nullopt);
    ShowAndLoad();
    const std::wstring idleTime = idle.LastScannedOn->ToLocal().ToLocaleString(false);

    SelectRows({1});
    // The count of scan ends is taken before the click so FinishScan can wait for the one this
    // scan adds.
    const int ends = ScanEnds;
    QTest::mouseClick(Form->btnRescan, Qt::LeftButton);
    EXPECT_TRUE(Boxes.Calls().empty());
    // Returns once the crawler is held on the held location's file, so the scan is still running.
    WaitUntilHeld();
    // The Started notification waits on the UI queue until drained here; only then does the row
    // show Scanning.
    Ui.RunPendingTasks(); // the start
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{idle.Path + L" |  | " + idleTime,
                                                 held.Path + L" | Scanning | ", never.Path + L" |  | "}));
    // Marking the row as Scanning keeps the selection on it.
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1}));
    Ostrolux::Test::SaveScreenGrab(*Form);

    // Setting Release lets the held scan go on so it can end.
    Release = true;
    FinishScan(ends);
    Settle();
    // The scan sets the new time itself, so the expected text is taken from the view model's list
    // rather than fixed in advance.
    const std::vector<VDBLocation>& list = Form->ViewModel.GetLocationList();
    ASSERT_TRUE(list[1].LastScannedOn.has_value());
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{idle.Path + L" |  | " + idleTime,
                                                 held.Path + L" |  | " +
                                                     list[1].LastScannedOn->ToLocal().ToLocaleString(false),
                                                 never.Path + L" |  | "}));
}

TEST_F(LocationSettingsFormTest, AScanStoppedByAFullDiskMarksItsLocationsUntilTheNextScan)
{
    // The fault layer is installed at namespace scope, before any catalogue opens; without it the
    // full disk cannot be simulated.
    ASSERT_TRUE(FaultVfsInstalled);
    const VDBLocation one = LocationWithFile("one", "a.tst", VTestFileBuilder().Pings(2).Bytes());
    ShowAndLoad();
    {
        // The disk-full scope covers only the first scan and the wait for it to stop; leaving the
        // block ends it before the second scan runs.
        const Ostrolux::Test::VDiskFull full(Temp.Path(), 0);
        QTest::mouseClick(Form->Button1, Qt::LeftButton);
        while (Crawler->IsScanning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Delivers the failure notification queued for the UI; Settle then waits out the reload it
    // starts.
    Ui.RunPendingTasks();
    Settle();
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{one.Path + L" | Scan failed | "}));

    const int ends = ScanEnds;
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    FinishScan(ends);
    Settle();
    ASSERT_EQ(Rows().size(), 1u);
    // The second scan, on a disk with room, clears the failure mark.
    EXPECT_EQ(Rows()[0].find(L"Scan failed"), std::wstring::npos);
}

// --- Help and keys ---

TEST_F(LocationSettingsFormTest, F1AndHelpOpenTheDialogsTopicAndEscDoesNothing)
{
    Ostrolux::Test::VTempFolder helpFolder;
    Ostrolux::Test::VChmFixture help = Ostrolux::Test::MakeHelpTopicsFixture();
    help.Files.emplace_back("/Ostrolux_Window/Dialog_Boxes/Locations_dialog_box.htm",
                            "<html><body><p>About the Locations dialog</p></body></html>");
    helpFolder.WriteFile("Ostrolux.chm", Ostrolux::Test::MakeChmFile(help));
    SetHelpFolder(Utf8ToWide(helpFolder.Path()));
    // Clears the cached help-file state so the folder set above is looked up anew.
    Detail::ResetHelpFileState();
    const auto shownTopic = []
    {
        const THelpWindow* window = GetHtmlHelpWindow();
        return window != nullptr && window->isVisible() ? window->toPlainText() : QString();
    };

    ShowAndLoad();
    List().setFocus();
    // F1 is sent to the focused list, so the dialog's topic must be reached from a child widget,
    // not just the form.
    QTest::keyClick(&List(), Qt::Key_F1);
    EXPECT_TRUE(shownTopic().contains(QStringLiteral("About the Locations dialog")))
        << shownTopic().toStdString();
    // Closing the help and clearing the state again means the Help button must open the topic on
    // its own rather than find it already shown.
    UnloadHtmlHelp();
    Detail::ResetHelpFileState();
    QTest::mouseClick(Form->btnHelp, Qt::LeftButton);
    EXPECT_TRUE(shownTopic().contains(QStringLiteral("About the Locations dialog")));
    UnloadHtmlHelp();
    Detail::ResetHelpFileState();
    // An empty help folder keeps later tests from finding this help file.
    SetHelpFolder(L"");

    QTest::keyClick(&List(), Qt::Key_Escape);
    // Esc is sent to the list and to the form; both must leave the dialog open without a message.
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(Boxes.Calls().empty());
}

// --- Closing ---

TEST_F(LocationSettingsFormTest, TheCloseBoxIsRefusedWhileAddingOrRemoving)
{
    StoreLocation("one", VDateTime(2024, 1, 1, 0, 0, 0, 0));
    struct Case
    {
        const char* heldCall;
        std::function<void()> start;
    };
    const std::vector<Case> cases = {
        {"AddLocation",
         [this]
         {
             Dialogs.QueueAnswer({Folder("new")});
             QTest::mouseClick(Form->btnAdd, Qt::LeftButton);
         }},
        {"DeleteLocations",
         [this]
         {
             SelectRows({0});
             Boxes.QueueAnswers({IDYES});
             QTest::mouseClick(Form->btnRemove, Qt::LeftButton);
         }},
    };
    ShowAndLoad();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.heldCall);
        const auto gate = HoldFirst(c.heldCall);
        c.start();
        gate->Wait();
        // Cleared after the held call has arrived, so only the refusal's box is counted, not the
        // removal's confirmation.
        Boxes.ClearCalls();
        EXPECT_FALSE(Form->btnClose->isEnabled());
        // The close box and Alt+F4 (the window manager's close request) reach closeEvent.
        EXPECT_FALSE(Form->close());
        EXPECT_TRUE(Form->isVisible());
        ASSERT_EQ(Boxes.Calls().size(), 1u);
        EXPECT_EQ(Boxes.Calls()[0].PlainText(), L"Can't close location settings while saving changes.");
        gate->Release();
        Settle();
        // Removes this case's hook so the next case's hold starts on a fresh hook.
        SetDbHook(nullptr);
    }
}

TEST_F(LocationSettingsFormTest, CloseEndsTheModalRunOnlyWithThePermissionOfTheViewModel)
{
    StoreLocation("never", std::nullopt);
    std::vector<std::string> steps;
    std::shared_ptr<Ostrolux::Test::VCallGate> gate;
    // Inside the modal run: Esc does nothing; then, while a load is held, Close ends the run after
    // the question about the never-scanned location (answered No).
    QTimer::singleShot(0, Form.get(),
                       [&]
                       {
                           QTest::keyClick(Form.get(), Qt::Key_Escape);
                           steps.push_back(Form->isVisible() ? "visible after Esc" : "closed by Esc");
                           if (!Form->isVisible())
                               return;
                           // The first-show load starts from the event loop, so events are pumped
                           // until it begins, then Settle finishes it.
                           for (int i = 0; i < 100 && !Form->ViewModel.IsLoading(); ++i)
                               QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                           Settle();
                           gate = HoldFirst("GetLocations");
                           // Finished starts a new load, held on GetLocations, so Close is pressed
                           // while loading.
                           Form->ViewModel.OnScanStatus(VNote{VNote::Finished});
                           gate->Wait();
                           steps.push_back(Form->btnClose->isEnabled() ? "Close enabled while loading"
                                                                       : "Close disabled while loading");
                           // Close is expected to cancel the held load; this thread opens its gate
                           // once the worker's token is cancelled, so the held call does not block
                           // Close.
                           std::thread opener =
                               OpenWhenCancelled(gate, Form->ViewModel.Worker.TokenSource.GetToken());
                           Boxes.QueueAnswers({IDNO});
                           QTest::mouseClick(Form->btnClose, Qt::LeftButton);
                           opener.join();
                           if (Form->isVisible())
                           {
                               steps.push_back("still open after Close");
                               // Without this, a Close that failed to end the run would leave exec
                               // waiting forever.
                               Form->done(0); // ends the run, so that the test fails rather than hangs
                           }
                       });
    Form->exec();
    // Only these two steps, so Close ended the run and the fallback never ran.
    EXPECT_EQ(steps, (std::vector<std::string>{"visible after Esc", "Close enabled while loading"}));
    EXPECT_FALSE(Form->isVisible());
    // The list the dialog knew held the never-scanned location; the cancelled load delivered nothing.
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].PlainText(),
              L"One or more locations have not been scanned, would you like to scan them now?");
    // Delivers whatever was queued after the run; the view model is expected to still report
    // loading, and with No answered no scan runs.
    Ui.RunPendingTasks();
    EXPECT_TRUE(Form->ViewModel.IsLoading());
    EXPECT_FALSE(Crawler->IsScanning());
}

} // namespace
} // namespace Ostrolux

// The main window over a test catalogue: its layout and names, the exception handler, the start-up
// (prompt for locations, F8, the first query), the result labels and the busy message, the results
// list (cells, Ctrl+A, context menu, drag, file manager, map status) and opening files in Quorvane
// through the process-start seam. Grabs of the window are saved for a person to look at.
#include "app/MainForm.h"

#include "app/ListFilesModel.h"
#include "foundation/files/FileSystem.h"
#include "foundation/files/NetworkShare.h"
#include "foundation/system/RegKey.h"
#include "foundation/text/Encoding.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TimeSettings.h"
#include "tests/support/app/MainFormWait.h"
#include "tests/support/app/StandInQuorvane.h"
#include "tests/support/app/TestApplicationContext.h"
#include "tests/support/qt/MessageBoxRecorder.h"
#include "tests/support/qt/PlainMessageBoxRecorder.h"
#include "tests/support/qt/ScreenGrab.h"
#include "toolkit/application/FileDrag.h"
#include "toolkit/application/KeyState.h"
#include "toolkit/application/ProcessStart.h"
#include "toolkit/application/SynchronizationContextHost.h"
#include "toolkit/help/HelpFile.h"
#include "toolkit/label/EllipsisLabel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::VMessageBoxRecorder;
using Ostrolux::Test::VPlainMessageBoxRecorder;

// The text of a box as the program asked for it.
std::wstring AskedText(const Ostrolux::Test::VMessageBoxCall& call)
{
    return call.Markup();
}

std::wstring AsAsked(const std::wstring& plain)
{
    return VMarkupText::FromPlainText(plain).GetMarkup();
}

// One call that reached the process-start seam: the program path and its argument list, kept in
// call order in Starts.
struct VStart
{
    std::wstring Program;
    std::vector<std::wstring> Arguments;
};

// Members are built in declaration order (locale, application context, recorders, key and start
// seams, the Programs folder) and destroyed in reverse, so every seam and recorder outlives the
// window held in Form.
class MainForm : public testing::Test
{
protected:
    // The window goes first, while the recorders and seams it calls are still in place; then the
    // help state and the show-files hook are cleared so no loader or hook set by one test reaches
    // the next.
    void TearDown() override
    {
        Form.reset();
        Detail::ResetHelpFileState();
        SetShowFilesHook(nullptr);
    }

    // Creates and shows the window and waits until its first query has ended.
    void ShowForm()
    {
        Form = std::make_unique<TMainForm>();
        Form->show();
        // The first query starts from the first show, so the window must be exposed before waiting
        // for that query to end.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        ASSERT_TRUE(Ostrolux::Test::WaitUntilIdle(*Form));
    }

    // Puts the rows in place as a query result does.
    void ShowRows(std::vector<VDBDataFile> rows, int64_t total)
    {
        // The event handler reads DataFiles and TotalCount when Updated is raised, so both are set
        // first; the total may exceed the rows given, e.g. 1000 rows of 5234 gives "Showing 1000
        // files out of 5234".
        Form->ViewModel.DataFiles = std::move(rows);
        Form->ViewModel.TotalCount = total;
        Form->ViewModel.DataFilesChangedEvent.Raise(VDataFilesChanged::Updated);
    }

    // The default size of 1048576 bytes is 1 MB, which the Quorvane tests add up: three default
    // rows are 3 MB, and one row raised to 999 MB makes 1001 MB. Each row has type ME70 and an
    // available location.
    static VDBDataFile Row(const std::wstring& folder, const std::wstring& name, int64_t size = 1048576)
    {
        VDBDataFile row;
        row.FileLocation = folder;
        row.FileName = name;
        row.FileSize = size;
        row.DataTypeName = L"ME70";
        row.IsLocationAvailable = true;
        row.StartTime = VDateTime(2023, 5, 17, 8, 15, 30, 2500);
        row.StopTime = VDateTime(2023, 5, 17, 9, 0, 0, 0);
        return row;
    }

    // Folders cycle by i % 3 and names follow the index, so row 1 is /survey/leg1/D1.raw and row 4
    // is /survey/leg1/D4.raw, the paths the file-manager test expects.
    static std::vector<VDBDataFile> Rows(int count)
    {
        std::vector<VDBDataFile> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back(
                Row(L"/survey/leg" + std::to_wstring(i % 3) + L"/", L"D" + std::to_wstring(i) + L".raw"));
        return rows;
    }

    // The selection is cleared first, so each call replaces it rather than adding to it; Rows
    // selects the whole row through its column 0 index, and the order of the indices given does
    // not matter.
    void SelectRows(std::initializer_list<int> rows)
    {
        Form->listFiles->clearSelection();
        for (int row : rows)
            Form->listFiles->selectionModel()->select(
                Form->listFilesModel->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // A stand-in Quorvane that the installation key names, of that major version.
    std::wstring InstallQuorvane(int major)
    {
        return Ostrolux::Test::InstallStandInQuorvane(Programs, major);
    }

    // A fixed C locale keeps formatted cells such as "1.000000" and "38.0" the same on every
    // machine.
    Ostrolux::Test::VScopedUserLocale Locale{MakeCUserLocale()};
    Ostrolux::Test::VTestApplicationContext App;
    VSynchronizationContextHost Host;
    // Any box with no queued answer gets No, so the start-up prompt is declined unless a test
    // queues another answer.
    VMessageBoxRecorder Boxes{IDNO};
    VPlainMessageBoxRecorder PlainBoxes;
    std::set<int> HeldKeys;
    std::vector<int> KeysAsked;
    // Each key the window asks about is appended to KeysAsked; a key reads as held only if a test
    // put it in HeldKeys, and none does here, so F8 always reads as up.
    VScopedKeyState Keys{[this](int key)
                         {
                             KeysAsked.push_back(key);
                             return HeldKeys.count(key) > 0;
                         }};
    std::vector<VStart> Starts;
    bool StartSucceeds = true;
    // Records each start and reports StartSucceeds, so a test can make the start fail without
    // running anything.
    VScopedProcessStart Start{[this](const std::wstring& program, const std::vector<std::wstring>& arguments)
                              {
                                  Starts.push_back({program, arguments});
                                  return StartSucceeds;
                              }};
    Ostrolux::Test::VTempFolder Programs;
    std::unique_ptr<TMainForm> Form;
};

TEST_F(MainForm, CaptionSizesMenusActionsAndControlsByName)
{
    ShowForm();
    TMainForm& form = *Form;
    EXPECT_EQ(form.objectName(), QStringLiteral("MainForm"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Ostrolux"));
    // Made at its built-in size, the window opens maximised at the first run.
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    // The window is built at 1080 by 787 and then maximised, so the built-in size survives only as
    // its normal geometry.
    EXPECT_EQ(form.normalGeometry().size(), QSize(1080, 787));
    EXPECT_EQ(form.minimumSize(), QSize(857, 722));
    const QFontInfo font(form.font());
    EXPECT_EQ(font.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(font.pointSize(), 8);

    struct Item
    {
        const char* Name;
        const char* Caption;
    };
    for (const Item& menu :
         {Item{"mnuLocation", "&Locations"}, Item{"mnuSettings", "&Settings"}, Item{"mnuHelp", "&Help"}})
    {
        // Menus are looked up by object name and their titles compared with the ampersand that
        // marks the access key.
        const auto* found = form.findChild<QMenu*>(QString::fromLatin1(menu.Name));
        ASSERT_NE(found, nullptr) << menu.Name;
        EXPECT_EQ(found->title(), QString::fromLatin1(menu.Caption)) << menu.Name;
    }
    const Item actions[] = {
        {"mnuManageLocations", "Locations"},
        {"mnuRescan", "Scan All"},
        {"mnuMapSettings", "Map Settings"},
        {"mnuContents", "Contents"},
        {"mnuCheckForUpdates", "Check for Updates"},
        {"mnuAbout", "About Ostrolux"},
        {"actManageLocations", "Add/Remove..."},
        {"actScanAll", "Scan All"},
        {"mnuShowInExplorer", "Show in File Explorer"},
        {"mnuOpenInQuorvane", "Open in Quorvane"},
        {"mnuExportSelectedResults", "Export Selected Results..."},
        {"mnuExportAllResults", "Export Listed Results..."},
    };
    for (const Item& action : actions)
    {
        // The map view's pop-up menu has an item of the same name as the list's: skip the map's.
        const QAction* found = nullptr;
        // Several actions can share a name, so each one's parent chain is walked up; one that
        // reaches mapView belongs to the map's menu and is skipped.
        for (const QAction* candidate : form.findChildren<QAction*>(QString::fromLatin1(action.Name)))
        {
            const QObject* owner = candidate->parent();
            while (owner != nullptr && owner != form.mapView)
                owner = owner->parent();
            // The owner is null only when the chain ended without meeting mapView; the first such
            // action found is the one checked.
            if (owner == nullptr && found == nullptr)
                found = candidate;
        }
        ASSERT_NE(found, nullptr) << action.Name;
        EXPECT_EQ(found->text(), QString::fromLatin1(action.Caption)) << action.Name;
    }
    EXPECT_EQ(form.mnuContents->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(form.actScanAll->toolTip(), QStringLiteral("Scan all locations for new data files"));
    EXPECT_FALSE(form.actUpdatesAvailable->isVisible());
    EXPECT_FALSE(form.actUpdatesAvailable->isEnabled());
    // The menu bar holds exactly the three menus, in this order.
    EXPECT_EQ(form.tbarMenu->actions(),
              (QList<QAction*>{form.mnuLocation->menuAction(), form.mnuSettings->menuAction(),
                               form.mnuHelp->menuAction()}));
    // The list's pop-up menu has five entries, the third being a separator.
    EXPECT_EQ(form.mnuListFilesPopup->actions().size(), 5);
    EXPECT_TRUE(form.mnuListFilesPopup->actions()[2]->isSeparator());
    EXPECT_EQ(form.tbarMenu->cornerWidget(Qt::TopRightCorner), form.tbarLogo);
    EXPECT_FALSE(form.imgLogo->pixmap().isNull()) << "the logo resource";
    EXPECT_FALSE(form.tbxBetaMessage->isVisible());

    EXPECT_EQ(form.pgctrlView->tabText(0), QStringLiteral("List"));
    EXPECT_EQ(form.pgctrlView->tabText(1), QStringLiteral("Map"));
    EXPECT_EQ(form.pnlMainFormMessage->text(), QStringLiteral("Refreshing results. Please wait..."));
    EXPECT_EQ(form.btnExportResults->text(), QStringLiteral("Export Listed Results..."));
    EXPECT_EQ(form.mapView->parentWidget(), form.tbMapView);

    const char* filterControls[] = {
        "btnReset",           "btnRefresh",          "cboNumberOfRecords", "cboColumnName",
        "radioSortAscending", "radioSortDescending", "txtMinLatitude",     "txtMaxLatitude",
        "txtMinLongitude",    "txtMaxLongitude",     "cboUseMapExtents",   "dtpStartDate",
        "dtpStartTime",       "dtpEndDate",          "dtpEndTime",         "chklDataTypes",
        "btnAddKeyword",      "btnDeleteKeyword",    "lstKeywords",        "chkShowUnavailableLocations",
        "btnCalSelect",       "lstCalibration",      "txtMaxPingCount",    "txtMinPingCount"};
    // FilterControls must return exactly these widgets in this order; the busy test disables and
    // enables the same list.
    const std::vector<QWidget*> controls = form.FilterControls();
    ASSERT_EQ(controls.size(), std::size(filterControls));
    for (size_t i = 0; i < controls.size(); ++i)
        EXPECT_EQ(controls[i], form.findChild<QWidget*>(QString::fromLatin1(filterControls[i])))
            << filterControls[i];

    const Item statusItems[] = {{"tbxStatusPosition", "Position"},
                                {"tbxFileName", "File name"},
                                {"tbxDataType", "Data type"},
                                {"tbxStartDateTime", "Start date and time"},
                                {"tbxStopDateTime", "Stop date and time"}};
    for (const Item& item : statusItems)
    {
        // The status items are found under the status bar and identified by their tool tips.
        const auto* found = form.StatusBar->findChild<QLabel*>(QString::fromLatin1(item.Name));
        ASSERT_NE(found, nullptr) << item.Name;
        EXPECT_EQ(found->toolTip(), QString::fromLatin1(item.Caption)) << item.Name;
    }
    // The separators stay hidden until the map status shows a row.
    for (QWidget* separator : {form.SpTBXSeparatorFileType, form.SpTBXSeparatorFileName,
                               form.SpTBXSeparatorStartDTime, form.SpTBXSeparatorStopDTime})
        EXPECT_FALSE(separator->isVisible()) << separator->objectName().toStdString();

    // The menu is popped up and waited for before grabbing, so the saved image shows it drawn.
    form.mnuHelp->popup(form.mapToGlobal(QPoint(60, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.mnuHelp));
    Ostrolux::Test::SaveScreenGrab(*form.mnuHelp, QStringLiteral("MainForm.HelpMenu"));
    form.mnuHelp->hide();
}

TEST_F(MainForm, EveryControlTakesTheWindowsFontWhateverTheApplicationsFont)
{
    // The desktop's font is larger than the window's 8 points; the sizes of the window's fields are
    // made for its own font.
    const QFont desktopFont = QApplication::font();
    // The guard puts the desktop font back even when an assertion below ends the test early, so
    // later tests see the font they started with.
    const auto restore = qScopeGuard([&] { QApplication::setFont(desktopFont); });
    QFont large(QStringLiteral("DejaVu Sans"));
    large.setPointSize(13);
    // The large font is set before the window exists, so each control is created under it and must
    // still end up at the window's own size.
    QApplication::setFont(large);
    ShowForm();
    TMainForm& form = *Form;
    for (QWidget* control : std::vector<QWidget*>{
             form.StatusBar, form.tbxStatusPosition, form.tbxFileName, form.tbxStopDateTime, form.mapView,
             form.listFiles, form.listFiles->horizontalHeader(), form.grpSort, form.cboColumnName,
             form.radioSortAscending, form.txtMinLatitude, form.chklDataTypes, form.btnExportResults})
        EXPECT_EQ(control->font().pointSize(), TMainForm::FontPointSize)
            << control->metaObject()->className() << " " << control->objectName().toStdString();
    // The sort group's caption is bold while its radio buttons are not, so bold is set on the
    // group and not passed down.
    EXPECT_TRUE(form.grpSort->font().bold());
    EXPECT_FALSE(form.radioSortDescending->font().bold());
    QTabBar* tabs = form.pgctrlView->tabBar();
    EXPECT_TRUE(tabs->font().bold());
    EXPECT_EQ(tabs->font().pointSize(), TMainForm::FontPointSize);
    // The tab height is fixed at 25 whatever the application's font.
    EXPECT_EQ(tabs->tabRect(0).height(), 25);
    // Row height follows the window's 8-point font, four pixels above its line height, not the
    // 13-point application font.
    EXPECT_EQ(form.listFiles->verticalHeader()->defaultSectionSize(), QFontMetrics(form.font()).height() + 4)
        << "rows as high as the window's font needs";
}

TEST(MainFormAlone, NeedsTheApplicationContext)
{
    // Without a VTestApplicationContext the constructor throws a std::runtime_error with this
    // message; ADD_FAILURE runs only if nothing was thrown.
    try
    {
        TMainForm form;
        ADD_FAILURE() << "the window was created without a context";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Ostrolux app not available.");
    }
}

TEST(MainFormAlone, AnExceptionInAHandlerIsShownAndEndsTheProgramWithExitCode1)
{
    // This test builds its own context and recorder because it runs the event loop itself rather
    // than using the fixture.
    Ostrolux::Test::VTestApplicationContext app;
    VPlainMessageBoxRecorder boxes;
    {
        // The window must exist while the loop runs, since its exception handler catches the throw
        // and ends the loop.
        TMainForm form;
        // A zero-delay timer fires once the loop starts, so the throw happens inside a handler
        // rather than in this test.
        QTimer::singleShot(0, [] { throw std::runtime_error("The handler failed."); });
        // exec returns 1 only because the handler ended the loop with that code after showing the
        // error.
        EXPECT_EQ(QCoreApplication::exec(), 1);
    }
    // Exactly one plain box is shown, holding the exception's own text.
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].Text, L"The handler failed.");

    // The path of this version was recorded when the window was made.
    const VRegKey path(HKEY_CURRENT_USER, L"Software\\Quorvane Software\\Ostrolux\\1\\Path",
                       VRegKey::ModeOpenReadOnly);
    std::wstring recorded;
    EXPECT_TRUE(path.Read(L"1.0.0", recorded, std::wstring()));
    EXPECT_EQ(recorded, GetModulePath());
}

TEST_F(MainForm, StartupAsksForLocationsAndYesOpensTheDialogBeforeTheFirstQuery)
{
    // The Locations dialog's stand-in notes whether a query had been sent when it opened.
    class TRecordingForm : public TMainForm
    {
    public:
        // The override records instead of opening a dialog, noting whether the model had started
        // and whether any query had begun.
        void ShowLocationSettings() override
        {
            ++Opened;
            // A query counts as begun if one is running, any rows are in place or the total is
            // nonzero; the default of true fails the test if the dialog never opens.
            QueryRunningAtOpen =
                ViewModel.IsQueryRunning || !ViewModel.DataFiles.empty() || ViewModel.TotalCount;
            InitializedAtOpen = ViewModel.IsInitialized;
        }
        int Opened = 0;
        bool QueryRunningAtOpen = true;
        bool InitializedAtOpen = false;
    };
    // Yes with the box unticked: the dialog opens and nothing is remembered.
    Boxes.QueueAnswer(IDYES, false);
    auto form = std::make_unique<TRecordingForm>();
    form->show();
    ASSERT_TRUE(Ostrolux::Test::WaitUntilIdle(*form));
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(AskedText(Boxes.Calls()[0]),
              AsAsked(L"No file locations have been identified.\nDo you wish to set locations now?"));
    EXPECT_EQ(Boxes.Calls()[0].Flags, 4u);
    // The prompt carries a check box, the one a ticked No uses to silence later prompts.
    EXPECT_TRUE(Boxes.Calls()[0].HasCheckBox);
    EXPECT_EQ(form->Opened, 1);
    EXPECT_TRUE(form->InitializedAtOpen);
    EXPECT_FALSE(form->QueryRunningAtOpen);
    // The window asks for F8 exactly once, at its first show.
    EXPECT_EQ(std::count(KeysAsked.begin(), KeysAsked.end(), VK_F8), 1)
        << "F8 is asked once, at the first show";
    // The empty catalogue's answer is in place.
    EXPECT_TRUE(form->lblNoData->isVisible());
    EXPECT_EQ(form->lblNoData->text().toStdWString(), form->ViewModel.EmptyListText);
    EXPECT_FALSE(form->btnExportResults->isEnabled());
}

TEST_F(MainForm, ATickedNoSilencesTheStartupPrompt)
{
    // No with the box ticked; the answer outlives the window that asked.
    Boxes.QueueAnswer(IDNO, true);
    ShowForm();
    EXPECT_EQ(Boxes.Calls().size(), 1u);
    // A second window in the same test asks nothing, so the remembered answer is read at start-up
    // rather than kept in the window.
    Form.reset();
    ShowForm();
    EXPECT_EQ(Boxes.Calls().size(), 1u) << "the remembered No is used without a box";
}

TEST_F(MainForm, F1AnywhereOpensTheHelpContentsOnce)
{
    std::vector<std::wstring> loads;
    // The loader records the file it was asked to load (a null pointer as an empty string) and
    // returns false, as if the help file were missing.
    Detail::SetHelpLoadFunction(
        [&](QWidget*, const wchar_t* file, const wchar_t*)
        {
            loads.push_back(file ? file : L"");
            return false;
        });
    ShowForm();
    // The window must be active for F1 from a child control to reach it.
    QApplication::setActiveWindow(Form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    // Boxes from start-up are cleared, so only the missing-help report is counted.
    PlainBoxes.ClearCalls();
    Form->listFiles->setFocus();
    // F1 pressed in the results list still opens the help: one load and one report.
    QTest::keyClick(Form->listFiles, Qt::Key_F1);
    EXPECT_EQ(loads.size(), 1u);
    ASSERT_EQ(PlainBoxes.Calls().size(), 1u) << "the missing help file is reported once";
    EXPECT_EQ(PlainBoxes.Calls()[0].Caption, L"Online Help");
}

TEST_F(MainForm, CalibrationColumnsFollowTheTwelveFixedColumns)
{
    ShowForm();
    // Columns 0 to 11 are fixed; calibration columns start at 12, one per calibration kind.
    const std::vector<VListColumn>& columns = Form->listFilesModel->GetColumns();
    std::vector<QString> captions;
    for (const VListColumn& column : columns)
        captions.push_back(column.Caption);
    ASSERT_GE(captions.size(), 14u);
    EXPECT_EQ(captions[0], QStringLiteral("File name"));
    EXPECT_EQ(captions[11], QStringLiteral("Ping count"));
    const std::vector<QString> calibration(captions.begin() + 12, captions.end());
    EXPECT_EQ(calibration, (std::vector<QString>{QStringLiteral("Frequency (kHz)"),
                                                 QStringLiteral("Transmitted pulse length (ms)"),
                                                 QStringLiteral("Transmitted power (W)")}));
    // Each calibration column carries its kind in Tag, 1 at column 12 and 3 at column 14, to match
    // a row's calibration values to their column.
    EXPECT_EQ(columns[12].Tag, 1);
    EXPECT_EQ(columns[14].Tag, 3);
    EXPECT_EQ(Form->listFiles->columnWidth(12), 120);
}

TEST_F(MainForm, ResultLabelsAndTheEmptyResult)
{
    ShowForm();
    // One row of one total reads "file" in the singular; a thousand rows read "files".
    ShowRows(Rows(1), 1);
    EXPECT_TRUE(Form->listFiles->isVisible());
    EXPECT_FALSE(Form->lblNoData->isVisible());
    EXPECT_TRUE(Form->btnExportResults->isEnabled());
    EXPECT_EQ(Form->lblShowingNoOfRecords->text(), QStringLiteral("Showing 1 file out of 1"));

    ShowRows(Rows(1000), 5234);
    EXPECT_EQ(Form->lblShowingNoOfRecords->text(), QStringLiteral("Showing 1000 files out of 5234"));
    EXPECT_EQ(Form->listFilesModel->rowCount(), 1000);
    Ostrolux::Test::SaveScreenGrab(*Form, QStringLiteral("MainForm.WithRows"));

    Form->ViewModel.EmptyListText = L"No matching files found.";
    // An empty result hides the list and the count and shows the model's empty-list text in
    // lblNoData.
    ShowRows({}, 0);
    EXPECT_FALSE(Form->listFiles->isVisible());
    EXPECT_FALSE(Form->lblShowingNoOfRecords->isVisible());
    EXPECT_TRUE(Form->lblNoData->isVisible());
    EXPECT_EQ(Form->lblNoData->text(), QStringLiteral("No matching files found."));
    EXPECT_FALSE(Form->btnExportResults->isEnabled());

    // Cleared shows the list again and hides the label, but leaves the export button as it was.
    Form->ViewModel.DataFilesChangedEvent.Raise(VDataFilesChanged::Cleared);
    EXPECT_TRUE(Form->listFiles->isVisible());
    EXPECT_FALSE(Form->lblNoData->isVisible());
    EXPECT_FALSE(Form->btnExportResults->isEnabled()) << "the export button keeps its state";
}

TEST_F(MainForm, BusyDisablesTheFilterControlsAndShowsTheMessageAfterADelay)
{
    ShowForm();
    ShowRows(Rows(40), 40);
    TMainForm& form = *Form;
    // The handler reads IsQueryRunning when BusyChangedEvent is raised, so the flag is set first.
    const auto setBusy = [&](bool busy)
    {
        form.ViewModel.IsQueryRunning = busy;
        form.ViewModel.BusyChangedEvent.Raise();
    };

    // A short query never shows the message.
    setBusy(true);
    // Only the filter controls are disabled while busy; the list and the tabs stay usable.
    for (QWidget* control : form.FilterControls())
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_TRUE(form.listFiles->isEnabled());
    EXPECT_TRUE(form.pgctrlView->isEnabled());
    // A query of 300 ms ends before the opening timer fires, so the message never appears, even
    // after waiting well past its delay.
    QTest::qWait(300);
    setBusy(false);
    for (QWidget* control : form.FilterControls())
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    QTest::qWait(1500);
    EXPECT_FALSE(form.pnlMainFormMessage->isVisible());

    // A long one shows it, centred, and hides it a second after it ends. (What passed since the call
    // is gone from the timer's wait: a loaded machine may not run the test for a while.)
    QElapsedTimer sinceBusy;
    sinceBusy.start();
    setBusy(true);
    EXPECT_TRUE(form.tmrMessagePanelOpenTimer->isActive());
    // Time that passed since the call is added back to the remaining time: if 100 ms passed first,
    // at least 1300 ms must still remain.
    EXPECT_GE(form.tmrMessagePanelOpenTimer->remainingTime() + sinceBusy.elapsed(), 1400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.pnlMainFormMessage->isVisible(); },
                                Ostrolux::Test::LoadedMachineWaitMs));
    const QRect message = form.pnlMainFormMessage->geometry();
    EXPECT_EQ(message.size(), QSize(417, 44));
    // The message is centred in pnlDataView with integer halves: 417 / 2 gives 208 and 44 / 2
    // gives 22.
    EXPECT_EQ(message.left(), form.pnlDataView->width() / 2 - 417 / 2);
    EXPECT_EQ(message.top(), form.pnlDataView->height() / 2 - 44 / 2);
    Ostrolux::Test::SaveScreenGrab(form, QStringLiteral("MainForm.BusyMessage"));
    QElapsedTimer sinceIdle;
    sinceIdle.start();
    setBusy(false);
    // The message stays up when the query ends and the closing timer, of about a second, takes it
    // down.
    EXPECT_TRUE(form.pnlMainFormMessage->isVisible());
    EXPECT_TRUE(form.tmrMessagePanelCloseTimer->isActive());
    EXPECT_GT(form.tmrMessagePanelCloseTimer->remainingTime() + sinceIdle.elapsed(), 900);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.pnlMainFormMessage->isVisible(); },
                                Ostrolux::Test::LoadedMachineWaitMs));
}

TEST_F(MainForm, CellsComeFromTheRowsAndFitOnAHeaderClick)
{
    ShowForm();
    std::vector<VDBDataFile> rows = Rows(3);
    rows[1].FileName = L"A much longer file name than the column would show at first.raw";
    // Row 2 has two calibrations of kind 1 and one of kind 3; columns 12 and 14 show their values
    // with one decimal.
    rows[2].Calibrations = {VCalValue(1, true, 38, 2, -1), VCalValue(1, true, 38, 2, -1),
                            VCalValue(3, true, 1000, 0, -1)};
    ShowRows(rows, 3);
    EXPECT_EQ(Form->listFilesData(2, 12), QStringLiteral("38.0"));
    EXPECT_EQ(Form->listFilesData(2, 14), QStringLiteral("1000.0"));
    // Column 3 shows the default size of 1048576 bytes as 1.000000.
    EXPECT_EQ(Form->listFilesData(0, 3), QStringLiteral("1.000000"));
    // listFilesData returns a null QString for a row past the three rows rather than failing.
    EXPECT_TRUE(Form->listFilesData(3, 0).isNull()) << "a row beyond the rows gives nothing";
    EXPECT_EQ(Form->listFilesModel->data(Form->listFilesModel->index(1, 0)).toString().toStdWString(),
              rows[1].FileName);

    // A header click fits the column to its widest cell, the long name in row 1, plus 30 pixels.
    Form->listFiles->horizontalHeader()->sectionClicked(0);
    const int widest =
        Form->listFiles->fontMetrics().horizontalAdvance(QString::fromStdWString(rows[1].FileName));
    EXPECT_EQ(Form->listFiles->columnWidth(0), widest + 30);
}

TEST_F(MainForm, CtrlASelectsTheFirst2000RowsAndLeavesTheOthers)
{
    ShowForm();
    // Row 4500, selected before Ctrl+A, is kept though it lies past the first 2000 rows.
    ShowRows(Rows(5000), 5000);
    SelectRows({4500});
    Form->listFiles->setFocus();
    QTest::keyClick(Form->listFiles, Qt::Key_A, Qt::ControlModifier);
    const std::vector<int> selected = Form->GetSelectedRows();
    // Ctrl+A adds rows 0 to 1999 to the existing selection: 2000 plus row 4500 makes 2001, sorted
    // ascending.
    ASSERT_EQ(selected.size(), 2001u);
    EXPECT_EQ(selected.front(), 0);
    EXPECT_EQ(selected[1999], 1999);
    EXPECT_EQ(selected.back(), 4500);
}

TEST_F(MainForm, TheContextMenuNeedsASelectionAndOffersQuorvaneWhenFound)
{
    ShowForm();
    ShowRows(Rows(5), 5);
    Form->listFiles->clearSelection();
    // With nothing selected the call returns without showing the menu.
    Form->listFilesContextPopup();
    EXPECT_FALSE(Form->mnuListFilesPopup->isVisible()) << "no selection, no menu";

    SelectRows({1});
    Form->listFilesContextPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->mnuListFilesPopup->isVisible(); },
                                Ostrolux::Test::LoadedMachineWaitMs));
    EXPECT_FALSE(Form->mnuOpenInQuorvane->isEnabled()) << "Quorvane is not installed";
    EXPECT_TRUE(Form->mnuShowInExplorer->isEnabled());
    Form->mnuListFilesPopup->hide();

    // Installing after the window is shown enables Open in Quorvane at the next pop-up, so the
    // program is looked for each time the menu opens.
    InstallQuorvane(12);
    Form->listFilesContextPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->mnuListFilesPopup->isVisible(); },
                                Ostrolux::Test::LoadedMachineWaitMs));
    EXPECT_TRUE(Form->mnuOpenInQuorvane->isEnabled());
    Ostrolux::Test::SaveScreenGrab(*Form->mnuListFilesPopup, QStringLiteral("MainForm.ListMenu"));
    Form->mnuListFilesPopup->hide();
}

TEST_F(MainForm, FileManagerAndDragTakeTheSelectedPaths)
{
    std::vector<std::vector<std::wstring>> shown;
    // The hook records the files passed to the file manager instead of opening it.
    SetShowFilesHook([&](const std::wstring&, const std::vector<std::wstring>& files)
                     { shown.push_back(files); });
    ShowForm();
    std::vector<VDBDataFile> rows = Rows(5);
    rows[3] = Row(L"/data/été/", L"ping ü.raw");
    ShowRows(rows, 5);
    SelectRows({4, 3, 1});
    // Of rows 4, 3 and 1, only the first in list order, D1.raw, goes to the file manager.
    Form->mnuShowInExplorerClick();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (std::vector<std::wstring>{L"/survey/leg1/D1.raw"}))
        << "only the first in list order";

    // Paths come back in list order whatever order the rows were selected in, with accented
    // characters and spaces kept.
    const std::vector<std::wstring> paths = Form->GetSelectedFilePaths();
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"/survey/leg1/D1.raw", L"/data/été/ping ü.raw",
                                                L"/survey/leg1/D4.raw"}));
    // The drag data holds one local-file URL per path, in the same order.
    const std::unique_ptr<QMimeData> drag = MakeFileDragData(paths);
    ASSERT_EQ(drag->urls().size(), 3);
    EXPECT_EQ(drag->urls()[1].toLocalFile(), QStringLiteral("/data/été/ping ü.raw"));

    // With nothing selected the hook is not called again.
    Form->listFiles->clearSelection();
    Form->mnuShowInExplorerClick();
    EXPECT_EQ(shown.size(), 1u) << "no selection shows nothing";
}

TEST_F(MainForm, TheMapStatusShowsTheRowUnderTheMouse)
{
    ShowForm();
    ShowRows(Rows(2), 2);
    Form->pgctrlView->setCurrentWidget(Form->tbMapView);
    // A row index of 1 fills the status items from row 1 and shows the separators.
    Form->UpdateMapStatus(L"45.0, -63.5", 1);
    EXPECT_EQ(Form->tbxFileName->Caption(), QStringLiteral("D1.raw"));
    EXPECT_EQ(Form->tbxDataType->Caption(), QStringLiteral("ME70"));
    EXPECT_EQ(Form->tbxStartDateTime->text().toStdWString(),
              VDateTime(2023, 5, 17, 8, 15, 30, 2500).ToLocaleString(true));
    EXPECT_TRUE(Form->SpTBXSeparatorFileName->isVisible());
    EXPECT_EQ(Form->tbxStatusPosition->text(), QStringLiteral("45.0, -63.5"));

    // An index of -2 changes only the position and leaves the row's items as they were.
    Form->UpdateMapStatus(L"46.0, -63.0", -2);
    EXPECT_EQ(Form->tbxFileName->Caption(), QStringLiteral("D1.raw")) << "-2 changes the position alone";
    EXPECT_EQ(Form->tbxStatusPosition->text(), QStringLiteral("46.0, -63.0"));

    // An index of -1 empties every row item and hides each separator, keeping only the position.
    Form->UpdateMapStatus(L"47.0, -62.0", -1);
    for (QLabel* item : std::initializer_list<QLabel*>{Form->tbxFileName, Form->tbxDataType,
                                                       Form->tbxStartDateTime, Form->tbxStopDateTime})
        EXPECT_TRUE(item->text().isEmpty()) << item->objectName().toStdString();
    for (QWidget* separator : {Form->SpTBXSeparatorFileType, Form->SpTBXSeparatorFileName,
                               Form->SpTBXSeparatorStartDTime, Form->SpTBXSeparatorStopDTime})
        EXPECT_FALSE(separator->isVisible());
    EXPECT_EQ(Form->tbxStatusPosition->text(), QStringLiteral("47.0, -62.0"));
}

TEST_F(MainForm, OpenInQuorvaneGroupsTheSelectedFilesByFolder)
{
    const std::wstring program = InstallQuorvane(12);
    ShowForm();
    // Two files in /d1/ and one in /d2/, with double and single quotes in one name.
    std::vector<VDBDataFile> rows{Row(L"/d1/", L"a.raw"), Row(L"/d2/", L"c \"x\" 'y'.raw"),
                                  Row(L"/d1/", L"b.raw")};
    ShowRows(rows, 3);
    SelectRows({0, 1, 2});
    Boxes.ClearCalls();
    Form->mnuOpenInQuorvaneClick();
    EXPECT_TRUE(Boxes.Calls().empty());
    ASSERT_EQ(Starts.size(), 1u);
    EXPECT_EQ(Starts[0].Program, program);
    // Files are grouped by folder: the first of a folder is passed with its full path, later ones
    // of the same folder by name alone, so b.raw follows a.raw although it is listed third, and
    // each quoted name is passed unchanged as one argument.
    EXPECT_EQ(Starts[0].Arguments,
              (std::vector<std::wstring>{L"/d1/a.raw", L"b.raw", L"/d2/c \"x\" 'y'.raw"}));

    // The sizes come from the list's size column: 1001 MB asks, No opens nothing.
    rows[0].FileSize = 1048576LL * 999;
    ShowRows(rows, 3);
    SelectRows({0, 1, 2});
    Form->mnuOpenInQuorvaneClick();
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(AskedText(Boxes.Calls()[0]), AsAsked(L"The selected data is more than 1 GB which can take some "
                                                   L"time to open in Quorvane.\nDo you wish to "
                                                   L"continue?"));
    EXPECT_EQ(Boxes.Calls()[0].Flags, static_cast<uint32_t>(MB_YESNO | MB_ICONWARNING));
    EXPECT_EQ(Starts.size(), 1u);
}

TEST_F(MainForm, OpeningAsksAtTheLimitsAndReportsAFailedStart)
{
    InstallQuorvane(12);
    ShowForm();
    Boxes.ClearCalls();
    TMainFormViewModel& model = Form->ViewModel;

    // 32,501 characters at the 40th of 50 files: the question, then 39 files or none.
    std::vector<std::wstring> folders(50, L"/f/");
    std::vector<std::wstring> names(50, L"tail.raw");
    names[0] = std::wstring(20, L'a');
    for (int i = 1; i < 39; ++i)
        names[i] = std::wstring(850, L'b');
    names[39] = std::wstring(58, L'c');
    const std::vector<double> sizes(50, 1.0);
    // Cancel on the first call opens nothing; OK on the second opens the 39 files, leaving out the
    // rest.
    Boxes.QueueAnswers({IDCANCEL, IDOK});
    model.OpenFilesInQuorvane(folders, names, sizes);
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(
        AskedText(Boxes.Calls()[0]),
        AsAsked(L"Ostrolux hit a limit and will only open 39 out of 50 selected data files in Quorvane."));
    EXPECT_EQ(Boxes.Calls()[0].Flags, static_cast<uint32_t>(MB_OKCANCEL | MB_ICONWARNING));
    EXPECT_TRUE(Starts.empty()) << "Cancel opens nothing";
    model.OpenFilesInQuorvane(folders, names, sizes);
    ASSERT_EQ(Starts.size(), 1u);
    EXPECT_EQ(Starts[0].Arguments.size(), 39u);

    // Exactly 32,500 characters: no question.
    Boxes.ClearCalls();
    // One character fewer brings the 40 files to exactly 32,500, which opens all of them without
    // asking, so the limit itself is allowed.
    names[39] = std::wstring(57, L'c');
    model.OpenFilesInQuorvane(std::vector<std::wstring>(folders.begin(), folders.begin() + 40),
                              std::vector<std::wstring>(names.begin(), names.begin() + 40),
                              std::vector<double>(40, 1.0));
    EXPECT_TRUE(Boxes.Calls().empty());
    ASSERT_EQ(Starts.size(), 2u);
    EXPECT_EQ(Starts[1].Arguments.size(), 40u);

    // 1000.9 MB asks nothing; 1001 MB asks, and only Yes opens.
    model.OpenFilesInQuorvane({L"/f/", L"/f/"}, {L"x", L"y"}, {500.4, 500.5});
    EXPECT_TRUE(Boxes.Calls().empty());
    EXPECT_EQ(Starts.size(), 3u);
    Boxes.QueueAnswers({IDYES});
    model.OpenFilesInQuorvane({L"/f/", L"/f/"}, {L"x", L"y"}, {500.5, 500.5});
    EXPECT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Starts.size(), 4u);

    // A failed start says so.
    StartSucceeds = false;
    PlainBoxes.ClearCalls();
    model.OpenFilesInQuorvane({L"/f/"}, {L"x"}, {1});
    ASSERT_EQ(PlainBoxes.Calls().size(), 1u);
    EXPECT_EQ(PlainBoxes.Calls()[0].Text,
              L"Failed to open selected files in Quorvane, try again with a smaller group.");
    EXPECT_EQ(PlainBoxes.Calls()[0].Caption, L"Error");
    EXPECT_EQ(PlainBoxes.Calls()[0].Flags, static_cast<uint32_t>(MB_ICONERROR));

    // No program: nothing starts, nothing is said.
    VRegKey64(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Quorvane Software\\Quorvane", VRegKey::ModeCreate)
        .DeleteSubKeyTree(L"ExeInstalledTo");
    Boxes.ClearCalls();
    PlainBoxes.ClearCalls();
    const size_t startsBefore = Starts.size();
    model.OpenFilesInQuorvane({L"/f/"}, {L"x"}, {1});
    EXPECT_EQ(Starts.size(), startsBefore);
    EXPECT_TRUE(Boxes.Calls().empty());
    EXPECT_TRUE(PlainBoxes.Calls().empty());
}

TEST_F(MainForm, MapSelectionsOpenTheTracksWithAPointInside)
{
    InstallQuorvane(12);
    ShowForm();
    // Every track is a 2 MB row under /tracks/ with the given bounds and one GPS fix per point.
    const auto track = [](const std::wstring& name, double minLat, double maxLat, double minLon,
                          double maxLon, std::vector<std::pair<double, double>> points)
    {
        VDBDataFile row = Row(L"/tracks/", name, 2 * 1048576);
        row.MinLatitude = minLat;
        row.MaxLatitude = maxLat;
        row.MinLongitude = minLon;
        row.MaxLongitude = maxLon;
        for (const auto& [lat, lon] : points)
            row.GpsFixes.emplace_back(VDateTime(), lat, lon);
        return row;
    };
    // This row has a fix inside the selection but no bounds set, and is not opened.
    VDBDataFile noBounds = Row(L"/tracks/", L"nobounds.raw");
    noBounds.GpsFixes.emplace_back(VDateTime(), 10.5, 10.5);
    ShowRows({track(L"inside.raw", 10, 11, 10, 11, {{10.5, 10.5}}),
              track(L"edge.raw", 11, 12, 10, 11, {{11, 10.5}, {12, 10.5}}),
              track(L"flat.raw", 10.5, 10.5, 10, 11, {{10.5, 10.2}}),
              track(L"nopoint.raw", 10, 11, 10, 11, {{10.9, 10.9}}), noBounds},
             5);
    Boxes.ClearCalls();
    // The selection 10..11 N, 10..10.8 E: edge.raw touches it along its lower edge only.
    Form->ViewModel.OpenMapTracksInQuorvane(10, 11, 10, 10.8);
    ASSERT_EQ(Starts.size(), 1u);
    EXPECT_EQ(Starts[0].Arguments, (std::vector<std::wstring>{L"/tracks/inside.raw"}));
    EXPECT_TRUE(Boxes.Calls().empty());

    // Nothing inside: the message, nothing opens. Bounds past the globe are clamped.
    Form->ViewModel.OpenMapTracksInQuorvane(-100, -80, 170, 200);
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(AskedText(Boxes.Calls()[0]), AsAsked(L"No files to open, please select one or more tracks."));
    EXPECT_EQ(Boxes.Calls()[0].Flags, static_cast<uint32_t>(MB_OKCANCEL | MB_ICONWARNING));
    EXPECT_EQ(Starts.size(), 1u);
}

} // namespace
} // namespace Ostrolux

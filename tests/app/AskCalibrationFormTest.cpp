// The calibration filter dialog over the main window's view model: its columns and their items, the
// column boxes, Apply and OK into the filter, the buttons disabled while the query runs, Cancel, and
// Help with a help file that holds its topic; and Apply through the main window over a catalogue of
// files with calibration values, the dialog opened while a query ran. A grab with three columns is
// saved for a person to look at.
#include "app/AskCalibrationForm.h"

#include "app/ListFilesModel.h"
#include "foundation/text/Encoding.h"
#include "tests/app/FilterPanelFixture.h"
#include "tests/support/ChmFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/app/StandInUpdater.h"
#include "tests/support/qt/PlainMessageBoxRecorder.h"
#include "tests/support/qt/ScreenGrab.h"
#include "toolkit/dialogs/EditValidation.h"
#include "toolkit/help/HelpWindow.h"
#include "toolkit/help/HtmlHelp.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

namespace Ostrolux
{
namespace
{

// Item texts in row order, so a whole column can be compared with a QStringList in one
// expectation.
QStringList Items(const QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// Tick states in row order, for comparing a whole column at once.
std::vector<Qt::CheckState> Ticks(const QListWidget* list)
{
    std::vector<Qt::CheckState> ticks;
    for (int i = 0; i < list->count(); ++i)
        ticks.push_back(list->item(i)->checkState());
    return ticks;
}

// Builds on the filter-panel fixture. That fixture gives Form, its view model, WaitIdle,
// ResetCounts and the FilterEvents and QueriesStarted counters that the tests read.
class AskCalibrationForm : public Ostrolux::Test::VFilterPanelFixture
{
protected:
    // The window, a selection of values in the first two settings (none in the third), and the
    // dialog shown over the window.
    void ShowDialog()
    {
        ShowForm();
        const std::vector<VDBCalibration>& settings = Form->ViewModel.FilterCalibrations;
        // The selections below pick settings by index 0 and 1, so the view model must offer
        // exactly three.
        ASSERT_EQ(settings.size(), 3u);
        // Builds one value entry for the setting at the given index, copying that setting's CalID
        // and CalName.
        const auto value =
            [&](size_t setting, int64_t id, std::optional<double> v, int32_t type, bool selected)
        {
            VCalValueSelection entry;
            entry.CalID = settings[setting].CalID;
            entry.CalName = settings[setting].CalName;
            entry.CalValueID = id;
            entry.Value = v;
            entry.FreqDataType = type;
            entry.Selected = selected;
            return entry;
        };
        // Setting 0 gets three selected values: 38.0 twice, with types 1 and 2, and 120.5. Setting
        // 1 gets an unselected entry with no value (id 21) and a selected 1.024. Setting 2 gets
        // none.
        Form->ViewModel.Filter.SetCalibrationSelection(
            {value(0, 11, 38.0, 1, true), value(0, 12, 38.0, 2, true), value(0, 13, 120.5, 2, true),
             value(1, 21, std::nullopt, 0, false), value(1, 22, 1.024, 0, true)});
        // WaitIdle lets any query the new selection started finish. ResetCounts then zeroes the
        // counters, so each test counts only the dialog's own actions.
        WaitIdle();
        ResetCounts();
        // Made after the selection is set; the tests expect its columns to show that selection.
        Dialog = std::make_unique<TFormAskCalibration>(Form.get(), Form->ViewModel);
        Dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog.get()));
    }

    void TearDown() override
    {
        // The dialog goes first because Form is its Qt parent. Deleting the parent first would
        // also delete the dialog, which this pointer would then free again.
        Dialog.reset();
        VFilterPanelFixture::TearDown();
    }

    std::unique_ptr<TFormAskCalibration> Dialog;
};

// The windows shown here find a stand-in updater at start-up.
testing::Environment* const StandInUpdater = testing::AddGlobalTestEnvironment(new Test::VStandInUpdater);

TEST_F(AskCalibrationForm, ColumnsShowTheSettingsValuesAndTicks)
{
    ShowDialog();
    TFormAskCalibration& dialog = *Dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Calibration Filter"));
    EXPECT_EQ(dialog.size(), QSize(570, 268));
    EXPECT_EQ(dialog.minimumSize(), QSize(570, 263));
    // OK is the default button, so Return accepts.
    EXPECT_TRUE(dialog.btnOK->isDefault());
    EXPECT_EQ(dialog.btnApply->toolTip(), QStringLiteral("Apply calibration filters without closing dialog"));

    // One list for each setting, including the one without values.
    ASSERT_EQ(dialog.CalibrationLists.size(), 3u);
    // Three equal columns. Row 0 holds the captions and row 2 the column boxes, with the lists'
    // row 1 taking most of the height.
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(dialog.gridLayout->columnStretch(column), 33);
    EXPECT_EQ(dialog.gridLayout->rowStretch(0), 9);
    EXPECT_EQ(dialog.gridLayout->rowStretch(1), 82);
    EXPECT_EQ(dialog.gridLayout->rowStretch(2), 9);

    // The caption at row 0, column 0 names the first setting.
    const auto* caption = qobject_cast<QLabel*>(dialog.gridLayout->itemAtPosition(0, 0)->widget());
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("Frequency (kHz)"));
    EXPECT_TRUE(caption->font().bold());

    // 38.0 with type 1 shows as "38.0 (WB)" and with type 2 as plain "38.0". The entry without a
    // value shows as "None". The third setting's list stays empty.
    EXPECT_EQ(Items(dialog.CalibrationLists[0]), (QStringList{"38.0 (WB)", "38.0", "120.5"}));
    EXPECT_EQ(Items(dialog.CalibrationLists[1]), (QStringList{"None", "1.024"}));
    EXPECT_TRUE(Items(dialog.CalibrationLists[2]).isEmpty());
    // Each item keeps its CalValueID under Qt::UserRole; the first item carries 11.
    EXPECT_EQ(dialog.CalibrationLists[0]->item(0)->data(Qt::UserRole).toLongLong(), 11);
    // Ticks follow Selected: id 21 is unticked and id 22 is ticked.
    EXPECT_EQ(Ticks(dialog.CalibrationLists[1]), (std::vector<Qt::CheckState>{Qt::Unchecked, Qt::Checked}));

    // A column box for each setting with values, ticked when its whole column is.
    ASSERT_EQ(dialog.AllNoneBoxes.size(), 2u) << "none for the setting without values";
    EXPECT_EQ(dialog.AllNoneBoxes[0]->text(), QStringLiteral("Select all/no filters"));
    // The first column is fully ticked, so its box is ticked. The second has "None" unticked, so
    // its box is not.
    EXPECT_TRUE(dialog.AllNoneBoxes[0]->isChecked());
    EXPECT_FALSE(dialog.AllNoneBoxes[1]->isChecked());
    // Each box is tagged with its setting's CalID.
    EXPECT_EQ(GetControlTag(dialog.AllNoneBoxes[1]), Form->ViewModel.FilterCalibrations[1].CalID);
    // There is no box under the third column, since its setting has no values.
    EXPECT_EQ(dialog.gridLayout->itemAtPosition(2, 2), nullptr);

    Ostrolux::Test::SaveScreenGrab(dialog, QStringLiteral("AskCalibrationForm.ThreeColumns"));
    EXPECT_TRUE(FilterEvents.empty()) << "showing changes nothing";
}

TEST_F(AskCalibrationForm, TheColumnBoxFollowsItsValuesAndTicksOnlyItsColumn)
{
    ShowDialog();
    TFormAskCalibration& dialog = *Dialog;
    QListWidget* frequencies = dialog.CalibrationLists[0];
    QListWidget* pulses = dialog.CalibrationLists[1];

    // Unticking one value unticks the column's box, and the other values keep their ticks.
    frequencies->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(dialog.AllNoneBoxes[0]->isChecked());
    EXPECT_EQ(Ticks(frequencies), (std::vector<Qt::CheckState>{Qt::Checked, Qt::Unchecked, Qt::Checked}))
        << "the other values keep their ticks";
    frequencies->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(dialog.AllNoneBoxes[0]->isChecked());

    // Clicking the second, unticked box ticks all its values and leaves the first column as it
    // was.
    QTest::mouseClick(dialog.AllNoneBoxes[1], Qt::LeftButton);
    EXPECT_EQ(Ticks(pulses), (std::vector<Qt::CheckState>{Qt::Checked, Qt::Checked}));
    EXPECT_EQ(Ticks(frequencies), (std::vector<Qt::CheckState>{Qt::Checked, Qt::Checked, Qt::Checked}));
    // Clicking a ticked box unticks every value in its column.
    QTest::mouseClick(dialog.AllNoneBoxes[0], Qt::LeftButton);
    EXPECT_EQ(Ticks(frequencies), (std::vector<Qt::CheckState>{Qt::Unchecked, Qt::Unchecked, Qt::Unchecked}));
    EXPECT_EQ(Ticks(pulses), (std::vector<Qt::CheckState>{Qt::Checked, Qt::Checked}));
    // Ticking a column's last value from there ticks its box, and a click on it then unticks all.
    for (int i = 0; i < 3; ++i)
        frequencies->item(i)->setCheckState(Qt::Checked);
    EXPECT_TRUE(dialog.AllNoneBoxes[0]->isChecked());
    QTest::mouseClick(dialog.AllNoneBoxes[0], Qt::LeftButton);
    EXPECT_EQ(Ticks(frequencies), (std::vector<Qt::CheckState>{Qt::Unchecked, Qt::Unchecked, Qt::Unchecked}));
    // Ticks and box clicks stay inside the dialog until Apply or OK.
    EXPECT_TRUE(FilterEvents.empty()) << "nothing is applied before Apply or OK";
}

TEST_F(AskCalibrationForm, ApplyHandsChangesToTheFilterAndWaitsForTheQuery)
{
    ShowDialog();
    TFormAskCalibration& dialog = *Dialog;
    VFilterModel& filter = Form->ViewModel.Filter;

    // Nothing differs from the filter yet, so Apply hands nothing over, starts no query and stays
    // enabled.
    dialog.btnApply->click();
    EXPECT_TRUE(FilterEvents.empty());
    EXPECT_EQ(QueriesStarted, 0);
    EXPECT_TRUE(dialog.btnApply->isEnabled());

    // Ticking "None" (id 21) is a change. Apply then reports one Calibration event and starts one
    // query.
    dialog.CalibrationLists[1]->item(0)->setCheckState(Qt::Checked);
    dialog.btnApply->click();
    EXPECT_EQ(FilterEvents, std::vector<FilterProperty>{FilterProperty::Calibration});
    EXPECT_EQ(QueriesStarted, 1);
    // While that query runs, Apply and OK are disabled and the dialog stays open. After WaitIdle
    // both are enabled again.
    EXPECT_FALSE(dialog.btnApply->isEnabled());
    EXPECT_FALSE(dialog.btnOK->isEnabled());
    EXPECT_TRUE(dialog.isVisible());
    WaitIdle();
    EXPECT_TRUE(dialog.btnApply->isEnabled());
    EXPECT_TRUE(dialog.btnOK->isEnabled());
    // The filter keeps the five entries in their given order; index 3 is id 21, now selected.
    ASSERT_EQ(filter.CalibrationSelection.size(), 5u);
    EXPECT_TRUE(filter.CalibrationSelection[3].Selected);
    EXPECT_EQ(filter.CalibrationSelection[3].CalValueID, 21);
    // The window's panel row 1 shows the view model's second selection text.
    EXPECT_EQ(Form->lstCalibration->item(1)->text().toStdWString(),
              Form->ViewModel.GetCalibrationSelectionTexts()[1]);

    // Cancel drops only what changed since Apply.
    dialog.CalibrationLists[0]->item(0)->setCheckState(Qt::Unchecked);
    dialog.btnCancel->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Entry 0, unticked after Apply, stays selected. Entry 3, which was applied, stays selected,
    // and there is still just the one event.
    EXPECT_TRUE(filter.CalibrationSelection[0].Selected);
    EXPECT_TRUE(filter.CalibrationSelection[3].Selected);
    EXPECT_EQ(FilterEvents.size(), 1u);
}

TEST_F(AskCalibrationForm, OkAppliesAndCloses)
{
    ShowDialog();
    TFormAskCalibration& dialog = *Dialog;
    // Unticking 120.5 and pressing OK applies the change, starts one query and closes with
    // Accepted.
    dialog.CalibrationLists[0]->item(2)->setCheckState(Qt::Unchecked);
    dialog.btnOK->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(Form->ViewModel.Filter.CalibrationSelection[2].Selected);
    EXPECT_EQ(QueriesStarted, 1);
    // Lets the query end before teardown.
    WaitIdle();
}

TEST_F(AskCalibrationForm, HelpShowsTheDialogsTopic)
{
    Ostrolux::Test::VTempFolder folder;
    Ostrolux::Test::VChmFixture help;
    // A help file with one page holding the dialog's anchor is written to a temporary folder, and
    // help is pointed there.
    help.Files.push_back({"/Ostrolux_Window/Panes/Calibration_pane.htm",
                          "<html><body><p>Panes</p><a name=\"Calibration_dialog_box\"></a>"
                          "<p>The calibration dialog box</p></body></html>"});
    folder.WriteFile("Ostrolux.chm", Ostrolux::Test::MakeChmFile(help));
    SetHelpFolder(Utf8ToWide(folder.Path()));
    // Records warning boxes; a help file without the topic would raise one, and none is expected.
    Ostrolux::Test::VPlainMessageBoxRecorder warnings;

    ShowDialog();
    Dialog->btnHelp->click();
    EXPECT_TRUE(warnings.Calls().empty());
    const THelpWindow* window = GetHtmlHelpWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->toPlainText().contains(QStringLiteral("The calibration dialog box")));
    // Unloads help and clears the folder, so later tests do not find this temporary file.
    UnloadHtmlHelp();
    SetHelpFolder(L"");
}

TEST_F(AskCalibrationForm, ApplyThroughTheWindowFiltersTheListAndThePanelWhileTheDialogStaysOpen)
{
    // Two files in the catalogue, recorded at 38 and at 125 kHz.
    Ostrolux::Test::VTempFolder folder;
    IOstroluxDb& db = *App.Context().Db;
    // A location at the temporary folder holds two files, f38.raw and f125.raw, each with one
    // calibration value carrying its frequency.
    const VAddLocationResult location =
        db.AddLocation(VDBLocation{std::nullopt, Utf8ToWide(folder.Path() + "/"), true, {}});
    ASSERT_TRUE(location.LocationID.has_value());
    for (const double frequency : {38.0, 125.0})
    {
        VDBDataFile file;
        file.LocationID = *location.LocationID;
        file.FileName = L"f" + std::to_wstring(static_cast<int>(frequency)) + L".raw";
        file.FileLocation = Utf8ToWide(folder.Path() + "/");
        file.DataTypeID = db.GetDataTypes().at(0).DataTypeID;
        file.StartTime = VDateTime(2023, 5, 17, 8, 0, 0, 0);
        file.StopTime = VDateTime(2023, 5, 17, 9, 0, 0, 0);
        file.Calibrations = {VCalValue(1, true, frequency, 2, -1)};
        db.AddOrUpdateDataFile(file);
    }
    MakeCatalogueSlow();
    ShowForm();
    TMainForm& form = *Form;
    // Both files are listed before any calibration filter.
    ASSERT_EQ(form.ViewModel.DataFiles.size(), 2u);

    // A query that has not ended when the dialog opens (as one that a scan's new values start).
    form.btnCalSelect->setFocus(Qt::MouseFocusReason);
    // Holding queries keeps the refresh's query from ending, so the dialog opens while one runs.
    HoldQueries(true);
    form.ViewModel.Refresh();
    ASSERT_TRUE(form.btnCalSelect->isEnabled()) << "it has the focus";
    bool applied = false;
    // The dialog is modal, so the click at the end only returns once it closes. The checks
    // therefore run from a zero-delay timer inside the dialog's own event loop.
    QTimer::singleShot(
        0, &form,
        [&]
        {
            auto* dialog = qobject_cast<TFormAskCalibration*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // Closed also when a check below gives up.
            const auto close = qScopeGuard([dialog] { dialog->btnCancel->click(); });
            EXPECT_FALSE(dialog->btnApply->isEnabled()) << "a query runs";
            // Releasing the hold lets the query end in WaitIdle, after which Apply and OK are
            // enabled.
            HoldQueries(false);
            WaitIdle();
            ASSERT_TRUE(dialog->btnApply->isEnabled());
            ASSERT_TRUE(dialog->btnOK->isEnabled());

            QListWidget* frequencies = dialog->CalibrationLists[0];
            const QList<QListWidgetItem*> found =
                frequencies->findItems(QStringLiteral("125.0"), Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            // The click lands about half a row's height in from the item's left edge. For a row at
            // x 0 and 20 high, that is x 12.
            const QRect item = frequencies->visualItemRect(found.front());
            // The tick box at the item's left.
            QTest::mouseClick(frequencies->viewport(), Qt::LeftButton, {},
                              QPoint(item.left() + item.height() / 2 + 2, item.center().y()));
            ASSERT_EQ(found.front()->checkState(), Qt::Checked);
            // Zeroes the counters, so only Apply's event and query are counted.
            ResetCounts();
            QTest::mouseClick(dialog->btnApply, Qt::LeftButton);
            EXPECT_EQ(FilterEvents, std::vector<FilterProperty>{FilterProperty::Calibration});
            EXPECT_EQ(QueriesStarted, 1);
            // The panel shows the new filter as soon as Apply is pressed, before the query ends.
            EXPECT_EQ(form.lstCalibration->item(0)->text(), QStringLiteral("Frequency (kHz): 125.0"));
            WaitIdle();
            EXPECT_TRUE(dialog->isVisible());
            // Once the query ends, only f125.raw is left in the view model, the list and the count
            // label.
            ASSERT_EQ(form.ViewModel.DataFiles.size(), 1u);
            EXPECT_EQ(form.listFilesModel->rowCount(), 1);
            EXPECT_EQ(form.listFilesData(0, 0), QStringLiteral("f125.raw"));
            EXPECT_EQ(form.lblShowingNoOfRecords->text(), QStringLiteral("Showing 1 file out of 1"));
            EXPECT_TRUE(dialog->btnApply->isEnabled());
            // Set last, so an ASSERT that gives up earlier leaves it false and the check after the
            // click fails; the guard still cancels the dialog.
            applied = true;
        });
    QTest::mouseClick(form.btnCalSelect, Qt::LeftButton);
    EXPECT_TRUE(applied);
    // After the dialog closes, the selection holds at least the catalogue's two values.
    EXPECT_TRUE(form.ViewModel.Filter.CalibrationSelection.size() >= 2u);
}

} // namespace
} // namespace Ostrolux

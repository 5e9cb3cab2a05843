// The main window's filter panel over a test catalogue: the edits validate on Tab and Return and
// store their bounds, the pickers, the boxes and the lists write into the filter, the keyword list
// goes through the real keyword dialog, Reset Filters empties everything, and every change of the
// filter made in code is shown without being written back. A grab of the panel with every category
// open is saved for a person to look at.
#include "app/AskCalibrationForm.h"
#include "app/AskKeywordForm.h"
#include "app/CategoryPanel.h"
#include "app/DateTimePicker.h"
#include "tests/app/FilterPanelFixture.h"
#include "tests/support/qt/ScreenGrab.h"
#include "toolkit/dialogs/EditValidation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <limits>

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::VFilterPanelFixture;

// What SetEditDouble writes for the value.
QString EditText(double value)
{
    // A throwaway edit takes whatever SetEditDouble writes, so the expected text follows that
    // formatting rather than a literal.
    QLineEdit edit;
    SetEditDouble(&edit, value);
    return edit.text();
}

QStringList Items(const QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// Builds the wide-string vector that filter.Keywords is compared with.
std::vector<std::wstring> Keywords(std::initializer_list<const wchar_t*> keywords)
{
    return {keywords.begin(), keywords.end()};
}

class FilterPanel : public VFilterPanelFixture
{
protected:
    // Types the text over the edit's text, ends with the key, and waits for a query it started.
    void Type(QLineEdit* edit, const QString& text, Qt::Key key)
    {
        // A modal dialog that closed leaves no active window behind.
        QApplication::setActiveWindow(Form.get());
        // Selecting all first makes the typed text replace the old text; an empty text is typed as
        // Delete, which clears the selection.
        edit->setFocus(Qt::OtherFocusReason);
        // An edit left with wrong text keeps the focus, as the wrong-value cases show, so this
        // catches an earlier edit that was not put right.
        ASSERT_TRUE(edit->hasFocus()) << edit->objectName().toStdString();
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
        // Tab or Return triggers the validation; WaitIdle then waits for any query the change
        // started.
        QTest::keyClick(edit, key);
        WaitIdle();
    }

    // The next keyword dialog gets the text and OK, or Cancel; its place on screen is kept.
    void AnswerKeywordDialog(const QString& text, bool ok)
    {
        // The single shot is queued before the click that opens the modal dialog and runs inside
        // the dialog's event loop, so it must be set up before each opening click; it records
        // where the dialog appeared and the text it opened with.
        QTimer::singleShot(0, Form.get(),
                           [this, text, ok]
                           {
                               auto* dialog =
                                   qobject_cast<TFormAskKeyword*>(QApplication::activeModalWidget());
                               ASSERT_NE(dialog, nullptr);
                               DialogPlace = dialog->pos();
                               InitialText = dialog->txtKeyword->text();
                               dialog->txtKeyword->setText(text);
                               (ok ? dialog->btnOk : dialog->btnCancel)->click();
                           });
    }

    // The click blocks in the modal dialog until the queued answer closes it, and the wait then
    // covers the query that the new keyword starts.
    void AddKeyword(const QString& text)
    {
        AnswerKeywordDialog(text, true);
        Form->btnAddKeyword->click();
        WaitIdle();
    }

    QPoint DialogPlace;
    QString InitialText;
};

TEST_F(FilterPanel, BoundsAreValidatedOnTabAndReturnAndShownInTheFiltersFormat)
{
    ShowForm();
    TMainForm& form = *Form;
    VFilterModel& filter = form.ViewModel.Filter;

    // A valid value followed by Tab stores the bound, raises one event and starts one query, with
    // no message box.
    Type(form.txtMinLatitude, QStringLiteral("45.5"), Qt::Key_Tab);
    EXPECT_EQ(filter.MinLatitude, 45.5);
    EXPECT_EQ(FilterEvents, std::vector<FilterProperty>{FilterProperty::GeographicBounds});
    EXPECT_EQ(QueriesStarted, 1);
    // The edit is rewritten in SetEditDouble's format after the value is accepted.
    EXPECT_EQ(form.txtMinLatitude->text(), EditText(45.5));
    EXPECT_TRUE(Boxes.Calls().empty());

    ResetCounts();
    // "4.55e1" parses to the stored 45.5, so the bounds are compared by value, not by text, and
    // nothing is raised or queried.
    Type(form.txtMinLatitude, QStringLiteral("4.55e1"), Qt::Key_Return);
    EXPECT_TRUE(FilterEvents.empty()) << "the same bound";
    EXPECT_EQ(QueriesStarted, 0);

    struct Wrong
    {
        QLineEdit* Edit;
        const char* Text;
        Qt::Key Key;
        const wchar_t* Message;
    };
    // Each text is out of range or not a number; the ping range 0..4294967295 is the uint32_t
    // range, which 4294967296 exceeds and -1 falls below.
    const Wrong wrongs[] = {
        {form.txtMaxLatitude, "95", Qt::Key_Tab,
         L"Please enter a floating point value in the range -90.0 to 90.0 for \"Maximum latitude\"."},
        {form.txtMinLongitude, "abc", Qt::Key_Return,
         L"Please enter a valid floating point value for \"Minimum longitude\"."},
        {form.txtMaxLongitude, "-180.5", Qt::Key_Return,
         L"Please enter a floating point value in the range -180.0 to 180.0 for \"Maximum longitude\"."},
        {form.txtMinPingCount, "4294967296", Qt::Key_Tab,
         L"Please enter an integer value in the range 0 to 4294967295 for \"Minimum ping count\"."},
        {form.txtMaxPingCount, "-1", Qt::Key_Return,
         L"Please enter an integer value in the range 0 to 4294967295 for \"Maximum ping count\"."},
    };
    // A wrong value shows exactly one message box, keeps its text and the focus, and writes
    // nothing into the filter.
    for (const Wrong& wrong : wrongs)
    {
        ResetCounts();
        Type(wrong.Edit, QString::fromLatin1(wrong.Text), wrong.Key);
        const std::string name = wrong.Edit->objectName().toStdString();
        ASSERT_EQ(Boxes.Calls().size(), 1u) << name;
        EXPECT_EQ(Boxes.Calls()[0].PlainText(), wrong.Message) << name;
        EXPECT_EQ(QApplication::focusWidget(), wrong.Edit) << name << ": the edit keeps the focus";
        EXPECT_EQ(wrong.Edit->text(), QString::fromLatin1(wrong.Text)) << name;
        EXPECT_TRUE(FilterEvents.empty()) << name;
        EXPECT_EQ(QueriesStarted, 0) << name;
        // Put right, so the next edit can take the focus.
        Type(wrong.Edit, QString(), Qt::Key_Return);
    }
    // None of the wrong values was stored, and clearing them afterwards left every bound empty.
    EXPECT_FALSE(filter.MaxLatitude);
    EXPECT_FALSE(filter.MinLongitude);
    EXPECT_FALSE(filter.MaxLongitude);
    EXPECT_FALSE(filter.MinPingCount);
    EXPECT_FALSE(filter.MaxPingCount);

    // The range's ends are accepted, and no check compares a minimum with its maximum.
    ResetCounts();
    Type(form.txtMinLatitude, QStringLiteral("90"), Qt::Key_Return);
    Type(form.txtMaxLatitude, QStringLiteral("-90"), Qt::Key_Return);
    Type(form.txtMinLongitude, QStringLiteral("180"), Qt::Key_Tab);
    Type(form.txtMaxLongitude, QStringLiteral("-180"), Qt::Key_Tab);
    Type(form.txtMinPingCount, QStringLiteral("4294967295"), Qt::Key_Return);
    Type(form.txtMaxPingCount, QStringLiteral("12"), Qt::Key_Tab);
    // Inverted ranges, such as a minimum latitude of 90 with a maximum of -90, are stored as
    // typed.
    EXPECT_EQ(filter.MinLatitude, 90.0);
    EXPECT_EQ(filter.MaxLatitude, -90.0);
    EXPECT_EQ(filter.MinLongitude, 180.0);
    EXPECT_EQ(filter.MaxLongitude, -180.0);
    EXPECT_EQ(filter.MinPingCount, 4294967295u);
    EXPECT_EQ(filter.MaxPingCount, 12u);
    EXPECT_TRUE(Boxes.Calls().empty());

    // Clearing removes a bound; clearing an empty edit does nothing.
    ResetCounts();
    Type(form.txtMinLatitude, QString(), Qt::Key_Tab);
    EXPECT_FALSE(filter.MinLatitude);
    EXPECT_EQ(QueriesStarted, 1);
    ResetCounts();
    // Clearing an already empty edit raises nothing and starts no query.
    Type(form.txtMinLatitude, QString(), Qt::Key_Tab);
    EXPECT_TRUE(FilterEvents.empty());
    EXPECT_EQ(QueriesStarted, 0);
    // Clearing a ping bound raises PingCount, the same way the coordinate bounds raise
    // GeographicBounds.
    Type(form.txtMaxPingCount, QString(), Qt::Key_Return);
    EXPECT_FALSE(filter.MaxPingCount);
    EXPECT_EQ(FilterEvents, std::vector<FilterProperty>{FilterProperty::PingCount});
}

TEST_F(FilterPanel, PickersTickInPairsAndSetTheTimeRange)
{
    ShowForm();
    TMainForm& form = *Form;
    VFilterModel& filter = form.ViewModel.Filter;

    // Unticked pickers still show 2019-01-01 00:00:00 for the start and 2019-12-31 23:59:59 for
    // the end.
    EXPECT_EQ(form.dtpStartDate->Edit->date(), QDate(2019, 1, 1));
    EXPECT_EQ(form.dtpStartTime->Edit->time(), QTime(0, 0, 0));
    EXPECT_EQ(form.dtpEndDate->Edit->date(), QDate(2019, 12, 31));
    EXPECT_EQ(form.dtpEndTime->Edit->time(), QTime(23, 59, 59));
    EXPECT_EQ(form.dtpStartTime->Edit->displayFormat(), QStringLiteral("HH:mm:ss"));
    for (TDateTimePicker* picker : {form.dtpStartDate, form.dtpStartTime, form.dtpEndDate, form.dtpEndTime})
        EXPECT_FALSE(picker->Checked()) << picker->objectName().toStdString();

    // Ticking the date ticks its time partner as well, and the filter gets the shown date and time
    // together.
    QTest::mouseClick(form.dtpStartDate->CheckBox, Qt::LeftButton);
    WaitIdle();
    EXPECT_TRUE(form.dtpStartTime->Checked());
    EXPECT_EQ(filter.StartTime, VDateTime(2019, 1, 1, 0, 0, 0, 0));
    EXPECT_EQ(QueriesStarted, 1);

    // 250 ms appears as 2500 in VDateTime's last field, ten per millisecond, just as a code-set 80
    // there shows as 8 ms in the picker.
    form.dtpStartTime->Edit->setTime(QTime(6, 30, 15, 250));
    WaitIdle();
    EXPECT_EQ(filter.StartTime, VDateTime(2019, 1, 1, 6, 30, 15, 2500));

    // Unticking either picker of a pair unticks the other one and leaves the time invalid.
    QTest::mouseClick(form.dtpStartTime->CheckBox, Qt::LeftButton);
    WaitIdle();
    EXPECT_FALSE(form.dtpStartDate->Checked());
    EXPECT_TRUE(filter.StartTime.IsInvalid());

    // The end pair ticks and unticks together in the same way, taking the shown 23:59:59 with a
    // zero last field.
    QTest::mouseClick(form.dtpEndTime->CheckBox, Qt::LeftButton);
    WaitIdle();
    EXPECT_TRUE(form.dtpEndDate->Checked());
    EXPECT_EQ(filter.EndTime, VDateTime(2019, 12, 31, 23, 59, 59, 0));
    QTest::mouseClick(form.dtpEndDate->CheckBox, Qt::LeftButton);
    WaitIdle();
    EXPECT_FALSE(form.dtpEndTime->Checked());
    EXPECT_TRUE(filter.EndTime.IsInvalid());
}

TEST_F(FilterPanel, NumberOfRecordsAndSortBoxes)
{
    ShowForm();
    TMainForm& form = *Form;
    QStringList counts;
    for (int i = 0; i < form.cboNumberOfRecords->count(); ++i)
        counts << form.cboNumberOfRecords->itemText(i);
    EXPECT_EQ(counts, (QStringList{"500 files", "1000 files", "2000 files", "5000 files", "10000 files",
                                   "All files"}));
    EXPECT_EQ(form.cboNumberOfRecords->currentText(), QStringLiteral("1000 files"));

    // Index 5 is "All files", which becomes the largest int64_t.
    form.cboNumberOfRecords->setCurrentIndex(5);
    WaitIdle();
    EXPECT_EQ(form.ViewModel.NumberOfRecords, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(QueriesStarted, 1);

    // A count from the settings gets its own item in order.
    form.ViewModel.SetNumberOfRecords(750);
    WaitIdle();
    EXPECT_EQ(form.cboNumberOfRecords->itemText(1), QStringLiteral("750 files"));
    EXPECT_EQ(form.cboNumberOfRecords->itemText(2), QStringLiteral("1000 files"));
    EXPECT_EQ(form.cboNumberOfRecords->currentIndex(), 1);
    EXPECT_EQ(form.FindRecordCountItem(750), 1);
    EXPECT_EQ(form.cboNumberOfRecords->count(), 7);

    // The display order differs from the column numbers: "Data file format" is the third item but
    // column 3, and "File location" is column 1; "None" is -1.
    const std::pair<const char*, int> sortColumns[] = {
        {"None", -1},
        {"File name", 0},
        {"Data file format", 3},
        {"File location", 1},
        {"File size", 2},
        {"Start date/time", 4},
        {"End date/time", 5},
        {"Minimum latitude", 6},
        {"Maximum latitude", 7},
        {"Minimum longitude", 8},
        {"Maximum longitude", 9},
        {"Ping count", 10},
    };
    ASSERT_EQ(form.cboColumnName->count(), static_cast<int>(std::size(sortColumns)));
    for (int i = 0; i < form.cboColumnName->count(); ++i)
    {
        EXPECT_EQ(form.cboColumnName->itemText(i), QString::fromLatin1(sortColumns[i].first));
        EXPECT_EQ(form.cboColumnName->itemData(i).toInt(), sortColumns[i].second) << sortColumns[i].first;
    }

    ResetCounts();
    // Index 11 is "Ping count", which is column 10.
    form.cboColumnName->setCurrentIndex(11);
    WaitIdle();
    EXPECT_EQ(form.ViewModel.Filter.SortColumn, 10);
    QTest::mouseClick(form.radioSortDescending, Qt::LeftButton);
    WaitIdle();
    EXPECT_TRUE(form.ViewModel.Filter.SortDescending);
    // Two changes, two queries: the column and then the direction.
    EXPECT_EQ(QueriesStarted, 2);
}

TEST_F(FilterPanel, KeywordsAreAddedEditedAndDeletedThroughTheDialog)
{
    ShowForm();
    TMainForm& form = *Form;
    VFilterModel& filter = form.ViewModel.Filter;

    AddKeyword(QStringLiteral("north"));
    // The add dialog opens a quarter of the way into the window, 20 pixels further left, in global
    // coordinates, and with an empty text.
    EXPECT_EQ(DialogPlace, form.mapToGlobal(QPoint(form.width() / 4 - 20, form.height() / 4)));
    EXPECT_EQ(InitialText, QString());
    // Duplicates are kept: the same keyword twice gives two items and two queries.
    AddKeyword(QStringLiteral("north"));
    EXPECT_EQ(Items(form.lstKeywords), (QStringList{"north", "north"}));
    EXPECT_EQ(filter.Keywords, Keywords({L"north", L"north"}));
    EXPECT_EQ(QueriesStarted, 2);

    // Cancel leaves the list.
    ResetCounts();
    // Cancel raises nothing, so there is no query to wait for.
    AnswerKeywordDialog(QStringLiteral("ignored"), false);
    form.btnAddKeyword->click();
    EXPECT_EQ(Items(form.lstKeywords).size(), 2);
    EXPECT_TRUE(FilterEvents.empty());

    // A double-click edits the selected keyword; Cancel keeps its text.
    form.lstKeywords->setCurrentRow(1);
    AnswerKeywordDialog(QStringLiteral("south"), true);
    form.lstKeywordsDblClick();
    WaitIdle();
    EXPECT_EQ(InitialText, QStringLiteral("north"));
    EXPECT_EQ(filter.Keywords, Keywords({L"north", L"south"}));
    // Cancel on an edit leaves the keywords as they were.
    AnswerKeywordDialog(QStringLiteral("west"), false);
    form.lstKeywordsDblClick();
    EXPECT_EQ(filter.Keywords, Keywords({L"north", L"south"}));

    AddKeyword(QStringLiteral("east"));
    form.lstKeywords->setCurrentRow(1);
    // Deleting the middle keyword, "south", moves the selection to the next item, "east", and
    // keeps Delete enabled.
    form.btnDeleteKeyword->click();
    WaitIdle();
    EXPECT_EQ(filter.Keywords, Keywords({L"north", L"east"}));
    ASSERT_EQ(form.lstKeywords->selectedItems().size(), 1);
    EXPECT_EQ(form.lstKeywords->selectedItems()[0]->text(), QStringLiteral("east")) << "the next one";
    EXPECT_TRUE(form.btnDeleteKeyword->isEnabled());

    // Delete is disabled while the query runs, so it is checked before the wait; deleting the last
    // item leaves nothing selected.
    form.btnDeleteKeyword->click();
    EXPECT_FALSE(form.btnDeleteKeyword->isEnabled());
    WaitIdle();
    EXPECT_EQ(filter.Keywords, Keywords({L"north"}));
    EXPECT_TRUE(form.lstKeywords->selectedItems().isEmpty());

    // With nothing selected Delete does nothing, though the query's end has enabled it again.
    ResetCounts();
    EXPECT_TRUE(form.btnDeleteKeyword->isEnabled());
    form.btnDeleteKeyword->click();
    EXPECT_EQ(filter.Keywords, Keywords({L"north"}));
    EXPECT_TRUE(FilterEvents.empty());
}

TEST_F(FilterPanel, DataTypesBoxesAndMapExtentsWriteTheFilterAndResetEmptiesEverything)
{
    ShowForm();
    TMainForm& form = *Form;
    VFilterModel& filter = form.ViewModel.Filter;

    // One item per data type, and at least two, so item 1 exists.
    ASSERT_EQ(form.chklDataTypes->count(), static_cast<int>(form.ViewModel.DataTypes.size()));
    ASSERT_GE(form.chklDataTypes->count(), 2);
    // The names appear sorted without regard to case.
    QStringList sorted = Items(form.chklDataTypes);
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(Items(form.chklDataTypes), sorted);
    form.chklDataTypes->item(1)->setCheckState(Qt::Checked);
    WaitIdle();
    // The checked item's id comes from its UserRole data and becomes the only id in the filter;
    // the item's text is that type's name.
    const uint32_t typeId = form.chklDataTypes->item(1)->data(Qt::UserRole).toUInt();
    EXPECT_EQ(filter.DataTypeIds, std::set<uint32_t>{typeId});
    const auto type = std::find_if(form.ViewModel.DataTypes.begin(), form.ViewModel.DataTypes.end(),
                                   [typeId](const VDBDataType& t) { return t.DataTypeID == typeId; });
    ASSERT_NE(type, form.ViewModel.DataTypes.end());
    EXPECT_EQ(form.chklDataTypes->item(1)->text(), QString::fromStdWString(type->DataTypeName));

    // With map extents on, the four coordinate edits become read-only while the ping edits stay
    // editable.
    QTest::mouseClick(form.cboUseMapExtents, Qt::LeftButton);
    WaitIdle();
    EXPECT_TRUE(filter.UseMapExtents);
    for (QLineEdit* edit :
         {form.txtMinLatitude, form.txtMaxLatitude, form.txtMinLongitude, form.txtMaxLongitude})
        EXPECT_TRUE(edit->isReadOnly()) << edit->objectName().toStdString();
    EXPECT_FALSE(form.txtMinPingCount->isReadOnly());

    QTest::mouseClick(form.chkShowUnavailableLocations, Qt::LeftButton);
    WaitIdle();
    EXPECT_TRUE(filter.ShowUnavailableFiles);
    // Three queries so far: one each for the data type, the map extents and the unavailable
    // locations.
    EXPECT_EQ(QueriesStarted, 3);

    // Sets more of the filter from the panel, so that the reset has something to clear in every
    // category.
    AddKeyword(QStringLiteral("leg"));
    Type(form.txtMinLatitude, QStringLiteral("10"), Qt::Key_Return);
    form.cboColumnName->setCurrentIndex(3);
    QTest::mouseClick(form.radioSortDescending, Qt::LeftButton);
    QTest::mouseClick(form.dtpStartDate->CheckBox, Qt::LeftButton);
    WaitIdle();
    Type(form.txtMaxPingCount, QStringLiteral("7"), Qt::Key_Return);

    ResetCounts();
    // Reset Filters starts a single query and returns every control to its default, lifting the
    // read-only state along with the map extents.
    form.btnReset->click();
    WaitIdle();
    EXPECT_EQ(QueriesStarted, 1);
    for (QLineEdit* edit : {form.txtMinLatitude, form.txtMaxLatitude, form.txtMinLongitude,
                            form.txtMaxLongitude, form.txtMinPingCount, form.txtMaxPingCount})
    {
        EXPECT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString();
        EXPECT_FALSE(edit->isReadOnly()) << edit->objectName().toStdString();
    }
    for (TDateTimePicker* picker : {form.dtpStartDate, form.dtpStartTime, form.dtpEndDate, form.dtpEndTime})
        EXPECT_FALSE(picker->Checked()) << picker->objectName().toStdString();
    for (int i = 0; i < form.chklDataTypes->count(); ++i)
        EXPECT_EQ(form.chklDataTypes->item(i)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(form.cboUseMapExtents->isChecked());
    EXPECT_FALSE(form.chkShowUnavailableLocations->isChecked());
    EXPECT_EQ(form.cboColumnName->currentText(), QStringLiteral("None"));
    EXPECT_TRUE(form.radioSortAscending->isChecked());
    EXPECT_EQ(form.lstKeywords->count(), 0);
    EXPECT_EQ(filter.DataTypeIds, std::set<uint32_t>{});
    EXPECT_TRUE(filter.StartTime.IsInvalid());
}

TEST_F(FilterPanel, ChangesMadeInCodeAreShownAndNeverWrittenBack)
{
    ShowForm();
    TMainForm& form = *Form;
    VFilterModel& filter = form.ViewModel.Filter;
    ASSERT_GE(form.ViewModel.DataTypes.size(), 1u);
    // The last data type is picked, so the check does not depend on the first item's place in the
    // list.
    const uint32_t typeId = form.ViewModel.DataTypes.back().DataTypeID;

    filter.SetSortColumn(7);
    filter.SetSortDescending(true);
    filter.SetGeographicBounds(-10.25, 20, 30, 40);
    filter.SetUseMapExtents(true);
    filter.SetStartTime(VDateTime(2021, 3, 4, 5, 6, 7, 80));
    filter.SetEndTime(VDateTime(2022, 1, 2));
    filter.SetDataTypeIds({typeId});
    filter.SetKeywords({L"a", L"b"});
    filter.SetShowUnavailableFiles(true);
    filter.SetMinPingCount(3);
    WaitIdle();
    // Ten setters give ten events; a value that the panel wrote back would have raised more.
    EXPECT_EQ(FilterEvents.size(), 10u) << "one event each, nothing written back";

    // Sort column 7 is shown as "Maximum latitude", following the mapping in the sort box.
    EXPECT_EQ(form.cboColumnName->currentText(), QStringLiteral("Maximum latitude"));
    EXPECT_TRUE(form.radioSortDescending->isChecked());
    EXPECT_EQ(form.txtMinLatitude->text(), EditText(-10.25));
    EXPECT_EQ(form.txtMaxLongitude->text(), EditText(40));
    EXPECT_TRUE(form.cboUseMapExtents->isChecked());
    EXPECT_TRUE(form.txtMinLatitude->isReadOnly());
    EXPECT_TRUE(form.dtpStartDate->Checked());
    EXPECT_TRUE(form.dtpStartTime->Checked());
    EXPECT_EQ(form.dtpStartDate->Edit->date(), QDate(2021, 3, 4));
    // The picker shows 8 ms for the last field's 80; the end time, set without a time of day,
    // shows midnight.
    EXPECT_EQ(form.dtpStartTime->Edit->time(), QTime(5, 6, 7, 8));
    EXPECT_EQ(form.dtpEndTime->Edit->time(), QTime(0, 0, 0));
    EXPECT_EQ(form.GetCheckedDataTypeIds(), std::set<uint32_t>{typeId});
    EXPECT_EQ(form.GetKeywordList(), Keywords({L"a", L"b"}));
    EXPECT_TRUE(form.chkShowUnavailableLocations->isChecked());
    EXPECT_EQ(form.txtMinPingCount->text(), QStringLiteral("3"));

    // The filter keeps its 80 although the picker shows only whole milliseconds, so showing the
    // time did not write it back.
    EXPECT_EQ(filter.StartTime, VDateTime(2021, 3, 4, 5, 6, 7, 80)) << "the sub-millisecond part stays";
    EXPECT_EQ(filter.EndTime, VDateTime(2022, 1, 2));
    EXPECT_EQ(filter.SortColumn, 7);
    EXPECT_TRUE(Boxes.Calls().empty());
}

TEST_F(FilterPanel, SelectAndADoubleClickOnTheCalibrationListOpenTheDialog)
{
    ShowForm();
    int shown = 0;
    // Queues a Cancel for the next calibration dialog, after checking that its parent is the
    // window and that it got one list per FilterCalibrations entry; shown counts the dialogs.
    const auto cancelDialog = [this, &shown]
    {
        QTimer::singleShot(
            0, Form.get(),
            [this, &shown]
            {
                auto* dialog = qobject_cast<TFormAskCalibration*>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->parentWidget(), Form.get());
                EXPECT_EQ(dialog->CalibrationLists.size(), Form->ViewModel.FilterCalibrations.size());
                ++shown;
                dialog->btnCancel->click();
            });
    };
    cancelDialog();
    // The Select button opens the dialog once; the list needs at least one line to double-click.
    Form->btnCalSelect->click();
    ASSERT_GT(Form->lstCalibration->count(), 0);
    cancelDialog();
    QListWidgetItem* line = Form->lstCalibration->item(0);
    const QPoint at = Form->lstCalibration->visualItemRect(line).center();
    // A double-click is a press, a release, then the double-click.
    QTest::mouseClick(Form->lstCalibration->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(Form->lstCalibration->viewport(), Qt::LeftButton, {}, at);
    // One dialog from Select and one from the double-click, and a Cancel changes nothing in the
    // filter.
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(FilterEvents.empty());
}

TEST_F(FilterPanel, AQueryLeavesTheFocusedControlWorkingAndThePanelWhereItWas)
{
    // The spy has to be in place before the window is created, so that it sits behind the window's
    // queries.
    MakeCatalogueSlow();
    ShowForm();
    TMainForm& form = *Form;
    QDateTimeEdit* year = form.dtpStartDate->Edit;
    // Ticking the start date lets each year change alter the filter.
    form.dtpStartDate->CheckBox->click();
    WaitIdle();
    QScrollBar* scroll = form.cpgFilters->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 150) << "the panel scrolls";
    // The panel is scrolled to 150 and the year section is focused, so the checks can see whether
    // a query moves the focus or the panel.
    scroll->setValue(150);
    year->setFocus(Qt::MouseFocusReason);
    year->setCurrentSection(QDateTimeEdit::YearSection);
    ASSERT_TRUE(year->hasFocus());
    ASSERT_TRUE(form.dtpStartDate->visibleRegion().boundingRect().height() > 0) << "in view";
    ResetCounts();

    // From here every year step starts a query that stays held in the catalogue.
    HoldQueries(true);
    for (int press = 0; press < 3; ++press)
    {
        QTest::keyClick(year, Qt::Key_Up);
        // A query is running, yet the focused picker stays enabled and focused, and the panel does
        // not move.
        ASSERT_TRUE(form.ViewModel.IsQueryRunning);
        EXPECT_TRUE(year->hasFocus());
        EXPECT_TRUE(form.dtpStartDate->isEnabled());
        EXPECT_EQ(scroll->value(), 150);
    }
    // Three presses from 2019 give 2022, so no press was lost while queries ran.
    EXPECT_EQ(year->date(), QDate(2022, 1, 1)) << "every press counts";
    // While queries are held, every filter control except the picker with the focus is disabled.
    for (QWidget* control : form.FilterControls())
    {
        EXPECT_EQ(control->isEnabled(), control == form.dtpStartDate) << control->objectName().toStdString();
    }
    EXPECT_EQ(FilterEvents, std::vector<FilterProperty>(3, FilterProperty::TimeRange));
    EXPECT_EQ(QueriesStarted, 3) << "each change starts the next query";

    // Once released, the last change, 2022-01-01, is what the filter holds, and every control is
    // enabled again.
    HoldQueries(false);
    WaitIdle();
    EXPECT_TRUE(year->hasFocus());
    EXPECT_EQ(scroll->value(), 150);
    for (QWidget* control : form.FilterControls())
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_EQ(form.ViewModel.Filter.StartTime, VDateTime(2022, 1, 1));

    // A control the user is not in is disabled all the same, and the panel stays put.
    form.lstKeywords->setFocus(Qt::MouseFocusReason);
    HoldQueries(true);
    // A change made in code also starts a held query, which disables the ping edit while it runs.
    form.ViewModel.Filter.SetMinPingCount(5u);
    EXPECT_FALSE(form.txtMinPingCount->isEnabled());
    EXPECT_TRUE(form.lstKeywords->hasFocus());
    EXPECT_EQ(scroll->value(), 150);
    HoldQueries(false);
    WaitIdle();
}

// A wheel turn over the middle of the widget as the window system delivers it: to the window, which
// hands it to the widget under the pointer. It is spontaneous, so Qt gives the focus by the widgets'
// focus policies and passes an event that a widget ignores on to its parents.
void TurnWheel(QWidget* over, int delta)
{
    QWidget* window = over->window();
    const QPoint point = over->rect().center();
    // angleDelta (0, delta) is a vertical turn; 120 is one notch in Qt's units, and a negative
    // value scrolls down.
    QWheelEvent event(over->mapTo(window, point), over->mapToGlobal(point), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    // Sent to the QWindow, the event is routed by Qt to the widget under the pointer, as a real
    // wheel turn would be.
    QApplication::instance()->notify(window->windowHandle(), &event);
}

// While the wheel scrolls the panel, a date, time or ping-count field that comes under the pointer
// takes neither the focus nor the wheel: its value stays, no query starts, and the panel scrolls on.
// A field the user has clicked into takes the wheel.
TEST_F(FilterPanel, TheWheelOverAFieldNotClickedScrollsThePanelAndChangesNothing)
{
    ShowForm();
    TMainForm& form = *Form;
    // Ticked, so that a changed date or time would change the filter.
    QTest::mouseClick(form.dtpStartDate->CheckBox, Qt::LeftButton);
    WaitIdle();
    const VDateTime startTime = form.ViewModel.Filter.StartTime;
    ASSERT_TRUE(startTime.IsValid());
    // The text is set directly, with no validation and no query, only so that a wheel step would
    // visibly change it.
    form.txtMinPingCount->setText(QStringLiteral("12"));
    // The focus rests on the keyword list, so that a field taking the focus would show up as lost
    // focus here.
    form.lstKeywords->setFocus(Qt::MouseFocusReason);
    QScrollBar* scroll = form.cpgFilters->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 150) << "the panel scrolls";
    ResetCounts();

    // Reads the text of a date or time edit, or of a line edit.
    const auto text = [](QWidget* field)
    {
        auto* edit = qobject_cast<QDateTimeEdit*>(field);
        return (edit != nullptr ? edit->text() : qobject_cast<QLineEdit*>(field)->text()).toStdString();
    };
    for (QWidget* field : std::initializer_list<QWidget*>{form.dtpStartDate->Edit, form.dtpStartTime->Edit,
                                                          form.txtMinPingCount})
    {
        const std::string name = field->parentWidget()->objectName().toStdString() + "/" +
                                 field->objectName().toStdString();
        form.cpgFilters->ensureWidgetVisible(field);
        const QPoint middle = field->mapTo(&form, field->rect().center());
        // The field, or one of its children, must be what lies under its own middle, so that the
        // wheel really lands on it.
        ASSERT_TRUE(field == form.childAt(middle) || field->isAncestorOf(form.childAt(middle))) << name;
        const std::string before = text(field);
        // Down where the panel has room below, else up.
        const int position = scroll->value();
        const bool down = position < scroll->maximum();
        // Scrolling down only while room remains means that every turn can move the panel.
        TurnWheel(field, down ? -120 : 120);
        EXPECT_FALSE(field->hasFocus()) << name;
        EXPECT_TRUE(form.lstKeywords->hasFocus()) << name;
        EXPECT_EQ(text(field), before) << name;
        EXPECT_EQ(down ? scroll->value() > position : scroll->value() < position, true)
            << name << ": the panel stays at " << position;
    }
    // Saves an image of the panel after the turns, for a person to look at.
    Ostrolux::Test::SaveScreenGrab(*form.pnlFilters, QStringLiteral("FilterPanel.WheelOverFields"));
    EXPECT_EQ(form.ViewModel.Filter.StartTime, startTime);
    EXPECT_TRUE(FilterEvents.empty());
    EXPECT_EQ(QueriesStarted, 0);

    // Clicked into, the date field steps its year and the panel stays.
    QDateTimeEdit* date = form.dtpStartDate->Edit;
    form.cpgFilters->ensureWidgetVisible(date);
    auto* dateText = date->findChild<QLineEdit*>();
    ASSERT_NE(dateText, nullptr);
    // A click four pixels from the left of the inner text puts the cursor in the first section,
    // which must be the year.
    QTest::mouseClick(dateText, Qt::LeftButton, {}, QPoint(4, dateText->height() / 2));
    ASSERT_TRUE(date->hasFocus());
    ASSERT_EQ(date->currentSection(), QDateTimeEdit::YearSection);
    const int position = scroll->value();
    // A turn upward over the clicked field steps the year from 2019 to 2020 and leaves the panel
    // where it was; the filter follows after the query.
    TurnWheel(date, 120);
    EXPECT_EQ(date->date(), QDate(2020, 1, 1));
    EXPECT_EQ(scroll->value(), position);
    WaitIdle();
    EXPECT_EQ(form.ViewModel.Filter.StartTime, VDateTime(2020, 1, 1, 0, 0, 0, 0));
}

TEST_F(FilterPanel, EveryCategoryOpenLooksRight)
{
    ShowForm();
    TMainForm& form = *Form;
    form.ViewModel.Filter.SetKeywords({L"north", L"leg 2"});
    form.ViewModel.Filter.SetMinLatitude(45.5);
    WaitIdle();
    // Folding a category away and opening it again keeps its controls in place.
    form.ctgryKeywords->Header->click();
    EXPECT_TRUE(form.ctgryKeywords->IsCollapsed());
    // A collapsed category shrinks to its header's height.
    EXPECT_EQ(form.ctgryKeywords->height(), TCategoryPanel::HeaderHeight);
    form.ctgryKeywords->Header->click();
    EXPECT_FALSE(form.ctgryKeywords->IsCollapsed());
    // Events are processed so the reopened category's layout is applied before its height of 140
    // is read.
    QApplication::processEvents();
    EXPECT_EQ(form.ctgryKeywords->height(), 140);
    const int bodyRight = form.ctgryKeywords->Body->width();
    const QRect add = form.btnAddKeyword->geometry();
    // The add button's right edge must sit 8 to 12 pixels inside the body's right edge.
    EXPECT_LE(add.right(), bodyRight - 8);
    EXPECT_GE(add.right(), bodyRight - 12) << "against the right edge";

    for (TCategoryPanel* panel : form.cpgFilters->Panels())
        EXPECT_FALSE(panel->IsCollapsed()) << panel->objectName().toStdString();

    // A format name or a calibration line wider than its list breaks onto a second line, whole.
    for (QListWidget* list : {form.chklDataTypes, form.lstCalibration})
    {
        const std::string name = list->objectName().toStdString();
        // No horizontal scroll bar, and every item ends inside the viewport's width.
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << name;
        // The first item's height is taken as one line; any item taller than that has wrapped.
        const int line = list->visualItemRect(list->item(0)).height();
        bool wrapped = false;
        for (int i = 0; i < list->count(); ++i)
        {
            const QRect item = list->visualItemRect(list->item(i));
            EXPECT_LE(item.right(), list->viewport()->width()) << name << " " << i;
            wrapped |= item.height() > line;
        }
        EXPECT_TRUE(wrapped) << name << ": the panel is too narrow for some of its items";
    }
    // Saves images of the panel and of the whole scrolled area of categories, for a person to look
    // at.
    Ostrolux::Test::SaveScreenGrab(*form.pnlFilters, QStringLiteral("FilterPanel.Panel"));
    Ostrolux::Test::SaveScreenGrab(*form.cpgFilters->widget(),
                                   QStringLiteral("FilterPanel.EveryCategoryOpen"));
}

} // namespace
} // namespace Ostrolux

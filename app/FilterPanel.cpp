// The main window's filter panel: its controls laid out in their groups and category panels, the
// handlers that write each user change into the filter (which starts a new query), and the refresh
// of the controls from the filter. Handlers honour UpdatingControls, because Qt's change signals
// also fire on changes made in code.

#include "app/AskCalibrationForm.h"
#include "app/AskKeywordForm.h"
#include "app/CategoryPanel.h"
#include "app/DateTimePicker.h"
#include "app/MainForm.h"
#include "foundation/text/Format.h"
#include "toolkit/dialogs/EditValidation.h"
#include "toolkit/dialogs/MessageBox.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <functional>
#include <limits>

namespace Ostrolux
{

namespace
{

// The smallest width of pnlFilters in pixels; the panel may grow wider but not narrower.
constexpr int PanelWidth = 259;
// The right margin, in pixels, of the grids and rows that hold edits.
constexpr int EditRightMargin = 8;
// The item data role under which chklDataTypes stores each item's DataTypeID.
constexpr int DataTypeIdRole = Qt::UserRole;
// The item data role under which cboNumberOfRecords stores each entry's count. Both roles are
// Qt::UserRole, but they are used on different widgets.
constexpr int RecordCountRole = Qt::UserRole;

// One choice of cboColumnName: the caption it shows, and the id that is stored as its item data
// and written to VFilterModel::SortColumn.
struct VSortColumn
{
    const char* Caption;
    int32_t Id;
};

// This is the order shown in the combo. The ids do not follow caption order (format is 3, between
// name at 0 and location at 1), and None's -1 matches the filter's default SortColumn.
const VSortColumn SortColumns[] = {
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

// The counts offered at the start. Each one is added through FindRecordCountItem, which keeps the
// combo in ascending count order, so where All files ends up depends on the value of AllRecords.
const int64_t InitialRecordCounts[] = {500, 1000, 2000, 5000, 10000, TMainFormViewModel::AllRecords};

// The pickers' defaults while the filter holds no time.
const VDateTime DefaultStartTime(2019, 1, 1, 0, 0, 0, 0);
const VDateTime DefaultEndTime(2019, 12, 31, 23, 59, 59, 0);

// Calls onExit when the control loses the focus to another control of the program (not when the
// window is deactivated or a pop-up opens, and not while an error box is up), and onEnter on the
// Return and Enter keys, which go on to the control.
class VExitAndEnterFilter : public QObject
{
public:
    // The filter is parented to the control, so it is deleted with the control and the caller need
    // not keep the pointer.
    VExitAndEnterFilter(QWidget* control, std::function<void()> onExit, std::function<void()> onEnter)
        : QObject(control), OnExit(std::move(onExit)), OnEnter(std::move(onEnter))
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut && OnExit)
        {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Focus lost because the window was deactivated or because a pop-up opened does not
            // count as leaving the control, so the stored value stays as it is.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
                !IsErrorMessageShowing())
                OnExit();
        }
        else if (event->type() == QEvent::KeyPress && OnEnter)
        {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Both Return and the keypad's Enter count.
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                OnEnter();
        }
        // The base eventFilter returns false here, so the event is not consumed by this filter.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> OnExit;
    std::function<void()> OnEnter;
};

// A date, time or number field that comes under the pointer while the wheel scrolls the panel takes
// neither the focus nor the wheel: the wheel goes on to the panel, which scrolls. Once the user has
// clicked or tabbed into the field, the wheel steps its value.
class VWheelWhenFocusedFilter : public QObject
{
public:
    explicit VWheelWhenFocusedFilter(QAbstractSpinBox* field) : QObject(field)
    {
        // Qt's spin boxes take the focus on a wheel turn as well.
        field->setFocusPolicy(Qt::StrongFocus);
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A field that already has the focus gets the wheel as usual and steps its value.
        if (event->type() == QEvent::Wheel && !static_cast<QWidget*>(watched)->hasFocus())
        {
            // Ignored, the event passes on to the widgets under the field, up to the panel's scroll area.
            event->ignore();
            // Both steps are needed: returning true keeps the spin box from stepping, and the
            // cleared acceptance lets Qt carry the wheel event on to the parents.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Sets the object name from a Latin-1 literal and returns the object, so creating and naming a
// widget fit in one expression.
template <typename T> T* Named(const char* name, T* object)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// A label in column 0 and its control in column 1, stretched to the right margin.
void AddLabelled(QGridLayout* grid, int row, const char* caption, QWidget* control, const char* hint)
{
    auto* label = new QLabel(QString::fromLatin1(caption));
    label->setBuddy(control);
    // The hint becomes the tooltip of the control, not of the label; nullptr leaves both without
    // one.
    if (hint != nullptr)
        control->setToolTip(QString::fromLatin1(hint));
    grid->addWidget(label, row, 0);
    grid->addWidget(control, row, 1);
}

// Installs a two-column grid on the panel's body. Column 1 takes all the spare width, so the
// controls reach the right margin while the labels keep their size.
QGridLayout* BodyGrid(TCategoryPanel* panel)
{
    auto* grid = new QGridLayout(panel->Body);
    grid->setContentsMargins(8, 6, EditRightMargin, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(1, 1);
    return grid;
}

// A long item breaks between its words and shows whole: the panel is narrower than some format names
// and calibration summaries.
void WrapItems(QListWidget* list)
{
    list->setWordWrap(true);
    list->setTextElideMode(Qt::ElideNone);
    // With Adjust, the items are laid out again when the list is resized, so wrapped lines follow
    // the new width.
    list->setResizeMode(QListView::Adjust);
}

// The widest item's text against the list's width: a horizontal scroll bar only when an item does not
// fit.
void UpdateScrollWidth(QListWidget* list)
{
    // Only the text of each item is measured, in the list's font.
    const QFontMetrics metrics(list->font());
    int widest = 0;
    for (int i = 0; i < list->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(list->item(i)->text()));
    // Example: a widest text of 300 pixels in a 240-pixel viewport allows the bar; a widest text
    // of 200 pixels keeps it off.
    list->setHorizontalScrollBarPolicy(widest > list->viewport()->width() ? Qt::ScrollBarAsNeeded
                                                                          : Qt::ScrollBarAlwaysOff);
}

// The categories relay out through their Qt layouts.
void LayoutCategoryPanel(TCategoryPanel* panel)
{
    // activate() recomputes the layout at once instead of at the next event pass; a body with no
    // layout is skipped.
    if (QLayout* layout = panel->Body->layout())
        layout->activate();
}

// Reads one start or end pair into a VDateTime. The result is invalid, meaning an open end, when
// the date is unticked or its date is not one that VDateTime accepts. With the time unticked the
// result is the day alone; otherwise it is the date and the time, with milliseconds turned into
// sub-second ticks.
VDateTime GetPickerDateTime(const TDateTimePicker* date, const TDateTimePicker* time)
{
    if (!date->Checked())
        return VDateTime::Invalid();
    const QDate day = date->DateTime().date();
    if (!VDateTime::IsValidDate(day.year(), day.month(), day.day()))
        return VDateTime::Invalid();
    if (!time->Checked())
        return VDateTime(day.year(), day.month(), day.day());
    const QTime clock = time->DateTime().time();
    // Example: 12:30:15.250 gives 250 * TicksPerMillisecond sub-second ticks.
    return VDateTime(day.year(), day.month(), day.day(), clock.hour(), clock.minute(), clock.second(),
                     clock.msec() * static_cast<int>(VDateTime::TicksPerMillisecond()));
}

// Writes a filter time into a pair. The fields show value, or defaultValue when value is invalid,
// and both ticks follow whether value is valid.
void SetPickerDateTime(TDateTimePicker* date, TDateTimePicker* time, const VDateTime& value,
                       const VDateTime& defaultValue)
{
    const VDateTime& shown = value.IsValid() ? value : defaultValue;
    const QDate day(shown.Year(), shown.Month(), shown.Day());
    // The sub-second ticks are divided down to whole milliseconds, and any finer part is dropped.
    const QTime clock(shown.Hour(), shown.Minute(), shown.Second(),
                      shown.SubSecondTicks() / static_cast<int>(VDateTime::TicksPerMillisecond()));
    // Each field is set only when it differs, so a pair that is already right emits no Changed
    // from its edits.
    if (date->DateTime().date() != day)
        date->SetDateTime(QDateTime(day, QTime(0, 0), Qt::UTC));
    if (time->DateTime().time() != clock)
        time->SetDateTime(QDateTime(QDate(2000, 1, 1), clock, Qt::UTC));
    // The ticks are set after the fields. setChecked with the state the box already has emits no
    // toggled.
    date->SetChecked(value.IsValid());
    time->SetChecked(value.IsValid());
}

// Creates a named picker with a tooltip. Only a date picker is given a range, 1970-01-01 to
// 2999-12-31.
TDateTimePicker* Picker(const char* name, TDateTimePicker::Kind kind, const char* hint)
{
    auto* picker = Named(name, new TDateTimePicker(kind));
    picker->setToolTip(QString::fromLatin1(hint));
    if (kind == TDateTimePicker::Kind::Date)
        picker->Edit->setDateRange(QDate(1970, 1, 1), QDate(2999, 12, 31));
    return picker;
}

} // namespace

// --- Layout ---

void TMainForm::CreateFilterPanel()
{
    // pnlFilters is created without a parent. Widgets added to the layouts below become children
    // of the widgets those layouts are installed on.
    pnlFilters = Named("pnlFilters", new QFrame);
    pnlFilters->setMinimumWidth(PanelWidth);

    // The search area: the two buttons and the number of files to show.
    pnlSearch = Named("pnlSearch", new QFrame);
    // The fixed heights keep the search area and the sort group from growing with the window;
    // pnlCategories, added with stretch 1, takes the remaining height.
    pnlSearch->setFixedHeight(64);
    btnReset = Named("btnReset", new QPushButton(QStringLiteral("Reset Filters")));
    btnReset->setToolTip(QStringLiteral("Reset filters to their default values"));
    btnRefresh = Named("btnRefresh", new QPushButton(QStringLiteral("Refresh Results")));
    btnRefresh->setToolTip(QStringLiteral("Update the files displayed on the List and Map pages"));
    cboNumberOfRecords = Named("cboNumberOfRecords", new QComboBox);
    auto* label1 = Named("Label1", new QLabel(QStringLiteral("Show:")));
    label1->setBuddy(cboNumberOfRecords);
    auto* search = new QGridLayout(pnlSearch);
    search->setContentsMargins(4, 4, EditRightMargin, 4);
    search->addWidget(btnReset, 0, 0);
    search->addWidget(btnRefresh, 0, 1);
    search->addWidget(label1, 1, 0);
    search->addWidget(cboNumberOfRecords, 1, 1);

    grpSort = Named("grpSort", new QGroupBox(QStringLiteral("Sort by")));
    grpSort->setFixedHeight(82);
    QFont bold = grpSort->font();
    bold.setBold(true);
    grpSort->setFont(bold);
    cboColumnName = Named("cboColumnName", new QComboBox);
    radioSortAscending = Named("radioSortAscending", new QRadioButton(QStringLiteral("Ascending")));
    // Ascending starts checked, which matches the filter's default SortDescending of false.
    radioSortAscending->setChecked(true);
    radioSortDescending = Named("radioSortDescending", new QRadioButton(QStringLiteral("Descending")));
    // The group's caption is bold; its controls are not.
    QFont normal = bold;
    normal.setBold(false);
    for (QWidget* control :
         std::initializer_list<QWidget*>{cboColumnName, radioSortAscending, radioSortDescending})
        control->setFont(normal);
    auto* sort = new QGridLayout(grpSort);
    sort->setContentsMargins(8, 4, EditRightMargin, 4);
    // The combo spans both columns, and the two radio buttons share the row below it.
    sort->addWidget(cboColumnName, 0, 0, 1, 2);
    sort->addWidget(radioSortAscending, 1, 0);
    sort->addWidget(radioSortDescending, 1, 1);

    pnlCategories = Named("pnlCategories", new QFrame);
    cpgFilters = Named("cpgFilters", new TCategoryPanelGroup);
    auto* categories = new QVBoxLayout(pnlCategories);
    categories->setContentsMargins(0, 0, 0, 0);
    categories->addWidget(cpgFilters);

    // Each height passed here is the panel's open height with the header included, so this body
    // gets 187 - 24 = 163 pixels.
    ctgryGeographicalPosotion =
        Named("ctgryGeographicalPosotion", new TCategoryPanel(QStringLiteral("Geographical Position"), 187));
    {
        QGridLayout* grid = BodyGrid(ctgryGeographicalPosotion);
        txtMinLatitude = Named("txtMinLatitude", new QLineEdit);
        txtMaxLatitude = Named("txtMaxLatitude", new QLineEdit);
        txtMinLongitude = Named("txtMinLongitude", new QLineEdit);
        txtMaxLongitude = Named("txtMaxLongitude", new QLineEdit);
        AddLabelled(grid, 0, "Minimum latitude:", txtMinLatitude, "Minimum latitude range");
        AddLabelled(grid, 1, "Maximum latitude:", txtMaxLatitude, "Maximum latitude range");
        AddLabelled(grid, 2, "Minimum longitude:", txtMinLongitude, "Minimum longitude range");
        AddLabelled(grid, 3, "Maximum longitude:", txtMaxLongitude, "Maximum longitude range");
        cboUseMapExtents = Named("cboUseMapExtents", new QCheckBox(QStringLiteral("Use map extents")));
        grid->addWidget(cboUseMapExtents, 4, 0, 1, 2);
        // The stretch row under the controls takes the body's spare height, which keeps the rows
        // at the top.
        grid->setRowStretch(5, 1);
    }

    ctgryDateTime = Named("ctgryDateTime", new TCategoryPanel(QStringLiteral("Date and Time"), 169));
    {
        QGridLayout* grid = BodyGrid(ctgryDateTime);
        dtpStartDate = Picker("dtpStartDate", TDateTimePicker::Kind::Date, "Start date");
        dtpStartTime = Picker("dtpStartTime", TDateTimePicker::Kind::Time, "start time");
        dtpEndDate = Picker("dtpEndDate", TDateTimePicker::Kind::Date, "End date");
        dtpEndTime = Picker("dtpEndTime", TDateTimePicker::Kind::Time, "End time");
        AddLabelled(grid, 0, "From date:", dtpStartDate, nullptr);
        AddLabelled(grid, 1, "From time:", dtpStartTime, nullptr);
        AddLabelled(grid, 2, "To date:", dtpEndDate, nullptr);
        AddLabelled(grid, 3, "To time:", dtpEndTime, nullptr);
        grid->setRowStretch(4, 1);
    }

    ctgryDataFileFormats =
        Named("ctgryDataFileFormats", new TCategoryPanel(QStringLiteral("Data File Format"), 223));
    {
        QGridLayout* grid = BodyGrid(ctgryDataFileFormats);
        chklDataTypes = Named("chklDataTypes", new QListWidget);
        // Sorting is on, so the items appear by name whatever order ViewModel.DataTypes has.
        chklDataTypes->setSortingEnabled(true);
        WrapItems(chklDataTypes);
        grid->addWidget(chklDataTypes, 0, 0, 1, 2);
    }

    ctgryCalibration = Named("ctgryCalibration", new TCategoryPanel(QStringLiteral("Calibration"), 138));
    {
        QGridLayout* grid = BodyGrid(ctgryCalibration);
        lstCalibration = Named("lstCalibration", new QListWidget);
        WrapItems(lstCalibration);
        btnCalSelect = Named("btnCalSelect", new QPushButton(QStringLiteral("Select...")));
        grid->addWidget(lstCalibration, 0, 0, 1, 2);
        grid->addWidget(btnCalSelect, 1, 1, Qt::AlignRight);
    }

    ctgryDataSize = Named("ctgryDataSize", new TCategoryPanel(QStringLiteral("Data Size"), 95));
    {
        QGridLayout* grid = BodyGrid(ctgryDataSize);
        txtMinPingCount = Named("txtMinPingCount", new QLineEdit);
        txtMaxPingCount = Named("txtMaxPingCount", new QLineEdit);
        AddLabelled(grid, 0, "Minimum ping count:", txtMinPingCount, "Minimum ping count");
        AddLabelled(grid, 1, "Maximum ping count:", txtMaxPingCount, "Maximum ping count");
        grid->setRowStretch(2, 1);
    }

    ctgryKeywords = Named("ctgryKeywords", new TCategoryPanel(QStringLiteral("Keywords"), 140));
    {
        // The keywords use a row instead of a grid: the list on the left takes the width, and the
        // buttons stack on the right.
        auto* row = new QHBoxLayout(ctgryKeywords->Body);
        row->setContentsMargins(8, 6, EditRightMargin, 4);
        lstKeywords = Named("lstKeywords", new QListWidget);
        btnAddKeyword = Named("btnAddKeyword", new QPushButton(QStringLiteral("Add...")));
        btnDeleteKeyword = Named("btnDeleteKeyword", new QPushButton(QStringLiteral("Delete")));
        auto* buttons = new QVBoxLayout;
        buttons->addWidget(btnAddKeyword);
        buttons->addWidget(btnDeleteKeyword);
        buttons->addStretch(1);
        row->addWidget(lstKeywords, 1);
        row->addSpacing(6);
        row->addLayout(buttons);
    }

    ctgryAvailableFiles =
        Named("ctgryAvailableFiles", new TCategoryPanel(QStringLiteral("Location Status"), 70));
    {
        QGridLayout* grid = BodyGrid(ctgryAvailableFiles);
        chkShowUnavailableLocations =
            Named("chkShowUnavailableLocations",
                  new QCheckBox(QStringLiteral("Show files from unavailable locations")));
        chkShowUnavailableLocations->setToolTip(
            QStringLiteral("Include files from locations that are currently not available"));
        grid->addWidget(chkShowUnavailableLocations, 0, 0, 1, 2);
        grid->setRowStretch(1, 1);
    }

    // The order of this list is the top-to-bottom order of the panels in the group.
    for (TCategoryPanel* panel : {ctgryGeographicalPosotion, ctgryDateTime, ctgryDataFileFormats,
                                  ctgryCalibration, ctgryDataSize, ctgryKeywords, ctgryAvailableFiles})
        cpgFilters->AddPanel(panel);
    // This runs after the panels are in the group, so findChildren reaches the pickers' date and
    // time edits.
    for (QAbstractSpinBox* field : cpgFilters->findChildren<QAbstractSpinBox*>())
        new VWheelWhenFocusedFilter(field);

    auto* layout = new QVBoxLayout(pnlFilters);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(pnlSearch);
    layout->addWidget(grpSort);
    layout->addWidget(pnlCategories, 1);

    // The signals are connected only after every control exists.
    ConnectFilterPanel();
}

void TMainForm::ConnectFilterPanel()
{
    connect(btnReset, &QPushButton::clicked, this, &TMainForm::btnResetClick);
    connect(btnRefresh, &QPushButton::clicked, this, &TMainForm::btnRefreshClick);
    connect(cboNumberOfRecords, &QComboBox::currentIndexChanged, this, &TMainForm::cboNumberOfRecordsChange);
    connect(cboColumnName, &QComboBox::currentIndexChanged, this, &TMainForm::cboColumnNameChange);
    connect(radioSortAscending, &QRadioButton::clicked, this, &TMainForm::radioSortAscendingClick);
    connect(radioSortDescending, &QRadioButton::clicked, this, &TMainForm::radioSortDescendingClick);
    // The four bound edits and the two ping-count edits store their values on leaving the edit or
    // on Return and Enter; nothing is stored on each keystroke.
    new VExitAndEnterFilter(
        txtMinLatitude, [this] { txtMinLatitudeExit(); }, [this] { txtMinLatitudeKeyPress(); });
    new VExitAndEnterFilter(
        txtMaxLatitude, [this] { txtMaxLatitudeExit(); }, [this] { txtMaxLatitudeKeyPress(); });
    new VExitAndEnterFilter(
        txtMinLongitude, [this] { txtMinLongitudeExit(); }, [this] { txtMinLongitudeKeyPress(); });
    new VExitAndEnterFilter(
        txtMaxLongitude, [this] { txtMaxLongitudeExit(); }, [this] { txtMaxLongitudeKeyPress(); });
    new VExitAndEnterFilter(
        txtMinPingCount, [this] { txtMinPingCountExit(); }, [this] { txtMinPingCountKeyPress(); });
    new VExitAndEnterFilter(
        txtMaxPingCount, [this] { txtMaxPingCountExit(); }, [this] { txtMaxPingCountKeyPress(); });
    // clicked is used, not toggled, so only the user's click reaches the handler, not setChecked
    // from the refresh.
    connect(cboUseMapExtents, &QCheckBox::clicked, this, &TMainForm::cboUseMapExtentsClick);
    connect(dtpStartDate, &TDateTimePicker::Changed, this, &TMainForm::dtpStartDateChange);
    connect(dtpStartTime, &TDateTimePicker::Changed, this, &TMainForm::dtpStartTimeChange);
    connect(dtpEndDate, &TDateTimePicker::Changed, this, &TMainForm::dtpEndDateChange);
    connect(dtpEndTime, &TDateTimePicker::Changed, this, &TMainForm::dtpEndTimeChange);
    // itemChanged fires for any change to an item, including the check states set by
    // OnFilterPropertyChanged, which is why the handler guards with UpdatingControls.
    connect(chklDataTypes, &QListWidget::itemChanged, this, &TMainForm::chklDataTypesClickCheck);
    // Leaving the list writes the ticks again; SetDataTypeIds stores nothing when they are
    // unchanged.
    new VExitAndEnterFilter(
        chklDataTypes, [this] { chklDataTypesExit(); }, nullptr);
    connect(chkShowUnavailableLocations, &QCheckBox::clicked, this,
            &TMainForm::chkShowUnavailableLocationsClick);
    new VExitAndEnterFilter(
        chkShowUnavailableLocations, [this] { chkShowUnavailableLocationsExit(); }, nullptr);
    connect(btnCalSelect, &QPushButton::clicked, this, &TMainForm::btnCalSelectClick);
    connect(lstCalibration, &QListWidget::itemDoubleClicked, this, &TMainForm::lstCalibrationDblClick);
    connect(btnAddKeyword, &QPushButton::clicked, this, &TMainForm::btnAddKeywordClick);
    connect(lstKeywords, &QListWidget::itemDoubleClicked, this, &TMainForm::lstKeywordsDblClick);
    connect(btnDeleteKeyword, &QPushButton::clicked, this, &TMainForm::btnDeleteKeywordClick);
    // A change of selection only enables or disables Delete.
    connect(lstKeywords, &QListWidget::itemSelectionChanged, this, &TMainForm::lstKeywordsClick);
    connect(ctgryGeographicalPosotion, &TCategoryPanel::Expanded, this,
            &TMainForm::ctgryGeographicalPosotionExpand);
    connect(ctgryDateTime, &TCategoryPanel::Expanded, this, &TMainForm::ctgryDateTimeExpand);
    connect(ctgryDataFileFormats, &TCategoryPanel::Expanded, this, &TMainForm::ctgryDataFileFormatsExpand);
    connect(ctgryKeywords, &TCategoryPanel::Expanded, this, &TMainForm::ctgryKeywordsExpand);
    // A resize lays out every panel again and decides again whether the calibration list needs its
    // scroll bar.
    connect(cpgFilters, &TCategoryPanelGroup::Resized, this, &TMainForm::cpgFiltersResize);
}

void TMainForm::InitSortColumns()
{
    // UpdatingControls stays true while the combo is filled, so the currentIndexChanged signals
    // from clear and addItem write nothing into the filter. The rollback restores the previous
    // value on return.
    const QScopedValueRollback<bool> updating(UpdatingControls, true);
    cboColumnName->clear();
    for (const VSortColumn& column : SortColumns)
        cboColumnName->addItem(QString::fromLatin1(column.Caption), column.Id);
    cboColumnName->setCurrentIndex(0);
}

void TMainForm::InitNumberOfRecords()
{
    const QScopedValueRollback<bool> updating(UpdatingControls, true);
    cboNumberOfRecords->clear();
    // Each count is inserted at its sorted place, and a count already present is found instead of
    // being added twice.
    for (int64_t count : InitialRecordCounts)
        FindRecordCountItem(count);
}

// Returns the index of the entry for count, inserting an entry first when there is none. The loop
// relies on the combo being in ascending count order and stops at the first larger count, which is
// where the new entry goes. Example: with entries 500, 1000 and 2000 and a count of 1500, index 2
// holds 2000 > 1500, so "1500 files" is inserted at index 2.
int TMainForm::FindRecordCountItem(int64_t count)
{
    int index = 0;
    for (; index < cboNumberOfRecords->count(); ++index)
    {
        const int64_t itemCount = cboNumberOfRecords->itemData(index, RecordCountRole).toLongLong();
        if (itemCount == count)
            return index;
        if (itemCount > count)
            break;
    }
    const QString caption =
        count == TMainFormViewModel::AllRecords
            ? QStringLiteral("All files")
            : QString::fromStdWString(Format(L"%lld files", static_cast<long long>(count)));
    // Inserting into an empty combo makes the new entry current and emits currentIndexChanged,
    // which cboNumberOfRecordsChange ignores only while UpdatingControls is set.
    cboNumberOfRecords->insertItem(index, caption, QVariant::fromValue<qint64>(count));
    return index;
}

void TMainForm::LayoutCategoryPanels()
{
    for (TCategoryPanel* panel : cpgFilters->Panels())
        LayoutCategoryPanel(panel);
}

// --- From the filter into the controls ---

void TMainForm::OnNumberOfRecordsChanged()
{
    const QScopedValueRollback<bool> updating(UpdatingControls, true);
    // A count that has no entry gets one, so any count set elsewhere can be shown.
    cboNumberOfRecords->setCurrentIndex(FindRecordCountItem(ViewModel.NumberOfRecords));
}

void TMainForm::OnFilterPropertyChanged(FilterProperty property)
{
    // A change that a handler makes while it holds UpdatingControls is not echoed back into the
    // controls, which already show it.
    if (UpdatingControls)
        return;
    const QScopedValueRollback<bool> updating(UpdatingControls, true);
    const VFilterModel& filter = ViewModel.Filter;
    // True for the group that changed, and for every group after Reset's All.
    const auto names = [property](FilterProperty group)
    { return property == FilterProperty::All || property == group; };

    if (names(FilterProperty::Sort))
    {
        // Index 0 comes first, so a sort column with no entry falls back to None instead of
        // keeping the old choice.
        cboColumnName->setCurrentIndex(0);
        const int index = cboColumnName->findData(filter.SortColumn);
        if (index >= 0)
            cboColumnName->setCurrentIndex(index);
        (filter.SortDescending ? radioSortDescending : radioSortAscending)->setChecked(true);
    }
    if (names(FilterProperty::GeographicBounds))
    {
        SetEditDouble(txtMinLatitude, filter.MinLatitude);
        SetEditDouble(txtMaxLatitude, filter.MaxLatitude);
        SetEditDouble(txtMinLongitude, filter.MinLongitude);
        SetEditDouble(txtMaxLongitude, filter.MaxLongitude);
    }
    if (names(FilterProperty::UseMapExtents))
    {
        cboUseMapExtents->setChecked(filter.UseMapExtents);
        // While the bounds follow the map, their edits are made read-only through SetEditReadOnly.
        for (QLineEdit* edit : {txtMinLatitude, txtMaxLatitude, txtMinLongitude, txtMaxLongitude})
            SetEditReadOnly(edit, filter.UseMapExtents);
    }
    if (names(FilterProperty::TimeRange))
    {
        SetPickerDateTime(dtpStartDate, dtpStartTime, filter.StartTime, DefaultStartTime);
        SetPickerDateTime(dtpEndDate, dtpEndTime, filter.EndTime, DefaultEndTime);
    }
    if (names(FilterProperty::DataTypes))
    {
        // The list is rebuilt from ViewModel.DataTypes, with the ticks taken from the filter's
        // ids. An id in the filter with no matching type shows nothing, and painting is off during
        // the rebuild.
        chklDataTypes->setUpdatesEnabled(false);
        chklDataTypes->clear();
        for (const VDBDataType& type : ViewModel.DataTypes)
        {
            auto* item = new QListWidgetItem(QString::fromStdWString(type.DataTypeName));
            item->setData(DataTypeIdRole, QVariant::fromValue<uint>(type.DataTypeID));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(filter.DataTypeIds.contains(type.DataTypeID) ? Qt::Checked : Qt::Unchecked);
            chklDataTypes->addItem(item);
        }
        chklDataTypes->setUpdatesEnabled(true);
    }
    if (names(FilterProperty::Keywords))
    {
        // The selected keyword is remembered by its text and selected again after the rebuild;
        // when the text occurs more than once, the first match is chosen.
        const QList<QListWidgetItem*> selected = lstKeywords->selectedItems();
        const QString selectedText = selected.isEmpty() ? QString() : selected.front()->text();
        lstKeywords->clear();
        for (const std::wstring& keyword : filter.Keywords)
            lstKeywords->addItem(QString::fromStdWString(keyword));
        if (!selected.isEmpty())
        {
            const QList<QListWidgetItem*> same = lstKeywords->findItems(selectedText, Qt::MatchExactly);
            if (!same.isEmpty())
                lstKeywords->setCurrentItem(same.front());
        }
    }
    if (names(FilterProperty::ShowUnavailableFiles))
        chkShowUnavailableLocations->setChecked(filter.ShowUnavailableFiles);
    if (names(FilterProperty::Calibration))
    {
        lstCalibration->clear();
        // The list shows the view model's summary lines, not the calibration entries themselves.
        for (const std::wstring& line : ViewModel.GetCalibrationSelectionTexts())
            lstCalibration->addItem(QString::fromStdWString(line));
        UpdateScrollWidth(lstCalibration);
    }
    if (names(FilterProperty::PingCount))
    {
        SetEditUnsigned(txtMinPingCount, filter.MinPingCount);
        SetEditUnsigned(txtMaxPingCount, filter.MaxPingCount);
    }
}

// --- From the controls into the filter ---

void TMainForm::btnResetClick()
{
    ViewModel.ResetFilter();
}

void TMainForm::btnRefreshClick()
{
    ViewModel.Refresh();
}

void TMainForm::cboNumberOfRecordsChange()
{
    if (!UpdatingControls)
        SelectNumberOfRecords();
}

void TMainForm::SelectNumberOfRecords()
{
    // The index is -1 when the combo is empty, and then nothing is stored.
    const int index = cboNumberOfRecords->currentIndex();
    if (index >= 0)
        ViewModel.SetNumberOfRecords(cboNumberOfRecords->itemData(index, RecordCountRole).toLongLong());
}

void TMainForm::cboColumnNameChange()
{
    if (UpdatingControls)
        return;
    // UpdatingControls is held while storing, so the refresh does not reset the combo the user is
    // working with.
    const QScopedValueRollback<bool> updating(UpdatingControls, true);
    const int index = cboColumnName->currentIndex();
    // The item data is the column id; for example index 2, "Data file format", gives 3.
    ViewModel.Filter.SetSortColumn(index >= 0 ? cboColumnName->itemData(index).toInt() : -1);
}

void TMainForm::radioSortAscendingClick()
{
    // clicked fires only on the user's click, and the radio button already shows the new state
    // itself.
    if (!UpdatingControls)
        ViewModel.Filter.SetSortDescending(false);
}

void TMainForm::radioSortDescendingClick()
{
    if (!UpdatingControls)
        ViewModel.Filter.SetSortDescending(true);
}

// Checks the edit against the range from -limit to limit and writes the result through setter.
// When validation fails the handler returns, and the filter keeps its old bound.
void TMainForm::StoreGeographicBound(QLineEdit* edit, double limit,
                                     void (VFilterModel::*setter)(const std::optional<double>&),
                                     const std::optional<double>& current)
{
    if (UpdatingControls)
        return;
    std::optional<double> value;
    if (!ValidateEditDouble(edit, value, -limit, limit))
        return;
    // No value and no bound, or the bound itself: nothing to store.
    if (!IsSameValue(value, current))
        (ViewModel.Filter.*setter)(value);
}

// The same pattern for a ping count, limited to the range from 0 to the largest uint32_t.
void TMainForm::StorePingCount(QLineEdit* edit, void (VFilterModel::*setter)(const std::optional<uint32_t>&),
                               const std::optional<uint32_t>& current)
{
    if (UpdatingControls)
        return;
    std::optional<uint32_t> value;
    if (!ValidateEditUnsigned(edit, value, 0, std::numeric_limits<uint32_t>::max()))
        return;
    // This is std::optional's own ==: absent equals absent, and present values compare as
    // integers.
    if (value != current)
        (ViewModel.Filter.*setter)(value);
}

void TMainForm::txtMinLatitudeExit()
{
    // Latitude bounds are limited to the range from -90 to 90.
    StoreGeographicBound(txtMinLatitude, 90, &VFilterModel::SetMinLatitude, ViewModel.Filter.MinLatitude);
}

// Return stores the value, and leaving the edit afterwards stores again; the second store finds
// the bound unchanged and does nothing.
void TMainForm::txtMinLatitudeKeyPress()
{
    txtMinLatitudeExit();
}

void TMainForm::txtMaxLatitudeExit()
{
    StoreGeographicBound(txtMaxLatitude, 90, &VFilterModel::SetMaxLatitude, ViewModel.Filter.MaxLatitude);
}

void TMainForm::txtMaxLatitudeKeyPress()
{
    txtMaxLatitudeExit();
}

void TMainForm::txtMinLongitudeExit()
{
    // Longitude bounds are limited to the range from -180 to 180.
    StoreGeographicBound(txtMinLongitude, 180, &VFilterModel::SetMinLongitude, ViewModel.Filter.MinLongitude);
}

void TMainForm::txtMinLongitudeKeyPress()
{
    txtMinLongitudeExit();
}

void TMainForm::txtMaxLongitudeExit()
{
    StoreGeographicBound(txtMaxLongitude, 180, &VFilterModel::SetMaxLongitude, ViewModel.Filter.MaxLongitude);
}

void TMainForm::txtMaxLongitudeKeyPress()
{
    txtMaxLongitudeExit();
}

void TMainForm::txtMinPingCountExit()
{
    StorePingCount(txtMinPingCount, &VFilterModel::SetMinPingCount, ViewModel.Filter.MinPingCount);
}

void TMainForm::txtMinPingCountKeyPress()
{
    txtMinPingCountExit();
}

void TMainForm::txtMaxPingCountExit()
{
    StorePingCount(txtMaxPingCount, &VFilterModel::SetMaxPingCount, ViewModel.Filter.MaxPingCount);
}

void TMainForm::txtMaxPingCountKeyPress()
{
    txtMaxPingCountExit();
}

void TMainForm::cboUseMapExtentsClick()
{
    // Unlike cboColumnNameChange, this handler holds no UpdatingControls, so the refresh of the
    // controls is not suppressed.
    if (!UpdatingControls)
        ViewModel.Filter.SetUseMapExtents(cboUseMapExtents->isChecked());
}

// Handles a change in one picker of a start or end pair. The partner's tick is made to match, so
// ticking the date also ticks the time and the other way round; then the pair's value is stored as
// the start or end time when it differs. UpdatingControls is held throughout, so the partner's own
// Changed, raised by SetChecked, returns at once.
void TMainForm::StorePickerPair(TDateTimePicker* changed, TDateTimePicker* date, TDateTimePicker* time,
                                bool start)
{
    if (UpdatingControls)
        return;
    const QScopedValueRollback<bool> updating(UpdatingControls, true);
    TDateTimePicker* partner = changed == date ? time : date;
    if (partner->Checked() != changed->Checked())
        partner->SetChecked(changed->Checked());
    // Example: date 2019-03-05 and time 08:15:00, both ticked, give 2019-03-05 08:15:00. Unticking
    // either one clears both and stores an invalid time, which means an open end.
    const VDateTime value = GetPickerDateTime(date, time);
    VFilterModel& filter = ViewModel.Filter;
    if (start && value != filter.StartTime)
        filter.SetStartTime(value);
    else if (!start && value != filter.EndTime)
        filter.SetEndTime(value);
}

void TMainForm::dtpStartDateChange()
{
    StorePickerPair(dtpStartDate, dtpStartDate, dtpStartTime, true);
}

void TMainForm::dtpStartTimeChange()
{
    StorePickerPair(dtpStartTime, dtpStartDate, dtpStartTime, true);
}

void TMainForm::dtpEndDateChange()
{
    StorePickerPair(dtpEndDate, dtpEndDate, dtpEndTime, false);
}

void TMainForm::dtpEndTimeChange()
{
    StorePickerPair(dtpEndTime, dtpEndDate, dtpEndTime, false);
}

// Collects the ids of the ticked items from their item data into a set, so order and duplicates
// drop out.
std::set<uint32_t> TMainForm::GetCheckedDataTypeIds() const
{
    std::set<uint32_t> ids;
    for (int i = 0; i < chklDataTypes->count(); ++i)
    {
        const QListWidgetItem* item = chklDataTypes->item(i);
        if (item->checkState() == Qt::Checked)
            ids.insert(item->data(DataTypeIdRole).toUInt());
    }
    return ids;
}

void TMainForm::chklDataTypesClickCheck()
{
    if (UpdatingControls)
        return;
    // UpdatingControls is held so that the refresh does not rebuild the list under the item the
    // user just ticked.
    const QScopedValueRollback<bool> updating(UpdatingControls, true);
    ViewModel.Filter.SetDataTypeIds(GetCheckedDataTypeIds());
}

void TMainForm::chklDataTypesExit()
{
    // The same write happens on leaving the list; the setter's set comparison makes it do nothing
    // when the click already stored the ticks.
    if (!UpdatingControls)
        ViewModel.Filter.SetDataTypeIds(GetCheckedDataTypeIds());
}

void TMainForm::chkShowUnavailableLocationsClick()
{
    if (!UpdatingControls)
        ViewModel.Filter.SetShowUnavailableFiles(chkShowUnavailableLocations->isChecked());
}

void TMainForm::chkShowUnavailableLocationsExit()
{
    // Leaving the box stores its state again, and the filter ignores a value that has not changed.
    chkShowUnavailableLocationsClick();
}

void TMainForm::ShowCalibrationFilter()
{
    // The calibration selection is brought up to date before the dialog is built from it only
    // while the crawler is scanning.
    if (ViewModel.Crawler && ViewModel.Crawler->IsScanning())
        ViewModel.UpdateCalibrationSelection();
    TFormAskCalibration dialog(this, ViewModel);
    // The dialog is modal. The dialog itself writes the ticks into the filter on OK or Apply, so
    // its result is not read here.
    dialog.exec();
}

void TMainForm::btnCalSelectClick()
{
    ShowCalibrationFilter();
}

void TMainForm::lstCalibrationDblClick()
{
    ShowCalibrationFilter();
}

// --- Keywords ---

std::vector<std::wstring> TMainForm::GetKeywordList() const
{
    // The list's texts from top to bottom; the filter keeps this order.
    std::vector<std::wstring> keywords;
    for (int i = 0; i < lstKeywords->count(); ++i)
        keywords.push_back(lstKeywords->item(i)->text().toStdWString());
    return keywords;
}

std::wstring TMainForm::AskKeyword(const std::wstring& initialText)
{
    TFormAskKeyword dialog(this);
    dialog.SetKeyword(initialText);
    // Places the dialog a quarter of the way into the main window, shifted 20 pixels left; for
    // example, a 1000 by 800 window puts the dialog's corner at (230, 200) within the window.
    dialog.move(mapToGlobal(QPoint(width() / 4 - 20, height() / 4)));
    if (dialog.exec() == QDialog::Accepted)
        return dialog.GetKeyword();
    // Cancel gives back the initial text unchanged, which the callers treat as no change.
    return initialText;
}

void TMainForm::btnAddKeywordClick()
{
    const std::wstring keyword = AskKeyword(std::wstring());
    // Cancel gives back the empty initial text and adds nothing, and OK never gives an empty text
    // because the dialog refuses one.
    if (keyword.empty())
        return;
    // Duplicates are not checked for, so the same keyword can be added twice.
    lstKeywords->addItem(QString::fromStdWString(keyword));
    ViewModel.Filter.SetKeywords(GetKeywordList());
}

void TMainForm::lstKeywordsDblClick()
{
    const QList<QListWidgetItem*> selected = lstKeywords->selectedItems();
    if (selected.isEmpty())
        return;
    QListWidgetItem* item = selected.front();
    const std::wstring text = item->text().toStdWString();
    const std::wstring keyword = AskKeyword(text);
    // Cancel, or an OK with the same text, stores nothing.
    if (keyword == text)
        return;
    item->setText(QString::fromStdWString(keyword));
    ViewModel.Filter.SetKeywords(GetKeywordList());
}

void TMainForm::btnDeleteKeywordClick()
{
    const QList<QListWidgetItem*> selected = lstKeywords->selectedItems();
    if (selected.isEmpty())
        return;
    // After the removal, the item that moves into the row is selected. Deleting the last row
    // leaves nothing selected and disables Delete. Example: deleting row 1 of 3 selects the old
    // row 2, which is now row 1.
    const int row = lstKeywords->row(selected.front());
    // takeItem detaches the item and the list no longer owns it, so it is deleted here.
    delete lstKeywords->takeItem(row);
    if (row < lstKeywords->count())
    {
        lstKeywords->setCurrentRow(row);
    }
    else
    {
        lstKeywords->setCurrentItem(nullptr);
        lstKeywords->clearSelection();
    }
    btnDeleteKeyword->setEnabled(!lstKeywords->selectedItems().isEmpty());
    ViewModel.Filter.SetKeywords(GetKeywordList());
}

void TMainForm::lstKeywordsClick()
{
    btnDeleteKeyword->setEnabled(!lstKeywords->selectedItems().isEmpty());
}

// --- Category panels ---

void TMainForm::ctgryGeographicalPosotionExpand()
{
    // The reopened body is laid out at once.
    LayoutCategoryPanel(ctgryGeographicalPosotion);
}

void TMainForm::ctgryDateTimeExpand()
{
    LayoutCategoryPanel(ctgryDateTime);
}

void TMainForm::ctgryDataFileFormatsExpand()
{
    LayoutCategoryPanel(ctgryDataFileFormats);
}

void TMainForm::ctgryKeywordsExpand()
{
    LayoutCategoryPanel(ctgryKeywords);
}

void TMainForm::cpgFiltersResize()
{
    LayoutCategoryPanels();
    // A resize changes the viewport's width, so whether each calibration line fits is decided
    // again.
    UpdateScrollWidth(lstCalibration);
}

} // namespace Ostrolux

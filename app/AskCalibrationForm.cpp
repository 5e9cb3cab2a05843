/*
 * Dialog that lets the user tick which values of each calibration the filter keeps. Each show that
 * is not spontaneous rebuilds the grid from the view model: one column per calibration, with a
 * caption, a checkable list of that calibration's values from the filter's current selection, and
 * an all/none box when the list has items. Ticks stay in the widgets until OK or Apply copies them
 * back into the filter; Cancel drops them. The view model's busy notification keeps OK and Apply
 * disabled while a query runs, and the destructor clears the grid and drops that subscription.
 */
#include "app/AskCalibrationForm.h"

#include "app/MainFormViewModel.h"
#include "catalogue/Records.h"
#include "foundation/text/NumberText.h"
#include "toolkit/dialogs/EditValidation.h"
#include "toolkit/dialogs/MessageBoxFlags.h"
#include "toolkit/help/HelpFile.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace Ostrolux
{

namespace
{

const wchar_t HelpTopic[] = L"/Ostrolux_Window/Panes/Calibration_pane.htm#Calibration_dialog_box";
// The item data that holds the value's CalValueID.
constexpr int ValueIdRole = Qt::UserRole;

// The text of a value in its column.
QString CalValueText(const VCalValueSelection& entry)
{
    // A value without a number shows as None.
    if (!entry.Value)
        return QStringLiteral("None");
    std::wstring text = FormatDouble(*entry.Value, 15, 15, 1);
    if (entry.FreqDataType == 1)
        text += L" (WB)";
    return QString::fromStdWString(text);
}

// True for an empty list as well, since no item fails the check.
bool AllTicked(const QListWidget& list)
{
    for (int i = 0; i < list.count(); ++i)
    {
        if (list.item(i)->checkState() != Qt::Checked)
            return false;
    }
    return true;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(75, 25);
    // Not auto-default, so Enter triggers only OK, the one default button, whichever button has
    // focus.
    button->setAutoDefault(false);
    return button;
}

} // namespace

TFormAskCalibration::TFormAskCalibration(QWidget* owner, TMainFormViewModel& viewModel)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ViewModel(viewModel)
{
    setObjectName(QStringLiteral("FormAskCalibration"));
    setWindowTitle(QStringLiteral("Calibration Filter"));
    setMinimumSize(MinimumClientWidth, MinimumClientHeight);
    resize(ClientWidth, ClientHeight);
    QFont formFont(QStringLiteral("DejaVu Sans"));
    formFont.setPointSize(8);
    setFont(formFont);

    gridpnlCalibration = new QWidget(this);
    gridpnlCalibration->setObjectName(QStringLiteral("gridpnlCalibration"));
    gridLayout = new QGridLayout(gridpnlCalibration);
    gridLayout->setContentsMargins(10, 0, 0, 0);
    gridLayout->setHorizontalSpacing(0);
    gridLayout->setVerticalSpacing(0);

    btnOK = Button(this, "btnOK", "OK");
    btnOK->setDefault(true);
    btnCancel = Button(this, "btnCancel", "Cancel");
    SetButtonModalResult(btnCancel, IDCANCEL);
    btnApply = Button(this, "btnApply", "Apply");
    btnApply->setToolTip(QStringLiteral("Apply calibration filters without closing dialog"));
    btnHelp = Button(this, "btnHelp", "Help");
    connect(btnOK, &QPushButton::clicked, this, &TFormAskCalibration::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(btnApply, &QPushButton::clicked, this, &TFormAskCalibration::btnApplyClick);
    connect(btnHelp, &QPushButton::clicked, this, &TFormAskCalibration::btnHelpClick);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch(1);
    for (QPushButton* button : {btnOK, btnCancel, btnApply, btnHelp})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 8);
    layout->setSpacing(8);
    layout->addWidget(gridpnlCalibration, 1);
    layout->addLayout(buttons);

    // The subscription is released in FormDestroy, so notifications stop before the dialog's
    // widgets go.
    BusyChangedSubscription = ViewModel.BusyChangedEvent.Subscribe([this] { OnBusyChanged(); });
    // Opened while a query runs (a scan's new values started one): OK and Apply wait for it.
    OnBusyChanged();
}

TFormAskCalibration::~TFormAskCalibration()
{
    // Runs before QDialog's destructor deletes the child widgets, so the grid is emptied and the
    // busy subscription released while the dialog is still whole.
    FormDestroy();
}

void TFormAskCalibration::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only shows that the application asks for rebuild the grid; a spontaneous show, such as
    // restoring from minimised, keeps the user's unapplied ticks.
    if (!event->spontaneous())
        FormShow();
}

void TFormAskCalibration::ClearGrid()
{
    // Deleting the direct children removes them from the grid layout too; the list and box
    // pointers kept below would dangle, so their vectors are cleared at the end.
    for (QWidget* child : gridpnlCalibration->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    // QGridLayout keeps its row and column counts after its widgets go, so stretches from a wider
    // earlier grid are reset to 0 rather than left on empty columns.
    for (int row = 0; row < gridLayout->rowCount(); ++row)
        gridLayout->setRowStretch(row, 0);
    for (int column = 0; column < gridLayout->columnCount(); ++column)
        gridLayout->setColumnStretch(column, 0);
    CalibrationLists.clear();
    AllNoneBoxes.clear();
}

void TFormAskCalibration::FormShow()
{
    ClearGrid();
    const std::vector<VDBCalibration>& calibrations = ViewModel.FilterCalibrations;
    // With no calibrations the grid stays empty, and the division below never sees zero.
    if (calibrations.empty())
        return;
    gridLayout->setRowStretch(0, 9);
    gridLayout->setRowStretch(1, 82);
    gridLayout->setRowStretch(2, 9);
    // Example: three calibrations give each column a stretch of 33; the rows split 9:82:9 between
    // captions, lists and all/none boxes.
    const int percent = 100 / static_cast<int>(calibrations.size());
    const std::vector<VCalValueSelection>& selection = ViewModel.Filter.CalibrationSelection;

    for (size_t i = 0; i < calibrations.size(); ++i)
    {
        const VDBCalibration& calibration = calibrations[i];
        const int column = static_cast<int>(i);
        gridLayout->setColumnStretch(column, percent);

        auto* caption = new QLabel(
            QString::fromStdWString(calibration.CalName + L" (" +
                                    GetCalSettingUnit(static_cast<uint32_t>(calibration.CalID)) + L")"),
            gridpnlCalibration);
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        caption->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        caption->setContentsMargins(0, 0, 6, 4);
        gridLayout->addWidget(caption, 0, column);

        auto* list = new QListWidget(gridpnlCalibration);
        list->setObjectName(QStringLiteral("chklstCal%1").arg(calibration.CalID));
        // The calibration ID tag links each list to its all/none box in the click handlers.
        SetControlTag(list, calibration.CalID);
        for (const VCalValueSelection& entry : selection)
        {
            if (entry.CalID != calibration.CalID)
                continue;
            auto* item = new QListWidgetItem(CalValueText(entry), list);
            // Each item keeps its CalValueID so that ApplyCalibrationSelection can find its entry
            // in the filter's selection.
            item->setData(ValueIdRole, QVariant::fromValue<qint64>(entry.CalValueID));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(entry.Selected ? Qt::Checked : Qt::Unchecked);
        }
        auto* listCell = new QWidget(gridpnlCalibration);
        auto* listLayout = new QVBoxLayout(listCell);
        listLayout->setContentsMargins(0, 0, 10, 0);
        listLayout->addWidget(list);
        gridLayout->addWidget(listCell, 1, column);
        CalibrationLists.push_back(list);
        // Connected after the items are filled, so building the list raises no tick notifications.
        connect(list, &QListWidget::itemChanged, this, [this, list] { OnchklstCalClickCheck(list); });

        // A calibration without values gets no all/none box, so the list handler finds no box for
        // its tag and returns.
        if (list->count() == 0)
            continue;
        auto* box = new QCheckBox(QStringLiteral("Select all/no filters"), gridpnlCalibration);
        box->setObjectName(QStringLiteral("chkAllNone%1").arg(calibration.CalID));
        SetControlTag(box, calibration.CalID);
        box->setContentsMargins(0, 3, 0, 0);
        // Set before the handler is attached: this raises nothing.
        box->setChecked(AllTicked(*list));
        gridLayout->addWidget(box, 2, column, Qt::AlignLeft | Qt::AlignTop);
        AllNoneBoxes.push_back(box);
        connect(box, &QCheckBox::toggled, this, [this, box] { OnChkAllNoneClick(box); });
    }
}

void TFormAskCalibration::FormDestroy()
{
    ClearGrid();
    BusyChangedSubscription.Release();
}

void TFormAskCalibration::OnBusyChanged()
{
    // The buttons follow the query itself. Flipping them at each notification would leave them
    // disabled for good, and Apply dead, after a query that was already running when the dialog
    // opened.
    const bool enable = !ViewModel.IsQueryRunning;
    btnApply->setEnabled(enable);
    btnOK->setEnabled(enable);
}

void TFormAskCalibration::OnchklstCalClickCheck(QListWidget* list)
{
    // Keeps the all/none box in step with the list: it ends up ticked exactly when every item is.
    const int32_t tag = GetControlTag(list);
    const auto found = std::find_if(AllNoneBoxes.begin(), AllNoneBoxes.end(),
                                    [tag](const QCheckBox* box) { return GetControlTag(box) == tag; });
    if (found == AllNoneBoxes.end())
        return;
    QCheckBox* box = *found;
    const bool allTicked = AllTicked(*list);
    if (!allTicked && box->isChecked())
    {
        // Clearing the flag makes the toggled handler that setChecked raises set it back and
        // return at once, so the box's change does not rewrite the list's ticks.
        SuppressAllNoneClick = false;
        box->setChecked(false);
    }
    else if (allTicked && !box->isChecked())
    {
        SuppressAllNoneClick = false;
        box->setChecked(true);
    }
}

void TFormAskCalibration::OnChkAllNoneClick(QCheckBox* box)
{
    // A false flag marks a toggle caused by OnchklstCalClickCheck; it is consumed here and the
    // lists are left as they are.
    if (!SuppressAllNoneClick)
    {
        SuppressAllNoneClick = true;
        return;
    }
    const int32_t tag = GetControlTag(box);
    const Qt::CheckState state = box->isChecked() ? Qt::Checked : Qt::Unchecked;
    // Every list with the box's tag gets the box's state; a list without items is skipped.
    for (QListWidget* list : CalibrationLists)
    {
        if (GetControlTag(list) != tag || list->count() == 0)
            continue;
        // Ticks set here are no user's ticks: no value notification.
        const QSignalBlocker blocker(list);
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(state);
        list->viewport()->update();
    }
}

void TFormAskCalibration::ApplyCalibrationSelection()
{
    // Builds the new selection from the items in the lists, copying each matching entry of the
    // current selection and overwriting only Selected.
    const std::vector<VCalValueSelection>& current = ViewModel.Filter.CalibrationSelection;
    std::vector<VCalValueSelection> selection;
    for (const QListWidget* list : CalibrationLists)
    {
        for (int i = 0; i < list->count(); ++i)
        {
            const QListWidgetItem* item = list->item(i);
            const qint64 id = item->data(ValueIdRole).toLongLong();
            const auto match =
                std::find_if(current.begin(), current.end(),
                             [id](const VCalValueSelection& entry) { return entry.CalValueID == id; });
            // An item whose ID is no longer in the filter's selection is left out.
            if (match == current.end())
                continue;
            VCalValueSelection entry = *match;
            entry.Selected = item->checkState() == Qt::Checked;
            selection.push_back(std::move(entry));
        }
    }
    // Entries of the current selection that appear in no list are not in the vector passed on.
    ViewModel.Filter.SetCalibrationSelection(selection);
}

void TFormAskCalibration::btnOKClick()
{
    // OK copies the ticks and then closes; Apply copies them and leaves the dialog open, and
    // Cancel closes without copying.
    ApplyCalibrationSelection();
    done(QDialog::Accepted);
}

void TFormAskCalibration::btnApplyClick()
{
    ApplyCalibrationSelection();
}

void TFormAskCalibration::btnHelpClick()
{
    ShowHelpTopic(this, HelpTopic);
}

} // namespace Ostrolux

/*
 * Builds the Locations dialog's controls in code, lays them out by anchoring, and connects them to
 * a VLocationSettingsViewModel that does the actual work. The constructor builds the controls and
 * then subscribes to the view model's list and busy events. The first show defers the first load
 * by one turn of the event loop, and destruction releases the subscriptions. The list event leads
 * to RefreshLocationList and the busy event to UpdateBusyDisplay, and both end in UpdateActions,
 * which sets the enabled state of the three actions that the Remove, Rescan and Button1 buttons
 * mirror. Closing asks the view model first, in closeEvent, and resizeEvent replays the anchors
 * that Anchor recorded.
 */
#include "app/LocationSettingsForm.h"

#include "toolkit/dialogs/FolderPicker.h"
#include "toolkit/help/HelpFile.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <utility>

namespace Ostrolux
{

namespace
{

// The one font family of the dialog; it is set on the form and on the group box, with
// FontPointSize.
const char FormFontFamily[] = "DejaVu Sans";

QString ToQString(const std::wstring& text)
{
    // Turns the view model's wide strings (paths, times, busy texts) into Qt strings for display.
    return QString::fromStdWString(text);
}

// A push button that shows and runs an action: its caption, hint and enabled state follow the
// action, and a click triggers it.
void BindButtonToAction(QPushButton* button, QAction* action)
{
    // Copies the action's current caption, hint and enabled state onto the button. It runs once
    // now and again on every change of the action.
    const auto follow = [button, action]
    {
        button->setText(action->text());
        button->setToolTip(action->toolTip());
        button->setEnabled(action->isEnabled());
    };
    follow();
    // The button is the connection's context, so the connection ends when the button is destroyed.
    QObject::connect(action, &QAction::changed, button, follow);
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
}

} // namespace

// The topic that btnHelpClick, and therefore F1, opens through ShowHelpTopic.
const wchar_t TLocationSettingsForm::HelpTopic[] = L"/Ostrolux_Window/Dialog_Boxes/Locations_dialog_box.htm";
// One text per busy flag; UpdateBusyDisplay puts the text of the first flag that is set into
// lblInfo.
const wchar_t TLocationSettingsForm::LoadingText[] = L"Fetching locations, please wait....";
const wchar_t TLocationSettingsForm::AddingText[] = L"Adding location, please wait....";
const wchar_t TLocationSettingsForm::RemovingText[] = L"Removing selected locations, please wait....";

TLocationSettingsForm::TLocationSettingsForm(QWidget* owner, std::shared_ptr<IOstroluxDb> db,
                                             std::shared_ptr<VDatafileCrawler> crawler)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ViewModel(std::move(db), std::move(crawler))
{
    // The controls must exist before FormCreate subscribes, because the subscribed handlers use
    // them.
    BuildControls();
    FormCreate();
}

TLocationSettingsForm::~TLocationSettingsForm()
{
    // Runs in the body, before any member is destroyed, so the view model's events stop reaching
    // handlers that use the controls.
    FormDestroy();
}

void TLocationSettingsForm::Anchor(QWidget* control, const QRect& design, const QSize& parentDesign,
                                   Qt::Edges anchors)
{
    // The recorded design rectangle, not the current geometry, is what resizeEvent starts from, so
    // repeated resizes never add up rounding or drift.
    control->setGeometry(design);
    // Controls are recorded in the order they are created, and BuildControls creates each parent
    // before its children.
    AnchoredControls.push_back(VAnchoredControl{control, design, parentDesign, anchors});
}

void TLocationSettingsForm::BuildControls()
{
    setObjectName(QStringLiteral("LocationSettingsForm"));
    setWindowTitle(QStringLiteral("Locations"));
    QFont formFont(QString::fromLatin1(FormFontFamily));
    formFont.setPointSize(FontPointSize);
    setFont(formFont);

    // The dialog's design size; the controls placed directly on the form are measured against it.
    const QSize client(ClientWidth, ClientHeight);
    const Qt::Edges all = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
    const Qt::Edges topRight = Qt::TopEdge | Qt::RightEdge;
    const Qt::Edges bottomRight = Qt::BottomEdge | Qt::RightEdge;

    grpLocations = new QGroupBox(QStringLiteral("Locations"), this);
    grpLocations->setObjectName(QStringLiteral("grpLocations"));
    grpLocations->setFont(formFont);
    // The group's design size, which its children are measured against. The group is anchored on
    // all sides, so a dialog 100 pixels wider gives a group 726 wide.
    const QSize group(626, 318);
    Anchor(grpLocations, QRect(QPoint(8, 5), group), client, all);

    lstFolderLocations = new QTreeWidget(grpLocations);
    lstFolderLocations->setObjectName(QStringLiteral("lstFolderLocations"));
    // Columns 0 to 2 hold the path, the scan status and the last scan time; RefreshLocationList
    // and GetSelectedLocations rely on this order.
    lstFolderLocations->setColumnCount(3);
    lstFolderLocations->setHeaderLabels(
        {QStringLiteral("Path"), QStringLiteral("Status"), QStringLiteral("Last scanned on")});
    lstFolderLocations->setRootIsDecorated(false);
    lstFolderLocations->setUniformRowHeights(true);
    // Several rows can be selected, so Remove and Scan can act on many locations at once.
    lstFolderLocations->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstFolderLocations->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstFolderLocations->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView* header = lstFolderLocations->header();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(50);
    // The Path column takes whatever width Status (60) and the time column (120) leave;
    // RefreshLocationList may widen the time column later.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Interactive);
    header->setSectionResizeMode(2, QHeaderView::Interactive);
    header->resizeSection(1, 60);
    header->resizeSection(2, 120);
    // At 540 wide from x 8, the list ends at 548, which leaves room for the button column at x
    // 554.
    Anchor(lstFolderLocations, QRect(8, 16, 540, 289), group, all);

    // Over the list: created after it.
    pnlProgress = new QFrame(grpLocations);
    pnlProgress->setObjectName(QStringLiteral("pnlProgress"));
    pnlProgress->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnlProgress->setAutoFillBackground(true);
    // Stays hidden until UpdateBusyDisplay finds the view model busy.
    pnlProgress->hide();
    const QSize panel(410, 41);
    // Not anchored at the bottom, so the panel stretches sideways but keeps its height and its
    // distance from the top.
    Anchor(pnlProgress, QRect(QPoint(72, 104), panel), group, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);

    lblInfo = new QLabel(pnlProgress);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setAlignment(Qt::AlignCenter);
    lblInfo->hide();
    // The label has the panel's full design width, so it stretches with the panel and its text
    // stays centred.
    Anchor(lblInfo, QRect(0, 12, 410, 16), panel, all);

    // Places each group button in a column at x 554, 25 high and 31 apart. Anchored top and right,
    // a button moves right by the group's growth: 100 more pixels put it at x 654.
    const auto makeButton = [&](QPushButton*& button, const char* name, const QString& caption, int top)
    {
        button = new QPushButton(caption, grpLocations);
        button->setObjectName(QString::fromLatin1(name));
        // With autoDefault off, focus does not make the button the dialog's default, so Enter does
        // not press it.
        button->setAutoDefault(false);
        Anchor(button, QRect(554, top, 64, 25), group, topRight);
    };
    makeButton(btnAdd, "btnAdd", QStringLiteral("Add..."), 16);
    // The caption is left empty here; BindButtonToAction fills it in from the action.
    makeButton(btnRemove, "btnRemove", QString(), 47);
    makeButton(btnRescan, "btnRescan", QString(), 78);
    makeButton(Button1, "Button1", QString(), 109);

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    // Close and Help keep their distance to the dialog's bottom-right corner: at the design width
    // of 642, their right edges are at 556 and 637.
    Anchor(btnClose, QRect(481, 329, 75, 25), client, bottomRight);
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setAutoDefault(false);
    Anchor(btnHelp, QRect(562, 329, 75, 25), client, bottomRight);

    locationActions = new QActionGroup(this);
    locationActions->setObjectName(QStringLiteral("locationActions"));
    // The actions are not checkable, so the group only owns them and enforces no exclusive choice.
    locationActions->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    const auto makeAction =
        [&](QAction*& action, const char* name, const QString& caption, const QString& hint)
    {
        action = new QAction(caption, locationActions);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(hint);
        action->setStatusTip(hint);
    };
    makeAction(actRemove, "actRemove", QStringLiteral("Remove"),
               QStringLiteral("Removes the selected locations and their data files."));
    makeAction(actScan, "actScan", QStringLiteral("Scan"),
               QStringLiteral("Scan the selected locations for new data files"));
    makeAction(actScanAll, "actScanAll", QStringLiteral("Scan All"),
               QStringLiteral("Scan all locations for new data files"));
    // The three buttons get their captions, hints and enabled state from these actions from here
    // on.
    BindButtonToAction(btnRemove, actRemove);
    BindButtonToAction(btnRescan, actScan);
    BindButtonToAction(Button1, actScanAll);

    connect(btnAdd, &QPushButton::clicked, this, &TLocationSettingsForm::btnAddClick);
    connect(btnClose, &QPushButton::clicked, this, &TLocationSettingsForm::btnCloseClick);
    connect(btnHelp, &QPushButton::clicked, this, &TLocationSettingsForm::btnHelpClick);
    connect(actRemove, &QAction::triggered, this, &TLocationSettingsForm::actRemoveExecute);
    connect(actScan, &QAction::triggered, this, &TLocationSettingsForm::actScanExecute);
    connect(actScanAll, &QAction::triggered, this, &TLocationSettingsForm::actScanAllExecute);
    // The actions follow the selection and the busy flags (UpdateBusyDisplay).
    connect(lstFolderLocations, &QTreeWidget::itemSelectionChanged, this,
            &TLocationSettingsForm::UpdateActions);

    setMinimumSize(MinimumWidth, MinimumHeight);
    resize(client);
    // Nothing is selected yet, so Remove and Scan start disabled, while Scan All starts enabled
    // because the view model is not busy yet.
    UpdateActions();
}

void TLocationSettingsForm::FormCreate()
{
    // Both handlers capture this; FormDestroy releases the subscriptions before the dialog goes
    // away.
    ListSubscription = ViewModel.LocationsChangedEvent.Subscribe([this] { RefreshLocationList(); });
    BusySubscription = ViewModel.BusyChangedEvent.Subscribe([this] { UpdateBusyDisplay(); });
}

void TLocationSettingsForm::FormShow()
{
    // The deferred first show of a dialog already closed again loads nothing.
    if (isVisible())
        ViewModel.LoadLocations();
}

bool TLocationSettingsForm::FormCloseQuery()
{
    // Asked by closeEvent on every close; the view model may show message boxes or start a scan
    // before it answers.
    return ViewModel.CanClose();
}

void TLocationSettingsForm::FormDestroy()
{
    ListSubscription.Release();
    BusySubscription.Release();
}

void TLocationSettingsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show triggers a load; showing the dialog again after hiding it does not
    // reload.
    if (Shown)
        return;
    Shown = true;
    // A zero timer runs FormShow after the show event returns. Because this is the timer's
    // context, FormShow never runs if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TLocationSettingsForm::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery())
    {
        // Ignoring the event keeps the window open, and exec() keeps running.
        event->ignore();
        return;
    }
    // Ends the modal run (reject) only now that the view model agreed.
    QDialog::closeEvent(event);
}

void TLocationSettingsForm::keyPressEvent(QKeyEvent* event)
{
    switch (event->key())
    {
    case Qt::Key_F1:
        // F1 does the same as the Help button.
        btnHelpClick();
        event->accept();
        return;
    case Qt::Key_Escape:
        // QDialog would end the dialog past the view model's permission.
        event->accept();
        return;
    default:
        // Every other key, Enter included, gets QDialog's usual handling.
        QDialog::keyPressEvent(event);
    }
}

void TLocationSettingsForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Parents come before their children in the list, so each child sees its parent's new size.
    for (const VAnchoredControl& anchored : AnchoredControls)
    {
        // Every anchored control was created with a parent, so this is never null. The form's own
        // controls measure against the dialog, and the others against the group or the panel.
        const QWidget* parent = anchored.Control->parentWidget();
        const int dw = parent->width() - anchored.ParentDesign.width();
        const int dh = parent->height() - anchored.ParentDesign.height();
        QRect place = anchored.Design;
        // Example: the dialog widened from 642 to 742 makes dw 100 for the group, so its width
        // becomes 726. The list, anchored on both sides, then gets a width of 640, and a button,
        // anchored right only, moves from x 554 to 654. A control anchored on neither side keeps
        // its design place.
        if (anchored.Anchors & Qt::RightEdge)
        {
            if (anchored.Anchors & Qt::LeftEdge)
                place.setWidth(place.width() + dw);
            else
                place.moveLeft(place.left() + dw);
        }
        if (anchored.Anchors & Qt::BottomEdge)
        {
            if (anchored.Anchors & Qt::TopEdge)
                place.setHeight(place.height() + dh);
            else
                place.moveTop(place.top() + dh);
        }
        anchored.Control->setGeometry(place);
    }
}

void TLocationSettingsForm::btnAddClick()
{
    VFolderPicker picker;
    picker.RecentFolderKey = L"Locations";
    // The picker's result is passed on as it is; the view model ignores it while busy and skips
    // empty paths.
    ViewModel.AddLocations(picker.Show(this));
}

void TLocationSettingsForm::actRemoveUpdate()
{
    // Needs both an idle view model and at least one selected row.
    actRemove->setEnabled(!ViewModel.IsBusy() && !lstFolderLocations->selectedItems().isEmpty());
}

void TLocationSettingsForm::actRemoveExecute()
{
    ViewModel.RemoveLocations(GetSelectedLocations());
}

void TLocationSettingsForm::actScanUpdate()
{
    actScan->setEnabled(!ViewModel.IsBusy() && !lstFolderLocations->selectedItems().isEmpty());
}

void TLocationSettingsForm::actScanExecute()
{
    ViewModel.ScanLocations(GetSelectedLocations());
}

void TLocationSettingsForm::actScanAllUpdate()
{
    // Scan All does not depend on the selection, only on the view model being idle.
    actScanAll->setEnabled(!ViewModel.IsBusy());
}

void TLocationSettingsForm::actScanAllExecute()
{
    ViewModel.ScanAllLocations();
}

void TLocationSettingsForm::btnCloseClick()
{
    // Goes through closeEvent, so the view model can still refuse.
    close();
}

void TLocationSettingsForm::btnHelpClick()
{
    ShowHelpTopic(this, HelpTopic);
}

void TLocationSettingsForm::UpdateActions()
{
    actRemoveUpdate();
    actScanUpdate();
    actScanAllUpdate();
}

std::vector<VDBLocation> TLocationSettingsForm::GetSelectedLocations() const
{
    // Row i stands for locations[i] because RefreshLocationList adds one item per entry, in list
    // order. The loop stops at the shorter of the two, so it never reads past the end of the view
    // model's list.
    const std::vector<VDBLocation>& locations = ViewModel.GetLocationList();
    std::vector<VDBLocation> selected;
    const int count = lstFolderLocations->topLevelItemCount();
    for (int i = 0; i < count && static_cast<size_t>(i) < locations.size(); ++i)
        if (lstFolderLocations->topLevelItem(i)->isSelected())
            selected.push_back(locations[static_cast<size_t>(i)]);
    return selected;
}

void TLocationSettingsForm::RefreshLocationList()
{
    // While busy, the list is left as it is and only the busy display is updated. The list is
    // disabled then, so its selection cannot go stale.
    if (!ViewModel.IsBusy())
    {
        // The items are recreated, so the selection is saved by path text and restored below.
        QSet<QString> selectedPaths;
        for (const QTreeWidgetItem* item : lstFolderLocations->selectedItems())
            selectedPaths.insert(item->text(0));

        // Blocks itemSelectionChanged during the clear and the reselection; the UpdateBusyDisplay
        // at the end brings the actions up to date once.
        const QSignalBlocker blocker(lstFolderLocations);
        // Stops repainting until every item is in, so the list is not redrawn once per item.
        lstFolderLocations->setUpdatesEnabled(false);
        lstFolderLocations->clear();
        QList<QTreeWidgetItem*> items;
        for (const VDBLocation& location : ViewModel.GetLocationList())
        {
            auto* item = new QTreeWidgetItem;
            item->setText(0, ToQString(location.Path));
            // Scanning takes precedence over a failed scan; a location that is neither has an
            // empty Status cell.
            if (ViewModel.IsLocationBeingScanned(location))
                item->setText(1, QStringLiteral("Scanning"));
            else if (ViewModel.IsLocationScanFailed(location))
                item->setText(1, QStringLiteral("Scan failed"));
            // A location that was never scanned has no time, so its cell stays empty; CanClose
            // offers to scan these locations.
            if (location.LastScannedOn)
                item->setText(2, ToQString(location.LastScannedOn->ToLocal().ToLocaleString(false)));
            items.push_back(item);
        }
        lstFolderLocations->addTopLevelItems(items);
        // The times are cut off where the font is wider than the column was made for: it widens to
        // fit them (and never narrows, so a width the user chose stays).
        QHeaderView* header = lstFolderLocations->header();
        const QFontMetrics metrics(lstFolderLocations->font());
        // The cell margin is the style's focus-frame margin plus one, on each side, plus 8. For a
        // style margin of 2, that is 2*(2+1)+8 = 14.
        const int margin =
            2 * (lstFolderLocations->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 8;
        // Example: a time text 130 pixels wide with a margin of 14 needs 144, which is more than
        // the initial 120, so the column grows to 144.
        int timeWidth = 0;
        for (const QTreeWidgetItem* item : items)
            timeWidth = std::max(timeWidth, metrics.horizontalAdvance(item->text(2)) + margin);
        if (timeWidth > header->sectionSize(2))
            header->resizeSection(2, timeWidth);
        for (QTreeWidgetItem* item : items)
            if (selectedPaths.contains(item->text(0)))
                item->setSelected(true);
        lstFolderLocations->setUpdatesEnabled(true);
    }
    // Runs whether or not the list was rebuilt, so the panel and the actions always match the
    // flags.
    UpdateBusyDisplay();
}

void TLocationSettingsForm::UpdateBusyDisplay()
{
    const bool busy = ViewModel.IsBusy();
    // When the view model is idle, the text is left as it is, but the panel and the label are
    // hidden below.
    if (ViewModel.IsLoading())
        lblInfo->setText(ToQString(LoadingText));
    else if (ViewModel.IsAdding())
        lblInfo->setText(ToQString(AddingText));
    else if (ViewModel.IsRemoving())
        lblInfo->setText(ToQString(RemovingText));
    pnlProgress->setVisible(busy);
    lblInfo->setVisible(busy);
    // Disabling the list while busy keeps the selection fixed during an operation.
    lstFolderLocations->setEnabled(!busy);
    btnAdd->setEnabled(!busy);
    // Close stays enabled during a load alone, because CanClose allows closing then and drops the
    // load.
    btnClose->setEnabled(!ViewModel.IsAdding() && !ViewModel.IsRemoving());
    UpdateActions();
}

} // namespace Ostrolux

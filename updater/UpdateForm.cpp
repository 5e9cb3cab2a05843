/*
 * Builds the updater's dialog and runs one update check from its constructor. Until
 * OnUpdatesReceived arrives, a panel with a busy bar is shown. Then either the splitter with the
 * update list and description replaces it, or the panel shows the outcome and Cancel becomes
 * Close. Checking a row makes it the only checked one and the install target (CheckedIndex);
 * selecting a row shows its description (DetailsIndex). Install passes the checked item to the
 * installed hand-off or to SendUpdateToInstaller and closes on success; bounds and splitter are
 * restored on first show and saved on each close.
 */
#include "updater/UpdateForm.h"

#include "foundation/threads/Thread.h"
#include "toolkit/application/ApplicationMainForm.h"
#include "toolkit/dialogs/MessageBoxFlags.h"
#include "toolkit/drawing/Colors.h"
#include "toolkit/drawing/PaletteSystemColors.h"
#include "toolkit/label/FormatLabel.h"
#include "updater/FormBounds.h"
#include "updater/FormParts.h"
#include "updater/InstalledProducts.h"
#include "updater/MessageBoxes.h"
#include "updater/ReleaseNotesForm.h"
#include "updater/Strings.h"
#include "updater/UpdateHandOff.h"
#include "updater/UpdateListTexts.h"
#include "updater/Utilities.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace
{

const wchar_t FormName[] = L"UpdateForm";
const wchar_t LaunchProblemText[] = L"[heading]There was a problem launching the updater[/][br/]Quorvane "
                                    L"could not communicate with the updater "
                                    L"program.  There may have been a problem starting it.";

// A function-local static, empty until SetUpdateHandOff installs one, so each HandOff call sees
// the current replacement.
VUpdateHandOff& InstalledHandOff()
{
    static VUpdateHandOff handOff;
    return handOff;
}

bool HandOff(const VUpdateInfo& item)
{
    // An empty hand-off falls back to SendUpdateToInstaller; either way, the result decides
    // whether the form closes.
    return InstalledHandOff() ? InstalledHandOff()(item) : SendUpdateToInstaller(item);
}

QLabel* MakeLabel(const QString& text, QWidget* parent, const char* name)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

VUpdateHandOff SetUpdateHandOff(VUpdateHandOff handOff)
{
    // Returns the previous hand-off so the caller can put it back; installing an empty one
    // restores the default path.
    return std::exchange(InstalledHandOff(), std::move(handOff));
}

TUpdateForm::TUpdateForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QString::fromWCharArray(FormName));
    setWindowTitle(QStringLiteral("Quorvane Software Updater"));
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setFont(UpdaterFont(11));
    setMinimumSize(450, 453);
    resize(514, 479);
    setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header band with the logo.
    pnlHeader = new QFrame(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setFixedHeight(81);
    pnlHeader->setAutoFillBackground(true);
    QPalette white = pnlHeader->palette();
    white.setColor(QPalette::Window, Qt::white);
    pnlHeader->setPalette(white);
    auto* headerLayout = new QHBoxLayout(pnlHeader);
    imgLogo = MakeLabel(QString(), pnlHeader, "imgLogo");
    imgLogo->setPixmap(MakerLogo());
    imgLogo->setAlignment(Qt::AlignCenter);
    headerLayout->addWidget(imgLogo);
    layout->addWidget(pnlHeader);

    // The host: the check's panel, or the list above the description.
    auto* host = new QWidget(this);
    host->setObjectName(QStringLiteral("pnlHost"));
    auto* hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->setSpacing(0);

    pnlGettingInfo = new QWidget(host);
    pnlGettingInfo->setObjectName(QStringLiteral("pnlGettingInfo"));
    lblServerState = new Ostrolux::VFormatLabel(pnlGettingInfo, Ostrolux::VLabelVariant::Kestrune);
    lblServerState->setObjectName(QStringLiteral("lblServerState"));
    lblServerState->setFont(UpdaterFont(12));
    lblServerState->SetTransparent(true);
    lblServerState->SetAutoSize(true);
    lblServerState->SetText(L"Getting update information from the server...");
    lblServerState->OnClickLink = [this](Ostrolux::VFormatLabel& sender, std::wstring link, bool& handled)
    { lblServerStateClickLink(sender, link, handled); };
    progressContactingServer = new QProgressBar(pnlGettingInfo);
    progressContactingServer->setObjectName(QStringLiteral("progressContactingServer"));
    progressContactingServer->setFixedHeight(17);
    progressContactingServer->setTextVisible(false);
    // A range of 0 to 0 makes the bar a busy indicator until OnUpdatesReceived gives it a fixed
    // range.
    progressContactingServer->setRange(0, 0);
    hostLayout->addWidget(pnlGettingInfo);

    Splitter1 = new QSplitter(Qt::Vertical, host);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    pnlUpdateList = new QWidget(Splitter1);
    pnlUpdateList->setObjectName(QStringLiteral("pnlUpdateList"));
    pnlUpdateList->setMinimumHeight(80);
    auto* listLayout = new QVBoxLayout(pnlUpdateList);
    listLayout->setContentsMargins(8, 6, 8, 2);
    listLayout->setSpacing(4);
    lblUpdateList = MakeLabel(QStringLiteral("Available updates"), pnlUpdateList, "lblUpdateList");
    lblUpdateList->setFont(UpdaterFont(11, true));
    listLayout->addWidget(lblUpdateList);
    lstUpdateList = new QTreeWidget(pnlUpdateList);
    lstUpdateList->setObjectName(QStringLiteral("lstUpdateList"));
    lstUpdateList->setColumnCount(4);
    lstUpdateList->setHeaderLabels({QStringLiteral("Install"), QStringLiteral("Product"),
                                    QStringLiteral("Version"), QStringLiteral("Size")});
    lstUpdateList->setRootIsDecorated(false);
    lstUpdateList->setItemsExpandable(false);
    lstUpdateList->setUniformRowHeights(true);
    lstUpdateList->setSelectionMode(QAbstractItemView::SingleSelection);
    lstUpdateList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstUpdateList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstUpdateList->header()->setStretchLastSection(false);
    lstUpdateList->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    lstUpdateList->setColumnWidth(0, 45);
    lstUpdateList->setColumnWidth(2, 80);
    lstUpdateList->setColumnWidth(3, 55);
    listLayout->addWidget(lstUpdateList, 1);
    pnlDescriptionPanel = new QFrame(Splitter1);
    pnlDescriptionPanel->setObjectName(QStringLiteral("pnlDescriptionPanel"));
    pnlDescriptionPanel->setFrameShape(QFrame::Box);
    pnlDescriptionPanel->setMinimumHeight(80);
    pnlDescriptionPanel->setAutoFillBackground(true);
    pnlDescriptionPanel->setBackgroundRole(QPalette::Base);
    auto* descriptionLayout = new QVBoxLayout(pnlDescriptionPanel);
    descriptionLayout->setContentsMargins(8, 8, 8, 8);
    lblDescriptionText = new Ostrolux::VFormatLabel(pnlDescriptionPanel, Ostrolux::VLabelVariant::Kestrune);
    lblDescriptionText->setObjectName(QStringLiteral("lblDescriptionText"));
    lblDescriptionText->setFont(UpdaterFont(12));
    lblDescriptionText->SetTransparent(true);
    lblDescriptionText->SetHotLinkColor(Ostrolux::clMenuHighlight);
    lblDescriptionText->SetText(L"No updates are available.");
    lblDescriptionText->OnClickLink = [this](Ostrolux::VFormatLabel& sender, std::wstring link, bool& handled)
    { lblUpdateDescriptionClickLink(sender, link, handled); };
    descriptionLayout->addWidget(lblDescriptionText);
    Splitter1->addWidget(pnlUpdateList);
    Splitter1->addWidget(pnlDescriptionPanel);
    // The list pane keeps its height when the form grows, and the description pane takes the extra
    // space.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({105, 200});
    // Hidden until a reply brings items; OnUpdatesReceived swaps it with the getting-info panel.
    Splitter1->hide();
    hostLayout->addWidget(Splitter1, 1);
    hostLayout->addStretch(0);
    layout->addWidget(host, 1);

    lblUpdaterVersion = MakeLabel(QString(), this, "lblUpdaterVersion");
    lblUpdaterVersion->setAlignment(Qt::AlignCenter);
    lblUpdaterVersion->setFixedHeight(13);
    layout->addWidget(lblUpdaterVersion);

    pnlButtons = new TButtonBar(this, 36, 6);
    imgWarningURL = MakeLabel(QString(), pnlButtons, "imgWarningURL");
    imgWarningURL->setFixedSize(21, 23);
    imgWarningURL->setAlignment(Qt::AlignCenter);
    imgWarningURL->hide();
    btnInstall = new QPushButton(QStringLiteral(" Download and Install"), pnlButtons);
    btnInstall->setObjectName(QStringLiteral("btnInstall"));
    btnInstall->setFixedSize(154, 25);
    btnInstall->setDefault(true);
    // Install is the default button but stays disabled until a row is checked.
    btnInstall->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), pnlButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setFixedSize(75, 25);
    btnCancel->setAutoDefault(false);
    btnHelp = new QPushButton(QStringLiteral("&Help"), pnlButtons);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setFixedSize(75, 25);
    btnHelp->setAutoDefault(false);
    for (QWidget* widget : std::initializer_list<QWidget*>{imgWarningURL, btnInstall, btnCancel, btnHelp})
        pnlButtons->Buttons()->addWidget(widget);
    layout->addWidget(pnlButtons);

    connect(btnInstall, &QPushButton::clicked, this, &TUpdateForm::btnInstallClick);
    connect(btnCancel, &QPushButton::clicked, this, &TUpdateForm::btnCancelClick);
    connect(btnHelp, &QPushButton::clicked, this, &TUpdateForm::btnHelpClick);
    // Any key the preview reports opens the help, through FormKeyDown.
    KeyPreview = new TKeyPreview(this, [this] { FormKeyDown(); });
    // The panel's children are placed by hand, so each resize of the panel must run
    // LayoutGettingInfo again.
    pnlGettingInfo->installEventFilter(this);
    LayoutGettingInfo();

    // The products are collected here, blocking; the request runs in the background, or the check
    // ends at once and has been answered when RequestUpdates returns.
    auto products = std::make_unique<VInstalledProducts>();
    // Every widget must exist before this call: when the check ends at once, OnUpdatesReceived
    // runs inside RequestUpdates.
    Updates.RequestUpdates([this] { OnUpdatesReceived(); }, std::move(products));
    Ostrolux::RestoreStandardFpuControlWord();
    SettingsKey = Ostrolux::VRegKey(Ostrolux::HKEY_CURRENT_USER, GetMakerRegistryRoot(7) + L"\\Kestrune",
                                    Ostrolux::VRegKey::ModeCreate);
    // FormCreate comes after RequestUpdates because it reads Updates.GetProducts, which is null
    // before that call.
    FormCreate();
}

TUpdateForm::~TUpdateForm()
{
    // The button's progress is cleared before the list is released, so no error or busy state
    // stays behind.
    if (TaskbarList)
        TaskbarList->SetProgressState(TaskbarNoProgress);
    TaskbarList.reset();
}

void TUpdateForm::FormCreate()
{
    // The warning icon and its tooltip appear only when a custom server address is in use.
    if (UsesCustomServer())
    {
        const int size = 16;
        imgWarningURL->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
        imgWarningURL->setToolTip(
            QString::fromStdWString(L"Using custom server '" + GetServerAddress() + L"'"));
        imgWarningURL->show();
    }
    const VInstalledProducts* products = Updates.GetProducts();
    // The version part is empty when no product list was taken.
    lblUpdaterVersion->setText(QString::fromStdWString(
        L"Updater version: " +
        (products != nullptr ? products->UpdaterVersion.ToString(5) : std::wstring())));
}

void TUpdateForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show schedules FormShow; the zero timer runs it after the show event has been
    // handled.
    if (Shown)
        return;
    Shown = true;
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TUpdateForm::FormShow()
{
    // Saved bounds are used only when an earlier close wrote the form's subkey; otherwise the form
    // is centred.
    if (SettingsKey.Key != 0 && SettingsKey.HasSubKey(FormName))
    {
        RestoreFormBounds(this, SettingsKey, BoundsByBorder);
        if (const QScreen* screen = QGuiApplication::primaryScreen())
        {
            const QRect work = screen->availableGeometry();
            // The form is maximized only when the restored size exceeds the work area in both
            // width and height.
            if (width() > work.width() && height() > work.height())
                setWindowState(windowState() | Qt::WindowMaximized);
        }
        const Ostrolux::VRegKey sub(SettingsKey.Key, FormName, Ostrolux::VRegKey::ModeOpenReadOnly);
        // The saved splitter value defaults to the list pane's current height when none was
        // written.
        int splitter = pnlUpdateList->height();
        sub.Read(L"Splitter", splitter, splitter);
        QList<int> sizes = Splitter1->sizes();
        const int total = sizes.size() == 2 ? sizes[0] + sizes[1] : 0;
        // The panes keep their sum: with sizes 105 and 200 and a saved 150, they become 150 and
        // 155. A negative remainder is clamped to 0.
        if (total > 0)
            Splitter1->setSizes({splitter, std::max(0, total - splitter)});
        else
            Splitter1->setSizes({splitter, 200});
    }
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
    {
        const QSize size = screen->geometry().size();
        // The form is centred on the full screen geometry: on 1920 by 1080, a 514 by 479 form
        // moves to 703, 301.
        move(size.width() / 2 - width() / 2, size.height() / 2 - height() / 2);
    }
    raise();
    activateWindow();
}

void TUpdateForm::closeEvent(QCloseEvent* event)
{
    OnClose();
    event->accept();
}

void TUpdateForm::OnClose()
{
    // Runs on every close, so bounds and splitter are saved whether the form closes through
    // Cancel, Close, a hand-off or the window frame.
    SaveFormBounds(this, SettingsKey, BoundsByBorder);
    Ostrolux::VRegKey sub(SettingsKey.Key, FormName, Ostrolux::VRegKey::ModeCreate);
    if (sub.Key != 0)
        sub.Write(L"Splitter", Splitter1->sizes().value(0, pnlUpdateList->height()));
}

bool TUpdateForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pnlGettingInfo && event->type() == QEvent::Resize)
        LayoutGettingInfo();
    return QDialog::eventFilter(watched, event);
}

void TUpdateForm::reject()
{
    // A reject such as Escape closes the form only through a visible, enabled Cancel button;
    // otherwise the dialog stays open.
    if (btnCancel->isVisible() && btnCancel->isEnabled())
        btnCancel->click();
}

void TUpdateForm::LayoutGettingInfo()
{
    const int width = pnlGettingInfo->width();
    PlaceAutoSizeLabel(lblServerState, 16, 16, width - 32);
    // Label and bar are stacked with 16-pixel margins and 8 pixels between them. A label at 16
    // with height 20 puts the bar at 44 and fixes the panel height at 77.
    const int barTop = lblServerState->y() + lblServerState->height() + 8;
    // The width is clamped to 1 when the panel is narrower than its margins.
    progressContactingServer->setGeometry(16, barTop, std::max(1, width - 32), 17);
    pnlGettingInfo->setFixedHeight(barTop + 17 + 16);
}

void TUpdateForm::OnUpdatesReceived()
{
    // Any item means the list is shown, even when the reply also reported messages for refused
    // items.
    if (Updates.HasItems())
    {
        pnlGettingInfo->hide();
        Splitter1->show();
        FillUpdateList();
        if (TaskbarList)
            TaskbarList->SetProgressState(TaskbarNoProgress);
        return;
    }
    // Without items, the busy bar becomes a full bar, shown as failed only when the check ended
    // with an error.
    progressContactingServer->setRange(0, 100);
    progressContactingServer->setValue(100);
    if (!Updates.HasError())
    {
        lblServerState->SetText(ServerStateText(ServerStateNoError, ProductName));
        SetBarFailed(progressContactingServer, false);
        if (TaskbarList)
            TaskbarList->SetProgressState(TaskbarNoProgress);
    }
    else
    {
        lblServerState->SetText(ServerStateText(Updates.GetServerState(), ProductName));
        SetBarFailed(progressContactingServer, true);
        if (TaskbarList)
        {
            TaskbarList->SetProgressValue(100, 100);
            TaskbarList->SetProgressState(TaskbarError);
        }
    }
    // After an outcome without items nothing can be installed, so the only way on is closing.
    btnCancel->setText(QStringLiteral("Close"));
    pnlGettingInfo->show();
    Splitter1->hide();
    LayoutGettingInfo();
}

void TUpdateForm::FillUpdateList()
{
    // Connected only once items have arrived, so an outcome without items never raises these
    // handlers.
    connect(lstUpdateList, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int column)
            {
                if (column == 0)
                    lstUpdateListItemChecked(item);
            });
    connect(lstUpdateList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected)
            {
                // Deselecting a row is reported like selecting it, the old row first.
                for (const QItemSelection* selection : {&deselected, &selected})
                    for (const QModelIndex& index : selection->indexes())
                        if (index.column() == 0)
                            lstUpdateListSelectItem(lstUpdateList->topLevelItem(index.row()));
            });

    // Sorting reorders the collection's items in place, so the row-based indices used later refer
    // to the sorted order.
    Updates.SortForProduct(std::wstring(ProductName));
    // Adding the rows raises no list events.
    InItemChecked = true;
    for (const std::unique_ptr<VUpdateInfo>& item : Updates.GetItems())
    {
        if (!item->IsValid())
            continue;
        auto* row = new QTreeWidgetItem({QString(), QString::fromStdWString(item->DisplayName),
                                         QString::fromStdWString(item->Version.ToString(3)),
                                         QString::fromStdWString(SizeText(*item))});
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        row->setCheckState(0, Qt::Unchecked);
        lstUpdateList->addTopLevelItem(row);
        // An item of type 0 is the last row added; later items are not listed.
        if (item->Type == 0)
            break;
    }
    InItemChecked = false;
    // Checking the first row after the guard is cleared runs lstUpdateListItemChecked, which
    // records CheckedIndex 0 and enables Install. Making the row current shows its description.
    if (Updates.HasItems() && lstUpdateList->topLevelItemCount() > 0)
    {
        QTreeWidgetItem* first = lstUpdateList->topLevelItem(0);
        first->setCheckState(0, Qt::Checked);
        lstUpdateList->setCurrentItem(first);
    }
}

void TUpdateForm::lstUpdateListItemChecked(QTreeWidgetItem* item)
{
    // The guard is set while rows are added or other rows are unchecked here, because each
    // setCheckState raises itemChanged and would re-enter.
    if (InItemChecked)
        return;
    // Unchecking the checked row leaves nothing to install.
    if (item->checkState(0) != Qt::Checked)
    {
        btnInstall->setEnabled(false);
        CheckedIndex = -1;
        return;
    }
    InItemChecked = true;
    // Makes the check exclusive: the clicked row becomes CheckedIndex and is selected if needed,
    // and every other checked row is cleared.
    for (int r = 0; r < lstUpdateList->topLevelItemCount(); ++r)
    {
        QTreeWidgetItem* row = lstUpdateList->topLevelItem(r);
        if (row == item)
        {
            CheckedIndex = r;
            if (!row->isSelected())
                lstUpdateList->setCurrentItem(row);
        }
        else if (row->checkState(0) == Qt::Checked)
        {
            row->setCheckState(0, Qt::Unchecked);
        }
    }
    InItemChecked = false;
    btnInstall->setEnabled(true);
}

void TUpdateForm::lstUpdateListSelectItem(QTreeWidgetItem* item)
{
    const int row = item != nullptr ? lstUpdateList->indexOfTopLevelItem(item) : -1;
    const auto& items = Updates.GetItems();
    // The row number is used directly as an index into the sorted items. A missing row, or one
    // beyond them, shows the prompt and clears DetailsIndex.
    if (row >= 0 && row < static_cast<int>(items.size()))
    {
        lblDescriptionText->SetText(DescribeUpdate(*items[static_cast<size_t>(row)]));
        DetailsIndex = row;
        return;
    }
    lblDescriptionText->SetText(L"Select an update from the list above to view its details.");
    DetailsIndex = -1;
}

void TUpdateForm::btnInstallClick()
{
    // Ignores a second click while the hand-off or its error message is still running.
    if (InstallBusy)
        return;
    InstallBusy = true;
    const auto& items = Updates.GetItems();
    // Nothing happens when no row is checked (CheckedIndex is -1).
    if (CheckedIndex >= 0 && CheckedIndex < static_cast<int>(items.size()))
    {
        if (HandOff(*items[static_cast<size_t>(CheckedIndex)]))
            close();
        else
            ShowMarkupBox(LaunchProblemText, std::wstring(), Ostrolux::MB_ICONERROR | Ostrolux::MB_OK);
    }
    InstallBusy = false;
}

void TUpdateForm::btnCancelClick()
{
    close();
}

void TUpdateForm::btnHelpClick()
{
    ShowUpdaterHelp(this);
}

void TUpdateForm::FormKeyDown()
{
    btnHelpClick();
}

void TUpdateForm::lblServerStateClickLink(Ostrolux::VFormatLabel&, const std::wstring& link, bool& handled)
{
    // The link name is compared in upper case, so the name in any case shows the server's
    // messages.
    if (ToUpper(link) != L"SHOWSERVERERRORS")
        return;
    handled = true;
    ShowMarkupBox(ServerErrorsMarkup(Updates.ServerMessages), L"Server errors",
                  Ostrolux::MB_ICONERROR | Ostrolux::MB_OK);
}

void TUpdateForm::lblUpdateDescriptionClickLink(Ostrolux::VFormatLabel&, const std::wstring& link,
                                                bool& handled)
{
    const auto& items = Updates.GetItems();
    // Release notes open only for the item whose details are shown, and the notes window's title
    // names it.
    if (ToUpper(link) != L"RELEASENOTES" || DetailsIndex < 0 ||
        DetailsIndex >= static_cast<int>(items.size()))
        return;
    handled = true;
    const VUpdateInfo& item = *items[static_cast<size_t>(DetailsIndex)];
    TReleaseNotesForm notes(nullptr);
    notes.setWindowTitle(QString::fromStdWString(L"Release Notes for " + item.DisplayName));
    notes.ShowNotes(item.ReleaseNotesUrl);
}

void TUpdateForm::UpdateTaskbarProgress()
{
    // The taskbar list is made once, and only after the window's taskbar button exists. Here
    // CreateTaskbarList returns null, so the method ends at the next test.
    if (TaskbarList || !TaskbarButtonCreated)
        return;
    TaskbarList = CreateTaskbarList();
    if (!TaskbarList)
        return;
    // A list made late copies the bar's state: a failed bar becomes a full error, anything else
    // shows busy.
    if (IsBarFailed(progressContactingServer))
    {
        TaskbarList->SetProgressValue(100, 100);
        TaskbarList->SetProgressState(TaskbarError);
    }
    else
    {
        TaskbarList->SetProgressState(TaskbarIndeterminate);
    }
}

/*
 * Builds and runs the program's main window: a filter panel (pnlFilters) and a tabbed list/map
 * view side by side in a splitter, with menus, a logo bar, a status strip and a context menu for
 * the results. The constructor lays the widgets out through the Create helpers, then FormCreate
 * loads the logo and subscribes to the view model's events. FormShow runs once, deferred from the
 * first showEvent, to load settings, initialize the view model and start the first refresh. From
 * then on, view-model events drive the window: data-file changes resize the virtual list model,
 * which asks listFilesData for each cell's text, and busy changes disable the filter controls and
 * time a floating "please wait" panel. Closing asks the view model first, then stops the scan and
 * saves the settings; destruction releases the subscriptions before the view model goes.
 */
#include "app/MainForm.h"

#include "app/ApplicationContext.h"
#include "app/CategoryPanel.h"
#include "app/DateTimePicker.h"
#include "app/ListFilesModel.h"
#include "app/LocationSettingsForm.h"
#include "app/QuorvaneLaunch.h"
#include "app/TerminationSignals.h"
#include "foundation/files/NetworkShare.h"
#include "foundation/system/Log.h"
#include "foundation/system/VersionInfo.h"
#include "foundation/text/Format.h"
#include "foundation/text/NumberText.h"
#include "foundation/text/Strings.h"
#include "platform/ResourceTable.h"
#include "toolkit/application/FileDrag.h"
#include "toolkit/application/KeyState.h"
#include "toolkit/dialogs/MessageBox.h"
#include "toolkit/help/HelpFile.h"
#include "toolkit/label/EllipsisLabel.h"
#include "toolkit/net/WindowMessageListener.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDateEdit>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace Ostrolux
{

namespace
{

const char FormFontFamily[] = "DejaVu Sans";
// Id of an RC data resource that FormCreate decodes as a PNG for the logo; if the resource is
// absent, the logo box stays empty.
constexpr uint16_t LogoResourceId = 21000;
// The program's pre-release label ("beta", ...); a release has none.
const wchar_t PreReleaseLabel[] = L"";
// FormShow asks this only when the view model has no locations; a yes opens the Locations dialog
// before the first refresh.
const wchar_t StartupLocationsPrompt[] =
    L"No file locations have been identified.\nDo you wish to set locations now?";
// Passed with the prompt to ShowDontAskTextMessageFor in FormShow.
const wchar_t StartupLocationsKey[] = L"Add file locations on startup";

// The fixed columns of the list: caption, width, minimum width.
const VListColumn FixedColumns[ListFilesFixedColumnCount] = {
    {QStringLiteral("File name"), 120, 60},         {QStringLiteral("Data file format"), 120, 60},
    {QStringLiteral("File location"), 120, 60},     {QStringLiteral("File size (MB)"), 80, 60},
    {QStringLiteral("Is available"), 70, 50},       {QStringLiteral("Start date/time"), 120, 60},
    {QStringLiteral("End date/time"), 120, 60},     {QStringLiteral("Minimum latitude"), 120, 60},
    {QStringLiteral("Maximum latitude"), 120, 60},  {QStringLiteral("Minimum longitude"), 120, 60},
    {QStringLiteral("Maximum longitude"), 120, 60}, {QStringLiteral("Ping count"), 65, 40},
};

// Every std::wstring from the view model and the text helpers passes through this before it
// reaches a widget.
QString ToQ(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

// Makes a child of the given class, named.
template <typename T, typename... Args> T* Named(const char* name, Args&&... args)
{
    // The object has no parent unless one is among the arguments; it becomes owned once a layout,
    // splitter, menu bar or parent widget takes it.
    T* object = new T(std::forward<Args>(args)...);
    // The names are ASCII literals, so Latin-1 decoding keeps them as written.
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// The parent QObject owns the action and deletes it with itself, so menu actions go with their
// menu.
QAction* NamedAction(QObject* parent, const char* name, const QString& text)
{
    auto* action = new QAction(text, parent);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// Starts hidden: UpdateMapStatus shows the separators only while a row is described in the status
// bar.
QFrame* Separator(const char* name)
{
    auto* line = Named<QFrame>(name);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setVisible(false);
    return line;
}

// T defaults to QLabel; the remaining arguments go to T's constructor, so TEllipsisLabel can take
// its parent and elide mode here. The tooltip holds the hint, which UpdateMapStatus puts back when
// no row is described.
template <typename T = QLabel, typename... Args>
T* StatusItem(const char* name, const char* hint, Args&&... args)
{
    auto* label = Named<T>(name, std::forward<Args>(args)...);
    label->setToolTip(QString::fromLatin1(hint));
    return label;
}

// Shared by CreateMapPage and UpdateMapStatus, so the tooltip goes back to exactly the text it
// started with.
const char FileNameHint[] = "File name";
const char DataTypeHint[] = "Data type";

} // namespace

// Replaces the view's own drag, which would build its data from the model, with the OnStartDrag
// callback; if no callback is set, no drag starts. The allowed drop actions are not used.
void TListFilesView::startDrag(Qt::DropActions)
{
    if (OnStartDrag)
        OnStartDrag();
}

// The view model is built from the application context's Db and Crawler before any widget exists,
// so every Create helper and FormCreate can use it.
TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent), ViewModel(GetApplicationContext().Db, GetApplicationContext().Crawler)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Ostrolux"));
    // Set before the panels are built, because CreateViewPanel and CreateListPage read font() for
    // the bold tab font and the list's fonts.
    QFont formFont(QString::fromLatin1(FormFontFamily));
    formFont.setPointSize(FontPointSize);
    setFont(formFont);

    // The order matters: CreateLogo needs tbarMenu and actUpdatesAvailable from CreateMenus, and
    // the splitter needs both panels.
    CreateMenus();
    CreateLogo();
    CreateViewPanel();
    CreateFilterPanel();
    SplitterMainForm = Named<QSplitter>("SplitterMainForm", Qt::Horizontal);
    SplitterMainForm->setHandleWidth(6);
    SplitterMainForm->setChildrenCollapsible(false);
    SplitterMainForm->addWidget(pnlFilters);
    SplitterMainForm->addWidget(pnlView);
    // Only the view grows when the window is resized; the filter panel keeps its width.
    SplitterMainForm->setStretchFactor(0, 0);
    SplitterMainForm->setStretchFactor(1, 1);
    // The filter panel starts 259 pixels wide and the view takes the rest less the 6-pixel handle:
    // with an InitialClientWidth of 1000, the view starts 735 wide.
    SplitterMainForm->setSizes({259, InitialClientWidth - 259 - 6});
    setCentralWidget(SplitterMainForm);
    CreateListPopup();
    CreateTimers();

    setMinimumSize(MinimumClientWidth, MinimumClientHeight);
    resize(InitialClientWidth, InitialClientHeight);

    // Last, because it touches imgLogo, mapView and the list model, which all exist by now.
    FormCreate();
}

TMainForm::~TMainForm()
{
    // The filter controls' handlers write nothing from here on, and a focused edit loses its focus
    // while the view model still exists.
    UpdatingControls = true;
    if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && isAncestorOf(focus))
        focus->clearFocus();
    // Detaches the map host and releases the subscriptions, while the view model and every widget
    // still exist.
    FormDestroy();
    // What FormDestroy left, in this order; then the view model goes with the members.
    NumberOfRecordsChangedSubscription.Release();
    FilterChangedSubscription.Release();
    DataFilesChangedSubscription.Release();
    StatusTextChangedSubscription.Release();
    BusyChangedSubscription.Release();
}

// --- Layout ---

void TMainForm::CreateMenus()
{
    // The action has no text until an update is offered; the logo bar's tool button is its only
    // visible face.
    actUpdatesAvailable = NamedAction(this, "actUpdatesAvailable", QString());
    actUpdatesAvailable->setEnabled(false);
    actUpdatesAvailable->setVisible(false);
    // Both this action and the Help menu item end in CheckForUpdates(false).
    connect(actUpdatesAvailable, &QAction::triggered, this, &TMainForm::actUpdatesAvailableExecute);
    actManageLocations = NamedAction(this, "actManageLocations", QStringLiteral("Add/Remove..."));
    connect(actManageLocations, &QAction::triggered, this, &TMainForm::actManageLocationsExecute);
    actScanAll = NamedAction(this, "actScanAll", QStringLiteral("Scan All"));
    actScanAll->setToolTip(QStringLiteral("Scan all locations for new data files"));
    actScanAll->setStatusTip(actScanAll->toolTip());
    connect(actScanAll, &QAction::triggered, this, &TMainForm::actScanAllExecute);

    tbarMenu = Named<QMenuBar>("tbarMenu");
    mnuLocation = tbarMenu->addMenu(QStringLiteral("&Locations"));
    mnuLocation->setObjectName(QStringLiteral("mnuLocation"));
    mnuManageLocations = NamedAction(mnuLocation, "mnuManageLocations", QStringLiteral("Locations"));
    // The menu item only triggers the action, so the dialog has a single handler whichever way it
    // is reached.
    connect(mnuManageLocations, &QAction::triggered, actManageLocations, &QAction::trigger);
    // The text and tips are copied from actScanAll once, here; later changes to actScanAll do not
    // reach this item.
    mnuRescan = NamedAction(mnuLocation, "mnuRescan", actScanAll->text());
    mnuRescan->setToolTip(actScanAll->toolTip());
    mnuRescan->setStatusTip(actScanAll->statusTip());
    connect(mnuRescan, &QAction::triggered, actScanAll, &QAction::trigger);
    mnuLocation->addAction(mnuManageLocations);
    mnuLocation->addAction(mnuRescan);

    mnuSettings = tbarMenu->addMenu(QStringLiteral("&Settings"));
    mnuSettings->setObjectName(QStringLiteral("mnuSettings"));
    mnuMapSettings = NamedAction(mnuSettings, "mnuMapSettings", QStringLiteral("Map Settings"));
    connect(mnuMapSettings, &QAction::triggered, this, &TMainForm::mnuMapSettingsClick);
    mnuSettings->addAction(mnuMapSettings);

    mnuHelp = tbarMenu->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuContents = NamedAction(mnuHelp, "mnuContents", QStringLiteral("Contents"));
    // F1 anywhere in the window, whichever control has the focus.
    mnuContents->setShortcut(QKeySequence(Qt::Key_F1));
    mnuContents->setShortcutContext(Qt::WindowShortcut);
    connect(mnuContents, &QAction::triggered, this, &TMainForm::mnuContentsClick);
    mnuCheckForUpdates = NamedAction(mnuHelp, "mnuCheckForUpdates", QStringLiteral("Check for Updates"));
    connect(mnuCheckForUpdates, &QAction::triggered, this, &TMainForm::mnuCheckForUpdatesClick);
    mnuAbout = NamedAction(mnuHelp, "mnuAbout", QStringLiteral("About Ostrolux"));
    connect(mnuAbout, &QAction::triggered, this, &TMainForm::mnuAboutClick);
    mnuHelp->addAction(mnuContents);
    mnuHelp->addAction(mnuCheckForUpdates);
    mnuHelp->addAction(mnuAbout);
    // The shortcut must work while the menu is closed: the window owns it too.
    addAction(mnuContents);

    setMenuBar(tbarMenu);
}

void TMainForm::CreateLogo()
{
    // Holds the update offer, the pre-release label and the logo, and becomes the menu bar's
    // corner widget at the end of this method.
    tbarLogo = Named<QWidget>("tbarLogo");
    auto* layout = new QHBoxLayout(tbarLogo);
    layout->setContentsMargins(0, 0, 2, 0);
    layout->setSpacing(4);

    tbxUpdateAvailable = Named<QToolButton>("tbxUpdateAvailable");
    tbxUpdateAvailable->setDefaultAction(actUpdatesAvailable);
    tbxUpdateAvailable->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbxUpdateAvailable->setAutoRaise(true);
    tbxUpdateAvailable->setStyleSheet(QStringLiteral("QToolButton { color: #0066cc; text-align: left; }"));
    // Shown with the offer (actUpdatesAvailableUpdate).
    tbxUpdateAvailable->setVisible(false);

    // The placeholder text is replaced in FormShow by the capitalised pre-release label, and the
    // label stays hidden when that label is empty.
    tbxBetaMessage = Named<QLabel>("tbxBetaMessage", QStringLiteral("Beta"));
    tbxBetaMessage->setStyleSheet(QStringLiteral("QLabel { color: navy; font-weight: bold; }"));
    tbxBetaMessage->setVisible(false);

    pnlLogo = Named<QFrame>("pnlLogo");
    pnlLogo->setFrameShape(QFrame::NoFrame);
    // Fixed size with no layout: imgLogo is placed inside it by absolute geometry, one pixel
    // shorter than the frame.
    pnlLogo->setFixedSize(100, 20);
    imgLogo = Named<QLabel>("imgLogo", pnlLogo);
    imgLogo->setGeometry(0, 0, 100, 19);
    // The window filters the logo's events so that a double-click opens the About box (see
    // eventFilter).
    imgLogo->installEventFilter(this);

    layout->addWidget(tbxUpdateAvailable);
    layout->addWidget(tbxBetaMessage);
    layout->addWidget(pnlLogo);
    // The menu bar keeps its corner widget at its right end whatever the window's width.
    tbarMenu->setCornerWidget(tbarLogo, Qt::TopRightCorner);
}

// Every call builds a fresh list of 24 pointers from the current members. OnBusyChanged enables or
// disables exactly these, and FocusedFilterControl searches them for the focus.
std::vector<QWidget*> TMainForm::FilterControls() const
{
    return {btnReset,           btnRefresh,          cboNumberOfRecords, cboColumnName,
            radioSortAscending, radioSortDescending, txtMinLatitude,     txtMaxLatitude,
            txtMinLongitude,    txtMaxLongitude,     cboUseMapExtents,   dtpStartDate,
            dtpStartTime,       dtpEndDate,          dtpEndTime,         chklDataTypes,
            btnAddKeyword,      btnDeleteKeyword,    lstKeywords,        chkShowUnavailableLocations,
            btnCalSelect,       lstCalibration,      txtMaxPingCount,    txtMinPingCount};
}

void TMainForm::CreateViewPanel()
{
    // The view column: pnlDataView, which holds the tabs and the floating message, stretches above
    // the fixed-height pnlRecordsRequest.
    pnlView = Named<QFrame>("pnlView");
    pnlView->setMinimumWidth(550);
    auto* layout = new QVBoxLayout(pnlView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlDataView = Named<QFrame>("pnlDataView");
    // The window watches the data panel's resizes so that a visible message panel stays centred.
    pnlDataView->installEventFilter(this);
    auto* dataLayout = new QVBoxLayout(pnlDataView);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    pgctrlView = Named<QTabWidget>("pgctrlView");
    // Style sheets on a container would give everything in it the application's font in place of
    // the window's: the tab bar alone gets the bold font and its height.
    QFont tabFont = font();
    tabFont.setBold(true);
    pgctrlView->tabBar()->setFont(tabFont);
    pgctrlView->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { height: 25px; }"));
    dataLayout->addWidget(pgctrlView);
    CreateListPage();
    CreateMapPage();
    // The map is activated only when its tab becomes current; it is not activated while the List
    // tab is showing.
    connect(pgctrlView, &QTabWidget::currentChanged, this,
            [this](int index)
            {
                if (pgctrlView->widget(index) == tbMapView)
                    tbMapViewShow();
            });

    // Floats over the pages, outside the layout.
    pnlMainFormMessage = Named<QLabel>("pnlMainFormMessage",
                                       QStringLiteral("Refreshing results. Please wait..."), pnlDataView);
    // Sized here and positioned by CentreMessagePanel, both when the open timer shows it and
    // whenever pnlDataView is resized while it is visible.
    pnlMainFormMessage->setAlignment(Qt::AlignCenter);
    pnlMainFormMessage->setFrameShape(QFrame::Panel);
    pnlMainFormMessage->setFrameShadow(QFrame::Raised);
    pnlMainFormMessage->setLineWidth(2);
    pnlMainFormMessage->setAutoFillBackground(true);
    pnlMainFormMessage->resize(417, 44);
    pnlMainFormMessage->setVisible(false);

    // Stretch 1 gives the data panel all the height the 36-pixel request strip leaves.
    layout->addWidget(pnlDataView, 1);
    CreateStatusArea();
    layout->addWidget(pnlRecordsRequest);
}

void TMainForm::CreateListPage()
{
    tbListView = Named<QWidget>("tbListView");
    auto* layout = new QVBoxLayout(tbListView);
    layout->setContentsMargins(0, 0, 0, 0);

    // Shown in place of listFiles when a query returns nothing; OnDataFilesChanged replaces this
    // text with the view model's EmptyListText.
    lblNoData = Named<QLabel>(
        "lblNoData",
        QStringLiteral("No records found. This can occur when the locations have not yet been scanned, "
                       "or if search parameters are too restrictive or not valid."));
    lblNoData->setAlignment(Qt::AlignCenter);
    lblNoData->setWordWrap(true);
    QFont noDataFont = lblNoData->font();
    noDataFont.setPointSize(10);
    noDataFont.setBold(true);
    lblNoData->setFont(noDataFont);
    lblNoData->setVisible(false);

    // The model stores no cells: every cell's text comes from listFilesData, which reads
    // ViewModel.DataFiles, so the model only needs its row count and columns.
    listFilesModel = new TListFilesModel(this);
    listFilesModel->setObjectName(QStringLiteral("listFilesModel"));
    listFilesModel->SetCellFunction([this](int row, int column) { return listFilesData(row, column); });
    // The fixed columns take indices 0 to ListFilesFixedColumnCount - 1; AddCalibrationColumns
    // appends the calibration columns after them.
    for (const VListColumn& column : FixedColumns)
        listFilesModel->AddColumn(column);

    listFiles = Named<TListFilesView>("listFiles");
    listFiles->setModel(listFilesModel);
    listFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    listFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listFiles->setShowGrid(true);
    listFiles->setWordWrap(false);
    // Drag only, as a copy: startDrag is overridden to hand the selected files' paths to
    // DragFiles.
    listFiles->setDragEnabled(true);
    listFiles->setDragDropMode(QAbstractItemView::DragOnly);
    listFiles->setDefaultDropAction(Qt::CopyAction);
    // Right-clicks go to listFilesContextPopup, which opens the menu only when rows are selected.
    listFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    // The view has no parent yet, and a header may take a font of its class from the desktop: all
    // three take the window's font, for which the row height and the columns' widths are made.
    for (QWidget* part : std::initializer_list<QWidget*>{listFiles, listFiles->horizontalHeader(),
                                                         listFiles->verticalHeader()})
        part->setFont(font());
    listFiles->verticalHeader()->setVisible(false);
    // Fixed row heights: the view never asks every row for its size.
    listFiles->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the font's height plus 4 pixels, e.g. 17 pixels for a 13-pixel font.
    listFiles->verticalHeader()->setDefaultSectionSize(listFiles->fontMetrics().height() + 4);
    // A header click goes to listFilesColumnClick, which fits the column's width to its content;
    // it does not sort.
    listFiles->horizontalHeader()->setSectionsClickable(true);
    listFiles->horizontalHeader()->setHighlightSections(false);
    listFiles->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    listFiles->horizontalHeader()->setStretchLastSection(false);
    for (int column = 0; column < ListFilesFixedColumnCount; ++column)
        listFiles->setColumnWidth(column, FixedColumns[column].Width);
    // The window filters the list's key presses to intercept Ctrl+A.
    listFiles->installEventFilter(this);
    // The view calls back into the window, which collects the selected paths at the moment the
    // drag starts.
    listFiles->OnStartDrag = [this] { listFilesDragOver(); };
    connect(listFiles, &QWidget::customContextMenuRequested, this, &TMainForm::listFilesContextPopup);
    connect(listFiles->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TMainForm::listFilesColumnClick);

    layout->addWidget(lblNoData);
    layout->addWidget(listFiles);
    pgctrlView->addTab(tbListView, QStringLiteral("List"));
}

void TMainForm::CreateMapPage()
{
    tbMapView = Named<QWidget>("tbMapView");
    auto* layout = new QVBoxLayout(tbMapView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The map view is parented to its page and gets the map host in FormCreate.
    mapView = new TVMapView(tbMapView);
    mapView->setObjectName(QStringLiteral("mapView"));

    statusBarPanel = Named<QFrame>("statusBarPanel");
    auto* panelLayout = new QHBoxLayout(statusBarPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    // A status bar inside the map page, not the window's own, so it is seen only with the map.
    StatusBar = Named<QStatusBar>("StatusBar");
    StatusBar->setSizeGripEnabled(false);
    tbxStatusPosition = StatusItem("tbxStatusPosition", "Position");
    SpTBXSeparatorFileType = Separator("SpTBXSeparatorFileType");
    // The file name is elided in the middle, so both the start and the extension of a long name
    // stay visible.
    tbxFileName = StatusItem<TEllipsisLabel>("tbxFileName", FileNameHint, nullptr, Qt::ElideMiddle);
    SpTBXSeparatorFileName = Separator("SpTBXSeparatorFileName");
    tbxDataType = StatusItem<TEllipsisLabel>("tbxDataType", DataTypeHint, nullptr, Qt::ElideRight);
    SpTBXSeparatorStartDTime = Separator("SpTBXSeparatorStartDTime");
    tbxStartDateTime = StatusItem("tbxStartDateTime", "Start date and time");
    SpTBXSeparatorStopDTime = Separator("SpTBXSeparatorStopDTime");
    tbxStopDateTime = StatusItem("tbxStopDateTime", "Stop date and time");
    // The file name takes the room that is left; it and the data type give way when there is too
    // little, the position and the times never do.
    for (QWidget* item : std::initializer_list<QWidget*>{
             tbxStatusPosition, SpTBXSeparatorFileType, tbxFileName, SpTBXSeparatorFileName, tbxDataType,
             SpTBXSeparatorStartDTime, tbxStartDateTime, SpTBXSeparatorStopDTime, tbxStopDateTime})
        StatusBar->addWidget(item, item == tbxFileName ? 1 : 0);
    // The size grip is off, as the bar sits inside the page rather than at the window's corner.
    panelLayout->addWidget(StatusBar);
    // At least the documents' 19 pixels, and as high as the status bar's font needs.
    statusBarPanel->setFixedHeight(std::max(19, StatusBar->sizeHint().height()));

    layout->addWidget(mapView, 1);
    layout->addWidget(statusBarPanel);
    pgctrlView->addTab(tbMapView, QStringLiteral("Map"));
}

void TMainForm::CreateStatusArea()
{
    // The strip under the tabs: status text on the left, the export button on the right.
    pnlRecordsRequest = Named<QFrame>("pnlRecordsRequest");
    pnlRecordsRequest->setFixedHeight(36);
    auto* layout = new QHBoxLayout(pnlRecordsRequest);
    layout->setContentsMargins(4, 1, 4, 1);

    pnlSystemStatus = Named<QFrame>("pnlSystemStatus");
    auto* statusLayout = new QVBoxLayout(pnlSystemStatus);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(0);
    lblShowingNoOfRecords = Named<QLabel>("lblShowingNoOfRecords");
    lblSystemStatus = Named<QLabel>("lblSystemStatus");
    for (QLabel* label : {lblShowingNoOfRecords, lblSystemStatus})
    {
        // Ignored horizontal policy: a long status text is clipped instead of widening the strip
        // and the window.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        statusLayout->addWidget(label);
    }

    pnlExport = Named<QFrame>("pnlExport");
    auto* exportLayout = new QHBoxLayout(pnlExport);
    exportLayout->setContentsMargins(0, 0, 0, 0);
    // OnDataFilesChanged enables the button only while the last query found records.
    btnExportResults = Named<QPushButton>("btnExportResults", QStringLiteral("Export Listed Results..."));
    connect(btnExportResults, &QPushButton::clicked, this, &TMainForm::btnExportResultsClick);
    exportLayout->addWidget(btnExportResults);

    layout->addWidget(pnlSystemStatus, 1);
    layout->addWidget(pnlExport);
}

void TMainForm::CreateListPopup()
{
    // Parented to the window so the window owns it; its items are added below.
    mnuListFilesPopup = Named<QMenu>("mnuListFilesPopup", this);
    mnuShowInExplorer =
        NamedAction(mnuListFilesPopup, "mnuShowInExplorer", QStringLiteral("Show in File Explorer"));
    mnuOpenInQuorvane =
        NamedAction(mnuListFilesPopup, "mnuOpenInQuorvane", QStringLiteral("Open in Quorvane"));
    mnuExportSelectedResults = NamedAction(mnuListFilesPopup, "mnuExportSelectedResults",
                                           QStringLiteral("Export Selected Results..."));
    mnuExportAllResults =
        NamedAction(mnuListFilesPopup, "mnuExportAllResults", QStringLiteral("Export Listed Results..."));
    mnuListFilesPopup->addAction(mnuShowInExplorer);
    mnuListFilesPopup->addAction(mnuOpenInQuorvane);
    mnuListFilesPopup->addSeparator();
    mnuListFilesPopup->addAction(mnuExportSelectedResults);
    mnuListFilesPopup->addAction(mnuExportAllResults);
    // The enabled state of the open item is recomputed each time the menu is about to show, not
    // once.
    connect(mnuListFilesPopup, &QMenu::aboutToShow, this, &TMainForm::mnuListFilesPopupPopup);
    connect(mnuShowInExplorer, &QAction::triggered, this, &TMainForm::mnuShowInExplorerClick);
    connect(mnuOpenInQuorvane, &QAction::triggered, this, &TMainForm::mnuOpenInQuorvaneClick);
    connect(mnuExportSelectedResults, &QAction::triggered, this, &TMainForm::mnuExportSelectedResultsClick);
    connect(mnuExportAllResults, &QAction::triggered, this, &TMainForm::mnuExportAllResultsClick);
}

void TMainForm::CreateTimers()
{
    // Single-shot: the wait panel appears only when a query is still running after
    // MessagePanelOpenDelayMs, so short queries never flash it.
    tmrMessagePanelOpenTimer = Named<QTimer>("tmrMessagePanelOpenTimer", this);
    tmrMessagePanelOpenTimer->setInterval(MessagePanelOpenDelayMs);
    tmrMessagePanelOpenTimer->setSingleShot(true);
    connect(tmrMessagePanelOpenTimer, &QTimer::timeout, this, &TMainForm::tmrMessagePanelOpenTimerTimer);
    // Keeps the panel up for MessagePanelCloseDelayMs after the query ends, instead of hiding it
    // the moment it finishes.
    tmrMessagePanelCloseTimer = Named<QTimer>("tmrMessagePanelCloseTimer", this);
    tmrMessagePanelCloseTimer->setInterval(MessagePanelCloseDelayMs);
    tmrMessagePanelCloseTimer->setSingleShot(true);
    connect(tmrMessagePanelCloseTimer, &QTimer::timeout, this, &TMainForm::tmrMessagePanelCloseTimerTimer);
}

// --- Life cycle ---

void TMainForm::FormCreate()
{
    // An exception that reaches the handler is shown to the user, then ends the event loop with
    // exit code 1 (AppException).
    SetApplicationExceptionHandler(&TMainForm::AppException);

    QPixmap logo;
    try
    {
        uint32_t size = 0;
        // A null module with the resource id; a missing resource throws ResourceNotFoundError,
        // caught below. Data that does not decode as a PNG leaves the pixmap null.
        const void* data = LoadRcDataResource(nullptr, Platform::MakeIntResource(LogoResourceId), size);
        logo.loadFromData(static_cast<const uchar*>(data), size, "PNG");
    }
    catch (const ResourceNotFoundError&)
    {
        // A program built without its logo shows an empty logo box.
    }
    // A null pixmap leaves the label empty, as when the resource is missing.
    imgLogo->setPixmap(logo);

    // Each handler captures this; FormDestroy and the destructor release them while the window and
    // view model are whole, so no event reaches a window being destroyed.
    FilterChangedSubscription = ViewModel.Filter.PropertyChangedEvent.Subscribe(
        [this](const FilterProperty& property) { OnFilterPropertyChanged(property); });
    DataFilesChangedSubscription = ViewModel.DataFilesChangedEvent.Subscribe(
        [this](const VDataFilesChanged& change) { OnDataFilesChanged(change); });
    BusyChangedSubscription = ViewModel.BusyChangedEvent.Subscribe([this] { OnBusyChanged(); });
    StatusTextChangedSubscription =
        ViewModel.StatusTextChangedEvent.Subscribe([this] { OnStatusTextChanged(); });
    NumberOfRecordsChangedSubscription =
        ViewModel.NumberOfRecordsChangedEvent.Subscribe([this] { OnNumberOfRecordsChanged(); });

    InitSortColumns();
    InitNumberOfRecords();
    // The window owns the host through a unique_ptr and hands mapView a raw pointer; FormDestroy
    // clears that pointer before the host is destroyed.
    MapHost = std::make_unique<VMainFormMapHost>(*this);
    mapView->SetMainForm(MapHost.get());
    GetApplicationContext().Settings.RegisterProgramPath();
}

void TMainForm::FormShow()
{
    VAppSettings& settings = GetApplicationContext().Settings;
    // The calibration selection is updated before the settings are loaded and before
    // AddCalibrationColumns reads FilterCalibrations.
    ViewModel.UpdateCalibrationSelection();
    // Whether F8 is held down at this moment is passed as the second argument.
    settings.LoadMainForm(*this, IsKeyDown(VK_F8));
    ViewModel.Initialize(this);

    // An empty label stays empty and hides the label; a label such as "beta" shows as "Beta".
    const std::wstring preRelease = CapitalizeFirst(PreReleaseLabel);
    tbxBetaMessage->setText(ToQ(preRelease));
    tbxBetaMessage->setVisible(!preRelease.empty());

    // The subscriptions report only later changes, so the current record count and all filter
    // properties are pushed into the controls once here.
    OnNumberOfRecordsChanged();
    OnFilterPropertyChanged(FilterProperty::All);
    // Appended after the fixed columns; each one's Tag carries the calibration's CalID, which
    // listFilesData passes on to the cell text.
    AddCalibrationColumns();
    LayoutCategoryPanels();
    settings.LoadMapSettings(*this);
    mapView->RefreshWmsCapabilities();
    StartUpdateMessages();
    // The startup check passes true, while the menu item and the offer button pass false.
    CheckForUpdates(true);

    // The prompt runs only without locations; a yes opens the dialog modally, so locations added
    // there are in place before the first query.
    if (!ViewModel.HasLocations() &&
        ShowDontAskTextMessageFor(this, StartupLocationsPrompt, StartupLocationsKey, MB_YESNO, L"") == IDYES)
        ShowLocationSettings();

    ViewModel.RequestSystemStatusUpdate();
    // The refresh comes last, so the first query sees the loaded settings and any locations just
    // added.
    ViewModel.Refresh();
}

void TMainForm::FormCloseQuery(bool& canClose)
{
    // After a termination signal nobody is there to answer: the window closes, ending the scan.
    canClose = TerminationSignalArrived() || ViewModel.CanClose();
}

void TMainForm::FormClose()
{
    // The program ends with the window: the scan ends first, so that nothing it reports shows later.
    ViewModel.StopScanForClose();
    // An empty string means the settings were saved; anything else is the error text.
    const std::wstring failure = GetApplicationContext().Settings.SaveMainForm(*this);
    if (failure.empty())
        return;
    // CurrentLog may be null, in which case the failure goes only to the message box.
    if (VLog* log = CurrentLog)
        log->Write(LogLevel::Error, failure);
    // After a termination signal nobody is there to dismiss a box, so the failure is only logged.
    if (!TerminationSignalArrived())
        ShowErrorMessage(failure);
}

void TMainForm::FormDestroy()
{
    // Cleared first, so the map stops calling into the host before the subscriptions go.
    mapView->SetMainForm(nullptr);
    FilterChangedSubscription.Release();
    DataFilesChangedSubscription.Release();
    BusyChangedSubscription.Release();
    StatusTextChangedSubscription.Release();
    NumberOfRecordsChangedSubscription.Release();
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // showEvent fires on every show, such as after restoring a minimised window; WasShown lets
    // FormShow run only once.
    if (WasShown)
        return;
    WasShown = true;
    // The zero delay runs FormShow from the event loop after the show completes, so the prompts
    // and dialogs it may open appear over a visible window.
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // Stays true unless FormCloseQuery refuses; an ignored event keeps the window open.
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose)
    {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == listFiles && event->type() == QEvent::KeyPress)
    {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier))
        {
            // Consumed: the view's own select-all would select every row, and the rows after the
            // first MaxSelectAllRows must keep their state.
            SelectFirstRows();
            return true;
        }
    }
    else if (watched == pnlDataView && event->type() == QEvent::Resize)
    {
        if (pnlMainFormMessage->isVisible())
            CentreMessagePanel();
    }
    else if (watched == imgLogo && event->type() == QEvent::MouseButtonDblClick)
    {
        // The double-click is consumed after opening the About box.
        mnuAboutClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::AppException(std::exception_ptr exception)
{
    ShowException(exception);
    // Exit code 1 makes the application's event loop return with an error.
    QCoreApplication::exit(1);
}

// --- View-model events ---

void TMainForm::OnDataFilesChanged(VDataFilesChanged change)
{
    // Cleared empties the list and hides both labels, showing the empty list rather than the
    // no-data message.
    if (change == VDataFilesChanged::Cleared)
    {
        listFilesModel->SetItemCount(0);
        listFiles->setVisible(true);
        lblShowingNoOfRecords->setVisible(false);
        lblNoData->setVisible(false);
        return;
    }
    // Any other kind of change leaves the list as it is.
    if (change != VDataFilesChanged::Updated)
        return;
    // Passing through zero makes the count change even when the new result has as many rows as the
    // old one.
    listFilesModel->SetItemCount(0);
    // Qt counts rows with int, so a larger vector is clamped to INT32_MAX rows.
    listFilesModel->SetItemCount(static_cast<int>(std::min<size_t>(ViewModel.DataFiles.size(), INT32_MAX)));
    // TotalCount can exceed the rows shown: 100 rows of 2500 matches read "Showing 100 files out
    // of 2500". Pluralize gets n > 1, so a single row uses the singular word.
    if (ViewModel.TotalCount > 0)
    {
        const int n = listFilesModel->GetItemCount();
        btnExportResults->setEnabled(true);
        lblNoData->setVisible(false);
        listFiles->setVisible(true);
        lblShowingNoOfRecords->setText(ToQ(Format(L"Showing %d %s out of %lld", n, Pluralize(n > 1, L"file"),
                                                  static_cast<long long>(ViewModel.TotalCount))));
        lblShowingNoOfRecords->setVisible(true);
    }
    else
    {
        // With no matches, the list and the count give way to the view model's explanation, and
        // there is nothing to export.
        btnExportResults->setEnabled(false);
        lblNoData->setText(ToQ(ViewModel.EmptyListText));
        listFiles->setVisible(false);
        lblShowingNoOfRecords->setVisible(false);
        lblNoData->setVisible(true);
    }
}

// Returns the filter control that is the focus widget or contains it, so an edit inside a date or
// time control counts for that control; returns null when the focus is elsewhere.
QWidget* TMainForm::FocusedFilterControl() const
{
    // The window's own focus child: it counts while a dialog over the window has the keyboard.
    const QWidget* focus = focusWidget();
    if (focus == nullptr)
        return nullptr;
    for (QWidget* control : FilterControls())
    {
        if (control == focus || control->isAncestorOf(focus))
            return control;
    }
    return nullptr;
}

void TMainForm::OnBusyChanged()
{
    const bool busy = ViewModel.IsQueryRunning;
    // Qt moves the focus away from a control it disables, and the panel scrolls to show the control
    // that takes it. The control with the focus therefore stays enabled: the user goes on typing in
    // it, and each change starts the next query. The panel keeps its scroll position whatever moves.
    QWidget* focused = busy ? FocusedFilterControl() : nullptr;
    // The scroll area around the filter panel, whose position is restored after the controls
    // change state.
    QScrollBar* scroll = cpgFilters->verticalScrollBar();
    const int scrollPosition = scroll->value();
    for (QWidget* control : FilterControls())
        control->setEnabled(!busy || control == focused);
    scroll->setValue(scrollPosition);
    if (busy)
    {
        // Start only: tmrMessagePanelOpenTimerTimer shows the panel if the query is still running
        // when the delay ends.
        tmrMessagePanelOpenTimer->start();
        return;
    }
    // A query that ended within the delay cancels the pending show; the close timer runs only when
    // the panel was actually shown.
    tmrMessagePanelOpenTimer->stop();
    if (pnlMainFormMessage->isVisible())
        tmrMessagePanelCloseTimer->start();
}

void TMainForm::OnStatusTextChanged()
{
    lblSystemStatus->setText(ToQ(ViewModel.StatusText));
}

void TMainForm::tmrMessagePanelOpenTimerTimer()
{
    tmrMessagePanelOpenTimer->stop();
    pnlMainFormMessage->setVisible(true);
    // The panel overlaps the tab widget as a sibling inside pnlDataView, so it is raised above the
    // pages.
    pnlMainFormMessage->raise();
    CentreMessagePanel();
}

void TMainForm::tmrMessagePanelCloseTimerTimer()
{
    tmrMessagePanelCloseTimer->stop();
    pnlMainFormMessage->setVisible(false);
}

// Integer centring: in an 800×600 data panel the 417×44 message goes to 400 - 208 = 192 and 300 -
// 22 = 278.
void TMainForm::CentreMessagePanel()
{
    // The message is a child of pnlDataView, so the panel's own origin is 0, 0.
    pnlMainFormMessage->move(pnlDataView->width() / 2 - pnlMainFormMessage->width() / 2,
                             pnlDataView->height() / 2 - pnlMainFormMessage->height() / 2);
}

// --- Commands ---

void TMainForm::actManageLocationsExecute()
{
    ShowLocationSettings();
}

void TMainForm::actScanAllExecute()
{
    ViewModel.ScanAll();
}

void TMainForm::mnuContentsClick()
{
    // An empty topic name is passed for the Contents entry.
    ShowHelpTopic(this, std::wstring());
}

void TMainForm::mnuCheckForUpdatesClick()
{
    CheckForUpdates(false);
}

void TMainForm::actUpdatesAvailableExecute()
{
    CheckForUpdates(false);
}

// Each calibration adds one column captioned with its name and unit, e.g. "Depth (m)", 120 pixels
// wide and never narrower.
void TMainForm::AddCalibrationColumns()
{
    for (const VDBCalibration& calibration : ViewModel.FilterCalibrations)
    {
        VListColumn column;
        column.Caption = ToQ(calibration.CalName + L" (" +
                             GetCalSettingUnit(static_cast<uint32_t>(calibration.CalID)) + L")");
        column.Width = 120;
        column.MinWidth = 120;
        // The tag takes the calibration id, which GetListFilesCellText receives for this column's
        // cells.
        column.Tag = calibration.CalID;
        listFilesModel->AddColumn(column);
        // The column just added is the last one, so its index is the new column count minus one.
        listFiles->setColumnWidth(listFilesModel->columnCount() - 1, column.Width);
    }
}

// --- Results list ---

QString TMainForm::listFilesData(int row, int column) const
{
    // Out-of-range rows or columns give an empty string rather than an access past the end of
    // DataFiles or the column list.
    if (row < 0 || static_cast<size_t>(row) >= ViewModel.DataFiles.size())
        return {};
    const std::vector<VListColumn>& columns = listFilesModel->GetColumns();
    if (column < 0 || static_cast<size_t>(column) >= columns.size())
        return {};
    // The fixed columns are identified by their index; the tag only tells calibration columns
    // apart.
    return ToQ(GetListFilesCellText(ViewModel.DataFiles[static_cast<size_t>(row)], column,
                                    columns[static_cast<size_t>(column)].Tag));
}

std::vector<int> TMainForm::GetSelectedRows() const
{
    std::vector<int> rows;
    // With row selection, each selected row appears once; they are sorted because the selection
    // model keeps them in the order they were selected.
    for (const QModelIndex& index : listFiles->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<std::wstring> TMainForm::GetSelectedFilePaths() const
{
    std::vector<std::wstring> paths;
    for (int row : GetSelectedRows())
        paths.push_back((listFilesData(row, ListFilesFolderColumn) + listFilesData(row, 0)).toStdWString());
    return paths;
}

void TMainForm::SelectFirstRows()
{
    // The selection is capped: a list of 5000 rows with a MaxSelectAllRows of 1000 selects rows 0
    // to 999. An empty list selects nothing.
    const int count = std::min(listFilesModel->rowCount(), MaxSelectAllRows);
    if (count <= 0)
        return;
    const QItemSelection rows(listFilesModel->index(0, 0),
                              listFilesModel->index(count - 1, listFilesModel->columnCount() - 1));
    // Select adds to the current selection, so rows already selected beyond the cap stay selected.
    listFiles->selectionModel()->select(rows, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TMainForm::listFilesContextPopup()
{
    // Without a selection there is nothing for the menu's commands to act on, so no menu opens.
    if (!listFiles->selectionModel()->hasSelection())
        return;
    // The menu opens at the mouse cursor rather than at the point the view reported.
    mnuListFilesPopup->popup(QCursor::pos());
}

void TMainForm::mnuListFilesPopupPopup()
{
    // Enabled only when the executable is found at the moment the menu opens.
    mnuOpenInQuorvane->setEnabled(!FindQuorvaneExecutable().empty());
}

void TMainForm::listFilesDragOver()
{
    // Called from TListFilesView::startDrag with the full paths of every selected row.
    DragFiles(listFiles, GetSelectedFilePaths());
}

void TMainForm::listFilesColumnClick(int column)
{
    const std::vector<VListColumn>& columns = listFilesModel->GetColumns();
    if (column < 0 || static_cast<size_t>(column) >= columns.size())
        return;
    const QFontMetrics metrics = listFiles->fontMetrics();
    // The width is the widest of the caption, in the header's font, and every row's text, in the
    // list's font, plus 30 pixels: a caption of 80 and a widest cell of 140 give 170. Each click
    // reads every row.
    int width = listFiles->horizontalHeader()->fontMetrics().horizontalAdvance(
        columns[static_cast<size_t>(column)].Caption);
    for (int row = 0; row < listFilesModel->rowCount(); ++row)
        width = std::max(width, metrics.horizontalAdvance(listFilesData(row, column)));
    listFiles->setColumnWidth(column, width + 30);
}

void TMainForm::mnuShowInExplorerClick()
{
    std::vector<std::wstring> paths = GetSelectedFilePaths();
    // Only the first selected path, the one on the lowest-numbered row, is shown.
    if (paths.size() > 1)
        paths.resize(1);
    ShowFilesInExplorer(paths);
}

void TMainForm::mnuOpenInQuorvaneClick()
{
    std::vector<std::wstring> folders;
    std::vector<std::wstring> names;
    std::vector<double> sizes;
    // The three vectors stay parallel, one entry per selected row in row order; each size is
    // parsed back from the size column's text.
    for (int row : GetSelectedRows())
    {
        folders.push_back(listFilesData(row, ListFilesFolderColumn).toStdWString());
        names.push_back(listFilesData(row, 0).toStdWString());
        sizes.push_back(ParseFileSizeMB(listFilesData(row, ListFilesSizeColumn).toStdWString()));
    }
    ViewModel.OpenFilesInQuorvane(folders, names, sizes);
}

void TMainForm::mnuExportSelectedResultsClick()
{
    // true exports only the selected rows; false, as for the button, exports every listed row.
    ExportResults(true);
}

void TMainForm::mnuExportAllResultsClick()
{
    ExportResults(false);
}

void TMainForm::btnExportResultsClick()
{
    ExportResults(false);
}

void TMainForm::UpdateMapStatus(const std::wstring& positionText, int rowIndex)
{
    // Three cases: a valid row fills the file fields, -1 clears them and restores the hints, and
    // any other index leaves them as they were. The position text is updated in every case.
    const std::vector<QFrame*> separators = {SpTBXSeparatorFileType, SpTBXSeparatorFileName,
                                             SpTBXSeparatorStartDTime, SpTBXSeparatorStopDTime};
    if (rowIndex >= 0 && static_cast<size_t>(rowIndex) < ViewModel.DataFiles.size())
    {
        const VDBDataFile& row = ViewModel.DataFiles[static_cast<size_t>(rowIndex)];
        tbxFileName->SetCaption(ToQ(row.FileName));
        tbxFileName->setToolTip(ToQ(row.FileName));
        tbxDataType->SetCaption(ToQ(row.DataTypeName));
        tbxDataType->setToolTip(ToQ(row.DataTypeName));
        tbxStartDateTime->setText(ToQ(row.StartTime.ToLocaleString(true)));
        tbxStopDateTime->setText(ToQ(row.StopTime.ToLocaleString(true)));
        for (QFrame* separator : separators)
            separator->setVisible(true);
    }
    else if (rowIndex == -1)
    {
        tbxFileName->SetCaption(QString());
        tbxFileName->setToolTip(QString::fromLatin1(FileNameHint));
        tbxDataType->SetCaption(QString());
        tbxDataType->setToolTip(QString::fromLatin1(DataTypeHint));
        // Both time labels are emptied; they have no hint to restore.
        for (QLabel* item : {tbxStartDateTime, tbxStopDateTime})
            item->clear();
        for (QFrame* separator : separators)
            separator->setVisible(false);
    }
    tbxStatusPosition->setText(ToQ(positionText));
    FitStatusPosition();
    // Asks for a repaint after the labels and separators change.
    StatusBar->update();
}

void TMainForm::FitStatusPosition()
{
    VMapRenderer* renderer = mapView->GetRenderer();
    VMapProjectionAbstract* projection = renderer != nullptr ? renderer->GetProjection() : nullptr;
    // Without a renderer or projection, the label's minimum width stays as it was.
    if (projection == nullptr)
        return;
    // The widest position: two-digit latitudes and three-digit longitudes (the digits are equally
    // wide), with the widest hemisphere letters.
    const QFontMetrics metrics = tbxStatusPosition->fontMetrics();
    // The current text is part of the maximum, so the label never becomes too narrow for what it
    // already shows.
    int widest = metrics.horizontalAdvance(tbxStatusPosition->text());
    for (const double latitude : {-89.5, 89.5})
        for (const double longitude : {-179.5, 179.5})
            widest = std::max(widest, metrics.horizontalAdvance(ToQ(projection->FormatPosition(
                                          VGeoPoint(longitude, latitude), renderer->PositionDecimals))));
    const QMargins margins = tbxStatusPosition->contentsMargins();
    const int width = widest + margins.left() + margins.right() + 2 * tbxStatusPosition->margin();
    // The minimum width is set only when it changes, which avoids a needless relayout on each
    // mouse move.
    if (tbxStatusPosition->minimumWidth() != width)
        tbxStatusPosition->setMinimumWidth(width);
}

// --- Filled by the parts that follow the window ---

// The Locations dialog, over the application's catalogue and crawler.
void TMainForm::ShowLocationSettings()
{
    // Modal: exec returns only after the dialog has closed.
    TLocationSettingsForm form(this, ViewModel.Db, ViewModel.Crawler);
    form.exec();
}

void TMainForm::mnuMapSettingsClick()
{
    // The map view shows its own settings dialog.
    mapView->ShowMapSettings();
}

void TMainForm::tbMapViewShow()
{
    // Called each time the Map tab becomes current.
    mapView->Activate();
}

} // namespace Ostrolux

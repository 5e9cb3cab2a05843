#pragma once

// The main window of Ostrolux: the filter panel at the left, the List and Map pages with the status
// area under them, the menu bar with the logo at its right end. It owns the main view model and
// shows what that model raises: the rows of the last query in the results list (each cell computed
// when it shows), the result counts, the busy state (the filter controls disabled, a message after
// 1.5 s) and the status text. From the list the user drags files out, shows one in the file manager
// and opens a selection in Quorvane.
//
// The window is laid out in code; every control is a member with its objectName set to the member's
// name, so tests and the other parts of the window find it. FormCreate runs at the end of the
// constructor, FormShow once after the first show, FormCloseQuery and FormClose on closing,
// FormDestroy at the start of the destructor. UI thread only; the application context must exist.
//
// Closing the window ends the program: the close query asks while a scan runs (no question after a
// termination signal, TerminationSignals.h); an accepted close cancels the scan and saves the
// settings, showing a failure to save them (and logging it; after a termination signal it is only
// logged).

#include "app/FilterModel.h"
#include "app/MainFormMapHost.h"
#include "app/MainFormViewModel.h"
#include "app/ResultsText.h"
#include "app/ScopedSubscription.h"
#include "mapview/MapView.h"
#include "toolkit/application/Application.h"

#include <QMainWindow>
#include <QTableView>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolButton;

namespace Ostrolux
{

class TCategoryPanel;
class TCategoryPanelGroup;
class TDateTimePicker;
class TEllipsisLabel;
class TListFilesModel;
class VWindowMessageListener;

// The results list: a table view that hands the start of a drag to the window, so the files leave
// through the program's file drag.
class TListFilesView : public QTableView
{
    Q_OBJECT

public:
    using QTableView::QTableView;
    std::function<void()> OnStartDrag;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
};

class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int InitialClientWidth = 1080;
    static constexpr int InitialClientHeight = 787;
    static constexpr int MinimumClientWidth = 857;
    static constexpr int MinimumClientHeight = 722;
    static constexpr int FontPointSize = 8;
    // The busy message shows this long after a query starts, and stays this long after it ends.
    static constexpr int MessagePanelOpenDelayMs = 1500;
    static constexpr int MessagePanelCloseDelayMs = 1000;
    // Ctrl+A in the list selects at most this many rows, from the first.
    static constexpr int MaxSelectAllRows = 2000;
    // The update kind "none" (PendingUpdateType).
    static constexpr int32_t NoPendingUpdate = 9;

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The application's exception handler while the main window exists: shows the exception with the
    // standard error box, then ends the program with exit code 1.
    static void AppException(std::exception_ptr exception);

    // --- View-model event handlers ---
    void OnFilterPropertyChanged(FilterProperty property);
    void OnDataFilesChanged(VDataFilesChanged change);
    void OnBusyChanged();
    void OnStatusTextChanged();
    void OnNumberOfRecordsChanged();

    // --- Commands ---
    // The Locations dialog, modal; also asked for by the start-up prompt.
    virtual void ShowLocationSettings();
    // One column per calibration setting of the view model's FilterCalibrations, after the fixed ones.
    void AddCalibrationColumns();
    // Starts the updater: silently at start-up, visibly from the Help menu and the offer.
    void CheckForUpdates(bool silent);
    // The updater's messages (UpdateCheck.cpp): a report of an update kind, a request to check again.
    void WndProc(uint32_t message, uint64_t wParam, int64_t lParam);
    // The CSV export of the listed rows, or of the selected ones only.
    void ExportResults(bool selectedOnly);

    // --- Results list ---
    // The text of a cell of the list; a null text for a row the view model no longer holds.
    QString listFilesData(int row, int column) const;
    // The selected rows in list order.
    std::vector<int> GetSelectedRows() const;
    // The full paths (folder and name, as the list shows them) of the selected rows in list order.
    std::vector<std::wstring> GetSelectedFilePaths() const;
    // Called by the map as the mouse moves: rowIndex >= 0 shows that row's file, -1 empties and hides
    // the file fields, -2 changes the position text alone.
    void UpdateMapStatus(const std::wstring& positionText, int rowIndex);

    // --- The window's parts (objectName = member name) ---
    TMainFormViewModel ViewModel;

    QMenuBar* tbarMenu = nullptr;
    QMenu* mnuLocation = nullptr;
    QAction* mnuManageLocations = nullptr;
    QAction* mnuRescan = nullptr;
    QMenu* mnuSettings = nullptr;
    QAction* mnuMapSettings = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuContents = nullptr;
    QAction* mnuCheckForUpdates = nullptr;
    QAction* mnuAbout = nullptr;

    QWidget* tbarLogo = nullptr;
    QToolButton* tbxUpdateAvailable = nullptr;
    QLabel* tbxBetaMessage = nullptr;
    QFrame* pnlLogo = nullptr;
    QLabel* imgLogo = nullptr;

    QAction* actUpdatesAvailable = nullptr;
    QAction* actManageLocations = nullptr;
    QAction* actScanAll = nullptr;

    QSplitter* SplitterMainForm = nullptr;
    QFrame* pnlFilters = nullptr;
    QFrame* pnlView = nullptr;
    QFrame* pnlDataView = nullptr;
    QTabWidget* pgctrlView = nullptr;
    QWidget* tbListView = nullptr;
    QWidget* tbMapView = nullptr;
    QLabel* pnlMainFormMessage = nullptr;
    QFrame* pnlRecordsRequest = nullptr;
    QFrame* pnlSystemStatus = nullptr;
    QLabel* lblShowingNoOfRecords = nullptr;
    QLabel* lblSystemStatus = nullptr;
    QFrame* pnlExport = nullptr;
    QPushButton* btnExportResults = nullptr;

    QLabel* lblNoData = nullptr;
    TListFilesView* listFiles = nullptr;
    TListFilesModel* listFilesModel = nullptr;
    QMenu* mnuListFilesPopup = nullptr;
    QAction* mnuShowInExplorer = nullptr;
    QAction* mnuOpenInQuorvane = nullptr;
    QAction* mnuExportSelectedResults = nullptr;
    QAction* mnuExportAllResults = nullptr;

    // The map frame, filling the Map page above its status bar.
    TVMapView* mapView = nullptr;
    QFrame* statusBarPanel = nullptr;
    QStatusBar* StatusBar = nullptr;
    // The fields of the status bar: the position as wide as its widest text, the times as their
    // text; a long file name is cut in the middle and a long data type at its end, each whole in its
    // tooltip.
    QLabel* tbxStatusPosition = nullptr;
    QFrame* SpTBXSeparatorFileType = nullptr;
    TEllipsisLabel* tbxFileName = nullptr;
    QFrame* SpTBXSeparatorFileName = nullptr;
    TEllipsisLabel* tbxDataType = nullptr;
    QFrame* SpTBXSeparatorStartDTime = nullptr;
    QLabel* tbxStartDateTime = nullptr;
    QFrame* SpTBXSeparatorStopDTime = nullptr;
    QLabel* tbxStopDateTime = nullptr;

    QTimer* tmrMessagePanelOpenTimer = nullptr;
    QTimer* tmrMessagePanelCloseTimer = nullptr;

    // The filter controls that a running query disables, in the order OnBusyChanged goes through them.
    QPushButton* btnReset = nullptr;
    QPushButton* btnRefresh = nullptr;
    QComboBox* cboNumberOfRecords = nullptr;
    QComboBox* cboColumnName = nullptr;
    QRadioButton* radioSortAscending = nullptr;
    QRadioButton* radioSortDescending = nullptr;
    QLineEdit* txtMinLatitude = nullptr;
    QLineEdit* txtMaxLatitude = nullptr;
    QLineEdit* txtMinLongitude = nullptr;
    QLineEdit* txtMaxLongitude = nullptr;
    QCheckBox* cboUseMapExtents = nullptr;
    TDateTimePicker* dtpStartDate = nullptr;
    TDateTimePicker* dtpStartTime = nullptr;
    TDateTimePicker* dtpEndDate = nullptr;
    TDateTimePicker* dtpEndTime = nullptr;
    QListWidget* chklDataTypes = nullptr;
    QPushButton* btnAddKeyword = nullptr;
    QPushButton* btnDeleteKeyword = nullptr;
    QListWidget* lstKeywords = nullptr;
    QCheckBox* chkShowUnavailableLocations = nullptr;
    QPushButton* btnCalSelect = nullptr;
    QListWidget* lstCalibration = nullptr;
    QLineEdit* txtMaxPingCount = nullptr;
    QLineEdit* txtMinPingCount = nullptr;
    // All 24, in that order.
    std::vector<QWidget*> FilterControls() const;
    // The one of them that holds the window's focus (itself or a part of it), or null.
    QWidget* FocusedFilterControl() const;

    // The filter panel's containers (FilterPanel.cpp).
    QFrame* pnlSearch = nullptr;
    QGroupBox* grpSort = nullptr;
    QFrame* pnlCategories = nullptr;
    TCategoryPanelGroup* cpgFilters = nullptr;
    TCategoryPanel* ctgryGeographicalPosotion = nullptr;
    TCategoryPanel* ctgryDateTime = nullptr;
    TCategoryPanel* ctgryDataFileFormats = nullptr;
    TCategoryPanel* ctgryCalibration = nullptr;
    TCategoryPanel* ctgryDataSize = nullptr;
    TCategoryPanel* ctgryKeywords = nullptr;
    TCategoryPanel* ctgryAvailableFiles = nullptr;

    // --- Filter panel (FilterPanel.cpp) ---
    // The index of the item of cboNumberOfRecords for the count, inserted in count order when none
    // holds it.
    int FindRecordCountItem(int64_t count);
    // The ids of the ticked data types.
    std::set<uint32_t> GetCheckedDataTypeIds() const;
    // The keywords of lstKeywords, in list order.
    std::vector<std::wstring> GetKeywordList() const;
    // The keyword dialog with the initial text; the dialog's keyword after OK, else the initial text.
    virtual std::wstring AskKeyword(const std::wstring& initialText);
    // The calibration filter dialog, modal; with the values found so far while a scan runs.
    virtual void ShowCalibrationFilter();

    VScopedSubscription FilterChangedSubscription;
    VScopedSubscription DataFilesChangedSubscription;
    VScopedSubscription BusyChangedSubscription;
    VScopedSubscription StatusTextChangedSubscription;
    VScopedSubscription NumberOfRecordsChangedSubscription;
    // The update kind the updater reported (NoPendingUpdate until then).
    int32_t PendingUpdateType = NoPendingUpdate;
    // Hears the updater's broadcasts from the first show on (UpdateCheck.cpp); null without a
    // synchronisation context.
    std::unique_ptr<VWindowMessageListener> UpdateMessages;
    // Set while the filter controls are written from the filter, so their handlers do not write back.
    bool UpdatingControls = false;
    // The map view's window: the view model's rows, the filter and the status bar.
    std::unique_ptr<VMainFormMapHost> MapHost;

public slots:
    void actManageLocationsExecute();
    void actScanAllExecute();
    void actUpdatesAvailableUpdate();
    void actUpdatesAvailableExecute();
    void mnuMapSettingsClick();
    void mnuContentsClick();
    void mnuCheckForUpdatesClick();
    void mnuAboutClick();
    void tbMapViewShow();
    void tmrMessagePanelOpenTimerTimer();
    void tmrMessagePanelCloseTimerTimer();
    void listFilesContextPopup();
    void mnuListFilesPopupPopup();
    void listFilesDragOver();
    void listFilesColumnClick(int column);
    void mnuShowInExplorerClick();
    void mnuOpenInQuorvaneClick();
    void mnuExportSelectedResultsClick();
    void mnuExportAllResultsClick();
    void btnExportResultsClick();

    // The filter panel's handlers (FilterPanel.cpp).
    void btnResetClick();
    void btnRefreshClick();
    void cboNumberOfRecordsChange();
    void cboColumnNameChange();
    void radioSortAscendingClick();
    void radioSortDescendingClick();
    void txtMinLatitudeExit();
    void txtMinLatitudeKeyPress();
    void txtMaxLatitudeExit();
    void txtMaxLatitudeKeyPress();
    void txtMinLongitudeExit();
    void txtMinLongitudeKeyPress();
    void txtMaxLongitudeExit();
    void txtMaxLongitudeKeyPress();
    void cboUseMapExtentsClick();
    void dtpStartDateChange();
    void dtpStartTimeChange();
    void dtpEndDateChange();
    void dtpEndTimeChange();
    void chklDataTypesClickCheck();
    void chklDataTypesExit();
    void chkShowUnavailableLocationsClick();
    void chkShowUnavailableLocationsExit();
    void btnCalSelectClick();
    void lstCalibrationDblClick();
    void txtMinPingCountExit();
    void txtMinPingCountKeyPress();
    void txtMaxPingCountExit();
    void txtMaxPingCountKeyPress();
    void btnAddKeywordClick();
    void lstKeywordsDblClick();
    void btnDeleteKeywordClick();
    void lstKeywordsClick();
    void ctgryGeographicalPosotionExpand();
    void ctgryDateTimeExpand();
    void ctgryDataFileFormatsExpand();
    void ctgryKeywordsExpand();
    void cpgFiltersResize();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateMenus();
    void CreateLogo();
    void CreateFilterPanel();
    void CreateViewPanel();
    void CreateListPage();
    void CreateMapPage();
    void CreateStatusArea();
    void CreateListPopup();
    void CreateTimers();

    void FormCreate();
    void FormShow();
    void FormCloseQuery(bool& canClose);
    void FormClose();
    void FormDestroy();

    // The filter panel (FilterPanel.cpp): the sort-column and number-of-records boxes, the category
    // panels, and the handlers' common steps.
    void InitSortColumns();
    void InitNumberOfRecords();
    void LayoutCategoryPanels();
    void ConnectFilterPanel();
    void SelectNumberOfRecords();
    void StoreGeographicBound(QLineEdit* edit, double limit,
                              void (VFilterModel::*setter)(const std::optional<double>&),
                              const std::optional<double>& current);
    void StorePingCount(QLineEdit* edit, void (VFilterModel::*setter)(const std::optional<uint32_t>&),
                        const std::optional<uint32_t>& current);
    void StorePickerPair(TDateTimePicker* changed, TDateTimePicker* date, TDateTimePicker* time, bool start);

    void CentreMessagePanel();
    // Keeps the position field as wide as the widest position text at the map's present precision.
    void FitStatusPosition();
    // Starts hearing the updater's messages (UpdateCheck.cpp).
    void StartUpdateMessages();
    // Ctrl+A in the list: selects rows 1 to MaxSelectAllRows, leaving the others as they are.
    void SelectFirstRows();

    bool WasShown = false;
    // Puts back the exception handler that was installed before the window.
    VApplicationExceptionHandlerScope ExceptionHandler;
};

} // namespace Ostrolux

#pragma once

// The state behind the main window: the filter, the rows of the last catalogue query, the number
// of records to fetch, the status-bar text, the text of an empty list, and the lists of data types
// and calibration settings that the filter panel and the list columns offer. It raises events when
// these change, runs the slow catalogue calls on the "Normal pool" through three workers, and
// follows the crawler's scans and the catalogue's status.
//
// Everything here runs on the UI thread and takes no lock. A background request posts its outcome
// back to the UI thread (the synchronisation context); a newer request of the same kind, and the
// destructor, cancel it so that a stale outcome never arrives. The destructor waits until no
// request of the view model runs.
//
// The fields are public for reading by the main window, its panels and the map; they are written
// here only (the filter through its setters).

#include "app/FilterModel.h"
#include "app/ScopedSubscription.h"
#include "catalogue/OstroluxDb.h"
#include "crawler/DatafileCrawler.h"
#include "foundation/threads/Event.h"
#include "foundation/threads/ThreadPool.h"

#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Ostrolux
{

class TMainForm;

// The payload of DataFilesChangedEvent.
enum class VDataFilesChanged : int32_t
{
    Cleared = 0, // the rows were removed
    Updated = 1, // a new set of rows is in place
};

// Texts of an empty result list, by the result's EmptyReason.
inline constexpr wchar_t NoLocationsText[] = L"No files to display, please add one or more locations.";
inline constexpr wchar_t WaitingForScanText[] =
    L"No files to display, please wait while Ostrolux searches your locations. You can update results "
    L"displayed here during a scan using the Refresh button.";
inline constexpr wchar_t NoSupportedFilesText[] = L"No supported files were found under scanned locations.";
inline constexpr wchar_t NoMatchingFilesText[] = L"No matching files found. This can occur if your search "
                                                 L"filter selections are too restrictive or not valid.";

// Frees the rows on a thread of the "Normal pool" (nothing for none): freeing a hundred thousand rows
// with their tracks takes longer than anything else the UI thread does with a result.
void FreeRowsOffUiThread(std::vector<VDBDataFile> rows);

class TMainFormViewModel
{
public:
    // NumberOfRecords for every record.
    static constexpr int64_t AllRecords = std::numeric_limits<int64_t>::max();

    // Shares the catalogue and the crawler of the application context; throws when there is no
    // context (GetApplicationContext). Touches neither.
    TMainFormViewModel();
    // With this catalogue and crawler (the crawler may be null). Touches neither.
    TMainFormViewModel(std::shared_ptr<IOstroluxDb> db, std::shared_ptr<VDatafileCrawler> crawler);
    // Cancels every request and waits until none runs; no outcome is delivered afterwards.
    ~TMainFormViewModel();
    TMainFormViewModel(const TMainFormViewModel&) = delete;
    TMainFormViewModel& operator=(const TMainFormViewModel&) = delete;

    // Reads the data types and calibration settings (synchronously; a DbError reaches the caller),
    // subscribes to the crawler, the catalogue and the filter, and raises BusyChangedEvent. From
    // then on every filter change starts a fresh query. A second call does not double the
    // subscriptions. Always true.
    bool Initialize(TMainForm* mainForm);

    // --- The file query ---
    // Starts a query for the current filter; the previous query of the view model, if any, is
    // dropped without a busy change. Sets the busy state.
    void RequestDataFiles();
    // Nothing before Initialize; otherwise CancelDataFilesRequest, then RequestDataFiles.
    void Refresh();
    // While a query runs: cancels it without waiting, clears the busy state and raises
    // BusyChangedEvent.
    void CancelDataFilesRequest();
    // The catalogue query for the filter and NumberOfRecords.
    VDataFileQuery BuildDataFileQuery() const;
    // Cancels the query, clears the rows (DataFilesChangedEvent with Cleared) and resets the filter,
    // which starts a fresh query once initialised.
    void ResetFilter();
    // One line per calibration setting of FilterCalibrations: "Frequency (kHz): 38.0, 120.0 (WB)",
    // or "Transmitted power (W):  No filters selected" when none of its values is selected.
    std::vector<std::wstring> GetCalibrationSelectionTexts() const;

    // Stores the value and, once initialised, starts a fresh query; then raises
    // NumberOfRecordsChangedEvent. Nothing for the value already held.
    void SetNumberOfRecords(int64_t numberOfRecords);
    // Stores the text and raises StatusTextChangedEvent; nothing for the text already held.
    void SetStatusText(const std::wstring& text);

    // --- Status and calibration values ---
    // Counts the catalogued files in the background and shows "Total number of files in catalog: N"
    // (while no scan runs).
    void RequestSystemStatusUpdate();
    // Deletes the calibration values no file refers to, in the background, then
    // UpdateCalibrationSelection.
    void RequestCalValuesUpdate();
    // Rebuilds the filter's calibration selection from the catalogue's values (synchronously),
    // keeping each value's Selected flag by CalValueID; new values start unselected. Raises
    // Calibration on the filter only when the list changed. A DbError reaches the caller.
    void UpdateCalibrationSelection();
    // The catalogue holds a location (synchronously; a DbError reaches the caller).
    bool HasLocations();

    // --- Scans and closing ---
    // Asks first while a scan runs (No keeps it); then scans every location. A failure to read the
    // locations is logged and shown, and no scan starts.
    void ScanAll();
    void StopScan();
    // True unless a scan runs and the user does not confirm closing.
    bool CanClose();
    // The main window closes for good: the crawler's notifications are dropped from now on, so that
    // nothing of the scan shows after the window, and a running scan is cancelled (the files whose
    // turn ended before stay stored); returns once it has ended.
    void StopScanForClose();

    // --- Opening files in Quorvane (QuorvaneLaunch.cpp) ---
    // Opens the files (three sequences of equal length: folder, name, megabytes) in Quorvane: asks
    // before leaving out the files that pass the command line's length limit and before opening more
    // than 1000 MB, then starts the program found by FindQuorvaneExecutable (nothing is said when
    // there is none). Message boxes belong to MainForm; nothing starts without it.
    void OpenFilesInQuorvane(const std::vector<std::wstring>& folders, const std::vector<std::wstring>& names,
                             const std::vector<double>& sizesMB);
    // Opens the listed files whose stored track has a point inside the box (bounds clamped to the
    // globe); says so when there is none.
    void OpenMapTracksInQuorvane(double minLatitude, double maxLatitude, double minLongitude,
                                 double maxLongitude);

    // The crawler's and the catalogue's notifications (subscribed by Initialize).
    void OnScanStatus(const VScanStatusNotification& notification);
    void OnDbStatusChanged(const VDbStatusChangedNotification& notification);

    bool IsInitialized = false;
    // StopScanForClose was called.
    bool IsClosing = false;
    // A query is outstanding: the busy state.
    bool IsQueryRunning = false;
    bool IsStatusRequestRunning = false;
    bool IsCalValuesRequestRunning = false;
    VFilterModel Filter;
    VScopedSubscription FilterSubscription;
    // The rows of the last result, in the catalogue's order, each row's calibration values in
    // ascending order of value.
    std::vector<VDBDataFile> DataFiles;
    // Files that match the filter, regardless of the limit.
    int64_t TotalCount = 0;
    // Of the last result: 0 rows exist, 1 no location, 2 no data file catalogued, 3 none matches.
    uint32_t EmptyReason = 0;
    std::wstring EmptyListText;
    int64_t NumberOfRecords = 1000;
    std::wstring StatusText;
    std::vector<VDBDataType> DataTypes;
    // The calibration settings but the start and end frequencies, in catalogue order.
    std::vector<VDBCalibration> FilterCalibrations;
    // Raised when a query starts, ends or is cancelled, and at the end of Initialize; read
    // IsQueryRunning.
    VEventHandler<> BusyChangedEvent;
    VEventHandler<VDataFilesChanged> DataFilesChangedEvent;
    VEventHandler<> NumberOfRecordsChangedEvent;
    VEventHandler<> StatusTextChangedEvent;
    std::shared_ptr<IOstroluxDb> Db;
    std::shared_ptr<VDatafileCrawler> Crawler;
    VScopedSubscription ScanStatusSubscription;
    VScopedSubscription DbStatusSubscription;
    TMainForm* MainForm = nullptr;
    // Destroyed first (members go in reverse order): each waits for its requests.
    VFormWorker QueryWorker;
    VFormWorker StatusWorker;
    VFormWorker CalValuesWorker;

private:
    bool IsScanning() const;
    // Puts the rows in place of DataFiles; the old rows are freed off the UI thread.
    void ReplaceDataFiles(std::vector<VDBDataFile> rows);
    // Takes the result's rows.
    void OnDataFilesReceived(VDataFileQueryResult& result);
    void OnDataFilesFailed(const std::exception_ptr& failure);
    void RefreshCalibrationsAfterScan();
    void ShowScanComplete(const VScanStatusNotification& notification);
};

} // namespace Ostrolux

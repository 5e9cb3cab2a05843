/*
 * Implements the main window's view model. Filter changes, scan notifications and catalogue status
 * changes start background requests on three workers, each guarded by its own running flag. Each
 * request's outcome returns as a handler that updates the public fields and raises the matching
 * event. Query results carry a deleter that frees unused rows off the UI thread, and rows that are
 * replaced are freed the same way. Refresh does nothing until Initialize has succeeded, and scan
 * notifications are ignored once closing has begun.
 */
#include "app/MainFormViewModel.h"

#include "app/ApplicationContext.h"
#include "catalogue/Records.h"
#include "foundation/system/Log.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Format.h"
#include "foundation/text/NumberText.h"
#include "foundation/text/Strings.h"
#include "toolkit/dialogs/MessageBox.h"
#include "toolkit/dialogs/MessageBoxFlags.h"
#include "toolkit/label/MarkupText.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace Ostrolux
{

namespace
{

// The message of a failure: a standard exception's text (UTF-8), else "Unkown exception.".
std::wstring FailureText(const std::exception_ptr& failure)
{
    try
    {
        std::rethrow_exception(failure);
    }
    catch (const std::exception& e)
    {
        // The exception text is taken as UTF-8 and widened, so non-ASCII messages survive into the
        // log and the message box.
        return Utf8ToWide(e.what());
    }
    catch (...)
    {
        return L"Unkown exception.";
    }
}

// A failed catalogue call on the UI thread: logged at Error and shown, and the program goes on.
void ReportFailure(const std::wstring& text, const std::exception_ptr& failure)
{
    // Logging is skipped when no log is current, but the message box is still shown.
    if (VLog* log = CurrentLog)
        log->WriteError(text, failure);
    ShowErrorMessage(text + L"\nException details: " + FailureText(failure));
}

// Ascending by value; NaNs go last, so the order stays strict for any stored value.
bool IsLowerValue(const VCalValue& a, const VCalValue& b)
{
    // A NaN is never lower than anything, and any number is lower than a NaN. For example, {3,
    // NaN, 1} sorts to {1, 3, NaN}, and two NaNs compare as equivalent.
    if (std::isnan(a.Value))
        return false;
    return std::isnan(b.Value) || a.Value < b.Value;
}

// The worker pattern: drops the kind's running request (without waiting), then submits the new one.
template <typename TOperation>
void StartRequest(VFormWorker& worker, bool& running, TOperation operation,
                  typename VFormWorker::VWorkerTask<TOperation>::VSuccessHandler onSuccess,
                  typename VFormWorker::VWorkerTask<TOperation>::VErrorHandler onError)
{
    // The flag, not the worker, tells whether there is anything to cancel. It is set again at
    // once, so the busy state never drops between the two requests.
    if (running)
    {
        worker.Cancel(false);
        running = false;
    }
    running = true;
    worker.Submit(std::move(operation), std::move(onSuccess), std::move(onError));
}

} // namespace

// Delegates to the two-argument constructor, sharing the context's catalogue and crawler.
TMainFormViewModel::TMainFormViewModel()
    : TMainFormViewModel(GetApplicationContext().Db, GetApplicationContext().Crawler)
{
}

TMainFormViewModel::TMainFormViewModel(std::shared_ptr<IOstroluxDb> db,
                                       std::shared_ptr<VDatafileCrawler> crawler)
    : Db(std::move(db)), Crawler(std::move(crawler))
{
}

TMainFormViewModel::~TMainFormViewModel() = default;

// If GetDataTypes or GetCalibrationsWithoutStartEndFrequency throws, nothing is subscribed and
// IsInitialized stays false. Refresh then remains a no-op.
bool TMainFormViewModel::Initialize(TMainForm* mainForm)
{
    MainForm = mainForm;
    DataTypes = Db->GetDataTypes();
    FilterCalibrations = Db->GetCalibrationsWithoutStartEndFrequency();
    // Without a crawler, no scan notifications arrive, and IsScanning, ScanAll and StopScan do
    // nothing.
    if (Crawler)
        ScanStatusSubscription = Crawler->ScanStatusEvent().Subscribe(
            [this](const VScanStatusNotification& notification) { OnScanStatus(notification); });
    DbStatusSubscription = Db->StatusChangedEvent().Subscribe(
        [this](const VDbStatusChangedNotification& notification) { OnDbStatusChanged(notification); });
    // From here on, every filter property change runs Refresh, so a burst of changes cancels and
    // restarts the query each time.
    FilterSubscription = Filter.PropertyChangedEvent.Subscribe([this](const FilterProperty&) { Refresh(); });
    // Initialize starts no query itself; the first one comes from a filter change,
    // SetNumberOfRecords, Refresh or a catalogue status change.
    IsInitialized = true;
    BusyChangedEvent.Raise();
    return true;
}

// --- The file query ---

void TMainFormViewModel::RequestDataFiles()
{
    // The result travels to the UI thread behind a pointer, so that its rows can be moved into place
    // there; their calibration values are sorted here, on the worker. A result that arrives after a
    // newer request is dropped unused on the UI thread: its rows are freed off it.
    StartRequest(
        QueryWorker, IsQueryRunning,
        [db = Db, query = BuildDataFileQuery()]
        {
            // The custom deleter runs wherever the last reference drops. After OnDataFilesReceived
            // has moved Rows out, the vector is empty and FreeRowsOffUiThread returns at once; for
            // a dropped result it hands the full rows to the pool.
            const std::shared_ptr<VDataFileQueryResult> result(
                new VDataFileQueryResult(db->QueryDataFiles(query)),
                [](VDataFileQueryResult* dropped)
                {
                    FreeRowsOffUiThread(std::move(dropped->Rows));
                    delete dropped;
                });
            for (VDBDataFile& row : result->Rows)
                std::sort(row.Calibrations.begin(), row.Calibrations.end(), IsLowerValue);
            return result;
        },
        [this](const std::shared_ptr<VDataFileQueryResult>& result) { OnDataFilesReceived(*result); },
        [this](const std::exception_ptr& failure) { OnDataFilesFailed(failure); });
    // StartRequest has already set IsQueryRunning, so listeners see the busy state.
    BusyChangedEvent.Raise();
}

void TMainFormViewModel::Refresh()
{
    if (!IsInitialized)
        return;
    // When a query runs, this raises one BusyChangedEvent for the cancel, and RequestDataFiles
    // raises a second for the new query.
    CancelDataFilesRequest();
    RequestDataFiles();
}

void TMainFormViewModel::CancelDataFilesRequest()
{
    if (!IsQueryRunning)
        return;
    QueryWorker.Cancel(false);
    IsQueryRunning = false;
    BusyChangedEvent.Raise();
}

VDataFileQuery TMainFormViewModel::BuildDataFileQuery() const
{
    VDataFileQuery query;
    // Results always start at the first record; only Limit bounds the count.
    query.Offset = 0;
    query.SortColumn = Filter.SortColumn;
    query.SortDescending = Filter.SortDescending;
    if (!Filter.ShowUnavailableFiles)
        query.Filters.push_back(DataFileFilters::LocationAvailability{true});
    // Each range filter is added when either bound tests true, and both bounds are passed as they
    // stand, so a one-sided range is possible.
    if (Filter.MinLatitude || Filter.MaxLatitude)
        query.Filters.push_back(DataFileFilters::LatitudeRange{Filter.MinLatitude, Filter.MaxLatitude});
    if (Filter.MinLongitude || Filter.MaxLongitude)
        query.Filters.push_back(DataFileFilters::LongitudeRange{Filter.MinLongitude, Filter.MaxLongitude});
    if (Filter.StartTime.IsValid() || Filter.EndTime.IsValid())
        query.Filters.push_back(DataFileFilters::TimeRange{Filter.StartTime, Filter.EndTime});
    if (!Filter.DataTypeIds.empty()) // a set: ascending already
        query.Filters.push_back(DataFileFilters::DataTypes{
            std::vector<int64_t>(Filter.DataTypeIds.begin(), Filter.DataTypeIds.end())});
    if (!Filter.Keywords.empty())
        query.Filters.push_back(DataFileFilters::Keywords{Filter.Keywords});
    if (!Filter.CalibrationSelection.empty())
        query.Filters.push_back(DataFileFilters::CalibrationSelection{Filter.CalibrationSelection});
    if (Filter.MinPingCount || Filter.MaxPingCount)
        query.Filters.push_back(DataFileFilters::PingCountRange{Filter.MinPingCount, Filter.MaxPingCount});
    // With AllRecords, the limit is the largest int64_t.
    query.Limit = NumberOfRecords;
    return query;
}

void FreeRowsOffUiThread(std::vector<VDBDataFile> rows)
{
    if (rows.empty())
        return;
    struct VDiscard : VTaskBase
    {
        std::vector<VDBDataFile> Rows;
        // The rows are freed when the task runs on the pool thread, because assigning an empty
        // vector releases them there.
        void operator()() { Rows = std::vector<VDBDataFile>(); }
    };
    VThreadPool* pool = GetNormalThreadPool();
    // Each discard gets a fresh group id and a default-constructed token.
    pool->Submit(VDiscard{{pool->NewGroupId(), VCancellationToken()}, std::move(rows)});
}

void TMainFormViewModel::ReplaceDataFiles(std::vector<VDBDataFile> rows)
{
    // After the swap, the parameter holds the old rows, which go to the pool instead of being
    // destroyed here.
    std::swap(DataFiles, rows);
    FreeRowsOffUiThread(std::move(rows));
}

void TMainFormViewModel::OnDataFilesReceived(VDataFileQueryResult& result)
{
    ReplaceDataFiles(std::move(result.Rows));
    TotalCount = result.TotalCount;
    EmptyReason = result.EmptyReason;
    // Reason 2 depends on whether a scan runs at delivery time. An unknown reason leaves the
    // previous EmptyListText in place.
    switch (EmptyReason)
    {
    case 0:
        EmptyListText.clear();
        break;
    case 1:
        EmptyListText = NoLocationsText;
        break;
    case 2:
        EmptyListText = IsScanning() ? WaitingForScanText : NoSupportedFilesText;
        break;
    case 3:
        EmptyListText = NoMatchingFilesText;
        break;
    default:
        break;
    }
    // The flag is cleared before any handler runs, so that a handler may start the next query.
    IsQueryRunning = false;
    DataFilesChangedEvent.Raise(VDataFilesChanged::Updated);
    BusyChangedEvent.Raise();
}

// No message box is shown; the failure reaches only the log.
void TMainFormViewModel::OnDataFilesFailed(const std::exception_ptr& failure)
{
    // Whatever failed, the rows stay and the busy state ends.
    IsQueryRunning = false;
    BusyChangedEvent.Raise();
    if (VLog* log = CurrentLog)
        log->Write(LogLevel::Error, L"Datafiles query failed: " + FailureText(failure));
}

void TMainFormViewModel::ResetFilter()
{
    // The query is cancelled before the rows are cleared, so a pending result cannot refill the
    // list after the Cleared event.
    CancelDataFilesRequest();
    ReplaceDataFiles({});
    TotalCount = 0;
    DataFilesChangedEvent.Raise(VDataFilesChanged::Cleared);
    // Reset comes last; through the filter subscription it starts the fresh query after the list
    // has been cleared.
    Filter.Reset();
}

std::vector<std::wstring> TMainFormViewModel::GetCalibrationSelectionTexts() const
{
    std::vector<std::wstring> lines;
    lines.reserve(FilterCalibrations.size());
    for (const VDBCalibration& calibration : FilterCalibrations)
        lines.push_back(calibration.CalName + L" (" +
                        GetCalSettingUnit(static_cast<uint32_t>(calibration.CalID)) + L"): ");
    for (const VCalValueSelection& entry : Filter.CalibrationSelection)
    {
        if (!entry.Selected)
            continue;
        // An entry joins the first line whose text contains its CalName.
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const std::wstring& text)
                                       { return text.find(entry.CalName) != std::wstring::npos; });
        if (line == lines.end())
            continue; // the start and end frequencies have no line
        std::wstring value = entry.Value ? FormatDouble(*entry.Value, 15, 15, 1) : std::wstring(L"None");
        if (entry.FreqDataType == 1)
            value += L" (WB)";
        *line += value + L", ";
    }
    for (std::wstring& line : lines)
    {
        const size_t colon = line.find(L": ");
        // For example, "Frequency (kHz): 38.0, 120.0 (WB), " has text after the colon, so it is
        // trimmed to "Frequency (kHz): 38.0, 120.0 (WB)". A bare "Power (W): " gets " No filters
        // selected" appended, which leaves two spaces.
        if (colon != std::wstring::npos && colon + 2 < line.size())
        {
            line = TrimRight(line);
            if (!line.empty() && line.back() == L',')
                line.pop_back();
        }
        else
            line += L" No filters selected";
    }
    return lines;
}

void TMainFormViewModel::SetNumberOfRecords(int64_t numberOfRecords)
{
    if (numberOfRecords == NumberOfRecords)
        return;
    // Refresh runs before the event, so listeners already see the new query as busy.
    NumberOfRecords = numberOfRecords;
    Refresh();
    NumberOfRecordsChangedEvent.Raise();
}

void TMainFormViewModel::SetStatusText(const std::wstring& text)
{
    if (text == StatusText)
        return;
    StatusText = text;
    StatusTextChangedEvent.Raise();
}

// --- Status and calibration values ---

void TMainFormViewModel::RequestSystemStatusUpdate()
{
    StartRequest(
        StatusWorker, IsStatusRequestRunning, [db = Db] { return db->CountDataFiles(); },
        [this](const int64_t& count)
        {
            // The flag is cleared first, so a handler of the status event may start another
            // request.
            IsStatusRequestRunning = false;
            // During a scan its progress text stays.
            if (!IsScanning())
                SetStatusText(
                    Format(L"Total number of files in catalog: %lld", static_cast<long long>(count)));
        },
        [this](const std::exception_ptr& failure)
        {
            IsStatusRequestRunning = false;
            // On failure the status bar is emptied, unless a scan's progress text is showing.
            if (!IsScanning())
                SetStatusText(std::wstring());
            if (VLog* log = CurrentLog)
                log->WriteError(L"Failed to fetch number of files", failure);
        });
}

void TMainFormViewModel::RequestCalValuesUpdate()
{
    StartRequest(
        CalValuesWorker, IsCalValuesRequestRunning,
        // Its statistics step stops when the request is dropped or the view model closes.
        [db = Db](const VCancellationToken& cancel) { return db->DeleteUnusedCalValues(cancel); },
        [this](const bool&)
        {
            IsCalValuesRequestRunning = false;
            UpdateCalibrationSelection();
        },
        [this](const std::exception_ptr& failure)
        {
            IsCalValuesRequestRunning = false;
            if (VLog* log = CurrentLog)
                log->WriteError(L"Failed to update calibration values.", failure);
        });
}

void TMainFormViewModel::UpdateCalibrationSelection()
{
    // The Selected flag of the first entry of each CalValueID.
    std::unordered_map<int64_t, bool> selected;
    // emplace keeps the first flag for a duplicated CalValueID.
    for (const VCalValueSelection& entry : Filter.CalibrationSelection)
        selected.emplace(entry.CalValueID, entry.Selected);

    const std::vector<VDBCalValue> values = Db->GetCalValues();
    std::vector<VCalValueSelection> selection;
    selection.reserve(values.size());
    for (const VDBCalValue& value : values)
    {
        VCalValueSelection entry;
        // Only the VDBCalValue part of the entry is overwritten; Selected is set next.
        static_cast<VDBCalValue&>(entry) = value;
        const auto it = selected.find(value.CalValueID);
        // For example, if ID 7 was selected and the catalogue now has IDs 7 and 9, then 7 stays
        // selected and 9 starts unselected. IDs missing from the catalogue drop out.
        entry.Selected = it != selected.end() && it->second;
        selection.push_back(std::move(entry));
    }
    Filter.SetCalibrationSelection(selection);
}

bool TMainFormViewModel::HasLocations()
{
    // The whole location list is read just to test for emptiness.
    return !Db->GetLocations().empty();
}

// --- Scans and closing ---

bool TMainFormViewModel::IsScanning() const
{
    return Crawler && Crawler->IsScanning();
}

void TMainFormViewModel::ScanAll()
{
    if (!Crawler)
        return;
    // The confirmation is asked only while a scan runs; answering anything but Yes leaves the
    // current scan alone.
    if (Crawler->IsScanning() &&
        ShowTextMessage(
            L"Please note that starting a scan will cancel the current scan. \nAre you sure you want "
            L"to proceed with a new scan of all locations?",
            MB_YESNO, std::wstring()) != IDYES)
        return;
    try
    {
        Crawler->ScanAllLocations();
    }
    catch (...)
    {
        // Every exception from ScanAllLocations is reported with this text.
        ReportFailure(L"The locations could not be read from the catalogue, so no scan was started.",
                      std::current_exception());
    }
}

void TMainFormViewModel::StopScan()
{
    if (Crawler)
        Crawler->CancelScan();
}

bool TMainFormViewModel::CanClose()
{
    // With no crawler, IsScanning is false, so closing is always allowed.
    if (!IsScanning())
        return true;
    return ShowTextMessage(L"Closing Ostrolux will cancel the current scan. \nAre you sure you want to close "
                           L"Ostrolux?",
                           MB_YESNO, std::wstring()) == IDYES;
}

void TMainFormViewModel::StopScanForClose()
{
    // The flag is set before the cancel, so notifications raised by the cancellation are already
    // dropped.
    IsClosing = true;
    StopScan();
}

void TMainFormViewModel::OnScanStatus(const VScanStatusNotification& notification)
{
    if (IsClosing)
        return;
    // While the catalogue has locations but no data file, the list fills as soon as files are read.
    if (!IsQueryRunning && EmptyReason == 2 &&
        (notification.State != VScanStatusNotification::Progress || notification.FilesRead > 0) &&
        IsInitialized)
        RequestDataFiles();

    switch (notification.State)
    {
    case VScanStatusNotification::Started:
    case VScanStatusNotification::Progress:
        SetStatusText(Format(L"Data file scanning in progress: Scanned %d Read %d", notification.FilesScanned,
                             notification.FilesRead));
        break;
    // A cancelled scan only updates the file count; the list is not refreshed.
    case VScanStatusNotification::Cancelled:
        RequestSystemStatusUpdate();
        break;
    case VScanStatusNotification::Finished:
        RequestSystemStatusUpdate();
        // This order runs the count in the background, replaces the query, rebuilds the
        // calibrations synchronously, and only then shows the message box.
        Refresh();
        RefreshCalibrationsAfterScan();
        ShowScanComplete(notification);
        break;
    case VScanStatusNotification::Failed:
        // The status keeps saying so until the next scan; the files stored so far are listed.
        SetStatusText(Format(L"Data file scanning failed: Scanned %d Read %d", notification.FilesScanned,
                             notification.FilesRead));
        Refresh();
        RefreshCalibrationsAfterScan();
        ShowErrorMessage(notification.Message);
        break;
    default:
        break;
    }
}

void TMainFormViewModel::RefreshCalibrationsAfterScan()
{
    // Unlike a direct UpdateCalibrationSelection call, a failure here is logged and shown rather
    // than thrown out of the notification handler.
    try
    {
        UpdateCalibrationSelection();
    }
    catch (...)
    {
        ReportFailure(L"The calibration values could not be read from the catalogue after the scan.",
                      std::current_exception());
    }
}

void TMainFormViewModel::ShowScanComplete(const VScanStatusNotification& notification)
{
    // The lambda passes count != 1 to Pluralize, so counts of 0 and 2 ask for the plural form and
    // 1 does not.
    const auto word = [](int32_t count) { return Pluralize(count != 1, L"file"); };
    VMarkupText text(L"[heading]Scan complete[/heading][br/]");
    text += VMarkupText::FromList(std::vector<std::wstring>{
        Format(L"%d %s scanned", notification.FilesScanned, word(notification.FilesScanned)),
        Format(L"%d %s read", notification.FilesRead, word(notification.FilesRead)),
        Format(L"%d %s added or updated", notification.FilesAdded, word(notification.FilesAdded))});
    text += VMarkupText(L"Use the filters and Refresh Results button to display these files.");
    // Per MB_SETFOREGROUND, the completion box is brought to the foreground.
    ShowMarkupMessage(text, MB_ICONINFORMATION | MB_SETFOREGROUND, L"Ostrolux - Scan complete");
}

void TMainFormViewModel::OnDbStatusChanged(const VDbStatusChangedNotification& notification)
{
    // Every other status is ignored.
    if (notification.Status != 1)
        return;
    // The two background requests run on their own workers, and Refresh replaces any running
    // query.
    RequestSystemStatusUpdate();
    RequestCalValuesUpdate();
    Refresh();
}

} // namespace Ostrolux

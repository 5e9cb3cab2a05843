/*
 * Runs the Locations dialog's catalogue work on one background worker and keeps the list and the
 * three busy flags that the dialog shows. Each operation sets its own busy flag and submits a body
 * that ends by reading the list under a new number. Its success handler, SetLocations, takes that
 * list only if the number is newer than the shown one, and clears every flag. Failure handlers log
 * the failure, show a message box and clear their own flag. Scans go to the crawler directly after
 * an optional question, and the crawler's status notifications either raise LocationsChangedEvent
 * or start a new load.
 */
#include "app/LocationSettingsViewModel.h"

#include "foundation/system/Log.h"
#include "toolkit/dialogs/MessageBox.h"
#include "toolkit/dialogs/MessageBoxFlags.h"

#include <utility>

namespace Ostrolux
{

namespace
{

const wchar_t RemoveQuestion[] =
    L"Are you sure you want to remove the selected locations\nand all their files from the catalog?";
// Put in front of RemoveQuestion only while the crawler is scanning.
const wchar_t RemoveCancelsScanNote[] =
    L"Please note that removing a location will cancel the current scan. \n";
const wchar_t ScanSelectedQuestion[] =
    L"Please note that starting a scan will cancel the current scan. \nAre you sure you want to proceed "
    L"with a new scan of the selected locations?";
const wchar_t ScanAllQuestion[] = L"Please note that starting a scan will cancel the current scan. \nAre you "
                                  L"sure you want to proceed with a new scan of all locations?";
const wchar_t ScanAllFailedText[] =
    L"The locations could not be read from the catalogue, so no scan was started.";

// Reads the list under the next number of reads.
VLocationList ReadLocations(IOstroluxDb& db, std::atomic<uint64_t>& reads)
{
    VLocationList list;
    // The pre-increment on the shared atomic gives each read its own rising number, even when two
    // reads run on pool threads at once. It is taken before GetLocations, so a read that starts
    // later gets the larger number.
    list.Read = ++reads;
    list.Locations = db.GetLocations();
    return list;
}

// Writes the text and the failure's details to the log, when there is one.
void LogFailure(const std::wstring& text, const std::exception_ptr& failure)
{
    // When there is no current log, the failure is only shown to the user, not written.
    if (VLog* log = CurrentLog)
        log->WriteError(text, failure);
}

} // namespace

VLocationSettingsViewModel::VLocationSettingsViewModel(std::shared_ptr<IOstroluxDb> db,
                                                       std::shared_ptr<VDatafileCrawler> crawler)
    : Db(std::move(db)), Crawler(std::move(crawler))
{
    // The subscription lives as long as the view model, and each notification goes to
    // OnScanStatus.
    ScanStatusSubscription = Crawler->ScanStatusEvent().Subscribe(
        [this](const VScanStatusNotification& notification) { OnScanStatus(notification); });
}

VLocationSettingsViewModel::~VLocationSettingsViewModel() = default;

void VLocationSettingsViewModel::SetFlag(bool& flag, bool value)
{
    // Setting a flag to the value it already has raises nothing, so repeated calls cause no extra
    // redraws.
    if (flag == value)
        return;
    flag = value;
    BusyChangedEvent.Raise();
}

void VLocationSettingsViewModel::SetLoading(bool value)
{
    SetFlag(Loading, value);
}

void VLocationSettingsViewModel::SetAdding(bool value)
{
    SetFlag(Adding, value);
}

void VLocationSettingsViewModel::SetRemoving(bool value)
{
    SetFlag(Removing, value);
}

void VLocationSettingsViewModel::SetLocations(const VLocationList& list)
{
    // Example: a load numbered 3 that finishes after a remove numbered 4 finds ShownRead at 4, so
    // its list is dropped. The busy flags are still cleared.
    const bool newer = list.Read > ShownRead;
    if (newer)
    {
        Locations = list.Locations;
        ShownRead = list.Read;
    }
    if (IsBusy())
    {
        // All three flags are cleared at once and a single BusyChangedEvent is raised, instead of
        // one event per flag.
        Loading = Adding = Removing = false;
        BusyChangedEvent.Raise();
    }
    // Raised only after the flags are cleared, so the dialog's RefreshLocationList finds the view
    // model idle and rebuilds the list.
    if (newer)
        LocationsChangedEvent.Raise();
}

bool VLocationSettingsViewModel::IsLocationBeingScanned(const VDBLocation& location) const
{
    return Crawler->IsLocationBeingScanned(location);
}

bool VLocationSettingsViewModel::IsLocationScanFailed(const VDBLocation& location) const
{
    return Crawler->IsLocationScanFailed(location);
}

void VLocationSettingsViewModel::OnScanStatus(const VScanStatusNotification& notification)
{
    switch (notification.State)
    {
    case VScanStatusNotification::Started:
        // No catalogue read is needed here: the rebuild asks the crawler, location by location,
        // whether it is being scanned.
        LocationsChangedEvent.Raise();
        break;
    case VScanStatusNotification::Cancelled:
    case VScanStatusNotification::Finished:
    case VScanStatusNotification::Failed:
        // Reads the list again so the new last-scan times and failure marks show.
        LoadLocations();
        break;
    default:
        break;
    }
}

void VLocationSettingsViewModel::LoadLocations()
{
    SetLoading(true);
    // The body captures copies of the shared pointers, not this, so it touches only the catalogue
    // and the read counter.
    Worker.Submit([db = Db, reads = Reads] { return ReadLocations(*db, *reads); },
                  [this](const VLocationList& list) { SetLocations(list); },
                  [this](const std::exception_ptr& failure)
                  {
                      LogFailure(L"Failed to load locations from database", failure);
                      ShowErrorMessage(L"Failed to load locations.");
                      // The busy display stays up while the box shows.
                      SetLoading(false);
                  });
}

void VLocationSettingsViewModel::AddLocations(std::vector<std::wstring> paths)
{
    // While any operation runs, the call is ignored and no paths are added.
    if (IsBusy())
        return;
    std::vector<std::wstring> accepted;
    accepted.reserve(paths.size());
    for (std::wstring& path : paths)
    {
        if (path.empty())
            continue;
        // A path without a trailing slash gets one: "/data" becomes "/data/", while "/data/" stays
        // as it is.
        if (path.back() != L'/')
            path += L'/';
        accepted.push_back(std::move(path));
    }
    SetAdding(true);
    Worker.Submit(
        [db = Db, reads = Reads, accepted = std::move(accepted)]
        {
            VAddLocationsResult result;
            for (const std::wstring& path : accepted)
            {
                VDBLocation location;
                location.Path = path;
                location.IsAvailable = true;
                const VAddLocationResult added = db->AddLocation(location);
                // A result without a LocationID counts as a refusal, listed as the path, a colon
                // and the catalogue's message.
                if (!added.LocationID)
                    result.Rejections.push_back(path + L": " + added.ErrorMessage);
            }
            // The list is read back even when every folder was refused or none was given.
            result.List = ReadLocations(*db, *reads);
            return result;
        },
        [this](const VAddLocationsResult& result)
        {
            // The refusals show while the busy display still reads "Adding location...".
            ShowErrorList(result.Rejections, MaxListedRejections);
            SetLocations(result.List);
            SetAdding(false);
        },
        [this](const std::exception_ptr& failure)
        {
            LogFailure(L"Failed to save locations to database", failure);
            // Unlike a failed load, a failed add clears its flag before the box shows.
            SetAdding(false);
            ShowErrorMessage(L"Failed to save locations to database.");
        });
}

void VLocationSettingsViewModel::RemoveLocations(const std::vector<VDBLocation>& locations)
{
    // An empty selection asks nothing and starts nothing.
    if (locations.empty())
        return;
    std::wstring question = RemoveQuestion;
    if (Crawler->IsScanning())
        question = RemoveCancelsScanNote + question;
    // Any answer but Yes leaves everything as it is.
    if (ShowTextMessage(question, MB_YESNO, std::wstring()) != IDYES)
        return;

    SetRemoving(true);
    std::vector<int64_t> ids;
    // Locations without an ID are left out of the delete.
    for (const VDBLocation& location : locations)
        if (location.LocationID)
            ids.push_back(*location.LocationID);
    Worker.Submit(
        [db = Db, reads = Reads, crawler = Crawler, ids = std::move(ids)]
        {
            // Whatever the scan covers, it stops here (on this pool thread) and does not restart.
            crawler->CancelScan();
            db->DeleteLocations(ids);
            return ReadLocations(*db, *reads);
        },
        [this](const VLocationList& remaining) { SetLocations(remaining); },
        [this](const std::exception_ptr& failure)
        {
            LogFailure(L"Failed to remove selected locations", failure);
            SetRemoving(false);
            ShowErrorMessage(L"Failed to remove selected locations.");
        });
}

bool VLocationSettingsViewModel::ConfirmNewScan(const wchar_t* question)
{
    // Without a running scan, no question is asked and the answer is true.
    return !Crawler->IsScanning() || ShowTextMessage(question, MB_YESNO, std::wstring()) == IDYES;
}

void VLocationSettingsViewModel::ScanLocations(const std::vector<VDBLocation>& locations)
{
    if (ConfirmNewScan(ScanSelectedQuestion))
        Crawler->ScanLocations(locations);
}

void VLocationSettingsViewModel::ScanAllLocations()
{
    if (!ConfirmNewScan(ScanAllQuestion))
        return;
    // The crawler reads the locations here, on the UI thread: a catalogue failure must not end the
    // program.
    try
    {
        Crawler->ScanAllLocations();
    }
    catch (...)
    {
        LogFailure(ScanAllFailedText, std::current_exception());
        ShowErrorMessage(ScanAllFailedText);
    }
}

bool VLocationSettingsViewModel::CanClose()
{
    // Only the catalogue writes of adding and removing block closing; a load alone does not.
    if (Adding || Removing)
    {
        ShowTextMessage(L"Can't close location settings while saving changes.", MB_OK, std::wstring());
        return false;
    }
    // An outstanding load is dropped (or waited for) and delivers nothing.
    Worker.Cancel(true);
    // While a scan runs, closing is allowed without offering to scan the locations that were never
    // scanned.
    if (Crawler->IsScanning())
        return true;

    std::vector<VDBLocation> neverScanned;
    // A location without LastScannedOn has never been scanned.
    for (const VDBLocation& location : Locations)
        if (!location.LastScannedOn)
            neverScanned.push_back(location);
    if (!neverScanned.empty() &&
        ShowTextMessage(L"One or more locations have not been scanned, would you like to scan them now?",
                        MB_YESNO, std::wstring()) == IDYES)
        Crawler->ScanLocations(neverScanned);
    return true;
}

} // namespace Ostrolux

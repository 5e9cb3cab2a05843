#pragma once

// The state behind the Locations dialog: the registered locations as last read from the catalogue,
// three busy flags (loading, adding, removing) and the dialog's catalogue work, which runs on the
// "Normal pool" through one worker and posts its outcome back to the UI thread. It starts scans
// through the crawler and follows the crawler's status notifications: a scan's start raises
// LocationsChangedEvent (the dialog marks the locations being scanned), its end, failure or
// cancellation reads the list again (the dialog marks the locations of a failed scan).
//
// Every member is called on the UI thread; only the bodies of the background operations run on
// pool threads, and they touch the catalogue, the crawler's CancelScan and their own copies only.
// The destructor cancels the worker and waits for it, so no outcome arrives afterwards.

#include "app/ScopedSubscription.h"
#include "catalogue/OstroluxDb.h"
#include "crawler/DatafileCrawler.h"
#include "foundation/threads/Event.h"
#include "foundation/threads/ThreadPool.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ostrolux
{

// The list of locations as one background read found it. Reads are numbered in the order they
// begin: a read that begins later sees every change committed before it began.
struct VLocationList
{
    uint64_t Read = 0;
    std::vector<VDBLocation> Locations;
};

// The background result of an add: the list read back and one text per refused folder.
struct VAddLocationsResult
{
    VLocationList List;
    std::vector<std::wstring> Rejections;
};

class VLocationSettingsViewModel
{
public:
    // How many refused folders one error box lists by name.
    static constexpr int32_t MaxListedRejections = 10;

    // Subscribes to the crawler's status event; touches nothing else.
    VLocationSettingsViewModel(std::shared_ptr<IOstroluxDb> db, std::shared_ptr<VDatafileCrawler> crawler);
    // Cancels the worker and waits until none of its operations runs, then unsubscribes.
    ~VLocationSettingsViewModel();
    VLocationSettingsViewModel(const VLocationSettingsViewModel&) = delete;
    VLocationSettingsViewModel& operator=(const VLocationSettingsViewModel&) = delete;

    // Reads the list in the background. A failure is logged and shown; the busy state stays until
    // its box is closed.
    void LoadLocations();
    // Nothing while busy. Otherwise adds every non-empty path (with a trailing '/') as a location in
    // the background, one after the other, and reads the list back; the folders the catalogue
    // refuses are listed in one error box. An empty list still reads the list back.
    void AddLocations(std::vector<std::wstring> paths);
    // Asks first (also that a running scan stops); on Yes stops any scan, deletes the locations and
    // their data-file records and reads the list back, in the background.
    void RemoveLocations(const std::vector<VDBLocation>& locations);
    // Asks first while a scan runs (No keeps it); then scans these locations.
    void ScanLocations(const std::vector<VDBLocation>& locations);
    // As ScanLocations, for every location in the catalogue. A failure to read them is logged and
    // shown, and no scan starts.
    void ScanAllLocations();
    // False (with a message) while adding or removing. Otherwise drops an outstanding load and, when
    // no scan runs, offers once to scan the locations never scanned; then true.
    bool CanClose();

    const std::vector<VDBLocation>& GetLocationList() const { return Locations; }
    bool IsLoading() const { return Loading; }
    bool IsAdding() const { return Adding; }
    bool IsRemoving() const { return Removing; }
    bool IsBusy() const { return Loading || Adding || Removing; }
    bool IsLocationBeingScanned(const VDBLocation& location) const;
    // The last scan of the location stopped because the catalogue could not be written.
    bool IsLocationScanFailed(const VDBLocation& location) const;

    // The crawler's notifications (subscribed by the constructor).
    void OnScanStatus(const VScanStatusNotification& notification);

    // Raised when the list was replaced and when a scan starts.
    VEventHandler<> LocationsChangedEvent;
    // Raised when one of the busy flags changes.
    VEventHandler<> BusyChangedEvent;

private:
    void SetLoading(bool value);
    void SetAdding(bool value);
    void SetRemoving(bool value);
    void SetFlag(bool& flag, bool value);
    // The success handler of every operation: replaces the list unless a list read later is already
    // shown (operations may end in another order than they read), and clears every busy flag.
    void SetLocations(const VLocationList& list);
    // Asks the question with Yes and No when a scan runs; true when there is none or on Yes.
    bool ConfirmNewScan(const wchar_t* question);

    std::shared_ptr<IOstroluxDb> Db;
    std::shared_ptr<VDatafileCrawler> Crawler;
    VScopedSubscription ScanStatusSubscription;
    // Numbers the background reads of the list (shared with the operations).
    std::shared_ptr<std::atomic<uint64_t>> Reads = std::make_shared<std::atomic<uint64_t>>(0);

public:
    // The one task group of the three operations (tests wait for it). Destroyed after the list and
    // the flags, before the subscription: it waits for its operations.
    VFormWorker Worker;

private:
    std::vector<VDBLocation> Locations;
    uint64_t ShownRead = 0; // the number of the read that Locations holds
    bool Loading = false;
    bool Adding = false;
    bool Removing = false;
};

} // namespace Ostrolux

#pragma once

// The crawler: starts and stops scans of the registered locations, tells whether a scan runs and
// which locations it covers, publishes the scan's progress as VScanStatusNotification events on the
// UI thread, and gives the start-up code the lists of supported data types and calibration settings.
//
// A scan runs on its own "Crawler thread" (VCrawlerBackgroundThread), which hands every location to
// the crawler's one-thread "Crawler pool" as a VScanLocationTask (crawler/ScanLocationTask.h); the
// files that task reads ahead are opened and hashed on the crawler's "Crawler open pool". Status
// notifications reach the UI thread through the synchronisation context (TVclSynchronizationContext).
// Every operation of VDatafileCrawler is called on the UI thread, but CancelScan, which may also run
// on a pool thread (the Locations dialog stops a scan there before it removes locations): it holds
// the crawler's lock while it waits for the scan thread, so a query made meanwhile waits too.

#include "catalogue/OstroluxDb.h"
#include "foundation/threads/CancellationToken.h"
#include "foundation/threads/Event.h"
#include "foundation/threads/Lock.h"
#include "foundation/threads/Thread.h"
#include "readers/ReaderRegistry.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Ostrolux
{

class VThreadPool;

// What a scan tells, in this order: Started; Progress after its files (passed on at most every 200 ms,
// VThresholdedStatusNotification); last, one of Cancelled, Finished or Failed, with the scan's final
// counts (what a cancelled scan counts: crawler/ScanLocationTask.h). A refused scan tells Failed only.
// When the last one is raised, the crawler no longer says it is scanning.
struct VScanStatusNotification
{
    enum : int32_t
    {
        Started = 0,
        Progress = 1,
        Cancelled = 2,
        Finished = 3,
        // The scan stopped because the catalogue could not be written (a full disk); Message says
        // why. The files stored before stay.
        Failed = 4,
    };

    VScanStatusNotification(int32_t state = Started, int32_t scanned = 0, int32_t read = 0, int32_t added = 0,
                            std::wstring message = std::wstring())
        : State(state), FilesScanned(scanned), FilesRead(read), FilesAdded(added), Message(std::move(message))
    {
    }

    int32_t State;
    // Files seen so far: every directory entry that is a regular file.
    int32_t FilesScanned;
    // Data files recognised so far: unchanged, equal by fingerprint, or read and stored.
    int32_t FilesRead;
    // Data files added to or updated in the catalogue so far.
    int32_t FilesAdded;
    // Failed only: the text shown to the user.
    std::wstring Message;

    friend bool operator==(const VScanStatusNotification&, const VScanStatusNotification&) = default;
};

using VScanStatusCallback = std::function<void(const VScanStatusNotification&)>;

// A clock in 100-ns units since 1970-01-01 UTC. The default reads the system clock; tests give their own.
using VScanClock = std::function<int64_t()>;
int64_t SystemClockNow();

using VScanStatusEvent = VEventHandler<VScanStatusNotification>;

// The status callback of a scan: passes progress notifications at most once every 200 ms (the first
// always), every other state always, and posts each passed notification to the UI thread, where the
// status event is raised. Each copy throttles on its own (a copy gets a fresh lock and keeps the time
// of the last progress notification passed). The event is held weakly: a notification that arrives on
// the UI thread after the crawler is gone is dropped.
class VThresholdedStatusNotification
{
public:
    // 200 ms in clock units.
    static constexpr int64_t ProgressInterval = 2'000'000;

    VThresholdedStatusNotification(std::weak_ptr<VScanStatusEvent> event, VScanClock clock);
    void operator()(const VScanStatusNotification& notification);

private:
    VLockable Lock;
    std::weak_ptr<VScanStatusEvent> Event;
    VScanClock Clock;
    int64_t LastProgressTime = 0;
    bool ProgressPassed = false;
};

// How a scan stopped early: set by the first location task whose catalogue write failed for a full
// disk; the tasks after it do not start. Shared by the tasks of one scan.
class VScanFailure
{
public:
    void Set(const std::wstring& message);
    bool IsSet() const { return Failed.load(); }
    std::wstring GetMessage();

private:
    VLockable Lock;
    std::atomic<bool> Failed{false};
    std::wstring Message;
};

// The thread of one scan.
class VCrawlerBackgroundThread : public VThread
{
public:
    // Copies its arguments; call Start() to run the scan. The location tasks run on pool, and open
    // the files they read ahead on openPool; both must outlive the thread.
    VCrawlerBackgroundThread(std::vector<VDBLocation> locations, std::shared_ptr<IOstroluxDb> catalogue,
                             std::shared_ptr<const VEchoDataFileReader> registry, VThreadPool* pool,
                             VThreadPool* openPool, VScanStatusCallback callback, VScanClock clock);
    ~VCrawlerBackgroundThread() override;

    // Cancels the scan (every location task and reader sees it), or the statistics step after it,
    // and asks the thread to end.
    void Cancel();
    // The scan has told its last state (Cancelled, Finished or Failed) or Run has returned. The
    // statistics step that follows is no part of the scan. Once this is true, the last state has been
    // passed to the callback.
    bool HasEnded() const;
    // The scan ended in the Failed state.
    bool HasFailed() { return Failure.IsSet() && HasEnded(); }
    const std::vector<VDBLocation>& GetLocations() const { return Locations; }

protected:
    void Run() override;

private:
    void Send(int32_t state, int32_t added, const std::wstring& message = std::wstring());
    // Marks the scan ended, then tells its last state: whoever receives it finds the scan over.
    void End(int32_t state, const std::wstring& message = std::wstring());

    std::vector<VDBLocation> Locations;
    std::shared_ptr<IOstroluxDb> Catalogue;
    std::shared_ptr<const VEchoDataFileReader> Registry;
    VThreadPool* Pool;
    VThreadPool* OpenPool;
    VScanStatusCallback Callback;
    VScanClock Clock;
    VCancellationTokenSource TokenSource;
    VSynchronizedCounter Scanned{0};
    VSynchronizedCounter Read{0};
    VSynchronizedCounter Added{0};
    VScanFailure Failure;
    int32_t GroupId;
    // Held while the scan marks itself ended and tells its last state, so that whoever finds it
    // ended finds that state told.
    mutable VLockable EndLock;
    std::atomic<bool> Ended{false};
};

// A new scan id: a random version-4 UUID as 36 lower-case characters (8-4-4-4-12).
std::wstring MakeScanId();

class VDatafileCrawler
{
public:
    // With the standard reader registry and the system clock.
    explicit VDatafileCrawler(std::shared_ptr<IOstroluxDb> db);
    // With the given registry and clock (an empty clock is the system clock).
    VDatafileCrawler(std::shared_ptr<IOstroluxDb> db, std::shared_ptr<const VEchoDataFileReader> registry,
                     VScanClock clock = {});
    // Stops a running scan as CancelScan does.
    ~VDatafileCrawler();
    VDatafileCrawler(const VDatafileCrawler&) = delete;
    VDatafileCrawler& operator=(const VDatafileCrawler&) = delete;

    // {code, GetDataFileTypeName(code)} for every reader, in registry order.
    std::vector<VDBDataType> GetSupportedDataTypes() const;
    // {id, GetCalSettingName(id)} for the settings 1 to 5.
    static std::vector<VDBCalibration> GetCalibrationSettings();

    // A scan runs: it has not yet told its last state. The statistics step that the scan thread
    // runs after it is no scan, and a cancel, a new scan or the crawler's end interrupt it.
    bool IsScanning();
    // Scans every stored location, available or not; a DbError of the location list passes to the
    // caller and no scan starts.
    void ScanAllLocations();
    // Cancels and waits for a running scan, then starts a scan of these locations. While scans are
    // refused (RefuseScans) no scan starts: a Failed notification with the reason is raised at once.
    void ScanLocations(const std::vector<VDBLocation>& locations);
    // Refuses every later scan with this reason (a catalogue that opened for reading only, as its disk
    // is full); an empty reason allows scans again.
    void RefuseScans(const std::wstring& reason);
    // Cancels a running scan and waits until it has ended; nothing without a scan. The statistics
    // step after a scan is interrupted (the statistics stay as they were until a later scan gathers
    // them), not waited for.
    void CancelScan();
    IEvent<VScanStatusNotification>& ScanStatusEvent();
    // A running scan covers a location with the same LocationID (two empty ids count as equal).
    bool IsLocationBeingScanned(const VDBLocation& location);
    // The last scan ended in the Failed state and covered a location with the same LocationID; false
    // again once another scan starts.
    bool IsLocationScanFailed(const VDBLocation& location);

    class VImpl;

private:
    std::unique_ptr<VImpl> Impl;
};

} // namespace Ostrolux

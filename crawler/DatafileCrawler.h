#pragma once

// The crawler: starts and stops scans of the registered locations, tells whether a scan runs and
// which locations it covers, publishes the scan's progress as VScanStatusNotification events on the
// UI thread, and gives the start-up code the lists of supported data types and calibration settings.
//
// A scan runs on its own "Crawler thread" (VCrawlerBackgroundThread), which hands every location to
// the crawler's one-thread "Crawler pool" as a VScanLocationTask (crawler/ScanLocationTask.h). Status
// notifications reach the UI thread through the synchronisation context (TVclSynchronizationContext).
// Every operation of VDatafileCrawler is called on the UI thread, but CancelScan, which may also run
// on a pool thread (the Locations dialog stops a scan there before it removes locations): it holds
// the crawler's lock while it waits for the scan thread, so a query made meanwhile waits too.

#include "catalogue/OstroluxDb.h"
#include "foundation/CancellationToken.h"
#include "foundation/Event.h"
#include "foundation/Lock.h"
#include "foundation/Thread.h"
#include "readers/ReaderRegistry.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ostrolux
{

class VThreadPool;

struct VScanStatusNotification
{
    enum : int32_t
    {
        Started = 0,
        Progress = 1,
        Cancelled = 2,
        Finished = 3,
    };

    int32_t State = Started;
    // Files seen so far: every directory entry that is a regular file.
    int32_t FilesScanned = 0;
    // Data files recognised so far: unchanged, equal by fingerprint, or read and stored.
    int32_t FilesRead = 0;
    // Data files added to or updated in the catalogue so far.
    int32_t FilesAdded = 0;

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

// The thread of one scan.
class VCrawlerBackgroundThread : public VThread
{
public:
    // Copies its arguments; call Start() to run the scan.
    VCrawlerBackgroundThread(std::vector<VDBLocation> locations, std::shared_ptr<IOstroluxDb> catalogue,
                             std::shared_ptr<const VEchoDataFileReader> registry, VThreadPool* pool,
                             VScanStatusCallback callback, VScanClock clock);
    ~VCrawlerBackgroundThread() override;

    // Cancels the scan (every location task and reader sees it) and asks the thread to end.
    void Cancel();
    // Run has returned (or the thread never ran it).
    bool IsFinished() const { return Finished.load(); }
    const std::vector<VDBLocation>& GetLocations() const { return Locations; }

protected:
    void Run() override;

private:
    void Send(int32_t state, int32_t added);

    std::vector<VDBLocation> Locations;
    std::shared_ptr<IOstroluxDb> Catalogue;
    std::shared_ptr<const VEchoDataFileReader> Registry;
    VThreadPool* Pool;
    VScanStatusCallback Callback;
    VScanClock Clock;
    VCancellationTokenSource TokenSource;
    VSynchronizedCounter Scanned{0};
    VSynchronizedCounter Read{0};
    VSynchronizedCounter Added{0};
    int32_t GroupId;
    std::atomic<bool> Finished{false};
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

    // A scan thread exists and has not finished.
    bool IsScanning();
    // Scans every stored location, available or not; a DbError of the location list passes to the
    // caller and no scan starts.
    void ScanAllLocations();
    // Cancels and waits for a running scan, then starts a scan of these locations.
    void ScanLocations(const std::vector<VDBLocation>& locations);
    // Cancels a running scan and waits until it has ended; nothing without a scan.
    void CancelScan();
    IEvent<VScanStatusNotification>& ScanStatusEvent();
    // A running scan covers a location with the same LocationID (two empty ids count as equal).
    bool IsLocationBeingScanned(const VDBLocation& location);

    class VImpl;

private:
    std::unique_ptr<VImpl> Impl;
};

} // namespace Ostrolux

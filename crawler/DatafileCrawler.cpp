/*
 * Runs scans for the crawler. VDatafileCrawler's VImpl holds at most one VCrawlerBackgroundThread,
 * and starting a scan first cancels and waits for the previous one under the crawler's lock. The
 * thread's Run hands each location to the pool as a VScanLocationTask, waits for that pool group,
 * and then reports the outcome through End. End sets Ended under EndLock before the final state is
 * sent, which keeps IsScanning consistent with the notifications. Progress passes through
 * VThresholdedStatusNotification, which throttles it and posts it to the UI thread, and
 * VScanFailure keeps the first disk-full message that any task reports.
 */
#include "crawler/DatafileCrawler.h"

#include "crawler/ScanLocationTask.h"
#include "foundation/system/Log.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Format.h"
#include "foundation/threads/SynchronizationContext.h"
#include "foundation/threads/ThreadPool.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace Ostrolux
{

int64_t SystemClockNow()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    // Dividing nanoseconds by 100 gives 100-ns units: 1.5 s after the epoch is 1,500,000,000 ns,
    // which becomes 15,000,000.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() / 100;
}

namespace
{

// The list holds a location with the same LocationID (two empty ids count as equal).
bool CoversLocation(const std::vector<VDBLocation>& locations, const VDBLocation& location)
{
    // An empty list never covers anything, so this returns false.
    return std::any_of(locations.begin(), locations.end(),
                       [&](const VDBLocation& entry) { return entry.LocationID == location.LocationID; });
}

VScanClock ClockOrSystem(VScanClock clock)
{
    // An empty std::function is replaced by SystemClockNow, so a caller that passes no clock gets
    // the real time.
    return clock ? std::move(clock) : VScanClock(&SystemClockNow);
}

} // namespace

// --- VThresholdedStatusNotification -------------------------------------------------------------

VThresholdedStatusNotification::VThresholdedStatusNotification(std::weak_ptr<VScanStatusEvent> event,
                                                               VScanClock clock)
    : Event(std::move(event)), Clock(ClockOrSystem(std::move(clock)))
{
}

void VThresholdedStatusNotification::operator()(const VScanStatusNotification& notification)
{
    // Only Progress is throttled; Started and the final states always pass.
    if (notification.State == VScanStatusNotification::Progress)
    {
        VScopedLock guard(Lock);
        const int64_t now = Clock();
        // With the last progress passed at 10,000,000 and now at 12,000,000, the difference equals
        // ProgressInterval, so the notification is dropped; at 12,000,001 it passes.
        // ProgressPassed makes the first one pass even when the clock reads close to zero.
        if (ProgressPassed && now - LastProgressTime <= ProgressInterval)
            return;
        LastProgressTime = now;
        ProgressPassed = true;
    }
    TVclSynchronizationContext* context = nullptr;
    try
    {
        context = TVclSynchronizationContext::GetInstance();
    }
    catch (const std::runtime_error&)
    {
        return; // no UI thread to tell
    }
    // The notification is captured by value, so the caller's object may be gone by the time the UI
    // thread runs the lambda.
    context->Post(
        [event = Event, notification]
        {
            if (const std::shared_ptr<VScanStatusEvent> target = event.lock())
                target->Raise(notification);
        },
        VCancellationToken());
}

// --- VScanFailure ------------------------------------------------------------------------------

void VScanFailure::Set(const std::wstring& message)
{
    VScopedLock guard(Lock);
    // Only the first message is kept, and later calls are ignored. Message is written before
    // Failed is set.
    if (Failed.load())
        return;
    Message = message;
    Failed.store(true);
}

std::wstring VScanFailure::GetMessage()
{
    VScopedLock guard(Lock);
    return Message;
}

// --- VCrawlerBackgroundThread -------------------------------------------------------------------

std::wstring MakeScanId()
{
    boost::uuids::random_generator generator;
    return Utf8ToWide(boost::uuids::to_string(generator()));
}

// GroupId comes from the pool, so pool must not be null. WaitForGroup then waits for this scan's
// tasks only.
VCrawlerBackgroundThread::VCrawlerBackgroundThread(std::vector<VDBLocation> locations,
                                                   std::shared_ptr<IOstroluxDb> catalogue,
                                                   std::shared_ptr<const VEchoDataFileReader> registry,
                                                   VThreadPool* pool, VThreadPool* openPool,
                                                   VScanStatusCallback callback, VScanClock clock)
    : VThread(L"Crawler thread", tpNormal), Locations(std::move(locations)), Catalogue(std::move(catalogue)),
      Registry(std::move(registry)), Pool(pool), OpenPool(openPool), Callback(std::move(callback)),
      Clock(ClockOrSystem(std::move(clock))), GroupId(pool->NewGroupId())
{
}

VCrawlerBackgroundThread::~VCrawlerBackgroundThread()
{
    // The thread is joined before its counters and Failure are destroyed, because the tasks Run
    // queued point at them.
    WaitFor();
}

void VCrawlerBackgroundThread::Cancel()
{
    // The token is cancelled first, so the location tasks, the readers and UpdateStatistics all
    // see it; Terminate then asks the thread itself to end.
    TokenSource.Cancel();
    Terminate();
}

void VCrawlerBackgroundThread::Send(int32_t state, int32_t added, const std::wstring& message)
{
    // Scanned and Read are read at the moment of sending. Added is passed in, and Progress
    // notifications from the tasks carry their own counts.
    if (Callback)
        Callback(VScanStatusNotification{state, Scanned.GetValue(), Read.GetValue(), added, message});
}

void VCrawlerBackgroundThread::End(int32_t state, const std::wstring& message)
{
    // Ended before the state is told, so that its receiver finds the scan over; under the lock, so
    // that nobody finds the scan over before the state is told.
    VScopedLock guard(EndLock);
    Ended.store(true);
    Send(state, Added.GetValue(), message);
}

bool VCrawlerBackgroundThread::HasEnded() const
{
    VScopedLock guard(EndLock);
    return Ended.load();
}

void VCrawlerBackgroundThread::Run()
{
    // A scan that stopped on an exception has ended too.
    struct VEndedMark
    {
        std::atomic<bool>& Ended;
        // On the normal path End has already set Ended. This covers an exception leaving Run,
        // where no final state is sent and EndLock is not taken.
        ~VEndedMark() { Ended.store(true); }
    } endedMark{Ended};

    const int64_t start = Clock();
    const std::wstring scanId = MakeScanId();
    const VCancellationToken token = TokenSource.GetToken();
    Send(VScanStatusNotification::Started, 0);
    try
    {
        for (const VDBLocation& location : Locations)
            Pool->Submit(VScanLocationTask(GroupId, OpenPool, Catalogue, Registry, location, scanId, &Scanned,
                                           &Read, &Added, Callback, token, &Failure));
    }
    catch (...)
    {
        // The queued tasks point at this thread's counters: they must not outlive it.
        TokenSource.Cancel();
        Pool->WaitForGroup(GroupId);
        throw;
    }
    // Once the group is done, no task changes the counters or Failure any more, so the counts
    // below are final.
    Pool->WaitForGroup(GroupId);

    // Clock units are converted to seconds, so 25,000,000 becomes 2.5.
    const double elapsed = static_cast<double>(Clock() - start) / 10'000'000.0;
    // Failure is checked before cancellation, so a scan that both hit a full disk and was
    // cancelled reports Failed.
    if (Failure.IsSet())
    {
        const std::wstring message = Failure.GetMessage();
        if (VLog* log = CurrentLog)
            log->Write(LogLevel::Error, Format(L"Scan stopped after %d files from %d files in %0.3fs: %s",
                                               Read.GetValue(), Scanned.GetValue(), elapsed, message));
        End(VScanStatusNotification::Failed, message + L" The files scanned so far are kept.");
        return; // nothing more can be written
    }
    if (token.IsCancellationRequested())
    {
        if (VLog* log = CurrentLog)
            log->Write(LogLevel::Info,
                       Format(L"Scan was cancelled however still found %d files from %d files in %0.3fs",
                              Read.GetValue(), Scanned.GetValue(), elapsed));
        End(VScanStatusNotification::Cancelled);
    }
    else
    {
        if (VLog* log = CurrentLog)
            log->Write(LogLevel::Info, Format(L"Scan found %d files from %d files in %0.3fs", Read.GetValue(),
                                              Scanned.GetValue(), elapsed));
        End(VScanStatusNotification::Finished);
    }
    // After the scan: a cancel (a new scan, the crawler's end) interrupts it, and a cancelled scan
    // leaves it to the next one.
    Catalogue->UpdateStatistics(token);
}

// --- VDatafileCrawler ---------------------------------------------------------------------------

class VDatafileCrawler::VImpl
{
public:
    VImpl(std::shared_ptr<IOstroluxDb> db, std::shared_ptr<const VEchoDataFileReader> registry,
          VScanClock clock)
        : Catalogue(std::move(db)), Registry(std::move(registry)), Pool(L"Crawler pool", 1, -1, tpNormal),
          StatusEvent(std::make_shared<VScanStatusEvent>()), Clock(ClockOrSystem(std::move(clock)))
    {
    }

    // The scan thread is cancelled and destroyed while the pools it uses still exist.
    ~VImpl() { Cancel(); }

    void Cancel()
    {
        VScopedLock guard(Lock);
        if (Thread)
        {
            Thread->Cancel();
            Thread->WaitFor();
            Thread.reset();
        }
    }

    void Start(const std::vector<VDBLocation>& locations)
    {
        VScopedLock guard(Lock);
        // The old thread is waited for under the lock; its object is destroyed only when Thread is
        // reset or replaced below.
        if (Thread)
        {
            Thread->Cancel();
            Thread->WaitFor();
        }
        if (!Refusal.empty())
        {
            // Dropping the old thread makes IsScanning and IsLocationScanFailed return false for
            // the refused scan.
            Thread.reset();
            // The refusal is raised directly on the calling thread rather than posted, with all
            // counts at zero.
            StatusEvent->Raise(VScanStatusNotification{VScanStatusNotification::Failed, 0, 0, 0, Refusal});
            return;
        }
        if (!OpenPool)
            OpenPool = VScanLocationTask::MakeOpenPool();
        // Each scan gets a fresh throttle, so its first Progress notification always passes.
        VScanStatusCallback callback = VThresholdedStatusNotification(StatusEvent, Clock);
        auto thread = std::make_unique<VCrawlerBackgroundThread>(locations, Catalogue, Registry, &Pool,
                                                                 OpenPool.get(), std::move(callback), Clock);
        thread->Start();
        // Thread is assigned only after Start succeeded; replacing it destroys the previous
        // thread, which has already been waited for.
        Thread = std::move(thread);
    }

    // The caller must hold Lock. A thread that has ended still counts as not running, even while
    // its statistics step goes on.
    bool IsRunning() const { return Thread && !Thread->HasEnded(); }

    VLockable Lock;
    std::shared_ptr<IOstroluxDb> Catalogue;
    std::shared_ptr<const VEchoDataFileReader> Registry;
    // Made at the first scan. Declared before the pool: the location tasks queue openings on it, and
    // an opening may still run after its task ended (see VScanLocationTask::MakeOpenPool); destroyed
    // last, it waits for those.
    std::unique_ptr<VThreadPool> OpenPool;
    // Declared before the thread: the scan thread waits for its tasks in the pool.
    VThreadPool Pool;
    std::unique_ptr<VCrawlerBackgroundThread> Thread;
    std::shared_ptr<VScanStatusEvent> StatusEvent;
    VScanClock Clock;
    std::wstring Refusal;
};

VDatafileCrawler::VDatafileCrawler(std::shared_ptr<IOstroluxDb> db)
    : VDatafileCrawler(std::move(db), std::make_shared<VEchoDataFileReader>())
{
}

VDatafileCrawler::VDatafileCrawler(std::shared_ptr<IOstroluxDb> db,
                                   std::shared_ptr<const VEchoDataFileReader> registry, VScanClock clock)
    : Impl(std::make_unique<VImpl>(std::move(db), std::move(registry), std::move(clock)))
{
}

VDatafileCrawler::~VDatafileCrawler() = default;

std::vector<VDBDataType> VDatafileCrawler::GetSupportedDataTypes() const
{
    std::vector<VDBDataType> types;
    // The result keeps the registry's order.
    for (const uint32_t code : Impl->Registry->GetTypeCodes())
        types.push_back(VDBDataType{code, GetDataFileTypeName(code)});
    return types;
}

std::vector<VDBCalibration> VDatafileCrawler::GetCalibrationSettings()
{
    std::vector<VDBCalibration> settings;
    // The ids are 1 to 5 inclusive, which makes five entries.
    for (int32_t id = 1; id <= 5; ++id)
        settings.emplace_back(id, GetCalSettingName(static_cast<uint32_t>(id)));
    return settings;
}

bool VDatafileCrawler::IsScanning()
{
    VScopedLock guard(Impl->Lock);
    return Impl->IsRunning();
}

void VDatafileCrawler::ScanAllLocations()
{
    ScanLocations(Impl->Catalogue->GetLocations());
}

void VDatafileCrawler::ScanLocations(const std::vector<VDBLocation>& locations)
{
    Impl->Start(locations);
}

void VDatafileCrawler::RefuseScans(const std::wstring& reason)
{
    VScopedLock guard(Impl->Lock);
    Impl->Refusal = reason;
}

void VDatafileCrawler::CancelScan()
{
    Impl->Cancel();
}

IEvent<VScanStatusNotification>& VDatafileCrawler::ScanStatusEvent()
{
    return *Impl->StatusEvent;
}

bool VDatafileCrawler::IsLocationBeingScanned(const VDBLocation& location)
{
    VScopedLock guard(Impl->Lock);
    if (!Impl->IsRunning())
        return false;
    // The thread's own copy of the locations is searched, not the list the caller passed to
    // ScanLocations.
    return CoversLocation(Impl->Thread->GetLocations(), location);
}

bool VDatafileCrawler::IsLocationScanFailed(const VDBLocation& location)
{
    VScopedLock guard(Impl->Lock);
    // The ended thread is kept after a scan, so a failure stays visible until Start replaces the
    // thread or CancelScan resets it.
    if (!Impl->Thread || !Impl->Thread->HasFailed())
        return false;
    return CoversLocation(Impl->Thread->GetLocations(), location);
}

} // namespace Ostrolux

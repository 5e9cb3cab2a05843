#pragma once

// One HTTP or HTTPS GET run as a task on the shared "Background pool" (foundation/threads/ThreadPool.h),
// with short time-outs and a limit on the whole transfer, without progress reports, and with a completion
// that runs on the pool's worker rather than on the UI thread. The web map's tile downloader makes one per
// tile request, waits for its completion, reads the tile from the stream and deletes the object; other code
// stops a request with Cancel.
//
// The completion runs exactly once for every download: after the transfer, after a failure (empty
// stream, the reason in the log, as VAsyncDownload logs it), and after a Cancel, also for a
// download that was dropped while still queued (empty stream; it then runs on the thread that
// cancelled). It runs before the finished event is set and before Cancel or the destructor return,
// and never after the object is gone. It must be quick: it holds one of the pool's two workers.
//
// Every download has a task group of its own, so Cancel waits for nothing but its own task.

#include "foundation/threads/CancellationToken.h"
#include "foundation/threads/Lock.h"
#include "toolkit/application/MemoryStream.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace Platform
{
class VHttpTransfer;
}

namespace Ostrolux
{

class VAsyncDownloadLite
{
public:
    // Receives the object's own result stream, positioned at 0; it stays valid until the object is
    // destroyed.
    using VCompletion = std::function<void(VMemoryStream* stream)>;

    // The connect and stall time-out of every download.
    static constexpr uint32_t DefaultTimeout = 5000;
    // The longest a download may take in all: a tile that trickles in is given up.
    static constexpr uint32_t DefaultTimeLimit = 30000;

    // Queues the download on the Background pool at once; blocks while the pool's queue is full.
    VAsyncDownloadLite(const std::wstring& url, VCompletion completion, bool cacheFlag);
    // Cancels and waits as Cancel does, unless the download has finished. Must not be called from
    // inside the completion.
    virtual ~VAsyncDownloadLite();
    VAsyncDownloadLite(const VAsyncDownloadLite&) = delete;
    VAsyncDownloadLite& operator=(const VAsyncDownloadLite&) = delete;

    // Any thread: aborts the transfer at once, drops the task when it is still queued, and returns
    // when the task can no longer touch the object and the completion has run. Called from inside
    // the completion it returns at once.
    void Cancel();
    // Waits until the task is neither queued nor running.
    void Wait();
    // Waits up to the time for the finished event (set once the completion has run); true when it
    // is set.
    bool WaitForFinished(uint32_t milliseconds);
    // A copy of the result, taken under the lock, positioned as the result stream is.
    std::unique_ptr<VMemoryStream> GetResult();

    // Whether a network is alive (Platform::IsNetworkAlive).
    static bool IsInternetAvailable();
    // Sets the time-out of downloads started afterwards and returns the one before. For tests.
    static uint32_t SetTimeout(uint32_t milliseconds);
    // Sets the time limit of downloads started afterwards and returns the one before. For tests.
    static uint32_t SetTimeLimit(uint32_t milliseconds);

    class VDownloadTask;

private:
    // The end of the task, on the pool worker; body is null after a failure or a cancel. Runs once:
    // later calls return at once.
    void OnTaskFinished(const std::vector<uint8_t>* body);
    bool IsOnTaskThread() const;

    VLockable Lock;
    VConditionVariable FinishedChanged;
    bool Finished = false; // the finished event, under Lock
    int32_t GroupId;
    std::shared_ptr<Platform::VHttpTransfer> Transfer; // null once closed, under Lock
    std::wstring Url;
    VMemoryStream Result;
    VCompletion Completion;
    VCancellationTokenSource CancelSource;
    std::atomic<bool> Done{false};
    std::atomic<bool> HookClaimed{false};
    std::atomic<std::thread::id> TaskThread;
};

} // namespace Ostrolux

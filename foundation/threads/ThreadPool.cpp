#include "foundation/threads/ThreadPool.h"

#include "foundation/text/Format.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace Ostrolux
{

namespace Detail
{

VThreadPoolThread::VThreadPoolThread(const std::wstring& name, VTaskQueue& queue, TThreadPriority priority)
    : VThread(name, priority), Queue(&queue)
{
}

VThreadPoolThread::~VThreadPoolThread()
{
    // Run() uses the members below: it must have returned before they go.
    WaitFor();
}

void VThreadPoolThread::Run()
{
    // The task moves from the queue into CurrentTask while both the queue's lock and this
    // worker's lock are held, so a group waiter never misses it between the two.
    while (Queue->Pop(CurrentTask, &Lock))
    {
        // Only this thread writes CurrentTask, so it may read it without the lock.
        if (!CurrentTask->IsCancelled())
            CurrentTask->Run();
        VScopedLock lock(Lock);
        CurrentTask.reset();
        TaskDone.NotifyAll();
    }
}

void VThreadPoolThread::WaitWhileRunningGroup(int groupId)
{
    VScopedLock lock(Lock);
    while (CurrentTask != nullptr && CurrentTask->GetGroupId() == groupId)
        TaskDone.Wait(Lock);
}

bool VThreadPoolThread::IsRunningGroup(int groupId)
{
    VScopedLock lock(Lock);
    return CurrentTask != nullptr && CurrentTask->GetGroupId() == groupId;
}

} // namespace Detail

class VThreadPool::VImpl
{
public:
    VImpl(const std::wstring& name, int threadCount, int queueCapacity, TThreadPriority priority)
        : Queue(queueCapacity > 0 ? static_cast<size_t>(queueCapacity) : Detail::VTaskQueue::Unbounded),
          ThreadCount(threadCount), Priority(priority), Name(name)
    {
    }

    // Also runs when the pool's constructor fails after some workers were started.
    virtual ~VImpl()
    {
        Queue.Shutdown();
        for (const auto& worker : Workers)
            worker->WaitFor();
        Workers.clear();
    }

    Detail::VTaskQueue Queue;
    std::vector<std::unique_ptr<Detail::VThreadPoolThread>> Workers;
    int32_t ThreadCount;
    TThreadPriority Priority;
    std::wstring Name;
    std::atomic<int32_t> NextGroupId{1};
};

VThreadPool::VThreadPool(const std::wstring& name, int threadCount, int queueCapacity,
                         TThreadPriority priority)
    : Impl(std::make_unique<VImpl>(name, threadCount, queueCapacity, priority))
{
    if (threadCount <= 0)
        throw EThread("Thread pool can't do useful work with no threads.");
    Impl->Workers.reserve(static_cast<size_t>(threadCount));
    for (int i = 1; i <= threadCount; ++i)
    {
        Impl->Workers.push_back(std::make_unique<Detail::VThreadPoolThread>(
            Format(L"%s (%d) of %d", name, i, threadCount), Impl->Queue, priority));
        Impl->Workers.back()->Start();
    }
}

VThreadPool::~VThreadPool() = default;

void VThreadPool::Enqueue(std::unique_ptr<Detail::IThreadPoolTask>&& task)
{
    Impl->Queue.Push(std::move(task));
}

int32_t VThreadPool::NewGroupId()
{
    return Impl->NextGroupId.fetch_add(1);
}

void VThreadPool::WaitForGroup(int groupId)
{
    // The queue's lock is released before any worker's lock is taken.
    Impl->Queue.RemoveCancelledAndWaitForGroup(groupId);
    for (const auto& worker : Impl->Workers)
        worker->WaitWhileRunningGroup(groupId);
}

bool VThreadPool::IsGroupIdle(int groupId)
{
    if (Impl->Queue.HasQueuedGroupTask(groupId))
        return false;
    return std::none_of(Impl->Workers.begin(), Impl->Workers.end(),
                        [groupId](const auto& worker) { return worker->IsRunningGroup(groupId); });
}

// ---- the process-wide pools ----

namespace
{

VLockable& GlobalPoolsLock()
{
    static VLockable lock;
    return lock;
}

std::unique_ptr<VThreadPool> NormalPool;
std::unique_ptr<VThreadPool> BackgroundPool;

} // namespace

VThreadPool* GetNormalThreadPool()
{
    VScopedLock lock(GlobalPoolsLock());
    if (!NormalPool)
        NormalPool = std::make_unique<VThreadPool>(L"Normal pool", static_cast<int>(GetProcessorCount()), -1,
                                                   tpNormal);
    return NormalPool.get();
}

VThreadPool* GetBackgroundThreadPool()
{
    VScopedLock lock(GlobalPoolsLock());
    if (!BackgroundPool)
        BackgroundPool = std::make_unique<VThreadPool>(
            L"Background pool", static_cast<int>(std::min(GetProcessorCount(), 2u)), 2, tpNormal);
    return BackgroundPool.get();
}

void FreeThreadPools()
{
    // Taken out under the lock, deleted outside it: a task still running may ask for a pool.
    std::unique_ptr<VThreadPool> background;
    std::unique_ptr<VThreadPool> normal;
    {
        VScopedLock lock(GlobalPoolsLock());
        background = std::move(BackgroundPool);
        normal = std::move(NormalPool);
    }
    background.reset();
    normal.reset();
}

// ---- VFormWorker ----

VFormWorker::VFormWorker() : GroupId(GetNormalThreadPool()->NewGroupId()) {}

VFormWorker::~VFormWorker()
{
    Cancel(true);
}

void VFormWorker::Cancel(bool wait)
{
    TokenSource.Cancel();
    if (wait)
        GetNormalThreadPool()->WaitForGroup(GroupId);
    TokenSource.Reset();
}

} // namespace Ostrolux

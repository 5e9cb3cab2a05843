#include "updater/Synchronizer.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

struct VSynchronizer::VShared
{
    std::mutex Mutex;
    std::condition_variable Ran;
    bool Released = false;
    // The calls posted and the last one that has run, by number.
    uint64_t Posted = 0;
    uint64_t LastRun = 0;
};

VSynchronizer::VSynchronizer()
    : Shared(std::make_shared<VShared>()), Context(Ostrolux::TVclSynchronizationContext::GetInstance())
{
}

VSynchronizer::~VSynchronizer()
{
    Release();
}

bool VSynchronizer::Synchronize(std::function<void()> call)
{
    std::unique_lock lock(Shared->Mutex);
    if (Shared->Released)
        return false;
    const uint64_t number = ++Shared->Posted;
    lock.unlock();
    Context->Post(
        [shared = Shared, call = std::move(call), number]
        {
            {
                // Only the UI thread releases, and this is the UI thread: unreleased now, the call
                // may run.
                const std::lock_guard check(shared->Mutex);
                if (shared->Released)
                    return;
            }
            // Whatever happens in the call, the worker must not wait for ever.
            struct VMarkRun
            {
                VShared& State;
                uint64_t Number;
                ~VMarkRun()
                {
                    const std::lock_guard done(State.Mutex);
                    State.LastRun = Number;
                    State.Ran.notify_all();
                }
            } markRun{*shared, number};
            call();
        },
        Ostrolux::VCancellationToken());
    lock.lock();
    Shared->Ran.wait(lock, [&] { return Shared->Released || Shared->LastRun >= number; });
    return !Shared->Released;
}

void VSynchronizer::Release()
{
    const std::lock_guard lock(Shared->Mutex);
    Shared->Released = true;
    Shared->Ran.notify_all();
}

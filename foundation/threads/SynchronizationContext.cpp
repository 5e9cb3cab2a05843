/*
 * Registers the live context in a process-wide atomic pointer that GetInstance reads, so any
 * thread can find it. Post queues a task and calls the wake-up hook, and RunPendingTasks then
 * drains the queue on the UI thread.
 */
#include "foundation/threads/SynchronizationContext.h"

#include "foundation/system/Log.h"

#include <atomic>
#include <stdexcept>

namespace Ostrolux
{

namespace
{

std::atomic<TVclSynchronizationContext*> CurrentInstance{nullptr};

} // namespace

TVclSynchronizationContext::TVclSynchronizationContext(VWakeUpHook wakeUp) : WakeUp(std::move(wakeUp))
{
    // A later context replaces an earlier one as the current instance.
    CurrentInstance = this;
}

TVclSynchronizationContext::~TVclSynchronizationContext()
{
    TVclSynchronizationContext* self = this;
    // The pointer is cleared only while it still names this object, so a newer context stays
    // registered.
    CurrentInstance.compare_exchange_strong(self, nullptr);
}

TVclSynchronizationContext* TVclSynchronizationContext::GetInstance()
{
    TVclSynchronizationContext* instance = CurrentInstance;
    if (instance == nullptr)
        throw std::runtime_error("Synchronization context not available.");
    return instance;
}

void TVclSynchronizationContext::Post(std::unique_ptr<ISynchronizationTask>&& task)
{
    Queue.Push(std::move(task));
    if (WakeUp)
        WakeUp();
}

void TVclSynchronizationContext::RunPendingTasks()
{
    std::unique_ptr<ISynchronizationTask> task;
    // Tasks posted during the drain are picked up by this same loop.
    while (Queue.Pop(task, false))
    {
        if (!task->IsCancelled())
            task->Run();
        // Frees the task before the next pop, so each task's captures are released on the UI
        // thread.
        task.reset();
    }
}

void TVclSynchronizationContext::LogTaskException(const std::exception_ptr& failure)
{
    if (VLog* log = CurrentLog)
        log->Write(LogLevel::Error,
                   Detail::ExceptionText(failure).value_or(L"Unhandled exception in ui thread."));
}

void Detail::PostToUiThread(std::function<void()> function, const VCancellationToken& token)
{
    TVclSynchronizationContext::GetInstance()->Post(std::move(function), token);
}

} // namespace Ostrolux

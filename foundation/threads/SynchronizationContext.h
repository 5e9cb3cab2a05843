#pragma once

#include "foundation/threads/BlockingQueue.h"
#include "foundation/threads/CancellationToken.h"
#include "foundation/threads/ThreadPool.h"

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

namespace Ostrolux
{

// The bridge from worker threads to the UI thread: any thread posts a task; the task is queued
// and the wake-up hook asks the GUI host to call RunPendingTasks on the UI thread, which runs the
// queued tasks in posting order and skips those whose token is cancelled. The host supplies the
// hook (one call per post; it must be callable from any thread) and owns the one instance.
class TVclSynchronizationContext
{
public:
    class ISynchronizationTask
    {
    public:
        virtual ~ISynchronizationTask() = default;
        virtual void Run() = 0;
        virtual bool IsCancelled() = 0;
    };

    // A function with a token (an empty token never cancels) and the promise of its result. An
    // exception from the function goes to the promise and is logged at Error.
    template <typename R, typename F> class SynchronizationTask : public ISynchronizationTask
    {
    public:
        SynchronizationTask(F&& function, const VCancellationToken& token)
            : Function(std::move(function)), Token(token)
        {
        }

        std::future<R> GetFuture() { return Promise.get_future(); }

        void Run() override
        {
            if (const std::exception_ptr failure = Detail::FulfilPromise(Promise, Function))
                LogTaskException(failure);
        }

        bool IsCancelled() override { return Token.IsCancellationRequested(); }

    private:
        F Function;
        VCancellationToken Token;
        std::promise<R> Promise;
    };

    using VWakeUpHook = std::function<void()>;

    // Becomes the current instance. wakeUp is called once after every post, on the posting
    // thread; an empty hook wakes nobody (the host then drains by itself).
    explicit TVclSynchronizationContext(VWakeUpHook wakeUp);
    // Stops being the current instance; tasks still queued are destroyed without running.
    ~TVclSynchronizationContext();
    TVclSynchronizationContext(const TVclSynchronizationContext&) = delete;
    TVclSynchronizationContext& operator=(const TVclSynchronizationContext&) = delete;

    // The current instance; throws std::runtime_error "Synchronization context not available."
    // when there is none.
    static TVclSynchronizationContext* GetInstance();

    // Queues the task (never blocks) and calls the wake-up hook. Any thread may post.
    void Post(std::unique_ptr<ISynchronizationTask>&& task);

    // Posts a function with a cancellation token and returns the future of its result.
    template <typename F> auto Post(F&& function, const VCancellationToken& token)
    {
        using Function = std::decay_t<F>;
        using R = std::invoke_result_t<Function&>;
        auto task =
            std::make_unique<SynchronizationTask<R, Function>>(Function(std::forward<F>(function)), token);
        std::future<R> future = task->GetFuture();
        Post(std::unique_ptr<ISynchronizationTask>(std::move(task)));
        return future;
    }

    // The drain, called by the host on the UI thread after a wake-up: runs every queued task in
    // order, tasks posted meanwhile included, skipping cancelled ones, until the queue is empty.
    void RunPendingTasks();

private:
    // When CurrentLog is set, logs a task's exception at Error: a standard exception's text,
    // otherwise "Unhandled exception in ui thread.".
    static void LogTaskException(const std::exception_ptr& failure);

    VBlockingQueue<std::unique_ptr<ISynchronizationTask>> Queue;
    VWakeUpHook WakeUp;
};

namespace Detail
{

// A callback bound to its value: calling it passes the stored value to the callback. The view
// models post their results to the UI thread this way.
template <typename TCallback, typename T> class TUiCallback
{
public:
    TUiCallback(TCallback callback, T value) : Callback(std::move(callback)), Value(std::move(value)) {}

    void operator()() { Callback(Value); }

private:
    TCallback Callback;
    T Value;
};

} // namespace Detail

} // namespace Ostrolux

#pragma once

#include "foundation/system/Log.h"
#include "foundation/threads/BlockingQueue.h"
#include "foundation/threads/CancellationToken.h"
#include "foundation/threads/Thread.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace Ostrolux
{

// The head of every task body: the group the task belongs to and the token that cancels it.
// A body derives from it and is callable without arguments.
class VTaskBase
{
public:
    VTaskBase(int groupId, const VCancellationToken& token) : GroupId(groupId), Token(token) {}

    int32_t GroupId;
    VCancellationToken Token;
};

namespace Detail
{

// One queued unit of pool work.
class IThreadPoolTask
{
public:
    virtual ~IThreadPoolTask() = default;
    virtual void Run() = 0;
    virtual int32_t GetGroupId() const = 0;
    virtual bool IsCancelled() const = 0;
};

using VTaskQueue = VBlockingQueue<std::unique_ptr<IThreadPoolTask>>;

// Calls the function and stores its result in the promise, or the exception it throws, which is
// then also returned (null on success).
template <typename R, typename F> std::exception_ptr FulfilPromise(std::promise<R>& promise, F& function)
{
    try
    {
        if constexpr (std::is_void_v<R>)
        {
            function();
            promise.set_value();
        }
        else
            promise.set_value(function());
        return nullptr;
    }
    catch (...)
    {
        const std::exception_ptr failure = std::current_exception();
        promise.set_exception(failure);
        return failure;
    }
}

// One worker of a pool: takes tasks from the pool's queue and runs those not cancelled.
class VThreadPoolThread : public VThread
{
public:
    VThreadPoolThread(const std::wstring& name, VTaskQueue& queue, TThreadPriority priority);
    ~VThreadPoolThread() override;

    // Waits while the task the worker is running belongs to groupId.
    void WaitWhileRunningGroup(int groupId);
    // The task the worker is running belongs to groupId.
    bool IsRunningGroup(int groupId);

protected:
    void Run() override;

private:
    VLockable Lock;
    VConditionVariable TaskDone;
    std::unique_ptr<IThreadPoolTask> CurrentTask; // written under Lock, null while idle
    VTaskQueue* Queue;
};

} // namespace Detail

// A fixed set of worker threads over one task queue. Tasks carry a group id so that an owner can
// wait for or test all of its own work, and a token with which it cancels them.
class VThreadPool
{
public:
    // A task made from a body (a VTaskBase that is callable).
    template <typename F> class VBodyTask : public Detail::IThreadPoolTask
    {
    public:
        explicit VBodyTask(F&& body) : Body(std::move(body)) {}

        int32_t GetGroupId() const override { return Body.GroupId; }
        bool IsCancelled() const override { return Body.Token.IsCancellationRequested(); }

    protected:
        F Body;
    };

    // Its result or exception goes to the promise. An exception is also logged as "Unexpected
    // exception executing task".
    template <typename R, typename F> class VThreadPoolTask : public VBodyTask<F>
    {
    public:
        explicit VThreadPoolTask(F&& body) : VBodyTask<F>(std::move(body)) {}

        std::future<R> GetFuture() { return Promise.get_future(); }

        void Run() override
        {
            if (const std::exception_ptr failure = Detail::FulfilPromise(Promise, this->Body))
                Detail::LogUnexpectedException(L"Unexpected exception executing task", failure);
        }

    private:
        std::promise<R> Promise;
    };

    // Without a result: an exception is logged as above.
    template <typename F> class VPostedTask : public VBodyTask<F>
    {
    public:
        explicit VPostedTask(F&& body) : VBodyTask<F>(std::move(body)) {}

        void Run() override
        {
            try
            {
                this->Body();
            }
            catch (...)
            {
                Detail::LogUnexpectedException(L"Unexpected exception executing task",
                                               std::current_exception());
            }
        }
    };

    // queueCapacity -1 (or any value below 1) means an unbounded queue. Throws EThread with
    // "Thread pool can't do useful work with no threads." when threadCount <= 0. The workers are
    // named "<name> (<i>) of <threadCount>" and start at once.
    VThreadPool(const std::wstring& name, int threadCount, int queueCapacity, TThreadPriority priority);
    // Shuts the queue down and waits for the workers, which first run every queued task that is
    // not cancelled.
    virtual ~VThreadPool();
    VThreadPool(const VThreadPool&) = delete;
    VThreadPool& operator=(const VThreadPool&) = delete;

    // Queues the task; on a full queue waits until a worker takes one (never after shutdown).
    void Enqueue(std::unique_ptr<Detail::IThreadPoolTask>&& task);

    // Queues a body whose result nobody waits for: no promise is made (setting one costs a wake-up
    // call on every task).
    template <typename F> void Post(F&& body)
    {
        using Body = std::decay_t<F>;
        static_assert(std::is_base_of_v<VTaskBase, Body>, "A task body derives from VTaskBase.");
        Enqueue(std::make_unique<VPostedTask<Body>>(Body(std::forward<F>(body))));
    }

    // Queues a body and returns the future of its result.
    template <typename F> auto Submit(F&& body)
    {
        using Body = std::decay_t<F>;
        static_assert(std::is_base_of_v<VTaskBase, Body>, "A task body derives from VTaskBase.");
        using R = std::invoke_result_t<Body&>;
        auto task = std::make_unique<VThreadPoolTask<R, Body>>(Body(std::forward<F>(body)));
        std::future<R> future = task->GetFuture();
        Enqueue(std::move(task));
        return future;
    }

    // 1, 2, 3 ... per pool; never reused.
    int32_t NewGroupId();

    // Destroys every queued cancelled task (of any group), then waits until no task of groupId is
    // queued uncancelled or running.
    void WaitForGroup(int groupId);
    // No task of groupId is queued uncancelled or running.
    bool IsGroupIdle(int groupId);

    class VImpl;

private:
    std::unique_ptr<VImpl> Impl;
};

// The process-wide pools, created at first use: the "Normal pool" (one thread per processor,
// unbounded queue) and the "Background pool" (at most two threads, two queued tasks).
VThreadPool* GetNormalThreadPool();
VThreadPool* GetBackgroundThreadPool();
// Deletes the "Background pool", then the "Normal pool" (each runs its queued tasks first).
void FreeThreadPools();

namespace Detail
{

// Queues the function for the UI thread on the current synchronisation context, skipped there when
// the token is cancelled by then; throws std::runtime_error when no context exists.
void PostToUiThread(std::function<void()> function, const VCancellationToken& token);

// The handler of a result: a function of the value, or of nothing for void.
template <typename R> struct VResultHandler
{
    using Type = std::function<void(const R&)>;
};
template <> struct VResultHandler<void>
{
    using Type = std::function<void()>;
};

} // namespace Detail

// A view model's share of the "Normal pool": one group and a token source. Task bodies are built
// with GroupId and TokenSource.GetToken(); Submit builds a VWorkerTask so.
class VFormWorker
{
public:
    // The body of a background operation: runs the operation on a pool thread and hands its
    // outcome to the UI thread. A result goes to the success handler unless the token was
    // cancelled meanwhile; an exception goes to the error handler. Both are posted under the
    // task's token, so a handler whose token is cancelled by the time the UI thread reaches it does
    // not run. An exception with no error handler escapes the body, and the pool task logs it.
    // The result must be copyable (it travels in a std::function).
    //
    // An operation that takes a const VCancellationToken& is given the task's token, so that it can
    // stop early once the worker is cancelled (a view model that is closing waits for its work).
    template <typename TOperation> class VWorkerTask : public VTaskBase
    {
        static constexpr bool TakesToken = std::is_invocable_v<TOperation&, const VCancellationToken&>;
        decltype(auto) Invoke()
        {
            if constexpr (TakesToken)
                return Operation(Token);
            else
                return Operation();
        }

    public:
        using VResult =
            typename std::conditional_t<TakesToken,
                                        std::invoke_result<TOperation&, const VCancellationToken&>,
                                        std::invoke_result<TOperation&>>::type;
        using VSuccessHandler = typename Detail::VResultHandler<VResult>::Type;
        using VErrorHandler = std::function<void(const std::exception_ptr&)>;

        VWorkerTask(int32_t groupId, const VCancellationToken& token, TOperation operation,
                    VSuccessHandler onSuccess, VErrorHandler onError)
            : VTaskBase(groupId, token), Operation(std::move(operation)), OnSuccess(std::move(onSuccess)),
              OnError(std::move(onError))
        {
        }

        void operator()()
        {
            std::exception_ptr failure;
            if constexpr (std::is_void_v<VResult>)
            {
                try
                {
                    Invoke();
                }
                catch (...)
                {
                    failure = std::current_exception();
                }
                if (!failure)
                {
                    if (OnSuccess && !Token.IsCancellationRequested())
                        Detail::PostToUiThread(std::move(OnSuccess), Token);
                    return;
                }
            }
            else
            {
                std::optional<VResult> result;
                try
                {
                    result.emplace(Invoke());
                }
                catch (...)
                {
                    failure = std::current_exception();
                }
                if (!failure)
                {
                    if (OnSuccess && !Token.IsCancellationRequested())
                        Detail::PostToUiThread([handler = std::move(OnSuccess), value = std::move(*result)]
                                               { handler(value); },
                                               Token);
                    return;
                }
            }
            if (!OnError)
                std::rethrow_exception(failure);
            Detail::PostToUiThread([handler = std::move(OnError), failure] { handler(failure); }, Token);
        }

    private:
        TOperation Operation;
        VSuccessHandler OnSuccess;
        VErrorHandler OnError;
    };

    VFormWorker();
    // Cancel(true).
    ~VFormWorker();
    VFormWorker(const VFormWorker&) = delete;
    VFormWorker& operator=(const VFormWorker&) = delete;

    // Cancels the group's work; with wait, returns once none of it is queued or running. Work
    // submitted afterwards is not cancelled.
    void Cancel(bool wait);

    // Queues a VWorkerTask of the operation on the "Normal pool" under this worker's group and
    // current token. Either handler may be empty.
    template <typename TOperation>
    void Submit(TOperation operation, typename VWorkerTask<TOperation>::VSuccessHandler onSuccess,
                typename VWorkerTask<TOperation>::VErrorHandler onError)
    {
        GetNormalThreadPool()->Submit(VWorkerTask<TOperation>(
            GroupId, TokenSource.GetToken(), std::move(operation), std::move(onSuccess), std::move(onError)));
    }

    const int32_t GroupId;
    VCancellationTokenSource TokenSource;
};

} // namespace Ostrolux

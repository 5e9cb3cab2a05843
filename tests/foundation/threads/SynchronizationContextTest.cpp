/*
 * Tests the UI-thread synchronization context. Only one live context is reachable through
 * GetInstance, each Post calls the wake callback, and RunPendingTasks drains the queue on the
 * caller's thread. Tasks are posted either as ISynchronizationTask objects or as callables with a
 * cancellation token, which return a future. The tests trace run order, destruction order,
 * cancellation, exception logging and posting from pool threads. VUiLoop stands in for a GUI host:
 * its wake callback counts wake-ups under a lock, and its own thread drains the context whenever
 * that count is nonzero.
 */
#include "foundation/threads/SynchronizationContext.h"

#include "foundation/threads/ThreadPool.h"
#include "tests/support/LogCapture.h"

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

// Plays the GUI host: a "UI thread" that drains the context after every wake-up.
class VUiLoop
{
public:
    // The wake callback may run on any posting thread, so it only raises the counter under Lock
    // and signals; the draining happens on Thread. Thread is declared last, so Lock, Woken and the
    // counters already exist when Loop starts.
    VUiLoop()
        : Context(
              [this]
              {
                  VScopedLock lock(Lock);
                  ++Wakes;
                  Woken.NotifyAll();
              }),
          Thread([this] { Loop(); })
    {
    }

    // Stop is set under the lock, so the loop cannot miss it between its check and its wait. A
    // wake counted earlier is still drained before Loop returns, so join comes after those tasks
    // ran.
    ~VUiLoop()
    {
        {
            VScopedLock lock(Lock);
            Stop = true;
            Woken.NotifyAll();
        }
        Thread.join();
    }

    TVclSynchronizationContext Context;
    std::thread::id ThreadId() const { return Thread.get_id(); }

private:
    void Loop()
    {
        // Lock stays held while RunPendingTasks runs. A wake callback from another thread waits
        // for it, then leaves Wakes nonzero, so the next pass picks up that task.
        VScopedLock lock(Lock);
        for (;;)
        {
            while (Wakes == 0 && !Stop)
                Woken.Wait(Lock);
            // The loop exits only when no wake is pending; with Stop set but Wakes nonzero, one
            // more drain happens first.
            if (Wakes == 0 && Stop)
                return;
            // Several wakes collapse into one drain, since a single RunPendingTasks runs
            // everything queued.
            Wakes = 0;
            Context.RunPendingTasks();
        }
    }

    VLockable Lock;
    VConditionVariable Woken;
    int Wakes = 0;
    bool Stop = false;
    std::thread Thread;
};

// Counts its runs and notes its destruction.
struct VProbeTask : TVclSynchronizationContext::ISynchronizationTask
{
    // Log gets Id when the task runs and -Id when it is destroyed, so one vector records both the
    // order of running and the lifetimes.
    VProbeTask(std::vector<int>* log, int id, bool cancelled) : Log(log), Id(id), Cancelled(cancelled) {}
    ~VProbeTask() override { Log->push_back(-Id); }
    void Run() override { Log->push_back(Id); }
    bool IsCancelled() override { return Cancelled; }
    std::vector<int>* Log;
    int Id;
    bool Cancelled;
};

} // namespace

TEST(TVclSynchronizationContext, GetInstanceOnlyWhileAContextExists)
{
    // The second round checks that destroying the first round's context made GetInstance throw
    // again.
    for (int round = 0; round < 2; ++round)
    {
        try
        {
            TVclSynchronizationContext::GetInstance();
            FAIL();
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "Synchronization context not available.");
        }
        // A null wake callback is accepted; tests that build a context this way drain it by hand.
        TVclSynchronizationContext context(nullptr);
        EXPECT_EQ(TVclSynchronizationContext::GetInstance(), &context);
    }
}

TEST(TVclSynchronizationContext, OneWakePerPostAndOneDrainRunsAllInOrder)
{
    int wakes = 0;
    std::vector<int> log;
    TVclSynchronizationContext context([&] { ++wakes; });
    context.Post(std::make_unique<VProbeTask>(&log, 1, false));
    context.Post(std::make_unique<VProbeTask>(&log, 2, true));
    context.Post(std::make_unique<VProbeTask>(&log, 3, false));
    // Post calls the wake callback before it returns, once per task, but runs nothing.
    EXPECT_EQ(wakes, 3);
    EXPECT_TRUE(log.empty());

    context.RunPendingTasks();
    // Each task is destroyed right after it ran; the cancelled one without running.
    EXPECT_EQ(log, (std::vector<int>{1, -1, -2, 3, -3}));
    // Further drains on an empty queue neither run nor destroy anything.
    context.RunPendingTasks();
    context.RunPendingTasks();
    EXPECT_EQ(log.size(), 5u);
}

TEST(TVclSynchronizationContext, TaskPostedWhileDrainingRunsInTheSameDrain)
{
    TVclSynchronizationContext context(nullptr);
    std::vector<int> order;
    context.Post(
        [&]
        {
            order.push_back(1);
            // The drain keeps taking tasks until the queue is empty, so a task posted from inside
            // a running one runs in the same RunPendingTasks call.
            context.Post([&] { order.push_back(2); }, VCancellationToken());
        },
        VCancellationToken());
    context.RunPendingTasks();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(TVclSynchronizationContext, CancelledFunctionIsDroppedAndItsFutureAbandoned)
{
    TVclSynchronizationContext context(nullptr);
    VCancellationTokenSource source;
    bool ran = false;
    auto future = context.Post([&] { ran = true; }, source.GetToken());
    // Cancelling after Post but before the drain is enough, because the token is checked when the
    // task is taken.
    source.Cancel();
    context.RunPendingTasks();
    EXPECT_FALSE(ran);
    // The function never ran, so its promise is destroyed unset and get throws future_error.
    EXPECT_THROW(future.get(), std::future_error);
}

TEST(TVclSynchronizationContext, QueuedTasksDieUnrunWithTheContext)
{
    std::vector<int> log;
    {
        TVclSynchronizationContext context(nullptr);
        context.Post(std::make_unique<VProbeTask>(&log, 1, false));
    }
    // Destroying the context with a task still queued destroys that task without running it, so
    // only -1 appears.
    EXPECT_EQ(log, (std::vector<int>{-1}));
}

TEST(TVclSynchronizationContext, FailingTaskIsLoggedAndTheNextStillRuns)
{
    Ostrolux::Test::VLogCapture capture;
    TVclSynchronizationContext context(nullptr);
    // Each callable's exception goes into its own future, and the drain goes on with the next
    // task.
    auto failed = context.Post([] { throw std::runtime_error("disk full"); }, VCancellationToken());
    auto odd = context.Post([] { throw 5; }, VCancellationToken());
    auto value = context.Post([] { return 42; }, VCancellationToken());
    context.RunPendingTasks();
    EXPECT_THROW(failed.get(), std::runtime_error);
    EXPECT_THROW(odd.get(), int);
    EXPECT_EQ(value.get(), 42);
    // A std::exception is logged with its message; any other thrown type gets a generic line.
    EXPECT_EQ(capture.Finish(), "[31/01/2024 14:05:09] disk full\n\n"
                                "[31/01/2024 14:05:09] Unhandled exception in ui thread.\n\n");
}

TEST(TVclSynchronizationContext, TasksFromPoolThreadsRunOnTheUiThreadInPostingOrder)
{
    // 4 posters each post 300 tasks, 1200 in all.
    constexpr int Posters = 4;
    constexpr int PerPoster = 300;
    std::vector<std::vector<int>> seen(Posters); // touched only on the UI thread
    std::atomic<int> wrongThread{0};
    {
        VUiLoop ui;
        {
            // The pool threads find the context through GetInstance, which works because ui owns a
            // live context for this whole block.
            VThreadPool pool(L"Posters", Posters, -1, tpNormal);
            struct VPoster : VTaskBase
            {
                VPoster(int poster, VUiLoop* ui, std::vector<std::vector<int>>* seen, std::atomic<int>* wrong)
                    : VTaskBase(1, {}), Poster(poster), Ui(ui), Seen(seen), Wrong(wrong)
                {
                }
                void operator()()
                {
                    TVclSynchronizationContext& context = *TVclSynchronizationContext::GetInstance();
                    for (int i = 0; i < PerPoster; ++i)
                        context.Post(
                            [i, poster = Poster, ui = Ui, seen = Seen, wrong = Wrong]
                            {
                                // A run off the UI thread is counted rather than asserted, and the
                                // result is checked later on the test thread.
                                if (std::this_thread::get_id() != ui->ThreadId())
                                    ++*wrong;
                                (*seen)[poster].push_back(i);
                            },
                            VCancellationToken());
                }
                int Poster;
                VUiLoop* Ui;
                std::vector<std::vector<int>>* Seen;
                std::atomic<int>* Wrong;
            };
            for (int p = 0; p < Posters; ++p)
                pool.Submit(VPoster(p, &ui, &seen, &wrongThread));
        }
        // The pool is gone, every post is made; the loop drains them before it stops.
    }
    EXPECT_EQ(wrongThread, 0);
    // Each poster's values must come out as 0 to 299 in order, so posts from one thread run in the
    // order they were made. Different posters may interleave.
    for (int p = 0; p < Posters; ++p)
    {
        ASSERT_EQ(seen[p].size(), static_cast<size_t>(PerPoster)) << p;
        for (int i = 0; i < PerPoster; ++i)
            ASSERT_EQ(seen[p][i], i);
    }
}

TEST(TUiCallback, PassesTheStoredValue)
{
    std::vector<int> received;
    // The callback is posted as a plain callable and, when run, calls its function with the stored
    // vector.
    Detail::TUiCallback<std::function<void(const std::vector<int>&)>, std::vector<int>> callback(
        [&](const std::vector<int>& value) { received = value; }, std::vector<int>{1, 2, 3});
    TVclSynchronizationContext context(nullptr);
    context.Post(std::move(callback), VCancellationToken());
    context.RunPendingTasks();
    EXPECT_EQ(received, (std::vector<int>{1, 2, 3}));
}

} // namespace Ostrolux

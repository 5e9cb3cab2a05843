/*
 * Tests VThreadPool: worker names, futures from Submit, Post with no future, bounded queues that
 * block producers, token cancellation, waiting per task group, and shutdown. It then covers the
 * process-wide normal and background pools, VFormWorker, cancellation tokens, and a stress run
 * with many owners. Tasks derive from VTaskBase, which carries a group id and a token, and the
 * pool calls their operator() on a worker. Helpers hold workers at a VGate, poll state with
 * Eventually, and use VProbe to record whether a task that should be dropped ever ran and when it
 * was destroyed.
 */
#include "foundation/threads/ThreadPool.h"

#include "tests/support/LogCapture.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <pthread.h>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

// Lets a thread that should be blocked get there; a correct result never depends on it.
void GiveOtherThreadsTime()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Waits (boundedly) until the condition holds; false when it never did.
template <typename Condition> bool Eventually(Condition condition)
{
    // Up to 20000 polls 1 ms apart, so at least about 20 seconds, then one last check so that a
    // condition which became true during the final sleep still counts.
    for (int i = 0; i < 20000; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// A gate that tasks wait at until the test opens it.
struct VGate
{
    std::atomic<bool> Open{false};
    void Wait() const
    {
        // The loop spins with yield, so a task held here keeps its worker busy until any thread
        // sets Open.
        while (!Open)
            std::this_thread::yield();
    }
};

// A task body that runs a function.
struct VBody : VTaskBase
{
    VBody(int group, const VCancellationToken& token, std::function<void()> work)
        : VTaskBase(group, token), Work(std::move(work))
    {
    }
    void operator()() { Work(); }
    std::function<void()> Work;
};

// A body that notes its start, polls its token until it is cancelled, and notes its end.
std::function<void()> RunUntilCancelled(const VCancellationToken& token, std::atomic<bool>& started,
                                        std::atomic<bool>& finished)
{
    // The token is captured by value; started and finished are captured by reference and must
    // outlive the task.
    return [token, &started, &finished]
    {
        started = true;
        while (!token.IsCancellationRequested())
            std::this_thread::yield();
        finished = true;
    };
}

// Counts its runs and notes its destruction.
struct VProbe
{
    std::atomic<int> Runs{0};
    std::atomic<bool> Destroyed{false};
};

struct VProbeBody : VTaskBase
{
    VProbeBody(int group, const VCancellationToken& token, VProbe* probe)
        : VTaskBase(group, token), Probe(probe)
    {
    }
    // The move clears other.Probe, so only the object the pool finally holds marks Destroyed, and
    // moved-from temporaries leave the probe alone.
    VProbeBody(VProbeBody&& other) noexcept : VTaskBase(other), Probe(other.Probe) { other.Probe = nullptr; }
    ~VProbeBody()
    {
        if (Probe != nullptr)
            Probe->Destroyed = true;
    }
    // This dereferences Probe, so it must only be called on an object that was not moved from.
    void operator()() { ++Probe->Runs; }
    VProbe* Probe;
};

} // namespace

TEST(VThreadPool, PoolWithoutThreadsIsRefused)
{
    // Both a zero and a negative thread count make the constructor throw EThread.
    for (const int threads : {0, -1})
    {
        try
        {
            VThreadPool pool(L"Empty", threads, -1, tpNormal);
            FAIL() << threads;
        }
        catch (const EThread& e)
        {
            EXPECT_STREQ(e.what(), "Thread pool can't do useful work with no threads.");
        }
    }
}

TEST(VThreadPool, RunsTasksOnItsNamedWorkersAndReturnsResults)
{
    std::set<std::string> names;
    VLockable namesLock;
    {
        VThreadPool pool(L"P", 2, -1, tpNormal);
        // Each pool hands out group ids counting up from 1.
        EXPECT_EQ(pool.NewGroupId(), 1);
        EXPECT_EQ(pool.NewGroupId(), 2);
        struct VNameBody : VTaskBase
        {
            using VTaskBase::VTaskBase;
            int operator()()
            {
                char name[32] = {};
                // Workers are named "<pool> (<n>) of <count>", counting from 1, as checked after
                // the pool is gone. Both workers may insert at once, hence the lock.
                pthread_getname_np(pthread_self(), name, sizeof name);
                VScopedLock lock(*Lock);
                Names->insert(name);
                return 7;
            }
            std::set<std::string>* Names = nullptr;
            VLockable* Lock = nullptr;
        };
        std::vector<std::future<int>> results;
        for (int i = 0; i < 20; ++i)
        {
            VNameBody body(1, VCancellationToken());
            body.Names = &names;
            body.Lock = &namesLock;
            results.push_back(pool.Submit(std::move(body)));
        }
        for (auto& result : results)
            EXPECT_EQ(result.get(), 7);
    }
    for (const std::string& name : names)
        EXPECT_TRUE(name == "P (1) of 2" || name == "P (2) of 2") << name;
}

TEST(VThreadPool, TaskExceptionIsLoggedKeptInTheFutureAndTheWorkerGoesOn)
{
    Ostrolux::Test::VLogCapture capture;
    std::thread::id failedOn, nextOn;
    {
        VThreadPool pool(L"One", 1, -1, tpNormal);
        // With one worker, the failing task and the next one share a thread; equal ids show the
        // worker survived the exception.
        auto failed = pool.Submit(VBody(1, {},
                                        [&]
                                        {
                                            failedOn = std::this_thread::get_id();
                                            throw std::runtime_error("no such file");
                                        }));
        auto next = pool.Submit(VBody(1, {}, [&] { nextOn = std::this_thread::get_id(); }));
        EXPECT_THROW(failed.get(), std::runtime_error);
        next.get();
        auto odd = pool.Submit(VBody(1, {}, [] { throw 3; }));
        EXPECT_THROW(odd.get(), int);
    }
    EXPECT_EQ(failedOn, nextOn);
    const std::string text = capture.Finish();
    // For a std::exception the log adds an "Exception details" line with what(); a thrown int logs
    // only the header. In both cases the future still rethrows the original.
    EXPECT_EQ(text,
              "[31/01/2024 14:05:09] Unexpected exception executing task\nException details: no such file\n\n"
              "[31/01/2024 14:05:09] Unexpected exception executing task\n\n");
}

TEST(VThreadPool, PostedTasksRunWithoutAFutureAndTheirExceptionsAreLogged)
{
    Ostrolux::Test::VLogCapture capture;
    std::atomic<int> ran{0};
    {
        VThreadPool pool(L"One", 1, -1, tpNormal);
        // Post gives no future, so the exception reaches only the log.
        pool.Post(VBody(1, {},
                        [&]
                        {
                            ++ran;
                            throw std::runtime_error("no such file");
                        }));
        pool.Post(VBody(1, {}, [&] { ++ran; }));
        // WaitForGroup returns once group 1 has nothing queued or running, so both tasks ran by
        // then.
        pool.WaitForGroup(1);
    }
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(
        capture.Finish(),
        "[31/01/2024 14:05:09] Unexpected exception executing task\nException details: no such file\n\n");
}

TEST(VThreadPool, FullQueueBlocksTheProducerUntilAWorkerTakesATask)
{
    VGate gate;
    std::atomic<int> started{0};
    // One worker and a queue capacity of 2: the first task occupies the worker, two more fill the
    // queue, and a fourth Submit must block.
    VThreadPool pool(L"Small", 1, 2, tpNormal);
    pool.Submit(VBody(1, {},
                      [&]
                      {
                          ++started;
                          gate.Wait();
                      }));
    // The first task must leave the queue before the next submits; otherwise the third Submit
    // would block the test thread itself.
    ASSERT_TRUE(Eventually([&] { return started == 1; }));
    pool.Submit(VBody(1, {}, [] {}));
    pool.Submit(VBody(1, {}, [] {}));
    std::atomic<bool> enqueued{false};
    std::thread producer(
        [&]
        {
            pool.Submit(VBody(1, {}, [] {}));
            enqueued = true;
        });
    GiveOtherThreadsTime();
    EXPECT_FALSE(enqueued);
    // The freed worker takes a queued task, which makes room for the producer's Submit.
    gate.Open = true;
    producer.join();
    EXPECT_TRUE(enqueued);
}

TEST(VThreadPool, CancelledTasksDoNotRunButARunningOneFinishes)
{
    VThreadPool pool(L"One", 1, -1, tpNormal);
    VCancellationTokenSource source;
    VProbe queued;
    std::atomic<bool> started{false};
    std::atomic<bool> sawCancel{false};
    // The first task cancels the token while the second is still queued: the worker takes it
    // and must not run it. The first one itself runs to its end.
    auto running = pool.Submit(VBody(1, source.GetToken(),
                                     [&]
                                     {
                                         started = true;
                                         // Cancelling does not stop the running task; only code
                                         // that polls the token reacts.
                                         source.Cancel();
                                         sawCancel = source.GetToken().IsCancellationRequested();
                                     }));
    // With one worker, this task is taken only after the first one ended, so its token is
    // cancelled by then, whether it was queued before or after Cancel.
    auto skipped = pool.Submit(VProbeBody(1, source.GetToken(), &queued));
    running.get();
    EXPECT_TRUE(sawCancel);
    pool.WaitForGroup(1);
    // Destruction is polled, so the check does not depend on the task being destroyed before
    // WaitForGroup returns.
    EXPECT_TRUE(Eventually([&] { return queued.Destroyed.load(); }));
    EXPECT_EQ(queued.Runs, 0);
    EXPECT_THROW(skipped.get(), std::future_error); // abandoned promise
}

TEST(VThreadPool, TaskCancelledWhileRunningPollsItsToken)
{
    VThreadPool pool(L"One", 1, -1, tpNormal);
    VCancellationTokenSource source;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    const VCancellationToken token = source.GetToken();
    auto result = pool.Submit(VBody(4, token, RunUntilCancelled(token, started, finished)));
    ASSERT_TRUE(Eventually([&] { return started.load(); }));
    // A running task keeps its group from being idle.
    EXPECT_FALSE(pool.IsGroupIdle(4));
    source.Cancel();
    // Cancel does not end the task by itself; WaitForGroup returns only after the body saw the
    // token and returned.
    pool.WaitForGroup(4);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(pool.IsGroupIdle(4));
    // The body returned normally, so the future holds a value and get does not throw.
    result.get();
}

TEST(VThreadPool, WaitForGroupDropsOtherGroupsCancelledTasksButWaitsOnlyForItsOwn)
{
    VGate first, last;
    VThreadPool pool(L"One", 1, -1, tpNormal);
    VCancellationTokenSource group6Source;
    VProbe cancelled6;
    std::atomic<bool> ran5{false};
    std::atomic<bool> started6{false};
    // The group-9 task holds the only worker, so the queue now holds, in order, the group-6 probe,
    // the group-5 task and the last group-6 task.
    pool.Submit(VBody(9, {}, [&] { first.Wait(); }));
    pool.Submit(VProbeBody(6, group6Source.GetToken(), &cancelled6));
    pool.Submit(VBody(5, {}, [&] { ran5 = true; }));
    pool.Submit(VBody(6, {},
                      [&]
                      {
                          started6 = true;
                          last.Wait();
                      }));
    // The probe is cancelled while still queued behind the held worker.
    group6Source.Cancel();
    EXPECT_FALSE(pool.IsGroupIdle(5));

    std::atomic<bool> returned{false};
    std::thread waiter(
        [&]
        {
            // While waiting for group 5, WaitForGroup removes cancelled tasks of any group from
            // the queue. That destroys the group-6 probe even though the worker is still at the
            // first gate.
            pool.WaitForGroup(5);
            returned = true;
        });
    // The waiter removes group 6's cancelled task while the worker is still held at the gate.
    EXPECT_TRUE(Eventually([&] { return cancelled6.Destroyed.load(); }));
    // Group 5's task cannot have run while the worker is held, so the waiter is still blocked.
    EXPECT_FALSE(returned);
    first.Open = true;
    waiter.join(); // returns while group 6's last task still runs
    EXPECT_TRUE(ran5);
    EXPECT_TRUE(pool.IsGroupIdle(5));
    EXPECT_FALSE(pool.IsGroupIdle(6)); // its last task is queued or held at the gate
    last.Open = true;
    pool.WaitForGroup(6);
    EXPECT_TRUE(started6);
    EXPECT_EQ(cancelled6.Runs, 0);
}

TEST(VThreadPool, DestructionRunsEveryQueuedUncancelledTask)
{
    VGate gate;
    std::atomic<int> runs{0};
    VCancellationTokenSource source;
    // The source is cancelled before anything is queued, so the probe task is cancelled from the
    // start.
    source.Cancel();
    VProbe cancelled;
    auto pool = std::make_unique<VThreadPool>(L"One", 1, -1, tpNormal);
    pool->Submit(VBody(1, {}, [&] { gate.Wait(); }));
    for (int i = 0; i < 10; ++i)
        pool->Submit(VBody(1, {}, [&] { ++runs; }));
    pool->Submit(VProbeBody(1, source.GetToken(), &cancelled));
    // Destruction runs on another thread because it blocks until the held task ends, and the test
    // thread must stay free to open the gate.
    std::thread destroyer([&] { pool.reset(); });
    GiveOtherThreadsTime();
    gate.Open = true;
    destroyer.join();
    // All ten uncancelled tasks ran during destruction; the cancelled one was destroyed without
    // running.
    EXPECT_EQ(runs, 10);
    EXPECT_EQ(cancelled.Runs, 0);
    EXPECT_TRUE(cancelled.Destroyed);
}

TEST(VThreadPool, TaskMaySubmitFurtherTasks)
{
    VThreadPool pool(L"One", 1, -1, tpNormal);
    std::atomic<bool> inner{false};
    // The inner Submit comes from the only worker and the queue has no limit, so it does not
    // block. get waits for the outer task, and WaitForGroup for the inner one in the same group.
    pool.Submit(VBody(1, {}, [&] { pool.Submit(VBody(1, {}, [&] { inner = true; })); })).get();
    pool.WaitForGroup(1);
    EXPECT_TRUE(inner);
}

// ---- the process-wide pools ----

namespace
{

// Occupies expectedThreads workers of the pool with tasks (of a group of their own) held at the
// gate, checks that they all started and returns their group.
int BusyWorkers(VThreadPool& pool, int expectedThreads, VGate& gate, std::atomic<int>& started)
{
    // A fresh group keeps waiting on these held tasks apart from the caller's other tasks.
    const int group = pool.NewGroupId();
    for (int i = 0; i < expectedThreads; ++i)
        pool.Submit(VBody(group, {},
                          [&]
                          {
                              ++started;
                              gate.Wait();
                          }));
    // EXPECT is used here because gtest's ASSERT can only return from functions returning void.
    EXPECT_TRUE(Eventually([&] { return started == expectedThreads; }));
    return group;
}

} // namespace

TEST(GlobalThreadPools, SizesAndQueueCapacities)
{
    const int processors = static_cast<int>(GetProcessorCount());
    {
        VGate gate;
        std::atomic<int> started{0};
        VThreadPool& normal = *GetNormalThreadPool();
        // Repeated calls return the same pool.
        EXPECT_EQ(GetNormalThreadPool(), &normal);
        // The normal pool gets one worker per processor. Holding that many leaves no free worker,
        // which the count below confirms.
        const int busy = BusyWorkers(normal, processors, gate, started);
        // No further worker: a task queued now waits; the queue is unbounded.
        const int group = normal.NewGroupId();
        // 100 submits return without any worker free, showing the normal pool's queue takes them
        // all.
        for (int i = 0; i < 100; ++i)
            normal.Submit(VBody(group, {}, [&] { ++started; }));
        GiveOtherThreadsTime();
        EXPECT_EQ(started, processors);
        gate.Open = true;
        normal.WaitForGroup(group);
        normal.WaitForGroup(busy);
        EXPECT_EQ(started, processors + 100);
    }
    {
        // The background pool has min(processors, 2) workers and a queue of 2.
        const int threads = std::min(processors, 2);
        VGate gate;
        std::atomic<int> started{0};
        VThreadPool& background = *GetBackgroundThreadPool();
        const int busy = BusyWorkers(background, threads, gate, started);
        const int group = background.NewGroupId();
        background.Submit(VBody(group, {}, [&] { ++started; }));
        background.Submit(VBody(group, {}, [&] { ++started; }));
        GiveOtherThreadsTime();
        EXPECT_EQ(started, threads);
        std::atomic<bool> enqueued{false};
        std::thread producer(
            [&]
            {
                background.Submit(VBody(group, {}, [&] { ++started; }));
                enqueued = true;
            });
        GiveOtherThreadsTime();
        EXPECT_FALSE(enqueued); // two tasks queued: the third waits
        gate.Open = true;
        producer.join();
        background.WaitForGroup(group);
        background.WaitForGroup(busy);
        // The held workers' tasks plus the three queued ones, which ran once the gate opened.
        EXPECT_EQ(started, threads + 3);
    }
    FreeThreadPools();
}

TEST(VFormWorker, CancelDropsQueuedWorkWaitsForTheRunningTaskAndResets)
{
    const int processors = static_cast<int>(GetProcessorCount());
    VThreadPool& normal = *GetNormalThreadPool();
    VGate blockers;
    std::atomic<int> started{0};
    // Every worker but one is held elsewhere.
    const int busy = BusyWorkers(normal, processors - 1, blockers, started);
    {
        VFormWorker worker;
        std::atomic<bool> runningStarted{false};
        std::atomic<bool> runningFinished{false};
        const VCancellationToken token = worker.TokenSource.GetToken();
        normal.Submit(
            VBody(worker.GroupId, token, RunUntilCancelled(token, runningStarted, runningFinished)));
        ASSERT_TRUE(Eventually([&] { return runningStarted.load(); }));
        VProbe queued1, queued2;
        normal.Submit(VProbeBody(worker.GroupId, worker.TokenSource.GetToken(), &queued1));
        normal.Submit(VProbeBody(worker.GroupId, worker.TokenSource.GetToken(), &queued2));

        // Cancel(true) cancels the token, drops the group's queued tasks, waits for the running
        // one and resets the source. The checks right after show all of it is done before Cancel
        // returns.
        worker.Cancel(true);
        EXPECT_TRUE(runningFinished);
        EXPECT_TRUE(queued1.Destroyed);
        EXPECT_TRUE(queued2.Destroyed);
        EXPECT_EQ(queued1.Runs + queued2.Runs, 0);
        EXPECT_FALSE(worker.TokenSource.IsCancellationRequested());

        VProbe after;
        // A token from the reset source is uncancelled, so this task runs once the free worker
        // takes it.
        normal.Submit(VProbeBody(worker.GroupId, worker.TokenSource.GetToken(), &after));
        blockers.Open = true;
        normal.WaitForGroup(worker.GroupId);
        normal.WaitForGroup(busy);
        EXPECT_EQ(after.Runs, 1);
    }
    FreeThreadPools();
}

TEST(VCancellationToken, EmptyTokenNeverCancelsAndResetKeepsOldTokensCancelled)
{
    // A default-constructed token reports no cancellation.
    EXPECT_FALSE(VCancellationToken().IsCancellationRequested());
    VCancellationTokenSource source;
    const VCancellationToken before = source.GetToken();
    const VCancellationToken copy = before;
    source.Cancel();
    EXPECT_TRUE(source.IsCancellationRequested());
    EXPECT_TRUE(copy.IsCancellationRequested());
    // Reset gives the source fresh state; tokens handed out before keep reporting the old
    // cancellation.
    source.Reset();
    EXPECT_TRUE(before.IsCancellationRequested());
    EXPECT_FALSE(source.GetToken().IsCancellationRequested());
    EXPECT_FALSE(source.IsCancellationRequested());
}

// ---- stress ----

// Several owners post, cancel and wait for their groups at once: every task of a round that was
// not cancelled has run exactly once when the owner's wait returns, no task runs twice, and no
// task of a cancelled round runs after its owner's wait returned.
TEST(VThreadPoolStress, NoLostTaskNoDoubleRunNoDeadlock)
{
    // One run with an unbounded queue and one with a queue of 2, where owners' Submit calls can
    // block.
    for (const int capacity : {-1, 2})
    {
        VThreadPool pool(L"Stress", 3, capacity, tpNormal);
        constexpr int Owners = 4;
        constexpr int Rounds = 150;
        constexpr int TasksPerRound = 5;
        std::vector<int> groups;
        for (int i = 0; i < Owners; ++i)
            groups.push_back(pool.NewGroupId());
        std::atomic<int> failures{0};
        std::vector<std::thread> owners;
        for (int owner = 0; owner < Owners; ++owner)
            owners.emplace_back(
                [&, owner]
                {
                    // Each owner is seeded differently but always the same way, so the choice of
                    // rounds to cancel repeats between runs.
                    std::mt19937 random(static_cast<unsigned>(owner) + 1);
                    VCancellationTokenSource source;
                    for (int round = 0; round < Rounds; ++round)
                    {
                        // The counters are shared with the tasks, so a cancelled task destroyed
                        // after its round ends never points at freed memory.
                        auto runs = std::make_shared<std::array<std::atomic<int>, TasksPerRound>>();
                        for (auto& r : *runs)
                            r = 0;
                        for (int t = 0; t < TasksPerRound; ++t)
                            pool.Submit(VBody(groups[owner], source.GetToken(),
                                              [runs, t]
                                              {
                                                  ++(*runs)[t];
                                                  std::this_thread::yield();
                                              }));
                        // About one round in three is cancelled after all its tasks were
                        // submitted, so some may already have run.
                        const bool cancel = random() % 3 == 0;
                        if (cancel)
                            source.Cancel();
                        // The result is unused; the call only adds concurrent access to another
                        // owner's group.
                        if (random() % 2 == 0)
                            pool.IsGroupIdle(groups[(owner + 1) % Owners]);
                        pool.WaitForGroup(groups[owner]);
                        std::array<int, TasksPerRound> seen{};
                        for (int t = 0; t < TasksPerRound; ++t)
                        {
                            seen[t] = (*runs)[t];
                            // A cancelled task may have run once or not at all; an uncancelled one
                            // must have run exactly once.
                            if (seen[t] > 1 || (!cancel && seen[t] != 1))
                                ++failures;
                        }
                        if (cancel)
                        {
                            // The reset lets the next round's tasks get an uncancelled token,
                            // while this round's leftover tasks keep the cancelled one.
                            source.Reset();
                            // Cancelled tasks still queued are dropped by a later wait or skipped by
                            // a worker; none may start now. Check again after another round trip.
                            pool.WaitForGroup(groups[owner]);
                            for (int t = 0; t < TasksPerRound; ++t)
                                if ((*runs)[t] != seen[t])
                                    ++failures;
                        }
                        else if (!pool.IsGroupIdle(groups[owner]))
                            ++failures;
                    }
                });
        for (auto& owner : owners)
            owner.join();
        EXPECT_EQ(failures, 0) << "capacity " << capacity;
    }
}

} // namespace Ostrolux

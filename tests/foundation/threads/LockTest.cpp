/*
 * Multithreaded checks of the locking primitives and of VBlockingQueue. VLockable is recursive,
 * and a copy gets a lock of its own. VScopedLock, VTryScopedLock and VSpinLock enter it for a
 * scope, and VConditionVariable releases every recursion level while it waits. The queue tests
 * cover FIFO order, blocking at capacity, shutdown releasing producers and consumers, Pop with a
 * holder lock, and cancelled-task removal and group waiting with FakeTask items.
 */
#include "foundation/threads/Lock.h"

#include "foundation/threads/BlockingQueue.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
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

// Whether another thread can enter the lock right now.
bool OtherThreadCanEnter(VLockable& lock)
{
    bool owned = false;
    // The probe runs on a fresh thread because the lock is recursive, so the owning thread would
    // always succeed. The try-lock is released when the temporary dies, which leaves the lock as
    // it was.
    std::thread([&] { owned = VTryScopedLock(lock).OwnsLock(); }).join();
    return owned;
}

struct Holder
{
    VLockable Lock;
    int Value = 0;
};

} // namespace

TEST(VLockable, CopyHasItsOwnLock)
{
    Holder original;
    original.Value = 7;
    VScopedLock held(original.Lock);
    // Copy construction and assignment happen while the original's lock is held, yet the new locks
    // are free, so a copy does not carry the owner.
    Holder copy(original);
    Holder assigned;
    assigned = original;

    EXPECT_EQ(copy.Value, 7);
    EXPECT_FALSE(OtherThreadCanEnter(original.Lock));
    EXPECT_TRUE(OtherThreadCanEnter(copy.Lock));
    EXPECT_TRUE(OtherThreadCanEnter(assigned.Lock));
}

TEST(VLockable, LockNowIsHeldByTheConstructingThread)
{
    // Passing true enters the lock at once on the constructing thread.
    VLockable lock(true);
    EXPECT_FALSE(OtherThreadCanEnter(lock));
    VScopedLock again(lock); // recursive: the constructing thread may enter it again
    {
        VScopedLock leave(lock);
    }
}

TEST(VTryScopedLock, FailsWhileAnotherThreadHoldsTheLockAndLeavesNothing)
{
    VLockable lock;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder(
        [&]
        {
            VScopedLock scoped(lock);
            held = true;
            // The holder spins until released, so the try below runs while another thread surely
            // owns the lock.
            while (!release)
                std::this_thread::yield();
        });
    while (!held)
        std::this_thread::yield();
    {
        VTryScopedLock attempt(lock);
        EXPECT_FALSE(attempt.OwnsLock());
        // Retrying on the same object fails as well.
        EXPECT_FALSE(attempt.TryLock());
    }
    release = true;
    holder.join();

    // Once the holder has left, a new try succeeds, and TryLock on an attempt that already owns
    // the lock returns true.
    VTryScopedLock later(lock);
    EXPECT_TRUE(later.OwnsLock());
    EXPECT_TRUE(later.TryLock());
}

TEST(VTryScopedLock, OwnsALockItsThreadAlreadyHolds)
{
    VLockable lock;
    VScopedLock outer(lock);
    {
        // A try from the owning thread succeeds because the lock is recursive.
        VTryScopedLock inner(lock);
        EXPECT_TRUE(inner.OwnsLock());
    }
    // Leaving the inner region keeps the outer one held.
    EXPECT_FALSE(OtherThreadCanEnter(lock));
}

TEST(VSpinLock, BothFormsExcludeOtherThreads)
{
    for (const bool spin : {true, false})
    {
        VLockable lock;
        int64_t total = 0; // guarded by lock; the sanitizer build would catch a race
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back(
                [&]
                {
                    for (int i = 0; i < 2000; ++i)
                    {
                        // Each iteration enters twice, recursively, in both the spinning and the
                        // blocking form. 4 threads each adding 2000 must total 8000, with no lost
                        // update.
                        VSpinLock scoped(lock, spin);
                        VSpinLock nested(lock, spin);
                        ++total;
                    }
                });
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(total, 8000) << "spin " << spin;
    }
}

TEST(VSynchronizedCounter, StepsFromManyThreads)
{
    VSynchronizedCounter counter(0);
    // Increment and Decrement return the new value, and the NoLock forms do the same without
    // synchronization; they are called here from one thread only.
    EXPECT_EQ(counter.Increment(), 1);
    EXPECT_EQ(counter.Decrement(), 0);
    EXPECT_EQ(counter.IncrementNoLock(), 1);
    EXPECT_EQ(counter.DecrementNoLock(), 0);

    std::vector<std::thread> threads;
    std::vector<std::vector<int32_t>> seen(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 1000; ++i)
                    seen[t].push_back(counter.Increment());
            });
    for (auto& thread : threads)
        thread.join();
    // Every new value was handed out exactly once.
    std::vector<bool> handedOut(4001, false);
    for (const auto& values : seen)
        for (int32_t value : values)
        {
            ASSERT_TRUE(value >= 1 && value <= 4000);
            EXPECT_FALSE(handedOut[value]) << value;
            handedOut[value] = true;
        }
    // After 4000 increments from 0, decrementing gives 3999.
    EXPECT_EQ(counter.Decrement(), 3999);
}

TEST(VConditionVariable, WaitReleasesARecursivelyEnteredLock)
{
    VLockable lock;
    VConditionVariable condition;
    bool ready = false; // guarded by lock
    std::thread waiter(
        [&]
        {
            VScopedLock outer(lock);
            VScopedLock inner(lock);
            // Looping on ready covers spurious wake-ups and a NotifyAll that runs before the wait
            // starts.
            while (!ready)
                condition.Wait(lock);
            // Both levels are held again: leaving one keeps the other.
        });
    {
        VScopedLock scoped(lock); // would never be entered if the waiter kept its second level
        ready = true;
        condition.NotifyAll();
    }
    waiter.join();
}

TEST(VConditionVariable, TimedWaitReportsTheTimeOut)
{
    VLockable lock;
    VConditionVariable condition;
    VScopedLock scoped(lock);
    bool woken = true;
    for (int attempt = 0; attempt < 100 && woken; ++attempt) // a spurious wake-up reads as true
        woken = condition.Wait(lock, 1);
    EXPECT_FALSE(woken);
    // The lock is held again after the time-out.
    EXPECT_FALSE(OtherThreadCanEnter(lock));
}

TEST(VConditionVariable, WaitWithoutTheLockIsRefused)
{
    VLockable lock;
    VConditionVariable condition;
    // Both forms throw std::logic_error when the calling thread does not hold the lock.
    EXPECT_THROW(condition.Wait(lock), std::logic_error);
    EXPECT_THROW(condition.Wait(lock, 1), std::logic_error);
}

// ---- VBlockingQueue ----

TEST(VBlockingQueue, HandsOutItemsInOrder)
{
    // Unbounded reports SIZE_MAX as its capacity.
    VBlockingQueue<int> queue(VBlockingQueue<int>::Unbounded);
    EXPECT_EQ(queue.Capacity(), SIZE_MAX);
    EXPECT_TRUE(queue.IsEmpty());
    // Unbounded: a producer never blocks.
    for (int i = 0; i < 10000; ++i)
        queue.Push(int(i));
    EXPECT_EQ(queue.Count(), 10000u);
    int out = -1;
    for (int i = 0; i < 10000; ++i)
    {
        // false means do not wait. ASSERT stops at the first failure rather than repeating it
        // thousands of times.
        ASSERT_TRUE(queue.Pop(out, false));
        ASSERT_EQ(out, i);
    }
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(VBlockingQueue, PopWithoutWaitOnEmptyQueueLeavesOutUnchanged)
{
    VBlockingQueue<int> queue(2);
    int out = 42;
    EXPECT_FALSE(queue.Pop(out, false));
    EXPECT_EQ(out, 42);
    VLockable holder;
    queue.Shutdown();
    // After Shutdown, both the waiting Pop and the holder-lock form return false at once on an
    // empty queue, still without writing out.
    EXPECT_FALSE(queue.Pop(out, true));
    EXPECT_FALSE(queue.Pop(out, &holder));
    EXPECT_EQ(out, 42);
}

TEST(VBlockingQueue, PushOnAFullQueueWaitsForAPop)
{
    VBlockingQueue<int> queue(2);
    queue.Push(1);
    queue.Push(2);
    std::atomic<bool> pushed{false};
    std::thread producer(
        [&]
        {
            // This blocks until a Pop frees a slot.
            queue.Push(3);
            pushed = true;
        });
    GiveOtherThreadsTime();
    EXPECT_FALSE(pushed);
    EXPECT_EQ(queue.Count(), 2u);

    int out = 0;
    // Popping frees a slot. The join then confirms that the producer finished, and its item comes
    // last.
    ASSERT_TRUE(queue.Pop(out, false));
    EXPECT_EQ(out, 1);
    producer.join();
    EXPECT_TRUE(pushed);
    ASSERT_TRUE(queue.Pop(out, false));
    EXPECT_EQ(out, 2);
    ASSERT_TRUE(queue.Pop(out, false));
    EXPECT_EQ(out, 3);
}

TEST(VBlockingQueue, ShutdownReleasesABlockedProducerAndAppendsBeyondCapacity)
{
    VBlockingQueue<int> queue(1);
    queue.Push(1);
    std::thread producer([&] { queue.Push(2); });
    GiveOtherThreadsTime();
    // Shutdown lets the blocked Push finish although the queue is full, so Count exceeds the
    // capacity of 1.
    queue.Shutdown();
    producer.join();
    queue.Push(3); // never blocks after shutdown
    EXPECT_EQ(queue.Count(), 3u);

    // Items queued before and after the shutdown are still handed out, in order.
    int out = 0;
    std::vector<int> drained;
    // A waiting Pop after shutdown drains what is left and returns false only once the queue is
    // empty.
    while (queue.Pop(out, true))
        drained.push_back(out);
    EXPECT_EQ(drained, (std::vector<int>{1, 2, 3}));
}

TEST(VBlockingQueue, ShutdownWakesAWaitingConsumer)
{
    VBlockingQueue<int> queue;
    std::atomic<int> result{-1};
    std::thread consumer(
        [&]
        {
            int out = 0;
            // Pop returns false when shutdown ends its wait with nothing queued.
            result = queue.Pop(out, true) ? 1 : 0;
        });
    GiveOtherThreadsTime();
    queue.Shutdown();
    consumer.join();
    EXPECT_EQ(result, 0);
}

TEST(VBlockingQueue, HolderLockPopReleasesTheHolderLockAfterwards)
{
    VBlockingQueue<std::unique_ptr<int>> queue;
    queue.Push(std::make_unique<int>(5));
    VLockable holder;
    std::unique_ptr<int> out;
    // Pop with a holder lock leaves the holder free for other threads once it returns; a nullptr
    // holder is accepted too.
    ASSERT_TRUE(queue.Pop(out, &holder));
    EXPECT_EQ(*out, 5);
    EXPECT_TRUE(OtherThreadCanEnter(holder));
    queue.Push(std::make_unique<int>(6));
    ASSERT_TRUE(queue.Pop(out, nullptr));
    EXPECT_EQ(*out, 6);
}

// ---- the task operations ----

namespace
{

// A minimal task offering GetGroupId and IsCancelled for the queue's task operations. Its
// destructor counts destructions, so tests can see which tasks the queue discarded.
struct FakeTask
{
    FakeTask(int group, bool cancelled, std::atomic<int>* destroyed)
        : Group(group), Cancelled(cancelled), Destroyed(destroyed)
    {
    }
    ~FakeTask() { ++*Destroyed; }
    int GetGroupId() const { return Group; }
    bool IsCancelled() const { return Cancelled; }

    int Group;
    std::atomic<bool> Cancelled;
    std::atomic<int>* Destroyed;
};

using FakeQueue = VBlockingQueue<std::unique_ptr<FakeTask>>;

// Drains without waiting and lists the groups in pop order.
std::vector<int> GroupsOf(FakeQueue& queue)
{
    std::vector<int> groups;
    std::unique_ptr<FakeTask> task;
    while (queue.Pop(task, false))
        groups.push_back(task->Group);
    return groups;
}

} // namespace

TEST(VBlockingQueue, RemoveCancelledDropsCancelledTasksOfEveryGroupInOrder)
{
    std::atomic<int> destroyed{0};
    FakeQueue queue;
    const std::pair<int, bool> tasks[] = {{5, false}, {6, true}, {7, false}, {5, true}, {6, false}};
    for (const auto& [group, cancelled] : tasks)
        queue.Push(std::make_unique<FakeTask>(group, cancelled, &destroyed));

    EXPECT_TRUE(queue.HasQueuedGroupTask(6));
    EXPECT_FALSE(queue.HasQueuedGroupTask(8));
    queue.RemoveCancelledAndWaitForGroup(8); // no task of group 8: returns after the removal
    // The two cancelled tasks, of groups 6 and 5, were destroyed, and the survivors keep their
    // order.
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(GroupsOf(queue), (std::vector<int>{5, 7, 6}));
}

TEST(VBlockingQueue, GroupWaiterReturnsOnceItsGroupHasLeftTheQueue)
{
    std::atomic<int> destroyed{0};
    FakeQueue queue;
    queue.Push(std::make_unique<FakeTask>(5, false, &destroyed));
    queue.Push(std::make_unique<FakeTask>(6, false, &destroyed));
    std::atomic<bool> returned{false};
    std::thread waiter(
        [&]
        {
            queue.RemoveCancelledAndWaitForGroup(6);
            returned = true;
        });
    VLockable holder;
    std::unique_ptr<FakeTask> out;
    // Popping the group 5 task leaves group 6 queued, so the waiter must still be blocked.
    ASSERT_TRUE(queue.Pop(out, &holder));
    GiveOtherThreadsTime();
    EXPECT_FALSE(returned); // group 6 is still queued
    // Popping the group 6 task lets the waiter return.
    ASSERT_TRUE(queue.Pop(out, &holder));
    waiter.join();
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(VBlockingQueue, GroupWaiterReturnsAtShutdown)
{
    std::atomic<int> destroyed{0};
    FakeQueue queue;
    queue.Push(std::make_unique<FakeTask>(5, false, &destroyed));
    std::thread waiter([&] { queue.RemoveCancelledAndWaitForGroup(5); });
    GiveOtherThreadsTime();
    // Shutdown releases the waiter although group 5 is still queued.
    queue.Shutdown();
    waiter.join();
    EXPECT_TRUE(queue.HasQueuedGroupTask(5));
}

TEST(VBlockingQueue, RemovingCancelledTasksLetsABlockedProducerOn)
{
    std::atomic<int> destroyed{0};
    FakeQueue queue(1);
    queue.Push(std::make_unique<FakeTask>(5, true, &destroyed));
    std::thread producer([&] { queue.Push(std::make_unique<FakeTask>(6, false, &destroyed)); });
    GiveOtherThreadsTime();
    // Removing the cancelled task frees the only slot and wakes the blocked producer. Group 7 has
    // no task, so the call returns after the removal.
    queue.RemoveCancelledAndWaitForGroup(7);
    producer.join(); // would hang if the removal woke nobody
    EXPECT_EQ(GroupsOf(queue), (std::vector<int>{6}));
}

} // namespace Ostrolux

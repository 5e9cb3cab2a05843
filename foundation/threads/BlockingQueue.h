#pragma once

#include "foundation/threads/Lock.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <utility>

namespace Ostrolux
{

// A FIFO queue between threads with an optional capacity. Every operation holds the queue's
// lock for its whole duration except while it waits. Items still queued at shutdown are
// still handed out: Pop reports false only when the queue is empty and shut down.
template <typename T> class VBlockingQueue
{
public:
    static constexpr size_t Unbounded = SIZE_MAX;

    explicit VBlockingQueue(size_t capacity = Unbounded) : CapacityValue(capacity) {}

    // Lets a thread that is still inside an operation finish before the members go; items
    // still queued are destroyed with the list.
    ~VBlockingQueue() { VScopedLock lock(Lock); }

    VBlockingQueue(const VBlockingQueue&) = delete;
    VBlockingQueue& operator=(const VBlockingQueue&) = delete;

    // Waits while the queue is full and not shut down, then appends the item (after shutdown
    // also beyond the capacity).
    void Push(T&& item)
    {
        VScopedLock lock(Lock);
        while (Items.size() >= CapacityValue && !IsShutdown)
            NotFull.Wait(Lock);
        Items.push_back(std::move(item));
        NotEmpty.NotifyOne();
    }

    // Moves the oldest item into out. On an empty queue: false at once without wait; with
    // wait, blocks until an item arrives, or returns false once the queue is shut down.
    // out is left unchanged when the result is false.
    bool Pop(T& out, bool wait)
    {
        VScopedLock lock(Lock);
        if (!WaitForItem(wait))
            return false;
        out = std::move(Items.front());
        Items.pop_front();
        NotFull.NotifyOne();
        return true;
    }

    // The blocking pop of the pool workers: the item moves into out while holderLock (when not
    // null) is held as well, so that a waiter that looks first at the queue and then at the
    // workers never misses an item on its way. Wakes every waiter on notFull afterwards.
    bool Pop(T& out, VLockable* holderLock)
    {
        VScopedLock lock(Lock);
        if (!WaitForItem(true))
            return false;
        if (holderLock != nullptr)
        {
            VScopedLock holder(*holderLock);
            out = std::move(Items.front());
            Items.pop_front();
        }
        else
        {
            out = std::move(Items.front());
            Items.pop_front();
        }
        NotFull.NotifyAll();
        return true;
    }

    void Shutdown()
    {
        VScopedLock lock(Lock);
        IsShutdown = true;
        NotEmpty.NotifyAll();
        NotFull.NotifyAll();
    }

    size_t Count() const
    {
        VScopedLock lock(Lock);
        return Items.size();
    }

    bool IsEmpty() const
    {
        VScopedLock lock(Lock);
        return Items.empty();
    }

    size_t Capacity() const { return CapacityValue; }

    // For task items (pointers to objects with GetGroupId and IsCancelled): destroys every
    // queued cancelled task of any group, keeping the order of the others, then waits until no
    // queued uncancelled task of groupId is left or the queue is shut down.
    void RemoveCancelledAndWaitForGroup(int groupId)
    {
        VScopedLock lock(Lock);
        const size_t before = Items.size();
        Items.remove_if([](const T& task) { return task->IsCancelled(); });
        // Removing tasks frees room: a producer blocked on a full queue may go on.
        if (Items.size() != before)
            NotFull.NotifyAll();
        while (HasQueuedGroupTaskLocked(groupId) && !IsShutdown)
            NotFull.Wait(Lock);
    }

    // Some queued task belongs to groupId and is not cancelled.
    bool HasQueuedGroupTask(int groupId) const
    {
        VScopedLock lock(Lock);
        return HasQueuedGroupTaskLocked(groupId);
    }

private:
    bool WaitForItem(bool wait)
    {
        while (Items.empty())
        {
            if (!wait || IsShutdown)
                return false;
            NotEmpty.Wait(Lock);
        }
        return true;
    }

    bool HasQueuedGroupTaskLocked(int groupId) const
    {
        for (const T& task : Items)
        {
            if (task->GetGroupId() == groupId && !task->IsCancelled())
                return true;
        }
        return false;
    }

    std::list<T> Items;
    size_t CapacityValue;
    mutable VLockable Lock;
    VConditionVariable NotEmpty;
    VConditionVariable NotFull;
    bool IsShutdown = false;
};

} // namespace Ostrolux

#include "foundation/threads/Lock.h"

#include <cerrno>
#include <sched.h>
#include <stdexcept>
#include <time.h>

namespace Ostrolux
{

// ---- VLockable ----

VLockable::VLockable(bool lockNow)
{
    pthread_mutex_init(&Mutex, nullptr);
    if (lockNow)
        Enter();
}

VLockable::VLockable(const VLockable&) : VLockable(false) {}

VLockable& VLockable::operator=(const VLockable&)
{
    return *this; // each object keeps its own lock
}

VLockable::~VLockable()
{
    // Destroying a held mutex is undefined: a lock still held by the destroying thread (made
    // with lockNow, say) is released first.
    if (Owner.load(std::memory_order_relaxed) == std::this_thread::get_id())
        pthread_mutex_unlock(&Mutex);
    pthread_mutex_destroy(&Mutex);
}

void VLockable::Enter()
{
    const std::thread::id self = std::this_thread::get_id();
    // Only this thread can have stored its own id, so a relaxed read is enough to tell.
    if (Owner.load(std::memory_order_relaxed) == self)
    {
        ++Depth;
        return;
    }
    pthread_mutex_lock(&Mutex);
    Owner.store(self, std::memory_order_relaxed);
    Depth = 1;
}

bool VLockable::TryEnter()
{
    const std::thread::id self = std::this_thread::get_id();
    if (Owner.load(std::memory_order_relaxed) == self)
    {
        ++Depth;
        return true;
    }
    if (pthread_mutex_trylock(&Mutex) != 0)
        return false;
    Owner.store(self, std::memory_order_relaxed);
    Depth = 1;
    return true;
}

void VLockable::Leave()
{
    if (--Depth == 0)
    {
        Owner.store(std::thread::id(), std::memory_order_relaxed);
        pthread_mutex_unlock(&Mutex);
    }
}

// ---- guards ----

VScopedLock::VScopedLock(VLockable& lock) : Lock(&lock)
{
    Lock->Enter();
}

VScopedLock::VScopedLock(VLockable* lock) : VScopedLock(*lock) {}

VScopedLock::~VScopedLock()
{
    Lock->Leave();
}

VTryScopedLock::VTryScopedLock(VLockable& lock) : Lock(&lock), Owns(lock.TryEnter()) {}

VTryScopedLock::VTryScopedLock(VLockable* lock) : VTryScopedLock(*lock) {}

VTryScopedLock::~VTryScopedLock()
{
    if (Owns)
        Lock->Leave();
}

bool VTryScopedLock::TryLock()
{
    if (!Owns)
        Owns = Lock->TryEnter();
    return Owns;
}

VSpinLock::VSpinLock(VLockable& lock, bool spin) : Lock(&lock)
{
    if (!spin)
    {
        Lock->Enter();
        return;
    }
    while (!Lock->TryEnter())
        sched_yield();
}

VSpinLock::~VSpinLock()
{
    Lock->Leave();
}

// ---- VSynchronizedCounter ----

VSynchronizedCounter::VSynchronizedCounter(int32_t initial) : Value(initial) {}

int32_t VSynchronizedCounter::Increment()
{
    VScopedLock lock(*this);
    return IncrementNoLock();
}

int32_t VSynchronizedCounter::Decrement()
{
    VScopedLock lock(*this);
    return DecrementNoLock();
}

int32_t VSynchronizedCounter::IncrementNoLock()
{
    return Value.fetch_add(1) + 1;
}

int32_t VSynchronizedCounter::DecrementNoLock()
{
    return Value.fetch_sub(1) - 1;
}

// ---- VConditionVariable ----

VConditionVariable::VConditionVariable()
{
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // Time-outs are measured on the monotonic clock, so a change of the wall clock does not
    // stretch or cut them.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&Condition, &attributes);
    pthread_condattr_destroy(&attributes);
}

VConditionVariable::~VConditionVariable()
{
    pthread_cond_destroy(&Condition);
}

void VConditionVariable::NotifyOne()
{
    pthread_cond_signal(&Condition);
}

void VConditionVariable::NotifyAll()
{
    pthread_cond_broadcast(&Condition);
}

namespace
{

// Hands the lock over to the condition wait: the whole recursion is released and restored
// afterwards, so a waiter that entered the lock twice cannot keep it held while asleep.
template <typename WaitCall>
int WaitReleasing(pthread_mutex_t& mutex, std::atomic<std::thread::id>& owner, uint32_t& depth,
                  WaitCall&& wait)
{
    const std::thread::id self = std::this_thread::get_id();
    if (owner.load(std::memory_order_relaxed) != self)
        throw std::logic_error("Condition wait without holding its lock.");
    const uint32_t savedDepth = depth;
    depth = 0;
    owner.store(std::thread::id(), std::memory_order_relaxed);
    const int result = wait(mutex);
    owner.store(self, std::memory_order_relaxed);
    depth = savedDepth;
    return result;
}

} // namespace

void VConditionVariable::Wait(VLockable& lock)
{
    WaitReleasing(lock.Mutex, lock.Owner, lock.Depth,
                  [this](pthread_mutex_t& mutex) { return pthread_cond_wait(&Condition, &mutex); });
}

bool VConditionVariable::Wait(VLockable& lock, uint32_t milliseconds)
{
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    const int result = WaitReleasing(lock.Mutex, lock.Owner, lock.Depth,
                                     [&](pthread_mutex_t& mutex)
                                     { return pthread_cond_timedwait(&Condition, &mutex, &deadline); });
    return result != ETIMEDOUT;
}

} // namespace Ostrolux

#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <thread>

namespace Ostrolux
{

// A recursive lock that classes hold by value as a member. It has no public enter or leave:
// a region is entered through VScopedLock, VTryScopedLock or VSpinLock, and
// VConditionVariable waits on it. The thread that holds it may enter it again.
class VLockable
{
public:
    // lockNow: the constructing thread enters the lock at once.
    explicit VLockable(bool lockNow = false);
    // A copy gets a fresh, unentered lock of its own: nothing is copied or shared, so a class
    // that holds a VLockable member stays copyable and each copy has its own lock.
    VLockable(const VLockable& other);
    VLockable& operator=(const VLockable& other);
    virtual ~VLockable();

private:
    friend class VScopedLock;
    friend class VTryScopedLock;
    friend class VSpinLock;
    friend class VConditionVariable;

    void Enter();
    bool TryEnter();
    void Leave();

    pthread_mutex_t Mutex;
    // The thread that holds the lock (a default id when none does) and how often it entered.
    // Depth is only touched by the holder.
    std::atomic<std::thread::id> Owner;
    uint32_t Depth = 0;
};

// Enters the lock for its lifetime (blocking).
class VScopedLock
{
public:
    explicit VScopedLock(VLockable& lock);
    explicit VScopedLock(VLockable* lock);
    virtual ~VScopedLock();
    VScopedLock(const VScopedLock&) = delete;
    VScopedLock& operator=(const VScopedLock&) = delete;

private:
    VLockable* Lock;
};

// Tries once to enter the lock; leaves it at destruction only when it was entered.
class VTryScopedLock
{
public:
    explicit VTryScopedLock(VLockable& lock);
    explicit VTryScopedLock(VLockable* lock);
    virtual ~VTryScopedLock();
    VTryScopedLock(const VTryScopedLock&) = delete;
    VTryScopedLock& operator=(const VTryScopedLock&) = delete;

    // Tries again when the lock is not owned yet; returns whether it is owned now.
    bool TryLock();
    bool OwnsLock() const { return Owns; }

private:
    VLockable* Lock;
    bool Owns;
};

// Enters the lock by trying in a loop and yielding the processor after each failed attempt
// (spin = true), or by a plain blocking enter (spin = false); leaves it at destruction.
class VSpinLock
{
public:
    explicit VSpinLock(VLockable& lock, bool spin = true);
    virtual ~VSpinLock();
    VSpinLock(const VSpinLock&) = delete;
    VSpinLock& operator=(const VSpinLock&) = delete;

private:
    VLockable* Lock;
};

// A 32-bit counter that any number of threads may step at once.
class VSynchronizedCounter : public VLockable
{
public:
    explicit VSynchronizedCounter(int32_t initial);
    VSynchronizedCounter(const VSynchronizedCounter&) = delete;
    VSynchronizedCounter& operator=(const VSynchronizedCounter&) = delete;

    // Under the counter's lock; return the new value.
    int32_t Increment();
    int32_t Decrement();
    // The atomic step alone, without the lock; return the new value.
    int32_t IncrementNoLock();
    int32_t DecrementNoLock();
    // The current value, read atomically (no lock).
    int32_t GetValue() const { return Value.load(); }

private:
    std::atomic<int32_t> Value;
};

// A condition variable that waits on a VLockable the caller holds.
class VConditionVariable
{
public:
    VConditionVariable();
    ~VConditionVariable();
    VConditionVariable(const VConditionVariable&) = delete;
    VConditionVariable& operator=(const VConditionVariable&) = delete;

    void NotifyOne();
    void NotifyAll();
    // Releases the lock (however often the caller entered it), waits for a notification and
    // holds the lock again, as deeply as before, when it returns. Throws std::logic_error
    // when the calling thread does not hold the lock.
    void Wait(VLockable& lock);
    // The same with a time-out; false when it ran out.
    bool Wait(VLockable& lock, uint32_t milliseconds);

private:
    pthread_cond_t Condition;
};

} // namespace Ostrolux

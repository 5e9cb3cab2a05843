#pragma once

#include "foundation/threads/Lock.h"

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

namespace Ostrolux
{

// The class library's thread priorities; every thread of the system runs at tpNormal.
enum TThreadPriority
{
    tpIdle = 0,
    tpLowest = 1,
    tpLower = 2,
    tpNormal = 3,
    tpHigher = 4,
    tpHighest = 5,
    tpTimeCritical = 6,
};

// Thread failures (a pool without threads, a thread that cannot be started).
class EThread : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A named worker thread. It is started by Start() once the most derived object is complete,
// runs Run() under the en-US locale with floating-point exceptions masked, and logs an
// exception that escapes Run() instead of ending the process. The owner makes Run() return
// (queue shutdown or Terminate) before deleting the thread; the destructor only waits.
class VThread
{
public:
    VThread(const std::wstring& name, TThreadPriority priority);
    virtual ~VThread();
    VThread(const VThread&) = delete;
    VThread& operator=(const VThread&) = delete;

    // Starts the thread; a second call does nothing. Throws EThread when it cannot be started.
    void Start();
    // Waits until Run() has returned (at once when the thread never started). Any thread but
    // this one may call it, also more than once.
    void WaitFor();
    // Asks Run() to return; Run() polls Terminated().
    void Terminate();
    bool Terminated() const;

    const std::wstring& Name() const { return NameValue; }
    TThreadPriority Priority() const { return PriorityValue; }

protected:
    // The thread's work.
    virtual void Run() = 0;

private:
    void Execute();

    std::wstring NameValue;
    TThreadPriority PriorityValue;
    std::atomic<bool> TerminateRequested{false};
    std::atomic<bool> Started{false};
    std::thread Handle;
    VLockable JoinLock;
};

// The calling thread formats and parses numbers and dates in English (United States).
void SetEnglishLocale();

// Gives the calling thread its name in debuggers and tools (threadId -1: the calling thread,
// the only one Linux can name from outside pthread handles). Linux keeps at most 15 bytes of a
// thread name; the name is cut there at a character boundary.
void NameThreadForDebugging(const std::wstring& name, int32_t threadId = -1);

// The thread that started the program.
bool IsMainThread();

// The number of processors, never 0.
unsigned GetProcessorCount();

// Lets another ready thread run.
void YieldThread();

// Floating-point control. This build masks all floating-point exceptions; the control-word
// functions are the 64-bit program's no-ops.
void MaskFpuExceptions();
uint16_t GetFpuControlWord();
void SetFpuControlWord(uint16_t word);
uint16_t ExchangeFpuControlWord(uint16_t word);
void RestoreStandardFpuControlWord();

// Scoped guard holding one saved control word; restores nothing in this build.
class VSetFpuControlWord
{
public:
    VSetFpuControlWord() = default;
    virtual ~VSetFpuControlWord() = default;
    VSetFpuControlWord(const VSetFpuControlWord&) = delete;
    VSetFpuControlWord& operator=(const VSetFpuControlWord&) = delete;

private:
    [[maybe_unused]] uint16_t SavedWord = 0;
};

} // namespace Ostrolux

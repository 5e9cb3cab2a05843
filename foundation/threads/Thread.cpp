#include "foundation/threads/Thread.h"

#include "foundation/system/Log.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Locale.h"

#include <cfenv>
#include <pthread.h>
#include <sched.h>
#include <system_error>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace Ostrolux
{

namespace
{

// Recorded during static initialisation, which runs on the thread that starts the program.
const std::thread::id MainThreadId = std::this_thread::get_id();

// Linux keeps thread names of at most 15 bytes plus the terminator.
constexpr size_t MaxThreadNameBytes = 15;

} // namespace

// ---- VThread ----

VThread::VThread(const std::wstring& name, TThreadPriority priority)
    : NameValue(name), PriorityValue(priority)
{
    SetEnglishLocale();
    MaskFpuExceptions();
}

VThread::~VThread()
{
    WaitFor();
}

void VThread::Start()
{
    VScopedLock lock(JoinLock);
    if (Started.exchange(true))
        return;
    try
    {
        Handle = std::thread(&VThread::Execute, this);
    }
    catch (const std::system_error& e)
    {
        Started = false;
        throw EThread(std::string("Thread creation error: ") + e.what());
    }
}

void VThread::WaitFor()
{
    VScopedLock lock(JoinLock);
    if (!Handle.joinable())
        return;
    if (Handle.get_id() == std::this_thread::get_id())
    {
        // The thread deletes itself: it cannot wait for its own end.
        Handle.detach();
        return;
    }
    Handle.join();
}

void VThread::Terminate()
{
    TerminateRequested = true;
}

bool VThread::Terminated() const
{
    return TerminateRequested;
}

void VThread::Execute()
{
    SetEnglishLocale();
    MaskFpuExceptions();
    NameThreadForDebugging(NameValue);
    try
    {
        Run();
    }
    catch (...)
    {
        Detail::LogUnexpectedException(L"Unexpected exception executing thread \"" + NameValue + L"\"",
                                       std::current_exception());
    }
}

// ---- process-wide thread functions ----

void SetEnglishLocale()
{
    SetThreadEnUsLocale();
}

void NameThreadForDebugging(const std::wstring& name, int32_t threadId)
{
    if (threadId != -1)
        return;
    std::string utf8 = WideToUtf8(name);
    if (utf8.size() > MaxThreadNameBytes)
    {
        size_t cut = MaxThreadNameBytes;
        // Do not split a UTF-8 sequence: step back over continuation bytes.
        while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
            --cut;
        utf8.resize(cut);
    }
    pthread_setname_np(pthread_self(), utf8.c_str());
}

bool IsMainThread()
{
    return std::this_thread::get_id() == MainThreadId;
}

unsigned GetProcessorCount()
{
    static const unsigned count = []
    {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        return online > 0 ? static_cast<unsigned>(online) : 1u;
    }();
    return count;
}

void YieldThread()
{
    sched_yield();
}

// ---- floating-point control ----

void MaskFpuExceptions()
{
    // Invalid operation, divide by zero, overflow, underflow and precision.
    fedisableexcept(FE_ALL_EXCEPT);
#if defined(__x86_64__) || defined(__i386__)
    // The denormal-operand exception of the SSE unit.
    _mm_setcsr(_mm_getcsr() | _MM_MASK_DENORM);
#endif
}

uint16_t GetFpuControlWord()
{
    return 0;
}

void SetFpuControlWord(uint16_t) {}

uint16_t ExchangeFpuControlWord(uint16_t)
{
    return 0;
}

void RestoreStandardFpuControlWord() {}

} // namespace Ostrolux

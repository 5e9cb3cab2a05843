/*
 * Checks VThread through VTestThread, a subclass that runs a stored function as its work and hands
 * itself to that function so the work can poll Terminated. Each test builds a thread and calls
 * Start. It then waits by calling WaitFor or by leaving the scope, since the destructor also
 * waits, and only then reads what the work wrote. The tests cover start and wait behaviour,
 * cooperative termination, the locale and floating-point state the work sees, how the OS thread
 * name is shortened, and logging of exceptions that escape the work.
 */
#include "foundation/threads/Thread.h"

#include "tests/support/LogCapture.h"

#include <atomic>
#include <cfenv>
#include <clocale>
#include <cstdio>
#include <functional>
#include <pthread.h>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

// A thread whose work is a function.
class VTestThread : public VThread
{
public:
    // The thread is created at normal priority; nothing runs until Start is called.
    explicit VTestThread(std::function<void(VTestThread&)> work, const std::wstring& name = L"Test thread")
        : VThread(name, tpNormal), Work(std::move(work))
    {
    }
    // Waiting here keeps Work and any locals it captured alive until the work has returned;
    // DestructorWaitsForTheWork depends on this.
    ~VTestThread() override { WaitFor(); }

    using VThread::Terminated;

protected:
    // VThread calls Run on the new thread, so Work executes there rather than on the caller's
    // thread.
    void Run() override { Work(*this); }

private:
    std::function<void(VTestThread&)> Work;
};

std::string CurrentThreadName()
{
    // Linux thread names hold at most 15 bytes plus a terminator, so 32 bytes is enough; if the
    // call fails, the zeroed buffer gives an empty string.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

} // namespace

TEST(VThread, RunsItsWorkOnAnotherThreadOnceStarted)
{
    EXPECT_TRUE(IsMainThread());
    std::atomic<bool> ran{false};
    // This starts true, so work that never ran would also fail the final check.
    bool onMainThread = true;
    {
        VTestThread thread(
            [&](VTestThread&)
            {
                onMainThread = IsMainThread();
                ran = true;
            });
        EXPECT_FALSE(ran); // nothing runs before Start
        thread.Start();
        thread.Start(); // a second start does nothing
        thread.WaitFor();
        EXPECT_TRUE(ran);
    }
    // Read only after the scope ends, because the destructor has waited for the worker that wrote
    // it.
    EXPECT_FALSE(onMainThread);
}

TEST(VThread, DestructorWaitsForTheWork)
{
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    std::thread releaser;
    {
        VTestThread thread(
            [&](VTestThread&)
            {
                while (!release)
                    std::this_thread::yield();
                finished = true;
            });
        thread.Start();
        // The release comes from a third thread while the block closes, so the destructor is
        // entered while the work may still be spinning.
        releaser = std::thread([&] { release = true; });
    }
    // This can only pass if the destructor blocked until the work set finished.
    EXPECT_TRUE(finished);
    releaser.join();
}

TEST(VThread, TerminateAsksTheWorkToReturn)
{
    std::atomic<int> rounds{0};
    VTestThread thread(
        [&](VTestThread& self)
        {
            while (!self.Terminated())
                ++rounds;
        });
    thread.Start();
    // Spinning until the first round makes sure the work is already running in its loop when
    // Terminate is called.
    while (rounds == 0)
        std::this_thread::yield();
    thread.Terminate();
    thread.WaitFor();
    // The terminated flag stays set after the work returns.
    EXPECT_TRUE(thread.Terminated());
}

TEST(VThread, NeverStartedThreadIsDeletedWithoutWaiting)
{
    VTestThread thread([](VTestThread&) { FAIL() << "never started"; });
    // WaitFor on a thread that was never started must return at once, and so must the destructor's
    // second call.
    thread.WaitFor();
}

TEST(VThread, WorkRunsInEnglishWhateverTheCreatorsLocale)
{
    const locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
    // newlocale returns (locale_t)0 when the locale cannot be built, so machines without it skip
    // the test.
    if (german == static_cast<locale_t>(0))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // uselocale changes only the calling thread's locale, so the German decimal comma applies to
    // the creator and not to the worker.
    const locale_t previous = uselocale(german);
    char creator[16] = {};
    std::snprintf(creator, sizeof creator, "%.1f", 1.5);
    EXPECT_STREQ(creator, "1,5");

    char worker[16] = {};
    int masked = -1;
    {
        VTestThread thread(
            [&](VTestThread&)
            {
                std::snprintf(worker, sizeof worker, "%.1f", 1.5);
                // fegetexcept returns the set of enabled floating-point traps; 0 means none are
                // enabled.
                masked = fegetexcept();
            });
        thread.Start();
    }
    // The German locale must stop being current before freelocale, because freeing a thread's
    // current locale is undefined in POSIX.
    uselocale(previous);
    freelocale(german);
    EXPECT_STREQ(worker, "1.5");
    EXPECT_EQ(masked, 0); // no floating-point exception traps
}

TEST(VThread, OsNameIsCutToFifteenBytesAtACharacterBoundary)
{
    struct Case
    {
        std::wstring name;
        std::string osName;
    };
    // Sizes are UTF-8 bytes. "Größenordnungen" has 17 bytes, because ö and ß take two each, so
    // cutting it to 15 drops "en". In the last case, 6 + 6×2 = 18 bytes; the fifth ü would fill
    // bytes 15 and 16, so the name stops at 14 bytes.
    const Case cases[] = {
        {L"Log writer", "Log writer"},
        {L"Normal pool (1) of 8", "Normal pool (1)"},
        {L"Größenordnungen", "Größenordnung"},
        // Six ASCII bytes and two-byte letters: the 15th byte would split a letter.
        {L"Scans \u00fc\u00fc\u00fc\u00fc\u00fc\u00fc", "Scans \u00fc\u00fc\u00fc\u00fc"},
    };
    for (const Case& c : cases)
    {
        std::string seen;
        VTestThread thread([&](VTestThread&) { seen = CurrentThreadName(); }, c.name);
        thread.Start();
        thread.WaitFor();
        EXPECT_EQ(seen, c.osName);
        // Only the OS-level name is shortened.
        EXPECT_EQ(thread.Name(), c.name); // the object keeps the full name
    }
}

TEST(VThread, EscapingExceptionIsLoggedOnce)
{
    struct Case
    {
        std::function<void()> thrower;
        std::string expected;
    };
    // std::exception and EThread messages add a details line. A thrown int has no message, so only
    // the header line is logged. Every case shares the same timestamp prefix, given at 190.
    const Case cases[] = {
        {[] { throw std::runtime_error("disk gone"); },
         "] Unexpected exception executing thread \"Crawler\"\nException details: disk gone\n\n"},
        {[] { throw EThread("stopped"); },
         "] Unexpected exception executing thread \"Crawler\"\nException details: stopped\n\n"},
        {[] { throw 42; }, "] Unexpected exception executing thread \"Crawler\"\n\n"},
    };
    for (const Case& c : cases)
    {
        Ostrolux::Test::VLogCapture capture;
        {
            VTestThread thread([&](VTestThread&) { c.thrower(); }, L"Crawler");
            thread.Start();
        }
        const std::string text = capture.Finish();
        // A single "\n\n" ending shows the exception was logged exactly once.
        EXPECT_EQ(Ostrolux::Test::CountOccurrences(text, "\n\n"), 1u) << text;
        EXPECT_EQ(text, "[31/01/2024 14:05:09" + c.expected);
    }
}

TEST(VThread, EscapingExceptionWithoutLogEndsTheThreadSilently)
{
    // The test needs no log to be installed, so the escaping exception has nowhere to go and the
    // thread must still end normally.
    ASSERT_EQ(static_cast<VLog*>(CurrentLog), nullptr);
    VTestThread thread([](VTestThread&) { throw std::runtime_error("nobody listens"); });
    thread.Start();
    thread.WaitFor();
}

TEST(GetProcessorCount, IsNeverZero)
{
    EXPECT_GE(GetProcessorCount(), 1u);
    // Two calls return the same count.
    EXPECT_EQ(GetProcessorCount(), GetProcessorCount());
}

} // namespace Ostrolux

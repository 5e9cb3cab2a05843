// Registered messages from other programs reach the listener's handler on the UI thread, and
// nothing reaches it once the listener is gone.
#include "toolkit/net/WindowMessageListener.h"

#include "foundation/threads/SynchronizationContext.h"
#include "platform/MessageBus.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoadedMachine.h"
#include "tests/support/ScopedRuntimeFolder.h"
#include "toolkit/application/SynchronizationContextHost.h"
#include "toolkit/net/UpdateMessages.h"

#include <QTest>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::RunProgram;
using Ostrolux::Test::VScopedRuntimeFolder;

struct VHandled
{
    uint32_t Message;
    uint64_t WParam;
    int64_t LParam;
    bool OnUiThread;
};

TEST(WindowMessageListener, ABroadcastFromAnotherProgramReachesTheHandlerOnTheUiThread)
{
    VScopedRuntimeFolder runtime;
    VSynchronizationContextHost host;
    const std::thread::id ui = std::this_thread::get_id();
    std::vector<VHandled> handled;
    VWindowMessageListener listener(
        [&](uint32_t message, uint64_t wParam, int64_t lParam) {
            handled.push_back({message, wParam, lParam, std::this_thread::get_id() == ui});
        });
    ASSERT_EQ(listener.Error(), 0);

    // A name this program never registered is not delivered; the registered one is.
    for (const char* name : {"Someone_elses_message", "Ostrolux_updates_available"})
    {
        const auto result = RunProgram({OSTROLUX_BROADCAST_PROGRAM, name, "0", "6"});
        ASSERT_EQ(result.ExitStatus, 0) << name;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handled.empty(); }, Ostrolux::Test::LoadedMachineWaitMs));
    QTest::qWait(50);
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].Message, GetOstroluxUpdatesAvailableMessage());
    EXPECT_EQ(handled[0].WParam, 0u);
    EXPECT_EQ(handled[0].LParam, 6);
    EXPECT_TRUE(handled[0].OnUiThread);

    ASSERT_EQ(RunProgram({OSTROLUX_BROADCAST_PROGRAM, "Ostrolux_recheck_for_updates", "0", "0"}).ExitStatus,
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.size() == 2; }, Ostrolux::Test::LoadedMachineWaitMs));
    EXPECT_EQ(handled[1].Message, GetOstroluxRecheckForUpdatesMessage());
}

TEST(WindowMessageListener, NothingIsHandledAfterTheListenerIsGone)
{
    VScopedRuntimeFolder runtime;
    // A context drained by hand: the test sees when a message has been posted to the UI thread.
    std::mutex mutex;
    std::condition_variable posted;
    int posts = 0;
    TVclSynchronizationContext context(
        [&]
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++posts;
            posted.notify_all();
        });
    int handled = 0;
    auto listener = std::make_unique<VWindowMessageListener>([&](uint32_t, uint64_t, int64_t) { ++handled; });
    ASSERT_EQ(listener->Error(), 0);

    ASSERT_EQ(Platform::BroadcastMessage("Ostrolux_updates_available", 0, 6), 0);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(posted.wait_for(lock, std::chrono::milliseconds(Ostrolux::Test::LoadedMachineWaitMs),
                                    [&] { return posts == 1; }));
    }
    // Received and queued, not yet run: the listener goes first.
    listener.reset();
    context.RunPendingTasks();
    EXPECT_EQ(handled, 0);
}

TEST(WindowMessageListener, AnUnusableRuntimeFolderIsReported)
{
    // The messages folder cannot be made: a file is in its way.
    VScopedRuntimeFolder runtime;
    std::ofstream(runtime.Path() + "/messages") << "x";
    VSynchronizationContextHost host;
    VWindowMessageListener listener([](uint32_t, uint64_t, int64_t) {});
    EXPECT_EQ(listener.Error(), ENOTDIR);
}

} // namespace
} // namespace Ostrolux

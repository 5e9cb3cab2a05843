// The Qt host of the synchronisation context: tasks posted from worker threads run on the UI thread
// through the application's event loop, and nothing runs once the host is gone.
#include "toolkit/application/SynchronizationContextHost.h"

#include "tests/support/LoadedMachine.h"

#include <QCoreApplication>
#include <QTest>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

TEST(SynchronizationContextHost, TasksFromWorkerThreadsRunOnTheUiThreadInPostingOrder)
{
    VSynchronizationContextHost host;
    ASSERT_EQ(&host.GetContext(), TVclSynchronizationContext::GetInstance());

    constexpr int Workers = 4;
    constexpr int PerWorker = 200;
    const std::thread::id ui = std::this_thread::get_id();
    std::vector<std::vector<int>> seen(Workers); // touched on the UI thread only
    int onOtherThreads = 0;
    int cancelledRuns = 0;
    VCancellationTokenSource cancelled;
    cancelled.Cancel();

    std::vector<std::thread> workers;
    for (int w = 0; w < Workers; ++w)
        workers.emplace_back(
            [&, w]
            {
                TVclSynchronizationContext& context = *TVclSynchronizationContext::GetInstance();
                for (int i = 0; i < PerWorker; ++i)
                {
                    context.Post(
                        [&, w, i]
                        {
                            if (std::this_thread::get_id() != ui)
                                ++onOtherThreads;
                            seen[w].push_back(i);
                        },
                        VCancellationToken());
                    if (i % 10 == 0)
                        context.Post([&] { ++cancelledRuns; }, cancelled.GetToken());
                }
            });
    // The event loop runs the tasks while the workers are still posting.
    const bool all = QTest::qWaitFor(
        [&]
        {
            for (const auto& list : seen)
                if (list.size() != PerWorker)
                    return false;
            return true;
        },
        Ostrolux::Test::LoadedMachineWaitMs);
    for (std::thread& worker : workers)
        worker.join();
    ASSERT_TRUE(all);
    QCoreApplication::processEvents();

    std::vector<int> expected(PerWorker);
    for (int i = 0; i < PerWorker; ++i)
        expected[i] = i;
    for (const auto& list : seen)
        EXPECT_EQ(expected, list);
    EXPECT_EQ(0, onOtherThreads);
    EXPECT_EQ(0, cancelledRuns);
}

TEST(SynchronizationContextHost, NothingRunsAfterTheHostIsDestroyed)
{
    bool ran = false;
    std::future<void> future;
    auto host = std::make_unique<VSynchronizationContextHost>();
    std::thread worker([&] { future = host->GetContext().Post([&] { ran = true; }, VCancellationToken()); });
    worker.join();
    host.reset(); // with the task queued and its wake-up event posted

    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_THROW(future.get(), std::future_error);
    EXPECT_THROW(TVclSynchronizationContext::GetInstance(), std::runtime_error);

    // A new host works as the first did.
    VSynchronizationContextHost next;
    std::thread poster([&] { next.GetContext().Post([&] { ran = true; }, VCancellationToken()); });
    poster.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, Ostrolux::Test::LoadedMachineWaitMs));
}

} // namespace
} // namespace Ostrolux

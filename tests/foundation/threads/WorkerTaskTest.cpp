#include "foundation/threads/SynchronizationContext.h"
#include "foundation/threads/ThreadPool.h"
#include "tests/support/LogCapture.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

// A UI thread of the test's own: the worker posts here and Finish delivers, on the test's thread.
class VWorkerTaskTest : public ::testing::Test
{
public:
    TVclSynchronizationContext Ui{nullptr};
    VFormWorker Worker;
    std::vector<std::string> Delivered;
    std::thread::id TestThread = std::this_thread::get_id();

    // Waits until the worker's tasks have ended, then runs what they posted.
    void Finish()
    {
        GetNormalThreadPool()->WaitForGroup(Worker.GroupId);
        Ui.RunPendingTasks();
    }

    std::function<void(const int&)> RecordValue()
    {
        return [this](const int& value)
        {
            EXPECT_EQ(std::this_thread::get_id(), TestThread);
            Delivered.push_back("value " + std::to_string(value));
        };
    }

    std::function<void(const std::exception_ptr&)> RecordError()
    {
        return [this](const std::exception_ptr& failure)
        {
            EXPECT_EQ(std::this_thread::get_id(), TestThread);
            try
            {
                std::rethrow_exception(failure);
            }
            catch (const std::exception& e)
            {
                Delivered.push_back(std::string("error ") + e.what());
            }
        };
    }
};

TEST_F(VWorkerTaskTest, ResultAndFailureReachTheirHandlersOnTheUiThreadOnly)
{
    std::thread::id operationThread;
    Worker.Submit(
        [&]
        {
            operationThread = std::this_thread::get_id();
            return 42;
        },
        RecordValue(), RecordError());
    Worker.Submit([]() -> int { throw std::runtime_error("catalogue gone"); }, RecordValue(), RecordError());
    GetNormalThreadPool()->WaitForGroup(Worker.GroupId);
    EXPECT_TRUE(Delivered.empty()); // nothing runs before the UI thread drains
    EXPECT_NE(operationThread, TestThread);
    Ui.RunPendingTasks();
    std::sort(Delivered.begin(), Delivered.end()); // the two tasks may finish in either order
    EXPECT_EQ(Delivered, (std::vector<std::string>{"error catalogue gone", "value 42"}));

    // A void operation has a success handler without an argument.
    bool ran = false;
    Worker.Submit([] {}, std::function<void()>([&] { ran = true; }), RecordError());
    Finish();
    EXPECT_TRUE(ran);
}

TEST_F(VWorkerTaskTest, CancellingBeforeOrAfterThePostDeliversNothing)
{
    // Cancelled while the operation runs: the result is not posted.
    Worker.Submit(
        [this]
        {
            Worker.TokenSource.Cancel();
            return 1;
        },
        RecordValue(), RecordError());
    GetNormalThreadPool()->WaitForGroup(Worker.GroupId);
    Worker.TokenSource.Reset();

    // Cancelled after the post: the posted handlers are skipped when the UI thread reaches them.
    Worker.Submit([] { return 2; }, RecordValue(), RecordError());
    Worker.Submit([]() -> int { throw std::runtime_error("late"); }, RecordValue(), RecordError());
    GetNormalThreadPool()->WaitForGroup(Worker.GroupId);
    Worker.Cancel(false);
    Ui.RunPendingTasks();
    EXPECT_TRUE(Delivered.empty());

    // The worker's fresh token serves the next request.
    Worker.Submit([] { return 3; }, RecordValue(), RecordError());
    Finish();
    EXPECT_EQ(Delivered, (std::vector<std::string>{"value 3"}));
}

TEST_F(VWorkerTaskTest, AFailureWithoutErrorHandlerIsLoggedByThePoolTask)
{
    Ostrolux::Test::VLogCapture log;
    Worker.Submit([]() -> int { throw std::runtime_error("nobody listens"); }, RecordValue(), nullptr);
    // Without a success handler a result is dropped.
    Worker.Submit([] { return 5; }, nullptr, RecordError());
    Finish();
    EXPECT_TRUE(Delivered.empty());
    const std::string text = log.Finish();
    EXPECT_EQ(Ostrolux::Test::CountOccurrences(
                  text, "Unexpected exception executing task\nException details: nobody listens"),
              1u)
        << text;
}

} // namespace

} // namespace Ostrolux

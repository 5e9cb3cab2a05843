// The application object (this program runs on it, as the program does): an exception that an event
// handler lets escape reaches the application exception handler on the UI thread, from the UI thread
// and from another thread's objects; without a handler, or when the handler fails, the standard
// error box shows it.
#include "toolkit/application/Application.h"

#include "tests/support/LoadedMachine.h"
#include "tests/support/qt/PlainMessageBoxRecorder.h"
#include "toolkit/dialogs/MessageBoxFlags.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <exception>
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

using Test::VPlainMessageBoxRecorder;

// An object whose custom events run the given action.
class VThrowingObject : public QObject
{
public:
    // Holds the action, which runs again on every custom event, so one object can be delivered to
    // more than once, as the error-box test does.
    explicit VThrowingObject(std::function<void()> action) : Action(std::move(action)) {}

protected:
    // Every event that reaches customEvent runs Action, whatever its type. An exception thrown
    // there leaves through Qt's event dispatch, and that is the path these tests follow to the
    // handler.
    void customEvent(QEvent*) override { Action(); }

private:
    std::function<void()> Action;
};

// Posting and then sending only the target's User events runs its customEvent before this returns,
// so a test can read Handled straight after. Qt's sendPostedEvents only delivers to objects of the
// calling thread, so the target must live on it.
void Deliver(QObject& target)
{
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&target, QEvent::User);
}

// One record for each call of the handler.
struct VHandled
{
    std::wstring Message;
    bool OnUiThread = false;
};

class ApplicationExceptions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stops the test when the process's application object is not a TApplication; the checks
        // below depend on it being one.
        ASSERT_NE(qobject_cast<TApplication*>(QCoreApplication::instance()), nullptr);
        // Records each exception with its message and whether the handler ran on the application
        // object's thread, which is the UI thread.
        SetApplicationExceptionHandler(
            [this](std::exception_ptr e)
            {
                Handled.push_back({ApplicationExceptionMessage(e),
                                   QThread::currentThread() == QCoreApplication::instance()->thread()});
            });
    }

    const VApplicationExceptionHandlerScope Restore;
    std::vector<VHandled> Handled;
};

TEST_F(ApplicationExceptions, EventHandlersExceptionsReachTheHandler)
{
    struct Case
    {
        const char* Name;
        std::function<void()> Throw;
        std::wstring Message;
    };
    // The second case throws an int, which is not a std::exception; its expected message is empty.
    const Case cases[] = {
        {"standard exception", [] { throw std::runtime_error("Disk on fire"); }, L"Disk on fire"},
        {"exception of no known class", [] { throw 7; }, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // Cleared for each case, so the size check counts only this case's calls.
        Handled.clear();
        VThrowingObject target(c.Throw);
        Deliver(target);
        ASSERT_EQ(Handled.size(), 1u);
        EXPECT_EQ(Handled[0].Message, c.Message);
        EXPECT_TRUE(Handled[0].OnUiThread);
    }
}

TEST_F(ApplicationExceptions, TimerSlotsExceptionReachesTheHandler)
{
    QObject context;
    // The slot runs later from the event loop, when the zero-delay timer fires. qWaitFor spins the
    // loop until the handler has recorded something.
    QTimer::singleShot(0, &context, [] { throw std::runtime_error("Timer failed"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Handled.empty(); }, Ostrolux::Test::LoadedMachineWaitMs));
    EXPECT_EQ(Handled[0].Message, L"Timer failed");
}

TEST_F(ApplicationExceptions, ExceptionOnAnotherThreadIsHandledOnTheUiThread)
{
    QThread worker;
    worker.start();
    // The target is moved to the worker, so the throw happens there. Deliver cannot be used,
    // because sendPostedEvents only serves the calling thread's objects.
    VThrowingObject target([] { throw std::runtime_error("Worker failed"); });
    target.moveToThread(&worker);
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    // The wait's result is asserted only after the worker has quit and been joined. A failed wait
    // therefore still stops the thread before QThread is destroyed.
    const bool handled =
        QTest::qWaitFor([&] { return !Handled.empty(); }, Ostrolux::Test::LoadedMachineWaitMs);
    worker.quit();
    worker.wait();
    ASSERT_TRUE(handled);
    EXPECT_EQ(Handled[0].Message, L"Worker failed");
    EXPECT_TRUE(Handled[0].OnUiThread);
}

TEST(ApplicationExceptionBox, ShownWithoutAHandlerAndWhenTheHandlerFails)
{
    // No fixture here. The test sets the handler itself: first to none, then to one that throws.
    const VApplicationExceptionHandlerScope restore;
    const VPlainMessageBoxRecorder boxes;
    VThrowingObject target([] { throw std::runtime_error("First failure"); });

    SetApplicationExceptionHandler(nullptr);
    Deliver(target);
    SetApplicationExceptionHandler([](std::exception_ptr) { throw std::logic_error("Handler failed too"); });
    Deliver(target);

    // Each delivery shows one box. With no handler, the box shows the event's exception; when the
    // handler throws, it shows the handler's exception instead.
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[0].Text, L"First failure");
    EXPECT_EQ(boxes.Calls()[1].Text, L"Handler failed too");
    for (const auto& call : boxes.Calls())
    {
        EXPECT_EQ(call.Caption, L"Ostrolux"); // the program's description
        // Both boxes are error boxes with only an OK button.
        EXPECT_EQ(call.Flags, MB_OK | MB_ICONERROR);
    }
}

} // namespace
} // namespace Ostrolux

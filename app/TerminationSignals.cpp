#include "app/TerminationSignals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Ostrolux
{

namespace
{

constexpr int HandledSignals[] = {SIGTERM, SIGINT, SIGHUP};

// What the handler uses; lock-free atomics, so that it may read them (async-signal-safe).
// The write end of the pipe of the living handlers, -1 when there are none.
std::atomic<int> SignalPipe{-1};
// The exit code of the living VPromptTermination, -1 when there is none.
std::atomic<int> PromptExitCode{-1};
// A signal arrived under the living handlers.
std::atomic<bool> SignalArrived{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// Async-signal-safe: ends the process during a prompt step, else one byte into the pipe (a full pipe
// already holds a wake-up).
void OnSignal(int)
{
    const int savedErrno = errno;
    SignalArrived.store(true);
    const int exitCode = PromptExitCode.load();
    if (exitCode >= 0)
        _exit(exitCode);
    const int fd = SignalPipe.load();
    if (fd >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

VTerminationSignalHandlers::VTerminationSignalHandlers()
{
    static_assert(std::size(HandledSignals) == SignalCount);
    if (pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        Pipe[0] = Pipe[1] = -1;
        return; // the signals keep their default action
    }
    SignalArrived.store(false);
    SignalPipe.store(Pipe[1]);

    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < SignalCount; ++i)
        Installed[i] = sigaction(HandledSignals[i], &action, &Previous[i]) == 0;
}

VTerminationSignalHandlers::~VTerminationSignalHandlers()
{
    for (int i = 0; i < SignalCount; ++i)
        if (Installed[i])
            sigaction(HandledSignals[i], &Previous[i], nullptr);
    SignalPipe.store(-1);
    SignalArrived.store(false);
    for (int fd : Pipe)
        if (fd >= 0)
            close(fd);
}

bool TerminationSignalArrived()
{
    return SignalArrived.load();
}

VPromptTermination::VPromptTermination(int exitCode) : PreviousExitCode(PromptExitCode.exchange(exitCode))
{
    if (SignalArrived.load())
        _exit(exitCode);
}

VPromptTermination::~VPromptTermination()
{
    PromptExitCode.store(PreviousExitCode);
}

VTerminationSignals::VTerminationSignals(const VTerminationSignalHandlers& handlers,
                                         std::function<void()> onTerminate, QObject* parent)
    : QObject(parent), OnTerminate(std::move(onTerminate)), ReadEnd(handlers.ReadEnd())
{
    if (ReadEnd < 0)
        return;
    Notifier = new QSocketNotifier(ReadEnd, QSocketNotifier::Read, this);
    connect(Notifier, &QSocketNotifier::activated, this, &VTerminationSignals::Drain);
}

VTerminationSignals::~VTerminationSignals()
{
    delete Notifier;
}

void VTerminationSignals::Drain()
{
    char buffer[64];
    bool signalled = false;
    while (read(ReadEnd, buffer, sizeof buffer) > 0)
        signalled = true;
    if (signalled && OnTerminate)
        OnTerminate();
}

} // namespace Ostrolux

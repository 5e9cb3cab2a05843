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

// The write end of the pipe of the living object, -1 when there is none.
std::atomic<int> SignalPipe{-1};

// Async-signal-safe: one byte into the pipe; a full pipe already holds a wake-up.
void OnSignal(int)
{
    const int savedErrno = errno;
    const int fd = SignalPipe.load();
    if (fd >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

VTerminationSignals::VTerminationSignals(std::function<void()> onTerminate, QObject* parent)
    : QObject(parent), OnTerminate(std::move(onTerminate))
{
    static_assert(std::size(HandledSignals) == SignalCount);
    if (pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        Pipe[0] = Pipe[1] = -1;
        return; // the signals keep their default action
    }
    Notifier = new QSocketNotifier(Pipe[0], QSocketNotifier::Read, this);
    connect(Notifier, &QSocketNotifier::activated, this, &VTerminationSignals::Drain);
    SignalPipe.store(Pipe[1]);

    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < SignalCount; ++i)
        Installed[i] = sigaction(HandledSignals[i], &action, &Previous[i]) == 0;
}

VTerminationSignals::~VTerminationSignals()
{
    for (int i = 0; i < SignalCount; ++i)
        if (Installed[i])
            sigaction(HandledSignals[i], &Previous[i], nullptr);
    SignalPipe.store(-1);
    delete Notifier;
    for (int fd : Pipe)
        if (fd >= 0)
            close(fd);
}

void VTerminationSignals::Drain()
{
    char buffer[64];
    bool signalled = false;
    while (read(Pipe[0], buffer, sizeof buffer) > 0)
        signalled = true;
    if (signalled && OnTerminate)
        OnTerminate();
}

} // namespace Ostrolux

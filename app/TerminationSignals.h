#pragma once

// How the program is told to terminate on Linux: SIGTERM (a logout, a service manager, kill), SIGINT
// (Ctrl+C in the terminal that started it) and SIGHUP (that terminal closed). While an object of this
// class exists, these signals do not end the process; each one calls the handler on the UI thread
// through the event loop instead (the entry function then ends its message loop, so that the main
// window is closed and everything is torn down in order). The handlers that were installed before
// come back when the object goes.
//
// One object at a time; create and destroy it on the UI thread, which needs a running event loop to
// hear the signals.

#include <QObject>
#include <csignal>
#include <functional>

class QSocketNotifier;

namespace Ostrolux
{

class VTerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit VTerminationSignals(std::function<void()> onTerminate, QObject* parent = nullptr);
    ~VTerminationSignals() override;
    VTerminationSignals(const VTerminationSignals&) = delete;
    VTerminationSignals& operator=(const VTerminationSignals&) = delete;

private:
    void Drain();

    static constexpr int SignalCount = 3;

    std::function<void()> OnTerminate;
    int Pipe[2] = {-1, -1};
    QSocketNotifier* Notifier = nullptr;
    struct sigaction Previous[SignalCount] = {};
    bool Installed[SignalCount] = {};
};

} // namespace Ostrolux

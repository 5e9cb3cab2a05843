#pragma once

// How the program is told to terminate on Linux: SIGTERM (a logout, a service manager, kill), SIGINT
// (Ctrl+C in the terminal that started it) and SIGHUP (that terminal closed).
//
// VTerminationSignalHandlers installs the handlers of these signals for its lifetime (the handlers
// that were installed before come back when it goes). It needs no application object, so the program
// makes it before it reads any file. From then on a signal no longer ends the process by itself:
// - while a VPromptTermination exists (a step of the start-up that runs without an event loop, such
//   as reading the settings or opening the catalogue), the process ends at once with that object's
//   exit code, through _exit: nothing is torn down, as after a kill, which every file the program
//   writes survives whole;
// - otherwise the signal is kept until an event loop hears it through VTerminationSignals, which
//   calls its handler on the UI thread (the entry function then closes the start-up's box, or ends
//   its message loop so that the main window is closed and everything is torn down in order);
// - either way nobody is there to answer a question any more: TerminationSignalArrived tells the code
//   that would ask (the main window's close) to go ahead without asking and to log what it would have
//   shown.
//
// One VTerminationSignalHandlers at a time; create and destroy it, and the other two, on the UI thread.

#include <QObject>
#include <csignal>
#include <functional>

class QSocketNotifier;

namespace Ostrolux
{

class VTerminationSignalHandlers
{
public:
    VTerminationSignalHandlers();
    ~VTerminationSignalHandlers();
    VTerminationSignalHandlers(const VTerminationSignalHandlers&) = delete;
    VTerminationSignalHandlers& operator=(const VTerminationSignalHandlers&) = delete;

    // The end of the pipe that each signal makes readable; -1 when the handlers could not be installed
    // (the signals then keep their default action).
    int ReadEnd() const { return Pipe[0]; }

private:
    static constexpr int SignalCount = 3;

    int Pipe[2] = {-1, -1};
    struct sigaction Previous[SignalCount] = {};
    bool Installed[SignalCount] = {};
};

// A termination signal arrived while the handlers live (false when there are none).
bool TerminationSignalArrived();

// While it exists, a termination signal ends the process at once with exitCode; so does one that
// arrived before it was made, under the living handlers, even if an event loop heard it. The code
// that was in force before comes back when it goes.
class VPromptTermination
{
public:
    explicit VPromptTermination(int exitCode);
    ~VPromptTermination();
    VPromptTermination(const VPromptTermination&) = delete;
    VPromptTermination& operator=(const VPromptTermination&) = delete;

private:
    int PreviousExitCode;
};

// Hears the signals of the handlers through the event loop of the UI thread, which needs the
// application object: each signal calls onTerminate there, also one that arrived before this object
// was made.
class VTerminationSignals : public QObject
{
    Q_OBJECT

public:
    VTerminationSignals(const VTerminationSignalHandlers& handlers, std::function<void()> onTerminate,
                        QObject* parent = nullptr);
    ~VTerminationSignals() override;
    VTerminationSignals(const VTerminationSignals&) = delete;
    VTerminationSignals& operator=(const VTerminationSignals&) = delete;

private:
    void Drain();

    std::function<void()> OnTerminate;
    int ReadEnd;
    QSocketNotifier* Notifier = nullptr;
};

} // namespace Ostrolux

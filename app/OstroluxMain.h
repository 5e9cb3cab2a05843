#pragma once

// The entry function of Ostrolux: the whole life of the program, from preparing the main thread to
// the last step of the shutdown. The program's main() calls it; tests call it in the test process,
// whose application object it then uses (a TApplication, so that event handlers' exceptions reach
// the application exception handler), with hooks that replace some of its steps.
//
// Start-up: the application object (unless one exists); floating-point exceptions masked, the
// English locale, the thread named "Main thread"; a refused Windows version ends it (a box, exit 4);
// the instance lock "Ostrolux (running)" and the lock beside the catalogue (app/CatalogueLock.h)
// (either held by another process, or unusable: a box that says why, exit 2); the application
// context; the catalogue opened (a failure: a box, exit 9); the
// synchronisation context's Qt host; the main window, shown; the message loop. The loop ends when the main
// window has closed, when a termination signal arrives (TerminationSignals.h) or when the application
// exception handler ends the program. A termination signal while a box of the start-up shows (before the loop
// runs) closes that box, and any shown later, so that the start-up ends with the exit code it gives; one
// during a step of the start-up that runs without an event loop (the application object, the context with
// the settings read, the catalogue's opening, the main window's creation and first show) ends the program
// at once with exit code 0, nothing torn down (TerminationSignals.h).
//
// Shutdown: the main window closed when it is still visible (after a termination signal its close
// asks nothing and shows nothing: a running scan is cancelled, and settings that cannot be saved are
// logged), then destroyed; the global thread pools freed; the context destroyed (the log stops last);
// the instance lock released on the way out.
//
// Exit codes: 0 normal end; 1 an exception ended the program (shown in a box first); 2 another
// instance runs, or the instance lock cannot be taken; 4 refused Windows version; 9 the catalogue
// could not be opened or prepared.

#include "foundation/system/OsVersion.h"

#include <functional>
#include <memory>

class QWidget;

namespace Ostrolux
{

class VApplicationContext;

inline constexpr int ExitNormal = 0;
inline constexpr int ExitException = 1;
inline constexpr int ExitAlreadyRunning = 2;
inline constexpr int ExitRefusedWindowsVersion = 4;
inline constexpr int ExitDatabaseFailed = 9;

// Steps that tests replace; an empty function is the program's own step.
struct VOstroluxMainHooks
{
    // The classification of the running system (VOsVersion).
    std::function<WindowsVersion()> GetWindowsVersion;
    // The application context (VApplicationContext's constructor).
    std::function<std::unique_ptr<VApplicationContext>()> CreateContext;
    // The main window (TMainForm).
    std::function<std::unique_ptr<QWidget>()> CreateMainForm;
    // The freeing of the global thread pools (FreeThreadPools).
    std::function<void()> FreeThreadPools;
};

int OstroluxMain(const VOstroluxMainHooks& hooks = {});

} // namespace Ostrolux

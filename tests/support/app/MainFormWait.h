#pragma once

// Waiting for the main window in the GUI tests, with a bound that a loaded machine meets
// (tests/support/LoadedMachine.h): its start-up, the first query included, takes a second or two on an
// idle machine.

#include "app/MainForm.h"
#include "tests/support/LoadedMachine.h"

#include <QTest>

namespace Ostrolux::Test
{

// Waits until the window is initialised and no query runs: its start-up has ended, or the query
// asked for since.
inline bool WaitUntilIdle(const TMainForm& form)
{
    return QTest::qWaitFor([&form] { return form.ViewModel.IsInitialized && !form.ViewModel.IsQueryRunning; },
                           LoadedMachineWaitMs);
}

} // namespace Ostrolux::Test

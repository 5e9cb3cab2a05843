#pragma once

// How long a test waits for an event before it gives up. What comes within a second or two on an idle
// machine takes several times that while many tests or other programs share the processors, and the
// process may not run at all for seconds: the bound is one that such a machine meets. A wait ends at
// its event, so the bound costs nothing while the test passes.

namespace Ostrolux::Test
{

inline constexpr int LoadedMachineWaitMs = 60000;

} // namespace Ostrolux::Test

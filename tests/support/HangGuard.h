#pragma once

// Ends the test program with SIGALRM when the scope is not left within the given time, so that a
// call that blocks for ever (an open of a FIFO, say) fails the run instead of hanging it.

#include <unistd.h>

namespace Ostrolux::Test
{

class VHangGuard
{
public:
    explicit VHangGuard(unsigned seconds = 120) { alarm(seconds); }
    ~VHangGuard() { alarm(0); }
    VHangGuard(const VHangGuard&) = delete;
    VHangGuard& operator=(const VHangGuard&) = delete;
};

} // namespace Ostrolux::Test

#pragma once

// A millisecond clock that wraps at 2^32, like the system's tick count, for waits that must survive
// a wrap of the clock.

#include <cstdint>
#include <functional>

// Milliseconds that wrap at 2^32; tests replace the clock of a wait with one of their own.
using VTickClock = std::function<uint32_t()>;
// Milliseconds of the steady clock, truncated to 32 bits.
uint32_t GetTickCount();

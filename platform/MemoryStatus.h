#pragma once

// The machine's memory figures, in place of the Windows memory status: read from /proc/meminfo,
// where the kernel states them in KiB. Every figure is 64-bit (machines hold far more than 4 GiB).

#include <cstdint>
#include <string_view>

namespace Platform
{

struct VMemoryStatus
{
    // Installed physical memory (MemTotal).
    uint64_t TotalPhys = 0;
    // Physical memory available for new work without swapping (MemAvailable; kernels before 3.14
    // lack it and give MemFree instead).
    uint64_t AvailPhys = 0;
    // Free swap space (SwapFree), the part of the page file still free.
    uint64_t AvailPageFile = 0;
};

// Reads the figures of a /proc/meminfo text ("Name:   <number> kB" lines; other lines are skipped).
// False, with status unchanged, when the text names no MemTotal or a wanted line is malformed; a
// number too large for 64 bits in bytes is malformed.
bool ParseMemInfo(std::string_view text, VMemoryStatus& status);

// The figures of this machine; false when /proc/meminfo cannot be read or parsed.
bool ReadMemoryStatus(VMemoryStatus& status);

} // namespace Platform

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Ostrolux
{

// Gives a buffer of TakeReadBuffer back: one of LargeReadBuffer bytes or more is kept for the next
// taker of its size, a smaller one is freed.
struct VReadBufferRelease
{
    std::size_t Size = 0;
    void operator()(void* bytes) const noexcept;
};

// A buffer of TakeReadBuffer.
template <typename T> using VReadBuffer = std::unique_ptr<T[], VReadBufferRelease>;

// From this size on a read buffer is large: it starts on a 2 MiB boundary and asks for transparent
// huge pages, so that the kernel maps it 2 MiB at a time: filling a fresh 4 MiB block then faults
// twice rather than a thousand times, and copying a file into it misses the TLB far less often. Both
// are costly on a virtual machine, where a scan spent more time on them than on hashing.
inline constexpr std::size_t LargeReadBuffer = std::size_t{2} << 20;

// size bytes, not initialised, to read files into; null when they cannot be had. A large buffer is
// one kept from before when there is one of that size: a scan reads file after file through
// buffers of one size, and fresh memory costs a page fault and the zeroing of each page on its
// first fill (and its return to the system interrupts every processor that runs a thread of the
// process). A few are kept (as many as a scan holds at once), in memory that the system may take
// back while they wait, as it may from free memory.
void* TakeReadBufferBytes(std::size_t size) noexcept;

// The same as a typed buffer of count elements.
template <typename T> VReadBuffer<T> TakeReadBuffer(std::size_t count) noexcept
{
    if (count > SIZE_MAX / sizeof(T))
        return VReadBuffer<T>(nullptr, VReadBufferRelease{});
    const std::size_t size = count * sizeof(T);
    return VReadBuffer<T>(static_cast<T*>(TakeReadBufferBytes(size)), VReadBufferRelease{size});
}

} // namespace Ostrolux

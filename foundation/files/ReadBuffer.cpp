#include "foundation/files/ReadBuffer.h"

#include "foundation/threads/Lock.h"

#include <cstdlib>
#include <sys/mman.h>
#include <utility>
#include <vector>

namespace Ostrolux
{

namespace
{

// The rounded size of a large buffer (aligned_alloc wants a multiple of the alignment); 0 when it
// does not fit.
std::size_t RoundedSize(std::size_t size)
{
    const std::size_t rounded = (size + LargeReadBuffer - 1) / LargeReadBuffer * LargeReadBuffer;
    return rounded < size ? 0 : rounded;
}

class VKeptBuffers
{
public:
    void* Take(std::size_t size)
    {
        VScopedLock guard(Lock);
        for (auto it = Kept.begin(); it != Kept.end(); ++it)
            if (it->first == size)
            {
                void* bytes = it->second;
                Kept.erase(it);
                return bytes;
            }
        return nullptr;
    }

    // False when enough are kept.
    bool Keep(void* bytes, std::size_t size)
    {
        VScopedLock guard(Lock);
        if (Kept.size() >= MaxKept)
            return false;
        Kept.emplace_back(size, bytes);
        return true;
    }

private:
    // The read blocks of a scan's opening threads, or the windows of the files it reads ahead (its
    // read-ahead and one more).
    static constexpr std::size_t MaxKept = 17;
    VLockable Lock;
    std::vector<std::pair<std::size_t, void*>> Kept;
};

VKeptBuffers& KeptBuffers()
{
    // Never destroyed: a buffer may go during the process's exit, after static objects.
    static VKeptBuffers* const buffers = new VKeptBuffers;
    return *buffers;
}

} // namespace

void VReadBufferRelease::operator()(void* bytes) const noexcept
{
    if (!bytes)
        return;
    if (Size >= LargeReadBuffer)
    {
        const std::size_t rounded = RoundedSize(Size);
        // The pages stay mapped (no fault when the buffer is taken again) unless the system needs
        // them first.
        ::madvise(bytes, rounded, MADV_FREE);
        if (KeptBuffers().Keep(bytes, rounded))
            return;
    }
    std::free(bytes);
}

void* TakeReadBufferBytes(std::size_t size) noexcept
{
    if (size < LargeReadBuffer)
        return std::malloc(size == 0 ? 1 : size);
    const std::size_t rounded = RoundedSize(size);
    if (rounded == 0)
        return nullptr;
    if (void* kept = KeptBuffers().Take(rounded))
        return kept;
    void* bytes = std::aligned_alloc(LargeReadBuffer, rounded);
    // Only advice: without huge pages (switched off, or none to be had) the buffer serves as it is.
    if (bytes)
        ::madvise(bytes, rounded, MADV_HUGEPAGE);
    return bytes;
}

} // namespace Ostrolux

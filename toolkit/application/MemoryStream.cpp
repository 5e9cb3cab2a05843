/*
 * Reads and writes a byte vector at a position that is kept no greater than its size.
 */
#include "toolkit/application/MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace Ostrolux
{

size_t VMemoryStream::Read(void* buffer, size_t count)
{
    // For example, with size 10, position 8 and count 5, n is 2.
    const size_t n = std::min(count, Bytes.size() - PositionValue);
    if (n > 0)
        std::memcpy(buffer, Bytes.data() + PositionValue, n);
    PositionValue += n;
    return n;
}

void VMemoryStream::Write(const void* data, size_t count)
{
    if (count == 0)
        return;
    // The vector grows only past the end: with size 10, position 8 and count 5, it resizes to 13.
    if (Bytes.size() - PositionValue < count)
        Bytes.resize(PositionValue + count);
    std::memcpy(Bytes.data() + PositionValue, data, count);
    PositionValue += count;
}

void VMemoryStream::Clear()
{
    Bytes.clear();
    PositionValue = 0;
}

} // namespace Ostrolux

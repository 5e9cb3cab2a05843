/*
 * Zeroes bytes one at a time through a volatile pointer, so every store is kept.
 */
#include "foundation/hash/SecureZero.h"

namespace Ostrolux
{

void SecureZero(void* data, std::size_t length)
{
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
    while (length > 0)
        bytes[--length] = 0;
}

} // namespace Ostrolux

#pragma once

#include <cstddef>

namespace Ostrolux
{

// Overwrites memory with zeros, from the last byte to the first, in a way the compiler does not
// remove as a dead store (for keys, passphrases and buffers that held plaintext).
void SecureZero(void* data, std::size_t length);

} // namespace Ostrolux

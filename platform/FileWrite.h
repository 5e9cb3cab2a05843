#pragma once

// Writing to a file descriptor in full.

#include <string_view>

namespace Platform
{

// Writes all of the bytes, going on after short writes and interrupted calls; false when the file
// takes no more (errno tells why).
bool WriteAll(int fd, std::string_view bytes);

} // namespace Platform

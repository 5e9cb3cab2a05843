#pragma once

// Opening a file by path where only a regular file will do.

#include <sys/types.h>

namespace Platform
{

// Opens path with the open(2) flags (plus O_CLOEXEC and O_NOCTTY; mode is used with O_CREAT).
// Opening never blocks: a FIFO or a device is opened without waiting and then refused, as is
// anything else that is not a regular file (EISDIR for a folder, EINVAL for the rest). The returned
// descriptor blocks as usual. Returns the descriptor, or -1 with errno set.
int OpenRegularFile(const char* path, int flags, mode_t mode);

} // namespace Platform

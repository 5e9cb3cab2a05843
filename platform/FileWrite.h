#pragma once

// Opening a file by path without blocking on what is not a regular file, and writing to a file
// descriptor in full.

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace Platform
{

// Opens path with the open(2) flags plus O_CLOEXEC; mode applies when O_CREAT creates the file. Only
// a regular file is accepted, and opening never blocks: a FIFO, device or socket is refused (EINVAL,
// or ENXIO from open itself), a folder gives EISDIR. Add O_NOFOLLOW to refuse a link in the last
// component (ELOOP). Returns the descriptor, in blocking mode, or -1 with errno set. status (when not
// null) gets the file's status as opened: a caller that wants the size or time need not ask again.
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0666, struct stat* status = nullptr);
// The same for a path relative to the open folder (openat(2); AT_FDCWD for the working folder).
int OpenRegularFileAt(int folder, const std::string& path, int flags, mode_t mode = 0666,
                      struct stat* status = nullptr);

// Writes all of the bytes, going on after short writes and interrupted calls; false when the file
// takes no more (errno tells why).
bool WriteAll(int fd, std::string_view bytes);

} // namespace Platform

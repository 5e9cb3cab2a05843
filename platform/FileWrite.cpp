#include "platform/FileWrite.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{

int OpenRegularFile(const std::string& path, int flags, mode_t mode, struct stat* status)
{
    return OpenRegularFileAt(AT_FDCWD, path, flags, mode, status);
}

int OpenRegularFileAt(int folder, const std::string& path, int flags, mode_t mode, struct stat* status)
{
    // O_NONBLOCK so that a FIFO without a writer (or, written to, without a reader) cannot block the
    // open; cleared again below.
    const int fd = ::openat(folder, path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0)
        return -1;
    struct stat info = {};
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno != 0 ? errno : EIO;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (!S_ISREG(info.st_mode))
        error = EINVAL;
    // F_SETFL changes only the status flags (O_APPEND, O_NONBLOCK, O_DIRECT, O_NOATIME, O_ASYNC) and
    // keeps the rest, so the flags of the open itself without O_NONBLOCK are the ones wanted: no
    // F_GETFL is needed.
    else if (::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno != 0 ? errno : EIO;
    if (error != 0)
    {
        ::close(fd);
        errno = error;
        return -1;
    }
    if (status != nullptr)
        *status = info;
    return fd;
}

bool WriteAll(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

} // namespace Platform

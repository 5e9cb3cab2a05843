#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{

int OpenRegularFile(const char* path, int flags, mode_t mode)
{
    // O_NONBLOCK so that a FIFO without a writer cannot block the open; cleared again below.
    const int fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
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
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno != 0 ? errno : EIO;
    if (error != 0)
    {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace Platform

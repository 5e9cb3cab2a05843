#include "platform/RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{

std::string FallbackRuntimeFolder()
{
    return "/tmp/quorvane-" + std::to_string(geteuid());
}

int PreparePrivateFolder(const std::string& folder)
{
    if (folder.empty())
        return ENOENT;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    // The checks look at the folder that was opened, so nothing can be swapped in between; /tmp's
    // sticky bit keeps other users from renaming our folder away afterwards.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno == ENOTDIR)
        {
            // A symbolic link to a folder fails O_DIRECTORY | O_NOFOLLOW with ENOTDIR too.
            struct stat link;
            if (lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
                return ELOOP;
        }
        return errno;
    }
    int result = 0;
    struct stat status;
    if (fstat(fd, &status) != 0)
        result = errno;
    else if (!S_ISDIR(status.st_mode))
        result = ENOTDIR;
    else if (status.st_uid != geteuid())
        result = EPERM;
    else if ((status.st_mode & 077) != 0 && fchmod(fd, 0700) != 0)
        result = errno;
    close(fd);
    return result;
}

int GetRuntimeFolder(std::string& folder)
{
    folder.clear();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/')
    {
        const std::string fallback = FallbackRuntimeFolder();
        if (const int error = PreparePrivateFolder(fallback))
            return error;
        folder = fallback;
        return 0;
    }
    struct stat status;
    if (stat(runtime, &status) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    folder = runtime;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return 0;
}

int GetLockFilePath(std::string_view name, std::string& path)
{
    path.clear();
    if (name.empty() || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return EINVAL;
    std::string folder;
    if (const int error = GetRuntimeFolder(folder))
        return error;
    path = (folder == "/" ? std::string() : folder) + "/" + std::string(name) + ".lock";
    return 0;
}

} // namespace Platform

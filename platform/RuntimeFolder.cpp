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

int OpenFolderNoFollow(const std::string& folder)
{
    return OpenFolderNoFollowAt(AT_FDCWD, folder);
}

int OpenFolderNoFollowAt(int parent, const std::string& folder)
{
    const int fd = openat(parent, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOTDIR)
    {
        // A symbolic link to a folder fails O_DIRECTORY | O_NOFOLLOW with ENOTDIR too.
        struct stat link;
        if (fstatat(parent, folder.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode))
            errno = ELOOP;
        else
            errno = ENOTDIR;
    }
    return fd;
}

int CheckOwnEntry(int descriptor, mode_t type, mode_t denied)
{
    struct stat status;
    if (fstat(descriptor, &status) != 0)
        return errno;
    if ((status.st_mode & S_IFMT) != type)
        return type == S_IFDIR ? ENOTDIR : EINVAL;
    if (status.st_uid != geteuid())
        return EPERM;
    return (status.st_mode & denied) != 0 ? EACCES : 0;
}

namespace
{

// Opens the folder and checks what was opened, so that nothing can be swapped in between. Access for
// others is taken away (makePrivate) or refused (EACCES).
int CheckOwnFolder(const std::string& folder, bool makePrivate)
{
    const int fd = OpenFolderNoFollow(folder);
    if (fd < 0)
        return errno;
    int result = CheckOwnEntry(fd, S_IFDIR, 077);
    if (result == EACCES && makePrivate)
        result = fchmod(fd, 0700) != 0 ? errno : 0;
    close(fd);
    return result;
}

} // namespace

int PreparePrivateFolder(const std::string& folder)
{
    if (folder.empty())
        return ENOENT;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    // /tmp's sticky bit keeps other users from renaming our folder away after the check.
    return CheckOwnFolder(folder, true);
}

int GetRuntimeFolder(std::string& folder)
{
    folder.clear();
    // $XDG_RUNTIME_DIR only when it is an absolute path to a folder of this user's that nobody else
    // can enter: another user could hold or remove the locks in any other, or plant files there. It
    // is refused, not repaired: what is already in it would stay.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
    {
        // Trailing slashes would make the open follow a link in the last component.
        std::string value = runtime;
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        if (CheckOwnFolder(value, false) == 0)
        {
            folder = value;
            return 0;
        }
    }
    const std::string fallback = FallbackRuntimeFolder();
    if (const int error = PreparePrivateFolder(fallback))
        return error;
    folder = fallback;
    return 0;
}

int ExportRuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
        return 0;
    const std::string fallback = FallbackRuntimeFolder();
    if (const int error = PreparePrivateFolder(fallback))
        return error;
    return setenv("XDG_RUNTIME_DIR", fallback.c_str(), 1) == 0 ? 0 : errno;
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

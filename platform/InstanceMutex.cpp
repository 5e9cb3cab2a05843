#include "platform/InstanceMutex.h"

#include "platform/FileWrite.h"
#include "platform/RuntimeFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{

VInstanceMutex::VOpened VInstanceMutex::Open(std::string_view name)
{
    std::string path;
    if (const int error = GetLockFilePath(name, path))
        return {-1, Failed, error, std::string()};
    return OpenFile(path);
}

VInstanceMutex::VOpened VInstanceMutex::OpenFile(const std::string& path)
{
    // A link planted at the lock file is not followed (ELOOP), and a FIFO or device there neither
    // blocks the open nor is taken for the lock.
    const int fd = OpenRegularFile(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW, 0600);
    if (fd < 0)
        return {-1, Failed, errno, path};
    // Another user's file (left by a run as root) could be held by that user for ever.
    struct stat status;
    const int ownerError = fstat(fd, &status) != 0 ? errno : status.st_uid != geteuid() ? EPERM : 0;
    if (ownerError != 0)
    {
        close(fd);
        return {-1, Failed, ownerError, path};
    }
    int result;
    do
        result = flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return {fd, Created, 0, path};
    const int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? VOpened{-1, AlreadyExists, 0, path} : VOpened{-1, Failed, error, path};
}

VInstanceMutex::VInstanceMutex(std::string_view name) : VInstanceMutex(Open(name)) {}

VInstanceMutex::VInstanceMutex(const VLockFile& file) : VInstanceMutex(OpenFile(file.Path)) {}

VInstanceMutex::VInstanceMutex(const VOpened& opened)
    : Handle(opened.Handle), State(opened.State), Error(opened.Error), Path(opened.Path)
{
}

VInstanceMutex::~VInstanceMutex()
{
    if (Handle >= 0)
    {
        flock(Handle, LOCK_UN);
        close(Handle);
    }
}

VLockProbe ProbeInstanceLock(std::string_view name)
{
    const VInstanceMutex probe(name);
    switch (probe.State)
    {
    case VInstanceMutex::Created:
        return VLockProbe::NotHeld;
    case VInstanceMutex::AlreadyExists:
        return VLockProbe::Held;
    default:
        return VLockProbe::ProbeFailed;
    }
}

} // namespace Platform

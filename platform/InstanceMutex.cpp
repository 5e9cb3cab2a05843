#include "platform/InstanceMutex.h"

#include "platform/RuntimeFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace Platform
{

VInstanceMutex::VOpened VInstanceMutex::Open(std::string_view name)
{
    std::string path;
    if (const int error = GetLockFilePath(name, path))
        return {-1, Failed, error};
    const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return {-1, Failed, errno};
    int result;
    do
        result = flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return {fd, Created, 0};
    const int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? VOpened{-1, AlreadyExists, 0} : VOpened{-1, Failed, error};
}

VInstanceMutex::VInstanceMutex(std::string_view name) : VInstanceMutex(Open(name)) {}

VInstanceMutex::VInstanceMutex(const VOpened& opened)
    : Handle(opened.Handle), State(opened.State), Error(opened.Error)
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

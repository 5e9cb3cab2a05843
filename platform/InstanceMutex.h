#pragma once

// Named instance locks: an exclusive flock on the lock file "<runtime folder>/<name>.lock"
// (RuntimeFolder.h). A running program holds its lock for as long as it runs ("Ostrolux (running)"
// for the main program); the kernel drops the lock when the process ends in any way, so a crashed or
// killed program leaves nothing behind that blocks the next start. Lock files are never removed:
// a process that removed one could not know whether another had just opened it.
//
// The same lock can be taken on a lock file at a path of the caller's (VLockFile): the main program
// holds one beside its catalogue too, which keeps a second start away whatever runtime folder it finds.
//
// The descriptor is not inherited by started programs. Two locks of one name conflict within one
// process as well as between processes.

#include <cstdint>
#include <string>
#include <string_view>

namespace Platform
{

// The lock names of the two products.
inline constexpr char OstroluxRunningName[] = "Ostrolux (running)";
inline constexpr char QuorvaneRunningName[] = "Tessivar Quorvane (running)";

class VInstanceMutex
{
public:
    enum VState : int32_t
    {
        // This object holds the lock.
        Created = 0,
        // Another holder has it; this object holds nothing.
        AlreadyExists = 1,
        // The runtime folder or the lock file could not be used (Error says why).
        Failed = 2,
    };

    // Takes the lock of the name (a plain UTF-8 file name) without waiting.
    explicit VInstanceMutex(std::string_view name);
    // A lock file by its path (UTF-8, its folder the caller's).
    struct VLockFile
    {
        std::string Path;
    };
    // Takes the lock on that file without waiting.
    explicit VInstanceMutex(const VLockFile& file);
    // Releases the lock when this object holds it.
    ~VInstanceMutex();
    VInstanceMutex(const VInstanceMutex&) = delete;
    VInstanceMutex& operator=(const VInstanceMutex&) = delete;

    // The lock file's descriptor while this object holds the lock, else -1.
    const int Handle;
    const VState State;
    // The errno value behind Failed, 0 otherwise: ELOOP when the lock file is a symbolic link, EISDIR
    // or EINVAL when it is a folder or something else that is no regular file, EPERM when it belongs
    // to another user, ENOLCK when its file system does not lock files; else the open's error.
    const int Error;
    // The lock file's path; empty when the name or the runtime folder could not be used (the runtime
    // folder then is the fallback folder of RuntimeFolder.h).
    const std::string Path;

private:
    struct VOpened
    {
        int Handle;
        VState State;
        int Error;
        std::string Path;
    };
    explicit VInstanceMutex(const VOpened& opened);
    static VOpened Open(std::string_view name);
    static VOpened OpenFile(const std::string& path);
};

// Whether another holder has the named lock. The probe takes the lock for a moment when it is free
// (a program starting in that moment finds it taken, as it would find the holder).
enum class VLockProbe : int32_t
{
    NotHeld = 0,
    Held = 1,
    ProbeFailed = 2,
};
VLockProbe ProbeInstanceLock(std::string_view name);

} // namespace Platform

#pragma once

// One Ostrolux per catalogue. The instance lock lives in the runtime folder, and two sessions of one
// user may find different runtime folders (a desktop session has $XDG_RUNTIME_DIR, an ssh session
// without one gets the folder under /tmp). So the program also holds, for its whole life, an
// exclusive lock on "SQLiteDB.db.lock" beside the catalogue: a Platform::VInstanceMutex on that file
// (made with mode 0600, never through a link, a regular file of this user's).
//
// The program goes on with the runtime folder's lock alone, and logs why, where the catalogue's
// folder cannot give the lock at all: its file system does not lock files (ENOLCK), or the lock
// file cannot be made there (a read-only folder or file system, a full disk, a data folder that
// could not be made), which the catalogue's own opening then reports. Any other failure ends the
// start-up as a second instance does.

#include "platform/InstanceMutex.h"

#include <memory>
#include <string>

namespace Ostrolux
{

class VCatalogueLock
{
public:
    // Takes the lock beside VApplicationContext::CataloguePath(), without waiting; nothing when
    // there is no data folder (the application context then cannot be built either).
    VCatalogueLock();
    ~VCatalogueLock();
    VCatalogueLock(const VCatalogueLock&) = delete;
    VCatalogueLock& operator=(const VCatalogueLock&) = delete;

    // Another process holds the lock, or its file cannot be used: the start-up ends (exit code 2)
    // with the box that Lock() calls for.
    bool RefusesStartUp() const;
    bool IsHeld() const;
    // The lock as it was taken; null without a data folder.
    const Platform::VInstanceMutex* Lock() const { return Mutex.get(); }
    // One warning in the current log saying why the program runs without the lock; nothing when it
    // holds it (or there is no log).
    void LogWhenNotHeld() const;

private:
    std::unique_ptr<Platform::VInstanceMutex> Mutex;
    // The lock file could not be made where nothing was: the folder's state, not the file's.
    bool NotMade = false;
};

} // namespace Ostrolux

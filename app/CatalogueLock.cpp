#include "app/CatalogueLock.h"

#include "app/ApplicationContext.h"
#include "foundation/files/File.h"
#include "foundation/system/Log.h"
#include "foundation/text/Encoding.h"

#include <cerrno>
#include <sys/stat.h>

namespace Ostrolux
{

namespace
{

// The open failed for the folder, with nothing at the path: the file cannot be made there. ENOENT:
// the data folder itself is missing, as it could not be made (a parent folder the user cannot write).
bool CannotBeMade(const Platform::VInstanceMutex& lock)
{
    if (lock.State != Platform::VInstanceMutex::Failed)
        return false;
    if (lock.Error != EACCES && lock.Error != EROFS && lock.Error != ENOSPC && lock.Error != EDQUOT &&
        lock.Error != ENOENT)
        return false;
    struct stat status;
    return lstat(lock.Path.c_str(), &status) != 0 && errno == ENOENT;
}

} // namespace

VCatalogueLock::VCatalogueLock()
{
    if (VApplicationContext::DataFolder().empty())
        return;
    Mutex = std::make_unique<Platform::VInstanceMutex>(
        Platform::VInstanceMutex::VLockFile{WideToUtf8(VApplicationContext::CatalogueLockPath())});
    NotMade = CannotBeMade(*Mutex);
}

VCatalogueLock::~VCatalogueLock() = default;

bool VCatalogueLock::IsHeld() const
{
    return Mutex && Mutex->State == Platform::VInstanceMutex::Created;
}

bool VCatalogueLock::RefusesStartUp() const
{
    if (!Mutex || IsHeld())
        return false;
    if (Mutex->State == Platform::VInstanceMutex::AlreadyExists)
        return true;
    return Mutex->Error != ENOLCK && !NotMade;
}

void VCatalogueLock::LogWhenNotHeld() const
{
    if (!Mutex || IsHeld() || RefusesStartUp())
        return;
    if (VLog* log = CurrentLog)
        log->Write(LogLevel::Warning, L"The catalogue lock " + Utf8ToWide(Mutex->Path) +
                                          L" cannot be taken (" +
                                          Utf8ToWide(SystemErrorMessage(Mutex->Error)) +
                                          L"): only the instance lock in the runtime folder keeps a second "
                                          L"Ostrolux from the catalogue.");
}

} // namespace Ostrolux

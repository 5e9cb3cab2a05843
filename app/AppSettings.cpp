/*
 * Reads the log-file count and the catalogue key from the General sub-key, falling back to their
 * defaults, and records the program's path under Path, keyed by version.
 */
#include "app/AppSettings.h"

#include "foundation/files/FileSystem.h"
#include "foundation/files/NetworkShare.h"
#include "toolkit/dialogs/MessageBox.h"

namespace Ostrolux
{

namespace
{

const wchar_t GeneralKey[] = L"General";
const wchar_t PathKey[] = L"Path";

} // namespace

VAppSettings::VAppSettings() : Key(HKEY_CURRENT_USER, GetAppRegistryKey(), VRegKey::ModeCreate) {}

uint32_t VAppSettings::GetMaxNumberOfLogFiles() const
{
    const VRegKey general(Key.Key, GeneralKey, VRegKey::ModeOpenReadOnly);
    uint32_t count = DefaultMaxNumberOfLogFiles;
    general.Read(L"MaxNumberOfLogFiles", count, DefaultMaxNumberOfLogFiles);
    // A stored 0 becomes 1, so at least one log file is always kept.
    return count == 0 ? 1 : count;
}

std::wstring VAppSettings::GetDatabaseKey() const
{
    const VRegKey general(Key.Key, GeneralKey, VRegKey::ModeOpenReadOnly);
    std::wstring key;
    // An empty key would leave the catalogue unencrypted: it counts as missing.
    if (!general.Read(L"DatabaseKey", key, DefaultDatabaseKey) || key.empty())
        key = DefaultDatabaseKey;
    return key;
}

void VAppSettings::RegisterProgramPath()
{
    VRegKey path(Key.Key, PathKey, VRegKey::ModeCreate);
    const std::wstring program = GetModulePath();
    // The Path sub-key is opened or created before this check, so it can exist even when nothing
    // is written.
    if (IsNetworkPath(program))
        return;
    path.Write(VersionInfo.GetMajorMinorReleaseText(), program);
}

} // namespace Ostrolux

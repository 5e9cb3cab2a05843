// The settings store of the main program: the base key, the number of log files to keep, the
// catalogue's key and the record of where this version lives. The program carries the program's
// names in its version block (tests/CMakeLists.txt), version 1.0.0, so its base key is
// "Software\Quorvane Software\Ostrolux\1".
#include "app/AppSettings.h"

#include "foundation/files/FileSystem.h"
#include "foundation/files/NetworkShare.h"
#include "foundation/system/RegKey.h"
#include "platform/RegistryStore.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UserFolders.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Test::VTempFolder;
using Test::VTestUserFolders;

// Every write and read in these tests is built on this path under HKEY_CURRENT_USER.
const std::wstring BaseKey = L"Software\\Quorvane Software\\Ostrolux\\1";

VRegKey SubKey(const std::wstring& name)
{
    // ModeCreate lets a test write a value before any settings object has created the key.
    return VRegKey(HKEY_CURRENT_USER, BaseKey + L"\\" + name, VRegKey::ModeCreate);
}

TEST(AppSettings, NumberOfLogFilesToKeep)
{
    struct Case
    {
        const char* Name;
        std::optional<uint32_t> Stored;
        uint32_t Expected;
    };
    // A missing value gives 10, a stored 0 is raised to 1, and the largest uint32 comes back
    // unchanged, so there is no upper cap.
    const Case cases[] = {
        {"missing", std::nullopt, 10},         {"zero keeps one", 0u, 1}, {"one", 1u, 1}, {"thirty", 30u, 30},
        {"largest", 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // Each case gets fresh user folders, so a value stored by an earlier case cannot leak into
        // a later one.
        const VTestUserFolders user;
        if (c.Stored)
        {
            ASSERT_TRUE(SubKey(L"General").Write(L"MaxNumberOfLogFiles", *c.Stored));
        }
        // The settings object is built only after the value is written.
        const VAppSettings settings;
        EXPECT_EQ(settings.GetMaxNumberOfLogFiles(), c.Expected);
    }
}

TEST(AppSettings, DatabaseKeyComesFromTheSettingsWithItsDefault)
{
    struct Case
    {
        const char* Name;
        std::optional<std::wstring> Stored;
        std::wstring Expected;
    };
    // An empty stored key falls back to the default just as a missing one does, while a key with a
    // non-ASCII character comes back exactly.
    const Case cases[] = {
        {"missing", std::nullopt, L"QUMBRITO"},
        {"set", L"Another key \u00e9", L"Another key \u00e9"},
        {"empty would mean no encryption", L"", L"QUMBRITO"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const VTestUserFolders user;
        if (c.Stored)
        {
            ASSERT_TRUE(SubKey(L"General").Write(L"DatabaseKey", *c.Stored));
        }
        const VAppSettings settings;
        EXPECT_EQ(settings.GetDatabaseKey(), c.Expected);
    }
}

TEST(AppSettings, ProgramPathIsRecordedUnderItsVersionAndOthersStay)
{
    const VTestUserFolders user;
    // A value for an older version is stored first, to show that registering touches only this
    // version's value.
    ASSERT_TRUE(SubKey(L"Path").Write(L"0.9.1", std::wstring(L"/opt/old/Ostrolux.exe")));

    VAppSettings settings;
    settings.RegisterProgramPath();

    const VRegKey path(HKEY_CURRENT_USER, BaseKey + L"\\Path", VRegKey::ModeOpenReadOnly);
    std::wstring value;
    // The value is named by the full version 1.0.0, while the base key uses only the major
    // version.
    ASSERT_TRUE(path.Read(L"1.0.0", value, std::wstring()));
    EXPECT_EQ(value, GetModulePath());
    EXPECT_EQ(path.GetValueType(L"1.0.0"), Platform::REG_SZ);
    ASSERT_TRUE(path.Read(L"0.9.1", value, std::wstring()));
    EXPECT_EQ(value, L"/opt/old/Ostrolux.exe");
}

TEST(AppSettings, NothingIsRecordedForAProgramOnANetworkMount)
{
    const VTestUserFolders user;
    const VTempFolder sources;
    // The module folder ends in '/', which is dropped to match a mountinfo mount point.
    std::wstring folder = GetModuleFolder();
    folder.pop_back(); // the mount point has no trailing '/'
    // Fake mountinfo: an ext4 root, and the module folder mounted as cifs, which is what makes
    // IsNetworkPath true below.
    sources.WriteFile("mountinfo", "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                   "36 22 0:50 / " +
                                       std::string(folder.begin(), folder.end()) +
                                       " rw,noatime shared:2 - cifs //NAS/Programs rw,vers=3.1.1\n");
    VShareSources mounted;
    mounted.MountInfoFile = sources.PathOf("mountinfo");
    // A path with no file behind it, so only the mountinfo lines decide.
    mounted.SambaConfigFile = sources.PathOf("no smb.conf");
    SetShareSources(mounted);
    ASSERT_TRUE(IsNetworkPath(GetModulePath()));

    VAppSettings settings;
    settings.RegisterProgramPath();
    // The real share sources are put back before the checks.
    SetShareSources(VShareSources());

    const VRegKey path(HKEY_CURRENT_USER, BaseKey + L"\\Path", VRegKey::ModeOpenReadOnly);
    // The Path key holds no values at all: no entry for this version was written.
    EXPECT_EQ(path.GetValueCount(), 0u);
}

TEST(AppSettings, AnUnusableStoreGivesDefaultsAndWritesNothing)
{
    const VTestUserFolders user;
    const VTempFolder blocked;
    blocked.WriteFile("file", "not a folder");
    // The registry folder is placed under a regular file, so it can never be created and the store
    // is unusable.
    Platform::SetRegistryFolder(blocked.PathOf("file") + "/registry");
    // An empty handler keeps the store's diagnostics quiet during this test.
    Platform::SetRegistryDiagnostics([](const std::string&) {});

    VAppSettings settings;
    // A zero handle: no key was opened.
    EXPECT_EQ(settings.Key.Key, 0u);
    EXPECT_EQ(settings.GetMaxNumberOfLogFiles(), 10u);
    EXPECT_EQ(settings.GetDatabaseKey(), L"QUMBRITO");
    // With no store, registering must simply return; there is nothing that can be checked
    // afterwards.
    settings.RegisterProgramPath();
    Platform::SetRegistryDiagnostics(nullptr);
}

} // namespace
} // namespace Ostrolux

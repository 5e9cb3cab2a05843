/*
 * Collects the installations from the updater's own folder and from the registry. The constructor
 * first checks that the helper exists, then AddInstallations walks the sorted entries of
 * ReadRegisteredInstallations and keeps those whose executable exists. Both Find methods scan
 * Installations in that order. So the updater's entry comes first, then higher registered versions
 * before lower ones, and the Quorvane beside the updater comes last.
 */
#include "updater/InstalledProducts.h"

#include "foundation/files/FileSystem.h"
#include "foundation/files/Path.h"
#include "foundation/system/RegKey.h"
#include "updater/LogFile.h"
#include "updater/Strings.h"
#include "updater/Utilities.h"

#include <algorithm>

namespace
{

// A registry key to read, and the platform number that every installation found under it gets.
struct VProductKey
{
    const wchar_t* Path;
    int32_t Platform;
};

// Below HKEY_CURRENT_USER, in the order they are read.
const VProductKey ProductKeys[] = {
    {L"Software\\Quorvane Software\\Quorvane64\\", 1},
    {L"Software\\Quorvane Software\\Quorvane\\", 0},
    {L"Software\\Quorvane Software\\Ostrolux\\", 1},
};

// Only the digits 0 to 9 and the point (the empty name included).
bool IsVersionName(const std::wstring& name)
{
    return std::all_of(name.begin(), name.end(),
                       [](wchar_t c) { return (c >= L'0' && c <= L'9') || c == L'.'; });
}

bool MatchesProduct(const VInstallationFolder& installation, const std::wstring& name, int platform)
{
    // An installation without a reported executable never matches, so a folder where the helper
    // printed nothing is skipped by both Find methods.
    return installation.ExeIndex >= 0 && IsEqualNoCase(installation.Name, name) &&
           (platform == 2 || installation.Platform == platform);
}

} // namespace

VInstalledProducts::VInstalledProducts()
{
    const std::wstring folder = GetProgramFolder();
    // A self-update moves the running updater aside under this name.
    if (const std::wstring leftOver = folder + L"/Kestrune.exe_"; Ostrolux::IsFile(leftOver))
        DeleteFileLogged(leftOver);

    const std::wstring versionsHelper = folder + L"/" + VersionsHelperFileName;
    if (!Ostrolux::IsFile(versionsHelper))
        return;

    VInstallationFolder updater(L"Kestrune", folder, versionsHelper, 0);
    if (updater.ExeIndex >= 0)
    {
        UpdaterVersion = updater.GetMainVersion();
        UpdaterFolder = updater.Folder;
        Installations.push_back(std::move(updater));
    }
    AddInstallations(versionsHelper);
}

const VInstallationFolder* VInstalledProducts::FindInstallation(const std::wstring& name, int platform) const
{
    for (const VInstallationFolder& installation : Installations)
    {
        if (MatchesProduct(installation, name, platform))
            return &installation;
    }
    return nullptr;
}

const VInstallationFolder* VInstalledProducts::FindInstallationWithVersion(const std::wstring& name,
                                                                           int platform,
                                                                           const VVersion& version) const
{
    for (const VInstallationFolder& installation : Installations)
    {
        if (MatchesProduct(installation, name, platform) &&
            VVersion::SamePrefix(installation.GetMainVersion(), version))
            return &installation;
    }
    return nullptr;
}

void VInstalledProducts::AddInstallations(const std::wstring& versionsHelper)
{
    for (const VRegisteredInstallation& entry : ReadRegisteredInstallations())
    {
        const Ostrolux::VPathName path(entry.Path);
        // The folder path ends with its separator; dropping the last character gives Folder
        // without a trailing "/".
        std::wstring folder = path.GetFolderPath();
        if (!folder.empty())
            folder.pop_back();
        // path.Name is the file name without its extension, so "...\Quorvane.exe" gives the
        // product name "Quorvane". An entry with no folder, an unknown product or a missing
        // executable is skipped.
        if (folder.empty() || path.Name.empty() || !IsKnownProductName(path.Name) ||
            !Ostrolux::IsFile(entry.Path))
            continue;
        // Each kept entry runs the helper once in the VInstallationFolder constructor, even when
        // the same folder is registered under several versions.
        Installations.emplace_back(path.Name, folder, versionsHelper, entry.Platform);
    }
    const std::wstring folder = GetProgramFolder();
    if (Ostrolux::IsFile(folder + L"/Quorvane.exe"))
        Installations.emplace_back(L"Quorvane", folder, versionsHelper, 0);
}

bool IsKnownProductName(const std::wstring& name)
{
    return IsEqualNoCase(name, L"Quorvane") || IsEqualNoCase(name, L"Kestrune") ||
           IsEqualNoCase(name, L"Ostrolux");
}

std::vector<VRegisteredInstallation> ReadRegisteredInstallations()
{
    using Ostrolux::VRegKey;
    std::vector<VRegisteredInstallation> entries;
    for (const VProductKey& product : ProductKeys)
    {
        const VRegKey key(Ostrolux::HKEY_CURRENT_USER, product.Path, VRegKey::ModeOpenReadOnly);
        // A product key that cannot be opened, such as one that is not there, is skipped.
        if (key.Key == 0)
            continue;
        for (Ostrolux::VRegSubKeyIterator subKey(key); subKey.IsValid(); ++subKey)
        {
            const std::wstring version = subKey.GetName();
            // Sub-keys named by anything but digits and points are ignored: "13" is read,
            // "Options" is not.
            if (!IsVersionName(version))
                continue;
            const VRegKey paths(Ostrolux::HKEY_CURRENT_USER, product.Path + version + L"\\Path\\",
                                VRegKey::ModeOpenReadOnly);
            if (paths.Key == 0)
                continue;
            for (Ostrolux::VRegValueIterator value(paths); value.IsValid(); ++value)
            {
                const std::wstring name = value.GetName();
                std::wstring path;
                // Value names are filtered the same way, and a value that cannot be read as text
                // is skipped.
                if (!IsVersionName(name) || !paths.Read(name, path, std::wstring()))
                    continue;
                VRegisteredInstallation entry{VVersion(name), path, product.Platform};
                // A name made only of points passes IsVersionName but holds no number, and is
                // dropped here.
                if (!entry.Version.Components.empty())
                    entries.push_back(std::move(entry));
            }
        }
    }
    // An ascending stable sort followed by a reverse gives the highest version first. Entries with
    // equal versions come out in reverse read order: a "13" under Quorvane64 and a "13" under
    // Quorvane end up with the Quorvane (32-bit) one first.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const VRegisteredInstallation& a, const VRegisteredInstallation& b)
                     { return VVersion::IsLess(a.Version, b.Version); });
    std::reverse(entries.begin(), entries.end());
    return entries;
}

std::wstring GetMakerRegistryRoot(int majorVersion)
{
    return majorVersion < 7 ? L"Software\\Brasque" : L"Software\\Quorvane Software";
}

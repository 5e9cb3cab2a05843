/*
 * Fills one installation's file list by running the version-listing helper on the folder and
 * parsing what it prints. The constructor is the only caller of ReadFileList here; GetMainVersion,
 * GetHelpVersion and NeedsUpdate then only read Files and the two indexes.
 */
#include "updater/InstallationFolder.h"

#include "foundation/files/FileSystem.h"
#include "foundation/files/Path.h"
#include "updater/Strings.h"
#include "updater/Utilities.h"

VInstallationFolder::VInstallationFolder(const std::wstring& name, const std::wstring& folder,
                                         const std::wstring& versionsHelper, int platform)
    : Folder(folder), Name(name), Platform(platform)
{
    if (!Ostrolux::IsFile(versionsHelper))
        return;
    std::wstring output;
    // A helper that fails leaves Files empty, so both versions stay empty and NeedsUpdate answers
    // true for every offered file.
    if (!RunAndCaptureOutput(versionsHelper, std::vector<std::wstring>{L"/stdout", Folder}, output))
        return;
    ReadFileList(output);
}

void VInstallationFolder::ReadFileList(const std::wstring& output)
{
    for (const std::wstring& line : SplitAtAny(output, L"\r\n"))
    {
        if (line.empty())
            continue;
        const std::vector<std::wstring> pieces = SplitAtAny(line, L":");
        if (pieces.size() < 2 || pieces[1].empty())
            continue;
        Files.push_back(VInstalledFile{pieces[0], VVersion(pieces[1])});
        // The index is taken after the push, so it is the new entry's position: a third line
        // "Quorvane.exe:13.1" with Name "Quorvane" sets ExeIndex to 2.
        const int32_t index = static_cast<int32_t>(Files.size() - 1);
        if (IsEqualNoCase(pieces[0], Name + L".exe"))
            ExeIndex = index;
        else if (IsEqualNoCase(pieces[0], Name + L".chm"))
            HelpIndex = index;
    }
}

VVersion VInstallationFolder::GetMainVersion() const
{
    return ExeIndex >= 0 ? Files[static_cast<size_t>(ExeIndex)].Version : VVersion();
}

VVersion VInstallationFolder::GetHelpVersion() const
{
    return HelpIndex >= 0 ? Files[static_cast<size_t>(HelpIndex)].Version : VVersion();
}

bool VInstallationFolder::NeedsUpdate(std::wstring& fileName, const VVersion& version) const
{
    const Ostrolux::VPathName offered(fileName);
    // For example, an offered "Quorvane.zip" for product Quorvane becomes "Quorvane.exe" and is
    // compared with the executable's entry.
    if (IsEqualNoCase(offered.Extension, L".zip") && IsEqualNoCase(offered.Name, Name))
        fileName = offered.Name + L".exe";
    for (const VInstalledFile& file : Files)
    {
        if (IsEqualNoCase(file.FileName, fileName))
            return VVersion::FirstLowerComponent(file.Version, 5, version) >= 0;
    }
    return true;
}

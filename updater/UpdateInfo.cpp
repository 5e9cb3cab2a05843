/*
 * Reads one manifest section into a VUpdateInfo. The folder path on the first line decides the
 * kind, the name and the platform. The installed-product list decides the receiving folder and the
 * installed version. Each "File:" line is parsed by ParseFileLine and kept only for installers, or
 * when the found installation needs that file. A bad size, or a total that would overflow, puts
 * the item into the malformed form through MarkMalformed, and IsValid then rejects it.
 */
#include "updater/UpdateInfo.h"

#include "foundation/text/NumberParse.h"
#include "toolkit/net/UpdateMessages.h"
#include "updater/InstalledProducts.h"
#include "updater/Strings.h"
#include "updater/Utilities.h"

#include <QStandardPaths>
#include <algorithm>
#include <limits>

using Ostrolux::UpdateTypeNone;
using Ostrolux::UpdateTypeOstroluxHelpFile;
using Ostrolux::UpdateTypeOstroluxNewVersion;
using Ostrolux::UpdateTypeOstroluxUpdate;
using Ostrolux::UpdateTypeQuorvaneHelpFile;
using Ostrolux::UpdateTypeQuorvaneNewVersion;
using Ostrolux::UpdateTypeQuorvaneUpdate;
using Ostrolux::UpdateTypeUpdater;

namespace
{

bool IsSha256Text(const std::wstring& text)
{
    // The text must be exactly 64 characters, each a hex digit in either case. A field of 63 or 65
    // digits, or one containing a 'g', leaves Sha256 empty.
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](wchar_t c) {
                                                return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') ||
                                                       (c >= L'A' && c <= L'F');
                                            });
}

// Decimal digits alone, blanks around them allowed, at most the largest int64_t; -1 for anything else.
int64_t ParseFileSize(const std::wstring& field)
{
    long long value = 0;
    // An all-blank field is rejected before the digit test, and the parse status rejects values
    // that do not fit. For example, " 1024 " gives 1024, while "12a" and "" give -1.
    if (Ostrolux::IsBlank(field) || !Ostrolux::IsDigits(field) ||
        Ostrolux::ParseNumber(field, value).Status != Ostrolux::VParseResult::Ok)
        return -1;
    return value;
}

// A section whose file sizes cannot be used: type 9, no files, TotalSize -1.
void MarkMalformed(VUpdateInfo& item)
{
    // Type none with TotalSize -1 is the combination that IsValid reports as invalid, so the item
    // is discarded.
    item.Type = UpdateTypeNone;
    item.Files.clear();
    item.TotalSize = -1;
}

bool IsInstaller(int type)
{
    return type == UpdateTypeQuorvaneNewVersion || type == UpdateTypeOstroluxNewVersion;
}

} // namespace

VUpdateFile ParseFileLine(const std::wstring& folderPath, const std::wstring& text)
{
    VUpdateFile file;
    const std::vector<std::wstring> fields = SplitAtAny(text, L":");
    if (fields.size() < 3)
        return file;
    file.FileName = fields[0];
    // The Url is the server address followed by the trimmed folder path, "/" and the untrimmed
    // name. For example, "Ostrolux/3.1/Full/win64" and "Ostrolux.exe" end the Url in
    // "Ostrolux/3.1/Full/win64/Ostrolux.exe".
    file.Url = GetServerAddress() + folderPath + L"/" + file.FileName;
    file.Version = VVersion(fields[1]);
    file.Size = ParseFileSize(fields[2]);
    // Lower-casing stores the same hash whatever case the manifest used.
    if (fields.size() >= 4 && IsSha256Text(fields[3]))
        file.Sha256 = ToLower(fields[3]);
    return file;
}

bool IsReleaseNotes(const VUpdateFile& file)
{
    return IsEqualNoCase(file.FileName, L"releasenotes.txt");
}

bool IsHelpFile(const VUpdateFile& file)
{
    // Only the last three characters are compared, in any case, so "Ostrolux.CHM" counts. A name
    // shorter than three characters is never a help file.
    return file.FileName.size() >= 3 && IsEqualNoCase(Right(file.FileName, size_t{3}), L"chm");
}

std::wstring GetDownloadsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toStdWString();
}

VUpdateInfo::VUpdateInfo(const std::wstring& section, const VInstalledProducts* products) : Products(products)
{
    const std::vector<std::wstring> lines = SplitAtAny(section, L"\n");
    // A section needs its folder line and at least one more line. Otherwise TotalSize -1, together
    // with the default type 9, makes the item invalid.
    if (lines.size() < 2)
    {
        TotalSize = -1;
        return;
    }
    const std::vector<std::wstring> folderFields = SplitAtAny(lines[0], L":");
    if (folderFields.size() < 3)
    {
        TotalSize = -1;
        return;
    }
    const std::wstring folderPath = TrimWhitespace(folderFields[2]);
    // For example, "Ostrolux/3.1/Full/win64" gives the product word, the version line, "Full" and
    // "win64".
    const std::vector<std::wstring> parts = SplitAtAny(folderPath, L"/");

    // The kind, the name and the platform.
    if (IsEqualNoCase(parts[0], L"Kestrune"))
    {
        // The updater's own item needs only the product word; its Platform stays 2 (either).
        Type = UpdateTypeUpdater;
        Name = parts[0];
        DisplayName = L"Quorvane Software Updater";
    }
    else if (parts.size() >= 3 && IsEqualNoCase(parts[2], L"Setup"))
    {
        // Any product word containing "Ostrolux" picks the Ostrolux installer, and every other
        // word picks the Quorvane one. Installers keep Platform 2.
        if (Contains(parts[0], L"Ostrolux"))
        {
            Type = UpdateTypeOstroluxNewVersion;
            Name = DisplayName = L"Ostrolux Setup";
        }
        else
        {
            Type = UpdateTypeQuorvaneNewVersion;
            Name = DisplayName = L"Quorvane Setup";
        }
    }
    else if (parts.size() >= 3)
    {
        // A product word other than the two known ones still sets the name and the bitness, but
        // Type stays none. No installation is then looked up, no files are kept, and the item
        // stays valid with nothing to download.
        Name = DisplayName = parts[0];
        if (IsEqualNoCase(Name, L"Quorvane"))
            Type = UpdateTypeQuorvaneUpdate;
        else if (IsEqualNoCase(Name, L"Ostrolux"))
            Type = UpdateTypeOstroluxUpdate;
        // Only a fourth part equal to "win64" (any case) means 64-bit. "Ostrolux/3.1/Full" counts
        // as 32-bit.
        const bool is64Bit = parts.size() >= 4 && IsEqualNoCase(parts[3], L"win64");
        Platform = is64Bit ? 1 : 0;
        DisplayName += is64Bit ? L" 64-bit" : L" 32-bit";
    }

    // The installation and the folder that receives the files.
    const VInstallationFolder* installation = nullptr;
    if (Type != UpdateTypeNone)
    {
        // The updater item, and a path without a version line, pass an empty VVersion. Other items
        // pass the version line, for example "3.1".
        const VVersion versionLine =
            Type == UpdateTypeUpdater || parts.size() < 2 ? VVersion() : VVersion(parts[1]);
        if (Products != nullptr)
            installation = Products->FindInstallationWithVersion(Name, Platform, versionLine);
        if (installation != nullptr)
        {
            InstallFolder = installation->Folder;
            InstalledVersion = installation->GetMainVersion();
        }
        else
        {
            // When no installation has this version line, the files go to Downloads.
            // InstalledVersion is still taken from another installation of the same name and
            // platform, if there is one.
            InstallFolder = GetDownloadsFolder();
            if (const VInstallationFolder* other =
                    Products ? Products->FindInstallation(Name, Platform) : nullptr)
                InstalledVersion = other->GetMainVersion();
        }
    }

    // The files.
    for (size_t i = 1; i < lines.size(); ++i)
    {
        const std::wstring line = TrimWhitespace(lines[i]);
        if (line.size() < 5 || !IsEqualNoCase(Left(line, size_t{5}), L"File:"))
            continue;
        // A line with fewer than three fields, such as "File:a:1", yields an empty record of size
        // 0. That record does not mark the section malformed.
        const VUpdateFile file = ParseFileLine(folderPath, line.substr(5));
        // A size that cannot be one makes the section malformed, as does a sum beyond 64 bits.
        if (file.Size < 0)
        {
            // Returning here also skips the help-file check, so the item stays in the malformed
            // state.
            MarkMalformed(*this);
            return;
        }
        if (IsReleaseNotes(file))
        {
            // Release notes are never added to Files. When several are listed, the last one's Url
            // remains.
            ReleaseNotesUrl = file.Url;
            continue;
        }
        // An archive named after the product is judged by the product's executable, but stays an
        // archive to unpack.
        std::wstring judgedName = file.FileName;
        // Installers keep every file. Other items keep a file only when the found installation
        // says it needs it, so an item without an installation collects nothing.
        if (IsInstaller(Type) ||
            (installation != nullptr && installation->NeedsUpdate(judgedName, file.Version)))
        {
            // The check comes before the addition, so the sum never passes the largest int64_t.
            // For example, a TotalSize of max-10 followed by a size of 11 marks the section
            // malformed.
            if (file.Size > std::numeric_limits<int64_t>::max() - TotalSize)
            {
                MarkMalformed(*this);
                return;
            }
            Files.push_back(file);
            TotalSize += file.Size;
        }
        // This is tested for every listed file, kept or not, so Version is set even when the
        // version-giving file is already current.
        if (IsVersionFile(file, installation))
            Version = file.Version;
    }

    // An update of nothing but the help file.
    if (Files.size() == 1 && IsHelpFile(Files[0]) && installation != nullptr)
    {
        // A single kept help file turns the item into a help-file update, and its versions then
        // describe the help file. Other names keep their Type but still gain " help file".
        if (IsEqualNoCase(Name, L"Ostrolux"))
            Type = UpdateTypeOstroluxHelpFile;
        else if (IsEqualNoCase(Name, L"Quorvane"))
            Type = UpdateTypeQuorvaneHelpFile;
        DisplayName += L" help file";
        Version = Files[0].Version;
        InstalledVersion = installation->GetHelpVersion();
    }
}

bool VUpdateInfo::IsValid() const
{
    // Type none is valid only with TotalSize 0. Any other type is valid unless malformed, even
    // with no files.
    return Type == UpdateTypeNone ? TotalSize == 0 : TotalSize != -1;
}

bool VUpdateInfo::HasDownload() const
{
    // A recognised item whose files are all current has TotalSize 0, and so has nothing to
    // download.
    return TotalSize != 0 && Type != UpdateTypeNone;
}

bool VUpdateInfo::IsVersionFile(const VUpdateFile& file, const VInstallationFolder* installation) const
{
    // With an installation, its own name decides. For example, a name "Ostrolux" matches
    // "Ostrolux.zip" or "ostrolux.EXE".
    if (installation != nullptr)
        return IsEqualNoCase(file.FileName, installation->Name + L".zip") ||
               IsEqualNoCase(file.FileName, installation->Name + L".exe");
    if (Type == UpdateTypeQuorvaneNewVersion)
        return IsEqualNoCase(file.FileName, L"QuorvaneSetup.exe");
    if (Type == UpdateTypeOstroluxNewVersion)
        return IsEqualNoCase(file.FileName, L"OstroluxSetup.exe");
    return false;
}

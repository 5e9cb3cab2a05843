#pragma once

// The update manifest that the update server answers with, read into update items. The manifest is
// plain text with one section per folder of update files on the server:
//
//     Folder:x:Ostrolux/3.1/Full/win64
//     File:Ostrolux.exe:3.1.0.9:123456
//     File:Ostrolux.chm:3.1.0.2:5000:<64 hex digits of the file's SHA-256>
//     File:releasenotes.txt:1.0:100
//
// A section starts at every "Folder:" (exact case, anywhere in the text) and runs to the next one.
// Its first line names the folder: "Folder:", an unused field and the folder path
// <product word>/<version line>/<"Setup" or anything>/<"win64" or anything>. The other lines that
// begin with "File:" (any case) list the folder's files: name, version, size in bytes and, when the
// fourth field is exactly 64 hex digits, the file's SHA-256. Other lines are ignored.
//
// Each section becomes one VUpdateInfo: its kind (UpdateType), the installation it belongs to
// (VInstalledProducts), the folder that receives its files, the files that are missing or older
// there, the new version and the release notes. Key words compare without regard to case unless
// noted. Malformed input never stops the reading; it yields items that are discarded. A file size
// that is not plain decimal digits or exceeds the largest int64_t, and sizes of a section whose sum
// would exceed it, make the whole section malformed.

#include "updater/Version.h"

#include <cstdint>
#include <string>
#include <vector>

class VInstalledProducts;
class VInstallationFolder;

// One file line of a section.
struct VUpdateFile
{
    // The server address + the folder path + "/" + FileName.
    std::wstring Url;
    // The first field after "File:", untrimmed (may name a sub-folder with "/").
    std::wstring FileName;
    VVersion Version;
    // The third field: decimal digits (white space around them allowed) up to the largest int64_t;
    // -1 for any other text, which makes the section malformed.
    int64_t Size = 0;
    // The file's SHA-256 as 64 lower-case hex digits, from the fourth field when that field is exactly
    // 64 hex digits (in either case); empty otherwise. The installer checks the downloaded bytes
    // against it when it is given.
    std::wstring Sha256;
};

// One section of the manifest.
class VUpdateInfo
{
public:
    // Reads the section (the text from one "Folder:" up to the next) against the product list
    // (which may be null: nothing is installed).
    VUpdateInfo(const std::wstring& section, const VInstalledProducts* products);
    virtual ~VUpdateInfo() = default;
    VUpdateInfo(const VUpdateInfo&) = default;
    VUpdateInfo& operator=(const VUpdateInfo&) = default;

    // Type 9 with TotalSize 0, or another type with TotalSize other than -1.
    bool IsValid() const;
    // Something to download: TotalSize not 0 and Type not 9.
    bool HasDownload() const;
    // With an installation: the file is named after it with ".zip" or ".exe". Without one:
    // "QuorvaneSetup.exe" for type 4, "OstroluxSetup.exe" for type 8, nothing for other types.
    bool IsVersionFile(const VUpdateFile& file, const VInstallationFolder* installation) const;

    // The product list the item was read against; not owned.
    const VInstalledProducts* Products = nullptr;
    // The new version: that of the version-giving file, or of the single help file.
    VVersion Version;
    // The installed product's version (its executable's, or its help file's for help-file items).
    VVersion InstalledVersion;
    // Url of the section's "releasenotes.txt" (the last one listed).
    std::wstring ReleaseNotesUrl;
    // The kind of update (Ostrolux::UpdateType); 9 for an unrecognised or malformed section.
    int Type = 9;
    // What is to be downloaded and installed, in manifest order.
    std::vector<VUpdateFile> Files;
    // The sum of the sizes of Files; -1 marks a malformed section.
    int64_t TotalSize = 0;
    // The folder that receives the files: the installation's folder, else the user's Downloads
    // folder (installers, and updates of a version line that is not installed).
    std::wstring InstallFolder;
    // The product word of the folder, or "Ostrolux Setup" / "Quorvane Setup" for an installer.
    std::wstring Name;
    // 0 32-bit, 1 64-bit, 2 either (the updater's own item and installers).
    int Platform = 2;
    // The name shown in the update list: "Quorvane Software Updater", the installer's name, or the
    // product word with " 32-bit" or " 64-bit", followed by " help file" for a help-file update.
    std::wstring DisplayName;
};

// The record of the text after "File:" of a file line in the folder. Fewer than three fields give an
// empty record (no address, name or version, size 0).
VUpdateFile ParseFileLine(const std::wstring& folderPath, const std::wstring& text);
// The file is the section's release notes: "releasenotes.txt".
bool IsReleaseNotes(const VUpdateFile& file);
// The file name ends in "chm".
bool IsHelpFile(const VUpdateFile& file);

// The user's Downloads folder, which receives installers; empty when there is none.
std::wstring GetDownloadsFolder();

#pragma once

// One installed copy of one of the maker's products: its folder, the product's name and platform, and
// the files of that folder with their versions as Varnolt, the maker's version-listing program,
// reports them. Varnolt lies beside the updater; it is run once per folder with the arguments
// "/stdout" and the folder and prints one line per file: the file name, a colon and the version
// ("Quorvane.exe:13.1.55.1234"). The product's executable (name + ".exe") gives the main version,
// its help file (name + ".chm") the help version; NeedsUpdate decides, file by file, whether an
// offered file is newer than the installed one.

#include "updater/Version.h"

#include <cstdint>
#include <string>
#include <vector>

// The file name of the version-listing program, looked for in the updater's folder.
inline constexpr wchar_t VersionsHelperFileName[] = L"Varnolt.exe";

// One file that Varnolt reported.
struct VInstalledFile
{
    // As printed.
    std::wstring FileName;
    VVersion Version;
};

class VInstallationFolder
{
public:
    // Sets the fields and runs Varnolt (its full path) on the folder. Nothing is raised: when Varnolt
    // is missing, fails or prints nothing usable, the object has no files.
    VInstallationFolder(const std::wstring& name, const std::wstring& folder,
                        const std::wstring& versionsHelper, int platform);
    virtual ~VInstallationFolder() = default;
    VInstallationFolder(const VInstallationFolder&) = default;
    VInstallationFolder& operator=(const VInstallationFolder&) = default;

    // The version of the file at ExeIndex (HelpIndex); an empty version when there is none.
    VVersion GetMainVersion() const;
    VVersion GetHelpVersion() const;

    // Whether the offered file should replace what is installed: true for a file that is not listed,
    // else whether the installed version is lower at the first of at most five components where the
    // two differ (release types are not compared). An archive named after the product (name + ".zip",
    // any case) is judged as the product's executable: fileName is then rewritten to its name part +
    // ".exe", as the offered name spells it.
    bool NeedsUpdate(std::wstring& fileName, const VVersion& version) const;

    // Reads Varnolt's output into Files and the two indexes: lines end at every CR and every LF;
    // each line is split at every ":" into file name and version text (further pieces ignored);
    // lines without a version text are skipped.
    void ReadFileList(const std::wstring& output);

    // The folder, without a trailing "/", as given.
    std::wstring Folder;
    // "Quorvane", "Kestrune" or "Ostrolux", in the case the creator found it.
    std::wstring Name;
    // In the order of Varnolt's lines.
    std::vector<VInstalledFile> Files;
    // The position in Files of the executable (Name + ".exe", any case) and of the help file
    // (Name + ".chm"); -1 when not reported. A later line for the same name wins.
    int32_t ExeIndex = -1;
    int32_t HelpIndex = -1;
    // 0 32-bit, 1 64-bit.
    int32_t Platform = 0;
};

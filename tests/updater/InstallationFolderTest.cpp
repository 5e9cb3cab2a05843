// Installation folders: Varnolt's listing read into files and the indexes of the executable and
// the help file, Varnolt run with the folder as one argument (fake Varnolt scripts), and whether an
// offered file needs updating.
#include "updater/InstallationFolder.h"

#include "foundation/text/Encoding.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UpdaterInstallation.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using Ostrolux::Utf8ToWide;
using Ostrolux::WideToUtf8;
using Ostrolux::Test::VFakeUpdaterInstallation;
using Ostrolux::Test::VTempFolder;

// The files as "name=version" joined by ";", then the two indexes.
std::string Describe(const VInstallationFolder& folder)
{
    std::string text;
    for (const VInstalledFile& file : folder.Files)
        text += WideToUtf8(file.FileName) + "=" + WideToUtf8(file.Version.ToString(5)) + ";";
    return text + " exe " + std::to_string(folder.ExeIndex) + " help " + std::to_string(folder.HelpIndex);
}

// A folder of the product without running anything, its listing read from the text.
VInstallationFolder Listed(const std::wstring& name, const std::wstring& output)
{
    VInstallationFolder folder(name, L"/opt/" + name, L"", 0);
    folder.ReadFileList(output);
    return folder;
}

TEST(InstallationFolder, ReadsVarnoltsLinesIntoFilesAndIndexes)
{
    struct VCase
    {
        const wchar_t* Output;
        const char* Expected;
    };
    const VCase cases[] = {
        {L"Quorvane.exe:13.1.55.1234\r\nQuorvane.chm:13.1.0.100",
         "Quorvane.exe=13.1.55.1234;Quorvane.chm=13.1.0.100; exe 0 help 1"},
        // Lines end at any CR or LF; empty lines are skipped.
        {L"Quorvane.exe:13.1.55.1234\nQuorvane.chm:13.1.0.100\n",
         "Quorvane.exe=13.1.55.1234;Quorvane.chm=13.1.0.100; exe 0 help 1"},
        {L"Quorvane.exe:13.1.55.1234\rQuorvane.chm:13.1.0.100\r",
         "Quorvane.exe=13.1.55.1234;Quorvane.chm=13.1.0.100; exe 0 help 1"},
        {L"\r\n\r\nQuorvane.exe:13.1.55.1234\r\n\r\n\nQuorvane.chm:13.1.0.100\r\n\r\n",
         "Quorvane.exe=13.1.55.1234;Quorvane.chm=13.1.0.100; exe 0 help 1"},
        // The name is compared in any case and kept as printed.
        {L"quorvane.EXE:13.0", "quorvane.EXE=13.0; exe 0 help -1"},
        // No version text, an empty second piece, a name alone: skipped. An empty name is a file.
        {L"Quorvane.exe:\r\nQuorvane.chm", " exe -1 help -1"},
        {L"a::1.0\r\n:1.0", "=1.0; exe -1 help -1"},
        // Pieces after the version are ignored; a path with a colon splits there.
        {L"Quorvane.exe:13.1:extra\r\nC:/q/Quorvane.exe:13.2", "Quorvane.exe=13.1;C=; exe 0 help -1"},
        // A later line for the same name moves the index; messages without a colon are ignored.
        {L"Listing files\r\nQuorvane.exe:13.0\r\nQuorvane.chm:1\r\nQUORVANE.EXE:13.1",
         "Quorvane.exe=13.0;Quorvane.chm=1;QUORVANE.EXE=13.1; exe 2 help 1"},
        // Another product's files set no index.
        {L"Ostrolux.exe:3.1\r\nKestrune.exe:2.3", "Ostrolux.exe=3.1;Kestrune.exe=2.3; exe -1 help -1"},
    };
    for (const VCase& c : cases)
        EXPECT_EQ(Describe(Listed(L"Quorvane", c.Output)), c.Expected) << WideToUtf8(c.Output);

    const VInstallationFolder folder =
        Listed(L"Quorvane", L"Quorvane.exe:13.1.55.1234\r\nQuorvane.chm:13.1.0.100");
    EXPECT_EQ(folder.GetMainVersion().Components, (std::vector<int>{13, 1, 55, 1234}));
    EXPECT_EQ(folder.GetHelpVersion().Components, (std::vector<int>{13, 1, 0, 100}));
    const VInstallationFolder empty = Listed(L"Quorvane", L"Quorvane.chm:13.1");
    EXPECT_TRUE(empty.GetMainVersion().Components.empty());
    EXPECT_EQ(empty.GetMainVersion().ReleaseType, ReleaseFinal);
}

TEST(InstallationFolder, RunsVarnoltWithTheFolderAsOneArgument)
{
    const VFakeUpdaterInstallation installation;
    const std::string folder = installation.Root() + "/My \"Products\" 13; echo injected";
    installation.SetVersions(folder, "Quorvane.exe:13.1.55.1234\r\nQuorvane.chm:13.1.0.100\r\n");

    const VInstallationFolder listed(L"Quorvane", Utf8ToWide(folder), Utf8ToWide(installation.VarnoltPath()),
                                     1);
    EXPECT_EQ(Describe(listed), "Quorvane.exe=13.1.55.1234;Quorvane.chm=13.1.0.100; exe 0 help 1");
    EXPECT_EQ(listed.Folder, Utf8ToWide(folder));
    EXPECT_EQ(listed.Name, L"Quorvane");
    EXPECT_EQ(listed.Platform, 1);
    EXPECT_EQ(installation.VarnoltCalls(), std::vector<std::string>{folder});

    // Varnolt failing (it has no listing for this folder) or missing: no files.
    const VInstallationFolder failed(L"Quorvane", Utf8ToWide(installation.Root()),
                                     Utf8ToWide(installation.VarnoltPath()), 0);
    EXPECT_EQ(Describe(failed), " exe -1 help -1");
    installation.RemoveVarnolt();
    const VInstallationFolder missing(L"Quorvane", Utf8ToWide(folder), Utf8ToWide(installation.VarnoltPath()),
                                      0);
    EXPECT_EQ(Describe(missing), " exe -1 help -1");
    EXPECT_EQ(installation.VarnoltCalls().size(), 2u);
}

TEST(InstallationFolder, AVarnoltThatHangsOrFloodsIsCutOff)
{
    const VTempFolder folder;
    const char* scripts[] = {
        // Sleeps past the capture's time limit, after printing a valid line.
        "#!/bin/sh\necho Quorvane.exe:13.1\nexec sleep 60\n",
        // One line of 3 MB without a colon.
        "#!/bin/sh\nhead -c 3000000 /dev/zero | tr '\\000' x\n",
    };
    for (const char* script : scripts)
    {
        folder.WriteFile("Varnolt.exe", script);
        std::filesystem::permissions(folder.PathOf("Varnolt.exe"), std::filesystem::perms::owner_all);
        const VInstallationFolder listed(L"Quorvane", Utf8ToWide(folder.Path()),
                                         folder.WidePathOf("Varnolt.exe"), 0);
        EXPECT_EQ(Describe(listed), " exe -1 help -1") << script;
    }
}

TEST(InstallationFolder, NeedsUpdateForMissingOrOlderFilesWithinFiveComponents)
{
    const VInstallationFolder folder =
        Listed(L"Quorvane", L"Quorvane.exe:13.1.55.1234\r\nQuorvane.chm:13.1.0.100\r\nLib.dll:1.2.3.4.5.6");
    struct VCase
    {
        const wchar_t* Offered;
        const wchar_t* Version;
        bool Needed;
        const wchar_t* NameAfter;
    };
    const VCase cases[] = {
        {L"Quorvane.exe", L"13.1.56.0", true, L"Quorvane.exe"},
        {L"Quorvane.exe", L"13.1.55.1234", false, L"Quorvane.exe"},
        {L"Quorvane.exe", L"13.1.54.9999", false, L"Quorvane.exe"},
        {L"Quorvane.exe", L"13.1", false, L"Quorvane.exe"},
        {L"Quorvane.exe", L"13.2", true, L"Quorvane.exe"},
        {L"Quorvane.exe", L"13.1.55.1234.beta", false, L"Quorvane.exe"},
        {L"QUORVANE.EXE", L"13.1.56.0", true, L"QUORVANE.EXE"},
        {L"Unlisted.dll", L"1.0", true, L"Unlisted.dll"},
        {L"Quorvane.chm", L"13.1.0.101", true, L"Quorvane.chm"},
        // Only the first five components count.
        {L"Lib.dll", L"1.2.3.4.5.7", false, L"Lib.dll"},
        {L"Lib.dll", L"1.2.3.4.6", true, L"Lib.dll"},
        // The product's archive is judged as its executable and renamed for the caller.
        {L"Quorvane.zip", L"13.1.56.0", true, L"Quorvane.exe"},
        {L"quorvane.ZIP", L"13.1.55.0", false, L"quorvane.exe"},
        {L"sub/Quorvane.zip", L"13.1.55.1234", false, L"Quorvane.exe"},
        {L"Other.zip", L"1.0", true, L"Other.zip"},
    };
    for (const VCase& c : cases)
    {
        std::wstring name = c.Offered;
        EXPECT_EQ(folder.NeedsUpdate(name, VVersion(c.Version)), c.Needed)
            << WideToUtf8(c.Offered) << " " << WideToUtf8(c.Version);
        EXPECT_EQ(name, c.NameAfter);
    }
}

} // namespace

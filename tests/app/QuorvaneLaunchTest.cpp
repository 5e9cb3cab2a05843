// Finding Quorvane through the registry (with stand-in programs that carry version blocks) and the
// argument list of the files to open: grouped by folder and kept within the command line's length.
#include "app/QuorvaneLaunch.h"

#include "foundation/system/RegKey.h"
#include "foundation/text/Encoding.h"
#include "platform/VersionBlock.h"
#include "tests/support/ElfFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UserFolders.h"

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

TEST(QuorvaneCommandLine, FilesAreGroupedByTheFolderOfTheirFirstOccurrence)
{
    const VQuorvaneCommandLine line = BuildQuorvaneCommandLine(
        {L"/d1/", L"/d2/", L"/d1/", L"/d2/"}, {L"a.raw", L"c.raw", L"b.raw", L"d 'x\".raw"}, {1.5, 2, 3, 4});
    EXPECT_EQ(line.Arguments,
              (std::vector<std::wstring>{L"/d1/a.raw", L"b.raw", L"/d2/c.raw", L"d 'x\".raw"}));
    EXPECT_EQ(line.AcceptedCount, 4);
    EXPECT_DOUBLE_EQ(line.AcceptedSizeMB, 10.5);
    // ' "/d1/a.raw"' ' "b.raw"' ' "/d2/c.raw"' ' "d 'x".raw"'
    EXPECT_EQ(line.Length, 12u + 8u + 12u + 12u);
    // Folders differing in case are different folders.
    EXPECT_EQ(BuildQuorvaneCommandLine({L"/D/", L"/d/"}, {L"a", L"b"}, {0, 0}).Arguments,
              (std::vector<std::wstring>{L"/D/a", L"/d/b"}));
}

TEST(QuorvaneCommandLine, TheLengthLimitLeavesOutTheFileThatPassesItAndAllAfterIt)
{
    // 50 files in one folder: the first costs 2 + folder + name + 1, each further one 3 + name.
    const auto request = [](size_t firstNameLength, size_t nameLength)
    {
        std::vector<std::wstring> folders(50, L"/f/");
        std::vector<std::wstring> names(50, std::wstring(nameLength, L'n'));
        names[0] = std::wstring(firstNameLength, L'a');
        return BuildQuorvaneCommandLine(folders, names, std::vector<double>(50, 1.0));
    };
    // 49 further names of 660: 49 * 663 = 32,487; the first costs 6 + its length: 7 reaches 32,500.
    const VQuorvaneCommandLine exact = request(7, 660);
    EXPECT_EQ(exact.Length, 32500u);
    EXPECT_EQ(exact.AcceptedCount, 50);
    const VQuorvaneCommandLine over = request(8, 660);
    EXPECT_EQ(over.AcceptedCount, 49);
    EXPECT_EQ(over.Arguments.size(), 49u);

    // The 40th file would reach 32,501: 39 open.
    std::vector<std::wstring> folders(50, L"/f/");
    std::vector<std::wstring> names(50, std::wstring(10, L'x'));
    names[0] = std::wstring(20, L'a'); // 26
    for (int i = 1; i < 39; ++i)
        names[i] = std::wstring(850, L'b'); // 38 * 853 = 32,414: 32,440 in all
    names[39] = std::wstring(58, L'c');     // 61 more: 32,501
    const VQuorvaneCommandLine limited =
        BuildQuorvaneCommandLine(folders, names, std::vector<double>(50, 2.0));
    EXPECT_EQ(limited.AcceptedCount, 39);
    EXPECT_EQ(limited.Length, 32440u);
    EXPECT_DOUBLE_EQ(limited.AcceptedSizeMB, 78.0);
}

class QuorvaneRegistry : public testing::Test
{
protected:
    // A stand-in program with a version block of that file version (none for major < 0).
    std::wstring Program(const std::string& name, int major, int minor)
    {
        std::vector<std::pair<std::string, std::string>> sections;
        if (major >= 0)
        {
            Platform::VVersionBlockContent content;
            content.FixedInfo.dwFileVersionMS =
                (static_cast<uint32_t>(major) << 16) | static_cast<uint32_t>(minor);
            sections.emplace_back(Platform::VersionBlockSectionName, Platform::BuildVersionBlock(content));
        }
        else
        {
            sections.emplace_back(".text", std::string(16, '\0'));
        }
        return Folder.WriteFile(name, Ostrolux::Test::MakeElfFile(sections).Bytes);
    }

    void SetDefaultIcon(const std::wstring& value)
    {
        VRegKey(HKEY_CLASSES_ROOT, L"Quorvane.Application\\DefaultIcon", VRegKey::ModeCreate)
            .Write(L"", value);
    }

    // The "ExeInstalledTo" values in order.
    void SetInstalledTo(const std::vector<std::pair<std::wstring, std::wstring>>& values)
    {
        VRegKey64 key(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Quorvane Software\\Quorvane\\ExeInstalledTo",
                      VRegKey::ModeCreate);
        for (const auto& [name, value] : values)
            key.Write(name, value);
    }

    Ostrolux::Test::VTestUserFolders User;
    Ostrolux::Test::VTempFolder Folder;
};

TEST_F(QuorvaneRegistry, TheClassRegistrationNeedsVersion11Point1)
{
    EXPECT_EQ(FindQuorvaneExecutable(), L"") << "nothing registered";

    const std::wstring v11 = Program("v11", 11, 0);
    const std::wstring v111 = Program("v11.1", 11, 1);
    SetDefaultIcon(L"\"" + v11 + L"\"");
    EXPECT_EQ(FindQuorvaneExecutable(), L"") << "11.0 is refused";
    SetDefaultIcon(L"\"" + v111 + L"\"");
    EXPECT_EQ(FindQuorvaneExecutable(), v111) << "the quotes go";
    SetDefaultIcon(v111);
    EXPECT_EQ(FindQuorvaneExecutable(), v111);
    SetDefaultIcon(L"\"");
    EXPECT_EQ(FindQuorvaneExecutable(), L"");
    SetDefaultIcon(Program("unversioned", -1, 0));
    EXPECT_EQ(FindQuorvaneExecutable(), L"") << "no version block counts as 0.0";
    SetDefaultIcon(L"\x1\x7f garbage \"\"");
    EXPECT_EQ(FindQuorvaneExecutable(), L"");
}

TEST_F(QuorvaneRegistry, TheInstallationKeyNeedsVersion12AndCompletesAFolder)
{
    const std::wstring folder = Utf8ToWide(Folder.Path());
    Program("Quorvane.exe", 12, 0);
    const std::wstring v111 = Program("v11.1", 11, 1);
    // An icon index makes the path unreadable: the installation key is tried.
    SetDefaultIcon(v111 + L",0");
    SetInstalledTo({{L"Old", v111}, {L"Current", folder}});
    EXPECT_EQ(FindQuorvaneExecutable(), folder + L"/Quorvane.exe") << "the last value, a folder, completed";

    const std::wstring named = Program("QUORVANE.EXE", 13, 2);
    SetInstalledTo({{L"Newer", named}});
    EXPECT_EQ(FindQuorvaneExecutable(), named) << "a value that names the program stays as it is";

    SetInstalledTo({{L"Newest", v111}});
    EXPECT_EQ(FindQuorvaneExecutable(), L"") << "11.1 is too old for this route";

    // The sub-key's name is compared exactly.
    VRegKey64 root(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Quorvane Software\\Quorvane", VRegKey::ModeCreate);
    root.DeleteSubKeyTree(L"ExeInstalledTo");
    VRegKey64(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Quorvane Software\\Quorvane\\exeinstalledto",
              VRegKey::ModeCreate)
        .Write(L"Path", folder);
    EXPECT_EQ(FindQuorvaneExecutable(), L"");
}

} // namespace
} // namespace Ostrolux

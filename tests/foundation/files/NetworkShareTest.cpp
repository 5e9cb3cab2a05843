/*
 * Checks how this computer's shares and mounted network shares map between UNC paths and local
 * folders. SetUp writes a Samba configuration, a user-share folder and a mount table into a
 * temporary folder and points SetShareSources at them, and TearDown swaps in a default
 * VShareSources. The tests expect ReadServerShares to list the shares, UncToLocalPath,
 * GetUncFolder and LocalToUncPath to convert in both directions, the file functions to open UNC
 * paths through that mapping, and IsNetworkPath to consult the mount table. Two more tests cover
 * the show-files hook and shares read from registry keys.
 */
#include "foundation/files/NetworkShare.h"

#include "foundation/files/FileSystem.h"
#include "foundation/system/RegKey.h"
#include "foundation/text/Encoding.h"
#include "tests/support/TempFolder.h"

#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Test::VTempFolder;

// This computer ("lab1" in smb.conf) shares <tmp>/sonar as "Data", <tmp>/sonar/2019 as "deep" and
// <tmp>/public as the user share "Pub"; the mount table holds two SMB shares, an NFS export and a
// bind mount of a folder inside an SMB share, between lines that are not mount entries.
class NetworkShareTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Every fixture path, and every expected local path built by Local, starts with this
        // temporary folder.
        Root = Folder.Path();
        // mkdir makes one level at a time, so each parent is listed before its children.
        for (const char* folder :
             {"sonar", "sonar/2019", "sonar/2019/a", "sonar/other", "public", "usershares"})
            ASSERT_EQ(mkdir(Folder.PathOf(folder).c_str(), 0755), 0);
        // Four bytes, which the file-function test expects back from FileSizeOf.
        Folder.WriteFile("sonar/2019/a/run.raw", "ping");
        // Several sections are expected to be left out of the share list: [other] has no path,
        // [printers] is printable, [homes] has a "%S" path, and "[broken" lacks its closing
        // bracket. "[deep]" writes "Path=" without spaces and continues over a backslash-newline,
        // so it must read as Root + "/sonar/2019/". The netbios name gives the computer name LAB1.
        Folder.WriteFile("smb.conf", "# Samba configuration\n"
                                     "[global]\n"
                                     "   workgroup = SURVEY\n"
                                     "   netbios name = lab1\n"
                                     "[Data]\n"
                                     "   comment = recordings\n"
                                     "   path = " +
                                         Root + "/sonar\n" +
                                         "; a share without a path\n"
                                         "[other]\n"
                                         "   comment = nothing\n"
                                         "[printers]\n"
                                         "   path = /var/spool/samba\n"
                                         "   printable = yes\n"
                                         "[homes]\n"
                                         "   path = /home/%S\n"
                                         "[deep]\n"
                                         "   Path=" +
                                         Root + "/son\\\nar/2019/\n" + // continued on the next line
                                         "[broken\n"
                                         "   path = /ignored\n");
        // The share takes its name "Pub" from the sharename line, not from the file name "pub".
        Folder.WriteFile("usershares/pub", "#VERSION 2\npath=" + Root +
                                               "/public\ncomment=\nusershare_acl=S-1-1-0:R,\nguest_ok=n\n"
                                               "sharename=Pub\n");
        // A relative path, which must not become a share.
        Folder.WriteFile("usershares/relative", "#VERSION 2\npath=not/absolute\n");
        Folder.WriteFile("mountinfo",
                         "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                         "36 22 0:50 / /mnt/lab rw,noatime shared:2 - cifs //NAS/Sonar rw,vers=3.1.1\n"
                         "37 22 0:51 / /mnt/with\\040space rw master:3 - smb3 \\\\nas\\raw\\040data rw\n"
                         "38 22 0:52 / /mnt/nfs rw - nfs4 server:/export rw\n"
                         "39 22 0:50 /sub /mnt/bind rw - cifs //nas/bindshare rw\n"
                         "garbage line without fields\n"
                         "40 22 0:53 / /mnt/truncated rw -\n"
                         "41 22 0:54 / /mnt/noseparator rw cifs //nas/x rw\n"
                         "42 22 0:55 / /mnt/serveronly rw - cifs //nas rw\n"
                         "\\\n");
        VShareSources sources;
        sources.SambaConfigFile = Folder.PathOf("smb.conf");
        sources.UserSharesFolder = Folder.PathOf("usershares");
        sources.MountInfoFile = Folder.PathOf("mountinfo");
        // This replaces the sources that every share and mount function reads until TearDown.
        SetShareSources(sources);
    }

    // Reset here, before Folder is destroyed, so that no later test reads files from a removed
    // folder.
    void TearDown() override { SetShareSources(VShareSources()); }

    // Local("/sonar"), for example, gives the wide form of "<tmp>/sonar".
    std::wstring Local(const std::string& path) const { return Utf8ToWide(Root + path); }

    struct Mapping
    {
        std::wstring Path;
        std::wstring Expected;
    };

    // The input path is streamed on failure so that the failing row is named.
    static void ExpectMappings(const std::vector<Mapping>& cases)
    {
        for (const Mapping& c : cases)
            EXPECT_EQ(UncToLocalPath(c.Path), c.Expected) << c.Path;
    }

    VTempFolder Folder;
    std::string Root;
};

TEST_F(NetworkShareTest, ReadsTheSambaShares)
{
    // The stale entry shows that a successful read replaces the list rather than appending to it.
    VShareList list = {{L"stale", L"/x"}};
    ASSERT_TRUE(ReadServerShares(list));
    // The Samba shares come in file order, followed by the user share. "deep" keeps its trailing
    // slash.
    const VShareList expected = {
        {L"Data", Local("/sonar")}, {L"deep", Local("/sonar/2019/")}, {L"Pub", Local("/public")}};
    EXPECT_EQ(list, expected);
    // The computer name is upper-cased from "lab1".
    EXPECT_EQ(GetLocalComputerName(), L"LAB1");

    VShareSources missing;
    missing.SambaConfigFile = Folder.PathOf("none.conf");
    missing.UserSharesFolder = Folder.PathOf("none");
    missing.ComputerName = L"Survey-Workstation-17";
    SetShareSources(missing);
    // With neither the config file nor the user-share folder present, the read fails and still
    // empties the list.
    EXPECT_FALSE(ReadServerShares(list));
    EXPECT_TRUE(list.empty());
    // The given name is upper-cased and cut to its first 15 characters: "Survey-Workstat".
    EXPECT_EQ(GetLocalComputerName(), L"SURVEY-WORKSTAT"); // a NetBIOS name has 15 characters
}

TEST_F(NetworkShareTest, UncPathsOfThisComputerMapToTheSharedFolders)
{
    // Local paths, other servers, shares without a path, unknown shares, printable shares and a
    // bare server stay unchanged. Server and share match ignoring case, and the remainder keeps
    // its own case. A share alone maps to its folder with a trailing slash. deep's path already
    // ends in '/', so no slash is doubled.
    ExpectMappings({
        {L"/data/x.raw", L"/data/x.raw"},
        {L"//lab2/data/x", L"//lab2/data/x"},
        {L"//LAB1/other/x", L"//LAB1/other/x"},
        {L"//LAB1/nosuch/x", L"//LAB1/nosuch/x"},
        {L"//LAB1/", L"//LAB1/"},
        {L"//LAB1", L"//LAB1"},
        {L"//Lab1/DATA/Run/X.raw", Local("/sonar/Run/X.raw")},
        {L"//LAB1/data/Run/X.raw", Local("/sonar/Run/X.raw")},
        {L"//LAB1/data", Local("/sonar/")},
        {L"//lab1/deep/a", Local("/sonar/2019/a")},
        {L"//lab1/PUB/doc.txt", Local("/public/doc.txt")},
        {L"//lab1/printers/x", L"//lab1/printers/x"},
    });
}

TEST_F(NetworkShareTest, UncPathsOfMountedSharesMapToTheMountPoints)
{
    // A mount matches on server and whole share name ignoring case, so "sonarx" misses "Sonar". A
    // bind mount maps only paths under its root "/sub", and the rest is appended to its mount
    // point. A share alone maps to the mount point without a slash.
    ExpectMappings({
        {L"//nas/sonar/2019/Run.raw", L"/mnt/lab/2019/Run.raw"},
        {L"//NAS/SONAR", L"/mnt/lab"},
        {L"//nas/raw data/x", L"/mnt/with space/x"},
        {L"//nas/sonarx/y", L"//nas/sonarx/y"},
        {L"//nas/bindshare/sub/q", L"/mnt/bind/q"},
        {L"//nas/bindshare/other", L"//nas/bindshare/other"},
        {L"//nas/x/y", L"//nas/x/y"},
        {L"//other/sonar/y", L"//other/sonar/y"},
    });
}

TEST_F(NetworkShareTest, FileFunctionsOpenUncPathsThroughTheMapping)
{
    // This goes through share Data to Root/sonar/2019/a/run.raw, which SetUp wrote.
    const std::wstring unc = L"//lab1/data/2019/a/run.raw";
    EXPECT_TRUE(FileExists(unc));
    EXPECT_TRUE(IsFile(unc));
    EXPECT_EQ(FileSizeOf(unc), 4);
    EXPECT_TRUE(DirectoryExists(L"//LAB1/Data/2019"));
    // Folders created through the UNC form must appear under the local share folder.
    EXPECT_TRUE(CreateDirectories(L"//LAB1/data/new/level", true));
    EXPECT_TRUE(DirectoryExists(Local("/sonar/new/level")));

    // A UNC path that maps nowhere names nothing, even where the same text read as a local path
    // ("//tmp/..." is "/tmp/..." to the kernel) would find a file.
    const std::wstring unmapped = L"/" + Local("/sonar/2019/a/run.raw");
    // Root is absolute, so the leading "/" yields "//": the premise of the check is asserted
    // first.
    ASSERT_TRUE(IsUncForm(unmapped));
    EXPECT_FALSE(FileExists(unmapped));
    // -1 is the size reported for a path that names nothing.
    EXPECT_EQ(FileSizeOf(unmapped), -1);
    EXPECT_FALSE(DirectoryExists(L"/" + Local("/sonar")));
}

TEST_F(NetworkShareTest, UncFolders)
{
    std::wstring unc;
    // A UNC folder comes back as given.
    EXPECT_TRUE(GetUncFolder(L"//srv/x/", unc));
    EXPECT_EQ(unc, L"//srv/x/");

    // A folder on a mounted share: the share's own path.
    EXPECT_TRUE(GetUncFolder(L"/mnt/lab/2019/", unc));
    // The server and share take their case from the mount source, not from the input.
    EXPECT_EQ(unc, L"//NAS/Sonar/2019/");
    EXPECT_TRUE(GetUncFolder(L"/mnt/with space/", unc));
    EXPECT_EQ(unc, L"//nas/raw data/");
    EXPECT_TRUE(GetUncFolder(L"/mnt/bind/q/", unc));
    // The bind mount's root "/sub" is put back between the share and the remainder.
    EXPECT_EQ(unc, L"//nas/bindshare/sub/q/");

    // A folder in one of this computer's shares: the deepest share, the remainder in its own case.
    EXPECT_TRUE(GetUncFolder(Local("/sonar/2019/a/"), unc));
    // deep's folder is inside Data's, and the deeper share wins.
    EXPECT_EQ(unc, L"//LAB1/deep/a/");
    EXPECT_TRUE(GetUncFolder(Local("/sonar/other/"), unc));
    EXPECT_EQ(unc, L"//LAB1/Data/other/");
    EXPECT_TRUE(GetUncFolder(Local("/sonar/"), unc));
    EXPECT_EQ(unc, L"//LAB1/Data/");

    // The sentinel shows that each failing call leaves the output untouched.
    unc = L"unchanged";
    EXPECT_FALSE(GetUncFolder(Local("/usershares/"), unc));    // in no share
    EXPECT_FALSE(GetUncFolder(Local("/sonar/missing/"), unc)); // its UNC form does not exist
    EXPECT_FALSE(GetUncFolder(L"run.raw", unc));               // no folder part
    EXPECT_EQ(unc, L"unchanged");

    // The file name is appended to the folder's UNC form. A path in no share comes back unchanged.
    EXPECT_EQ(LocalToUncPath(Local("/sonar/2019/a/run.raw")), L"//LAB1/deep/a/run.raw");
    EXPECT_EQ(LocalToUncPath(L"/mnt/lab/x.raw"), L"//NAS/Sonar/x.raw");
    EXPECT_EQ(LocalToUncPath(Local("/usershares/pub")), Local("/usershares/pub"));
}

TEST_F(NetworkShareTest, NetworkPaths)
{
    // A UNC path always counts. A mount point counts, as does a path under it, and NFS counts too.
    // "/mnt/labx" is not under "/mnt/lab", and neither the ".." path nor the empty path counts.
    const struct
    {
        const wchar_t* Path;
        bool Network;
    } cases[] = {
        {L"//server/share/x", true}, {L"/mnt/lab/x", true},       {L"/mnt/lab", true},
        {L"/mnt/nfs/a/b", true},     {L"/mnt/with space/", true}, {L"/home/x", false},
        {L"/mnt/labx/y", false},     {L"/mnt/lab/../x", false},   {L"", false},
    };
    // Read parses the mount file once, and the table then answers from its own copy.
    const VMountTable table = VMountTable::Read();
    for (const auto& c : cases)
    {
        EXPECT_EQ(IsNetworkPath(c.Path), c.Network) << std::wstring(c.Path);
        EXPECT_EQ(table.IsNetworkPath(c.Path), c.Network) << std::wstring(c.Path);
    }
    // A table read once keeps its mounts; the free function reads the table again.
    Folder.WriteFile("mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    EXPECT_TRUE(table.IsNetworkPath(L"/mnt/lab/x"));
    EXPECT_FALSE(IsNetworkPath(L"/mnt/lab/x"));
    // A default table has no mounts but still counts the UNC form.
    EXPECT_TRUE(VMountTable().IsNetworkPath(L"//server/share/x"));
    EXPECT_FALSE(VMountTable().IsNetworkPath(L"/mnt/lab/x"));
}

TEST(ShowFilesTest, OneCallPerFolderInFolderOrder)
{
    // Without a hook this does nothing.
    ShowFilesInExplorer({L"/a/1.raw"}); // without a hook nothing happens

    std::vector<std::pair<std::wstring, std::vector<std::wstring>>> calls;
    SetShowFilesHook([&](const std::wstring& folder, const std::vector<std::wstring>& files)
                     { calls.emplace_back(folder, files); });
    ShowFilesInExplorer({});
    EXPECT_TRUE(calls.empty());
    // Files are grouped per folder, with folder case significant ("/B/" and "/b/" differ). Folders
    // come in character order ('B' sorts before 'a'), and files keep their input order within a
    // folder.
    ShowFilesInExplorer({L"/b/2.raw", L"/a/1.raw", L"/b/1.raw", L"/B/3.raw"});
    const std::vector<std::pair<std::wstring, std::vector<std::wstring>>> expected = {
        {L"/B/", {L"/B/3.raw"}}, {L"/a/", {L"/a/1.raw"}}, {L"/b/", {L"/b/2.raw", L"/b/1.raw"}}};
    EXPECT_EQ(calls, expected);
    // The hook captures the local calls, so it is cleared before calls goes out of scope.
    SetShowFilesHook({});
}

TEST(LegacySharesTest, ReadsTheLanmanKeys)
{
    VTempFolder folder;
    // Registry reads and writes go to the temporary folder.
    Platform::SetRegistryFolder(folder.Path());
    const std::wstring lanman = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\network\\Lanman\\";
    VRegKey(HKEY_LOCAL_MACHINE, lanman + L"DATA", VRegKey::ModeCreate)
        .Write(L"Path", std::wstring(L"/srv/data"));
    // A key without a Path value is expected to give no share.
    VRegKey(HKEY_LOCAL_MACHINE, lanman + L"NOPATH", VRegKey::ModeCreate)
        .Write(L"Comment", std::wstring(L"x"));
    VShareList list;
    EXPECT_TRUE(ReadLegacyShares(list));
    EXPECT_EQ(list, (VShareList{{L"DATA", L"/srv/data"}}));
    Platform::SetRegistryFolder(std::string());
}

} // namespace
} // namespace Ostrolux

// The file operations of an install: where relative paths land, which folders count as writable,
// backup copies, the modes of installed files, files replaced through a temporary name, and the ZIP
// packages (their entries, the checks that keep them inside their folder, their data).
#include "updater/InstallFiles.h"

#include "foundation/text/Encoding.h"
#include "foundation/time/DateTime.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ZipFixture.h"
#include "updater/ZipArchive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using Ostrolux::Test::MakeZip;
using Ostrolux::Test::RunAsUnprivilegedUser;
using Ostrolux::Test::VProgramResult;
using Ostrolux::Test::VTempFolder;
using Ostrolux::Test::VZipFixtureEntry;

// The result of stat is not checked, so a missing path leaves the struct zeroed and gives 0. The
// 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the type bits, so a
// regular file with st_mode 0100640 gives 0640.
mode_t ModeOf(const std::string& path)
{
    struct stat status = {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// directory_iterator lists only direct children, never "." or "..", and in no set order. Sorting
// makes the result comparable with literal vectors.
std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each case joins Folder and Relative, and an empty Expected means refusal. Backslashes count as
// separators, "." segments drop out, and a ".." in the folder itself is resolved ("/inst/../opt"
// gives "/opt"). Any ".." segment in the relative part is refused, even "a/../b", which would stay
// inside. Dots inside a name ("a..b", "..a") are kept. An absolute or empty relative part, a bare
// ".", and a relative or empty folder are all refused.
TEST(InstallPaths, RelativePathsLandBelowTheirFolderOrNowhere)
{
    struct VCase
    {
        const wchar_t* Folder;
        const wchar_t* Relative;
        const wchar_t* Expected; // empty: refused
    };
    const VCase cases[] = {
        {L"/inst", L"help/manual.chm", L"/inst/help/manual.chm"},
        {L"/inst", L"help\\manual.chm", L"/inst/help/manual.chm"},
        {L"/inst/", L"a", L"/inst/a"},
        {L"/inst", L"a..b", L"/inst/a..b"},
        {L"/inst", L"..a/b..", L"/inst/..a/b.."},
        {L"/inst", L"./x", L"/inst/x"},
        {L"/inst", L"a/./b", L"/inst/a/b"},
        {L"/inst/../opt", L"x", L"/opt/x"},
        {L"/inst", L"../x", L""},
        {L"/inst", L"..\\x", L""},
        {L"/inst", L"a/../b", L""},
        {L"/inst", L"a/..", L""},
        {L"/inst", L"..", L""},
        {L"/inst", L"/x", L""},
        {L"/inst", L"\\x", L""},
        {L"/inst", L".", L""},
        {L"/inst", L"", L""},
        {L"inst", L"x", L""},
        {L"", L"x", L""},
    };
    for (const VCase& c : cases)
        EXPECT_EQ(ResolveInsideFolder(c.Folder, c.Relative), c.Expected) << c.Folder << L" + " << c.Relative;
    // The length 3 keeps the embedded NUL in the string, so a name with a NUL inside is refused
    // rather than cut short at "a".
    EXPECT_EQ(ResolveInsideFolder(L"/inst", std::wstring(L"a\0b", 3)), L"");
}

// The check runs in a child without root's rights (root may write anywhere), which reports each
// answer as one byte.
TEST(InstallPaths, AFolderIsWritableWhenItsNearestExistingFolderIs)
{
    VTempFolder temp;
    // The temporary folder is opened to 0755 so that the unprivileged child can reach the folders
    // below it.
    ASSERT_EQ(chmod(temp.Path().c_str(), 0755), 0);
    for (const char* name : {"open", "closed"})
        ASSERT_EQ(mkdir(temp.PathOf(name).c_str(), 0700), 0);
    ASSERT_EQ(chmod(temp.PathOf("open").c_str(), 0777), 0);
    ASSERT_EQ(chmod(temp.PathOf("closed").c_str(), 0555), 0);
    temp.WriteFile("file", "x");
    struct VCase
    {
        std::wstring Folder;
        bool Writable;
    };
    // Paths that do not exist yet are judged by their nearest existing folder: "open/new/deeper"
    // goes by "open" and "closed/new" by "closed". A regular file on the way ("file", "file/new")
    // makes the answer false.
    const std::vector<VCase> cases = {
        {temp.WidePathOf("open"), true},
        {temp.WidePathOf("open/"), true},
        {temp.WidePathOf("open/new/deeper"), true},
        {temp.WidePathOf("closed"), false},
        {temp.WidePathOf("closed/new"), false},
        {temp.WidePathOf("file"), false},
        {temp.WidePathOf("file/new"), false},
    };
    // The cases are captured by reference and evaluated inside the child. Its output holds exactly
    // one byte per case, so a crash or any stray output fails the size check below.
    const VProgramResult run = RunAsUnprivilegedUser(
        [&]
        {
            std::string answers;
            for (const VCase& c : cases)
                answers += IsFolderWritable(c.Folder) ? '\1' : '\0';
            return answers;
        });
    EXPECT_EQ(run.ExitStatus, 0);
    const std::string& received = run.Output;
    ASSERT_EQ(received.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(received[i] == 1, cases[i].Writable) << cases[i].Folder;
}

TEST(InstallFiles, ABackupCopyNeverOverwritesIsPrivateAndKeepsTheTime)
{
    VTempFolder temp;
    const std::wstring source = temp.WriteFile("old.dll", "old bytes");
    ASSERT_EQ(chmod(temp.PathOf("old.dll").c_str(), 0750), 0);
    const timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, temp.PathOf("old.dll").c_str(), times, 0), 0);

    // Into folders that do not exist yet; the copy and its folders are the user's alone.
    EXPECT_EQ(CopyFileExclusive(source, temp.WidePathOf("backup/sub/old.dll")), 0);
    EXPECT_EQ(temp.ReadFile("backup/sub/old.dll"), "old bytes");
    // The copy is 0600 even though the source is 0750, and each folder it made is 0700.
    EXPECT_EQ(ModeOf(temp.PathOf("backup/sub/old.dll")), 0600u);
    EXPECT_EQ(ModeOf(temp.PathOf("backup/sub")), 0700u);
    EXPECT_EQ(ModeOf(temp.PathOf("backup")), 0700u);
    struct stat status = {};
    ASSERT_EQ(stat(temp.PathOf("backup/sub/old.dll").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1600000000);

    // A name already taken stays as it is.
    temp.WriteFile("taken", "keep");
    // The result is an errno value: 0 on success, EEXIST for a taken name, ENOENT for a missing
    // source. A folder as source only needs to give something other than 0.
    EXPECT_EQ(CopyFileExclusive(source, temp.WidePathOf("taken")), EEXIST);
    EXPECT_EQ(temp.ReadFile("taken"), "keep");
    EXPECT_EQ(CopyFileExclusive(temp.WidePathOf("missing"), temp.WidePathOf("copy")), ENOENT);
    EXPECT_NE(CopyFileExclusive(temp.WidePathOf("backup"), temp.WidePathOf("copy")), 0);
    // A link is not followed, and a FIFO without a writer is refused at once.
    std::filesystem::create_symlink(temp.PathOf("old.dll"), temp.PathOf("link.dll"));
    EXPECT_EQ(CopyFileExclusive(temp.WidePathOf("link.dll"), temp.WidePathOf("copy")), ELOOP);
    ASSERT_EQ(mkfifo(temp.PathOf("fifo").c_str(), 0600), 0);
    EXPECT_EQ(CopyFileExclusive(temp.WidePathOf("fifo"), temp.WidePathOf("copy")), EINVAL);
    // None of the refused calls made "copy", even though each of them named it as the target.
    EXPECT_FALSE(std::filesystem::exists(temp.PathOf("copy")));
    // No temporary file is left beside a copy, made or refused.
    EXPECT_EQ(NamesIn(temp.PathOf("backup/sub")), std::vector<std::string>{"old.dll"});
    EXPECT_EQ(NamesIn(temp.Path()),
              (std::vector<std::string>{"backup", "fifo", "link.dll", "old.dll", "taken"}));
}

// A staged file's mode and time are part of the identity that the install's journal records, and a
// backup copy's time is part of what it saves: each is set before the sync that is to cover it. With
// every fsync failing, a staged file already has its mode and time when its sync fails, and the file
// is not finished; a backup copy that cannot be synced is never put under its name.
TEST(InstallFiles, ModeAndTimeAreSetBeforeTheSyncThatCoversThem)
{
    VTempFolder temp;
    const std::wstring target = temp.WriteFile("data.bin", "old");
    // Every fsync in the child fails with EIO. The lambda reports whether Finish succeeded, the
    // file's Error(), the mode of the temporary file and its modification time.
    const VProgramResult staged = Ostrolux::Test::RunWithFailingSystemCall(
        SYS_fsync, EIO,
        [&]
        {
            VReplacingFile file(target);
            // With &&, Finish runs only if Write succeeded. The expected output (0, EIO, 0640, the
            // time) shows that Write passed and that Finish applied the mode and time before
            // failing.
            const bool finished =
                file.Write("new", 3) && file.Finish(0640, Ostrolux::VDateTime(2021, 5, 6, 7, 8, 9, 0));
            struct stat status = {};
            // TempName is a bare name beside the target. The VReplacingFile is still alive here,
            // so its temporary file still exists to be examined.
            stat(temp.PathOf(file.TempName()).c_str(), &status);
            char text[64];
            std::snprintf(text, sizeof text, "%d %d %04o %lld", finished ? 1 : 0, file.Error(),
                          status.st_mode & 07777, static_cast<long long>(status.st_mtim.tv_sec));
            return std::string(text);
        });
    EXPECT_EQ(staged.ExitStatus, 0);
    EXPECT_EQ(staged.Output, "0 " + std::to_string(EIO) + " 0640 1620284889"); // 2021-05-06 07:08:09 UTC

    const VProgramResult copied = Ostrolux::Test::RunWithFailingSystemCall(
        SYS_fsync, EIO,
        [&] { return std::to_string(CopyFileExclusive(target, temp.WidePathOf("backup/data.bin"))); });
    EXPECT_EQ(copied.ExitStatus, 0);
    EXPECT_EQ(copied.Output, std::to_string(EIO));
    // The failing copy leaves the backup folder it made, but with nothing in it: neither the
    // copy's name nor a temporary one.
    EXPECT_EQ(NamesIn(temp.PathOf("backup")), std::vector<std::string>());
    EXPECT_EQ(NamesIn(temp.Path()), (std::vector<std::string>{"backup", "data.bin"}));
}

TEST(InstallFiles, AnInstalledFileKeepsTheModeOfTheFileItReplaces)
{
    VTempFolder temp;
    temp.WriteFile("old", "x");
    ASSERT_EQ(chmod(temp.PathOf("old").c_str(), 0750), 0);
    // A file already at the path keeps its own mode whatever the flag. Without one, the flag
    // chooses 0755 (true) or 0644 (false).
    EXPECT_EQ(InstalledFileMode(temp.WidePathOf("old"), false), 0750u);
    EXPECT_EQ(InstalledFileMode(temp.WidePathOf("old"), true), 0750u);
    EXPECT_EQ(InstalledFileMode(temp.WidePathOf("new.exe"), true), 0755u);
    EXPECT_EQ(InstalledFileMode(temp.WidePathOf("new.txt"), false), 0644u);
}

TEST(InstallFiles, AReplacingFileTakesThePlaceOfItsTargetOnlyWhenCommitted)
{
    VTempFolder temp;
    const std::wstring target = temp.WriteFile("data.bin", "old");
    {
        VReplacingFile file(target);
        ASSERT_EQ(file.Error(), 0);
        EXPECT_TRUE(file.Write("new content", 11));
        EXPECT_TRUE(file.Finish(0640, Ostrolux::VDateTime(2021, 5, 6, 7, 8, 9, 0)));
        EXPECT_EQ(temp.ReadFile("data.bin"), "old") << "untouched until the commit";
        // rfind with position 0 is a starts-with test: the temporary name is "." plus the target's
        // name plus ".".
        EXPECT_EQ(file.TempName().rfind(".data.bin.", 0), 0u);
        EXPECT_TRUE(std::filesystem::exists(temp.PathOf(file.TempName()))) << "beside the target";
        // Left without a commit: the old file stays and the temporary one goes.
    }
    EXPECT_EQ(temp.ReadFile("data.bin"), "old");
    EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::string>{"data.bin"});

    // From an open file, whatever its position; committed over the old file.
    const std::wstring sourcePath = temp.WriteFile("source", std::string(3 * 1024 * 1024 + 5, 'z'));
    const int source = open(temp.PathOf("source").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lseek(source, 100, SEEK_SET), 0);
    {
        VReplacingFile file(target);
        EXPECT_TRUE(file.CopyFrom(source));
        EXPECT_TRUE(file.Finish(0640, Ostrolux::VDateTime(2021, 5, 6, 7, 8, 9, 0)));
        EXPECT_TRUE(file.Commit());
    }
    close(source);
    EXPECT_EQ(temp.ReadFile("data.bin"), temp.ReadFile("source"));
    EXPECT_EQ(ModeOf(temp.PathOf("data.bin")), 0640u);
    struct stat status = {};
    ASSERT_EQ(stat(temp.PathOf("data.bin").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1620284889); // 2021-05-06 07:08:09 UTC
    // After Commit the temporary name is gone, having become data.bin.
    EXPECT_EQ(NamesIn(temp.Path()), (std::vector<std::string>{"data.bin", "source"}));

    // A folder that does not exist gives no file.
    VReplacingFile nowhere(temp.WidePathOf("missing/file"));
    // A constructor that cannot create its file reports the failure through Error() rather than by
    // throwing; every later Write and Commit then fails.
    EXPECT_EQ(nowhere.Error(), ENOENT);
    EXPECT_FALSE(nowhere.Write("x", 1));
    EXPECT_FALSE(nowhere.Commit());
}

// ---- ZIP packages

class ZipPackage : public testing::Test
{
protected:
    // Opens the archive of the entries, kept in a file of the temporary folder.
    bool OpenZip(VZipArchive& archive, const std::vector<VZipFixtureEntry>& entries)
    {
        const std::string bytes = MakeZip(entries);
        // MakeZip gives empty bytes on failure. EXPECT rather than ASSERT lets the open go on and
        // fail visibly.
        EXPECT_FALSE(bytes.empty());
        return OpenBytes(archive, bytes);
    }
    bool OpenBytes(VZipArchive& archive, const std::string& bytes)
    {
        // Every call rewrites the same package.zip. The previous descriptor is closed first, so
        // the fixture holds one descriptor at a time and keeps it open for later ReadEntry calls
        // until the next open or its destructor.
        Temp.WriteFile("package.zip", bytes);
        if (Descriptor >= 0)
            close(Descriptor);
        Descriptor = open(Temp.PathOf("package.zip").c_str(), O_RDONLY | O_CLOEXEC);
        return archive.Open(Descriptor);
    }
    ~ZipPackage() override
    {
        if (Descriptor >= 0)
            close(Descriptor);
    }

    VTempFolder Temp;
    // The value -1 means no descriptor is open. If open fails, -1 is also what reaches
    // archive.Open.
    int Descriptor = -1;
};

TEST_F(ZipPackage, EntriesKeepTheirNamesSizesAndKinds)
{
    VZipArchive archive;
    // The third member is a full st_mode with type bits, 0100000 for a regular file.
    // "win\\style.txt" is expected back as "win/style.txt". "tool" is executable by its 0755 mode,
    // and "plain" is not by its 0644. "Setup.EXE" carries no mode yet is expected to be
    // executable. The size of "tool" is 10, the length of "#!/bin/sh\n".
    ASSERT_TRUE(OpenZip(archive,
                        {
                            {"readme.txt", "read me"},
                            {"sub/", ""},
                            {"sub/deep/b.txt", "bee"},
                            {"win\\style.txt", "w"},
                            {"tool", "#!/bin/sh\n", 0100755},
                            {"plain", "p", 0100644},
                            {"Setup.EXE", "MZ"},
                        }))
        << Ostrolux::WideToNarrow(archive.ErrorText());
    const std::vector<VZipEntry>& entries = archive.Entries();
    ASSERT_EQ(entries.size(), 7u);
    struct VExpected
    {
        const wchar_t* Name;
        uint64_t Size;
        bool Folder;
        bool Executable;
    };
    const VExpected expected[] = {
        {L"readme.txt", 7, false, false},    {L"sub/", 0, true, false},  {L"sub/deep/b.txt", 3, false, false},
        {L"win/style.txt", 1, false, false}, {L"tool", 10, false, true}, {L"plain", 1, false, false},
        {L"Setup.EXE", 2, false, true},
    };
    for (size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].Name, expected[i].Name);
        EXPECT_EQ(entries[i].Size, expected[i].Size);
        EXPECT_EQ(entries[i].IsFolder, expected[i].Folder);
        EXPECT_EQ(entries[i].IsExecutable, expected[i].Executable);
        EXPECT_FALSE(entries[i].IsSpecial);
    }
    EXPECT_TRUE(archive.CheckEntries(L"/inst"));
    // TargetPath joins the folder and the entry's normalised name.
    EXPECT_EQ(VZipArchive::TargetPath(L"/inst", entries[2]), L"/inst/sub/deep/b.txt");

    std::string data;
    EXPECT_TRUE(archive.ReadEntry(entries[2],
                                  [&](const char* bytes, size_t size)
                                  {
                                      data.append(bytes, size);
                                      return true;
                                  }));
    EXPECT_EQ(data, "bee");
    // A sink that refuses ends the read.
    EXPECT_FALSE(archive.ReadEntry(entries[0], [](const char*, size_t) { return false; }));
}

TEST_F(ZipPackage, AnEntryThatWouldLeaveItsFolderRefusesTheWholeArchive)
{
    struct VCase
    {
        VZipFixtureEntry Bad;
        const wchar_t* Named;
    };
    // Each bad entry sits beside a good one, and Open still succeeds; only CheckEntries refuses
    // the archive. The error text names the entry as normalised, so "..\\evil.txt" appears as
    // '../evil.txt'. The modes 0120777 and 0010644 carry the symlink and FIFO type bits.
    const VCase cases[] = {
        {{"../evil.txt", "evil"}, L"'../evil.txt'"},
        {{"sub/../../evil.txt", "evil"}, L"'sub/../../evil.txt'"},
        {{"..\\evil.txt", "evil"}, L"'../evil.txt'"},
        {{"/tmp/evil.txt", "evil"}, L"'/tmp/evil.txt'"},
        {{"link", "/etc/passwd", 0120777}, L"'link'"},
        {{"fifo", "", 0010644}, L"'fifo'"},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.Bad.Name);
        VZipArchive archive;
        ASSERT_TRUE(OpenZip(archive, {{"good.txt", "good"}, c.Bad}));
        EXPECT_FALSE(archive.CheckEntries(L"/inst"));
        EXPECT_NE(archive.ErrorText().find(c.Named), std::wstring::npos) << archive.ErrorText();
    }
}

TEST_F(ZipPackage, ADamagedArchiveIsAClearFailure)
{
    const std::string good = MakeZip({{"a.txt", std::string(5000, 'a')}});
    ASSERT_FALSE(good.empty());
    struct VCase
    {
        const char* Name;
        std::string Bytes;
        bool Opens;
    };
    // The offset 30 + 5 + 10 skips the header and the five bytes of "a.txt", then goes 10 bytes
    // into the data. XOR with 0x55 changes that byte whatever its value.
    std::string flipped = good;
    // A byte of the stored data (after the 30-byte local header and the name): the checksum fails.
    flipped[30 + 5 + 10] = static_cast<char>(flipped[30 + 5 + 10] ^ 0x55);
    // Garbage, empty input and a file cut short by 10 bytes (which loses the end of the archive)
    // fail at Open. The flipped byte leaves the archive's structure intact, so it opens and fails
    // only when the entry is read.
    const VCase cases[] = {
        {"not an archive", "hello, world", false},
        {"empty", "", false},
        {"cut short", good.substr(0, good.size() - 10), false},
        {"damaged data", flipped, true},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        VZipArchive archive;
        const bool opened = OpenBytes(archive, c.Bytes);
        EXPECT_EQ(opened, c.Opens);
        // Failing to open must still leave an error text. continue skips the entry checks, which
        // only the damaged-data case reaches.
        if (!opened)
        {
            EXPECT_FALSE(archive.ErrorText().empty());
            continue;
        }
        ASSERT_EQ(archive.Entries().size(), 1u);
        EXPECT_FALSE(archive.ReadEntry(archive.Entries()[0], [](const char*, size_t) { return true; }));
        EXPECT_NE(archive.ErrorText().find(L"'a.txt' cannot be read"), std::wstring::npos)
            << archive.ErrorText();
    }
}

} // namespace

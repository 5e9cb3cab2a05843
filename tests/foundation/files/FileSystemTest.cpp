/*
 * Tests the path, listing, file-information, folder, process and clipboard helpers, most of them
 * against real files. Pure text functions are checked from tables of cases. Folder tests run
 * through FileSystemFolderTest, whose VTempFolder gives each test its own folder and whose Path
 * turns a name into a full wide path inside it. Tests that read environment variables set them
 * through VScopedEnvironment. Several cases pin the path limit, which is counted in UTF-8 bytes:
 * 4,095 bytes fit and 4,096 do not.
 */
#include "foundation/files/FileSystem.h"

#include "foundation/system/VersionInfo.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Format.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Test::VScopedEnvironment;
using Test::VTempFolder;

// Converts a UTF-8 path, as the POSIX calls and VTempFolder give it, to the wide form that the
// functions under test take.
std::wstring Wide(const std::string& text)
{
    return Utf8ToWide(text);
}

// Keeps the permission bits together with setuid, setgid and sticky (mask 07777), so a result
// compares directly with 0700 or 0600; a path that stat cannot reach gives 0, which none of the
// expectations here equal.
mode_t ModeOf(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

// Sorting makes the checks independent of the order in which the system returns entries; std::sort
// compares wchar_t values, so upper-case B.LOG (0x42) comes before a.log (0x61).
std::vector<std::wstring> SortedNames(const std::vector<VFileInfo>& list)
{
    std::vector<std::wstring> names;
    for (const VFileInfo& info : list)
        names.push_back(info.Name);
    std::sort(names.begin(), names.end());
    return names;
}

// The seventh argument, 1230, is a part below whole seconds; the tests check that SetFileTimes
// keeps it and that both the listing and GetFileLastWriteTime read it back.
const VDateTime SampleTime(2019, 5, 17, 13, 45, 12, 1230);

// Path texts

TEST(FileSystemTest, PathTextFunctions)
{
    // An empty path gains no separator, so it never turns into the root.
    EXPECT_EQ(IncludeTrailingBackslash(L""), L"");
    EXPECT_EQ(IncludeTrailingBackslash(L"/a"), L"/a/");
    EXPECT_EQ(IncludeTrailingBackslash(L"/a/"), L"/a/");
    // All trailing separators are removed, but a lone root is kept: "//" becomes "/".
    EXPECT_EQ(ExcludeTrailingBackslash(L""), L"");
    EXPECT_EQ(ExcludeTrailingBackslash(L"/"), L"/");
    EXPECT_EQ(ExcludeTrailingBackslash(L"//"), L"/");
    EXPECT_EQ(ExcludeTrailingBackslash(L"/a//"), L"/a");
    EXPECT_EQ(ExcludeTrailingBackslash(L"a/b"), L"a/b");

    // GetFileExtension takes only text after a dot in the last name, so "/x.y/file" has no
    // extension and "name." has an empty one. The folder keeps its trailing separator, and a path
    // ending in a separator has an empty file name.
    const struct
    {
        const wchar_t* Path;
        const wchar_t* Extension;
        const wchar_t* WithoutExtension;
        const wchar_t* Folder;
        const wchar_t* FileName;
    } cases[] = {
        {L"/x.y/file", L"", L"/x", L"/x.y/", L"file"},
        {L"/dir/file.tar.gz", L"gz", L"/dir/file.tar", L"/dir/", L"file.tar.gz"},
        {L"name.", L"", L"name", L"", L"name."},
        {L"name", L"", L"name", L"", L"name"},
        {L"/dir/", L"", L"/dir/", L"/dir/", L""},
        {L"//srv/share/RUN.RAW", L"RAW", L"//srv/share/RUN", L"//srv/share/", L"RUN.RAW"},
    };
    for (const auto& c : cases)
    {
        // Labels every failure with the path of its row, so a failing case can be identified in
        // the table.
        SCOPED_TRACE(testing::Message() << std::wstring(c.Path));
        EXPECT_EQ(GetFileExtension(c.Path), c.Extension);
        EXPECT_EQ(RemoveExtension(c.Path), c.WithoutExtension);
        EXPECT_EQ(GetPathFolder(c.Path), c.Folder);
        EXPECT_EQ(GetPathFileName(c.Path), c.FileName);
    }

    // The new extension may be given with or without its dot. A name with no extension gains one,
    // and an empty extension removes the old one together with its dot.
    EXPECT_EQ(ChangeFileExtension(L"/d/a.txt", L"raw"), L"/d/a.raw");
    EXPECT_EQ(ChangeFileExtension(L"/d/a.txt", L".raw"), L"/d/a.raw");
    EXPECT_EQ(ChangeFileExtension(L"/d/a", L"raw"), L"/d/a.raw");
    EXPECT_EQ(ChangeFileExtension(L"/d/a.txt", L""), L"/d/a");
    // ChangeFileName replaces only the part of the name before the extension. AddFileNamePrefix
    // inserts at the start of the last name, and it does so in a path with no folder too.
    EXPECT_EQ(ChangeFileName(L"/d/a.txt", L"b"), L"/d/b.txt");
    EXPECT_EQ(AddFileNamePrefix(L"/d/a.txt", L"x_"), L"/d/x_a.txt");
    EXPECT_EQ(AddFileNamePrefix(L"a.txt", L"x_"), L"x_a.txt");

    // An empty path counts as relative; both a single leading separator and the double one of a
    // share path make a path absolute.
    EXPECT_TRUE(IsRelativePath(L"a/b"));
    EXPECT_TRUE(IsRelativePath(L""));
    EXPECT_FALSE(IsRelativePath(L"/a"));
    EXPECT_FALSE(IsRelativePath(L"//srv/share"));
}

TEST(FileSystemTest, CombineAndCanonicalize)
{
    // Each row goes through both CombinePaths and TryCombinePaths and expects the same result. An
    // absolute name replaces the folder, and dot segments and doubled separators are resolved. A
    // ".." never climbs above the root or the "//srv/share" prefix. A relative folder keeps the
    // leading ".." it cannot resolve, and a relative result that resolves to nothing becomes ".".
    // A trailing separator on the name is kept.
    const struct
    {
        const wchar_t* Folder;
        const wchar_t* Name;
        const wchar_t* Expected;
    } cases[] = {
        {L"/a", L"b.txt", L"/a/b.txt"},
        {L"/a/", L"b.txt", L"/a/b.txt"},
        {L"/a", L"/abs/x", L"/abs/x"},
        {L"/a/b", L"../c", L"/a/c"},
        {L"/a/b", L"./c/./d/", L"/a/b/c/d/"},
        {L"/a", L"../../..", L"/"},
        {L"//srv/share/a", L"../../x", L"//srv/share/x"},
        {L"rel", L"../../x", L"../x"},
        {L"", L"x", L"x"},
        {L"/a/./b", L"", L"/a/b"},
        {L"a", L"..", L"."},
        {L"", L"", L""},
        {L"/", L"b", L"/b"},
        {L"/a//b", L"c", L"/a/b/c"},
        {L"/a/.", L"c", L"/a/c"},
        {L"/a/..", L"c", L"/c"},
        {L"/a/b", L".", L"/a/b"},
        {L"/a/b/", L"..", L"/a"},
        {L"//srv/share", L"c", L"//srv/share/c"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::wstring(c.Folder) << " + " << std::wstring(c.Name));
        EXPECT_EQ(CombinePaths(c.Folder, c.Name), c.Expected);
        EXPECT_EQ(TryCombinePaths(c.Folder, c.Name), std::optional<std::wstring>(c.Expected));
    }

    // CanonicalizePath alone follows the same rules, keeping a trailing separator and the share
    // prefix and collapsing doubled separators in a relative path.
    EXPECT_EQ(CanonicalizePath(L"/a/./b/../c"), L"/a/c");
    EXPECT_EQ(CanonicalizePath(L"//srv/share/../x/"), L"//srv/share/x/");
    EXPECT_EQ(CanonicalizePath(L"a//b"), L"a/b");
    // Up to the path limit, counted in bytes of UTF-8: a path of 4,095 bytes is resolved, one of
    // 4,096 is left as it is, and so is one of 4,098 bytes in 2,052 characters.
    const auto dotDotOfBytes = [](size_t bytes, wchar_t c)
    {
        // width is the number of UTF-8 bytes that c takes: 1 below 0x80, and 2 for the accented
        // letter used here.
        const size_t width = c < 0x80 ? 1 : 2;
        // The fixed parts "/" and "/../b" take 6 bytes and the run fills the rest. For 4,098 bytes
        // of é the run is (4098 - 6) / 2 = 2,046 characters, which makes 2,052 characters in all.
        return L"/" + std::wstring((bytes - 6) / width, c) + L"/../b";
    };
    EXPECT_EQ(CanonicalizePath(dotDotOfBytes(4095, L'a')), L"/b");
    EXPECT_EQ(CanonicalizePath(dotDotOfBytes(2046, L'\u00e9')), L"/b");
    for (const std::wstring& tooLong : {dotDotOfBytes(4096, L'a'), dotDotOfBytes(4098, L'\u00e9')})
    {
        // Guards the builder itself: the path must really reach the limit, or an unchanged result
        // would prove nothing.
        ASSERT_GE(Utf8Length(tooLong), 4096u);
        EXPECT_EQ(CanonicalizePath(tooLong), tooLong);
    }
}

TEST(FileSystemTest, CombinePathsRefusesResultsBeyondThePathLimit)
{
    // The limit counts the bytes of the joined path's UTF-8 form: 4,095 fit, whatever the number of
    // characters.
    struct Case
    {
        const char* Label;
        std::wstring Folder;
        std::wstring Name;
        bool Fits;
    };
    // "/" plus 3,999 letters makes 4,000 bytes. With "/" and a 94-letter name the total is 4,000 +
    // 1 + 94 = 4,095 bytes, and one more letter passes the limit.
    const std::wstring asciiFolder = L"/" + std::wstring(3999, L'f');               // 4,000 bytes
    // One byte for the slash, 1,999 × 2 for the é run and one for "f" make 4,000 bytes in 2,001
    // characters. Adding "/", 47 é and "n" gives 4,000 + 1 + 95 = 4,096 bytes in 2,050 characters,
    // which is refused.
    const std::wstring twoByteFolder = L"/" + std::wstring(1999, L'\u00e9') + L"f"; // 4,000 bytes
    const Case cases[] = {
        {"260 characters", L"/" + std::wstring(199, L'f'), std::wstring(59, L'n'), true},
        {"1,000 characters", L"/" + std::wstring(899, L'f'), std::wstring(99, L'n'), true},
        {"4,095 bytes of ASCII", asciiFolder, std::wstring(94, L'n'), true},
        {"4,096 bytes of ASCII", asciiFolder, std::wstring(95, L'n'), false},
        {"4,095 bytes of two-byte characters", twoByteFolder, L"n" + std::wstring(46, L'\u00e9'), true},
        {"4,096 bytes in 2,050 characters", twoByteFolder, std::wstring(47, L'\u00e9') + L"n", false},
        {"an absolute name beyond the limit", L"/a", L"/" + std::wstring(4095, L'n'), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Label);
        // TryCombinePaths reports a result beyond the limit as no value instead of raising. Where
        // it does join, the result is plain concatenation with one separator, since none of these
        // inputs has dot segments.
        const std::optional<std::wstring> joined = TryCombinePaths(c.Folder, c.Name);
        EXPECT_EQ(joined.has_value(), c.Fits);
        if (joined)
        {
            EXPECT_EQ(*joined, c.Folder + L"/" + c.Name);
        }
        // FitsPathLimit on the same joined text must agree with TryCombinePaths, case by case.
        EXPECT_EQ(FitsPathLimit(c.Folder + L"/" + c.Name), c.Fits);
    }
    try
    {
        // CombinePaths raises InvalidPathError for a joined path beyond the limit, and the message
        // quotes both inputs in full.
        CombinePaths(L"/a", std::wstring(5000, L'n'));
        FAIL() << "no InvalidPathError";
    }
    catch (const InvalidPathError& e)
    {
        EXPECT_EQ(std::string(e.what()),
                  "Failed to combine paths \"/a\" with \"" + std::string(5000, 'n') + "\".");
    }
}

TEST(FileSystemTest, WildcardsMatchIgnoringCase)
{
    // '*' matches any run, including an empty one, and '?' matches exactly one character. Letters
    // match without regard to case, and the whole name must match. "*.*" also matches a name with
    // no dot, while an empty pattern matches nothing.
    const struct
    {
        const wchar_t* Name;
        const wchar_t* Pattern;
        bool Matches;
    } cases[] = {
        {L"run.XML", L"*.xml", true},
        {L"a.xmlx", L"*.xml", false},
        {L"abc", L"a?c", true},
        {L"ac", L"a?c", false},
        {L"noext", L"*.*", true},
        {L"noext", L"*", true},
        {L"x", L"", false},
        {L"ab", L"a*b*", true},
        {L"aXbYb", L"a*b", true},
        {L"Run.Raw", L"run.raw", true},
        {L"run.raw", L"run", false},
        // Letters beyond ASCII match their other case too; other characters only themselves.
        {L"MESSUNG_\u00C4.XML", L"messung_\u00E4.xml", true},
        {L"\u00E4rger", L"\u00C4*", true},
        {L"\u00C4", L"\u00E4?", false},
        {L"a\u00DF", L"A\u00DF", true},
        {L"1_2", L"1?2", true},
        // A '*' and a literal: the end of the name, whatever its length.
        {L".xml", L"*.xml", true},
        {L"xml", L"*.xml", false},
        {L"a.xml.XML", L"*.xml", true},
        {L"a.xm", L"*.xml", false},
        {L"", L"*x", false},
        {L"\u00C4.X\u00C4", L"*.x\u00E4", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Detail::MatchesWildcard(c.Name, c.Pattern), c.Matches)
            << std::wstring(c.Name) << " ~ " << std::wstring(c.Pattern);
}

// Listing

class FileSystemFolderTest : public testing::Test
{
protected:
    // With an empty name this gives the folder followed by its separator, which the listing and
    // temporary-name tests use as a prefix.
    std::wstring Path(std::string_view name) const { return Folder.WidePathOf(name); }

    // gtest makes a new fixture for each test, and so each test gets a new VTempFolder.
    VTempFolder Folder;
};

TEST_F(FileSystemFolderTest, ListDirectoryWithPatterns)
{
    Folder.WriteFile("a.log", "12345");
    Folder.WriteFile("B.LOG", "");
    Folder.WriteFile("c.txt", "");
    // The subfolder is listed by "*" too, and it must carry FileAttributeDirectory and a size of
    // 0.
    ASSERT_EQ(mkdir(Folder.PathOf("sub").c_str(), 0755), 0);

    // "*.log" also finds B.LOG because matching ignores case; every entry is named by its full
    // path.
    EXPECT_EQ(SortedNames(ListDirectory(Path("*.log"))),
              (std::vector<std::wstring>{Path("B.LOG"), Path("a.log")}));

    const std::vector<VFileInfo> all = ListDirectory(Path("*"));
    EXPECT_EQ(SortedNames(all),
              (std::vector<std::wstring>{Path("B.LOG"), Path("a.log"), Path("c.txt"), Path("sub")}));
    for (const VFileInfo& info : all)
    {
        SCOPED_TRACE(testing::Message() << info.Name);
        const bool isFolder = info.Name == Path("sub");
        EXPECT_EQ((info.Attributes & FileAttributeDirectory) != 0, isFolder);
        EXPECT_EQ(info.Size, info.Name == Path("a.log") ? 5u : 0u);
        EXPECT_TRUE(info.LastWriteTime.IsValid());
    }

    // No match, a missing folder and an empty pattern each give an empty list rather than an
    // error.
    EXPECT_TRUE(ListDirectory(Path("*.raw")).empty());
    EXPECT_TRUE(ListDirectory(Path("missing/*")).empty());
    EXPECT_TRUE(ListDirectory(Path("")).empty());

    // Several patterns in one pass: each entry once (a.log matches two), in the system's order.
    std::vector<std::wstring> expected;
    // The expected order is that of the single "*" listing, less the folder. The form with several
    // patterns must keep the system's order and list a.log once, even though "*.log" and "a*" both
    // match it.
    for (const VFileInfo& info : all)
        if (info.Name != Path("sub"))
            expected.push_back(info.Name);
    std::vector<std::wstring> names;
    for (const VFileInfo& info : ListDirectory(Path(""), {L"*.TXT", L"*.log", L"a*"}))
        names.push_back(info.Name);
    EXPECT_EQ(names, expected);
    // An empty pattern among others adds nothing, and a missing folder gives an empty list in this
    // form as well.
    EXPECT_TRUE(ListDirectory(Path(""), {L"", L"*.raw"}).empty());
    EXPECT_TRUE(ListDirectory(Path("missing/"), {L"*"}).empty());

    // A name beyond ASCII is listed; one that is not valid UTF-8 cannot be named again: passed over.
    Folder.WriteFile("m\xC3\xA4.dat", "");
    // The name holding byte 0xFF is not valid UTF-8 and is left out, while the valid name with a
    // two-byte letter is listed by its full converted path.
    Folder.WriteFile("bad\xFF.dat", "");
    EXPECT_EQ(SortedNames(ListDirectory(Path("*.DAT"))),
              (std::vector<std::wstring>{Utf8ToWide(Folder.PathOf("m\xC3\xA4.dat"))}));
}

TEST_F(FileSystemFolderTest, ListDirectoryReportsTimesAndAttributes)
{
    const std::wstring file = Folder.WriteFile("run.raw", "x");
    // Setting a known time lets the listing be checked against an exact value.
    SetFileTimes(file, SampleTime);
    Folder.WriteFile(".hidden", "");
    ASSERT_EQ(symlink(Folder.PathOf("run.raw").c_str(), Folder.PathOf("link.raw").c_str()), 0);

    const std::vector<VFileInfo> list = ListDirectory(Path("run.raw"));
    ASSERT_EQ(list.size(), 1u);
    // The expected value is rebuilt from the date and the time of day, so the listing must keep
    // the sub-second part as well.
    EXPECT_EQ(list[0].LastWriteTime, SampleTime.Date() + VDateTime::FromTimeOfDay(13, 45, 12, 1230));
    EXPECT_EQ(list[0].Attributes, FileAttributeNormal);
    // A name starting with a dot lists as hidden and nothing else.
    EXPECT_EQ(ListDirectory(Path(".hidden")).at(0).Attributes, FileAttributeHidden);
    // A symbolic link lists with its own attribute, as a reparse point, but with the size of its
    // target, the one byte of run.raw.
    const VFileInfo link = ListDirectory(Path("link.raw")).at(0);
    EXPECT_EQ(link.Attributes, FileAttributeReparsePoint);
    EXPECT_EQ(link.Size, 1u); // the target's
}

TEST_F(FileSystemFolderTest, FileInfoAndAttributes)
{
    const std::wstring file = Folder.WriteFile("data.bin", "abc");
    // GetFileInfo names the entry by the path it was given; for a missing path it gives no value
    // rather than raising.
    const std::optional<VFileInfo> info = GetFileInfo(file);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Name, file);
    EXPECT_EQ(info->Size, 3u);
    const std::optional<VFileInfo> folder = GetFileInfo(Wide(Folder.Path()));
    ASSERT_TRUE(folder);
    EXPECT_NE(folder->Attributes & FileAttributeDirectory, 0u);
    EXPECT_EQ(GetFileInfo(Path("missing")), std::nullopt);

    // For a missing path, IsReadOnly answers true but IsReadOnlyFile answers false, so callers
    // must pick the one whose answer on absent paths they need.
    EXPECT_EQ(GetFileAttributesOf(Path("missing")), InvalidFileAttributes);
    EXPECT_TRUE(IsReadOnly(Path("missing")));
    EXPECT_FALSE(IsReadOnlyFile(Path("missing")));
    EXPECT_FALSE(IsReadOnlyFile(L""));
    EXPECT_FALSE(IsReadOnly(file));
    EXPECT_FALSE(IsReadOnlyFile(file));
    // Clearing every write bit with chmod 0444 makes both report read-only, while reading is still
    // allowed.
    ASSERT_EQ(chmod(Folder.PathOf("data.bin").c_str(), 0444), 0);
    EXPECT_TRUE(IsReadOnly(file));
    EXPECT_TRUE(IsReadOnlyFile(file));
    EXPECT_TRUE(CanRead(file));
    EXPECT_FALSE(CanRead(Path("missing")));
}

TEST_F(FileSystemFolderTest, ExistenceTests)
{
    const std::wstring file = Folder.WriteFile("f.txt", "");
    const std::wstring folder = Wide(Folder.Path());
    const struct
    {
        std::wstring Path;
        bool File;
        bool Directory;
    } cases[] = {
        {file, true, false},
        {folder, false, true},
        {Path("missing"), false, false},
        {L"", false, false},
        {file + std::wstring(1, L'\0') + L"x", false, false}, // a zero character names nothing
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.Path);
        EXPECT_EQ(FileExists(c.Path), c.File);
        // The pointer overload stops at the first zero character and would then name the existing
        // file, so the row with an embedded zero is checked only through the string overloads.
        if (c.Path.find(L'\0') == std::wstring::npos)
        {
            EXPECT_EQ(FileExists(c.Path.c_str()), c.File);
        }
        EXPECT_EQ(IsFile(c.Path), c.File);
        EXPECT_EQ(DirectoryExists(c.Path), c.Directory);
    }
    // A null pointer is answered false instead of being read.
    EXPECT_FALSE(FileExists(static_cast<const wchar_t*>(nullptr)));
}

TEST_F(FileSystemFolderTest, SizesAndTimes)
{
    const std::wstring file = Folder.WriteFile("f.bin", "0123456789");
    // For a folder, FileSizeOf answers 0, while OpenFileSize answers -1, as it does for a missing
    // path.
    EXPECT_EQ(FileSizeOf(file), 10);
    EXPECT_EQ(OpenFileSize(file), 10);
    EXPECT_EQ(FileSizeOf(Path("missing")), -1);
    EXPECT_EQ(OpenFileSize(Path("missing")), -1);
    EXPECT_EQ(FileSizeOf(Wide(Folder.Path())), 0);
    EXPECT_EQ(OpenFileSize(Wide(Folder.Path())), -1);

    // A sparse 5 GB file: the size needs all 64 bits.
    const int handle = open(Folder.PathOf("big.bin").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(handle, 0);
    // 5,000,000,000 exceeds 2^32 (4,294,967,296), so a size cut to 32 bits would show up as
    // 705,032,704.
    constexpr int64_t FiveGigabytes = 5'000'000'000;
    ASSERT_EQ(ftruncate(handle, FiveGigabytes), 0);
    close(handle);
    EXPECT_EQ(FileSizeOf(Path("big.bin")), FiveGigabytes);
    EXPECT_EQ(OpenFileSize(Path("big.bin")), FiveGigabytes);

    // A missing file gives VDateTime::MinValue, which must be a value distinct from Invalid.
    EXPECT_EQ(GetFileLastWriteTime(Path("missing")), VDateTime::MinValue());
    EXPECT_NE(GetFileLastWriteTime(Path("missing")), VDateTime::Invalid());
    SetFileTimes(file, SampleTime);
    EXPECT_EQ(GetFileLastWriteTime(file), VDateTime(2019, 5, 17, 13, 45, 12, 1230));
    // Setting the times of a missing path raises nothing.
    SetFileTimes(Path("missing"), SampleTime); // silent
}

TEST_F(FileSystemFolderTest, FindNewestFileAndNameOnDisk)
{
    Folder.WriteFile("old.raw", "");
    Folder.WriteFile("New.RAW", "");
    Folder.WriteFile("other.txt", "");
    // other.txt is the newest file overall, but FindNewestFile must pick New.RAW: the newest file
    // the pattern matches, in the case it has on disk.
    SetFileTimes(Path("old.raw"), VDateTime(2019, 1, 1));
    SetFileTimes(Path("New.RAW"), VDateTime(2020, 1, 1));
    SetFileTimes(Path("other.txt"), VDateTime(2021, 1, 1));
    EXPECT_EQ(FindNewestFile(Path("*.raw")), Path("New.RAW"));
    // When no file matches, an empty name is returned.
    EXPECT_EQ(FindNewestFile(Path("*.none")), L"");

    // GetFileNameOnDisk returns the spelling stored on disk and resolves a wildcard to the
    // matching name; when nothing matches, it returns the input unchanged.
    EXPECT_EQ(GetFileNameOnDisk(Path("new.raw")), Path("New.RAW"));
    EXPECT_EQ(GetFileNameOnDisk(Path("old.*")), Path("old.raw"));
    EXPECT_EQ(GetFileNameOnDisk(Path("missing.raw")), Path("missing.raw"));
    // A name that exists exactly as given wins over another that differs in case.
    Folder.WriteFile("new.raw", "");
    // With both new.raw and New.RAW present, the exact spelling is chosen.
    EXPECT_EQ(GetFileNameOnDisk(Path("new.raw")), Path("new.raw"));
}

TEST_F(FileSystemFolderTest, RelativePaths)
{
    ASSERT_TRUE(CreateDirectories(Path("a/b"), true));
    ASSERT_TRUE(CreateDirectories(Path("a/c"), true));
    const std::wstring file = Folder.WriteFile("a/b/file.txt", "");
    Folder.WriteFile("a/c/x.txt", "");
    // A target below the base starts with "./". A base that is a file counts as its folder, so
    // a/c/x.txt gives the same answer as a/c.
    EXPECT_EQ(GetRelativePath(file, Path("a")), std::optional<std::wstring>(L"./b/file.txt"));
    EXPECT_EQ(GetRelativePath(file, Path("a/c")), std::optional<std::wstring>(L"../b/file.txt"));
    EXPECT_EQ(GetRelativePath(file, Path("a/c/x.txt")), std::optional<std::wstring>(L"../b/file.txt"));
    // A trailing separator on the base is ignored, and equal paths give ".".
    EXPECT_EQ(GetRelativePath(Path("a"), Path("a/b/")), std::optional<std::wstring>(L".."));
    EXPECT_EQ(GetRelativePath(Path("a"), Path("a")), std::optional<std::wstring>(L"."));
    // If either path is missing, there is no value.
    EXPECT_EQ(GetRelativePath(Path("a/missing"), Path("a")), std::nullopt);
    EXPECT_EQ(GetRelativePath(file, Path("missing")), std::nullopt);

    // A relative path is as long as the path limit allows: 1,365 steps up take 4,094 bytes, 1,366
    // take 4,097.
    std::string deep = "up";
    // deep becomes "up" followed by 1,366 "/u" steps, all created in one call.
    for (int i = 0; i < 1366; ++i)
        deep += "/u";
    ASSERT_TRUE(CreateDirectories(Path(deep), true));
    // Dropping the last "/u" leaves 1,365 steps below up. The answer is 1,365 ".." joined by
    // separators, 1,365 × 3 - 1 = 4,094 characters, while 1,366 steps would need 4,097 and pass
    // the limit.
    const std::wstring from1365 = Path(deep.substr(0, deep.size() - 2));
    const std::optional<std::wstring> up = GetRelativePath(Path("up"), from1365);
    ASSERT_TRUE(up.has_value());
    EXPECT_EQ(up->size(), 1365 * 3 - 1);
    EXPECT_EQ(GetRelativePath(Path("up"), Path(deep)), std::nullopt);
}

TEST_F(FileSystemFolderTest, CreateDirectories)
{
    // Every missing level is created; a second call on a folder that exists also succeeds.
    EXPECT_TRUE(CreateDirectories(Path("a/b/c"), true));
    EXPECT_TRUE(DirectoryExists(Path("a/b/c")));
    EXPECT_TRUE(CreateDirectories(Path("a/b/c"), true)); // present already

    // With the second argument false, missing parents are not made and nothing at all is created.
    EXPECT_FALSE(CreateDirectories(Path("x/y/z"), false));
    EXPECT_FALSE(DirectoryExists(Path("x")));

    const std::wstring file = Folder.WriteFile("file", "");
    // A path that is a file, or lies beneath one, cannot become a folder.
    EXPECT_FALSE(CreateDirectories(file, true));
    EXPECT_FALSE(CreateDirectories(file + L"/below", true));

    // A trailing separator names the same folder.
    EXPECT_TRUE(CreateDirectories(Path("t/u/"), true));
    EXPECT_TRUE(DirectoryExists(Path("t/u")));
    EXPECT_TRUE(CreateDirectories(Path("t/u//"), false));

    // The given mode applies to every level created, so it is checked on both private and
    // private/data.
    EXPECT_TRUE(CreateDirectories(Path("private/data"), true, 0700));
    EXPECT_EQ(ModeOf(Folder.PathOf("private")), 0700u);
    EXPECT_EQ(ModeOf(Folder.PathOf("private/data")), 0700u);
    // The root exists already and succeeds; an empty path fails.
    EXPECT_TRUE(CreateDirectories(L"/", true));
    EXPECT_FALSE(CreateDirectories(L"", true));
}

TEST_F(FileSystemFolderTest, RemoveFile)
{
    const std::wstring file = Folder.WriteFile("f", "");
    // A second removal fails, and RemoveFile does not remove a folder.
    EXPECT_TRUE(RemoveFile(file));
    EXPECT_FALSE(FileExists(file));
    EXPECT_FALSE(RemoveFile(file));
    EXPECT_FALSE(RemoveFile(Wide(Folder.Path())));
    EXPECT_TRUE(DirectoryExists(Wide(Folder.Path())));
}

TEST_F(FileSystemFolderTest, FilePointer)
{
    Folder.WriteFile("f", std::string(100, 'x'));
    const int handle = open(Folder.PathOf("f").c_str(), O_RDONLY);
    ASSERT_GE(handle, 0);
    // These calls take a raw descriptor. Origins 0, 1 and 2 count from the start, the current
    // position and the end, so -1 from the end of 100 bytes gives 99.
    EXPECT_EQ(GetFilePointer(handle), 0);
    EXPECT_TRUE(MoveFilePointer(handle, 10, 0));
    EXPECT_EQ(GetFilePointer(handle), 10);
    // A move to a negative position fails and leaves the pointer where it was; an origin of 3 is
    // refused.
    EXPECT_FALSE(MoveFilePointer(handle, -20, 1));
    EXPECT_EQ(GetFilePointer(handle), 10);
    EXPECT_TRUE(MoveFilePointer(handle, -1, 2));
    EXPECT_EQ(GetFilePointer(handle), 99);
    EXPECT_FALSE(MoveFilePointer(handle, 0, 3));
    close(handle);
    // InvalidFileHandle gives -1 as its position, and any move of it fails.
    EXPECT_EQ(GetFilePointer(InvalidFileHandle), -1);
    EXPECT_FALSE(MoveFilePointer(InvalidFileHandle, 0, 0));
}

// Folders

TEST_F(FileSystemFolderTest, AppDataFolderIsCreatedLevelByLevelWithMode0700)
{
    // XDG_DATA_HOME points into the test folder, so the expected path is built there: the base, a
    // fixed maker folder, the product name, then the major and minor version.
    const std::string base = Folder.PathOf("xdg/data");
    const VScopedEnvironment xdg("XDG_DATA_HOME", base.c_str());
    const VVersionInfo version;
    const std::wstring expected =
        Wide(base) + L"/Quorvane Software/" + version.GetProductName() + L"/" + version.GetMajorMinorText();

    // GetAppDataFolder(true, false) gives the full path without creating anything.
    EXPECT_EQ(GetAppDataFolder(true, false), expected);
    EXPECT_FALSE(DirectoryExists(expected));

    // GetAppDataFolder(true, true) creates every level, and both the maker folder and the last
    // level get mode 0700.
    EXPECT_EQ(GetAppDataFolder(true, true), expected);
    EXPECT_TRUE(DirectoryExists(expected));
    EXPECT_EQ(ModeOf(base + "/Quorvane Software"), 0700u);
    EXPECT_EQ(ModeOf(WideToUtf8(expected)), 0700u);

    // With the first argument false, only the base folder is given.
    EXPECT_EQ(GetAppDataFolder(false, false), Wide(base));
}

TEST_F(FileSystemFolderTest, KnownFoldersFollowTheXdgVariablesAndHome)
{
    const VScopedEnvironment home("HOME", Folder.Path().c_str());
    {
        // With XDG_DATA_HOME unset, the data folder falls back to HOME/.local/share. A relative
        // XDG_CACHE_HOME is ignored, so the common folder falls back to HOME/.cache, which is also
        // created.
        const VScopedEnvironment data("XDG_DATA_HOME", nullptr);
        const VScopedEnvironment cache("XDG_CACHE_HOME", "relative/is/ignored");
        EXPECT_EQ(GetAppDataFolder(false, false), Path(".local/share"));
        EXPECT_EQ(GetCommonAppDataFolder(), Path(".cache"));
        EXPECT_TRUE(DirectoryExists(Path(".cache")));
    }
    // An absolute XDG_CACHE_HOME is used as given.
    const VScopedEnvironment cache("XDG_CACHE_HOME", Folder.PathOf("cache").c_str());
    EXPECT_EQ(GetCommonAppDataFolder(), Path("cache"));
}

TEST_F(FileSystemFolderTest, MakeTempFileNameCreatesTheFile)
{
    // TMPDIR points at the test folder, so the temporary files are made there.
    const VScopedEnvironment tmp("TMPDIR", Folder.Path().c_str());
    const std::wstring first = MakeTempFileName(L"");
    // With an empty prefix, the first name is QV followed by the process id as eight hex digits;
    // the file is created empty with mode 0600.
    EXPECT_EQ(first, Path(WideToUtf8(Format(L"QV%08lx.tmp", static_cast<uint32_t>(getpid())))));
    EXPECT_TRUE(FileExists(first));
    EXPECT_EQ(FileSizeOf(first), 0);
    EXPECT_EQ(ModeOf(WideToUtf8(first)), 0600u);

    // The second call finds that name taken, so it adds '-' and four hex digits, and it still
    // creates the file.
    const std::wstring second = MakeTempFileName(L"");
    const std::wregex form(Path("") + Format(L"QV%08lx", static_cast<uint32_t>(getpid())) +
                           L"-[0-9a-f]{4}\\.tmp");
    EXPECT_TRUE(std::regex_match(second, form)) << second;
    EXPECT_TRUE(FileExists(second));

    // A given prefix replaces QV. A prefix that would climb out of the folder gives an empty name.
    EXPECT_TRUE(MakeTempFileName(L"Log").starts_with(Path("Log")));
    EXPECT_EQ(MakeTempFileName(L"../escape"), L"");
}

TEST(FileSystemProcessTest, MakeTempFileNameNeedsAnExistingFolder)
{
    const VScopedEnvironment tmp("TMPDIR", "/nonexistent/ostrolux");
    // A temporary folder that does not exist gives an empty name.
    EXPECT_EQ(MakeTempFileName(L"QV"), L"");
}

TEST(FileSystemProcessTest, ProgramFilesFolderHoldsTheMakersFolderAboveTheProgram)
{
    // The result is the path up to the last segment that equals the maker's folder name, keeping
    // its separator. A segment that only starts with that name, a path that ends in it, or a bare
    // file name gives an empty result.
    const struct
    {
        const wchar_t* Program;
        const wchar_t* Expected;
    } cases[] = {
        {L"/opt/stage/Quorvane Software/Ostrolux/Ostrolux.exe", L"/opt/stage/"},
        {L"/a/Quorvane Software/x/Quorvane Software/Ostrolux/Ostrolux.exe", L"/a/Quorvane Software/x/"},
        {L"/opt/Quorvane Software/Ostrolux.exe", L"/opt/"},
        {L"/opt/Quorvane Software", L""},
        {L"/opt/Quorvane Softwares/Ostrolux/Ostrolux.exe", L""},
        {L"Ostrolux.exe", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetProgramFilesFolder(c.Program), c.Expected) << c.Program;
    EXPECT_EQ(GetProgramFilesFolder(), L"") << "this test program lies in no maker's folder";
}

TEST(FileSystemProcessTest, ModuleAndProcess)
{
    const std::wstring program = GetModulePath();
    // GetModulePath names this test program's own file, and GetModuleFolder gives that file's
    // folder.
    EXPECT_EQ(GetPathFileName(program), L"foundation_FileSystemTest");
    EXPECT_EQ(GetModuleFolder(), GetPathFolder(program));
    EXPECT_TRUE(FileExists(program));

    uint32_t id = 0;
    // A process is found by its exact name, with the case counting, and the id is nonzero when
    // found.
    EXPECT_TRUE(FindProcessByName(L"foundation_FileSystemTest", id));
    EXPECT_NE(id, 0u);
    EXPECT_FALSE(FindProcessByName(L"FOUNDATION_FILESYSTEMTEST", id)); // exact text only
    EXPECT_FALSE(FindProcessByName(L"no such program.exe", id));
}

TEST(FileSystemProcessTest, EnvironmentAndCurrentFolder)
{
    // The value is set as UTF-8 bytes and read back as a wide string; an unset or empty name gives
    // an empty result.
    const VScopedEnvironment set("OSTROLUX_TEST_VALUE", "w\xC3\xA4rt");
    EXPECT_EQ(GetEnvironmentValue(L"OSTROLUX_TEST_VALUE"), L"w\u00E4rt");
    EXPECT_EQ(GetEnvironmentValue(L"OSTROLUX_TEST_UNSET"), L"");
    EXPECT_EQ(GetEnvironmentValue(L""), L"");
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    // GetCurrentFolder must match getcwd, converted to wide.
    EXPECT_EQ(GetCurrentFolder(), Wide(buffer));
}

TEST(FileSystemProcessTest, ByteUnits)
{
    // Megabytes divide by 1,000,000 and mebibytes by 1,048,576; negative counts stay negative.
    EXPECT_DOUBLE_EQ(BytesToMegabytes(2'500'000), 2.5);
    EXPECT_DOUBLE_EQ(BytesToMebibytes(3 * 1'048'576), 3.0);
    EXPECT_DOUBLE_EQ(BytesToMebibytes(524'288), 0.5);
    EXPECT_DOUBLE_EQ(BytesToMegabytes(-1'000'000), -1.0);
}

TEST(FileSystemProcessTest, ClipboardGoesThroughTheHooks)
{
    // Without hooks nothing happens.
    CopyFilesToClipboard(nullptr, {L"/a"});
    EXPECT_TRUE(GetClipboardFiles(nullptr).empty());

    std::vector<std::wstring> copied;
    std::wstring text;
    int calls = 0;
    VClipboardHooks hooks;
    // The hooks record what they are given, and GetFiles returns the last copied list, so the
    // whole round trip can be checked.
    hooks.CopyFiles = [&](HWND, const std::vector<std::wstring>& files, const std::wstring& plainText)
    {
        ++calls;
        copied = files;
        text = plainText;
    };
    hooks.GetFiles = [&](HWND) { return copied; };
    SetClipboardHooks(hooks);

    // An empty list never reaches the hook.
    CopyFilesToClipboard(nullptr, {});
    EXPECT_EQ(calls, 0);
    CopyFilesToClipboard(nullptr, {L"/data/a.raw", L"/data/b c.raw"});
    EXPECT_EQ(calls, 1);
    // The plain text holds each path on its own line, each ending in a newline, with spaces kept.
    EXPECT_EQ(text, L"/data/a.raw\n/data/b c.raw\n");
    EXPECT_EQ(GetClipboardFiles(nullptr), (std::vector<std::wstring>{L"/data/a.raw", L"/data/b c.raw"}));
    // The hooks capture locals by reference, so empty hooks are set before those locals go out of
    // scope.
    SetClipboardHooks({});
}

} // namespace
} // namespace Ostrolux

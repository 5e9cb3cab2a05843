/*
 * Checks VPathName, which splits a path into server, share, directory, name and extension and
 * rebuilds it, and the free helpers SplitPath, MakePath, IsUncForm and UncRootLength. The cases
 * trace dropped "." components, a leading "//" making a path UNC, the last dot separating the
 * extension, setters switching between UNC and local form, Format's codes, and the cuts made at
 * the UTF-8 byte limits.
 */
#include "foundation/files/Path.h"

#include "foundation/text/Encoding.h"

#include <string>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

// The expected parts and rebuilt forms for one input path.
struct SplitCase
{
    const wchar_t* Path;
    const wchar_t* Server;
    const wchar_t* Share;
    const wchar_t* Directory;
    const wchar_t* Name;
    const wchar_t* Extension;
    bool IsUnc;
    const wchar_t* FolderPath;
    const wchar_t* FullPath;
};

TEST(VPathNameTest, SplitsLocalAndUncPaths)
{
    // "." components are dropped. The extension starts at the last dot of the file name, so
    // "a.tar.gz" splits as "a.tar" and ".gz", and ".hidden" has an empty name. A dot in a folder
    // name is not an extension. A UNC path splits as "//srv", "/data" and the directory after it.
    const SplitCase cases[] = {
        {L"/data/./2019/run.raw", L"", L"", L"/data/2019/", L"run", L".raw", false, L"/data/2019/",
         L"/data/2019/run.raw"},
        {L"run.raw", L"", L"", L"", L"run", L".raw", false, L"", L"run.raw"},
        {L"/data/", L"", L"", L"/data/", L"", L"", false, L"/data/", L"/data/"},
        {L"/a/./././b/c", L"", L"", L"/a/b/", L"c", L"", false, L"/a/b/", L"/a/b/c"},
        {L"/x.y/file", L"", L"", L"/x.y/", L"file", L"", false, L"/x.y/", L"/x.y/file"},
        {L"/dir/a.tar.gz", L"", L"", L"/dir/", L"a.tar", L".gz", false, L"/dir/", L"/dir/a.tar.gz"},
        {L"/dir/.hidden", L"", L"", L"/dir/", L"", L".hidden", false, L"/dir/", L"/dir/.hidden"},
        // A last component "." or ".." belongs to the folder.
        {L"/dir/..", L"", L"", L"/dir/..", L"", L"", false, L"/dir/..", L"/dir/.."},
        // Backslashes are ordinary file-name characters.
        {L"C:\\dir\\f.txt", L"", L"", L"", L"C:\\dir\\f", L".txt", false, L"", L"C:\\dir\\f.txt"},
        {L"//srv/data/2019/run.raw", L"//srv", L"/data", L"/2019/", L"run", L".raw", true,
         L"//srv/data/2019/", L"//srv/data/2019/run.raw"},
        {L"//srv/data/./x/./y.z", L"//srv", L"/data", L"/x/", L"y", L".z", true, L"//srv/data/x/",
         L"//srv/data/x/y.z"},
        // The last component is taken as a file name: the share is a lone '/'.
        {L"//srv/data", L"//srv", L"/", L"", L"data", L"", true, L"//srv/", L"//srv/data"},
        {L"//srv", L"//", L"", L"", L"srv", L"", true, L"//", L"//srv"},
    };
    for (const SplitCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "path: " << std::wstring(c.Path));
        const VPathName path{std::wstring(c.Path)};
        EXPECT_EQ(path.Server, c.Server);
        EXPECT_EQ(path.Share, c.Share);
        EXPECT_EQ(path.Directory, c.Directory);
        // No case on this platform fills Drive.
        EXPECT_EQ(path.Drive, L"");
        EXPECT_EQ(path.Name, c.Name);
        EXPECT_EQ(path.Extension, c.Extension);
        EXPECT_EQ(path.IsUnc, c.IsUnc);
        EXPECT_EQ(path.GetFolderPath(), c.FolderPath);
        EXPECT_EQ(path.GetFullPath(), c.FullPath);
        EXPECT_FALSE(path.IsEmpty());
    }
}

TEST(VPathNameTest, EmptyPathAndClear)
{
    VPathName path{std::wstring()};
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_FALSE(path.IsUnc);

    path.SetFullPath(L"//srv/data/x.dt4");
    // An empty path leaves the earlier one in place.
    path.SetFullPath(L""); // changes nothing
    EXPECT_EQ(path.GetFullPath(), L"//srv/data/x.dt4");

    // Clear also resets IsUnc.
    path.Clear();
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_FALSE(path.IsUnc);
    EXPECT_EQ(path.GetFullPath(), L"");
}

TEST(VPathNameTest, LocalPathReplacesUncPath)
{
    VPathName path{std::wstring(L"//srv/data/x.dt4")};
    // A local full path drops the server and share.
    path.SetFullPath(L"/local/y.dt4");
    EXPECT_FALSE(path.IsUnc);
    EXPECT_EQ(path.GetFullPath(), L"/local/y.dt4");
}

// Server and share match ignoring case, while directory, name and extension must match exactly.
// "." is removed before comparing. "//srv/data" and "//srv/data/" differ because the first takes
// "data" as a file name under share "/".
TEST(VPathNameTest, ComparesServerAndShareIgnoringCaseAndTheRestExactly)
{
    const struct
    {
        const wchar_t* A;
        const wchar_t* B;
        bool Equal;
    } cases[] = {
        {L"//srv/data/x.dt4", L"//SRV/DATA/x.dt4", true},
        {L"//srv/data/x.dt4", L"//SRV/DATA/X.DT4", false},
        {L"/a/b.txt", L"/a/./b.txt", true},
        {L"/a/b.txt", L"/A/b.txt", false},
        {L"//srv/data/x", L"/srv/data/x", false},
        {L"//srv/data", L"//srv/data/", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::wstring(c.A) << " vs " << std::wstring(c.B));
        EXPECT_EQ(VPathName(c.A) == VPathName(c.B), c.Equal);
        // Both orders are checked so that the comparison is symmetric.
        EXPECT_EQ(VPathName(c.B) == VPathName(c.A), c.Equal);
    }
}

TEST(VPathNameTest, CopyKeepsEveryPart)
{
    const VPathName source{std::wstring(L"//srv/data/2019/run.raw")};
    VPathName copy;
    copy = source;
    EXPECT_TRUE(copy == source);
    EXPECT_EQ(copy.Server, L"//srv");
    EXPECT_EQ(copy.Share, L"/data");
    EXPECT_TRUE(copy.IsUnc);
}

TEST(VPathNameTest, Format)
{
    // Traced codes: %D directory, %F file name, %n name, %e extension, %c server, %s share, %p
    // folder path, %a full path, and %% a literal percent. %d adds nothing here. An unknown code,
    // a trailing lone "%" and upper-case %P and %A each add nothing.
    const VPathName local{std::wstring(L"/a/b.c")};
    const VPathName unc{std::wstring(L"//srv/data/dir/run.raw")};
    const struct
    {
        const VPathName* Path;
        const wchar_t* Format;
        const wchar_t* Expected;
    } cases[] = {
        {&local, L"%d%D%F", L"/a/b.c"},
        {&local, L"100%%", L"100%"},
        {&local, L"%x%", L""},
        {&local, L"[%n][%e]%", L"[b][.c]"},
        {&unc, L"%c|%s|%D|%n|%e", L"//srv|/data|/dir/|run|.raw"},
        {&unc, L"%p -> %a", L"//srv/data/dir/ -> //srv/data/dir/run.raw"},
        {&unc, L"%P%A", L""}, // codes are case-sensitive
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Path->Format(c.Format), c.Expected) << std::wstring(c.Format);
}

TEST(VPathNameTest, Setters)
{
    VPathName path{std::wstring(L"//srv/data/dir/run.raw")};
    // A point is added in front. "tar.gz" keeps only its last part, ".gz", and an empty string
    // clears the extension.
    path.SetExtension(L"txt");
    EXPECT_EQ(path.Extension, L".txt");
    path.SetExtension(L"tar.gz");
    EXPECT_EQ(path.Extension, L".gz");
    path.SetExtension(L"");
    EXPECT_EQ(path.Extension, L"");

    // Only the last component is taken, and the name and extension are split from it.
    path.SetFileName(L"other/next.dt4");
    EXPECT_EQ(path.Name, L"next");
    EXPECT_EQ(path.Extension, L".dt4");
    // The ".ext" given here is dropped, and the earlier ".dt4" stays, as the full path below
    // shows.
    path.SetName(L"plain.ext");
    EXPECT_EQ(path.Name, L"plain");
    EXPECT_TRUE(path.IsUnc);

    // A trailing slash is added, and setting a directory makes the path local.
    path.SetDirectory(L"/a/b");
    EXPECT_EQ(path.Directory, L"/a/b/");
    EXPECT_FALSE(path.IsUnc);
    EXPECT_EQ(path.GetFullPath(), L"/a/b/plain.dt4");

    path.SetFolderPath(L"/p/./q/");
    EXPECT_EQ(path.Directory, L"/p/q/");
    EXPECT_EQ(path.GetFolderPath(), L"/p/q/");

    // Setting server and share makes the path UNC again around the same directory and file.
    path.SetServer(L"//nas");
    path.SetShare(L"/sonar");
    EXPECT_TRUE(path.IsUnc);
    EXPECT_EQ(path.GetFullPath(), L"//nas/sonar/p/q/plain.dt4");

    path.SetDrive(L"C:");
    EXPECT_EQ(path.Drive, L""); // no drive letters on this platform
    EXPECT_FALSE(path.IsUnc);
}

TEST(VPathNameTest, NameWithoutExtensions)
{
    // Here the name is cut at the first dot of the file name, not the last.
    EXPECT_EQ(VPathName(L"/d/a.tar.gz").GetNameWithoutExtensions(), L"a");
    EXPECT_EQ(VPathName(L"/d/plain").GetNameWithoutExtensions(), L"plain");
    EXPECT_EQ(VPathName(L"/d/a.tar.gz").GetFileName(), L"a.tar.gz");
}

TEST(VPathNameTest, LongPathsAreSplitWithinThePathLimits)
{
    // The limits count the bytes of the UTF-8 form: 4,095 for the path, 255 for a name or an
    // extension. A path that fits is split whole, however many characters it has.
    struct Case
    {
        const char* Label;
        std::wstring Folder;
        std::wstring Name;
        // What the splitter keeps of the folder and of the name.
        size_t FolderKept;
        size_t NameKept;
    };
    const std::wstring twoByte = L"\u00e9";   // 2 bytes
    const std::wstring threeByte = L"\u6c34"; // 3 bytes
    const auto repeat = [](const std::wstring& unit, size_t count)
    {
        std::wstring text;
        for (size_t i = 0; i < count; ++i)
            text += unit;
        return text;
    };
    // Folders of 4,000 bytes: "/", 3,998 bytes, "/".
    const std::wstring asciiFolder = L"/" + std::wstring(3998, L'd') + L"/";
    // 1 + 1999 × 2 + 1 = 4,000 bytes in 2,001 characters.
    const std::wstring twoByteFolder = L"/" + repeat(twoByte, 1999) + L"/";
    // Against a 4,000-byte folder, a name fits if it is at most 95 bytes. "n" plus 47 two-byte
    // characters is 95 bytes and stays whole, while 48 such characters would be 96. Forty
    // three-byte characters keep 31: 93 bytes, since 32 would make 96.
    const Case cases[] = {
        {"300 ASCII characters", L"/" + std::wstring(200, L'd') + L"/", std::wstring(98, L'n'), 202, 98},
        {"4,095 bytes of ASCII", asciiFolder, std::wstring(95, L'n'), 4000, 95},
        {"4,096 bytes of ASCII", asciiFolder, std::wstring(96, L'n'), 4000, 95},
        {"4,095 bytes of two-byte characters", twoByteFolder, L"n" + repeat(twoByte, 47), 2001, 48},
        // The last character would end at byte 4,096: it is left out whole.
        {"4,096 bytes of two-byte characters", twoByteFolder, repeat(twoByte, 48), 2001, 47},
        {"three-byte characters", twoByteFolder, repeat(threeByte, 40), 2001, 31},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Label);
        const std::wstring path = c.Folder + c.Name;
        const VPathName name{path};
        EXPECT_EQ(name.Directory, c.Folder.substr(0, c.FolderKept));
        EXPECT_EQ(name.Name, c.Name.substr(0, c.NameKept));
        EXPECT_EQ(name.GetFullPath(), path.substr(0, c.FolderKept + c.NameKept));
        // Whatever is cut, the rebuilt path stays within MaxPathLength - 1 bytes.
        EXPECT_LE(Utf8Length(name.GetFullPath()), MaxPathLength - 1);
    }

    // A name and an extension each keep at most the 255 bytes of a name.
    const VPathParts ascii = SplitPath(L"/" + std::wstring(299, L'a') + L"." + std::wstring(299, L'e'));
    EXPECT_EQ(ascii.Folder, L"/");
    EXPECT_EQ(ascii.Name, std::wstring(MaxNameLength, L'a'));
    EXPECT_EQ(ascii.Extension, L"." + std::wstring(MaxNameLength - 1, L'e'));
    const VPathParts wide = SplitPath(L"/" + repeat(twoByte, 200));
    EXPECT_EQ(wide.Name, repeat(twoByte, 127)) << "254 bytes; one more character would be 256";
}

TEST(PathTest, MakePathAddsTheSeparatorAndThePoint)
{
    // A '/' is added after a folder that lacks one, and a '.' before an extension that lacks one.
    // An empty folder and extension give the bare name.
    EXPECT_EQ(MakePath(L"", L"/d", L"a", L"txt"), L"/d/a.txt");
    EXPECT_EQ(MakePath(L"", L"/d/", L"a", L".txt"), L"/d/a.txt");
    EXPECT_EQ(MakePath(L"", L"", L"a", L""), L"a");
}

TEST(PathTest, UncRoot)
{
    EXPECT_TRUE(IsUncForm(L"//srv"));
    EXPECT_FALSE(IsUncForm(L"/srv"));
    // The root is "//srv/share" without the slash that follows it, so both paths give 11. A lone
    // server gives 5, and a local path gives 0.
    EXPECT_EQ(UncRootLength(L"//srv/share/x"), 11u);
    EXPECT_EQ(UncRootLength(L"//srv/share"), 11u);
    EXPECT_EQ(UncRootLength(L"//srv"), 5u);
    EXPECT_EQ(UncRootLength(L"/local/x"), 0u);
}

} // namespace
} // namespace Ostrolux

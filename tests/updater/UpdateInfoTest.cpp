// The update manifest: sections read into update items against a product list (tests/updater/
// ProductsFixture.h), which items are kept, their kinds, folders, files, sizes, versions and
// release notes, and the file lines on their own.
#include "updater/UpdateInfo.h"

#include "foundation/text/Encoding.h"
#include "tests/updater/ProductsFixture.h"
#include "updater/UpdateCollection.h"
#include "updater/Utilities.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using Ostrolux::WideToUtf8;
using Ostrolux::Test::VProductsFixture;

// A 64-character hex hash in mixed case; the expected descriptions show it lower-cased.
const std::string Sha = "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff";

// An address with the server's replaced by "S:", the Downloads folder by "<D>".
std::string Shorten(const std::wstring& text)
{
    // rfind from position 0 is a prefix test: only an address that starts with the server's
    // address is shortened.
    const std::wstring server = GetServerAddress();
    if (text.rfind(server, 0) == 0)
        return "S:" + WideToUtf8(text.substr(server.size()));
    // The empty check keeps an empty text from matching an empty Downloads folder and printing as
    // "<D>".
    if (!text.empty() && text == GetDownloadsFolder())
        return "<D>";
    return WideToUtf8(text);
}

// One line per kept item: type, name, display name, platform, version, installed version, install
// folder, files (name, address, size and hash when there is one), total size and release notes.
std::string Describe(const VUpdateCollection& updates)
{
    std::string text;
    for (const auto& item : updates.GetItems())
    {
        // An empty version prints as nothing, which is why installers show "i " with no installed
        // version.
        text += std::to_string(item->Type) + " '" + WideToUtf8(item->Name) + "' '" +
                WideToUtf8(item->DisplayName) + "' p" + std::to_string(item->Platform) + " v" +
                WideToUtf8(item->Version.ToString(5)) + " i" +
                WideToUtf8(item->InstalledVersion.ToString(5)) + " " + Shorten(item->InstallFolder) + " [";
        for (const VUpdateFile& file : item->Files)
        {
            text += '\'';
            text += WideToUtf8(file.FileName) + "' " + Shorten(file.Url) + " " + std::to_string(file.Size);
            // A hash is printed only when one was kept, so an ignored hash leaves no " sha" part.
            if (!file.Sha256.empty())
                text += " sha " + WideToUtf8(file.Sha256);
            text += "; ";
        }
        text += "] " + std::to_string(item->TotalSize);
        if (!item->ReleaseNotesUrl.empty())
            text += " notes " + Shorten(item->ReleaseNotesUrl);
        text += "\n";
    }
    return text;
}

// Read hands a fresh product list to a new collection and parses the manifest. It checks that
// every kept item is valid, has a download and shares the collection's product list, and then
// returns Describe's text.
class Manifest : public ::testing::Test
{
protected:
    std::string Read(const std::string& manifest)
    {
        VUpdateCollection updates;
        VProductsFixture::HandOver(updates, VProductsFixture::MakeProducts());
        updates.ParseManifest(Ostrolux::Utf8ToWide(manifest));
        for (const auto& item : updates.GetItems())
        {
            EXPECT_TRUE(item->IsValid());
            EXPECT_TRUE(item->HasDownload());
            EXPECT_EQ(item->Products, updates.GetProducts());
        }
        return Describe(updates);
    }

    VProductsFixture Products;
};

TEST_F(Manifest, SectionsBecomeTheItemsThatHaveSomethingToDownload)
{
    struct VCase
    {
        const char* What;
        std::string Manifest;
        std::string Expected;
    };
    // Totals are the sums of the kept files only. For example, the 64-bit product's archive and
    // new DLL give 5000 + 300 = 5300, while the DLL whose version matches the installed one is
    // left out. The hash case sums 750 + 1 + 1 + 1 = 753, and release notes never add to a total.
    const VCase cases[] = {
        {"the updater, older than offered", "Folder:x:Kestrune/2.4\nFile:Kestrune.exe:2.4.0.7:900",
         "0 'Kestrune' 'Quorvane Software Updater' p2 v2.4.0.7 i2.3.1.45 /opt/updater "
         "['Kestrune.exe' S:Kestrune/2.4/Kestrune.exe 900; ] 900\n"},
        {"a 64-bit product: its newer and its missing files; an archive judged as the executable",
         "Folder:x:Quorvane/13.1/Full/win64\nFile:Quorvane.zip:13.1.60.0:5000\nFile:QvLib.dll:13.1.53.0:700\n"
         "File:New.dll:1.0:300\nFile:Quorvane.chm:13.1.0.100:90",
         "2 'Quorvane' 'Quorvane 64-bit' p1 v13.1.60.0 i13.1.53.0 /opt/q64 "
         "['Quorvane.zip' S:Quorvane/13.1/Full/win64/Quorvane.zip 5000; "
         "'New.dll' S:Quorvane/13.1/Full/win64/New.dll 300; ] 5300\n"},
        {"an installer", "Folder:x:Ostrolux/3.2/Setup\nFile:OstroluxSetup.exe:3.2.0.1:750",
         "8 'Ostrolux Setup' 'Ostrolux Setup' p2 v3.2.0.1 i <D> "
         "['OstroluxSetup.exe' S:Ostrolux/3.2/Setup/OstroluxSetup.exe 750; ] 750\n"},
        {"a 32-bit product", "Folder:x:Quorvane/13.0/Full\nFile:Quorvane.exe:13.0.41.0:100",
         "2 'Quorvane' 'Quorvane 32-bit' p0 v13.0.41.0 i13.0.40.0 /opt/q32-13.0 "
         "['Quorvane.exe' S:Quorvane/13.0/Full/Quorvane.exe 100; ] 100\n"},
        {"no section", "File:Quorvane.exe:13.2:1\nfolder:x:Kestrune/2.4\nFile:Kestrune.exe:2.4.0.7:900", ""},
        {"a section starting mid-line; the text before the first is not read",
         "File:Kestrune.exe:9:1 Folder:x:Kestrune/2.4\nFile:Kestrune.exe:2.4.0.7:900 "
         "Folder:x:Ostrolux/3.2/Setup\nFile:OstroluxSetup.exe:3.2.0.1:750",
         "0 'Kestrune' 'Quorvane Software Updater' p2 v2.4.0.7 i2.3.1.45 /opt/updater "
         "['Kestrune.exe' S:Kestrune/2.4/Kestrune.exe 900; ] 900\n"
         "8 'Ostrolux Setup' 'Ostrolux Setup' p2 v3.2.0.1 i <D> "
         "['OstroluxSetup.exe' S:Ostrolux/3.2/Setup/OstroluxSetup.exe 750; ] 750\n"},
        {"CR LF line ends",
         "Folder:x: Ostrolux/3.1/Full/win64 \r\nFile:Ostrolux.exe:3.1.0.9:123456\r\n"
         "  File:Ostrolux.chm:3.1.0.2:100\r\n",
         "6 'Ostrolux' 'Ostrolux 64-bit' p1 v3.1.0.9 i3.1.0.5 /opt/ox "
         "['Ostrolux.exe' S:Ostrolux/3.1/Full/win64/Ostrolux.exe 123456; "
         "'Ostrolux.chm' S:Ostrolux/3.1/Full/win64/Ostrolux.chm 100; ] 123556\n"},
        {"a blank after File: belongs to the name",
         "Folder:x:Ostrolux/3.2/Setup\nFile: OstroluxSetup.exe:3.2.0.1:750",
         "8 'Ostrolux Setup' 'Ostrolux Setup' p2 v i <D> "
         "[' OstroluxSetup.exe' S:Ostrolux/3.2/Setup/ OstroluxSetup.exe 750; ] 750\n"},
        {"a line with two fields is a record without a name, which keeps its update out of the list",
         "Folder:x:Ostrolux/3.2/Setup\nFile: OstroluxSetup.exe:3.2.0.1:750\nFile:OstroluxSetup.exe:3.2.0.1",
         ""},
        {"sizes: blanks around the digits, the largest int64_t; a section of a size that is not one is "
         "dropped; all sizes 0 is nothing to download",
         "Folder:x:Quorvane/13.2/Setup\nfile:Readme.pdf:1: 0 \nFILE:QuorvaneSetup.exe:13.2.0.2: 800\t:" +
             Sha +
             "\nFolder:x:Quorvane/13.3/Setup\nFile:QuorvaneSetup.exe:13.3:abc\n"
             "Folder:x:Ostrolux/3.3/Setup\nFile:OstroluxSetup.exe:3.3:9223372036854775807\n"
             "Folder:x:Quorvane/13.4/Setup\nFile:QuorvaneSetup.exe:13.4:0",
         "4 'Quorvane Setup' 'Quorvane Setup' p2 v13.2.0.2 i <D> "
         "['Readme.pdf' S:Quorvane/13.2/Setup/Readme.pdf 0; "
         "'QuorvaneSetup.exe' S:Quorvane/13.2/Setup/QuorvaneSetup.exe 800 sha "
         "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff; ] 800\n"
         "8 'Ostrolux Setup' 'Ostrolux Setup' p2 v3.3 i <D> "
         "['OstroluxSetup.exe' S:Ostrolux/3.3/Setup/OstroluxSetup.exe 9223372036854775807; ] "
         "9223372036854775807\n"},
        {"an installer word in lower case is the main product's installer",
         "Folder:x:ostrolux/3.2/setup\nFile:OstroluxSetup.exe:3.2.0.1:750",
         "4 'Quorvane Setup' 'Quorvane Setup' p2 v i <D> "
         "['OstroluxSetup.exe' S:ostrolux/3.2/setup/OstroluxSetup.exe 750; ] 750\n"},
        {"a product word in lower case",
         "Folder:x:quorvane/13.1/Full/WIN64\nFile:Quorvane.exe:13.1.60.0:5000",
         "2 'quorvane' 'quorvane 64-bit' p1 v13.1.60.0 i13.1.53.0 /opt/q64 "
         "['Quorvane.exe' S:quorvane/13.1/Full/WIN64/Quorvane.exe 5000; ] 5000\n"},
        {"a version line that is not installed, another one being installed",
         "Folder:x:Quorvane/13.2/Full/win64\nFile:Quorvane.exe:13.2.0.1:5000", ""},
        {"only the help file is newer",
         "Folder:x:Quorvane/13.1/Full/"
         "win64\nFile:Quorvane.exe:13.1.53.0:5000\nFile:Quorvane.chm:13.1.0.200:900\n"
         "Folder:x:Ostrolux/3.1/Full/win64\nFile:Ostrolux.chm:3.1.0.2:80\n"
         "Folder:x:Kestrune/2.4\nFile:Kestrune.exe:2.3.1.45:900\nFile:Kestrune.chm:2.4.0.1:50",
         "3 'Quorvane' 'Quorvane 64-bit help file' p1 v13.1.0.200 i13.1.0.100 /opt/q64 "
         "['Quorvane.chm' S:Quorvane/13.1/Full/win64/Quorvane.chm 900; ] 900\n"
         "7 'Ostrolux' 'Ostrolux 64-bit help file' p1 v3.1.0.2 i3.1.0.1 /opt/ox "
         "['Ostrolux.chm' S:Ostrolux/3.1/Full/win64/Ostrolux.chm 80; ] 80\n"
         "0 'Kestrune' 'Quorvane Software Updater help file' p2 v2.4.0.1 i2.3.0.1 /opt/updater "
         "['Kestrune.chm' S:Kestrune/2.4/Kestrune.chm 50; ] 50\n"},
        {"two release notes: the later wins and neither counts",
         "Folder:x:Ostrolux/3.2/Setup\nFile:releasenotes.txt:1:10\nFile:OstroluxSetup.exe:3.2.0.1:750\n"
         "File:ReleaseNotes.txt:2:20",
         "8 'Ostrolux Setup' 'Ostrolux Setup' p2 v3.2.0.1 i <D> "
         "['OstroluxSetup.exe' S:Ostrolux/3.2/Setup/OstroluxSetup.exe 750; ] 750 "
         "notes S:Ostrolux/3.2/Setup/ReleaseNotes.txt\n"},
        {"a hash field is kept in lower case; one of another form is ignored",
         "Folder:x:Ostrolux/3.2/Setup\nFile:OstroluxSetup.exe:3.2.0.1:750:" + Sha + "\nFile:A.dll:1:1:" +
             Sha.substr(1) + "\nFile:B.dll:1:1:" + Sha.substr(1) + "g\nFile:C.dll:1:1:" + Sha + ":more\n",
         "8 'Ostrolux Setup' 'Ostrolux Setup' p2 v3.2.0.1 i <D> "
         "['OstroluxSetup.exe' S:Ostrolux/3.2/Setup/OstroluxSetup.exe 750 sha "
         "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff; "
         "'A.dll' S:Ostrolux/3.2/Setup/A.dll 1; 'B.dll' S:Ostrolux/3.2/Setup/B.dll 1; "
         "'C.dll' S:Ostrolux/3.2/Setup/C.dll 1 sha "
         "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff; ] 753\n"},
        {"malformed and unrecognised sections",
         "Folder:x:Kestrune/2.4Folder:Kestrune/2.4\nFile:Kestrune.exe:2.4.0.7:900\n"
         "Folder:x:Other/1/Full\nFile:Other.exe:1:10\nFolder:x:Quorvane/13.1\nFile:Quorvane.exe:13.1.60:5\n"
         "Folder:x:\nFile:Quorvane.exe:13.1.60:5\nFolder:",
         ""},
    };
    // Each case parses into its own collection through Read, so no case affects another.
    for (const VCase& c : cases)
        EXPECT_EQ(Read(c.Manifest), c.Expected) << c.What;
}

TEST_F(Manifest, WithoutInstalledProductsOnlyInstallersAreKept)
{
    VUpdateCollection updates;
    // With no installed products, the updater and product sections are dropped and only the
    // installer section is kept.
    VProductsFixture::HandOver(updates, VProductsFixture::NoProducts());
    updates.ParseManifest(L"Folder:x:Kestrune/2.4\nFile:Kestrune.exe:2.4.0.7:900\n"
                          L"Folder:x:Quorvane/13.1/Full/win64\nFile:Quorvane.exe:13.1.60.0:5000\n"
                          L"Folder:x:Quorvane/13.2/Setup\nFile:QuorvaneSetup.exe:13.2.0.2:800");
    EXPECT_EQ(Describe(updates), "4 'Quorvane Setup' 'Quorvane Setup' p2 v13.2.0.2 i <D> "
                                 "['QuorvaneSetup.exe' S:Quorvane/13.2/Setup/QuorvaneSetup.exe 800; ] 800\n");
}

TEST_F(Manifest, SectionsThatAreNotKeptAreValidOrMarkedMalformed)
{
    struct VCase
    {
        const wchar_t* Section;
        int Type;
        int64_t TotalSize;
        bool Valid;
    };
    // Each section is read on its own into a single item. Type 9 with total -1 and not valid marks
    // a malformed section. Type 9 with total 0 and valid is an unknown product. A known but
    // uninstalled version line keeps its type 2 with nothing to download.
    const VCase cases[] = {
        {L"Folder:x:Kestrune/2.4", 9, -1, false},
        {L"Folder:Kestrune/2.4\nFile:Kestrune.exe:2.4.0.7:900", 9, -1, false},
        {L"Folder:x:Other/1/Full\nFile:Other.exe:1:10", 9, 0, true},
        {L"Folder:x:Quorvane/13.2/Full/win64\nFile:Quorvane.exe:13.2.0.1:5000", 2, 0, true},
        {L"Folder:x:Kestrune/2.4\nFile:Kestrune.exe:2.4.0.7:900", 0, 900, true},
        // A size that is not plain digits up to the largest int64_t, or a sum beyond it, makes the
        // section malformed: no files, nothing to download.
        {L"Folder:x:Kestrune/2.4\nFile:Kestrune.exe:2.4.0.7:-1", 9, -1, false},
        {L"Folder:x:Kestrune/2.4\nFile:Kestrune.exe:2.4.0.7:18446744073709551615", 9, -1, false},
        {L"Folder:x:Kestrune/2.4\nFile:Kestrune.exe:2.4.0.7:9223372036854775808", 9, -1, false},
        {L"Folder:x:Kestrune/2.4\nFile:Kestrune.exe:2.4.0.7:800x", 9, -1, false},
        {L"Folder:x:Kestrune/2.4\nFile:Kestrune.exe:2.4.0.7:abc", 9, -1, false},
        {L"Folder:x:Kestrune/2.4\nFile:Kestrune.exe:2.4.0.7:+5", 9, -1, false},
        {L"Folder:x:Kestrune/2.4\nFile:Kestrune.exe:2.4.0.7:", 9, -1, false},
        {L"Folder:x:Ostrolux/3.2/Setup\nFile:OstroluxSetup.exe:3.2.0.1:5555555555555555555\n"
         L"File:OstroluxSetup.exe:3.2.0.2:5555555555555555555",
         9, -1, false},
        {L"Folder:x:Other/1/Full\nFile:Other.exe:1:99999999999999999999", 9, -1, false},
    };
    const auto products = VProductsFixture::MakeProducts();
    for (const VCase& c : cases)
    {
        // The item is read against the fixture's product list, which lives until the end of the
        // loop.
        const VUpdateInfo item(c.Section, products.get());
        EXPECT_EQ(item.Type, c.Type) << WideToUtf8(c.Section);
        EXPECT_EQ(item.TotalSize, c.TotalSize) << WideToUtf8(c.Section);
        EXPECT_EQ(item.IsValid(), c.Valid) << WideToUtf8(c.Section);
    }
}

TEST(ManifestFiles, HelpFilesAndReleaseNotesByName)
{
    const auto file = [](const wchar_t* name)
    {
        VUpdateFile f;
        f.FileName = name;
        return f;
    };
    // A name ending in chm in any case is a help file, even "chm" alone. A shorter name, another
    // ending, or chm followed by more text is not.
    for (const wchar_t* name : {L"Quorvane.chm", L"x.CHM", L"chm"})
        EXPECT_TRUE(IsHelpFile(file(name))) << WideToUtf8(name);
    for (const wchar_t* name : {L"", L"hm", L"Quorvane.chw", L"a.chm.zip"})
        EXPECT_FALSE(IsHelpFile(file(name))) << WideToUtf8(name);
    EXPECT_TRUE(IsReleaseNotes(file(L"ReleaseNotes.TXT")));
    // Release notes are matched on the whole name, ignoring case, so a folder in front of the name
    // prevents a match.
    EXPECT_FALSE(IsReleaseNotes(file(L"sub/releasenotes.txt")));
}

} // namespace

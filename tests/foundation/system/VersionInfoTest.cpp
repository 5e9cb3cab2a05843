/*
 * Tests VVersionInfo, the version-number helpers and resource loading. VVersionInfo reads a
 * version block from the running program, whose block and resources come from the test build, or
 * from a given file. VersionFileTest writes small ELF files whose block is assembled with
 * Platform::BuildVersionBlock, so tests control the string tables, the translation list and the
 * fixed information. A translation chosen by the user's locale language decides which string table
 * the named getters read. Free functions parse version texts and pack them into 64-bit numbers,
 * and VVersionNumber adds a fifth part from an RCDATA resource, throwing ResourceNotFoundError
 * when that resource is absent or too short.
 */
#include "foundation/system/VersionInfo.h"

#include "platform/VersionBlock.h"
#include "tests/support/ElfFixture.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

// This program's version block is set in tests/CMakeLists.txt: file version 2.1.7.1234.
TEST(VersionInfoTest, TheRunningProgramReadsItsOwnBlock)
{
    // Default construction reads the running program's own block.
    const VVersionInfo info;
    ASSERT_TRUE(info.IsValid());
    EXPECT_EQ(info.GetProductName(), L"Ostrolux");
    EXPECT_EQ(info.GetCompanyName(), L"Quorvane Software");
    EXPECT_EQ(info.GetFileDescription(), L"Version resources test");
    EXPECT_EQ(info.GetLegalCopyright(), L"\u00a9 Quorvane Software");
    EXPECT_EQ(info.GetInternalName(), L"foundation_VersionInfoTest");
    EXPECT_EQ(info.GetProductVersion(), L"2.1.0.0");
    EXPECT_EQ(info.GetLegalTrademarks(), L"Quorvane(R) is a trademark");
    // The chosen table's key: language id, then code page, as eight hexadecimal digits.
    EXPECT_EQ(info.StringTablePrefix, L"\\StringFileInfo\\040904b0\\");

    EXPECT_EQ(info.GetFileVersionText(), L"2.1.7.1234");
    // The argument limits how many parts are printed.
    EXPECT_EQ(info.GetFileVersionText(2), L"2.1");
    EXPECT_EQ(info.GetShortVersionText(), L"2.1.7");
    EXPECT_EQ(info.GetMajorMinorText(), L"2.1");
    EXPECT_EQ(info.GetMajorMinorReleaseText(), L"2.1.7");
    // Gives the third part, 7, not the fourth, 1234.
    EXPECT_EQ(info.GetBuildNumber(), 7);
    // Each part takes 16 bits, highest first: 2, 1, 7 and 1234, which is 0x04D2.
    EXPECT_EQ(info.GetFileVersion64(), 0x00020001000704D2u);
    EXPECT_EQ(info.GetMajorVersion(), 2);
    EXPECT_EQ(info.GetMinorVersion(), 1);
    EXPECT_EQ(info.GetReleaseVersion(), 7);
    EXPECT_EQ(info.GetVersionPart(3), 1234);
    // Index 4 lies past the four parts and gives 0.
    EXPECT_EQ(info.GetVersionPart(4), 0);
    EXPECT_EQ(info.GetProductVersionMS(), 0x00020001u);

    // Each case asks whether 2.1.7.1234 is at least the given version. The first part that differs
    // decides, so 2.1.6.9999 gives true and 2.1.7.1235 gives false.
    struct
    {
        int A, B, C, D;
        bool AtLeast;
    } cases[] = {
        {2, 1, 7, 1234, true}, {2, 1, 7, 1235, false}, {2, 1, 6, 9999, true}, {2, 2, 0, 0, false},
        {1, 9, 9, 9999, true}, {3, 0, 0, 0, false},    {2, 1, 8, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(info.IsVersionAtLeast(c.A, c.B, c.C, c.D), c.AtLeast) << c.A << c.B << c.C << c.D;

    const std::wstring report = info.GetVersionReport();
    // rfind from position 0 can match only at the start, so this checks that the report begins
    // with these lines in this order.
    EXPECT_EQ(report.rfind(
                  L"InternalName:foundation_VersionInfoTest\nFileVersion:2.1.7.1234\n"
                  L"FileDescription:Version resources test\nBuildNumber:7\nCompanyName:Quorvane Software\n",
                  0),
              0u)
        << report;
    // The halves appear in lowercase hexadecimal without leading zeros.
    EXPECT_NE(report.find(L"\nFileVersionLS:0x704d2\nFileVersionMS:0x20001\n"), std::wstring::npos) << report;

    // The raw resource must equal the bytes kept in Data.
    const std::vector<char> resource = LoadVersionResource(nullptr);
    EXPECT_EQ(std::vector<uint8_t>(resource.begin(), resource.end()), info.Data);
    EXPECT_EQ(VVersionNumber(info).GetText(), L"2.1.7.1234");
}

TEST(VersionInfoTest, AFileWithoutABlockHasNoVersion)
{
    Ostrolux::Test::VTempFolder folder;
    // Both a file that is not a program and a path that does not exist give an object without a
    // block.
    for (const std::wstring& file :
         {folder.WriteFile("data.raw", "not a program\n"), folder.WidePathOf("missing")})
    {
        const VVersionInfo info(file);
        EXPECT_FALSE(info.HasBlock);
        EXPECT_FALSE(info.IsValid());
        EXPECT_EQ(info.GetProductName(), L"");
        EXPECT_EQ(info.GetStringValue(L"\\StringFileInfo\\040904b0\\ProductName"), L"");
        // With no block, the text getters show all-zero parts.
        EXPECT_EQ(info.GetFileVersionText(), L"0.0.0.0");
        EXPECT_EQ(info.GetShortVersionText(), L"0.0.0");
        EXPECT_EQ(info.GetMajorMinorText(), L"0.0");
        EXPECT_EQ(info.GetMajorMinorReleaseText(), L"0.0.0");
        EXPECT_EQ(info.GetBuildNumber(), 0);
        EXPECT_EQ(info.GetFileFlags(), 0u);
        EXPECT_EQ(info.GetFileTypeText(), L"");
        EXPECT_EQ(info.GetVersionReport(), L"no version resource found\n");
        EXPECT_FALSE(VVersionNumber(file).IsSet());
    }
}

// A program file with a block made for the test.
class VersionFileTest : public ::testing::Test
{
protected:
    // Each call writes a new numbered file, program1, program2 and so on, so one test's files
    // never overwrite each other.
    std::wstring WriteProgram(const Platform::VVersionBlockContent& content)
    {
        const auto image =
            Ostrolux::Test::MakeElfFile({{".vs_version_info", Platform::BuildVersionBlock(content)}});
        return Folder.WriteFile("program" + std::to_string(++Count), image.Bytes);
    }

    // A string table holding only ProductName, for the given language and code page.
    static Platform::VVersionStringTable Table(uint16_t language, uint16_t codePage,
                                               const char16_t* productName)
    {
        return {language, codePage, {{u"ProductName", productName}}};
    }

    Ostrolux::Test::VTempFolder Folder;
    int Count = 0;
};

TEST_F(VersionFileTest, TheStringTableFollowsTheUsersLanguage)
{
    const uint16_t user = GetUserLanguageId();
    // Picks a language certain to differ from the user's, whichever that is.
    const uint16_t other = user == 0x0407 ? 0x040C : 0x0407;
    Platform::VVersionBlockContent content;
    // The user's table is listed second, so finding it shows that the choice follows the language,
    // not the order.
    content.StringTables = {Table(other, 0x04E4, u"Other"), Table(user, 0x04B0, u"Users")};
    content.Translations = {{other, 0x04E4}, {user, 0x04B0}};
    VVersionInfo info(WriteProgram(content));
    EXPECT_EQ(info.GetProductName(), L"Users");
    EXPECT_EQ(info.TranslationCount, 2);
    uint16_t codePage = 0;
    // Takes the language id split into bytes, low byte first, and returns the listed code page
    // through codePage.
    EXPECT_TRUE(
        info.FindTranslation(static_cast<uint8_t>(other & 0xFF), static_cast<uint8_t>(other >> 8), codePage));
    EXPECT_EQ(codePage, 0x04E4);
    EXPECT_FALSE(info.FindTranslation(0x11, 0x04, codePage));
    // Takes the bytes the other way round, high byte first, and switches the table the getters
    // read.
    info.SetTranslation(static_cast<uint8_t>(other >> 8), static_cast<uint8_t>(other & 0xFF), 0x04E4);
    EXPECT_EQ(info.GetProductName(), L"Other");

    // None of the user's language: the neutral one.
    content.StringTables = {Table(0x0411, 0x04B0, u"Japanese"), Table(0x0000, 0x04B0, u"Neutral")};
    // With no entry in the user's language, the neutral id 0x0000 is chosen over the first entry.
    content.Translations = {{0x0411, 0x04B0}, {0x0000, 0x04B0}};
    EXPECT_EQ(VVersionInfo(WriteProgram(content)).GetProductName(), L"Neutral");
    EXPECT_EQ(VVersionInfo(WriteProgram(content)).StringTablePrefix, L"\\StringFileInfo\\000004b0\\");

    // No translation list: no string table is chosen.
    content.Translations.clear();
    // Without a translation list the block is still valid, but no prefix is built; a full path
    // still reaches a table.
    const VVersionInfo withoutList(WriteProgram(content));
    EXPECT_TRUE(withoutList.IsValid());
    EXPECT_EQ(withoutList.StringTablePrefix, L"");
    EXPECT_EQ(withoutList.GetProductName(), L"");
    EXPECT_EQ(withoutList.GetStringValue(L"\\StringFileInfo\\041104b0\\ProductName"), L"Japanese");
}

TEST(VersionInfoTest, ChoosingATranslation)
{
    using List = std::vector<std::pair<uint16_t, uint16_t>>;
    // Chosen is an index into the list. An entry with the user's id is chosen, the first of
    // several. Without one, 0x0000 is preferred over 0x0100, which is preferred over 0x0200. When
    // none of these is present, or the list is empty, the result is 0.
    struct
    {
        List Translations;
        uint16_t User;
        size_t Chosen;
    } cases[] = {
        {{{0x0409, 0x04E4}}, 0x0407, 0},
        {{{0x0409, 0x04E4}, {0x0407, 0x04B0}}, 0x0407, 1},
        {{{0x0409, 0x04E4}, {0x0407, 0x04B0}, {0x0407, 0x04E4}}, 0x0407, 1},
        {{{0x0411, 1}, {0x0200, 2}, {0x0100, 3}, {0x0000, 4}}, 0x0407, 3},
        {{{0x0411, 1}, {0x0200, 2}, {0x0100, 3}}, 0x0407, 2},
        {{{0x0411, 1}, {0x0200, 2}}, 0x0407, 1},
        {{{0x0411, 1}, {0x040C, 2}}, 0x0407, 0},
        {{}, 0x0407, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseTranslation(c.Translations, c.User), c.Chosen) << c.Translations.size();

    // LC_ALL is saved and restored afterwards so that the locale change does not leak into other
    // tests.
    const char* saved = std::getenv("LC_ALL");
    // Copied at once, because a later setenv may invalidate the pointer getenv returned.
    const std::string previous = saved ? saved : "";
    struct
    {
        const char* Locale;
        uint16_t Id;
    } locales[] = {{"de_DE.UTF-8", 0x0407}, {"en_US.UTF-8", 0x0409}, {"de_AT", 0x0C07},
                   {"sv_FI.UTF-8", 0x041D}, {"C", 0x0409},           {"POSIX", 0x0409},
                   {"xx_YY", 0x0409}};
    // The region refines the id, so de_AT differs from de_DE, while C, POSIX and an unknown locale
    // all give 0x0409.
    for (const auto& l : locales)
    {
        setenv("LC_ALL", l.Locale, 1);
        EXPECT_EQ(GetUserLanguageId(), l.Id) << l.Locale;
    }
    if (saved)
        setenv("LC_ALL", previous.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST_F(VersionFileTest, FixedInformationTexts)
{
    // Flags print as names, each followed by a space and in alphabetical rather than bit order, or
    // as eight hex digits when no known bit is set. The OS value prints both halves split by a
    // slash, though 0x00020000 prints only its high half and 0x00050005 prints nothing. Subtypes
    // are named by type: font names for type 4, the type name plus hex for type 5, driver names
    // otherwise, and an empty text when the subtype is unknown.
    struct
    {
        uint32_t Flags, Os, Type, Subtype;
        const wchar_t *FlagsText, *OsText, *TypeText, *SubtypeText;
    } cases[] = {
        {0x00, 0x00040004, 1, 0, L"00000000", L"VOS_NT/VOS_WINDOWS32", L"VFT_APP", L"VFT2_UNKNOWN"},
        {0x3F, 0x00010001, 2, 9,
         L"VS_FF_DEBUG VS_FF_INFOINFERRED VS_FF_PATCHED VS_FF_PRERELEASE VS_FF_PRIVATEBUILD "
         L"VS_FF_SPECIALBUILD ",
         L"VOS_DOS/VOS_WINDOWS16", L"VFT_DLL", L"VFT2_DRV_SOUND"},
        {0x40, 0x00000003, 4, 3, L"00000040", L"VOS_UNKNOWN/VOS_PM32", L"VFT_FONT", L"VFT2_FONT_TRUETYPE"},
        {0x0A, 0x00050005, 5, 0x1234, L"VS_FF_PRERELEASE VS_FF_PRIVATEBUILD ", L"", L"VFT_VXD",
         L"VFT_VXD 00001234"},
        {0x00, 0x00030002, 7, 10, L"00000000", L"VOS_OS232/VOS_PM16", L"VFT_STATIC_LIB", L""},
        {0x00, 0x00020000, 6, 4, L"00000000", L"VOS_OS216", L"", L"VFT2_DRV_DISPLAY"},
    };
    for (const auto& c : cases)
    {
        Platform::VVersionBlockContent content;
        content.FixedInfo.dwFileFlags = c.Flags;
        content.FixedInfo.dwFileOS = c.Os;
        content.FixedInfo.dwFileType = c.Type;
        content.FixedInfo.dwFileSubtype = c.Subtype;
        const VVersionInfo info(WriteProgram(content));
        EXPECT_EQ(info.GetFileFlagsText(), c.FlagsText);
        EXPECT_EQ(info.GetFileOSText(), c.OsText);
        EXPECT_EQ(info.GetFileTypeText(), c.TypeText);
        EXPECT_EQ(info.GetFileSubtypeText(), c.SubtypeText);
    }
    // A block whose fixed information is not a VS_FIXEDFILEINFO is not valid.
    Platform::VVersionBlockContent content;
    // A wrong signature leaves HasBlock true but makes the object invalid, and the string getters
    // then return empty text although a table exists.
    content.FixedInfo.dwSignature = 0x12345678;
    content.StringTables = {Table(0x0409, 0x04B0, u"Name")};
    content.Translations = {{0x0409, 0x04B0}};
    const VVersionInfo info(WriteProgram(content));
    EXPECT_TRUE(info.HasBlock);
    EXPECT_FALSE(info.IsValid());
    EXPECT_EQ(info.GetProductName(), L"");
}

TEST(VersionInfoTest, ParsingVersionTexts)
{
    // Read counts the parts parsed. Parsing stops at the first part that is not a number and names
    // it by ordinal. Empty parts between dots are skipped and anything after four parts is
    // ignored. An empty text sets no error, and a text of only dots reports that nothing was
    // found. Leading spaces and a sign are accepted, -1 wraps to 0xFFFFFFFF, and overflow clamps
    // to 0x7FFFFFFF.
    struct
    {
        const wchar_t* Text;
        int Read;
        uint32_t Parts[4];
        const wchar_t* Error;
    } cases[] = {
        {L"1.2.3.4", 4, {1, 2, 3, 4}, L"untouched"},
        {L"1.2.x", 2, {1, 2, 0, 0}, L"bad version:non-numeric 3rd part:x"},
        {L"a", 0, {0, 0, 0, 0}, L"bad version:non-numeric 1st part:a"},
        {L"1.b", 1, {1, 0, 0, 0}, L"bad version:non-numeric 2nd part:b"},
        {L"1.2.3. ", 3, {1, 2, 3, 0}, L"bad version:non-numeric 4th part: "},
        {L"", 0, {0, 0, 0, 0}, L"untouched"},
        {L"...", 0, {0, 0, 0, 0}, L"bad version:nothing found"},
        {L"1..2", 2, {1, 2, 0, 0}, L"untouched"},
        {L".1.2.", 2, {1, 2, 0, 0}, L"untouched"},
        {L"1.2.3.4.5", 4, {1, 2, 3, 4}, L"untouched"},
        {L"1.2.3.4.x", 4, {1, 2, 3, 4}, L"untouched"},
        {L" 7rc.+8.-1", 3, {7, 8, 0xFFFFFFFF, 0}, L"untouched"},
        {L"99999999999", 1, {0x7FFFFFFF, 0, 0, 0}, L"untouched"},
    };
    for (const auto& c : cases)
    {
        // Outputs start at 9, so the checks prove every part is written, with zero wherever
        // nothing was parsed.
        uint32_t a = 9, b = 9, cc = 9, d = 9;
        std::wstring error = L"untouched";
        EXPECT_EQ(ParseVersionParts(c.Text, a, b, cc, d, error), c.Read) << c.Text;
        EXPECT_EQ((std::vector<uint32_t>{a, b, cc, d}), std::vector<uint32_t>(c.Parts, c.Parts + 4))
            << c.Text;
        EXPECT_EQ(error, c.Error) << c.Text;
    }

    const uint64_t packed = (1ull << 48) + (2ull << 32) + (3ull << 16) + 4;
    EXPECT_EQ(ParseVersionNumber(L"1.2.3.4"), packed);
    EXPECT_EQ(VersionNumberToText(packed), L"1.2.3.4");
    // A single part fills the top 16 bits.
    EXPECT_EQ(ParseVersionNumber(L"5"), 5ull << 48);
    EXPECT_EQ(ParseVersionNumber(L"x"), 0u);
    EXPECT_EQ(MakeVersionNumber(1, 2, 3, 4), packed);
    EXPECT_EQ(MakeVersionNumber(1, 0, 65536, 0),
              MakeVersionNumber(1, 1, 0, 0)); // spills into the part before
    // 65537 is 0x10001: the low 16 bits give 1 and the carry adds 1 to the third part.
    EXPECT_EQ(VersionNumberToText(MakeVersionNumber(0, 0, 0, 65537)), L"0.0.1.1");
    EXPECT_EQ(VersionNumberToText(~0ull), L"65535.65535.65535.65535");
}

TEST(VersionInfoTest, VersionNumbersCompareTheirCommonParts)
{
    EXPECT_GT(VVersionNumber(1, 2, 10, 0), VVersionNumber(1, 2, 9, 9));
    // Here only one number has a fifth part, so it is not compared and the two are equal.
    EXPECT_EQ(VVersionNumber(1, 2, 3, 4, 5), VVersionNumber(1, 2, 3, 4));
    EXPECT_LT(VVersionNumber(1, 2, 3, 4, 5), VVersionNumber(1, 2, 3, 4, 6));
    // Parts are signed, so -1 sorts below 0.
    EXPECT_LT(VVersionNumber(-1, 0, 0, 0), VVersionNumber(0, 0, 0, 0));
    EXPECT_LE(VVersionNumber(1, 2, 3, 4), VVersionNumber(1, 2, 3, 4));
    EXPECT_GE(VVersionNumber(2, 0, 0, 0), VVersionNumber(1, 9, 9, 9));
    EXPECT_NE(VVersionNumber(2, 0, 0, 0), VVersionNumber(2, 0, 0, 1));
    EXPECT_EQ(VVersionNumber(), VVersionNumber(1, 2, 3, 4)); // nothing in common

    EXPECT_EQ(VVersionNumber(1, 2, 3, 4, 5).GetText(), L"1.2.3.4 (5)");
    EXPECT_EQ(VVersionNumber(1, 2, 3, 4, 5).GetFourPartText(), L"1.2.3.4");
    EXPECT_EQ(VVersionNumber(1, 2, 3, 4, 5).GetFifthPartText(), L"5");
    EXPECT_EQ(VVersionNumber(1, 2, 3, 4).GetText(), L"1.2.3.4");
    EXPECT_EQ(VVersionNumber(1, 2, 3, 4).GetFifthPartText(), L"");
    EXPECT_EQ(VVersionNumber().GetFourPartText(), L"");
    EXPECT_FALSE(VVersionNumber().IsSet());
    // A parse failure keeps the parts read so far and zeroes the rest; the fifth part comes from
    // the second argument.
    EXPECT_EQ(VVersionNumber(L"3.1.x", 12).GetText(), L"3.1.0.0 (12)");
    // A default VVersionInfo supplies the running program's four parts.
    EXPECT_EQ(VVersionNumber(VVersionInfo(), 9).GetText(), L"2.1.7.1234 (9)");
}

TEST_F(VersionFileTest, ResourcesOfTheRunningProgram)
{
    struct
    {
        std::function<void()> Load;
        const char* Message;
    } failures[] = {
        {[] { LoadRcDataResource(nullptr, Platform::MakeIntResource(31999)); },
         "Can't find requested resource"},
        {[] { LoadRcDataResource(nullptr, L"NoSuchName"); }, "Can't find requested resource"},
        {[] { LoadRcDataResource(reinterpret_cast<HMODULE>(1), Platform::MakeIntResource(31998)); },
         "Can't find requested resource"},
        {[] { LoadRcDataResource(nullptr, Platform::MakeIntResource(31997)); },
         "Requested resource was empty"},
        {[] { LoadVersionResource(reinterpret_cast<HMODULE>(1)); }, "Can't find version info resource"},
    };
    static const uint8_t data[] = {0x2A, 0x01, 0x00, 0x00, 0xFF};
    // Adds RCDATA entries for the running program: 31998 with five bytes, 31997 with none and Logo
    // by name. The same ids are not found through module handle 1.
    Platform::RegisterResource(Platform::RT_RCDATA, Platform::MakeIntResource(31998), data);
    Platform::RegisterResource(Platform::RT_RCDATA, Platform::MakeIntResource(31997), {});
    Platform::RegisterResource(Platform::RT_RCDATA, L"Logo", data);
    // Each loader must throw; reaching ADD_FAILURE means it returned instead.
    for (const auto& f : failures)
    {
        try
        {
            f.Load();
            ADD_FAILURE() << f.Message;
        }
        catch (const ResourceNotFoundError& e)
        {
            EXPECT_STREQ(e.what(), f.Message);
        }
    }
    uint32_t size = 0;
    // The sized overload returns a pointer to the registered bytes themselves and reports their
    // count.
    EXPECT_EQ(LoadRcDataResource(nullptr, Platform::MakeIntResource(31998), size), data);
    EXPECT_EQ(size, 5u);
    // Lookup by name ignores case, so Logo is found as LOGO.
    EXPECT_EQ(LoadRcDataResource(nullptr, L"LOGO"), std::vector<char>(data, data + 5));

    // The fifth version part: resource 324 of the running program, compiled into this test program from
    // the text "1234" (tests/CMakeLists.txt), whose four bytes are 0x34333231; another program has none.
    EXPECT_EQ(VVersionNumber(std::wstring()).GetText(), L"2.1.7.1234 (875770417)");
    // Registering this id replaces the built-in fifth part; its first four bytes, 2A 01 00 00,
    // read little-endian as 298.
    Platform::RegisterResource(Platform::RT_RCDATA,
                               Platform::MakeIntResource(VVersionNumber::FifthPartResourceId), data);
    EXPECT_EQ(VVersionNumber(std::wstring()).GetText(), L"2.1.7.1234 (298)");
    Platform::VVersionBlockContent content;
    const std::wstring other = WriteProgram(content);
    // The newly written program has no fifth-part resource, so construction from its path throws.
    EXPECT_THROW(VVersionNumber{other}, ResourceNotFoundError);
    // A three-byte registration takes the place of the five-byte one.
    Platform::RegisterResource(Platform::RT_RCDATA,
                               Platform::MakeIntResource(VVersionNumber::FifthPartResourceId),
                               std::span<const uint8_t>(data, 3));
    EXPECT_THROW((void)VVersionNumber(std::wstring()), ResourceNotFoundError); // fewer than four bytes
}

} // namespace
} // namespace Ostrolux

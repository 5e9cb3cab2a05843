/*
 * Builds Windows-style version information blocks, queries values from them by backslash paths,
 * and reads them back out of ELF files. SampleContent supplies fixed file version data, two string
 * tables and a translation list. BuildVersionBlock turns that content into bytes.
 * QueryVersionValue resolves a path to the offset, size and text flag of a value inside those
 * bytes, and TextAt decodes such a value as UTF-16. ReadVersionBlock pulls the block out of a
 * ".vs_version_info" section and answers nothing for damaged files, missing files, folders and
 * pipes.
 */
#include "platform/VersionBlock.h"

#include "tests/support/ElfFixture.h"
#include "tests/support/HangGuard.h"
#include "tests/support/TempFolder.h"

#include <cstring>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::MakeElfFile;
using Ostrolux::Test::PutNumber;
using Platform::QueryVersionValue;

// The two string tables are addressed in paths as eight hex digits, language first and code page
// second: 0x0409 and 0x04E4 give "040904e4". The translation list repeats the same pairs.
Platform::VVersionBlockContent SampleContent()
{
    Platform::VVersionBlockContent content;
    content.FixedInfo.dwFileVersionMS = 0x00020001;
    content.FixedInfo.dwFileVersionLS = 0x000704D2;
    Platform::VVersionStringTable english{
        0x0409, 0x04E4, {{u"ProductName", u"Ostrolux"}, {u"Comments", u""}}};
    // A non-ASCII character checks that values are stored as UTF-16.
    Platform::VVersionStringTable german{0x0407, 0x04B0, {{u"ProductName", u"Ostrolux DE \u00e4"}}};
    content.StringTables = {english, german};
    content.Translations = {{0x0409, 0x04E4}, {0x0407, 0x04B0}};
    return content;
}

// Reads value.Size bytes from value.Offset as little-endian UTF-16 pairs; a lone trailing byte is
// dropped. Because "Ostrolux" must compare equal, Size counts 16 bytes and no terminator.
std::u16string TextAt(std::string_view block, const Platform::VVersionValue& value)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < value.Size; i += 2)
        text += static_cast<char16_t>(static_cast<uint8_t>(block[value.Offset + i]) |
                                      (static_cast<uint8_t>(block[value.Offset + i + 1]) << 8));
    return text;
}

TEST(VersionBlockTest, BuiltBlockAnswersItsFixedInfoTranslationsAndStrings)
{
    const std::string block = Platform::BuildVersionBlock(SampleContent());
    // The block length is kept at a multiple of 4 bytes.
    ASSERT_EQ(block.size() % 4, 0u);
    // The first two bytes are the little-endian total length, and they must equal the built size.
    EXPECT_EQ(static_cast<uint8_t>(block[0]) | (static_cast<uint8_t>(block[1]) << 8), block.size());

    // The single-backslash path names the root, whose binary value is the 52-byte fixed
    // information.
    const auto fixed = QueryVersionValue(block, u"\\");
    ASSERT_TRUE(fixed);
    EXPECT_FALSE(fixed->IsText);
    ASSERT_EQ(fixed->Size, 52u);
    uint32_t signature, fileVersionLS;
    std::memcpy(&signature, block.data() + fixed->Offset, 4);
    // Offset 12 in the fixed information holds dwFileVersionLS, after the signature, the structure
    // version and dwFileVersionMS.
    std::memcpy(&fileVersionLS, block.data() + fixed->Offset + 12, 4);
    EXPECT_EQ(signature, Platform::VS_FFI_SIGNATURE);
    EXPECT_EQ(fileVersionLS, 0x000704D2u);

    const auto translations = QueryVersionValue(block, u"\\VarFileInfo\\Translation");
    ASSERT_TRUE(translations);
    // Each translation is two little-endian 16-bit values, language then code page, giving 8 bytes
    // for the two pairs.
    EXPECT_EQ(block.substr(translations->Offset, translations->Size),
              std::string("\x09\x04\xE4\x04\x07\x04\xB0\x04", 8));

    // Text is nullopt where the path must find no value at all.
    struct
    {
        std::u16string Path;
        std::optional<std::u16string> Text;
    } cases[] = {
        {u"\\StringFileInfo\\040904e4\\ProductName", u"Ostrolux"},
        {u"\\stringfileinfo\\040904E4\\PRODUCTNAME", u"Ostrolux"}, // names ignore case
        {u"\\StringFileInfo\\040704b0\\ProductName", u"Ostrolux DE \u00e4"},
        {u"\\StringFileInfo\\040904e4\\Comments", u""},
        {u"\\StringFileInfo\\040904e4\\CompanyName", std::nullopt},
        {u"\\StringFileInfo\\040904e5\\ProductName", std::nullopt},
        {u"\\StringFileInfo", std::nullopt}, // a node without a value
        {u"ProductName", std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto value = QueryVersionValue(block, c.Path);
        ASSERT_EQ(value.has_value(), c.Text.has_value()) << std::string(c.Path.begin(), c.Path.end());
        if (value)
        {
            EXPECT_TRUE(value->IsText);
            EXPECT_EQ(TextAt(block, *value), *c.Text);
        }
    }
}

// 40000 UTF-16 characters take 80000 bytes, more than the 16-bit length field read at the start of
// a block can hold. Building must throw rather than write a wrapped length.
TEST(VersionBlockTest, ABlockBeyondItsLengthFieldIsRefused)
{
    Platform::VVersionBlockContent content;
    content.StringTables.push_back({0x0409, 0x04B0, {{u"Comments", std::u16string(40000, u'x')}}});
    EXPECT_THROW(Platform::BuildVersionBlock(content), std::length_error);
}

// Every single-byte change and every truncation of a block is answered within the block's bounds
// (the sanitizers catch any read outside it).
TEST(VersionBlockTest, DamagedBlocksNeverReadOutsideTheirBytes)
{
    const std::string good = Platform::BuildVersionBlock(SampleContent());
    const std::u16string paths[] = {u"\\", u"\\VarFileInfo\\Translation",
                                    u"\\StringFileInfo\\040904e4\\ProductName",
                                    u"\\StringFileInfo\\040704b0\\ProductName"};
    auto check = [&](const std::string& bytes)
    {
        // A copy of exactly the damaged length, so that reading past it is caught.
        const std::unique_ptr<char[]> exact(new char[bytes.size()]);
        std::memcpy(exact.get(), bytes.data(), bytes.size());
        const std::string_view block(exact.get(), bytes.size());
        for (const auto& path : paths)
        {
            if (const auto value = QueryVersionValue(block, path))
            {
                // Any value found in damaged bytes must still lie wholly inside them.
                EXPECT_LE(value->Offset + value->Size, block.size());
            }
        }
    };
    // Every truncation from 0 bytes up to one byte short of the whole block.
    for (size_t length = 0; length < good.size(); ++length)
        check(good.substr(0, length));
    for (size_t i = 0; i < good.size(); ++i)
    {
        // Three replacement bytes at every position, giving three damaged copies per byte of the
        // block.
        for (char damage : {'\0', '\xFF', '\x07'})
        {
            std::string bytes = good;
            bytes[i] = damage;
            check(bytes);
        }
    }
}

TEST(VersionBlockTest, ReadsTheBlockFromThe64And32BitElfSection)
{
    Ostrolux::Test::VTempFolder folder;
    const std::string block = Platform::BuildVersionBlock(SampleContent());
    for (bool is64 : {true, false})
    {
        // The section may be longer than the block (padding): the block's own length counts.
        const auto image = MakeElfFile(
            {{".text", std::string(100, '\x90')}, {".vs_version_info", block + std::string(12, '\0')}}, is64);
        // Both the 64-bit and the 32-bit images are written to the same file name, each replacing
        // the last.
        folder.WriteFile("program", image.Bytes);
        const auto read = Platform::ReadVersionBlock(folder.PathOf("program"));
        ASSERT_TRUE(read) << is64;
        // The 12 padding bytes are not returned, because the length field inside the block limits
        // what is read.
        EXPECT_EQ(*read, block);
    }
}

TEST(VersionBlockTest, TheRunningProgramCarriesItsBlock)
{
    // /proc/self/exe is the running test binary, whose block must carry table 040904b0.
    const auto block = Platform::ReadVersionBlock("/proc/self/exe");
    ASSERT_TRUE(block);
    const auto name = QueryVersionValue(*block, u"\\StringFileInfo\\040904b0\\ProductName");
    ASSERT_TRUE(name);
    EXPECT_EQ(TextAt(*block, *name), u"Ostrolux");
}

TEST(VersionBlockTest, FilesWithoutAWellFormedBlockHaveNone)
{
    Ostrolux::Test::VTempFolder folder;
    const std::string block = Platform::BuildVersionBlock(SampleContent());
    const auto image = MakeElfFile({{".data", "abc"}, {".vs_version_info", block}});
    // The offsets of the section headers and their entry size come from the image, so the damage
    // below can patch fields inside the .vs_version_info header.
    const size_t headers = image.SectionHeadersOffset;
    const size_t entry = image.SectionHeaderSize;
    const size_t version = headers + 2 * entry; // the section header of .vs_version_info

    struct
    {
        const char* Name;
        std::function<void(std::string&)> Damage;
    } cases[] = {
        {"no such section",
         [](std::string& b) {
             // Replaces the image with one that has only .data.
             b = MakeElfFile({{".data", "abc"}}).Bytes;
         }},
        {"a text file", [](std::string& b) { b = "ProductName=Ostrolux\n"; }},
        {"an empty file", [](std::string& b) { b.clear(); }},
        {"truncated header", [](std::string& b) { b.resize(40); }},
        {"truncated section headers", [&](std::string& b) { b.resize(headers + entry + 10); }},
        {"truncated before the section headers", [&](std::string& b) { b.resize(headers - 40); }},
        {"big-endian", [](std::string& b) { b[5] = 2; }},
        {"unknown class", [](std::string& b) { b[4] = 3; }},
        {"headers beyond the file", [](std::string& b) { PutNumber(b, 0x28, 1ull << 40, 8); }},
        {"headers offset overflows", [](std::string& b) { PutNumber(b, 0x28, ~0ull - 10, 8); }},
        {"too many sections", [](std::string& b) { PutNumber(b, 0x3C, 0xFFFE, 2); }},
        {"entries too small", [](std::string& b) { PutNumber(b, 0x3A, 8, 2); }},
        {"names index beyond the table", [](std::string& b) { PutNumber(b, 0x3E, 200, 2); }},
        {"escaped names index without section 0", [](std::string& b) { PutNumber(b, 0x3E, 0xFFFF, 2); }},
        {"escaped count without section 0", [](std::string& b) { PutNumber(b, 0x3C, 0, 2); }},
        {"section data beyond the file", [&](std::string& b) { PutNumber(b, version + 24, 1ull << 33, 8); }},
        {"section size beyond the file", [&](std::string& b) { PutNumber(b, version + 32, 1ull << 33, 8); }},
        {"section size overflows", [&](std::string& b) { PutNumber(b, version + 32, ~0ull, 8); }},
        {"section name beyond the names", [&](std::string& b) { PutNumber(b, version, 1u << 30, 4); }},
        {"section without data", [&](std::string& b) { PutNumber(b, version + 4, 8 /* NOBITS */, 4); }},
        {"block length beyond the section",
         [](std::string& b) { PutNumber(b, b.find(std::string("V\0S\0_\0", 6)) - 6, 0xFFFF, 2); }},
        {"damaged block root", [](std::string& b) { b[b.find(std::string("V\0S\0_\0", 6))] = 'W'; }},
    };
    for (const auto& c : cases)
    {
        std::string bytes = image.Bytes;
        c.Damage(bytes);
        folder.WriteFile("program", bytes);
        EXPECT_FALSE(Platform::ReadVersionBlock(folder.PathOf("program"))) << c.Name;
    }
    // A missing path and a folder must both give no block.
    EXPECT_FALSE(Platform::ReadVersionBlock(folder.PathOf("missing")));
    EXPECT_FALSE(Platform::ReadVersionBlock(folder.Path())); // a folder
    ASSERT_EQ(mkfifo(folder.PathOf("pipe").c_str(), 0600), 0);
    // The guard is created before the pipe is read, so it covers that read.
    const Ostrolux::Test::VHangGuard guard;
    EXPECT_FALSE(Platform::ReadVersionBlock(folder.PathOf("pipe"))); // a plain open would wait for a writer
}

} // namespace
} // namespace Ostrolux

// Reading compiled help files: objects by path inside the file, the default topic, and files that
// are damaged or crafted, which must not open (and must neither crash nor hang libchm).
#include "toolkit/help/ChmFile.h"

#include "tests/support/ByteWriter.h"
#include "tests/support/ChmFixture.h"
#include "tests/support/TempFolder.h"

#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

using Test::ChmBlockCountOffset;
using Test::ChmBlockLength;
using Test::ChmBlockLengthOffset;
using Test::ChmDirectoryOffset;
using Test::ChmFirstPageOffset;
using Test::ChmIndexChildOffset;
using Test::ChmIndexRootOffset;
using Test::ChmIntroductionTopic;
using Test::ChmLogoImage;
using Test::ChmLongTopic;
using Test::MakeChmFile;
using Test::MakeHelpTopicsFixture;
using Test::VByteWriter;
using Test::VChmFixture;
using Test::VTempFolder;

// Looks up an object by exact name in the fixture's list of files and returns the bytes of the
// first match. A name not in the list gives an empty string, so callers compare against this only
// for names the fixture holds.
std::string ObjectOf(const VChmFixture& fixture, const std::string& path)
{
    for (const auto& [name, bytes] : fixture.Files)
    {
        if (name == path)
            return bytes;
    }
    return {};
}

// The objects that describe a compressed section, stored in section 0 with these values.
struct VCompression
{
    // The defaults form a section that opens, as the last check of DamagedOrCraftedFilesDoNotOpen
    // shows; each crafted case changes only one or two of them. The case names treat version 1
    // values as byte counts: Window 1 is "a window of 1 byte" and ResetInterval 0x9000 is checked
    // against half of Window 0x10000.
    uint32_t ControlVersion = 2;
    uint32_t ResetInterval = 2; // in units of 0x8000 bytes for version 2
    uint32_t Window = 2;
    uint32_t WindowsPerReset = 1;
    // Written as a 64-bit value, so the 0xFFFFFFFF case is a plain large length rather than an
    // overflow of the field.
    uint64_t FrameLength = 0x8000;
    uint32_t TableVersion = 2;
};

// Adds the reset table, an empty content object and the control data to the help topics fixture.
// MakeChmFile then writes them into the file with the other objects.
VChmFixture WithCompressedSection(const VCompression& c)
{
    VChmFixture fixture = MakeHelpTopicsFixture();
    VByteWriter table;
    // The table version is the first value written and the frame length the seventh. The other
    // values stay fixed for every case.
    table.U32(c.TableVersion).U32(1).U32(8).U32(0x28).U64(0).U64(0).U64(c.FrameLength).U64(0);
    VByteWriter control;
    // After the "LZXC" signature come the version, reset interval, window and windows per reset,
    // in that order.
    control.U32(6)
        .Bytes("LZXC")
        .U32(c.ControlVersion)
        .U32(c.ResetInterval)
        .U32(c.Window)
        .U32(c.WindowsPerReset)
        .U32(0);
    fixture.Files.emplace_back("::DataSpace/Storage/MSCompressed/Transform/"
                               "{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable",
                               table.Str());
    // The section holds no compressed bytes, so whether the file opens rests only on the reset
    // table and control data.
    fixture.Files.emplace_back("::DataSpace/Storage/MSCompressed/Content", "");
    fixture.Files.emplace_back("::DataSpace/Storage/MSCompressed/ControlData", control.Str());
    return fixture;
}

} // namespace

TEST(ChmFile, ReadsObjectsByPathInsideTheFileOnly)
{
    const VTempFolder folder;
    // Both directory layouts must give the same objects: a single listing page, and listing pages
    // found through an index page.
    for (const bool withIndexPage : {false, true})
    {
        SCOPED_TRACE(withIndexPage ? "below an index page" : "one listing page");
        VChmFixture fixture = MakeHelpTopicsFixture();
        fixture.WithIndexPage = withIndexPage;
        const std::unique_ptr<VChmFile> file =
            VChmFile::Open(folder.WriteFile("Ostrolux.chm", MakeChmFile(fixture)));
        ASSERT_NE(file, nullptr);

        EXPECT_EQ(file->ReadObject(ChmIntroductionTopic), ObjectOf(fixture, ChmIntroductionTopic));
        EXPECT_EQ(file->ReadObject(ChmLogoImage), ObjectOf(fixture, ChmLogoImage));
        // Names match ignoring ASCII case, as in the help viewer.
        EXPECT_EQ(file->ReadObject("/ostrolux_window/INTRODUCTION.HTM"),
                  ObjectOf(fixture, ChmIntroductionTopic));
        EXPECT_EQ(file->GetDefaultTopic(), ChmIntroductionTopic);
        // Paths are matched as stored, not resolved. "..", "." and a missing leading '/' all find
        // nothing, and so does the empty name.
        for (const char* missing :
             {"/Ostrolux_Window/Missing.htm", "/../Ostrolux_Window/Introduction.htm",
              "/Ostrolux_Window/./Introduction.htm", "Ostrolux_Window/Introduction.htm", ""})
            EXPECT_FALSE(file->ReadObject(missing).has_value()) << missing;
    }
}

TEST(ChmFile, DefaultTopicComesFromTheSystemObject)
{
    const VTempFolder folder;
    struct Case
    {
        std::optional<std::string> stored;
        std::string expected;
    };
    // A missing or empty stored topic gives "". Otherwise a leading '/' is added when absent,
    // backslashes become '/', and an anchor after '#' is kept.
    const Case cases[] = {
        {std::nullopt, ""},
        {"", ""},
        {"Ostrolux_Window/Introduction.htm", "/Ostrolux_Window/Introduction.htm"},
        {"/Start.htm", "/Start.htm"},
        {"Ostrolux_Window\\Introduction.htm#top", "/Ostrolux_Window/Introduction.htm#top"},
    };
    for (const Case& c : cases)
    {
        VChmFixture fixture = MakeHelpTopicsFixture();
        fixture.DefaultTopic = c.stored;
        const std::unique_ptr<VChmFile> file =
            VChmFile::Open(folder.WriteFile("Help.chm", MakeChmFile(fixture)));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetDefaultTopic(), c.expected) << c.stored.value_or("(none)");
    }
}

TEST(ChmFile, DamagedOrCraftedFilesDoNotOpen)
{
    const VTempFolder folder;
    VChmFixture indexed = MakeHelpTopicsFixture();
    indexed.WithIndexPage = true;
    const std::string good = MakeChmFile(MakeHelpTopicsFixture());
    const std::string goodIndexed = MakeChmFile(indexed);
    // The first entry of the listing page is "/#SYSTEM"; its section number follows its name.
    const size_t firstSection = ChmFirstPageOffset + 0x14 + 1 + std::string("/#SYSTEM").size();

    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // Takes the bytes by value, so the good file passed in stays untouched and each case gets its
    // own changed copy.
    const auto changed = [](std::string bytes, const std::function<void(std::string&)>& change)
    {
        change(bytes);
        return bytes;
    };
    // Overwrites four bytes at the offset with the value in the byte order VByteWriter::Store
    // uses.
    const auto u32At = [&](const std::string& base, size_t offset, uint32_t value)
    { return changed(base, [&](std::string& b) { VByteWriter::Store(b, offset, value); }); };
    const auto byteAt = [&](const std::string& base, size_t offset, char value)
    { return changed(base, [&](std::string& b) { b[offset] = value; }); };

    // Each case starts from a file that opens (checked after the loop) and changes one thing: a
    // cut, a signature, a count, a page link or a compression setting.
    const Case cases[] = {
        {"empty", ""},
        {"cut in the file header", good.substr(0, 0x40)},
        {"cut in the directory header", good.substr(0, ChmDirectoryOffset + 0x20)},
        {"cut in the listing page", good.substr(0, ChmFirstPageOffset + 0x800)},
        {"no file signature", byteAt(good, 0, 'X')},
        {"unknown file version", u32At(good, 4, 4)},
        {"no directory signature", byteAt(good, ChmDirectoryOffset, 'X')},
        {"page length 0", u32At(good, ChmBlockLengthOffset, 0)},
        {"page length 4 GiB", u32At(good, ChmBlockLengthOffset, 0xFFFFFFFF)},
        {"more pages than the file holds", u32At(good, ChmBlockCountOffset, 0x7FFFFFFF)},
        {"root page beyond the pages", u32At(good, ChmIndexRootOffset, 7)},
        {"unknown page signature", byteAt(good, ChmFirstPageOffset, 'X')},
        {"free space larger than the page", u32At(good, ChmFirstPageOffset + 4, 0x2000)},
        {"entry cut by the free space", u32At(good, ChmFirstPageOffset + 4, ChmBlockLength - 0x14 - 3)},
        {"entry in an unknown section", byteAt(good, firstSection, 2)},
        {"index page leading to itself", byteAt(goodIndexed, ChmIndexChildOffset(indexed), 1)},
        {"index page leading beyond the pages", byteAt(goodIndexed, ChmIndexChildOffset(indexed), 9)},
        {"window of 1 byte",
         MakeChmFile(WithCompressedSection({.ControlVersion = 1, .ResetInterval = 1, .Window = 1}))},
        {"window that overflows", MakeChmFile(WithCompressedSection({.Window = 0x20000}))},
        {"reset interval not a multiple of half the window",
         MakeChmFile(
             WithCompressedSection({.ControlVersion = 1, .ResetInterval = 0x9000, .Window = 0x10000}))},
        {"no windows per reset", MakeChmFile(WithCompressedSection({.WindowsPerReset = 0}))},
        {"frame length not 32 KiB", MakeChmFile(WithCompressedSection({.FrameLength = 0xFFFFFFFF}))},
        {"unknown reset table version", MakeChmFile(WithCompressedSection({.TableVersion = 7}))},
    };
    // Every case reuses the name Bad.chm. Each WriteFile replaces the previous contents before
    // Open reads them.
    for (const Case& c : cases)
        EXPECT_EQ(VChmFile::Open(folder.WriteFile("Bad.chm", c.bytes)), nullptr) << c.name;

    // The same files undamaged open.
    EXPECT_NE(VChmFile::Open(folder.WriteFile("Good.chm", good)), nullptr);
    EXPECT_NE(VChmFile::Open(folder.WriteFile("Good.chm", goodIndexed)), nullptr);
    // The default VCompression values, so the crafted compression cases fail only through the
    // values they change.
    EXPECT_NE(VChmFile::Open(folder.WriteFile("Good.chm", MakeChmFile(WithCompressedSection({})))), nullptr);
}

TEST(ChmFile, ObjectsBeyondTheEndOfACutFileAreNotRead)
{
    const VTempFolder folder;
    const VChmFixture fixture = MakeHelpTopicsFixture();
    std::string bytes = MakeChmFile(fixture);
    // The objects lie in the order of their names; the long topic is the last.
    bytes.resize(bytes.size() - 10);
    // Cutting only the tail leaves the headers and directory whole, so the file still opens. Only
    // reads that reach past the end fail.
    const std::unique_ptr<VChmFile> file = VChmFile::Open(folder.WriteFile("Cut.chm", bytes));
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->ReadObject(ChmLongTopic).has_value());
    EXPECT_EQ(file->ReadObject(ChmIntroductionTopic), ObjectOf(fixture, ChmIntroductionTopic));
}

TEST(ChmFile, OnlyRegularFilesOpen)
{
    const VTempFolder folder;
    // A named pipe, a folder and a name that was never created all carry a .chm name. Open must
    // refuse each of them.
    ASSERT_EQ(::mkfifo(folder.PathOf("Pipe.chm").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(folder.PathOf("Folder.chm").c_str(), 0700), 0);
    for (const char* name : {"Pipe.chm", "Folder.chm", "Missing.chm"})
        EXPECT_EQ(VChmFile::Open(folder.WidePathOf(name)), nullptr) << name;
}

} // namespace Ostrolux

/*
 * Tests the reader registry: the table of names and extensions per type code, how a registry built
 * from a list of prototypes picks a reader for a file, and the order of the standard registry's
 * readers. Prototypes are tried in list order, and the file goes back to offset 0 before each
 * content test. Descriptor leaks are found by counting the entries of /proc/self/fd before and
 * after failed reader creation.
 */
#include "readers/ReaderRegistry.h"

#include "foundation/text/Encoding.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestReaders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::VTestFileBuilder;
using Ostrolux::Test::VTestReaderKind;

// The number of descriptors the process has open.
int OpenDescriptorCount()
{
    int count = 0;
    // The count includes the directory's own entries and the descriptor opendir holds, but every
    // call adds the same extras, so before and after counts still compare. Where /proc is missing,
    // every call gives 0.
    if (DIR* dir = opendir("/proc/self/fd"))
    {
        while (readdir(dir) != nullptr)
            ++count;
        closedir(dir);
    }
    return count;
}

// A reader whose content test reads ahead and then throws.
class VThrowingTest : public Ostrolux::Test::VTestReader
{
public:
    VThrowingTest() : VTestReader(nullptr, {0x70000000, L"tst", "unused"}) {}
    bool IsSupportedFile(VBlockFile& file) const override
    {
        // Reading ahead first moves the file position before the throw.
        char bytes[4];
        file.Read(bytes, 4);
        throw std::runtime_error("bad header");
    }
};

TEST(ReaderRegistryTest, TypeNamesAndExtensions)
{
    struct VCase
    {
        uint32_t Code;
        const wchar_t* Name;
        const wchar_t* Extensions;
    };
    // Codes with nonzero low bytes, such as 0x20000001 and 0xA2000100, are expected to be
    // unsupported, so a lookup matches the whole code and not just its top byte.
    const VCase cases[] = {
        {0x00000000, L"Virtual", L""},
        {0x20000000, L"Tindrel 500", L".ek5"},
        {0x30000000, L"EY500/EP500", L".dgn"},
        {0x61000000, L"Furuno FQ80", L".HAC"},
        {0x70000000, L"HTI raw echo", L".raw"},
        {0x7A000000, L"HARP TS4", L""},
        {0x7B000000, L"HARP TS4", L""},
        {0x86000000, L"Furuno ETR-30N", L""},
        {0x83000000, L"Kongsberg Mesotech SMB", L".all, .wcd"},
        {0x89000000, L"Simrad SP70 or SH80", L".dat, .dzt"},
        {0x8F000000, L"Kongsberg Mesotech M3/Flexview (beamformed)", L".imb"},
        {0x92000000, L"Simrad EK80, ES80, WBAT, EKAuto or Kongsberg EA640", L".raw"},
        {0x96000000, L"Quorvane Data File Format", L".qvd"},
        {0xA2000000, L"Comma-separated heading values", L".csv"},
        {0xA5000000, L"Comma-separated roll values", L".csv"},
        {0xA7000000, L"Comma-separated pitch values", L".csv"},
        {0xA8000000, L"BlueView", L".son"},
        {0xB0000000, L"Ex60/Ex70/EK15", L".raw"},
        {0xB1000000, L"Comma-separated Power_dB values", L".csv"},
        {0xD0000000, L"Tindrel 60", L".ek6, .ek60"},
        {0xE2000000, L"Comma-separated Sv values", L".csv"},
        {0xE6000000, L"DIDSON", L".ddf"},
        {0xE7000000, L"Reson SeaBat 8000 series snapshot", L".raw, .sns"},
        {0xEF000000, L"Comma-separated multibeam boolean values", L".csv"},
        {0x20000001, L"(Unsupported data file type)", L""},
        {0xA1000000, L"(Unsupported data file type)", L""},
        {0xE5000000, L"(Unsupported data file type)", L""},
        {0xFF000000, L"(Unsupported data file type)", L""},
        {0xA2000100, L"(Unsupported data file type)", L""},
    };
    for (const VCase& c : cases)
    {
        EXPECT_EQ(GetDataFileTypeName(c.Code), c.Name) << std::hex << c.Code;
        EXPECT_EQ(GetDataFileTypeExtensions(c.Code), c.Extensions) << std::hex << c.Code;
    }
    // With the second argument true, the name becomes a file-name form, where "EY500/EP500"
    // becomes "EY500_EP500".
    EXPECT_EQ(GetDataFileTypeName(0xB0000000, true), L"Ex60_Ex70_EK15");
    EXPECT_EQ(GetDataFileTypeName(0x30000000, true), L"EY500_EP500");
    EXPECT_EQ(GetDataFileTypeName(0x12345678, true), L"(Unsupported data file type)");

    // The table names 66 codes; every other top byte is unsupported.
    int named = 0;
    // Only codes whose low three bytes are zero are counted; code 0 ("Virtual") is one of the 66.
    for (uint32_t top = 0; top < 256; ++top)
        named += GetDataFileTypeName(top << 24) != L"(Unsupported data file type)";
    EXPECT_EQ(named, 66);
}

TEST(ReaderRegistryTest, FirstPrototypeInOrderWinsAndFileIsRewoundAfterEveryTest)
{
    Ostrolux::Test::VTempFolder folder;
    // The first reader wants a longer magic; its failed test moves the position, and the second
    // reader still reads its magic from offset 0.
    const VEchoDataFileReader registry(
        []
        {
            VReaderPrototypes list;
            // All three magics share the prefix "OX", so a file could match more than one; only
            // list order decides which reader wins.
            list.push_back(Ostrolux::Test::MakeTestPrototype({0xB0000000, L"raw", "OXTEST01-EK60"}));
            list.push_back(Ostrolux::Test::MakeTestPrototype({0x92000000, L"raw", "OXTEST01"}));
            list.push_back(Ostrolux::Test::MakeTestPrototype({0x87000000, L"RAW", "OX"}));
            // The null entry is dropped, so GetTypeCodes lists three codes.
            list.push_back(nullptr); // a missing prototype is left out
            return list;
        }());
    EXPECT_EQ(registry.GetTypeCodes(), (std::vector<uint32_t>{0xB0000000, 0x92000000, 0x87000000}));

    const std::wstring ek60 = folder.WriteFile("a.raw", "OXTEST01-EK60");
    const std::wstring ek80 = folder.WriteFile("b.RAW", VTestFileBuilder().Pings(4).Bytes());
    const std::wstring me70 = folder.WriteFile("c.raw", "OXother");
    // "OXTEST01-EK60" also satisfies the second and third magics, yet the first prototype must
    // win; "OXother" fails the first two and falls through to the third.
    for (const auto& [path, code] : {std::pair{ek60, 0xB0000000u}, {ek80, 0x92000000u}, {me70, 0x87000000u}})
    {
        VCancellationTokenSource source;
        std::unique_ptr<VEchoDataFile> reader = registry.CreateReader(path, source.GetToken());
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->GetDataFileType(), code);
        // The earlier failed content tests read ahead, yet the reader gets the file back at offset
        // 0.
        EXPECT_EQ(reader->GetFile()->GetPosition(), 0);
        EXPECT_EQ(reader->GetFilePath(), path);
        // The cancel comes after creation, so the reader sees it only because it keeps the scan's
        // token.
        source.Cancel();
        EXPECT_TRUE(reader->IsCancelled()); // the reader holds the scan's token
    }
    // Extension matching ignores case and looks only at the final extension of the last path part,
    // so ".raw.bak" and a ".raw" directory are both refused.
    EXPECT_TRUE(registry.IsSupportedFileName(L"/data/x.Raw"));
    EXPECT_FALSE(registry.IsSupportedFileName(L"/data/x.raw.bak"));
    EXPECT_FALSE(registry.IsSupportedFileName(L"/data.raw/x"));
}

TEST(ReaderRegistryTest, FileIsReleasedWhenNoReaderTakesItOrATestThrows)
{
    Ostrolux::Test::VTempFolder folder;
    const std::wstring path = folder.WriteFile("a.tst", "something else");
    // The file is already written, so later counts differ only through descriptors the registry
    // leaves open.
    const int before = OpenDescriptorCount();

    const VEchoDataFileReader plain(
        []
        {
            VReaderPrototypes list;
            list.push_back(Ostrolux::Test::MakeTestPrototype());
            return list;
        }());
    // No prototype's content matches, so the result is null and the opened file must already be
    // closed.
    EXPECT_EQ(plain.CreateReader(path, {}), nullptr);
    EXPECT_EQ(OpenDescriptorCount(), before);

    const VEchoDataFileReader throwing(
        []
        {
            VReaderPrototypes list;
            list.push_back(std::make_unique<VThrowingTest>());
            list.push_back(Ostrolux::Test::MakeTestPrototype());
            return list;
        }());
    // The throwing prototype comes first, so its exception leaves CreateReader before the second
    // prototype is tried, and the descriptor must still be released.
    EXPECT_THROW(throwing.CreateReader(path, {}), std::runtime_error);
    EXPECT_EQ(OpenDescriptorCount(), before);

    // A missing file is an error and not a null result.
    EXPECT_THROW(plain.CreateReader(folder.WidePathOf("missing.tst"), {}), VFileError);
    // A FIFO with a reader's extension is refused at once instead of blocking the scan in open().
    ASSERT_EQ(mkfifo(folder.PathOf("pipe.tst").c_str(), 0600), 0);
    EXPECT_THROW(plain.CreateReader(folder.WidePathOf("pipe.tst"), {}), VFileError);
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(ReaderRegistryTest, StandardRegistryHoldsTheBuiltReadersInTheFixedOrder)
{
    // The fixed order of the data-type codes; readers not built yet are simply absent.
    const std::vector<uint32_t> order = {0xB0000000, 0x92000000, 0x87000000, 0x91000000, 0xE6000000,
                                         0x80000000, 0x96000000, 0x94000000, 0x20000000, 0x30000000,
                                         0x7E000000, 0x71000000, 0x74000000, 0x72000000, 0x70000000,
                                         0x88000000, 0x8F000000};
    const VEchoDataFileReader registry;
    // Example: registry codes {0x92000000, 0xB0000000} move next to 1 and then run it to the end
    // looking for 0xB0000000, so the assert fails. A duplicate or unlisted code fails the same
    // way.
    size_t next = 0;
    for (const uint32_t code : registry.GetTypeCodes())
    {
        while (next < order.size() && order[next] != code)
            ++next;
        ASSERT_LT(next, order.size()) << "out of order: " << std::hex << code;
        ++next;
    }
}

} // namespace
} // namespace Ostrolux

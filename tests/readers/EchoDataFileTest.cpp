/*
 * Tests the VEchoDataFile base through VTestReader and files made by VTestFileBuilder. It covers
 * the extents, track and time-range bookkeeping, defaults added for calibration settings a read
 * did not give, the base read that is not implemented, name parts, size and write time,
 * fingerprints and the shared fingerprint block, remote-file detection from a mount table, and
 * when calibration groups and values count as new. As the asserts show, ReadDataFile returns false
 * on success and true on failure.
 */
#include "readers/EchoDataFile.h"

#include "foundation/files/NetworkShare.h"
#include "foundation/text/Encoding.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestReaders.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::VTestFileBuilder;
using Ostrolux::Test::VTestReader;

// Three times an hour apart, so out-of-order input shows in the start and stop.
const VDateTime T1(2021, 3, 4, 10, 0, 0, 0);
const VDateTime T2(2021, 3, 4, 11, 0, 0, 0);
const VDateTime T3(2021, 3, 4, 12, 0, 0, 0);
// NaN and infinity feed the cases that must drop a point.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// A test reader over a fixture file, opened as the registry would open it.
std::unique_ptr<VTestReader> OpenReader(const std::wstring& path)
{
    // The reader takes ownership of a VBlockFile opened on the path.
    return std::make_unique<VTestReader>(std::make_unique<VBlockFile>(path),
                                         Ostrolux::Test::VTestReaderKind{});
}

struct VRecording
{
    double Latitude;
    double Longitude;
    VDateTime Time; // Invalid: UpdateExtents; otherwise AddPosition
};

struct VExtentsCase
{
    const char* Name;
    std::vector<VRecording> Records;
    size_t TrackSize;
    // Left empty when no point was kept. A kept point sets both minimum and maximum.
    std::optional<double> MinLatitude, MaxLatitude, MinLongitude, MaxLongitude;
    // Default VDateTime, which is invalid, when no time entered the range.
    VDateTime Start, Stop;
};

TEST(EchoDataFileTest, PositionsWidenExtentsTrackAndTimeRange)
{
    // Minimum and maximum are kept per axis independently, so the out-of-order points give -5..12
    // and -40..30, and the times span T1..T3. The bounds ±90 and ±180 are inclusive, while 90.001
    // and -180.5 are dropped. Non-finite or out-of-range values are dropped on both paths, so only
    // (5, 6, T2) survives.
    const std::vector<VExtentsCase> cases = {
        {"nothing recorded", {}, 0, {}, {}, {}, {}, VDateTime(), VDateTime()},
        {"one point", {{10.5, -20.25, T1}}, 1, 10.5, 10.5, -20.25, -20.25, T1, T1},
        {"three points out of order",
         {{10, 20, T2}, {-5, 30, T3}, {12, -40, T1}},
         3,
         -5.0,
         12.0,
         -40.0,
         30.0,
         T1,
         T3},
        {"extents only",
         {{1, 2, VDateTime()}, {3, 4, VDateTime()}},
         0,
         1.0,
         3.0,
         2.0,
         4.0,
         VDateTime(),
         VDateTime()},
        {"edges of the globe are kept",
         {{90, 180, T1}, {-90, -180, T2}},
         2,
         -90.0,
         90.0,
         -180.0,
         180.0,
         T1,
         T2},
        {"not finite or out of range is dropped",
         {{NaN, 1, T1},
          {1, NaN, T1},
          {Inf, 1, T1},
          {1, -Inf, T1},
          {90.001, 1, T1},
          {1, -180.5, T1},
          {NaN, 1, VDateTime()},
          {95, 1, VDateTime()},
          {5, 6, T2}},
         1,
         5.0,
         5.0,
         6.0,
         6.0,
         T2,
         T2},
    };
    for (const VExtentsCase& c : cases)
    {
        // A fresh reader with no file for each case, so the ranges do not carry over.
        VTestReader reader(nullptr, {});
        for (const VRecording& r : c.Records)
        {
            if (r.Time.IsValid())
                reader.AddPosition(r.Time, r.Latitude, r.Longitude);
            else
                reader.UpdateExtents(r.Latitude, r.Longitude);
        }
        EXPECT_EQ(reader.GetTrack().size(), c.TrackSize) << c.Name;
        EXPECT_EQ(reader.GetMinLatitude(), c.MinLatitude) << c.Name;
        EXPECT_EQ(reader.GetMaxLatitude(), c.MaxLatitude) << c.Name;
        EXPECT_EQ(reader.GetMinLongitude(), c.MinLongitude) << c.Name;
        EXPECT_EQ(reader.GetMaxLongitude(), c.MaxLongitude) << c.Name;
        EXPECT_EQ(reader.GetStartTime(), c.Start) << c.Name;
        EXPECT_EQ(reader.GetStopTime(), c.Stop) << c.Name;
    }
}

TEST(EchoDataFileTest, InvalidTimeNeverEntersTheTimeRange)
{
    VTestReader reader(nullptr, {});
    reader.UpdateTimeRange(T2);
    // An invalid time leaves the range untouched and does not reset T2.
    reader.UpdateTimeRange(VDateTime());
    // A position with an invalid time counts as one without a time of its own.
    reader.AddPosition(VDateTime(), 1, 2);
    reader.UpdateTimeRange(T3);
    reader.UpdateTimeRange(T1);
    // Start and stop are the minimum and maximum of the valid times, whatever order they came in.
    EXPECT_EQ(reader.GetStartTime(), T1);
    EXPECT_EQ(reader.GetStopTime(), T3);
    EXPECT_TRUE(reader.GetTrack().empty());
    EXPECT_EQ(reader.GetMinLatitude(), 1.0);
    EXPECT_EQ(reader.GetMaxLongitude(), 2.0);
}

TEST(EchoDataFileTest, ReadDataFileAddsDefaultsForMissingSettings)
{
    Ostrolux::Test::VTempFolder folder;
    const VCalValue frequency(1, true, 38.0, 2, -1);
    const VCalValue power(3, true, 1000.0, 0, -1);
    const std::wstring onlyFrequency =
        folder.WriteFile("f.tst", VTestFileBuilder().Cal(frequency).Cal(frequency).Pings(7).Pings(3).Bytes());
    const std::wstring frequencyAndPower =
        folder.WriteFile("p.tst", VTestFileBuilder().Cal(power).Cal(frequency).Bytes());
    const std::wstring failing = folder.WriteFile("x.tst", VTestFileBuilder().Cal(frequency).Fail().Bytes());

    auto reader = OpenReader(onlyFrequency);
    ASSERT_FALSE(reader->ReadDataFile());
    VCalValue pulse, power0;
    pulse.CalSettingID = 2;
    power0.CalSettingID = 3;
    // The duplicate frequency is stored once. Defaults follow for ids 2 and 3, which the file
    // lacked; they carry no value and group -1.
    EXPECT_EQ(reader->GetCalValues(), (std::vector<VCalValue>{frequency, pulse, power0}));
    EXPECT_EQ(reader->GetCalValues()[1].CalGroupID, -1);
    EXPECT_FALSE(reader->GetCalValues()[1].HasValue);
    // Ping counts add up across records: 7 + 3 = 10.
    EXPECT_EQ(reader->GetPingCount(), 10);

    reader = OpenReader(frequencyAndPower);
    ASSERT_FALSE(reader->ReadDataFile());
    // Values read keep their order, power then frequency, and only the missing id 2 is appended.
    EXPECT_EQ(reader->GetCalValues(), (std::vector<VCalValue>{power, frequency, pulse}));

    reader = OpenReader(failing);
    EXPECT_TRUE(reader->ReadDataFile());
    // A failed read keeps the value read before the failure and adds no defaults.
    EXPECT_EQ(reader->GetCalValues(), (std::vector<VCalValue>{frequency}));
}

// A reader class that does not implement reading.
class VUnreadable : public VEchoDataFile
{
public:
    // The overrides make the class concrete but leave ReadDataFileInternal to the base.
    VUnreadable() : VEchoDataFile(nullptr) {}
    uint32_t GetDataFileType() const override { return 0; }
    bool IsSupportedFileName(const std::wstring&) const override { return false; }
    bool IsSupportedFile(VBlockFile&) const override { return false; }
    std::unique_ptr<VEchoDataFile> CreateReader(std::unique_ptr<VBlockFile>) const override
    {
        return nullptr;
    }
};

TEST(EchoDataFileTest, BaseReadRaisesNotImplemented)
{
    VUnreadable reader;
    try
    {
        // The base's ReadDataFileInternal throws ENotImplemented, with a message naming the method
        // and the class.
        reader.ReadDataFile();
        FAIL() << "no exception";
    }
    catch (const ENotImplemented& e)
    {
        EXPECT_STREQ(e.what(), "ReadDataFileInternal not implemented for VEchoDataFile.");
    }
}

TEST(EchoDataFileTest, FileThatCannotBeOpenedAgainIsLoggedAndFails)
{
    Ostrolux::Test::VLogCapture log;
    Ostrolux::Test::VTempFolder folder;
    const std::wstring path = folder.WriteFile("gone.tst", VTestFileBuilder().Bytes());
    auto reader = OpenReader(path);
    // The handle is closed so the file can be removed and the read must open it again.
    reader->GetFile()->Close();
    ASSERT_TRUE(RemoveFile(path));
    // Reopening fails. The read reports failure and logs the UTF-8 path with the open error.
    EXPECT_TRUE(reader->ReadDataFile());
    // No calibration defaults are added when the file could not be read.
    EXPECT_TRUE(reader->GetCalValues().empty());
    const std::string text = log.Finish();
    EXPECT_NE(text.find("Failed to open '" + WideToUtf8(path) + "': "), std::string::npos) << text;
}

TEST(EchoDataFileTest, NamePartsSizeAndTime)
{
    Ostrolux::Test::VTempFolder folder;
    // A name with a space and a mixed-case extension checks that the name parts come back
    // unchanged.
    const std::wstring path = folder.WriteFile("Run 1.Tst", VTestFileBuilder().Pings(1).Bytes());
    SetFileTimes(path, VDateTime(2020, 1, 2, 3, 4, 5, 60));
    auto reader = OpenReader(path);
    EXPECT_EQ(reader->GetFilePath(), path);
    EXPECT_EQ(reader->GetFileName(), L"Run 1.Tst");
    // The folder path keeps a trailing slash.
    EXPECT_EQ(reader->GetFolderPath(), Utf8ToWide(folder.Path()) + L"/");
    // Pings(1) alone makes a 13-byte file.
    EXPECT_EQ(reader->GetFileSize(), 13);
    EXPECT_EQ(reader->GetLastWriteTime(), VDateTime(2020, 1, 2, 3, 4, 5, 60));
    reader->GetFile()->Close();
    // Size and write time are still answered with the same values after Close.
    EXPECT_EQ(reader->GetFileSize(), 13);
    EXPECT_EQ(reader->GetLastWriteTime(), VDateTime(2020, 1, 2, 3, 4, 5, 60));
}

TEST(EchoDataFileTest, FingerprintIsXxh64OfTheWholeFileAndRewinds)
{
    Ostrolux::Test::VTempFolder folder;
    // Several MiB with a varying byte pattern, so a hash over only part of the file would not
    // match FingerprintOf.
    std::string big(9 * 1024 * 1024 + 123, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 131) ^ (i >> 13));
    const std::vector<std::pair<const char*, std::string>> files = {
        {"empty.tst", ""}, {"small.tst", std::string("OXTEST01N\x05\0\0\0", 13)}, {"big.tst", big}};
    // One block serves file after file, as in a scan.
    VFingerprintBlock block;
    for (const auto& [name, bytes] : files)
    {
        auto reader = OpenReader(folder.WriteFile(name, bytes));
        // Starting away from byte 0 shows the hash covers the whole file and that the position is
        // rewound to 0 afterwards.
        reader->GetFile()->Seek(5, 0);
        const std::wstring fingerprint = reader->ComputeFingerprint();
        EXPECT_EQ(fingerprint, Ostrolux::Test::FingerprintOf(bytes)) << name;
        EXPECT_EQ(fingerprint.rfind(L"0x", 0), 0u);
        EXPECT_EQ(reader->GetFile()->GetPosition(), 0) << name;
        reader->GetFile()->Seek(7, 0);
        // The overload with a caller's block gives the same text, and the block can be reused
        // across files.
        EXPECT_EQ(reader->ComputeFingerprint(block), fingerprint) << name;
        EXPECT_EQ(reader->GetFile()->GetPosition(), 0) << name;
    }
}

TEST(EchoDataFileTest, AFileWithinTheFingerprintBlockIsReadAsItWasHashed)
{
    // The file changes on the disk between its fingerprint and its reading: a file that the block
    // holds whole (one that fills it exactly too) is read from there, so the results stored belong
    // to the stored fingerprint; a larger file is read from the disk again.
    Ostrolux::Test::VTempFolder folder;
    VFingerprintBlock block;
    constexpr size_t blockSize = VFingerprintBlock::Size;
    const struct
    {
        const char* Name;
        size_t Size;
        int64_t Pings; // what the read counts after the change
    } cases[] = {{"small.tst", 1000, 5},
                 {"full.tst", blockSize, 5},
                 {"over.tst", blockSize + 1, 7},
                 {"large.tst", 5 * 1024 * 1024, 7}};
    for (const auto& c : cases)
    {
        VTestFileBuilder before;
        VTestFileBuilder after;
        before.Pings(5);
        after.Pings(7);
        // Time records (9 bytes each) make the rest a multiple of the zero-ping records' 5 bytes.
        const size_t rest = c.Size - before.Bytes().size();
        for (size_t i = 0; i < rest % 5 * 4 % 5; ++i)
        {
            before.Time(VDateTime(2020, 1, 1, 0, 0, 0, 0));
            after.Time(VDateTime(2020, 1, 1, 0, 0, 0, 0));
        }
        // Zero-ping records of 5 bytes then fill to the exact size, kept in step in both builders
        // so both files have the same size.
        while (before.Bytes().size() < c.Size)
        {
            before.Pings(0);
            after.Pings(0);
        }
        ASSERT_EQ(before.Bytes().size(), c.Size) << c.Name;
        auto reader = OpenReader(folder.WriteFile(c.Name, before.Bytes()));
        // This fingerprint fills the block that the later read may use.
        const std::wstring fingerprint = reader->ComputeFingerprint(block);
        EXPECT_EQ(fingerprint, Ostrolux::Test::FingerprintOf(before.Bytes())) << c.Name;
        folder.WriteFile(c.Name, after.Bytes()); // same size, rewritten in place
        ASSERT_FALSE(reader->ReadDataFile()) << c.Name;
        // small and full fit the block and still count 5 pings from the hashed bytes. over and
        // large are read from the disk again and count 7.
        EXPECT_EQ(reader->GetPingCount(), c.Pings) << c.Name;
        EXPECT_EQ(reader->GetFileSize(), static_cast<int64_t>(before.Bytes().size())) << c.Name;
    }
}

TEST(EchoDataFileTest, RemoteFileFollowsTheFileSystemOfTheFolder)
{
    Ostrolux::Test::VTempFolder folder;
    CreateDirectories(Utf8ToWide(folder.PathOf("mnt")), false);
    const std::wstring local = folder.WriteFile("local.tst", "x");
    const std::wstring remote = folder.WriteFile("mnt/remote.tst", "x");
    // The mount table gives the root as ext4 and the mnt folder as a cifs share, so only the file
    // under mnt is remote.
    folder.WriteFile("mountinfo", "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                  "36 22 0:50 / " +
                                      folder.PathOf("mnt") + " rw,noatime - cifs //nas/sonar rw\n");
    VShareSources sources;
    sources.MountInfoFile = folder.PathOf("mountinfo");
    // The share sources are process-wide, so they are reset at the end of the test.
    SetShareSources(sources);
    EXPECT_FALSE(OpenReader(local)->IsRemoteFile());
    EXPECT_TRUE(OpenReader(remote)->IsRemoteFile());
    auto closed = OpenReader(remote);
    closed->GetFile()->Close();
    // A closed reader still answers from its path.
    EXPECT_TRUE(closed->IsRemoteFile());
    SetShareSources(VShareSources());
}

TEST(EchoDataFileTest, CalGroupIsNewUnlessAnExistingGroupHoldsAllItsValues)
{
    VTestReader reader(nullptr, {});
    // With no values stored, any group is new.
    EXPECT_TRUE(reader.IsNewCalGroup({VCalValue(1, true, 70, 1, 5)}));
    reader.AddCalValue(VCalValue(2, true, 1.024, 0, -1));
    reader.AddCalValue(VCalValue(1, true, 70, 1, 7));
    // Group 7 holds ids 1, 4 and 5, while id 2 sits outside every group with group -1.
    reader.AddCalValue(VCalValue(4, true, 45, 1, 7));
    reader.AddCalValue(VCalValue(5, true, 90, 1, 7));
    // Same values in another order and under another id: not new.
    EXPECT_FALSE(reader.IsNewCalGroup(
        {VCalValue(5, true, 90, 1, 99), VCalValue(1, true, 70, 1, 99), VCalValue(4, true, 45, 1, 99)}));
    // One value differs, 91 against 90, so no stored group holds them all.
    EXPECT_TRUE(reader.IsNewCalGroup(
        {VCalValue(1, true, 70, 1, 8), VCalValue(4, true, 45, 1, 8), VCalValue(5, true, 91, 1, 8)}));
    // A value outside every group (group -1) never makes a group.
    EXPECT_TRUE(reader.IsNewCalGroup({VCalValue(2, true, 1.024, 0, 3)}));
    // NaN never equals.
    reader.AddCalValue(VCalValue(1, true, NaN, 1, 9));
    EXPECT_TRUE(reader.IsNewCalGroup({VCalValue(1, true, NaN, 1, 9)}));
    // A NaN value never matches a stored one, so it is always new.
    EXPECT_TRUE(reader.IsNewCalValue(VCalValue(1, true, NaN, 1, -1)));
    // The same id and value count as not new even under another group id.
    EXPECT_FALSE(reader.IsNewCalValue(VCalValue(2, true, 1.024, 0, 12)));
}

} // namespace
} // namespace Ostrolux

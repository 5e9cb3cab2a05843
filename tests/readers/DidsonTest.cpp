/*
 * Tests the DIDSON and ARIS readers. It covers their type ids and names, the mapping from a
 * four-byte signature to a version and its name, frame times and positions from files built by
 * VDidsonBuilder, skipping of sample data, mutation fuzzing, and one real ARIS recording.
 * VDidsonBuilder takes a version, the header's frame count and two further values, then appends
 * frames. The ping count checked is the header's count, not the number of frames read. Each case
 * is read by the reader whose extension its file name ends with.
 */
#include "readers/Didson.h"

#include "tests/support/ReaderHarness.h"
#include "tests/support/SonarFixtures.h"

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using namespace Ostrolux::Test;

// 2013-06-14 08:21:20.759550 UTC in microseconds.
constexpr int64_t Us0 = 1'371'198'080'759'550;

TEST(DidsonTest, NameTestsAndVersionTable)
{
    const VDidsonFile didson(nullptr);
    const VArisFile aris(nullptr);
    EXPECT_EQ(didson.GetDataFileType(), 0xE6000000u);
    EXPECT_EQ(aris.GetDataFileType(), 0x91000000u);
    EXPECT_TRUE(didson.IsSupportedFileName(L"/d/x.DDF"));
    EXPECT_FALSE(didson.IsSupportedFileName(L"/d/x.aris"));
    EXPECT_TRUE(aris.IsSupportedFileName(L"/d/x.ARIS"));
    // Each reader claims only its own extension, in any case.
    EXPECT_FALSE(aris.IsSupportedFileName(L"/d/x.ddf"));

    // DDF followed by byte 0, 1, 3, 4 or 5 gives versions 1, 2, 4, 5 and 6. Byte 2, or any other
    // first three bytes, gives 0, UNKNOWN.
    const struct
    {
        const char* Signature;
        int32_t Version;
        const wchar_t* Name;
    } versions[] = {
        {"\0\0\0\0", 0, L"UNKNOWN"}, {"DDF\0", 1, L"DDF_00"},  {"DDF\1", 2, L"DDF_01"},
        {"DDF\2", 0, L"UNKNOWN"},    {"DDF\3", 4, L"DDF_03"},  {"DDF\4", 5, L"DDF_04"},
        {"DDF\5", 6, L"ARIS"},       {"DDG\5", 0, L"UNKNOWN"},
    };
    for (const auto& v : versions)
    {
        unsigned char bytes[4];
        // The signatures hold NUL bytes, so exactly four bytes are copied rather than read as a C
        // string.
        std::memcpy(bytes, v.Signature, 4);
        EXPECT_EQ(NDidson::FileVersionOf(bytes), v.Version) << v.Signature;
        EXPECT_EQ(NDidson::FileVersionName(v.Version), v.Name);
    }
    // Version 3 has a name even though no signature maps to it.
    EXPECT_EQ(NDidson::FileVersionName(3), L"DDF_02");
}

struct VDidsonCase
{
    const char* Name;
    const char* FileName;
    std::string Bytes;
    // Failed flag, ping count, start, stop and track, filled in the order of the case lists below.
    VExpectedRead Expected;
};

// The header claims 1000 frames while ten follow, at seconds 9 to 18 with 50 hundredths each. The
// expected range 09.5000 to 18.5000 shows the hundredths, and the count checked is the header's
// 1000.
VDidsonBuilder TenFrames()
{
    VDidsonBuilder file(NDidson::VersionDdf03, 1000, 4, 8);
    for (int i = 0; i < 10; ++i)
        file.CalendarFrame(2012, 5, 6, 7, 8, 9 + i, 50);
    return file;
}

// Versions 4 to 6, the frame times and the spreading of identical times, cut files.
TEST(DidsonTest, FramesGiveTimesTrackAndTheHeaderTheCount)
{
    // VersionDdf03 writes signature DDF\3, which is version 4. Three ARIS frames at Us0, shown
    // rounded as .7596, get .7596, .7606 and .7616 in the track, 1 ms apart. Without positions the
    // time range stays at the one time read. When ArisFrame's first value, the sonar time stamp,
    // is 0, its second value Us0 + 1 s is used, giving the stop 21.7596.
    const VDidsonCase cases[] = {
        {"signature DDF 0x02: claimed by its name, not read", "x.ddf",
         std::string("DDF\2", 4) + std::string(2000, '\0'), true, 0, "invalid", "invalid", ""},
        {"version 4: the header's frame count, every frame's time", "x.ddf", TenFrames().Str(), false, 1000,
         "2012-05-06 07:08:09.5000", "2012-05-06 07:08:18.5000", ""},
        {"version 4 frame headers are 256 bytes; samples are skipped", "x.ddf",
         VDidsonBuilder(NDidson::VersionDdf03, 2, 3, 5)
             .CalendarFrame(2012, 5, 6, 7, 8, 9, 0, 60.5, 5.25)
             .CalendarFrame(2012, 5, 6, 7, 8, 10, 0, 60.75, 5.5)
             .Str(),
         false, 2, "2012-05-06 07:08:09.0000", "2012-05-06 07:08:10.0000",
         "2012-05-06 07:08:09.0000 60.500000 5.250000 | 2012-05-06 07:08:10.0000 60.750000 5.500000"},
        {"three frames of one time are spread a millisecond apart", "x.aris",
         VDidsonBuilder(NDidson::VersionAris, 3, 2, 2)
             .ArisFrame(Us0, 0, 47.5, -122.25)
             .ArisFrame(Us0, 0, 47.5, -122.25)
             .ArisFrame(Us0, 0, 47.5, -122.25)
             .Str(),
         false, 3, "2013-06-14 08:21:20.7596", "2013-06-14 08:21:20.7616",
         "2013-06-14 08:21:20.7596 47.500000 -122.250000 | 2013-06-14 08:21:20.7606 47.500000 -122.250000 | "
         "2013-06-14 08:21:20.7616 47.500000 -122.250000"},
        {"identical times without positions leave the range at the time read", "x.aris",
         VDidsonBuilder(NDidson::VersionAris, 3, 2, 2)
             .ArisFrame(Us0, 0)
             .ArisFrame(Us0, 0)
             .ArisFrame(Us0, 0)
             .Str(),
         false, 3, "2013-06-14 08:21:20.7596", "2013-06-14 08:21:20.7596", ""},
        {"a sonar time stamp of 0 gives way to the frame time", "x.aris",
         VDidsonBuilder(NDidson::VersionAris, 2, 2, 2).ArisFrame(0, Us0 + 1'000'000).ArisFrame(Us0, 5).Str(),
         false, 2, "2013-06-14 08:21:20.7596", "2013-06-14 08:21:21.7596", ""},
        {"hour 24 of 2019-12-31 is midnight of the new year", "x.ddf",
         VDidsonBuilder(NDidson::VersionDdf04, 1, 2, 2).CalendarFrame(2019, 12, 31, 24, 5, 6, 7).Str(), false,
         1, "2020-01-01 00:05:06.0700", "2020-01-01 00:05:06.0700", ""},
        {"an invalid date fails the read after the frames before it", "x.ddf",
         VDidsonBuilder(NDidson::VersionDdf04, 3, 2, 2)
             .CalendarFrame(2019, 1, 2, 3, 4, 5, 0)
             .CalendarFrame(1969, 1, 2, 3, 4, 5, 0)
             .CalendarFrame(2019, 1, 2, 3, 4, 9, 0)
             .Str(),
         true, 3, "2019-01-02 03:04:05.0000", "2019-01-02 03:04:05.0000", ""},
        {"a frame at 0, 0 adds no position", "x.ddf",
         VDidsonBuilder(NDidson::VersionDdf04, 1, 2, 2).CalendarFrame(2019, 1, 2, 3, 4, 5, 0, 0.0, 0.0).Str(),
         false, 1, "2019-01-02 03:04:05.0000", "2019-01-02 03:04:05.0000", ""},
        {"a position out of range is dropped", "x.ddf",
         VDidsonBuilder(NDidson::VersionDdf04, 1, 2, 2)
             .CalendarFrame(2019, 1, 2, 3, 4, 5, 0, 91.0, 10.0)
             .Str(),
         false, 1, "2019-01-02 03:04:05.0000", "2019-01-02 03:04:05.0000", ""},
        {"a last frame header cut short ends the read", "x.aris",
         VDidsonBuilder(NDidson::VersionAris, 9, 2, 2).ArisFrame(Us0, 0).Raw(std::string(1000, '\0')).Str(),
         false, 9, "2013-06-14 08:21:20.7596", "2013-06-14 08:21:20.7596", ""},
        {"a file header cut short: no count, no frames", "x.aris", std::string("DDF\5\7\0\0\0", 8), false, 0,
         "invalid", "invalid", ""},
    };
    const VDidsonFile didson(nullptr);
    const VArisFile aris(nullptr);
    const VTempFolder folder;
    for (const VDidsonCase& c : cases)
    {
        // Names the case in every failure reported during this iteration.
        SCOPED_TRACE(c.Name);
        const bool isAris = std::string_view(c.FileName).ends_with("aris");
        // The cast gives both branches of the conditional the common type VEchoDataFile.
        const VFixtureRead read = ReadFixture(isAris ? static_cast<const VEchoDataFile&>(aris) : didson,
                                              folder, c.FileName, c.Bytes);
        // With the 1969 frame the read fails after the first frame has set both times, the third
        // frame never enters the range, and the header count 3 still stands. A last frame header
        // cut short keeps the header's 9 without failing. An 8-byte file header gives no count at
        // all.
        ExpectRead(read, c.Expected);
        // The reader made from a prototype reports the prototype's type.
        EXPECT_EQ(read.Reader->GetDataFileType(), isAris ? 0x91000000u : 0xE6000000u);
    }
}

TEST(DidsonTest, LargeSampleCountsAreSkippedNotRead)
{
    // Beam count x samples per beam far beyond the file: one seek past the end, and the read is done.
    const std::string file =
        VDidsonBuilder(NDidson::VersionDdf04, 0xFFFFFFFF, 0, 0).CalendarFrame(2019, 1, 2, 3, 4, 5, 0).Str();
    std::string bytes = file;
    // Beam count and samples per beam are patched after building, so one frame's sample data would
    // be far larger than the file.
    VByteWriter::Store(bytes, NDidson::BeamCountOffset, uint32_t{0x10000});
    VByteWriter::Store(bytes, NDidson::SamplesPerBeamOffset, uint32_t{0xFFFF});
    const VTempFolder folder;
    const VFixtureRead read = ReadFixture(VDidsonFile(nullptr), folder, "big.ddf", bytes);
    EXPECT_FALSE(read.Failed);
    // The header's frame count 0xFFFFFFFF is reported as INT32_MAX.
    EXPECT_EQ(read.Reader->GetPingCount(), INT32_MAX);
    // The single frame's time is read, and skipping its samples ends the read without failure.
    EXPECT_EQ(TimeText(read.Reader->GetStopTime()), "2019-01-02 03:04:05.0000");
}

TEST(DidsonTest, TruncatedAndCorruptedFilesNeverCrashOrOverAllocate)
{
    const struct
    {
        const char* FileName;
        std::string Bytes;
    } fixtures[] = {
        {"fuzz.ddf", VDidsonBuilder(NDidson::VersionDdf03, 3, 2, 3)
                         .CalendarFrame(2012, 5, 6, 24, 8, 9, 50, 60.5, 5.25)
                         .CalendarFrame(2012, 5, 6, 7, 8, 9, 50, 60.5, 5.25)
                         .Str()},
        {"fuzz.aris",
         VDidsonBuilder(NDidson::VersionAris, 2, 1, 2).ArisFrame(Us0, 0, 1, 2).ArisFrame(0, Us0, 1, 2).Str()},
    };
    const VDidsonFile didson(nullptr);
    const VArisFile aris(nullptr);
    for (const auto& f : fixtures)
    {
        SCOPED_TRACE(f.FileName);
        const bool isAris = std::string_view(f.FileName).ends_with("aris");
        const VMutationSummary summary =
            ReadMutations(isAris ? static_cast<const VEchoDataFile&>(aris) : didson, f.FileName, f.Bytes,
                          {.FlipRounds = 300});
        EXPECT_EQ(summary.Excess, "");
        // Every variant must be read here, where the DT4 test asks only for more than 100.
        EXPECT_EQ(summary.Read, summary.Variants);
    }
}

// What the catalogue must hold for each real recording.
struct VRecording
{
    const char* File;
    // The data file type the reader must report.
    uint32_t Type;
    std::string Start;
    std::string Stop;
    int64_t Pings;
    std::string Track;
    std::string Extents;
    // Calibration text as CalText writes it.
    std::string Cal;
    // Every value read, bit for bit (Test::ReadValuesDigest).
    uint64_t Digest;
};

TEST(DidsonTest, RealRecordings)
{
    const VRecording recordings[] = {
        // Six frames of 48 beams x 2000 samples, no GPS; the times are the sonar time stamps.
        {"sample.aris", 0x91000000, "2013-06-14 08:21:20.7595", "2013-06-14 08:21:21.5155", 6, "", "none",
         "1:-:0 2:-:0 3:-:0", 0x335ABF5527A815D4ULL},
    };
    for (const VRecording& r : recordings)
    {
        SCOPED_TRACE(r.File);
        std::unique_ptr<VEchoDataFile> reader;
        // ReadRecording is given the expected type and ping count. When it yields no reader, the
        // test returns with no further checks.
        ReadRecording(r.File, r.Type, r.Pings, reader);
        if (!reader)
            return;
        EXPECT_EQ(TimeText(reader->GetStartTime()), r.Start);
        EXPECT_EQ(TimeText(reader->GetStopTime()), r.Stop);
        EXPECT_EQ(TrackText(*reader), r.Track);
        EXPECT_EQ(ExtentsText(*reader), r.Extents);
        EXPECT_EQ(CalText(*reader), r.Cal);
        EXPECT_EQ(Ostrolux::Test::ReadValuesDigest(*reader), r.Digest);
    }
}

} // namespace
} // namespace Ostrolux

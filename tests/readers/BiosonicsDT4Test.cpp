/*
 * Tests the DT4 reader on fixture files built tuple by tuple with VDt4Builder. It covers the name
 * and content checks, the walk over tuple chains, the layout version a read settles on, the
 * logging of a cut read, and mutation fuzzing. Each VFixtureCase gives the bytes, whether the read
 * fails, the ping count, start and stop times, track, extents and calibration text, which
 * ExpectReads compares after reading. Times come from a time tuple's seconds plus a clock
 * difference in thousandths of a second: clocks 1000 and 1500 at the same seconds move the stop by
 * 0.5 s.
 */
#include "readers/BiosonicsDT4.h"

#include "tests/support/LogCapture.h"
#include "tests/support/ReaderHarness.h"
#include "tests/support/SonarFixtures.h"

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using namespace Ostrolux::Test;
namespace Tuple = BiosonicsDT4::TupleType;

// 2020-09-13 12:26:40 UTC.
constexpr uint32_t T0 = 1'600'000'000;
// 4807.038,N reads as 48 degrees 7.038 minutes, which is 48.117300 in the expected tracks, and
// 01131.000,E reads as 11 + 31/60 = 11.516667.
const std::string Gga1 = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
// Half a minute of arc further on both axes than Gga1: 48.125633 and 11.525000, so two sentences
// give distinct track points and widen the extents.
const std::string Gga2 = "$GPGGA,123520,4807.538,N,01131.500,E,1,08,0.9,545.4,M,46.9,M,,*47";
// Calibration text when no header tuple gave values: ids 1, 2 and 3 each with "-" for no value, as
// CalText lists them.
const std::string NoCal = "1:-:0 2:-:0 3:-:0";

TEST(BiosonicsDT4Test, NameAndContentTests)
{
    // A prototype bound to no file is enough for the type and name questions and for making
    // readers in the harness.
    const VBiosonicsDT4File prototype(nullptr);
    EXPECT_EQ(prototype.GetDataFileType(), 0x80000000u);
    EXPECT_TRUE(prototype.IsSupportedFileName(L"/survey/x.DT4"));
    // Only the final extension counts, in any case: a further extension after DT4 is refused.
    EXPECT_FALSE(prototype.IsSupportedFileName(L"/survey/x.dt4.bak"));

    // Each case is a file name, the bytes and whether the file is claimed. Only a whole ping tuple
    // with a matching backlink under a .dt4 name is accepted; the third argument of Tuple sets a
    // backlink that does not match.
    const VContentCase cases[] = {
        {"x.DT4", VDt4Builder().Ping().Str(), true},
        {"x.DT4", VDt4Builder().Tuple(Tuple::Ping, "abcd", 11).Str(), false}, // backlink wrong
        {"x.dt4", VDt4Builder().Ping().Str().substr(0, 3), false},            // no whole header
        {"x.dt4", VDt4Builder().Ping().Str().substr(0, 13), false},           // backlink cut off
        {"x.raw", VDt4Builder().Ping().Str(), false},
    };
    // Fields of each case: name, bytes, read fails, ping count, start, stop, track, extents,
    // calibration text.
    ExpectContentTests(prototype, cases);
}

// The walk over a tuple chain: tuple types, time references, positions and NMEA text.
TEST(BiosonicsDT4Test, TupleChainsGiveTimesTrackPingsAndSettings)
{
    // Version 4 takes the first reference: T0 at clock 5000, so a position at clock 9000 lands at
    // T0 + 4 s, 12:26:44. Version 1 takes the latest, T0+1 at clock 2000, giving 12:26:41. The
    // 18-byte form carries clock 61000, so the stop is T0 + 60 s with no track point. Type 48 at
    // 3500 after a reference at 1000 stamps both sentences T0 + 2.5 s. Header values appear scaled
    // down by 1000: 38000 as 38, 400 as 0.4.
    const VFixtureCase cases[] = {
        {"ping tuples of types 21 and 28 only",
         VDt4Builder().Ping(Tuple::PingV2).Ping(Tuple::PingV3).Ping(Tuple::PingV2).Str(), false, 3, "invalid",
         "invalid", "", "none", NoCal},
        {"every ping type counts; other types are passed over",
         VDt4Builder().Ping(Tuple::Ping).Ping(Tuple::PingV4).Tuple(77, "xyz").Str(), false, 2, "invalid",
         "invalid", "", "none", NoCal},
        {"type 32 keeps its hundredths", VDt4Builder().Time(Tuple::TimeWithFraction, T0, 0x85, 0).Str(),
         false, 0, "2020-09-13 12:26:40.0500", "2020-09-13 12:26:40.0500", "", "none", NoCal},
        {"type 15 ignores the sub-second byte", VDt4Builder().Time(Tuple::Time, T0, 0x85, 0).Str(), false, 0,
         "2020-09-13 12:26:40.0000", "2020-09-13 12:26:40.0000", "", "none", NoCal},
        {"version 1: a position takes the latest reference plus the clock",
         VDt4Builder()
             .Header(Tuple::Header, 38000, 400)
             .Time(Tuple::Time, T0, 0, 1000)
             .Time(Tuple::Time, T0 + 1, 0, 2000)
             .Position(59.5, 10.25)
             .Str(),
         false, 0, "2020-09-13 12:26:40.0000", "2020-09-13 12:26:41.0000",
         "2020-09-13 12:26:41.0000 59.500000 10.250000", "59.500000..59.500000 10.250000..10.250000",
         "1:38:2 2:0.4:0 3:-:0"},
        {"version 4: a position takes the first reference plus the clock",
         VDt4Builder()
             .Version(Tuple::Version3, 14)
             .Time(Tuple::TimeWithFraction, T0, 0, 5000)
             .Time(Tuple::TimeWithFraction, T0 + 10, 0, 9000)
             .Position(-33.25, -70.5)
             .Str(),
         false, 0, "2020-09-13 12:26:40.0000", "2020-09-13 12:26:50.0000",
         "2020-09-13 12:26:44.0000 -33.250000 -70.500000", "-33.250000..-33.250000 -70.500000..-70.500000",
         NoCal},
        {"a position before any time only widens the extents",
         VDt4Builder().Version(Tuple::Version2).Position(10, 20).Str(), false, 0, "invalid", "invalid", "",
         "10.000000..10.000000 20.000000..20.000000", NoCal},
        {"a position out of range is no position",
         VDt4Builder().Version(Tuple::Version2).Time(Tuple::Time, T0, 0, 0).Position(100, 10).Str(), false, 0,
         "2020-09-13 12:26:40.0000", "2020-09-13 12:26:40.0000", "", "none", NoCal},
        {"a position flagged invalid is skipped",
         VDt4Builder().Time(Tuple::Time, T0, 0, 0).Position(10, 20, 0).Str(), false, 0,
         "2020-09-13 12:26:40.0000", "2020-09-13 12:26:40.0000", "", "none", NoCal},
        {"the same seconds keep the reference; the clock still moves",
         VDt4Builder().Time(Tuple::Time, T0, 0, 1000).Time(Tuple::Time, T0, 0, 1500).Str(), false, 0,
         "2020-09-13 12:26:40.0000", "2020-09-13 12:26:40.5000", "", "none", NoCal},
        {"the same clock value keeps the reference",
         VDt4Builder().Time(Tuple::Time, T0, 0, 1000).Time(Tuple::Time, T0 + 5, 0, 1000).Str(), false, 0,
         "2020-09-13 12:26:40.0000", "2020-09-13 12:26:40.0000", "", "none", NoCal},
        {"the 18-byte form dates the range from the first reference, adds no position",
         VDt4Builder()
             .Version(Tuple::Version3, 14)
             .Time(Tuple::TimeWithFraction, T0, 0, 1000)
             .ClockedPosition(59, 10, 61000)
             .Str(),
         false, 0, "2020-09-13 12:26:40.0000", "2020-09-13 12:27:40.0000", "", "none", NoCal},
        {"type 17 before any time tuple is ignored",
         VDt4Builder().Nmea(Gga1 + "\r\n").Time(Tuple::Time, T0, 0, 0).Str(), false, 0,
         "2020-09-13 12:26:40.0000", "2020-09-13 12:26:40.0000", "", "none", NoCal},
        {"type 17 in a version-4 file is ignored",
         VDt4Builder().Version(Tuple::Version3, 14).Time(Tuple::Time, T0, 0, 0).Nmea(Gga1).Str(), false, 0,
         "2020-09-13 12:26:40.0000", "2020-09-13 12:26:40.0000", "", "none", NoCal},
        {"type 17 after a time tuple: every sentence at the clock time",
         VDt4Builder()
             .Version(Tuple::Version2)
             .Time(Tuple::Time, T0, 0, 1000)
             .Time(Tuple::Time, T0, 0, 3000)
             .Nmea(Gga1 + "\r\n$GPVTG,x\r\n" + Gga2 + std::string("\0junk", 5))
             .Str(),
         false, 0, "2020-09-13 12:26:40.0000", "2020-09-13 12:26:42.0000",
         "2020-09-13 12:26:42.0000 48.117300 11.516667 | 2020-09-13 12:26:42.0000 48.125633 11.525000",
         "48.117300..48.125633 11.516667..11.525000", NoCal},
        {"type 48 with two sentences: two positions at its clock time",
         VDt4Builder()
             .Version(Tuple::Version3, 14)
             .Time(Tuple::TimeWithFraction, T0, 0, 1000)
             .ClockedNmea(3500, Gga1 + "\r\n" + Gga2)
             .Str(),
         false, 0, "2020-09-13 12:26:40.0000", "2020-09-13 12:26:42.5000",
         "2020-09-13 12:26:42.5000 48.117300 11.516667 | 2020-09-13 12:26:42.5000 48.125633 11.525000",
         "48.117300..48.125633 11.516667..11.525000", NoCal},
        {"type 48 before version 4 is ignored",
         VDt4Builder().Time(Tuple::TimeWithFraction, T0, 0, 1000).ClockedNmea(3500, Gga1).Str(), false, 0,
         "2020-09-13 12:26:40.0000", "2020-09-13 12:26:40.0000", "", "none", NoCal},
        {"type 18 header values; repeated values are kept once",
         VDt4Builder().Header(18, 200000, 100).Header(18, 200000, 100).Header(18, 120000, 100).Str(), false,
         0, "invalid", "invalid", "", "none", "1:200:2 2:0.1:0 1:120:2 3:-:0"},
        {"a position payload of 12 bytes fails the read",
         VDt4Builder().Ping().Tuple(Tuple::Position, std::string(12, '\1')).Ping().Str(), true, 1, "invalid",
         "invalid", "", "none", ""},
        {"a header tuple cut by the end of the file fails the read",
         VDt4Builder().Ping().Tuple(Tuple::Header, std::string(10, '\0')).Str(), true, 1, "invalid",
         "invalid", "", "none", ""},
        {"a header cut short fails the read", VDt4Builder().Ping().Raw(std::string("\2\0", 2)).Str(), true, 1,
         "invalid", "invalid", "", "none", ""},
        {"a tuple running past the end of the file ends the walk",
         VDt4Builder().Ping().Raw(std::string("\x40\0\5\0abcdef", 10)).Str(), false, 1, "invalid", "invalid",
         "", "none", NoCal},
        // A tuple with a broken backlink whose payload holds two complete ping tuples, then a time tuple:
        // the walk goes on after the broken header and each tuple is left at its own end.
        {"after a broken tuple the walk stays in step",
         VDt4Builder()
             .Ping()
             .Raw(std::string("\x0A\0\x63\0", 4))
             .Tuple(Tuple::Ping, "")
             .Tuple(Tuple::Ping, "")
             .Time(Tuple::Time, T0, 0, 0)
             .Ping()
             .Str(),
         false, 4, "2020-09-13 12:26:40.0000", "2020-09-13 12:26:40.0000", "", "none", NoCal},
    };
    // Type 17 in version 2: both time tuples share T0, so the reference stays at clock 1000 while
    // the clock moves to 3000, and every GGA sentence lands at T0 + 2 s. The VTG sentence and the
    // text after the NUL add no position.
    const VBiosonicsDT4File prototype(nullptr);
    // Failing cases keep the ping counted before the bad tuple and an empty calibration text, so
    // no defaults are added on failure. A tuple that only runs past the end keeps NoCal and does
    // not fail. The broken-tuple case counts 4 pings: the first, the two inside its payload and
    // the last.
    ExpectReads(prototype, "a.dt4", cases);
}

TEST(BiosonicsDT4Test, LayoutGenerationFollowsTheTuples)
{
    // The version after the read: -1 with no header or version tuple, 1 after a header tuple, 2
    // once a Version2 tuple follows it, and 3 or 4 for a Version3 tuple whose second value is 12
    // or 14.
    const struct
    {
        std::string Bytes;
        int32_t Version;
    } cases[] = {
        {VDt4Builder().Ping().Str(), -1},
        {VDt4Builder().Header(Tuple::Header, 1, 1).Str(), 1},
        {VDt4Builder().Header(Tuple::Header, 1, 1).Version(Tuple::Version2).Str(), 2},
        {VDt4Builder().Version(Tuple::Version3, 12).Str(), 3},
        {VDt4Builder().Version(Tuple::Version3, 14).Str(), 4},
    };
    const VBiosonicsDT4File prototype(nullptr);
    // One folder serves every case; each read writes a.dt4 again.
    const VTempFolder folder;
    for (const auto& c : cases)
    {
        const VFixtureRead read = ReadFixture(prototype, folder, "a.dt4", c.Bytes);
        // Stops the case before the null reader would be dereferenced below.
        ASSERT_TRUE(read.Reader);
        // The cast reaches GetDt4Version, which VEchoDataFile does not declare.
        EXPECT_EQ(static_cast<const VBiosonicsDT4File&>(*read.Reader).GetDt4Version(), c.Version);
    }
}

TEST(BiosonicsDT4Test, LostBytesAreLoggedAndTheReadFails)
{
    // Capture starts before the read so that the error it logs is in the text Finish returns.
    VLogCapture log;
    const VTempFolder folder;
    const VBiosonicsDT4File prototype(nullptr);
    // A time tuple whose payload is shorter than its 10 bytes ends in the middle of the file's last
    // header: the header read comes up short.
    const VFixtureRead read =
        ReadFixture(prototype, folder, "cut.dt4", VDt4Builder().Ping().Raw(std::string("\1", 1)).Str());
    EXPECT_TRUE(read.Failed);
    const std::string text = log.Finish();
    // A header read that comes up short is logged with the same wording as a file that has gone
    // away, and with the file's full path.
    EXPECT_NE(text.find("Error: Read operation aborted as data file " + folder.PathOf("cut.dt4") +
                        " is no longer available."),
              std::string::npos)
        << text;
}

TEST(BiosonicsDT4Test, TruncatedAndCorruptedFilesNeverCrashOrOverAllocate)
{
    // One file with a header, a version, time tuples, both position forms, clocked NMEA and two
    // ping types, so the mutations reach each of the decoding paths.
    const std::string file = VDt4Builder()
                                 .Header(Tuple::Header, 38000, 400)
                                 .Version(Tuple::Version3, 14)
                                 .Time(Tuple::TimeWithFraction, T0, 0x85, 1000)
                                 .Position(59.5, 10.25)
                                 .ClockedPosition(59.5, 10.25, 2000)
                                 .ClockedNmea(2500, Gga1 + "\r\n" + Gga2)
                                 .Ping()
                                 .Ping(Tuple::PingV2)
                                 .Str();
    // ReadMutations reads altered variants of the file, with 400 flip rounds. An empty Excess
    // means no variant broke the harness's limits, and more than 100 variants must be read.
    const VMutationSummary summary =
        ReadMutations(VBiosonicsDT4File(nullptr), "fuzz.dt4", file, {.FlipRounds = 400});
    EXPECT_EQ(summary.Excess, "");
    EXPECT_GT(summary.Read, 100);
}

} // namespace
} // namespace Ostrolux

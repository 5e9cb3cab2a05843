/*
 * Tests the SeaBat 7k reader: a file is taken by its .s7k extension alone, and the tests check
 * what each record type adds to the time range, track and ping count. They also check how short or
 * damaged records end a read, the log line for a corrupt frame, and a read under a cancelled
 * token. Each row of VFixtureCase gives a description, the file bytes, whether the read fails, the
 * ping count, the first and last times and the expected track. ExpectReads runs every row through
 * one prototype. A final mutation run checks that damaged files stay within their allocation
 * limit.
 */
#include "readers/ResonSeaBat7k.h"

#include "tests/support/LogCapture.h"
#include "tests/support/ReaderHarness.h"
#include "tests/support/SonarFixtures.h"

#include <limits>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using namespace Ostrolux::Test;
namespace Record = ResonSeaBat7k;

// Shared expected text passed only with the two-ping-type case.
const std::string NoCal = "1:-:0 2:-:0 3:-:0";

// A frame of 2019-03-01 (day 60) at 10:20 and the given seconds.
VS7kFrame Frame(uint32_t type, float seconds = 0)
{
    // Year is left at the frame's default, which the dates show to be 2019. Day 60 of a non-leap
    // year is 1 March (31 + 28 = 59 days before it).
    VS7kFrame frame;
    frame.Type = type;
    frame.DayOfYear = 60;
    frame.Hours = 10;
    frame.Minutes = 20;
    frame.Seconds = seconds;
    return frame;
}

TEST(ResonSeaBat7kTest, NameAndContentTests)
{
    const VResonSeaBat7kFile prototype(nullptr);
    EXPECT_EQ(prototype.GetDataFileType(), 0x88000000u);
    EXPECT_TRUE(prototype.IsSupportedFileName(L"/r/x.S7K"));
    EXPECT_FALSE(prototype.IsSupportedFileName(L"/r/x.s7"));
    const VTempFolder folder;
    // The name alone decides: any content is taken.
    EXPECT_TRUE(ReadFixture(prototype, folder, "x.s7k", "anything").Accepted);
    EXPECT_FALSE(ReadFixture(prototype, folder, "x.raw", VS7kBuilder().Record(Frame(Record::BeamData)).Str())
                     .Accepted);
}

// Record types, frame times, Position records, versions and how a file may end.
TEST(ResonSeaBat7kTest, RecordsGiveTimesTrackAndPings)
{
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    VS7kBuilder cut;
    // Two BeamData records, the second with 100 data bytes. The truncation cases below cut this
    // from its end.
    cut.Record(Frame(Record::BeamData, 1)).Record(Frame(Record::BeamData, 2), std::string(100, 'x'));
    const std::string cutBytes = cut.Str();
    // Worked cases: two 7008 plus two 7018 records give 4 pings. A version-4 record at second 30
    // neither counts nor widens the range. Records with NaN, 1e30 or -1 seconds still count as
    // pings (4) but give no time, leaving 10:20:07 as both ends. Cutting 50 of the last record's
    // 100 data bytes keeps both pings. A 116-byte prefix ends inside the second frame, so one ping
    // is kept and the read fails.
    const VFixtureCase cases[] = {
        {"an empty file", "", false, 0, "invalid", "invalid", ""},
        {"7008 and 7018 for each ping count twice",
         VS7kBuilder()
             .Record(Frame(Record::BeamData, 1.5f))
             .Record(Frame(Record::BeamformedData, 1.5f))
             .Record(Frame(Record::BeamData, 2.5f))
             .Record(Frame(Record::BeamformedData, 2.5f))
             .Str(),
         false, 4, "2019-03-01 10:20:01.5000", "2019-03-01 10:20:02.5000", "", "*", NoCal},
        {"every time type widens the range; the file header and other types do not",
         VS7kBuilder()
             .Record(Frame(Record::FileHeader, 0))
             .Record(Frame(Record::ReferencePoint, 3))
             .Record(Frame(Record::RemoteControlSonarSettings, 9.25f))
             .Record(Frame(Record::BeamGeometry, 5))
             .Record(Frame(7999, 59))
             .Str(),
         false, 0, "2019-03-01 10:20:03.0000", "2019-03-01 10:20:09.2500", ""},
        {"a geographic Position record adds a point in degrees",
         VS7kBuilder().Position(Frame(Record::Position, 4), 58.25, -5.5).Str(), false, 0,
         "2019-03-01 10:20:04.0000", "2019-03-01 10:20:04.0000",
         "2019-03-01 10:20:04.0000 58.250000 -5.500000"},
        {"a Position record of method 2 only widens the range",
         VS7kBuilder().Position(Frame(Record::Position, 4), 58.25, -5.5, 0, 2).Str(), false, 0,
         "2019-03-01 10:20:04.0000", "2019-03-01 10:20:04.0000", ""},
        {"a grid position in metres is no geographic position",
         VS7kBuilder().Position(Frame(Record::Position, 4), 0.9, 0.5, 1, 0).Str(), false, 0,
         "2019-03-01 10:20:04.0000", "2019-03-01 10:20:04.0000", ""},
        {"a Position record too short for its fields gives its time only",
         VS7kBuilder().Record(Frame(Record::Position, 4), std::string(20, '\0')).Str(), false, 0,
         "2019-03-01 10:20:04.0000", "2019-03-01 10:20:04.0000", ""},
        {"a version-4 record between version-5 records is skipped",
         VS7kBuilder()
             .Record(Frame(Record::BeamData, 1))
             .Record(With(Frame(Record::BeamData, 30), &VS7kFrame::Version, uint16_t{4}))
             .Record(Frame(Record::BeamData, 2))
             .Str(),
         false, 2, "2019-03-01 10:20:01.0000", "2019-03-01 10:20:02.0000", ""},
        {"day 366 of a leap year is 31 December",
         VS7kBuilder()
             .Record(With(With(Frame(Record::SonarSettings), &VS7kFrame::Year, uint16_t{2020}),
                          &VS7kFrame::DayOfYear, uint16_t{366}))
             .Str(),
         false, 0, "2020-12-31 10:20:00.0000", "2020-12-31 10:20:00.0000", ""},
        {"seconds that are no number or beyond a day give no time",
         VS7kBuilder()
             .Record(Frame(Record::BeamData, NaN))
             .Record(Frame(Record::BeamData, 1e30f))
             .Record(Frame(Record::BeamData, -1))
             .Record(Frame(Record::BeamData, 7))
             .Str(),
         false, 4, "2019-03-01 10:20:07.0000", "2019-03-01 10:20:07.0000", ""},
        {"a last record cut in its data: the seek runs past the end",
         cutBytes.substr(0, cutBytes.size() - 50), false, 2, "2019-03-01 10:20:01.0000",
         "2019-03-01 10:20:02.0000", ""},
        {"a last frame cut short fails the read", cutBytes.substr(0, 76 + 40), true, 1,
         "2019-03-01 10:20:01.0000", "2019-03-01 10:20:01.0000", ""},
        {"a wrong sync pattern fails the read",
         VS7kBuilder()
             .Record(Frame(Record::BeamData, 1))
             .Record(With(Frame(Record::BeamData, 2), &VS7kFrame::Sync, 0x0000FFFEu))
             .Str(),
         true, 1, "2019-03-01 10:20:01.0000", "2019-03-01 10:20:01.0000", ""},
        {"record type 0 fails the read", VS7kBuilder().Record(Frame(0, 1)).Str(), true, 0, "invalid",
         "invalid", ""},
        {"a size below the frame fails the read",
         VS7kBuilder().Record(With(Frame(Record::BeamData, 1), &VS7kFrame::Size, 63u)).Str(), true, 0,
         "invalid", "invalid", ""},
        {"a Position record without room for its checksum fails the read",
         VS7kBuilder().Record(With(Frame(Record::Position, 1), &VS7kFrame::Size, 67u), "").Str(), true, 0,
         "2019-03-01 10:20:01.0000", "2019-03-01 10:20:01.0000", ""},
        {"a Position record larger than the file fails the read before reading it",
         VS7kBuilder()
             .Position(With(Frame(Record::Position, 1), &VS7kFrame::Size, 0xFFFFFFF0u), 10, 10)
             .Str(),
         true, 0, "2019-03-01 10:20:01.0000", "2019-03-01 10:20:01.0000", ""},
    };
    const VResonSeaBat7kFile prototype(nullptr);
    ExpectReads(prototype, "a.s7k", cases);
}

TEST(ResonSeaBat7kTest, CorruptFramesAreLoggedAndCancellationFails)
{
    // The capture is started before the read so the abort message logged during it is collected.
    VLogCapture log;
    const VTempFolder folder;
    const VResonSeaBat7kFile prototype(nullptr);
    // A record of type 0 is treated as corruption: the read fails and the log carries the "no
    // longer available" abort line with the file's path.
    EXPECT_TRUE(ReadFixture(prototype, folder, "bad.s7k", VS7kBuilder().Record(Frame(0, 1)).Str()).Failed);
    const std::string text = log.Finish();
    EXPECT_NE(text.find("Error: Read operation aborted as data file " + folder.PathOf("bad.s7k") +
                        " is no longer available."),
              std::string::npos)
        << text;

    const std::wstring path =
        folder.WriteFile("c.s7k", VS7kBuilder().Record(Frame(Record::BeamData, 1)).Str());
    VCancellationTokenSource source;
    source.Cancel();
    // Here the reader gets a VBlockFile directly, so the token has to be set on it before
    // ReadDataFile.
    const std::unique_ptr<VEchoDataFile> reader = prototype.CreateReader(std::make_unique<VBlockFile>(path));
    reader->SetCancellationToken(source.GetToken());
    // The token was cancelled before the read, so the read returns true, the result this test
    // takes as failure, and counts no ping.
    EXPECT_TRUE(reader->ReadDataFile());
    EXPECT_EQ(reader->GetPingCount(), 0);
}

TEST(ResonSeaBat7kTest, TruncatedAndCorruptedFilesNeverCrashOrOverAllocate)
{
    // The file mixes the header, settings, Position, both ping types and a skipped version-4
    // record, so byte changes can reach each record path.
    const std::string file = VS7kBuilder()
                                 .Record(Frame(Record::FileHeader, 0), std::string(40, 'h'))
                                 .Record(Frame(Record::SonarSettings, 1))
                                 .Position(Frame(Record::Position, 2), 58.25, -5.5)
                                 .Record(Frame(Record::BeamData, 3))
                                 .Record(With(Frame(Record::BeamData, 4), &VS7kFrame::Version, uint16_t{4}))
                                 .Record(Frame(Record::BeamformedData, 5))
                                 .Str();
    const VMutationSummary summary =
        ReadMutations(VResonSeaBat7kFile(nullptr), "fuzz.s7k", file, {.FlipRounds = 400});
    // An empty Excess means no variant made the reader allocate more than the file allows.
    EXPECT_EQ(summary.Excess, "");
    // Because the extension alone decides, every mutated .s7k variant is accepted and read, so
    // Read must equal Variants.
    EXPECT_EQ(summary.Read, summary.Variants);
}

} // namespace
} // namespace Ostrolux

/*
 * Checks the VKongsbergM3File reader end to end: which file names and leading bytes it claims,
 * what it reports from records built by VM3Builder (times, track, ping count, calibration text),
 * how it logs a reopen that fails, and that truncated or bit-flipped files read without crashing
 * or over-allocating. Records are described as VM3Ping values and serialized by the builder. Some
 * bytes are then patched at format offsets with VByteWriter. The results go to ExpectContentTests,
 * ExpectReads or ReadMutations, which compare what the reader reports with the expected values.
 */
#include "readers/KongsbergM3.h"

#include "foundation/text/Encoding.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ReaderHarness.h"
#include "tests/support/SonarFixtures.h"

#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using namespace Ostrolux::Test;

// The calibration text expected when no record gives a frequency or a pulse length: entries 1, 2
// and 3, each with "-" and 0.
const std::string NoCal = "1:-:0 2:-:0 3:-:0";

// Other fields keep VM3Ping's defaults. A zero longitude gives no position, as the second read
// case shows, so Ping(t) alone adds a time and a ping but no track point.
VM3Ping Ping(uint32_t seconds, double latitude = 0, double longitude = 0)
{
    VM3Ping ping;
    ping.Seconds = seconds;
    ping.Latitude = latitude;
    ping.Longitude = longitude;
    return ping;
}

TEST(KongsbergM3Test, NameAndContentTests)
{
    // Built with nullptr and used only for its type, name and content tests.
    const VKongsbergM3File prototype(nullptr);
    EXPECT_EQ(prototype.GetDataFileType(), 0x8F000000u);
    const struct
    {
        const wchar_t* Path;
        bool Supported;
    } names[] = {
        {L"/m/x.imb", true},  {L"/m/x.IMB", true}, {L"/m/x.003", true}, {L"/m/x.imb2", false},
        {L"/m/x.dat", false}, {L"/m/x", false},    {L"/m/x.1a", false}, {L"/m/x.iMb", true},
    };
    // Extension matching ignores case (.imb, .IMB and .iMb all pass) and also takes numeric
    // extensions such as .003. It refuses .imb2, .1a, .dat and a name with no extension.
    for (const auto& n : names)
        EXPECT_EQ(prototype.IsSupportedFileName(n.Path), n.Supported) << WideToUtf8(n.Path);

    // One good record. The copy below overwrites its record-kind word at
    // KongsbergM3::RecordKindOffset, showing that content detection keys on that word: kind 0x1002
    // is accepted and 0x1003 is refused.
    const std::string record = VM3Builder().Record(Ping(1'500'000'000)).Str();
    std::string kind1003 = record;
    VByteWriter::Store(kind1003, KongsbergM3::RecordKindOffset, uint16_t{0x1003});
    // A good record under a .dat name is refused, so name and content must both match. A record
    // cut to 7 bytes loses its kind word and is refused.
    const VContentCase files[] = {
        {"x.imb", record, true},
        {"x.17", VM3Builder().Record(With(Ping(1), &VM3Ping::Kind, uint16_t{0x1002})).Str(), true},
        {"x.imb", kind1003, false},
        {"x.imb", record.substr(0, 7), false}, // the record kind cut off reads as 0
        {"x.dat", record, false},
    };
    ExpectContentTests(prototype, files);
}

// The records of a recording, their times and positions, and how a recording may end.
TEST(KongsbergM3Test, RecordsGiveTimesTrackPingsAndSettings)
{
    // Used as a time-zone offset, to show that an offset which is not a number is ignored.
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    // The expected calibration "1:500:2 2:0.15:0" shows the stored values are thousandths:
    // FrequencyX1000 500'000 reads as 500 and PulseLengthX1000 150 reads as 0.15.
    VM3Ping withSettings = Ping(1'500'000'000, 59.9, 10.7);
    withSettings.FrequencyX1000 = 500'000;
    withSettings.PulseLengthX1000 = 150;
    // Both records have the same length, so two.size() / 2 is where the second record starts. The
    // truncation cases cut into the second record only, and the first record always reads.
    const std::string two = VM3Builder().Record(Ping(1'500'000'000)).Record(Ping(1'500'000'010)).Str();
    // Seconds 1'500'000'000 reads as 2017-07-14 02:40:00. A TimeZoneHours of 1 with 250 ms gives
    // 01:40:00.2500, so the offset is subtracted from the stamp.
    const VFixtureCase cases[] = {
        {"two records with settings and positions",
         VM3Builder()
             .Record(withSettings)
             .Record(With(withSettings, &VM3Ping::Seconds, 1'500'000'002u))
             .Str(),
         false, 2, "2017-07-14 02:40:00.0000", "2017-07-14 02:40:02.0000",
         "2017-07-14 02:40:00.0000 59.900000 10.700000 | 2017-07-14 02:40:02.0000 59.900000 10.700000",
         "59.900000..59.900000 10.700000..10.700000", "1:500:2 2:0.15:0 3:-:0"},
        {"a zero longitude: no position, but a ping and a time",
         VM3Builder().Record(Ping(1'500'000'000, 59.9, 0)).Str(), false, 1, "2017-07-14 02:40:00.0000",
         "2017-07-14 02:40:00.0000", "", "*", NoCal},
        {"the time-zone offset is taken off the stamp",
         VM3Builder()
             .Record(
                 With(With(Ping(1'500'000'000), &VM3Ping::Milliseconds, 250u), &VM3Ping::TimeZoneHours, 1.0f))
             .Str(),
         false, 1, "2017-07-14 01:40:00.2500", "2017-07-14 01:40:00.2500", "", "*", NoCal},
        {"an offset that is no number counts as 0",
         VM3Builder().Record(With(Ping(1'500'000'000), &VM3Ping::TimeZoneHours, NaN)).Str(), false, 1,
         "2017-07-14 02:40:00.0000", "2017-07-14 02:40:00.0000", "", "*", NoCal},
        {"an offset beyond a day counts as 0",
         VM3Builder().Record(With(Ping(1'500'000'000), &VM3Ping::TimeZoneHours, 3.0e38f)).Str(), false, 1,
         "2017-07-14 02:40:00.0000", "2017-07-14 02:40:00.0000", "", "*", NoCal},
        // The bytes after an 80-byte data part, where the frequency would lie in a full block, hold a
        // frequency word: they belong to the next record, so neither record gives a frequency.
        {"a short data part: the rest of the block reads as zero, not as the next record",
         [&]
         {
             // The first record's data part is cut to 80 bytes. A frequency word is then stored
             // where a full-length data part would hold it, which now falls inside the second
             // record. NoCal shows that neither record picks it up.
             std::string bytes = VM3Builder()
                                     .Record(With(Ping(1'500'000'000), &VM3Ping::DataLength, 80u))
                                     .Record(Ping(1'500'000'001))
                                     .Str();
             VByteWriter::Store(bytes, KongsbergM3::RecordHeaderSize + KongsbergM3::FrequencyOffset,
                                uint32_t{77'000});
             return bytes;
         }(),
         false, 2, "2017-07-14 02:40:00.0000", "2017-07-14 02:40:01.0000", "", "*", NoCal},
        {"a short data part: the rest of the block reads as zero",
         VM3Builder()
             .Record(With(Ping(1'500'000'000), &VM3Ping::DataLength, 80u))
             .Record(Ping(1'500'000'001))
             .Str(),
         false, 2, "2017-07-14 02:40:00.0000", "2017-07-14 02:40:01.0000", "", "*", NoCal},
        {"a last record cut in its data part after the size factors", two.substr(0, two.size() - 5000), false,
         1, "2017-07-14 02:40:00.0000", "2017-07-14 02:40:00.0000", "", "*", NoCal},
        {"a last record cut in the length of its trailer", two.substr(0, two.size() - 43), false, 1,
         "2017-07-14 02:40:00.0000", "2017-07-14 02:40:00.0000", "", "*", NoCal},
        {"a last record cut in its header fails the read", two.substr(0, two.size() / 2 + 30), true, 1,
         "2017-07-14 02:40:00.0000", "2017-07-14 02:40:00.0000", "", "*", ""},
        {"a last record cut before its size factors fails the read", two.substr(0, two.size() / 2 + 56 + 60),
         true, 1, "2017-07-14 02:40:00.0000", "2017-07-14 02:40:00.0000", "", "*", ""},
        {"garbage between two records fails the read",
         VM3Builder().Record(Ping(1'500'000'000)).Raw("garbage").Record(Ping(1'500'000'001)).Str(), true, 1,
         "2017-07-14 02:40:00.0000", "2017-07-14 02:40:00.0000", "", "*", ""},
        {"size factors multiplying to 0 fail the read",
         VM3Builder()
             .Record(Ping(1'500'000'000))
             .Record(With(Ping(1), &VM3Ping::SizeFactor2, uint16_t{0}))
             .Str(),
         true, 1, "2017-07-14 02:40:00.0000", "2017-07-14 02:40:00.0000", "", "*", ""},
        {"a trailer that does not repeat the length fails the read",
         [&]
         {
             // Flips one bit 44 bytes before the first record ends, inside the trailer's copy of
             // the length. The read fails with no pings and invalid times, so even the first
             // record is not kept.
             std::string bytes = two;
             bytes[two.size() / 2 - 44] ^= 1;
             return bytes;
         }(),
         true, 0, "invalid", "invalid", "", "*", ""},
    };
    const VKongsbergM3File prototype(nullptr);
    ExpectReads(prototype, "a.imb", cases);
}

TEST(KongsbergM3Test, FileThatCannotBeOpenedAgainIsLogged)
{
    // The file is written, its handle closed and the file deleted before the reader is made, so
    // the reader's own open is the one that fails.
    VLogCapture log;
    const VTempFolder folder;
    const std::wstring path = folder.WriteFile("gone.imb", VM3Builder().Record(Ping(1)).Str());
    auto file = std::make_unique<VBlockFile>(path);
    file->Close();
    std::filesystem::remove(folder.PathOf("gone.imb"));
    const std::unique_ptr<VEchoDataFile> reader = VKongsbergM3File(nullptr).CreateReader(std::move(file));
    // A failed open makes ReadDataFile return true, the same result the failing read cases expect.
    EXPECT_TRUE(reader->ReadDataFile());
    const std::string text = log.Finish();
    EXPECT_NE(text.find("Unable to open input file: " + folder.PathOf("gone.imb") + ", GetLastError(): 2.0"),
              std::string::npos)
        << text;
}

TEST(KongsbergM3Test, TruncatedAndCorruptedFilesNeverCrashOrOverAllocate)
{
    // The 80- and 120-byte data parts keep the file short, so every truncation and each of the 400
    // flip rounds is cheap. The time zone, position and settings give the mutations more fields to
    // reach.
    VM3Ping first = Ping(1'500'000'000, 59.9, 10.7);
    first.FrequencyX1000 = 500'000;
    first.PulseLengthX1000 = 150;
    first.TimeZoneHours = 2;
    first.DataLength = 80; // short records keep every prefix length affordable
    VM3Ping second = first;
    second.Seconds += 1;
    second.DataLength = 120;
    const std::string file = VM3Builder().Record(first).Record(second).Str();
    const VMutationSummary summary =
        ReadMutations(VKongsbergM3File(nullptr), "fuzz.imb", file, {.FlipRounds = 400});
    // An empty Excess means no mutated file tripped the harness's allocation check. Read above 100
    // keeps the run from passing on files that all fail early.
    EXPECT_EQ(summary.Excess, "");
    EXPECT_GT(summary.Read, 100);
}

} // namespace
} // namespace Ostrolux

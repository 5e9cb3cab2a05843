/*
 * Tests the binary HTI sample reader by building files record by record with VHtiSampleBuilder and
 * reading them through the reader harness. The helpers Fields, Alternative and At each take a
 * field set by value, change one group of fields and return it, so they can be chained to describe
 * a record. The first test checks file-name matching and the sample width guessed from record
 * sizes. The main table checks times, track, ping count and calibration settings across format
 * versions, and the last two cover the log line for an empty file and reads of mutated bytes.
 */
#include "readers/HtiSample.h"

#include "tests/support/HtiFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ReaderHarness.h"

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using namespace Ostrolux::Test;

// No calibration setting was found: each of the three settings shows - as its value and 0 as its
// type.
const std::string NoCal = "1:-:0 2:-:0 3:-:0";

VHtiSampleFields Fields(int16_t version, std::initializer_list<uint8_t> dateBytes, uint16_t seconds)
{
    VHtiSampleFields f;
    f.Version = version;
    std::copy(dateBytes.begin(), dateBytes.end(), f.DateBytes);
    f.Seconds = seconds;
    return f;
}

// The same fields with the frequency and ping interval that select the alternative layout.
VHtiSampleFields Alternative(VHtiSampleFields f, int16_t pingNumber)
{
    f.PingNumber = pingNumber;
    f.Frequency = 200;
    f.PingInterval = 200;
    // In the alternative case these read back as the settings 200, 0.4 and 1.5, so PulseLength and
    // Power are divided by 100.
    f.PulseLength = 40;
    f.Power = 150;
    return f;
}

// The degree words are raw values whose high range carries the hemisphere, as the version 107 and
// 100 cases show. Minutes are stored as given.
VHtiSampleFields At(VHtiSampleFields f, int16_t latitudeWord, double latitudeMinutes, int16_t longitudeWord,
                    double longitudeMinutes)
{
    f.LatitudeDegrees = latitudeWord;
    f.LatitudeMinutes = latitudeMinutes;
    f.LongitudeDegrees = longitudeWord;
    f.LongitudeMinutes = longitudeMinutes;
    return f;
}

TEST(HtiSampleTest, NameDecidesAndWidthComesFromTheFirstRecords)
{
    // A reader built with a null argument answers the type and file-name questions and serves
    // ReadFixture as the prototype for each read.
    const VHtiSampleFile prototype(nullptr);
    EXPECT_EQ(prototype.GetDataFileType(), 0x71000000u);
    // The extension is matched regardless of case, and a longer extension such as .smp1 is
    // rejected.
    EXPECT_TRUE(prototype.IsSupportedFileName(L"/d/x.SMP"));
    EXPECT_FALSE(prototype.IsSupportedFileName(L"/d/x.smp1"));

    VHtiSampleFields second;
    second.PingNumber = 2;
    // The width is 1 or 2. It depends on whether a lone record is 132 + 8N or 132 + 10N bytes
    // long, or whether the second ping's header lies 8N or 10N bytes after the first. Content that
    // fits neither is still accepted, with width 1.
    const struct
    {
        const char* Name;
        std::string Bytes;
        int32_t Width;
    } cases[] = {
        {"one record, size 132 + 8N", VHtiSampleBuilder(8).Record({}).Str(), 1},
        {"one record, size 132 + 10N", VHtiSampleBuilder(10).Record({}).Str(), 2},
        {"the next ping follows 8N bytes on", VHtiSampleBuilder(8).Record({}).Record(second).Str(), 1},
        {"the next ping follows 10N bytes on", VHtiSampleBuilder(10).Record({}).Record(second).Str(), 2},
        {"any content is claimed", std::string(10, 'x'), 1},
    };
    const VTempFolder folder;
    for (const auto& c : cases)
    {
        const VFixtureRead read = ReadFixture(prototype, folder, "x.smp", c.Bytes);
        ASSERT_TRUE(read.Accepted) << c.Name;
        EXPECT_EQ(static_cast<VHtiSampleFile&>(*read.Reader).GetHtiSampleWidth(), c.Width) << c.Name;
    }
}

struct VSampleCase
{
    const char* Name;
    std::string Bytes;
    bool Failed;
    int64_t Pings;
    std::string Start;
    std::string Stop;
    std::string Track;
    std::string Cal;
};

// Format versions, date layouts, hemisphere coding and the walk over the records.
TEST(HtiSampleTest, RecordsGiveTimesTrackPingsAndSettings)
{
    // In the standard layout, the date bytes are month, day, hour and minute. Version 106 takes
    // Seconds as whole seconds, while versions 105 and 100 read 1025 and 1000 as hundredths,
    // giving 10.25 and 10.00. Before 106 the month byte counts from 0, so 2 is March and 5 is
    // June.
    const VHtiSampleFields v106 = Fields(106, {6, 15, 12, 30}, 10);
    VHtiSampleFields skipped = v106;
    // Status 0xFFFF makes the record unusable, so a file holding only this record fails.
    skipped.Status = 0xFFFF;
    VHtiSampleFields noSamples = At(v106, 10, 0, 20, 0);
    // A negative SampleCount means the record has no samples, so the next header follows directly
    // after it.
    noSamples.SampleCount = -5;
    // In the alternative layout, the first ping's hour byte carries 0x80. The second ping repeats
    // second 10, and its time runs on by PingInterval 200, which shows as 0.2 seconds.
    const VSampleCase cases[] = {
        {"version 106, standard layout: month as written, whole seconds",
         VHtiSampleBuilder().Record(v106).Str(), false, 1, "2020-06-15 12:30:10.0000",
         "2020-06-15 12:30:10.0000", "", NoCal},
        {"version 105, standard layout: month byte 2 is March, hundredths",
         VHtiSampleBuilder().Record(Fields(105, {2, 15, 12, 30}, 1025)).Str(), false, 1,
         "2020-03-15 12:30:10.2500", "2020-03-15 12:30:10.2500", "", NoCal},
        {"version 106, alternative layout: day, month, minute, hour; same second runs on by the interval",
         VHtiSampleBuilder()
             .Record(Alternative(Fields(106, {15, 6, 30, 12 | 0x80}, 10), 1))
             .Record(Alternative(Fields(106, {15, 6, 30, 12}, 10), 2))
             .Str(),
         false, 2, "2020-06-15 12:30:10.0000", "2020-06-15 12:30:10.2000", "", "1:200:2 2:0.4:0 3:1.5:0"},
        {"version 107: 8192 + degrees is south",
         VHtiSampleBuilder().Record(At(Fields(107, {6, 15, 12, 30}, 10), 8192 + 45, 30.0, 10, 0)).Str(),
         false, 1, "2020-06-15 12:30:10.0000", "2020-06-15 12:30:10.0000",
         "2020-06-15 12:30:10.0000 -45.500000 10.000000", NoCal},
        {"version 100: degrees counted down from 32768 are west",
         VHtiSampleBuilder().Record(At(Fields(100, {5, 15, 12, 30}, 1000), 10, 15.0, 32768 - 120, 0)).Str(),
         false, 1, "2020-06-15 12:30:10.0000", "2020-06-15 12:30:10.0000",
         "2020-06-15 12:30:10.0000 10.250000 -120.000000", NoCal},
        {"a record at 0, 0 counts but adds no position",
         VHtiSampleBuilder().Record(At(v106, 0, 0, 0, 0)).Str(), false, 1, "2020-06-15 12:30:10.0000",
         "2020-06-15 12:30:10.0000", "", NoCal},
        {"no usable record with a valid time fails", VHtiSampleBuilder().Record(skipped).Str(), true, 0,
         "invalid", "invalid", "", ""},
        {"a record cut short ends the walk and keeps the records before it",
         VHtiSampleBuilder().Record(v106).Str() + VHtiSampleBuilder().Record(v106).Str().substr(0, 60), false,
         1, "2020-06-15 12:30:10.0000", "2020-06-15 12:30:10.0000", "", NoCal},
        {"a record without samples is followed by the next header",
         VHtiSampleBuilder().Record(noSamples).Record(At(v106, 10, 0, 20, 0)).Str(), false, 1,
         "2020-06-15 12:30:10.0000", "2020-06-15 12:30:10.0000",
         "2020-06-15 12:30:10.0000 10.000000 20.000000", NoCal},
        {"an empty file fails", "", true, 0, "invalid", "invalid", "", ""},
    };
    const VHtiSampleFile prototype(nullptr);
    const VTempFolder folder;
    for (const VSampleCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        ExpectRead(ReadFixture(prototype, folder, "x.smp", c.Bytes),
                   {c.Failed, c.Pings, c.Start, c.Stop, c.Track, "*", c.Cal});
    }
}

TEST(HtiSampleTest, EmptyFileLogsTheAbortedRead)
{
    VLogCapture log;
    const VTempFolder folder;
    // Reading an empty file fails and logs that the file is no longer available, naming its full
    // path.
    EXPECT_TRUE(ReadFixture(VHtiSampleFile(nullptr), folder, "empty.smp", "").Failed);
    EXPECT_NE(log.Finish().find("Error: Read operation aborted as data file " + folder.PathOf("empty.smp") +
                                " is no longer available."),
              std::string::npos);
}

TEST(HtiSampleTest, DamagedFilesNeverCrash)
{
    const VHtiSampleFields v106 = Fields(106, {6, 15, 12, 30}, 10);
    // One record of each kind used above gives the mutations varied fields to damage: a standard
    // record with a position, an alternative-layout record, and a version 100 record with a
    // western longitude.
    const std::string bytes = VHtiSampleBuilder()
                                  .Record(At(v106, 10, 0, 20, 0))
                                  .Record(Alternative(Fields(106, {15, 6, 30, 12}, 11), 2))
                                  .Record(At(Fields(100, {5, 15, 12, 30}, 1000), 10, 15.0, 32768 - 120, 0))
                                  .Str();
    // At least one mutated file must be read, and Excess must stay empty; its text is printed when
    // it is not.
    const VMutationSummary summary = ReadMutations(VHtiSampleFile(nullptr), "x.smp", bytes);
    EXPECT_GT(summary.Read, 0);
    EXPECT_TRUE(summary.Excess.empty()) << summary.Excess;
}

} // namespace
} // namespace Ostrolux

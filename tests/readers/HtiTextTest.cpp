/*
 * Tests the three HTI text report readers, for bottom, integration and raw files, which read the
 * same line format. Reports are assembled line by line with HtiReport, starting with the fixture's
 * HtiSystemLine, and read through the harness. The tables check ping counts, start and stop times,
 * calibration settings and, for bottom files, the track built from position rows. The raw reader's
 * ping count follows Start, End and Stop lines and row numbers. The registry must pick the raw
 * reader for a report named .raw.
 */
#include "readers/HtiText.h"

#include "readers/ReaderRegistry.h"
#include "tests/support/HtiFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ReaderHarness.h"

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using namespace Ostrolux::Test;

// Start5 and End5 bracket run 5, whose End line gives Ending Ping 500. Start6 and End6 give run 6,
// with 300. The Start lines keep two blanks after Start, as the line classifier requires.
constexpr std::string_view Start5 = "* Start  run number 5 at Wed Mar 23 10:12:33 2005";
constexpr std::string_view End5 = "* End of run number 5 at Wed Mar 23 10:20:00 2005 Ending Ping = 500";
constexpr std::string_view Start6 = "* Start  run number 6 at Wed Mar 23 10:30:00 2005";
constexpr std::string_view End6 = "* End of run number 6 at Wed Mar 23 10:40:00 2005 Ending Ping = 300";
constexpr std::string_view Stop = "* Stop Processing at Wed Mar 23 11:00:00 2005";
// Processing opens the data-processing section, where calibration rows with IDs 216 and 250 are
// read.
constexpr std::string_view Processing = "* Data processing parameters";
constexpr std::string_view Frequency120 = "   216      120.0";
constexpr std::string_view Pulse04 = "   250      0.4";
const std::string NoCal = "1:-:0 2:-:0 3:-:0";

// A position row of a version-1.0 report at the time of day.
std::string Row(std::string_view time, std::string_view latitude = "N 48 7.038", int ping = 1)
{
    // The row holds five numbers between the time and the ping, which is the layout
    // ParseHtiPositionRow accepts for version 1.0.
    return " 1 2.5 " + std::string(latitude) + " E 11 31.000 x " + std::string(time) + " 3 1.0 2.0 3.0 4 " +
           std::to_string(ping);
}

TEST(HtiTextTest, NamesAndContentDecideTheReader)
{
    // Each reader has its own type code and extension, and extensions match regardless of case. A
    // .bot name does not suit the raw reader.
    const VHtiBotFile bot(nullptr);
    const VHtiIntFile integration(nullptr);
    const VHtiRawFile raw(nullptr);
    EXPECT_EQ(bot.GetDataFileType(), 0x74000000u);
    EXPECT_EQ(integration.GetDataFileType(), 0x72000000u);
    EXPECT_EQ(raw.GetDataFileType(), 0x70000000u);
    EXPECT_TRUE(bot.IsSupportedFileName(L"/d/x.BOT"));
    EXPECT_TRUE(integration.IsSupportedFileName(L"/d/x.Int"));
    EXPECT_TRUE(raw.IsSupportedFileName(L"/d/x.Raw"));
    EXPECT_FALSE(raw.IsSupportedFileName(L"/d/x.bot"));

    const std::string report = HtiReport({HtiSystemLine});
    const VTempFolder folder;
    // Acceptance needs both a matching name and the System marker at the start of the content.
    EXPECT_TRUE(ReadFixture(bot, folder, "x.BOT", report).Accepted);
    EXPECT_FALSE(ReadFixture(bot, folder, "x.BOT", "* System: Model 2x").Accepted); // marker differs
    EXPECT_FALSE(ReadFixture(bot, folder, "x.txt", report).Accepted);               // name differs
    EXPECT_TRUE(ReadFixture(integration, folder, "x.int", report).Accepted);
}

struct VTextCase
{
    const char* Name;
    std::string Bytes;
    bool Failed;
    int64_t Pings;
    std::string Start;
    std::string Stop;
    std::string Cal;
};

// The run state machine of raw and integration reports, and their ping arithmetic.
TEST(HtiTextTest, RawReportsCountPingsOfTheirRuns)
{
    // Pings are summed per run. A closed run with rows adds its Ending Ping, and an open last run
    // adds its last row number: 500 + 300 = 800 and 500 + 120 = 620. A run closed with no rows
    // adds 0, which leaves 300. Rows without any run give their last number, 75. A Stop line
    // closes the run with its last row number, 40, and moves the stop time to 11:00:00.
    const VTextCase cases[] = {
        {"two closed runs with rows: the Ending Ping numbers",
         HtiReport({HtiSystemLine, Start5, "    1 x", "  499 x", End5, Start6, "   20 x", End6}), false, 800,
         "2005-03-23 10:12:33.0000", "2005-03-23 10:40:00.0000", NoCal},
        {"a last run without End line adds its last row number",
         HtiReport({HtiSystemLine, Start5, "    1 x", End5, Start6, "   12 x", "  120 x"}), false, 620,
         "2005-03-23 10:12:33.0000", "2005-03-23 10:30:00.0000", NoCal},
        {"a run closed without rows adds nothing",
         HtiReport({HtiSystemLine, Start5, End5, Start6, "    7 x", End6}), false, 300,
         "2005-03-23 10:12:33.0000", "2005-03-23 10:40:00.0000", NoCal},
        {"rows without Start or End lines: the last row number",
         HtiReport({HtiSystemLine, "    1 x", "   75 x"}), false, 75, "2005-03-23 10:12:33.0000",
         "2005-03-23 10:12:33.0000", NoCal},
        {"a Stop line closes the run and extends the time; its row number stays",
         HtiReport({HtiSystemLine, Start5, "   40 x", Stop}), false, 40, "2005-03-23 10:12:33.0000",
         "2005-03-23 11:00:00.0000", NoCal},
        {"calibration rows of the data-processing section, each value once",
         HtiReport({HtiSystemLine, Processing, Frequency120, Pulse04, Frequency120, Start5, "   10 x"}),
         false, 10, "2005-03-23 10:12:33.0000", "2005-03-23 10:12:33.0000", "1:120:2 2:0.4:0 3:-:0"},
        {"an empty line inside the report fails it", HtiReport({HtiSystemLine, "", Start5}), true, 0,
         "2005-03-23 10:12:33.0000", "2005-03-23 10:12:33.0000", ""},
        {"a line of exactly 160 characters gives no empty line",
         HtiReport({HtiSystemLine, "  5 " + std::string(156, 'x'), Start5}), false, 5,
         "2005-03-23 10:12:33.0000", "2005-03-23 10:12:33.0000", NoCal},
        {"a line of 161 characters arrives in one piece without an empty line after it",
         HtiReport({HtiSystemLine, "  5 " + std::string(157, 'x'), Start5}), false, 5,
         "2005-03-23 10:12:33.0000", "2005-03-23 10:12:33.0000", NoCal},
        {"lines too short for their fields read as no value",
         HtiReport(
             {HtiSystemLine, "* Start  run", "* End of", "* System: M", "    3 x", "* Data pr", "   216"}),
         false, 3, "2005-03-23 10:12:33.0000", "2005-03-23 10:12:33.0000", NoCal},
    };
    // In the second case no End line follows run 6, so the stop time is Start6's 10:30:00. In the
    // last case the short Start, End and System lines change nothing, and the count is the lone
    // row's 3.
    const VHtiRawFile raw(nullptr);
    const VTempFolder folder;
    for (const VTextCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // Raw reports hold no positions: the track stays empty.
        ExpectRead(ReadFixture(raw, folder, "x.raw", c.Bytes),
                   {c.Failed, c.Pings, c.Start, c.Stop, "", "*", c.Cal});
    }
}

TEST(HtiTextTest, IntegrationReportsKeepNoPingCountAndNameTheFileOnFailure)
{
    // An integration report with a row numbered 499 and an End line with Ending Ping 500 still
    // keeps a ping count of 0.
    const VHtiIntFile integration(nullptr);
    const VTempFolder folder;
    const VFixtureRead read =
        ReadFixture(integration, folder, "x.int", HtiReport({HtiSystemLine, Start5, "  499 x", End5}));
    EXPECT_FALSE(read.Failed);
    EXPECT_EQ(read.Reader->GetPingCount(), 0);

    // An empty line inside the report fails the read, and the log names the file's full path.
    VLogCapture log;
    const VFixtureRead broken =
        ReadFixture(integration, folder, "broken.int", HtiReport({HtiSystemLine, Start5, "", End5}));
    EXPECT_TRUE(broken.Failed);
    const std::string text = log.Finish();
    EXPECT_NE(text.find("Error: Read operation aborted as data file " + folder.PathOf("broken.int") +
                        " is no longer available."),
              std::string::npos)
        << text;
}

// Physical-echo files: rows are collected for the open run and reach the track at its end.
TEST(HtiTextTest, PhysicalEchoRunsGiveTheirTrack)
{
    // Here the start time is the first row's 10:00:00 when that comes before Start5's 10:12:33.
    // With only a later row, the System line's 10:12:33 stays the start. Two rows with the same
    // time give one position. S 12 30.0 gives -12.5, while the longitude stays 11 31.000. With a
    // Stop line and no End line, the stop time stays 10:12:33.
    const struct
    {
        const char* Name;
        std::string Bytes;
        std::string Track;
        std::string Start;
        std::string Stop;
    } cases[] = {
        {"a run's rows at 10:00:00, 10:00:00 and 10:00:05: two positions on the Start date",
         HtiReport(
             {HtiSystemLine, Start5, Row("10:00:00"), Row("10:00:00"), Row("10:00:05", "S 12 30.0"), End5}),
         "2005-03-23 10:00:00.0000 48.117300 11.516667 | 2005-03-23 10:00:05.0000 -12.500000 11.516667",
         "2005-03-23 10:00:00.0000", "2005-03-23 10:20:00.0000"},
        {"rows after the last End line are not stored",
         HtiReport({HtiSystemLine, Start5, Row("10:00:00"), End5, Row("10:30:00")}),
         "2005-03-23 10:00:00.0000 48.117300 11.516667", "2005-03-23 10:00:00.0000",
         "2005-03-23 10:20:00.0000"},
        {"a Stop line with a run open stores the rows",
         HtiReport({HtiSystemLine, Start5, Row("10:00:00"), Stop}),
         "2005-03-23 10:00:00.0000 48.117300 11.516667", "2005-03-23 10:00:00.0000",
         "2005-03-23 10:12:33.0000"},
        {"a row at 0, 0 is dropped and does not hide the next row of its time",
         HtiReport({HtiSystemLine, Start5, " 1 2.5 N 0 0.0 E 0 0.0 x 10:00:00 3 1.0 2.0 3.0 4 1",
                    " 1 2.5 N 1 0.0 E 0 0.0 x 10:00:00 3 1.0 2.0 3.0 4 2", End5}),
         "2005-03-23 10:00:00.0000 1.000000 0.000000", "2005-03-23 10:00:00.0000",
         "2005-03-23 10:20:00.0000"},
        {"an implicit run after a System line with a sequence; the next End line stores it",
         HtiReport({HtiSystemLine, Row("10:13:00"), End5}), "2005-03-23 10:13:00.0000 48.117300 11.516667",
         "2005-03-23 10:12:33.0000", "2005-03-23 10:20:00.0000"},
        {"the first System line's version keeps the row layout",
         HtiReport({HtiSystemLine,
                    "* System: Model 243 Sequence: 12 Date: Wed Mar 23 10:12:33 2005 (file format "
                    "version 2.0)",
                    Start5, Row("10:00:00"), End5}),
         "2005-03-23 10:00:00.0000 48.117300 11.516667", "2005-03-23 10:00:00.0000",
         "2005-03-23 10:20:00.0000"},
    };
    // Each case must be accepted and read without error before its track and times are compared.
    // TrackText separates positions with a bar.
    const VHtiBotFile bot(nullptr);
    const VTempFolder folder;
    for (const auto& c : cases)
    {
        const VFixtureRead read = ReadFixture(bot, folder, "x.bot", c.Bytes);
        ASSERT_TRUE(read.Accepted) << c.Name;
        EXPECT_FALSE(read.Failed) << c.Name << " " << read.Error;
        EXPECT_EQ(TrackText(*read.Reader), c.Track) << c.Name;
        EXPECT_EQ(TimeText(read.Reader->GetStartTime()), c.Start) << c.Name;
        EXPECT_EQ(TimeText(read.Reader->GetStopTime()), c.Stop) << c.Name;
    }
}

TEST(HtiTextTest, ReportNamedRawIsReadByTheHtiReader)
{
    const VTempFolder folder;
    // Given only the path, the registry must return a reader of the raw report type.
    const std::wstring path = folder.WriteFile(
        "survey.raw", HtiReport({HtiSystemLine, Start5, "   20 x", End5, Start6, "    4 x"}));
    const VEchoDataFileReader registry;
    std::unique_ptr<VEchoDataFile> reader = registry.CreateReader(path, VCancellationToken());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetDataFileType(), 0x70000000u);
    // ReadDataFile returns false for this report. The count is run 5's Ending Ping, 500, plus the
    // open run 6's last row number, 4, giving 504.
    EXPECT_FALSE(reader->ReadDataFile());
    EXPECT_EQ(reader->GetPingCount(), 504);
}

TEST(HtiTextTest, DamagedReportsNeverCrash)
{
    // The mutations fall on run lines, rows, calibration rows of the data-processing section and
    // the Stop line.
    const std::string bot = HtiReport(
        {HtiSystemLine, Start5, Row("10:00:00"), Row("10:00:05"), End5, Processing, Frequency120, Stop});
    const std::string raw =
        HtiReport({HtiSystemLine, Start5, "   20 x", End5, Processing, Pulse04, Start6, "    4 x", Stop});
    const VHtiBotFile botPrototype(nullptr);
    const VHtiRawFile rawPrototype(nullptr);
    const struct
    {
        const VEchoDataFile& Prototype;
        const char* Name;
        const std::string& Bytes;
    } fixtures[] = {{botPrototype, "x.bot", bot}, {rawPrototype, "x.raw", raw}};
    // For each fixture, at least one mutated file must be read and Excess must stay empty.
    for (const auto& [prototype, name, bytes] : fixtures)
    {
        const VMutationSummary summary = ReadMutations(prototype, name, bytes);
        EXPECT_GT(summary.Read, 0) << name;
        EXPECT_TRUE(summary.Excess.empty()) << summary.Excess;
    }
}

} // namespace
} // namespace Ostrolux

/*
 * Checks the HTI report helpers one table at a time: the content test on a file's first bytes, the
 * classification of lines by prefix, date parsing, the Start, End, Stop and System line parsers,
 * position and calibration rows, and the line reader. Each test feeds a table of inputs to one
 * free function and compares the result with fixed text or numbers. Times are compared through
 * TimeText, which shows four fractional digits or "invalid". Position rows depend on a format
 * version, which is passed in directly here. Files are written to a temporary folder and read back
 * through VBlockFile.
 */
#include "readers/HtiReport.h"

#include "foundation/files/File.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/UserLocale.h"
#include "tests/support/HtiFixture.h"
#include "tests/support/ReaderHarness.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TimeSettings.h"

#include <charconv>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using namespace Ostrolux::Test;

TEST(HtiReportTest, ContentTestNeedsTheWholeMarker)
{
    // The marker is compared byte for byte and case-sensitively. The 18 bytes of "* System: Model
    // 24" are enough, while 17 bytes, a lower-case letter or an empty file are rejected.
    const struct
    {
        std::string Bytes;
        bool Accepted;
    } cases[] = {
        {"* System: Model 243 Sequence: 1", true},
        {"* System: Model 24", true},
        {"* System: Model 2", false}, // 17 bytes
        {"* System: model 243", false},
        {"", false},
    };
    const VTempFolder folder;
    for (const auto& c : cases)
    {
        // Each case rewrites the same file name, so every check reads only its own bytes.
        VBlockFile file(folder.WriteFile("x.raw", c.Bytes));
        EXPECT_EQ(IsHtiReportFile(file), c.Accepted) << c.Bytes;
    }
}

TEST(HtiReportTest, LinesAreClassifiedByTheirPrefix)
{
    // Prefixes are matched exactly, blanks and case included. The Start prefix needs one blank
    // after the asterisk and two after Start. A line shorter than its prefix, such as the bare
    // word Results, falls through to OtherLine.
    const struct
    {
        const wchar_t* Line;
        HtiLineKind Kind;
    } cases[] = {
        {L"", HtiLineKind::EmptyLine},
        {L"   12  4.5", HtiLineKind::IndentedLine},
        {L"* Start  run number 5", HtiLineKind::StartLine},
        {L"*  Start  run", HtiLineKind::OtherLine}, // two blanks after the asterisk
        {L"* Start run", HtiLineKind::OtherLine},   // one blank after Start
        {L"* End of run", HtiLineKind::EndLine},
        {L"* Stop Processing at", HtiLineKind::StopLine},
        {L"* System: Model 243", HtiLineKind::SystemLine},
        {L"* Results of run", HtiLineKind::ResultsLine},
        {L"Results for anything", HtiLineKind::ResultsLine},
        {L"Results", HtiLineKind::OtherLine},
        {L"* Data processing", HtiLineKind::DataProcessingLine},
        {L"* Star", HtiLineKind::OtherLine}, // shorter than every prefix
        {L"* start  run", HtiLineKind::OtherLine},
        {L"Other text", HtiLineKind::OtherLine},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyHtiLine(c.Line), c.Kind) << WideToUtf8(c.Line);
}

TEST(HtiReportTest, DatesParseInAnyUserLocale)
{
    const struct
    {
        const wchar_t* Text;
        std::string Expected;
    } cases[] = {
        {L"Wed Mar 23 10:12:33 2005", "2005-03-23 10:12:33.0000"},
        {L"Sun Dec  4 23:59:59 2011  ", "2011-12-04 23:59:59.0000"},
        {L"Wed Mar 23 2005", "invalid"},          // no ':'
        {L"Wed", "invalid"},                      // shorter than the day name
        {L"Wed 1:12:33 2005", "invalid"},         // the ':' too near the start
        {L"Wed Foo 23 10:12:33 2005", "invalid"}, // no month
        {L"", "invalid"},
    };
    // The same table must give the same times under the C locale and a German one, so day and
    // month names do not depend on the user locale. A blank trailing after the year is accepted.
    for (const char* locale : {"C", "de_DE.UTF-8"})
    {
        const VScopedUserLocale userLocale(MakeUserLocale(locale, locale));
        for (const auto& c : cases)
            EXPECT_EQ(TimeText(ParseHtiDate(c.Text)), c.Expected) << locale << " " << WideToUtf8(c.Text);
    }
}

TEST(HtiReportTest, RunLinesGiveNumberTimeAndEndingPing)
{
    // One record is reused to show which fields each parser sets. Start gives Number and Time. End
    // also gives EndingPing, which is -1 when the line has no Ending Ping field.
    VHtiRunLine run;
    ParseHtiStartLine(run, L"* Start  run number 5 at Wed Mar 23 10:12:33 2005 Rotator 2");
    EXPECT_EQ(run.Number, 5);
    EXPECT_EQ(TimeText(run.Time), "2005-03-23 10:12:33.0000");

    ParseHtiEndLine(run, L"* End of run number 7 at Wed Mar 23 10:20:00 2005 Ending Ping =   500");
    EXPECT_EQ(run.Number, 7);
    EXPECT_EQ(run.EndingPing, 500);
    EXPECT_EQ(TimeText(run.Time), "2005-03-23 10:20:00.0000");

    ParseHtiEndLine(run, L"* End of run number 8 at Wed Mar 23 10:21:00 2005");
    EXPECT_EQ(run.EndingPing, -1);
    EXPECT_EQ(TimeText(run.Time), "2005-03-23 10:21:00.0000");

    // A Stop Processing line replaces the time that the End line set.
    ParseHtiStopLine(run, L"* Stop Processing at Wed Mar 23 11:00:00 2005 Ending Ping = 9");
    EXPECT_EQ(TimeText(run.Time), "2005-03-23 11:00:00.0000");
    // Any other Stop line leaves the record as it was.
    ParseHtiStopLine(run, L"* Stop Pressing");
    EXPECT_EQ(TimeText(run.Time), "2005-03-23 11:00:00.0000");

    // Lines too short for the number give no value, like any other line that does not match.
    ParseHtiStartLine(run, L"* Start  run");
    // A failed parse still clears the record: the number 8 from the previous End line drops to 0
    // and the time turns invalid.
    EXPECT_EQ(run.Number, 0);
    EXPECT_EQ(TimeText(run.Time), "invalid");
    ParseHtiEndLine(run, L"* End of");
    EXPECT_EQ(run.Number, 0);
    EXPECT_EQ(run.EndingPing, -1);
}

TEST(HtiReportTest, SystemLineGivesSequenceDateAndVersion)
{
    // Sequence stays 0, Time invalid and FormatVersion -1 when the line stops before that field.
    // The third case shows that a Date field without its colon still parses and that version 0
    // reads as 0.0.
    const struct
    {
        const wchar_t* Line;
        int32_t Sequence;
        std::string Time;
        double Version;
    } cases[] = {
        {L"* System: Model 243 Sequence: 12 Date: Wed Mar 23 10:12:33 2005 (file format version 1.0)", 12,
         "2005-03-23 10:12:33.0000", 1.0},
        {L"* System: Model 243 Sequence: 12 Date: Wed Mar 23 10:12:33 2005", 12, "2005-03-23 10:12:33.0000",
         -1.0},
        {L"* System: Model 241 Sequence: 3 Date Tue Mar 22 01:02:03 2005 (file format version 0)", 3,
         "2005-03-22 01:02:03.0000", 0.0},
        {L"* System: Model 243 Sequence: 4", 4, "invalid", -1.0},
        {L"* System: Model 243", 0, "invalid", -1.0},
        {L"* System: M", 0, "invalid", -1.0}, // shorter than the model field
    };
    for (const auto& c : cases)
    {
        VHtiSystemLine system;
        ParseHtiSystemLine(system, c.Line);
        EXPECT_EQ(system.Sequence, c.Sequence) << WideToUtf8(c.Line);
        EXPECT_EQ(TimeText(system.Time), c.Time) << WideToUtf8(c.Line);
        EXPECT_EQ(system.FormatVersion, c.Version) << WideToUtf8(c.Line);
    }
}

TEST(HtiReportTest, PositionRowsFollowTheFormatVersion)
{
    // After the time, version 1.0 rows hold five numbers before the ping, rows read with version
    // -1 hold two, and version 0 rows hold one and mark degrees and minutes with a degree sign and
    // an apostrophe. Coordinates are degrees plus minutes over 60: N 48 7.038 gives 48.1173 and S
    // 12 30.0 gives -12.5. The time 10:00:05.25 gives 36005.25 seconds of day.
    const struct
    {
        const wchar_t* Line;
        double Version;
        bool IsPosition;
        double Latitude;
        double Longitude;
        double Seconds;
        int32_t Ping;
    } cases[] = {
        {L" 1 2.5 N 48 7.038 E 11 31.000 x 10:00:05.25 3 1.0 2.0 3.0 4 17", 1.0, true, 48.1173, 11.516667,
         36005.25, 17},
        {L" 1 2.5 S 12 30.0 W 120 15.0 x 01:02:03 3 4 99", -1.0, true, -12.5, -120.25, 3723, 99},
        {L" 1 2.5 N 48\u00B07.038' E 11\u00B031.000' x 10:00:05 3 18", 0.0, true, 48.1173, 11.516667, 36005,
         18},
        {L" 1 2.5 n 48 7.038 e 11 31.000 x 10:00:05 3 4 17", -1.0, false, 0, 0, 0, 0}, // lower-case letters
        {L" 1 2.5 N 48 7.038 E 11 31.000 x 10:00:05 3", -1.0, false, 0, 0, 0, 0},      // no ping number
        {L" 1 2.5 N 48 7.038 E 11 31.000 x 10:00:05 3 4 17", 1.0, false, 0, 0, 0, 0},  // other layout
    };
    for (const auto& c : cases)
    {
        VHtiPosition position;
        // The preset 77 shows that a rejected row resets SecondsOfDay to 0, along with the
        // coordinates.
        position.SecondsOfDay = 77;
        ASSERT_EQ(ParseHtiPositionRow(position, c.Line, c.Version), c.IsPosition) << WideToUtf8(c.Line);
        EXPECT_NEAR(position.Latitude, c.Latitude, 1e-6);
        EXPECT_NEAR(position.Longitude, c.Longitude, 1e-6);
        EXPECT_DOUBLE_EQ(position.SecondsOfDay, c.Seconds);
        // For an accepted row, TimeOfDay holds only whole seconds in ticks of 1/10,000 second, so
        // 36005.25 seconds gives 360,050,000 ticks. A rejected row leaves TimeOfDay invalid.
        if (c.IsPosition)
        {
            EXPECT_EQ(position.PingNumber, c.Ping);
            // Whole seconds only.
            EXPECT_EQ(position.TimeOfDay.Ticks(), static_cast<int64_t>(std::floor(c.Seconds)) * 10'000);
        }
        else
            EXPECT_TRUE(position.TimeOfDay.IsInvalid());
    }

    // A time without its colons leaves the time fields as they were.
    VHtiPosition position;
    position.SecondsOfDay = 42;
    EXPECT_TRUE(ParseHtiPositionRow(position, L" 1 2.5 N 1 0 E 1 0 x 100005 3 4 17", -1.0));
    EXPECT_EQ(position.SecondsOfDay, 42);
    EXPECT_TRUE(position.TimeOfDay.IsInvalid());
}

TEST(HtiReportTest, CalibrationRowsGiveFrequencyAndPulseLength)
{
    // Settings are found by fixed columns. ID 216 maps to setting 1 with FreqDataType 2, and 250
    // maps to setting 2 with type 0. A shifted column, an unknown ID such as 217, a missing or
    // empty value and nan all give none.
    const struct
    {
        const wchar_t* Line;
        std::string Expected; // "id:value:type" or "none"
    } cases[] = {
        {L"   216      120.0", "1:120:2"},
        {L"   216      119.998765 kHz", "1:120:2"},
        {L"   250      0.4004", "2:0.4:0"},
        {L"   217      120.0", "none"},
        {L"   216", "none"},       // too short for a value
        {L"   216      ", "none"}, // empty value
        {L"   216      nan", "none"},
        {L"   x  216   120.0", "none"},
    };
    for (const auto& c : cases)
    {
        const std::optional<VCalValue> value = ParseHtiCalibrationValue(c.Line);
        std::string text = "none";
        if (value)
        {
            // to_chars writes the shortest text that reads back to the same double. The expected
            // 120 and 0.4 therefore mean that 119.998765 and 0.4004 are rounded to exactly those
            // values.
            char number[32];
            const std::string_view digits(number,
                                          std::to_chars(number, number + sizeof number, value->Value).ptr);
            text = std::to_string(value->CalSettingID) + ":" + std::string(digits) + ":" +
                   std::to_string(value->FreqDataType);
        }
        EXPECT_EQ(text, c.Expected) << WideToUtf8(c.Line);
    }
}

TEST(HtiReportTest, LineReaderDecodesWindows1252AndSplitsLongLines)
{
    // Pieces hold at most 161 characters. The 160-character line arrives whole, the first
    // 161-character line fills exactly one piece, and the 163-character line splits into 161
    // characters and cc. Under Windows-1252, byte 0xB0 becomes the degree sign. A lone LF also
    // ends a line, and the last line is returned without a line end.
    const std::string line160(160, 'a');
    const std::string line161(161, 'b');
    const std::string bytes =
        "deg \xB0 end\r\n" + line160 + "\r\n" + line161 + "\r\n" + line161 + "cc\n\r\nlast";
    const VTempFolder folder;
    VBlockFile file(folder.WriteFile("x.raw", bytes));
    std::vector<std::wstring> lines;
    while (!file.IsEof())
        lines.push_back(ReadHtiLine(file));
    const std::vector<std::wstring> expected = {
        L"deg \u00B0 end",
        std::wstring(160, L'a'),
        std::wstring(161, L'b'), // the CR LF right after a full piece gives no empty line
        std::wstring(161, L'b'),
        L"cc",
        L"", // a real empty line
        L"last",
    };
    EXPECT_EQ(lines, expected);
}

} // namespace
} // namespace Ostrolux

/*
 * Tests VQuorvaneDataFile, a reader of a mark-up format whose top level is a FileInfo element
 * followed by Packet elements, some of which embed raw binary sample blocks of computed length.
 * Files are assembled with VQvdBuilder, written to a temporary folder and read through the shared
 * prototype by ReadFixture. Results are compared as texts: times, track, extents and calibration.
 * Failures are compared as the single "QVD error" log line that ReadError extracts. The cases
 * cover detection, format versions, time texts, packet contents, block-length arithmetic,
 * calibration grouping, each format error, cancellation, unopenable files, the registry and
 * mutated input.
 */
#include "readers/QuorvaneDataFile.h"

#include "foundation/text/Encoding.h"
#include "foundation/threads/CancellationToken.h"
#include "readers/ReaderRegistry.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QvdFixture.h"
#include "tests/support/ReaderHarness.h"
#include "tests/support/TempFolder.h"

#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Test::CalText;
using Test::ExtentsText;
using Test::ReadFixture;
using Test::TimeText;
using Test::TrackText;
using Test::VFixtureRead;
using Test::VLogCapture;
using Test::VQvdAttributes;
using Test::VQvdBuilder;
using Test::VTempFolder;

// Built with nullptr. It is used for the type, name and content tests and to create every reader
// here.
const VQuorvaneDataFile Prototype(nullptr);

// Day/month/year times with four fractional digits. T2, 10:05:30.2500 on 1 February 2020, is the
// latest time used, so it sets the stop time wherever it appears.
constexpr const char* T1 = "01/02/2020 10:00:00.0000";
constexpr const char* T2 = "01/02/2020 10:05:30.2500";

// The defaults that ReadDataFile adds for a file without calibration values.
constexpr const char* DefaultCal = "1:-:0 2:-:0 3:-:0";

// Reads the bytes as "run.qvd" through the prototype.
VFixtureRead Read(const std::string& bytes, const std::string& fileName = "run.qvd")
{
    // A fresh folder for each read, so files of separate reads cannot collide.
    VTempFolder folder;
    return ReadFixture(Prototype, folder, fileName, bytes);
}

// The bytes of a file: FileInfo followed by the text.
std::string File(const VQvdBuilder& body)
{
    // Prepends the default FileInfo element, which content detection requires to come first.
    return VQvdBuilder().FileInfo().Str() + body.Str();
}

// The one error line of a failed read, without its "[date time] " stamp.
std::string ReadError(const std::string& bytes)
{
    // A format error must still pass content detection, mark the read failed and leave read.Error
    // empty, so the message appears only in the captured log.
    VLogCapture log;
    const VFixtureRead read = Read(bytes);
    EXPECT_TRUE(read.Accepted);
    EXPECT_TRUE(read.Failed);
    EXPECT_EQ(read.Error, "");
    std::string text = log.Finish();
    // Drops everything up to the first "] " (the time stamp) and then the trailing newlines,
    // leaving e.g. "QVD error: ... in {run.qvd} at N."
    const size_t stamp = text.find("] ");
    text = stamp == std::string::npos ? text : text.substr(stamp + 2);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

TEST(QuorvaneDataFileTest, NameAndContentTests)
{
    EXPECT_EQ(Prototype.GetDataFileType(), 0x96000000u);
    const struct
    {
        const char* Name;
        bool Accepted;
    } names[] = {{"/data/run.qvd", true},
                 {"/data/RUN.QVD", true},
                 {"/data/run.qvd.bak", false},
                 {"/data/run.xml", false},
                 {"/data/qvd", false}};
    // Only a final .qvd in any case passes: run.qvd.bak, run.xml and a bare "qvd" are refused.
    for (const auto& c : names)
        EXPECT_EQ(Prototype.IsSupportedFileName(Utf8ToWide(c.Name)), c.Accepted) << c.Name;

    // A packet placed before FileInfo shows that the first element must be FileInfo.
    const std::string packet = VQvdBuilder().SinglebeamPacket(T1).Str();
    // After optional white space the first element must be FileInfo with Type qvd in any case. A
    // Packet, an XML declaration, a comment, a byte-order mark, another or missing Type, plain
    // text and an empty file are refused. Right content named .xml is also refused.
    const struct
    {
        const char* What;
        std::string Bytes;
        const char* FileName;
        bool Accepted;
    } contents[] = {
        {"FileInfo first", File(VQvdBuilder()), "run.qvd", true},
        {"Type in capitals", VQvdBuilder().FileInfo("1.0", "QVD").Str(), "RUN.QVD", true},
        {"leading white space", "\n\t " + File(VQvdBuilder()), "run.qvd", true},
        {"Packet first", packet + File(VQvdBuilder()), "run.QVD", false},
        {"XML declaration first", "<?xml version=\"1.0\"?>" + File(VQvdBuilder()), "run.qvd", false},
        {"comment first", "<!-- x -->" + File(VQvdBuilder()), "run.qvd", false},
        {"byte-order mark", "\xEF\xBB\xBF" + File(VQvdBuilder()), "run.qvd", false},
        {"other Type", VQvdBuilder().FileInfo("1.0", "qvx").Str(), "run.qvd", false},
        {"no Type", "<FileInfo FormatVersion=\"1\"/>", "run.qvd", false},
        {"not mark-up", "FileInfo", "run.qvd", false},
        {"empty file", "", "run.qvd", false},
        {"right content, extension xml", File(VQvdBuilder()), "run.xml", false},
    };
    for (const auto& c : contents)
    {
        VTempFolder folder;
        // Each case gets its own folder and file, opened as a VBlockFile for IsSupportedFile.
        VBlockFile file(folder.WriteFile(c.FileName, c.Bytes));
        EXPECT_EQ(Prototype.IsSupportedFile(file), c.Accepted) << c.What;
    }
}

TEST(QuorvaneDataFileTest, FileOfOnlyFileInfoReadsEmpty)
{
    // FileInfo alone reads without failure but yields invalid times, no extents, no pings and only
    // the default calibration entries.
    const VFixtureRead read = Read(File(VQvdBuilder()));
    ASSERT_TRUE(read.Accepted);
    EXPECT_FALSE(read.Failed);
    EXPECT_EQ(TimeText(read.Reader->GetStartTime()), "invalid");
    EXPECT_EQ(TimeText(read.Reader->GetStopTime()), "invalid");
    EXPECT_EQ(ExtentsText(*read.Reader), "none");
    EXPECT_EQ(read.Reader->GetPingCount(), 0);
    EXPECT_EQ(CalText(*read.Reader), DefaultCal);
}

TEST(QuorvaneDataFileTest, FormatVersions)
{
    // A version passes when it parses as one number no greater than 2: 2.0, 1.9, 2, "2." and ".5"
    // all pass. 2.1 and 3 parse but are unsupported, while 2.0.1, two and 99999999999 fail to
    // parse.
    const struct
    {
        const char* Version;
        const char* Error; // empty: accepted
    } cases[] = {
        {"2.0", ""},
        {"1.9", ""},
        {"2", ""},
        {"2.", ""},
        {".5", ""},
        {"", ""},
        {"1.7", ""},
        {"2.1", "This version of the Quorvane data file format is not supported."},
        {"3", "This version of the Quorvane data file format is not supported."},
        {"2.0.1", "Failed to parse file verison '2.0.1'."},
        {"two", "Failed to parse file verison 'two'."},
        {"99999999999", "Failed to parse file verison '99999999999'."},
    };
    for (const auto& c : cases)
    {
        const std::string bytes = VQvdBuilder().FileInfo(c.Version).Str();
        if (*c.Error == '\0')
        {
            EXPECT_FALSE(Read(bytes).Failed) << c.Version;
            continue;
        }
        // FileInfo is read whole before its versions are examined: the position is its end.
        EXPECT_EQ(ReadError(bytes), std::string("QVD error: ") + c.Error + " in {run.qvd} at " +
                                        std::to_string(bytes.size() - 1) + ".")
            << c.Version;
    }
}

TEST(QuorvaneDataFileTest, TimeTexts)
{
    // Dates are day/month/year with a two-digit day and month and a year from 1970 on. The
    // separators are not checked, and an overflowing day rolls over: 31/02/2021 becomes 3 March.
    // The fraction counts ten-thousandths, so ".5" is 0.0005 s and ".5000" is 0.5 s. A one-digit
    // day, empty fraction, day 0 or 32, month 13, year 1969, hour 24, minute or second 60, or a
    // signed or non-digit fraction is refused.
    const struct
    {
        const char* Time;
        const char* Expected; // empty: rejected
    } cases[] = {
        {"01/02/2020 10:00:00.0000", "2020-02-01 10:00:00.0000"},
        {"01/02/2020 10:00:00.0", "2020-02-01 10:00:00.0000"},
        {"01/02/2020 10:00:12.5000", "2020-02-01 10:00:12.5000"},
        {"01/02/2020 10:00:12.5", "2020-02-01 10:00:12.0005"},
        {"31/12/1970 23:59:59.9999", "1970-12-31 23:59:59.9999"},
        {"31/02/2021 08:00:00.0000", "2021-03-03 08:00:00.0000"},
        {"01-02-2020T10:00:00,0000", "2020-02-01 10:00:00.0000"},
        {"1/2/2020 10:00:00.0000", ""},
        {"01/02/2020 10:00:00.", ""},
        {"00/02/2020 10:00:00.0000", ""},
        {"32/02/2020 10:00:00.0000", ""},
        {"01/13/2020 10:00:00.0000", ""},
        {"01/02/1969 10:00:00.0000", ""},
        {"01/02/2020 24:00:00.0000", ""},
        {"01/02/2020 10:60:00.0000", ""},
        {"01/02/2020 10:00:60.0000", ""},
        {"01/02/2020 10:00:00.-001", ""},
        {"01/02/2020 10:00:00.00x0", ""},
    };
    for (const auto& c : cases)
    {
        // A Roll packet carries only a Parameters Time, so that time alone sets the start.
        const std::string bytes = File(VQvdBuilder().SimplePacket("Roll", c.Time));
        if (*c.Expected != '\0')
        {
            const VFixtureRead read = Read(bytes);
            ASSERT_FALSE(read.Failed) << c.Time;
            EXPECT_EQ(TimeText(read.Reader->GetStartTime()), c.Expected) << c.Time;
            continue;
        }
        // A refused time fails the whole read. The message quotes the text and the attribute it
        // came from; the position after "at " is not compared.
        const std::string error = ReadError(bytes);
        EXPECT_NE(
            error.find(std::string("QVD error: Unabled to convert \"") + c.Time +
                       "\" into a valid date for Time attribute from Parameters element in {run.qvd} at "),
            std::string::npos)
            << error;
    }
}

TEST(QuorvaneDataFileTest, PacketsGiveTimesTrackAndPings)
{
    // Three singlebeam pings, two positions, a Roll at T2, a transducer list (one Transducer
    // without Name) and a second FileInfo. Start and stop are taken across packet types, the track
    // keeps the positions in file order, and the later FileInfo does not fail the read.
    VQvdBuilder body;
    body.SinglebeamPacket(T1, 3)
        .PositionPacket("01/02/2020 10:01:00.0000", "54.5", "-162.25")
        .SimplePacket("Roll", T2)
        .PositionPacket("01/02/2020 10:02:00.0000", "54.75", "-162.5")
        .Open("Packet", {{"Type", "TransducerList"}})
        .Empty("Transducer", {{"Name", "38 kHz"}})
        .Empty("Transducer")
        .Close("Packet")
        .FileInfo("2.0");
    const VFixtureRead read = Read(File(body));
    ASSERT_FALSE(read.Failed) << read.Error;
    EXPECT_EQ(read.Reader->GetPingCount(), 3);
    EXPECT_EQ(TimeText(read.Reader->GetStartTime()), "2020-02-01 10:00:00.0000");
    EXPECT_EQ(TimeText(read.Reader->GetStopTime()), "2020-02-01 10:05:30.2500");
    EXPECT_EQ(TrackText(*read.Reader), "2020-02-01 10:01:00.0000 54.500000 -162.250000 | "
                                       "2020-02-01 10:02:00.0000 54.750000 -162.500000");
    EXPECT_EQ(ExtentsText(*read.Reader), "54.500000..54.750000 -162.500000..-162.250000");
}

TEST(QuorvaneDataFileTest, PositionThatIsNotFiniteIsDropped)
{
    VQvdBuilder body;
    // A NaN latitude and an infinite longitude each drop their whole position.
    body.PositionPacket(T1, "nan", "10").PositionPacket(T2, "54", "inf");
    const VFixtureRead read = Read(File(body));
    ASSERT_FALSE(read.Failed);
    EXPECT_EQ(TrackText(*read.Reader), "");
    EXPECT_EQ(ExtentsText(*read.Reader), "none");
    // The packets' times still count.
    EXPECT_EQ(TimeText(read.Reader->GetStartTime()), "2020-02-01 10:00:00.0000");
    EXPECT_EQ(TimeText(read.Reader->GetStopTime()), "2020-02-01 10:05:30.2500");
}

// Sample blocks are passed over by their computed length: a wrong length would land the reader
// inside the block or past the end tag, and the read would fail.
TEST(QuorvaneDataFileTest, BlockLengths)
{
    // Each helper opens a packet of its type with Parameters at T1 and leaves it open for the
    // PingData that follows.
    const auto singlebeam = [](VQvdBuilder& b) -> VQvdBuilder& {
        return b.Open("Packet", {{"Type", "SinglebeamAnglePing"}}).Parameters(T1);
    };
    const auto multibeam = [](VQvdBuilder& b) -> VQvdBuilder& {
        return b.Open("Packet", {{"Type", "MultibeamPing"}}).Parameters(T1);
    };

    VQvdBuilder b;
    // Single-beam: Angle Float 100 samples = 800 bytes; PulseCompressedAngle Double = 1600 bytes;
    // compressed precisions take CompressedByteCount, 0 included; single targets are mark-up, and an
    // empty-element PingData of single targets holds none.
    singlebeam(b)
        .PingData("Angle", "Float", "100", 800)
        .PingData("PulseCompressedAngle", "Double", "100", 1600);
    b.Open("PingData", {{"StorageDataType", "Sv"},
                        {"SamplePrecision", "CompressedShort"},
                        {"SampleCount", "9"},
                        {"CompressedByteCount", "0"}})
        .Close("PingData");
    b.Open("PingData", {{"StorageDataType", "TS"},
                        {"SamplePrecision", "compressedbyte"},
                        {"SampleCount", "9"},
                        {"CompressedByteCount", "7"}})
        .Block(7)
        .Close("PingData");
    b.Open("PingData",
           {{"StorageDataType", "SingleTarget"}, {"SamplePrecision", "SingleTarget"}, {"SampleCount", "0"}})
        .Empty("SingleTarget", {{"Range", "10"}})
        .Raw("<!-- a note -->")
        .Open("SingleTarget")
        .Close("SingleTarget")
        .Close("PingData");
    b.Empty("PingData",
            {{"StorageDataType", "SingleTarget"}, {"SamplePrecision", "Double"}, {"SampleCount", "0"}});
    // Size 3 takes 48 bytes, 16 for each entry. The calibration table's children are mark-up and
    // carry no block.
    b.Open("MatchedFilter", {{"Size", "3"}}).Block(48).Close("MatchedFilter");
    b.Open("FrequencyCalibrationTable")
        .Empty("Frequency")
        .Open("Gain")
        .Close("Gain")
        .Close("FrequencyCalibrationTable");
    b.Close("Packet");
    // Multibeam: 5 beams of which 3 carry data: Angle Float 100 samples = 2400 bytes.
    multibeam(b).Open("BeamsWithData", {{"BeamCount", "5"}}).Raw(std::string("\x01\x00\x02\x00\xFF", 5));
    b.Close("BeamsWithData")
        .Open("BeamAngles", {{"BeamCount", "5"}, {"BeamAngleMode", "Variable"}})
        .Block(40);
    b.Close("BeamAngles").PingData("Angle", "Float", "100", 2400).Close("Packet");
    // Without BeamsWithData the BeamAngles count is the number of beams; a Constant BeamAngles has no block.
    multibeam(b).Empty("BeamAngles", {{"BeamCount", "4"}, {"BeamAngleMode", "constant"}});
    // With 4 beams and no BeamsWithData, Boolean takes one byte per sample: 4 × 10 = 40. The last
    // packet's Double data over 2 beams takes 2 × 3 × 8 = 48. BeamAngleMode matches in any case.
    b.PingData("Boolean", "Boolean", "10", 40).Close("Packet");
    multibeam(b).Open("BeamAngles", {{"BeamCount", "2"}, {"BeamAngleMode", "Constant"}}).Close("BeamAngles");
    b.PingData("Magnitude", "Double", "3", 48).Close("Packet");

    const VFixtureRead read = Read(File(b));
    ASSERT_FALSE(read.Failed) << read.Error;
    // 9 is the six PingData elements of the singlebeam packet, the empty single-target one
    // included, plus one in each of the three multibeam packets. Every PingData counts as one
    // ping.
    EXPECT_EQ(read.Reader->GetPingCount(), 9);
}

TEST(QuorvaneDataFileTest, CalibrationValues)
{
    // Each Calibration element sits in its own Heading packet, since a packet carries one
    // Parameters and one Calibration here.
    const auto packet = [](VQvdBuilder& b, VQvdAttributes calibration) -> VQvdBuilder&
    {
        b.Open("Packet", {{"Type", "Heading"}}).Parameters(T1).Empty("Calibration", calibration);
        return b.Close("Packet");
    };
    struct VCase
    {
        const char* What;
        std::vector<VQvdAttributes> Elements;
        const char* Expected;
    };
    // From these cases, Frequency is entry 1, the pulse length 2, TransmittedPower 3,
    // FrequencyStart 4 and FrequencyEnd 5. A narrowband frequency ends in 2 and a wideband group's
    // entries in 1. Equal values collapse: 38.0 and 38 give one entry, and two identical wideband
    // elements give one group. Entries 1, 2 and 3 that never appear are appended after the found
    // ones. Values print rounded: 1.0236 becomes 1.024 and 1000.123456 becomes 1000.12346.
    const VCase cases[] = {
        {"same narrowband frequency twice",
         {{{"Frequency", "38.0"}}, {{"Frequency", "38"}}},
         "1:38:2 2:-:0 3:-:0"},
        {"wideband twice, then another band",
         {{{"Frequency", "38"}, {"FrequencyStart", "34"}, {"FrequencyEnd", "45"}},
          {{"Frequency", "38"}, {"FrequencyStart", "34"}, {"FrequencyEnd", "45"}},
          {{"Frequency", "38"}, {"FrequencyStart", "30"}, {"FrequencyEnd", "45"}}},
         "1:38:1 4:34:1 5:45:1 1:38:1 4:30:1 5:45:1 2:-:0 3:-:0"},
        {"start equal to end is narrowband",
         {{{"Frequency", "120"}, {"FrequencyStart", "120"}, {"FrequencyEnd", "120"}}},
         "1:120:2 2:-:0 3:-:0"},
        {"start without end is narrowband",
         {{{"Frequency", "70"}, {"FrequencyStart", "60"}}},
         "1:70:2 2:-:0 3:-:0"},
        {"no frequency, no frequency value",
         {{{"FrequencyStart", "34"}, {"FrequencyEnd", "45"}}},
         DefaultCal},
        {"pulse length rounded to 3 decimals",
         {{{"TransmittedPulseLength", "1.0236"}}},
         "2:1.024:0 1:-:0 3:-:0"},
        {"PulseDuration when no TransmittedPulseLength",
         {{{"PulseDuration", "0.512"}}},
         "2:0.512:0 1:-:0 3:-:0"},
        {"TransmittedPulseLength wins",
         {{{"PulseDuration", "0.512"}, {"TransmittedPulseLength", "0.256"}}},
         "2:0.256:0 1:-:0 3:-:0"},
        {"order within one element: group, pulse length, power, then later values",
         {{{"TransmittedPower", "1000.123456"},
           {"Frequency", "200"},
           {"FrequencyStart", "160"},
           {"FrequencyEnd", "260"},
           {"TransmittedPulseLength", "0.5"}},
          {{"Frequency", "38.004"}}},
         "1:200:1 4:160:1 5:260:1 2:0.5:0 3:1000.12346:0 1:38:2"},
        {"values that are not finite numbers are absent",
         {{{"Frequency", "nan"}, {"TransmittedPower", "inf"}, {"TransmittedPulseLength", "x"}},
          {{"Frequency", "NaN"}},
          {{"Frequency", "38"}, {"FrequencyStart", "nan"}, {"FrequencyEnd", "nan"}}},
         "1:38:2 2:-:0 3:-:0"},
    };
    for (const VCase& c : cases)
    {
        VQvdBuilder body;
        for (const VQvdAttributes& element : c.Elements)
            packet(body, element);
        const VFixtureRead read = Read(File(body));
        ASSERT_FALSE(read.Failed) << c.What;
        EXPECT_EQ(CalText(*read.Reader), c.Expected) << c.What;
    }

    // Group ids count the groups of the file.
    VQvdBuilder body;
    // The first two elements are identical and share group 1, and the third differs in
    // FrequencyStart and becomes group 2. The two defaults appended for entries 2 and 3 have no
    // group, hence -1: 3 + 3 + 2 = 8 values.
    packet(body, {{"Frequency", "38"}, {"FrequencyStart", "34"}, {"FrequencyEnd", "45"}});
    packet(body, {{"Frequency", "38"}, {"FrequencyStart", "34"}, {"FrequencyEnd", "45"}});
    packet(body, {{"Frequency", "38"}, {"FrequencyStart", "30"}, {"FrequencyEnd", "45"}});
    const VFixtureRead read = Read(File(body));
    ASSERT_FALSE(read.Failed);
    std::vector<int64_t> groups;
    for (const VCalValue& value : read.Reader->GetCalValues())
        groups.push_back(value.CalGroupID);
    EXPECT_EQ(groups, (std::vector<int64_t>{1, 1, 1, 2, 2, 2, -1, -1}));
}

// Every deviation from the format ends the read with one "QVD error" line.
TEST(QuorvaneDataFileTest, FormatErrors)
{
    const auto ping = [](VQvdBuilder& b) -> VQvdBuilder& { return b.PingData("Power", "Float", "1", 4); };
    const auto singlebeam = [](VQvdBuilder& b) -> VQvdBuilder& {
        return b.Open("Packet", {{"Type", "SinglebeamPing"}}).Parameters(T1);
    };
    const auto multibeam = [](VQvdBuilder& b) -> VQvdBuilder&
    {
        return b.Open("Packet", {{"Type", "MultibeamAnglePing"}})
            .Parameters(T1)
            .Empty("BeamAngles", {{"BeamCount", "2"}, {"BeamAngleMode", "Constant"}});
    };
    // The 4-byte block matches one Float sample, so only the attribute under test can fail.
    const auto pingData = [](VQvdBuilder& b, VQvdAttributes attributes) -> VQvdBuilder&
    { return b.Open("PingData", attributes).Block(4).Close("PingData"); };

    struct VCase
    {
        const char* What;
        VQvdBuilder Body;
        const char* Message;
    };
    std::vector<VCase> cases;
    // Returns a reference into the vector. Each call's chain finishes before the next push_back,
    // which could move the elements and leave the reference dangling.
    const auto add = [&](const char* what, const char* message) -> VQvdBuilder&
    {
        cases.push_back({what, VQvdBuilder(), message});
        return cases.back().Body;
    };
    add("top-level end tag", "Error reading file, unexpected Packet element").Close("Packet");
    // A comment has no element name, so the message holds an empty name between two spaces.
    add("top-level comment", "Error reading file, unexpected  element").Raw("<!-- note -->");
    add("top-level other element", "Error reading file, unexpected Parameters element").Parameters(T1);
    add("character data", "expected <").Raw("text");
    add("Packet without Type", "The Type attribute from Packet element does not exist").Open("Packet");
    add("unknown packet type", "Error reading Packet element, the package type \"Sonar\" is not supported.")
        .Open("Packet", {{"Type", "Sonar"}});
    add("FileInfo of another type", "The file info type must be 'qvd'").FileInfo("1", "xyz");
    ping(singlebeam(add("singlebeam end of data", "Expected closing Packet element")));
    // The packet type Ex80WidebandPing is read as a singlebeam packet, as its message shows.
    ping(add("singlebeam without Parameters", "Error reading Singlebeam packet, missing Parameters element")
             .Open("Packet", {{"Type", "Ex80WidebandPing"}}))
        .Close("Packet");
    singlebeam(
        add("singlebeam without PingData", "Error reading Singlebeam packet, missing PingData element"))
        .Close("Packet");
    singlebeam(add("singlebeam BeamAngles", "Error reading Singlebeam packet, unexpected BeamAngles element"))
        .Empty("BeamAngles", {{"BeamCount", "1"}, {"BeamAngleMode", "Constant"}});
    singlebeam(
        add("Parameters with an end tag", "Error reading Singlebeam packet, unexpected Parameters element"))
        .Close("Parameters");
    pingData(
        singlebeam(add("unknown storage type", "Unabled to convert \"Volts\" into a valid storage data type "
                                               "for StorageDataType attribute from PingData element")),
        {{"StorageDataType", "Volts"}, {"SamplePrecision", "Float"}, {"SampleCount", "1"}});
    pingData(
        singlebeam(add("unknown precision", "Unabled to convert \"Half\" into a valid sample precision for "
                                            "SamplePrecision attribute from PingData element")),
        {{"StorageDataType", "Power"}, {"SamplePrecision", "Half"}, {"SampleCount", "1"}});
    // "Unknown" is refused like any unlisted storage type.
    pingData(singlebeam(add("Unknown is no storage type",
                            "Unabled to convert \"Unknown\" into a valid storage data "
                            "type for StorageDataType attribute from PingData element")),
             {{"StorageDataType", "Unknown"}, {"SamplePrecision", "Float"}, {"SampleCount", "1"}});
    pingData(singlebeam(add("missing SampleCount",
                            "The SampleCount attribute from PingData element does not exist")),
             {{"StorageDataType", "Power"}, {"SamplePrecision", "Float"}});
    pingData(singlebeam(add("SampleCount not an integer",
                            "Unabled to convert \"1.5\" into a valid integer value for "
                            "SampleCount attribute from PingData element")),
             {{"StorageDataType", "Power"}, {"SamplePrecision", "Float"}, {"SampleCount", "1.5"}});
    pingData(singlebeam(add("compressed without byte count",
                            "The CompressedByteCount attribute from PingData element does not exist")),
             {{"StorageDataType", "Power"}, {"SamplePrecision", "CompressedShort"}, {"SampleCount", "1"}});
    pingData(
        singlebeam(add("SingleTarget precision with Power",
                       "The sample precision value of SingleTarget is not compatible with the storage data "
                       "type Power")),
        {{"StorageDataType", "Power"}, {"SamplePrecision", "SingleTarget"}, {"SampleCount", "1"}});
    pingData(singlebeam(add("negative SampleCount",
                            "The SampleCount attribute from PingData element must not be negative")),
             {{"StorageDataType", "Power"}, {"SamplePrecision", "Float"}, {"SampleCount", "-1"}});
    // 9e18 fits in 64 bits, but 16 bytes for each Angle Double sample makes 1.44e20, beyond 2^64
    // (about 1.8e19). The overflow is caught before any block is read.
    pingData(
        singlebeam(add("block length beyond 64 bits", "The block length of PingData element is too large")),
        {{"StorageDataType", "Angle"},
         {"SamplePrecision", "Double"},
         {"SampleCount", "9000000000000000000"}});
    pingData(singlebeam(add("negative CompressedByteCount",
                            "The CompressedByteCount attribute from PingData element must not be negative")),
             {{"StorageDataType", "Power"},
              {"SamplePrecision", "CompressedFloat"},
              {"SampleCount", "1"},
              {"CompressedByteCount", "-4"}});
    // After its block a PingData must close at once; another element fails.
    singlebeam(add("mark-up after the block", "Expected closing PingData element"))
        .Open("PingData", {{"StorageDataType", "Power"}, {"SamplePrecision", "Float"}, {"SampleCount", "1"}})
        .Block(4)
        .Empty("Extra")
        .Close("PingData");
    singlebeam(add("negative MatchedFilter Size",
                   "The Size attribute from MatchedFilter element must not be negative"))
        .Open("MatchedFilter", {{"Size", "-1"}});
    singlebeam(add("MatchedFilter end tag missing", "Expected closing MatchFilter element"))
        .Open("MatchedFilter", {{"Size", "1"}})
        .Block(16)
        .Close("Packet");
    singlebeam(add("single targets never closed", "Expected closing PingData element"))
        .Open("PingData",
              {{"StorageDataType", "SingleTarget"}, {"SamplePrecision", "Float"}, {"SampleCount", "0"}})
        .Empty("SingleTarget");
    singlebeam(add("table child not closed", "Expected closing Gain element"))
        .Open("FrequencyCalibrationTable")
        .Open("Gain")
        .Close("Phase");
    singlebeam(add("table with another child",
                   "Error reading FrequencyCalibrationTable element, unexpected Calibration element"))
        .Open("FrequencyCalibrationTable")
        .Empty("Calibration");
    singlebeam(
        add("table never closed", "Error reading FrequencyCalibrationTable element, expected closing tag."))
        .Open("FrequencyCalibrationTable");
    // In a multibeam packet the beam elements must come before PingData, and PingData with no
    // BeamAngles before it fails.
    multibeam(add("BeamsWithData after PingData",
                  "Error reading Multibeam packet, BeamAngles element must be before PingData element"))
        .PingData("Power", "Float", "1", 8)
        .Open("BeamsWithData", {{"BeamCount", "2"}})
        .Block(2)
        .Close("BeamsWithData");
    ping(add("PingData before BeamAngles",
             "Error reading Multibeam packet, the BeamAngles element is required before PingData element")
             .Open("Packet", {{"Type", "MultibeamPing"}})
             .Parameters(T1));
    multibeam(add("multibeam PulseCompressedAngle",
                  "Error reading PingData element, the storage data type "
                  "PulseCompressedAngle is not supported for multibeam pings."))
        .PingData("PulseCompressedAngle", "Float", "1", 16);
    multibeam(add("multibeam SingleTarget",
                  "Error reading PingData element, the storage data type SingleTarget is "
                  "not supported for multibeam pings."))
        .PingData("SingleTarget", "SingleTarget", "1", 0);
    multibeam(add("multibeam FrequencyCalibrationTable",
                  "Error reading Multibeam packet, unexpected FrequencyCalibrationTable element"))
        .Open("FrequencyCalibrationTable")
        .Close("FrequencyCalibrationTable");
    // The two BeamCount values must match. The message names whichever element came second.
    multibeam(
        add("BeamsWithData count differs",
            "Error reading multibeam packet, the BeamCount attribute in BeamsWithData element must match the "
            "BeamCount attriubte in BeamAngles element"))
        .Open("BeamsWithData", {{"BeamCount", "3"}})
        .Block(3)
        .Close("BeamsWithData");
    add("BeamAngles count differs",
        "Error reading multibeam packet, the BeamCount attribute in BeamAngles element "
        "must match the BeamCount attriubte in BeamsWithData element")
        .Open("Packet", {{"Type", "MultibeamPing"}})
        .Open("BeamsWithData", {{"BeamCount", "1"}})
        .Block(1)
        .Close("BeamsWithData")
        .Empty("BeamAngles", {{"BeamCount", "2"}, {"BeamAngleMode", "Constant"}});
    multibeam(add("BeamsWithData count 0",
                  "The BeamCount attribute from BeamsWithData element must be greater than or equal to 1"))
        .Open("BeamsWithData", {{"BeamCount", "0"}});
    multibeam(add("BeamAngles count 0",
                  "The BeamCount attribute from BeamAngles element must be greater than or equal to 1"))
        .Empty("BeamAngles", {{"BeamCount", "0"}, {"BeamAngleMode", "Constant"}});
    multibeam(add("BeamAngles mode",
                  "Unable to convert \"Fixed\" into a valid beam angle mode for BeamAngleMode "
                  "attribute from BeamAngles element"))
        .Empty("BeamAngles", {{"BeamCount", "2"}, {"BeamAngleMode", "Fixed"}});
    multibeam(add("Variable BeamAngles not closed", "Expected closing BeamAngles element"))
        .Open("BeamAngles", {{"BeamCount", "1"}, {"BeamAngleMode", "Variable"}})
        .Block(8)
        .Close("Packet");
    multibeam(add("BeamsWithData not closed", "Expected closing BeamsWithData element"))
        .Open("BeamsWithData", {{"BeamCount", "2"}})
        .Block(2)
        .Close("Packet");
    multibeam(add("multibeam without PingData", "Error reading Multibeam packet, missing PingData element"))
        .Close("Packet");
    // Type "pitch" is read as a Pitch packet, so packet types match in any case.
    add("simple packet end of data", "Error reading Pitch packet, expected closing packet tag.")
        .Open("Packet", {{"Type", "pitch"}})
        .Parameters(T1);
    add("simple packet without Parameters", "Error reading DepthLine packet, missing Parameters element.")
        .Open("Packet", {{"Type", "DepthLine"}})
        .Empty("Calibration", {{"Frequency", "38"}})
        .Close("Packet");
    add("simple packet with PingData", "Error reading Distance packet, unexpected PingData element")
        .Open("Packet", {{"Type", "Distance"}})
        .Parameters(T1)
        .PingData("Power", "Float", "1", 4);
    add("Position without Latitude", "The Latitude attribute from Parameters element does not exist")
        .Open("Packet", {{"Type", "Position"}})
        .Parameters(T1);
    add("Parameters without Time", "The Time attribute from Parameters element does not exist")
        .Open("Packet", {{"Type", "Roll"}})
        .Empty("Parameters");
    add("Transducer with an end tag", "Error reading TransducerList packet, unexpected Transducer element")
        .Open("Packet", {{"Type", "TransducerList"}})
        .Open("Transducer")
        .Close("Transducer");
    // A transducer list whose input ends before its closing tag fails.
    add("transducer list end of data", "Expected closing Packet element.")
        .Open("Packet", {{"Type", "TransducerList"}})
        .Empty("Transducer");

    for (const VCase& c : cases)
    {
        const std::string error = ReadError(File(c.Body));
        const std::string expected = std::string("QVD error: ") + c.Message + " in {run.qvd} at ";
        // Only the text up to "at " is compared, since the position depends on the builder's exact
        // bytes.
        EXPECT_EQ(error.substr(0, expected.size()), expected) << c.What;
    }
}

// Blocks and counts that the file cannot hold fail at the file's end, before anything is allocated.
TEST(QuorvaneDataFileTest, BlocksBeyondTheEndFailAtTheFileSize)
{
    // BeamsWithData with count 5 has only 4 bytes, and the larger counts, up to the int64 maximum,
    // cannot fit either. Each fails with end of data at the file size rather than by allocating.
    const auto multibeam = [](std::string_view count)
    {
        VQvdBuilder b;
        b.Open("Packet", {{"Type", "MultibeamPing"}})
            .Parameters(T1)
            .Open("BeamsWithData", {{"BeamCount", count}});
        return File(b.Block(4));
    };
    // Power Double with 10 samples needs 80 bytes but only 16 follow, so the shortfall is found
    // before the block is read.
    const auto singlebeam = [](std::string_view sampleCount)
    {
        VQvdBuilder b;
        b.Open("Packet", {{"Type", "SinglebeamPing"}}).Parameters(T1);
        b.Open("PingData",
               {{"StorageDataType", "Power"}, {"SamplePrecision", "Double"}, {"SampleCount", sampleCount}});
        return File(b.Block(16).Close("PingData").Close("Packet"));
    };
    const std::string files[] = {multibeam("5"), multibeam("1000000000000000"),
                                 multibeam("9223372036854775807"), singlebeam("10"),
                                 singlebeam("1000000000000000")};
    for (const std::string& bytes : files)
        EXPECT_EQ(ReadError(bytes),
                  "QVD error: Unexpected end of data in {run.qvd} at " + std::to_string(bytes.size()) + ".");
}

TEST(QuorvaneDataFileTest, ErrorPositionIsWhereTheErrorWasFound)
{
    const std::string head = File(VQvdBuilder().SinglebeamPacket(T1));
    // The bytes end just after the unsupported packet's start tag, so the reported position is
    // where its Type was judged.
    const std::string bytes = head + "<Packet Type=\"Sonar\">";
    EXPECT_EQ(ReadError(bytes), "QVD error: Error reading Packet element, the package type \"Sonar\" is not "
                                "supported. in {run.qvd} at " +
                                    std::to_string(bytes.size()) + ".");
}

TEST(QuorvaneDataFileTest, CancelledReadStopsBeforeTheNextTopLevelElement)
{
    VTempFolder folder;
    const std::wstring path = folder.WriteFile("run.qvd", File(VQvdBuilder().SinglebeamPacket(T1, 2)));
    VCancellationTokenSource source;
    // Cancelled before the read starts, so not even the first packet is read. ReadDataFile still
    // returns false, the value of a read that did not fail, with no pings and an invalid start.
    source.Cancel();
    std::unique_ptr<VEchoDataFile> reader = Prototype.CreateReader(std::make_unique<VBlockFile>(path));
    reader->SetCancellationToken(source.GetToken());
    EXPECT_FALSE(reader->ReadDataFile());
    EXPECT_EQ(reader->GetPingCount(), 0);
    EXPECT_TRUE(reader->GetStartTime().IsInvalid());
}

TEST(QuorvaneDataFileTest, UnopenableFileIsLogged)
{
    VLogCapture log;
    VTempFolder folder;
    const std::wstring path = folder.WriteFile("gone.qvd", File(VQvdBuilder()));
    auto file = std::make_unique<VBlockFile>(path);
    file->Close();
    // std::remove returns 0 only when the file was deleted, so the reader's own open is sure to
    // fail.
    ASSERT_EQ(std::remove(folder.PathOf("gone.qvd").c_str()), 0);
    std::unique_ptr<VEchoDataFile> reader = Prototype.CreateReader(std::move(file));
    EXPECT_TRUE(reader->ReadDataFile());
    EXPECT_NE(log.Finish().find("QVD error: Unable to open input file: {/gone.qvd/}"), std::string::npos);
}

TEST(QuorvaneDataFileTest, RegistryTakesQvdFiles)
{
    VTempFolder folder;
    const VEchoDataFileReader registry;
    const std::wstring path = folder.WriteFile("run.qvd", File(VQvdBuilder().SinglebeamPacket(T1)));
    // The registry picks the reader from the path and content alone. The type 0x96000000 shows it
    // chose this reader, and the read succeeds with one ping.
    std::unique_ptr<VEchoDataFile> reader = registry.CreateReader(path, VCancellationToken());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetDataFileType(), 0x96000000u);
    EXPECT_FALSE(reader->ReadDataFile());
    EXPECT_EQ(reader->GetPingCount(), 1);
}

TEST(QuorvaneDataFileTest, TruncatedAndChangedFilesAreSafe)
{
    // One file reaching FileInfo, singlebeam pings, a position, calibration, BeamsWithData,
    // variable BeamAngles (3 × 8 = 24 bytes) and multibeam data, so truncations and changes
    // exercise each block-length path.
    VQvdBuilder b;
    b.FileInfo("2.0").SinglebeamPacket(T1, 2).PositionPacket(T2, "54.5", "-162.25");
    b.Open("Packet", {{"Type", "MultibeamPing"}}).Parameters(T1).Empty("Calibration", {{"Frequency", "38"}});
    b.Open("BeamsWithData", {{"BeamCount", "3"}}).Raw(std::string("\x01\x00\x01", 3)).Close("BeamsWithData");
    b.Open("BeamAngles", {{"BeamCount", "3"}, {"BeamAngleMode", "Variable"}}).Block(24).Close("BeamAngles");
    b.PingData("Sv", "Float", "2", 16).Close("Packet");
    const Ostrolux::Test::VMutationSummary summary =
        Ostrolux::Test::ReadMutations(Prototype, "run.qvd", b.Str());
    // An empty Excess means no mutated file tripped the harness's allocation check. Read above 0
    // shows some mutated files still read.
    EXPECT_EQ(summary.Excess, "");
    EXPECT_GT(summary.Read, 0);
}

} // namespace
} // namespace Ostrolux

/*
 * Tests the reader of EK80 ".raw" files, built as datagram streams with VSimradRawBuilder. A
 * shared configuration XML lists three channels; Parameter datagrams then give pings and
 * calibration values, NME0 sentences give the track and RAW3 datagrams give times. Each test
 * writes the stream into a temporary folder and reads it either through the registry, which runs
 * the content test, or directly through a VEk80RawFile. The calibration values are compared as
 * text from DescribeCalValues, and XML errors are expected as EParseError whose position falls
 * within the offending datagram.
 */
#include "readers/Ek80Raw.h"

#include "foundation/xml/XmlReader.h"
#include "tests/support/SimradRawFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Test::DescribeCalValues;
using Test::Ek80ConfigurationXml;
using Test::Ek80ParameterXml;
using Test::MakeSimradRegistry;
using Test::SimradTime;
using Test::VSimradRawBuilder;
using Test::VTempFolder;

const VDateTime T0(2021, 6, 30, 9, 15, 0, 0);

// The time stamp of T0 plus a number of milliseconds.
uint64_t At(int milliseconds)
{
    // Millisecond offsets from T0; negative offsets, as used for the configuration, lie before it.
    return SimradTime(T0, milliseconds);
}

const std::string Channel38 = "WBT 545612-15 ES38-7_ES";
const std::string Channel120 = "WBT 582224-15 ES120-7C_ES";
// Channel38 is listed twice, with 38000 and with 70000; the expected values show that the first
// frequency is kept.
const std::string Configuration =
    Ek80ConfigurationXml("EK80", {{Channel38, "38000"}, {Channel120, "120000"}, {Channel38, "70000"}});

// A Parameter datagram of one channel.
std::string Parameter(const std::vector<std::pair<std::string, std::string>>& attributes,
                      int milliseconds = 0)
{
    // A single XML0 datagram; by default it is stamped at T0 itself.
    return VSimradRawBuilder().Xml0(At(milliseconds), Ek80ParameterXml(attributes)).Str();
}

std::unique_ptr<VEk80RawFile> Read(const VTempFolder& folder, const std::string& bytes, bool& failed)
{
    auto reader =
        std::make_unique<VEk80RawFile>(std::make_unique<VBlockFile>(folder.WriteFile("a.raw", bytes)));
    // ReadDataFile returns true when the read fails, hence the name of the output flag.
    failed = reader->ReadDataFile();
    return reader;
}

// Three Parameter datagrams give three pings. The pulse durations in seconds appear in
// milliseconds (0.001024 as 1.024, 0.000256 as 0.256) and the frequencies in kHz.
TEST(Ek80RawTest, NarrowbandSettingsTimesAndPings)
{
    VSimradRawBuilder raw;
    raw.Xml0(At(-9000), Configuration)
        .Nme0(At(50), "$GPGGA,091500,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47")
        .Xml0(At(100), Ek80ParameterXml({{"ChannelID", Channel38},
                                         {"PulseDuration", "0.001024"},
                                         {"SampleInterval", "2.6E-05"},
                                         {"TransmitPower", "2000"}}))
        .Raw3(At(100), Channel38)
        // Equal start and end frequencies: narrowband; PulseDurationFM is not used then.
        .Xml0(At(200), Ek80ParameterXml({{"ChannelID", Channel120},
                                         {"FrequencyStart", "120000"},
                                         {"FrequencyEnd", "120000"},
                                         {"PulseLength", "0.000256"},
                                         {"PulseDurationFM", "0.002"},
                                         {"TransmitPower", "250"}}))
        .Raw3(At(200), Channel120)
        .Xml0(At(300),
              Ek80ParameterXml(
                  {{"ChannelID", Channel38}, {"PulseDuration", "0.001024"}, {"TransmitPower", "1000"}}))
        .Raw3(At(300), Channel38);
    VTempFolder folder;
    const std::wstring path = folder.WriteFile("a.raw", raw.Str());
    const std::unique_ptr<VEchoDataFile> reader = MakeSimradRegistry()->CreateReader(path, {});
    ASSERT_NE(reader, nullptr);
    // The registry must pick the EK80 reader from the stream's content and the name "a.raw".
    EXPECT_EQ(reader->GetDataFileType(), 0x92000000u);
    ASSERT_FALSE(reader->ReadDataFile());
    EXPECT_EQ(reader->GetPingCount(), 3);
    // Times come from RAW3 and NME0; the XML datagrams' own time stamps are not times of the file.
    EXPECT_EQ(reader->GetStartTime().ToString(), L"2021-06-30 09:15:00.050");
    EXPECT_EQ(reader->GetStopTime().ToString(), L"2021-06-30 09:15:00.300");
    EXPECT_EQ(reader->GetTrack().size(), 1u);
    // A channel listed twice keeps its first frequency; the power comes first, as it is read.
    EXPECT_EQ(DescribeCalValues(reader->GetCalValues()),
              "3:2000:0:-1 1:38:2:-1 2:1.024:0:-1 3:250:0:-1 1:120:2:-1 2:0.256:0:-1 3:1000:0:-1");
}

TEST(Ek80RawTest, CombinedSystemPositionSentencesGiveTheTrack)
{
    // A receiver that combines satellite systems sends the "GN" talker only; its course sentence
    // holds no position and is passed over.
    VSimradRawBuilder raw;
    // Only the GGA and the RMC give positions. The final VTG carries position-like fields but is
    // refused, and its 250 ms time is ignored.
    raw.Xml0(At(-9000), Configuration)
        .Nme0(At(50), "$GNGGA,091500,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*59")
        .Nme0(At(60), "$GNVTG,054.7,T,034.4,M,005.5,N,010.2,K*56")
        .Xml0(At(100), Ek80ParameterXml({{"ChannelID", Channel38}, {"PulseDuration", "0.001024"}}))
        .Raw3(At(100), Channel38)
        .Nme0(At(150), "$GNRMC,091501,A,4808.000,N,01130.000,E,5.0,054.7,300621,,,A*6C")
        .Nme0(At(250), "$GNVTG,4809.000,N,01129.000,E*00");
    VTempFolder folder;
    const std::unique_ptr<VEchoDataFile> reader =
        MakeSimradRegistry()->CreateReader(folder.WriteFile("a.raw", raw.Str()), {});
    ASSERT_NE(reader, nullptr);
    ASSERT_FALSE(reader->ReadDataFile());
    ASSERT_EQ(reader->GetTrack().size(), 2u);
    EXPECT_EQ(reader->GetTrack()[0].Time.ToString(), L"2021-06-30 09:15:00.050");
    EXPECT_EQ(reader->GetTrack()[1].Time.ToString(), L"2021-06-30 09:15:00.150");
    // The latitudes 4807.038 and 4808.000 give 48 + 7.038/60 = 48.1173 and 48 + 8/60 = 48.133333;
    // the longitudes 01130.000 and 01131.000 give 11.5 and 11.516667.
    EXPECT_NEAR(*reader->GetMinLatitude(), 48.1173, 1e-9);
    EXPECT_NEAR(*reader->GetMaxLatitude(), 48.133333333333333, 1e-9);
    EXPECT_NEAR(*reader->GetMinLongitude(), 11.5, 1e-9);
    EXPECT_NEAR(*reader->GetMaxLongitude(), 11.516666666666667, 1e-9);
    // The refused sentence's time is no time of the file either.
    EXPECT_EQ(reader->GetStopTime().ToString(), L"2021-06-30 09:15:00.150");
}

TEST(Ek80RawTest, WidebandTransmissionsShareAGroupId)
{
    // Each wideband transmission gets the next group id, 1 to 4, shared by its frequency, start
    // and end values. The six Parameter datagrams give six pings, the repeated one included.
    const std::string bytes =
        VSimradRawBuilder().Xml0(At(0), Configuration).Str() +
        Parameter({{"ChannelID", Channel38},
                   {"FrequencyStart", "34000"},
                   {"FrequencyEnd", "45000"},
                   {"PulseDuration", "0.001024"},
                   {"PulseDurationFM", "0.002048"}}) +
        // The same transmission again adds nothing.
        Parameter({{"FrequencyEnd", "45000"}, {"ChannelID", Channel38}, {"FrequencyStart", "34000"}}) +
        Parameter({{"ChannelID", Channel120},
                   {"FrequencyStart", "90000"},
                   {"FrequencyEnd", "170000"},
                   {"PulseDuration", "0.001"}}) +
        // A channel the configuration does not list: the group's frequency has no value.
        Parameter(
            {{"ChannelID", "WBT 1-1 unknown"}, {"FrequencyStart", "10000"}, {"FrequencyEnd", "20000"}}) +
        // Narrowband on an unlisted channel gives no frequency.
        Parameter({{"ChannelID", "WBT 1-1 unknown"}, {"PulseLength", "0.0005"}}) +
        // A start frequency that is not a number reads as 0, which differs from the end.
        Parameter({{"ChannelID", Channel120}, {"FrequencyStart", "n/a"}, {"FrequencyEnd", "1000"}});
    VTempFolder folder;
    bool failed = true;
    const auto reader = Read(folder, bytes, failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(reader->GetPingCount(), 6);
    // The 38 kHz pulse takes PulseDurationFM, giving 2.048 ms; the repeated transmission adds only
    // a pulse entry with no value. The unlisted channel's group has no frequency, and "n/a" reads
    // as 0 beside an end of 1000 Hz, giving 1 kHz.
    EXPECT_EQ(DescribeCalValues(reader->GetCalValues()),
              "1:38:1:1 4:34:1:1 5:45:1:1 2:2.048:0:-1 2:-:0:-1 1:120:1:2 4:90:1:2 5:170:1:2 2:1:0:-1 "
              "1:-:1:3 4:10:1:3 5:20:1:3 2:0.5:0:-1 1:120:1:4 4:0:1:4 5:1:1:4 3:-:0:-1");
}

TEST(Ek80RawTest, DatagramsThatGiveNothing)
{
    // The case bytes are built from these pieces, with the configuration first unless a case
    // changes the order.
    const std::string configuration = VSimradRawBuilder().Xml0(At(0), Configuration).Str();
    const std::string narrowband38 = Parameter({{"ChannelID", Channel38}, {"PulseLength", "0.001"}});
    const struct
    {
        const char* Name;
        std::string Bytes;
        int64_t Pings;
        const char* CalValues;
    } cases[] = {
        {"configuration without time stamp", VSimradRawBuilder().Xml0(0, Configuration).Str() + narrowband38,
         1, "2:1:0:-1 1:-:0:-1 3:-:0:-1"},
        {"parameter without time stamp",
         configuration + VSimradRawBuilder().Xml0(0, Ek80ParameterXml({{"ChannelID", Channel38}})).Str(), 0,
         "1:-:0:-1 2:-:0:-1 3:-:0:-1"},
        {"parameter before the configuration", narrowband38 + configuration, 1, "2:1:0:-1 1:-:0:-1 3:-:0:-1"},
        {"parameter without a channel element",
         configuration + VSimradRawBuilder().Xml0(At(1), "<Parameter>text</Parameter>").Str(), 0,
         "1:-:0:-1 2:-:0:-1 3:-:0:-1"},
        {"other documents",
         configuration + VSimradRawBuilder().Xml0(At(1), "<Environment Depth=\"1\"/>").Str(), 0,
         "1:-:0:-1 2:-:0:-1 3:-:0:-1"},
        {"XML body longer than the largest parsed",
         configuration + VSimradRawBuilder()
                             .Xml0(At(1), Ek80ParameterXml({{"ChannelID", Channel38}}) +
                                              std::string(static_cast<size_t>(MaxSimradXmlBodyLength), ' '))
                             .Str(),
         0, "1:-:0:-1 2:-:0:-1 3:-:0:-1"},
        {"sample datagrams only count times",
         configuration + VSimradRawBuilder().Raw3(At(5), Channel38).Str(), 0, "1:-:0:-1 2:-:0:-1 3:-:0:-1"},
    };
    VTempFolder folder;
    // One folder is shared by the loop, since Read writes "a.raw" again for each case.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        bool failed = true;
        const auto reader = Read(folder, c.Bytes, failed);
        EXPECT_FALSE(failed);
        EXPECT_EQ(reader->GetPingCount(), c.Pings);
        EXPECT_EQ(DescribeCalValues(reader->GetCalValues()), c.CalValues);
    }
}

TEST(Ek80RawTest, MalformedXmlRaisesParseError)
{
    VTempFolder folder;
    // In the content test: the first datagram is XML0, but not XML.
    const std::wstring path = folder.WriteFile(
        "a.raw", VSimradRawBuilder().Xml0(At(0), "<Configuration><Header ApplicationName=\"EK80\"").Str());
    // The parse error comes out of CreateReader, because the content test already parses the first
    // datagram's XML.
    EXPECT_THROW(MakeSimradRegistry()->CreateReader(path, {}), EParseError);

    const std::string configuration = VSimradRawBuilder().Xml0(At(0), Configuration).Str();
    // Builds depth opening tags followed by depth closing tags, so "<a>" at depth 2 gives
    // "<a><a></a></a>".
    const auto nested = [](int depth, const std::string& open, const std::string& close)
    {
        std::string xml;
        for (int i = 0; i < depth; ++i)
            xml += open;
        for (int i = 0; i < depth; ++i)
            xml += close;
        return xml;
    };
    const struct
    {
        const char* Name;
        std::string Xml;
        bool Throws;
    } cases[] = {
        {"cut", "<Parameter><Channel ChannelID=\"1\"", true},
        {"text outside an element", "<Parameter/>x<Parameter/>", true},
        {"text only", "no mark-up at all", false},
        {"an inner zero byte", std::string("<Parameter>\0</Parameter>", 24), true},
        // The parser recurses per level: deep nesting is refused before it runs.
        {"nested too deeply", nested(100000, "<a>", "</a>"), true},
        {"nested deeply, quoted '/>' does not end an element", nested(300, "<a x=\"/>\">", "</a>"), true},
        {"nested deeply after an unknown <! construct", "<!x[>" + nested(300, "<a>", "</a>"), true},
        {"nested deeply below a name holding a quote", "<a'>" + nested(300, "<a>", "</a>") + "</a'>", true},
        {"nested within limits", nested(200, "<a>", "</a>"), false},
        {"many empty elements", "<Parameter>" + nested(300, "<a/>", "") + "</Parameter>", false},
        {"nesting inside a comment", "<Parameter><!--" + nested(300, "<a>", "") + "--></Parameter>", false},
        {"nesting inside CDATA", "<Parameter><![CDATA[" + nested(300, "<a>", "") + "]]></Parameter>", false},
        {"nesting inside a DOCTYPE subset", "<!DOCTYPE x [" + nested(300, "<a>", "") + "]><Parameter/>",
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const std::string bytes = configuration + VSimradRawBuilder().Xml0(At(1), c.Xml).Str();
        auto reader =
            std::make_unique<VEk80RawFile>(std::make_unique<VBlockFile>(folder.WriteFile("b.raw", bytes)));
        // Cases that must not throw must also finish without a failed read.
        if (!c.Throws)
        {
            EXPECT_FALSE(reader->ReadDataFile());
            continue;
        }
        try
        {
            reader->ReadDataFile();
            ADD_FAILURE() << "no parse error";
        }
        catch (const EParseError& e)
        {
            // The position lies within the datagram's body.
            const auto body = static_cast<int64_t>(configuration.size()) + 16;
            EXPECT_GE(e.Position, body);
            EXPECT_LE(e.Position, body + static_cast<int64_t>(c.Xml.size()));
        }
    }
}

} // namespace
} // namespace Ostrolux

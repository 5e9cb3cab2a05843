/*
 * Tests the VAzfpFile reader through a fixture harness. VAzfpBuilder writes records, in either
 * byte order, from VAzfpRecordFields. ReadFixture writes the data file into a VTempFolder, next to
 * any configuration files written there first, and reports Accepted, Failed, Error and the Reader.
 * Results are compared as text through TimeText, CalText and ExtentsText, so one string covers the
 * times, the pulse lengths and the frequencies. The tests cover name and content acceptance, both
 * byte orders, which configuration file is chosen, broken records and mark-up, a real recording,
 * and damaged inputs.
 */
#include "readers/Azfp.h"

#include "foundation/text/Encoding.h"
#include "tests/support/AzfpFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ReaderHarness.h"

#include <filesystem>
#include <random>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using namespace Ostrolux::Test;

// Only the minute (Date[4]) and hundredths (Date[6]) are set; the rest of the date comes from the
// defaults of VAzfpRecordFields. RecordAt(0, 54) reads as 01:00:00.5400 and RecordAt(59, 49) as
// 01:59:00.4900.
VAzfpRecordFields RecordAt(uint16_t minute, uint16_t hundredths)
{
    VAzfpRecordFields f;
    f.Date[4] = minute;
    f.Date[6] = hundredths;
    return f;
}

// With the default two channels, each record counts as two pings, so two records give a ping count
// of 4.
std::string TwoRecords(bool bigEndian)
{
    return VAzfpBuilder(bigEndian).Record(RecordAt(0, 54)).Record(RecordAt(59, 49)).Str();
}

TEST(AzfpTest, NameAndContentTests)
{
    const VAzfpFile prototype(nullptr);
    EXPECT_EQ(prototype.GetDataFileType(), 0x94000000u);
    const struct
    {
        const wchar_t* Path;
        bool Accepted;
    } names[] = {
        {L"/d/17031001.01A", true}, {L"/d/x.0AB", true},  {L"/d/x.12B", true},   {L"/d/x.0b1", true},
        {L"/d/x.01a", true},        {L"/d/x.12C", false}, {L"/d/x.1234", false}, {L"/d/x.A1A", true},
        {L"/d/x.1A", false},        {L"/d/01A", false},
    };
    // Only three-character extensions can pass (".1A" and ".1234" fail), lower case passes like
    // upper, and "01A" with no dot fails, though ".12C" fails as well.
    for (const auto& c : names)
        EXPECT_EQ(prototype.IsSupportedFileName(c.Path), c.Accepted) << WideToUtf8(c.Path);

    const VTempFolder folder;
    // Both byte orders are accepted. Short or foreign bytes are refused, and so is good content
    // under a ".txt" name.
    EXPECT_TRUE(ReadFixture(prototype, folder, "x.01A", TwoRecords(true)).Accepted);
    EXPECT_TRUE(ReadFixture(prototype, folder, "x.01A", TwoRecords(false)).Accepted);
    EXPECT_FALSE(ReadFixture(prototype, folder, "x.01A", "\x02\xFD rest").Accepted);
    EXPECT_FALSE(ReadFixture(prototype, folder, "x.01A", "\xFD").Accepted);
    EXPECT_FALSE(ReadFixture(prototype, folder, "x.txt", TwoRecords(true)).Accepted);
}

TEST(AzfpTest, BothByteOrdersGiveTheSameResults)
{
    for (const bool bigEndian : {true, false})
    {
        const VTempFolder folder;
        // Frequencies 38 and 120 for the two channels, written under an upper-case ".XML" name.
        folder.WriteFile("config.XML", AzfpConfiguration({"38", "120"}));
        const VFixtureRead read = ReadFixture(VAzfpFile(nullptr), folder, "x.01A", TwoRecords(bigEndian));
        ASSERT_TRUE(read.Accepted);
        EXPECT_FALSE(read.Failed) << read.Error;
        EXPECT_EQ(TimeText(read.Reader->GetStartTime()), "2017-03-10 01:00:00.5400");
        EXPECT_EQ(TimeText(read.Reader->GetStopTime()), "2017-03-10 01:59:00.4900");
        EXPECT_EQ(read.Reader->GetPingCount(), 4);
        // Default pulse lengths 300 and 150 appear as 0.3 and 0.15, beside the frequencies 38 and
        // 120, and the text must be the same for both byte orders.
        EXPECT_EQ(CalText(*read.Reader), "1:38:2 2:0.3:0 1:120:2 2:0.15:0 3:-:0") << bigEndian;
        EXPECT_EQ(ExtentsText(*read.Reader), "none");
    }
}

// A pulse length that changes, returns and changes again between records: each new value is listed
// once, after the ones before it.
TEST(AzfpTest, PulseLengthsThatChangeBetweenRecords)
{
    const VTempFolder folder;
    folder.WriteFile("config.XML", AzfpConfiguration({"38", "120"}));
    VAzfpBuilder builder(true);
    // 300 and 150 come first, 200 is new in record 2, 300 returns, 500 is new in record 4, and 200
    // returns. So only 0.2 and 0.5 are added, in that order.
    const uint16_t pulseLengths[][2] = {{300, 150}, {200, 150}, {300, 150}, {300, 500}, {200, 150}};
    for (const auto& [first, second] : pulseLengths)
    {
        VAzfpRecordFields record = RecordAt(0, 0);
        record.PulseLengths[0] = first;
        record.PulseLengths[1] = second;
        builder.Record(record);
    }
    const VFixtureRead read = ReadFixture(VAzfpFile(nullptr), folder, "x.01A", builder.Str());
    ASSERT_TRUE(read.Accepted);
    EXPECT_FALSE(read.Failed) << read.Error;
    // Five records of two channels give 10 pings.
    EXPECT_EQ(read.Reader->GetPingCount(), 10);
    EXPECT_EQ(CalText(*read.Reader), "1:38:2 2:0.3:0 1:120:2 2:0.15:0 2:0.2:0 2:0.5:0 3:-:0");
}

TEST(AzfpTest, ConfigurationFileChoiceAndContent)
{
    const struct
    {
        const char* Name;
        // "/" as content creates a folder under that name instead of a file.
        std::vector<std::pair<std::string, std::string>> Files; // name, content ("/" makes a folder)
        std::string Cal;
    } cases[] = {
        {"a .cfg file comes before an .xml file",
         {{"a.cfg", AzfpConfiguration({"38", "70"})}, {"b.xml", AzfpConfiguration({"120", "200"})}},
         "1:38:2 2:0.3:0 1:70:2 2:0.15:0 3:-:0"},
        {"an empty .cfg file lets the .xml file be used",
         {{"a.cfg", ""}, {"b.xml", AzfpConfiguration({"120", "200"})}},
         "1:120:2 2:0.3:0 1:200:2 2:0.15:0 3:-:0"},
        {"a folder named like a configuration is passed over",
         {{"a.cfg", "/"}, {"b.xml", AzfpConfiguration({"120", "200"})}},
         "1:120:2 2:0.3:0 1:200:2 2:0.15:0 3:-:0"},
        {"fewer Frequency elements than channels",
         {{"b.xml", AzfpConfiguration({"120"})}},
         "1:120:2 2:0.3:0 2:0.15:0 3:-:0"},
        {"a kHz text with a unit is no number",
         {{"b.xml", AzfpConfiguration({"38 kHz", "70.456"})}},
         "2:0.3:0 1:70.46:2 2:0.15:0 3:-:0"},
        {"no configuration: pulse lengths only", {}, "2:0.3:0 2:0.15:0 1:-:0 3:-:0"},
        {"a configuration beyond the size limit is not read",
         {{"b.xml", AzfpConfiguration({"120"}) + std::string(VAzfpFile::MaxInstrumentXmlSize, ' ')}},
         "2:0.3:0 2:0.15:0 1:-:0 3:-:0"},
    };
    for (const auto& c : cases)
    {
        const VTempFolder folder;
        for (const auto& [name, content] : c.Files)
        {
            if (content == "/")
                std::filesystem::create_directory(folder.PathOf(name));
            else
                folder.WriteFile(name, content);
        }
        const VFixtureRead read = ReadFixture(VAzfpFile(nullptr), folder, "x.01A", TwoRecords(true));
        // None of these configurations fails the read; they change only the calibration text.
        EXPECT_FALSE(read.Failed) << c.Name << " " << read.Error;
        EXPECT_EQ(CalText(*read.Reader), c.Cal) << c.Name;
    }
}

// The configuration beside the data files is read for each of them: one changed in place between two
// reads gives its new frequencies, a broken one fails the read, and the first one read again serves.
TEST(AzfpTest, AConfigurationChangedBetweenReadsIsReadAgain)
{
    const VTempFolder folder;
    const struct
    {
        std::string Configuration;
        bool Failed;
        std::string Cal;
    } reads[] = {
        {AzfpConfiguration({"38", "120"}), false, "1:38:2 2:0.3:0 1:120:2 2:0.15:0 3:-:0"},
        {AzfpConfiguration({"38", "200"}), false, "1:38:2 2:0.3:0 1:200:2 2:0.15:0 3:-:0"},
        {"<AZFP><ULS5_LogConfiguration>", true, ""},
        {AzfpConfiguration({"38", "120"}), false, "1:38:2 2:0.3:0 1:120:2 2:0.15:0 3:-:0"},
    };
    for (const auto& r : reads)
    {
        // WriteFile rewrites config.XML in the same folder before every read, so each read must
        // see the content as it is now.
        folder.WriteFile("config.XML", r.Configuration);
        const VFixtureRead read = ReadFixture(VAzfpFile(nullptr), folder, "x.01A", TwoRecords(true));
        ASSERT_TRUE(read.Accepted);
        // The third write is cut-off mark-up, which fails the read, and the fourth read must
        // recover the first frequencies.
        EXPECT_EQ(read.Failed, r.Failed) << r.Configuration;
        if (!r.Failed)
        {
            EXPECT_EQ(CalText(*read.Reader), r.Cal) << r.Configuration;
        }
    }
}

TEST(AzfpTest, RecordsAndBrokenConfigurations)
{
    VAzfpRecordFields three = RecordAt(0, 0);
    three.Channels = 3;
    three.Bins[2] = 4;
    VAzfpRecordFields five = RecordAt(1, 0);
    five.Channels = 5;
    // Pings counts what was read before a failure. The three-channel record gives 3 pings before
    // the five-channel record is refused, and a failing configuration leaves 0.
    const struct
    {
        const char* Name;
        std::string Bytes;
        std::string Configuration;
        bool Failed;
        int64_t Pings;
    } cases[] = {
        {"three channels count three pings", VAzfpBuilder(false).Record(three).Str(), "", false, 3},
        {"a record naming five channels is corrupt", VAzfpBuilder(false).Record(three).Record(five).Str(), "",
         true, 3},
        {"trailing bytes that are no record fail the file", TwoRecords(true) + "junk", "", true, 4},
        {"a header cut short fails the file", TwoRecords(true) + TwoRecords(true).substr(0, 40), "", true, 4},
        {"samples cut short end the file", TwoRecords(true).substr(0, TwoRecords(true).size() - 3), "", false,
         4},
        {"malformed configuration mark-up fails the read", TwoRecords(true),
         "<AZFP><ULS5_LogConfiguration></AZFP>", true, 0},
        {"mark-up nested too deeply fails the read", TwoRecords(true), std::string(100'000, '<') + "a>", true,
         0},
        {"mark-up nested deeper than any instrument writes fails the read", TwoRecords(true),
         []
         {
             // 20,000 nested "<a>" tags, each one well formed on its own, only deeper than any
             // instrument writes.
             std::string xml;
             for (int i = 0; i < 20'000; ++i)
                 xml += "<a>";
             return xml;
         }(),
         true, 0},
    };
    for (const auto& c : cases)
    {
        const VTempFolder folder;
        // An empty Configuration means no configuration file is written for the case.
        if (!c.Configuration.empty())
            folder.WriteFile("c.xml", c.Configuration);
        VLogCapture log;
        const VFixtureRead read = ReadFixture(VAzfpFile(nullptr), folder, "x.01A", c.Bytes);
        EXPECT_EQ(read.Failed, c.Failed) << c.Name;
        EXPECT_EQ(read.Reader->GetPingCount(), c.Pings) << c.Name;
        const std::string text = log.Finish();
        // The abort message naming the data file is checked only for failures caused by the data,
        // not by the configuration.
        if (c.Failed && c.Configuration.empty())
        {
            EXPECT_NE(text.find("Error: Read operation aborted as data file " + folder.PathOf("x.01A")),
                      std::string::npos)
                << c.Name;
        }
    }
}

// The real recordings, one row per file: the folder holds each data file with its configuration.
TEST(AzfpTest, RealRecordingsAreCatalogued)
{
    const struct
    {
        const char* File;
        uint32_t Type;
        std::string Start;
        std::string Stop;
        int64_t Pings;
        std::string Extents;
        std::string Cal;
        // Every value read, bit for bit (Test::ReadValuesDigest).
        uint64_t Digest;
    } rows[] = {
        {"17031001.01A", 0x94000000, "2017-03-10 01:00:00.5400", "2017-03-10 01:59:50.4900", 1440, "none",
         "1:125:2 2:0.3:0 1:200:2 1:455:2 1:769:2 3:-:0", 0x1A4C367E02EBA38BULL},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.File);
        std::unique_ptr<VEchoDataFile> reader;
        // When ReadRecording leaves reader empty, the test ends here without checking any row.
        ReadRecording(row.File, row.Type, row.Pings, reader);
        if (!reader)
            return;
        EXPECT_EQ(TimeText(reader->GetStartTime()), row.Start);
        EXPECT_EQ(TimeText(reader->GetStopTime()), row.Stop);
        EXPECT_EQ(ExtentsText(*reader), row.Extents);
        EXPECT_EQ(CalText(*reader), row.Cal);
        // The digest covers every value read, so any change in decoding shows up even where the
        // summary texts still match.
        EXPECT_EQ(Ostrolux::Test::ReadValuesDigest(*reader), row.Digest);
    }
}

TEST(AzfpTest, DamagedFilesNeverCrash)
{
    for (const bool bigEndian : {true, false})
    {
        const VMutationSummary summary = ReadMutations(VAzfpFile(nullptr), "x.01A", TwoRecords(bigEndian));
        // At least one mutated file must be read, and Excess must come back empty; otherwise its
        // text is printed.
        EXPECT_GT(summary.Read, 0);
        EXPECT_TRUE(summary.Excess.empty()) << summary.Excess;
    }

    // Damaged configurations beside a sound data file: every prefix and random byte changes.
    const std::string xml = AzfpConfiguration({"38", "120"});
    std::vector<std::string> variants;
    // Prefixes at every third length, from empty up to just short of the whole configuration.
    for (size_t length = 0; length < xml.size(); length += 3)
        variants.push_back(xml.substr(0, length));
    // A fixed seed makes the 200 variants the same on every run.
    std::mt19937 random(0x5EED0AF9);
    for (int round = 0; round < 200; ++round)
    {
        std::string variant = xml;
        // Four random bytes are replaced in each variant; a position may be drawn more than once.
        for (int i = 0; i < 4; ++i)
            variant[std::uniform_int_distribution<size_t>(0, xml.size() - 1)(random)] =
                static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
        variants.push_back(variant);
    }
    const VTempFolder folder;
    for (const std::string& variant : variants)
    {
        folder.WriteFile("c.xml", variant);
        const VFixtureRead read = ReadFixture(VAzfpFile(nullptr), folder, "x.01A", TwoRecords(true));
        ASSERT_TRUE(read.Accepted);
        // A damaged configuration that still reads must leave the data's 4 pings unchanged.
        if (!read.Failed)
        {
            EXPECT_EQ(read.Reader->GetPingCount(), 4);
        }
    }
}

} // namespace
} // namespace Ostrolux

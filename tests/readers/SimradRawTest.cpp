/*
 * Tests the Simrad raw readers VEk6RawFile, VEk80RawFile and VME70RawFile. Each test writes a
 * synthetic datagram file into a temporary folder with the fixture builder. It then gets a reader
 * either from the Simrad registry, which picks a class by file name and content, or directly
 * through ReadAs. It reads the file once with ReadDataFile, whose true result means failure, and
 * checks the times, ping count, GPS track, position extents and calibration values the reader
 * gathered. Most datagram times are offsets from T0 made by At, and a final table checks a real
 * recording against stored values and a digest.
 */
#include "readers/SimradRaw.h"

#include "foundation/files/FileSystem.h"
#include "foundation/text/Encoding.h"
#include "readers/Ek80Raw.h"
#include "readers/ReaderRegistry.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ReaderHarness.h"
#include "tests/support/SimradRawFixture.h"
#include "tests/support/TempFolder.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Test::DescribeCalValues;
using Test::Ek80ConfigurationXml;
using Test::MakeSimradRegistry;
using Test::ReadRecording;
using Test::SimradTime;
using Test::VByteWriter;
using Test::VLogCapture;
using Test::VSimradRawBuilder;
using Test::VTempFolder;

const VDateTime T0(2018, 2, 11, 16, 40, 25, 2760);

// The time stamp of T0 plus a number of milliseconds.
uint64_t At(int milliseconds)
{
    // Negative offsets give times before T0, as the configuration datagram at At(-5000) uses.
    return SimradTime(T0, milliseconds);
}

// The storage text of a time, or "-" for none.
std::wstring TimeText(const VDateTime& time)
{
    return time.IsValid() ? time.ToString() : L"-";
}

// A position sentence at 54 degrees 34.7252 minutes north and 162 degrees 38.5370 minutes west,
// which the reader is expected to turn into 54 + 34.7252/60 = 54.5787533 and -(162 + 38.5370/60) =
// -162.6422833 degrees.
constexpr const char* Gga = "$GPGGA,164026,5434.7252,N,16238.5370,W,2,10,00.9,29.1,M,11.2,M,07.0,0138*7A";

// A reader of the given class on the file, read as the scan reads it.
template <typename TReader> std::unique_ptr<VEchoDataFile> ReadAs(const std::wstring& path, bool& failed)
{
    // The reader owns the block file; failed takes ReadDataFile's result, which is true when
    // reading failed, as the unopenable file in the logging test shows.
    auto reader = std::make_unique<TReader>(std::make_unique<VBlockFile>(path));
    failed = reader->ReadDataFile();
    return reader;
}

TEST(SimradRawTest, NameTestTakesTheRawExtensionInAnyCase)
{
    const struct
    {
        const wchar_t* Path;
        bool Expected;
    } cases[] = {
        {L"/data/D20180211-T164025.raw", true},
        {L"/data/a.RAW", true},
        {L"/data/a.Raw", true},
        {L"/data/a.raw.bak", false},
        {L"/data/raw", false},
        {L"/data.raw/file", false},
        {L"/data/a.raw0", false},
        {L"/data/a.", false},
    };
    const VEk6RawFile ek60(nullptr);
    const VEk80RawFile ek80(nullptr);
    const VME70RawFile me70(nullptr);
    for (const auto& c : cases)
    {
        EXPECT_EQ(ek60.IsSupportedFileName(c.Path), c.Expected) << c.Path;
        EXPECT_EQ(ek80.IsSupportedFileName(c.Path), c.Expected) << c.Path;
        EXPECT_EQ(me70.IsSupportedFileName(c.Path), c.Expected) << c.Path;
    }
    EXPECT_EQ(ek60.GetDataFileType(), 0xB0000000u);
    EXPECT_EQ(ek80.GetDataFileType(), 0x92000000u);
    EXPECT_EQ(me70.GetDataFileType(), 0x87000000u);
}

// An EK80 configuration datagram whose bytes at file offset 272 read "ER60".
std::string Ek80FileWithEr60At272()
{
    // The XML comment of 252 spaces shifts the text ER60 so that it lands at offset 272 behind the
    // datagram head, while the first datagram is still an EK80 configuration.
    const std::string xml = "<!--" + std::string(252, ' ') + "ER60-->" + Ek80ConfigurationXml("EK80", {});
    return VSimradRawBuilder().Xml0(At(0), xml).Str();
}

// Each file goes through the registry with an empty cancellation token; the table expects CON0
// sounder names to match exactly and in capitals, while the XML application name matches ek80 in
// lower case but not EK80 with a trailing space.
TEST(SimradRawTest, ContentTestsPickTheReaderInTheFixedOrder)
{
    const auto con0 = [](std::string_view sounder)
    { return VSimradRawBuilder().Con0(sounder, {38000.f}).Raw0(At(0), 1, 1000.f, 0.001024f).Str(); };
    const auto xml0 = [](std::string_view application) {
        return VSimradRawBuilder().Xml0(At(0), Ek80ConfigurationXml(application, {{"1", "38000"}})).Str();
    };
    // A short configuration datagram, followed by bytes that put "ER60" at file offset 272.
    const std::string shortCon0 = VSimradRawBuilder()
                                      .Datagram("CON0", 0, std::string(100, '\0'))
                                      .Bytes(std::string(152, 'x') + "ER60")
                                      .Str();
    const std::string ek80 = xml0("EK80");

    const struct
    {
        const char* Name;
        std::string Bytes;
        uint32_t Expected; // 0: no reader
    } cases[] = {
        {"a.raw", con0("ER60"), 0xB0000000},
        {"a.raw", con0("EK60"), 0xB0000000},
        {"a.raw", con0("ES70"), 0xB0000000},
        {"a.raw", con0("EY60"), 0xB0000000},
        {"a.raw", con0("EA400"), 0xB0000000},
        {"a.raw", con0("EQ60"), 0xB0000000},
        {"a.raw", con0("EX60"), 0},
        {"a.raw", con0("ek60"), 0},
        {"a.raw", con0("E"), 0},
        {"a.raw", con0("ME70"), 0x87000000},
        {"a.raw", con0("MBES"), 0x87000000},
        {"a.raw", con0("me70"), 0},
        {"a.raw", con0("ME7"), 0},
        {"a.raw", ek80, 0x92000000},
        {"a.raw", xml0("ek80"), 0x92000000},
        {"a.raw", xml0("Wbat"), 0x92000000},
        {"a.raw", xml0("ES80"), 0x92000000},
        {"a.raw", xml0("EA640"), 0x92000000},
        {"a.raw", xml0("EKAuto"), 0x92000000},
        {"a.raw", xml0("EK80 "), 0},
        {"a.raw", xml0("EK60"), 0},
        {"a.raw", VSimradRawBuilder().Xml0(At(0), "<Configuration><Header/></Configuration>").Str(), 0},
        {"a.raw", VSimradRawBuilder().Xml0(At(0), "<Other><Header ApplicationName=\"EK80\"/></Other>").Str(),
         0},
        // The first datagram decides: an EK80 file is never taken for an EK60 file.
        {"a.raw", Ek80FileWithEr60At272(), 0x92000000},
        // A text report named .raw, "ES" at offset 272: no configuration datagram, no Simrad file.
        {"a.raw", std::string(272, 'x') + "ES60 report line\r\n", 0},
        {"a.raw", shortCon0, 0},
        // The first XML datagram is longer than the file.
        {"a.raw", ek80.substr(0, 100), 0},
        {"a.dat", con0("ER60"), 0},
        {"a.RAW", con0("ER60"), 0xB0000000},
        {"a.raw", "", 0},
    };
    VTempFolder folder;
    const auto registry = MakeSimradRegistry();
    for (const auto& c : cases)
    {
        const std::wstring path = folder.WriteFile(c.Name, c.Bytes);
        const std::unique_ptr<VEchoDataFile> reader = registry->CreateReader(path, {});
        // A registry that finds no reader yields null, counted here as type 0.
        EXPECT_EQ(reader ? reader->GetDataFileType() : 0, c.Expected) << c.Bytes.substr(0, 300);
        // Every case reuses the name a.raw, so the file is removed after its check before the next
        // case writes it again.
        RemoveFile(path);
    }
}

TEST(SimradRawTest, ReadsTimesTrackPingsAndCalibrationValues)
{
    VSimradRawBuilder raw;
    raw.Con0("ER60", {38000.f, 120000.f}, At(-5000))
        .Nme0(At(-1000), "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48") // no position sentence: no time
        .Nme0(At(100), Gga, 3)
        .Raw0(At(200), 1, 1000.f, 0.001024f)
        .Raw0(At(200), 2, 250.f, 0.000256f)
        .Datagram("TAG0", At(-9000), "annotation") // other types are passed over
        .Nme0(At(1100), "$GPGLL,5434.8070,N,16238.9505,W,164137,A*2C")
        .Raw0(At(1200), 1, 1000.f, 0.001024f)
        .Raw0(At(1200), 2, 250.f, 0.000256f)
        .Nme0(At(5000), "$SDVLW,1376.915,N,1376.915,N");
    VTempFolder folder;
    const std::wstring path = folder.WriteFile("a.raw", raw.Str());
    const std::unique_ptr<VEchoDataFile> reader = MakeSimradRegistry()->CreateReader(path, {});
    ASSERT_NE(reader, nullptr);
    ASSERT_FALSE(reader->ReadDataFile());

    // The configuration at At(-5000), the VTG sentence, the TAG0 datagram and the VLW sentence add
    // no time, so start is the GGA fix at At(100) and stop the last RAW0 at At(1200); two pings of
    // two channels count as 4.
    EXPECT_EQ(TimeText(reader->GetStartTime()), L"2018-02-11 16:40:25.376");
    EXPECT_EQ(TimeText(reader->GetStopTime()), L"2018-02-11 16:40:26.476");
    EXPECT_EQ(reader->GetPingCount(), 4);
    // Only the GGA and GLL sentences make track points, and the first takes its NME0 time At(100).
    ASSERT_EQ(reader->GetTrack().size(), 2u);
    EXPECT_EQ(reader->GetTrack()[0].Time.ToString(), L"2018-02-11 16:40:25.376");
    EXPECT_NEAR(reader->GetTrack()[0].Latitude, 54.5787533333, 1e-9);
    EXPECT_NEAR(reader->GetTrack()[0].Longitude, -162.6422833333, 1e-9);
    EXPECT_NEAR(reader->GetTrack()[1].Latitude, 54.5801166667, 1e-9);
    // The GLL fix at 38.9505 minutes gives the western extreme -(162 + 38.9505/60) = -162.649175.
    EXPECT_NEAR(*reader->GetMinLongitude(), -162.649175, 1e-9);
    EXPECT_NEAR(*reader->GetMaxLongitude(), -162.6422833333, 1e-9);
    // One value each, in the order found, rounded: kHz with 2 decimals, ms with 3, W with 5.
    EXPECT_EQ(DescribeCalValues(reader->GetCalValues()),
              "1:38:2:-1 2:1.024:0:-1 3:1000:0:-1 1:120:2:-1 2:0.256:0:-1 3:250:0:-1");
}

// Each case is read directly as VEk6RawFile, skipping the registry, so malformed datagrams reach
// the datagram walk.
TEST(SimradRawTest, DatagramWalkEdgeCases)
{
    const std::string con0 = VSimradRawBuilder().Con0("ER60", {38000.f}).Str();
    const std::string ping = VSimradRawBuilder().Raw0(At(0), 1, 1000.f, 0.001024f).Str();
    const std::string laterPing = VSimradRawBuilder().Raw0(At(500), 1, 1000.f, 0.001024f).Str();
    // Eight zero bytes: a header of length 0 with a zero type, which the walk steps over.
    const std::string lengthZero(8, '\0');
    // A RAW0 header whose length of 4 covers only its type, followed by a matching trailing
    // length, so no time stamp is read and the walk goes on to the next datagram.
    const std::string typeOnly = VByteWriter().I32(4).Bytes("RAW0").I32(4).Str();
    std::string ggaWithSemicolon = Gga;
    // Index 6 is the comma after $GPGGA; with a semicolon in its place the sentence must still
    // give a fix.
    ggaWithSemicolon[6] = ';';

    // Pings are counted only after a valid configuration and for a channel from 1 to the
    // transceiver count, yet such RAW0 datagrams still move start and stop; only the
    // trailing-length mismatch and the negative length report failure, and a cut-short end just
    // stops the walk. In the last case GGA, GLL and RMC of any talker give four track points,
    // while the DTM sentence at At(400) gives neither a point nor a time, so stop is .576.
    const struct
    {
        const char* Name;
        std::string Bytes;
        bool Failed;
        int64_t Pings;
        const wchar_t* Start;
        const wchar_t* Stop;
        size_t TrackPoints;
        bool HasPosition;
    } cases[] = {
        {"empty file", "", false, 0, L"-", L"-", 0, false},
        {"one ping", con0 + ping, false, 1, L"2018-02-11 16:40:25.276", L"2018-02-11 16:40:25.276", 0, false},
        {"length 0 moves on by 8 bytes", con0 + lengthZero + ping, false, 1, L"2018-02-11 16:40:25.276",
         L"2018-02-11 16:40:25.276", 0, false},
        {"length below the time stamp: nothing read", con0 + typeOnly + ping, false, 1,
         L"2018-02-11 16:40:25.276", L"2018-02-11 16:40:25.276", 0, false},
        {"RAW0 without time stamp", con0 + VSimradRawBuilder().Raw0(0, 1, 1000.f, 0.001f).Str(), false, 0,
         L"-", L"-", 0, false},
        {"channels 0 and N+1 are not counted",
         con0 + VSimradRawBuilder().Raw0(At(0), 0, 1.f, 1.f).Raw0(At(500), 2, 1.f, 1.f).Str(), false, 0,
         L"2018-02-11 16:40:25.276", L"2018-02-11 16:40:25.776", 0, false},
        {"RAW0 body shorter than its head",
         con0 +
             VSimradRawBuilder()
                 .Datagram("RAW0", At(0), VSimradRawBuilder::Raw0Body(1, 1.f, 1.f).substr(0, 40))
                 .Str() +
             laterPing,
         false, 1, L"2018-02-11 16:40:25.276", L"2018-02-11 16:40:25.776", 0, false},
        {"no configuration: RAW0 not counted", VSimradRawBuilder().Nme0(0, "$GPVTG").Str() + ping, false, 0,
         L"2018-02-11 16:40:25.276", L"2018-02-11 16:40:25.276", 0, false},
        {"transceiver count beyond the datagram",
         VSimradRawBuilder().Con0("ER60", {38000.f}, 0, 0x7FFFFFFF).Str() + ping, false, 0,
         L"2018-02-11 16:40:25.276", L"2018-02-11 16:40:25.276", 0, false},
        {"transceiver count one beyond the records",
         VSimradRawBuilder().Con0("ER60", {38000.f}, 0, 2).Str() + ping, false, 0, L"2018-02-11 16:40:25.276",
         L"2018-02-11 16:40:25.276", 0, false},
        {"negative transceiver count", VSimradRawBuilder().Con0("ER60", {38000.f}, 0, -1).Str() + ping, false,
         0, L"2018-02-11 16:40:25.276", L"2018-02-11 16:40:25.276", 0, false},
        {"trailing length differs",
         con0 + ping + VSimradRawBuilder().Framed(20, "TAG0", At(0), "12345678", 21).Str(), true, 1,
         L"2018-02-11 16:40:25.276", L"2018-02-11 16:40:25.276", 0, false},
        // Its trailing copy is read from its own first bytes, and would match.
        {"negative length", con0 + ping + VByteWriter().I32(-4).Bytes("RAW0").U64(At(900)).Str() + laterPing,
         true, 1, L"2018-02-11 16:40:25.276", L"2018-02-11 16:40:25.276", 0, false},
        {"last datagram cut short", con0 + ping + laterPing.substr(0, laterPing.size() - 10), false, 1,
         L"2018-02-11 16:40:25.276", L"2018-02-11 16:40:25.276", 0, false},
        {"last header cut short", con0 + ping + laterPing.substr(0, 5), false, 1, L"2018-02-11 16:40:25.276",
         L"2018-02-11 16:40:25.276", 0, false},
        {"NME0 of fewer than 20 bytes of length", con0 + VSimradRawBuilder().Nme0(At(0), "$GPGGA,").Str(),
         false, 0, L"-", L"-", 0, false},
        {"NME0 without time stamp: extents only", con0 + VSimradRawBuilder().Nme0(0, Gga).Str(), false, 0,
         L"-", L"-", 0, true},
        {"NME0 with another character for the first comma",
         con0 + VSimradRawBuilder().Nme0(At(0), ggaWithSemicolon, 16).Str(), false, 0,
         L"2018-02-11 16:40:25.276", L"2018-02-11 16:40:25.276", 1, true},
        {"NME0 position sentences of other talkers",
         con0 + VSimradRawBuilder()
                    .Nme0(At(0), "$INGGA,1,4807.038,N,01131.000,E,1")
                    .Nme0(At(100), "$GLGGA,1,4807.038,N,01131.000,E,1")
                    .Nme0(At(200), "$INGLL,4807.038,N,01131.000,E")
                    .Nme0(At(300), "$GPRMC,1,A,4807.038,N,01131.000,E")
                    .Nme0(At(400), "$GPDTM,4807.038,N,01131.000,E")
                    .Str(),
         false, 0, L"2018-02-11 16:40:25.276", L"2018-02-11 16:40:25.576", 4, true},
    };
    VTempFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        bool failed = false;
        // Writing a.raw again replaces the previous case's file before it is read.
        const auto reader = ReadAs<VEk6RawFile>(folder.WriteFile("a.raw", c.Bytes), failed);
        EXPECT_EQ(failed, c.Failed);
        EXPECT_EQ(reader->GetPingCount(), c.Pings);
        EXPECT_EQ(TimeText(reader->GetStartTime()), c.Start);
        EXPECT_EQ(TimeText(reader->GetStopTime()), c.Stop);
        EXPECT_EQ(reader->GetTrack().size(), c.TrackPoints);
        EXPECT_EQ(reader->GetMinLatitude().has_value(), c.HasPosition);
    }
}

// Channel 1 has a NaN frequency and NaN power, channel 2 an infinite pulse length; only finite
// values are kept, once each over three pings, giving 2 ms for channel 1 and 70 kHz and 500 W for
// channel 2, while the pings still count 3 x 2 = 6.
TEST(SimradRawTest, ValuesThatAreNoNumbersAreNotStored)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    VSimradRawBuilder raw;
    raw.Con0("ME70", {nan, 70000.f});
    for (int i = 0; i < 3; ++i)
        raw.Raw0(At(i * 100), 1, nan, 0.002f)
            .Raw0(At(i * 100), 2, 500.f, std::numeric_limits<float>::infinity());
    VTempFolder folder;
    // Starts as true so the check shows that ReadDataFile set it to false.
    bool failed = true;
    const auto reader = ReadAs<VME70RawFile>(folder.WriteFile("a.raw", raw.Str()), failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(reader->GetPingCount(), 6);
    EXPECT_EQ(DescribeCalValues(reader->GetCalValues()), "2:2:0:-1 1:70:2:-1 3:500:0:-1");
}

// With the token already cancelled the registry still picks a reader, but reading stops before any
// datagram and returns false, not failure, leaving no pings and no start time.
TEST(SimradRawTest, CancelledScanStopsBeforeTheFirstDatagram)
{
    VTempFolder folder;
    const std::wstring path =
        folder.WriteFile("a.raw", VSimradRawBuilder().Con0("ER60", {38000.f}).Raw0(At(0), 1, 1.f, 1.f).Str());
    VCancellationTokenSource source;
    source.Cancel();
    const std::unique_ptr<VEchoDataFile> reader = MakeSimradRegistry()->CreateReader(path, source.GetToken());
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(reader->ReadDataFile());
    EXPECT_EQ(reader->GetPingCount(), 0);
    EXPECT_TRUE(reader->GetStartTime().IsInvalid());
}

// A file that stops yielding bytes at a given offset, as a file on a share that has gone away.
class VVanishingFile : public VBlockFile
{
public:
    VVanishingFile(const std::wstring& path, int64_t cut) : VBlockFile(path), Cut(cut) {}
    int32_t Read(void* buffer, int32_t count) override
    {
        // Once the position reaches Cut every read returns 0 bytes, as if the file ended early; a
        // read starting before Cut passes through unchanged.
        return GetPosition() >= Cut ? 0 : VBlockFile::Read(buffer, count);
    }

private:
    int64_t Cut;
};

TEST(SimradRawTest, FailuresToOpenOrToReadAreLogged)
{
    VLogCapture log;
    VTempFolder folder;
    const std::string bytes = VSimradRawBuilder().Con0("ER60", {38000.f}).Raw0(At(0), 1, 1.f, 1.f).Str();

    const std::wstring gone = folder.WriteFile("gone.raw", bytes);
    auto file = std::make_unique<VBlockFile>(gone);
    // The block file is closed and the file removed before the reader uses it, so opening fails
    // and ReadDataFile reports failure.
    file->Close();
    ASSERT_TRUE(RemoveFile(gone));
    VEk6RawFile unopenable(std::move(file));
    EXPECT_TRUE(unopenable.ReadDataFile());

    // The file stops yielding bytes where the sample datagram begins.
    const std::wstring vanishing = folder.WriteFile("vanishing.raw", bytes);
    // Cut at the size of the configuration datagram alone, so the configuration reads and the
    // sample datagram does not, leaving 0 pings.
    const auto cut = static_cast<int64_t>(VSimradRawBuilder().Con0("ER60", {38000.f}).Size());
    VEk6RawFile unreadable(std::make_unique<VVanishingFile>(vanishing, cut));
    EXPECT_TRUE(unreadable.ReadDataFile());
    EXPECT_EQ(unreadable.GetPingCount(), 0);

    // Both failures must have left their messages in the captured log.
    const std::string text = log.Finish();
    EXPECT_NE(text.find("Unable to open input file: " + WideToUtf8(gone) + ", GetLastError(): 2.0"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Error: Read operation aborted as data file " + WideToUtf8(vanishing) +
                        " is no longer available."),
              std::string::npos)
        << text;
}

// What the catalogue must hold for each real recording.
struct VRecording
{
    const char* File;
    uint32_t Type;
    const wchar_t* Start;
    const wchar_t* Stop;
    int64_t Pings;
    size_t TrackPoints;
    VGpsFix FirstFix;
    VGpsFix LastFix;
    double MinLatitude, MaxLatitude, MinLongitude, MaxLongitude;
    // Calibration values in the form DescribeCalValues writes.
    const char* CalValues;
    // Every value read, bit for bit (Test::ReadValuesDigest).
    uint64_t Digest;
};

VDateTime Parsed(const wchar_t* text)
{
    VDateTime time;
    // A parse failure counts as a test failure and leaves the time as default-constructed.
    EXPECT_TRUE(VDateTime::TryParse(text, time)) << text;
    return time;
}

TEST(SimradRawTest, RealRecordings)
{
    const VRecording recordings[] = {
        // 5 channels x 42 pings; 72 $GPGGA fixes (the $SDVLW sentences after the last one give no time).
        {"DY1801_EK60-D20180211-T164025.raw", 0xB0000000, L"2018-02-11 16:40:25.276",
         L"2018-02-11 16:41:37.447", 210, 72,
         VGpsFix(Parsed(L"2018-02-11 16:40:26.435"), 54.57875333333333, -162.64228333333332),
         VGpsFix(Parsed(L"2018-02-11 16:41:37.447"), 54.58011666666666, -162.649175), 54.57875333333333,
         54.58011666666666, -162.649175, -162.64228333333332,
         "1:18:2:-1 2:1.024:0:-1 3:2000:0:-1 1:38:2:-1 1:70:2:-1 3:750:0:-1 1:120:2:-1 3:250:0:-1 1:200:2:-1 "
         "3:100:0:-1",
         0x4C11B6036F37D1ADULL},
    };
    for (const VRecording& r : recordings)
    {
        SCOPED_TRACE(r.File);
        std::unique_ptr<VEchoDataFile> reader;
        ReadRecording(r.File, r.Type, r.Pings, reader);
        // When ReadRecording leaves reader null the test returns without further checks.
        if (!reader)
            return;
        EXPECT_EQ(TimeText(reader->GetStartTime()), r.Start);
        EXPECT_EQ(TimeText(reader->GetStopTime()), r.Stop);
        const std::vector<VGpsFix>& track = reader->GetTrack();
        // ASSERT stops the test before front and back are taken on a track of the wrong size,
        // including an empty one.
        ASSERT_EQ(track.size(), r.TrackPoints);
        // The first and last fixes share one loop over two pairs; the first fix is at .435, later
        // than the first ping's start at .276.
        for (const auto& [found, expected] :
             {std::pair{track.front(), r.FirstFix}, {track.back(), r.LastFix}})
        {
            EXPECT_EQ(found.Time, expected.Time);
            EXPECT_NEAR(found.Latitude, expected.Latitude, 1e-9);
            EXPECT_NEAR(found.Longitude, expected.Longitude, 1e-9);
        }
        EXPECT_NEAR(*reader->GetMinLatitude(), r.MinLatitude, 1e-9);
        EXPECT_NEAR(*reader->GetMaxLatitude(), r.MaxLatitude, 1e-9);
        EXPECT_NEAR(*reader->GetMinLongitude(), r.MinLongitude, 1e-9);
        EXPECT_NEAR(*reader->GetMaxLongitude(), r.MaxLongitude, 1e-9);
        EXPECT_EQ(DescribeCalValues(reader->GetCalValues()), r.CalValues);
        EXPECT_EQ(Ostrolux::Test::ReadValuesDigest(*reader), r.Digest);
    }
}

} // namespace
} // namespace Ostrolux

#include "crawler/DatafileCrawler.h"
#include "crawler/ScanLocationTask.h"
#include "foundation/text/Encoding.h"
#include "tests/crawler/CrawlerFixture.h"
#include "tests/support/LongPaths.h"
#include "tests/support/Samples.h"

#include <algorithm>
#include <unistd.h>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

// The standard registry of readers behind the crawler: the data types it offers, and real recordings
// in a scanned folder, read and stored as the catalogue holds them.
class StandardRegistryScanTest : public Ostrolux::Test::VCrawlerFixture
{
protected:
    // Scans the location once with the registry; returns how many files were added.
    int32_t Scan(const VDBLocation& location)
    {
        VSynchronizedCounter scanned(0), read(0), added(0);
        const std::unique_ptr<VThreadPool> openPool = VScanLocationTask::MakeOpenPool();
        VScanLocationTask task(1, openPool.get(), Db, Registry, location, L"scan-1", &scanned, &read, &added,
                               [](const VScanStatusNotification&) {}, {});
        task();
        return added.GetValue();
    }
};

TEST(StandardRegistryTypesTest, EveryFormatIsOfferedInTheFixedOrder)
{
    const VDatafileCrawler crawler(nullptr, std::make_shared<VEchoDataFileReader>());
    const std::vector<VDBDataType> expected = {
        {0xB0000000, L"Ex60/Ex70/EK15"},
        {0x92000000, L"Simrad EK80, ES80, WBAT, EKAuto or Kongsberg EA640"},
        {0x87000000, L"ME70"},
        {0x91000000, L"ARIS"},
        {0xE6000000, L"DIDSON"},
        {0x80000000, L"BioSonics DT"},
        {0x96000000, L"Quorvane Data File Format"},
        {0x94000000, L"ASL AZFP"},
        {0x20000000, L"Tindrel 500"},
        {0x30000000, L"EY500/EP500"},
        {0x7E000000, L"ER60"},
        {0x71000000, L"HTI sample"},
        {0x74000000, L"HTI physical echo"},
        {0x72000000, L"HTI integration"},
        {0x70000000, L"HTI raw echo"},
        {0x88000000, L"Reson SeaBat 7k series"},
        {0x8F000000, L"Kongsberg Mesotech M3/Flexview (beamformed)"},
    };
    EXPECT_EQ(crawler.GetSupportedDataTypes(), expected);
}

struct VStoredRecording
{
    const char* File;
    // A file that must lie beside the recording (an instrument configuration), or null.
    const char* Companion;
    uint32_t Type;
    // The stored times' text.
    std::wstring Start;
    std::wstring Stop;
    int64_t Pings;
    size_t TrackPoints;
    bool HasExtents;
    // The stored calibration values of each setting (1 frequency in kHz, 2 pulse length in ms,
    // 3 power in W), in ascending order.
    std::vector<double> Frequencies;
    std::vector<double> PulseLengths;
    std::vector<double> Powers;
};

std::vector<double> ValuesOf(const VDBDataFile& file, int32_t calSettingId)
{
    std::vector<double> values;
    for (const VCalValue& c : file.Calibrations)
    {
        if (c.CalSettingID == calSettingId && c.HasValue)
            values.push_back(c.Value);
    }
    std::sort(values.begin(), values.end());
    return values;
}

// The real recordings and what the catalogue holds of each.
const std::vector<VStoredRecording>& StoredRecordings()
{
    // clang-format off
    static const std::vector<VStoredRecording> recordings = {
        // Six frames; the times are the sonar time stamps (08:21:20.7595 to 08:21:21.5155 as read; the
        // catalogue keeps whole milliseconds); no GPS.
        {"sample.aris", nullptr, 0x91000000, L"2013-06-14 08:21:20.759", L"2013-06-14 08:21:21.515", 6, 0, false,
         {}, {}, {}},
        // 42 pings on 5 channels; the last position sentence ($GPGGA) ends the time range, the $SDVLW
        // sentences after it are no position sentences; 72 fixes thinned to 51 track points.
        {"DY1801_EK60-D20180211-T164025.raw", nullptr, 0xB0000000, L"2018-02-11 16:40:25.276",
         L"2018-02-11 16:41:37.447", 210, 51, true, {18, 38, 70, 120, 200}, {1.024}, {100, 250, 750, 2000}},
        // 360 records on 4 channels, times with hundredths, frequencies from the configuration beside it.
        {"17031001.01A", "17030815.XML", 0x94000000, L"2017-03-10 01:00:00.540", L"2017-03-10 01:59:50.490", 1440,
         0, false, {125, 200, 455, 769}, {0.3}, {}},
    };
    // clang-format on
    return recordings;
}

void ExpectStored(const VDBDataFile& file, const VStoredRecording& r)
{
    EXPECT_EQ(file.DataTypeID, r.Type);
    EXPECT_EQ(file.DataTypeName, GetDataFileTypeName(r.Type));
    EXPECT_EQ(file.StartTime.ToString(), r.Start);
    EXPECT_EQ(file.StopTime.ToString(), r.Stop);
    EXPECT_EQ(file.PingCount, r.Pings);
    EXPECT_EQ(file.GpsFixes.size(), r.TrackPoints);
    EXPECT_EQ(file.MinLatitude.has_value(), r.HasExtents);
    EXPECT_EQ(ValuesOf(file, 1), r.Frequencies);
    EXPECT_EQ(ValuesOf(file, 2), r.PulseLengths);
    EXPECT_EQ(ValuesOf(file, 3), r.Powers);
}

TEST_F(StandardRegistryScanTest, RecordingsAreCataloguedByTheirReaders)
{
    Registry = std::make_shared<VEchoDataFileReader>();
    std::vector<VDBDataType> types;
    for (const uint32_t code : Registry->GetTypeCodes())
        types.push_back({code, GetDataFileTypeName(code)});
    Db->AddDataTypes(types);
    const VDBLocation location = AddLocation("survey");
    for (const VStoredRecording& r : StoredRecordings())
    {
        const std::string sample = Ostrolux::Test::SamplePath(r.File);
        if (sample.empty())
            GTEST_SKIP() << "the recording " << r.File << " is not in the samples folder";
        ASSERT_EQ(symlink(sample.c_str(), Temp.PathOf(std::string("survey/") + r.File).c_str()), 0);
        if (r.Companion)
        {
            const std::string companion = Ostrolux::Test::SamplePath(r.Companion);
            if (companion.empty())
                GTEST_SKIP() << "the file " << r.Companion << " is not in the samples folder";
            ASSERT_EQ(symlink(companion.c_str(), Temp.PathOf(std::string("survey/") + r.Companion).c_str()),
                      0);
        }
    }

    Scan(location);
    for (const VStoredRecording& r : StoredRecordings())
    {
        SCOPED_TRACE(r.File);
        const std::optional<VDBDataFile> file = FileNamed(Utf8ToWide(r.File));
        ASSERT_TRUE(file.has_value());
        ExpectStored(*file, r);
    }
}

// A recording deep in folders of two-byte names, at a path of 2,900 bytes, is read and catalogued
// under its whole folder.
TEST_F(StandardRegistryScanTest, ARecordingAtAPathOf2900BytesIsCatalogued)
{
    const VStoredRecording& recording = StoredRecordings()[1];
    const std::string sample = Ostrolux::Test::SamplePath(recording.File);
    if (sample.empty())
        GTEST_SKIP() << "the recording " << recording.File << " is not in the samples folder";
    Registry = std::make_shared<VEchoDataFileReader>();
    Db->AddDataTypes({{recording.Type, GetDataFileTypeName(recording.Type)}});
    const VDBLocation location = AddLocation("survey");
    const std::string root = Temp.PathOf("survey");
    const std::string name = recording.File;
    const std::string folder =
        Ostrolux::Test::RelativePathOfLength(2900 - root.size() - 2 - name.size(), "\xC3\xA9", "");
    Ostrolux::Test::MakeFoldersBelow(root, folder);
    const std::string path = root + "/" + folder + "/" + name;
    ASSERT_EQ(path.size(), 2900u);
    ASSERT_EQ(symlink(sample.c_str(), path.c_str()), 0);
    EXPECT_EQ(Scan(location), 1);

    const std::optional<VDBDataFile> file = FileNamed(Utf8ToWide(name));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->FileLocation, Utf8ToWide(root + "/" + folder + "/"));
    ExpectStored(*file, recording);
}

} // namespace
} // namespace Ostrolux

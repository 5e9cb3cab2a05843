// Writes the seed corpora of the fuzz targets, made by the fixture writers of tests/support and cut
// from the real recordings of the samples folder (64 KiB at most; an absent recording gives fewer
// seeds), and empties each target's scratch folder, where a fuzzer run puts the inputs it finds:
//     fuzz_seed_writer <seeds folder> <scratch folder>
// Every run writes the same seeds, so a fuzzer run with a fixed seed and run count is repeatable.

#include "catalogue/OstroluxDb.h"
#include "crawler/DatafileCrawler.h"
#include "foundation/Encoding.h"
#include "readers/BiosonicsDT4Types.h"
#include "readers/DidsonTypes.h"
#include "readers/ReaderRegistry.h"
#include "tests/fuzz/FuzzTargets.h"
#include "tests/support/AzfpFixture.h"
#include "tests/support/Ek5Fixture.h"
#include "tests/support/HtiFixture.h"
#include "tests/support/QvdFixture.h"
#include "tests/support/Samples.h"
#include "tests/support/SimradRawFixture.h"
#include "tests/support/SonarFixtures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using namespace Ostrolux;
using namespace Ostrolux::Test;

// The most bytes of a real recording taken as a seed.
constexpr size_t MaxSampleSeed = 64 * 1024;

using VSeeds = std::map<std::string, std::string>; // file name -> bytes

// The first 64 KiB of a recording of the samples folder, when it is there.
void AddSample(VSeeds& seeds, const std::string& fileName)
{
    const std::string path = SamplePath(fileName);
    if (path.empty())
        return;
    std::ifstream in(path, std::ios::binary);
    std::string bytes(MaxSampleSeed, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    seeds["sample-" + fileName] = bytes;
}

uint64_t At(int milliseconds)
{
    return SimradTime(VDateTime(2021, 6, 30, 9, 15, 0, 0), milliseconds);
}

constexpr const char* Gga = "$GPGGA,091500,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
constexpr const char* Gngga = "$GNGGA,091500,4807.038,N,01131.000,W,1,08,0.9,545.4,M,46.9,M,,*5B";
constexpr const char* Rmc = "$GPRMC,091501,A,4808.000,S,01130.000,E,5.0,054.7,300621,003.1,W*6C";

VSeeds RawSeeds()
{
    VSeeds seeds;
    seeds["ek60.raw"] = VSimradRawBuilder()
                            .Con0("ER60", {38000.f, 120000.f}, At(0))
                            .Nme0(At(10), Gga, 4)
                            .Raw0(At(20), 1, 1000.f, 0.001024f)
                            .Raw0(At(20), 2, 250.f, 0.000256f)
                            .Nme0(At(30), "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48")
                            .Raw0(At(40), 1, 1000.f, 0.001024f)
                            .Nme0(At(50), Rmc)
                            .Str();
    seeds["me70.raw"] =
        VSimradRawBuilder().Con0("ME70", {70000.f}, At(0)).Raw0(At(20), 1, 500.f, 0.000512f).Str();
    const std::string channel = "WBT 545612-15 ES38-7_ES";
    seeds["ek80.raw"] =
        VSimradRawBuilder()
            .Xml0(At(0), Ek80ConfigurationXml("EK80", {{channel, "38000"}, {"WBT 2 ES120", "120000"}}))
            .Nme0(At(10), Gngga)
            .Xml0(At(20), Ek80ParameterXml({{"ChannelID", channel},
                                            {"FrequencyStart", "34000"},
                                            {"FrequencyEnd", "45000"},
                                            {"PulseDurationFM", "0.001024"},
                                            {"TransmitPower", "1000"}}))
            .Raw3(At(20), channel)
            .Xml0(At(30), Ek80ParameterXml({{"ChannelID", "WBT 2 ES120"}, {"PulseLength", "0.000256"}}))
            .Raw3(At(30), "WBT 2 ES120")
            .Str();
    AddSample(seeds, "DY1801_EK60-D20180211-T164025.raw");
    return seeds;
}

VSeeds DidsonSeeds()
{
    VSeeds seeds;
    seeds["ddf3.ddf"] = VDidsonBuilder(NDidson::VersionDdf03, 2, 3, 5)
                            .CalendarFrame(2012, 5, 6, 7, 8, 9, 0, 60.5, 5.25)
                            .CalendarFrame(2012, 5, 6, 7, 8, 10, 0, 60.75, 5.5)
                            .Str();
    seeds["ddf4.ddf"] =
        VDidsonBuilder(NDidson::VersionDdf04, 1, 2, 2).CalendarFrame(2013, 1, 2, 3, 4, 5, 6).Str();
    seeds["aris.aris"] = VDidsonBuilder(NDidson::VersionAris, 2, 2, 4)
                             .ArisFrame(1'371'198'060'000'000, 1'371'198'060'000'000, 47.5, -122.25)
                             .ArisFrame(1'371'198'061'000'000, 1'371'198'061'000'000)
                             .Str();
    AddSample(seeds, "sample.aris");
    return seeds;
}

VSeeds Dt4Seeds()
{
    namespace Tuple = BiosonicsDT4::TupleType;
    VSeeds seeds;
    seeds["pings.dt4"] = VDt4Builder()
                             .Header(Tuple::Header, 38000, 400)
                             .Time(Tuple::TimeWithFraction, 1'600'000'000, 0x85, 1000)
                             .Ping()
                             .Position(48.1, 11.5)
                             .Ping(Tuple::PingV2)
                             .Str();
    seeds["clocked.dt4"] = VDt4Builder()
                               .Version(Tuple::Version2)
                               .Time(Tuple::Time, 1'600'000'000, 0, 1000)
                               .ClockedPosition(-33.9, 151.2, 1500)
                               .ClockedNmea(2000, std::string(Gga) + "\r\n")
                               .Nmea(std::string(Rmc) + "\r\n")
                               .Ping(Tuple::PingV3)
                               .Str();
    return seeds;
}

VSeeds QvdSeeds()
{
    VSeeds seeds;
    seeds["pings.qvd"] = VQvdBuilder()
                             .FileInfo("2.0")
                             .PositionPacket("01/02/2020 10:00:00.0000", "48.1", "11.5")
                             .SinglebeamPacket("01/02/2020 10:00:01.0000", 2)
                             .SimplePacket("Roll", "01/02/2020 10:00:02.0000")
                             .Str();
    seeds["empty.qvd"] = VQvdBuilder().FileInfo().Str();
    return seeds;
}

VSeeds AzfpSeeds()
{
    VSeeds seeds;
    seeds["big.01A"] = Fuzz::AzfpDataFile();
    VAzfpRecordFields record;
    seeds["little.01A"] = VAzfpBuilder(false).Record(record).Record(record).Str();
    AddSample(seeds, "17031001.01A");
    return seeds;
}

VSeeds AzfpConfigSeeds()
{
    VSeeds seeds;
    seeds["four.xml"] = Fuzz::AzfpConfigurationFile();
    seeds["mixed.xml"] = AzfpConfiguration({"38", "x", "120.5"});
    AddSample(seeds, "17030815.XML");
    return seeds;
}

VSeeds Ek500Seeds()
{
    VSeeds seeds;
    for (const VEk5Builder::Form form : {VEk5Builder::Form::Ek5, VEk5Builder::Form::Dg})
    {
        VEk5Builder log(form);
        log.Date("LL", "12000000", 20, 3, 15)
            .Telegram("Q1", "12000100", "xyz")
            .Telegram("E1", "12000150", "xyz")
            .Nmea("$GPGGA,120002,5434.7252,N,16238.5370,W,2,10,00.9,29.1,M,11.2,M,07.0,0138*7A")
            .Telegram("B1", "12000200", VEk5Builder::FragmentBody(0))
            .Telegram("B1", "12000200", VEk5Builder::FragmentBody(1))
            .Telegram("PR", "12000250", "xyz")
            .Date("VL", "12000300", 20, 3, 16);
        seeds[form == VEk5Builder::Form::Ek5 ? "telegrams.ek5" : "telegrams.dg"] = log.Str();
    }
    return seeds;
}

VSeeds SmpSeeds()
{
    VSeeds seeds;
    VHtiSampleFields fields;
    fields.Frequency = 200;
    fields.PulseLength = 4;
    fields.LatitudeDegrees = 48;
    fields.LatitudeMinutes = 7.038;
    fields.LongitudeDegrees = 11;
    fields.LongitudeMinutes = 31.0;
    VHtiSampleFields second = fields;
    second.PingNumber = 2;
    second.Seconds = 11;
    seeds["eight.smp"] = VHtiSampleBuilder(8).Record(fields).Record(second).Str();
    seeds["ten.smp"] = VHtiSampleBuilder(10).Record(fields).Str();
    return seeds;
}

VSeeds HtiSeeds()
{
    const std::string row = " 1 2.5 N 48 7.038 E 11 31.000 x 10:00:00 3 1.0 2.0 3.0 4 1";
    VSeeds seeds;
    seeds["runs.txt"] =
        HtiReport({HtiSystemLine, "* Data processing parameters", "   216      120.0", "   250      0.4",
                   "* Start  run number 5 at Wed Mar 23 10:12:33 2005", "    1 x", row,
                   "* End of run number 5 at Wed Mar 23 10:20:00 2005 Ending Ping = 500",
                   "* Stop Processing at Wed Mar 23 11:00:00 2005"});
    seeds["system.txt"] = HtiReport({HtiSystemLine});
    return seeds;
}

VSeeds S7kSeeds()
{
    VS7kFrame frame;
    frame.DayOfYear = 60;
    frame.Hours = 10;
    frame.Minutes = 20;
    VSeeds seeds;
    VS7kFrame later = frame;
    later.Seconds = 1.5f;
    seeds["records.s7k"] = VS7kBuilder()
                               .Record(frame)
                               .Position(frame, 48.1, 11.5)
                               .Record(later, std::string(40, 'x'))
                               .Position(later, 5000, 6000, 1)
                               .Str();
    return seeds;
}

VSeeds M3Seeds()
{
    VM3Ping ping;
    ping.Latitude = 48.1;
    ping.Longitude = 11.5;
    ping.FrequencyX1000 = 500000;
    ping.PulseLengthX1000 = 100;
    VM3Ping second = ping;
    second.Seconds += 10;
    VSeeds seeds;
    seeds["pings.imb"] = VM3Builder().Record(ping).Record(second).Str();
    return seeds;
}

VSeeds XmlSeeds()
{
    VSeeds seeds;
    for (const auto& [name, bytes] : QvdSeeds())
        seeds[name] = bytes;
    seeds["block.xml"] = "<?xml version=\"1.0\"?><!-- c --><Packet Type='x' SampleCount=\"3\">" +
                         std::string(12, '\x01') + "</Packet><Empty SampleCount=\"0\"/>";
    seeds["config.xml"] = Fuzz::AzfpConfigurationFile();
    return seeds;
}

VSeeds NmeaSeeds()
{
    return {
        {"gga", Gga},
        {"gngga", Gngga},
        {"rmc", Rmc},
        {"gll", "$GPGLL,4916.45,N,12311.12,W,225444,A"},
        {"gnrmc", "$GNRMC,091501,A,4808.000,N,01130.000,E,5.0,054.7,300621,,,A*6C"},
        {"space", "N 43 12.5 E 147 30.25"},
        {"lines", std::string(Gga) + "\r\n$GNVTG,054.7,T,034.4,M,005.5,N,010.2,K*56\r\n" + Rmc + "\n"},
        {"empty-fields", "$GPGGA,123519,,,,,0,00,,,M,,M,,*66"},
    };
}

// A catalogue of two files in one location, keyed or not.
std::string CatalogueFile(const std::string& folder, const std::wstring& key)
{
    const std::string path = folder + "/catalogue-seed.db";
    {
        std::unique_ptr<IOstroluxDb> db(CreateSqliteDb(Utf8ToWide(path), key));
        db->Open();
        std::vector<VDBDataType> types;
        const VEchoDataFileReader registry;
        for (const uint32_t code : registry.GetTypeCodes())
            types.push_back({code, GetDataFileTypeName(code)});
        db->AddDataTypes(types);
        db->AddCalibrations(VDatafileCrawler::GetCalibrationSettings());
        VDBLocation location;
        location.Path = L"/data/survey";
        location.IsAvailable = true;
        const int64_t locationId = db->AddLocation(location).LocationID.value_or(0);
        for (int i = 0; i < 2; ++i)
        {
            VDBDataFile file;
            file.LocationID = locationId;
            file.FileName = L"run" + std::to_wstring(i) + L".raw";
            file.FileLocation = L"/data/survey/";
            file.FileSize = 1000 + i;
            file.FileLastModifiedTime = VDateTime(2021, 3, 4, 10, 20, 30, 0);
            file.Hash = L"0x1234";
            file.LastScanId = L"scan";
            file.DataTypeID = DataFileType::Ek6Raw;
            file.StartTime = VDateTime(2021, 3, 1, 8, 0, 0, 0);
            file.StopTime = VDateTime(2021, 3, 1, 9, i, 0, 0);
            file.MinLatitude = -41.0;
            file.MaxLatitude = -40.0;
            file.MinLongitude = 147.0;
            file.MaxLongitude = 148.0 + i;
            file.GpsFixes = {VGpsFix(file.StartTime, -41.0, 147.0), VGpsFix(file.StopTime, -40.0, 148.0)};
            file.Calibrations = {VCalValue(1, true, 38.0 + i, 2, -1), VCalValue(2, true, 1.024, 0, -1)};
            file.PingCount = 100;
            db->AddOrUpdateDataFile(file);
        }
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(path + suffix);
    return bytes;
}

void WriteSeeds(const std::filesystem::path& folder, const VSeeds& seeds)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : seeds)
    {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write " + (folder / name).string());
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <seeds folder> <scratch folder>\n", argv[0]);
        return 2;
    }
    try
    {
        const std::filesystem::path seeds = argv[1];
        const std::filesystem::path scratch = argv[2];
        std::filesystem::create_directories(scratch);
        const std::map<std::string, VSeeds> targets = {
            {"raw", RawSeeds()},
            {"didson", DidsonSeeds()},
            {"dt4", Dt4Seeds()},
            {"qvd", QvdSeeds()},
            {"azfp", AzfpSeeds()},
            {"azfpconfig", AzfpConfigSeeds()},
            {"ek500", Ek500Seeds()},
            {"smp", SmpSeeds()},
            {"hti", HtiSeeds()},
            {"s7k", S7kSeeds()},
            {"m3", M3Seeds()},
            {"xml", XmlSeeds()},
            {"nmea", NmeaSeeds()},
            {"catalogue", {{"catalogue.db", CatalogueFile(scratch.string(), L"")}}},
            {"cataloguekeyed",
             {{"catalogue.db", CatalogueFile(scratch.string(), std::wstring(Fuzz::CatalogueKey))}}},
        };
        for (const auto& [target, targetSeeds] : targets)
        {
            WriteSeeds(seeds / target, targetSeeds);
            std::filesystem::remove_all(scratch / target);
            std::filesystem::create_directories(scratch / target);
        }
        if (Test::SamplesFolder().empty())
            std::printf("The samples folder is absent: the seeds hold no real recordings.\n");
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

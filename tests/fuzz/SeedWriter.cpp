// Writes the seed corpora of the fuzz targets, made by the fixture writers of tests/support and cut
// from the real recordings of the samples folder and the files of resources/ (64 KiB at most; an
// absent recording gives fewer seeds), and empties each target's scratch folder, where a fuzzer run
// puts the inputs it finds:
//     fuzz_seed_writer <seeds folder> <scratch folder>
// Every run writes the same seeds but for the times and paths of the run that the package and
// catalogue seeds carry.

#include "catalogue/OstroluxDb.h"
#include "crawler/DatafileCrawler.h"
#include "foundation/text/Encoding.h"
#include "platform/NamedPipe.h"
#include "platform/RegistryStore.h"
#include "platform/VersionBlock.h"
#include "readers/BiosonicsDT4Types.h"
#include "readers/DidsonTypes.h"
#include "readers/ReaderRegistry.h"
#include "tests/fuzz/FuzzTargets.h"
#include "tests/support/AzfpFixture.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/Ek5Fixture.h"
#include "tests/support/ElfFixture.h"
#include "tests/support/HtiFixture.h"
#include "tests/support/MapServerCapabilities.h"
#include "tests/support/QvdFixture.h"
#include "tests/support/Samples.h"
#include "tests/support/ShapeFileFixture.h"
#include "tests/support/SimradRawFixture.h"
#include "tests/support/SonarFixtures.h"
#include "tests/support/WmsCapabilitiesFixture.h"
#include "tests/support/ZipFixture.h"
#include "updater/InstallJournal.h"

#include <QBuffer>
#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

using namespace Ostrolux;
using namespace Ostrolux::Test;

// The most bytes of a real recording taken as a seed.
constexpr size_t MaxSampleSeed = 64 * 1024;

using VSeeds = std::map<std::string, std::string>; // file name -> bytes

// The first 64 KiB of the file (nothing when it cannot be read).
std::string FirstBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // An unopened stream reads nothing, so gcount is 0 and the result is empty; a 10-byte file
    // fills 10 bytes of the 64 KiB buffer, which is then cut back to those 10, and a longer file
    // stops at 64 KiB.
    std::string bytes(MaxSampleSeed, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// The first 64 KiB of a recording of the samples folder, when it is there.
void AddSample(VSeeds& seeds, const std::string& fileName)
{
    // SamplePath gives an empty string when the recording is absent, and then no seed is added;
    // the sample- prefix keeps the name apart from the seeds the builders make.
    const std::string path = SamplePath(fileName);
    if (!path.empty())
        seeds["sample-" + fileName] = FirstBytes(path);
}

// The first 64 KiB of a file of resources/.
std::string ResourceCut(const std::string& fileName)
{
    // OSTROLUX_SOURCE_FOLDER roots the path; a missing resource gives an empty seed, which is
    // still written.
    return FirstBytes(std::string(OSTROLUX_SOURCE_FOLDER) + "/resources/" + fileName);
}

// Every datagram time is a millisecond offset from one fixed moment, so each run builds the same
// bytes; At(20) lies 20 ms after At(0).
uint64_t At(int milliseconds)
{
    return SimradTime(VDateTime(2021, 6, 30, 9, 15, 0, 0), milliseconds);
}

// Shared by the raw, dt4 and nmea seeds; Gngga differs from Gga in its talker and in a western
// longitude, and Rmc carries a southern latitude.
constexpr const char* Gga = "$GPGGA,091500,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
constexpr const char* Gngga = "$GNGGA,091500,4807.038,N,01131.000,W,1,08,0.9,545.4,M,46.9,M,,*5B";
constexpr const char* Rmc = "$GPRMC,091501,A,4808.000,S,01130.000,E,5.0,054.7,300621,003.1,W*6C";

VSeeds RawSeeds()
{
    VSeeds seeds;
    // The ek60.raw seed configures two frequencies, then at one time gives a Raw0 datagram for
    // each of channels 1 and 2, with NMEA datagrams between the sample datagrams.
    seeds["ek60.raw"] = VSimradRawBuilder()
                            .Con0("ER60", {38000.f, 120000.f}, At(0))
                            .Nme0(At(10), Gga, 4)
                            .Raw0(At(20), 1, 1000.f, 0.001024f)
                            .Raw0(At(20), 2, 250.f, 0.000256f)
                            .Nme0(At(30), "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48")
                            .Raw0(At(40), 1, 1000.f, 0.001024f)
                            .Nme0(At(50), Rmc)
                            .Str();
    // A minimal file of this kind: one configured frequency and one sample datagram.
    seeds["me70.raw"] =
        VSimradRawBuilder().Con0("ME70", {70000.f}, At(0)).Raw0(At(20), 1, 500.f, 0.000512f).Str();
    // One variable for the channel ID keeps the configuration, the parameter XML and the Raw3
    // datagram naming exactly the same channel.
    const std::string channel = "WBT 545612-15 ES38-7_ES";
    // Each Raw3 datagram follows a parameter XML for its channel at the same time; the first
    // channel is described by start and end frequencies, the second by a pulse length only.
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
    // Two DDF versions and one ARIS file; the two ddf3.ddf frames fall at seconds 9 and 10 of the
    // same minute.
    seeds["ddf3.ddf"] = VDidsonBuilder(NDidson::VersionDdf03, 2, 3, 5)
                            .CalendarFrame(2012, 5, 6, 7, 8, 9, 0, 60.5, 5.25)
                            .CalendarFrame(2012, 5, 6, 7, 8, 10, 0, 60.75, 5.5)
                            .Str();
    seeds["ddf4.ddf"] =
        VDidsonBuilder(NDidson::VersionDdf04, 1, 2, 2).CalendarFrame(2013, 1, 2, 3, 4, 5, 6).Str();
    // The second ARIS frame's two time values are each 1'000'000 above the first's, and it is
    // given no position arguments.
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
    // The tuples come as header, time, ping, position, ping, so the position falls between two
    // pings of different ping tuple types.
    seeds["pings.dt4"] = VDt4Builder()
                             .Header(Tuple::Header, 38000, 400)
                             .Time(Tuple::TimeWithFraction, 1'600'000'000, 0x85, 1000)
                             .Ping()
                             .Position(48.1, 11.5)
                             .Ping(Tuple::PingV2)
                             .Str();
    // A version 2 file whose position and NMEA sentence carry their own clock values, then a plain
    // NMEA sentence; both sentences end in the CR LF appended here.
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
    // One packet of each kind the builder offers after the file information; empty.qvd holds the
    // file information alone.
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
    // The big-endian seed is the same file that the azfpconfig target lays beside its inputs; the
    // little-endian one repeats a record of default fields.
    seeds["big.01A"] = Fuzz::AzfpDataFile();
    VAzfpRecordFields record;
    seeds["little.01A"] = VAzfpBuilder(false).Record(record).Record(record).Str();
    AddSample(seeds, "17031001.01A");
    return seeds;
}

VSeeds AzfpConfigSeeds()
{
    VSeeds seeds;
    // four.xml is the configuration that the azfp target lays beside its inputs; mixed.xml lists a
    // frequency that is not a number and one with a fraction.
    seeds["four.xml"] = Fuzz::AzfpConfigurationFile();
    seeds["mixed.xml"] = AzfpConfiguration({"38", "x", "120.5"});
    AddSample(seeds, "17030815.XML");
    return seeds;
}

VSeeds Ek500Seeds()
{
    VSeeds seeds;
    // Both forms get the same telegrams, so the two seeds differ only in the form the builder
    // writes; no seed carries the dg0 name, which the reader target covers by writing each input
    // under all its family's names.
    for (const VEk5Builder::Form form : {VEk5Builder::Form::Ek5, VEk5Builder::Form::Dg})
    {
        VEk5Builder log(form);
        // Two date telegrams frame the log; the two B1 telegrams share a time and carry
        // FragmentBody(0) and FragmentBody(1).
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
    // The second record copies the first with a later ping number and seconds field; the two files
    // differ in the value given to the builder, 8 or 10.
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
    // One data row of the run, its fields separated by spaces.
    const std::string row = " 1 2.5 N 48 7.038 E 11 31.000 x 10:00:00 3 1.0 2.0 3.0 4 1";
    VSeeds seeds;
    // A report of system line, processing parameters, one run of one row and a stop line;
    // system.txt holds the system line alone. Seed names need not match the family's extensions:
    // the reader target writes each input under its own names.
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
    // The later frame is 1.5 seconds after the first; its record carries 40 extra bytes, and its
    // position record uses the other argument form of Position.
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
    // Two pings ten seconds apart, the second copying the first's position, frequency and pulse
    // length.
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

// Copies of the QVD seeds, a generic XML packet and the AZFP configuration; the map's distinct
// keys keep the names from clashing.
VSeeds XmlSeeds()
{
    VSeeds seeds;
    for (const auto& [name, bytes] : QvdSeeds())
        seeds[name] = bytes;
    // Twelve 0x01 bytes as raw content of a Packet declaring SampleCount 3, after a comment, and
    // then an element with a count of 0.
    seeds["block.xml"] = "<?xml version=\"1.0\"?><!-- c --><Packet Type='x' SampleCount=\"3\">" +
                         std::string(12, '\x01') + "</Packet><Empty SampleCount=\"0\"/>";
    seeds["config.xml"] = Fuzz::AzfpConfigurationFile();
    return seeds;
}

VSeeds NmeaSeeds()
{
    // Single sentences from several talkers, a form without the dollar sign and commas, and a
    // multi-line input; the nmea target splits that input at each CR or LF, so its CR LF pairs
    // also give empty lines.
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

// ---- Map files

const char MifHeader[] = "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n"
                         "CoordSys Earth Projection 1, 104\nColumns 1\n  Name Char(20)\nData\n\n";

VSeeds MifSeeds()
{
    // objects.mif and cut.mif carry the header; the other seeds start straight with objects.
    const std::string header = MifHeader;
    // objects.mif has a region of three polygons, a two-part polyline and one of each remaining
    // object kind with its styles; upper.mif writes keywords in upper case; the huge seeds declare
    // 2147483647, the largest 32-bit signed value; cut.mif stops after two of four points;
    // projected.mif uses coordinates far beyond the range of degrees.
    return {
        {"objects.mif", header +
                            "Region 3\n  4\n0 0\n0 10\n10 10\n0 0\n  3\n20 20\n30 20\n20 30\n"
                            "  2\n-5 -5\n-6 -6\n    Pen (2,2,16711680)\n    Brush (2,65280,255)\n"
                            "    Center 5 5\nPline Multiple 2\n  2\n40 40\n50 50\n  3\n60 60\n70 70\n"
                            "80 80\n    Pen (3,5,255)\n    Smooth\nLine 1 2 3 4\n    Pen (1,1,0)\n"
                            "Rect 20 10 10 -10\n    Pen (1,2,0)\n    Brush (60,255)\n"
                            "Ellipse -10 -10 10 10\nText\n    \"Harbour\"\n    1 2 3 4\n"
                            "    Font (\"Arial\",0,0,0)\n    Angle 30\nPoint 3 3\n    Symbol (35,0,12)\n"},
        {"upper.mif", "REGION 1\n 3\n0 0\n0 10\n10 0\nPEN (2,2,255)\nBRUSH (2,65280)\nPLINE 2\n1 1\n2 2\n"
                      "PEN (3,2,0)\nLINE 5 5 6 6\n"},
        {"utf16.mif", std::string("\xFF\xFE", 2) + "L\0I\0N\0E\0 \0001\0 \0001\0 \0002\0 \0002\0\n\0"},
        // Hostile: huge declared counts, cut records, projected coordinates.
        {"huge-count.mif", "Region 2147483647\n"},
        {"huge-parts.mif", "Pline Multiple 2147483647\n  2147483647\n1 1\n"},
        {"cut.mif", header + "Region 2\n  4\n0 0\n0 10\n"},
        {"projected.mif", "Line 2 2 5 5\nPline 3\n500000 5000000\n500100 5000100\n500200 5000200\n"},
    };
}

VSeeds ShapeSeeds()
{
    using B = VShapeFileBuilder;
    const VShapePoints ring = B::Rectangle(10, 10, 20, 15);
    const VShapePoints hole = B::Rectangle(15, 15, 5, 5);
    // both is the ring's points followed by the hole's; the part start list {0, 5} in the second
    // record splits them, so the second part begins at index 5.
    VShapePoints both = ring;
    both.insert(both.end(), hole.begin(), hole.end());
    const VShapePoints line = {{-20, -20}, {0, 5}, {30, -10}};
    VSeeds seeds;
    // Three polygon records, the last given another shape type and 40 zero bytes after its points.
    seeds["polygons.shp"] = B(5).Record(B::Polygon(ring))
                                .Record(B::Poly(5, B::BoxOf(both), {0, 5}, both))
                                .Record(B::Poly(15, B::BoxOf(ring), {0}, ring, std::string(40, '\0')))
                                .Bytes();
    // A poly record and a point record in one file.
    seeds["lines.shp"] = B(3).Record(B::Poly(3, B::BoxOf(line), {0}, line)).Record(B::Point(1, 2)).Bytes();
    // A multipoint, a point, and a record of only four zero bytes.
    seeds["points.shp"] = B(8).Record(B::Multipoint(B::BoxOf(line), line))
                              .Record(B::Point(5, 5))
                              .Record(std::string(4, '\0'))
                              .Bytes();
    // Web Mercator metres.
    const VShapePoints metres = B::Rectangle(-2e6, -1e6, 4e6, 2e6);
    // The header box is given explicitly, in the same metres as the polygon.
    seeds["mercator.shp"] = B(5, VShapeBox{-2e6, -1e6, 2e6, 1e6}).Record(B::Polygon(metres)).Bytes();
    // Hostile: counts far beyond the record, a content length beyond the file, a cut record.
    seeds["huge-counts.shp"] =
        B(5).Record(B::PolyWithCounts(5, B::BoxOf(ring), 0x7FFFFFFF, 0x7FFFFFFF, {0}, ring)).Bytes();
    // The record's declared content length is 0x7FFFFFFF, far beyond the bytes that follow.
    seeds["long-record.shp"] = B(5).Record(B::Polygon(ring), 0x7FFFFFFF).Bytes();
    const std::string whole = B(5).Record(B::Polygon(ring)).Record(B::Polygon(hole)).Bytes();
    // Dropping the last 20 bytes cuts the second record short.
    seeds["cut.shp"] = whole.substr(0, whole.size() - 20);
    // The first 64 KiB of the coastline file, or an empty seed when resources/ lacks it.
    seeds["world.shp"] = ResourceCut("WorldCoastline.shp");
    return seeds;
}

VSeeds WaypointSeeds()
{
    // Comment lines start with '*'; buoys mixes CR LF and LF endings, a blank line, a trailing
    // comma, an empty field, a line without commas and a shorter numeric form; across and Far push
    // the coordinate fields to large values.
    return {
        {"buoys.txt", "* buoys of the survey\r\nBuoy 1,4530.0,-12345.6\r\n\r\nBuoy 2,4531.5,-12344.4,\n"
                      "Buoy 3,,4530.0,-12345.6\nno fields\nPlain,45.5,-12345.6"},
        {"across.txt", "East,0.0,17000.0\nWest,0.0,-17000.0\nFar,1000.0,20000.0\n"},
        {"comments.txt", "* only a comment\n*another\na,b\n,,,,\n\n"},
    };
}

// ---- Web map

// The bytes of the text as UTF-16 in that byte order, with a byte-order mark.
std::string Utf16(const std::string& text, bool bigEndian)
{
    // FF FE and FE FF are the little- and big-endian byte-order marks; the little-endian text
    // comes whole from ToUtf16Le, the big-endian one unit by unit through U16BE.
    if (!bigEndian)
        return std::string("\xFF\xFE", 2) + ToUtf16Le(Utf8ToWide(text));
    VByteWriter w;
    w.Bytes(std::string_view("\xFE\xFF", 2));
    for (const char16_t unit : ToUtf16(Utf8ToWide(text)))
        w.U16BE(unit);
    return w.Str();
}

VSeeds CapabilitiesSeeds()
{
    // Three nested layers carry CRS and SRS, a bounding box, a scale hint, a geographic box and an
    // escaped ampersand in a name.
    const std::string layers =
        "<Layer><Title>Root</Title><CRS>EPSG:4326</CRS><SRS>EPSG:3857</SRS>"
        "<BoundingBox CRS=\"EPSG:4326\" minx=\"-90\" miny=\"-180\" maxx=\"90\" maxy=\"180\"/>"
        "<ScaleHint min=\"0\" max=\"1000\"/><Layer queryable=\"1\"><Name>land</Name><Title>Land</Title>"
        "<EX_GeographicBoundingBox><westBoundLongitude>-180</westBoundLongitude>"
        "<eastBoundLongitude>180</eastBoundLongitude><southBoundLatitude>-90</southBoundLatitude>"
        "<northBoundLatitude>90</northBoundLatitude></EX_GeographicBoundingBox>"
        "<Layer><Name>sea &amp; coast</Name></Layer></Layer></Layer>";
    // The older form: version 1.1.1 under its own root element, with three image formats listed.
    VCapabilitiesParts old;
    old.Version = "1.1.1";
    old.Root = "WMT_MS_Capabilities";
    old.Formats = "<Format>image/png</Format><Format>image/jpeg</Format><Format>image/bmp</Format>";
    // Declared ISO-8859-1, with raw high bytes in a title and a layer name; the literal is split
    // after \xF8 because a hex escape would otherwise take the following b and e as hex digits.
    const std::string latin1 =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<WMS_Capabilities version=\"1.3.0\">"
        "<Service><Name>WMS</Name><Title>K\xF8"
        "benhavn</Title></Service><Capability>"
        "<Layer><Name>\xE6\xF8\xE5</Name></Layer></Capability></WMS_Capabilities>";
    // The utf16 seeds encode the v130 and v111 documents in the two byte orders. entities.xml
    // nests references three deep: c holds eight b, b eight a, a ten characters, so one &c;
    // expands to 8 × 8 × 10 = 640 characters; it also references an external entity.
    return {
        {"v130.xml", CapabilitiesDocument(layers)},
        {"v111.xml", CapabilitiesDocument(layers, old)},
        {"world.xml", WorldLandCapabilities()},
        {"mapserver111.xml", MapServerCapabilities111},
        {"mapserver130.xml", MapServerCapabilities130},
        {"utf16le.xml", Utf16(CapabilitiesDocument(layers), false)},
        {"utf16be.xml", Utf16(CapabilitiesDocument(layers, old), true)},
        {"latin1.xml", latin1},
        {"exception.xml",
         "<?xml version=\"1.0\"?><ServiceExceptionReport version=\"1.3.0\"><ServiceException>"
         "no</ServiceException></ServiceExceptionReport>"},
        // Hostile: entities that multiply, an external entity, deep nesting.
        {"entities.xml",
         "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;"
         "&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY x SYSTEM "
         "\"file:///etc/passwd\">]><WMS_Capabilities><Service><Name>&c;</Name><Title>&x;"
         "</Title></Service></WMS_Capabilities>"},
        {"deep.xml",
         []
         {
             // Three hundred Layer tags opened and never closed.
             std::string text;
             for (int i = 0; i < 300; ++i)
                 text += "<Layer>";
             return text;
         }()},
    };
}

VSeeds WmsConfigSeeds()
{
    VCapabilitiesParts parts;
    parts.Title = "World Map";
    const std::string document =
        CapabilitiesDocument("<Layer><Title>Root</Title><CRS>EPSG:4326</CRS><Layer><Name>Coastlines</Name>"
                             "</Layer><Layer><Name>Rivers</Name></Layer></Layer>",
                             parts);
    // rfind('<') finds the root's closing tag, so the VisibleLayers list goes inside the root
    // element, at its end; it names a layer of the document, one given by a character reference,
    // and an empty name.
    const size_t end = document.rfind('<');
    std::string saved = document;
    saved.insert(end, "\r\n\t<VisibleLayers>\r\n\t\t<VLayerName>Rivers</VLayerName>\r\n\t\t<VLayerName>&#233;"
                      "</VLayerName>\r\n\t\t<VLayerName></VLayerName>\r\n\t</VisibleLayers>\r\n");
    // cut.xml keeps the first half of the saved file's bytes, so it ends mid-document.
    return {
        {"saved.xml", saved + "\r\n"},
        {"other-title.xml", WorldLandCapabilities()},
        {"cut.xml", saved.substr(0, saved.size() / 2)},
    };
}

// A tile image of the format: white and coloured pixels, with the target's type byte first.
std::string TileSeed(uint8_t type, const char* format, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    // A diagonal of min(width, height) coloured pixels: 16 for the PNG, 8 for the other two.
    for (int i = 0; i < std::min(width, height); ++i)
        image.setPixel(i, i, qRgb(10, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Qt encodes the image into the byte array in the named format.
    image.save(&buffer, format);
    // The target's type byte goes first, ahead of the encoded image.
    return std::string(1, static_cast<char>(type)) +
           std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

VSeeds TileSeeds()
{
    // The type byte: 0 PNG, 1 JPEG, 2 BMP.
    VSeeds seeds = {
        {"tile.png", TileSeed(0, "PNG", 16, 16)},
        {"tile.jpg", TileSeed(1, "JPEG", 16, 8)},
        {"tile.bmp", TileSeed(2, "BMP", 8, 16)},
    };
    // Hostile: a PNG header that declares a huge image, a cut JPEG.
    std::string huge = seeds["tile.png"];
    // Offset 1 skips the type byte; 16 more skip the 8-byte PNG signature and the IHDR chunk's
    // length and type, landing on its 4-byte width and 4-byte height, which both are replaced.
    huge.replace(1 + 16, 8, std::string("\x00\x01\x00\x00\x00\x01\x00\x00", 8));
    seeds["huge.png"] = huge;
    // The first half of the JPEG seed's bytes.
    seeds["cut.jpg"] = seeds["tile.jpg"].substr(0, seeds["tile.jpg"].size() / 2);
    return seeds;
}

VSeeds WmsCacheSeeds()
{
    // Names for the tile cache: a 40-character lower-case hex string, upper-case hex, parent
    // steps, a single dot, a slash, and 200 characters.
    return {
        {"sha1", "3f786850e387550fdab836ed7e6dc881de23001b"},
        {"upper", "ABCDEF0123"},
        {"parent", "../../etc"},
        {"dot", "."},
        {"slash", "ab/cd"},
        {"long", std::string(200, 'a')},
    };
}

// ---- Updater

VSeeds ManifestSeeds()
{
    // 64 hex digits, upper case in the first half and lower in the second, used as an optional
    // fifth field of a File line.
    const std::string sha = "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff";
    // Lines are Folder or File entries with colon-separated fields; products mixes LF and CR LF
    // endings, leading spaces and a folder field padded with spaces, sizes varies the keyword's
    // case and passes 2^64, and versions passes 2^32 and 2^16 as single parts.
    return {
        {"updater", "Folder:x:Kestrune/2.4\nFile:Kestrune.exe:2.4.0.7:900"},
        {"products", "Folder:x:Quorvane/13.1/Full/win64\nFile:Quorvane.zip:13.1.60.0:5000\n"
                     "File:QvLib.dll:13.1.53.0:700\nFile:New.dll:1.0:300\nFile:Quorvane.chm:13.1.0.100:90:" +
                         sha +
                         "\nFile:releasenotes.txt:1.0:100\r\nFolder:x: Ostrolux/3.1/Full/win64 \r\n"
                         "File:Ostrolux.exe:3.1.0.9:123456\r\n  File:Ostrolux.chm:3.1.0.2:100\r\n"},
        {"installer", "Folder:x:Ostrolux/3.2/Setup\nFile:OstroluxSetup.exe:3.2.0.1:750:" + sha},
        {"help", "Folder:x:Ostrolux/3.1/Full/win64\nFile:Ostrolux.chm:3.1.0.9:5000"},
        {"error", "ERROR: the server is down"},
        {"suspended", "<html>Website suspended</html>"},
        // Hostile: sizes beyond 64 bits, negative, not numbers; versions of many parts.
        {"sizes", "Folder:x:Quorvane/13.2/Setup\nFile:QuorvaneSetup.exe:13.2.0.1:-1\n"
                  "File:Big.exe:1:18446744073709551616\nfile:Readme.pdf:1:abc\n"
                  "FILE:QuorvaneSetup.exe:13.2.0.2: 800x\n"},
        {"versions",
         "Folder:x:Ostrolux/99999999999.1.-2.x.7.8/Full\nFile:Ostrolux.exe:4294967296.65536.1.1.1:1"},
    };
}

// One frame of the hand-off channel.
void Frame(VByteWriter& w, uint32_t type, const std::string& payload)
{
    // A frame is the magic, the header size and the payload length, then the type and the payload;
    // the length counts the payload alone.
    w.U32(Platform::PipeFrameMagic)
        .U32(Platform::PipeFrameHeaderSize)
        .U32(static_cast<uint32_t>(payload.size()));
    w.U32(type).Bytes(payload);
}

// A text frame: the text in UTF-16 little-endian with a terminating zero unit.
void TextFrame(VByteWriter& w, const std::string& text)
{
    // The zero is added before conversion, so it counts in the length: HELLO gives 6 units, a
    // 12-byte payload.
    Frame(w, Platform::PipeTypeText, ToUtf16Le(Utf8ToWide(text) + L'\0'));
}

// One file of a description: its path, a size and a digest text, which may be empty.
struct VDescribed
{
    std::string Path;
    int64_t Size;
    std::string Sha256;
};

// Frames in order: HELLO, the installer and updater flags as 32-bit values, three texts, the file
// count, four frames per file and GOODBYE; count overrides the number of entries so the two can
// disagree.
std::string Description(bool installer, bool updater, const std::string& folder,
                        const std::vector<VDescribed>& files, std::optional<int32_t> count = std::nullopt)
{
    VByteWriter w;
    TextFrame(w, "HELLO");
    Frame(w, Platform::PipeTypeBool, VByteWriter().U32(installer).Str());
    Frame(w, Platform::PipeTypeBool, VByteWriter().U32(updater).Str());
    TextFrame(w, "Ostrolux 64-bit");
    TextFrame(w, folder);
    TextFrame(w, "Ostrolux");
    Frame(w, Platform::PipeTypeInt32,
          VByteWriter().I32(count.value_or(static_cast<int32_t>(files.size()))).Str());
    for (const VDescribed& file : files)
    {
        // Each file gives a URL made from its path, the path, the size as a 64-bit frame and the
        // digest.
        TextFrame(w, "http://127.0.0.1/" + file.Path);
        TextFrame(w, file.Path);
        Frame(w, Platform::PipeTypeInt64, VByteWriter().I64(file.Size).Str());
        TextFrame(w, file.Sha256);
    }
    TextFrame(w, "GOODBYE");
    return w.Str();
}

VSeeds DescriptionSeeds()
{
    // A fixed folder, so these seeds do not depend on the scratch folder.
    const std::string folder = "/tmp/ostrolux-fuzz-install";
    const std::string sha(64, 'a');
    const std::string two =
        Description(false, false, folder, {{"a.txt", 10, ""}, {"help/manual.chm", 32, sha}});
    // After HELLO, a header declaring 0xFFFFFFFF payload bytes and then a type, with nothing after
    // it.
    VByteWriter huge;
    TextFrame(huge, "HELLO");
    huge.U32(Platform::PipeFrameMagic)
        .U32(Platform::PipeFrameHeaderSize)
        .U32(0xFFFFFFFF)
        .U32(Platform::PipeTypeBool);
    return {
        {"two-files", two},
        {"installer", Description(true, false, folder, {{"OstroluxSetup.exe", 750, sha}})},
        {"updater", Description(false, true, folder, {{"Kestrune.exe", 900, ""}})},
        // Hostile: paths that leave the folder, sizes that overflow, a count beyond the entries, a
        // payload length beyond the limit, a cut description.
        {"escape", Description(false, false, folder, {{"../../etc/passwd", 1, ""}, {"/etc/passwd", 1, ""}})},
        {"sizes",
         Description(false, false, folder, {{"a", INT64_MAX, ""}, {"b", INT64_MAX, ""}, {"c", -1, ""}})},
        {"count", Description(false, false, folder, {{"a.txt", 1, ""}}, 0x7FFFFFFF)},
        {"huge-frame", huge.Str()},
        {"cut", two.substr(0, two.size() / 2)},
    };
}

VSeeds ZipSeeds(const std::filesystem::path& scratch)
{
    // Absolute entries aim inside the folder whose out/ receives the package, which the target checks.
    const std::string outside = (scratch / "zip-extract").string();
    // The modes' upper bits are the POSIX file-type bits: 0100755 an executable regular file,
    // 0120777 a symbolic link whose content is its target, 0010644 a FIFO; link.zip then puts an
    // entry through that link.
    VSeeds seeds = {
        {"files.zip", MakeZip({{"a.txt", "alpha"},
                               {"sub/", ""},
                               {"sub/deep/b.txt", "bee"},
                               {"tool", "#!/bin/sh\nexit 0\n", 0100755},
                               {"win\\path.txt", "back"}})},
        {"empty.zip", MakeZip({})},
        {"parent.zip", MakeZip({{"../escaped.txt", "out"}, {"sub/../../escaped2.txt", "out"}})},
        {"absolute.zip", MakeZip({{outside + "/absolute.txt", "out"}, {outside + "/out/../abs2.txt", "x"}})},
        {"link.zip", MakeZip({{"link", outside, 0120777}, {"link/through.txt", "out"}})},
        {"special.zip", MakeZip({{"fifo", "", 0010644}, {"dot/./../x.txt", "x"}})},
    };
    const std::string whole = seeds["files.zip"];
    // Dropping the last 30 bytes removes the archive's tail, where a zip keeps its
    // end-of-central-directory record.
    seeds["cut.zip"] = whole.substr(0, whole.size() - 30);
    std::string corrupt = whole;
    // XOR with 0x5A changes bits of one byte while the length stays the same.
    corrupt[40] = static_cast<char>(corrupt[40] ^ 0x5A);
    seeds["corrupt.zip"] = corrupt;
    return seeds;
}

// Journals of installs into the journal target's product folder (scratch/journal-recovery/product,
// whose fixed files the target lists in UpdaterFuzzer.cpp): the identity {1, k} stands for the k-th
// fixed file, which the target puts in when it repairs a journal. Each is also valid as it stands.
VSeeds JournalSeeds(const std::filesystem::path& scratch)
{
    // file(k) is the identity {1, k, 0, 0, 0}; file(99) marks the folder itself.
    const auto file = [](uint64_t k) { return ::VFileIdentity{1, k, 0, 0, 0}; };
    VInstallJournal journal;
    journal.State = VJournalState::Staged;
    // The journal's folder lies in the scratch folder, so these seeds carry this run's path.
    journal.Folder = (scratch / "journal-recovery" / "product").string();
    journal.FolderIdentity = file(99);
    journal.BackupFolder = "/backup/2024-01-02 03.04.05/";
    journal.Folders = {"made", "made/deeper"};
    // One change of each kind: Replace has a staged and a kept name and two identities, New lacks
    // the kept name and the first identity, Remove lacks the staged name and the second, and
    // SetAside carries a third identity.
    journal.Changes = {
        {VChangeKind::Replace, "a.txt", ".a.txt.Stage0", ".old.a.txt.Kept01", file(1), file(0), {}},
        {VChangeKind::Replace, "sub/b.txt", ".b.txt.Stage2", ".old.b.txt.Kept02", file(2), file(3), {}},
        {VChangeKind::New, "c.txt", ".c.txt.Stage4", "", {}, file(4), {}},
        {VChangeKind::Remove, "gone.txt", "", ".old.gone.txt.Kept09", file(9), {}, {}},
        {VChangeKind::SetAside, "Kestrune.exe", ".Kestrune.exe.Stage6", ".old.Kestrune.exe_.Early8", file(7),
         file(6), file(8)},
    };
    VSeeds seeds;
    seeds["staged.journal"] = FormatJournal(journal);
    // The same changes are written in three states; only State differs between staged and
    // committed.
    journal.State = VJournalState::Committed;
    seeds["committed.journal"] = FormatJournal(journal);
    journal.State = VJournalState::Planned;
    // The planned journal marks the folder as made and clears the folder identity and every
    // change's New identity.
    journal.MadeFolder = true;
    journal.FolderIdentity = {};
    for (VJournalChange& change : journal.Changes)
        change.New = {};
    seeds["planned.journal"] = FormatJournal(journal);
    // Hostile: names that leave the folder, a link as a target, names the install does not give.
    journal.State = VJournalState::Staged;
    journal.FolderIdentity = file(99);
    // A name that climbs out of the folder, a change of an entry named link, and a staged name
    // without the leading dot the others use.
    journal.Changes = {
        {VChangeKind::New, "../outside/canary", "..canary.Stage0", "", {}, file(0), {}},
        {VChangeKind::Replace, "link", ".link.Stage1", ".old.link.Kept01", file(1), file(0), {}},
        {VChangeKind::New, "sub/b.txt", "b.txt", "", {}, file(2), {}},
    };
    journal.Folders = {"/absolute", "made/../.."};
    seeds["hostile.journal"] = FormatJournal(journal);
    const std::string whole = seeds["staged.journal"];
    // The first half of the staged journal's bytes.
    seeds["cut.journal"] = whole.substr(0, whole.size() / 2);
    return seeds;
}

// ---- Settings store and version blocks

// A store file written by the store itself: keys, sub-keys and values of every type.
std::string RegistryFile(const std::string& folder)
{
    using namespace Platform;
    // The store starts from an empty folder so its file holds only what is set below; the folder
    // is removed again once read.
    std::filesystem::remove_all(folder);
    // Points the store at the seed folder; it is cleared below before the file is read back.
    SetRegistryFolder(folder);
    HKEY key = 0;
    RegCreateKey(HKEY_CURRENT_USER, L"Software\\Quorvane Software\\Ostrolux\\3.1", KEY_WRITE, key);
    const std::u16string text = u"C:\\Data \u00e9\u4e2d";
    // Sizes are in bytes and include the terminating zero: ten UTF-16 units plus one give 22.
    RegSetValue(key, L"Folder", REG_SZ, text.c_str(), static_cast<uint32_t>((text.size() + 1) * 2));
    // %HOME% is six units plus the zero, 14 bytes; the empty name is the key's default value.
    RegSetValue(key, L"", REG_EXPAND_SZ, u"%HOME%", 14);
    // The array keeps the literal's own terminator, so sizeof is 9 units, 18 bytes, ending in a
    // double zero.
    const char16_t multi[] = u"one\0two\0";
    RegSetValue(key, L"List", REG_MULTI_SZ, multi, sizeof multi);
    const uint32_t dword = 0xDEADBEEF;
    RegSetValue(key, L"Count", REG_DWORD, &dword, 4);
    const uint64_t qword = 0x0123456789ABCDEF;
    // A name with quotes, spaces and an equals sign, which the store's text form has to write so
    // that it reads back.
    RegSetValue(key, L"Big \"quoted\" = name", REG_QWORD, &qword, 8);
    // Three bytes of the four-byte literal, so its terminator is left out.
    RegSetValue(key, L"Blob", REG_BINARY, "\x00\x01\xFF", 3);
    // A value with no data at all.
    RegSetValue(key, L"Nothing", REG_NONE, nullptr, 0);
    RegCloseKey(key);
    RegCreateKey(HKEY_CURRENT_USER, L"Software\\Quorvane Software\\Kestrune", KEY_WRITE, key);
    // Three bytes: an odd length that is not a whole number of UTF-16 units.
    RegSetValue(key, L"Odd", REG_SZ, "\x41\x00\x42", 3);
    RegCloseKey(key);
    SetRegistryFolder("");
    // The store writes its current-user keys to this file of the folder.
    std::ifstream in(folder + "/HKEY_CURRENT_USER.reg", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(folder);
    return bytes;
}

VSeeds RegistrySeeds(const std::filesystem::path& scratch)
{
    // Built inside the scratch folder, which main creates before any seed.
    const std::string file = RegistryFile((scratch / "registry-seed").string());
    return {
        {"written.reg", file},
        {"cut.reg", file.substr(0, file.size() * 2 / 3)},
        {"deep.reg",
         []
         {
             // deep.reg opens 100 key headers, each one level below the last, down to a path of
             // 100 \k steps.
             std::string text;
             std::string path = "HKEY_CURRENT_USER";
             for (int i = 0; i < 100; ++i)
             {
                 path += "\\k";
                 text += "[" + path + "]\n";
             }
             return text;
         }()},
    };
}

VSeeds VersionBlockSeeds()
{
    Platform::VVersionBlockContent content;
    content.FixedInfo.dwFileVersionMS = 0x00030001;
    content.FixedInfo.dwFileVersionLS = 0x00000009;
    Platform::VVersionStringTable table;
    table.Strings = {{u"ProductName", u"Ostrolux"}, {u"FileVersion", u"3.1.0.9"}, {u"CompanyName", u""}};
    content.StringTables = {table};
    content.Translations = {{0x0409, 0x04B0}};
    const std::string block = Platform::BuildVersionBlock(content);
    Platform::VVersionBlockContent bare;
    // A block from default content, with no strings or translations set.
    const std::string bareBlock = Platform::BuildVersionBlock(bare);
    std::string huge = block;
    // The leading two bytes, the block's own length field, become 0xFFFF.
    huge[0] = '\xFF';
    huge[1] = '\xFF';
    // The same block also goes into ELF files, a 64-bit one with another section beside it and a
    // 32-bit one alone, under the version section's name.
    return {
        {"block", block},
        {"bare", bareBlock},
        {"elf64", MakeElfFile({{".text", "code"}, {Platform::VersionBlockSectionName, block}}).Bytes},
        {"elf32", MakeElfFile({{Platform::VersionBlockSectionName, block}}, false).Bytes},
        // Hostile: a length beyond the block, a cut block.
        {"long", huge},
        {"cut", block.substr(0, block.size() / 2)},
    };
}

// ---- Label mark-up

VSeeds MarkupSeeds()
{
    // notes closes tags under other names and cases and puts spaces around '=', broken leaves
    // brackets open or empty, and long-word is 2000 characters with no space to break at.
    return {
        {"notes", "[heading]Ostrolux 3.1[/]\n\n[b]New[/b]: [i]faster[/I] scans, [u]under[/link]\n"
                  "[ul][*]one[*=-]two[*=image:2]three[/]\n[indent]indented[/]\n"
                  "[link=\"https://example.invalid/notes\"]Release notes[/]\n"
                  "[color=clRed]red[/] [COLOR=$FF0000]hex[/] [Color = 255 ]num[/]\n"
                  "[paraspace=1.5]para[/][LineSpace=0.5]lines[/]a[br]b[BR/]c"},
        {"table",
         "[table][row][cell]name[/cell][cell]size[/cell][/row][row][cell]a.exe[/cell][cell]1 MB[/cell]"
         "[/row][/table]\n[column minwidth=80]x[/][COL MinWidth = -5 ]y[/]"},
        {"broken", "ab[b c\n[b]x[/]y[/b]\n[b]x\n[]]\n[[]x[/]\n[image=3]x[IMAGE]"},
        {"long-word", std::string(2000, 'W')},
    };
}

// A catalogue of two files in one location, keyed or not.
std::string CatalogueFile(const std::string& folder, const std::wstring& key)
{
    // The database lives in the scratch folder only while the seed is built.
    const std::string path = folder + "/catalogue-seed.db";
    {
        // The inner scope destroys the database before its file is read.
        std::unique_ptr<IOstroluxDb> db(CreateSqliteDb(Utf8ToWide(path), key));
        db->Open();
        std::vector<VDBDataType> types;
        const VEchoDataFileReader registry;
        // Data types come from the reader registry, so the catalogue lists every type code the
        // readers report.
        for (const uint32_t code : registry.GetTypeCodes())
            types.push_back({code, GetDataFileTypeName(code)});
        db->AddDataTypes(types);
        db->AddCalibrations(VDatafileCrawler::GetCalibrationSettings());
        VDBLocation location;
        location.Path = L"/data/survey";
        location.IsAvailable = true;
        // A location returned without an ID gives 0.
        const int64_t locationId = db->AddLocation(location).LocationID.value_or(0);
        for (int i = 0; i < 2; ++i)
        {
            VDBDataFile file;
            file.LocationID = locationId;
            // The two files differ in name, in size by i, in stop time by i minutes and in maximum
            // longitude by i degrees.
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
    // Removes the database and its companion files, the same companions the catalogue target
    // clears before each input.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(path + suffix);
    return bytes;
}

void WriteSeeds(const std::filesystem::path& folder, const VSeeds& seeds)
{
    // The target's folder is emptied first, so no seed of an earlier run stays; a failed write
    // throws, and main then exits with 1.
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
    // Exactly two arguments, or the usage line and exit code 2.
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <seeds folder> <scratch folder>\n", argv[0]);
        return 2;
    }
    try
    {
        const std::filesystem::path seeds = argv[1];
        const std::filesystem::path scratch = argv[2];
        // The scratch folder must exist before the catalogue, zip, journal and registry seeds are
        // built in it.
        std::filesystem::create_directories(scratch);
        // Every seed is built before any folder is written, so a builder that throws leaves the
        // seeds folders untouched; both catalogue targets name their seed catalogue.db, the name
        // the catalogue fuzzer writes.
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
            {"mif", MifSeeds()},
            {"shp", ShapeSeeds()},
            {"way", WaypointSeeds()},
            {"capabilities", CapabilitiesSeeds()},
            {"wmsconfig", WmsConfigSeeds()},
            {"tile", TileSeeds()},
            {"wmscache", WmsCacheSeeds()},
            {"manifest", ManifestSeeds()},
            {"description", DescriptionSeeds()},
            {"zip", ZipSeeds(scratch)},
            {"journal", JournalSeeds(scratch)},
            {"registry", RegistrySeeds(scratch)},
            {"versionblock", VersionBlockSeeds()},
            {"markup", MarkupSeeds()},
        };
        // Each target gets its seeds folder rewritten and its scratch folder emptied and made
        // again.
        for (const auto& [target, targetSeeds] : targets)
        {
            WriteSeeds(seeds / target, targetSeeds);
            std::filesystem::remove_all(scratch / target);
            std::filesystem::create_directories(scratch / target);
        }
        // A missing samples folder is reported but does not fail the run.
        if (Test::SamplesFolder().empty())
            std::printf("The samples folder is absent: the seeds hold no real recordings.\n");
        return 0;
    }
    catch (const std::exception& e)
    {
        // Any exception, a failed seed write among them, ends the run with its message and exit
        // code 1.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

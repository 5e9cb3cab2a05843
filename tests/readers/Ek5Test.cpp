/*
 * Tests the readers of the three telegram file families (.ek5, .dg and .dg followed by one digit)
 * through their name tests, the reader registry and full reads of byte streams built with
 * VEk5Builder. Most tests build a stream, pass it through Read, which picks the prototype by file
 * name via PrototypeFor and writes the bytes into a temporary folder, and then compare the outcome
 * as one line of text from Summary. The three static prototypes are shared by every test and are
 * only asked about names and types or handed to the fixture. The later tests feed broken, cut or
 * fragmented telegrams and expect the read to fail, keep what came before the break, or count
 * pings by the rules each family keeps.
 */
#include "readers/Ek5.h"

#include "foundation/text/Encoding.h"
#include "foundation/threads/CancellationToken.h"
#include "readers/ReaderRegistry.h"
#include "tests/support/Ek5Fixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ReaderHarness.h"
#include "tests/support/TempFolder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Test::CalText;
using Test::ReadFixture;
using Test::TimeText;
using Test::TrackText;
using Test::VEk5Builder;
using Test::VFixtureRead;
using Test::VLogCapture;
using Test::VTempFolder;
using Form = Test::VEk5Builder::Form;

// Prototypes built from nullptr; the tests only ask them for names and types, or give them to the
// fixture readers as the template to read with.
const VEk5File Ek5Prototype(nullptr);
const VDgFile DgPrototype(nullptr);
const VDgNFile DgNPrototype(nullptr);

// Its position 5434.7252 N 16238.5370 W becomes 54 + 34.7252/60 = 54.578753 and -(162 +
// 38.5370/60) = -162.642283 in the expected tracks.
constexpr const char* Gga = "$GPGGA,120002,5434.7252,N,16238.5370,W,2,10,00.9,29.1,M,11.2,M,07.0,0138*7A";
// A filler body for telegrams whose content the readers do not look at.
constexpr const char* Body = "xyz";

// The prototype of the reader that takes a file of that name.
const VEchoDataFile& PrototypeFor(const std::string& fileName)
{
    // DgN is asked first, then Dg; a name that neither takes, such as "x.dg12", falls through to
    // the Ek5 prototype.
    if (DgNPrototype.IsSupportedFileName(Utf8ToWide(fileName)))
        return DgNPrototype;
    if (DgPrototype.IsSupportedFileName(Utf8ToWide(fileName)))
        return DgPrototype;
    return Ek5Prototype;
}

// Every read through here must pass the content test and leave no error text, even where the read
// itself is expected to fail.
VFixtureRead Read(const std::string& fileName, const std::string& bytes)
{
    VTempFolder folder;
    VFixtureRead read = ReadFixture(PrototypeFor(fileName), folder, fileName, bytes);
    EXPECT_TRUE(read.Accepted) << fileName;
    EXPECT_EQ(read.Error, "") << fileName;
    return read;
}

// Start, stop, pings and track of a successful read, as one text.
std::string Summary(const VFixtureRead& read)
{
    // A reader that failed, or was never made, gives the single word "failed" instead of times, so
    // a test expecting times fails visibly.
    if (read.Failed || !read.Reader)
        return "failed";
    // The track part is added only when the reader holds positions, so a read without sentences
    // ends after the ping count.
    return TimeText(read.Reader->GetStartTime()) + " - " + TimeText(read.Reader->GetStopTime()) + ", " +
           std::to_string(read.Reader->GetPingCount()) + " pings" +
           (read.Reader->GetTrack().empty() ? "" : ", " + TrackText(*read.Reader));
}

TEST(Ek5Test, TypesAndNameTests)
{
    EXPECT_EQ(Ek5Prototype.GetDataFileType(), 0x20000000u);
    EXPECT_EQ(DgPrototype.GetDataFileType(), 0x7E000000u);
    EXPECT_EQ(DgNPrototype.GetDataFileType(), 0x30000000u);
    // Each row gives whether the Ek5, Dg and DgN readers take the name. Matching ignores case; the
    // DgN form takes exactly one digit after "dg", so "x.dg12" and "x.dgn" are taken by none, and
    // a bare "dg" with no dot is not an extension.
    const struct
    {
        const char* Name;
        bool Ek5, Dg, DgN;
    } cases[] = {
        {"/d/x.ek5", true, false, false},  {"/d/X.EK5", true, false, false},
        {"/d/x.dg", false, true, false},   {"/d/x.DG", false, true, false},
        {"/d/x.dg1", false, false, true},  {"/d/x.DG5", false, false, true},
        {"/d/x.dg0", false, false, true},  {"/d/x.dg12", false, false, false},
        {"/d/x.dgn", false, false, false}, {"/d/x.ek50", false, false, false},
        {"/d/dg", false, false, false},
    };
    for (const auto& c : cases)
    {
        const std::wstring name = Utf8ToWide(c.Name);
        EXPECT_EQ(Ek5Prototype.IsSupportedFileName(name), c.Ek5) << c.Name;
        EXPECT_EQ(DgPrototype.IsSupportedFileName(name), c.Dg) << c.Name;
        EXPECT_EQ(DgNPrototype.IsSupportedFileName(name), c.DgN) << c.Name;
    }
}

// The registry decides by file name alone: "anything" is no valid content, yet each name still
// yields a reader of its family's type.
TEST(Ek5Test, RegistryTakesEachFamilyByName)
{
    VTempFolder folder;
    const VEchoDataFileReader registry;
    const struct
    {
        const char* Name;
        uint32_t Type;
    } cases[] = {{"x.ek5", 0x20000000}, {"x.dg", 0x7E000000}, {"x.dg3", 0x30000000}};
    for (const auto& c : cases)
    {
        // No content test: any bytes are taken.
        std::unique_ptr<VEchoDataFile> reader =
            registry.CreateReader(folder.WriteFile(c.Name, "anything"), VCancellationToken());
        ASSERT_NE(reader, nullptr) << c.Name;
        EXPECT_EQ(reader->GetDataFileType(), c.Type) << c.Name;
    }
}

// Both forms must give the same summary. The start comes from the date telegram at 12:00:00 and
// the stop from W1 at 12:00:03; only four of the six telegrams after the date count as pings.
TEST(Ek5Test, TelegramsGiveTimesPingsAndPositions)
{
    for (const Form form : {Form::Ek5, Form::Dg})
    {
        VEk5Builder b(form);
        b.Date("LL", "12000000", 20, 3, 15)
            .Telegram("Q1", "12000100", Body)
            .Telegram("E1", "12000150", Body)
            .Nmea(Gga)
            .Telegram("B1", "12000200", VEk5Builder::FragmentBody(0))
            .Telegram("B1", "12000200", VEk5Builder::FragmentBody(1))
            .Telegram("PR", "12000250", Body)
            .Telegram("W1", "12000300", VEk5Builder::FragmentBody(0));
        // Dg streams are given a ".dg" name so that the Dg reader, not DgN, reads them.
        const char* name = form == Form::Ek5 ? "run.ek5" : "run.dg";
        // The sentence takes the time of the latest timed telegram (E1).
        EXPECT_EQ(Summary(Read(name, b.Str())),
                  "2020-03-15 12:00:00.0000 - 2020-03-15 12:00:03.0000, 4 pings, "
                  "2020-03-15 12:00:01.5000 54.578753 -162.642283")
            << name;
    }
}

// The telegram times are written as HHMMSS plus hundredths, so "23595990" is 23:59:59.90. The day
// comes only from date telegrams, which may follow the times they place.
TEST(Ek5Test, TimesOfDayArePlacedOnDays)
{
    const struct
    {
        const char* What;
        VEk5Builder Builder;
        const char* Expected;
    } cases[] = {
        {"sentences after one telegram are 10 ms apart",
         VEk5Builder(Form::Ek5)
             .Telegram("Q1", "12000000", Body)
             .Nmea("$GPGGA,120000,5400.0000,N,01000.0000,E,1")
             .Nmea("$GPGGA,120000,5401.0000,N,01000.0000,E,1")
             .Nmea("$GPGGA,120000,5402.0000,N,01000.0000,E,1")
             .Date("LL", "12000500", 20, 3, 15),
         "2020-03-15 12:00:00.0000 - 2020-03-15 12:00:05.0000, 1 pings, "
         "2020-03-15 12:00:00.0000 54.000000 10.000000 | 2020-03-15 12:00:00.0100 54.016667 10.000000 | "
         "2020-03-15 12:00:00.0200 54.033333 10.000000"},
        {"past midnight the next day; the start lies on the day before the first date",
         VEk5Builder(Form::Ek5)
             .Telegram("Q1", "23595990", Body)
             .Telegram("Q1", "00000010", Body)
             .Date("LL", "00000500", 20, 3, 16),
         "2020-03-15 23:59:59.9000 - 2020-03-16 00:00:05.0000, 2 pings"},
        {"the first date telegram is the first timed telegram",
         VEk5Builder(Form::Ek5).Date("VL", "10000000", 59, 1, 1).Telegram("Q2", "10000100", Body),
         "2059-01-01 10:00:00.0000 - 2059-01-01 10:00:01.0000, 1 pings"},
        {"year 00 is 2000", VEk5Builder(Form::Ek5).Date("LL", "10000000", 0, 2, 29),
         "2000-02-29 10:00:00.0000 - 2000-02-29 10:00:00.0000, 0 pings"},
        {"sentences before the first timed telegram are dropped",
         VEk5Builder(Form::Ek5)
             .Nmea("$GPGGA,120000,5400.0000,N,01000.0000,E,1")
             .Date("LL", "12000000", 20, 3, 15)
             .Nmea("$GPGGA,120000,5401.0000,N,01000.0000,E,1")
             .Telegram("E1", "12000100", Body)
             .Nmea("$GPGGA,120000,5402.0000,N,01000.0000,E,1"),
         "2020-03-15 12:00:00.0000 - 2020-03-15 12:00:01.0000, 1 pings, "
         "2020-03-15 12:00:01.0000 54.033333 10.000000"},
        {"GL positions take the GL telegram's time",
         VEk5Builder(Form::Ek5)
             .Date("LL", "08000000", 20, 3, 15)
             .Telegram("GL", "08003000", "N 43 12.5 E 147 30.25"),
         "2020-03-15 08:00:00.0000 - 2020-03-15 08:00:30.0000, 0 pings, "
         "2020-03-15 08:00:30.0000 43.208333 147.504167"},
    };
    // Every case is read as an ".ek5" file, so only the Ek5 reader is exercised here.
    for (const auto& c : cases)
        EXPECT_EQ(Summary(Read("run.ek5", c.Builder.Str())), c.Expected) << c.What;
}

// Two digits from 0 to 59 fall in the 2000s and 60 to 99 in the 1900s; -5 gives 1995, as 95 would.
TEST(Ek5Test, TwoDigitYears)
{
    const struct
    {
        int TwoDigits;
        int Year;
    } cases[] = {{0, 2000}, {59, 2059}, {60, 1960}, {99, 1999}, {-5, 1995}};
    for (const auto& c : cases)
        EXPECT_EQ(Ek5::DateTelegramYear(c.TwoDigits), c.Year) << c.TwoDigits;
}

// The helper still expects acceptance and no error text; only Failed marks the missing date.
TEST(Ek5Test, FileWithoutDateTelegramFails)
{
    const VFixtureRead read =
        Read("run.ek5", VEk5Builder(Form::Ek5).Telegram("Q1", "12000000", Body).Nmea(Gga).Str());
    EXPECT_TRUE(read.Failed);
    // Nothing is placed on a day without a date.
    EXPECT_TRUE(read.Reader->GetStartTime().IsInvalid());
    EXPECT_TRUE(read.Reader->GetTrack().empty());
}

// A recording stopped in the middle of a telegram keeps what was read before the cut.
TEST(Ek5Test, LastTelegramCutShortKeepsWhatWasRead)
{
    // The cut is checked for the Ek5 form and for the DgN form through the name "run.dg1".
    for (const Form form : {Form::Ek5, Form::Dg})
    {
        const std::string whole = VEk5Builder(form)
                                      .Date("LL", "12000000", 20, 3, 15)
                                      .Telegram("Q1", "12000100", Body)
                                      .Telegram("Q1", "12000200", "a body that the cut will shorten")
                                      .Str();
        const std::string name = form == Form::Ek5 ? "run.ek5" : "run.dg1";
        // The whole stream gives both Q1 pings, the stop at 12:00:02 coming from the second one.
        EXPECT_EQ(Summary(Read(name, whole)), "2020-03-15 12:00:00.0000 - 2020-03-15 12:00:02.0000, 2 pings");
        // Cut inside the last telegram's body, and inside its header.
        for (const size_t cut : {size_t{10}, size_t{40}})
            EXPECT_EQ(Summary(Read(name, whole.substr(0, whole.size() - cut))),
                      "2020-03-15 12:00:00.0000 - 2020-03-15 12:00:01.0000, 1 pings")
                << name << " cut " << cut;
    }
}

TEST(Ek5Test, CorruptTelegramsFailTheRead)
{
    // Date telegrams prepared for each form, put before the corrupt telegram so that the failure
    // comes from that telegram and not from a missing date.
    const std::string date = VEk5Builder(Form::Ek5).Date("LL", "12000000", 20, 3, 15).Str();
    const std::string dgDate = VEk5Builder(Form::Dg).Date("LL", "12000000", 20, 3, 15).Str();
    // With the 12-byte header "Q1,12000100," the 1461-byte body gives the length 1473 that the
    // case names; 20001 bytes give 20013 in the same way.
    const std::string long1473(1461, 'x');
    const struct
    {
        const char* What;
        const char* Name;
        std::string Bytes;
        bool ReadErrorLogged;
    } cases[] = {
        {"ek5 length 1473", "run.ek5",
         date + VEk5Builder(Form::Ek5).Telegram("Q1", "12000100", long1473).Str(), true},
        {"ek5 negative length", "run.ek5",
         date + VEk5Builder(Form::Ek5).WithHeader("Q1,12000100,", Body, 65516).Str(), true},
        {"dg length 1473", "run.dg",
         dgDate + VEk5Builder(Form::Dg).Telegram("Q1", "12000100", long1473).Str(), true},
        {"dgN length 20013", "run.dg2",
         dgDate + VEk5Builder(Form::Dg).Telegram("Q1", "12000100", std::string(20001, 'x')).Str(), true},
        {"length below 15", "run.ek5", date + VEk5Builder(Form::Ek5).WithHeader("Q1,12000100,", "", 14).Str(),
         true},
        {"E without a channel digit", "run.ek5",
         date + VEk5Builder(Form::Ek5).Telegram("EX", "12000100", Body).Str(), true},
        {"Q with channel 0", "run.ek5", date + VEk5Builder(Form::Ek5).Telegram("Q0", "12000100", Body).Str(),
         true},
        {"letter not alphabetic", "run.ek5",
         date + VEk5Builder(Form::Ek5).Telegram("11", "12000100", Body).Str(), true},
        {"second character not printable", "run.ek5",
         date + VEk5Builder(Form::Ek5).Telegram(std::string("B\x01", 2), "12000100", Body).Str(), true},
        {"comma missing", "run.ek5", date + VEk5Builder(Form::Ek5).WithHeader("Q1;12000100,", Body).Str(),
         true},
        {"GL body over 255 bytes", "run.ek5",
         date + VEk5Builder(Form::Ek5).Telegram("GL", "12000100", std::string(256, 'x')).Str(), false},
        {"VL body of 11 bytes", "run.ek5",
         VEk5Builder(Form::Ek5).Telegram("VL", "12000100", ",200315,xxx").Str(), false},
        {"LL body of 7 bytes", "run.ek5", VEk5Builder(Form::Ek5).Telegram("LL", "12000100", ",200315").Str(),
         false},
    };
    for (const auto& c : cases)
    {
        // The capture is opened before the read so that Finish returns every line the read logs.
        VLogCapture log;
        const VFixtureRead read = Read(c.Name, c.Bytes);
        EXPECT_TRUE(read.Failed) << c.What;
        const std::string text = log.Finish();
        // Both parts of the message must be present, the second carrying the file name, for the
        // read error to count as logged.
        EXPECT_EQ(text.find("Error: Read operation aborted as data file ") != std::string::npos &&
                      text.find(std::string(c.Name) + " is no longer available.") != std::string::npos,
                  c.ReadErrorLogged)
            << c.What << ": " << text;
    }
}

TEST(Ek5Test, FragmentedEchoTelegramsOfDgNFiles)
{
    // The same bytes are read by the DgN reader and by the Dg reader, which count pings
    // differently. FragmentBody(1, -1) and FragmentBody(1, 0, 1455) are the headers that the
    // comment below calls no fragment headers.
    const std::string bytes = VEk5Builder(Form::Dg)
                                  .Date("LL", "12000000", 20, 3, 15)
                                  .Telegram("B1", "12000100", VEk5Builder::FragmentBody(0))
                                  .Telegram("B1", "12000100", VEk5Builder::FragmentBody(1))
                                  .Telegram("B1", "12000200", VEk5Builder::FragmentBody(0x8000))
                                  .Telegram("B1", "12000300", VEk5Builder::FragmentBody(600))
                                  .Telegram("B1", "12000300", VEk5Builder::FragmentBody(1))
                                  .Telegram("P1", "12000400", VEk5Builder::FragmentBody(1))
                                  .Telegram("P1", "12000400", VEk5Builder::FragmentBody(0))
                                  .Telegram("V1", "12000500", VEk5Builder::FragmentBody(1, -1))
                                  .Telegram("V1", "12000500", VEk5Builder::FragmentBody(1))
                                  .Telegram("W1", "12000600", VEk5Builder::FragmentBody(1, 0, 1455))
                                  .Str();
    // dgN: B counts the fragments whose index has its low 15 bits zero (0 and 0x8000), then every
    // telegram once index 600 turned its test off (2); P keeps its own test (1); V and W lose theirs
    // at a header that is no fragment header (2 + 1).
    EXPECT_EQ(Read("run.dg1", bytes).Reader->GetPingCount(), 8);
    // dg: every echo telegram whose leading index has its low 15 bits zero.
    EXPECT_EQ(Read("run.dg", bytes).Reader->GetPingCount(), 3);
}

TEST(Ek5Test, ParameterTelegramsOfDgFiles)
{
    // The menu path before a setting's name is 37 characters long.
    const std::string path = "/TRANSCEIVER MENU/Transceiver-1 Menu/";
    // The setting name must follow a path of exactly this length, so the test stops early if the
    // path text is edited.
    ASSERT_EQ(path.size(), 37u);
    // Padded with spaces to 300 bytes; the expected text still holds 120, so the trailing spaces
    // do not spoil the value.
    std::string longBody = path + "Frequency=120";
    longBody.resize(300, ' ');
    const std::string bytes = VEk5Builder(Form::Dg)
                                  .Date("LL", "12000000", 20, 3, 15)
                                  .Telegram("PE", "12000000", path + "Frequency=38.0 kHz")
                                  .Telegram("PE", "12000000", path + "Pulse Length=1.0236 ms")
                                  .Telegram("PE", "12000000", path + "Frequency=38")
                                  .Telegram("PE", "12000000", "/UTILITY MENU/Sound Velocity=1500")
                                  .Telegram("PE", "12000000", "/MENU/Frequency=200")
                                  .Telegram("PE", "12000000", path + "Frequency")
                                  .Telegram("PE", "12000000", path + "Frequency=nan")
                                  .Telegram("PE", "12000000", path + "Power=1000")
                                  .Telegram("PE", "12000000", longBody)
                                  .Telegram("Q1", "12000100", Body)
                                  .Str();
    const VFixtureRead dg = Read("run.dg", bytes);
    ASSERT_FALSE(dg.Failed);
    // Of the nine PE telegrams only the first 38, the pulse length (1.0236 rounded to 1.024) and
    // the padded 120 appear. The repeated 38, the other menus, the name without '=', "nan" and
    // Power add nothing, and the single Q1 is the only ping.
    EXPECT_EQ(CalText(*dg.Reader), "1:38:2 2:1.024:0 1:120:2 3:-:0");
    EXPECT_EQ(dg.Reader->GetPingCount(), 1);
    // The other two readers do not read parameters.
    EXPECT_EQ(CalText(*Read("run.dg1", bytes).Reader), "1:-:0 2:-:0 3:-:0");
}

TEST(Ek5Test, TruncatedAndChangedFilesAreSafe)
{
    for (const Form form : {Form::Ek5, Form::Dg})
    {
        // One stream holds every telegram kind the readers handle: a telegram before any date,
        // both date telegrams, a fragment, a sentence, a GL position and a parameter.
        const std::string bytes =
            VEk5Builder(form)
                .Telegram("Q1", "11595990", Body)
                .Date("VL", "12000000", 20, 3, 15)
                .Telegram("B1", "12000100", VEk5Builder::FragmentBody(0))
                .Nmea("$GPGGA,120000,5400.0000,N,01000.0000,E,1")
                .Telegram("GL", "12000200", "N 43 12.5 E 147 30.25")
                .Telegram("PE", "12000300", "/TRANSCEIVER MENU/Transceiver-1 Menu/Frequency=38")
                .Date("LL", "12000400", 20, 3, 15)
                .Str();
        // Ek5 bytes are read only as ".ek5"; Dg bytes are read by both the Dg and the DgN reader.
        for (const char* name : form == Form::Ek5 ? std::vector<const char*>{"run.ek5"}
                                                  : std::vector<const char*>{"run.dg", "run.dg1"})
        {
            const Ostrolux::Test::VMutationSummary summary =
                Ostrolux::Test::ReadMutations(PrototypeFor(name), name, bytes);
            // The mutation run must report nothing under Excess and must have completed at least
            // one read.
            EXPECT_EQ(summary.Excess, "") << name;
            EXPECT_GT(summary.Read, 0) << name;
        }
    }
}

} // namespace
} // namespace Ostrolux

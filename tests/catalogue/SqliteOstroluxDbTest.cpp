/*
 * Exercises the catalogue class VSqliteOstroluxDb against real files in temporary folders. The
 * tests cover schema creation and versioning on open, recreating query indexes, the fixed
 * data-type and calibration tables, the statistics step, location nesting rules and deletion with
 * its UI-thread notification, and file access checks. Those access checks run in an unprivileged
 * child process, and disk-full behaviour is shown through a fault-injecting file layer. Most tests
 * use the CatalogueTest fixture: OpenDb opens the fixture's catalogue, and Scalar or RawExecute
 * inspect it through a separate connection after the catalogue object is reset. The
 * CatalogueAccess fixture instead prepares a keyed catalogue owned by the unprivileged user.
 */
#include "catalogue/SqliteOstroluxDb.h"

#include "foundation/text/Encoding.h"
#include "foundation/threads/SynchronizationContext.h"
#include "tests/catalogue/CatalogueFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FaultVfs.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace Ostrolux::Test
{
namespace
{

// Below the codec's file layer before any catalogue opens.
const bool FaultVfsInstalled = InstallFaultVfs();

// Opens the file through the plain SQLite API with no key, so this works only on unkeyed
// catalogues. It returns the sorted names of one object type, leaving out the engine's own sqlite_
// objects.
std::vector<std::string> SchemaObjects(const std::string& path, const char* type)
{
    std::vector<std::string> names;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    const std::string sql = std::string("SELECT name FROM sqlite_master WHERE type='") + type +
                            "' AND name NOT LIKE 'sqlite_%' ORDER BY name";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
    while (sqlite3_step(statement) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return names;
}

using CatalogueOpen = CatalogueTest;

TEST_F(CatalogueOpen, NewFileGetsTheWholeSchemaAndOneSystemInfoRow)
{
    VLogCapture log;
    {
        // The version 0x02000004 is 33554436, which appears as 2.0.4 in the log and in the
        // SYSTEMINFO check below.
        auto db = OpenDb();
        EXPECT_TRUE(db->IsOpen());
        EXPECT_EQ(db->GetDatabaseVersion(), 0x02000004u);
    }
    const std::string text = log.Finish();
    EXPECT_EQ(CountOccurrences(text, "Initializing Ostrolux's database"), 1u);
    EXPECT_EQ(CountOccurrences(text, "DatabaseVersion: 2.0.4\nLastUpdated: "), 1u);

    EXPECT_EQ(SchemaObjects(NarrowDbPath(), "table"),
              (std::vector<std::string>{"CALIBRATIONS", "CALVALUES", "DATAFILECALIBRATIONS", "DATAFILES",
                                        "DATATYPES", "LOCATIONS", "SYSTEMINFO"}));
    EXPECT_EQ(SchemaObjects(NarrowDbPath(), "index"),
              (std::vector<std::string>{
                  "CALVALUES_CALID_INDEX", "DATAFILECALIBRATIONS_CalValueID_DataFileID_INDEX",
                  "DATAFILECALIBRATIONS_CalValueID_INDEX", "DATAFILECALIBRATIONS_DataFileID_INDEX",
                  "DATAFILES_BOX_INDEX", "DATAFILES_DATATYPEID_INDEX", "DATAFILES_FILTER_INDEX",
                  "DATAFILES_LATITUDE_INDEX", "DATAFILES_LOCATIONID_INDEX", "DATAFILES_LOCATION_TYPE_INDEX",
                  "DATAFILES_LONGITUDE_INDEX", "DATAFILES_OTHER_TIME_FORM_INDEX", "DATAFILES_PINGCOUNT_INDEX",
                  "DATAFILES_STOPTIME_INDEX", "DATAFILES_TIME_INDEX", "LOCATIONS_IsAvailable"}));
    EXPECT_EQ(Scalar(L"SELECT COUNT(*) FROM SYSTEMINFO WHERE DatabaseVersion = 33554436"), 1);
    // Pins the number of schema statements, so changing the schema means updating this count as
    // well.
    EXPECT_EQ(CatalogueSchemaStatements().size(), 16u);
}

// The catalogue is its user's alone, and so are the log and index the engine makes beside it.
TEST_F(CatalogueOpen, ANewCatalogueAndItsLogAndIndexAreTheUsersAlone)
{
    // Under a umask that would leave new files readable by others (0644), the catalogue, its log
    // and its index are still expected at 0600. The catalogue must therefore set the mode itself.
    const mode_t previous = umask(022);
    auto db = OpenDb();
    umask(previous);
    // A write makes sure the write-ahead log and the shared-memory index exist while their modes
    // are checked.
    AddLocation(*db, L"/data/survey");
    for (const char* suffix : {"", "-wal", "-shm"})
    {
        struct stat status = {};
        ASSERT_EQ(stat((NarrowDbPath() + suffix).c_str(), &status), 0) << suffix;
        EXPECT_EQ(status.st_mode & 07777, 0600u) << suffix;
    }
}

TEST_F(CatalogueOpen, SecondOpenCreatesNothingAndAddsASystemInfoRow)
{
    OpenDb();
    VLogCapture log;
    auto db = OpenDb();
    // The tenths-of-a-millisecond field 60 is stored as .006. Both SYSTEMINFO rows match
    // afterwards, so SetLastUpdated updates every row, not only the newest.
    db->SetLastUpdated(VDateTime(2030, 1, 2, 3, 4, 5, 60));
    db.reset();
    EXPECT_EQ(CountOccurrences(log.Finish(), "Initializing"), 0u);
    EXPECT_EQ(Scalar(L"SELECT COUNT(*) FROM SYSTEMINFO"), 2);
    EXPECT_EQ(Scalar(L"SELECT COUNT(*) FROM SYSTEMINFO WHERE LastUpdated = '2030-01-02 03:04:05.006'"), 2);
}

// A catalogue written before the query's indexes existed keeps its rows and gets the indexes when
// it is opened; when it had been analysed, the new indexes are analysed too.
TEST_F(CatalogueOpen, OpenCreatesTheQueryIndexesAFileLacks)
{
    {
        auto db = OpenDb();
        FillFixedTables(*db);
        db->AddOrUpdateDataFile(MakeDataFile(AddLocation(*db, L"/data/survey"), L"a.raw"));
        // Fills sqlite_stat1 so that the reopen has analysed statistics to extend.
        db->UpdateStatistics();
    }
    const std::vector<std::string> indexes = SchemaObjects(NarrowDbPath(), "index");
    // Seven indexes are dropped to mimic an older file. The analysed query below counts four of
    // them, and dropping them leaves it at 0.
    RawExecute(NarrowDbPath(), "DROP INDEX DATAFILECALIBRATIONS_CalValueID_DataFileID_INDEX; DROP INDEX "
                               "DATAFILES_LOCATION_TYPE_INDEX; DROP INDEX DATAFILES_FILTER_INDEX; DROP INDEX "
                               "DATAFILES_STOPTIME_INDEX; DROP INDEX DATAFILES_PINGCOUNT_INDEX; DROP INDEX "
                               "DATAFILES_BOX_INDEX; DROP INDEX DATAFILES_OTHER_TIME_FORM_INDEX;");
    ASSERT_EQ(SchemaObjects(NarrowDbPath(), "index").size(), indexes.size() - 7);
    const std::wstring analysed =
        L"SELECT COUNT(*) FROM sqlite_stat1 WHERE idx IN ('DATAFILES_FILTER_INDEX', "
        L"'DATAFILES_STOPTIME_INDEX', 'DATAFILES_PINGCOUNT_INDEX', 'DATAFILES_BOX_INDEX');";
    ASSERT_EQ(Scalar(analysed), 0);

    // Reopening must recreate exactly the missing indexes, restoring the original sorted index
    // list, and analyse the four counted ones, while keeping the one data file.
    auto db = OpenDb();
    EXPECT_EQ(SchemaObjects(NarrowDbPath(), "index"), indexes);
    EXPECT_EQ(Scalar(analysed), 4);
    EXPECT_EQ(db->QueryDataFiles(VDataFileQuery{}).TotalCount, 1);
}

TEST_F(CatalogueOpen, OlderVersionResetsTheFileAndIgnoresItsStaleLog)
{
    {
        auto db = OpenDb();
        FillFixedTables(*db);
        AddLocation(*db, L"/data/old");
    }
    // 33554435 is 0x02000003, one patch level below the current version, which is enough to make
    // open reset the file.
    RawExecute(NarrowDbPath(), "UPDATE SYSTEMINFO SET DatabaseVersion = 33554435;"); // 2.0.3

    // Another program still holds the old file and has committed frames to its log that are not
    // checkpointed, so closing our connection leaves the log beside the file.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(NarrowDbPath().c_str(), &holder), SQLITE_OK);
    // With automatic checkpoints off, these commits stay in the -wal file. The reset must then
    // ignore that log rather than replay OLDSTUFF or the extra location into the new file.
    ASSERT_EQ(
        sqlite3_exec(holder,
                     "PRAGMA wal_autocheckpoint=0; CREATE TABLE OLDSTUFF(x); "
                     "INSERT INTO OLDSTUFF VALUES (1); INSERT INTO LOCATIONS VALUES (9, '/x', NULL, 1);",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    ASSERT_GT(std::filesystem::file_size(NarrowDbPath() + "-wal"), 0u);

    VLogCapture log;
    {
        auto db = OpenDb();
        EXPECT_EQ(db->GetDatabaseVersion(), CurrentDatabaseVersion);
        EXPECT_TRUE(db->GetLocations().empty());
        EXPECT_TRUE(db->GetDataTypes().empty());
    }
    // The holder closes only after the catalogue has been reset and closed, so the stale log stays
    // in place during the whole reset.
    sqlite3_close(holder);
    EXPECT_EQ(CountOccurrences(log.Finish(), "Reset database: version is older than the server."), 1u);
    const std::vector<std::string> tables = SchemaObjects(NarrowDbPath(), "table");
    EXPECT_EQ(std::count(tables.begin(), tables.end(), "OLDSTUFF"), 0);
    EXPECT_EQ(tables.size(), 7u);
    EXPECT_EQ(Scalar(L"SELECT COUNT(*) FROM SYSTEMINFO"), 1);
}

TEST_F(CatalogueOpen, NewerVersionIsRefusedAndTheFileLeftAlone)
{
    // One version is newer only in the patch field and one in the major byte; both must be
    // refused.
    for (std::uint32_t version : {0x02000005u, 0x03000000u})
    {
        SCOPED_TRACE(version);
        // Each round starts from a new file so the previous round's version does not carry over.
        std::filesystem::remove(NarrowDbPath());
        OpenDb();
        RawExecute(NarrowDbPath(),
                   "UPDATE SYSTEMINFO SET DatabaseVersion = " + std::to_string(version) + ";");
        const std::string before = Folder.ReadFile("SQLiteDB.db");

        VSqliteOstroluxDb db(DbPath(), L"");
        EXPECT_EQ(ErrorOf([&] { db.Open(); }),
                  "Database reports a newer version than Ostrolux, please update Ostrolux.");
        EXPECT_FALSE(db.IsOpen());
        // The byte-for-byte comparison shows that a refused open writes nothing, not even a
        // SYSTEMINFO row.
        EXPECT_EQ(Folder.ReadFile("SQLiteDB.db"), before);
        EXPECT_EQ(Scalar(L"SELECT COUNT(*) FROM SYSTEMINFO"), 1);
    }
}

TEST_F(CatalogueOpen, SystemInfoWithoutRowsFailsTheOpen)
{
    OpenDb();
    RawExecute(NarrowDbPath(), "DELETE FROM SYSTEMINFO;");
    VSqliteOstroluxDb db(DbPath(), L"");
    // An existing SYSTEMINFO table with no rows is not treated as a new file: the version read
    // throws its no-rows error and open fails.
    EXPECT_EQ(ErrorOf([&] { db.Open(); }), "QueryFirst failed as no rows were returned.");
}

TEST_F(CatalogueOpen, KeyedCatalogueReopensWithItsKey)
{
    {
        auto db = OpenDb(L"test key");
        FillFixedTables(*db);
        AddLocation(*db, L"/data/secret-survey");
    }
    // The location path does not appear as plain bytes in a keyed file.
    EXPECT_EQ(Folder.ReadFile("SQLiteDB.db").find("secret-survey"), std::string::npos);
    auto db = OpenDb(L"test key");
    ASSERT_EQ(db->GetLocations().size(), 1u);
    EXPECT_EQ(db->GetLocations()[0].Path, L"/data/secret-survey");
    EXPECT_EQ(db->GetDatabaseVersion(), CurrentDatabaseVersion);
}

TEST(CatalogueVersion, FormatDatabaseVersion)
{
    // The version packs the major in the top byte, the minor in the next byte and the patch in the
    // low 16 bits. For example 10<<24 | 11<<16 | 258 reads as 10.11.258, and all bits set give
    // 255.255.65535.
    EXPECT_EQ(FormatDatabaseVersion(0x02000004), L"2.0.4");
    EXPECT_EQ(FormatDatabaseVersion(10u << 24 | 11u << 16 | 258u), L"10.11.258");
    EXPECT_EQ(FormatDatabaseVersion(0xFFFFFFFFu), L"255.255.65535");
}

using CatalogueFixedTables = CatalogueTest;

TEST_F(CatalogueFixedTables, DataTypesCalibrationsAndCalValues)
{
    auto db = OpenDb();
    db->AddDataTypes({{HighBitType, L"High"}, {SounderType, L"Sounder"}});
    // Adding an existing type id replaces its name ('Sounder 2') rather than adding a second row.
    // Adding the calibrations twice likewise leaves a single set.
    db->AddDataTypes({{SounderType, L"Sounder 2"}});
    db->AddCalibrations(CalibrationSettings());
    db->AddCalibrations(CalibrationSettings());

    const std::vector<VDBDataType> types = db->GetDataTypes();
    ASSERT_EQ(types.size(), 2u);
    // A type id with its top bit set is stored as the positive integer 2147483648, not as a
    // negative 32-bit value.
    EXPECT_EQ(Scalar(L"SELECT COUNT(*) FROM DATATYPES WHERE DataTypeID = 2147483648"), 1);
    EXPECT_EQ(Scalar(L"SELECT COUNT(*) FROM DATATYPES WHERE DataTypeName = 'Sounder 2'"), 1);
    for (const VDBDataType& type : types)
        EXPECT_TRUE(type.DataTypeID == HighBitType || type.DataTypeID == SounderType);

    EXPECT_EQ(db->GetCalibrations(), CalibrationSettings());
    const std::vector<VDBCalibration> withoutStartEnd = db->GetCalibrationsWithoutStartEndFrequency();
    const std::vector<VDBCalibration> all = CalibrationSettings();
    // The list without start and end frequency matches the first three entries of the fixture's
    // calibration settings.
    EXPECT_EQ(withoutStartEnd, (std::vector<VDBCalibration>(all.begin(), all.begin() + 3)));

    // Calibration values come sorted by value, those without one first.
    const std::int64_t location = AddLocation(*db, L"/data");
    VDBDataFile file = MakeDataFile(location, L"a.raw");
    // The entry built with false carries no value and sorts first. The two valued entries follow
    // in value order, 38 before 120, regardless of insertion order.
    file.Calibrations = {VCalValue(1, true, 120, 2, -1), VCalValue(2, false, 0, 0, -1),
                         VCalValue(1, true, 38, 1, -1)};
    db->AddOrUpdateDataFile(file);
    const std::vector<VDBCalValue> values = db->GetCalValues();
    ASSERT_EQ(values.size(), 3u);
    EXPECT_FALSE(values[0].Value.has_value());
    EXPECT_EQ(values[0].CalName, L"Transmitted pulse length");
    EXPECT_EQ(values[1].Value, 38.0);
    EXPECT_EQ(values[1].FreqDataType, 1);
    EXPECT_EQ(values[2].Value, 120.0);
    EXPECT_EQ(values[2].CalID, 1);
}

TEST_F(CatalogueFixedTables, StatisticsFailureIsLoggedNotThrown)
{
    VLogCapture log;
    // The catalogue here is never opened. UpdateStatistics must neither throw nor create the file.
    VSqliteOstroluxDb closed(DbPath(), L"");
    EXPECT_NO_THROW(closed.UpdateStatistics());
    // The step opens a connection of its own only beside an open catalogue: none makes the file.
    EXPECT_FALSE(std::filesystem::exists(NarrowDbPath()));
    auto db = OpenDb();
    EXPECT_NO_THROW(db->UpdateStatistics());
    // Across the closed and the open call, the failure text is logged exactly once.
    EXPECT_EQ(CountOccurrences(log.Finish(),
                               "failed to update tables and indicies statistics.\nException details: "),
              1u);
}

// The statistics step works on the file that the catalogue has open only. When its name was
// removed, or another catalogue renamed over it, while the catalogue is open, the step makes nothing
// at the name, leaves the other file as it was and says why in the log; the open catalogue goes on
// counting its files and taking writes.
TEST_F(CatalogueFixedTables, TheStatisticsStepLeavesAFileRemovedOrReplacedWhileOpenAlone)
{
    // Reads a whole file as bytes, used to show the other catalogue is left exactly as written.
    const auto bytesOf = [](const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string other = Folder.PathOf("other.db");
    {
        // A second catalogue under another key, closed so that no -wal remains beside it. Its
        // bytes are the reference for the replaced case.
        VSqliteOstroluxDb made(Utf8ToWide(other), L"other key");
        made.Open();
        FillFixedTables(made);
    }
    ASSERT_FALSE(std::filesystem::exists(other + "-wal"));
    const std::string otherBytes = bytesOf(other);
    for (const bool replaced : {false, true})
    {
        SCOPED_TRACE(replaced ? "replaced" : "removed");
        VLogCapture log;
        auto db = OpenDb(L"catalogue key");
        FillFixedTables(*db);
        const std::int64_t location = AddLocation(*db, L"/data/survey");
        db->AddOrUpdateDataFile(MakeDataFile(location, L"a.raw"));
        if (replaced)
        {
            const std::string copy = Folder.PathOf("copy.db");
            std::filesystem::copy_file(other, copy);
            // rename swaps the name over to the copy, while the open catalogue keeps working on
            // the file it already has open.
            ASSERT_EQ(::rename(copy.c_str(), NarrowDbPath().c_str()), 0);
        }
        else
        {
            ASSERT_TRUE(std::filesystem::remove(NarrowDbPath()));
        }

        // The statistics step must notice that the name no longer leads to its open file and do
        // nothing at that name.
        db->UpdateStatistics();
        const auto nameIsLeftAlone = [&]
        {
            if (replaced)
                EXPECT_EQ(bytesOf(NarrowDbPath()), otherBytes);
            else
                EXPECT_FALSE(std::filesystem::exists(NarrowDbPath()));
        };
        nameIsLeftAlone();
        // After the skipped step, reads and writes still go to the file the catalogue holds open,
        // so the count rises from 1 to 2.
        EXPECT_EQ(db->CountDataFiles(), 1);
        EXPECT_NO_THROW(db->AddOrUpdateDataFile(MakeDataFile(location, L"b.raw")));
        EXPECT_EQ(db->CountDataFiles(), 2);
        EXPECT_EQ(db->QueryDataFiles(VDataFileQuery{}).TotalCount, 2);
        // Closing is checked too: the close must not recreate or overwrite anything at the name.
        db.reset();
        nameIsLeftAlone();
        const std::string text = log.Finish();
        EXPECT_EQ(CountOccurrences(text, "The statistics were not gathered: the catalogue's file " +
                                             NarrowDbPath() +
                                             " was removed or replaced by another file while open."),
                  1u)
            << text;
        // The skip is reported as its own message, never as a failure.
        EXPECT_EQ(CountOccurrences(text, "failed"), 0u) << text;
        // Clears the name and any log or index so the next round opens a new catalogue.
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(NarrowDbPath() + suffix);
    }
}

using CatalogueLocations = CatalogueTest;

TEST_F(CatalogueLocations, NestingRules)
{
    auto db = OpenDb();
    // Stored with a trailing slash. The cases show that trailing separators and surrounding spaces
    // or tabs are ignored when paths are compared.
    const std::int64_t stored = AddLocation(*db, L"/data/survey/");
    const std::wstring sub =
        L"Locations can not be added that are sub folders of an existing location. Please remove "
        L"all parent folders and try again.";
    const std::wstring parent =
        L"Locations can not be added that are parent folders of existing locations. Please "
        L"remove all sub folders and try again.";
    const std::wstring duplicate = L"Duplicate locations can not be added.";
    const std::wstring empty = L"Locations can not be empty.";
    struct Case
    {
        const wchar_t* Path;
        std::wstring Error;
    };
    // Each refused case leaves the count of stored locations unchanged and returns no id. An
    // accepted case adds exactly one location and returns an id with an empty message.
    const Case cases[] = {
        {L"/data/survey", duplicate},
        {L"  /data/survey/ \t", duplicate},
        {L"/data/survey/2019", sub},
        {L"/data/", parent},
        {L"/", parent},
        {L"", empty},
        {L" \t ", empty},
        // Folders differ by case and a prefix of the name is not a parent.
        {L"/data/Survey", L""},
        {L"/data/survey2", L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.Path)));
        const std::size_t before = db->GetLocations().size();
        VDBLocation location;
        location.Path = c.Path;
        location.IsAvailable = true;
        const VAddLocationResult result = db->AddLocation(location);
        EXPECT_EQ(result.ErrorMessage, c.Error);
        EXPECT_EQ(result.LocationID.has_value(), c.Error.empty());
        EXPECT_EQ(db->GetLocations().size(), before + (c.Error.empty() ? 1 : 0));
    }
    const std::vector<VDBLocation> locations = db->GetLocations();
    // Three locations remain: the first one stored plus the two paths that differ only by case or
    // by a name suffix.
    ASSERT_EQ(locations.size(), 3u);
    EXPECT_EQ(locations[0].LocationID, stored);
    EXPECT_EQ(locations[1].Path, L"/data/Survey");
    EXPECT_TRUE(locations[1].IsAvailable);
    EXPECT_FALSE(locations[1].LastScannedOn.has_value());

    // With no location stored, a blank one is still refused.
    std::filesystem::remove(NarrowDbPath());
    // A new, empty catalogue, so the blank path cannot be refused by a comparison with an existing
    // location.
    db = OpenDb();
    VDBLocation blank;
    EXPECT_EQ(db->AddLocation(blank).ErrorMessage, empty);
    EXPECT_TRUE(db->GetLocations().empty());
}

TEST_F(CatalogueLocations, AvailabilityUpdate)
{
    auto db = OpenDb();
    const std::int64_t id = AddLocation(*db, L"/mnt/share");
    db->SetLocationAvailable(id, false);
    EXPECT_FALSE(db->GetLocations()[0].IsAvailable);
    db->SetLocationAvailable(id, true);
    EXPECT_TRUE(db->GetLocations()[0].IsAvailable);
    // An unknown id neither throws nor changes the stored location.
    EXPECT_NO_THROW(db->SetLocationAvailable(id + 100, false));
    EXPECT_TRUE(db->GetLocations()[0].IsAvailable);
}

TEST_F(CatalogueLocations, DeleteRemovesFilesAndLinksAndNotifiesTheUiThread)
{
    // Gives the catalogue a UI context to post to. Notifications wait in this context until
    // RunPendingTasks runs them.
    TVclSynchronizationContext context(nullptr);
    VLogCapture log;
    auto db = OpenDb();
    FillFixedTables(*db);
    const std::int64_t keep = AddLocation(*db, L"/keep");
    const std::int64_t drop = AddLocation(*db, L"/drop");
    VDBDataFile kept = MakeDataFile(keep, L"k.raw", L"/keep/");
    kept.Calibrations = {VCalValue(1, true, 38, 1, -1)};
    VDBDataFile dropped = MakeDataFile(drop, L"d.raw", L"/drop/");
    dropped.Calibrations = {VCalValue(1, true, 200, 2, -1)};
    db->AddOrUpdateDataFile(kept);
    db->AddOrUpdateDataFile(dropped);

    std::vector<std::int32_t> statuses;
    db->StatusChangedEvent().Subscribe([&](const VDbStatusChangedNotification& n)
                                       { statuses.push_back(n.Status); });
    db->DeleteLocations({drop});
    EXPECT_TRUE(statuses.empty()); // raised on the UI thread, not by the caller
    context.RunPendingTasks();
    EXPECT_EQ(statuses, std::vector<std::int32_t>{1});

    ASSERT_EQ(db->GetLocations().size(), 1u);
    EXPECT_EQ(db->CountDataFiles(), 1);
    // The dropped file's calibration link goes with it. Its calibration value stays in CALVALUES
    // until DeleteUnusedCalValues removes values that nothing links to.
    EXPECT_EQ(Scalar(L"SELECT COUNT(*) FROM DATAFILECALIBRATIONS"), 1);
    EXPECT_EQ(Scalar(L"SELECT COUNT(*) FROM CALVALUES"), 2);
    // Returns true here, leaving only the 38 value that the kept file still links to.
    EXPECT_TRUE(db->DeleteUnusedCalValues());
    ASSERT_EQ(db->GetCalValues().size(), 1u);
    EXPECT_EQ(db->GetCalValues()[0].Value, 38.0);

    // An empty list still cleans the file and notifies.
    db->DeleteLocations({});
    context.RunPendingTasks();
    EXPECT_EQ(statuses, (std::vector<std::int32_t>{1, 1}));
    db.reset();
    // The cleaning that follows each deletion must not log a failure, even for the empty list.
    EXPECT_EQ(CountOccurrences(log.Finish(), "Cleaning database failed"), 0u);
}

TEST_F(CatalogueLocations, DeleteWithoutUiContextDeletesThenThrows)
{
    auto db = OpenDb();
    const std::int64_t id = AddLocation(*db, L"/gone");
    // With no UI context the location is still deleted first; only posting the notification
    // throws.
    EXPECT_EQ(ErrorOf([&] { db->DeleteLocations({id}); }), "Synchronization context not available.");
    EXPECT_TRUE(db->GetLocations().empty());
}

// --- A full disk at start, and a catalogue this user cannot write ---

const wchar_t TestKey[] = L"a key";

VDBLocation Location(const std::wstring& path)
{
    VDBLocation location;
    location.Path = path;
    location.IsAvailable = true;
    return location;
}

// Opens the catalogue; "opened", or the message of what was thrown.
std::string OpenOutcome(const std::string& path)
{
    try
    {
        VSqliteOstroluxDb db(Utf8ToWide(path), TestKey);
        db.Open();
        return "opened";
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
}

// Runs the function in a child process as an unprivileged user (root can write any file), and
// returns what it returned.
std::string AsUnprivilegedUser(const std::function<std::string()>& body)
{
    // A zero exit status confirms the child ran the body; its output is whatever the body
    // returned.
    const VProgramResult run = RunAsUnprivilegedUser(body);
    EXPECT_EQ(run.ExitStatus, 0);
    return run.Output;
}

mode_t ModeOf(const std::string& path)
{
    struct stat status = {};
    // Permission bits only (07777), or 0 when the path cannot be stat'ed.
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// A keyed catalogue with one location, closed again, in a folder that the unprivileged user owns.
class CatalogueAccess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Folder = Temp.PathOf("data");
        std::filesystem::create_directory(Folder);
        Path = Folder + "/SQLiteDB.db";
        {
            VSqliteOstroluxDb db(Utf8ToWide(Path), TestKey);
            db.Open();
            db.AddLocation(Location(L"/surveys/"));
        }
        // Hands the temp folder, the data folder and the catalogue to the unprivileged user, so
        // that the child can use them until a test narrows the permissions.
        for (const std::string& path : {Temp.Path(), Folder, Path})
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }

    VTempFolder Temp;
    std::string Folder;
    std::string Path;
};

TEST_F(CatalogueAccess, AReadOnlyCatalogueIsRefusedBeforeAnythingIsCreatedAndOpensOnceWritable)
{
    // The owner may read but not write. Open must report this before any log or index is created
    // beside the file.
    ASSERT_EQ(chmod(Path.c_str(), 0400), 0);
    EXPECT_EQ(AsUnprivilegedUser([&] { return OpenOutcome(Path); }),
              "The catalogue " + Path + " is read-only");
    EXPECT_FALSE(Exists(Path + "-wal"));
    EXPECT_FALSE(Exists(Path + "-shm"));

    ASSERT_EQ(chmod(Path.c_str(), 0600), 0);
    EXPECT_EQ(AsUnprivilegedUser([&] { return OpenOutcome(Path); }), "opened");
}

// A catalogue open to others is narrowed to its owner (and logged); a write-ahead log and index left
// read-only (by a catalogue that was read-only then) get its mode, and this first open goes on.
TEST_F(CatalogueAccess, TheCatalogueIsNarrowedAndAReadOnlyLogAndIndexAreRepairedAtOnce)
{
    ASSERT_EQ(chmod(Path.c_str(), 0640), 0);
    for (const char* suffix : {"-wal", "-shm"})
    {
        const std::string file = Path + suffix;
        // An empty log and a 32768-byte zeroed index, both owned by the user but read-only. Open
        // must restore them to 0600 instead of failing.
        Temp.WriteFile(std::string("data/SQLiteDB.db") + suffix,
                       std::string(suffix == std::string("-shm") ? 32768 : 0, '\0'));
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(file.c_str(), 0400), 0);
    }
    EXPECT_EQ(AsUnprivilegedUser(
                  [&]
                  {
                      std::string outcome;
                      VLogCapture log;
                      try
                      {
                          VSqliteOstroluxDb db(Utf8ToWide(Path), TestKey);
                          db.Open();
                          // Read while the log and index are in use (the last connection removes them).
                          outcome = WideToUtf8(db.GetLocations().at(0).Path);
                          for (const char* suffix : {"", "-wal", "-shm"})
                              outcome += " " + std::to_string(ModeOf(Path + suffix));
                      }
                      catch (const std::exception& e)
                      {
                          outcome = e.what();
                      }
                      return outcome + "\n" +
                             std::to_string(CountOccurrences(log.Finish(),
                                                             "The catalogue's file " + Path +
                                                                 " was open to other users (mode 0640); it "
                                                                 "is now its owner's alone (mode 0600)."));
                  }),
              "/surveys/ " + std::to_string(0600) + " " + std::to_string(0600) + " " + std::to_string(0600) +
                  "\n1");
}

// A write-ahead log, index or journal beside the catalogue that cannot be used as it stands is named
// with the reason; nothing is made or changed.
TEST_F(CatalogueAccess, ALogOrIndexThatCannotBeUsedIsNamedAndNothingIsMade)
{
    // The catalogue's bytes before any case, used to prove that no case changes the file.
    const std::string before = Temp.ReadFile("data/SQLiteDB.db");
    const struct
    {
        const char* Suffix;
        const char* Kind;
        const char* Message;
    } cases[] = {
        {"-shm", "root's", "The catalogue's shared-memory file %s belongs to another user."},
        {"-wal", "root's", "The catalogue's write-ahead log %s belongs to another user."},
        {"-shm", "link", "The catalogue's shared-memory file %s is a symbolic link."},
        {"-shm", "fifo", "The catalogue's shared-memory file %s is not a regular file."},
        {"-journal", "folder", "The catalogue's rollback journal %s is not a regular file."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.Suffix) + " " + c.Kind);
        const std::string file = Path + c.Suffix;
        const std::string kind = c.Kind;
        if (kind == "root's")
            Temp.WriteFile(std::string("data/SQLiteDB.db") + c.Suffix, std::string(32768, '\0'));
        else if (kind == "link")
            ASSERT_EQ(symlink((Folder + "/elsewhere").c_str(), file.c_str()), 0);
        else if (kind == "fifo")
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        else
            ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
        std::string message = c.Message;
        message.replace(message.find("%s"), 2, file);
        EXPECT_EQ(AsUnprivilegedUser([&] { return OpenOutcome(Path); }), message);

        EXPECT_TRUE(Temp.ReadFile("data/SQLiteDB.db") == before) << "the catalogue changed";
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        // The folder holds only the catalogue and the planted entry, so open created no log, index
        // or journal of its own.
        EXPECT_EQ(names, (std::vector<std::string>{"SQLiteDB.db", "SQLiteDB.db" + std::string(c.Suffix)}));
        // Removes the planted entry (an empty folder in the journal case) before the next case.
        std::filesystem::remove(file);
    }
}

TEST_F(CatalogueAccess, AReadOnlyFolderIsNamedAsSuch)
{
    // The folder allows listing and entering but not creating files, so the log cannot be made and
    // open names the folder.
    ASSERT_EQ(chmod(Folder.c_str(), 0500), 0);
    EXPECT_EQ(AsUnprivilegedUser([&] { return OpenOutcome(Path); }),
              "The catalogue's folder " + Folder + " is read-only");
    EXPECT_FALSE(Exists(Path + "-wal"));
    // Makes the folder writable again so the temp folder can delete its contents.
    ASSERT_EQ(chmod(Folder.c_str(), 0700), 0);
}

TEST(CatalogueDiskFull, AtStartTheCatalogueOpensForReadingAndWritesSayTheDiskIsFull)
{
    // The fault layer is installed during static initialisation, before any catalogue in this file
    // opens.
    ASSERT_TRUE(FaultVfsInstalled);
    VTempFolder temp;
    const std::string path = temp.PathOf("SQLiteDB.db");
    {
        VSqliteOstroluxDb db(Utf8ToWide(path), TestKey);
        db.Open();
        db.AddLocation(Location(L"/surveys/"));
    }
    const std::string fullMessage =
        "The catalogue could not be written because the disk is full: " + temp.Path() + ".";
    VSqliteOstroluxDb db(Utf8ToWide(path), TestKey);
    {
        // No room for a byte, and no shared-memory index for the write-ahead log.
        const VDiskFull full(temp.Path(), 0, true);
        try
        {
            db.Open();
            ADD_FAILURE() << "the start-up write did not fail";
        }
        catch (const DbDiskFullError& e)
        {
            EXPECT_EQ(e.what(), fullMessage);
        }
        ASSERT_TRUE(db.IsOpen());
        ASSERT_EQ(db.GetLocations().size(), 1u);
        EXPECT_EQ(db.CountDataFiles(), 0);
        // Each later write while the disk is full fails with the same message naming the folder.
        EXPECT_EQ(ErrorOf([&] { db.AddLocation(Location(L"/more/")); }), fullMessage);
        EXPECT_GT(full.RefusedWrites(), 0);
    }
    // With room again the same connection writes.
    EXPECT_TRUE(db.AddLocation(Location(L"/more/")).LocationID.has_value());
    EXPECT_EQ(db.GetLocations().size(), 2u);
}

} // namespace
} // namespace Ostrolux::Test

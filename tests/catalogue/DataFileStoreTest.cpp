/*
 * Tests how the catalogue database stores, finds, stamps and removes data-file rows. Each test
 * starts from a database opened by the fixture, with the fixed tables filled and two locations,
 * then calls the public methods of the database class and checks the outcome with raw SQL counts
 * through Scalar. Storing a file writes a DATAFILES row with its track and calibrations as blobs,
 * and links the file to shared CALVALUES rows through DATAFILECALIBRATIONS; several tests check
 * that batch and single stores leave the same links. A rescan is modelled as MarkDataFilesSeen
 * followed by RemoveDataFilesNotSeen for the same location and scan id.
 */
#include "catalogue/SqliteOstroluxDb.h"
#include "tests/catalogue/CatalogueFixture.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux::Test
{
namespace
{

// Each test gets a database of its own from OpenDb, so the row counts checked below are absolute
// numbers.
class DataFileStore : public CatalogueTest
{
protected:
    void SetUp() override
    {
        // The fixed tables are filled before anything is stored, since a file refers to its data
        // type by id and the read-back test expects the type's name.
        Db = OpenDb();
        FillFixedTables(*Db);
        // The folder is added without a trailing slash, while the lookups below pass
        // "/data/survey/" with one.
        Location = AddLocation(*Db, L"/data/survey");
        Other = AddLocation(*Db, L"/data/other");
    }

    // The table name is spliced into the SQL text, so only literal table names are passed.
    std::int64_t RowCount(const wchar_t* table)
    {
        return Scalar(std::wstring(L"SELECT COUNT(*) FROM ") + table);
    }

    std::unique_ptr<VSqliteOstroluxDb> Db;
    // Location ids from SetUp; Other lets tests check that work on one location leaves the other
    // alone.
    std::int64_t Location = 0;
    std::int64_t Other = 0;
};

// An empty track and no calibrations still store non-null blobs of four bytes each, which per the
// test name hold only a count; reading back turns them into empty vectors, and cleared bounds stay
// null.
TEST_F(DataFileStore, FileWithoutTrackOrCalibrationsStoresCountOnlyBlobs)
{
    VDBDataFile file = MakeDataFile(Location, L"empty.raw");
    file.GpsFixes.clear();
    file.MinLatitude.reset();
    file.MaxLatitude.reset();
    file.MinLongitude.reset();
    file.MaxLongitude.reset();
    const std::int64_t id = Db->AddOrUpdateDataFile(file);
    EXPECT_EQ(
        Scalar(L"SELECT COUNT(*) FROM DATAFILES WHERE length(GpsFixes) = 4 AND length(Calibrations) = 4 AND "
               L"MinLatitude IS NULL AND DataFileID = " +
               std::to_wstring(id)),
        1);
    // No calibrations means no link rows at all.
    EXPECT_EQ(RowCount(L"DATAFILECALIBRATIONS"), 0);

    // A default query has no filters and returns every row, here only the one stored.
    const VDataFileQueryResult result = Db->QueryDataFiles(VDataFileQuery{});
    ASSERT_EQ(result.Rows.size(), 1u);
    const VDBDataFile& back = result.Rows[0];
    EXPECT_EQ(back.DataFileID, id);
    EXPECT_TRUE(back.GpsFixes.empty());
    EXPECT_TRUE(back.Calibrations.empty());
    EXPECT_FALSE(back.MaxLongitude.has_value());
    EXPECT_EQ(back.FileLastModifiedTime, file.FileLastModifiedTime);
    // The type name comes back from the fixed tables, not from the stored file object.
    EXPECT_EQ(back.DataTypeName, L"Sounder");
    EXPECT_EQ(back.Hash, file.Hash);
    EXPECT_TRUE(back.IsLocationAvailable);
}

// Storing a file with no id whose name and folder match a stored row replaces that row under a new
// id: the file count stays one, and the old row's calibration link goes with it, leaving only the
// new row's single link.
TEST_F(DataFileStore, SameNameAndFolderReplacesTheRowUnderANewId)
{
    VDBDataFile file = MakeDataFile(Location, L"a.raw");
    file.Calibrations = {VCalValue(1, true, 38, 1, -1)};
    const std::int64_t first = Db->AddOrUpdateDataFile(file);
    file.FileSize = 2000;
    const std::int64_t second = Db->AddOrUpdateDataFile(file);
    EXPECT_NE(first, second);
    EXPECT_EQ(Db->CountDataFiles(), 1);
    EXPECT_EQ(Scalar(L"SELECT FileSize FROM DATAFILES WHERE DataFileID = " + std::to_wstring(second)), 2000);
    EXPECT_EQ(
        Scalar(L"SELECT COUNT(*) FROM DATAFILECALIBRATIONS WHERE DataFileID = " + std::to_wstring(second)),
        1);
    EXPECT_EQ(RowCount(L"DATAFILECALIBRATIONS"), 1);

    // With its id the row is replaced in place.
    file.DataFileID = second;
    file.FileName = L"renamed.raw";
    // With DataFileID set, the row keeps its id even though its name changes, and its link is
    // replaced rather than added, so the total stays one.
    EXPECT_EQ(Db->AddOrUpdateDataFile(file), second);
    EXPECT_EQ(Db->CountDataFiles(), 1);
    EXPECT_EQ(RowCount(L"DATAFILECALIBRATIONS"), 1);
}

// Only the first of the three wideband entries gets a CALVALUES row and a link, the others being
// the start and end frequency entries the test name says are skipped; all three still come back
// from the file's own blob, each with group 7.
TEST_F(DataFileStore, CalibrationLinksSkipStartAndEndFrequencyAndReuseValues)
{
    VDBDataFile wideband = MakeDataFile(Location, L"wide.raw");
    wideband.Calibrations = {VCalValue(1, true, 38, 1, 7), VCalValue(4, true, 34, 1, 7),
                             VCalValue(5, true, 45, 1, 7)};
    const std::int64_t wideId = Db->AddOrUpdateDataFile(wideband);
    EXPECT_EQ(RowCount(L"CALVALUES"), 1);
    EXPECT_EQ(RowCount(L"DATAFILECALIBRATIONS"), 1);

    // The same frequency of another kind is another value; one without a number reuses any
    // value-less row of its setting, whatever its frequency type.
    VDBDataFile second = MakeDataFile(Location, L"second.raw");
    second.Calibrations = {VCalValue(1, true, 38, 1, -1), VCalValue(1, true, 38, 2, -1),
                           VCalValue(2, false, 0, 0, -1)};
    Db->AddOrUpdateDataFile(second);
    VDBDataFile third = MakeDataFile(Location, L"third.raw");
    third.Calibrations = {VCalValue(2, false, 0, 2, -1), VCalValue(2, false, 0, 2, -1)};
    Db->AddOrUpdateDataFile(third);
    // Traced: second reuses wideband's value, adds the same frequency of kind 2 and a value-less
    // row for setting 2; third's two value-less entries of frequency type 2 reuse that type 0 row.
    // That gives three values, one of them null with type 0, and links counted per entry,
    // duplicates included: 1 + 3 + 2 = 6.
    EXPECT_EQ(RowCount(L"CALVALUES"), 3);
    EXPECT_EQ(Scalar(L"SELECT COUNT(*) FROM CALVALUES WHERE Value IS NULL AND FreqDataType = 0"), 1);
    EXPECT_EQ(RowCount(L"DATAFILECALIBRATIONS"), 1 + 3 + 2);

    VDataFileQuery query;
    // Only wide.raw contains the keyword, so exactly one row comes back.
    query.Filters.push_back(DataFileFilters::Keywords{{L"wide"}});
    const VDataFileQueryResult result = Db->QueryDataFiles(query);
    ASSERT_EQ(result.Rows.size(), 1u);
    EXPECT_EQ(result.Rows[0].DataFileID, wideId);
    ASSERT_EQ(result.Rows[0].Calibrations.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        // The read-back calibrations equal the stored ones in their stored order.
        EXPECT_EQ(result.Rows[0].Calibrations[i], wideband.Calibrations[i]);
        EXPECT_EQ(result.Rows[0].Calibrations[i].CalGroupID, 7);
    }
}

// The fixture's connection stays open while a second connection runs a truncating checkpoint; zero
// log frames left shows the write-ahead log was emptied, which a read snapshot still held by the
// first connection would prevent.
TEST_F(DataFileStore, StoringLeavesNoReadOpenOnTheConnection)
{
    // A statement left on a row would pin its snapshot, and the log could never be emptied.
    for (int i = 0; i < 3; ++i)
    {
        VDBDataFile file = MakeDataFile(Location, L"f" + std::to_wstring(i) + L".raw");
        file.Calibrations = {VCalValue(1, true, 38, 1, -1), VCalValue(2, false, 0, 0, -1)};
        Db->AddOrUpdateDataFile(file);
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(NarrowDbPath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "SELECT COUNT(*) FROM DATAFILES", nullptr, nullptr, nullptr), SQLITE_OK);
    int logFrames = -1;
    int checkpointed = -1;
    EXPECT_EQ(
        sqlite3_wal_checkpoint_v2(other, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &checkpointed),
        SQLITE_OK);
    EXPECT_EQ(logFrames, 0);
    sqlite3_close(other);
    EXPECT_EQ(Db->CountDataFiles(), 3);
}

TEST_F(DataFileStore, UnknownLocationOrTypeFailsAndStoresNothing)
{
    // A location id 100 above the stored one is expected to be absent; nothing of the failed store
    // may remain, not even the new calibration value.
    VDBDataFile file = MakeDataFile(Location + 100, L"orphan.raw");
    file.Calibrations = {VCalValue(1, true, 38, 1, -1)};
    EXPECT_THROW(Db->AddOrUpdateDataFile(file), DbError);
    file.LocationID = Location;
    // A known location with an unknown type id fails the same way.
    file.DataTypeID = 0x7F000000;
    EXPECT_THROW(Db->AddOrUpdateDataFile(file), DbError);
    EXPECT_EQ(Db->CountDataFiles(), 0);
    EXPECT_EQ(RowCount(L"CALVALUES"), 0);
    EXPECT_EQ(RowCount(L"DATAFILECALIBRATIONS"), 0);
}

// The batch returns one id per input in input order; the fourth input carries an earlier row's id,
// so that row is updated in place and keeps it. The three new files share one value, and their
// entry with setting 4 gets no link, as in the wideband test, so there are three links.
TEST_F(DataFileStore, BatchStoresEveryFileInOneCommitOrNoneOfThem)
{
    const std::int64_t before = Db->AddOrUpdateDataFile(MakeDataFile(Location, L"before.raw"));
    std::vector<VDBDataFile> batch;
    for (int i = 0; i < 3; ++i)
    {
        batch.push_back(MakeDataFile(Location, L"b" + std::to_wstring(i) + L".raw"));
        batch.back().Calibrations = {VCalValue(1, true, 38, 1, -1), VCalValue(4, true, 34, 1, -1)};
    }
    // The earlier file stored again under its id, inside the batch.
    batch.push_back(MakeDataFile(Location, L"before.raw"));
    batch.back().DataFileID = before;
    batch.back().PingCount = 7;

    const std::vector<std::int64_t> ids = Db->AddOrUpdateDataFiles(batch);
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids[3], before);
    EXPECT_EQ(Db->CountDataFiles(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Db->FindDataFile(batch[i].FileName, L"/data/survey/")->first, ids[i]);
    EXPECT_EQ(Scalar(L"SELECT PingCount FROM DATAFILES WHERE DataFileID = " + std::to_wstring(before)), 7);
    EXPECT_EQ(RowCount(L"CALVALUES"), 1);
    EXPECT_EQ(RowCount(L"DATAFILECALIBRATIONS"), 3);

    // A file that cannot be stored, between two that could: the whole batch is rolled back, and
    // what was committed before stays.
    std::vector<VDBDataFile> failing = {MakeDataFile(Location, L"c0.raw"), MakeDataFile(Location, L"c1.raw"),
                                        MakeDataFile(Location, L"c2.raw")};
    // c0's calibration would add a second CALVALUES row; the count staying 1 shows that row was
    // rolled back with the batch.
    failing[0].Calibrations = {VCalValue(2, true, 1.024, 0, -1)};
    failing[1].DataTypeID = 0x7F000000;
    // c1's unknown type throws after c0 was written, so the whole batch transaction is undone.
    EXPECT_THROW(Db->AddOrUpdateDataFiles(failing), DbError);
    EXPECT_EQ(Db->CountDataFiles(), 4);
    EXPECT_FALSE(Db->FindDataFile(L"c0.raw", L"/data/survey/").has_value());
    EXPECT_EQ(RowCount(L"CALVALUES"), 1);
    EXPECT_EQ(RowCount(L"DATAFILECALIBRATIONS"), 3);

    // The connection is usable again at once, and an empty batch stores nothing.
    EXPECT_TRUE(Db->AddOrUpdateDataFiles({}).empty());
    // Without c1, both c0 and c2 store: 4 + 2 = 6 files.
    failing.erase(failing.begin() + 1);
    EXPECT_EQ(Db->AddOrUpdateDataFiles(failing).size(), 2u);
    EXPECT_EQ(Db->CountDataFiles(), 6);
}

// Stores three files in one batch, then the same files one at a time in a second database, and
// compares both link tables as text, so the batch must create and reuse values in the same order
// and with the same ids.
TEST_F(DataFileStore, BatchLinksTheValuesThatEachFileStoredAloneWouldFind)
{
    // Values that repeat within a file and across the batch, value-less ones of two frequency
    // types, zero of both signs (one value to the engine) and NaN (stored as no value, equal to
    // nothing, so a row of its own each time).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<VDBDataFile> files = {MakeDataFile(Location, L"a.raw"), MakeDataFile(Location, L"b.raw"),
                                      MakeDataFile(Location, L"c.raw")};
    files[0].Calibrations = {VCalValue(1, true, 38, 2, -1), VCalValue(2, false, 0, 0, -1),
                             VCalValue(3, true, 0.0, 0, -1)};
    files[1].Calibrations = {VCalValue(1, true, 38, 2, -1), VCalValue(1, true, 38, 1, -1),
                             VCalValue(2, false, 0, 2, -1), VCalValue(3, true, -0.0, 0, -1),
                             VCalValue(1, true, 38, 2, -1)};
    files[2].Calibrations = {VCalValue(1, true, nan, 2, -1), VCalValue(1, true, nan, 2, -1),
                             VCalValue(1, true, 38, 1, -1)};

    // Dumps both tables one row per line; quote(Value) keeps NULL apart from text, and ordering by
    // CalValueID and rowid fixes the row order.
    const auto contents = [](VSqliteConnection& connection)
    {
        std::wstring text;
        for (const wchar_t* sql :
             {L"SELECT CalValueID, CalID, quote(Value), FreqDataType FROM CALVALUES ORDER BY CalValueID",
              L"SELECT FileName, CalValueID FROM DATAFILECALIBRATIONS JOIN DATAFILES USING (DataFileID) "
              L"ORDER BY FileName, DATAFILECALIBRATIONS.rowid"})
        {
            VSqliteStatement statement = connection.Prepare(sql);
            for (const VSqliteRow& row : statement.Rows())
            {
                for (int column = 0; column < statement.ColumnCount(); ++column)
                    text += row.GetString(column) + L" ";
                text += L"\n";
            }
        }
        return text;
    };

    Db->AddOrUpdateDataFiles(files);
    VSqliteConnection batch(DbPath(), L"");
    batch.Open();
    // Traced: a.raw creates three values; b.raw adds 38 of frequency type 1 and reuses the rest,
    // -0.0 included; c.raw adds one row for each NaN and reuses 38 of type 1: 3 + 1 + 2 = 6
    // values, 3 + 5 + 3 = 11 links.
    EXPECT_EQ(batch.QueryScalar(L"SELECT COUNT(*) FROM CALVALUES"), 6);
    EXPECT_EQ(batch.QueryScalar(L"SELECT COUNT(*) FROM CALVALUES WHERE CalID = 1 AND Value IS NULL"), 2);
    EXPECT_EQ(batch.QueryScalar(L"SELECT COUNT(*) FROM DATAFILECALIBRATIONS"), 11);

    const std::wstring alonePath = Folder.WidePathOf("alone.db");
    {
        VSqliteOstroluxDb alone(alonePath, L"");
        alone.Open();
        FillFixedTables(alone);
        // The same two locations in the same order as in SetUp, so the stored files get the same
        // folder.
        AddLocation(alone, L"/data/survey");
        AddLocation(alone, L"/data/other");
        for (const VDBDataFile& file : files)
            alone.AddOrUpdateDataFile(file);
    }
    VSqliteConnection oneByOne(alonePath, L"");
    oneByOne.Open();
    EXPECT_EQ(contents(batch), contents(oneByOne));

    // The next batch finds the values stored by the last one.
    Db->AddOrUpdateDataFiles({MakeDataFile(Location, L"d.raw")});
    files[0].FileName = L"e.raw";
    Db->AddOrUpdateDataFiles({files[0]});
    EXPECT_EQ(batch.QueryScalar(L"SELECT COUNT(*) FROM CALVALUES"), 6);
}

TEST_F(DataFileStore, NewRowLosesTheLinksLeftUnderItsId)
{
    // Links under IDs that no row holds, as a writer without foreign keys can leave them: at the
    // next ID and far above it. Each new file keeps its own links only, alone or in a batch.
    VDBDataFile first = MakeDataFile(Location, L"first.raw");
    first.Calibrations = {VCalValue(1, true, 38, 2, -1)};
    const std::int64_t firstId = Db->AddOrUpdateDataFile(first);
    // Orphan links are written through a raw connection, bypassing the class; firstId + 1 and
    // firstId + 3 are ids new files will take.
    for (const std::int64_t orphan : {firstId + 1, firstId + 3, firstId + 100})
        RawExecute(NarrowDbPath(), "INSERT INTO DATAFILECALIBRATIONS (DataFileID, CalValueID) VALUES (" +
                                       std::to_string(orphan) + ", 1)");
    const auto links = [&](std::int64_t id) {
        return Scalar(L"SELECT COUNT(*) FROM DATAFILECALIBRATIONS WHERE DataFileID = " + std::to_wstring(id));
    };

    VDBDataFile alone = MakeDataFile(Location, L"alone.raw");
    alone.Calibrations = {VCalValue(1, true, 38, 2, -1), VCalValue(2, true, 1.024, 0, -1)};
    const std::int64_t aloneId = Db->AddOrUpdateDataFile(alone);
    // The new id follows the last one, so alone takes the first orphan's id and ends with its own
    // two links only.
    EXPECT_EQ(aloneId, firstId + 1);
    EXPECT_EQ(links(aloneId), 2);

    std::vector<VDBDataFile> batch;
    for (int i = 0; i < 3; ++i)
    {
        batch.push_back(MakeDataFile(Location, L"b" + std::to_wstring(i) + L".raw"));
        batch.back().Calibrations = {VCalValue(1, true, 38, 2, -1)};
    }
    batch[1].Calibrations.clear();
    const std::vector<std::int64_t> ids = Db->AddOrUpdateDataFiles(batch);
    // b1 takes firstId + 3 and has no calibrations, so zero links there shows the orphan was
    // removed rather than kept.
    ASSERT_EQ(ids, (std::vector<std::int64_t>{firstId + 2, firstId + 3, firstId + 4}));
    EXPECT_EQ(links(ids[0]), 1);
    EXPECT_EQ(links(ids[1]), 0);
    EXPECT_EQ(links(ids[2]), 1);
    // Links under an id no new row took are left as they were.
    EXPECT_EQ(links(firstId + 100), 1);
}

TEST_F(DataFileStore, FindUnchangedComparesToTheSecondAndExactly)
{
    VDBDataFile file = MakeDataFile(Location, L"Big.raw");
    file.FileLastModifiedTime = VDateTime(2021, 3, 4, 10, 20, 30, 1230);
    // 3 << 30 is 3221225472, beyond the 32-bit range, so the size must be compared as a 64-bit
    // value.
    file.FileSize = 3LL << 30;
    const std::int64_t id = Db->AddOrUpdateDataFile(file);
    // A time that no writer of this program makes, and that datetime() cannot read: never unchanged.
    VDBDataFile odd = MakeDataFile(Location, L"Odd.raw");
    odd.FileSize = file.FileSize;
    const std::int64_t oddId = Db->AddOrUpdateDataFile(odd);
    RawExecute(NarrowDbPath(),
               "UPDATE DATAFILES SET FileLastModifiedTime = 'not a time' WHERE FileName = 'Odd.raw'");
    struct Case
    {
        const wchar_t* Name;
        const wchar_t* Folder;
        VDateTime Modified;
        std::int64_t Size;
        bool Found;
        bool Stored; // the same name and folder, changed
    };
    // Another fraction within the same second counts as unchanged; the next second or one more
    // byte is a changed row; a name or folder differing only in letter case finds nothing; the odd
    // row is found by name but never unchanged.
    const Case cases[] = {
        {L"Big.raw", L"/data/survey/", VDateTime(2021, 3, 4, 10, 20, 30, 9870), 3LL << 30, true, false},
        {L"Big.raw", L"/data/survey/", VDateTime(2021, 3, 4, 10, 20, 31, 0), 3LL << 30, false, true},
        {L"Big.raw", L"/data/survey/", file.FileLastModifiedTime, (3LL << 30) + 1, false, true},
        {L"big.raw", L"/data/survey/", file.FileLastModifiedTime, 3LL << 30, false, false},
        {L"Big.raw", L"/data/Survey/", file.FileLastModifiedTime, 3LL << 30, false, false},
        {L"Odd.raw", L"/data/survey/", odd.FileLastModifiedTime, 3LL << 30, false, true},
    };
    std::vector<VFileIdentity> files;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.Modified.ToString()) +
                     testing::PrintToString(std::wstring(c.Name)));
        const std::optional<std::int64_t> found =
            Db->FindUnchangedDataFile(c.Name, c.Folder, c.Modified, c.Size);
        EXPECT_EQ(found, c.Found ? std::optional<std::int64_t>(id) : std::nullopt);
        if (c.Stored)
        {
            // FindDataFile ignores time and size, so every changed case still finds its stored
            // row.
            EXPECT_EQ(Db->FindDataFile(c.Name, c.Folder)->first, c.Name == odd.FileName ? oddId : id);
        }
        files.push_back(VFileIdentity{c.Name, c.Folder, c.Modified, c.Size});
    }
    // All at once, with the stored row of each file that is not unchanged.
    const std::vector<VFileLookup> lookups = Db->LookUpDataFiles(files);
    ASSERT_EQ(lookups.size(), std::size(cases));
    for (size_t i = 0; i < lookups.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(lookups[i].UnchangedId, cases[i].Found ? std::optional<std::int64_t>(id) : std::nullopt);
        const bool isOdd = cases[i].Name == odd.FileName;
        EXPECT_EQ(lookups[i].Stored,
                  cases[i].Stored ? std::optional(std::pair(isOdd ? oddId : id, isOdd ? odd.Hash : file.Hash))
                                  : std::nullopt);
    }
    // An empty list gives an empty answer.
    EXPECT_TRUE(Db->LookUpDataFiles({}).empty());
}

// The stored hash is "hash-" followed by the name, as the later check Hash = 'hash-' || FileName
// also shows; the folder must match exactly.
TEST_F(DataFileStore, FindDataFileLooksUpNameAndFolder)
{
    const std::int64_t id = Db->AddOrUpdateDataFile(MakeDataFile(Location, L"a.raw"));
    const auto found = Db->FindDataFile(L"a.raw", L"/data/survey/");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->first, id);
    EXPECT_EQ(found->second, L"hash-a.raw");
    EXPECT_FALSE(Db->FindDataFile(L"a.raw", L"/data/other/").has_value());
    EXPECT_FALSE(Db->FindDataFile(L"b.raw", L"/data/survey/").has_value());
}

TEST_F(DataFileStore, MarkSeenThenRemoveTheUnseen)
{
    std::vector<std::int64_t> ids;
    // 52 files, so one call with 50 ids leaves two unseen.
    for (int i = 0; i < 52; ++i)
        ids.push_back(Db->AddOrUpdateDataFile(MakeDataFile(Location, L"f" + std::to_wstring(i) + L".raw")));
    VDBDataFile elsewhere = MakeDataFile(Other, L"x.raw", L"/data/other/");
    elsewhere.Calibrations = {VCalValue(3, true, 1000, 0, -1)};
    const std::int64_t otherId = Db->AddOrUpdateDataFile(elsewhere);

    // An empty list stamps nothing.
    Db->MarkDataFilesSeen({}, Location, L"scan-1");
    EXPECT_EQ(Scalar(L"SELECT COUNT(*) FROM DATAFILES WHERE LastScanId = 'scan-1'"), 0);
    // 50 ids: 52 parameters.
    Db->MarkDataFilesSeen(std::vector<std::int64_t>(ids.begin(), ids.begin() + 50), Location, L"scan-1");
    EXPECT_EQ(Scalar(L"SELECT COUNT(*) FROM DATAFILES WHERE LastScanId = 'scan-1'"), 50);

    const VDateTime before = VDateTime::NowUtc();
    // Expected true here, with f50 and f51 unseen in Location: 52 + 1 - 2 = 51 files remain, their
    // links go too, and only x.raw's link is left.
    EXPECT_TRUE(Db->RemoveDataFilesNotSeen(Location, L"scan-1"));
    const VDateTime after = VDateTime::NowUtc();
    EXPECT_EQ(Db->CountDataFiles(), 51);
    EXPECT_FALSE(Db->FindDataFile(L"f51.raw", L"/data/survey/").has_value());
    EXPECT_EQ(Db->FindDataFile(L"x.raw", L"/data/other/")->first, otherId);
    EXPECT_EQ(Scalar(L"SELECT COUNT(*) FROM DATAFILECALIBRATIONS"), 1);

    // Only the scanned location gets LastScannedOn, between before and after; the lower bound
    // allows slack because the stored value is cut to milliseconds.
    for (const VDBLocation& location : Db->GetLocations())
    {
        if (location.LocationID == Location)
        {
            ASSERT_TRUE(location.LastScannedOn.has_value());
            // Stored to the millisecond.
            EXPECT_GE(location.LastScannedOn->Ticks(), before.Ticks() - 10);
            EXPECT_LE(*location.LastScannedOn, after);
        }
        else
            EXPECT_FALSE(location.LastScannedOn.has_value());
    }
}

TEST_F(DataFileStore, MarkSeenStampsTheListedFilesWhateverTheBatchSizes)
{
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 60; ++i)
        ids.push_back(Db->AddOrUpdateDataFile(MakeDataFile(Location, L"f" + std::to_wstring(i) + L".raw")));
    const auto slice = [&](std::size_t from, std::size_t to)
    { return std::vector<std::int64_t>(ids.begin() + from, ids.begin() + to); };
    // Batches of changing sizes, a later one over earlier ones, the last to another location.
    Db->MarkDataFilesSeen(slice(0, 50), Location, L"scan-a");
    Db->MarkDataFilesSeen(slice(50, 52), Location, L"scan-b");
    Db->MarkDataFilesSeen(slice(10, 60), Location, L"scan-c");
    Db->MarkDataFilesSeen(slice(0, 1), Other, L"scan-d");
    Db->MarkDataFilesSeen(slice(5, 7), Location, L"scan-e");

    const auto count = [&](const std::wstring& condition)
    { return Scalar(L"SELECT COUNT(*) FROM DATAFILES WHERE " + condition); };
    const std::wstring first = std::to_wstring(ids.front());
    EXPECT_EQ(count(L"LastScanId = 'scan-a'"), 7); // 1-4 and 7-9
    EXPECT_EQ(count(L"LastScanId = 'scan-b'"), 0);
    EXPECT_EQ(count(L"LastScanId = 'scan-c'"), 50);
    EXPECT_EQ(count(L"LastScanId = 'scan-d' AND DataFileID = " + first), 1);
    EXPECT_EQ(count(L"LastScanId = 'scan-e'"), 2);
    // scan-d moved row 0 to Other, the only row there.
    EXPECT_EQ(count(L"LocationID = " + std::to_wstring(Other)), 1);
    EXPECT_EQ(count(L"LocationID = " + std::to_wstring(Other) + L" AND DataFileID = " + first), 1);
    // The stamp changes nothing else of a row.
    EXPECT_EQ(count(L"Hash = 'hash-' || FileName"), 60);
}

// The statistics follow every change of the indexed rows: new rows, removed rows, and a stamp that
// moves a row to another location; a rescan's stamps alone leave them as they were.
TEST_F(DataFileStore, StatisticsFollowChangesOfTheIndexedRows)
{
    // An index's stat in sqlite_stat1 gives the row count, then the average rows per distinct
    // location id, rounded up.
    const auto locationStatistics = [&](const std::wstring& stat)
    {
        return Scalar(
            L"SELECT COUNT(*) FROM sqlite_stat1 WHERE idx = 'DATAFILES_LOCATIONID_INDEX' AND stat = '" +
            stat + L"'");
    };
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(Db->AddOrUpdateDataFile(MakeDataFile(Location, L"f" + std::to_wstring(i) + L".raw")));
    Db->UpdateStatistics();
    EXPECT_EQ(locationStatistics(L"3 3"), 1);

    Db->MarkDataFilesSeen(ids, Location, L"scan-1");
    Db->RemoveDataFilesNotSeen(Location, L"scan-1");
    // All rows were seen and none removed, so the statistics read "3 3" again.
    Db->UpdateStatistics();
    EXPECT_EQ(locationStatistics(L"3 3"), 1);

    for (int i = 3; i < 5; ++i)
        ids.push_back(Db->AddOrUpdateDataFile(MakeDataFile(Location, L"f" + std::to_wstring(i) + L".raw")));
    Db->MarkDataFilesSeen(ids, Location, L"scan-2");
    Db->UpdateStatistics();
    // Two new rows in the same location give "5 5".
    EXPECT_EQ(locationStatistics(L"5 5"), 1);

    // Four rows in one location and one in the other: three rows a location on average.
    Db->MarkDataFilesSeen({ids[0]}, Other, L"scan-3");
    Db->UpdateStatistics();
    EXPECT_EQ(locationStatistics(L"5 3"), 1);

    Db->MarkDataFilesSeen({ids[1], ids[2]}, Location, L"scan-4");
    Db->RemoveDataFilesNotSeen(Location, L"scan-4");
    Db->UpdateStatistics();
    // ids[3] and ids[4] were unseen and removed: Location keeps two rows, Other one, so 3 rows at
    // 1.5 a location, rounded up to 2.
    EXPECT_EQ(locationStatistics(L"3 2"), 1);
}

TEST_F(DataFileStore, MarkSeenMovesFilesToTheScannedLocation)
{
    const std::int64_t id = Db->AddOrUpdateDataFile(MakeDataFile(Location, L"moved.raw"));
    Db->MarkDataFilesSeen({id}, Other, L"scan-2");
    EXPECT_EQ(Scalar(L"SELECT LocationID FROM DATAFILES"), Other);
    // The row now belongs to Other, so removing Location's unseen rows leaves it.
    Db->RemoveDataFilesNotSeen(Location, L"scan-3");
    EXPECT_EQ(Db->CountDataFiles(), 1);
}

} // namespace
} // namespace Ostrolux::Test

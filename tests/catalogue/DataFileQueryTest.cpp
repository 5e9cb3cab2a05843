/*
 * Tests the SQL that BuildDataFileQuery and BuildDataFileCount write, and the files that
 * QueryDataFiles returns from small catalogues. The first tests compare the statement text and its
 * bound parameters with fixed strings. DataFileQueryTest then runs each filter kind on four files
 * and checks which names come back, and in what order. DataFileQueryReference rebuilds a plain
 * query with VSqlWhereBuilder (VReferenceConditions and RunReferenceQuery), runs it on the same
 * database file, and compares counts, IDs and row contents page by page. Each fixture must call
 * OpenWithTwoLocations before adding files, because files need Survey and Archive.
 */
#include "catalogue/SqliteOstroluxDb.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Strings.h"
#include "tests/catalogue/CatalogueFixture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux::Test
{
namespace
{

using namespace DataFileFilters;

// Used only by RunReferenceQuery. It selects every column the row reader needs through both joins,
// so ReadRow<VDBDataFile> can read whole rows without a second lookup by ID.
const std::wstring ReferenceSelectText =
    L"SELECT DISTINCT VIRTUAL_DATAFILES.DataFileID AS DataFileID,\n"
    L"       VIRTUAL_DATAFILES.LocationID as LocationID,\n"
    L"       VIRTUAL_DATAFILES.FileName AS FileName,\n"
    L"       VIRTUAL_DATAFILES.FileLocation AS FileLocation,\n"
    L"       VIRTUAL_DATAFILES.FileSize AS FileSize,\n"
    L"       VIRTUAL_DATAFILES.FileLastModifiedTime AS FileLastModifiedTime,\n"
    L"       VIRTUAL_DATAFILES.RemoteFile AS RemoteFile,\n"
    L"       VIRTUAL_DATAFILES.Hash AS Hash,\n"
    L"       VIRTUAL_DATAFILES.LastScanId AS LastScanId,\n"
    L"       DATATYPES.DataTypeID AS DataType_ID,\n"
    L"       DATATYPES.DataTypeName AS DataType_Name,\n"
    L"       VIRTUAL_DATAFILES.StartTime AS StartTime,\n"
    L"       VIRTUAL_DATAFILES.StopTime AS StopTime,\n"
    L"       VIRTUAL_DATAFILES.MinLatitude AS MinLatitude,\n"
    L"       VIRTUAL_DATAFILES.MaxLatitude AS MaxLatitude,\n"
    L"       VIRTUAL_DATAFILES.MinLongitude AS MinLongitude,\n"
    L"       VIRTUAL_DATAFILES.MaxLongitude AS MaxLongitude,\n"
    L"       VIRTUAL_DATAFILES.GpsFixes AS GpsFixes,\n"
    L"       LOCATIONS.IsAvailable AS IsLocationAvilable,\n"
    L"       VIRTUAL_DATAFILES.Calibrations AS Calibrations,\n"
    L"       VIRTUAL_DATAFILES.PingCount AS PingCount \n";
// The query selects the IDs; the rows are then read by ID.
const std::wstring SelectText = L"SELECT VIRTUAL_DATAFILES.DataFileID AS DataFileID \n";
// The unary + stops SQLite from using an index to satisfy this term, so the last tie key is
// checked rather than searched. Every ordered query ends with this key, which makes the order
// total.
const std::wstring ById = L"+VIRTUAL_DATAFILES.DataFileID ASC";
// These keys order the rows that tie on the chosen sort key. The expected texts and
// RunReferenceQuery both append them, so a page holds the same rows in either query.
const std::wstring Ties = L"LOCATIONS.IsAvailable ASC, VIRTUAL_DATAFILES.LocationID ASC, " + ById;
// Both joins are inner joins, so a file whose location or data type has no row is dropped. The
// expected texts and the reference query share this FROM clause.
const std::wstring FromText =
    L"FROM DataFiles AS VIRTUAL_DATAFILES \n"
    L"INNER JOIN DATATYPES ON DATATYPES.DataTypeID = VIRTUAL_DATAFILES.DataTypeID \n"
    L"INNER JOIN LOCATIONS ON LOCATIONS.LocationID = VIRTUAL_DATAFILES.LocationID";

// Wraps text as a narrow std::string parameter. Expected parameter vectors then compare equal to
// the UTF-8 text the builder binds, for example "%abc%".
VSqlParameter Text(const char* text)
{
    return std::string(text);
}

// Wraps an integer so that literals such as 1000 become the 64-bit parameter type the builder
// binds, not some other alternative of VSqlParameter.
VSqlParameter Int(std::int64_t value)
{
    return value;
}

VCalValueSelection Selection(std::int32_t calId, std::int64_t calValueId, bool selected)
{
    VCalValueSelection s;
    s.CalID = calId;
    s.CalValueID = calValueId;
    s.Selected = selected;
    return s;
}

// TypeCount 3 means a DataTypes filter listing three or more IDs restricts nothing. EveryFileJoins
// decides whether the joins may be left out of the FROM clause.
VDataFileQueryFacts Facts(bool everyFileJoins)
{
    VDataFileQueryFacts facts;
    facts.TypeCount = 3;
    facts.EveryFileJoins = everyFileJoins;
    return facts;
}

// With no filters and no sort column set, the query orders by DataFileID alone, as sort column -1
// does in SortColumns. The limit is bound as a parameter, not written into the text.
TEST(DataFileQueryText, DefaultQueryAndItsCount)
{
    VDataFileQuery query;
    query.Limit = 1000;
    // When every file names a stored location and data type, the joins keep every file and are
    // left out.
    const VDataFileQueryFacts joins = Facts(true);
    EXPECT_EQ(
        BuildDataFileQuery(query, joins).BuildSql(true),
        SelectText +
            L"FROM DataFiles AS VIRTUAL_DATAFILES \nORDER BY VIRTUAL_DATAFILES.DataFileID ASC \nLIMIT ?;");
    // The limit is the only parameter, since no filter adds one.
    EXPECT_EQ(BuildDataFileQuery(query, joins).GetParameters(), std::vector<VSqlParameter>{Int(1000)});
    // The count carries neither ORDER BY nor LIMIT, so TotalCount does not depend on the page.
    EXPECT_EQ(BuildDataFileCount(query, joins).BuildSql(true),
              L"SELECT COUNT(*) \nFROM DataFiles AS VIRTUAL_DATAFILES;");

    // When some files may lack a location or data type, the inner joins stay in both statements,
    // so the count and the rows drop the same files.
    const VDataFileQueryFacts orphans = Facts(false);
    EXPECT_EQ(BuildDataFileQuery(query, orphans).BuildSql(true),
              SelectText + FromText + L" \nORDER BY VIRTUAL_DATAFILES.DataFileID ASC \nLIMIT ?;");
    EXPECT_EQ(BuildDataFileCount(query, orphans).BuildSql(true), L"SELECT COUNT(*) \n" + FromText + L";");
}

// Each filter adds its condition in the order the list gives, and filters that restrict nothing
// add no condition. Of the columns, only LOCATIONS.IsAvailable is compared without the unary +.
TEST(DataFileQueryText, EveryFilterKindInOrder)
{
    VDataFileQuery query;
    query.SortColumn = 0;
    query.SortDescending = true;
    query.Limit = 50;
    query.Filters = {
        LatitudeRange{10.0, std::nullopt},
        LongitudeRange{140.0, 150.0},
        TimeRange{VDateTime(2021, 3, 2, 8, 30, 0, 9000), VDateTime()},
        DataTypes{{0x02000000, 0x80000000}},
        Keywords{{L"abc", L"x_1"}},
        LocationAvailability{true},
        // Setting 2 is wholly selected (no condition); of setting 1, values 3 and 7 are kept.
        CalibrationSelection{{Selection(1, 3, true), Selection(2, 10, true), Selection(1, 8, false),
                              Selection(2, 11, true), Selection(1, 7, true)}},
        PingCountRange{std::nullopt, 500u},
        // Filters that restrict nothing add nothing.
        LatitudeRange{},
        TimeRange{},
        DataTypes{},
        DataTypes{{1, 2, 3}},
        Keywords{},
        CalibrationSelection{{Selection(4, 1, false), Selection(4, 2, false)}},
        PingCountRange{},
    };
    // The files of the calibration filter as the query found them.
    VDataFileQueryFacts facts = Facts(false);
    // CalibratedFiles stands for the file IDs already found for the calibration condition. The
    // builder binds them as one blob that SortedIdsContain searches, in place of a subquery.
    facts.CalibratedFiles = std::vector<std::int64_t>{4, 9};
    // The blob views the vector's own bytes: two IDs of 8 bytes each, 16 bytes. It must be made
    // after the vector is assigned, or it would point at old storage.
    const VBlobView calibrated{reinterpret_cast<const std::uint8_t*>(facts.CalibratedFiles->data()),
                               2 * sizeof(std::int64_t)};
    const VSqlQueryBuilder builder = BuildDataFileQuery(query, facts);
    // Kinds combined: the columns are tested, not sought (the unary +), on the filter index.
    EXPECT_EQ(builder.BuildSql(true),
              SelectText + FromText +
                  L" \nWHERE +VIRTUAL_DATAFILES.MaxLatitude >= ?"
                  L"\n  AND ( ? <= +VIRTUAL_DATAFILES.MaxLongitude AND +VIRTUAL_DATAFILES.MinLongitude <= ?)"
                  L"\n  AND +VIRTUAL_DATAFILES.StopTime >= datetime(?)"
                  L"\n  AND +VIRTUAL_DATAFILES.DataTypeId IN (?, ?)"
                  L"\n  AND (ContainsAsciiNoCase(?, VIRTUAL_DATAFILES.FileName, "
                  L"VIRTUAL_DATAFILES.FileLocation) AND "
                  L"(VIRTUAL_DATAFILES.FileName LIKE ? OR VIRTUAL_DATAFILES.FileLocation LIKE ?) OR "
                  L"ContainsAsciiNoCase(?, VIRTUAL_DATAFILES.FileName, VIRTUAL_DATAFILES.FileLocation) AND "
                  L"(VIRTUAL_DATAFILES.FileName LIKE ? OR VIRTUAL_DATAFILES.FileLocation LIKE ?))"
                  L"\n  AND LOCATIONS.IsAvailable = ?"
                  L"\n  AND SortedIdsContain(?, VIRTUAL_DATAFILES.DataFileID)"
                  L"\n  AND +VIRTUAL_DATAFILES.PingCount <= ? \n"
                  L"ORDER BY VIRTUAL_DATAFILES.FileName COLLATE NOCASE DESC, " +
                  Ties + L" \nLIMIT ?;");
    EXPECT_EQ(
        builder.GetParameters(),
        (std::vector<VSqlParameter>{10.0, 140.0, 150.0, Text("2021-03-02 08:30:00.900"), Int(0x02000000),
                                    Int(0x80000000), Text("abc"), Text("%abc%"), Text("%abc%"), Text("x"),
                                    Text("%x_1%"), Text("%x_1%"), Int(1), calibrated, Int(500), Int(50)}));
}

// Walks every sort column from -2 to 12, in both directions. Columns outside 0 to 10 other than -1
// fall back to the tie keys alone.
TEST(DataFileQueryText, SortColumns)
{
    // Indexed by sort column: entry 0 is column 0. FileSize too is compared with COLLATE NOCASE,
    // matching the reference query.
    const wchar_t* const keys[] = {
        L"VIRTUAL_DATAFILES.FileName COLLATE NOCASE ",
        L"VIRTUAL_DATAFILES.FileLocation COLLATE NOCASE ",
        L"VIRTUAL_DATAFILES.FileSize COLLATE NOCASE ",
        L"DATATYPES.DataTypeName COLLATE NOCASE ",
        L"VIRTUAL_DATAFILES.StartTime ",
        L"VIRTUAL_DATAFILES.StopTime ",
        L"VIRTUAL_DATAFILES.MinLatitude ",
        L"VIRTUAL_DATAFILES.MaxLatitude ",
        L"VIRTUAL_DATAFILES.MinLongitude ",
        L"VIRTUAL_DATAFILES.MaxLongitude ",
        L"VIRTUAL_DATAFILES.PingCount ",
    };
    // A column without a key orders by the keys of the ties alone.
    const std::wstring unsorted = SelectText + FromText + L" \nORDER BY " + Ties + L";";
    for (bool descending : {false, true})
    {
        for (std::int32_t column = -2; column <= 12; ++column)
        {
            SCOPED_TRACE(column);
            VDataFileQuery query;
            query.SortColumn = column;
            query.SortDescending = descending;
            std::wstring expected = unsorted;
            // Column -1 orders by ID ascending in both directions. The test passes Facts(false)
            // for it so that the joins stay in FromText.
            if (column == -1)
                expected = SelectText + FromText + L" \nORDER BY VIRTUAL_DATAFILES.DataFileID ASC;";
            else if (column >= 0 && column <= 10)
                expected = SelectText + FromText + L" \nORDER BY " + keys[column] +
                           (descending ? L"DESC, " : L"ASC, ") + Ties + L";";
            // The sort keys and the ties come from the joined tables.
            EXPECT_EQ(BuildDataFileQuery(query, Facts(column == -1 ? false : true)).BuildSql(true), expected);
        }
    }
}

// Four files in two locations, the second unavailable:
//   alpha.raw   /data/survey/        Sounder  lat -41..-40  lon 147..148  ping 100   Frequency 38 (wideband)
//   beta.raw    /data/survey/        Sonar    lat 10..12    lon 0..1      ping 2000  Frequency 120
//   (narrowband) gamma_1.raw /data/archive/       Sounder  no position                 ping 50    Frequency
//   38 and 200 x1y.raw     /data/archive/abc/   Sonar    lat 5..9      lon -1..0     ping 700   no
//   calibration values
// A catalogue with two locations, /data/survey and /data/archive, the second unavailable.
class VTwoLocationsTest : public CatalogueTest
{
protected:
    // FillFixedTables must run before any location or file is added. Archive is then marked
    // unavailable, so LocationAvailability filters split the files by location.
    void OpenWithTwoLocations()
    {
        Db = OpenDb();
        FillFixedTables(*Db);
        Survey = AddLocation(*Db, L"/data/survey");
        Archive = AddLocation(*Db, L"/data/archive");
        Db->SetLocationAvailable(Archive, false);
    }

    std::unique_ptr<VSqliteOstroluxDb> Db;
    std::int64_t Survey = 0;
    std::int64_t Archive = 0;
};

class DataFileQueryTest : public VTwoLocationsTest
{
protected:
    // Alpha keeps the fields MakeDataFile gives it. The others override position, times, type,
    // ping count and calibrations as the table above lists them.
    void SetUp() override
    {
        OpenWithTwoLocations();

        VDBDataFile alpha = MakeDataFile(Survey, L"alpha.raw");
        alpha.Calibrations = {VCalValue(1, true, 38, 1, 1)};
        Add(alpha);

        VDBDataFile beta = MakeDataFile(Survey, L"beta.raw");
        beta.DataTypeID = SonarType;
        beta.MinLatitude = 10;
        beta.MaxLatitude = 12;
        beta.MinLongitude = 0;
        beta.MaxLongitude = 1;
        beta.StartTime = VDateTime(2021, 3, 2, 8, 0, 0, 0);
        beta.StopTime = VDateTime(2021, 3, 2, 8, 30, 0, 0);
        beta.PingCount = 2000;
        beta.Calibrations = {VCalValue(1, true, 120, 2, -1)};
        Add(beta);

        VDBDataFile gamma = MakeDataFile(Archive, L"gamma_1.raw", L"/data/archive/");
        // Clearing the bounds stores gamma without position. Every latitude or longitude condition
        // then drops it, and an ascending latitude sort puts its NULL first.
        gamma.MinLatitude.reset();
        gamma.MaxLatitude.reset();
        gamma.MinLongitude.reset();
        gamma.MaxLongitude.reset();
        gamma.GpsFixes.clear();
        gamma.StartTime = VDateTime(2021, 3, 3, 0, 0, 0, 0);
        gamma.StopTime = VDateTime(2021, 3, 3, 1, 0, 0, 0);
        gamma.PingCount = 50;
        gamma.Calibrations = {VCalValue(1, true, 38, 1, -1), VCalValue(1, true, 200, 2, -1)};
        Add(gamma);

        VDBDataFile x1y = MakeDataFile(Archive, L"x1y.raw", L"/data/archive/abc/");
        x1y.DataTypeID = SonarType;
        x1y.MinLatitude = 5;
        x1y.MaxLatitude = 9;
        x1y.MinLongitude = -1;
        x1y.MaxLongitude = 0;
        x1y.StartTime = VDateTime(2021, 2, 1, 0, 0, 0, 0);
        x1y.StopTime = VDateTime(2021, 2, 1, 3, 0, 0, 0);
        x1y.PingCount = 700;
        Add(x1y);

        // Selections holds one unselected entry per stored calibration value, in the order
        // GetCalValues returns them. Select relies on that order matching.
        for (const VDBCalValue& value : Db->GetCalValues())
            Selections.push_back(Selection(value.CalID, value.CalValueID, false));
    }

    void Add(const VDBDataFile& file) { Db->AddOrUpdateDataFile(file); }

    // The selection list with the values of these frequencies selected.
    std::vector<VCalValueSelection> Select(std::initializer_list<double> frequencies)
    {
        // Selections and values are matched by index, so both must come from GetCalValues with no
        // values added in between. A value matching any listed frequency is marked selected.
        std::vector<VCalValueSelection> list = Selections;
        const std::vector<VDBCalValue> values = Db->GetCalValues();
        for (std::size_t i = 0; i < list.size(); ++i)
            for (double f : frequencies)
                if (values[i].Value == f)
                    list[i].Selected = true;
        return list;
    }

    // Joins the file names with single spaces in row order, so one string comparison checks both
    // which files came back and their order.
    static std::wstring Names(const VDataFileQueryResult& result)
    {
        std::vector<std::wstring> names;
        for (const VDBDataFile& file : result.Rows)
            names.push_back(file.FileName);
        return JoinStrings(L" ", names.begin(), names.end());
    }

    std::vector<VCalValueSelection> Selections;
};

TEST_F(DataFileQueryTest, FiltersSelectTheExpectedFiles)
{
    const VDateTime none;
    struct Case
    {
        const char* Name;
        std::vector<VDataFileFilter> Filters;
        std::wstring Expected;
    };
    // Each case names what it checks. Worked example for "time from, to the second": datetime()
    // drops the fraction, so the bound 08:30:00.900 compares as 08:30:00, and beta, which stops at
    // 08:30:00.000, is kept. For "ping range", 100 and 700 are both kept, so the bounds are
    // included; gamma (50) and beta (2000) are not.
    const Case cases[] = {
        {"no filter", {}, L"alpha.raw beta.raw gamma_1.raw x1y.raw"},
        {"latitude min drops files without position", {LatitudeRange{10.0, std::nullopt}}, L"beta.raw"},
        {"latitude max", {LatitudeRange{std::nullopt, -40.0}}, L"alpha.raw"},
        {"latitude overlap, bounds included", {LatitudeRange{9.0, 10.0}}, L"beta.raw x1y.raw"},
        {"longitude", {LongitudeRange{-0.5, 0.5}}, L"beta.raw x1y.raw"},
        {"time from, to the second",
         {TimeRange{VDateTime(2021, 3, 2, 8, 30, 0, 9000), none}},
         L"beta.raw gamma_1.raw"},
        {"time to", {TimeRange{none, VDateTime(2021, 3, 1, 8, 0, 0, 0)}}, L"alpha.raw x1y.raw"},
        {"time both",
         {TimeRange{VDateTime(2021, 3, 1, 8, 59, 0, 0), VDateTime(2021, 3, 2, 8, 0, 0, 0)}},
         L"alpha.raw beta.raw"},
        {"time both, near the first start",
         {TimeRange{VDateTime(2021, 2, 1, 1, 0, 0, 0), VDateTime(2021, 2, 1, 2, 0, 0, 0)}},
         L"x1y.raw"},
        {"one type of two", {DataTypes{{SonarType}}}, L"beta.raw x1y.raw"},
        {"every type restricts nothing",
         {DataTypes{{SonarType, SounderType}}},
         L"alpha.raw beta.raw gamma_1.raw x1y.raw"},
        {"keyword in the folder", {Keywords{{L"abc"}}}, L"x1y.raw"},
        {"underscore matches any character", {Keywords{{L"_1"}}}, L"gamma_1.raw x1y.raw"},
        {"keywords are ORed", {Keywords{{L"alp", L"BETA"}}}, L"alpha.raw beta.raw"},
        {"available locations", {LocationAvailability{true}}, L"alpha.raw beta.raw"},
        {"unavailable locations", {LocationAvailability{false}}, L"gamma_1.raw x1y.raw"},
        {"ping range", {PingCountRange{100u, 700u}}, L"alpha.raw x1y.raw"},
        {"ping min", {PingCountRange{701u, std::nullopt}}, L"beta.raw"},
        {"filters are ANDed", {DataTypes{{SonarType}}, LocationAvailability{true}}, L"beta.raw"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        VDataFileQuery query;
        query.Filters = c.Filters;
        const VDataFileQueryResult result = Db->QueryDataFiles(query);
        EXPECT_EQ(Names(result), c.Expected);
        // No limit is set here and every match comes back, so the count equals the number of rows.
        EXPECT_EQ(static_cast<std::size_t>(result.TotalCount), result.Rows.size());
        // Every case matches at least one file, so no reason for an empty result is given.
        EXPECT_EQ(result.EmptyReason, 0u);
    }
}

TEST_F(DataFileQueryTest, CalibrationSelection)
{
    // One entry per distinct frequency stored by the four files: 38 (alpha and gamma), 120 (beta)
    // and 200 (gamma).
    ASSERT_EQ(Selections.size(), 3u); // 38, 120, 200
    struct Case
    {
        std::initializer_list<double> Selected;
        std::wstring Expected;
    };
    // Selecting 38 keeps alpha and gamma. Selecting 120 and 200 keeps beta and gamma, since gamma
    // holds 200. x1y has no calibration values, so it appears only when the selection restricts
    // nothing.
    const Case cases[] = {
        {{38}, L"alpha.raw gamma_1.raw"},
        {{120, 200}, L"beta.raw gamma_1.raw"},
        // All or none selected: no restriction.
        {{38, 120, 200}, L"alpha.raw beta.raw gamma_1.raw x1y.raw"},
        {{}, L"alpha.raw beta.raw gamma_1.raw x1y.raw"},
    };
    for (const Case& c : cases)
    {
        VDataFileQuery query;
        query.Filters = {CalibrationSelection{Select(c.Selected)}};
        EXPECT_EQ(Names(Db->QueryDataFiles(query)), c.Expected);
    }
}

TEST_F(DataFileQueryTest, OrderLimitAndCount)
{
    VDataFileQuery query;
    query.SortColumn = 0;
    query.SortDescending = true;
    query.Limit = 2;
    VDataFileQueryResult result = Db->QueryDataFiles(query);
    // Descending by name, the limit of 2 keeps x1y and gamma_1. TotalCount still counts all four
    // files, because the count statement carries no limit.
    EXPECT_EQ(Names(result), L"x1y.raw gamma_1.raw");
    EXPECT_EQ(result.TotalCount, 4);

    query.SortColumn = 6; // MinLatitude: the file without position first
    query.SortDescending = false;
    query.Limit = std::numeric_limits<std::int64_t>::max();
    // Ascending latitude puts the NULL of gamma first, then alpha at -41, x1y at 5 and beta at 10.
    EXPECT_EQ(Names(Db->QueryDataFiles(query)), L"gamma_1.raw alpha.raw x1y.raw beta.raw");

    query.SortColumn = -1;
    query.SortDescending = true;
    // Sort column -1 ignores SortDescending and orders by ascending ID, so the files come in the
    // order they were added.
    EXPECT_EQ(Names(Db->QueryDataFiles(query)), L"alpha.raw beta.raw gamma_1.raw x1y.raw");

    query.Limit = 0;
    result = Db->QueryDataFiles(query);
    // A limit of 0 returns no rows, but the count still reports four files. EmptyReason stays 0,
    // since there are files that match.
    EXPECT_TRUE(result.Rows.empty());
    EXPECT_EQ(result.TotalCount, 4);
    EXPECT_EQ(result.EmptyReason, 0u);
    EXPECT_EQ(Db->CountDataFiles(), 4);
}

// A result of many rows is read whole in one pass, a short one by its sorted IDs: both give the
// same rows in the same order, with their tracks and calibrations.
TEST_F(DataFileQueryTest, ManyRowsComeInTheSameOrderAsAPage)
{
    std::vector<VDBDataFile> files;
    // Each name ends in its own index, so names do not tie. Start times take 28 values, ping
    // counts 13 and locations alternate, so columns 4 and 10 tie often and the tie keys decide
    // most of the order.
    for (int i = 0; i < 6000; ++i)
    {
        VDBDataFile file =
            MakeDataFile(i % 2 ? Survey : Archive, L"bulk" + std::to_wstring(i % 997) + L".raw");
        file.FileName += std::to_wstring(i);
        file.PingCount = i % 13;
        file.StartTime = VDateTime(2021, 1, 1 + i % 28, 0, 0, 0, 0);
        file.StopTime = file.StartTime;
        file.Calibrations = {VCalValue(1, true, 38 + i % 3, 1, 1)};
        files.push_back(file);
    }
    // All 6000 files are added in one call.
    Db->AddOrUpdateDataFiles(files);
    for (bool filtered : {true, false})
        for (std::int32_t column : {-1, 0, 4, 10})
            for (bool descending : {false, true})
            {
                SCOPED_TRACE(testing::Message() << "column " << column << (descending ? " descending" : "")
                                                << (filtered ? " filtered" : ""));
                VDataFileQuery query;
                query.SortColumn = column;
                query.SortDescending = descending;
                if (filtered)
                    query.Filters = {PingCountRange{1u, std::nullopt}};
                // The largest int64 limit asks for every row, which the existing comment calls the
                // one-pass read; the limit of 1000 then asks for a page.
                query.Limit = std::numeric_limits<std::int64_t>::max();
                const VDataFileQueryResult all = Db->QueryDataFiles(query);
                query.Limit = 1000;
                const VDataFileQueryResult page = Db->QueryDataFiles(query);
                ASSERT_EQ(all.TotalCount, page.TotalCount);
                ASSERT_EQ(all.Rows.size(), static_cast<std::size_t>(all.TotalCount));
                ASSERT_EQ(page.Rows.size(), 1000u);
                for (std::size_t i = 0; i < page.Rows.size(); ++i)
                {
                    // ASSERT here stops at the first wrong ID, because the later checks on the
                    // same index would only repeat the failure.
                    ASSERT_EQ(all.Rows[i].DataFileID, page.Rows[i].DataFileID) << "row " << i;
                    EXPECT_EQ(all.Rows[i].GpsFixes.size(), page.Rows[i].GpsFixes.size());
                    EXPECT_EQ(all.Rows[i].Calibrations.size(), page.Rows[i].Calibrations.size());
                }
            }
}

// The data-file query as it was first written, kept as the reference that the query's results are
// compared with: every column selected with DISTINCT through both joins, the time conditions
// through datetime(), the calibration conditions as subqueries, and the count of distinct IDs.
// Its order is the sort key followed by the order in which rows that tie on it have always come
// (the location's availability, the location, DataFileID), so that pages compare row for row.
class VReferenceConditions
{
public:
    // Holds the builder by reference, so the conditions go into the caller's VSqlWhereBuilder.
    // TypeCount is the number of stored data types.
    VReferenceConditions(VSqlWhereBuilder& where, std::size_t typeCount) : Where(where), TypeCount(typeCount)
    {
    }

    void operator()(const LatitudeRange& f)
    {
        Where.AddRange(L"VIRTUAL_DATAFILES.MinLatitude", L"VIRTUAL_DATAFILES.MaxLatitude", f.Min, f.Max);
    }
    void operator()(const LongitudeRange& f)
    {
        Where.AddRange(L"VIRTUAL_DATAFILES.MinLongitude", L"VIRTUAL_DATAFILES.MaxLongitude", f.Min, f.Max);
    }
    void operator()(const TimeRange& f)
    {
        // With both ends set, a file is kept when its span overlaps the range. Each time passes
        // through datetime(), so the comparison is to the second and reads any form datetime()
        // accepts.
        if (f.From.IsValid() && f.To.IsValid())
            Where.AddCondition(L"(datetime(?) <= datetime(VIRTUAL_DATAFILES.StopTime) AND "
                               L"datetime(VIRTUAL_DATAFILES.StartTime) <= datetime(?))",
                               f.From, f.To);
        else if (f.From.IsValid())
            Where.AddCondition(L"datetime(VIRTUAL_DATAFILES.StopTime) >= datetime(?)", f.From);
        else if (f.To.IsValid())
            Where.AddCondition(L"datetime(VIRTUAL_DATAFILES.StartTime) <= datetime(?)", f.To);
    }
    void operator()(const DataTypes& f)
    {
        // An empty list, or one naming as many types as are stored, adds no condition.
        if (!f.Ids.empty() && f.Ids.size() < TypeCount)
            Where.AddCondition(L"VIRTUAL_DATAFILES.DataTypeId IN " + PlaceholderList(f.Ids.size()), f.Ids);
    }
    // Every keyword adds two LIKE terms, one on the name and one on the folder, all joined by OR
    // inside one pair of parentheses. The keyword is wrapped in %, so its own % and _ stay
    // wildcards. An empty list adds nothing.
    void operator()(const Keywords& f)
    {
        std::wstring text;
        std::vector<std::wstring> patterns;
        for (const std::wstring& keyword : f.Values)
        {
            text += (text.empty() ? L"(" : L" OR ");
            text += L"VIRTUAL_DATAFILES.FileName LIKE ? OR VIRTUAL_DATAFILES.FileLocation LIKE ?";
            patterns.insert(patterns.end(), 2, L"%" + keyword + L"%");
        }
        if (!text.empty())
            Where.AddCondition(text + L")", patterns);
    }
    void operator()(const LocationAvailability& f)
    {
        Where.AddEquals(L"LOCATIONS.IsAvailable", f.IsAvailable);
    }
    // Handles each setting once, at the first selection that names it. For each setting it
    // collects the selected value IDs and adds a subquery only when some values of that setting
    // are selected and some are not. Example: 3 and 7 selected, 8 not, gives "CalValueID IN (3,
    // 7)" under the alias CalTable1.
    void operator()(const CalibrationSelection& f)
    {
        std::set<std::int32_t> seen;
        for (const VCalValueSelection& first : f.Selections)
        {
            // insert reports false for a setting already handled, so a setting with several values
            // yields one condition.
            if (!seen.insert(first.CalID).second)
                continue;
            std::wstring ids;
            bool someNotSelected = false;
            for (const VCalValueSelection& s : f.Selections)
                if (s.CalID == first.CalID && s.Selected)
                    ids += (ids.empty() ? L"" : L", ") + std::to_wstring(s.CalValueID);
                else if (s.CalID == first.CalID)
                    someNotSelected = true;
            if (ids.empty() || !someNotSelected)
                continue;
            // The alias takes the setting's ID, so two settings give two subqueries with distinct
            // aliases.
            const std::wstring alias = L"CalTable" + std::to_wstring(first.CalID);
            Where.AddCondition(
                L"VIRTUAL_DATAFILES.DataFileID IN ( SELECT DataFileID FROM DATAFILECALIBRATIONS AS " + alias +
                L" WHERE " + alias + L".CalValueID IN (" + ids + L"))");
        }
    }
    // The file has a single ping count, so the same column serves as both ends of its range.
    void operator()(const PingCountRange& f)
    {
        Where.AddRange(L"VIRTUAL_DATAFILES.PingCount", L"VIRTUAL_DATAFILES.PingCount", f.Min, f.Max);
    }

private:
    VSqlWhereBuilder& Where;
    std::size_t TypeCount;
};

struct VReferenceResult
{
    std::vector<VDBDataFile> Rows;
    std::int64_t Count = 0;
};

// Runs the reference count and rows on the given connection. The count binds only the filter
// parameters; the limit and offset are appended afterwards, for the row statement alone.
VReferenceResult RunReferenceQuery(VSqliteConnection& connection, const VDataFileQuery& query,
                                   std::size_t typeCount)
{
    const wchar_t* const keys[] = {
        L"VIRTUAL_DATAFILES.FileName COLLATE NOCASE ",
        L"VIRTUAL_DATAFILES.FileLocation COLLATE NOCASE ",
        L"VIRTUAL_DATAFILES.FileSize COLLATE NOCASE ",
        L"DATATYPES.DataTypeName COLLATE NOCASE ",
        L"VIRTUAL_DATAFILES.StartTime ",
        L"VIRTUAL_DATAFILES.StopTime ",
        L"VIRTUAL_DATAFILES.MinLatitude ",
        L"VIRTUAL_DATAFILES.MaxLatitude ",
        L"VIRTUAL_DATAFILES.MinLongitude ",
        L"VIRTUAL_DATAFILES.MaxLongitude ",
        L"VIRTUAL_DATAFILES.PingCount ",
    };
    const std::wstring ties =
        L"LOCATIONS.IsAvailable ASC, VIRTUAL_DATAFILES.LocationID ASC, VIRTUAL_DATAFILES.DataFileID ASC";
    VSqlWhereBuilder where(L"");
    VReferenceConditions conditions(where, typeCount);
    // std::visit calls the operator() of VReferenceConditions that matches the filter's kind, in
    // list order.
    for (const VDataFileFilter& filter : query.Filters)
        std::visit(conditions, filter);
    // With no conditions, the WHERE clause is left out entirely.
    const std::wstring whereText = where.IsEmpty() ? L"" : L" \nWHERE " + where.BuildText();
    std::vector<VSqlParameter> values = where.GetParameters();

    VReferenceResult result;
    // COUNT(DISTINCT) matches the DISTINCT rows of the select, so a file counts once even if the
    // joins were to repeat it.
    VSqliteStatement count = connection.Prepare(L"SELECT COUNT( DISTINCT VIRTUAL_DATAFILES.DataFileID) \n" +
                                                FromText + whereText + L";");
    count.BindAll(values);
    result.Count = QueryFirst<std::int64_t>(count);

    std::wstring sql = ReferenceSelectText + FromText + whereText;
    // Sort column -1 orders by ID ascending whatever the direction, as the query under test does.
    // Columns outside 0 to 10 order by the tie keys alone.
    if (query.SortColumn == -1)
        sql += L" \nORDER BY VIRTUAL_DATAFILES.DataFileId ASC";
    else if (query.SortColumn >= 0 && query.SortColumn <= 10)
        sql += L" \nORDER BY " + std::wstring(keys[query.SortColumn]) +
               (query.SortDescending ? L"DESC, " : L"ASC, ") + ties;
    else
        sql += L" \nORDER BY " + ties;
    sql += L" \nLIMIT ? OFFSET ?";
    // SQLite reads a negative LIMIT as no limit, so the largest int64, meaning all rows, becomes
    // -1.
    values.push_back(query.Limit == std::numeric_limits<std::int64_t>::max() ? std::int64_t{-1}
                                                                             : query.Limit);
    // A negative offset is treated as 0.
    values.push_back(std::max<std::int64_t>(query.Offset, 0));
    VSqliteStatement rows = connection.Prepare(sql + L";");
    rows.BindAll(values);
    for (const VSqliteRow& row : rows.Rows())
        result.Rows.push_back(ReadRow<VDBDataFile>(row));
    return result;
}

// A catalogue of files at the edges of what the filters tell apart: times a millisecond either side
// of a bound's second, times of files without one (stored as 1970-01-01 00:00:00.000), files
// without position, ties on every sort key. Later steps add times in other text forms and files
// whose location or data type is gone.
class DataFileQueryReference : public VTwoLocationsTest
{
protected:
    // One file of the reference catalogue. Sonar picks the data type, and Archive picks both the
    // location and the folder text.
    struct VRow
    {
        const wchar_t* Name;
        VDateTime Start;
        VDateTime Stop;
        double Latitude; // NaN: no position
        std::uint32_t Ping;
        bool Sonar;
        bool Archive;
        std::vector<VCalValue> Calibrations;
    };

    // The last field of VDateTime counts tenths of a millisecond: the query-text test binds 9000
    // as .900. This helper takes milliseconds and multiplies by 10.
    static VDateTime At(int year, int month, int day, int hour, int minute, int second, int millisecond)
    {
        return VDateTime(year, month, day, hour, minute, second, millisecond * 10);
    }

    void SetUp() override
    {
        OpenWithTwoLocations();
        const double none = std::numeric_limits<double>::quiet_NaN();
        const VDateTime noTime;
        const VCalValue f38(1, true, 38, 1, -1), f120(1, true, 120, 2, -1), p1(2, true, 0.5, 0, -1),
            p2(2, true, 1.0, 0, -1);
        // The times sit a millisecond either side of 08:30:00 on 2021-03-02 and of midnight on
        // 2021-03-06, so the to-the-second rounding of datetime() decides which files are kept.
        // Names differ in letter case, and one holds non-ASCII capitals, so NOCASE sorting and
        // LIKE folding can be told apart.
        const VRow rows[] = {
            {L"b_stop_before.raw",
             At(2021, 3, 2, 7, 0, 0, 0),
             At(2021, 3, 2, 8, 29, 59, 999),
             10,
             100,
             false,
             false,
             {f38}},
            {L"a_stop_at.raw",
             At(2021, 3, 2, 7, 0, 0, 0),
             At(2021, 3, 2, 8, 30, 0, 0),
             10,
             100,
             false,
             false,
             {f38, p1}},
            {L"c_stop_late.raw",
             At(2021, 3, 2, 7, 0, 0, 0),
             At(2021, 3, 2, 8, 30, 0, 999),
             12,
             200,
             true,
             false,
             {f120, p2}},
            {L"A_start_last.raw",
             At(2021, 3, 5, 23, 59, 59, 999),
             At(2021, 3, 6, 1, 0, 0, 0),
             10,
             200,
             true,
             true,
             {f120, p1}},
            {L"d_start_next.raw",
             At(2021, 3, 6, 0, 0, 0, 0),
             At(2021, 3, 6, 1, 0, 0, 0),
             none,
             100,
             false,
             true,
             {}},
            {L"e_start_first.raw",
             At(2021, 3, 5, 23, 59, 59, 0),
             At(2021, 3, 6, 1, 0, 0, 0),
             12,
             100,
             false,
             false,
             {f38, f120}},
            {L"f_no_time.raw", noTime, noTime, none, 50, true, false, {p1}},
            {L"j_stop_at.raw",
             At(2021, 3, 2, 7, 0, 0, 0),
             At(2021, 3, 2, 8, 30, 0, 0),
             10,
             100,
             false,
             true,
             {f38}},
            {L"\u00c4stuar_\u212aelvin.raw",
             At(2021, 3, 1, 7, 0, 0, 0),
             At(2021, 3, 1, 8, 0, 0, 0),
             11,
             300,
             true,
             true,
             {f120}},
        };
        // Files are added in this order, so their IDs follow it. The ID is the last tie key.
        for (const VRow& row : rows)
            Add(row);
    }

    // The optional location lets a file be placed in a location that is deleted later. The folder
    // text still follows row.Archive.
    void Add(const VRow& row, std::optional<std::int64_t> location = std::nullopt)
    {
        VDBDataFile file = MakeDataFile(location.value_or(row.Archive ? Archive : Survey), row.Name,
                                        row.Archive ? L"/data/archive/" : L"/data/survey/");
        file.StartTime = row.Start;
        file.StopTime = row.Stop;
        // A NaN latitude clears the whole position and the track. Otherwise only latitude is set,
        // from Latitude to Latitude + 1, and longitude keeps the value MakeDataFile gave it.
        if (std::isnan(row.Latitude))
        {
            file.MinLatitude.reset();
            file.MaxLatitude.reset();
            file.MinLongitude.reset();
            file.MaxLongitude.reset();
            file.GpsFixes.clear();
        }
        else
        {
            file.MinLatitude = row.Latitude;
            file.MaxLatitude = row.Latitude + 1;
        }
        file.PingCount = row.Ping;
        file.DataTypeID = row.Sonar ? SonarType : SounderType;
        file.Calibrations = row.Calibrations;
        Db->AddOrUpdateDataFile(file);
    }

    // Files whose times are stored in other text forms: by another writer, or beyond year 9999.
    // The reader takes most of them (without a fraction, a date alone, a 'T', a longer fraction);
    // datetime() reads the zones too.
    void AddOtherTimeForms()
    {
        struct VText
        {
            const wchar_t* Name;
            const char* Start;
            const char* Stop;
        };
        const VText texts[] = {
            {L"k_no_fraction.raw", "2021-03-02 07:00:00", "2021-03-02 08:30:00"},
            {L"l_date_only.raw", "2021-03-05", "2021-03-06"},
            {L"m_t_separator.raw", "2021-03-02T07:00:00.000", "2021-03-02T08:30:00.000"},
            {L"n_zones.raw", "2021-03-05 23:59:59.000+05:00", "2021-03-06 01:00:00.000-05:00"},
            {L"o_long_fraction.raw", "2021-03-05 23:59:59.9995", "2021-03-06 08:29:59.123456"},
            {L"p_zulu.raw", "2021-03-02 07:00:00Z", "2021-03-02 08:30:00Z"},
            {L"q_unreadable.raw", "unknown", ""},
            {L"r_february_30.raw", "2021-02-30 10:00:00.000", "2021-02-30 11:00:00.000"},
            {L"s_hour_24.raw", "2021-03-05 24:00:00.000", "2021-03-06 24:00:00.000"},
            {L"t_half_second.raw", "2021-03-02 07:00:00.5", "2021-03-02 08:30:00.5"},
            {L"g_stop_12021.raw", "2021-03-03 00:00:00.000", "12021-01-01 00:00:00.000"},
            {L"h_both_10000.raw", "10000-01-01 00:00:00.000", "10000-01-02 00:00:00.000"},
            {L"i_both_30000.raw", "30000-01-01 00:00:00.000", "30000-01-02 00:00:00.000"},
        };
        const VCalValue f38(1, true, 38, 1, -1), f120(1, true, 120, 2, -1);
        bool sonar = false;
        for (const VText& text : texts)
        {
            // Alternating sonar switches type, location, latitude, ping count and calibration
            // value on every row, so each text form meets different filters.
            sonar = !sonar;
            Add({text.Name,
                 VDateTime(),
                 VDateTime(),
                 sonar ? 11.0 : 10.0,
                 sonar ? 200u : 100u,
                 sonar,
                 !sonar,
                 {sonar ? f38 : f120}});
            // The update runs through its own connection on the same database file, with the
            // values written into the SQL text.
            RawExecute(NarrowDbPath(), "UPDATE DATAFILES SET StartTime = '" + std::string(text.Start) +
                                           "', StopTime = '" + text.Stop + "' WHERE FileName = '" +
                                           WideToUtf8(text.Name) + "';");
        }
    }

    // Files whose location, or data type, is no longer stored, and calibration links of a file
    // that is gone: written with the foreign keys off.
    void AddFilesWithoutLocationOrType()
    {
        const std::int64_t lost = AddLocation(*Db, L"/data/lost");
        Add({L"u_lost_location.raw",
             At(2021, 3, 2, 8, 0, 0, 0),
             At(2021, 3, 2, 9, 0, 0, 0),
             10,
             100,
             true,
             false,
             {}},
            lost);
        Add({L"v_lost_type.raw",
             At(2021, 3, 2, 8, 0, 0, 0),
             At(2021, 3, 2, 9, 0, 0, 0),
             10,
             100,
             true,
             false,
             {}});
        // After this, the lost location holds u_lost_location and also b_stop_before, which is
        // moved there. a_stop_at is deleted, but its calibration links stay behind.
        RawExecute(NarrowDbPath(),
                   "DELETE FROM LOCATIONS WHERE LocationID = " + std::to_string(lost) +
                       "; UPDATE DATAFILES SET DataTypeID = 99 WHERE FileName = 'v_lost_type.raw';"
                       "DELETE FROM DATAFILES WHERE FileName = 'a_stop_at.raw';"
                       "UPDATE DATAFILES SET LocationID = " +
                       std::to_string(lost) + " WHERE FileName = 'b_stop_before.raw';");
    }

    // A row without an ID appears as -1, so the ID lists still compare position by position.
    static std::vector<std::int64_t> Ids(const std::vector<VDBDataFile>& rows)
    {
        std::vector<std::int64_t> ids;
        for (const VDBDataFile& file : rows)
            ids.push_back(file.DataFileID.value_or(-1));
        return ids;
    }

    // Runs the query and the reference on the catalogue, whole and in pages (with and without an
    // offset), and compares the counts, the IDs in order and what the rows hold.
    void ExpectAsReference(VDataFileQuery query)
    {
        VSqliteConnection connection(DbPath(), L"");
        connection.Open();
        const std::int64_t all = std::numeric_limits<std::int64_t>::max();
        const std::pair<std::int64_t, std::int64_t> pages[] = {{0, all}, {0, 3}, {2, 3}, {4, all}};
        for (const auto& [offset, limit] : pages)
        {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " limit " << limit);
            query.Offset = offset;
            query.Limit = limit;
            const VReferenceResult expected = RunReferenceQuery(connection, query, 2);
            const VDataFileQueryResult result = Db->QueryDataFiles(query);
            EXPECT_EQ(result.TotalCount, expected.Count);
            EXPECT_EQ(result.Offset, offset);
            // ASSERT stops the loop when the IDs differ. The row-by-row checks below index both
            // vectors with the same positions, which is valid only when the lists match.
            ASSERT_EQ(Ids(result.Rows), Ids(expected.Rows));
            for (std::size_t i = 0; i < result.Rows.size(); ++i)
            {
                const VDBDataFile& row = result.Rows[i];
                const VDBDataFile& reference = expected.Rows[i];
                EXPECT_EQ(row.FileName, reference.FileName);
                EXPECT_EQ(row.StartTime, reference.StartTime);
                EXPECT_EQ(row.StopTime, reference.StopTime);
                EXPECT_EQ(row.DataTypeName, reference.DataTypeName);
                EXPECT_EQ(row.IsLocationAvailable, reference.IsLocationAvailable);
                EXPECT_EQ(row.MaxLatitude, reference.MaxLatitude);
                EXPECT_EQ(row.PingCount, reference.PingCount);
                EXPECT_EQ(row.GpsFixes.size(), reference.GpsFixes.size());
                EXPECT_EQ(row.Calibrations, reference.Calibrations);
            }
        }
    }

    // Every case on the catalogue as it stands, before and after its statistics are gathered.
    void ExpectCasesAsReference(const std::vector<std::vector<VDataFileFilter>>& cases, const char* step)
    {
        // The second pass runs after UpdateStatistics, so query plans chosen with statistics are
        // checked too. The statistics stay for any later call on the same database.
        for (bool analysed : {false, true})
        {
            if (analysed)
                Db->UpdateStatistics();
            for (std::size_t i = 0; i < cases.size(); ++i)
            {
                SCOPED_TRACE(testing::Message() << step << " case " << i << (analysed ? " analysed" : ""));
                VDataFileQuery query;
                query.Filters = cases[i];
                ExpectAsReference(query);
            }
        }
    }

    // A calibration selection of every stored value, with the listed values (and those of setting 2
    // when asked) selected.
    std::vector<VCalValueSelection> Calibrations(std::initializer_list<double> frequencies, bool setting2)
    {
        std::vector<VCalValueSelection> selections;
        for (const VDBCalValue& value : Db->GetCalValues())
        {
            bool selected = value.CalID == 2 && setting2;
            for (double f : frequencies)
                selected = selected || (value.CalID == 1 && value.Value == f);
            selections.push_back(Selection(value.CalID, value.CalValueID, selected));
        }
        return selections;
    }
};

// Each bound sits at one of the catalogue's edges. fromFraction (08:30:00.500) and fromFirst
// compare equal to the second, while fromLast falls a second earlier. epoch matches the time
// stored for f_no_time. {toFirst, fromFirst} puts From after To.
TEST_F(DataFileQueryReference, EveryFilterMatchesTheReference)
{
    const VDateTime none;
    const VDateTime fromFraction = At(2021, 3, 2, 8, 30, 0, 500);
    const VDateTime fromFirst = At(2021, 3, 2, 8, 30, 0, 0);
    const VDateTime fromLast = At(2021, 3, 2, 8, 29, 59, 999);
    const VDateTime toDayEnd = At(2021, 3, 5, 23, 59, 59, 0);
    const VDateTime toLast = At(2021, 3, 5, 23, 59, 59, 999);
    const VDateTime toFirst = At(2021, 3, 6, 0, 0, 0, 0);
    const VDateTime epoch = At(1970, 1, 1, 0, 0, 0, 0);
    const VDateTime zoneStop = At(2021, 3, 6, 5, 30, 0, 0);  // n_zones stops at 06:00 by datetime()
    const VDateTime zoneStart = At(2021, 3, 5, 19, 0, 0, 0); // and starts at 18:59:59
    const std::vector<VCalValueSelection> f120 = Calibrations({120}, true);
    const std::vector<VCalValueSelection> f38 = Calibrations({38}, false);
    std::vector<VCalValueSelection> p1 = Calibrations({}, false);
    p1.front().Selected = true; // the first value of setting 2 only (values are listed by value)
    const std::vector<std::vector<VDataFileFilter>> cases = {
        {},
        {TimeRange{fromFraction, none}},
        {TimeRange{fromFirst, none}},
        {TimeRange{fromLast, none}},
        {TimeRange{none, toDayEnd}},
        {TimeRange{none, toLast}},
        {TimeRange{none, toFirst}},
        {TimeRange{none, epoch}},
        {TimeRange{epoch, none}},
        {TimeRange{epoch, At(1970, 1, 1, 1, 0, 0, 0)}},
        {TimeRange{fromFraction, toDayEnd}},
        {TimeRange{fromLast, toFirst}},
        {TimeRange{toFirst, fromFirst}},
        {TimeRange{zoneStop, none}},
        {TimeRange{none, zoneStart}},
        {TimeRange{At(2021, 2, 28, 0, 0, 0, 0), At(2021, 3, 1, 0, 0, 0, 0)}}, // r_february_30 by its text
        {TimeRange{VDateTime(12021, 1, 1), none}},
        {TimeRange{none, VDateTime(30000, 1, 1)}},
        {TimeRange{fromFirst, VDateTime(10000, 1, 1)}},
        {LatitudeRange{11.0, std::nullopt}},
        {LatitudeRange{std::nullopt, 10.0}},
        {LatitudeRange{10.5, 12.5}},
        {LongitudeRange{147.5, std::nullopt}},
        {LongitudeRange{std::nullopt, 147.0}},
        {LongitudeRange{140.0, 150.0}},
        {LatitudeRange{10.5, 12.5}, LongitudeRange{140.0, 150.0}},
        {PingCountRange{100u, std::nullopt}},
        {PingCountRange{std::nullopt, 100u}},
        {PingCountRange{100u, 200u}},
        {DataTypes{{SonarType}}},
        {DataTypes{{SonarType, SounderType}}},
        {Keywords{{L"stop"}}},
        {Keywords{{L"_at", L"START"}}},
        {Keywords{{L"%a%t"}}},
        {Keywords{{L"ARCHIVE"}}},
        {Keywords{{L"START", L"_stop"}}},
        // LIKE folds the case of ASCII letters only.
        {Keywords{{L"\u00e4stuar"}}},
        {Keywords{{L"\u00c4stuar_k"}}},
        {Keywords{{L"stuar_\u212a"}}},
        {Keywords{{L"e_s%t_l"}}},
        {LocationAvailability{true}},
        {LocationAvailability{false}},
        {CalibrationSelection{f120}},
        {CalibrationSelection{p1}},
        {CalibrationSelection{f38}, CalibrationSelection{p1}},
        {TimeRange{fromFirst, toLast}, DataTypes{{SounderType}}, LocationAvailability{true}},
        {TimeRange{epoch, toFirst}, DataTypes{{SonarType}}},
        {TimeRange{fromLast, none}, Keywords{{L"a"}}},
        {LatitudeRange{10.0, 11.0}, Keywords{{L"a"}}, CalibrationSelection{f120}, PingCountRange{50u, 150u}},
        {LocationAvailability{true}, CalibrationSelection{f38}},
    };
    // The same cases run three times: on the catalogue as written, after the other time forms are
    // added, and after files lose their location or type. Each step keeps the files of the step
    // before.
    ExpectCasesAsReference(cases, "storage form");
    AddOtherTimeForms();
    ExpectCasesAsReference(cases, "other time forms");
    AddFilesWithoutLocationOrType();
    ExpectCasesAsReference(cases, "files without location or type");
}

// A keyword keeps the rows that LIKE keeps whatever text another writer stored: capitals, bytes
// that are no UTF-8, a NUL (LIKE reads up to it), a blob, a number; and a keyword of wildcards or
// of other characters only, with a NUL, or longer than LIKE takes (which fails as before).
TEST_F(DataFileQueryReference, KeywordsMatchTheReferenceOnAnyStoredText)
{
    // The stored text is rewritten directly, bypassing the writer: a name in capitals, names
    // written as hexadecimal byte strings cast to text, a folder stored as a blob, and a name
    // stored as a number.
    RawExecute(
        NarrowDbPath(),
        "UPDATE DATAFILES SET FileName = 'B_STOP_BEFORE.RAW' WHERE FileName = 'b_stop_before.raw';"
        "UPDATE DATAFILES SET FileName = CAST(X'4C494E45C328342E726177' AS TEXT) "
        "WHERE FileName = 'c_stop_late.raw';"
        "UPDATE DATAFILES SET FileName = CAST(X'6C696E6500342E726177' AS TEXT) "
        "WHERE FileName = 'd_start_next.raw';"
        "UPDATE DATAFILES SET FileName = CAST(X'788079' AS TEXT) WHERE FileName = 'e_start_first.raw';"
        "UPDATE DATAFILES SET FileLocation = X'2F446174612F4C494E452F' WHERE FileName = 'f_no_time.raw';"
        "UPDATE DATAFILES SET FileName = 1234 WHERE FileName = 'j_stop_at.raw';");
    const std::vector<std::vector<VDataFileFilter>> cases = {
        {Keywords{{L"stop_b"}}},
        {Keywords{{L"line"}}},
        {Keywords{{L"4.raw"}}},
        {Keywords{{L"\ufffd(4"}}},
        {Keywords{{L"\u00c3(4"}}},
        {Keywords{{L"x\u0080y"}}},
        {Keywords{{L"ta/LI"}}},
        {Keywords{{L"23"}}},
        {Keywords{{L"%"}}},
        {Keywords{{L"__"}}},
        {Keywords{{L""}}},
        {Keywords{{L"\u00e4"}}},
        {Keywords{{L"\u00c4stuar_\u212a"}}},
        {Keywords{{L"s%_%_.r"}}},
        {Keywords{{L"nothing", L"_STOP"}}},
        // LIKE reads a pattern up to a NUL: this one keeps the names that end in "raw".
        {Keywords{{std::wstring(L"raw\0abcdef", 10)}}},
    };
    ExpectCasesAsReference(cases, "stored text");

    VDataFileQuery query;
    // 60000 wide characters exceed SQLite's default LIKE pattern limit of 50000 bytes, so the
    // statement fails, and the query reports it as DbError.
    query.Filters = {Keywords{{std::wstring(60000, L'a')}}};
    EXPECT_THROW(Db->QueryDataFiles(query), DbError);
}

// Every sort key orders the rows as before, in both directions, with and without filters, and
// rows that tie on the key come in the same order.
TEST_F(DataFileQueryReference, EverySortOrderMatchesTheReference)
{
    // The other time forms give ties and odd values on the time keys.
    AddOtherTimeForms();
    const std::vector<std::vector<VDataFileFilter>> filters = {
        {},
        {LocationAvailability{true}},
        {TimeRange{At(2021, 3, 2, 8, 30, 0, 0), VDateTime()}},
        {LatitudeRange{10.5, std::nullopt}, DataTypes{{SounderType}}},
        {Keywords{{L"_"}}},
        {CalibrationSelection{Calibrations({38}, false)}},
    };
    for (bool analysed : {false, true})
    {
        if (analysed)
            Db->UpdateStatistics();
        for (std::size_t f = 0; f < filters.size(); ++f)
            for (std::int32_t column = -2; column <= 11; ++column)
                for (bool descending : {false, true})
                {
                    SCOPED_TRACE(testing::Message()
                                 << "filters " << f << " column " << column
                                 << (descending ? " descending" : "") << (analysed ? " analysed" : ""));
                    VDataFileQuery query;
                    query.Filters = filters[f];
                    query.SortColumn = column;
                    query.SortDescending = descending;
                    ExpectAsReference(query);
                }
    }
}

using DataFileQueryEmpty = CatalogueTest;

TEST_F(DataFileQueryEmpty, EmptyReasons)
{
    auto db = OpenDb();
    FillFixedTables(*db);
    // With only the fixed tables filled and no location, the reason is 1.
    EXPECT_EQ(db->QueryDataFiles(VDataFileQuery{}).EmptyReason, 1u);
    const std::int64_t location = AddLocation(*db, L"/data");
    // With a location but no files, the reason is 2.
    EXPECT_EQ(db->QueryDataFiles(VDataFileQuery{}).EmptyReason, 2u);
    db->AddOrUpdateDataFile(MakeDataFile(location, L"a.raw"));
    VDataFileQuery query;
    query.Filters = {Keywords{{L"nothing like it"}}};
    const VDataFileQueryResult result = db->QueryDataFiles(query);
    // Files exist but none matches the keyword, so the reason is 3, with a count of 0 and no rows.
    EXPECT_EQ(result.EmptyReason, 3u);
    EXPECT_EQ(result.TotalCount, 0);
    EXPECT_TRUE(result.Rows.empty());
}

} // namespace
} // namespace Ostrolux::Test

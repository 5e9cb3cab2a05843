#include "catalogue/SqliteOstroluxDb.h"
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
const std::wstring ById = L"+VIRTUAL_DATAFILES.DataFileID ASC";
const std::wstring Ties = L"LOCATIONS.IsAvailable ASC, VIRTUAL_DATAFILES.LocationID ASC, " + ById;
const std::wstring FromText =
    L"FROM DataFiles AS VIRTUAL_DATAFILES \n"
    L"INNER JOIN DATATYPES ON DATATYPES.DataTypeID = VIRTUAL_DATAFILES.DataTypeID \n"
    L"INNER JOIN LOCATIONS ON LOCATIONS.LocationID = VIRTUAL_DATAFILES.LocationID";

VSqlParameter Text(const char* text)
{
    return std::string(text);
}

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

TEST(DataFileQueryText, DefaultQueryAndItsCount)
{
    VDataFileQuery query;
    query.Limit = 1000;
    const VSqlQueryBuilder builder = BuildDataFileQuery(query, 3);
    EXPECT_EQ(builder.BuildSql(true),
              SelectText + FromText + L" \nORDER BY VIRTUAL_DATAFILES.DataFileID ASC \nLIMIT ?;");
    EXPECT_EQ(builder.GetParameters(), std::vector<VSqlParameter>{Int(1000)});
    EXPECT_EQ(builder.CountQuery(L"*").BuildSql(true), L"SELECT COUNT(*) \n" + FromText + L";");
}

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
    const VSqlQueryBuilder builder = BuildDataFileQuery(query, 3);
    EXPECT_EQ(
        builder.BuildSql(true),
        SelectText + FromText +
            L" \nWHERE +VIRTUAL_DATAFILES.MaxLatitude >= ?"
            L"\n  AND ( ? <= +VIRTUAL_DATAFILES.MaxLongitude AND +VIRTUAL_DATAFILES.MinLongitude <= ?)"
            L"\n  AND (VIRTUAL_DATAFILES.StopTime >= ? AND substr(VIRTUAL_DATAFILES.StopTime, 5, 1) = '-')"
            L"\n  AND +VIRTUAL_DATAFILES.DataTypeId IN (?, ?)"
            L"\n  AND (VIRTUAL_DATAFILES.FileName LIKE ? OR VIRTUAL_DATAFILES.FileLocation LIKE ? OR "
            L"VIRTUAL_DATAFILES.FileName LIKE ? OR VIRTUAL_DATAFILES.FileLocation LIKE ?)"
            L"\n  AND LOCATIONS.IsAvailable = ?"
            L"\n  AND +VIRTUAL_DATAFILES.DataFileID IN ( SELECT DataFileID FROM DATAFILECALIBRATIONS AS "
            L"CalTable1 WHERE CalTable1.CalValueID IN (3, 7))"
            L"\n  AND VIRTUAL_DATAFILES.PingCount <= ? \n"
            L"ORDER BY VIRTUAL_DATAFILES.FileName COLLATE NOCASE DESC, " +
            Ties + L" \nLIMIT ?;");
    EXPECT_EQ(builder.GetParameters(),
              (std::vector<VSqlParameter>{10.0, 140.0, 150.0, Text("2021-03-02 08:30:00.000"),
                                          Int(0x02000000), Int(0x80000000), Text("%abc%"), Text("%abc%"),
                                          Text("%x_1%"), Text("%x_1%"), Int(1), Int(500), Int(50)}));
}

TEST(DataFileQueryText, SortColumns)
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
            if (column == -1)
                expected = SelectText + FromText + L" \nORDER BY VIRTUAL_DATAFILES.DataFileID ASC;";
            else if (column >= 0 && column <= 10)
                expected = SelectText + FromText + L" \nORDER BY " + keys[column] +
                           (descending ? L"DESC, " : L"ASC, ") + Ties + L";";
            EXPECT_EQ(BuildDataFileQuery(query, 3).BuildSql(true), expected);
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

        for (const VDBCalValue& value : Db->GetCalValues())
            Selections.push_back(Selection(value.CalID, value.CalValueID, false));
    }

    void Add(const VDBDataFile& file) { Db->AddOrUpdateDataFile(file); }

    // The selection list with the values of these frequencies selected.
    std::vector<VCalValueSelection> Select(std::initializer_list<double> frequencies)
    {
        std::vector<VCalValueSelection> list = Selections;
        const std::vector<VDBCalValue> values = Db->GetCalValues();
        for (std::size_t i = 0; i < list.size(); ++i)
            for (double f : frequencies)
                if (values[i].Value == f)
                    list[i].Selected = true;
        return list;
    }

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
        EXPECT_EQ(static_cast<std::size_t>(result.TotalCount), result.Rows.size());
        EXPECT_EQ(result.EmptyReason, 0u);
    }
}

TEST_F(DataFileQueryTest, CalibrationSelection)
{
    ASSERT_EQ(Selections.size(), 3u); // 38, 120, 200
    struct Case
    {
        std::initializer_list<double> Selected;
        std::wstring Expected;
    };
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
    EXPECT_EQ(Names(result), L"x1y.raw gamma_1.raw");
    EXPECT_EQ(result.TotalCount, 4);

    query.SortColumn = 6; // MinLatitude: the file without position first
    query.SortDescending = false;
    query.Limit = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(Names(Db->QueryDataFiles(query)), L"gamma_1.raw alpha.raw x1y.raw beta.raw");

    query.SortColumn = -1;
    query.SortDescending = true;
    EXPECT_EQ(Names(Db->QueryDataFiles(query)), L"alpha.raw beta.raw gamma_1.raw x1y.raw");

    query.Limit = 0;
    result = Db->QueryDataFiles(query);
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
    Db->AddOrUpdateDataFiles(files);
    for (std::int32_t column : {-1, 0, 4, 10})
        for (bool descending : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "column " << column << (descending ? " descending" : ""));
            VDataFileQuery query;
            query.SortColumn = column;
            query.SortDescending = descending;
            query.Filters = {PingCountRange{1u, std::nullopt}};
            query.Limit = std::numeric_limits<std::int64_t>::max();
            const VDataFileQueryResult all = Db->QueryDataFiles(query);
            query.Limit = 1000;
            const VDataFileQueryResult page = Db->QueryDataFiles(query);
            ASSERT_EQ(all.TotalCount, page.TotalCount);
            ASSERT_EQ(all.Rows.size(), static_cast<std::size_t>(all.TotalCount));
            ASSERT_EQ(page.Rows.size(), 1000u);
            for (std::size_t i = 0; i < page.Rows.size(); ++i)
            {
                ASSERT_EQ(all.Rows[i].DataFileID, page.Rows[i].DataFileID) << "row " << i;
                EXPECT_EQ(all.Rows[i].GpsFixes.size(), page.Rows[i].GpsFixes.size());
                EXPECT_EQ(all.Rows[i].Calibrations.size(), page.Rows[i].Calibrations.size());
            }
        }
}

// The data-file query as it was first written, kept as the reference that the query's results are
// compared with: every column selected with DISTINCT, the time conditions through datetime(), one
// sort key without a second, and the count of distinct IDs.
class VReferenceConditions
{
public:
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
        if (!f.Ids.empty() && f.Ids.size() < TypeCount)
            Where.AddCondition(L"VIRTUAL_DATAFILES.DataTypeId IN " + PlaceholderList(f.Ids.size()), f.Ids);
    }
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
    void operator()(const CalibrationSelection& f)
    {
        std::set<std::int32_t> seen;
        for (const VCalValueSelection& first : f.Selections)
        {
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
            const std::wstring alias = L"CalTable" + std::to_wstring(first.CalID);
            Where.AddCondition(
                L"VIRTUAL_DATAFILES.DataFileID IN ( SELECT DataFileID FROM DATAFILECALIBRATIONS AS " + alias +
                L" WHERE " + alias + L".CalValueID IN (" + ids + L"))");
        }
    }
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
    VSqlWhereBuilder where(L"");
    VReferenceConditions conditions(where, typeCount);
    for (const VDataFileFilter& filter : query.Filters)
        std::visit(conditions, filter);
    const std::wstring whereText = where.IsEmpty() ? L"" : L" \nWHERE " + where.BuildText();
    std::vector<VSqlParameter> values = where.GetParameters();

    VReferenceResult result;
    VSqliteStatement count = connection.Prepare(L"SELECT COUNT( DISTINCT VIRTUAL_DATAFILES.DataFileID) \n" +
                                                FromText + whereText + L";");
    count.BindAll(values);
    result.Count = QueryFirst<std::int64_t>(count);

    std::wstring sql = ReferenceSelectText + FromText + whereText;
    if (query.SortColumn == -1)
        sql += L" \nORDER BY VIRTUAL_DATAFILES.DataFileId ASC";
    else if (query.SortColumn >= 0 && query.SortColumn <= 10)
        sql += L" \nORDER BY " + std::wstring(keys[query.SortColumn]) +
               (query.SortDescending ? L"DESC" : L"ASC");
    if (query.Limit != std::numeric_limits<std::int64_t>::max())
    {
        sql += L" \nLIMIT ?";
        values.push_back(query.Limit);
    }
    VSqliteStatement rows = connection.Prepare(sql + L";");
    rows.BindAll(values);
    for (const VSqliteRow& row : rows.Rows())
        result.Rows.push_back(ReadRow<VDBDataFile>(row));
    return result;
}

// Files at the edges of what the filters tell apart: times a millisecond either side of a bound's
// second, times the engine's datetime() cannot read (years beyond 9999), times of files without
// one (stored as 1970-01-01 00:00:00.000), files without position, ties on every sort key.
class DataFileQueryReference : public VTwoLocationsTest
{
protected:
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

    static VDateTime At(int year, int month, int day, int hour, int minute, int second, int millisecond)
    {
        return VDateTime(year, month, day, hour, minute, second, millisecond * 10);
    }

    void SetUp() override
    {
        OpenWithTwoLocations();
        const double none = std::numeric_limits<double>::quiet_NaN();
        const VDateTime noTime;
        const VCalValue f38(1, true, 38, 1, -1), f120(1, true, 120, 2, -1), p1(2, true, 0.5, 0, -1);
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
             {f120}},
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
            {L"g_stop_12021.raw",
             At(2021, 3, 3, 0, 0, 0, 0),
             VDateTime(12021, 1, 1),
             10,
             50,
             false,
             true,
             {f38}},
            {L"h_both_10000.raw", VDateTime(10000, 1, 1), VDateTime(10000, 1, 2), 10, 50, true, false, {}},
            {L"i_both_30000.raw",
             VDateTime(30000, 1, 1),
             VDateTime(30000, 1, 2),
             12,
             300,
             false,
             false,
             {f120}},
            {L"j_stop_at.raw",
             At(2021, 3, 2, 7, 0, 0, 0),
             At(2021, 3, 2, 8, 30, 0, 0),
             10,
             100,
             false,
             true,
             {f38}},
        };
        for (const VRow& row : rows)
        {
            VDBDataFile file = MakeDataFile(row.Archive ? Archive : Survey, row.Name,
                                            row.Archive ? L"/data/archive/" : L"/data/survey/");
            file.StartTime = row.Start;
            file.StopTime = row.Stop;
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
    }

    static std::vector<std::int64_t> Ids(const std::vector<VDBDataFile>& rows)
    {
        std::vector<std::int64_t> ids;
        for (const VDBDataFile& file : rows)
            ids.push_back(file.DataFileID.value_or(-1));
        return ids;
    }

    // A row's sort key as text, case folded where the order ignores case.
    static std::wstring SortKey(const VDBDataFile& file, std::int32_t column)
    {
        auto number = [](const std::optional<double>& value)
        { return value ? std::to_wstring(*value) : std::wstring(L"null"); };
        switch (column)
        {
        case 0:
            return ToLower(file.FileName);
        case 1:
            return ToLower(file.FileLocation);
        case 2:
            return std::to_wstring(file.FileSize);
        case 3:
            return ToLower(file.DataTypeName);
        case 4:
            return file.StartTime.ToString();
        case 5:
            return file.StopTime.ToString();
        case 6:
            return number(file.MinLatitude);
        case 7:
            return number(file.MaxLatitude);
        case 8:
            return number(file.MinLongitude);
        case 9:
            return number(file.MaxLongitude);
        case 10:
            return std::to_wstring(file.PingCount);
        default:
            return L"";
        }
    }

    // Runs the query and the reference on the catalogue and compares the counts and the rows: their
    // IDs in order when the order is by DataFileID, else the sequence of sort keys and the set of
    // IDs (the reference leaves the order of rows that tie to the engine's plan).
    void ExpectAsReference(VDataFileQuery query)
    {
        VSqliteConnection connection(DbPath(), L"");
        connection.Open();
        const bool byId = query.SortColumn == -1;
        for (std::int64_t limit : {std::numeric_limits<std::int64_t>::max(), std::int64_t{3}})
        {
            if (!byId && limit != std::numeric_limits<std::int64_t>::max())
                continue;
            query.Limit = limit;
            const VReferenceResult expected = RunReferenceQuery(connection, query, 2);
            const VDataFileQueryResult result = Db->QueryDataFiles(query);
            EXPECT_EQ(result.TotalCount, expected.Count) << "limit " << limit;
            std::vector<std::int64_t> ids = Ids(result.Rows);
            std::vector<std::int64_t> expectedIds = Ids(expected.Rows);
            if (!byId)
            {
                std::vector<std::wstring> keys, expectedKeys;
                for (const VDBDataFile& file : result.Rows)
                    keys.push_back(SortKey(file, query.SortColumn));
                for (const VDBDataFile& file : expected.Rows)
                    expectedKeys.push_back(SortKey(file, query.SortColumn));
                EXPECT_EQ(keys, expectedKeys);
                std::sort(ids.begin(), ids.end());
                std::sort(expectedIds.begin(), expectedIds.end());
            }
            EXPECT_EQ(ids, expectedIds) << "limit " << limit;
        }
    }
};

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
    std::vector<VCalValueSelection> calibrations;
    for (const VDBCalValue& value : Db->GetCalValues())
        calibrations.push_back(
            Selection(value.CalID, value.CalValueID, value.Value == 120 || value.CalID == 2));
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
        {TimeRange{fromFraction, toDayEnd}},
        {TimeRange{fromLast, toFirst}},
        {TimeRange{toFirst, fromFirst}},
        {TimeRange{VDateTime(12021, 1, 1), none}},
        {TimeRange{none, VDateTime(30000, 1, 1)}},
        {TimeRange{fromFirst, VDateTime(10000, 1, 1)}},
        {LatitudeRange{11.0, std::nullopt}},
        {LatitudeRange{std::nullopt, 10.0}},
        {LatitudeRange{10.5, 12.5}},
        {LongitudeRange{147.5, std::nullopt}},
        {LongitudeRange{std::nullopt, 147.0}},
        {LongitudeRange{140.0, 150.0}},
        {PingCountRange{100u, std::nullopt}},
        {PingCountRange{std::nullopt, 100u}},
        {PingCountRange{100u, 200u}},
        {DataTypes{{SonarType}}},
        {DataTypes{{SonarType, SounderType}}},
        {Keywords{{L"stop"}}},
        {Keywords{{L"_at", L"START"}}},
        {LocationAvailability{true}},
        {LocationAvailability{false}},
        {CalibrationSelection{calibrations}},
        {TimeRange{fromFirst, toLast}, DataTypes{{SounderType}}, LocationAvailability{true}},
        {LatitudeRange{10.0, 11.0}, Keywords{{L"a"}}, CalibrationSelection{calibrations},
         PingCountRange{50u, 150u}},
    };
    for (bool analysed : {false, true})
    {
        if (analysed)
            Db->UpdateStatistics();
        for (std::size_t i = 0; i < cases.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << "case " << i << (analysed ? " analysed" : ""));
            VDataFileQuery query;
            query.Filters = cases[i];
            ExpectAsReference(query);
        }
    }
}

// Every sort key orders the rows as before, in both directions, with and without filters.
TEST_F(DataFileQueryReference, EverySortOrderMatchesTheReference)
{
    const std::vector<std::vector<VDataFileFilter>> filters = {
        {},
        {LocationAvailability{true}},
        {TimeRange{At(2021, 3, 2, 8, 30, 0, 0), VDateTime()}},
        {LatitudeRange{10.5, std::nullopt}, DataTypes{{SounderType}}},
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
    EXPECT_EQ(db->QueryDataFiles(VDataFileQuery{}).EmptyReason, 1u);
    const std::int64_t location = AddLocation(*db, L"/data");
    EXPECT_EQ(db->QueryDataFiles(VDataFileQuery{}).EmptyReason, 2u);
    db->AddOrUpdateDataFile(MakeDataFile(location, L"a.raw"));
    VDataFileQuery query;
    query.Filters = {Keywords{{L"nothing like it"}}};
    const VDataFileQueryResult result = db->QueryDataFiles(query);
    EXPECT_EQ(result.EmptyReason, 3u);
    EXPECT_EQ(result.TotalCount, 0);
    EXPECT_TRUE(result.Rows.empty());
}

} // namespace
} // namespace Ostrolux::Test

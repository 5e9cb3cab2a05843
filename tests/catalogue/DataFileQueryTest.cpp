#include "catalogue/SqliteOstroluxDb.h"
#include "foundation/Strings.h"
#include "tests/catalogue/CatalogueFixture.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux::Test
{
namespace
{

using namespace DataFileFilters;

const std::wstring SelectText = L"SELECT DISTINCT VIRTUAL_DATAFILES.DataFileID AS DataFileID,\n"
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
              SelectText + FromText + L" \nORDER BY VIRTUAL_DATAFILES.DataFileId ASC \nLIMIT ?;");
    EXPECT_EQ(builder.GetParameters(), std::vector<VSqlParameter>{Int(1000)});
    EXPECT_EQ(builder.CountQuery(L"VIRTUAL_DATAFILES.DataFileID").BuildSql(true),
              L"SELECT COUNT( DISTINCT VIRTUAL_DATAFILES.DataFileID) \n" + FromText + L";");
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
    EXPECT_EQ(builder.BuildSql(true),
              SelectText + FromText +
                  L" \nWHERE VIRTUAL_DATAFILES.MaxLatitude >= ?"
                  L"\n  AND ( ? <= VIRTUAL_DATAFILES.MaxLongitude AND VIRTUAL_DATAFILES.MinLongitude <= ?)"
                  L"\n  AND datetime(VIRTUAL_DATAFILES.StopTime) >= datetime(?)"
                  L"\n  AND VIRTUAL_DATAFILES.DataTypeId IN (?, ?)"
                  L"\n  AND (VIRTUAL_DATAFILES.FileName LIKE ? OR VIRTUAL_DATAFILES.FileLocation LIKE ? OR "
                  L"VIRTUAL_DATAFILES.FileName LIKE ? OR VIRTUAL_DATAFILES.FileLocation LIKE ?)"
                  L"\n  AND LOCATIONS.IsAvailable = ?"
                  L"\n  AND VIRTUAL_DATAFILES.DataFileID IN ( SELECT DataFileID FROM DATAFILECALIBRATIONS AS "
                  L"CalTable1 WHERE CalTable1.CalValueID IN (3, 7))"
                  L"\n  AND VIRTUAL_DATAFILES.PingCount <= ? \n"
                  L"ORDER BY VIRTUAL_DATAFILES.FileName COLLATE NOCASE DESC \nLIMIT ?;");
    EXPECT_EQ(builder.GetParameters(),
              (std::vector<VSqlParameter>{10.0, 140.0, 150.0, Text("2021-03-02 08:30:00.900"),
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
    const std::wstring unsorted = SelectText + FromText + L";";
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
                expected = SelectText + FromText + L" \nORDER BY VIRTUAL_DATAFILES.DataFileId ASC;";
            else if (column >= 0 && column <= 10)
                expected = SelectText + FromText + L" \nORDER BY " + keys[column] +
                           (descending ? L"DESC;" : L"ASC;");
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
class DataFileQueryTest : public CatalogueTest
{
protected:
    void SetUp() override
    {
        Db = OpenDb();
        FillFixedTables(*Db);
        const std::int64_t survey = AddLocation(*Db, L"/data/survey");
        const std::int64_t archive = AddLocation(*Db, L"/data/archive");
        Db->SetLocationAvailable(archive, false);

        VDBDataFile alpha = MakeDataFile(survey, L"alpha.raw");
        alpha.Calibrations = {VCalValue(1, true, 38, 1, 1)};
        Add(alpha);

        VDBDataFile beta = MakeDataFile(survey, L"beta.raw");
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

        VDBDataFile gamma = MakeDataFile(archive, L"gamma_1.raw", L"/data/archive/");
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

        VDBDataFile x1y = MakeDataFile(archive, L"x1y.raw", L"/data/archive/abc/");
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

    std::unique_ptr<VSqliteOstroluxDb> Db;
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

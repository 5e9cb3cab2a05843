// The filtered, sorted and limited data-file query of the file list and the map.
//
// The filters, the count and the sort run on the narrow columns, which the indexes hold; only the
// rows of the result are then read from the table, one by one, with their tracks and calibration
// values.

#include "catalogue/SqliteOstroluxDb.h"
#include "foundation/text/Format.h"
#include "foundation/text/Strings.h"

#include <algorithm>
#include <set>

namespace Ostrolux
{

namespace
{

using namespace DataFileFilters;

const wchar_t* const FromText = L"DataFiles AS VIRTUAL_DATAFILES";
const wchar_t* const DataTypesJoin = L"DATATYPES ON DATATYPES.DataTypeID = VIRTUAL_DATAFILES.DataTypeID";
const wchar_t* const LocationsJoin = L"LOCATIONS ON LOCATIONS.LocationID = VIRTUAL_DATAFILES.LocationID";

// The select list of a result row, in the column order of the VDBDataFile row reader.
const std::vector<std::wstring>& DataFileColumns()
{
    static const std::vector<std::wstring> columns = {
        L"VIRTUAL_DATAFILES.DataFileID AS DataFileID",
        L"VIRTUAL_DATAFILES.LocationID as LocationID",
        L"VIRTUAL_DATAFILES.FileName AS FileName",
        L"VIRTUAL_DATAFILES.FileLocation AS FileLocation",
        L"VIRTUAL_DATAFILES.FileSize AS FileSize",
        L"VIRTUAL_DATAFILES.FileLastModifiedTime AS FileLastModifiedTime",
        L"VIRTUAL_DATAFILES.RemoteFile AS RemoteFile",
        L"VIRTUAL_DATAFILES.Hash AS Hash",
        L"VIRTUAL_DATAFILES.LastScanId AS LastScanId",
        L"DATATYPES.DataTypeID AS DataType_ID",
        L"DATATYPES.DataTypeName AS DataType_Name",
        L"VIRTUAL_DATAFILES.StartTime AS StartTime",
        L"VIRTUAL_DATAFILES.StopTime AS StopTime",
        L"VIRTUAL_DATAFILES.MinLatitude AS MinLatitude",
        L"VIRTUAL_DATAFILES.MaxLatitude AS MaxLatitude",
        L"VIRTUAL_DATAFILES.MinLongitude AS MinLongitude",
        L"VIRTUAL_DATAFILES.MaxLongitude AS MaxLongitude",
        L"VIRTUAL_DATAFILES.GpsFixes AS GpsFixes",
        L"LOCATIONS.IsAvailable AS IsLocationAvilable",
        L"VIRTUAL_DATAFILES.Calibrations AS Calibrations",
        L"VIRTUAL_DATAFILES.PingCount AS PingCount",
    };
    return columns;
}

// Adds zero or one condition for a filter.
class VFilterConditions
{
public:
    VFilterConditions(VSqlWhereBuilder& where, std::size_t typeCount) : Where(where), TypeCount(typeCount) {}

    // The unary + on a column keeps the engine from seeking that column's own index and reading
    // every row it finds from the table; the filter index holds the column too.
    void operator()(const LatitudeRange& f)
    {
        Where.AddRange(L"+VIRTUAL_DATAFILES.MinLatitude", L"+VIRTUAL_DATAFILES.MaxLatitude", f.Min, f.Max);
    }
    void operator()(const LongitudeRange& f)
    {
        Where.AddRange(L"+VIRTUAL_DATAFILES.MinLongitude", L"+VIRTUAL_DATAFILES.MaxLongitude", f.Min, f.Max);
    }
    void operator()(const TimeRange& f)
    {
        Where.AddDateTimeRange(L"VIRTUAL_DATAFILES.StartTime", L"VIRTUAL_DATAFILES.StopTime", f.From, f.To);
    }
    void operator()(const DataTypes& f)
    {
        // No types, or all of them, restrict nothing.
        if (!f.Ids.empty() && f.Ids.size() < TypeCount)
            Where.AddCondition(L"+VIRTUAL_DATAFILES.DataTypeId IN " + PlaceholderList(f.Ids.size()), f.Ids);
    }
    void operator()(const Keywords& f)
    {
        if (f.Values.empty())
            return;
        std::wstring text = L"(";
        std::vector<std::wstring> patterns;
        for (std::size_t i = 0; i < f.Values.size(); ++i)
        {
            if (i > 0)
                text += L" OR ";
            text += L"VIRTUAL_DATAFILES.FileName LIKE ? ";
            text += L"OR VIRTUAL_DATAFILES.FileLocation LIKE ?";
            const std::wstring pattern = L"%" + f.Values[i] + L"%";
            patterns.push_back(pattern);
            patterns.push_back(pattern);
        }
        Where.AddCondition(text + L")", patterns);
    }
    void operator()(const LocationAvailability& f)
    {
        Where.AddEquals(L"LOCATIONS.IsAvailable", f.IsAvailable);
    }
    void operator()(const CalibrationSelection& f)
    {
        // One condition per setting of which some values are selected and some are not; the ids
        // come from the catalogue and are written into the text as numbers.
        std::set<std::int32_t> seen;
        for (const VCalValueSelection& first : f.Selections)
        {
            if (!seen.insert(first.CalID).second)
                continue;
            std::vector<std::wstring> selectedIds;
            bool someNotSelected = false;
            for (const VCalValueSelection& s : f.Selections)
            {
                if (s.CalID != first.CalID)
                    continue;
                if (s.Selected)
                    selectedIds.push_back(Format(L"%lld", static_cast<long long>(s.CalValueID)));
                else
                    someNotSelected = true;
            }
            if (selectedIds.empty() || !someNotSelected)
                continue;
            const std::wstring alias = Format(L"CalTable%u", static_cast<std::uint32_t>(first.CalID));
            Where.AddCondition(L"+VIRTUAL_DATAFILES.DataFileID IN ("
                               L" SELECT DataFileID FROM DATAFILECALIBRATIONS AS " +
                               alias + L" WHERE " + alias + L".CalValueID IN (" +
                               JoinStrings(L", ", selectedIds.begin(), selectedIds.end()) + L"))");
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

// The ORDER BY text of a sort column. Rows that tie on the key come in the order in which the
// engine has long walked an analysed catalogue: by the availability of their location, by the
// location and by DataFileID. The default order (-1) is by DataFileID; a column without a key
// orders by the tie keys alone. Unfiltered, the engine walks the table in DataFileID order and
// stops at the limit; filtered, the unary + keeps it from doing so (it would read and test the
// table's rows one by one): the IDs come from an index and are sorted.
std::wstring OrderText(std::int32_t sortColumn, bool descending, bool filtered)
{
    static const wchar_t* const keys[] = {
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
        L"LOCATIONS.IsAvailable ASC, VIRTUAL_DATAFILES.LocationID ASC, +VIRTUAL_DATAFILES.DataFileID ASC";
    if (sortColumn == -1)
        return filtered ? L"+VIRTUAL_DATAFILES.DataFileID ASC" : L"VIRTUAL_DATAFILES.DataFileID ASC";
    if (sortColumn < 0 || sortColumn >= static_cast<std::int32_t>(std::size(keys)))
        return ties;
    return std::wstring(keys[sortColumn]) + (descending ? L"DESC, " : L"ASC, ") + ties;
}

// Above this many rows a query reads its rows whole in one pass; up to it, it reads the sorted IDs
// from the indexes and then only the rows it returns.
constexpr std::int64_t WholeRowQueryFrom = 5000;

// One result row by its DataFileID (the one parameter).
const std::wstring& DataFileRowSql()
{
    static const std::wstring sql =
        VSqlQueryBuilder()
            .Select(DataFileColumns())
            .From(FromText)
            .InnerJoin(DataTypesJoin)
            .InnerJoin(LocationsJoin)
            .Where([](VSqlWhereBuilder& where) { where.AddCondition(L"VIRTUAL_DATAFILES.DataFileID = ?"); })
            .BuildSql(true);
    return sql;
}

} // namespace

VSqlQueryBuilder BuildDataFileQuery(const VDataFileQuery& query, std::size_t typeCount, bool wholeRows)
{
    VSqlQueryBuilder builder;
    bool filtered = false;
    builder
        .Select(wholeRows ? DataFileColumns()
                          : std::vector<std::wstring>{L"VIRTUAL_DATAFILES.DataFileID AS DataFileID"})
        .From(FromText)
        .InnerJoin(DataTypesJoin)
        .InnerJoin(LocationsJoin)
        .Where(
            [&](VSqlWhereBuilder& where)
            {
                VFilterConditions conditions(where, typeCount);
                for (const VDataFileFilter& filter : query.Filters)
                    std::visit(conditions, filter);
                filtered = !where.IsEmpty();
            });
    builder.OrderBy(OrderText(query.SortColumn, query.SortDescending, filtered));
    builder.LimitOffset(query.Offset, query.Limit);
    return builder;
}

VDataFileQueryResult VSqliteOstroluxDb::QueryDataFiles(const VDataFileQuery& query)
{
    std::size_t typeCount = 0;
    {
        VScopedLock cacheGuard(DataTypeCacheLock);
        typeCount = DataTypeCache.size();
    }
    const VSqlQueryBuilder builder = BuildDataFileQuery(query, typeCount);

    VScopedLock guard(Connection.Lock());
    // One read transaction for the count, the IDs and the rows: they see one state of the
    // catalogue, and the row reads do not each start a read of their own.
    VTransaction transaction(Connection);
    VDataFileQueryResult result;
    result.Offset = static_cast<std::int32_t>(query.Offset);
    // The joins are on primary keys and the calibration filter is a subquery, so no file is
    // counted twice.
    result.TotalCount = static_cast<std::int32_t>(QueryScalar(Connection, builder.CountQuery(L"*")));
    const std::int64_t expected = std::clamp<std::int64_t>(
        std::min<std::int64_t>(query.Limit, result.TotalCount), 0, result.TotalCount);
    result.Rows.reserve(static_cast<std::size_t>(expected));
    if (expected > WholeRowQueryFrom)
    {
        // Many rows: one pass that reads them whole, in the same order, costs less than a lookup
        // for each of them.
        VSqliteStatement statement = PrepareQuery(Connection, BuildDataFileQuery(query, typeCount, true));
        for (const VSqliteRow& row : statement.Rows())
            result.Rows.push_back(ReadRow<VDBDataFile>(row));
    }
    else
    {
        std::vector<std::int64_t> ids;
        ids.reserve(static_cast<std::size_t>(expected));
        {
            VSqliteStatement statement = PrepareQuery(Connection, builder);
            for (const VSqliteRow& row : statement.Rows())
                ids.push_back(row.GetInt64(0));
        }
        VSqliteStatement rowStatement = Connection.Prepare(DataFileRowSql());
        for (std::int64_t id : ids)
        {
            sqlite3_reset(rowStatement.Handle());
            rowStatement.Bind(1, id);
            if (!rowStatement.Step())
                result.Rows.push_back(ReadRow<VDBDataFile>(VSqliteRow(rowStatement.Handle())));
        }
        sqlite3_reset(rowStatement.Handle());
    }
    transaction.Commit();

    if (result.TotalCount != 0)
        result.EmptyReason = 0;
    else if (Connection.QueryScalar(L"SELECT COUNT(*) FROM LOCATIONS;") == 0)
        result.EmptyReason = 1;
    else
        result.EmptyReason = CountDataFiles() == 0 ? 2 : 3;
    return result;
}

} // namespace Ostrolux

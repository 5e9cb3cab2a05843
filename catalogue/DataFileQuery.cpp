// The filtered, sorted and limited data-file query of the file list and the map.
//
// The count and the IDs of a page are read from narrow indexes; only the rows of the result are
// then read from the table, one by one, with their tracks and calibration values. Before it
// composes its statements, the query learns in its read transaction what they may rely on: whether
// every file names a stored location and data type (then the joins keep every file, and the count
// and the default order leave them out), whether some file's times are not of the storage form,
// and which files carry the selected calibration values.

#include "catalogue/SqliteOstroluxDb.h"
#include "foundation/text/Encoding.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <set>

namespace Ostrolux
{

namespace
{

using namespace DataFileFilters;

const wchar_t* const FromText = L"DataFiles AS VIRTUAL_DATAFILES";
const wchar_t* const DataTypesJoin = L"DATATYPES ON DATATYPES.DataTypeID = VIRTUAL_DATAFILES.DataTypeID";
const wchar_t* const LocationsJoin = L"LOCATIONS ON LOCATIONS.LocationID = VIRTUAL_DATAFILES.LocationID";
// The SQL functions of the calibration and the keyword filters, registered on the catalogue's
// connection.
const char* const SortedIdsContainName = "SortedIdsContain";
const char* const ContainsAsciiNoCaseName = "ContainsAsciiNoCase";
// The engine's longest LIKE pattern: a longer one fails the query, so its condition is left as
// LIKE alone, which fails it as before.
constexpr std::size_t LongestLikePattern = 50000;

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

// The calibration settings that a selection restricts, each as the CalValueIDs of its selected
// values: a setting restricts when some of its values are selected and some are not.
std::vector<std::vector<std::int64_t>> RestrictedSettings(const CalibrationSelection& f)
{
    std::vector<std::vector<std::int64_t>> settings;
    std::set<std::int32_t> seen;
    for (const VCalValueSelection& first : f.Selections)
    {
        if (!seen.insert(first.CalID).second)
            continue;
        std::vector<std::int64_t> selected;
        bool someNotSelected = false;
        for (const VCalValueSelection& s : f.Selections)
        {
            if (s.CalID != first.CalID)
                continue;
            if (s.Selected)
                selected.push_back(s.CalValueID);
            else
                someNotSelected = true;
        }
        if (!selected.empty() && someNotSelected)
            settings.push_back(std::move(selected));
    }
    return settings;
}

// An ASCII capital as its small letter; any other byte as it is.
unsigned char FoldAscii(unsigned char c)
{
    return static_cast<unsigned>(c - 'A') < 26u ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// The longest run of a LIKE pattern's characters that are ASCII and no wildcard, its letters in
// lower case. LIKE matches such a character only with the same ASCII byte or its other case, so
// every text that the pattern matches holds the run as bytes, letters in either case. LIKE reads
// the pattern up to its first NUL.
std::string LongestAsciiRun(const std::string& pattern)
{
    const std::size_t end = std::min(pattern.find('\0'), pattern.size());
    std::size_t longest = 0, longestFrom = 0, from = 0;
    for (std::size_t i = 0; i <= end; ++i)
    {
        const unsigned char c = i < end ? static_cast<unsigned char>(pattern[i]) : 0;
        if (c != 0 && c < 0x80 && c != '%' && c != '_')
            continue;
        if (i - from > longest)
        {
            longest = i - from;
            longestFrom = from;
        }
        from = i + 1;
    }
    std::string run = pattern.substr(longestFrom, longest);
    for (char& c : run)
        c = static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
    return run;
}

// A filter column: sought on its index, or (with a unary +) only tested.
std::wstring Column(const wchar_t* name, bool sought)
{
    return (sought ? L"VIRTUAL_DATAFILES." : L"+VIRTUAL_DATAFILES.") + std::wstring(name);
}

// The time range as text comparisons, which equal the datetime() comparisons for rows whose times
// are of the storage form: a stored time from the lower bound's second on, or up to the last
// millisecond of the upper bound's second. Binding the bounds through datetime() keeps a bound
// that datetime() cannot read (a year beyond 9999) matching nothing.
void AddStorageFormTimeRange(VSqlWhereBuilder& where, const VDateTime& from, const VDateTime& to,
                             bool seekStop, bool seekStart)
{
    const std::wstring lower = Column(L"StopTime", seekStop) + L" >= datetime(?)";
    const std::wstring upper = Column(L"StartTime", seekStart) + L" <= datetime(?) || '.999'";
    if (from.IsValid() && to.IsValid())
        where.AddCondition(L"(" + lower + L" AND " + upper + L")", from, to);
    else if (from.IsValid())
        where.AddCondition(lower, from);
    else if (to.IsValid())
        where.AddCondition(upper, to);
}

// Adds zero or one condition for a filter. A query of one kind of filter seeks the index of its
// columns; a query that combines kinds tests them all on the filter index, which holds every
// column they test (seeking one kind's index would read the table for the others), unless its
// time range is narrow: then it seeks that and reads the table for the few files in it.
class VFilterConditions
{
public:
    VFilterConditions(VSqlWhereBuilder& where, const VDataFileQueryFacts& facts, bool joined, bool combined)
        : Where(where), Facts(facts), Joined(joined), Seek(!combined && !facts.NearlyEveryFileMatches),
          SeekTime((!combined || facts.TimeRangeIsNarrow) && !facts.NearlyEveryFileMatches)
    {
    }

    void operator()(const LatitudeRange& f)
    {
        Where.AddRange(Column(L"MinLatitude", Seek), Column(L"MaxLatitude", Seek), f.Min, f.Max);
    }
    void operator()(const LongitudeRange& f)
    {
        Where.AddRange(Column(L"MinLongitude", Seek), Column(L"MaxLongitude", Seek), f.Min, f.Max);
    }
    void operator()(const TimeRange& f)
    {
        // With both ends, one of the two time indexes is sought: the one that reads fewer files.
        const bool both = f.From.IsValid() && f.To.IsValid();
        const bool seekStop = SeekTime && !(both && Facts.SeekTimeByStart);
        const bool seekStart = SeekTime && !(both && !Facts.SeekTimeByStart);
        if (!Facts.OtherTimeForms)
        {
            AddStorageFormTimeRange(Where, f.From, f.To, seekStop, seekStart);
            return;
        }
        // Rows of the storage form by their text, the others (a partial index finds them) through
        // datetime(), as the whole range test reads.
        VSqlWhereBuilder text(L"");
        AddStorageFormTimeRange(text, f.From, f.To, seekStop, seekStart);
        if (text.IsEmpty())
            return;
        VSqlWhereBuilder other(L"");
        other.AddDateTimeRange(L"StartTime", L"StopTime", f.From, f.To);
        const std::wstring others = L"SELECT DataFileID FROM DATAFILES WHERE " + OtherTimeFormCondition();
        std::vector<VSqlParameter> values = text.GetParameters();
        const std::vector<VSqlParameter> otherValues = other.GetParameters();
        values.insert(values.end(), otherValues.begin(), otherValues.end());
        Where.AddCondition(L"(" + text.BuildText() + L" AND +VIRTUAL_DATAFILES.DataFileID NOT IN (" + others +
                               L") OR +VIRTUAL_DATAFILES.DataFileID IN (" + others + L" AND " +
                               other.BuildText() + L"))",
                           values);
    }
    void operator()(const DataTypes& f)
    {
        // No types, or all of them, restrict nothing.
        if (!f.Ids.empty() && f.Ids.size() < Facts.TypeCount)
            Where.AddCondition(Column(L"DataTypeId", Seek) + L" IN " + PlaceholderList(f.Ids.size()), f.Ids);
    }
    void operator()(const Keywords& f)
    {
        if (f.Values.empty())
            return;
        // LIKE costs far more than the walk of the names: a byte search for the keyword's longest
        // literal ASCII run, which every match holds, passes only the few names that LIKE then
        // judges.
        std::wstring text = L"(";
        std::vector<VSqlParameter> values;
        for (std::size_t i = 0; i < f.Values.size(); ++i)
        {
            if (i > 0)
                text += L" OR ";
            const std::string pattern = WideToUtf8(L"%" + f.Values[i] + L"%");
            const std::string run = LongestAsciiRun(pattern);
            const bool searched = !run.empty() && pattern.size() <= LongestLikePattern;
            if (searched)
            {
                text += Utf8ToWide(ContainsAsciiNoCaseName) +
                        L"(?, VIRTUAL_DATAFILES.FileName, VIRTUAL_DATAFILES.FileLocation) AND (";
                values.push_back(run);
            }
            text += L"VIRTUAL_DATAFILES.FileName LIKE ? ";
            text += L"OR VIRTUAL_DATAFILES.FileLocation LIKE ?";
            if (searched)
                text += L")";
            values.push_back(pattern);
            values.push_back(pattern);
        }
        Where.AddCondition(text + L")", values);
    }
    void operator()(const LocationAvailability& f)
    {
        // The filter index begins with LocationID, so this is sought in any combination.
        if (Joined)
            Where.AddEquals(L"LOCATIONS.IsAvailable", f.IsAvailable);
        else
            Where.AddCondition(Column(L"LocationID", !Facts.NearlyEveryFileMatches) +
                                   L" IN (SELECT LocationID FROM LOCATIONS WHERE IsAvailable = ?)",
                               f.IsAvailable);
    }
    void operator()(const CalibrationSelection& f)
    {
        // The files of every restricted setting of every calibration filter are known as one set;
        // its condition stands where the first restricting filter stands.
        if (CalibrationAdded || RestrictedSettings(f).empty() || !Facts.CalibratedFiles)
            return;
        CalibrationAdded = true;
        const std::vector<std::int64_t>& ids = *Facts.CalibratedFiles;
        const VBlobView set{reinterpret_cast<const std::uint8_t*>(ids.data()),
                            ids.size() * sizeof(std::int64_t)};
        Where.AddCondition(Utf8ToWide(SortedIdsContainName) + L"(?, VIRTUAL_DATAFILES.DataFileID)", set);
    }
    void operator()(const PingCountRange& f)
    {
        Where.AddRange(Column(L"PingCount", Seek), Column(L"PingCount", Seek), f.Min, f.Max);
    }

private:
    VSqlWhereBuilder& Where;
    const VDataFileQueryFacts& Facts;
    bool Joined;
    bool Seek;
    bool SeekTime;
    bool CalibrationAdded = false;
};

// Whether a filter adds a condition.
bool Restricts(const VDataFileFilter& filter, const VDataFileQueryFacts& facts)
{
    VSqlWhereBuilder where(L"");
    VFilterConditions conditions(where, facts, false, false);
    std::visit(conditions, filter);
    return !where.IsEmpty();
}

// Whether the query's conditions come from more than one kind of filter (latitude and longitude
// are one kind: the box index holds both).
bool CombinesKinds(const VDataFileQuery& query, const VDataFileQueryFacts& facts)
{
    std::set<std::size_t> kinds;
    for (const VDataFileFilter& filter : query.Filters)
        if (Restricts(filter, facts))
            kinds.insert(filter.index() == 1 ? 0 : filter.index());
    return kinds.size() > 1;
}

void AddConditions(VSqlWhereBuilder& where, const VDataFileQuery& query, const VDataFileQueryFacts& facts,
                   bool joined)
{
    VFilterConditions conditions(where, facts, joined, CombinesKinds(query, facts));
    for (const VDataFileFilter& filter : query.Filters)
        std::visit(conditions, filter);
}

// FROM, the joins when asked for, and the WHERE clause of the filters.
void AddSourceAndFilters(VSqlQueryBuilder& builder, const VDataFileQuery& query,
                         const VDataFileQueryFacts& facts, bool joined)
{
    builder.From(FromText);
    if (joined)
        builder.InnerJoin(DataTypesJoin).InnerJoin(LocationsJoin);
    builder.Where([&](VSqlWhereBuilder& where) { AddConditions(where, query, facts, joined); });
}

// Whether some filter of the query restricts the files.
bool IsFiltered(const VDataFileQuery& query, const VDataFileQueryFacts& facts)
{
    VSqlWhereBuilder where(L"");
    AddConditions(where, query, facts, false);
    return !where.IsEmpty();
}

// Whether one statement that lists every file the filters keep, and so counts them, costs less than
// a count and a page: when the filters are tested file by file anyway (a keyword, kinds combined,
// times of other text forms or with both ends, a position range, a calibration selection) and the
// list needs no sorting on a key or keeps few files (the calibration filter at most one in ten of
// the span of IDs). A filter that an index counts by its range alone is counted apart.
bool ListsToCount(const VDataFileQuery& query, const VDataFileQueryFacts& facts, std::int64_t idSpan)
{
    if (CombinesKinds(query, facts))
        return true;
    for (const VDataFileFilter& filter : query.Filters)
    {
        if (!Restricts(filter, facts))
            continue;
        const auto* time = std::get_if<TimeRange>(&filter);
        if (std::holds_alternative<Keywords>(filter) || std::holds_alternative<LatitudeRange>(filter) ||
            std::holds_alternative<LongitudeRange>(filter) ||
            (time && (facts.OtherTimeForms || (time->From.IsValid() && time->To.IsValid()))))
            return true;
        if (std::holds_alternative<CalibrationSelection>(filter) && facts.CalibratedFiles &&
            (query.SortColumn == -1 ||
             static_cast<std::int64_t>(facts.CalibratedFiles->size()) * 10 <= idSpan))
            return true;
    }
    return false;
}

// The files of the query's only kind of restricting filter when they are known as a sorted list of
// IDs: its calibration selections. In the default order they are its rows, once those that are not
// stored are left out.
const std::vector<std::int64_t>* KnownFiles(const VDataFileQuery& query, const VDataFileQueryFacts& facts)
{
    if (CombinesKinds(query, facts))
        return nullptr;
    for (const VDataFileFilter& filter : query.Filters)
        if (Restricts(filter, facts) && std::holds_alternative<CalibrationSelection>(filter))
            return facts.CalibratedFiles ? &*facts.CalibratedFiles : nullptr;
    return nullptr;
}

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

// Above this many rows, an unfiltered query in the default order reads its rows whole in one walk
// of the table; any other query reads the IDs of its rows first and then each row by its ID.
constexpr std::int64_t WholeRowQueryFrom = 5000;

// The result rows: the columns from the table and its joins.
VSqlQueryBuilder DataFileRows(const std::vector<std::wstring>& columns = DataFileColumns())
{
    VSqlQueryBuilder builder;
    builder.Select(columns).From(FromText).InnerJoin(DataTypesJoin).InnerJoin(LocationsJoin);
    return builder;
}

// One result row by its DataFileID (the one parameter).
const std::wstring& DataFileRowSql()
{
    static const std::wstring sql =
        DataFileRows()
            .Where([](VSqlWhereBuilder& where) { where.AddCondition(L"VIRTUAL_DATAFILES.DataFileID = ?"); })
            .BuildSql(true);
    return sql;
}

// The result rows of the IDs in a sorted list (the one parameter, for SortedIdsContain), in
// DataFileID order.
const std::wstring& DataFileRowsOfListSql()
{
    static const std::wstring sql = DataFileRows()
                                        .Where(
                                            [](VSqlWhereBuilder& where) {
                                                where.AddCondition(Utf8ToWide(SortedIdsContainName) +
                                                                   L"(?, VIRTUAL_DATAFILES.DataFileID)");
                                            })
                                        .OrderBy(L"VIRTUAL_DATAFILES.DataFileID ASC")
                                        .BuildSql(true);
    return sql;
}

// Whether a file (the one parameter) is stored with its location and data type, as a result row.
const std::wstring& DataFileStoredSql()
{
    static const std::wstring sql =
        DataFileRows({L"1"})
            .Where([](VSqlWhereBuilder& where) { where.AddCondition(L"VIRTUAL_DATAFILES.DataFileID = ?"); })
            .BuildSql(true);
    return sql;
}

// Whether every file names a location and a data type that are stored. The distinct values of the
// two columns are walked on their indexes, one seek each.
bool EveryFileJoins(VSqliteConnection& connection)
{
    return connection.QueryScalar(
               L"WITH RECURSIVE\n"
               L"  FileLocationIds(Id) AS (SELECT MIN(LocationID) FROM DATAFILES UNION ALL\n"
               L"    SELECT (SELECT MIN(LocationID) FROM DATAFILES WHERE LocationID > Id)\n"
               L"    FROM FileLocationIds WHERE Id IS NOT NULL),\n"
               L"  FileTypeIds(Id) AS (SELECT MIN(DataTypeID) FROM DATAFILES UNION ALL\n"
               L"    SELECT (SELECT MIN(DataTypeID) FROM DATAFILES WHERE DataTypeID > Id)\n"
               L"    FROM FileTypeIds WHERE Id IS NOT NULL)\n"
               L"SELECT NOT EXISTS (SELECT 1 FROM FileLocationIds WHERE Id NOT IN (SELECT LocationID FROM "
               L"LOCATIONS))\n"
               L"   AND NOT EXISTS (SELECT 1 FROM FileTypeIds WHERE Id NOT IN (SELECT DataTypeID FROM "
               L"DATATYPES))\n"
               L"   AND NOT EXISTS (SELECT 1 FROM DATAFILES WHERE LocationID IS NULL)\n"
               L"   AND NOT EXISTS (SELECT 1 FROM DATAFILES WHERE DataTypeID IS NULL);") != 0;
}

// The files that carry a selected value of every setting that the query's calibration filters
// restrict, sorted and distinct; nothing when no setting is restricted. Each value's files come
// sorted from the index of the calibration links.
std::optional<std::vector<std::int64_t>> CalibratedFiles(VSqliteConnection& connection,
                                                         const VDataFileQuery& query)
{
    std::optional<std::vector<std::int64_t>> files;
    std::optional<VSqliteStatement> statement;
    for (const VDataFileFilter& filter : query.Filters)
    {
        const auto* selection = std::get_if<CalibrationSelection>(&filter);
        if (!selection)
            continue;
        for (const std::vector<std::int64_t>& values : RestrictedSettings(*selection))
        {
            if (!statement)
                statement = connection.Prepare(
                    L"SELECT DataFileID FROM DATAFILECALIBRATIONS WHERE CalValueID = ? ORDER BY DataFileID");
            std::vector<std::int64_t> setting;
            for (std::int64_t value : values)
            {
                sqlite3_reset(statement->Handle());
                statement->Bind(1, value);
                const std::size_t merged = setting.size();
                for (const VSqliteRow& row : statement->Rows())
                    setting.push_back(row.GetInt64(0));
                std::inplace_merge(setting.begin(), setting.begin() + static_cast<std::ptrdiff_t>(merged),
                                   setting.end());
            }
            setting.erase(std::unique(setting.begin(), setting.end()), setting.end());
            if (files)
            {
                std::vector<std::int64_t> both;
                std::set_intersection(files->begin(), files->end(), setting.begin(), setting.end(),
                                      std::back_inserter(both));
                files = std::move(both);
            }
            else
                files = std::move(setting);
        }
    }
    if (statement)
        sqlite3_reset(statement->Handle());
    return files;
}

// How the query's first time range is sought, judged by where its ends lie between the earliest
// and the latest stored times (the two time indexes give them at once), as if the files were spread
// evenly over that span: with both ends, on StartTime (the files that start by its end) when that
// reads fewer files than StopTime (those that stop from its start); and whether it holds so few
// files that a combination of filters seeks it and tests the others on the table.
void PlanTimeRange(VSqliteConnection& connection, const VDataFileQuery& query, VDataFileQueryFacts& facts)
{
    const TimeRange* range = nullptr;
    for (const VDataFileFilter& filter : query.Filters)
    {
        const auto* r = std::get_if<TimeRange>(&filter);
        if (r && (r->From.IsValid() || r->To.IsValid()))
        {
            range = r;
            break;
        }
    }
    if (!range)
        return;
    VSqliteStatement statement = connection.Prepare(
        L"SELECT (SELECT MIN(StartTime) FROM DATAFILES), (SELECT MAX(StartTime) FROM DATAFILES), "
        L"(SELECT MIN(StopTime) FROM DATAFILES), (SELECT MAX(StopTime) FROM DATAFILES);");
    if (statement.Step())
        return;
    const VSqliteRow row(statement.Handle());
    const VDateTime firstStart = row.GetDateTime(0), lastStart = row.GetDateTime(1);
    const VDateTime firstStop = row.GetDateTime(2), lastStop = row.GetDateTime(3);
    if (firstStart.IsInvalid() || lastStart.IsInvalid() || firstStop.IsInvalid() || lastStop.IsInvalid())
        return;
    // The share of the span from first to last that lies before the time (0 to 1).
    auto before = [](const VDateTime& first, const VDateTime& last, const VDateTime& time)
    {
        const double span = static_cast<double>(last.Ticks()) - static_cast<double>(first.Ticks());
        const double part = static_cast<double>(time.Ticks()) - static_cast<double>(first.Ticks());
        return span <= 0 ? (part < 0 ? 0.0 : 1.0) : std::clamp(part / span, 0.0, 1.0);
    };
    const double startingBy = range->To.IsValid() ? before(firstStart, lastStart, range->To) : 1.0;
    const double stoppingFrom = range->From.IsValid() ? 1.0 - before(firstStop, lastStop, range->From) : 1.0;
    facts.SeekTimeByStart = startingBy < stoppingFrom;
    const double matching =
        range->From.IsValid() && range->To.IsValid()
            ? before(firstStart, lastStop, range->To) - before(firstStart, lastStop, range->From)
            : std::min(startingBy, stoppingFrom);
    facts.TimeRangeIsNarrow = matching <= 0.01;
}

bool HasTimeRange(const VDataFileQuery& query)
{
    return std::any_of(query.Filters.begin(), query.Filters.end(),
                       [](const VDataFileFilter& filter)
                       {
                           const auto* range = std::get_if<TimeRange>(&filter);
                           return range && (range->From.IsValid() || range->To.IsValid());
                       });
}

// A list of sorted IDs as SortedIdsContain reads it: a bit for each ID from the first to the last
// when that takes no more room than the list itself, else the list.
struct VIdSet
{
    std::vector<std::int64_t> Sorted;
    std::int64_t First = 0;
    std::vector<std::uint64_t> Bits;

    explicit VIdSet(const std::uint8_t* bytes, std::size_t count)
    {
        Sorted.resize(count);
        if (count != 0)
            std::memcpy(Sorted.data(), bytes, count * sizeof(std::int64_t));
        if (!std::is_sorted(Sorted.begin(), Sorted.end()))
            Sorted.clear();
        if (Sorted.empty())
            return;
        First = Sorted.front();
        const std::uint64_t span =
            static_cast<std::uint64_t>(Sorted.back()) - static_cast<std::uint64_t>(First);
        if (span / 64 >= count)
            return;
        Bits.assign(span / 64 + 1, 0);
        for (std::int64_t id : Sorted)
        {
            const std::uint64_t offset = static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(First);
            Bits[offset / 64] |= std::uint64_t{1} << (offset % 64);
        }
        Sorted.clear();
    }

    bool Contains(std::int64_t id) const
    {
        if (Bits.empty())
            return std::binary_search(Sorted.begin(), Sorted.end(), id);
        if (id < First)
            return false;
        const std::uint64_t offset = static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(First);
        return offset / 64 < Bits.size() && (Bits[offset / 64] >> (offset % 64) & 1) != 0;
    }
};

// Whether the text holds the needle, whose letters are in lower case, comparing ASCII letters
// without their case. The search looks for the needle's first byte that is no letter, which has one
// form only, and compares the rest around it.
bool HoldsAsciiNoCase(const unsigned char* text, std::size_t length, const unsigned char* needle,
                      std::size_t needleLength)
{
    if (needleLength == 0)
        return true;
    if (!text || length < needleLength)
        return false;
    std::size_t anchor = 0;
    while (anchor < needleLength && needle[anchor] >= 'a' && needle[anchor] <= 'z')
        ++anchor;
    auto holdsAt = [&](std::size_t from)
    {
        for (std::size_t k = 0; k < needleLength; ++k)
            if (FoldAscii(text[from + k]) != needle[k])
                return false;
        return true;
    };
    if (anchor == needleLength)
    {
        for (std::size_t i = 0; i + needleLength <= length; ++i)
            if (FoldAscii(text[i]) == needle[0] && holdsAt(i))
                return true;
        return false;
    }
    // The anchor byte at text[i + anchor] for every start i from 0 to length - needleLength.
    const unsigned char* end = text + (length - needleLength + anchor + 1);
    for (const unsigned char* p = text + anchor; p < end;)
    {
        p = static_cast<const unsigned char*>(
            std::memchr(p, needle[anchor], static_cast<std::size_t>(end - p)));
        if (!p)
            return false;
        if (holdsAt(static_cast<std::size_t>(p - text) - anchor))
            return true;
        ++p;
    }
    return false;
}

// ContainsAsciiNoCase(needle, text...): whether one of the texts holds the needle (letters in
// lower case), ASCII letters compared without their case; a NULL holds nothing.
void ContainsAsciiNoCase(sqlite3_context* context, int count, sqlite3_value** arguments)
{
    const auto* needle = sqlite3_value_text(arguments[0]);
    const auto needleLength = static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]));
    bool holds = false;
    for (int i = 1; i < count && needle && !holds; ++i)
    {
        const auto* text = sqlite3_value_text(arguments[i]);
        holds = HoldsAsciiNoCase(text, static_cast<std::size_t>(sqlite3_value_bytes(arguments[i])), needle,
                                 needleLength);
    }
    sqlite3_result_int(context, holds);
}

// SortedIdsContain(ids, id): whether the blob of sorted 64-bit integers in native byte order holds
// the integer; a blob that is no such list holds nothing. The list is read once a statement.
void SortedIdsContain(sqlite3_context* context, int, sqlite3_value** arguments)
{
    auto* set = static_cast<VIdSet*>(sqlite3_get_auxdata(context, 0));
    if (!set)
    {
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_value_blob(arguments[0]));
        const std::size_t count =
            bytes ? static_cast<std::size_t>(sqlite3_value_bytes(arguments[0])) / sizeof(std::int64_t) : 0;
        set = new VIdSet(bytes, count);
        sqlite3_set_auxdata(context, 0, set, [](void* p) { delete static_cast<VIdSet*>(p); });
        // The engine may have dropped it at once (the argument is no constant): read it again.
        set = static_cast<VIdSet*>(sqlite3_get_auxdata(context, 0));
        if (!set)
        {
            const VIdSet once(bytes, count);
            sqlite3_result_int(context, once.Contains(sqlite3_value_int64(arguments[1])));
            return;
        }
    }
    sqlite3_result_int(context, set->Contains(sqlite3_value_int64(arguments[1])));
}

} // namespace

void RegisterDataFileQueryFunctions(sqlite3* db)
{
    const int rc = sqlite3_create_function_v2(db, SortedIdsContainName, 2,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                              SortedIdsContain, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw DbError("Failed to register the catalogue's query functions");
    if (sqlite3_create_function_v2(db, ContainsAsciiNoCaseName, -1,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                   ContainsAsciiNoCase, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DbError("Failed to register the catalogue's query functions");
}

VSqlQueryBuilder BuildDataFileQuery(const VDataFileQuery& query, const VDataFileQueryFacts& facts,
                                    bool wholeRows)
{
    VSqlQueryBuilder builder;
    builder.Select(wholeRows ? DataFileColumns()
                             : std::vector<std::wstring>{L"VIRTUAL_DATAFILES.DataFileID AS DataFileID"});
    // The rows, the sort keys and the ties come from the joined tables.
    AddSourceAndFilters(builder, query, facts, wholeRows || !facts.EveryFileJoins || query.SortColumn != -1);
    builder.OrderBy(OrderText(query.SortColumn, query.SortDescending,
                              IsFiltered(query, facts) && !facts.NearlyEveryFileMatches));
    builder.LimitOffset(query.Offset, query.Limit);
    return builder;
}

VSqlQueryBuilder BuildDataFileList(const VDataFileQuery& query, const VDataFileQueryFacts& facts)
{
    if (query.SortColumn != -1)
    {
        VDataFileQuery whole = query;
        whole.Offset = 0;
        whole.Limit = std::numeric_limits<std::int64_t>::max();
        return BuildDataFileQuery(whole, facts);
    }
    VSqlQueryBuilder builder;
    builder.Select({L"VIRTUAL_DATAFILES.DataFileID AS DataFileID"});
    AddSourceAndFilters(builder, query, facts, !facts.EveryFileJoins);
    return builder;
}

VSqlQueryBuilder BuildDataFileCount(const VDataFileQuery& query, const VDataFileQueryFacts& facts)
{
    // The joins are on primary keys and the calibration filter is no join, so no file is counted
    // twice.
    VSqlQueryBuilder builder;
    builder.Select({L"COUNT(*)"});
    AddSourceAndFilters(builder, query, facts, !facts.EveryFileJoins);
    return builder;
}

VDataFileQueryResult VSqliteOstroluxDb::QueryDataFiles(const VDataFileQuery& query)
{
    VDataFileQueryFacts facts;
    {
        VScopedLock cacheGuard(DataTypeCacheLock);
        facts.TypeCount = DataTypeCache.size();
    }

    VScopedLock guard(Connection.Lock());
    // One read transaction for what the query learns of the catalogue, the count, the IDs and the
    // rows: they see one state of the catalogue, and the row reads do not each start a read of
    // their own.
    VTransaction transaction(Connection);
    facts.EveryFileJoins = EveryFileJoins(Connection);
    facts.OtherTimeForms =
        HasTimeRange(query) && Connection.QueryScalar(L"SELECT EXISTS (SELECT 1 FROM DATAFILES WHERE " +
                                                      OtherTimeFormCondition() + L");") != 0;
    PlanTimeRange(Connection, query, facts);
    facts.CalibratedFiles = CalibratedFiles(Connection, query);
    // The span of the stored IDs, which no file count exceeds.
    const std::int64_t idSpan =
        Connection.QueryScalar(L"SELECT COALESCE((SELECT MAX(DataFileID) FROM DATAFILES) - (SELECT "
                               L"MIN(DataFileID) FROM DATAFILES) + 1, 0);");

    VDataFileQueryResult result;
    result.Offset = static_cast<std::int32_t>(query.Offset);
    const bool filtered = IsFiltered(query, facts);
    std::vector<std::int64_t> ids;
    const std::vector<std::int64_t>* known = query.SortColumn == -1 ? KnownFiles(query, facts) : nullptr;
    if (known)
    {
        // The known files are the rows in the default order: the count is of those that are
        // stored (looked up one by one when they are few, else tested in one pass), and the page
        // reads them from the first, past the offset, leaving out any that are not.
        result.TotalCount =
            static_cast<std::int32_t>(static_cast<std::int64_t>(known->size()) * 20 < idSpan
                                          ? CountStoredDataFiles(*known)
                                          : QueryScalar(Connection, BuildDataFileCount(query, facts)));
        result.Rows = ReadStoredDataFiles(*known, query.Offset, query.Limit, idSpan);
        transaction.Commit();
        result.EmptyReason = result.TotalCount != 0 ? 0 : EmptyReason();
        return result;
    }
    if (!ListsToCount(query, facts, idSpan))
    {
        result.TotalCount =
            static_cast<std::int32_t>(QueryScalar(Connection, BuildDataFileCount(query, facts)));
        // When nearly every file matches, the default order walks the table and stops at the limit.
        const std::int64_t failing = idSpan - result.TotalCount;
        facts.NearlyEveryFileMatches =
            filtered && query.SortColumn == -1 && failing <= 5000 && failing * 20 <= idSpan;
        const std::int64_t expected = std::min<std::int64_t>(
            query.Limit, result.TotalCount - std::clamp<std::int64_t>(query.Offset, 0, result.TotalCount));
        if (expected > WholeRowQueryFrom && query.SortColumn == -1 && !filtered)
        {
            // Many rows in table order: one walk of the table reads them whole.
            VSqliteStatement statement = PrepareQuery(Connection, BuildDataFileQuery(query, facts, true));
            result.Rows.reserve(static_cast<std::size_t>(expected));
            for (const VSqliteRow& row : statement.Rows())
                result.Rows.push_back(ReadRow<VDBDataFile>(row));
            transaction.Commit();
            result.EmptyReason = result.TotalCount != 0 ? 0 : EmptyReason();
            return result;
        }
        VSqliteStatement statement = PrepareQuery(Connection, BuildDataFileQuery(query, facts));
        for (const VSqliteRow& row : statement.Rows())
            ids.push_back(row.GetInt64(0));
    }
    else
    {
        // Testing the filters costs as much as listing the files they keep: one statement lists
        // them all, and its length is the count. The default order is by DataFileID, which sorts
        // here for less than in the engine.
        VSqliteStatement statement = PrepareQuery(Connection, BuildDataFileList(query, facts));
        for (const VSqliteRow& row : statement.Rows())
            ids.push_back(row.GetInt64(0));
        if (query.SortColumn == -1)
            std::sort(ids.begin(), ids.end());
        result.TotalCount = static_cast<std::int32_t>(ids.size());
        const std::size_t first =
            static_cast<std::size_t>(std::clamp<std::int64_t>(query.Offset, 0, ids.size()));
        const std::size_t count =
            static_cast<std::size_t>(std::clamp<std::int64_t>(query.Limit, 0, ids.size() - first));
        ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(first + count), ids.end());
        ids.erase(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(first));
    }
    result.Rows = ReadDataFiles(ids, idSpan);
    transaction.Commit();
    result.EmptyReason = result.TotalCount != 0 ? 0 : EmptyReason();
    return result;
}

std::vector<VDBDataFile> VSqliteOstroluxDb::ReadDataFiles(const std::vector<std::int64_t>& ids,
                                                          std::int64_t idSpan)
{
    std::vector<VDBDataFile> rows;
    rows.reserve(ids.size());
    if (ids.size() <= WholeRowQueryFrom || static_cast<std::int64_t>(ids.size()) * 4 < idSpan)
    {
        // Each row by its ID.
        VSqliteStatement statement = Connection.Prepare(DataFileRowSql());
        for (std::int64_t id : ids)
        {
            sqlite3_reset(statement.Handle());
            statement.Bind(1, id);
            if (!statement.Step())
                rows.push_back(ReadRow<VDBDataFile>(VSqliteRow(statement.Handle())));
        }
        sqlite3_reset(statement.Handle());
        return rows;
    }
    // Many of the table's rows: one walk of the table in DataFileID order reads them, and each is
    // put in its place.
    std::vector<std::pair<std::int64_t, std::size_t>> places;
    places.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        places.emplace_back(ids[i], i);
    std::sort(places.begin(), places.end());
    std::vector<std::int64_t> sorted;
    sorted.reserve(places.size());
    for (const auto& place : places)
        sorted.push_back(place.first);
    // The rows are read into their places; a file that is gone leaves its place empty.
    rows.resize(ids.size());
    std::vector<bool> found(ids.size());
    VSqliteStatement statement = Connection.Prepare(DataFileRowsOfListSql());
    statement.Bind(1, VBlobView{reinterpret_cast<const std::uint8_t*>(sorted.data()),
                                sorted.size() * sizeof(std::int64_t)});
    auto place = places.begin();
    for (const VSqliteRow& row : statement.Rows())
    {
        const std::int64_t id = row.GetInt64(0);
        while (place != places.end() && place->first < id)
            ++place;
        if (place != places.end() && place->first == id)
        {
            rows[place->second] = ReadRow<VDBDataFile>(row);
            found[place->second] = true;
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (found[i])
        {
            if (kept != i)
                rows[kept] = std::move(rows[i]);
            ++kept;
        }
    rows.resize(kept);
    return rows;
}

std::int64_t VSqliteOstroluxDb::CountStoredDataFiles(const std::vector<std::int64_t>& ids)
{
    VSqliteStatement stored = Connection.Prepare(DataFileStoredSql());
    std::int64_t count = 0;
    for (std::int64_t id : ids)
    {
        sqlite3_reset(stored.Handle());
        stored.Bind(1, id);
        if (!stored.Step())
            ++count;
    }
    sqlite3_reset(stored.Handle());
    return count;
}

std::vector<VDBDataFile> VSqliteOstroluxDb::ReadStoredDataFiles(const std::vector<std::int64_t>& ids,
                                                                std::int64_t offset, std::int64_t limit,
                                                                std::int64_t idSpan)
{
    std::size_t next = 0;
    if (offset > 0)
    {
        VSqliteStatement stored = Connection.Prepare(DataFileStoredSql());
        for (std::int64_t skipped = 0; skipped < offset && next < ids.size(); ++next)
        {
            sqlite3_reset(stored.Handle());
            stored.Bind(1, ids[next]);
            if (!stored.Step())
                ++skipped;
        }
        sqlite3_reset(stored.Handle());
    }
    std::vector<VDBDataFile> rows;
    while (static_cast<std::int64_t>(rows.size()) < limit && next < ids.size())
    {
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(limit - static_cast<std::int64_t>(rows.size()), ids.size() - next));
        std::vector<VDBDataFile> read =
            ReadDataFiles(std::vector<std::int64_t>(ids.begin() + static_cast<std::ptrdiff_t>(next),
                                                    ids.begin() + static_cast<std::ptrdiff_t>(next + wanted)),
                          idSpan);
        next += wanted;
        if (rows.empty())
            rows = std::move(read);
        else
            std::move(read.begin(), read.end(), std::back_inserter(rows));
    }
    return rows;
}

std::uint32_t VSqliteOstroluxDb::EmptyReason()
{
    if (Connection.QueryScalar(L"SELECT COUNT(*) FROM LOCATIONS;") == 0)
        return 1;
    return CountDataFiles() == 0 ? 2 : 3;
}

} // namespace Ostrolux

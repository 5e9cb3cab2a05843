// The catalogue at scale: 100,000 realistic data files (tracks of 51 points, 3 to 10 calibration
// values) stored one by one through AddOrUpdateDataFile, on an unkeyed and on a keyed file, beside
// the same statements and transactions issued directly through the SQLite C API on an unkeyed
// file (statements prepared once and reused, the same engine settings); then QueryDataFiles with
// the default query (limit 1000, no filter) and with every kind of filter (a time range, a keyword,
// a calibration selection, a position box, a data type, a ping-count range, the location's
// availability, two combinations, time ranges open at either end, every kind at once and a keyword
// of two characters) on both catalogues. Each query's
// time includes its COUNT. SortedPage reads the first 1000 rows by each sort column, AllFilesSorted
// every row by each, OpenAndFirstPage opens the catalogue afresh and reads its first page.
//
// StoreInBatches stores part of the same files in one commit per batch of 1 to 256 files.
//
// MillionQuery runs the same queries on a keyed catalogue of 1,000,000 files of the same kind,
// built once (in batches of 1000 files a commit) before its first query and kept for the rest of
// the run; MillionCatalogue reports how long that build took. With OSTROLUX_BENCH_KEEP naming a
// folder, that catalogue is kept there and reused by later runs (delete it when the catalogue code
// changes what it writes). MillionScale runs each query on the keyed 100,000-file catalogue and the
// 1,000,000-file one in turns and reports the ratio of their times.
//
// QueryDuringStatistics runs the queries while the statistics step (UpdateStatistics, the last step
// of a scan that added or removed files) runs on the keyed 100,000-file or 1,000,000-file catalogue,
// and reports how long they took and how long the step took.
//
// The Build benchmarks report rows_per_second of wall-clock time; run them before the Query
// benchmarks (the default order), which use the catalogues they built. A Query benchmark reports
// the time of the query on an open catalogue and, as first_query_ms, that of the first query after
// opening, which reads the table into the page cache.

#include "bench/BenchCatalogue.h"
#include "bench/BenchSupport.h"
#include "catalogue/SqliteOstroluxDb.h"
#include "foundation/text/Encoding.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace
{

using namespace Ostrolux;
using Bench::VBenchFolder;

using Bench::FileCount;
using Bench::FillFixedTables;
using Bench::LocationCount;
using Bench::MakeFiles;
using Bench::TypeCodes;
using Bench::VFileMaker;

VBenchFolder& Folder()
{
    static VBenchFolder folder("catalogue-bench");
    return folder;
}

std::wstring DatabasePath(bool keyed)
{
    return Utf8ToWide(Folder().PathOf(keyed ? "keyed.db" : "plain.db"));
}

std::wstring KeyFor(bool keyed)
{
    return keyed ? L"bench passphrase" : L"";
}

// A new catalogue at the path with its fixed tables, and the files to store in it.
std::unique_ptr<VSqliteOstroluxDb> FreshCatalogue(const std::wstring& path, bool keyed,
                                                  std::vector<VDBDataFile>& files)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        std::remove((WideToUtf8(path) + suffix).c_str());
    auto db = std::make_unique<VSqliteOstroluxDb>(path, KeyFor(keyed));
    db->Open();
    std::vector<std::int64_t> locations;
    FillFixedTables(*db, locations);
    files = MakeFiles(locations);
    return db;
}

void BM_BuildCatalogue(benchmark::State& state)
{
    const bool keyed = state.range(0) != 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<VDBDataFile> files;
        const std::unique_ptr<VSqliteOstroluxDb> db = FreshCatalogue(DatabasePath(keyed), keyed, files);
        state.ResumeTiming();
        for (const VDBDataFile& file : files)
            db->AddOrUpdateDataFile(file);
        state.PauseTiming();
        db->UpdateStatistics();
        state.ResumeTiming();
    }
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(FileCount) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildCatalogue)
    ->ArgName("keyed")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Storing in batches: the first 20,000 files stored through AddOrUpdateDataFiles, batch files a
// commit (1 is a commit per file, as AddOrUpdateDataFile does). Reports rows_per_second and, as
// longest_batch_ms, the longest that one batch held the catalogue.
void BM_StoreInBatches(benchmark::State& state)
{
    const bool keyed = state.range(0) != 0;
    const std::size_t batch = static_cast<std::size_t>(state.range(1));
    constexpr std::size_t Stored = 20000;
    double longest = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<VDBDataFile> files;
        const std::unique_ptr<VSqliteOstroluxDb> db =
            FreshCatalogue(Utf8ToWide(Folder().PathOf("batches.db")), keyed, files);
        files.resize(Stored);
        std::vector<VDBDataFile> pending;
        state.ResumeTiming();
        for (std::size_t first = 0; first < files.size(); first += batch)
        {
            pending.assign(files.begin() + static_cast<std::ptrdiff_t>(first),
                           files.begin() +
                               static_cast<std::ptrdiff_t>(std::min(first + batch, files.size())));
            const auto start = std::chrono::steady_clock::now();
            db->AddOrUpdateDataFiles(pending);
            longest = std::max(
                longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(Stored) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["longest_batch_ms"] = longest * 1000;
}
BENCHMARK(BM_StoreInBatches)
    ->ArgNames({"keyed", "batch"})
    ->ArgsProduct({{0, 1}, {1, 16, 64, 256}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same work through the C API: one transaction a file with the catalogue's statements.
class VDirectStore
{
public:
    explicit VDirectStore(const std::string& path)
    {
        for (const char* suffix : {"", "-wal", "-shm"})
            std::remove((path + suffix).c_str());
        Check(sqlite3_open(path.c_str(), &Db));
        Exec("PRAGMA temp_store=MEMORY; PRAGMA secure_delete=ON; PRAGMA journal_mode=WAL; "
             "PRAGMA foreign_keys = ON; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-262144;");
        Exec("BEGIN");
        for (const std::wstring& statement : CatalogueSchemaStatements())
            Exec(WideToUtf8(statement).c_str());
        Exec("COMMIT");
        InsertFile = Prepare(WideToUtf8(
            L"INSERT OR REPLACE INTO DATAFILES (\n    DataFileID, \n    LocationID, \n    FileName, \n"
            L"    FileLocation, \n    FileSize, \n    FileLastModifiedTime, \n    RemoteFile, \n"
            L"    Hash, \n    LastScanId, \n    DataTypeID, \n    StartTime, \n    StopTime, \n"
            L"    MinLatitude, \n    MaxLatitude, \n    MinLongitude, \n    MaxLongitude, \n"
            L"    GpsFixes, \n    Calibrations, \n    PingCount \n) \n"
            L"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);"));
        DeleteLinks = Prepare("DELETE FROM DATAFILECALIBRATIONS \nWHERE DataFileID = ?;");
        FindValue =
            Prepare("SELECT CalValueID FROM CALVALUES WHERE CalID = ? AND Value = ? AND FreqDataType = ?;");
        FindNull = Prepare("SELECT CalValueID FROM CALVALUES WHERE CalID = ? AND Value IS NULL;");
        InsertValue = Prepare(
            "INSERT INTO CALVALUES(\n    CalID, \n    Value, \n    FreqDataType \n) \nVALUES (?, ?, ?);");
        InsertLink = Prepare(
            "INSERT INTO DATAFILECALIBRATIONS(\n    DataFileID, \n    CalValueID \n) \nVALUES (?, ?);");
    }
    ~VDirectStore()
    {
        for (sqlite3_stmt* s : {InsertFile, DeleteLinks, FindValue, FindNull, InsertValue, InsertLink})
            sqlite3_finalize(s);
        sqlite3_close(Db);
    }

    void AddFixedTables()
    {
        Exec("BEGIN");
        for (std::uint32_t code : TypeCodes)
            Exec(("INSERT OR REPLACE INTO DATATYPES VALUES (" + std::to_string(code) + ", 'Type " +
                  std::to_string(code >> 24) + "')")
                     .c_str());
        for (int id = 1; id <= 5; ++id)
            Exec(("INSERT OR REPLACE INTO CALIBRATIONS VALUES (" + std::to_string(id) + ", '" +
                  WideToUtf8(GetCalSettingName(static_cast<std::uint32_t>(id))) + "')")
                     .c_str());
        for (int l = 0; l < LocationCount; ++l)
            Exec(("INSERT INTO LOCATIONS VALUES (" + std::to_string(l + 1) + ", '/data/location" +
                  std::to_string(l) + "', NULL, 1)")
                     .c_str());
        Exec("COMMIT");
    }

    void Add(const VDBDataFile& file)
    {
        Exec("BEGIN");
        const VByteBuffer gps = WriteGpsFixesBlob(file.GpsFixes);
        const VByteBuffer cal = WriteCalibrationsBlob(file.Calibrations);
        sqlite3_stmt* s = InsertFile;
        sqlite3_bind_null(s, 1);
        sqlite3_bind_int64(s, 2, file.LocationID);
        Text(s, 3, file.FileName);
        Text(s, 4, file.FileLocation);
        sqlite3_bind_int64(s, 5, file.FileSize);
        Text(s, 6, file.FileLastModifiedTime.ToString());
        sqlite3_bind_int64(s, 7, file.RemoteFile ? 1 : 0);
        Text(s, 8, file.Hash);
        Text(s, 9, file.LastScanId);
        sqlite3_bind_int64(s, 10, file.DataTypeID);
        Text(s, 11, file.StartTime.ToString());
        Text(s, 12, file.StopTime.ToString());
        sqlite3_bind_double(s, 13, *file.MinLatitude);
        sqlite3_bind_double(s, 14, *file.MaxLatitude);
        sqlite3_bind_double(s, 15, *file.MinLongitude);
        sqlite3_bind_double(s, 16, *file.MaxLongitude);
        sqlite3_bind_blob64(s, 17, gps.Data, gps.Size, SQLITE_TRANSIENT);
        sqlite3_bind_blob64(s, 18, cal.Data, cal.Size, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 19, file.PingCount);
        Run(s);
        const sqlite3_int64 id = sqlite3_last_insert_rowid(Db);
        sqlite3_bind_int64(DeleteLinks, 1, id);
        Run(DeleteLinks);
        for (const VCalValue& value : file.Calibrations)
        {
            if (value.CalSettingID == 4 || value.CalSettingID == 5)
                continue;
            sqlite3_stmt* find = value.HasValue ? FindValue : FindNull;
            sqlite3_bind_int64(find, 1, value.CalSettingID);
            if (value.HasValue)
            {
                sqlite3_bind_double(find, 2, value.Value);
                sqlite3_bind_int64(find, 3, value.FreqDataType);
            }
            sqlite3_int64 calValueId = 0;
            const int rc = sqlite3_step(find);
            if (rc == SQLITE_ROW)
                calValueId = sqlite3_column_int64(find, 0);
            sqlite3_reset(find);
            if (rc != SQLITE_ROW)
            {
                sqlite3_bind_int64(InsertValue, 1, value.CalSettingID);
                if (value.HasValue)
                    sqlite3_bind_double(InsertValue, 2, value.Value);
                else
                    sqlite3_bind_null(InsertValue, 2);
                sqlite3_bind_int64(InsertValue, 3, value.FreqDataType);
                Run(InsertValue);
                calValueId = sqlite3_last_insert_rowid(Db);
            }
            sqlite3_bind_int64(InsertLink, 1, id);
            sqlite3_bind_int64(InsertLink, 2, calValueId);
            Run(InsertLink);
        }
        Exec("COMMIT");
    }

private:
    void Check(int rc)
    {
        if (rc != SQLITE_OK)
            throw std::runtime_error(Db ? sqlite3_errmsg(Db) : "sqlite3_open failed");
    }
    void Exec(const char* sql) { Check(sqlite3_exec(Db, sql, nullptr, nullptr, nullptr)); }
    sqlite3_stmt* Prepare(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        Check(sqlite3_prepare_v2(Db, sql.c_str(), -1, &statement, nullptr));
        return statement;
    }
    static void Text(sqlite3_stmt* s, int index, const std::wstring& text)
    {
        const std::string utf8 = WideToUtf8(text);
        sqlite3_bind_text(s, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    }
    void Run(sqlite3_stmt* statement)
    {
        const int rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(Db));
    }

    sqlite3* Db = nullptr;
    sqlite3_stmt* InsertFile = nullptr;
    sqlite3_stmt* DeleteLinks = nullptr;
    sqlite3_stmt* FindValue = nullptr;
    sqlite3_stmt* FindNull = nullptr;
    sqlite3_stmt* InsertValue = nullptr;
    sqlite3_stmt* InsertLink = nullptr;
};

void BM_BuildDirectSqlite(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        VDirectStore store(Folder().PathOf("direct.db"));
        store.AddFixedTables();
        std::vector<std::int64_t> locations;
        for (int l = 1; l <= LocationCount; ++l)
            locations.push_back(l);
        const std::vector<VDBDataFile> files = MakeFiles(locations);
        state.ResumeTiming();
        for (const VDBDataFile& file : files)
            store.Add(file);
    }
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(FileCount) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildDirectSqlite)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

enum QueryKind
{
    DefaultQuery,
    TimeRangeQuery,
    KeywordQuery,
    CalibrationQuery,
    PositionBoxQuery,
    DataTypeQuery,
    PingCountQuery,
    AvailabilityQuery,
    TimeAndTypeQuery,
    BoxAndKeywordQuery,
    FromTimeQuery,
    ToTimeQuery,
    EveryKindQuery,
    ShortKeywordQuery,
};

DataFileFilters::CalibrationSelection SomeFrequencies(IOstroluxDb& db)
{
    DataFileFilters::CalibrationSelection selection;
    for (const VDBCalValue& value : db.GetCalValues())
    {
        VCalValueSelection s;
        static_cast<VDBCalValue&>(s) = value;
        s.Selected = value.CalID != 1 || value.Value == 38.0 || value.Value == 120.0;
        selection.Selections.push_back(s);
    }
    return selection;
}

VDataFileQuery MakeQuery(QueryKind kind, IOstroluxDb& db)
{
    using namespace DataFileFilters;
    VDataFileQuery query;
    query.Limit = 1000;
    const TimeRange march{VDateTime(2023, 3, 1), VDateTime(2023, 3, 31, 23, 59, 59, 0)};
    const LatitudeRange latitudes{-10.0, 20.0};
    const LongitudeRange longitudes{100.0, 160.0};
    switch (kind)
    {
    case DefaultQuery:
        break;
    case TimeRangeQuery:
        query.Filters.push_back(march);
        break;
    case KeywordQuery:
        query.Filters.push_back(Keywords{{L"line42."}});
        break;
    case CalibrationQuery:
        query.Filters.push_back(SomeFrequencies(db));
        break;
    case PositionBoxQuery:
        query.Filters = {latitudes, longitudes};
        break;
    case DataTypeQuery:
        query.Filters.push_back(DataTypes{{static_cast<std::int64_t>(TypeCodes[1])}});
        break;
    case PingCountQuery:
        query.Filters.push_back(PingCountRange{2000u, 2100u});
        break;
    case AvailabilityQuery:
        query.Filters.push_back(LocationAvailability{true});
        break;
    case TimeAndTypeQuery:
        query.Filters = {march, DataTypes{{static_cast<std::int64_t>(TypeCodes[1])}}};
        break;
    case BoxAndKeywordQuery:
        query.Filters = {latitudes, longitudes, Keywords{{L"_line4"}}};
        break;
    case FromTimeQuery:
        query.Filters.push_back(TimeRange{VDateTime(2023, 6, 1), VDateTime()});
        break;
    case ToTimeQuery:
        query.Filters.push_back(TimeRange{VDateTime(), VDateTime(2032, 6, 1)});
        break;
    case EveryKindQuery:
        query.Filters = {
            TimeRange{VDateTime(2022, 6, 1), VDateTime(2031, 6, 1)},
            latitudes,
            longitudes,
            DataTypes{{static_cast<std::int64_t>(TypeCodes[1]), static_cast<std::int64_t>(TypeCodes[3])}},
            Keywords{{L"_line4"}},
            LocationAvailability{true},
            SomeFrequencies(db),
            PingCountRange{1500u, std::nullopt}};
        break;
    case ShortKeywordQuery:
        query.Filters.push_back(Keywords{{L"e4"}});
        break;
    }
    return query;
}

// Milliseconds that one run of the query takes.
double QueryMs(IOstroluxDb& db, const VDataFileQuery& query)
{
    const auto start = std::chrono::steady_clock::now();
    const VDataFileQueryResult result = db.QueryDataFiles(query);
    benchmark::DoNotOptimize(result.Rows.data());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs the query of the kind on the open catalogue: first_query_ms is the first run, which reads
// the pages it needs into the page cache.
void RunQueries(benchmark::State& state, IOstroluxDb& db, QueryKind kind)
{
    const VDataFileQuery query = MakeQuery(kind, db);
    state.counters["first_query_ms"] = QueryMs(db, query);
    std::int64_t total = 0;
    for (auto _ : state)
    {
        const VDataFileQueryResult result = db.QueryDataFiles(query);
        total = result.TotalCount;
        benchmark::DoNotOptimize(result.Rows.data());
    }
    state.counters["matches"] = static_cast<double>(total);
}

const std::vector<std::int64_t> QueryKinds = {
    DefaultQuery,  TimeRangeQuery, KeywordQuery,      CalibrationQuery, PositionBoxQuery,
    DataTypeQuery, PingCountQuery, AvailabilityQuery, TimeAndTypeQuery, BoxAndKeywordQuery,
    FromTimeQuery, ToTimeQuery,    EveryKindQuery,    ShortKeywordQuery};

void BM_Query(benchmark::State& state)
{
    const bool keyed = state.range(1) != 0;
    VSqliteOstroluxDb db(DatabasePath(keyed), KeyFor(keyed));
    db.Open();
    RunQueries(state, db, static_cast<QueryKind>(state.range(0)));
}
BENCHMARK(BM_Query)
    ->ArgNames({"query", "keyed"})
    ->ArgsProduct({QueryKinds, {0, 1}})
    ->Unit(benchmark::kMillisecond);

const Bench::VMillionCatalogue& MillionCatalogue()
{
    static const Bench::VMillionCatalogue catalogue =
        Bench::MakeMillionCatalogue(Folder().Path(), "million.db", KeyFor(true));
    return catalogue;
}

// The build of the 1,000,000-file catalogue, as build_s (0 when a kept catalogue was reused).
void BM_MillionCatalogue(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(MillionCatalogue().Path.data());
    state.counters["build_s"] = MillionCatalogue().BuildSeconds;
}
BENCHMARK(BM_MillionCatalogue)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Queries issued while the statistics step runs, on the keyed catalogue of 100,000 files (million 0)
// or of 1,000,000 files (million 1). Each iteration opens the catalogue afresh (its first statistics
// step always gathers them), warms it with a query of every kind, starts UpdateStatistics on a
// thread and, until the step ends, runs the queries of every kind in turn. Reports the step's wall
// time (statistics_ms, the mean over the iterations), and of the queries that started during the
// step the longest (longest_query_ms, over every iteration), their mean (mean_query_ms) and how
// many ran in a step (queries).
void BM_QueryDuringStatistics(benchmark::State& state)
{
    const std::wstring path = state.range(0) != 0 ? MillionCatalogue().Path : DatabasePath(true);
    double statisticsMs = 0;
    double longestMs = 0;
    double queryMs = 0;
    std::size_t queries = 0;
    for (auto _ : state)
    {
        VSqliteOstroluxDb db(path, KeyFor(true));
        db.Open();
        std::vector<VDataFileQuery> kinds;
        for (std::int64_t kind : QueryKinds)
        {
            kinds.push_back(MakeQuery(static_cast<QueryKind>(kind), db));
            QueryMs(db, kinds.back());
        }
        std::atomic<bool> stepping{true};
        double stepMs = 0;
        std::thread statistics(
            [&]
            {
                const auto start = std::chrono::steady_clock::now();
                db.UpdateStatistics();
                stepMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                             .count();
                stepping = false;
            });
        for (std::size_t turn = 0; stepping; ++turn)
        {
            const double ms = QueryMs(db, kinds[turn % kinds.size()]);
            longestMs = std::max(longestMs, ms);
            queryMs += ms;
            ++queries;
        }
        statistics.join();
        statisticsMs += stepMs;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["statistics_ms"] = statisticsMs / iterations;
    state.counters["longest_query_ms"] = longestMs;
    state.counters["mean_query_ms"] = queries ? queryMs / static_cast<double>(queries) : 0;
    state.counters["queries"] = static_cast<double>(queries) / iterations;
}
BENCHMARK(BM_QueryDuringStatistics)
    ->ArgName("million")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_MillionQuery(benchmark::State& state)
{
    VSqliteOstroluxDb db(MillionCatalogue().Path, KeyFor(true));
    db.Open();
    RunQueries(state, db, static_cast<QueryKind>(state.range(0)));
}
BENCHMARK(BM_MillionQuery)->ArgName("query")->ArgsProduct({QueryKinds})->Unit(benchmark::kMillisecond);

// How a query scales from 100,000 to 1,000,000 files, measured in turns: each iteration runs it on
// the keyed 100,000-file catalogue and then on the 1,000,000-file one (both open and warm), so
// that a machine whose speed drifts between runs moves both times alike. Reports both times
// (small_ms, million_ms) and ratio, the quotient of their sums.
void BM_MillionScale(benchmark::State& state)
{
    VSqliteOstroluxDb small(DatabasePath(true), KeyFor(true));
    small.Open();
    VSqliteOstroluxDb million(MillionCatalogue().Path, KeyFor(true));
    million.Open();
    const auto kind = static_cast<QueryKind>(state.range(0));
    const VDataFileQuery smallQuery = MakeQuery(kind, small);
    const VDataFileQuery millionQuery = MakeQuery(kind, million);
    // Warm: the first query after opening reads its pages into the page cache.
    small.QueryDataFiles(smallQuery);
    million.QueryDataFiles(millionQuery);
    double smallMs = 0;
    double millionMs = 0;
    for (auto _ : state)
    {
        smallMs += QueryMs(small, smallQuery);
        millionMs += QueryMs(million, millionQuery);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["small_ms"] = smallMs / iterations;
    state.counters["million_ms"] = millionMs / iterations;
    state.counters["ratio"] = millionMs / smallMs;
}
BENCHMARK(BM_MillionScale)
    ->ArgName("query")
    ->ArgsProduct({QueryKinds})
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The first page (1000 rows and the count) of every sort column, -1 being the default order, in
// both directions, on the keyed catalogue, warm.
void BM_SortedPage(benchmark::State& state)
{
    VSqliteOstroluxDb db(DatabasePath(true), KeyFor(true));
    db.Open();
    VDataFileQuery query;
    query.Limit = 1000;
    query.SortColumn = static_cast<std::int32_t>(state.range(0));
    query.SortDescending = state.range(1) != 0;
    db.QueryDataFiles(query);
    for (auto _ : state)
    {
        const VDataFileQueryResult result = db.QueryDataFiles(query);
        benchmark::DoNotOptimize(result.Rows.data());
    }
}
BENCHMARK(BM_SortedPage)
    ->ArgNames({"sort", "descending"})
    ->ArgsProduct({benchmark::CreateDenseRange(-1, 10, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond);

// "All files": every row of the keyed catalogue sorted by each column, warm.
void BM_AllFilesSorted(benchmark::State& state)
{
    VSqliteOstroluxDb db(DatabasePath(true), KeyFor(true));
    db.Open();
    VDataFileQuery query;
    query.SortColumn = static_cast<std::int32_t>(state.range(0));
    db.QueryDataFiles(query);
    std::size_t rows = 0;
    for (auto _ : state)
    {
        const VDataFileQueryResult result = db.QueryDataFiles(query);
        rows = result.Rows.size();
        benchmark::DoNotOptimize(result.Rows.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_AllFilesSorted)
    ->ArgName("sort")
    ->DenseRange(-1, 10)
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The catalogue opened afresh and its first page read, as at the program's start: every iteration
// opens a new connection (an empty page cache) and runs the default query of 1000 rows.
void BM_OpenAndFirstPage(benchmark::State& state)
{
    const bool keyed = state.range(0) != 0;
    for (auto _ : state)
    {
        VSqliteOstroluxDb db(DatabasePath(keyed), KeyFor(keyed));
        db.Open();
        VDataFileQuery query;
        query.Limit = 1000;
        const VDataFileQueryResult result = db.QueryDataFiles(query);
        benchmark::DoNotOptimize(result.Rows.data());
    }
}
BENCHMARK(BM_OpenAndFirstPage)
    ->ArgName("keyed")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

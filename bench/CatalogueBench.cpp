// The catalogue at scale: 100,000 realistic data files (tracks of 51 points, 3 to 10 calibration
// values) stored one by one through AddOrUpdateDataFile, on an unkeyed and on a keyed file, beside
// the same statements and transactions issued directly through the SQLite C API on an unkeyed
// file (statements prepared once and reused, the same engine settings); then QueryDataFiles with
// the default query (limit 1000, no filter), a time range, a keyword and a calibration selection
// on both catalogues. Each query's time includes its COUNT.
//
// The Build benchmarks report rows_per_second of wall-clock time; run them before the Query
// benchmarks (the default order), which use the catalogues they built. A Query benchmark reports
// the time of the query on an open catalogue and, as first_query_ms, that of the first query after
// opening, which reads the table into the page cache.

#include "bench/BenchSupport.h"
#include "catalogue/SqliteOstroluxDb.h"
#include "foundation/Encoding.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace
{

using namespace Ostrolux;
using Bench::VBenchFolder;

constexpr int FileCount = 100000;
constexpr int LocationCount = 10;
constexpr std::uint32_t TypeCodes[] = {0x01000000, 0x02000000, 0x03000000, 0x04000000, 0x05000000};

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

// The files of the catalogue, made from a fixed seed: ten locations, a day folder for every
// hundred files, one survey line a file, two years of recordings.
std::vector<VDBDataFile> MakeFiles(const std::vector<std::int64_t>& locationIds)
{
    std::mt19937_64 random(20240131);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double frequencies[] = {18, 38, 70, 120, 200, 333};
    const VDateTime origin(2022, 1, 1);
    std::vector<VDBDataFile> files;
    files.reserve(FileCount);
    for (int i = 0; i < FileCount; ++i)
    {
        VDBDataFile file;
        file.LocationID = locationIds[i % LocationCount];
        file.FileName = L"survey_" + std::to_wstring(i) + L"_line" + std::to_wstring(i % 997) + L".raw";
        file.FileLocation = L"/data/location" + std::to_wstring(i % LocationCount) + L"/day" +
                            std::to_wstring(i / 100) + L"/";
        file.FileSize = 1000000 + static_cast<std::int64_t>(unit(random) * 1e9);
        file.StartTime =
            origin + VDateTime(static_cast<std::int64_t>(i) * 6300 * VDateTime::TicksPerSecond());
        file.StopTime = file.StartTime + VDateTime(std::int64_t{3600} * VDateTime::TicksPerSecond());
        file.FileLastModifiedTime = file.StopTime;
        file.RemoteFile = i % 7 == 0;
        file.Hash = L"hash" + std::to_wstring(random());
        file.LastScanId = L"6f1c2d1e-0000-4000-8000-000000000001";
        file.DataTypeID = TypeCodes[i % std::size(TypeCodes)];
        const double latitude = -60 + unit(random) * 120;
        const double longitude = -180 + unit(random) * 359;
        double minLat = latitude, maxLat = latitude, minLon = longitude, maxLon = longitude;
        for (int p = 0; p < 51; ++p)
        {
            const double lat = latitude + p * 0.001;
            const double lon = longitude + p * 0.0015;
            file.GpsFixes.emplace_back(
                file.StartTime + VDateTime(std::int64_t{p} * 72 * VDateTime::TicksPerSecond()), lat, lon);
            minLat = std::min(minLat, lat);
            maxLat = std::max(maxLat, lat);
            minLon = std::min(minLon, lon);
            maxLon = std::max(maxLon, lon);
        }
        file.MinLatitude = minLat;
        file.MaxLatitude = maxLat;
        file.MinLongitude = minLon;
        file.MaxLongitude = maxLon;
        const int channels = 1 + static_cast<int>(unit(random) * 4);
        for (int c = 0; c < channels && file.Calibrations.size() < 8; ++c)
        {
            const double f = frequencies[(i + c) % std::size(frequencies)];
            const bool wideband = (i + c) % 3 == 0;
            file.Calibrations.emplace_back(1, true, f, wideband ? 1 : 2, wideband ? c : -1);
            if (wideband)
            {
                file.Calibrations.emplace_back(4, true, f - 4, 1, c);
                file.Calibrations.emplace_back(5, true, f + 4, 1, c);
            }
        }
        file.Calibrations.emplace_back(2, true, 0.256 * (1 + i % 4), 0, -1);
        file.Calibrations.emplace_back(3, true, 1000.0 * (1 + i % 3), 0, -1);
        while (file.Calibrations.size() < 3)
            file.Calibrations.emplace_back(3, false, 0, 0, -1);
        file.Calibrations.resize(std::min<std::size_t>(file.Calibrations.size(), 10));
        file.PingCount = 1000 + i % 5000;
        files.push_back(std::move(file));
    }
    return files;
}

void FillFixedTables(IOstroluxDb& db, std::vector<std::int64_t>& locationIds)
{
    std::vector<VDBDataType> types;
    for (std::uint32_t code : TypeCodes)
        types.push_back({code, L"Type " + std::to_wstring(code >> 24)});
    db.AddDataTypes(types);
    std::vector<VDBCalibration> settings;
    for (std::int32_t id = 1; id <= 5; ++id)
        settings.emplace_back(id, GetCalSettingName(static_cast<std::uint32_t>(id)));
    db.AddCalibrations(settings);
    for (int l = 0; l < LocationCount; ++l)
    {
        VDBLocation location;
        location.Path = L"/data/location" + std::to_wstring(l);
        location.IsAvailable = true;
        locationIds.push_back(*db.AddLocation(location).LocationID);
    }
}

void BM_BuildCatalogue(benchmark::State& state)
{
    const bool keyed = state.range(0) != 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::wstring path = DatabasePath(keyed);
        for (const char* suffix : {"", "-wal", "-shm"})
            std::remove((WideToUtf8(path) + suffix).c_str());
        VSqliteOstroluxDb db(path, KeyFor(keyed));
        db.Open();
        std::vector<std::int64_t> locations;
        FillFixedTables(db, locations);
        const std::vector<VDBDataFile> files = MakeFiles(locations);
        state.ResumeTiming();
        for (const VDBDataFile& file : files)
            db.AddOrUpdateDataFile(file);
        state.PauseTiming();
        db.UpdateStatistics();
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
};

VDataFileQuery MakeQuery(QueryKind kind, IOstroluxDb& db)
{
    VDataFileQuery query;
    query.Limit = 1000;
    switch (kind)
    {
    case DefaultQuery:
        break;
    case TimeRangeQuery:
        query.Filters.push_back(DataFileFilters::TimeRange{VDateTime(2023, 3, 1), VDateTime(2023, 3, 31)});
        break;
    case KeywordQuery:
        query.Filters.push_back(DataFileFilters::Keywords{{L"line42."}});
        break;
    case CalibrationQuery:
    {
        DataFileFilters::CalibrationSelection selection;
        for (const VDBCalValue& value : db.GetCalValues())
        {
            VCalValueSelection s;
            static_cast<VDBCalValue&>(s) = value;
            s.Selected = value.CalID != 1 || value.Value == 38.0 || value.Value == 120.0;
            selection.Selections.push_back(s);
        }
        query.Filters.push_back(selection);
        break;
    }
    }
    return query;
}

void BM_Query(benchmark::State& state)
{
    const QueryKind kind = static_cast<QueryKind>(state.range(0));
    const bool keyed = state.range(1) != 0;
    VSqliteOstroluxDb db(DatabasePath(keyed), KeyFor(keyed));
    db.Open();
    const VDataFileQuery query = MakeQuery(kind, db);
    // The first query after opening reads (and decrypts) the table into the page cache; the
    // user's later queries find it there.
    const auto start = std::chrono::steady_clock::now();
    db.QueryDataFiles(query);
    state.counters["first_query_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::int64_t total = 0;
    for (auto _ : state)
    {
        const VDataFileQueryResult result = db.QueryDataFiles(query);
        total = result.TotalCount;
        benchmark::DoNotOptimize(result.Rows.data());
    }
    state.counters["matches"] = static_cast<double>(total);
}
BENCHMARK(BM_Query)
    ->ArgNames({"query", "keyed"})
    ->ArgsProduct({{DefaultQuery, TimeRangeQuery, KeywordQuery, CalibrationQuery}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

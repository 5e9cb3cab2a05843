// The cost of the page codec: 100,000 catalogue-like rows inserted in one transaction, and all of
// them read back from a cold page cache, on a keyed file and on an unkeyed file, both through the
// same connection layer and file layer. Compare the Keyed and Plain times of each pair: the whole
// workload, then its insert and read halves alone.

#include "bench/BenchSupport.h"
#include "catalogue/SqliteConnection.h"
#include "foundation/text/Encoding.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace
{

using namespace Ostrolux;

constexpr int RowCount = 100000;

// A fresh folder for the bench's database, removed with it at the end.
class VDatabaseFolder : public Bench::VBenchFolder
{
public:
    VDatabaseFolder() : VBenchFolder("catalogue-bench") {}
    std::wstring Database() const { return Utf8ToWide(PathOf("SQLiteDB.db")); }
    void RemoveDatabase() const
    {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            std::remove(PathOf(std::string("SQLiteDB.db") + suffix).c_str());
    }
};

std::wstring KeyFor(bool keyed)
{
    return keyed ? L"bench passphrase" : L"";
}

void CreateTable(VSqliteConnection& db)
{
    db.Execute(L"CREATE TABLE DATAFILES (DataFileID INTEGER PRIMARY KEY, FileName TEXT, FileLocation TEXT, "
               L"FileSize INTEGER, StartTime TEXT, MinLatitude REAL)");
}

// The rows in one transaction, through one prepared statement that is reset for each row.
void InsertRows(VSqliteConnection& db)
{
    VTransaction transaction(db);
    VSqliteStatement insert =
        db.Prepare(L"INSERT INTO DATAFILES (FileName, FileLocation, FileSize, StartTime, "
                   L"MinLatitude) VALUES (?, ?, ?, ?, ?)");
    const VDateTime start(2024, 5, 1, 8, 0, 0, 0);
    for (int i = 0; i < RowCount; ++i)
    {
        sqlite3_reset(insert.Handle());
        insert.Bind(1, L"survey_" + std::to_wstring(i) + L".raw", std::wstring(L"/data/surveys/2024/line_17"),
                    std::int64_t(1000000) + i, start, -40.5 + i * 1e-5);
        insert.Step();
    }
    transaction.Commit();
}

std::int64_t ReadRows(VSqliteConnection& db)
{
    std::int64_t total = 0;
    VSqliteStatement select = db.Prepare(L"SELECT FileName, FileSize, StartTime FROM DATAFILES");
    for (const VSqliteRow& row : select.Rows())
        total += static_cast<std::int64_t>(row.GetText(0).size()) + row.GetInt64(1) + row.GetText(2).size();
    return total;
}

void InsertBench(benchmark::State& state, bool keyed)
{
    VDatabaseFolder folder;
    for (auto _ : state)
    {
        state.PauseTiming();
        folder.RemoveDatabase();
        VSqliteConnection db(folder.Database(), KeyFor(keyed));
        db.Open(); // the key derivation is once per opening, not part of the workload
        CreateTable(db);
        state.ResumeTiming();
        InsertRows(db);
    }
    state.SetItemsProcessed(state.iterations() * RowCount);
}

void ReadBench(benchmark::State& state, bool keyed)
{
    VDatabaseFolder folder;
    {
        VSqliteConnection db(folder.Database(), KeyFor(keyed));
        db.Open();
        CreateTable(db);
        InsertRows(db);
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        VSqliteConnection db(folder.Database(), KeyFor(keyed)); // a cold page cache each time
        db.Open();
        state.ResumeTiming();
        benchmark::DoNotOptimize(ReadRows(db));
    }
    state.SetItemsProcessed(state.iterations() * RowCount);
}

// The whole workload: the inserts, then (after reopening, untimed) every row read back.
void WorkloadBench(benchmark::State& state, bool keyed)
{
    VDatabaseFolder folder;
    for (auto _ : state)
    {
        state.PauseTiming();
        folder.RemoveDatabase();
        auto db = std::make_unique<VSqliteConnection>(folder.Database(), KeyFor(keyed));
        db->Open();
        CreateTable(*db);
        state.ResumeTiming();
        InsertRows(*db);
        db->Close(); // the checkpoint that moves the log into the file belongs to the workload
        state.PauseTiming();
        db = std::make_unique<VSqliteConnection>(folder.Database(), KeyFor(keyed));
        db->Open();
        state.ResumeTiming();
        benchmark::DoNotOptimize(ReadRows(*db));
    }
    state.SetItemsProcessed(state.iterations() * RowCount);
}

} // namespace

BENCHMARK_CAPTURE(WorkloadBench, Plain, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(WorkloadBench, Keyed, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(InsertBench, Plain, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(InsertBench, Keyed, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(ReadBench, Plain, false)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(ReadBench, Keyed, true)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();

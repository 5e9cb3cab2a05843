#include "catalogue/SqliteOstroluxDb.h"
#include "tests/catalogue/CatalogueFixture.h"
#include "tests/support/LogCapture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace Ostrolux::Test
{
namespace
{

using CatalogueConcurrency = CatalogueTest;

// Two writers (the crawler's store and stamp calls, each in its own location), two readers (the
// file list's queries) and the statistics step that ends a scan (with the clean-up of unused
// calibration values, which runs it too) share one catalogue object. Every operation must see whole
// transactions only, each writer must get back the id of its own insert, and the statistics step,
// which writes on a connection of its own, must meet no write of the others.
TEST_F(CatalogueConcurrency, WritersAndReadersShareOneCatalogue)
{
    VLogCapture log;
    constexpr int FilesPerWriter = 120;
    auto db = OpenDb(L"concurrency key");
    FillFixedTables(*db);
    const std::int64_t locations[2] = {AddLocation(*db, L"/data/a"), AddLocation(*db, L"/data/b")};
    const std::wstring prefixes[2] = {L"a-", L"b-"};
    const std::wstring folders[2] = {L"/data/a/", L"/data/b/"};

    std::mutex errorsLock;
    std::vector<std::string> errors;
    auto fail = [&](const std::string& text)
    {
        std::lock_guard<std::mutex> guard(errorsLock);
        errors.push_back(text);
    };
    std::atomic<int> writersDone{0};
    std::atomic<int> filesStored{0};
    std::vector<std::int64_t> stored[2];

    auto writer = [&](int w)
    {
        try
        {
            std::vector<std::int64_t> batch;
            for (int i = 0; i < FilesPerWriter; ++i)
            {
                VDBDataFile file =
                    MakeDataFile(locations[w], prefixes[w] + std::to_wstring(i) + L".raw", folders[w]);
                file.Calibrations = {VCalValue(1, true, 38.0 + i % 7, 1, -1),
                                     VCalValue(2, true, 0.5 * w, 0, -1)};
                const std::int64_t id = db->AddOrUpdateDataFile(file);
                ++filesStored;
                stored[w].push_back(id);
                batch.push_back(id);
                if (batch.size() == 10)
                {
                    db->MarkDataFilesSeen(batch, locations[w], L"scan-" + prefixes[w]);
                    batch.clear();
                }
            }
        }
        catch (const std::exception& e)
        {
            fail(std::string("writer: ") + e.what());
        }
        ++writersDone;
    };

    auto reader = [&]
    {
        try
        {
            while (writersDone.load() < 2)
            {
                VDataFileQuery query;
                query.Limit = 25;
                query.SortColumn = 0;
                const VDataFileQueryResult result = db->QueryDataFiles(query);
                // The count and the rows come from one operation: no write can fall between them.
                if (result.Rows.size() !=
                    std::min<std::size_t>(25, static_cast<std::size_t>(result.TotalCount)))
                    fail("rows and count disagree");
                for (const VDBDataFile& file : result.Rows)
                {
                    const int w = file.LocationID == locations[0] ? 0 : 1;
                    if (file.FileName.rfind(prefixes[w], 0) != 0 || file.FileLocation != folders[w] ||
                        file.Calibrations.size() != 2)
                        fail("row mixed up");
                }
                db->CountDataFiles();
                db->GetCalValues();
            }
        }
        catch (const std::exception& e)
        {
            fail(std::string("reader: ") + e.what());
        }
    };

    // A step after every thirty files stored, and a query while the files come.
    auto statistics = [&]
    {
        try
        {
            VDataFileQuery query;
            query.Limit = 25;
            for (int next = 30; writersDone.load() < 2;)
            {
                if (filesStored.load() >= next)
                {
                    next += 30;
                    db->UpdateStatistics();
                    db->DeleteUnusedCalValues();
                }
                db->QueryDataFiles(query);
            }
        }
        catch (const std::exception& e)
        {
            fail(std::string("statistics: ") + e.what());
        }
    };

    std::vector<std::thread> threads;
    threads.emplace_back(writer, 0);
    threads.emplace_back(writer, 1);
    threads.emplace_back(reader);
    threads.emplace_back(reader);
    threads.emplace_back(statistics);
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
    // The statistics step logs its failures instead of throwing them.
    EXPECT_EQ(CountOccurrences(log.Finish(), "statistics"), 0u);
    EXPECT_EQ(db->CountDataFiles(), 2 * FilesPerWriter);
    for (int w = 0; w < 2; ++w)
    {
        ASSERT_EQ(stored[w].size(), static_cast<std::size_t>(FilesPerWriter));
        for (int i = 0; i < FilesPerWriter; ++i)
        {
            const auto found = db->FindDataFile(prefixes[w] + std::to_wstring(i) + L".raw", folders[w]);
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->first, stored[w][i]) << "writer " << w << " file " << i;
        }
    }
    // Every link row belongs to a stored file and each file has its two.
    VSqliteConnection check(DbPath(), L"concurrency key");
    check.Open();
    EXPECT_EQ(check.QueryScalar(L"SELECT COUNT(*) FROM DATAFILECALIBRATIONS"), 4 * FilesPerWriter);
    EXPECT_EQ(check.QueryScalar(L"SELECT COUNT(*) FROM DATAFILECALIBRATIONS WHERE DataFileID NOT IN "
                                L"(SELECT DataFileID FROM DATAFILES)"),
              0);
    EXPECT_EQ(check.QueryScalar(L"SELECT COUNT(*) FROM CALVALUES"), 7 + 2);
    EXPECT_EQ(check.QueryScalar(L"SELECT COUNT(*) FROM DATAFILES WHERE LastScanId LIKE 'scan-%'"),
              2 * FilesPerWriter);
}

// The engine's connections as the process opens them, through its hook for every new connection:
// the first one opened while capturing is kept, and each one opened while holding stops until
// released, at the point that the hold names: in its first write transaction, with everything
// written but not yet committed (at the engine's commit hook), or where it waits for the write lock
// that another connection holds (at its busy handler, after which it tries again). The catalogue's
// own connection is opened before the hold is armed, so the hold stops the statistics step's
// connection alone.
class VConnectionWatch
{
public:
    enum class VHoldAt
    {
        Commit,
        Busy,
    };

    VConnectionWatch()
    {
        Current = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&OnOpen));
    }
    ~VConnectionWatch()
    {
        Release();
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&OnOpen));
        Current = nullptr;
    }
    VConnectionWatch(const VConnectionWatch&) = delete;
    VConnectionWatch& operator=(const VConnectionWatch&) = delete;

    void Capture() { Capturing = true; }
    sqlite3* Captured() const { return CapturedDb.load(); }
    void Hold(VHoldAt at = VHoldAt::Commit)
    {
        HoldAt = at;
        Holding = true;
    }
    // Whether a held connection has stopped within the time.
    bool WaitUntilHeld(std::chrono::seconds time)
    {
        std::unique_lock lock(Mutex);
        return Changed.wait_for(lock, time, [this] { return Held; });
    }
    void Release()
    {
        Holding = false;
        std::lock_guard lock(Mutex);
        Released = true;
        Changed.notify_all();
    }

private:
    static int OnOpen(sqlite3* db, char**, const sqlite3_api_routines*)
    {
        VConnectionWatch* watch = Current;
        if (watch->Capturing.exchange(false))
            watch->CapturedDb = db;
        if (watch->Holding && watch->HoldAt == VHoldAt::Commit)
            sqlite3_commit_hook(db, &OnCommit, watch);
        if (watch->Holding && watch->HoldAt == VHoldAt::Busy)
            sqlite3_busy_handler(db, &OnBusy, watch);
        return SQLITE_OK;
    }
    void Stop()
    {
        std::unique_lock lock(Mutex);
        Held = true;
        Changed.notify_all();
        Changed.wait(lock, [this] { return Released; });
    }
    static int OnCommit(void* watch)
    {
        static_cast<VConnectionWatch*>(watch)->Stop();
        return 0; // commit
    }
    static int OnBusy(void* watch, int)
    {
        static_cast<VConnectionWatch*>(watch)->Stop();
        return 1; // try again
    }

    // The engine's hook takes a plain function.
    static inline VConnectionWatch* Current = nullptr;
    std::atomic<bool> Capturing{false};
    std::atomic<sqlite3*> CapturedDb{nullptr};
    std::atomic<bool> Holding{false};
    std::atomic<VHoldAt> HoldAt{VHoldAt::Commit};
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Held = false;
    bool Released = false;
};

// The plan of a statement on a connection, as the engine's EXPLAIN QUERY PLAN words it.
std::string QueryPlan(sqlite3* db, const std::string& sql)
{
    std::string plan;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return "no plan: " + std::string(sqlite3_errmsg(db));
    while (sqlite3_step(statement) == SQLITE_ROW)
        plan += reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)) + std::string("\n");
    sqlite3_finalize(statement);
    return plan;
}

// While the statistics step analyses the catalogue (held inside its write transaction, before its
// commit), the catalogue answers queries from the rows as they were, and a write waits for the step
// without holding up the queries; the step then counts the rows it saw, and the catalogue's own
// connection plans its queries with the new statistics (which a connection otherwise reads only with
// a changed schema).
TEST_F(CatalogueConcurrency, QueriesAndWritesDoNotWaitInsideTheStatisticsStep)
{
    constexpr std::chrono::seconds Bound{120};
    VLogCapture log;
    VConnectionWatch watch;
    watch.Capture();
    auto db = OpenDb(L"statistics key");
    sqlite3* catalogue = watch.Captured();
    ASSERT_NE(catalogue, nullptr);
    FillFixedTables(*db);
    const std::int64_t location = AddLocation(*db, L"/data/survey");
    // Forty files of as many latitudes, analysed; then forty others of one MinLatitude and forty
    // MaxLatitudes in their place. With the statistics of these, the engine seeks a MaxLatitude in
    // the latitude index by skipping over its first column.
    const auto addFiles = [&](const wchar_t* prefix, double minLatitudeStep)
    {
        std::vector<std::int64_t> ids;
        for (int i = 0; i < 40; ++i)
        {
            VDBDataFile file = MakeDataFile(location, prefix + std::to_wstring(i) + L".raw");
            file.MinLatitude = -50.0 + i * minLatitudeStep;
            file.MaxLatitude = -40.0 + i;
            ids.push_back(db->AddOrUpdateDataFile(file));
        }
        return ids;
    };
    addFiles(L"a", 0.5);
    db->UpdateStatistics();
    db->MarkDataFilesSeen(addFiles(L"f", 0.0), location, L"scan-2");
    db->RemoveDataFilesNotSeen(location, L"scan-2");
    const std::string skipScan = "SELECT COUNT(*) FROM DATAFILES WHERE MaxLatitude = -30.0";
    ASSERT_EQ(QueryPlan(catalogue, skipScan).find("ANY(MinLatitude)"), std::string::npos)
        << QueryPlan(catalogue, skipScan);
    VDataFileQuery query;
    query.Limit = 25;
    query.SortColumn = 0;
    const VDataFileQueryResult before = db->QueryDataFiles(query);

    watch.Hold();
    std::future<void> statistics = std::async(std::launch::async, [&] { db->UpdateStatistics(); });
    const bool held = watch.WaitUntilHeld(Bound);
    std::future<std::int64_t> writer = std::async(
        std::launch::async, [&] { return db->AddOrUpdateDataFile(MakeDataFile(location, L"late.raw")); });
    std::future<std::pair<VDataFileQueryResult, std::int64_t>> reader = std::async(
        std::launch::async, [&] { return std::make_pair(db->QueryDataFiles(query), db->CountDataFiles()); });
    const bool answered = reader.wait_for(Bound) == std::future_status::ready;
    const bool writerWaited = writer.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    watch.Release();
    statistics.get();
    EXPECT_TRUE(held);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(writerWaited);
    EXPECT_NO_THROW(writer.get());
    const auto [during, count] = reader.get();
    EXPECT_EQ(count, 40);
    EXPECT_EQ(during.TotalCount, before.TotalCount);
    std::vector<std::wstring> beforeNames, duringNames;
    for (const VDBDataFile& file : before.Rows)
        beforeNames.push_back(file.FileName);
    for (const VDBDataFile& file : during.Rows)
        duringNames.push_back(file.FileName);
    EXPECT_EQ(duringNames, beforeNames);

    EXPECT_EQ(db->CountDataFiles(), 41);
    VSqliteConnection check(DbPath(), L"statistics key");
    check.Open();
    EXPECT_EQ(
        check.QueryScalar(L"SELECT COUNT(*) FROM sqlite_stat1 WHERE idx = 'DATAFILES_LOCATIONID_INDEX' AND "
                          L"stat = '40 40'"),
        1);
    EXPECT_NE(QueryPlan(catalogue, skipScan).find("ANY(MinLatitude)"), std::string::npos)
        << QueryPlan(catalogue, skipScan);
    EXPECT_EQ(CountOccurrences(log.Finish(), "statistics"), 0u);
}

// A cancel stops the statistics step while it runs: here the step waits inside its ANALYZE for the
// write lock that another connection holds, is cancelled, and then gets the lock. The interrupted
// step leaves the statistics as they were, logs that it was cancelled (no failure), and leaves the
// catalogue's own connection as it was; the next step gathers them.
TEST_F(CatalogueConcurrency, ACancelledStatisticsStepLeavesTheStatisticsAndTheNextOneGathersThem)
{
    constexpr std::chrono::seconds Bound{120};
    VLogCapture log;
    VConnectionWatch watch;
    auto db = OpenDb(L"statistics key");
    FillFixedTables(*db);
    const std::int64_t location = AddLocation(*db, L"/data/survey");
    const auto addFiles = [&](const wchar_t* prefix)
    {
        for (int i = 0; i < 100; ++i)
            db->AddOrUpdateDataFile(MakeDataFile(location, prefix + std::to_wstring(i) + L".raw"));
    };
    VSqliteConnection check(DbPath(), L"statistics key");
    check.Open();
    // Whether the statistics of the location index count that many files.
    const auto counted = [&](int files)
    {
        const std::wstring stat = std::to_wstring(files) + L" " + std::to_wstring(files);
        return check.QueryScalar(
                   L"SELECT COUNT(*) FROM sqlite_stat1 WHERE idx = 'DATAFILES_LOCATIONID_INDEX' "
                   L"AND stat = '" +
                   stat + L"'") == 1;
    };
    addFiles(L"a");
    db->UpdateStatistics();
    ASSERT_TRUE(counted(100));
    addFiles(L"b");

    check.Execute(L"BEGIN IMMEDIATE;");
    watch.Hold(VConnectionWatch::VHoldAt::Busy);
    VCancellationTokenSource cancel;
    std::future<void> statistics =
        std::async(std::launch::async, [&] { db->UpdateStatistics(cancel.GetToken()); });
    const bool held = watch.WaitUntilHeld(Bound);
    cancel.Cancel();
    check.Execute(L"ROLLBACK;");
    watch.Release();
    ASSERT_TRUE(held);
    ASSERT_EQ(statistics.wait_for(Bound), std::future_status::ready);
    statistics.get();
    EXPECT_TRUE(counted(100));
    EXPECT_EQ(db->CountDataFiles(), 200);
    // The clean-up of the calibration values gathers them with the same cancellation.
    EXPECT_TRUE(db->DeleteUnusedCalValues(cancel.GetToken()));
    EXPECT_TRUE(counted(100));

    db->UpdateStatistics();
    EXPECT_TRUE(counted(200));
    const std::string text = log.Finish();
    EXPECT_EQ(CountOccurrences(text, "Gathering the statistics was cancelled"), 2u) << text;
    EXPECT_EQ(CountOccurrences(text, "statistics"), 2u) << text;
}

} // namespace
} // namespace Ostrolux::Test

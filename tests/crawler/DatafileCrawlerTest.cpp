#include "crawler/DatafileCrawler.h"

#include "catalogue/SqliteConnection.h"
#include "foundation/threads/SynchronizationContext.h"
#include "tests/crawler/CrawlerFixture.h"
#include "tests/support/FaultVfs.h"
#include "tests/support/HangGuard.h"

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::VTestFileBuilder;
using VNote = VScanStatusNotification;

// Below the codec's file layer before any catalogue opens.
const bool FaultVfsInstalled = Ostrolux::Test::InstallFaultVfs();

class DatafileCrawlerTest : public Ostrolux::Test::VCrawlerFixture
{
public:
    // A clock that stands still unless a test moves it, so only the first progress notification of a
    // callback passes and elapsed times read 0.
    std::shared_ptr<std::atomic<int64_t>> Now =
        std::make_shared<std::atomic<int64_t>>(16'000'000'000'000'000);
    VScanClock Clock() const
    {
        return [now = Now] { return now->load(); };
    }

    // The UI thread of the test: the crawler posts here, DrainUi delivers.
    TVclSynchronizationContext Ui{nullptr};
    std::vector<VNote> Notes;

    std::unique_ptr<VDatafileCrawler> MakeCrawler()
    {
        auto crawler = std::make_unique<VDatafileCrawler>(Db, Registry, Clock());
        crawler->ScanStatusEvent().Subscribe([this](const VNote& note) { Notes.push_back(note); });
        return crawler;
    }

    // Waits until the scan has ended and delivers what it posted; then joins the thread of a scan
    // that did not fail (a statistics step still running is interrupted), while a failed scan, which
    // runs no step, keeps its state.
    void FinishScan(VDatafileCrawler& crawler)
    {
        while (crawler.IsScanning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Ui.RunPendingTasks();
        if (Notes.empty() || Notes.back().State != VNote::Failed)
            crawler.CancelScan();
    }
};

TEST_F(DatafileCrawlerTest, ScanReportsStartProgressAndEndAndLogsTheSummary)
{
    Ostrolux::Test::VLogCapture log;
    const VDBLocation first = AddLocation("one");
    const VDBLocation second = AddLocation("two");
    Write("one/a.tst", VTestFileBuilder().Pings(1).Bytes());
    Write("one/b.txt", "text");
    Write("two/c.tst", VTestFileBuilder().Pings(2).Bytes());
    auto crawler = MakeCrawler();
    crawler->ScanAllLocations();
    FinishScan(*crawler);

    // Each location task throttles with its own copy of the callback: its first progress notification
    // passes, and as the clock does not move, no later one does. A file counts as read once it is read,
    // and as added once its store batch is stored, at the latest when its location's walk ends.
    EXPECT_EQ(Notes, (std::vector<VNote>{{0, 0, 0, 0}, {1, 1, 1, 0}, {1, 3, 2, 1}, {3, 3, 2, 2}}));
    EXPECT_EQ(FileNames(), (std::vector<std::wstring>{L"a.tst", L"c.tst"}));
    const std::wstring scanId = FileNamed(L"a.tst")->LastScanId;
    EXPECT_EQ(FileNamed(L"c.tst")->LastScanId, scanId);
    EXPECT_EQ(Db->StatisticsCalls, 1);
    EXPECT_FALSE(crawler->IsScanning());
    EXPECT_FALSE(crawler->IsLocationBeingScanned(first));

    // A second scan gets its own id.
    crawler->ScanLocations({second});
    FinishScan(*crawler);
    EXPECT_NE(FileNamed(L"c.tst")->LastScanId, scanId);
    EXPECT_EQ(FileNamed(L"a.tst")->LastScanId, scanId);

    const std::string text = log.Finish();
    EXPECT_NE(text.find("Scan found 2 files from 3 files in 0.000s"), std::string::npos) << text;
    EXPECT_NE(text.find("Scan found 1 files from 1 files in 0.000s"), std::string::npos) << text;
}

TEST_F(DatafileCrawlerTest, AFullDiskStopsTheScanWithItsMessageKeepsWhatWasStoredAndTheNextScanCompletes)
{
    ASSERT_TRUE(FaultVfsInstalled);
    Ostrolux::Test::VLogCapture log;
    const VDBLocation first = AddLocation("one");
    const VDBLocation second = AddLocation("two");
    for (int i = 0; i < 1500; ++i)
        Write("one/f" + std::to_string(i) + ".tst", VTestFileBuilder().Pings(i).Bytes());
    Write("two/c.tst", VTestFileBuilder().Pings(2).Bytes());
    auto crawler = MakeCrawler();
    {
        const Ostrolux::Test::VDiskFull full(Temp.Path(), 400 * 1024);
        crawler->ScanAllLocations();
        FinishScan(*crawler);
        EXPECT_GT(full.RefusedWrites(), 0);
    }
    ASSERT_FALSE(Notes.empty());
    const VNote failed = Notes.back();
    EXPECT_EQ(failed.State, VNote::Failed);
    EXPECT_EQ(failed.Message, L"The catalogue could not be written because the disk is full: " +
                                  Utf8ToWide(Temp.Path()) + L". The files scanned so far are kept.");
    // What was stored before stays; the failed batch was not tried file by file, nothing was
    // removed, and the second location was not scanned at all.
    const std::vector<std::wstring> stored = FileNames();
    EXPECT_EQ(static_cast<int32_t>(stored.size()), failed.FilesAdded);
    EXPECT_GT(stored.size(), 0u);
    EXPECT_LT(stored.size(), 1500u);
    EXPECT_EQ(std::count(stored.begin(), stored.end(), L"c.tst"), 0);
    EXPECT_EQ(Db->CallCount("AddOrUpdateDataFile"), 0);
    EXPECT_EQ(Db->RemoveCalls, 0);
    EXPECT_TRUE(crawler->IsLocationScanFailed(first));
    EXPECT_TRUE(crawler->IsLocationScanFailed(second));

    // With room again, the next scan of everything completes.
    Notes.clear();
    crawler->ScanAllLocations();
    FinishScan(*crawler);
    ASSERT_FALSE(Notes.empty());
    EXPECT_EQ(Notes.back().State, VNote::Finished);
    EXPECT_EQ(FileNames().size(), 1501u);
    EXPECT_FALSE(crawler->IsLocationScanFailed(first));

    const std::string text = log.Finish();
    EXPECT_EQ(Ostrolux::Test::CountOccurrences(text, "Scan stopped after"), 1u) << text;
    EXPECT_EQ(Ostrolux::Test::CountOccurrences(text, "Unexpected error"), 0u) << text;
}

TEST_F(DatafileCrawlerTest, RefusedScansEndAtOnceWithTheReason)
{
    const VDBLocation location = AddLocation("one");
    Write("one/a.tst", VTestFileBuilder().Pings(1).Bytes());
    auto crawler = MakeCrawler();
    crawler->RefuseScans(L"The catalogue could not be written because the disk is full: /data.");
    crawler->ScanLocations({location});
    EXPECT_FALSE(crawler->IsScanning());
    EXPECT_EQ(Notes,
              (std::vector<VNote>{{VNote::Failed, 0, 0, 0,
                                   L"The catalogue could not be written because the disk is full: /data."}}));
    EXPECT_TRUE(FileNames().empty());

    crawler->RefuseScans(L"");
    crawler->ScanLocations({location});
    FinishScan(*crawler);
    EXPECT_EQ(FileNames(), (std::vector<std::wstring>{L"a.tst"}));
}

TEST_F(DatafileCrawlerTest, EmptyScanStillReportsAndUpdatesStatistics)
{
    Ostrolux::Test::VLogCapture log;
    auto crawler = MakeCrawler();
    crawler->ScanLocations({});
    FinishScan(*crawler);
    EXPECT_EQ(Notes, (std::vector<VNote>{{0, 0, 0, 0}, {3, 0, 0, 0}}));
    EXPECT_EQ(Db->StatisticsCalls, 1);
    EXPECT_NE(log.Finish().find("Scan found 0 files from 0 files in 0.000s"), std::string::npos);
}

TEST_F(DatafileCrawlerTest, CancelStopsTheScanStoresNothingHalfReadAndRemovesNothing)
{
    Ostrolux::Test::VLogCapture log;
    const VDBLocation first = AddLocation("one");
    const VDBLocation second = AddLocation("two");
    const VDBLocation third = AddLocation("three");
    Write("one/a.tst", VTestFileBuilder().Pings(1).Bytes());
    const std::wstring old = Write("two/old.tst", VTestFileBuilder().Pings(2).Bytes());
    auto crawler = MakeCrawler();
    crawler->ScanLocations({second});
    FinishScan(*crawler);
    ASSERT_TRUE(RemoveFile(old));
    Write("two/wait.tst", VTestFileBuilder().Wait().Pings(5).Bytes());
    Write("three/n.tst", VTestFileBuilder().Pings(3).Bytes());
    Notes.clear();
    Db->ClearRecords();

    // The reader of wait.tst blocks until the scan is cancelled.
    std::atomic<bool> waiting{false};
    Ostrolux::Test::VTestReader::OnWait() = [&waiting](const VEchoDataFile& reader)
    {
        waiting = true;
        waiting.notify_all();
        while (!reader.IsCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    crawler->ScanLocations({first, second, third});
    waiting.wait(false);
    EXPECT_TRUE(crawler->IsScanning());
    EXPECT_TRUE(crawler->IsLocationBeingScanned(second));
    EXPECT_TRUE(crawler->IsLocationBeingScanned(third));
    VDBLocation other;
    other.LocationID = 999;
    EXPECT_FALSE(crawler->IsLocationBeingScanned(other));
    EXPECT_FALSE(crawler->IsLocationBeingScanned(VDBLocation()));

    crawler->CancelScan();
    EXPECT_FALSE(crawler->IsScanning());
    EXPECT_FALSE(crawler->IsLocationBeingScanned(second));
    Ui.RunPendingTasks();

    // wait.tst, whose reading the cancel cut short, counts as scanned and not read, and its progress
    // notification (the second location's first) comes before the end.
    EXPECT_EQ(Notes, (std::vector<VNote>{{0, 0, 0, 0}, {1, 1, 1, 0}, {1, 2, 1, 1}, {2, 2, 1, 1}}));
    // old.tst stays (nothing removed), wait.tst was not stored, the third location was never walked.
    EXPECT_EQ(FileNames(), (std::vector<std::wstring>{L"a.tst", L"old.tst"}));
    EXPECT_EQ(Db->RemoveCalls, 1); // the first location only
    EXPECT_EQ(Db->StatisticsCalls, 1);
    const std::string text = log.Finish();
    EXPECT_NE(text.find("Scan was cancelled however still found 1 files from 2 files in 0.000s"),
              std::string::npos)
        << text;
}

TEST_F(DatafileCrawlerTest, StartingAScanCancelsTheRunningOne)
{
    const VDBLocation location = AddLocation("one");
    Write("one/wait.tst", VTestFileBuilder().Wait().Bytes());
    std::atomic<int> waits{0};
    Ostrolux::Test::VTestReader::OnWait() = [&waits](const VEchoDataFile& reader)
    {
        // Only the first scan blocks.
        if (++waits == 1)
        {
            waits.notify_all();
            while (!reader.IsCancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    auto crawler = MakeCrawler();
    crawler->ScanLocations({location});
    waits.wait(0);
    crawler->ScanLocations({location});
    FinishScan(*crawler);
    // The first scan's state 2 comes before the second scan's state 0. The file whose reading the
    // first scan's cancel cut short counts as scanned and not read, with its progress notification.
    EXPECT_EQ(Notes,
              (std::vector<VNote>{
                  {0, 0, 0, 0}, {1, 1, 0, 0}, {2, 1, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 0}, {3, 1, 1, 1}}));
    EXPECT_EQ(FileNames(), std::vector<std::wstring>{L"wait.tst"});
}

// The scan is over once it tells its last state: when Finished is raised, the crawler says that
// nothing is scanned, while its thread still runs the statistics step. That step (held here until
// its cancellation shows) holds up neither a new scan nor the crawler's end: both interrupt it and
// return. The step of a scan that nothing cancels runs whole.
TEST_F(DatafileCrawlerTest, TheStatisticsStepAfterAScanIsNoPartOfItAndIsNotWaitedFor)
{
    const Ostrolux::Test::VHangGuard guard;
    Ostrolux::Test::VLogCapture log;
    const VDBLocation location = AddLocation("one");
    Write("one/a.tst", VTestFileBuilder().Pings(1).Bytes());
    std::atomic<bool> holding{true};
    std::atomic<int> held{0};
    Db->SetHook(
        [&](std::string_view call)
        {
            if (call != "UpdateStatistics" || !holding)
                return;
            const VCancellationToken cancel = Db->StatisticsCancellation();
            ++held;
            held.notify_all();
            while (!cancel.IsCancellationRequested())
                std::this_thread::yield();
        });
    auto crawler = MakeCrawler();
    struct VSeen
    {
        int32_t State;
        bool Scanning;
        bool Covered;
    };
    std::vector<VSeen> seen;
    crawler->ScanStatusEvent().Subscribe(
        [&](const VNote& note) {
            seen.push_back({note.State, crawler->IsScanning(), crawler->IsLocationBeingScanned(location)});
        });
    const auto statisticsTables = [this]
    {
        VSqliteConnection check(Temp.WidePathOf("SQLiteDB" + std::to_string(CatalogueCount) + ".db"), L"");
        check.Open();
        return check.QueryScalar(L"SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_stat1'");
    };

    crawler->ScanLocations({location});
    held.wait(0);
    Ui.RunPendingTasks();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].State, VNote::Finished);
    EXPECT_FALSE(seen[2].Scanning);
    EXPECT_FALSE(seen[2].Covered);
    EXPECT_FALSE(crawler->IsScanning());

    // A new scan cancels the held step; its own step runs whole.
    holding = false;
    crawler->ScanLocations({location});
    for (int ended = Db->StatisticsEnded; ended < 2; ended = Db->StatisticsEnded)
        Db->StatisticsEnded.wait(ended);
    EXPECT_EQ(statisticsTables(), 1);
    Ui.RunPendingTasks();
    EXPECT_EQ(seen.back().State, VNote::Finished);

    // The crawler's end cancels a held step too.
    holding = true;
    crawler->ScanLocations({location});
    held.wait(1);
    crawler.reset();
    EXPECT_EQ(Db->StatisticsCalls, 3);
    const std::string text = log.Finish();
    EXPECT_NE(text.find("Gathering the statistics was cancelled"), std::string::npos) << text;
    EXPECT_EQ(Ostrolux::Test::CountOccurrences(text, "failed"), 0u) << text;
}

TEST_F(DatafileCrawlerTest, NotificationsAfterTheCrawlerIsGoneAreDropped)
{
    auto crawler = MakeCrawler();
    crawler->ScanLocations({});
    while (crawler->IsScanning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    crawler.reset();
    Ui.RunPendingTasks();
    EXPECT_TRUE(Notes.empty());

    // CancelScan without a scan does nothing.
    crawler = MakeCrawler();
    crawler->CancelScan();
    EXPECT_FALSE(crawler->IsScanning());
}

TEST_F(DatafileCrawlerTest, ProgressIsThrottledPerCallbackCopy)
{
    auto event = std::make_shared<VScanStatusEvent>();
    event->Subscribe([this](const VNote& note) { Notes.push_back(note); });
    VThresholdedStatusNotification callback(event, Clock());
    const auto at = [&](int64_t ms, int32_t state, int32_t n)
    {
        *Now = 16'000'000'000'000'000 + ms * 10'000;
        callback(VNote{state, n, 0, 0});
    };
    at(0, 1, 1);   // the first passes
    at(100, 1, 2); // 100 ms later: dropped
    at(150, 0, 3); // other states always pass
    at(180, 2, 4);
    at(190, 3, 5);
    at(200, 1, 6); // exactly 200 ms: dropped
    VThresholdedStatusNotification copy = callback;
    *Now += 1;
    copy(VNote{1, 7, 0, 0});     // just over 200 ms: passes through the copy...
    callback(VNote{1, 8, 0, 0}); // ...and through the original, which throttles on its own
    at(300, 1, 9);               // within 200 ms of the last pass
    Ui.RunPendingTasks();
    std::vector<int32_t> passed;
    for (const VNote& note : Notes)
        passed.push_back(note.FilesScanned);
    EXPECT_EQ(passed, (std::vector<int32_t>{1, 3, 4, 5, 7, 8}));
}

TEST(DatafileCrawlerListsTest, SupportedTypesCalibrationSettingsAndScanIds)
{
    auto registry = Ostrolux::Test::MakeTestRegistry({{0xB0000000, L"a", "A"}, {0x96000000, L"q", "Q"}});
    VDatafileCrawler crawler(nullptr, registry);
    EXPECT_EQ(crawler.GetSupportedDataTypes(),
              (std::vector<VDBDataType>{{0xB0000000, L"Ex60/Ex70/EK15"},
                                        {0x96000000, L"Quorvane Data File Format"}}));
    EXPECT_EQ(VDatafileCrawler::GetCalibrationSettings(),
              (std::vector<VDBCalibration>{{1, L"Frequency"},
                                           {2, L"Transmitted pulse length"},
                                           {3, L"Transmitted power"},
                                           {4, L"Start frequency"},
                                           {5, L"End frequency"}}));

    std::set<std::wstring> ids;
    for (int i = 0; i < 200; ++i)
    {
        const std::wstring id = MakeScanId();
        ASSERT_EQ(id.size(), 36u);
        for (size_t k = 0; k < id.size(); ++k)
        {
            if (k == 8 || k == 13 || k == 18 || k == 23)
                EXPECT_EQ(id[k], L'-') << id;
            else
                EXPECT_TRUE((id[k] >= L'0' && id[k] <= L'9') || (id[k] >= L'a' && id[k] <= L'f')) << id;
        }
        EXPECT_EQ(id[14], L'4') << id;
        EXPECT_TRUE(id[19] == L'8' || id[19] == L'9' || id[19] == L'a' || id[19] == L'b') << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 200u);
}

} // namespace
} // namespace Ostrolux

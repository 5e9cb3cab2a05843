#include "crawler/ScanLocationTask.h"

#include "foundation/files/NetworkShare.h"
#include "tests/crawler/CrawlerFixture.h"
#include "tests/support/LongPaths.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <filesystem>
#include <linux/capability.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::VTestFileBuilder;

const VDateTime T0(2021, 6, 1, 12, 0, 0, 0);
const VDateTime FileTime(2022, 2, 3, 4, 5, 6, 70);

class ScanLocationTaskTest : public Ostrolux::Test::VCrawlerFixture
{
protected:
    // Runs one location task on this thread; returns the counters it reached.
    VScanStatusNotification RunTask(const VDBLocation& location, const std::wstring& scanId,
                                    const VCancellationToken& token = {},
                                    size_t readAhead = VScanLocationTask::ReadAheadFiles)
    {
        VSynchronizedCounter scanned(0), read(0), added(0);
        VScanLocationTask task(
            1, OpenPool.get(), Db, Registry, location, scanId, &scanned, &read, &added,
            [this](const VScanStatusNotification& n) { Notes.push_back(n); }, token, nullptr, readAhead);
        task();
        return {VScanStatusNotification::Progress, scanned.GetValue(), read.GetValue(), added.GetValue()};
    }

    // RunTask with the folder share (below the temporary folder) in the mount table as a network
    // share.
    void RunTaskWithNetworkMount(const VDBLocation& location, const std::string& share)
    {
        Write("mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n36 22 0:50 / " + Temp.PathOf(share) +
                               " rw - cifs //nas/sonar rw\n");
        VShareSources sources;
        sources.MountInfoFile = Temp.PathOf("mountinfo");
        SetShareSources(sources);
        RunTask(location, L"scan-1");
        SetShareSources(VShareSources());
    }

    // The opening pool, as the crawler has it.
    std::unique_ptr<VThreadPool> OpenPool = VScanLocationTask::MakeOpenPool();
    std::vector<VScanStatusNotification> Notes;
};

TEST_F(ScanLocationTaskTest, StoresEveryFieldOfARecognisedFile)
{
    Ostrolux::Test::VLogCapture log;
    const VDBLocation location = AddLocation("survey");
    VTestFileBuilder a;
    for (int i = 0; i < 100; ++i)
        a.Position(T0 + VDateTime::FromSecondsAndMilliseconds(i, 0), -41.0 + i * 0.01, 147.0 - i * 0.02);
    a.Cal(VCalValue(1, true, 38.0, 2, -1)).Cal(VCalValue(2, true, 1.024, 0, -1)).Pings(200).Pings(50);
    const std::wstring aPath = Write("survey/a.tst", a.Bytes());
    SetFileTimes(aPath, FileTime);
    Write("survey/sub/deeper/b.tst", VTestFileBuilder().Time(T0).Pings(3).Bytes());
    Write("survey/notes.txt", "not a data file");
    Write("survey/junk.tst", "no magic here");
    const std::wstring failPath = Write("survey/fail.tst", VTestFileBuilder().Fail().Bytes());
    const std::wstring throwPath = Write("survey/throw.tst", VTestFileBuilder().Throw().Bytes());
    // Entries the walk passes over: a FIFO (never opened), a link back up (walked once), a name
    // that is not UTF-8 (scanned, not read), and a dangling link.
    ASSERT_EQ(mkfifo(Temp.PathOf("survey/pipe.tst").c_str(), 0600), 0);
    ASSERT_EQ(symlink(Temp.PathOf("survey").c_str(), Temp.PathOf("survey/sub/loop").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent/x.tst", Temp.PathOf("survey/dangling.tst").c_str()), 0);
    Write("survey/\xff\xfe.tst", VTestFileBuilder().Pings(1).Bytes());

    const VScanStatusNotification counts = RunTask(location, L"scan-1");
    EXPECT_EQ(counts, (VScanStatusNotification{1, 7, 2, 2}));
    ASSERT_FALSE(Notes.empty());
    EXPECT_EQ(Notes.back(), (VScanStatusNotification{1, 7, 2, 2}));
    EXPECT_EQ(FileNames(), (std::vector<std::wstring>{L"a.tst", L"b.tst"}));

    const VDBDataFile file = *FileNamed(L"a.tst");
    EXPECT_EQ(file.LocationID, *location.LocationID);
    EXPECT_EQ(file.FileLocation, Utf8ToWide(Temp.PathOf("survey")) + L"/");
    EXPECT_EQ(file.FileSize, static_cast<int64_t>(a.Bytes().size()));
    EXPECT_EQ(file.FileLastModifiedTime, FileTime);
    EXPECT_FALSE(file.RemoteFile);
    EXPECT_EQ(file.Hash, Ostrolux::Test::FingerprintOf(a.Bytes()));
    EXPECT_EQ(file.LastScanId, L"scan-1");
    EXPECT_EQ(file.DataTypeID, Ostrolux::Test::TestType);
    EXPECT_EQ(file.StartTime, T0);
    EXPECT_EQ(file.StopTime, T0 + VDateTime::FromSecondsAndMilliseconds(99, 0));
    EXPECT_DOUBLE_EQ(*file.MinLatitude, -41.0);
    EXPECT_DOUBLE_EQ(*file.MaxLatitude, -41.0 + 99 * 0.01);
    EXPECT_DOUBLE_EQ(*file.MinLongitude, 147.0 - 99 * 0.02);
    EXPECT_DOUBLE_EQ(*file.MaxLongitude, 147.0);
    ASSERT_EQ(file.GpsFixes.size(), 51u);
    EXPECT_EQ(file.GpsFixes[1].Time, T0 + VDateTime::FromSecondsAndMilliseconds(2, 0));
    EXPECT_EQ(file.GpsFixes[50].Time, T0 + VDateTime::FromSecondsAndMilliseconds(99, 0));
    VCalValue power;
    power.CalSettingID = 3;
    EXPECT_EQ(file.Calibrations, (std::vector<VCalValue>{VCalValue(1, true, 38.0, 2, -1),
                                                         VCalValue(2, true, 1.024, 0, -1), power}));
    EXPECT_EQ(file.PingCount, 250);

    const VDBDataFile b = *FileNamed(L"b.tst");
    EXPECT_EQ(b.FileLocation, Utf8ToWide(Temp.PathOf("survey/sub/deeper")) + L"/");
    EXPECT_FALSE(b.MinLatitude.has_value());
    EXPECT_FALSE(b.MaxLongitude.has_value());
    EXPECT_TRUE(b.GpsFixes.empty());
    EXPECT_EQ(b.StartTime, T0);
    EXPECT_EQ(b.PingCount, 3);

    const std::string text = log.Finish();
    EXPECT_NE(text.find("Error: Data file \"" + WideToUtf8(failPath) + "\" could not be read."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Unexpected error occurred reading '" + WideToUtf8(throwPath) +
                        "'\nException details: test reader failure"),
              std::string::npos)
        << text;
}

TEST_F(ScanLocationTaskTest, RescanStampsUnchangedFilesInBatchesWithoutOpeningThem)
{
    const VDBLocation location = AddLocation("many");
    for (int i = 0; i < 120; ++i)
        Write("many/f" + std::to_string(i) + ".tst", VTestFileBuilder().Pings(i).Bytes());
    EXPECT_EQ(RunTask(location, L"scan-1"), (VScanStatusNotification{1, 120, 120, 120}));
    Db->ClearRecords();
    TestReader::ResetHooks();

    const int lookupsBefore = Db->CallCount("LookUpDataFiles");
    const int singleLookupsBefore = Db->CallCount("FindUnchangedDataFile");
    EXPECT_EQ(RunTask(location, L"scan-2"), (VScanStatusNotification{1, 120, 120, 0}));
    EXPECT_EQ(Ostrolux::Test::TestReaderStats().ContentTests, 0);
    EXPECT_EQ(Db->SeenBatchSizes, (std::vector<size_t>{50, 50, 20}));
    // The folder's files are looked up together, in one read of the catalogue.
    EXPECT_EQ(Db->CallCount("LookUpDataFiles") - lookupsBefore, 1);
    EXPECT_EQ(Db->CallCount("FindUnchangedDataFile") - singleLookupsBefore, 0);
    EXPECT_EQ(Db->RemoveCalls, 1);
    const std::vector<VDBDataFile> files = AllFiles();
    ASSERT_EQ(files.size(), 120u);
    for (const VDBDataFile& file : files)
        EXPECT_EQ(file.LastScanId, L"scan-2") << WideToUtf8(file.FileName);
}

TEST_F(ScanLocationTaskTest, ASeenBatchThatFailsIsTriedOnceSoTheWalkStaysLinear)
{
    const VDBLocation location = AddLocation("many");
    for (int i = 0; i < 300; ++i)
        Write("many/f" + std::to_string(i) + ".tst", VTestFileBuilder().Pings(i).Bytes());
    const std::wstring old = Write("many/old.tst", VTestFileBuilder().Pings(1).Bytes());
    RunTask(location, L"scan-1");
    ASSERT_TRUE(RemoveFile(old));
    Db->ClearRecords();
    Notes.clear();

    // A location id that is not in the catalogue: every stamp breaks the foreign key, as it does
    // when the location is removed during its scan.
    VDBLocation gone = location;
    gone.LocationID = 999;
    Ostrolux::Test::VLogCapture log;
    const int marksBefore = Db->CallCount("MarkDataFilesSeen");
    EXPECT_EQ(RunTask(gone, L"scan-2"), (VScanStatusNotification{1, 300, 300, 0}));
    // One statement per batch of 50, not one more (and one id longer) for every later file.
    EXPECT_EQ(Db->CallCount("MarkDataFilesSeen") - marksBefore, 6);
    // Every file was reported, and nothing unseen was removed.
    ASSERT_FALSE(Notes.empty());
    EXPECT_EQ(Notes.back().FilesScanned, 300);
    EXPECT_EQ(Db->RemoveCalls, 0);
    EXPECT_EQ(FileNames().size(), 301u);
    const std::string text = log.Finish();
    EXPECT_EQ(Ostrolux::Test::CountOccurrences(text, "could not be marked as seen"), 1u) << text;
}

TEST_F(ScanLocationTaskTest, ChangedFileIsReadAgainTouchedFileIsStampedVanishedFilesAreRemoved)
{
    const VDBLocation location = AddLocation("loc");
    Write("loc/keep.tst", VTestFileBuilder().Pings(1).Bytes());
    const std::wstring change = Write("loc/change.tst", VTestFileBuilder().Pings(2).Bytes());
    const std::wstring touch = Write("loc/touch.tst", VTestFileBuilder().Pings(3).Bytes());
    const std::wstring gone = Write("loc/gone.tst", VTestFileBuilder().Pings(4).Bytes());
    const std::wstring broken = Write("loc/broken.tst", VTestFileBuilder().Pings(5).Bytes());
    RunTask(location, L"scan-1");
    const int64_t changeId = *FileNamed(L"change.tst")->DataFileID;
    const int64_t touchId = *FileNamed(L"touch.tst")->DataFileID;

    Write("loc/change.tst", VTestFileBuilder().Pings(9).Pings(9).Bytes());
    SetFileTimes(touch, VDateTime(2030, 1, 1));
    ASSERT_TRUE(RemoveFile(gone));
    Write("loc/broken.tst", VTestFileBuilder().Fail().Pings(0).Bytes());
    TestReader::ResetHooks();

    // keep: unchanged; change: read; touch: equal by fingerprint; broken: read and failed.
    EXPECT_EQ(RunTask(location, L"scan-2"), (VScanStatusNotification{1, 4, 3, 1}));
    EXPECT_EQ(Ostrolux::Test::TestReaderStats().Reads, 2);
    EXPECT_EQ(FileNames(), (std::vector<std::wstring>{L"change.tst", L"keep.tst", L"touch.tst"}));
    const VDBDataFile changed = *FileNamed(L"change.tst");
    EXPECT_EQ(changed.DataFileID, changeId);
    EXPECT_EQ(changed.PingCount, 18);
    EXPECT_EQ(changed.LastScanId, L"scan-2");
    EXPECT_EQ(FileNamed(L"touch.tst")->DataFileID, touchId);
    EXPECT_EQ(FileNamed(L"touch.tst")->LastScanId, L"scan-2");
    EXPECT_EQ(FileNamed(L"touch.tst")->PingCount, 3);
}

TEST_F(ScanLocationTaskTest, AvailabilityIsWrittenOnlyWhenItChanges)
{
    Ostrolux::Test::VLogCapture log;
    VDBLocation location = AddLocation("site");
    Write("site/a.tst", VTestFileBuilder().Bytes());
    RunTask(location, L"scan-1");
    EXPECT_TRUE(Db->AvailabilityCalls.empty());
    Db->ClearRecords();

    const std::wstring moved = Temp.WidePathOf("site-moved");
    ASSERT_EQ(rename(Temp.PathOf("site").c_str(), Temp.PathOf("site-moved").c_str()), 0);
    RunTask(location, L"scan-2");
    EXPECT_EQ(Db->AvailabilityCalls, (std::vector<std::pair<int64_t, bool>>{{*location.LocationID, false}}));
    EXPECT_EQ(FileNames(), std::vector<std::wstring>{L"a.tst"}); // an unreachable location keeps its files
    EXPECT_EQ(Db->RemoveCalls, 0);

    Db->ClearRecords();
    location.IsAvailable = false;
    RunTask(location, L"scan-3"); // still missing, stored as missing: nothing written
    EXPECT_TRUE(Db->AvailabilityCalls.empty());
    ASSERT_EQ(rename(Temp.PathOf("site-moved").c_str(), Temp.PathOf("site").c_str()), 0);
    RunTask(location, L"scan-4");
    EXPECT_EQ(Db->AvailabilityCalls, (std::vector<std::pair<int64_t, bool>>{{*location.LocationID, true}}));

    const std::string text = log.Finish();
    EXPECT_EQ(Ostrolux::Test::CountOccurrences(text, "The location '" + WideToUtf8(location.Path) +
                                                         "' as it is not available"),
              2u)
        << text;
}

TEST_F(ScanLocationTaskTest, NothingIsRemovedWhenTheWalkCouldNotSeeEverything)
{
    struct VCase
    {
        const char* Name;
        std::function<void(ScanLocationTaskTest&, VCancellationTokenSource&)> Arrange;
        const char* Warning; // expected in the log, or null
        bool BecomesUnavailable;
    };
    const std::vector<VCase> cases = {
        {"catalogue error",
         [](ScanLocationTaskTest& t, VCancellationTokenSource&) { t.Db->FailFindUnchangedFor = L"a.tst"; },
         "could not be scanned completely; no data file was removed from it", false},
        {"empty location folder",
         [](ScanLocationTaskTest& t, VCancellationTokenSource&)
         {
             for (const char* name : {"a.tst", "b.tst", "old.tst"})
                 RemoveFile(t.Temp.WidePathOf(std::string("loc/") + name));
         },
         "lists no entries (is it mounted?); no data file was removed from it", false},
        {"cancelled during the walk",
         [](ScanLocationTaskTest& t, VCancellationTokenSource& source)
         {
             t.Write("loc/wait.tst", VTestFileBuilder().Wait().Bytes());
             Ostrolux::Test::VTestReader::OnWait() = [&source](const VEchoDataFile&) { source.Cancel(); };
         },
         nullptr, false},
        {"location gone during the walk",
         [](ScanLocationTaskTest& t, VCancellationTokenSource&)
         {
             t.Write("loc/wait.tst", VTestFileBuilder().Wait().Bytes());
             Ostrolux::Test::VTestReader::OnWait() = [&t](const VEchoDataFile&)
             { ASSERT_EQ(rename(t.Temp.PathOf("loc").c_str(), t.Temp.PathOf("loc-gone").c_str()), 0); };
         },
         nullptr, true},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        SetUp();
        Ostrolux::Test::VLogCapture log;
        const VDBLocation location = AddLocation("loc");
        Write("loc/a.tst", VTestFileBuilder().Pings(1).Bytes());
        Write("loc/b.tst", VTestFileBuilder().Pings(2).Bytes());
        const std::wstring old = Write("loc/old.tst", VTestFileBuilder().Pings(3).Bytes());
        RunTask(location, L"scan-1");
        ASSERT_TRUE(RemoveFile(old));
        Db->ClearRecords();

        VCancellationTokenSource source;
        c.Arrange(*this, source);
        RunTask(location, L"scan-2", source.GetToken());
        const std::vector<std::wstring> names = FileNames();
        EXPECT_NE(std::find(names.begin(), names.end(), L"old.tst"), names.end());
        EXPECT_EQ(Db->RemoveCalls, 0);
        EXPECT_EQ(!Db->AvailabilityCalls.empty(), c.BecomesUnavailable);
        const std::string text = log.Finish();
        if (c.Warning != nullptr)
        {
            EXPECT_NE(text.find(c.Warning), std::string::npos) << text;
        }
        TearDown();
        rename(Temp.PathOf("loc-gone").c_str(), Temp.PathOf("loc").c_str());
        std::filesystem::remove_all(Temp.PathOf("loc"));
    }
}

TEST_F(ScanLocationTaskTest, CancelledWalkStillStampsWhatItSaw)
{
    const VDBLocation location = AddLocation("loc");
    Write("loc/a.tst", VTestFileBuilder().Pings(1).Bytes());
    RunTask(location, L"scan-1");
    Write("loc/sub/wait.tst", VTestFileBuilder().Wait().Pings(5).Bytes());
    VCancellationTokenSource source;
    Ostrolux::Test::VTestReader::OnWait() = [&source](const VEchoDataFile&) { source.Cancel(); };
    RunTask(location, L"scan-2", source.GetToken());
    // a.tst (in the location folder, walked before the sub-folder) was stamped; wait.tst was not stored.
    EXPECT_EQ(FileNamed(L"a.tst")->LastScanId, L"scan-2");
    EXPECT_FALSE(FileNamed(L"wait.tst").has_value());
}

TEST_F(ScanLocationTaskTest, FilesAreStoredInBatchesClosedBySizeOrAge)
{
    const VDBLocation location = AddLocation("loc");
    const int count = static_cast<int>(VScanLocationTask::StoreBatchSize) * 2 + 2;
    for (int i = 0; i < count; ++i)
        Write("loc/f" + std::to_string(i) + ".tst", VTestFileBuilder().Pings(i).Bytes());
    EXPECT_EQ(RunTask(location, L"scan-1"), (VScanStatusNotification{1, count, count, count}));
    EXPECT_EQ(AllFiles().size(), static_cast<size_t>(count));
    size_t stored = 0;
    for (const size_t size : Db->StoreBatchSizes)
    {
        EXPECT_LE(size, VScanLocationTask::StoreBatchSize);
        stored += size;
    }
    EXPECT_EQ(stored, static_cast<size_t>(count));
    EXPECT_LT(Db->StoreBatchSizes.size(), static_cast<size_t>(count) / 2);

    // A file read slowly closes the batch that waited for it; the next file starts a new one.
    SetUp();
    const VDBLocation slow = AddLocation("slow");
    Write("slow/a.tst", VTestFileBuilder().Pings(1).Bytes());
    Write("slow/sub/slow.tst", VTestFileBuilder().Wait().Pings(2).Bytes());
    Write("slow/sub/deeper/c.tst", VTestFileBuilder().Pings(3).Bytes());
    Ostrolux::Test::VTestReader::OnWait() = [](const VEchoDataFile&)
    { std::this_thread::sleep_for(VScanLocationTask::StoreBatchAge + std::chrono::milliseconds(50)); };
    EXPECT_EQ(RunTask(slow, L"scan-1"), (VScanStatusNotification{1, 3, 3, 3}));
    EXPECT_EQ(Db->StoreBatchSizes, (std::vector<size_t>{2, 1}));
}

TEST_F(ScanLocationTaskTest, AFileThatCannotBeStoredCostsThatFileOnly)
{
    Ostrolux::Test::VLogCapture log;
    // Files of a type that the catalogue does not know fail to store (foreign key).
    Registry = Ostrolux::Test::MakeTestRegistry(
        {Ostrolux::Test::VTestReaderKind{Ostrolux::Test::TestType, L"tst",
                                         std::string(Ostrolux::Test::TestMagic)},
         Ostrolux::Test::VTestReaderKind{0xB1000000, L"tsx", "OXTEST02"}});
    const VDBLocation location = AddLocation("loc");
    const std::wstring old = Write("loc/old.tst", VTestFileBuilder().Pings(9).Bytes());
    RunTask(location, L"scan-1");
    ASSERT_TRUE(RemoveFile(old));
    Db->ClearRecords();

    // One folder, so that all of them are read into one batch, whatever the listing order.
    for (const char* name : {"a.tst", "b.tst", "c.tst", "d.tst"})
        Write(std::string("loc/") + name, VTestFileBuilder().Pings(1).Bytes());
    const std::wstring bad = Write("loc/bad.tsx", VTestFileBuilder("OXTEST02").Pings(2).Bytes());
    EXPECT_EQ(RunTask(location, L"scan-2"), (VScanStatusNotification{1, 5, 4, 4}));
    EXPECT_EQ(FileNames(), (std::vector<std::wstring>{L"a.tst", L"b.tst", L"c.tst", L"d.tst", L"old.tst"}));
    EXPECT_EQ(Db->StoreBatchSizes, (std::vector<size_t>{5}));
    // A catalogue error: the unseen file stays.
    EXPECT_EQ(Db->RemoveCalls, 0);
    const std::string text = log.Finish();
    EXPECT_EQ(
        Ostrolux::Test::CountOccurrences(text, "Unexpected error occurred reading '" + WideToUtf8(bad) +
                                                   "'\nException details: FOREIGN KEY constraint failed"),
        1u)
        << text;
    EXPECT_EQ(Ostrolux::Test::CountOccurrences(text, "Unexpected error occurred reading"), 1u) << text;
}

// A disk that fills while the files of a failed batch are stored one by one: the file that met the
// full disk and those after it are not stored, and do not count as read.
TEST_F(ScanLocationTaskTest, ADiskThatFillsWhileFilesAreStoredOneByOneCountsOnlyWhatWasKept)
{
    Ostrolux::Test::VLogCapture log;
    const VDBLocation location = AddLocation("loc");
    // One folder, so that all of them are read into one batch.
    for (const char* name : {"a.tst", "b.tst", "c.tst", "d.tst"})
        Write(std::string("loc/") + name, VTestFileBuilder().Pings(1).Bytes());
    int singleStores = 0;
    Db->SetHook(
        [&](std::string_view call)
        {
            if (call == "AddOrUpdateDataFiles")
                throw DbError("database is locked");
            if (call == "AddOrUpdateDataFile" && ++singleStores > 1)
                throw DbDiskFullError("/data");
        });
    VSynchronizedCounter scanned(0), read(0), added(0);
    VScanFailure failure;
    VScanLocationTask task(1, OpenPool.get(), Db, Registry, location, L"scan-1", &scanned, &read, &added,
                           nullptr, VCancellationToken(), &failure);
    task();
    Db->SetHook(nullptr);

    EXPECT_EQ(failure.GetMessage(), L"The catalogue could not be written because the disk is full: /data.");
    EXPECT_EQ(Db->CallCount("AddOrUpdateDataFiles"), 1);
    EXPECT_EQ(Db->CallCount("AddOrUpdateDataFile"), 2);
    EXPECT_EQ(scanned.GetValue(), 4);
    EXPECT_EQ(read.GetValue(), 1);
    EXPECT_EQ(added.GetValue(), 1);
    EXPECT_EQ(AllFiles().size(), 1u);
}

// A name that is not valid UTF-8 can be named by no path of the catalogue: the file is logged with the
// name's bytes escaped, and counts as scanned and not read; a folder of such a name is logged too.
// A name of ASCII letters, points and "é" as the scan's log writes it: the bytes of each "é" escaped.
std::string EscapedName(const std::string& name)
{
    std::string text;
    for (size_t i = 0; i < name.size(); ++i)
    {
        if (name.compare(i, 2, "\xC3\xA9") == 0)
        {
            text += "\\xC3\\xA9";
            ++i;
        }
        else
            text += name[i];
    }
    return text;
}

// Every file and folder whose path fits the system's limit (PATH_MAX: 4,095 bytes of UTF-8) is walked
// and catalogued whole, with ASCII names and with deep folders of two-byte names alike; an entry
// beyond the limit is logged with its name's bytes escaped, and a file among them counts as scanned
// and not read.
TEST_F(ScanLocationTaskTest, PathsUpToTheSystemLimitAreCataloguedWholeLongerOnesLoggedAndCounted)
{
    using Ostrolux::Test::RelativePathOfLength;
    Ostrolux::Test::VLogCapture log;
    const VDBLocation location = AddLocation("loc");
    const std::string root = Temp.PathOf("loc");
    const std::string content = VTestFileBuilder().Pings(1).Bytes();
    const std::string beyond = "' was not read: its path is longer than 4095 bytes";
    const auto refusedFileLine = [&](const std::string& path)
    {
        const size_t slash = path.rfind('/');
        return "The file '" + path.substr(0, slash + 1) + EscapedName(path.substr(slash + 1)) + beyond;
    };
    std::set<std::wstring> catalogued;
    std::vector<std::string> refusedFiles;
    int caseNumber = 0;
    const auto caseFolder = [&]
    {
        const std::string folder = root + "/c" + std::to_string(caseNumber++);
        EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
        return folder;
    };

    // Files at paths of these lengths in bytes, of ASCII names and of two-byte names ("é").
    for (const std::string unit : {"a", "\xC3\xA9"})
        for (const size_t length : {259, 260, 300, 1000, 4094, 4095, 4096})
        {
            SCOPED_TRACE(testing::Message() << length << " bytes of " << unit);
            const std::string folder = caseFolder();
            ASSERT_LT(folder.size() + 60, length) << "the temporary folder's path is too long for this test";
            const std::string relative = RelativePathOfLength(length - folder.size() - 1, unit, ".tst");
            const std::string path = folder + "/" + relative;
            ASSERT_EQ(path.size(), length);
            Ostrolux::Test::WriteFileBelow(folder, relative, content);
            if (length < MaxPathLength)
                catalogued.insert(Utf8ToWide(path));
            else
                refusedFiles.push_back(path);
        }

    // A folder of 4,094 bytes is listed, though no name in it fits: its file is logged and counted.
    const std::string fullFolderCase = caseFolder();
    const std::string full =
        fullFolderCase + "/" + RelativePathOfLength(4094 - fullFolderCase.size() - 1, "a", "");
    Ostrolux::Test::WriteFileBelow(fullFolderCase, full.substr(fullFolderCase.size() + 1) + "/x.tst",
                                   content);
    refusedFiles.push_back(full + "/x.tst");

    // A folder beyond the limit is logged and not walked: its file is neither counted nor logged.
    const std::string outerFolder = caseFolder();
    const std::string inside =
        outerFolder + "/" + RelativePathOfLength(4000 - outerFolder.size() - 1, "a", "");
    Ostrolux::Test::WriteFileBelow(outerFolder, inside.substr(outerFolder.size() + 1) + "/z.tst", content);
    catalogued.insert(Utf8ToWide(inside + "/z.tst"));
    std::string tooDeep;
    for (int i = 0; i < 60; ++i)
        tooDeep += "\xC3\xA9";
    Ostrolux::Test::WriteFileBelow(outerFolder,
                                   inside.substr(outerFolder.size() + 1) + "/" + tooDeep + "/y.tst", content);

    const auto fullPaths = [this]
    {
        std::set<std::wstring> paths;
        for (const VDBDataFile& file : AllFiles())
            paths.insert(file.FileLocation + file.FileName);
        return paths;
    };
    const auto read = static_cast<int32_t>(catalogued.size());
    const auto scanned = static_cast<int32_t>(catalogued.size() + refusedFiles.size());
    EXPECT_EQ(RunTask(location, L"scan-1"), (VScanStatusNotification{1, scanned, read, read}));
    EXPECT_EQ(fullPaths(), catalogued);

    // A rescan finds every file unchanged under its whole name and folder, and removes none.
    EXPECT_EQ(RunTask(location, L"scan-2"), (VScanStatusNotification{1, scanned, read, 0}));
    EXPECT_EQ(fullPaths(), catalogued);

    const std::string text = log.Finish();
    for (const std::string& path : refusedFiles)
        EXPECT_EQ(Ostrolux::Test::CountOccurrences(text, refusedFileLine(path)), 2u) << path << "\n" << text;
    EXPECT_EQ(Ostrolux::Test::CountOccurrences(text, "The folder '" + inside + "/" + EscapedName(tooDeep) +
                                                         "' was not scanned: its path is longer than 4095 "
                                                         "bytes"),
              2u)
        << text;
    EXPECT_EQ(Ostrolux::Test::CountOccurrences(text, "y.tst"), 0u) << text;
}

TEST_F(ScanLocationTaskTest, ANameThatIsNotUtf8IsLoggedAndCountedAsScannedNotRead)
{
    Ostrolux::Test::VLogCapture log;
    const VDBLocation location = AddLocation("loc");
    Write("loc/good.tst", VTestFileBuilder().Pings(1).Bytes());
    Write("loc/a\\b\xff.tst", VTestFileBuilder().Pings(1).Bytes());
    ASSERT_EQ(mkdir(Temp.PathOf("loc/sub\xfe").c_str(), 0700), 0);
    Temp.WriteFile("loc/sub\xfe/inner.tst", VTestFileBuilder().Pings(1).Bytes());
    EXPECT_EQ(RunTask(location, L"scan-1"), (VScanStatusNotification{1, 2, 1, 1}));
    EXPECT_EQ(FileNames(), (std::vector<std::wstring>{L"good.tst"}));

    const std::string text = log.Finish();
    const std::string folder = WideToUtf8(location.Path) + "/";
    EXPECT_EQ(Ostrolux::Test::CountOccurrences(text, "The file '" + folder +
                                                         "a\\x5Cb\\xFF.tst' was not read: its name is not "
                                                         "valid UTF-8"),
              1u)
        << text;
    EXPECT_EQ(Ostrolux::Test::CountOccurrences(
                  text, "The folder '" + folder + "sub\\xFE' was not scanned: its name is not valid UTF-8"),
              1u)
        << text;
}

TEST_F(ScanLocationTaskTest, CancelledWalkStoresTheFilesReadBeforeAndNothingHalfRead)
{
    const VDBLocation location = AddLocation("loc");
    Write("loc/a.tst", VTestFileBuilder().Pings(1).Bytes());
    Write("loc/b.tst", VTestFileBuilder().Pings(2).Bytes());
    // In a sub-folder, so that it is read after both.
    Write("loc/sub/wait.tst", VTestFileBuilder().Pings(3).Wait().Pings(4).Bytes());
    VCancellationTokenSource source;
    Ostrolux::Test::VTestReader::OnWait() = [&source](const VEchoDataFile&) { source.Cancel(); };
    // One file ahead, so that the files before it are read before the cancel (files read ahead are
    // read several at once: CancelWhileReadingAheadStoresOnlyTheFilesReadBeforeIt).
    EXPECT_EQ(RunTask(location, L"scan-1", source.GetToken(), 1), (VScanStatusNotification{1, 3, 2, 2}));
    EXPECT_EQ(FileNames(), (std::vector<std::wstring>{L"a.tst", L"b.tst"}));
    EXPECT_EQ(Db->StoreBatchSizes, (std::vector<size_t>{2}));
    EXPECT_EQ(Db->RemoveCalls, 0);
}

// Every stored field of every row, by DataFileID.
std::vector<std::string> RowTexts(const std::vector<VDBDataFile>& rows)
{
    std::vector<std::string> texts;
    for (const VDBDataFile& row : rows)
    {
        std::string text = std::to_string(row.DataFileID.value_or(-1)) + " " + WideToUtf8(row.FileLocation) +
                           WideToUtf8(row.FileName) + " " + std::to_string(row.FileSize) + " " +
                           std::to_string(row.FileLastModifiedTime.Ticks()) + " " + WideToUtf8(row.Hash) +
                           " " + WideToUtf8(row.LastScanId) + " " + std::to_string(row.DataTypeID) + " " +
                           std::to_string(row.StartTime.Ticks()) + " " +
                           std::to_string(row.StopTime.Ticks()) + " " +
                           std::to_string(row.MinLatitude.value_or(-999)) + " " +
                           std::to_string(row.MaxLongitude.value_or(-999)) + " " +
                           std::to_string(row.GpsFixes.size()) + " " + std::to_string(row.PingCount);
        for (const VCalValue& value : row.Calibrations)
        {
            text += ' ';
            text += std::to_string(value.CalSettingID);
            text += ':';
            text += std::to_string(value.Value);
        }
        texts.push_back(std::move(text));
    }
    std::sort(texts.begin(), texts.end(),
              [](const std::string& a, const std::string& b) { return std::stoll(a) < std::stoll(b); });
    return texts;
}

TEST_F(ScanLocationTaskTest, ReadingAheadStoresWhatAScanOfOneFileAtATimeStores)
{
    // The same tree, scanned twice, with and without reading ahead: the first scan finds every kind of
    // file, the second changed, touched, removed and new ones.
    const auto writeTree = [this](int state)
    {
        std::filesystem::remove_all(Temp.PathOf("loc"));
        for (int f = 0; f < 3; ++f)
            for (int i = 0; i < 30; ++i)
            {
                std::string folder = "loc/";
                for (int depth = 1; depth <= f; ++depth)
                    folder += "sub" + std::to_string(depth) + "/";
                const std::string name = folder + "run" + std::to_string(i) + ".tst";
                if (state == 2 && i % 7 == 3)
                    continue; // removed
                VTestFileBuilder file;
                file.Position(T0 + VDateTime::FromSecondsAndMilliseconds(i, 0), 40 + f, -70 + i * 0.1)
                    .Cal(VCalValue(1, true, 38.0 + i, 2, -1))
                    .Pings(100 * f + i + (state == 2 && i % 5 == 1 ? 1000 : 0));
                SetFileTimes(Write(name, file.Bytes()), FileTime + VDateTime::FromSecondsAndMilliseconds(
                                                                       state == 2 && i % 5 <= 1 ? 60 : 0, 0));
                if (i % 10 == 4)
                    Write(folder + "notes" + std::to_string(i) + ".txt", "not a data file");
                if (i % 10 == 6)
                    Write(folder + "junk" + std::to_string(i) + ".tst", "no magic here");
                if (i % 10 == 8)
                    Write(folder + "fail" + std::to_string(i) + ".tst", VTestFileBuilder().Fail().Bytes());
                if (i % 10 == 9)
                    Write(folder + "throw" + std::to_string(i) + ".tst", VTestFileBuilder().Throw().Bytes());
                if (state == 2 && i % 6 == 0)
                    SetFileTimes(Write(folder + "new" + std::to_string(i) + ".tst",
                                       VTestFileBuilder().Pings(i).Bytes()),
                                 FileTime);
            }
    };
    // The files scanned and read at each file's progress notification (the files added, and the
    // notification of each stored batch, move with the stores, which a batch's age closes), and the
    // counters at the end of each scan.
    struct VOutcome
    {
        std::vector<std::string> Rows[2];
        std::vector<std::pair<int32_t, int32_t>> Progress;
        VScanStatusNotification Counters[2];
        std::string Log;
    };
    const auto scan = [&](size_t readAhead)
    {
        SetUp();
        Notes.clear();
        VOutcome outcome;
        Ostrolux::Test::VLogCapture log;
        writeTree(1);
        const VDBLocation location = AddLocation("loc");
        outcome.Counters[0] = RunTask(location, L"scan-1", {}, readAhead);
        outcome.Rows[0] = RowTexts(AllFiles());
        writeTree(2);
        outcome.Counters[1] = RunTask(location, L"scan-2", {}, readAhead);
        outcome.Rows[1] = RowTexts(AllFiles());
        int32_t added = 0;
        for (const VScanStatusNotification& note : Notes)
        {
            if (note.FilesAdded == added) // not a stored batch's
                outcome.Progress.emplace_back(note.FilesScanned, note.FilesRead);
            added = note.FilesAdded;
        }
        outcome.Log = log.Finish();
        return outcome;
    };
    const VOutcome reference = scan(0);
    ASSERT_GT(reference.Rows[0].size(), 80u);
    ASSERT_NE(reference.Rows[0], reference.Rows[1]);
    for (const size_t readAhead : {size_t{1}, size_t{3}, VScanLocationTask::ReadAheadFiles})
    {
        const VOutcome outcome = scan(readAhead);
        EXPECT_EQ(outcome.Rows[0], reference.Rows[0]) << readAhead;
        EXPECT_EQ(outcome.Rows[1], reference.Rows[1]) << readAhead;
        EXPECT_EQ(outcome.Progress, reference.Progress) << readAhead;
        EXPECT_EQ(outcome.Counters[0], reference.Counters[0]) << readAhead;
        EXPECT_EQ(outcome.Counters[1], reference.Counters[1]) << readAhead;
        EXPECT_EQ(outcome.Log, reference.Log) << readAhead;
    }
}

TEST_F(ScanLocationTaskTest, CancelWhileReadingAheadStoresOnlyTheFilesReadBeforeIt)
{
    // More files after the cancelling one than are read ahead, in a folder walked after it (the
    // files of a folder come before its sub-folders).
    for (int i = 0; i < 20; ++i)
        Write("loc/a" + std::to_string(i) + ".tst", VTestFileBuilder().Pings(i).Bytes());
    Write("loc/sub/wait.tst", VTestFileBuilder().Pings(3).Wait().Pings(4).Bytes());
    for (int i = 0; i < 40; ++i)
        Write("loc/sub/deeper/z" + std::to_string(i) + ".tst", VTestFileBuilder().Pings(i).Bytes());
    // The walk takes a folder's files in the order the folder lists them.
    std::vector<std::wstring> listed;
    DIR* dir = opendir(Temp.PathOf("loc").c_str());
    ASSERT_NE(dir, nullptr);
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] == 'a')
            listed.push_back(Utf8ToWide(entry->d_name));
    closedir(dir);
    ASSERT_EQ(listed.size(), 20u);
    for (int round = 0; round < 5; ++round)
    {
        SetUp();
        const VDBLocation location = AddLocation("loc");
        VCancellationTokenSource source;
        Ostrolux::Test::VTestReader::OnWait() = [&source](const VEchoDataFile&) { source.Cancel(); };
        const VScanStatusNotification counts = RunTask(location, L"scan-1", source.GetToken());
        // Files are read several at once but handled one by one in walk order: those read before
        // the cancel are stored up to the first one that was not, which is a leading run of the
        // listing (files listed earlier may still be read when the cancelling file's reading
        // starts); the first file cut short, the cancelling file at the latest, and every file
        // after it are not.
        const std::vector<std::wstring> stored = FileNames();
        ASSERT_LE(stored.size(), listed.size());
        std::vector<std::wstring> leading(listed.begin(),
                                          listed.begin() + static_cast<ptrdiff_t>(stored.size()));
        std::sort(leading.begin(), leading.end());
        EXPECT_EQ(stored, leading);
        EXPECT_EQ(counts.FilesRead, static_cast<int32_t>(stored.size()));
        EXPECT_EQ(counts.FilesAdded, static_cast<int32_t>(stored.size()));
        // The walk stopped at the cancel: at most a read-ahead of files after the cancelling one.
        EXPECT_LE(Ostrolux::Test::TestReaderStats().Reads,
                  21 + static_cast<int>(VScanLocationTask::ReadAheadFiles));
        EXPECT_EQ(Db->RemoveCalls, 0);
    }
}

// Files that no path can name are counted in walk order with the rest: those listed before the file
// that a cancel cuts short count as scanned (and are logged), those listed after it neither count nor
// are logged.
TEST_F(ScanLocationTaskTest, ACancelCountsFilesThatNoPathCanNameInWalkOrder)
{
    using Ostrolux::Test::RelativePathOfLength;
    const std::string root = Temp.PathOf("loc");
    ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
    // A folder of 4,000 bytes: a name of over 100 bytes in it is beyond the limit, a short one is not.
    const std::string folder = root + "/" + RelativePathOfLength(4000 - root.size() - 1, "a", "");
    Ostrolux::Test::MakeFoldersBelow(root, folder.substr(root.size() + 1));
    const std::string content = VTestFileBuilder().Pings(1).Bytes();
    std::vector<std::string> longNames;
    const auto writeLongNames = [&](int count)
    {
        for (int i = 0; i < count; ++i)
        {
            longNames.push_back(std::string(100, 'n') + std::to_string(longNames.size()) + ".tst");
            Ostrolux::Test::WriteFileBelow(folder, longNames.back(), content);
        }
    };
    // The long names listed before the file whose reading cancels the scan, in listing order; the
    // file is given names until 25 of the 40 come before it (the folder's listing order is its own).
    const auto listedBefore = [&](const std::string& name)
    {
        std::vector<std::string> before;
        DIR* dir = opendir(folder.c_str());
        EXPECT_NE(dir, nullptr);
        while (const dirent* entry = dir ? readdir(dir) : nullptr)
        {
            if (entry->d_name == name)
                break;
            if (entry->d_name[0] == 'n')
                before.push_back(entry->d_name);
        }
        if (dir)
            closedir(dir);
        return before;
    };
    writeLongNames(25);
    const std::string waitContent = VTestFileBuilder().Pings(3).Wait().Pings(4).Bytes();
    std::string waitName = "w0.tst";
    Ostrolux::Test::WriteFileBelow(folder, waitName, waitContent);
    writeLongNames(15);
    for (int n = 1; listedBefore(waitName).size() != 25 && n < 10000; ++n)
    {
        ASSERT_EQ(unlink((folder + "/" + waitName).c_str()), 0);
        waitName = "w";
        waitName.append(std::to_string(n)).append(".tst");
        Ostrolux::Test::WriteFileBelow(folder, waitName, waitContent);
    }
    const std::vector<std::string> before = listedBefore(waitName);
    ASSERT_EQ(before.size(), 25u) << "no name of the file comes after 25 of the 40 in this folder's listing";

    for (const size_t readAhead : {size_t{0}, VScanLocationTask::ReadAheadFiles})
    {
        SCOPED_TRACE(testing::Message() << "reading ahead " << readAhead);
        SetUp();
        Ostrolux::Test::VLogCapture log;
        const VDBLocation location = AddLocation("loc");
        VCancellationTokenSource source;
        Ostrolux::Test::VTestReader::OnWait() = [&source](const VEchoDataFile&) { source.Cancel(); };
        // The 25 listed before the file and the file itself, which was cut short.
        EXPECT_EQ(RunTask(location, L"scan-1", source.GetToken(), readAhead),
                  (VScanStatusNotification{1, 26, 0, 0}));
        EXPECT_TRUE(FileNames().empty());
        const std::string text = log.Finish();
        for (const std::string& name : longNames)
        {
            const bool listedFirst = std::find(before.begin(), before.end(), name) != before.end();
            EXPECT_EQ(Ostrolux::Test::CountOccurrences(
                          text, "The file '" + folder + "/" + name +
                                    "' was not read: its path is longer than 4095 bytes"),
                      listedFirst ? 1u : 0u)
                << name << (listedFirst ? " (listed before the file cut short)" : " (listed after it)");
        }
        EXPECT_EQ(Ostrolux::Test::CountOccurrences(text, "' was not read: "), 25u) << text;
    }
}

// A flag that one thread raises and others wait for, for a bounded time.
class VFlag
{
public:
    void Raise()
    {
        const std::lock_guard lock(Mutex);
        Raised = true;
        Changed.notify_all();
    }
    bool Wait()
    {
        std::unique_lock lock(Mutex);
        return Changed.wait_for(lock, std::chrono::minutes(2), [this] { return Raised; });
    }

private:
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Raised = false;
};

TEST_F(ScanLocationTaskTest, ACancelKeepsWhatWasReadBeforeItWhereverTheScanThreadHadGot)
{
    // Walked in this order: x.tst, sub/w.tst, sub/deeper/z.tst. The openings run one after another
    // on one pool thread, and the scan thread is held in the catalogue while the walk looks z.tst up,
    // until the scan is cancelled: so x.tst is read in full before the cancel, w.tst's reading
    // cancels the scan, and the turns of both come after it.
    Write("loc/x.tst", VTestFileBuilder().Pings(1).Wait().Pings(2).Bytes());
    Write("loc/sub/w.tst", VTestFileBuilder().Pings(3).Wait().Pings(4).Bytes());
    Write("loc/sub/deeper/z.tst", VTestFileBuilder().Pings(5).Bytes());
    const VDBLocation location = AddLocation("loc");
    OpenPool = VScanLocationTask::MakeOpenPool(1);
    VCancellationTokenSource source;
    VFlag scanThreadHeld;
    VFlag cancelled;
    std::atomic<int> lookUps{0};
    Db->SetHook(
        [&](std::string_view call)
        {
            if (call != "LookUpDataFiles" || ++lookUps != 3)
                return;
            scanThreadHeld.Raise();
            EXPECT_TRUE(cancelled.Wait());
        });
    Ostrolux::Test::VTestReader::OnWait() = [&](const VEchoDataFile& reader)
    {
        if (reader.GetFileName() == L"x.tst")
        {
            EXPECT_TRUE(scanThreadHeld.Wait());
            return;
        }
        source.Cancel();
        cancelled.Raise();
    };
    VSynchronizedCounter scanned(0), read(0), added(0);
    bool cancelledAtFirstProgress = false;
    VScanLocationTask task(
        1, OpenPool.get(), Db, Registry, location, L"scan-1", &scanned, &read, &added,
        [&](const VScanStatusNotification& note)
        {
            if (Notes.empty())
                cancelledAtFirstProgress = source.IsCancellationRequested();
            Notes.push_back(note);
        },
        source.GetToken());
    task();
    Db->SetHook(nullptr);

    EXPECT_TRUE(cancelledAtFirstProgress) << "x.tst's turn came after the cancel";
    // x.tst was read before the cancel: scanned, read and stored. w.tst was cut short: scanned only.
    // z.tst, after it, does not count.
    EXPECT_EQ((std::vector<int32_t>{scanned.GetValue(), read.GetValue(), added.GetValue()}),
              (std::vector<int32_t>{2, 1, 1}));
    EXPECT_EQ(FileNames(), (std::vector<std::wstring>{L"x.tst"}));
    // A progress notification follows each of the two (and the stored batch).
    std::vector<std::pair<int32_t, int32_t>> progress;
    for (const VScanStatusNotification& note : Notes)
        progress.emplace_back(note.FilesScanned, note.FilesRead);
    EXPECT_EQ(progress, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 1}, {2, 1}}));
    EXPECT_EQ(Db->RemoveCalls, 0);
}

// While it exists, the calling thread is subject to file permissions even when it runs as root: the
// capabilities that let root read any folder are taken out of the thread's effective set (they are
// per thread, and the task runs on this thread).
class VPermissionsApply
{
public:
    VPermissionsApply()
    {
        if (syscall(SYS_capget, &Header, Saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {Saved[0], Saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        Changed = syscall(SYS_capset, &Header, reduced) == 0;
    }
    ~VPermissionsApply()
    {
        if (Changed)
            syscall(SYS_capset, &Header, Saved);
    }

private:
    __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct Saved[2] = {};
    bool Changed = false;
};

TEST_F(ScanLocationTaskTest, UnreadableFolderKeepsTheLocationsFiles)
{
    Ostrolux::Test::VLogCapture log;
    const VDBLocation location = AddLocation("loc");
    Write("loc/closed/a.tst", VTestFileBuilder().Bytes());
    Write("loc/b.tst", VTestFileBuilder().Bytes());
    RunTask(location, L"scan-1");
    Db->ClearRecords();
    ASSERT_EQ(chmod(Temp.PathOf("loc/closed").c_str(), 0), 0);
    {
        VPermissionsApply permissions;
        if (DIR* dir = opendir(Temp.PathOf("loc/closed").c_str()))
        {
            closedir(dir);
            chmod(Temp.PathOf("loc/closed").c_str(), 0700);
            GTEST_SKIP() << "this process can list a folder without permission";
        }
        // The closed folder lists as empty, so a.tst is not seen: it is kept all the same.
        EXPECT_EQ(RunTask(location, L"scan-2"), (VScanStatusNotification{1, 1, 1, 0}));
    }
    chmod(Temp.PathOf("loc/closed").c_str(), 0700);
    EXPECT_EQ(FileNames(), (std::vector<std::wstring>{L"a.tst", L"b.tst"}));
    EXPECT_EQ(Db->RemoveCalls, 0);
    const std::string text = log.Finish();
    EXPECT_NE(text.find("The folder '" + Temp.PathOf("loc/closed") + "' could not be listed"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("could not be scanned completely; no data file was removed from it"),
              std::string::npos)
        << text;
}

TEST_F(ScanLocationTaskTest, FilesOnANetworkMountAreRemote)
{
    const VDBLocation location = AddLocation("mnt");
    Write("mnt/a.tst", VTestFileBuilder().Bytes());
    RunTaskWithNetworkMount(location, "mnt");
    EXPECT_TRUE(FileNamed(L"a.tst")->RemoteFile);
}

// Remote or not is judged by where a file really lies: a link to a file or a folder on the network
// mount makes its files remote, a link from there to a local file does not.
TEST_F(ScanLocationTaskTest, LinksAreJudgedByTheFinalPathOfTheirFile)
{
    const VDBLocation location = AddLocation("survey");
    Write("survey/local.tst", VTestFileBuilder().Bytes());
    Write("mnt/share/linked.tst", VTestFileBuilder().Bytes());
    Write("mnt/share/folder/inner.tst", VTestFileBuilder().Bytes());
    Write("elsewhere/back.tst", VTestFileBuilder().Bytes());
    ASSERT_EQ(symlink(Temp.PathOf("mnt/share/linked.tst").c_str(), Temp.PathOf("survey/linked.tst").c_str()),
              0);
    ASSERT_EQ(symlink(Temp.PathOf("mnt/share/folder").c_str(), Temp.PathOf("survey/folder").c_str()), 0);
    ASSERT_EQ(symlink(Temp.PathOf("elsewhere").c_str(), Temp.PathOf("mnt/share/elsewhere").c_str()), 0);
    ASSERT_EQ(symlink(Temp.PathOf("mnt/share/elsewhere").c_str(), Temp.PathOf("survey/back").c_str()), 0);
    RunTaskWithNetworkMount(location, "mnt/share");
    const struct
    {
        const wchar_t* Name;
        bool Remote;
    } cases[] = {{L"local.tst", false}, {L"linked.tst", true}, {L"inner.tst", true}, {L"back.tst", false}};
    for (const auto& c : cases)
    {
        const std::optional<VDBDataFile> file = FileNamed(c.Name);
        ASSERT_TRUE(file) << WideToUtf8(c.Name);
        EXPECT_EQ(file->RemoteFile, c.Remote) << WideToUtf8(c.Name);
    }
}

TEST(SelectTrackPointsTest, ThinsToAtMost51PointsKeepingTheLast)
{
    const auto indexes = [](size_t n)
    {
        std::vector<VGpsFix> track;
        for (size_t i = 0; i < n; ++i)
            track.emplace_back(VDateTime(static_cast<int64_t>(i)), 0.0, 0.0);
        std::vector<int64_t> picked;
        for (const VGpsFix& fix : SelectTrackPoints(track))
            picked.push_back(fix.Time.Ticks());
        return picked;
    };
    const auto range = [](int64_t from, int64_t to, int64_t step)
    {
        std::vector<int64_t> v;
        for (int64_t i = from; i <= to; i += step)
            v.push_back(i);
        return v;
    };
    EXPECT_TRUE(indexes(0).empty());
    EXPECT_EQ(indexes(1), (std::vector<int64_t>{0}));
    EXPECT_EQ(indexes(50), range(0, 49, 1));
    EXPECT_EQ(indexes(51), range(0, 50, 1));
    std::vector<int64_t> hundred = range(0, 98, 2);
    hundred.push_back(99);
    EXPECT_EQ(indexes(100), hundred);
    std::vector<int64_t> seventyFive;
    for (int i = 0; i < 50; ++i)
        seventyFive.push_back(static_cast<int64_t>(i * 1.5));
    seventyFive.push_back(74);
    EXPECT_EQ(indexes(75), seventyFive);
    EXPECT_EQ(indexes(1'000'000).size(), 51u);
}

} // namespace
} // namespace Ostrolux

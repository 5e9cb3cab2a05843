// The install engine and its downloads, with fake window callbacks, against the loopback server:
// the fresh engine and its notifications, the work folder, three files one after the other, the
// failures of a download and the retry, checks made before anything is downloaded, and the time
// left.
#include "tests/support/ScopedTimeout.h"
#include "tests/updater/UpdaterFixture.h"
#include "toolkit/net/AsyncDownload.h"
#include "updater/AsyncDownload.h"
#include "updater/Strings.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>

namespace
{

using namespace Ostrolux::Test;

// The empty subclass only gives the suite its name; each test uses what UpdaterFixture provides.
class Updater : public UpdaterFixture
{
};

TEST_F(Updater, AFreshEngineWaitsAndNotifiesOnlyChanges)
{
    // A new engine is Idle, with zero progress, zero speed and no time estimate; -1 seconds is
    // also what a download with nothing received reports below.
    MakeEngine();
    EXPECT_EQ(Engine->GetState(), VUpdaterState::Idle);
    EXPECT_EQ(Heading(), L"Waiting for Quorvane...");
    EXPECT_EQ(Detail(), L"");
    int64_t position = -1, maximum = -1;
    Engine->GetProgress(position, maximum);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(maximum, 0);
    EXPECT_EQ(Engine->GetBytesPerSecond(), 0);
    EXPECT_EQ(Engine->GetSecondsRemaining(), -1);
    EXPECT_FALSE(Engine->CanRetry());

    // Setting the texts already shown is not counted; changing only the detail counts once, so
    // Changes follows real differences rather than calls.
    Engine->SetStatusTexts(L"Waiting for Quorvane...", L"");
    EXPECT_EQ(Changes, 0);
    Engine->SetStatusTexts(L"Waiting for Quorvane...", L"other");
    EXPECT_EQ(Changes, 1);

    // An error while downloading can be retried; a second error changes the detail alone.
    Engine->State = VUpdaterState::Downloading;
    // ReportError keeps the interrupted state in FailedState, and that is what CanRetry and Retry
    // look at later.
    Engine->ReportError(L"first");
    EXPECT_EQ(Engine->GetState(), VUpdaterState::Error);
    EXPECT_EQ(Engine->FailedState, VUpdaterState::Downloading);
    EXPECT_EQ(Heading(), L"An error occurred");
    EXPECT_EQ(Detail(), L"first");
    EXPECT_TRUE(Engine->CanRetry());
    // The counter is reset so the second report is seen alone: the heading is already the error
    // heading, so only the new detail is counted.
    Changes = 0;
    Engine->ReportError(L"second");
    EXPECT_EQ(Engine->FailedState, VUpdaterState::Downloading);
    EXPECT_EQ(Detail(), L"second");
    EXPECT_EQ(Changes, 1);
    // Each reported error becomes its own CRLF-terminated log line after a prefix ending in a
    // colon.
    const std::wstring log = LogText();
    EXPECT_NE(log.find(L": Error: first\r\n"), std::wstring::npos);
    EXPECT_NE(log.find(L": Error: second\r\n"), std::wstring::npos);

    // Nothing to repeat after an error before the downloads.
    Engine->FailedState = VUpdaterState::Idle;
    // With FailedState Idle there is nothing to repeat: CanRetry is false, and Retry leaves both
    // the error state and its detail as they were.
    EXPECT_FALSE(Engine->CanRetry());
    Engine->Retry();
    EXPECT_EQ(Engine->GetState(), VUpdaterState::Error);
    EXPECT_EQ(Detail(), L"second");
}

TEST_F(Updater, TheWorkFolderIsPrivateAndGoesWithTheEngine)
{
    MakeEngine();
    // The folder is made on the first call, and later calls return the same path while it still
    // exists.
    const std::wstring folder = Engine->GetTempFolder();
    EXPECT_EQ(Engine->GetTempFolder(), folder);
    const std::wstring base = Root.WidePathOf("tmp") + L"/";
    // rfind at position 0 only matches at the start, so this is a prefix test; on failure the
    // folder is printed.
    ASSERT_EQ(folder.rfind(base, 0), 0u) << folder;
    // The name after the prefix must be a braced, uppercase hexadecimal name in 8-4-4-4-12 groups.
    EXPECT_TRUE(std::regex_match(
        folder.substr(base.size()),
        std::wregex(LR"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")));
    const std::string path = Ostrolux::WideToUtf8(folder);
    // 0700 gives read, write and search to the owner alone.
    EXPECT_EQ(ModeOf(path), 0700u);

    // Removed from outside: the next call makes another.
    std::filesystem::remove(path);
    // The engine notices that its folder is gone and makes a new one with a different name instead
    // of returning the old path.
    const std::wstring second = Engine->GetTempFolder();
    EXPECT_NE(second, folder);
    EXPECT_TRUE(std::filesystem::is_directory(Ostrolux::WideToUtf8(second)));
    // Destroying the engine removes the work folder it made.
    Engine.reset();
    EXPECT_FALSE(std::filesystem::exists(Ostrolux::WideToUtf8(second)));

    // A folder that holds something the engine did not put there stays.
    MakeEngine();
    const std::string third = Ostrolux::WideToUtf8(Engine->GetTempFolder());
    // Cutting the root path and the slash after it gives a path relative to the root, so the
    // helper writes inside the work folder.
    Root.WriteFile(third.substr(Root.Path().size() + 1) + "/foreign", "x");
    Engine.reset();
    // A folder holding a file the engine did not write survives the engine's destruction.
    EXPECT_TRUE(std::filesystem::exists(third + "/foreign"));
}

TEST_F(Updater, ThreeFilesDownloadOneAfterTheOtherThenInstall)
{
    // Each size and digest is computed from the same pattern bytes the server sends for
    // /pattern/N, so every check passes.
    Run(Describe({{Server.WideUrl("/pattern/100"), L"a.txt", 100, Sha256Text(TestPatternBytes(100))},
                  {Server.WideUrl("/pattern/2000"), L"sub/b.txt", 2000, Sha256Text(TestPatternBytes(2000))},
                  {Server.WideUrl("/pattern/30000"), L"c.txt", 30000, Sha256Text(TestPatternBytes(30000))}}));
    ASSERT_EQ(Engine->GetState(), VUpdaterState::Complete) << Detail();
    // Requests come in description order, one per file, with no repeats.
    EXPECT_EQ(Server.RequestPaths(),
              (std::vector<std::string>{"/pattern/100", "/pattern/2000", "/pattern/30000"}));
    // ContinueRequests counts three, one for each file.
    EXPECT_EQ(ContinueRequests, 3);

    // The detail names each file in turn, the maximum is the sum, and the install follows.
    std::vector<std::wstring> downloading;
    // Only details that start with Downloading are kept; they show the file name without its
    // folder, so sub/b.txt appears as 'b.txt'.
    std::copy_if(Details.begin(), Details.end(), std::back_inserter(downloading),
                 [](const std::wstring& d) { return d.rfind(L"Downloading", 0) == 0; });
    EXPECT_EQ(downloading, (std::vector<std::wstring>{L"Downloading 'a.txt'...", L"Downloading 'b.txt'...",
                                                      L"Downloading 'c.txt'..."}));
    // 100 + 2000 + 30000 = 32100: one progress report has the full sum as both position and
    // maximum.
    EXPECT_NE(std::find(Progress.begin(), Progress.end(), std::make_pair(int64_t{32100}, int64_t{32100})),
              Progress.end());
    // The nested target path is created under the install folder.
    EXPECT_EQ(Root.ReadFile("install/sub/b.txt"), TestPatternBytes(2000));

    // Each file had a temporary file of its own in the work folder, which nobody else could open.
    std::set<std::wstring> paths;
    // Every temporary path lies in the work folder and is gone after the install; the set catches
    // two files that share one path.
    for (const auto& file : Engine->Files)
    {
        EXPECT_EQ(file->TempFilePath.rfind(Engine->TempPath + L"/", 0), 0u) << file->TempFilePath;
        EXPECT_FALSE(std::filesystem::exists(Ostrolux::WideToUtf8(file->TempFilePath)));
        paths.insert(file->TempFilePath);
    }
    // Three distinct paths for three files.
    EXPECT_EQ(paths.size(), 3u);
    const std::string work = Ostrolux::WideToUtf8(Engine->TempPath);
    // The work folder is empty after the install and disappears with the engine.
    EXPECT_TRUE(std::filesystem::is_empty(work));
    Engine.reset();
    EXPECT_FALSE(std::filesystem::exists(work));
}

TEST_F(Updater, FilesOfOneNameInTwoFoldersBothDownload)
{
    // Same base name in two folders: neither the temporary files nor the targets may overwrite
    // each other.
    Run(Describe({{Server.WideUrl("/pattern/10"), L"one/same.txt", 10, Sha256Text(TestPatternBytes(10))},
                  {Server.WideUrl("/pattern/20"), L"two/same.txt", 20, Sha256Text(TestPatternBytes(20))}}));
    ASSERT_EQ(Engine->GetState(), VUpdaterState::Complete) << Detail();
    EXPECT_EQ(Root.ReadFile("install/one/same.txt"), TestPatternBytes(10));
    EXPECT_EQ(Root.ReadFile("install/two/same.txt"), TestPatternBytes(20));
}

TEST_F(Updater, AnUnreachableServerFailsTheFileAndARetryStartsFromTheFirst)
{
    // A port that nothing listens on: the server stopped.
    VTestHttpServer gone;
    // The URL is taken before Stop, so it names the port that server used, where nothing listens
    // afterwards.
    const std::wstring unreachable = gone.WideUrl("/pattern/50");
    gone.Stop();
    Run(Describe({{Server.WideUrl("/pattern/10"), L"a.txt", 10, Sha256Text(TestPatternBytes(10))},
                  {unreachable, L"b.txt", 50, Sha256Text(TestPatternBytes(50))}}));
    // a.txt downloads and b.txt fails; the error belongs to the download phase, so a retry is
    // offered.
    ASSERT_EQ(Engine->GetState(), VUpdaterState::Error);
    EXPECT_EQ(Detail(), L"The file 'b.txt' was not completely downloaded. Please try again.");
    EXPECT_EQ(Engine->FailedState, VUpdaterState::Downloading);
    EXPECT_TRUE(Engine->CanRetry());
    // The failed file has no bytes counted.
    EXPECT_EQ(Engine->Files[1]->DownloadedBytes, 0);
    const std::wstring firstTemp = Engine->Files[0]->TempFilePath;

    // The server is back: every file is downloaded again, into the streams of the first run.
    Engine->Files[1]->Url = Server.WideUrl("/pattern/50");
    // Retry starts again from the first file, so /pattern/10 is requested a second time before the
    // corrected URL.
    Engine->Retry();
    // The retried download runs in the background, so the test waits for the engine to settle
    // before checking.
    WaitUntilSettled();
    ASSERT_EQ(Engine->GetState(), VUpdaterState::Complete) << Detail();
    EXPECT_EQ(Server.RequestPaths(), (std::vector<std::string>{"/pattern/10", "/pattern/10", "/pattern/50"}));
    // The first file keeps its temporary path across the retry, and the log names an error
    // creating a stream at that path, yet the run still completes.
    EXPECT_EQ(Engine->Files[0]->TempFilePath, firstTemp);
    EXPECT_NE(LogText().find(L"Error creating temporary file stream " + firstTemp), std::wstring::npos);
    EXPECT_EQ(Root.ReadFile("install/b.txt"), TestPatternBytes(50));
}

TEST_F(Updater, AnswersThatAreNotTheFileFailItsDownload)
{
    // The length of this body is used as the described size, so the 404 case fails on its status
    // rather than on its length.
    const std::string body = "<html><body>Status 404</body></html>";
    struct VCase
    {
        const char* Name;
        VDescribedFile File;
        std::wstring Message;
    };
    const std::wstring incomplete = L"The file 'f.dat' was not completely downloaded. Please try again.";
    // Only the last case has a digest: 100 bytes that differ from the served pattern, so it fails
    // on content, while the first three fail on status or size.
    const VCase cases[] = {
        {"an error answer of the right size",
         {Server.WideUrl("/status/404"), L"f.dat", int64_t(body.size()), L""},
         incomplete},
        {"more bytes than described", {Server.WideUrl("/pattern/300"), L"f.dat", 200, L""}, incomplete},
        {"fewer bytes than described", {Server.WideUrl("/pattern/100"), L"f.dat", 200, L""}, incomplete},
        {"another digest",
         {Server.WideUrl("/pattern/100"), L"f.dat", 100, Sha256Text(TestPatternBytes(99) + "x")},
         L"The file 'f.dat' was damaged in transfer and was not installed. Please try again."},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // Cleared so each case checks only its own progress reports.
        Progress.clear();
        Run(Describe({c.File}));
        EXPECT_EQ(Engine->GetState(), VUpdaterState::Error);
        EXPECT_EQ(Detail(), c.Message);
        EXPECT_TRUE(Engine->CanRetry());
        // Even when more bytes arrive than described, the position never passes the maximum.
        for (const auto& [position, maximum] : Progress)
            EXPECT_LE(position, maximum);
        // A file that failed is never placed in the install folder.
        EXPECT_FALSE(std::filesystem::exists(Root.PathOf("install/f.dat")));
        Engine.reset();
    }

    // The same digest in capitals, and an empty file, are taken.
    Run(Describe({{Server.WideUrl("/pattern/100"), L"f.dat", 100, ToUpper(Sha256Text(TestPatternBytes(100)))},
                  {Server.WideUrl("/pattern/0"), L"empty.dat", 0, Sha256Text(TestPatternBytes(0))}}));
    EXPECT_EQ(Engine->GetState(), VUpdaterState::Complete) << Detail();
    EXPECT_EQ(Root.ReadFile("install/f.dat"), TestPatternBytes(100));
    EXPECT_TRUE(std::filesystem::exists(Root.PathOf("install/empty.dat")));
}

TEST_F(Updater, NothingIsDownloadedWhenTheUpdateCannotBeInstalled)
{
    // A plain file named 'file' makes it impossible to create file/install as a folder.
    Root.WriteFile("file", "x");
    struct VCase
    {
        const char* Name;
        VDescription Description;
        std::wstring Detail;
    };
    // A total of 0 bytes is refused with the same detail as an empty file list.
    VDescription zero = Describe({{Server.WideUrl("/pattern/0"), L"a.txt", 0, L""}});
    VDescription unwritable = Describe({{Server.WideUrl("/pattern/5"), L"a.txt", 5, L""}});
    unwritable.InstallFolder = Root.WidePathOf("file/install");
    VDescription none = Describe({});
    const VCase cases[] = {
        {"sizes adding up to 0", zero, L"total bytes is 0"},
        {"no file at all", none, L"total bytes is 0"},
        {"a folder that cannot be written", unwritable,
         L"Cannot install into '" + Root.WidePathOf("file/install") + L"': the folder is not writable."},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Run(c.Description);
        EXPECT_EQ(Engine->GetState(), VUpdaterState::Error);
        EXPECT_EQ(Detail(), c.Detail);
        // These checks fail before any download starts, so no retry is offered.
        EXPECT_FALSE(Engine->CanRetry());
        Engine.reset();
    }
    // No case reached the server.
    EXPECT_TRUE(Server.RequestPaths().empty());
}

TEST_F(Updater, AnUnreadableDescriptionOffersNoRetry)
{
    MakeEngine();
    // No description was written, so Start fails at reading the update information; the log holds
    // both the reading error and the wrapping unexpected error.
    Engine->Start();
    EXPECT_EQ(Engine->GetState(), VUpdaterState::Error);
    EXPECT_EQ(Detail(), L"Unexpected error: Failed to get download information");
    EXPECT_FALSE(Engine->CanRetry());
    const std::wstring log = LogText();
    EXPECT_NE(log.find(L"Error: There was an error reading the update information. 1"), std::wstring::npos);
    EXPECT_NE(log.find(L"Error: Unexpected error: Failed to get download information"), std::wstring::npos);
}

TEST_F(Updater, TheTimeLeftFollowsTheShareReceived)
{
    // With about 10.5 s elapsed, a quarter received gives 30 s left and everything received gives
    // 0.
    MakeEngine();
    EXPECT_EQ(Engine->GetSecondsRemaining(), -1);
    Engine->TotalBytes = 100;
    // The start tick is set 10.5 s in the past, cast to the 32 bits the start tick is kept in.
    Engine->DownloadStartTicks = static_cast<uint32_t>(Ostrolux::Detail::TickMilliseconds() - 10500);
    // Nothing received yet: no estimate, however long it has been.
    EXPECT_EQ(Engine->GetSecondsRemaining(), -1);
    Engine->DownloadedBytes = 25;
    EXPECT_EQ(Engine->GetSecondsRemaining(), 30);
    Engine->DownloadedBytes = 100;
    EXPECT_EQ(Engine->GetSecondsRemaining(), 0);
}

TEST_F(Updater, DestroyingTheEngineDuringADownloadStopsIt)
{
    // The writer supplies the description that Start reads, and the slow route keeps the download
    // running while the engine is destroyed.
    VDescriptionWriter writer(
        Describe({{Server.WideUrl("/slow/100000?chunks=50&delay=100"), L"slow.dat", 100000, L""}}));
    MakeEngine();
    Engine->Start();
    // Waits up to 10 s for the first bytes, so the engine is destroyed in the middle of a
    // download.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Engine->DownloadedBytes > 0; }, 10000));
    const std::string work = Ostrolux::WideToUtf8(Engine->TempPath);
    Engine.reset();
    // Destruction removes the work folder even with a download in flight.
    EXPECT_FALSE(std::filesystem::exists(work));
    // Processes events for 50 ms after destruction, so anything the stopped download still
    // delivers runs while the test is alive.
    QTest::qWait(50);
}

} // namespace

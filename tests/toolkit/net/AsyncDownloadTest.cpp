// Downloads on a thread of their own against the loopback test server: the body reaches the UI
// thread once after the progress reports, failures complete empty with a log line, and deleting a
// download ends it at once.
#include "toolkit/net/AsyncDownload.h"

#include "foundation/system/VersionInfo.h"
#include "foundation/text/Encoding.h"
#include "foundation/threads/SynchronizationContext.h"
#include "platform/NetworkStatus.h"
#include "tests/support/LoadedMachine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedTimeout.h"
#include "tests/support/TestHttpServer.h"
#include "toolkit/application/SynchronizationContextHost.h"
#include "toolkit/net/AsyncDownloadLite.h"

#include <QTest>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::CountOccurrences;
using Ostrolux::Test::TestPatternBytes;
using Ostrolux::Test::VLogCapture;
using Ostrolux::Test::VTestHttpServer;

using VScopedTimeout = Ostrolux::Test::VScopedTimeout<VAsyncDownload>;

// What the closures of one download saw, in order; touched on the UI thread only.
struct VReports
{
    struct VProgressReport
    {
        int Bytes;
        int Rate;
    };

    std::vector<VProgressReport> Progress;
    int Completions = 0;
    size_t ProgressBeforeCompletion = 0;
    std::string Body;
    size_t BodyPosition = 1;
    bool AllOnUiThread = true;
    std::thread::id Ui = std::this_thread::get_id();

    VAsyncDownload::VProgress ProgressClosure()
    {
        return [this](int bytes, int rate)
        {
            AllOnUiThread = AllOnUiThread && std::this_thread::get_id() == Ui;
            Progress.push_back({bytes, rate});
        };
    }

    VAsyncDownload::VCompletion CompletionClosure()
    {
        return [this](VMemoryStream* stream)
        {
            AllOnUiThread = AllOnUiThread && std::this_thread::get_id() == Ui;
            ++Completions;
            ProgressBeforeCompletion = Progress.size();
            BodyPosition = stream->Position();
            Body.assign(stream->Data().begin(), stream->Data().end());
        };
    }
};

class AsyncDownload : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Server.IsRunning()) << Server.Error(); }

    VTestHttpServer Server;
    VSynchronizationContextHost Host;
};

TEST_F(AsyncDownload, BodyArrivesOnceOnTheUiThreadAfterTheProgressReports)
{
    VLogCapture log;
    VReports reports;
    {
        VAsyncDownload download(Server.WideUrl("/slow/100000?chunks=4&delay=30"), reports.CompletionClosure(),
                                reports.ProgressClosure(), false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports.Completions > 0; }, 20000));
        QTest::qWait(50);
    }
    EXPECT_EQ(reports.Completions, 1);
    EXPECT_TRUE(reports.AllOnUiThread);
    EXPECT_EQ(reports.Body, TestPatternBytes(100000));
    EXPECT_EQ(reports.BodyPosition, 0u);
    // The counts rise chunk by chunk; the last report repeats the total; then comes the completion.
    ASSERT_GE(reports.Progress.size(), 5u);
    EXPECT_EQ(reports.ProgressBeforeCompletion, reports.Progress.size());
    for (size_t i = 1; i < reports.Progress.size(); ++i)
        EXPECT_GE(reports.Progress[i].Bytes, reports.Progress[i - 1].Bytes);
    EXPECT_EQ(reports.Progress.back().Bytes, 100000);
    EXPECT_EQ(reports.Progress[reports.Progress.size() - 2].Bytes, 100000);
    EXPECT_GT(reports.Progress.back().Rate, 0);

    // Product name, two blanks, file version; a fresh answer asked for.
    const VVersionInfo version;
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("User-Agent"), "Ostrolux  " + WideToUtf8(version.GetFileVersionText()));
    EXPECT_EQ(requests[0].Header("Cache-Control"), "no-cache");
    EXPECT_EQ(log.Finish(), "");
}

TEST_F(AsyncDownload, WithoutAProgressClosureOnlyTheCompletionArrives)
{
    VReports reports;
    VAsyncDownload download(Server.WideUrl("/pattern/70000"), reports.CompletionClosure(), nullptr, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.Completions > 0; }, 20000));
    QTest::qWait(50);
    EXPECT_EQ(reports.Completions, 1);
    EXPECT_TRUE(reports.Progress.empty());
    EXPECT_EQ(reports.Body, TestPatternBytes(70000));
    EXPECT_EQ(Server.Requests().at(0).Header("Cache-Control"), "");
}

TEST_F(AsyncDownload, FailuresCompleteWithAnEmptyBodyAndALogLine)
{
    const struct
    {
        std::string Path;
        std::string Body;
        std::string Reason; // in the log line; empty: no log line
        uint32_t Timeout = 20000;
    } cases[] = {
        {"/status/404?token=secret", "", "HTTP status 404"},
        {"/status/500", "", "HTTP status 500"},
        {"/redirect/302?to=/bytes/6f6b", "ok", ""},
        {"/redirect/302?to=file:///etc/passwd", "", "failed: "},
        {"/redirect/302?to=ftp://127.0.0.1/pub", "", "failed: "},
        {"/stall", "", "failed: ", 1000},
        {"/stall-body/1000", "", "failed: ", 1000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Path);
        const VScopedTimeout timeout(c.Timeout);
        VLogCapture log;
        VReports reports;
        reports.Body = "unset";
        {
            VAsyncDownload download(Server.WideUrl(c.Path), reports.CompletionClosure(),
                                    reports.ProgressClosure(), false);
            ASSERT_TRUE(QTest::qWaitFor([&] { return reports.Completions > 0; }, 20000));
        }
        EXPECT_EQ(reports.Completions, 1);
        EXPECT_EQ(reports.Body, c.Body);
        const std::string text = log.Finish();
        if (c.Reason.empty())
        {
            EXPECT_EQ(text, "");
            continue;
        }
        const std::string path = c.Path.substr(0, c.Path.find('?'));
        EXPECT_EQ(CountOccurrences(text, "Download of " + Server.Url(path) + " failed: "), 1u) << text;
        EXPECT_NE(text.find(c.Reason), std::string::npos) << text;
        // The query never reaches the log.
        EXPECT_EQ(text.find("secret"), std::string::npos) << text;
        EXPECT_EQ(text.find("to="), std::string::npos) << text;
    }
}

TEST_F(AsyncDownload, DeletingMidTransferEndsItAtOnceWithNothingAfter)
{
    // Only the delete can end these transfers early.
    const VScopedTimeout timeout(60000);
    VReports reports;
    auto download = std::make_unique<VAsyncDownload>(
        Server.WideUrl("/stall-body/50000"), reports.CompletionClosure(), reports.ProgressClosure(), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.Progress.empty(); }, 20000));

    const auto start = std::chrono::steady_clock::now();
    download.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    const size_t reported = reports.Progress.size();
    QTest::qWait(200);
    EXPECT_EQ(reports.Progress.size(), reported);
    EXPECT_EQ(reports.Completions, 0);

    // Deleted while still waiting for an answer.
    download = std::make_unique<VAsyncDownload>(Server.WideUrl("/stall"), reports.CompletionClosure(),
                                                reports.ProgressClosure(), false);
    ASSERT_TRUE(Server.WaitForRequests(2, Ostrolux::Test::LoadedMachineWaitMs));
    download.reset();
    QTest::qWait(200);
    EXPECT_EQ(reports.Progress.size(), reported);
    EXPECT_EQ(reports.Completions, 0);
}

TEST_F(AsyncDownload, ACompletionCanDeleteItsDownload)
{
    VReports reports;
    std::unique_ptr<VAsyncDownload> download;
    auto completion = reports.CompletionClosure();
    download = std::make_unique<VAsyncDownload>(
        Server.WideUrl("/bytes/6f6b"),
        [&](VMemoryStream* stream)
        {
            completion(stream);
            download.reset();
        },
        reports.ProgressClosure(), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return download == nullptr; }, 20000));
    QTest::qWait(50);
    EXPECT_EQ(reports.Completions, 1);
    EXPECT_EQ(reports.Body, "ok");
}

TEST_F(AsyncDownload, TheThreadNameHoldsTheUrlWithoutQueryCutTo128Characters)
{
    const std::string base = Server.Url("/status/404/");
    const std::string url113 = base + std::string(113 - base.size(), 'a');
    const std::string url200 = base + std::string(200 - base.size(), 'a');
    const struct
    {
        std::string Url;
        std::string Name;
    } cases[] = {
        {url113, "AsyncDownload: " + url113},
        {url200, "AsyncDownload: " + url200.substr(0, 113)},
        {base + "x?user=me&password=secret", "AsyncDownload: " + base + "x"},
        {"http://me:secret@127.0.0.1:1/file#part", "AsyncDownload: http://127.0.0.1:1/file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Url);
        VAsyncDownload download(Utf8ToWide(c.Url), nullptr, nullptr, false);
        EXPECT_EQ(WideToUtf8(download.GetThreadName()), c.Name);
        EXPECT_LE(download.GetThreadName().size(), 128u);
    }
    EXPECT_EQ(url113.size(), 113u);
}

// A context drained by hand, which tells when something was posted to it.
class VManualContext
{
public:
    VManualContext()
        : Context(
              [this]
              {
                  std::lock_guard<std::mutex> lock(Mutex);
                  ++Posts;
                  Posted.notify_all();
              })
    {
    }

    bool WaitForPosts(int count)
    {
        std::unique_lock<std::mutex> lock(Mutex);
        return Posted.wait_for(lock, std::chrono::seconds(20), [&] { return Posts >= count; });
    }

    TVclSynchronizationContext Context;

private:
    std::mutex Mutex;
    std::condition_variable Posted;
    int Posts = 0;
};

TEST(AsyncDownloadDelete, ACompletionAlreadyQueuedIsDeliveredInsideTheDelete)
{
    VTestHttpServer server;
    ASSERT_TRUE(server.IsRunning()) << server.Error();
    VManualContext ui;
    bool deleting = false;
    int completions = 0;
    bool completedInsideDelete = false;
    std::string body;
    auto download = std::make_unique<VAsyncDownload>(
        server.WideUrl("/bytes/616263"),
        [&](VMemoryStream* stream)
        {
            ++completions;
            completedInsideDelete = deleting;
            body.assign(stream->Data().begin(), stream->Data().end());
        },
        nullptr, false);
    // Without a progress closure the one post is the completion.
    ASSERT_TRUE(ui.WaitForPosts(1));
    deleting = true;
    download.reset();
    deleting = false;
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(completedInsideDelete);
    EXPECT_EQ(body, "abc");
    ui.Context.RunPendingTasks();
    EXPECT_EQ(completions, 1);
}

TEST(AsyncDownloadDelete, AProgressReportStillQueuedIsDropped)
{
    VTestHttpServer server;
    ASSERT_TRUE(server.IsRunning()) << server.Error();
    VManualContext ui;
    int calls = 0;
    auto download = std::make_unique<VAsyncDownload>(
        server.WideUrl("/pattern/1000"), [&](VMemoryStream*) { ++calls; }, [&](int, int) { ++calls; }, false);
    // The thread waits for its first report to be taken; nobody takes it.
    ASSERT_TRUE(ui.WaitForPosts(1));
    download.reset();
    ui.Context.RunPendingTasks();
    EXPECT_EQ(calls, 0);
}

TEST(AsyncDownloadText, StreamToText)
{
    const struct
    {
        std::string Bytes;
        size_t Position;
        std::wstring Text;
    } cases[] = {
        {"", 0, L""},
        {std::string("a\0b", 3), 0, L"a"},
        {"plain", 0, L"plain"},
        {"\xEF\xBB\xBF"
         "A",
         0,
         L"\uFEFF"
         L"A"},
        {"\xC3\xBC"
         "ber",
         0,
         L"\u00FC"
         L"ber"},
        {"a\xC3(", 0, L"a\uFFFD("},
        // From the position on.
        {"skip:rest", 5, L"rest"},
        {"abc", 3, L""},
    };
    for (const auto& c : cases)
    {
        VMemoryStream stream(std::vector<uint8_t>(c.Bytes.begin(), c.Bytes.end()));
        stream.Seek(c.Position);
        EXPECT_EQ(StreamToText(&stream), c.Text) << c.Bytes;
    }
    EXPECT_EQ(StreamToText(nullptr), L"");
}

TEST(AsyncDownloadText, RedactedUrls)
{
    const struct
    {
        const wchar_t* Url;
        const wchar_t* Redacted;
    } cases[] = {
        {L"http://example.org/wms?SERVICE=WMS&key=1", L"http://example.org/wms"},
        {L"https://user:pass@example.org:8443/a/b#top", L"https://example.org:8443/a/b"},
        {L"https://example.org/p@th/x", L"https://example.org/p@th/x"},
        {L"http://user@example.org", L"http://example.org"},
        {L"example.org/file?x", L"example.org/file"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedactedUrl(c.Url), c.Redacted) << c.Url;
}

TEST(AsyncDownloadRate, TheLatestChunkOverTheTimeSinceTheLastEstimate)
{
    VTransferRate rate(1000);
    // No time has passed: no estimate yet.
    EXPECT_EQ(rate.Update(32768, 1000), 0);
    // The first estimate comes with the first chunk after some time.
    EXPECT_EQ(rate.Update(4000, 1500), 8000);
    // Once set, it changes only after more than a second.
    EXPECT_EQ(rate.Update(32768, 2000), 8000);
    EXPECT_EQ(rate.Update(32768, 2500), 8000);
    EXPECT_EQ(rate.Update(3000, 2501), 3000 * 1000 / 1001);
    EXPECT_EQ(rate.Rate(), 2997);
}

TEST(AsyncDownloadNetwork, IsInternetAvailableAsksTheNetworkProbe)
{
    for (bool alive : {false, true})
    {
        Platform::SetNetworkProbe([alive] { return alive; });
        EXPECT_EQ(VAsyncDownload::IsInternetAvailable(), alive);
        EXPECT_EQ(VAsyncDownloadLite::IsInternetAvailable(), alive);
    }
    Platform::SetNetworkProbe(nullptr);
}

} // namespace
} // namespace Ostrolux

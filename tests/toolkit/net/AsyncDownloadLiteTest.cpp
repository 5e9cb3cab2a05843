// Downloads on the Background pool against the loopback test server: one completion per download
// on a pool worker, cancels that end at once and wait only for their own task, and a constructor
// that waits while the pool is full.
#include "toolkit/net/AsyncDownloadLite.h"

#include "foundation/system/VersionInfo.h"
#include "foundation/text/Encoding.h"
#include "foundation/threads/Thread.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestHttpServer.h"
#include "toolkit/net/AsyncDownload.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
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

using Ostrolux::Test::TestPatternBytes;
using Ostrolux::Test::TricklePath;
using Ostrolux::Test::VLogCapture;
using Ostrolux::Test::VTestHttpServer;
using VClock = std::chrono::steady_clock;

// Generous bounds: "at once" must stay far below the transfers' own time-out of a minute.
constexpr auto Promptly = std::chrono::seconds(20);
constexpr uint32_t WaitMilliseconds = 20000;

// What the completion of one download saw. The completion runs on a pool worker.
struct VCompletions
{
    std::mutex Mutex;
    int Count = 0;
    std::string Body;
    size_t Position = 1;
    bool OnCallingThread = false;
    std::thread::id Caller = std::this_thread::get_id();

    VAsyncDownloadLite::VCompletion Closure()
    {
        return [this](VMemoryStream* stream)
        {
            std::lock_guard<std::mutex> lock(Mutex);
            ++Count;
            Body.assign(stream->Data().begin(), stream->Data().end());
            Position = stream->Position();
            OnCallingThread = std::this_thread::get_id() == Caller;
        };
    }

    int Calls()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        return Count;
    }
};

class AsyncDownloadLite : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.IsRunning()) << Server.Error();
        PreviousTimeout = VAsyncDownloadLite::SetTimeout(60000);
        PreviousTimeLimit = VAsyncDownloadLite::SetTimeLimit(120000);
    }

    void TearDown() override
    {
        VAsyncDownloadLite::SetTimeout(PreviousTimeout);
        VAsyncDownloadLite::SetTimeLimit(PreviousTimeLimit);
    }

    // Downloads that occupy every worker of the Background pool until they are cancelled.
    std::vector<std::unique_ptr<VAsyncDownloadLite>> OccupyWorkers(std::vector<VCompletions>& completions)
    {
        std::vector<std::unique_ptr<VAsyncDownloadLite>> downloads;
        const size_t before = Server.Requests().size();
        for (size_t i = 0; i < Workers; ++i)
            downloads.push_back(std::make_unique<VAsyncDownloadLite>(Server.WideUrl("/stall"),
                                                                     completions[i].Closure(), true));
        EXPECT_TRUE(Server.WaitForRequests(before + Workers, WaitMilliseconds));
        return downloads;
    }

    VTestHttpServer Server;
    const size_t Workers = std::min(GetProcessorCount(), 2u);
    uint32_t PreviousTimeout = 0;
    uint32_t PreviousTimeLimit = 0;
};

TEST_F(AsyncDownloadLite, TheCompletionGetsTheBodyOnAPoolWorker)
{
    VCompletions completions;
    VAsyncDownloadLite download(Server.WideUrl("/pattern/70000"), completions.Closure(), true);
    ASSERT_TRUE(download.WaitForFinished(WaitMilliseconds));
    EXPECT_EQ(completions.Calls(), 1);
    EXPECT_FALSE(completions.OnCallingThread);
    EXPECT_EQ(completions.Body, TestPatternBytes(70000));
    EXPECT_EQ(completions.Position, 0u);
    const std::unique_ptr<VMemoryStream> copy = download.GetResult();
    EXPECT_EQ(copy->Data(), std::vector<uint8_t>(completions.Body.begin(), completions.Body.end()));

    // Product name, one blank, file version; the cache flag leaves the caches alone.
    const VVersionInfo version;
    const auto request = Server.Requests().at(0);
    EXPECT_EQ(request.Header("User-Agent"), "Ostrolux " + WideToUtf8(version.GetFileVersionText()));
    EXPECT_EQ(request.Header("Cache-Control"), "");

    VAsyncDownloadLite fresh(Server.WideUrl("/bytes/00"), nullptr, false);
    ASSERT_TRUE(fresh.WaitForFinished(WaitMilliseconds));
    EXPECT_EQ(Server.Requests().at(1).Header("Cache-Control"), "no-cache");
}

TEST_F(AsyncDownloadLite, FailuresCompleteWithAnEmptyStreamAndALogLine)
{
    for (const char* path :
         {"/status/404?key=secret", "/stall", "/redirect/302?to=ftp://127.0.0.1/x", TricklePath})
    {
        SCOPED_TRACE(path);
        // Stalls end by the time-out, trickles by the time limit, the rest at once.
        VAsyncDownloadLite::SetTimeout(std::string(path) == "/stall" ? 1000 : 20000);
        VAsyncDownloadLite::SetTimeLimit(std::string(path) == TricklePath ? 2000 : 120000);
        VLogCapture log;
        VCompletions completions;
        completions.Body = "unset";
        {
            VAsyncDownloadLite download(Server.WideUrl(path), completions.Closure(), true);
            ASSERT_TRUE(download.WaitForFinished(WaitMilliseconds));
        }
        EXPECT_EQ(completions.Calls(), 1);
        EXPECT_EQ(completions.Body, "");
        const std::string text = log.Finish();
        const std::string url = Server.Url(std::string(path).substr(0, std::string(path).find('?')));
        EXPECT_NE(text.find("Download of " + url + " failed: "), std::string::npos) << text;
        EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    }
}

TEST_F(AsyncDownloadLite, CancelDuringABlockedReadReturnsAtOnce)
{
    for (const char* path : {"/stall", "/stall-body/1000"})
    {
        SCOPED_TRACE(path);
        VCompletions completions;
        const size_t before = Server.Requests().size();
        VAsyncDownloadLite download(Server.WideUrl(path), completions.Closure(), true);
        ASSERT_TRUE(Server.WaitForRequests(before + 1, WaitMilliseconds));
        const auto start = VClock::now();
        download.Cancel();
        EXPECT_LT(VClock::now() - start, Promptly);
        EXPECT_TRUE(download.WaitForFinished(0));
        EXPECT_EQ(completions.Calls(), 1);
        EXPECT_EQ(completions.Body, "");
        // A second cancel, and the destructor, find nothing left to do.
        download.Cancel();
        EXPECT_EQ(completions.Calls(), 1);
    }
}

TEST_F(AsyncDownloadLite, CancelBeforeTheStartCompletesOnceAndWaitsForNoOtherDownload)
{
    std::vector<VCompletions> running(Workers);
    auto busy = OccupyWorkers(running);

    VCompletions queued;
    VAsyncDownloadLite download(Server.WideUrl("/pattern/10"), queued.Closure(), true);
    const auto start = VClock::now();
    download.Cancel();
    EXPECT_LT(VClock::now() - start, Promptly);
    // The dropped download still completes, once, empty, and sets its event.
    EXPECT_EQ(queued.Calls(), 1);
    EXPECT_EQ(queued.Body, "");
    EXPECT_TRUE(download.WaitForFinished(0));
    // The others still run: cancelling one of them does not wait for the rest either.
    for (const VCompletions& c : running)
        EXPECT_EQ(c.Count, 0);
    busy[0]->Cancel();
    EXPECT_EQ(running[0].Calls(), 1);
    busy.clear();
    for (VCompletions& c : running)
        EXPECT_EQ(c.Calls(), 1);
    // The dropped download never reached the server.
    for (const std::string& path : Server.RequestPaths())
        EXPECT_NE(path, "/pattern/10");
}

TEST_F(AsyncDownloadLite, CancelFromInsideTheCompletionDoesNotDeadlock)
{
    std::promise<VAsyncDownloadLite*> self;
    std::shared_future<VAsyncDownloadLite*> known = self.get_future().share();
    std::atomic<bool> cancelled{false};
    auto download = std::make_unique<VAsyncDownloadLite>(
        Server.WideUrl("/bytes/6f6b"),
        [&](VMemoryStream*)
        {
            if (known.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
            {
                known.get()->Cancel();
                cancelled = true;
            }
        },
        true);
    self.set_value(download.get());
    ASSERT_TRUE(download->WaitForFinished(WaitMilliseconds));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(StreamToText(download->GetResult().get()), L"ok");
}

TEST_F(AsyncDownloadLite, TheConstructorWaitsWhileThePoolIsFull)
{
    std::vector<VCompletions> running(Workers);
    auto busy = OccupyWorkers(running);
    // A download dropped while queued has finished as well: its destructor will wait for nothing.
    VCompletions earlier;
    auto finished =
        std::make_unique<VAsyncDownloadLite>(Server.WideUrl("/status/404"), earlier.Closure(), true);
    finished->Cancel();
    ASSERT_TRUE(finished->WaitForFinished(0));

    // The queue takes two more.
    std::vector<VCompletions> waiting(2);
    std::vector<std::unique_ptr<VAsyncDownloadLite>> queued;
    for (VCompletions& c : waiting)
        queued.push_back(
            std::make_unique<VAsyncDownloadLite>(Server.WideUrl("/pattern/10"), c.Closure(), true));

    VCompletions late;
    std::atomic<bool> constructed{false};
    std::unique_ptr<VAsyncDownloadLite> blocked;
    std::thread creator(
        [&]
        {
            blocked =
                std::make_unique<VAsyncDownloadLite>(Server.WideUrl("/bytes/6f6b"), late.Closure(), true);
            constructed = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(constructed);

    // The destructor of a finished download waits for nothing, even now.
    finished.reset();
    EXPECT_EQ(earlier.Calls(), 1);

    // Cancelling a queued download frees its place.
    queued[0]->Cancel();
    creator.join();
    EXPECT_TRUE(constructed);
    busy.clear();
    ASSERT_TRUE(blocked->WaitForFinished(WaitMilliseconds));
    EXPECT_EQ(late.Body, "ok");
    ASSERT_TRUE(queued[1]->WaitForFinished(WaitMilliseconds));
    EXPECT_EQ(waiting[1].Body, TestPatternBytes(10));
    EXPECT_EQ(waiting[0].Body, "");
}

} // namespace
} // namespace Ostrolux

// HTTP transfers against the loopback test server: what reaches the sink, how each kind of failure
// ends, the request the server sees, and aborting from another thread.
#include "platform/HttpTransfer.h"

#include "tests/support/LoadedMachine.h"
#include "tests/support/TestHttpServer.h"

#include <chrono>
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
using Ostrolux::Test::VTestHttpServer;
using Platform::VHttpOutcome;
using Platform::VHttpRequest;
using Platform::VHttpResult;
using Platform::VHttpTransfer;

// What one Fetch collected: the result, the concatenated body, and the size of each sink call in
// order.
struct VRun
{
    VHttpResult Result;
    std::string Body;
    std::vector<size_t> Chunks;
};

// Performs the request once with a sink that appends every chunk and never stops the transfer; the
// transfer lives only for this call.
VRun Fetch(VHttpRequest request)
{
    VRun run;
    VHttpTransfer transfer(std::move(request));
    run.Result = transfer.Perform(
        [&](const char* data, size_t size)
        {
            run.Body.append(data, size);
            run.Chunks.push_back(size);
            return true;
        });
    return run;
}

// The user agent is checked by the header test, and the 20-second time-out ends only transfers in
// tests that do not set their own.
VHttpRequest RequestFor(const VTestHttpServer& server, const std::string& path)
{
    VHttpRequest request;
    request.Url = server.Url(path);
    request.UserAgent = "Transfer test";
    request.TimeoutMilliseconds = 20000;
    return request;
}

class HttpTransfer : public testing::Test
{
protected:
    // A fatal failure here skips the test body and reports why the server did not start.
    void SetUp() override { ASSERT_TRUE(Server.IsRunning()) << Server.Error(); }

    VTestHttpServer Server;
};

TEST_F(HttpTransfer, BodyArrivesWholeInChunksOfAtMost32KiB)
{
    const VRun run = Fetch(RequestFor(Server, "/pattern/100000"));
    EXPECT_EQ(run.Result.Outcome, VHttpOutcome::Completed) << run.Result.Error;
    EXPECT_EQ(run.Result.Status, 200);
    EXPECT_EQ(run.Result.BodyBytes, 100000u);
    EXPECT_EQ(run.Body, TestPatternBytes(100000));
    ASSERT_FALSE(run.Chunks.empty());
    // 100000 bytes with at most 32768 per call means at least four sink calls.
    for (size_t chunk : run.Chunks)
        EXPECT_LE(chunk, 32768u);

    // An empty 2xx body completes without a chunk.
    const VRun empty = Fetch(RequestFor(Server, "/bytes/"));
    EXPECT_EQ(empty.Result.Outcome, VHttpOutcome::Completed) << empty.Result.Error;
    EXPECT_TRUE(empty.Chunks.empty());
}

TEST_F(HttpTransfer, OnlyA2xxBodyReachesTheSink)
{
    // An absolute URL on the same server, for a redirect that names its whole target.
    const std::string target = Server.Url("/bytes/6f6b");
    struct VCase
    {
        std::string Path;
        VHttpOutcome Outcome;
        long Status;
        std::string Body;
        std::string Described;
    } cases[] = {
        {"/status/404", VHttpOutcome::HttpError, 404, "", "HTTP status 404"},
        {"/status/500", VHttpOutcome::HttpError, 500, "", "HTTP status 500"},
        {"/status/204", VHttpOutcome::Completed, 204, "", ""},
        {"/redirect/302?to=" + target, VHttpOutcome::Completed, 200, "ok", ""},
        {"/redirect/301?to=/redirect/307?to=/bytes/6f6b", VHttpOutcome::Completed, 200, "ok", ""},
        {"/redirect/302?to=/status/404", VHttpOutcome::HttpError, 404, "", "HTTP status 404"},
        {"/redirect/302?to=file:///etc/passwd", VHttpOutcome::Failed, 302, "", ""},
        {"/redirect/302?to=ftp://127.0.0.1/file", VHttpOutcome::Failed, 302, "", ""},
    };
    // Redirects through 301, 302 and 307 are followed and the final status is reported; a redirect
    // to a file or ftp URL fails with 302 kept and a nonempty description, and a 204 completes
    // with none.
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.Path);
        const VRun run = Fetch(RequestFor(Server, c.Path));
        EXPECT_EQ(run.Result.Outcome, c.Outcome) << run.Result.Error;
        EXPECT_EQ(run.Result.Status, c.Status);
        EXPECT_EQ(run.Body, c.Body);
        if (c.Outcome == VHttpOutcome::Failed)
            EXPECT_NE(Platform::DescribeHttpFailure(run.Result), "");
        else
            EXPECT_EQ(Platform::DescribeHttpFailure(run.Result), c.Described);
    }
}

TEST_F(HttpTransfer, ErrorBodiesReachTheSinkWhenAskedFor)
{
    for (const char* path : {"/status/404", "/redirect/302?to=/status/500"})
    {
        SCOPED_TRACE(path);
        VHttpRequest request = RequestFor(Server, path);
        request.DeliverErrorBodies = true;
        const VRun run = Fetch(request);
        EXPECT_EQ(run.Result.Outcome, VHttpOutcome::HttpError);
        // The expected status comes from the path: 404 if it names 404, otherwise the 500 that the
        // redirect leads to.
        EXPECT_EQ(run.Result.Status, std::string(path).find("404") != std::string::npos ? 404 : 500);
        EXPECT_NE(run.Body.find("<html"), std::string::npos) << run.Body;
        // BodyBytes counts exactly the error body bytes handed to the sink.
        EXPECT_EQ(run.Result.BodyBytes, run.Body.size());
    }
}

TEST_F(HttpTransfer, UrlsOfOtherSchemesAreRefused)
{
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"})
    {
        SCOPED_TRACE(url);
        // The request takes its other settings from RequestFor, then its URL is replaced.
        VHttpRequest request = RequestFor(Server, "");
        request.Url = url;
        const VRun run = Fetch(request);
        EXPECT_EQ(run.Result.Outcome, VHttpOutcome::Failed);
        EXPECT_TRUE(run.Body.empty());
    }
}

TEST_F(HttpTransfer, BodiesBeyondTheCapFail)
{
    // The announced length is refused before any byte; a chunked body is counted as it arrives.
    for (const char* kind : {"/pattern/", "/chunked/"})
    {
        SCOPED_TRACE(kind);
        VHttpRequest request = RequestFor(Server, std::string(kind) + "70000");
        // With a cap of 65536, a 70000-byte body ends as TooLarge whether its length is announced
        // or it arrives chunked, and no more than the cap reaches the sink.
        request.MaxBodyBytes = 65536;
        const VRun run = Fetch(request);
        EXPECT_EQ(run.Result.Outcome, VHttpOutcome::TooLarge);
        EXPECT_LE(run.Body.size(), 65536u);
        // The cap is passed to DescribeHttpFailure so that the message can name it.
        EXPECT_EQ(Platform::DescribeHttpFailure(run.Result, 65536), "the body exceeds 65536 bytes");

        // Exactly the cap is fine.
        request.Url = Server.Url(std::string(kind) + "65536");
        EXPECT_EQ(Fetch(request).Result.Outcome, VHttpOutcome::Completed);
    }
    // The default cap is 64 MiB.
    const VRun run = Fetch(RequestFor(Server, "/chunked/" + std::to_string((64 << 20) + 1)));
    EXPECT_EQ(run.Result.Outcome, VHttpOutcome::TooLarge) << run.Result.Error;
}

TEST_F(HttpTransfer, StalledServersEndAfterTheTimeout)
{
    for (const char* path : {"/stall", "/stall-body/1000"})
    {
        SCOPED_TRACE(path);
        const auto start = std::chrono::steady_clock::now();
        VHttpRequest request = RequestFor(Server, path);
        // One second without data ends the transfer as Failed with an error text.
        request.TimeoutMilliseconds = 1000;
        const VRun run = Fetch(request);
        EXPECT_EQ(run.Result.Outcome, VHttpOutcome::Failed);
        EXPECT_NE(run.Result.Error, "");
        // Ended by the time-out, not by the server's own limit of two minutes.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    }
}

// A server that sends a byte every half second is never silent for the time-out: the minimum rate
// ends it, or the time limit does; a slow document that keeps the rate completes.
TEST_F(HttpTransfer, TricklesEndByTheMinimumRateOrTheTimeLimit)
{
    // The first request ends when its rate stays low for 2 seconds; the second turns the rate
    // check off with 0 bytes per second and ends at a 2000 ms time limit.
    VHttpRequest rate = RequestFor(Server, TricklePath);
    rate.MinimumRateSeconds = 2;
    VHttpRequest limit = RequestFor(Server, TricklePath);
    limit.MinimumBytesPerSecond = 0;
    limit.TimeLimitMilliseconds = 2000;
    for (const VHttpRequest& request : {rate, limit})
    {
        // The trace tells the two requests apart by their time limits.
        SCOPED_TRACE(request.TimeLimitMilliseconds);
        const auto start = std::chrono::steady_clock::now();
        const VRun run = Fetch(request);
        EXPECT_EQ(run.Result.Outcome, VHttpOutcome::Failed);
        EXPECT_NE(run.Result.Error, "");
        // Bytes did arrive before the end, so silence was not what ended the transfer.
        EXPECT_GT(run.Result.BodyBytes, 0u);
        // Ended by the limit, not by the server stopping at the end of the test.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    }

    // 20000 bytes in 4 chunks 400 ms apart is about 5000 bytes per chunk, and each gap is shorter
    // than the 1-second rate window, so the 1024 bytes per second are kept.
    VHttpRequest slow = RequestFor(Server, "/slow/20000?chunks=4&delay=400");
    slow.MinimumRateSeconds = 1;
    slow.MinimumBytesPerSecond = 1024;
    const VRun run = Fetch(slow);
    EXPECT_EQ(run.Result.Outcome, VHttpOutcome::Completed) << run.Result.Error;
    EXPECT_EQ(run.Body, TestPatternBytes(20000));
}

TEST_F(HttpTransfer, RequestCarriesUserAgentAndCacheHeaders)
{
    // Different query strings tell the two requests apart in the server's log, which keeps them in
    // order.
    VHttpRequest fresh = RequestFor(Server, "/bytes/00?fresh");
    fresh.UseCache = false;
    ASSERT_EQ(Fetch(fresh).Result.Outcome, VHttpOutcome::Completed);
    ASSERT_EQ(Fetch(RequestFor(Server, "/bytes/00?cached")).Result.Outcome, VHttpOutcome::Completed);

    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("User-Agent"), "Transfer test");
    EXPECT_EQ(requests[0].Header("Cache-Control"), "no-cache");
    EXPECT_EQ(requests[0].Header("Pragma"), "no-cache");
    EXPECT_EQ(requests[1].Header("Cache-Control"), "");
    EXPECT_EQ(requests[1].Header("Pragma"), "");
}

TEST_F(HttpTransfer, AbortEndsATransferAtOnce)
{
    // Aborted before it starts: nothing is requested.
    {
        VHttpTransfer transfer(RequestFor(Server, "/pattern/10"));
        // An abort before Perform makes Perform return Aborted without sending a request.
        transfer.Abort();
        EXPECT_EQ(transfer.Perform([](const char*, size_t) { return true; }).Outcome, VHttpOutcome::Aborted);
    }
    // Aborted from another thread while waiting for an answer and while the body stalls; the
    // time-out is long, so only the abort can end the transfer.
    for (const char* path : {"/stall", "/stall-body/1000"})
    {
        SCOPED_TRACE(path);
        const size_t before = Server.Requests().size();
        VHttpRequest request = RequestFor(Server, path);
        request.TimeoutMilliseconds = 60000;
        VHttpTransfer transfer(request);
        std::thread aborter(
            [&]
            {
                // Waiting until the server has logged one more request makes the abort land while
                // the request is in flight, not before Perform starts.
                Server.WaitForRequests(before + 1, Ostrolux::Test::LoadedMachineWaitMs);
                transfer.Abort();
            });
        const VHttpResult result = transfer.Perform([](const char*, size_t) { return true; });
        aborter.join();
        EXPECT_EQ(result.Outcome, VHttpOutcome::Aborted);
        // An abort has an empty failure description, unlike a failure.
        EXPECT_EQ(Platform::DescribeHttpFailure(result), "");
    }
    // The sink stops the transfer.
    VHttpTransfer transfer(RequestFor(Server, "/pattern/200000"));
    size_t received = 0;
    // A sink that returns false on its first chunk aborts the transfer, so at most one chunk of up
    // to 32768 bytes is received.
    const VHttpResult stopped = transfer.Perform(
        [&](const char*, size_t size)
        {
            received += size;
            return false;
        });
    EXPECT_EQ(stopped.Outcome, VHttpOutcome::Aborted);
    EXPECT_LE(received, 32768u);
}

TEST_F(HttpTransfer, UnreachableServerFails)
{
    // The port of a server that has stopped.
    VHttpRequest request = RequestFor(Server, "/bytes/00");
    // The URL was taken while the server ran, so it names the port; once the server stops, nothing
    // listens there and no status is ever received.
    Server.Stop();
    const VRun run = Fetch(request);
    EXPECT_EQ(run.Result.Outcome, VHttpOutcome::Failed);
    EXPECT_EQ(run.Result.Status, 0);
    EXPECT_NE(run.Result.Error, "");
}

} // namespace
} // namespace Ostrolux

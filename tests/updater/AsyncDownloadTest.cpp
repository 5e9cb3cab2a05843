// The updater's download against the loopback test server: chunks, progress and completion in
// order on the UI thread, what a failure or an error answer leaves in the stream, a caller's stream,
// the request the server sees, and deleting a download mid-transfer. The program carries the
// updater's version block (tests/CMakeLists.txt): ProductName "Kestrune", file version 2.3.1.45.
#include "updater/AsyncDownload.h"

#include "platform/NetworkStatus.h"
#include "tests/support/ScopedTimeout.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHttpServer.h"
#include "toolkit/application/SynchronizationContextHost.h"

#include <QTest>
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using Ostrolux::Test::TestPatternBytes;
using Ostrolux::Test::VTempFolder;
using Ostrolux::Test::VTestHttpServer;

using VScopedTimeout = Ostrolux::Test::VScopedTimeout<VAsyncDownload>;

// The whole content of a stream, read from position 0; the position is put back.
std::string ContentOf(VStream& stream)
{
    const uint64_t position = stream.GetPosition();
    stream.Seek(0);
    std::string bytes(stream.GetSize(), '\0');
    bytes.resize(stream.Read(bytes.data(), bytes.size()));
    stream.Seek(position);
    return bytes;
}

// What the callbacks of one download saw, in order: progress totals, and -1 for the completion.
struct VCalls
{
    std::vector<int64_t> Calls;
    uint64_t PositionAtCompletion = 1;
    std::string Body;
    long Status = -1;
    bool AllOnUiThread = true;
    std::thread::id Ui = std::this_thread::get_id();
    VAsyncDownload* Download = nullptr;

    VAsyncDownload::VProgress ProgressCallback()
    {
        return [this](int64_t bytes, int32_t)
        {
            AllOnUiThread = AllOnUiThread && std::this_thread::get_id() == Ui;
            Calls.push_back(bytes);
        };
    }
    VAsyncDownload::VCompletion CompletionCallback()
    {
        return [this]
        {
            AllOnUiThread = AllOnUiThread && std::this_thread::get_id() == Ui;
            Calls.push_back(-1);
            PositionAtCompletion = Download->Stream->GetPosition();
            Body = ContentOf(*Download->Stream);
            Status = Download->GetHttpStatus();
        };
    }
    bool Completed() const { return !Calls.empty() && Calls.back() == -1; }
};

class UpdaterDownload : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Server.IsRunning()) << Server.Error(); }

    // Downloads the URL into a memory stream and waits for the completion.
    VCalls Fetch(const std::wstring& url, bool withProgress = true)
    {
        VCalls calls;
        VAsyncDownload download(url, calls.CompletionCallback(),
                                withProgress ? calls.ProgressCallback() : VAsyncDownload::VProgress(), false);
        calls.Download = &download;
        EXPECT_TRUE(QTest::qWaitFor([&] { return calls.Completed(); }, 30000));
        QTest::qWait(20);
        return calls;
    }

    VTestHttpServer Server;
    Ostrolux::VSynchronizationContextHost Host;
};

TEST_F(UpdaterDownload, ChunksThenTheRepeatedTotalThenTheCompletionAtPosition0)
{
    const VCalls calls = Fetch(Server.WideUrl("/pattern/70000"));
    EXPECT_TRUE(calls.AllOnUiThread);
    ASSERT_GE(calls.Calls.size(), 5u);
    EXPECT_EQ(std::count(calls.Calls.begin(), calls.Calls.end(), -1), 1);
    EXPECT_EQ(calls.Calls.back(), -1);
    EXPECT_EQ(calls.Calls[calls.Calls.size() - 2], 70000);
    EXPECT_EQ(calls.Calls[calls.Calls.size() - 3], 70000);
    int64_t before = 0;
    for (size_t i = 0; i + 2 < calls.Calls.size(); ++i)
    {
        EXPECT_GT(calls.Calls[i], before);
        EXPECT_LE(calls.Calls[i] - before, 32768);
        before = calls.Calls[i];
    }
    EXPECT_EQ(calls.PositionAtCompletion, 0u);
    EXPECT_EQ(calls.Body, TestPatternBytes(70000));
    EXPECT_EQ(calls.Status, 200);

    // Product name, two blanks, file version; a fresh answer asked for.
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("User-Agent"), "Kestrune  2.3.1.45");
    EXPECT_EQ(requests[0].Header("Cache-Control"), "no-cache");
}

TEST_F(UpdaterDownload, NothingToReadGivesOneProgressOf0AndTheCompletion)
{
    const VCalls empty = Fetch(Server.WideUrl("/bytes/"));
    EXPECT_EQ(empty.Calls, (std::vector<int64_t>{0, -1}));
    EXPECT_EQ(empty.Body, "");
    EXPECT_EQ(empty.Status, 200);

    // A closed port, and a redirect that leaves http and https: the same, with nothing in the stream.
    for (const char* path :
         {"/redirect/302?to=ftp://127.0.0.1/Setup.exe", "/redirect/302?to=file:///etc/passwd"})
    {
        const VCalls refused = Fetch(Server.WideUrl(path));
        EXPECT_EQ(refused.Calls, (std::vector<int64_t>{0, -1})) << path;
        EXPECT_EQ(refused.Body, "") << path;
    }
    const std::wstring url = Server.WideUrl("/pattern/10");
    Server.Stop();
    const VCalls closed = Fetch(url);
    EXPECT_EQ(closed.Calls, (std::vector<int64_t>{0, -1}));
    EXPECT_EQ(closed.Body, "");
    EXPECT_EQ(closed.Status, 0);
}

TEST_F(UpdaterDownload, ErrorAnswersAndInterruptedBodiesAreDeliveredAsTheyArrived)
{
    const VCalls notFound = Fetch(Server.WideUrl("/status/404"), false);
    EXPECT_EQ(notFound.Calls, (std::vector<int64_t>{-1}));
    EXPECT_EQ(notFound.Status, 404);
    EXPECT_EQ(notFound.Body, "<html><body>Status 404</body></html>");

    // A server that stops sending: the stall limit ends the transfer with what arrived.
    const VScopedTimeout timeout(1000);
    const VCalls stalled = Fetch(Server.WideUrl("/stall-body/1000"));
    EXPECT_EQ(stalled.Body, TestPatternBytes(1000));
    EXPECT_EQ(stalled.Calls.back(), -1);
    EXPECT_EQ(stalled.Calls[stalled.Calls.size() - 2], 1000);
}

TEST_F(UpdaterDownload, ACallersStreamIsWrittenFromItsPositionAndRewound)
{
    VTempFolder folder;
    const int fd = open(folder.PathOf("Setup.exe.part").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    VHandleStream file(fd);
    const std::string head(100, 'h');
    ASSERT_TRUE(file.Write(head.data(), head.size()));
    VCalls calls;
    {
        VAsyncDownload download(Server.WideUrl("/chunked/50000"), &file, false, calls.CompletionCallback(),
                                calls.ProgressCallback(), false);
        calls.Download = &download;
        ASSERT_TRUE(QTest::qWaitFor([&] { return calls.Completed(); }, 30000));
    }
    EXPECT_EQ(calls.PositionAtCompletion, 0u);
    EXPECT_EQ(file.GetPosition(), 0u);
    EXPECT_EQ(calls.Body, head + TestPatternBytes(50000));
    EXPECT_EQ(folder.ReadFile("Setup.exe.part"), head + TestPatternBytes(50000));
}

TEST_F(UpdaterDownload, DeletingMidTransferStopsAtOnceWithNoCompletion)
{
    const VScopedTimeout timeout(60000);
    VCalls calls;
    auto download = std::make_unique<VAsyncDownload>(
        Server.WideUrl("/stall-body/50000"), calls.CompletionCallback(), calls.ProgressCallback(), false);
    calls.Download = download.get();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calls.Calls.empty(); }, 20000));
    const auto start = std::chrono::steady_clock::now();
    download.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    const size_t seen = calls.Calls.size();
    QTest::qWait(200);
    EXPECT_EQ(calls.Calls.size(), seen);
    EXPECT_FALSE(calls.Completed());

    // Deleted before its first chunk, while the worker waits for the server.
    VCalls early;
    auto waiting = std::make_unique<VAsyncDownload>(Server.WideUrl("/stall"), early.CompletionCallback(),
                                                    early.ProgressCallback(), false);
    waiting.reset();
    QTest::qWait(100);
    EXPECT_TRUE(early.Calls.empty());
}

TEST_F(UpdaterDownload, UrlsAreEncodedAndNamed)
{
    EXPECT_EQ(EncodeUrl(L"http://h/Quorvane Setup ü.exe?a=1&b=\t"),
              "http://h/Quorvane%20Setup%20%C3%BC.exe?a=1&b=%09");
    const VCalls calls = Fetch(Server.WideUrl("/pattern/10?file=Quorvane Setup ") + L"ü.exe");
    EXPECT_EQ(calls.Body, TestPatternBytes(10));
    EXPECT_EQ(Server.RequestPaths(),
              std::vector<std::string>{"/pattern/10?file=Quorvane%20Setup%20%C3%BC.exe"});

    const std::wstring longUrl = L"http://127.0.0.1:1/" + std::wstring(181, L'x');
    ASSERT_EQ(longUrl.size(), 200u);
    VCalls unused;
    VAsyncDownload download(longUrl, unused.CompletionCallback(), nullptr, false);
    unused.Download = &download;
    EXPECT_EQ(download.GetThreadName(), L"AsyncDownload: " + longUrl.substr(0, 113));
}

TEST(UpdaterStreamToText, DecodesUtf8UpToTheFirstZeroByteAndKeepsAByteOrderMark)
{
    struct VCase
    {
        std::string Bytes;
        std::wstring Text;
    };
    const VCase cases[] = {
        {std::string("A\0B", 3), L"A"},
        {"\xEF\xBB\xBF"
         "A",
         L"\uFEFFA"},
        {"", L""},
        {"Folder: x\r\n\xC3\xBC", L"Folder: x\r\n\u00FC"},
    };
    for (const VCase& c : cases)
    {
        VMemoryStream stream;
        stream.Write(c.Bytes.data(), c.Bytes.size());
        stream.Seek(0);
        EXPECT_EQ(StreamToText(&stream), c.Text);
    }
    EXPECT_EQ(StreamToText(nullptr), L"");
}

TEST(UpdaterNetworkTest, IsReplaceable)
{
    for (const bool alive : {false, true})
    {
        const Platform::VNetworkProbe previous = Platform::SetNetworkProbe([alive] { return alive; });
        EXPECT_EQ(VAsyncDownload::IsInternetAvailable(), alive);
        Platform::SetNetworkProbe(previous);
    }
}

} // namespace

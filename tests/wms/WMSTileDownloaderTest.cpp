// The tile downloader thread against the fake WMS server of the loopback test server: the queue (one
// entry per tile, coarse levels first, cancelling one view's requests, boxes without a known CRS), the
// answers (images, short and text answers, empty ones, offline with a tile on disk) and the error list.
#include "foundation/files/FileSystem.h"
#include "foundation/text/Encoding.h"
#include "tests/support/LoadedMachine.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/WmsTestEnvironment.h"
#include "toolkit/application/MemoryStream.h"
#include "wms/WMSTileDownloaderThread.h"

#include <QTest>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::StreamOf;
using Ostrolux::Test::VTestHttpServer;
using Ostrolux::Test::VWmsTestEnvironment;

const std::wstring Identity = L"00112233445566778899aabbccddeeff00112233";

VWMSTileRequest TileRequest(int32_t zoom, int32_t column, int32_t row, const std::wstring& crs = L"EPSG:4326")
{
    VWMSTileRequest request;
    request.CacheIdentity = Identity;
    request.Zoom = zoom;
    request.Column = column;
    request.Row = row;
    const double side = 180.0 / (1 << (zoom - 1));
    request.Box = VWMSBoundingBox(-180 + column * side, -90 + row * side, -180 + (column + 1) * side,
                                  -90 + (row + 1) * side, crs);
    return request;
}

// The zoom level of a logged GetMap request, from the width of its box.
int ZoomOf(const std::string& path)
{
    const size_t bbox = path.find("&bbox=");
    if (bbox == std::string::npos)
        return -1;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    if (std::sscanf(path.c_str() + bbox + 6, "%lf,%lf,%lf", &x1, &y1, &x2) != 3)
        return -1;
    int zoom = 1;
    while (180.0 / (1 << (zoom - 1)) > x2 - x1 + 1e-9)
        ++zoom;
    return zoom;
}

class WmsTileDownloaderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.IsRunning()) << Server.Error();
        Environment.SetOnline(true);
    }

    // A thread for the fake server "tiles"; extra is added to its GetMap request.
    std::unique_ptr<VWMSTileDownloaderThread> MakeThread(const std::string& extra = "")
    {
        return std::make_unique<VWMSTileDownloaderThread>(
            [this] { ++HandOffs; },
            Server.WideUrl("/wms/tiles?service=WMS&request=GetMap&layers=a&srs=EPSG:4326" + extra),
            WmsImagePng, L"Fake server", L"1.1.1");
    }

    std::vector<std::string> GetMapPaths() const
    {
        std::vector<std::string> paths;
        for (const std::string& path : Server.RequestPaths())
        {
            if (path.find("request=GetMap") != std::string::npos)
                paths.push_back(path);
        }
        return paths;
    }

    // Takes finished tiles until count have come.
    std::vector<VWMSFinishedTile> WaitForTiles(VWMSTileDownloaderThread& thread, size_t count)
    {
        std::vector<VWMSFinishedTile> finished;
        EXPECT_TRUE(QTest::qWaitFor(
            [&]
            {
                for (VWMSFinishedTile& tile : thread.TakeFinishedTiles())
                    finished.push_back(std::move(tile));
                return finished.size() >= count;
            },
            20000));
        return finished;
    }

    VWmsTestEnvironment Environment;
    VTestHttpServer Server;
    std::atomic<int> HandOffs{0};
};

TEST_F(WmsTileDownloaderTest, ADownloadedTileReachesTheDiskCache)
{
    std::unique_ptr<VWMSTileDownloaderThread> thread = MakeThread();
    thread->Enqueue(this, TileRequest(4, 11, 6));
    const std::vector<VWMSFinishedTile> finished = WaitForTiles(*thread, 1);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].Request, TileRequest(4, 11, 6));
    ASSERT_NE(finished[0].Tile->GetBitmap(), nullptr);
    EXPECT_EQ(finished[0].Tile->GetBitmap()->size(), QSize(256, 256));
    EXPECT_TRUE(IsFile(Environment.TileCacheRoot() + Identity + L"/z4.0 x11.0 y6.0.png"));
    EXPECT_GE(HandOffs.load(), 1);
    EXPECT_TRUE(thread->GetErrors().empty());

    const std::vector<std::string> paths = GetMapPaths();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_TRUE(paths[0].ends_with("&bbox=67.5,45.0,90.0,67.5&width=256.0&height=256.0")) << paths[0];
    EXPECT_NE(thread->GetStatusText(), L"");

    // The same tile again comes from the disk, without a request.
    thread->Enqueue(this, TileRequest(4, 11, 6));
    const std::vector<VWMSFinishedTile> again = WaitForTiles(*thread, 1);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(again[0].Tile->GetBitmap(), nullptr);
    EXPECT_EQ(GetMapPaths().size(), 1u);

    // A service exception with status 200 gives a tile without image, and its text as the error.
    std::string exception = "<?xml version=\"1.0\"?><ServiceExceptionReport>";
    exception += std::string(2000 - exception.size(), 'x');
    Server.PutWmsTile("tiles", exception);
    thread->Enqueue(this, TileRequest(4, 12, 6));
    const std::vector<VWMSFinishedTile> failed = WaitForTiles(*thread, 1);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].Tile->GetBitmap(), nullptr);
    ASSERT_EQ(thread->GetErrors().size(), 1u);
    EXPECT_EQ(thread->GetErrors()[0].Message, Utf8ToWide(exception.substr(0, 1024)) + L"...");
    EXPECT_FALSE(IsFile(Environment.TileCacheRoot() + Identity + L"/z4.0 x12.0 y6.0.png"));
}

TEST_F(WmsTileDownloaderTest, TheQueue)
{
    // Each answer waits 400 ms, so that what is queued behind the first one stays queued a while.
    std::unique_ptr<VWMSTileDownloaderThread> thread = MakeThread("&delay=400");
    const int viewA = 0;
    const int viewB = 0;
    thread->Enqueue(&viewA, TileRequest(5, 0, 0));
    ASSERT_TRUE(Server.WaitForRequests(1, Ostrolux::Test::LoadedMachineWaitMs));
    thread->Enqueue(&viewA, TileRequest(3, 1, 1));
    thread->Enqueue(&viewB, TileRequest(3, 1, 1)); // the same tile from another view
    thread->Enqueue(&viewA, TileRequest(3, 0, 1));
    thread->Enqueue(&viewB, TileRequest(2, 1, 0));
    thread->Enqueue(&viewB, TileRequest(4, 0, 0));
    const std::vector<VWMSQueuedTileRequest> queue = thread->GetQueue();
    ASSERT_EQ(queue.size(), 4u);
    EXPECT_EQ(queue[0].Request.Zoom, 2);
    EXPECT_EQ(queue[1].Request.GetTileName(), L"z3.0 x0.0 y1.0");
    EXPECT_EQ(queue[2].Request.GetTileName(), L"z3.0 x1.0 y1.0");
    EXPECT_EQ(queue[2].Renderer, &viewA);

    // Cancelling view A's requests leaves view B's; the download in progress goes on.
    thread->CancelRequests(&viewA);
    ASSERT_EQ(thread->GetQueue().size(), 2u);
    const std::vector<VWMSFinishedTile> finished = WaitForTiles(*thread, 3);
    ASSERT_EQ(finished.size(), 3u);
    EXPECT_EQ(finished[0].Request.Zoom, 5);
    EXPECT_NE(finished[0].Tile->GetBitmap(), nullptr);
    // Served coarse first: zoom 2 before zoom 4.
    std::vector<int> zooms;
    for (const std::string& path : GetMapPaths())
        zooms.push_back(ZoomOf(path));
    EXPECT_EQ(zooms, (std::vector<int>{5, 2, 4}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !thread->IsBusy(); }, Ostrolux::Test::LoadedMachineWaitMs));
}

TEST_F(WmsTileDownloaderTest, ABoxWithoutAKnownCrsIsDroppedSilently)
{
    std::unique_ptr<VWMSTileDownloaderThread> thread = MakeThread();
    thread->Enqueue(this, TileRequest(2, 0, 0, L""));
    thread->Enqueue(this, TileRequest(3, 0, 0, L"EPSG:999999"));
    thread->Enqueue(this, TileRequest(4, 0, 0));
    const std::vector<VWMSFinishedTile> finished = WaitForTiles(*thread, 1);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].Request.Zoom, 4);
    EXPECT_EQ(GetMapPaths().size(), 1u);
    EXPECT_TRUE(thread->GetErrors().empty());
}

TEST_F(WmsTileDownloaderTest, AnswersThatAreNoImage)
{
    std::unique_ptr<VWMSTileDownloaderThread> thread = MakeThread();
    const auto answer = [&](const std::string& bytes)
    {
        VRefCountPtr<VWMSTile> tile(new VWMSTile(TileRequest(1, 0, 0)));
        VMemoryStream stream = StreamOf(bytes);
        thread->OnDownloadComplete(tile, &stream);
        return tile;
    };

    // A 3-byte answer goes to the decoder: it does not decode, its text is the message.
    EXPECT_EQ(answer("abc")->GetBitmap(), nullptr);
    EXPECT_EQ(thread->GetErrors().back().Message, L"abc");
    // A service exception of 2000 bytes: 1024 of them and "...".
    std::string exception = "<?xml version=\"1.0\"?><ServiceException>";
    exception += std::string(2000 - exception.size(), 'x');
    ASSERT_EQ(exception.size(), 2000u);
    EXPECT_EQ(answer(exception)->GetBitmap(), nullptr);
    EXPECT_EQ(thread->GetErrors().back().Message, Utf8ToWide(exception.substr(0, 1024)) + L"...");
    // A text stops at its first zero byte; an HTML page starts with "<".
    answer(std::string("<html>\0hidden", 13));
    EXPECT_EQ(thread->GetErrors().back().Message, L"<html>");
    // An empty answer, none at all, a corrupt PNG.
    answer("");
    EXPECT_EQ(thread->GetErrors().back().Message, WmsTileNoResponseMessage);
    thread->OnDownloadComplete(VRefCountPtr<VWMSTile>(new VWMSTile(TileRequest(1, 0, 0))), nullptr);
    EXPECT_EQ(thread->GetErrors().back().Message, WmsTileNoConnectionMessage);
    EXPECT_EQ(answer("\x89PNG\r\n\x1a\n broken")->GetBitmap(), nullptr);
    EXPECT_EQ(thread->GetErrors().back().Message, L"\xFFFDPNG\r\n\x1a\n broken")
        << "what is no UTF-8 is replaced";
    EXPECT_EQ(thread->GetErrors().size(), 6u);
    EXPECT_EQ(HandOffs.load(), 6) << "each error is handed off";
}

TEST_F(WmsTileDownloaderTest, TheErrorListKeepsTheNewest25)
{
    std::unique_ptr<VWMSTileDownloaderThread> thread = MakeThread();
    VRefCountPtr<VWMSTile> tile(new VWMSTile(TileRequest(1, 0, 0)));
    for (int i = 0; i < 26; ++i)
    {
        VMemoryStream stream = StreamOf("<error " + std::to_string(i) + ">");
        thread->OnDownloadComplete(tile, &stream);
    }
    std::vector<VWMSError> errors = thread->GetErrors();
    ASSERT_EQ(errors.size(), 25u);
    EXPECT_EQ(errors.front().Message, L"<error 1>");
    EXPECT_EQ(errors.back().Message, L"<error 25>");

    // The same message again: one entry, at the end, with the later time.
    const VDateTime first = errors[3].Time;
    VMemoryStream stream = StreamOf("<error 4>");
    thread->OnDownloadComplete(tile, &stream);
    errors = thread->GetErrors();
    ASSERT_EQ(errors.size(), 25u);
    EXPECT_EQ(errors.back().Message, L"<error 4>");
    EXPECT_GE(errors.back().Time, first);
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const VWMSError& e) { return e.Message == L"<error 4>"; }),
              1);
}

TEST_F(WmsTileDownloaderTest, OfflineADiskTileIsStillHandedOver)
{
    // The disk holds the first tile; the second is nowhere.
    {
        std::unique_ptr<VWMSTileDownloaderThread> thread = MakeThread();
        thread->Enqueue(this, TileRequest(3, 2, 1));
        ASSERT_EQ(WaitForTiles(*thread, 1).size(), 1u);
    }
    Environment.SetOnline(false);
    std::unique_ptr<VWMSTileDownloaderThread> thread = MakeThread();
    thread->Enqueue(this, TileRequest(3, 2, 1));
    thread->Enqueue(this, TileRequest(3, 3, 1));
    const std::vector<VWMSFinishedTile> finished = WaitForTiles(*thread, 2);
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_NE(finished[0].Tile->GetBitmap(), nullptr);
    EXPECT_EQ(finished[1].Tile->GetBitmap(), nullptr);
    const std::vector<VWMSError> errors = thread->GetErrors();
    ASSERT_EQ(errors.size(), 1u) << "one entry, timed anew";
    EXPECT_EQ(errors[0].Message, WmsTileNoConnectionMessage);
    EXPECT_EQ(GetMapPaths().size(), 1u);
    EXPECT_FALSE(thread->IsBusy());
}

TEST_F(WmsTileDownloaderTest, AGifMapGivesTilesWithoutImageAndNoError)
{
    Server.PutWmsTile("tiles",
                      std::string("GIF89a\x01\0\x01\0\x80\0\0\xff\0\0\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02"
                                  "D\x01\0;",
                                  35));
    auto thread = std::make_unique<VWMSTileDownloaderThread>(
        [this] { ++HandOffs; }, Server.WideUrl("/wms/tiles?request=GetMap"), WmsImageGif, L"Gif", L"1.1.1");
    thread->Enqueue(this, TileRequest(2, 0, 0));
    const std::vector<VWMSFinishedTile> finished = WaitForTiles(*thread, 1);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].Tile->GetBitmap(), nullptr);
    EXPECT_TRUE(thread->GetErrors().empty());
    EXPECT_FALSE(DirectoryExists(Environment.TileCacheRoot() + Identity));
}

TEST_F(WmsTileDownloaderTest, StoppingDuringADownloadHandsNoTileOver)
{
    auto thread = std::make_unique<VWMSTileDownloaderThread>(
        [this] { ++HandOffs; }, Server.WideUrl("/stall?request=GetMap"), WmsImagePng, L"Stalled", L"1.1.1");
    thread->Enqueue(this, TileRequest(2, 0, 0));
    ASSERT_TRUE(Server.WaitForRequests(1, Ostrolux::Test::LoadedMachineWaitMs));
    thread->Stop();
    thread->WaitFor();
    EXPECT_TRUE(thread->TakeFinishedTiles().empty());
    // The cancelled download still completed, with an empty answer.
    const std::vector<VWMSError> errors = thread->GetErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Message, WmsTileNoResponseMessage);
}

} // namespace
} // namespace Ostrolux

// Tile images and their caches (the disk files, white made transparent, the memory cache's budget, age
// and size rules) and tile drawing (stretched with the kernel or the nearest pixel, reprojected cell
// by cell, golden pixels of the kernel).
#include "wms/WMSTile.h"

#include "foundation/files/FileSystem.h"
#include "foundation/text/Encoding.h"
#include "tests/support/HangGuard.h"
#include "tests/support/WmsTestEnvironment.h"
#include "wms/FileContent.h"
#include "wms/WMSTileMemoryCache.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <cmath>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::VWmsTestEnvironment;

// Forty hexadecimal digits, an identity that gets a cache folder, unlike the ones refused later in
// this file.
const std::wstring Identity = L"0123456789abcdef0123456789abcdef01234567";

// Defaults to a 10-degree box and the hexadecimal identity, so a tile made from it can read and
// write the disk cache.
VWMSTileRequest TileRequest(int32_t zoom, int32_t column, int32_t row,
                            const VWMSBoundingBox& box = VWMSBoundingBox(0, 0, 10, 10, L"EPSG:4326"),
                            const std::wstring& identity = Identity)
{
    VWMSTileRequest request;
    request.CacheIdentity = identity;
    request.Zoom = zoom;
    request.Column = column;
    request.Row = row;
    request.Box = box;
    return request;
}

// Fills an image in premultiplied ARGB, the format a tile's bitmap ends up in.
QImage Solid(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Encodes the image into bytes in the named Qt format, failing the test if Qt cannot write it.
std::string Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes.toStdString();
}

// Reads a pixel together with its alpha, so a transparent pixel and an opaque one of the same
// colour compare unequal.
QColor PixelOf(const QImage& image, int x, int y)
{
    return QColor::fromRgba(image.pixel(x, y));
}

// An empty identity gives no cache folder, so these drawing tiles use no disk folder.
VRefCountPtr<VWMSTile> TileWithImage(const VWMSBoundingBox& box, const QImage& image)
{
    VRefCountPtr<VWMSTile> tile(new VWMSTile(TileRequest(1, 0, 0, box, L"")));
    tile->SetImage(image, WmsImagePng, false);
    return tile;
}

class WmsTileTest : public testing::Test
{
protected:
    // Each test gets a fresh environment, and the tests expect tile folders under its
    // TileCacheRoot().
    VWmsTestEnvironment Environment;
};

// ---- Disk cache

TEST_F(WmsTileTest, TheDiskCacheFolderAndFileAreTheUsersAlone)
{
    const VWMSTileRequest request = TileRequest(4, 11, 6);
    VRefCountPtr<VWMSTile> tile(new VWMSTile(request));
    const std::wstring folder = Environment.TileCacheRoot() + Identity + L"/";
    EXPECT_EQ(tile->GetCacheFolder(), folder);
    // Nothing is on disk yet, so the tile is built without a bitmap, and the lookup leaves no
    // folder behind.
    EXPECT_EQ(tile->GetBitmap(), nullptr);
    EXPECT_FALSE(DirectoryExists(folder)) << "reading creates nothing";

    const std::string png = Encoded(Solid(256, 256, QColor(10, 20, 30)), "PNG");
    // true stores the given encoded bytes; the file name is the tile name plus the type's
    // extension.
    tile->SetImage(DecodeTileImage(png, WmsImagePng), WmsImagePng, true, png);
    const std::wstring path = folder + L"z4.0 x11.0 y6.0.png";
    ASSERT_TRUE(IsFile(path));
    std::string written;
    ASSERT_TRUE(ReadFileContent(path, 1 << 20, written));
    EXPECT_EQ(written, png) << "the answer is stored as it came";
    // The cache is the user's alone: each folder made for it and the tile file.
    const std::wstring cache = Environment.TileCacheRoot();
    // Every folder from two levels above the cache root down to the identity's folder is 0700, and
    // the tile file is 0600; the mask keeps only the permission bits.
    for (const auto& [made, mode] : {std::pair{cache + L"../..", 0700},
                                     {cache + L"..", 0700},
                                     {cache, 0700},
                                     {folder, 0700},
                                     {path, 0600}})
    {
        struct stat status = {};
        ASSERT_EQ(stat(WideToUtf8(made).c_str(), &status), 0) << WideToUtf8(made);
        EXPECT_EQ(status.st_mode & 07777, static_cast<mode_t>(mode)) << WideToUtf8(made);
    }

    // A second tile with the same request loads the stored PNG while it is being built.
    VWMSTile again(request);
    ASSERT_NE(again.GetBitmap(), nullptr);
    EXPECT_EQ(again.GetImageType(), WmsImagePng);
    EXPECT_EQ(PixelOf(*again.GetBitmap(), 100, 100), QColor(10, 20, 30));
}

TEST_F(WmsTileTest, WhichDiskFilesAreRead)
{
    // The files share the tile name z2.0 x1.0 y0.0 and differ only by extension.
    const std::wstring base = Environment.TileCacheRoot() + Identity + L"/z2.0 x1.0 y0.0";
    ASSERT_TRUE(CreateDirectories(GetPathFolder(base), true));
    const auto write = [&](const std::wstring& extension, const std::string& bytes)
    { ASSERT_TRUE(ReplaceFileContent(base + extension, bytes)); };
    // A new tile each time makes the constructor search the disk afresh; colour is the pixel at
    // (5, 5), or an invalid QColor when nothing loaded.
    const auto read = [&](QColor& colour) -> VWMSImageType
    {
        VWMSTile tile(TileRequest(2, 1, 0));
        colour = tile.GetBitmap() != nullptr ? PixelOf(*tile.GetBitmap(), 5, 5) : QColor();
        return tile.GetImageType();
    };
    QColor colour;

    // GIF and TIFF alone are never read, whatever they hold (here a 1 x 1 GIF and a PNG).
    write(L".gif", std::string("GIF89a\x01\0\x01\0\x80\0\0\xff\0\0\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02"
                               "D\x01\0;",
                               35));
    write(L".tiff", Encoded(Solid(16, 16, Qt::red), "PNG"));
    // With only the .gif (its explicit length of 35 keeps its embedded zero bytes) and the .tiff
    // present, the tile loads nothing.
    EXPECT_EQ(read(colour), WmsImageNone);

    // PNG wins over JPEG; a corrupt PNG gives way to the JPEG.
    write(L".jpg", Encoded(Solid(16, 16, QColor(0, 0, 200)), "JPEG"));
    write(L".png", Encoded(Solid(16, 16, QColor(0, 200, 0)), "PNG"));
    // With both files present, the PNG is taken.
    EXPECT_EQ(read(colour), WmsImagePng);
    EXPECT_EQ(colour, QColor(0, 200, 0));
    // The signature is intact but the rest is not, so decoding fails and the JPEG is read instead.
    write(L".png", "\x89PNG\r\n\x1a\n garbage");
    EXPECT_EQ(read(colour), WmsImageJpeg);
    // JPEG is lossy, hence a tolerance on blue rather than an exact colour.
    EXPECT_NEAR(colour.blue(), 200, 4);

    // So does a FIFO in place of the PNG, which a plain open would wait on for ever.
    ASSERT_TRUE(RemoveFile(base + L".png"));
    ASSERT_EQ(mkfifo(WideToUtf8(base + L".png").c_str(), 0600), 0);
    // The guard lives to the end of the test and so spans the read below.
    const Ostrolux::Test::VHangGuard guard;
    EXPECT_EQ(read(colour), WmsImageJpeg);
}

TEST_F(WmsTileTest, AnIdentityThatIsNotHexadecimalHasNoFolder)
{
    // Empty, path-climbing, slash-holding and space-holding identities are each refused.
    for (const std::wstring identity : {L"", L"../escape", L"0a/../../x", L"ab cd"})
    {
        VWMSTile tile(TileRequest(1, 0, 0, VWMSBoundingBox(0, 0, 1, 1, L"EPSG:4326"), identity));
        // No folder means no path to read from or write to.
        EXPECT_EQ(tile.GetCacheFolder(), L"");
        const std::string png = Encoded(Solid(8, 8, Qt::black), "PNG");
        tile.SetImage(DecodeTileImage(png, WmsImagePng), WmsImagePng, true, png);
        EXPECT_NE(tile.GetBitmap(), nullptr) << "the image is set all the same";
    }
    // The root itself was never created, so none of these tiles wrote anything.
    EXPECT_FALSE(DirectoryExists(Environment.TileCacheRoot()));
}

// ---- Images

TEST_F(WmsTileTest, WhiteBecomesTransparent)
{
    // An opaque image with pure white beside white whose blue is 254.
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 255, 255));
    image.setPixel(1, 0, qRgb(255, 255, 254));
    VWMSTile tile(TileRequest(1, 0, 0));
    tile.SetImage(image, WmsImageBmp, false);
    ASSERT_NE(tile.GetBitmap(), nullptr);
    // The bitmap is converted to premultiplied ARGB, which can carry the cleared alpha.
    EXPECT_EQ(tile.GetBitmap()->format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(qAlpha(tile.GetBitmap()->pixel(0, 0)), 0);
    // One step below white stays fully opaque and unchanged.
    EXPECT_EQ(tile.GetBitmap()->pixel(1, 0), qRgba(255, 255, 254, 255));
}

TEST_F(WmsTileTest, DecodingTakesOnlyTheTypesFormatAndRefusesHugeImages)
{
    const std::string png = Encoded(Solid(4, 4, Qt::blue), "PNG");
    EXPECT_FALSE(DecodeTileImage(png, WmsImagePng).isNull());
    // The type chooses the decoder, so the same PNG bytes fail when declared as JPEG, GIF or TIFF.
    EXPECT_TRUE(DecodeTileImage(png, WmsImageJpeg).isNull());
    EXPECT_TRUE(DecodeTileImage(png, WmsImageGif).isNull());
    EXPECT_TRUE(DecodeTileImage(png, WmsImageTiff).isNull());
    // A truncated PNG and bytes that are no image at all both give a null image.
    EXPECT_TRUE(DecodeTileImage(png.substr(0, 40), WmsImagePng).isNull());
    EXPECT_TRUE(DecodeTileImage("abc", WmsImagePng).isNull());
    // A PNG whose header claims 100000 x 100000 pixels (with a valid checksum) is refused before any
    // pixel is made.
    std::string huge = png;
    const char side[4] = {0, 1, static_cast<char>(0x86), static_cast<char>(0xA0)};
    // The first chunk's width and height fields, at offsets 16 and 20 after the 8-byte signature,
    // 4-byte length and 4-byte type, receive the new side.
    huge.replace(16, 4, side, 4);
    huge.replace(20, 4, side, 4);
    // The chunk's CRC-32 covers its type and 13 data bytes, offsets 12 to 28, computed bit by bit
    // with the reflected polynomial, so the decoder meets a well-formed header and refuses it by
    // size alone.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 12; i < 29; ++i)
    {
        crc ^= static_cast<uint8_t>(huge[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    // The CRC is stored big-endian right after the data, at offsets 29 to 32.
    for (int k = 0; k < 4; ++k)
        huge[29 + k] = static_cast<char>(crc >> (24 - 8 * k));
    EXPECT_TRUE(DecodeTileImage(huge, WmsImagePng).isNull());
}

TEST_F(WmsTileTest, MemorySize)
{
    VWMSTile tile(TileRequest(1, 0, 0));
    // A tile without an image counts 160 bytes.
    EXPECT_EQ(tile.MemorySize(), 160);
    tile.SetImage(Solid(256, 256, Qt::gray), WmsImagePng, false);
    // 256 x 256 pixels of 4 bytes add 262144 bytes, so 160 + 262144 = 262304.
    EXPECT_EQ(tile.MemorySize(), 262304);
    // A null image clears the bitmap, and the size falls back to 160.
    tile.SetImage(QImage(), WmsImagePng, false);
    EXPECT_EQ(tile.GetBitmap(), nullptr);
    EXPECT_EQ(tile.MemorySize(), 160);
}

// ---- Memory cache

// A tile that counts as a full 256 x 256 one without holding its pixels.
class VCountedTile : public VWMSTile
{
public:
    VCountedTile() : VWMSTile(TileRequest(1, 0, 0)) {}
    // The size of a full 256 x 256 tile, so the budget fills as if each tile held its pixels.
    int64_t MemorySize() const override { return 262304; }
};

// Drives the cache's environment from two fields: Now is the clock reading and Draw the random
// number that decides whether a trim runs.
struct VTestClock
{
    uint32_t Now = 0;
    int Draw = 0;
    VWMSTileMemoryCache::VEnvironment Environment()
    {
        VWMSTileMemoryCache::VEnvironment environment;
        // The lambdas capture this, so the VTestClock must outlive every cache built from it.
        environment.Clock = [this] { return Now; };
        environment.Random = [this] { return Draw; };
        // A 0 x 0 screen with 16 GiB is the case that ComputeBudget turns into 100 MiB.
        environment.ScreenSize = [](int32_t& w, int32_t& h) { w = h = 0; };
        environment.TotalMemory = [] { return uint64_t{16} << 30; };
        return environment;
    }
};

TEST(WmsTileMemoryCache, TheBudget)
{
    constexpr int64_t MiB = 1048576;
    // A 1920 x 1080 screen with 16 GiB gives 148 MiB.
    EXPECT_EQ(VWMSTileMemoryCache::ComputeBudget(1920, 1080, uint64_t{16} << 30), 148 * MiB);
    // With 1 GiB the result is a tenth of it: 1073741824 / 10, rounded down.
    EXPECT_EQ(VWMSTileMemoryCache::ComputeBudget(1920, 1080, uint64_t{1} << 30), 107374182);
    // A tenth of 512 MiB would be 51.2 MiB, yet 100 MiB comes back, so 100 MiB is a floor that the
    // tenth does not go below.
    EXPECT_EQ(VWMSTileMemoryCache::ComputeBudget(1920, 1080, uint64_t{512} << 20), 100 * MiB);
    // A screen of no size gets the floor as well.
    EXPECT_EQ(VWMSTileMemoryCache::ComputeBudget(0, 0, uint64_t{16} << 30), 100 * MiB);
    // A 3840 x 2160 screen with 64 GiB gives 1314 MiB.
    EXPECT_EQ(VWMSTileMemoryCache::ComputeBudget(3840, 2160, uint64_t{64} << 30), 1314 * MiB);
}

TEST(WmsTileMemoryCache, TheBudgetKeeps399RecentTiles)
{
    VTestClock clock;
    clock.Draw = 1; // no trim while filling
    VWMSTileMemoryCache cache(clock.Environment());
    std::vector<VRefCountPtr<VWMSTile>> tiles;
    // Each tile is added one tick later than the last, so key 0 is the oldest.
    for (int32_t key = 0; key < 401; ++key)
    {
        clock.Now = static_cast<uint32_t>(key);
        tiles.emplace_back(new VCountedTile);
        cache.Add(key, tiles.back());
    }
    // Draw 1 kept each Add from trimming, so all 401 tiles are held, past the budget.
    EXPECT_EQ(cache.Count(), 401u);
    clock.Draw = 3;
    // 399 x 262304 = 104659296 bytes fits in 100 MiB = 104857600, but 400 would take 104921600, so
    // the two oldest go.
    cache.Trim();
    EXPECT_EQ(cache.Count(), 399u);
    EXPECT_FALSE(cache.Find(0)) << "the oldest go";
    EXPECT_FALSE(cache.Find(1));
    EXPECT_EQ(cache.Find(2).Get(), tiles[2].Get());
    // Only the test's vector still holds tile 0.
    EXPECT_EQ(tiles[0]->RefCount(), 1) << "the cache let go of it";
}

TEST(WmsTileMemoryCache, TheAgeRuleAcrossTheClocksWrap)
{
    VTestClock clock;
    clock.Draw = 1;
    VWMSTileMemoryCache cache(clock.Environment());
    const uint32_t start = 0xFFFFFFFFu - 1000; // the clock wraps in between
    const VRefCountPtr<VWMSTile> older(new VCountedTile);
    const VRefCountPtr<VWMSTile> old(new VCountedTile);
    const VRefCountPtr<VWMSTile> recent(new VCountedTile);
    clock.Now = start;
    cache.Add(1, older);
    clock.Now = start + 2000;
    cache.Add(2, old);
    clock.Now = start + 5000;
    cache.Add(3, recent);
    // At this trim the ages are 601000 for older, 599000 for old and 596000 for recent; unsigned
    // subtraction keeps them right even though the clock passed 0xFFFFFFFF after start.
    clock.Now = start + 2000 + 599000;
    // Draw 1 skips the trim.
    cache.Trim();
    EXPECT_EQ(cache.Count(), 3u) << "only one trim in three runs";
    clock.Draw = 0;
    // Draw 0 lets it run: 601000 is past the age limit and 599000 is not.
    cache.Trim();
    EXPECT_EQ(cache.Count(), 2u) << "601 s goes";
    // This Find is also the hit that moves key 2's time to start + 601000.
    EXPECT_TRUE(cache.Find(2)) << "599 s stays";
    // Now recent is 600001 old and goes, while key 2 is only 4001 past its hit.
    clock.Now = start + 5000 + 600001;
    cache.Trim();
    EXPECT_EQ(cache.Count(), 1u);
    EXPECT_TRUE(cache.Find(2)) << "the hit renewed it";
}

TEST(WmsTileMemoryCache, FindAddAndRemove)
{
    VTestClock clock;
    clock.Draw = 1;
    VWMSTileMemoryCache cache(clock.Environment());
    // An empty cache finds nothing.
    EXPECT_FALSE(cache.Find(7));
    EXPECT_EQ(cache.Count(), 0u);
    const VRefCountPtr<VWMSTile> tile(new VWMSTile(TileRequest(1, 0, 0)));
    cache.Add(7, tile);
    EXPECT_EQ(cache.Find(7).Get(), tile.Get());
    EXPECT_EQ(cache.Find(7).Get(), tile.Get());
    const VRefCountPtr<VWMSTile> other(new VWMSTile(TileRequest(1, 0, 0)));
    // Remove takes a tile, not a key, and a tile that is not held changes nothing.
    cache.Remove(other);
    EXPECT_EQ(cache.Count(), 1u);
    // Adding under a key already held replaces its tile.
    cache.Add(7, other);
    EXPECT_EQ(cache.Find(7).Get(), other.Get()) << "replaced";
    cache.Remove(other);
    EXPECT_EQ(cache.Count(), 0u);
    // A trim that drops the tile still hands it to the finder.
    clock.Now = 1000;
    cache.Add(8, tile);
    // 700000 since the add is past the age limit, and Draw 0 lets a trim run during the Find
    // below.
    clock.Now = 1000 + 700000;
    clock.Draw = 0;
    EXPECT_EQ(cache.Find(8).Get(), tile.Get());
}

// ---- Drawing

const QColor Background(0, 0, 255);

// A target filled with the blue background, so undrawn pixels can be told apart from drawn ones.
QImage Target(int width, int height)
{
    return Solid(width, height, Background);
}

TEST_F(WmsTileTest, DrawStretchesWithTheKernelOrTheNearestPixel)
{
    // 20 x 20 degrees shown by a 256-pixel image.
    const VWMSBoundingBox box(0, 40, 20, 60, L"EPSG:4326");
    VRefCountPtr<VWMSTile> tile = TileWithImage(box, Solid(256, 256, QColor(0, 160, 0)));

    // The tile fills a 512 x 512 client: (0, 0, 512, 512), enlarged by the kernel.
    QImage target = Target(520, 520);
    // 512 target pixels for 256 image pixels is a scale of 2, which takes the kernel.
    EXPECT_TRUE(tile->Draw(target, VIntRect(0, 0, 512, 512), box));
    EXPECT_EQ(tile->GetResamplerKind(), VWMSTile::ResamplerKernel);
    for (const auto& [x, y] : {std::pair{0, 0}, {511, 0}, {0, 511}, {511, 511}})
        EXPECT_EQ(PixelOf(target, x, y), QColor(0, 160, 0)) << x << "," << y;
    // Pixels just past the client rectangle keep the background, so drawing stays inside it.
    EXPECT_EQ(PixelOf(target, 512, 100), Background);
    EXPECT_EQ(PixelOf(target, 100, 512), Background);

    // The same scale again keeps the resampler.
    const VTileResampler* resampler = tile->GetResampler();
    EXPECT_TRUE(tile->Draw(target, VIntRect(0, 0, 512, 512), box));
    EXPECT_EQ(tile->GetResampler(), resampler);

    // Shrunk into 200 x 200: the nearest pixel.
    target = Target(260, 260);
    // 200 / 256 is a shrink, which switches to the nearest pixel.
    EXPECT_TRUE(tile->Draw(target, VIntRect(0, 0, 200, 200), box));
    EXPECT_EQ(tile->GetResamplerKind(), VWMSTile::ResamplerNearest);
    EXPECT_EQ(PixelOf(target, 199, 199), QColor(0, 160, 0));
    EXPECT_EQ(PixelOf(target, 200, 199), Background);

    // A view of the box's east neighbour, touching it along an edge, draws nothing.
    target = Target(256, 256);
    // The view starts at 20, where the box ends, so nothing overlaps and Draw returns false.
    EXPECT_FALSE(tile->Draw(target, VIntRect(0, 0, 256, 256), VWMSBoundingBox(20, 40, 40, 60, L"EPSG:4326")));
    EXPECT_EQ(PixelOf(target, 0, 128), Background);
    // Without width, or without image, neither.
    EXPECT_FALSE(tile->Draw(target, VIntRect(0, 0, 256, 256), VWMSBoundingBox(5, 40, 5, 60, L"EPSG:4326")));
    VWMSTile empty(TileRequest(1, 0, 0, box, L""));
    EXPECT_FALSE(empty.Draw(target, VIntRect(0, 0, 256, 256), box));
}

TEST_F(WmsTileTest, DrawConvertsTheViewIntoTheTilesCrs)
{
    // A view in "CRS:84" over an "EPSG:4326" tile: the texts differ, the degrees are the same.
    VRefCountPtr<VWMSTile> tile =
        TileWithImage(VWMSBoundingBox(10, 0, 20, 10, L"EPSG:4326"), Solid(64, 64, Qt::red));
    // 200 pixels for 20 degrees is 10 pixels a degree, so the tile's west edge at 10 degrees falls
    // at x = 100.
    QImage target = Target(200, 100);
    EXPECT_TRUE(tile->Draw(target, VIntRect(0, 0, 200, 100), VWMSBoundingBox(0, 0, 20, 10, L"CRS:84")));
    EXPECT_EQ(PixelOf(target, 99, 50), Background);
    EXPECT_EQ(PixelOf(target, 100, 50), QColor(Qt::red));
    EXPECT_EQ(PixelOf(target, 199, 99), QColor(Qt::red));

    // A Web Mercator tile of the eastern half of the world's square in a view of longitudes.
    VRefCountPtr<VWMSTile> mercator = TileWithImage(
        VWMSBoundingBox(0, -20037508.34, 20037508.34, 20037508.34, L"EPSG:3857"), Solid(64, 64, Qt::red));
    // One pixel per degree across: longitude 0, where the tile starts, lies at x = 180, so x = 178
    // keeps the background and x = 182 is red.
    target = Target(360, 170);
    EXPECT_TRUE(mercator->Draw(target, VIntRect(0, 0, 360, 170),
                               VWMSBoundingBox(-180, -85.0511, 180, 85.0511, L"CRS:84")));
    EXPECT_EQ(PixelOf(target, 178, 85), Background);
    EXPECT_EQ(PixelOf(target, 182, 85), QColor(Qt::red));
}

TEST_F(WmsTileTest, GoldenPixelsOfTheKernel)
{
    // A 2 x 2 checker of black and (200, 0, 0) enlarged to 4 x 4.
    QImage checker(2, 2, QImage::Format_ARGB32_Premultiplied);
    checker.setPixel(0, 0, qRgb(0, 0, 0));
    checker.setPixel(1, 0, qRgb(200, 0, 0));
    checker.setPixel(0, 1, qRgb(200, 0, 0));
    checker.setPixel(1, 1, qRgb(0, 0, 0));
    const VWMSBoundingBox box(0, 0, 1, 1, L"EPSG:4326");
    VRefCountPtr<VWMSTile> tile = TileWithImage(box, checker);
    QImage target = Target(4, 4);
    // Red may be off by 1 either way; green, blue and alpha must be exact.
    ASSERT_TRUE(tile->Draw(target, VIntRect(0, 0, 4, 4), box));
    // Worked out by hand from the kernel's weights at distances 0.25, 0.75, 1.25 and 1.75 with the
    // edge pixels repeated: every target pixel is opaque, the negative lobes clamp at 0.
    const int expected[4][4] = {{0, 46, 154, 210}, {46, 73, 127, 154}, {154, 127, 73, 46}, {210, 154, 46, 0}};
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            const QRgb pixel = target.pixel(x, y);
            EXPECT_NEAR(qRed(pixel), expected[y][x], 1) << x << "," << y;
            EXPECT_EQ(qGreen(pixel), 0);
            EXPECT_EQ(qBlue(pixel), 0);
            EXPECT_EQ(qAlpha(pixel), 255);
        }
    }
}

// Longitude and latitude to pixels: 10 pixels a degree, x from longitude offset, north up.
class VLinearProjection : public IWMSTileProjection
{
public:
    explicit VLinearProjection(double west) : West(west) {}
    // x = (longitude - West) x 10 and y = height - latitude x 10, and the width is unused. With
    // West = -2 in a 200-pixel target, longitudes 0 to 16 map to x 20 to 180 and latitudes 0 to 16
    // map to y 200 to 40.
    void WorldToScreen(double& x, double& y, const VGeoPoint& world, int32_t, int32_t height) const override
    {
        x = (world.Longitude - West) * 10;
        y = height - world.Latitude * 10;
    }
    double West;
};

TEST_F(WmsTileTest, DrawReprojectedCellByCell)
{
    // 100 x 100 pixels: cells of 6 x 6, the last 4 columns and rows are in no cell.
    QImage image = Solid(100, 100, Qt::red);
    // Paint the last 4 columns and rows green; they fall in no cell, so any green in the target
    // would mean that strip was drawn.
    for (int y = 0; y < 100; ++y)
    {
        for (int x = 96; x < 100; ++x)
            image.setPixel(x, y, qRgb(0, 200, 0));
        for (int x = 0; x < 100 && y >= 96; ++x)
            image.setPixel(x, y, qRgb(0, 200, 0));
    }
    // 16 x 16 degrees, so with West = -2 the tile covers 160 x 160 target pixels.
    VRefCountPtr<VWMSTile> tile = TileWithImage(VWMSBoundingBox(0, 0, 16, 16, L"EPSG:4326"), image);
    QImage target = Target(200, 200);
    ASSERT_TRUE(tile->DrawReprojected(target, VLinearProjection(-2)));
    int red = 0;
    int green = 0;
    for (int y = 0; y < 200; ++y)
    {
        for (int x = 0; x < 200; ++x)
        {
            const QColor colour = PixelOf(target, x, y);
            // red counts clear red pixels, and green counts any pixel whose green is above 100,
            // the colour of the strip.
            red += colour.red() > 200 && colour.green() < 50 ? 1 : 0;
            green += colour.green() > 100 ? 1 : 0;
        }
    }
    // The tile spans 160 x 160 = 25600 target pixels, and more than 22500 of them must come out
    // red.
    EXPECT_GT(red, 150 * 150);
    EXPECT_EQ(green, 0);
    EXPECT_EQ(PixelOf(target, 100, 100), QColor(Qt::red));
    // x = 5 lies west of x = 20, where longitude 0 lands.
    EXPECT_EQ(PixelOf(target, 5, 100), Background) << "west of the tile";

    // The western 64 cells (4 columns) fall left of the target, the others draw.
    target = Target(200, 200);
    // Longitude 0 now lands at x = -45 and longitude 16 at x = 115.
    EXPECT_TRUE(tile->DrawReprojected(target, VLinearProjection(4.5)));
    EXPECT_EQ(PixelOf(target, 2, 100), QColor(Qt::red));
    // Every cell outside.
    target = Target(200, 200);
    // At West = 100 even longitude 16 lands at x = -840, so nothing draws and the call returns
    // false.
    EXPECT_FALSE(tile->DrawReprojected(target, VLinearProjection(100)));
    EXPECT_EQ(PixelOf(target, 2, 100), Background);
    VWMSTile empty(TileRequest(1, 0, 0));
    // A tile without an image draws nothing.
    EXPECT_FALSE(empty.DrawReprojected(target, VLinearProjection(-2)));
}

TEST_F(WmsTileTest, DrawReprojectedConvertsProjectedCorners)
{
    // A Web Mercator tile from 0 to 10 degrees east and the equator to about 10 degrees north.
    const double east = 1113194.9;
    VRefCountPtr<VWMSTile> tile =
        TileWithImage(VWMSBoundingBox(0, 0, east, 1118890.0, L"EPSG:3857"), Solid(64, 64, Qt::red));
    QImage target = Target(200, 200);
    // The Mercator corners are turned into degrees before projecting: 5 degrees east lands at x =
    // (5 + 2) x 10 = 70 and 5 degrees north at y = 200 - 50 = 150.
    ASSERT_TRUE(tile->DrawReprojected(target, VLinearProjection(-2)));
    EXPECT_EQ(PixelOf(target, 70, 150), QColor(Qt::red)) << "5 degrees east, 5 north";
    // Longitude 11 lies past the tile's east edge at 10 degrees.
    EXPECT_EQ(PixelOf(target, 130, 150), Background) << "11 degrees east";
}

} // namespace
} // namespace Ostrolux

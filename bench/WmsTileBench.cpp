// Tile drawing at the map view's full-HD size (1920 x 1080): tiles enlarged twice (Mitchell kernel),
// tiles shown at half their size (nearest pixel), one tile drawn cell by cell through a projection, and
// the tile engine's paint path over a view whose tiles are all cached (collect, then draw).

#include "wms/WMSTiles.h"

#include <QImage>
#include <cstdlib>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

using namespace Ostrolux;

constexpr int Width = 1920;
constexpr int Height = 1080;

QImage Frame()
{
    QImage frame(Width, Height, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(204, 250, 255));
    return frame;
}

// A 256 x 256 tile image with some structure (and a few white, transparent pixels).
QImage TileImage(int seed)
{
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 256; ++y)
    {
        auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < 256; ++x)
            pixels[x] = (x + y + seed) % 97 == 0 ? qRgb(255, 255, 255)
                                                 : qRgb((x * 3 + seed) & 255, (y * 5) & 255, (x ^ y) & 255);
    }
    return image;
}

// Tiles of size units covering the view (0, 0) to (Width / 100, Height / 100).
std::vector<VRefCountPtr<VWMSTile>> Tiles(double size)
{
    std::vector<VRefCountPtr<VWMSTile>> tiles;
    int seed = 0;
    for (double x = 0; x < Width / 100.0; x += size)
    {
        for (double y = 0; y < Height / 100.0; y += size)
        {
            VWMSTileRequest request;
            request.Zoom = 1;
            request.Box = VWMSBoundingBox(x, y, x + size, y + size, L"EPSG:4326");
            VRefCountPtr<VWMSTile> tile(new VWMSTile(request));
            tile->SetImage(TileImage(++seed), WmsImagePng, false);
            tiles.push_back(tile);
        }
    }
    return tiles;
}

void DrawAll(benchmark::State& state, double size)
{
    QImage frame = Frame();
    const std::vector<VRefCountPtr<VWMSTile>> tiles = Tiles(size);
    const VWMSBoundingBox view(0, 0, Width / 100.0, Height / 100.0, L"EPSG:4326");
    for (auto _ : state)
    {
        for (const VRefCountPtr<VWMSTile>& tile : tiles)
            tile->Draw(frame, VIntRect(0, 0, Width, Height), view);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{Width} * Height);
}

// 256-pixel tiles shown 512 pixels wide.
void BM_DrawEnlargedKernel(benchmark::State& state)
{
    DrawAll(state, 5.12);
}
BENCHMARK(BM_DrawEnlargedKernel)->Unit(benchmark::kMillisecond);

// 256-pixel tiles shown 128 pixels wide.
void BM_DrawShrunkNearest(benchmark::State& state)
{
    DrawAll(state, 1.28);
}
BENCHMARK(BM_DrawShrunkNearest)->Unit(benchmark::kMillisecond);

// A slightly bent projection: every cell gets its own transformation.
class VBentProjection : public IWMSTileProjection
{
public:
    void WorldToScreen(double& x, double& y, const VGeoPoint& world, int32_t, int32_t) const override
    {
        x = 200 + world.Longitude * 50 + world.Latitude * 2;
        y = 900 - world.Latitude * 50 + world.Longitude * world.Longitude * 0.2;
    }
};

void BM_DrawReprojected(benchmark::State& state)
{
    QImage frame = Frame();
    VWMSTileRequest request;
    request.Zoom = 1;
    request.Box = VWMSBoundingBox(0, 0, 10, 10, L"EPSG:4326");
    VRefCountPtr<VWMSTile> tile(new VWMSTile(request));
    tile->SetImage(TileImage(1), WmsImagePng, false);
    const VBentProjection projection;
    for (auto _ : state)
        benchmark::DoNotOptimize(tile->DrawReprojected(frame, projection));
}
BENCHMARK(BM_DrawReprojected)->Unit(benchmark::kMillisecond);

// The engine's paint path: a full-HD view of a world grid whose tiles are all in the memory cache.
void BM_EnginePaintPath(benchmark::State& state)
{
    VWMSTileGrid grid;
    grid.CacheIdentity = L"";
    grid.GridExtent = VWMSBoundingBox::World(L"EPSG:4326");
    grid.DataExtent = grid.GridExtent;
    VWMSTiles engine(nullptr, grid, L"http://127.0.0.1:9/none?request=GetMap", WmsImagePng, L"Bench",
                     L"1.1.1");
    const VWMSBoundingBox view(-20, 20, 24, 44.75, L"CRS:84");
    const VIntRect client(0, 0, Width, Height);
    int seed = 0;
    for (const VWMSTileRequest& request : grid.GetTileRequests(view, client))
    {
        VRefCountPtr<VWMSTile> tile(new VWMSTile(request));
        tile->SetImage(TileImage(++seed), WmsImagePng, false);
        engine.CacheTile(tile);
    }
    QImage frame = Frame();
    size_t drawn = 0;
    for (auto _ : state)
    {
        VWMSTileList tiles;
        VWMSTileList fallback;
        if (engine.CollectTiles(nullptr, view, client, tiles, &fallback) != 0)
            state.SkipWithError("tiles missing");
        drawn = tiles.size();
        for (const VRefCountPtr<VWMSTile>& tile : tiles)
            tile->Draw(frame, client, view);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["tiles"] = static_cast<double>(drawn);
}
BENCHMARK(BM_EnginePaintPath)->Unit(benchmark::kMillisecond);

} // namespace

#include "bench/GuiBenchMain.h"

// The drawing helpers at the map view's full-HD size (1920 x 1080): the pixel rules over a whole
// surface, scrolling a surface in memory, copying a bottom-up back buffer to a frame, the rubber-band
// selection and the zoom panel through the translucent canvas, and the loading badge. Reports pixels
// per second where a whole surface is processed.

#include "toolkit/drawing/AlphaCanvas.h"
#include "toolkit/drawing/DibSection.h"
#include "toolkit/drawing/MemoryDC.h"
#include "toolkit/drawing/SurfacePainter.h"
#include "toolkit/drawing/TextBadge.h"

#include <QImage>
#include <QPainter>
#include <cstdlib>

#include <benchmark/benchmark.h>

namespace
{

using namespace Ostrolux;

constexpr int Width = 1920;
constexpr int Height = 1080;
constexpr int64_t Pixels = int64_t{Width} * Height;

QImage Frame()
{
    QImage frame(Width, Height, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(204, 250, 255));
    return frame;
}

void BM_PremultiplyDrawn(benchmark::State& state)
{
    VMemoryDC surface(VIntRect(0, 0, Width, Height), clWhite, true);
    for (auto _ : state)
    {
        surface.GetPixels()[0] = 0x00FFFFFF;
        surface.PremultiplyDrawn(128);
        benchmark::DoNotOptimize(surface.GetPixels());
    }
    state.SetItemsProcessed(state.iterations() * Pixels);
}
BENCHMARK(BM_PremultiplyDrawn)->Unit(benchmark::kMillisecond);

void BM_ScalePremultiplied(benchmark::State& state)
{
    VMemoryDC surface(VIntRect(0, 0, Width, Height), clWhite, true);
    for (auto _ : state)
    {
        surface.ScalePremultiplied(200);
        benchmark::DoNotOptimize(surface.GetPixels());
    }
    state.SetItemsProcessed(state.iterations() * Pixels);
}
BENCHMARK(BM_ScalePremultiplied)->Unit(benchmark::kMillisecond);

void BM_ScrollColumns(benchmark::State& state)
{
    VMemoryDC surface(Width, Height);
    for (auto _ : state)
    {
        surface.ScrollColumns(7);
        benchmark::DoNotOptimize(surface.GetPixels());
    }
    state.SetItemsProcessed(state.iterations() * Pixels);
}
BENCHMARK(BM_ScrollColumns)->Unit(benchmark::kMillisecond);

// A bottom-up 32-bit back buffer composed onto the frame, as the map copies its layers each paint.
void BM_BackBufferToFrame(benchmark::State& state)
{
    VDibSection buffer;
    buffer.Create32(Width, Height);
    QImage frame = Frame();
    for (auto _ : state)
    {
        QPainter painter(&frame);
        DrawSurfaceImage(painter, buffer.GetBitmap(), buffer.IsBottomUp(), VIntRect(0, 0, Width, Height),
                         VIntPoint(0, 0));
    }
    state.SetItemsProcessed(state.iterations() * Pixels);
}
BENCHMARK(BM_BackBufferToFrame)->Unit(benchmark::kMillisecond);

// The rubber band: a canvas of the view's size, one polygon at 64, blended onto the frame.
void BM_SelectionCanvas(benchmark::State& state)
{
    const VIntPoint lasso[] = {{100, 80}, {1700, 120}, {1600, 950}, {150, 900}};
    QImage frame = Frame();
    for (auto _ : state)
    {
        VAlphaCanvas canvas(Width, Height);
        canvas.SetAlpha(64);
        canvas.FillPolygon(lasso, 4, RGBColor(0, 120, 215), false);
        QPainter painter(&frame);
        canvas.DrawTo(painter, 0, 0);
    }
    state.SetItemsProcessed(state.iterations() * Pixels);
}
BENCHMARK(BM_SelectionCanvas)->Unit(benchmark::kMillisecond);

void BM_ZoomPanel(benchmark::State& state)
{
    QImage frame = Frame();
    for (auto _ : state)
    {
        VAlphaCanvas panel(41, 220);
        panel.SetAlpha(180);
        panel.FillRect(panel.GetBounds(), clWhite);
        QPainter painter(&frame);
        panel.DrawTo(painter, 5, 6);
    }
}
BENCHMARK(BM_ZoomPanel)->Unit(benchmark::kMicrosecond);

void BM_LoadingBadge(benchmark::State& state)
{
    QImage frame = Frame();
    int step = 0;
    for (auto _ : state)
    {
        QPainter painter(&frame);
        DrawTextBadge(painter, VIntRect(0, Height - 65, Width, Height - 40), ++step,
                      L"Loading map tiles from OpenStreetMap...", 0, clBlack, clWhite);
    }
}
BENCHMARK(BM_LoadingBadge)->Unit(benchmark::kMicrosecond);

} // namespace

#include "bench/GuiBenchMain.h"

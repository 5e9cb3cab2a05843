// The background map: Parse reads WorldCoastline.shp (header and record boxes; the rings wait for the
// first draw). FirstDraw draws a freshly loaded file over the whole world at 1920 x 1080, as the map's
// first paint does: every polygon's rings read from the file, converted to pixels and filled, with
// antialiasing. Redraw draws the same file again, its rings already in memory.

#include "map/ShapeFile.h"
#include "tests/support/FixedWorldToScreen.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

namespace
{

using namespace Ostrolux;

constexpr int Width = 1920;
constexpr int Height = 1080;
const VDoubleRect World(-180, -90, 180, 90);

std::wstring CoastlinePath()
{
    const std::string path = OSTROLUX_WORLD_COASTLINE;
    return std::wstring(path.begin(), path.end());
}

std::unique_ptr<VShapeFile> LoadedCoastline(benchmark::State& state)
{
    auto file = std::make_unique<VShapeFile>(CoastlinePath());
    std::wstring error;
    if (!file->Load(error))
        state.SkipWithError("WorldCoastline.shp does not load");
    return file;
}

// The map's background: the sea colour under a solid brush.
void DrawWorld(VShapeFile& file, QImage& image)
{
    image.fill(QColor(204, 250, 255));
    const Test::VFixedWorldToScreen view(World, Width, Height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(204, 250, 255));
    file.Draw(&view, painter, World);
}

void Parse(benchmark::State& state)
{
    for (auto _ : state)
    {
        VShapeFile file(CoastlinePath());
        std::wstring error;
        if (!file.Load(error))
            state.SkipWithError("WorldCoastline.shp does not load");
        benchmark::DoNotOptimize(file.Objects->Count());
    }
}
BENCHMARK(Parse)->Unit(benchmark::kMillisecond);

void FirstDraw(benchmark::State& state)
{
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<VShapeFile> file = LoadedCoastline(state);
        state.ResumeTiming();
        DrawWorld(*file, image);
    }
}
BENCHMARK(FirstDraw)->Unit(benchmark::kMillisecond);

void Redraw(benchmark::State& state)
{
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    std::unique_ptr<VShapeFile> file = LoadedCoastline(state);
    DrawWorld(*file, image);
    for (auto _ : state)
        DrawWorld(*file, image);
}
BENCHMARK(Redraw)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Painting needs a GUI application; none needs a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The map view at full-HD size (1920 x 1080): drawing the track layer of 1,000 and 10,000 result rows
// of 51 fixes each (with the frame composed over it), and recomposing the frame from the cached
// layers alone, as a pan step or a moving selection does.

#include "mapview/MapRenderer.h"
#include "tests/mapview/FakeMapHost.h"

#include <QApplication>
#include <cstdlib>
#include <random>

#include <benchmark/benchmark.h>

namespace
{

using namespace Ostrolux;

constexpr int Width = 1920;
constexpr int Height = 1080;

// Survey tracks (nearly all in view at zoom 0): random starts, 51 fixes a few kilometres apart on a slowly
// turning course.
void AddTracks(Test::VFakeMapHost& host, int rows)
{
    std::mt19937 random(31);
    std::uniform_real_distribution<double> longitude(-170, 170);
    std::uniform_real_distribution<double> latitude(-70, 70);
    std::uniform_real_distribution<double> turn(-0.3, 0.3);
    for (int row = 0; row < rows; ++row)
    {
        std::vector<std::pair<double, double>> points;
        double x = longitude(random);
        double y = latitude(random);
        double course = turn(random) * 10;
        for (int i = 0; i < 51; ++i)
        {
            points.emplace_back(x, y);
            course += turn(random);
            x += 0.05 * std::cos(course);
            y += 0.05 * std::sin(course);
        }
        host.AddTrack(points);
    }
}

struct VMapBench
{
    explicit VMapBench(int rows)
    {
        AddTracks(Host, rows);
        Renderer.SetMapFile(L"");
        Renderer.SetMainForm(&Host);
        Renderer.resize(Width, Height);
        Renderer.show();
        Renderer.GetProjection()->Unzoom();
        Renderer.ComposeFrame();
    }
    ~VMapBench() { Renderer.SetMainForm(nullptr); }

    Test::VFakeMapHost Host;
    VMapRenderer Renderer{nullptr};
};

void BM_TrackLayer(benchmark::State& state)
{
    VMapBench bench(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        bench.Renderer.InvalidateMap();
        benchmark::DoNotOptimize(bench.Renderer.ComposeFrame().constBits());
    }
}
BENCHMARK(BM_TrackLayer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RecomposedFrame(benchmark::State& state)
{
    VMapBench bench(10000);
    int step = 0;
    for (auto _ : state)
    {
        step = (step + 7) % 400;
        bench.Renderer.MakeRubberBand().SetSelection(VIntRect(300, 200, 900 + step, 700 + step / 2));
        benchmark::DoNotOptimize(bench.Renderer.ComposeFrame().constBits());
    }
}
BENCHMARK(BM_RecomposedFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

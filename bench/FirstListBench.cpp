// The first list after the program starts, over a catalogue of 100,000 files (bench/BenchCatalogue.h):
// every iteration opens the catalogue afresh, as the program does at start (a new connection, so
// an empty page cache), makes the main view model over it and times its first query until its rows
// have reached the UI thread. Run on an unkeyed and on a keyed catalogue; the ratio of the two is
// what the page codec adds to the start.
//
// The catalogues are built once, before the first benchmark, in commits of 256 files; their time is
// not measured here (CatalogueBench does that).

#include "app/MainFormViewModel.h"
#include "bench/BenchCatalogue.h"
#include "bench/BenchSupport.h"
#include "catalogue/SqliteOstroluxDb.h"
#include "foundation/text/Encoding.h"
#include "toolkit/application/SynchronizationContextHost.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

using namespace Ostrolux;

Bench::VBenchFolder& Folder()
{
    static Bench::VBenchFolder folder("first-list-bench");
    return folder;
}

std::wstring KeyFor(bool keyed)
{
    return keyed ? L"bench passphrase" : L"";
}

// The catalogue's path, built on first use.
std::wstring CataloguePath(bool keyed)
{
    const std::wstring path = Utf8ToWide(Folder().PathOf(keyed ? "keyed.db" : "plain.db"));
    static bool built[2] = {false, false};
    if (!built[keyed])
    {
        VSqliteOstroluxDb db(path, KeyFor(keyed));
        db.Open();
        std::vector<std::int64_t> locations;
        Bench::FillFixedTables(db, locations);
        const std::vector<VDBDataFile> files = Bench::MakeFiles(locations);
        constexpr std::size_t Batch = 256;
        for (std::size_t first = 0; first < files.size(); first += Batch)
            db.AddOrUpdateDataFiles(std::vector<VDBDataFile>(
                files.begin() + static_cast<std::ptrdiff_t>(first),
                files.begin() + static_cast<std::ptrdiff_t>(std::min(first + Batch, files.size()))));
        db.UpdateStatistics();
        built[keyed] = true;
    }
    return path;
}

void BM_FirstList(benchmark::State& state)
{
    const bool keyed = state.range(0) != 0;
    const std::wstring path = CataloguePath(keyed);
    std::size_t rows = 0;
    for (auto _ : state)
    {
        auto db = std::make_shared<VSqliteOstroluxDb>(path, KeyFor(keyed));
        db->Open();
        auto model = std::make_unique<TMainFormViewModel>(db, nullptr);
        model->Initialize(nullptr);
        model->RequestDataFiles();
        while (model->IsQueryRunning)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        rows = model->DataFiles.size();
        benchmark::DoNotOptimize(model->DataFiles.data());
        state.PauseTiming();
        model.reset();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_FirstList)->ArgName("keyed")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    VSynchronizationContextHost host;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The results list over a catalogue of 100,000 files shown under "All files": the texts of one screen
// of cells (50 rows x 15 columns, as the view asks for them), the model reset that a new result
// causes (to no rows, then to the new count, as the window does), the same with the rows moved into
// place and the old ones freed, the main view model's whole handling of a new result of every row
// (the UI thread's share: from the posted result to the model reset) and of a result that arrives
// stale and is dropped, and the sorted query with its count for every sort key (the rows the window
// would receive). CPU is the UI thread's time.
//
// The catalogue (bench/BenchCatalogue.h) is built once, before the first benchmark, through one
// AddOrUpdateDataFile per file; its time is not measured here (CatalogueBench does that).

#include "app/ListFilesModel.h"
#include "app/MainFormViewModel.h"
#include "app/ResultsText.h"
#include "bench/BenchCatalogue.h"
#include "bench/BenchSupport.h"
#include "catalogue/SqliteOstroluxDb.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/UserLocale.h"
#include "foundation/threads/SynchronizationContext.h"

#include <QCoreApplication>
#include <QString>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

using namespace Ostrolux;

constexpr int ScreenRows = 50;
constexpr int ScreenColumns = 15;

Bench::VBenchFolder& Folder()
{
    static Bench::VBenchFolder folder("results-bench");
    return folder;
}

// The catalogue, built on first use and kept open.
VSqliteOstroluxDb& Catalogue()
{
    static std::unique_ptr<VSqliteOstroluxDb> db = []
    {
        auto made = std::make_unique<VSqliteOstroluxDb>(Utf8ToWide(Folder().PathOf("catalogue.db")), L"");
        made->Open();
        std::vector<std::int64_t> locations;
        Bench::FillFixedTables(*made, locations);
        for (const VDBDataFile& file : Bench::MakeFiles(locations))
            made->AddOrUpdateDataFile(file);
        made->UpdateStatistics();
        return made;
    }();
    return *db;
}

// What "All files" gives: every row, in the default order.
const std::vector<VDBDataFile>& AllRows()
{
    static const std::vector<VDBDataFile> rows = []
    { return Catalogue().QueryDataFiles(VDataFileQuery()).Rows; }();
    return rows;
}

void BM_ScreenOfCellTexts(benchmark::State& state)
{
    const std::vector<VDBDataFile>& rows = AllRows();
    // The columns' calibration settings: the twelve fixed ones, then Frequency, pulse length, power.
    const int tags[ScreenColumns] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 3};
    size_t first = rows.size() / 2;
    for (auto _ : state)
    {
        for (int row = 0; row < ScreenRows; ++row)
            for (int column = 0; column < ScreenColumns; ++column)
            {
                const QString text =
                    QString::fromStdWString(GetListFilesCellText(rows[first + row], column, tags[column]));
                benchmark::DoNotOptimize(text.constData());
            }
        first = (first + ScreenRows) % (rows.size() - ScreenRows);
    }
    state.counters["cells"] = ScreenRows * ScreenColumns;
}
BENCHMARK(BM_ScreenOfCellTexts)->Unit(benchmark::kMicrosecond);

// The window's part of a new result: the list model reset to no rows, then to the new count.
void BM_ResetTheModel(benchmark::State& state)
{
    TListFilesModel model;
    for (int c = 0; c < ScreenColumns; ++c)
        model.AddColumn({QStringLiteral("column"), 120, 60, c < 12 ? -1 : c - 11});
    const int rows = static_cast<int>(AllRows().size());
    for (auto _ : state)
    {
        model.SetItemCount(0);
        model.SetItemCount(rows);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ResetTheModel)->Unit(benchmark::kMicrosecond);

// The rows of a new result moved into place over the shown ones (which are freed off the UI thread,
// as the main view model does), then the model reset: everything the UI thread does with a result of
// 100,000 rows but drawing.
void BM_ReplaceTheRows(benchmark::State& state)
{
    TListFilesModel model;
    std::vector<VDBDataFile> shown = AllRows();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<VDBDataFile> received = AllRows();
        state.ResumeTiming();
        FreeRowsOffUiThread(std::exchange(shown, std::move(received)));
        model.SetItemCount(0);
        model.SetItemCount(static_cast<int>(shown.size()));
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["rows"] = static_cast<double>(shown.size());
}
BENCHMARK(BM_ReplaceTheRows)->Unit(benchmark::kMillisecond)->Iterations(8);

// A query of every row run by the main view model on its worker, then what the UI thread does with
// its result: the posted handler (the rows put in place, the old ones let go, the events raised) and
// the window's model reset on the rows event. Only the drain of the UI thread's queue is timed.
void BM_ViewModelTakesResult(benchmark::State& state)
{
    TVclSynchronizationContext uiThread(nullptr);
    // The catalogue lives as long as the program; the view model only borrows it.
    std::shared_ptr<IOstroluxDb> db(&Catalogue(), [](IOstroluxDb*) {});
    TMainFormViewModel viewModel(db, nullptr);
    viewModel.NumberOfRecords = TMainFormViewModel::AllRecords;
    viewModel.Initialize(nullptr);
    TListFilesModel model;
    for (int c = 0; c < ScreenColumns; ++c)
        model.AddColumn({QStringLiteral("column"), 120, 60, c < 12 ? -1 : c - 11});
    const VScopedSubscription reset(viewModel.DataFilesChangedEvent.Subscribe(
        [&](const VDataFilesChanged&)
        {
            model.SetItemCount(0);
            model.SetItemCount(static_cast<int>(viewModel.DataFiles.size()));
        }));
    for (auto _ : state)
    {
        state.PauseTiming();
        viewModel.RequestDataFiles();
        GetNormalThreadPool()->WaitForGroup(viewModel.QueryWorker.GroupId);
        state.ResumeTiming();
        uiThread.RunPendingTasks();
        state.PauseTiming();
        if (viewModel.IsQueryRunning || viewModel.DataFiles.size() != AllRows().size())
            state.SkipWithError("the result did not arrive");
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(viewModel.DataFiles.size());
}
BENCHMARK(BM_ViewModelTakesResult)->Unit(benchmark::kMillisecond)->Iterations(8);

// A result of every row that arrives once a newer request has replaced its own (the user changed the
// filter meanwhile): the UI thread drops it unused. Only the drain of the UI thread's queue is timed.
void BM_ViewModelDropsStaleResult(benchmark::State& state)
{
    TVclSynchronizationContext uiThread(nullptr);
    std::shared_ptr<IOstroluxDb> db(&Catalogue(), [](IOstroluxDb*) {});
    TMainFormViewModel viewModel(db, nullptr);
    viewModel.NumberOfRecords = TMainFormViewModel::AllRecords;
    viewModel.Initialize(nullptr);
    for (auto _ : state)
    {
        state.PauseTiming();
        viewModel.RequestDataFiles();
        GetNormalThreadPool()->WaitForGroup(viewModel.QueryWorker.GroupId);
        viewModel.CancelDataFilesRequest();
        state.ResumeTiming();
        uiThread.RunPendingTasks();
        state.PauseTiming();
        if (!viewModel.DataFiles.empty())
            state.SkipWithError("the stale result was taken");
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(AllRows().size());
}
BENCHMARK(BM_ViewModelDropsStaleResult)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_SortedQueryWithCount(benchmark::State& state)
{
    VDataFileQuery query;
    query.SortColumn = static_cast<std::int32_t>(state.range(0));
    query.SortDescending = state.range(0) % 2 == 1;
    VSqliteOstroluxDb& db = Catalogue();
    std::int64_t total = 0;
    size_t rows = 0;
    for (auto _ : state)
    {
        const VDataFileQueryResult result = db.QueryDataFiles(query);
        total = result.TotalCount;
        rows = result.Rows.size();
        benchmark::DoNotOptimize(result.Rows.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["total"] = static_cast<double>(total);
}
BENCHMARK(BM_SortedQueryWithCount)->ArgName("sort")->DenseRange(-1, 10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

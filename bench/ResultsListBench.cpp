// The results list over a catalogue of 100,000 files shown under "All files": the texts of one screen
// of cells (50 rows x 15 columns, as the view asks for them), replacing the model's rows with a new
// result (the rows moved into place and the model reset twice, as the window does), and the sorted
// query with its count for every sort key (the rows the window would receive).
//
// The catalogue is built once, before the first benchmark, through a transaction-free
// AddOrUpdateDataFile per file; its time is not measured here (CatalogueBench does that).

#include "app/ListFilesModel.h"
#include "app/ResultsText.h"
#include "bench/BenchSupport.h"
#include "catalogue/SqliteOstroluxDb.h"
#include "foundation/Encoding.h"
#include "foundation/UserLocale.h"

#include <QCoreApplication>
#include <QString>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

using namespace Ostrolux;

constexpr int FileCount = 100000;
constexpr int ScreenRows = 50;
constexpr int ScreenColumns = 15;

Bench::VBenchFolder& Folder()
{
    static Bench::VBenchFolder folder("results-bench");
    return folder;
}

std::vector<VDBDataFile> MakeFiles(std::int64_t locationId, const std::wstring& locationPath)
{
    std::mt19937_64 random(20240131);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double frequencies[] = {18, 38, 70, 120, 200, 333};
    const VDateTime origin(2022, 1, 1);
    std::vector<VDBDataFile> files;
    files.reserve(FileCount);
    for (int i = 0; i < FileCount; ++i)
    {
        VDBDataFile file;
        file.LocationID = locationId;
        file.FileName = L"survey_" + std::to_wstring(i) + L"_line" + std::to_wstring(i % 997) + L".raw";
        file.FileLocation = locationPath + L"/day" + std::to_wstring(i / 100) + L"/";
        file.FileSize = 1000000 + static_cast<std::int64_t>(unit(random) * 1e9);
        file.StartTime =
            origin + VDateTime(static_cast<std::int64_t>(i) * 6300 * VDateTime::TicksPerSecond());
        file.StopTime = file.StartTime + VDateTime(std::int64_t{3600} * VDateTime::TicksPerSecond());
        file.FileLastModifiedTime = file.StopTime;
        file.Hash = L"hash" + std::to_wstring(random());
        file.LastScanId = L"6f1c2d1e-0000-4000-8000-000000000001";
        file.DataTypeID = 0x01000000u * static_cast<std::uint32_t>(1 + i % 5);
        const double latitude = -60 + unit(random) * 120;
        const double longitude = -180 + unit(random) * 359;
        for (int p = 0; p < 51; ++p)
            file.GpsFixes.emplace_back(file.StartTime +
                                           VDateTime(std::int64_t{p} * 72 * VDateTime::TicksPerSecond()),
                                       latitude + p * 0.001, longitude + p * 0.0015);
        file.MinLatitude = latitude;
        file.MaxLatitude = latitude + 0.05;
        file.MinLongitude = longitude;
        file.MaxLongitude = longitude + 0.075;
        const int channels = 1 + static_cast<int>(unit(random) * 4);
        for (int c = 0; c < channels; ++c)
        {
            const double f = frequencies[(i + c) % std::size(frequencies)];
            const bool wideband = (i + c) % 3 == 0;
            file.Calibrations.emplace_back(1, true, f, wideband ? 1 : 2, wideband ? c : -1);
            if (wideband)
            {
                file.Calibrations.emplace_back(4, true, f - 4, 1, c);
                file.Calibrations.emplace_back(5, true, f + 4, 1, c);
            }
        }
        file.Calibrations.emplace_back(2, true, 0.256 * (1 + i % 4), 0, -1);
        file.Calibrations.emplace_back(3, true, 1000.0 * (1 + i % 3), 0, -1);
        file.PingCount = 1000 + i % 5000;
        files.push_back(std::move(file));
    }
    return files;
}

// The catalogue, built on first use and kept open.
VSqliteOstroluxDb& Catalogue()
{
    static std::unique_ptr<VSqliteOstroluxDb> db = []
    {
        auto made = std::make_unique<VSqliteOstroluxDb>(Utf8ToWide(Folder().PathOf("catalogue.db")), L"");
        made->Open();
        std::vector<VDBDataType> types;
        for (std::uint32_t t = 1; t <= 5; ++t)
            types.push_back({0x01000000u * t, L"Type " + std::to_wstring(t)});
        made->AddDataTypes(types);
        std::vector<VDBCalibration> settings;
        for (std::int32_t id = 1; id <= 5; ++id)
            settings.emplace_back(id, GetCalSettingName(static_cast<std::uint32_t>(id)));
        made->AddCalibrations(settings);
        VDBLocation location;
        location.Path = L"/data/location";
        location.IsAvailable = true;
        const std::int64_t id = *made->AddLocation(location).LocationID;
        for (const VDBDataFile& file : MakeFiles(id, location.Path))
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

void BM_ReplaceTheModelsRows(benchmark::State& state)
{
    TListFilesModel model;
    for (int c = 0; c < ScreenColumns; ++c)
        model.AddColumn({QStringLiteral("column"), 120, 60, c < 12 ? -1 : c - 11});
    std::vector<VDBDataFile> shown;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<VDBDataFile> received = AllRows();
        state.ResumeTiming();
        // The result's rows replace the shown ones; the old ones are freed here too.
        shown = std::move(received);
        model.SetItemCount(0);
        model.SetItemCount(static_cast<int>(shown.size()));
        benchmark::DoNotOptimize(model.rowCount());
        state.PauseTiming();
        received = {};
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(shown.size());
}
BENCHMARK(BM_ReplaceTheModelsRows)->Unit(benchmark::kMillisecond);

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

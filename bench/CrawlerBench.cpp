// The scan at scale: a tree of 10,000 small data files (100 folders of 100) read by a test reader.
// FirstScan scans it into an empty catalogue (every file opened, fingerprinted, read and stored);
// Rescan scans it again with nothing changed (every file found unchanged by one catalogue query and
// stamped in batches, none opened). Both report files_per_second.
//
// Fingerprint hashes one 1 GiB file (read once beforehand, so the page cache is warm) and reports
// bytes_per_second; Xxh64sum runs the xxh64sum program on the same file for comparison.

#include "bench/BenchSupport.h"
#include "crawler/DatafileCrawler.h"
#include "foundation/Encoding.h"
#include "foundation/FileSystem.h"
#include "tests/support/TestReaders.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

namespace
{

using namespace Ostrolux;
using Bench::VBenchFolder;

constexpr int FolderCount = 100;
constexpr int FilesPerFolder = 100;
constexpr int FileCount = FolderCount * FilesPerFolder;
constexpr int64_t BigFileSize = int64_t{1} << 30;

VBenchFolder& Folder()
{
    static VBenchFolder folder("ostrolux-crawler-bench");
    return folder;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The tree of small files: a few positions, two calibration values and a ping count each.
const std::string& Tree()
{
    static const std::string root = []
    {
        const std::string tree = Folder().Path() + "/tree";
        for (int f = 0; f < FolderCount; ++f)
        {
            const std::string folder = tree + "/survey" + std::to_string(f);
            std::filesystem::create_directories(folder);
            for (int i = 0; i < FilesPerFolder; ++i)
            {
                Test::VTestFileBuilder file;
                const VDateTime start(2020, 1, 1 + f % 28, 0, 0, 0, 0);
                for (int p = 0; p < 20; ++p)
                    file.Position(start + VDateTime::FromSecondsAndMilliseconds(p, 0), 40 + i * 0.01,
                                  -70 + p * 0.01);
                file.Cal(VCalValue(1, true, 38.0, 2, -1))
                    .Cal(VCalValue(2, true, 1.024, 0, -1))
                    .Pings(1000 + i);
                WriteFile(folder + "/run" + std::to_string(i) + ".tst", file.Bytes());
            }
        }
        return tree;
    }();
    return root;
}

struct VScanSetup
{
    std::shared_ptr<IOstroluxDb> Db;
    std::unique_ptr<VDatafileCrawler> Crawler;
    VDBLocation Location;
};

VScanSetup MakeSetup(int number)
{
    VScanSetup setup;
    const std::wstring path = Utf8ToWide(Folder().Path() + "/catalogue" + std::to_string(number) + ".db");
    setup.Db.reset(CreateSqliteDb(path, L""));
    setup.Db->Open();
    setup.Db->AddDataTypes({VDBDataType{0xB0000000, GetDataFileTypeName(0xB0000000)}});
    setup.Db->AddCalibrations(VDatafileCrawler::GetCalibrationSettings());
    setup.Location.Path = Utf8ToWide(Tree());
    setup.Location.IsAvailable = true;
    setup.Location.LocationID = setup.Db->AddLocation(setup.Location).LocationID;
    setup.Crawler = std::make_unique<VDatafileCrawler>(setup.Db, Test::MakeTestRegistry());
    return setup;
}

void Scan(VScanSetup& setup)
{
    setup.Crawler->ScanLocations({setup.Location});
    while (setup.Crawler->IsScanning())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void FirstScan(benchmark::State& state)
{
    Tree();
    int number = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        VScanSetup setup = MakeSetup(++number);
        state.ResumeTiming();
        Scan(setup);
        state.PauseTiming();
        if (setup.Db->CountDataFiles() != FileCount)
            state.SkipWithError("not every file was stored");
        setup = VScanSetup();
        state.ResumeTiming();
    }
    state.counters["files_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * FileCount, benchmark::Counter::kIsRate);
}
BENCHMARK(FirstScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void Rescan(benchmark::State& state)
{
    Tree();
    VScanSetup setup = MakeSetup(1000);
    Scan(setup);
    const int readsBefore = Test::TestReaderStats().Reads;
    for (auto _ : state)
        Scan(setup);
    if (Test::TestReaderStats().Reads != readsBefore)
        state.SkipWithError("an unchanged file was read again");
    state.counters["files_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * FileCount, benchmark::Counter::kIsRate);
}
BENCHMARK(Rescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The 1 GiB file, written once and read once, so that the page cache holds it.
const std::string& BigFile()
{
    static const std::string path = []
    {
        const std::string file = Folder().Path() + "/big.tst";
        std::ofstream out(file, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>((i * 2654435761u) >> 13);
        for (int64_t written = 0; written < BigFileSize; written += static_cast<int64_t>(block.size()))
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        out.close();
        Test::VTestReader reader(std::make_unique<VBlockFile>(Utf8ToWide(file)), {});
        benchmark::DoNotOptimize(reader.ComputeFingerprint());
        return file;
    }();
    return path;
}

void Fingerprint(benchmark::State& state)
{
    Test::VTestReader reader(std::make_unique<VBlockFile>(Utf8ToWide(BigFile())), {});
    std::wstring fingerprint;
    for (auto _ : state)
        fingerprint = reader.ComputeFingerprint();
    state.SetBytesProcessed(state.iterations() * BigFileSize);
    state.SetLabel(WideToUtf8(fingerprint));
}
BENCHMARK(Fingerprint)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The reference: the xxh64sum program on the same file (its start-up included).
void Xxh64sum(benchmark::State& state)
{
    const std::string command = "xxh64sum '" + BigFile() + "' > /dev/null";
    if (std::system("command -v xxh64sum > /dev/null") != 0)
    {
        state.SkipWithError("xxh64sum is not installed");
        return;
    }
    for (auto _ : state)
    {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("xxh64sum failed");
    }
    state.SetBytesProcessed(state.iterations() * BigFileSize);
}
BENCHMARK(Xxh64sum)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();

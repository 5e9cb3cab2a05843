// The scan at scale: a tree of 10,000 small data files (100 folders of 100) read by a test reader.
// FirstScan scans it into an empty catalogue (every file opened, fingerprinted, read and stored);
// Rescan scans it again with nothing changed (every file found unchanged by a catalogue lookup and
// stamped in batches, none opened). Both report files_per_second.
//
// The CPU column of the scan benchmarks and of Fingerprint is the processor time of the whole
// process while timed (every thread: the scan's, the crawler pool's, the opening and reading
// threads'), beside the wall-clock time.
//
// RescanRewritten rewrites every file of a tree of 2000 (20 folders of 100) with new contents, a
// new size and a new modification time, and times the scan that reads and updates them all; the
// first scan of the same tree into a fresh catalogue is timed beside it (first_scan_ms), and ratio
// is rescan time / first scan time.
//
// Fingerprint hashes one 1 GiB file (read once beforehand, so the page cache is warm) and reports
// bytes_per_second; Xxh64sum runs the xxh64sum program on the same file for comparison, with the
// program's processor time as xxh64sum_cpu_ms.
//
// RecordingsFirstScan scans a tree of 2000 real recordings (hard links of the recordings in the
// samples folder, so the page cache holds them all after the first pass) with the standard readers
// into an empty catalogue, and runs xxh64sum over the same files after each scan: its time is the
// counter xxh64sum_ms beside the scan's own, and ratio is scan time / xxh64sum time. The processor
// time of both (every thread of this program during the scan but the one that waits for it; xxh64sum
// and xargs) is reported as scan_cpu_ms and xxh64sum_cpu_ms, and cpu_ratio is their quotient: on a
// busy machine it moves far less than the wall-clock ratio, which also holds the waits for the disk.
// The links make 2000 files of three recordings' bytes, which the processor's caches hold whole; with
// TMPDIR on another file system than the samples (/dev/shm, say) the tree holds copies instead: 2000
// files of their own, about 3 GB in memory, as a real survey's files are. The benchmark is skipped
// when the samples folder is absent.
//
// A scan is timed until it has told its end: the statistics step that its thread runs afterwards is
// left out (the next scan or the crawler's destruction interrupts it). EndOfScan times that next scan's
// start and that destruction at the moment the step begins, on a keyed catalogue that a scan of 20,000
// new files fills or on one of 1,000,000 files (built at its first use; OSTROLUX_BENCH_KEEP keeps it),
// beside the step's own time.

#include "bench/BenchCatalogue.h"
#include "bench/BenchSupport.h"
#include "crawler/DatafileCrawler.h"
#include "foundation/files/FileSystem.h"
#include "foundation/text/Encoding.h"
#include "tests/support/Samples.h"
#include "tests/support/SpyDb.h"
#include "tests/support/TestReaders.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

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

// A small file: a few positions, two calibration values and a ping count.
std::string SmallFile(int folder, int index, int positions)
{
    Test::VTestFileBuilder file;
    const VDateTime start(2020, 1, 1 + folder % 28, 0, 0, 0, 0);
    for (int p = 0; p < positions; ++p)
        file.Position(start + VDateTime::FromSecondsAndMilliseconds(p, 0), 40 + index * 0.01, -70 + p * 0.01);
    file.Cal(VCalValue(1, true, 38.0, 2, -1)).Cal(VCalValue(2, true, 1.024, 0, -1)).Pings(1000 + index);
    return file.Bytes();
}

// A tree of small files in folders of 100, under the name in the benchmark's folder.
std::string WriteTree(const std::string& name, int folders)
{
    const std::string tree = Folder().Path() + "/" + name;
    for (int f = 0; f < folders; ++f)
    {
        const std::string folder = tree + "/survey" + std::to_string(f);
        std::filesystem::create_directories(folder);
        for (int i = 0; i < FilesPerFolder; ++i)
            WriteFile(folder + "/run" + std::to_string(i) + ".tst", SmallFile(f, i, 20));
    }
    return tree;
}

// The tree of small files.
const std::string& Tree()
{
    static const std::string root = WriteTree("tree", FolderCount);
    return root;
}

// ---- The tree of real recordings ----

constexpr int RecordingCount = 2000;
constexpr int RecordingsPerFolder = 20;

// The data files of the samples folder, and the instrument configuration that the AZFP file needs
// beside it. The names of the links keep each format's extension.
struct VSampleKind
{
    const char* Sample;
    std::string (*LinkName)(int number);
};

const VSampleKind SampleKinds[] = {
    {"DY1801_EK60-D20180211-T164025.raw",
     [](int number) { return "D20180211-T" + std::to_string(100000 + number) + ".raw"; }},
    {"17031001.01A", [](int number) { return std::to_string(10000000 + number) + ".01A"; }},
    {"sample.aris", [](int number) { return "2013-06-14_" + std::to_string(100000 + number) + ".aris"; }},
};
constexpr const char* AzfpConfiguration = "17030815.XML";

// A hard link, or a copy where the file system refuses the link.
void LinkOrCopy(const std::string& from, const std::string& to)
{
    std::error_code error;
    std::filesystem::create_hard_link(from, to, error);
    if (error)
        std::filesystem::copy_file(from, to, error);
    if (error)
        throw std::runtime_error("cannot link " + from + " to " + to + ": " + error.message());
}

struct VRecordingTree
{
    std::string Root;
    std::vector<std::string> DataFiles;
};

// 100 folders of 20 recordings each (the kinds in turn) with the AZFP configuration in every folder;
// empty when the samples are absent.
const VRecordingTree& RecordingTree()
{
    static const VRecordingTree tree = []
    {
        VRecordingTree result;
        const std::string samples = Test::SamplesFolder();
        if (samples.empty())
            return result;
        for (const VSampleKind& kind : SampleKinds)
            if (!std::filesystem::exists(samples + "/" + kind.Sample))
                return result;
        result.Root = Folder().Path() + "/recordings";
        for (int number = 0; number < RecordingCount; ++number)
        {
            const std::string folder =
                result.Root + "/station" + std::to_string(number / RecordingsPerFolder);
            if (number % RecordingsPerFolder == 0)
            {
                std::filesystem::create_directories(folder);
                LinkOrCopy(samples + "/" + AzfpConfiguration, folder + "/" + AzfpConfiguration);
            }
            const VSampleKind& kind = SampleKinds[number % std::size(SampleKinds)];
            const std::string path = folder + "/" + kind.LinkName(number);
            LinkOrCopy(samples + "/" + kind.Sample, path);
            result.DataFiles.push_back(path);
        }
        return result;
    }();
    return tree;
}

// Processor seconds (user and system) of this process, of its children that have ended, or of the
// calling thread (RUSAGE_SELF, RUSAGE_CHILDREN, RUSAGE_THREAD).
double CpuSeconds(int who)
{
    struct rusage usage = {};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& time)
    { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Seconds that xxh64sum takes over the files (its start-up included), or a negative value when it
// cannot be run; cpuSeconds gets the processor time that it took.
double Xxh64sumSeconds(const std::vector<std::string>& files, double* cpuSeconds = nullptr)
{
    const std::string list = Folder().PathOf("recordings.list");
    {
        std::ofstream out(list, std::ios::binary);
        for (const std::string& file : files)
            out << file << '\0';
    }
    const std::string command = "xargs -0 xxh64sum < '" + list + "' > /dev/null";
    const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const auto stop = std::chrono::steady_clock::now();
    if (status != 0)
        return -1;
    if (cpuSeconds)
        *cpuSeconds = CpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    return std::chrono::duration<double>(stop - start).count();
}

struct VScanSetup
{
    std::shared_ptr<IOstroluxDb> Db;
    std::unique_ptr<VDatafileCrawler> Crawler;
    VDBLocation Location;
};

// A fresh catalogue with one location, and a crawler over it with the registry given (the test
// readers when null). Every call gets a file of its own, also across repetitions of a benchmark:
// a catalogue that holds the location already would refuse it. Null Db when the location is refused.
VScanSetup MakeSetup(const std::string& tree = Tree(),
                     std::shared_ptr<const VEchoDataFileReader> registry = nullptr)
{
    static int number = 0;
    VScanSetup setup;
    const std::wstring path = Utf8ToWide(Folder().Path() + "/catalogue" + std::to_string(++number) + ".db");
    setup.Db.reset(CreateSqliteDb(path, L""));
    setup.Db->Open();
    if (!registry)
        registry = Test::MakeTestRegistry();
    std::vector<VDBDataType> types;
    for (const uint32_t code : registry->GetTypeCodes())
        types.push_back(VDBDataType{code, GetDataFileTypeName(code)});
    setup.Db->AddDataTypes(types);
    setup.Db->AddCalibrations(VDatafileCrawler::GetCalibrationSettings());
    setup.Location.Path = Utf8ToWide(tree);
    setup.Location.IsAvailable = true;
    setup.Location.LocationID = setup.Db->AddLocation(setup.Location).LocationID;
    if (!setup.Location.LocationID)
        return VScanSetup();
    setup.Crawler = std::make_unique<VDatafileCrawler>(setup.Db, std::move(registry));
    return setup;
}

// Scans the location and waits for the scan's end, looking every millisecond: the benchmarks' CPU
// time is the whole process's, and a busier wait would count in it.
void Scan(VScanSetup& setup)
{
    setup.Crawler->ScanLocations({setup.Location});
    while (setup.Crawler->IsScanning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void FirstScan(benchmark::State& state)
{
    Tree();
    for (auto _ : state)
    {
        state.PauseTiming();
        VScanSetup setup = MakeSetup();
        if (!setup.Db)
        {
            state.SkipWithError("the catalogue refused the location");
            break;
        }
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
BENCHMARK(FirstScan)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);

void Rescan(benchmark::State& state)
{
    Tree();
    VScanSetup setup = MakeSetup();
    if (!setup.Db)
    {
        state.SkipWithError("the catalogue refused the location");
        return;
    }
    Scan(setup);
    const int readsBefore = Test::TestReaderStats().Reads;
    for (auto _ : state)
        Scan(setup);
    if (Test::TestReaderStats().Reads != readsBefore)
        state.SkipWithError("an unchanged file was read again");
    state.counters["files_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * FileCount, benchmark::Counter::kIsRate);
}
BENCHMARK(Rescan)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(5);

// ---- A tree whose every file is rewritten ----

constexpr int RewrittenFolderCount = 20;
constexpr int RewrittenFileCount = RewrittenFolderCount * FilesPerFolder;

// Writes every file of the tree in the given version: each version adds a position, so the size
// changes too, and its modification time is set a minute per version on.
void WriteRewrittenTree(const std::string& tree, int version)
{
    const auto modified = std::filesystem::file_time_type::clock::now() + std::chrono::minutes(version);
    for (int f = 0; f < RewrittenFolderCount; ++f)
    {
        const std::string folder = tree + "/survey" + std::to_string(f);
        std::filesystem::create_directories(folder);
        for (int i = 0; i < FilesPerFolder; ++i)
        {
            const std::string path = folder + "/run" + std::to_string(i) + ".tst";
            WriteFile(path, SmallFile(f, i, 20 + version));
            std::filesystem::last_write_time(path, modified);
        }
    }
}

void RescanRewritten(benchmark::State& state)
{
    const std::string tree = Folder().Path() + "/rewritten";
    int version = 0;
    double firstScan = 0;
    double rescan = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::filesystem::remove_all(tree);
        WriteRewrittenTree(tree, ++version);
        VScanSetup setup = MakeSetup(tree);
        if (!setup.Db)
        {
            state.SkipWithError("the catalogue refused the location");
            break;
        }
        auto start = std::chrono::steady_clock::now();
        Scan(setup);
        firstScan += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        WriteRewrittenTree(tree, ++version);
        const int readsBefore = Test::TestReaderStats().Reads;
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        Scan(setup);
        rescan += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        if (Test::TestReaderStats().Reads - readsBefore != RewrittenFileCount ||
            setup.Db->CountDataFiles() != RewrittenFileCount)
            state.SkipWithError("not every rewritten file was read and updated");
        setup = VScanSetup();
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["files_per_second"] =
        benchmark::Counter(iterations * RewrittenFileCount, benchmark::Counter::kIsRate);
    state.counters["first_scan_ms"] = firstScan / iterations * 1000;
    state.counters["ratio"] = rescan / firstScan;
}
BENCHMARK(RescanRewritten)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(5);

void RecordingsFirstScan(benchmark::State& state)
{
    const VRecordingTree& tree = RecordingTree();
    if (tree.Root.empty())
    {
        state.SkipWithError("the samples folder is absent");
        return;
    }
    const auto registry = std::make_shared<const VEchoDataFileReader>();
    // One pass beforehand, so that the page cache holds every recording.
    if (Xxh64sumSeconds(tree.DataFiles) < 0)
    {
        state.SkipWithError("xxh64sum cannot be run");
        return;
    }
    double scan = 0;
    double xxh64sum = 0;
    double scanCpu = 0;
    double xxh64sumCpu = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        VScanSetup setup = MakeSetup(tree.Root, registry);
        if (!setup.Db)
        {
            state.SkipWithError("the catalogue refused the location");
            break;
        }
        state.ResumeTiming();
        // The scan's threads: the process but the thread that waits for the scan.
        const double cpuStart = CpuSeconds(RUSAGE_SELF) - CpuSeconds(RUSAGE_THREAD);
        const auto start = std::chrono::steady_clock::now();
        Scan(setup);
        scan += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        scanCpu += CpuSeconds(RUSAGE_SELF) - CpuSeconds(RUSAGE_THREAD) - cpuStart;
        state.PauseTiming();
        if (setup.Db->CountDataFiles() != RecordingCount)
            state.SkipWithError("not every recording was stored");
        setup = VScanSetup();
        double cpu = 0;
        xxh64sum += Xxh64sumSeconds(tree.DataFiles, &cpu);
        xxh64sumCpu += cpu;
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["files_per_second"] =
        benchmark::Counter(iterations * RecordingCount, benchmark::Counter::kIsRate);
    state.counters["xxh64sum_ms"] = xxh64sum / iterations * 1000;
    state.counters["ratio"] = scan / xxh64sum;
    state.counters["scan_cpu_ms"] = scanCpu / iterations * 1000;
    state.counters["xxh64sum_cpu_ms"] = xxh64sumCpu / iterations * 1000;
    state.counters["cpu_ratio"] = scanCpu / xxh64sumCpu;
}
BENCHMARK(RecordingsFirstScan)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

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
BENCHMARK(Fingerprint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);

// The reference: the xxh64sum program on the same file (its start-up included).
void Xxh64sum(benchmark::State& state)
{
    const std::string command = "xxh64sum '" + BigFile() + "' > /dev/null";
    if (std::system("command -v xxh64sum > /dev/null") != 0)
    {
        state.SkipWithError("xxh64sum is not installed");
        return;
    }
    const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state)
    {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("xxh64sum failed");
    }
    state.SetBytesProcessed(state.iterations() * BigFileSize);
    // The program's own processor time, which the CPU column (this process's) leaves out.
    state.counters["xxh64sum_cpu_ms"] =
        (CpuSeconds(RUSAGE_CHILDREN) - cpuBefore) / static_cast<double>(state.iterations()) * 1000;
}
BENCHMARK(Xxh64sum)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// ---- The end of a scan ----

constexpr int EndFolderCount = 200;
constexpr int EndFileCount = EndFolderCount * FilesPerFolder;
const std::wstring EndKey = L"bench passphrase";

// The 1,000,000-file catalogue, built at its first use.
const Bench::VMillionCatalogue& MillionCatalogue()
{
    static const Bench::VMillionCatalogue catalogue =
        Bench::MakeMillionCatalogue(Folder().Path(), "crawler-million.db", EndKey);
    return catalogue;
}

// A keyed catalogue opened afresh behind a spy that tells when the statistics step begins (the scan
// has told Finished), one location on the tree, and a crawler over it with the test readers.
struct VEndSetup
{
    std::shared_ptr<IOstroluxDb> Db;
    std::shared_ptr<Test::VSpyDb> Spy;
    std::unique_ptr<VDatafileCrawler> Crawler;
    VDBLocation Location;
    std::atomic<bool> Stepping{false};
};

std::unique_ptr<VEndSetup> MakeEndSetup(const std::wstring& path, const std::string& tree)
{
    auto setup = std::make_unique<VEndSetup>();
    setup->Db.reset(CreateSqliteDb(path, EndKey));
    setup->Db->Open();
    setup->Spy = std::make_shared<Test::VSpyDb>(setup->Db);
    std::shared_ptr<const VEchoDataFileReader> registry = Test::MakeTestRegistry();
    std::vector<VDBDataType> types;
    for (const uint32_t code : registry->GetTypeCodes())
        types.push_back(VDBDataType{code, GetDataFileTypeName(code)});
    setup->Db->AddDataTypes(types);
    setup->Db->AddCalibrations(VDatafileCrawler::GetCalibrationSettings());
    setup->Location.Path = Utf8ToWide(tree);
    setup->Location.IsAvailable = true;
    for (const VDBLocation& stored : setup->Db->GetLocations())
        if (stored.Path == setup->Location.Path)
            setup->Location.LocationID = stored.LocationID;
    if (!setup->Location.LocationID)
        setup->Location.LocationID = setup->Db->AddLocation(setup->Location).LocationID;
    setup->Spy->SetHook(
        [stepping = &setup->Stepping](std::string_view call)
        {
            if (call == "UpdateStatistics")
            {
                *stepping = true;
                stepping->notify_all();
            }
        });
    setup->Crawler = std::make_unique<VDatafileCrawler>(setup->Spy, registry);
    return setup;
}

// What the program does at the moment a scan has told Finished while its statistics step runs: a new
// scan (action 0) or the crawler's destruction, as the program's close does (action 1). On a keyed
// catalogue into which the scan stores a tree of 20,000 new files (million 0), or on one that holds
// 1,000,000 files already, to which the scan adds a folder of 100 (million 1; the catalogue is built
// at the first use, see MillionCatalogue). The benchmark's time is the action's (wall clock and the
// whole process's processor time); statistics_ms is the time of the whole statistics step on the
// same catalogue opened afresh, which an action that waits for the step would wait for, and
// scanning_at_finished is the share of iterations in which the crawler still said it was scanning
// when the step began.
void EndOfScan(benchmark::State& state)
{
    const bool million = state.range(0) != 0;
    const bool destroy = state.range(1) != 0;
    static const std::string endTree = WriteTree("end-tree", EndFolderCount);
    static const std::string smallTree = WriteTree("small-tree", 1);
    const std::string& tree = million ? smallTree : endTree;
    static int number = 0;
    double statisticsMs = 0;
    int scanning = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::wstring path =
            million ? MillionCatalogue().Path
                    : Utf8ToWide(Folder().Path() + "/end" + std::to_string(++number) + ".db");
        std::unique_ptr<VEndSetup> setup = MakeEndSetup(path, tree);
        setup->Crawler->ScanLocations({setup->Location});
        setup->Stepping.wait(false);
        scanning += setup->Crawler->IsScanning() ? 1 : 0;
        state.ResumeTiming();
        if (destroy)
            setup->Crawler.reset();
        else
            setup->Crawler->ScanLocations({setup->Location});
        state.PauseTiming();
        if (!million && setup->Db->CountDataFiles() != EndFileCount)
            state.SkipWithError("not every file was stored");
        setup.reset();
        {
            std::unique_ptr<IOstroluxDb> db(CreateSqliteDb(path, EndKey));
            db->Open();
            const auto start = std::chrono::steady_clock::now();
            db->UpdateStatistics();
            statisticsMs +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["statistics_ms"] = statisticsMs / iterations;
    state.counters["scanning_at_finished"] = scanning / iterations;
    if (million)
        state.counters["build_s"] = MillionCatalogue().BuildSeconds;
}
BENCHMARK(EndOfScan)
    ->ArgNames({"million", "destroy"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();

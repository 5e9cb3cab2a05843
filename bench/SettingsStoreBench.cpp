// The settings store read from its file: a store of 20,000, 200,000 and 1,000,000 small entries below one
// key (sub-keys in the writer's order, the same reversed, or values of the key; the largest file is
// about 62 MB of the store's 64 MiB limit), read and parsed as the first call after a change of the
// file does, then every entry found by name once the store is read. The store's file is written
// once per size and layout, before the first iteration.

#include "bench/BenchSupport.h"
#include "platform/RegistryStore.h"
#include "tests/support/SettingsStoreFixture.h"

#include <cstdio>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

namespace
{

using namespace Ostrolux;
using Test::VManyKeysLayout;

Bench::VBenchFolder& Folder()
{
    static Bench::VBenchFolder folder("settings-bench");
    return folder;
}

// Writes the store of the benchmark's layout (range 0) and size (range 1) and points the store at it.
void WriteStore(const benchmark::State& state)
{
    const auto layout = static_cast<VManyKeysLayout>(state.range(0));
    std::ofstream(Folder().PathOf("HKEY_CURRENT_USER.reg"), std::ios::binary | std::ios::trunc)
        << Test::ManyKeysStoreText(layout, static_cast<size_t>(state.range(1)));
    Platform::SetRegistryFolder(Folder().Path());
}

// The process's peak resident memory in MiB (VmHWM).
double PeakMemoryMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// The first call after the file changed: the whole file read and parsed, the key found.
void BM_ReadStore(benchmark::State& state)
{
    WriteStore(state);
    for (auto _ : state)
    {
        Platform::SetRegistryFolder(Folder().Path()); // drops what was read
        Platform::HKEY key = 0;
        if (Platform::RegOpenKey(Platform::HKEY_CURRENT_USER, Test::ManyKeysParent, Platform::KEY_READ,
                                 key) != Platform::ERROR_SUCCESS)
            state.SkipWithError("the key was not found");
        Platform::RegCloseKey(key);
    }
    state.counters["entries"] = static_cast<double>(state.range(1));
    state.counters["peak_MiB"] = PeakMemoryMiB();
}

// Every entry found by name (a sub-key opened, or a value's size read) in a store that is read.
void BM_FindEveryEntry(benchmark::State& state)
{
    WriteStore(state);
    const auto layout = static_cast<VManyKeysLayout>(state.range(0));
    const auto count = static_cast<size_t>(state.range(1));
    Platform::HKEY parent = 0;
    Platform::RegOpenKey(Platform::HKEY_CURRENT_USER, Test::ManyKeysParent, Platform::KEY_READ, parent);
    for (auto _ : state)
    {
        size_t found = 0;
        for (size_t n = 0; n < count; ++n)
        {
            const std::wstring name = Test::ManyKeysName(layout, n);
            if (layout == VManyKeysLayout::Values)
            {
                found += Platform::RegQueryValue(parent, name, nullptr, nullptr, nullptr) ==
                         Platform::ERROR_SUCCESS;
                continue;
            }
            Platform::HKEY child = 0;
            found += Platform::RegOpenKey(parent, name, Platform::KEY_READ, child) == Platform::ERROR_SUCCESS;
            Platform::RegCloseKey(child);
        }
        if (found != count)
            state.SkipWithError("an entry was not found");
    }
    Platform::RegCloseKey(parent);
    state.counters["entries"] = static_cast<double>(count);
}

void Sizes(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"layout", "entries"});
    for (int layout : {0, 1, 2})
        for (int count : {20000, 200000, 1000000})
            bench->Args({layout, count});
}

BENCHMARK(BM_ReadStore)->Apply(Sizes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_FindEveryEntry)
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();

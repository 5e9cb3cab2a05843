// The standard readers over the real recordings, as a scan's opening threads run them: each
// iteration opens one recording through the registry, fingerprints it into a block kept across
// iterations (so the reading that follows takes the bytes from memory), and reads it. The time
// reported is that of ReadDataFile alone (manual time): the opening and the fingerprint are left
// out. Skipped when the samples folder is absent.

#include "bench/BenchSupport.h"
#include "foundation/text/Encoding.h"
#include "readers/EchoDataFile.h"
#include "readers/ReaderRegistry.h"
#include "tests/support/Samples.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

namespace
{

using namespace Ostrolux;

Bench::VBenchFolder& Folder()
{
    static Bench::VBenchFolder folder("ostrolux-readers-bench");
    return folder;
}

// A copy of the recording in the bench's folder (with the AZFP configuration beside it), or an empty
// string when the samples are absent.
std::string Recording(const char* name)
{
    const std::string samples = Test::SamplesFolder();
    if (samples.empty() || !std::filesystem::exists(samples + "/" + name))
        return {};
    const std::string path = Folder().PathOf(name);
    std::error_code error;
    std::filesystem::copy_file(samples + "/" + name, path, std::filesystem::copy_options::skip_existing,
                               error);
    std::filesystem::copy_file(samples + "/17030815.XML", Folder().PathOf("17030815.XML"),
                               std::filesystem::copy_options::skip_existing, error);
    return path;
}

void ReadRecording(benchmark::State& state, const char* name)
{
    const std::string path = Recording(name);
    if (path.empty())
    {
        state.SkipWithError("the samples folder is absent");
        return;
    }
    const VEchoDataFileReader registry;
    const std::wstring widePath = Utf8ToWide(path);
    VFingerprintBlock block;
    for (auto _ : state)
    {
        std::unique_ptr<VEchoDataFile> reader = registry.CreateReader(widePath, {});
        if (!reader)
        {
            state.SkipWithError("no reader takes the recording");
            return;
        }
        reader->ComputeFingerprint(block);
        const auto start = std::chrono::steady_clock::now();
        const bool failed = reader->ReadDataFile();
        const auto stop = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(failed);
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}

BENCHMARK_CAPTURE(ReadRecording, Ek60Raw, "DY1801_EK60-D20180211-T164025.raw")->UseManualTime();
BENCHMARK_CAPTURE(ReadRecording, Azfp, "17031001.01A")->UseManualTime();
BENCHMARK_CAPTURE(ReadRecording, Aris, "sample.aris")->UseManualTime();

} // namespace

BENCHMARK_MAIN();

// The page transform alone, on one 4096-byte page: the ChaCha20 keystream over the content, the
// Poly1305 tag over the stored page, and the whole check-and-decrypt of a stored page that every
// read of a keyed catalogue pays. Reports bytes per second of page.

#include "catalogue/codec/ChaCha20.h"
#include "catalogue/codec/CodecVfs.h"
#include "catalogue/codec/PageCodec.h"
#include "catalogue/codec/Poly1305.h"

#include <array>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

using namespace Ostrolux;

constexpr std::size_t PageSize = CodecPageSize;

std::vector<std::uint8_t> PatternPage()
{
    std::vector<std::uint8_t> page(PageSize);
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return page;
}

void BM_ChaCha20Xor(benchmark::State& state)
{
    std::array<std::uint8_t, ChaCha20KeySize> key{};
    std::array<std::uint8_t, ChaCha20NonceSize> nonce{};
    key[0] = 1;
    std::vector<std::uint8_t> page = PatternPage();
    const std::size_t length = PageSize - PageReservedBytes;
    for (auto _ : state)
    {
        ChaCha20Xor(key, nonce, 1, page.data(), page.data(), length);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}
BENCHMARK(BM_ChaCha20Xor);

void BM_Poly1305Mac(benchmark::State& state)
{
    std::array<std::uint8_t, Poly1305KeySize> key{};
    key.fill(0x5a);
    const std::vector<std::uint8_t> page = PatternPage();
    std::array<std::uint8_t, Poly1305TagSize> tag{};
    const std::size_t length = PageSize - PageTagSize;
    for (auto _ : state)
    {
        Poly1305Mac(key, page.data(), length, tag);
        benchmark::DoNotOptimize(tag.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}
BENCHMARK(BM_Poly1305Mac);

void BM_DecryptPage(benchmark::State& state)
{
    VPageKey key{};
    key.fill(0x42);
    const VPageSalt salt{};
    const std::vector<std::uint8_t> plain = PatternPage();
    std::vector<std::uint8_t> stored(PageSize);
    EncryptPage(key, salt, plain.data(), stored.data(), PageSize, 7);
    std::vector<std::uint8_t> page(PageSize);
    for (auto _ : state)
    {
        std::memcpy(page.data(), stored.data(), PageSize); // as read from the file
        if (!DecryptPage(key, page.data(), PageSize, 7))
            state.SkipWithError("the stored page failed its check");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PageSize));
}
BENCHMARK(BM_DecryptPage);

} // namespace

BENCHMARK_MAIN();

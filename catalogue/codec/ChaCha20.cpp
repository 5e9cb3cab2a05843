#include "catalogue/codec/ChaCha20.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace Ostrolux
{

namespace
{

std::uint32_t Load32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void Store32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

// The initial state for (key, nonce) with the counter word left to the caller.
void InitState(std::uint32_t* state, const std::uint8_t* key, const std::uint8_t* nonce)
{
    state[0] = 0x61707865;
    state[1] = 0x3320646e;
    state[2] = 0x79622d32;
    state[3] = 0x6b206574;
    for (int i = 0; i < 8; ++i)
        state[4 + i] = Load32(key + 4 * i);
    state[12] = 0;
    for (int i = 0; i < 3; ++i)
        state[13 + i] = Load32(nonce + 4 * i);
}

// --- several blocks at once ---------------------------------------------------------------------
// The page transform spends most of its time making keystream, so consecutive blocks are made
// together, one block per lane of a vector of words (the vector extensions of GCC and Clang): word i of every
// block sits in vector x[i], and the rounds run on all lanes at once. Four lanes compile to SSE2 on any
// x86-64 (NEON on ARM, plain code elsewhere); on an x86-64 that has AVX2 or AVX-512 the same code
// runs eight or sixteen lanes wide, chosen once at run time, so the program needs nothing beyond the
// baseline processor.
// The code is written once as templates over the vector type and forced inline, so that every
// instance takes the instruction set of the function it is inlined into.

using VLanes4 = std::uint32_t __attribute__((vector_size(16)));
#if defined(__x86_64__) || defined(__i386__)
#define OSTROLUX_CHACHA_WIDE 1
using VLanes8 = std::uint32_t __attribute__((vector_size(32)));
using VLanes16 = std::uint32_t __attribute__((vector_size(64)));
#endif

template <typename V> constexpr int LaneCount = sizeof(V) / sizeof(std::uint32_t);

// A vector of words seen as bytes and as 16-bit halves, for the shuffles that rotate.
template <std::size_t Size> struct VViews;
template <> struct VViews<16>
{
    using Bytes = std::uint8_t __attribute__((vector_size(16)));
    using Halves = std::uint16_t __attribute__((vector_size(16)));
};
template <> struct VViews<32>
{
    using Bytes = std::uint8_t __attribute__((vector_size(32)));
    using Halves = std::uint16_t __attribute__((vector_size(32)));
};
template <> struct VViews<64>
{
    using Bytes = std::uint8_t __attribute__((vector_size(64)));
    using Halves = std::uint16_t __attribute__((vector_size(64)));
};

template <typename V> constexpr int ElementCount = int(sizeof(V) / sizeof(V{}[0]));

// out = the vector whose element i is element Map::From(i, n) of the n elements of a followed by
// those of b. The indices are fixed at compile time, as __builtin_shufflevector (GCC and Clang)
// needs. Vectors pass by reference: wide vectors passed by value would change the calling convention
// between the run-time instruction sets.
template <typename Map, typename V, std::size_t... I>
[[gnu::always_inline]] inline void ShuffleBy(const V& a, const V& b, V& out, std::index_sequence<I...>)
{
    out = __builtin_shufflevector(a, b, Map::From(int(I), ElementCount<V>)...);
}

template <typename Map, typename V> [[gnu::always_inline]] inline void Shuffle(const V& a, const V& b, V& out)
{
    ShuffleBy<Map>(a, b, out, std::make_index_sequence<std::size_t(ElementCount<V>)>());
}

// Byte j of every word from byte j - Shift of the same word.
template <int Shift> struct VRotateBytes
{
    static constexpr int From(int i, int) { return (i & ~3) | ((i - Shift) & 3); }
};

// The two 16-bit halves of every word swapped.
struct VSwapHalves
{
    static constexpr int From(int i, int) { return i ^ 1; }
};

// Rotations: by whole bytes a byte shuffle for eight lanes (one vpshufb on AVX2); by 16 bits a
// shuffle of 16-bit halves for four lanes (pshuflw and pshufhw on SSE2); otherwise the two shifts,
// which AVX-512 (sixteen lanes) turns into one vprold.
template <typename V, int N> [[gnu::always_inline]] inline void RotateLeft(V& v)
{
    if constexpr (N % 8 == 0 && LaneCount<V> == 8 && std::endian::native == std::endian::little)
    {
        using VBytes = typename VViews<sizeof(V)>::Bytes;
        const VBytes bytes = reinterpret_cast<VBytes>(v);
        VBytes rotated;
        Shuffle<VRotateBytes<N / 8>>(bytes, bytes, rotated);
        v = reinterpret_cast<V>(rotated);
    }
    else if constexpr (N == 16 && LaneCount<V> == 4)
    {
        using VHalves = typename VViews<sizeof(V)>::Halves;
        const VHalves halves = reinterpret_cast<VHalves>(v);
        VHalves swapped;
        Shuffle<VSwapHalves>(halves, halves, swapped);
        v = reinterpret_cast<V>(swapped);
    }
    else
    {
        v = (v << N) | (v >> (32 - N));
    }
}

// V is a vector type, or a plain word for one block at a time.
template <typename V> [[gnu::always_inline]] inline void QuarterRound(V* x, int a, int b, int c, int d)
{
    x[a] += x[b];
    x[d] ^= x[a];
    RotateLeft<V, 16>(x[d]);
    x[c] += x[d];
    x[b] ^= x[c];
    RotateLeft<V, 12>(x[b]);
    x[a] += x[b];
    x[d] ^= x[a];
    RotateLeft<V, 8>(x[d]);
    x[c] += x[d];
    x[b] ^= x[c];
    RotateLeft<V, 7>(x[b]);
}

// The 20 rounds (10 column and diagonal double rounds) on the 16 words of the state.
template <typename V> [[gnu::always_inline]] inline void TwentyRounds(V* x)
{
    for (int round = 0; round < 10; ++round)
    {
        QuarterRound(x, 0, 4, 8, 12);
        QuarterRound(x, 1, 5, 9, 13);
        QuarterRound(x, 2, 6, 10, 14);
        QuarterRound(x, 3, 7, 11, 15);
        QuarterRound(x, 0, 5, 10, 15);
        QuarterRound(x, 1, 6, 11, 12);
        QuarterRound(x, 2, 7, 8, 13);
        QuarterRound(x, 3, 4, 9, 14);
    }
}

// One block at a time.
void BlockFunction(const std::uint32_t* state, std::uint8_t* out)
{
    std::uint32_t x[16];
    std::memcpy(x, state, sizeof x);
    TwentyRounds(x);
    for (int i = 0; i < 16; ++i)
        Store32(out + 4 * i, x[i] + state[i]);
}

// The lanes that the x86 unpack instructions take, within every group of four lanes: lane j of a
// group comes from lane Mj of the same group of a (0 to 3) or of b (4 to 7).
template <int M0, int M1, int M2, int M3> struct VUnpack
{
    static constexpr int From(int i, int n)
    {
        constexpr int mask[4] = {M0, M1, M2, M3};
        const int m = mask[i & 3];
        return (i & ~3) + (m < 4 ? m : n + m - 4);
    }
};
using VUnpackLow32 = VUnpack<0, 4, 1, 5>;
using VUnpackHigh32 = VUnpack<2, 6, 3, 7>;
using VUnpackLow64 = VUnpack<0, 1, 4, 5>;
using VUnpackHigh64 = VUnpack<2, 3, 6, 7>;

// Turns four vectors that hold words i .. i + 3 (one block per lane) into vectors that hold words
// i .. i + 3 of one block each, within every group of four lanes: a then holds blocks 0, 4, ..., b
// blocks 1, 5, ..., c blocks 2, 6, ... and d blocks 3, 7, ... (unpack instructions on x86).
template <typename V> [[gnu::always_inline]] inline void Transpose(V& a, V& b, V& c, V& d)
{
    V ab01, ab23, cd01, cd23;
    Shuffle<VUnpackLow32>(a, b, ab01);
    Shuffle<VUnpackHigh32>(a, b, ab23);
    Shuffle<VUnpackLow32>(c, d, cd01);
    Shuffle<VUnpackHigh32>(c, d, cd23);
    Shuffle<VUnpackLow64>(ab01, cd01, a);
    Shuffle<VUnpackHigh64>(ab01, cd01, b);
    Shuffle<VUnpackLow64>(ab23, cd23, c);
    Shuffle<VUnpackHigh64>(ab23, cd23, d);
}

// The keystream of the blocks for counters state[12], state[12] + 1, ... (modulo 2^32), one block
// per lane, written as bytes to stream (64 bytes a lane).
template <typename V>
[[gnu::always_inline]] inline void WideBlocks(const std::uint32_t* state, std::uint8_t* stream)
{
    constexpr int Lanes = LaneCount<V>;
    V start[16]{};
    for (int i = 0; i < 16; ++i)
        start[i] = V{} + state[i]; // the word in every lane
    V laneIndex{};
    for (int l = 0; l < Lanes; ++l)
        laneIndex[l] = std::uint32_t(l);
    start[12] += laneIndex;
    V x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = start[i];
    TwentyRounds(x);
    for (int i = 0; i < 16; ++i)
    {
        x[i] += start[i];
        if constexpr (std::endian::native == std::endian::big)
            for (int l = 0; l < Lanes; ++l)
                x[i][l] = __builtin_bswap32(x[i][l]); // the words are stored little-endian
    }
    for (int k = 0; k < 4; ++k)
    {
        Transpose(x[4 * k], x[4 * k + 1], x[4 * k + 2], x[4 * k + 3]);
        // Lane group g of x[4k + b] is bytes 16k .. 16k + 15 of block 4g + b.
        for (int b = 0; b < 4; ++b)
            for (int g = 0; g < Lanes / 4; ++g)
                std::memcpy(stream + 64 * (4 * g + b) + 16 * k,
                            reinterpret_cast<const char*>(&x[4 * k + b]) + 16 * g, 16);
    }
}

// output = input ^ stream for length bytes: a vector at a time (loaded and stored unaligned through
// memcpy, so that input and output may be the same buffer), then the bytes left over.
template <typename V>
[[gnu::always_inline]] inline void XorStream(const std::uint8_t* input, std::uint8_t* output,
                                             const std::uint8_t* stream, std::size_t length)
{
    std::size_t at = 0;
    for (; at + sizeof(V) <= length; at += sizeof(V))
    {
        V data, key;
        std::memcpy(&data, input + at, sizeof data);
        std::memcpy(&key, stream + at, sizeof key);
        data ^= key;
        std::memcpy(output + at, &data, sizeof data);
    }
    for (; at < length; ++at)
        output[at] = input[at] ^ stream[at];
}

// XORs the whole runs of Lanes blocks at the front of the data with the keystream, moving the
// counter, data and length on past them.
template <typename V>
[[gnu::always_inline]] inline void XorWholeRuns(std::uint32_t* state, const std::uint8_t*& input,
                                                std::uint8_t*& output, std::size_t& length)
{
    constexpr std::size_t RunSize = LaneCount<V> * ChaCha20BlockSize;
    while (length >= RunSize)
    {
        std::uint8_t stream[RunSize];
        WideBlocks<V>(state, stream);
        state[12] += LaneCount<V>; // wraps modulo 2^32
        XorStream<V>(input, output, stream, RunSize);
        input += RunSize;
        output += RunSize;
        length -= RunSize;
    }
}

// Per width: whole runs, and the keystream of one run.
void XorWholeRuns4(std::uint32_t* state, const std::uint8_t*& input, std::uint8_t*& output,
                   std::size_t& length)
{
    XorWholeRuns<VLanes4>(state, input, output, length);
}

void Blocks4(const std::uint32_t* state, std::uint8_t* stream)
{
    WideBlocks<VLanes4>(state, stream);
}

#ifdef OSTROLUX_CHACHA_WIDE
[[gnu::target("avx2")]] void XorWholeRuns8(std::uint32_t* state, const std::uint8_t*& input,
                                           std::uint8_t*& output, std::size_t& length)
{
    XorWholeRuns<VLanes8>(state, input, output, length);
}

[[gnu::target("avx2")]] void Blocks8(const std::uint32_t* state, std::uint8_t* stream)
{
    WideBlocks<VLanes8>(state, stream);
}

[[gnu::target("avx512f")]] void XorWholeRuns16(std::uint32_t* state, const std::uint8_t*& input,
                                               std::uint8_t*& output, std::size_t& length)
{
    XorWholeRuns<VLanes16>(state, input, output, length);
}

[[gnu::target("avx512f")]] void Blocks16(const std::uint32_t* state, std::uint8_t* stream)
{
    WideBlocks<VLanes16>(state, stream);
}
#endif

int WidestLanes()
{
#ifdef OSTROLUX_CHACHA_WIDE
    static const int widest = []
    {
        __builtin_cpu_init(); // in case this runs before the constructors that do it
        return __builtin_cpu_supports("avx512f") ? 16 : __builtin_cpu_supports("avx2") ? 8 : 4;
    }();
    return widest;
#else
    return 4;
#endif
}

void XorWithLanes(int lanes, std::span<const std::uint8_t, ChaCha20KeySize> key,
                  std::span<const std::uint8_t, ChaCha20NonceSize> nonce, std::uint32_t counter,
                  const std::uint8_t* input, std::uint8_t* output, std::size_t length)
{
    std::uint32_t state[16];
    InitState(state, key.data(), nonce.data());
    state[12] = counter;
    [[maybe_unused]] const int widest = std::min(lanes, WidestLanes());
    // Whole runs of the widest width, then one run of the narrowest width that covers the rest, of
    // which the rest uses a part: a run costs about the same number of instructions at every width,
    // so a 4064-byte page content takes four runs of sixteen blocks (AVX-512).
#ifdef OSTROLUX_CHACHA_WIDE
    if (widest >= 16)
        XorWholeRuns16(state, input, output, length);
    else if (widest >= 8)
        XorWholeRuns8(state, input, output, length);
    else
#endif
        XorWholeRuns4(state, input, output, length);
    if (length == 0)
        return;
    std::uint8_t stream[16 * ChaCha20BlockSize];
    if (length <= ChaCha20BlockSize)
        BlockFunction(state, stream);
    else if (length <= 4 * ChaCha20BlockSize)
        Blocks4(state, stream);
#ifdef OSTROLUX_CHACHA_WIDE
    else if (length <= 8 * ChaCha20BlockSize)
        Blocks8(state, stream);
    else
        Blocks16(state, stream);
#endif
    XorStream<VLanes4>(input, output, stream, length);
}

} // namespace

void ChaCha20Block(std::span<const std::uint8_t, ChaCha20KeySize> key,
                   std::span<const std::uint8_t, ChaCha20NonceSize> nonce, std::uint32_t counter,
                   std::span<std::uint8_t, ChaCha20BlockSize> block)
{
    std::uint32_t state[16];
    InitState(state, key.data(), nonce.data());
    state[12] = counter;
    BlockFunction(state, block.data());
}

void ChaCha20Xor(std::span<const std::uint8_t, ChaCha20KeySize> key,
                 std::span<const std::uint8_t, ChaCha20NonceSize> nonce, std::uint32_t counter,
                 const std::uint8_t* input, std::uint8_t* output, std::size_t length)
{
    XorWithLanes(WidestLanes(), key, nonce, counter, input, output, length);
}

namespace Detail
{

int ChaCha20WidestLanes()
{
    return WidestLanes();
}

void ChaCha20XorLanes(int lanes, std::span<const std::uint8_t, ChaCha20KeySize> key,
                      std::span<const std::uint8_t, ChaCha20NonceSize> nonce, std::uint32_t counter,
                      const std::uint8_t* input, std::uint8_t* output, std::size_t length)
{
    XorWithLanes(lanes, key, nonce, counter, input, output, length);
}

} // namespace Detail

} // namespace Ostrolux

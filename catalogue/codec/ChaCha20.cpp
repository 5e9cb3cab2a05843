#include "catalogue/codec/ChaCha20.h"

#include <cstring>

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

std::uint32_t Rotl(std::uint32_t v, int n)
{
    return (v << n) | (v >> (32 - n));
}

void QuarterRound(std::uint32_t* x, int a, int b, int c, int d)
{
    x[a] += x[b];
    x[d] = Rotl(x[d] ^ x[a], 16);
    x[c] += x[d];
    x[b] = Rotl(x[b] ^ x[c], 12);
    x[a] += x[b];
    x[d] = Rotl(x[d] ^ x[a], 8);
    x[c] += x[d];
    x[b] = Rotl(x[b] ^ x[c], 7);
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

void BlockFunction(const std::uint32_t* state, std::uint8_t* out)
{
    std::uint32_t x[16];
    std::memcpy(x, state, sizeof x);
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
    for (int i = 0; i < 16; ++i)
        Store32(out + 4 * i, x[i] + state[i]);
}

// Four consecutive blocks at once, one per lane of 4-word vectors (SSE2 or NEON where present,
// plain code otherwise): the page transform spends most of its time here.
using VLanes = std::uint32_t __attribute__((vector_size(16)));

VLanes RotlLanes(VLanes v, int n)
{
    return (v << n) | (v >> (32 - n));
}

void QuarterRoundLanes(VLanes* x, int a, int b, int c, int d)
{
    x[a] += x[b];
    x[d] = RotlLanes(x[d] ^ x[a], 16);
    x[c] += x[d];
    x[b] = RotlLanes(x[b] ^ x[c], 12);
    x[a] += x[b];
    x[d] = RotlLanes(x[d] ^ x[a], 8);
    x[c] += x[d];
    x[b] = RotlLanes(x[b] ^ x[c], 7);
}

// The keystream blocks for counters state[12] .. state[12] + 3 (modulo 2^32), 256 bytes.
void FourBlocks(const std::uint32_t* state, std::uint8_t* out)
{
    VLanes start[16];
    for (int i = 0; i < 16; ++i)
        start[i] = VLanes{state[i], state[i], state[i], state[i]};
    start[12] += VLanes{0, 1, 2, 3};
    VLanes x[16];
    std::memcpy(x, start, sizeof x);
    for (int round = 0; round < 10; ++round)
    {
        QuarterRoundLanes(x, 0, 4, 8, 12);
        QuarterRoundLanes(x, 1, 5, 9, 13);
        QuarterRoundLanes(x, 2, 6, 10, 14);
        QuarterRoundLanes(x, 3, 7, 11, 15);
        QuarterRoundLanes(x, 0, 5, 10, 15);
        QuarterRoundLanes(x, 1, 6, 11, 12);
        QuarterRoundLanes(x, 2, 7, 8, 13);
        QuarterRoundLanes(x, 3, 4, 9, 14);
    }
    for (int i = 0; i < 16; ++i)
    {
        const VLanes word = x[i] + start[i];
        for (int lane = 0; lane < 4; ++lane)
            Store32(out + 64 * lane + 4 * i, word[lane]);
    }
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
    std::uint32_t state[16];
    InitState(state, key.data(), nonce.data());
    state[12] = counter;
    std::uint8_t stream[4 * ChaCha20BlockSize];
    while (length >= sizeof stream)
    {
        FourBlocks(state, stream);
        state[12] += 4;
        for (std::size_t i = 0; i < sizeof stream; ++i)
            output[i] = input[i] ^ stream[i];
        input += sizeof stream;
        output += sizeof stream;
        length -= sizeof stream;
    }
    while (length > 0)
    {
        BlockFunction(state, stream);
        ++state[12]; // wraps modulo 2^32
        const std::size_t n = length < ChaCha20BlockSize ? length : ChaCha20BlockSize;
        for (std::size_t i = 0; i < n; ++i)
            output[i] = input[i] ^ stream[i];
        input += n;
        output += n;
        length -= n;
    }
}

} // namespace Ostrolux

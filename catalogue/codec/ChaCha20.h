#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace Ostrolux
{

// ChaCha20 as defined in RFC 8439: 256-bit key, 96-bit nonce, 32-bit block counter.
constexpr std::size_t ChaCha20KeySize = 32;
constexpr std::size_t ChaCha20NonceSize = 12;
constexpr std::size_t ChaCha20BlockSize = 64;

// The 64-byte keystream block for (key, nonce, counter).
void ChaCha20Block(std::span<const std::uint8_t, ChaCha20KeySize> key,
                   std::span<const std::uint8_t, ChaCha20NonceSize> nonce, std::uint32_t counter,
                   std::span<std::uint8_t, ChaCha20BlockSize> block);

// XORs length bytes of input with the keystream that starts at block `counter` (counting up by one
// per 64-byte block, modulo 2^32) and writes them to output; input and output may be the same.
void ChaCha20Xor(std::span<const std::uint8_t, ChaCha20KeySize> key,
                 std::span<const std::uint8_t, ChaCha20NonceSize> nonce, std::uint32_t counter,
                 const std::uint8_t* input, std::uint8_t* output, std::size_t length);

namespace Detail
{

// ChaCha20Xor makes consecutive blocks four at a time (SSE2 on x86-64), eight at a time where the
// processor has AVX2 and sixteen where it has AVX-512. The widest run this processor takes (4, 8 or
// 16), and ChaCha20Xor with runs of at most `lanes` blocks, so that tests check every width the
// processor can run.
int ChaCha20WidestLanes();
void ChaCha20XorLanes(int lanes, std::span<const std::uint8_t, ChaCha20KeySize> key,
                      std::span<const std::uint8_t, ChaCha20NonceSize> nonce, std::uint32_t counter,
                      const std::uint8_t* input, std::uint8_t* output, std::size_t length);

} // namespace Detail

} // namespace Ostrolux

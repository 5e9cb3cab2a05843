#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace Ostrolux
{

// The pooled ChaCha20 generator of the page codec: a 32-byte key and 12-byte nonce taken from a
// seed, a block counter, and a 64-byte pool into which each new keystream block is XORed once
// the previous bytes are handed out. Not thread-safe; PageCodecRandom guards the process's one.
class VChaCha20Pool
{
public:
    VChaCha20Pool() = default;
    ~VChaCha20Pool();
    VChaCha20Pool(const VChaCha20Pool&) = delete;
    VChaCha20Pool& operator=(const VChaCha20Pool&) = delete;

    // Sets key and nonce from 44 seed bytes and the counter to 0.
    void Seed(std::span<const std::uint8_t, 44> seed);
    bool IsSeeded() const { return Seeded; }
    // Back to the unseeded state: the next Fill needs a new seed.
    void Forget();

    // Hands out count bytes; the generator must be seeded, and is reseeded by the caller when
    // IsSeeded() turns false (after 2^32 - 1 blocks the counter would repeat).
    void Fill(std::uint8_t* buffer, std::size_t count);

private:
    std::uint8_t Key[32] = {};
    std::uint8_t Nonce[12] = {};
    std::uint32_t Counter = 0;
    bool Seeded = false;
    std::uint8_t Pool[64] = {};
    std::size_t Available = 0;
};

// Fills the buffer with count random bytes from the process's generator, seeded from getrandom(2)
// at first use and again in a child after fork(). Thread-safe. Aborts the process when the
// operating system's random source fails.
void PageCodecRandom(void* buffer, std::size_t count);

} // namespace Ostrolux

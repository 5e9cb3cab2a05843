#include "catalogue/codec/CodecRandom.h"

#include "catalogue/codec/ChaCha20.h"
#include "foundation/hash/SecureZero.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sys/random.h>

namespace Ostrolux
{

VChaCha20Pool::~VChaCha20Pool()
{
    Forget();
}

void VChaCha20Pool::Seed(std::span<const std::uint8_t, 44> seed)
{
    std::memcpy(Key, seed.data(), sizeof Key);
    std::memcpy(Nonce, seed.data() + sizeof Key, sizeof Nonce);
    Counter = 0;
    Seeded = true;
}

void VChaCha20Pool::Forget()
{
    SecureZero(Key, sizeof Key);
    SecureZero(Nonce, sizeof Nonce);
    SecureZero(Pool, sizeof Pool);
    Counter = 0;
    Available = 0;
    Seeded = false;
}

void VChaCha20Pool::Fill(std::uint8_t* buffer, std::size_t count)
{
    while (count > 0)
    {
        if (Available == 0)
        {
            if (!Seeded)
                std::abort();
            ++Counter;
            std::uint8_t block[ChaCha20BlockSize];
            ChaCha20Block(Key, Nonce, Counter, block);
            for (std::size_t i = 0; i < sizeof Pool; ++i)
                Pool[i] ^= block[i];
            SecureZero(block, sizeof block);
            Available = sizeof Pool;
            if (Counter == UINT32_MAX)
                Seeded = false; // the next block would repeat the keystream
        }
        const std::size_t n = std::min(count, Available);
        std::memcpy(buffer, Pool + (sizeof Pool - Available), n);
        Available -= n;
        buffer += n;
        count -= n;
    }
}

namespace
{

std::mutex RandomMutex;
VChaCha20Pool RandomPool;

// A child process must not hand out the same bytes as its parent (the same page nonces under the
// same key would reveal the XOR of two plaintexts), so fork() drops the generator's state.
// The mutex is held across fork() so that the child gets the generator in a consistent state.
void LockBeforeFork()
{
    RandomMutex.lock();
}

void UnlockInParent()
{
    RandomMutex.unlock();
}

void ForgetInChild()
{
    RandomPool.Forget();
    RandomMutex.unlock();
}

void SeedFromSystem()
{
    std::uint8_t seed[44];
    std::size_t got = 0;
    while (got < sizeof seed)
    {
        const ssize_t n = getrandom(seed + got, sizeof seed - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            std::fputs("Fatal: the system's random source failed\n", stderr);
            std::abort();
        }
        got += static_cast<std::size_t>(n);
    }
    RandomPool.Seed(seed);
    SecureZero(seed, sizeof seed);
}

} // namespace

void PageCodecRandom(void* buffer, std::size_t count)
{
    static const int registered = pthread_atfork(LockBeforeFork, UnlockInParent, ForgetInChild);
    (void)registered;
    std::lock_guard<std::mutex> lock(RandomMutex);
    std::uint8_t* out = static_cast<std::uint8_t*>(buffer);
    while (count > 0)
    {
        if (!RandomPool.IsSeeded())
            SeedFromSystem();
        // Fill stops being seeded only at a block boundary, so handing out one pool at a time
        // lets the loop reseed before the next block.
        const std::size_t n = std::min<std::size_t>(count, 64);
        RandomPool.Fill(out, n);
        out += n;
        count -= n;
    }
}

} // namespace Ostrolux

/*
 * Checks two random sources. A seeded ChaCha20 pool must give a known byte stream however the
 * requests are cut, with the expected bytes built separately from ChaCha20Block. The codec's
 * random source must not repeat a 16-byte value over 200 draws, and must not repeat its output in
 * a child after fork.
 */
#include "catalogue/codec/CodecRandom.h"

#include "catalogue/codec/ChaCha20.h"

#include <cstring>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

// Fixed seed: bytes 0-31 are the key and 32-43 the nonce, each 3*i+1, so the expected stream is
// repeatable.
struct VSeed
{
    std::uint8_t Bytes[44];
    VSeed()
    {
        for (int i = 0; i < 44; ++i)
            Bytes[i] = static_cast<std::uint8_t>(3 * i + 1);
    }
    std::span<const std::uint8_t, 32> Key() const { return std::span<const std::uint8_t, 32>(Bytes, 32); }
    std::span<const std::uint8_t, 12> Nonce() const
    {
        return std::span<const std::uint8_t, 12>(Bytes + 32, 12);
    }
};

} // namespace

// Each refill XORs the next keystream block (counters 1, 2, ...) into the pool, and bytes are handed
// out in pool order however the requests are cut.
TEST(ChaCha20Pool, HandsOutPoolBytesInOrderAcrossRefills)
{
    const VSeed seed;
    std::uint8_t b1[64], b2[64], b3[64];
    ChaCha20Block(seed.Key(), seed.Nonce(), 1, b1);
    ChaCha20Block(seed.Key(), seed.Nonce(), 2, b2);
    ChaCha20Block(seed.Key(), seed.Nonce(), 3, b3);
    std::uint8_t expected[192];
    // The pool starts at zero, so block k of output is blocks 1 to k XORed together.
    for (int i = 0; i < 64; ++i)
    {
        expected[i] = b1[i];
        expected[64 + i] = b1[i] ^ b2[i];
        expected[128 + i] = b1[i] ^ b2[i] ^ b3[i];
    }

    // Each size meets the 64-byte refill boundary at another point; with 100, the first call spans
    // blocks 1 and 2 and the second takes the remaining 92.
    for (std::size_t piece : {1u, 7u, 16u, 64u, 100u, 192u})
    {
        VChaCha20Pool pool;
        pool.Seed(seed.Bytes);
        std::uint8_t out[192];
        for (std::size_t at = 0; at < sizeof out; at += piece)
            pool.Fill(out + at, std::min(piece, sizeof out - at));
        EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0) << "pieces of " << piece;
    }
}

TEST(PageCodecRandom, NoRepeatsAndAChildAfterForkDoesNotRepeatItsParent)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i)
    {
        char nonce[16];
        PageCodecRandom(nonce, sizeof nonce);
        // A failed insert into the set means a repeated nonce.
        EXPECT_TRUE(seen.emplace(nonce, sizeof nonce).second);
    }

    // The parent has seeded its generator; a child must not hand out what the parent hands out next.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // In the child, _exit skips the gtest teardown and atexit handlers inherited from the parent;
    // status 1 reports a short write.
    if (child == 0)
    {
        char bytes[32];
        PageCodecRandom(bytes, sizeof bytes);
        const bool ok = write(pipeFds[1], bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes);
        _exit(ok ? 0 : 1);
    }
    close(pipeFds[1]);
    char parentBytes[32], childBytes[32];
    PageCodecRandom(parentBytes, sizeof parentBytes);
    ASSERT_EQ(read(pipeFds[0], childBytes, sizeof childBytes), static_cast<ssize_t>(sizeof childBytes));
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Equal bytes would mean the child went on from the parent's generator state.
    EXPECT_NE(std::memcmp(parentBytes, childBytes, sizeof childBytes), 0);
}

} // namespace Ostrolux

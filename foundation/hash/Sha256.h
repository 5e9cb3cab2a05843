#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Ostrolux
{

constexpr std::size_t Sha256DigestSize = 32;
constexpr std::size_t Sha256BlockSize = 64;

using VSha256Digest = std::array<std::uint8_t, Sha256DigestSize>;

// SHA-256 (FIPS 180-4), fed in pieces of any size.
class VSha256
{
public:
    VSha256();
    ~VSha256();

    void Update(const void* data, std::size_t length);
    // Pads, and returns the digest; the object is reset afterwards.
    VSha256Digest Final();

private:
    friend class VHmacSha256;
    void Reset();
    void Compress(const std::uint8_t* block);

    std::uint32_t State[8];
    std::uint64_t ByteCount;
    std::uint8_t Buffer[Sha256BlockSize];
};

// The SHA-256 digest of one message.
VSha256Digest Sha256(const void* data, std::size_t length);

// HMAC-SHA-256 (RFC 2104) with the key processed once, so that many messages under one key cost
// only their own blocks (PBKDF2 runs it thousands of times).
class VHmacSha256
{
public:
    VHmacSha256(const void* key, std::size_t keyLength);
    ~VHmacSha256();
    VHmacSha256(const VHmacSha256&) = delete;
    VHmacSha256& operator=(const VHmacSha256&) = delete;

    // The HMAC of the concatenation of the given pieces.
    VSha256Digest Mac(const void* data, std::size_t length) const;
    VSha256Digest Mac(const void* data1, std::size_t length1, const void* data2, std::size_t length2) const;

private:
    VSha256 Inner;
    VSha256 Outer;
};

VSha256Digest HmacSha256(const void* key, std::size_t keyLength, const void* data, std::size_t length);

// PBKDF2 (RFC 8018) with HMAC-SHA-256 as its pseudo-random function; fills output with
// outputLength derived bytes.
void Pbkdf2HmacSha256(const void* password, std::size_t passwordLength, const void* salt,
                      std::size_t saltLength, std::uint32_t iterations, std::uint8_t* output,
                      std::size_t outputLength);

} // namespace Ostrolux

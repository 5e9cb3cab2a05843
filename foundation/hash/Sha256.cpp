/*
 * Implements SHA-256, HMAC-SHA-256 and PBKDF2 on top of them. VSha256 keeps a partial block in
 * Buffer and a running ByteCount, compressing each full block into State. Final pads the message,
 * extracts the digest and resets, so one object can hash message after message. VHmacSha256
 * precomputes inner and outer states from the padded key, and each Mac works on copies of them, so
 * one const object serves many messages. Key-derived temporaries are wiped with SecureZero.
 */
#include "foundation/hash/Sha256.h"

#include "foundation/hash/SecureZero.h"

#include <algorithm>
#include <cstring>

namespace Ostrolux
{

namespace
{

constexpr std::uint32_t RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::uint32_t InitialHash[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

std::uint32_t Rotr(std::uint32_t v, int n)
{
    return (v >> n) | (v << (32 - n));
}

} // namespace

VSha256::VSha256()
{
    Reset();
}

VSha256::~VSha256()
{
    // Wipes the object's own bytes, including State and any message bytes still held in Buffer,
    // when it is destroyed.
    SecureZero(this, sizeof *this);
}

void VSha256::Reset()
{
    std::memcpy(State, InitialHash, sizeof State);
    ByteCount = 0;
}

void VSha256::Compress(const std::uint8_t* block)
{
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t(block[4 * i]) << 24 | std::uint32_t(block[4 * i + 1]) << 16 |
               std::uint32_t(block[4 * i + 2]) << 8 | std::uint32_t(block[4 * i + 3]);
    // Expands the 16 input words to the 64-word schedule; each new word mixes words i-16, i-15,
    // i-7 and i-2.
    for (int i = 16; i < 64; ++i)
    {
        const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = State[0], b = State[1], c = State[2], d = State[3];
    std::uint32_t e = State[4], f = State[5], g = State[6], h = State[7];
    for (int i = 0; i < 64; ++i)
    {
        const std::uint32_t t1 =
            h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + RoundConstants[i] + w[i];
        const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    State[0] += a;
    State[1] += b;
    State[2] += c;
    State[3] += d;
    State[4] += e;
    State[5] += f;
    State[6] += g;
    State[7] += h;
}

void VSha256::Update(const void* data, std::size_t length)
{
    if (length == 0)
        return;
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t used = ByteCount % Sha256BlockSize;
    ByteCount += length;
    // A partial block left by an earlier call is filled first. With 50 bytes waiting and 20
    // arriving, 14 complete the block and the other 6 start the next buffer.
    if (used > 0)
    {
        const std::size_t take = std::min(length, Sha256BlockSize - used);
        std::memcpy(Buffer + used, bytes, take);
        bytes += take;
        length -= take;
        used += take;
        if (used < Sha256BlockSize)
            return;
        Compress(Buffer);
    }
    for (; length >= Sha256BlockSize; bytes += Sha256BlockSize, length -= Sha256BlockSize)
        Compress(bytes);
    if (length > 0)
        std::memcpy(Buffer, bytes, length);
}

VSha256Digest VSha256::Final()
{
    const std::uint64_t bitCount = ByteCount * 8;
    std::uint8_t padding[Sha256BlockSize + 8] = {0x80};
    const std::size_t used = ByteCount % Sha256BlockSize;
    // With used below 56, the 8 length bytes still fit in this block; otherwise the padding runs
    // into the next block. Empty input gets 56 padding bytes plus 8, which make one block; with
    // used 60, the 60 padding bytes plus 8 end the second block.
    const std::size_t padLength = (used < 56 ? 56 : 120) - used;
    for (int i = 0; i < 8; ++i)
        padding[padLength + i] = std::uint8_t(bitCount >> (56 - 8 * i));
    // The padding ends exactly on a block boundary, so Update compresses everything and State
    // holds the final value.
    Update(padding, padLength + 8);

    VSha256Digest digest;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = std::uint8_t(State[i] >> (24 - 8 * j));
    Reset();
    return digest;
}

VSha256Digest Sha256(const void* data, std::size_t length)
{
    VSha256 sha;
    sha.Update(data, length);
    return sha.Final();
}

VHmacSha256::VHmacSha256(const void* key, std::size_t keyLength)
{
    // The block is zero-initialised, so a short key is padded with zeros. A zero-length key leaves
    // the block all zero and the key pointer is never read, while a key longer than a block is
    // replaced by its 32-byte digest.
    std::uint8_t block[Sha256BlockSize] = {};
    if (keyLength > Sha256BlockSize)
    {
        const VSha256Digest hashed = Sha256(key, keyLength);
        std::memcpy(block, hashed.data(), hashed.size());
    }
    else if (keyLength > 0)
    {
        std::memcpy(block, key, keyLength);
    }
    std::uint8_t pad[Sha256BlockSize];
    for (std::size_t i = 0; i < Sha256BlockSize; ++i)
        pad[i] = block[i] ^ 0x36;
    // Only the keyed first block is hashed now; Mac starts from copies of these states, so the key
    // is not processed again for each message.
    Inner.Update(pad, sizeof pad);
    for (std::size_t i = 0; i < Sha256BlockSize; ++i)
        pad[i] = block[i] ^ 0x5c;
    Outer.Update(pad, sizeof pad);
    SecureZero(block, sizeof block);
    SecureZero(pad, sizeof pad);
}

VHmacSha256::~VHmacSha256() = default;

VSha256Digest VHmacSha256::Mac(const void* data, std::size_t length) const
{
    return Mac(data, length, nullptr, 0);
}

VSha256Digest VHmacSha256::Mac(const void* data1, std::size_t length1, const void* data2,
                               std::size_t length2) const
{
    // data1 and data2 are hashed as one message, so Pbkdf2HmacSha256 can MAC the salt followed by
    // the block index without joining them. An empty second part adds nothing.
    VSha256 inner = Inner;
    inner.Update(data1, length1);
    inner.Update(data2, length2);
    VSha256Digest digest = inner.Final();
    VSha256 outer = Outer;
    outer.Update(digest.data(), digest.size());
    digest = outer.Final();
    return digest;
}

VSha256Digest HmacSha256(const void* key, std::size_t keyLength, const void* data, std::size_t length)
{
    return VHmacSha256(key, keyLength).Mac(data, length);
}

void Pbkdf2HmacSha256(const void* password, std::size_t passwordLength, const void* salt,
                      std::size_t saltLength, std::uint32_t iterations, std::uint8_t* output,
                      std::size_t outputLength)
{
    const VHmacSha256 prf(password, passwordLength);
    // Blocks are numbered from 1, and each number is written big-endian as four bytes after the
    // salt.
    for (std::uint32_t blockIndex = 1; outputLength > 0; ++blockIndex)
    {
        const std::uint8_t index[4] = {std::uint8_t(blockIndex >> 24), std::uint8_t(blockIndex >> 16),
                                       std::uint8_t(blockIndex >> 8), std::uint8_t(blockIndex)};
        VSha256Digest u = prf.Mac(salt, saltLength, index, sizeof index);
        VSha256Digest t = u;
        // Each further iteration MACs the previous U and XORs it into T; an iterations value of 0
        // behaves like 1.
        for (std::uint32_t i = 1; i < iterations; ++i)
        {
            u = prf.Mac(u.data(), u.size());
            for (std::size_t j = 0; j < t.size(); ++j)
                t[j] ^= u[j];
        }
        // The last block is cut to the bytes still needed: 40 output bytes take 32 from block 1
        // and 8 from block 2.
        const std::size_t n = std::min(outputLength, t.size());
        std::memcpy(output, t.data(), n);
        output += n;
        outputLength -= n;
        SecureZero(u.data(), u.size());
        SecureZero(t.data(), t.size());
    }
}

} // namespace Ostrolux

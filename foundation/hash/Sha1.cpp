/*
 * Computes SHA-1 digests incrementally. Update stores input in the 64-byte Buffer and runs
 * Transform on each full block, folding it into the five State words, while Count tracks the total
 * length in bits. Final feeds the padding and length back through Update, so the last block takes
 * the same path, and then copies State into Digest. GetHash and ReportHash read only Digest, so
 * they show the result of the last Final.
 */
#include "foundation/hash/Sha1.h"

#include "foundation/files/File.h"
#include "foundation/text/Encoding.h"
#include "foundation/threads/CancellationToken.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace Ostrolux
{

namespace
{

uint32_t Rotl(uint32_t v, int n)
{
    return (v << n) | (v >> (32 - n));
}

constexpr int32_t HashFileBlockSize = 32000;

} // namespace

VSha1::VSha1() : Buffer{}, Digest{}
{
    Reset();
}

VSha1::~VSha1()
{
    Reset();
}

void VSha1::Reset()
{
    State[0] = 0x67452301;
    State[1] = 0xEFCDAB89;
    State[2] = 0x98BADCFE;
    State[3] = 0x10325476;
    State[4] = 0xC3D2E1F0;
    Count[0] = Count[1] = 0;
}

void VSha1::Transform(const unsigned char* block)
{
    // The 80-word message schedule, kept as a rolling window of its last 16 words.
    uint32_t w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 |
               uint32_t(block[4 * i + 2]) << 8 | uint32_t(block[4 * i + 3]);
    uint32_t a = State[0], b = State[1], c = State[2], d = State[3], e = State[4];
    for (int t = 0; t < 80; ++t)
    {
        if (t >= 16)
            w[t & 15] = Rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
        uint32_t f, k;
        if (t < 20)
        {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        }
        else if (t < 40)
        {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        }
        else if (t < 60)
        {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        }
        else
        {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t temp = Rotl(a, 5) + f + e + k + w[t & 15];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    }
    State[0] += a;
    State[1] += b;
    State[2] += c;
    State[3] += d;
    State[4] += e;
}

void VSha1::Update(const void* data, uint32_t length)
{
    if (length == 0)
        return;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // Counts the bytes already waiting in Buffer: the bit count divided by 8, modulo 64.
    uint32_t used = (Count[0] >> 3) & 63;
    const uint32_t low = Count[0] + (length << 3);
    if (low < Count[0])
        ++Count[1];
    Count[0] = low;
    // Together with the carry above, this keeps the 64-bit count exact. Length 0x20000000 makes
    // length << 3 wrap to 0, and length >> 29 adds 1 to the high word.
    Count[1] += length >> 29;

    uint32_t i = 0;
    if (used + length >= 64)
    {
        // With used 10 and length 100, 54 bytes complete the buffer and no whole block follows, so
        // the last 46 bytes go to the start of Buffer.
        i = 64 - used;
        std::memcpy(Buffer + used, bytes, i);
        Transform(Buffer);
        for (; i + 63 < length; i += 64)
            Transform(bytes + i);
        used = 0;
    }
    std::memcpy(Buffer + used, bytes + i, length - i);
}

void VSha1::Final()
{
    // The length is captured before padding, because the Updates below change Count.
    unsigned char count[8];
    for (int i = 0; i < 4; ++i)
    {
        count[i] = static_cast<unsigned char>(Count[1] >> (24 - 8 * i));
        count[4 + i] = static_cast<unsigned char>(Count[0] >> (24 - 8 * i));
    }
    const unsigned char one = 0x80, zero = 0;
    Update(&one, 1);
    // Zeros are added until the length is 56 mod 64 bytes, which leaves room for the 8 length
    // bytes; an empty message gets 0x80 and 55 zeros.
    while ((Count[0] & 511) != 448)
        Update(&zero, 1);
    Update(count, 8);
    for (int i = 0; i < 20; ++i)
        Digest[i] = static_cast<unsigned char>(State[i >> 2] >> (24 - 8 * (i & 3)));
}

void VSha1::GetHash(unsigned char digest[20]) const
{
    std::memcpy(digest, Digest, sizeof Digest);
}

bool VSha1::HashFile(const char* path, const VCancellationToken& token)
{
    if (path == nullptr)
        return false;
    try
    {
        VBlockFile file(Utf8ToWide(path));
        const int64_t size = file.GetSize();
        auto buffer = std::make_unique<unsigned char[]>(HashFileBlockSize);
        // Only the bytes actually read are hashed; a read that ends before the size is a failure.
        const auto hashPiece = [&](int32_t count)
        {
            const int32_t n = file.Read(buffer.get(), count);
            Update(buffer.get(), static_cast<uint32_t>(n > 0 ? n : 0));
            return n == count;
        };
        // A 70000-byte file gives two full blocks and then a 6000-byte piece; a multiple of 32000
        // ends with a request for 0 bytes.
        for (int64_t block = size / HashFileBlockSize; block > 0; --block)
        {
            if (token.IsCancellationRequested())
                break;
            if (!hashPiece(HashFileBlockSize))
                return false;
        }
        // After a cancellation break, the remaining piece is still read from the current position,
        // and the result is true whenever the token is cancelled.
        return hashPiece(static_cast<int32_t>(size % HashFileBlockSize)) || token.IsCancellationRequested();
    }
    catch (const std::exception&)
    {
        // Any std::exception thrown while opening or reading ends the hash with false.
        return false;
    }
}

void VSha1::ReportHash(std::string& text, unsigned char type) const
{
    if (type > 1)
    {
        text = "Error: Unknown report type!";
        return;
    }
    char piece[8];
    for (int i = 0; i < 20; ++i)
    {
        if (type == 0)
            std::snprintf(piece, sizeof piece, i == 0 ? "%02X" : " %02X", Digest[i]);
        else
            std::snprintf(piece, sizeof piece, i == 0 ? "%u" : " %u", static_cast<unsigned>(Digest[i]));
        text += piece;
    }
}

} // namespace Ostrolux

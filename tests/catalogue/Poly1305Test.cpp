/*
 * Checks the library's Poly1305 MAC against fixed tag vectors and against a slow reference built
 * in this file. The reference holds numbers as ten 64-bit slots, each under 2^32. It adds and
 * multiplies them schoolbook style, then folds everything above bit 130 back in, multiplied by 5,
 * until the value fits. The comparison test feeds the same keys and messages to both the public
 * entry point and the one-block variant, so both paths must produce the same expected hex.
 */
#include "catalogue/codec/Poly1305.h"

#include "tests/support/Hex.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{

using Test::FromHex;
using Test::ToHex;

// RFC 8439 section 2.5.2 and the edge vectors of its appendix A.3, which exercise the carries
// and the final reduction modulo 2^130 - 5.
TEST(Poly1305, PublishedVectors)
{
    // The 2.5.2 case MACs these ASCII bytes; they go through ToHex so that every case carries its
    // message as hex.
    const std::string forum = "Cryptographic Forum Research Group";
    // n copies of a two-digit byte
    const auto rep = [](const char* pair, int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += pair;
        return s;
    };
    // Fifteen zero bytes in hex. After a leading "02" or "01" byte, it spells a 16-byte
    // little-endian value of 2 or 1.
    const std::string z15 = rep("00", 15);
    // Key is 64 hex digits: r in the first 16 bytes, then s in the last 16.
    const struct
    {
        const char* Name;
        std::string Key;
        std::string Message;
        const char* Tag;
    } cases[] = {
        {"2.5.2", "85d6be7857556d337f4452fe42d506a80103808afb0db2fd4abff6af4149f51b",
         ToHex(std::span(reinterpret_cast<const std::uint8_t*>(forum.data()), forum.size())),
         "a8061dc1305136c6c22b8baf0c0127a9"},
        {"A.3 #1 zero key", std::string(64, '0'), std::string(128, '0'), "00000000000000000000000000000000"},
        {"A.3 #5", "02" + z15 + std::string(32, '0'), std::string(32, 'f'),
         "03000000000000000000000000000000"},
        {"A.3 #6", "02" + z15 + std::string(32, 'f'), "02" + z15, "03000000000000000000000000000000"},
        {"A.3 #7", "01" + z15 + std::string(32, '0'),
         std::string(32, 'f') + "f0" + std::string(30, 'f') + "11" + z15, "05000000000000000000000000000000"},
        {"A.3 #8", "01" + z15 + std::string(32, '0'), rep("ff", 16) + "fb" + rep("fe", 15) + rep("01", 16),
         "00000000000000000000000000000000"},
        {"A.3 #9", "02" + z15 + std::string(32, '0'), "fd" + std::string(30, 'f'),
         "faffffffffffffffffffffffffffffff"},
        {"A.3 #10", "0100000000000000040000000000000000000000000000000000000000000000",
         "e33594d7505e43b90000000000000000"
         "3394d7505e4379cd0100000000000000"
         "00000000000000000000000000000000"
         "01000000000000000000000000000000",
         "14000000000000005500000000000000"},
        {"A.3 #11", "0100000000000000040000000000000000000000000000000000000000000000",
         "e33594d7505e43b90000000000000000"
         "3394d7505e4379cd0100000000000000"
         "00000000000000000000000000000000",
         "13000000000000000000000000000000"},
    };
    for (const auto& c : cases)
    {
        const auto key = FromHex(c.Key);
        const auto message = FromHex(c.Message);
        // The fixed-extent span below needs exactly 32 bytes, so the key size is asserted before
        // the pointer is viewed that way.
        ASSERT_EQ(key.size(), 32u) << c.Name;
        std::uint8_t tag[16];
        Poly1305Mac(std::span<const std::uint8_t, 32>(key.data(), 32), message.data(), message.size(), tag);
        EXPECT_EQ(ToHex(tag), c.Tag) << c.Name;
    }
}

namespace
{

// Poly1305 done the slow way, for comparison: numbers as little-endian 32-bit digits, schoolbook
// products, and reduction modulo 2^130 - 5 by folding the bits above 2^130 back in times 5.
using VDigits = std::array<std::uint64_t, 10>; // each digit below 2^32

// Packs bytes little-endian, four per digit, so at most 40 bytes fit. A 17-byte block fills digits
// 0 to 3 and puts its 17th byte in the low byte of digit 4.
VDigits DigitsOf(const std::uint8_t* bytes, std::size_t count)
{
    VDigits x{};
    for (std::size_t i = 0; i < count; ++i)
        x[i / 4] |= std::uint64_t(bytes[i]) << (8 * (i % 4));
    return x;
}

// The carry out of digit 9 is dropped, so the true sum must stay below 2^320.
VDigits Add(const VDigits& a, const VDigits& b)
{
    VDigits sum{};
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < sum.size(); ++i)
    {
        const std::uint64_t t = a[i] + b[i] + carry;
        sum[i] = t & 0xffffffff;
        carry = t >> 32;
    }
    return sum;
}

// Only the low five digits of each operand are read, which is why inputs must be below 2^160. The
// product then fits in ten digits.
VDigits Multiply(const VDigits& a, const VDigits& b) // both below 2^160
{
    VDigits product{};
    for (std::size_t i = 0; i < 5; ++i)
    {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < 5; ++j)
        {
            // A 32x32-bit product plus a digit and a carry can exceed 2^64, so the sum is formed
            // in 128 bits.
            const unsigned __int128 t = (unsigned __int128)a[i] * b[j] + product[i + j] + carry;
            product[i + j] = std::uint64_t(t) & 0xffffffff;
            carry = std::uint64_t(t >> 32);
        }
        product[i + 5] += carry;
    }
    return product;
}

// high is x shifted right by 130 bits, and low is x mod 2^130. Because 2^130 is 5 more than p, x
// and low + 5*high are equal mod p. Example: x = 2^130 + 3 gives high 1, low 3, and x becomes 8 in
// one pass.
VDigits ReduceModP(VDigits x)
{
    for (;;)
    {
        VDigits high{}, low{};
        for (std::size_t k = 0; k + 4 < x.size(); ++k)
            high[k] = ((x[k + 4] >> 2) | (k + 5 < x.size() ? x[k + 5] << 30 : 0)) & 0xffffffff;
        low = {x[0], x[1], x[2], x[3], x[4] & 3};
        if (high == VDigits{})
            break;
        x = Add(low, Multiply(high, VDigits{5}));
    }
    // x < 2^130: x - p = x + 5 - 2^130 when that is not negative.
    const VDigits plus5 = Add(x, VDigits{5});
    // Bit 130 of x + 5 is bit 2 of digit 4. When it is set, x >= p, and dropping it yields x - p.
    // Example: x = p = 2^130 - 5 gives plus5 = 2^130, and the result is 0.
    if (plus5[4] >> 2)
    {
        x = plus5;
        x[4] &= 3;
    }
    return x;
}

// Clamping clears the top four bits of bytes 3, 7, 11 and 15 and the low two bits of bytes 4, 8
// and 12. Each block gets a 1 byte just past its data: at index 16 for a full block, or at index n
// for a short last block. Then h = (h + block) * r mod p. An empty message skips the loop, so the
// tag is s.
std::string ReferenceTag(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& message)
{
    std::uint8_t clamped[16];
    std::memcpy(clamped, key.data(), 16);
    for (const int i : {3, 7, 11, 15})
        clamped[i] &= 15;
    for (const int i : {4, 8, 12})
        clamped[i] &= 252;
    const VDigits r = DigitsOf(clamped, 16);
    VDigits h{};
    for (std::size_t at = 0; at < message.size(); at += 16)
    {
        std::uint8_t block[17] = {};
        const std::size_t n = std::min<std::size_t>(16, message.size() - at);
        std::memcpy(block, message.data() + at, n);
        block[n] = 1;
        h = ReduceModP(Multiply(Add(h, DigitsOf(block, 17)), r));
    }
    // The carry may spill into digit 4, but only digits 0 to 3 are written out, which keeps the
    // tag mod 2^128.
    const VDigits tag = Add(h, DigitsOf(key.data() + 16, 16));
    std::uint8_t bytes[16];
    for (std::size_t i = 0; i < 16; ++i)
        bytes[i] = std::uint8_t(tag[i / 4] >> (8 * (i % 4)));
    return ToHex(bytes);
}

} // namespace

// Against the slow reference, both the four-blocks-at-once code (where the processor has it) and the
// one-block code: the largest clamped r and s with messages of all ones bytes (the largest sums and
// limbs), r = 0, and random keys and messages; lengths around the block size, around the runs of
// four blocks, and a whole page.
TEST(Poly1305, MatchesSchoolbookReference)
{
    // A fixed seed makes the random keys and messages repeat identically on every run.
    std::mt19937 random(1305);
    // The first key gives the largest clamped r and the largest s. The second key is 16 zero bytes
    // then 16 0xff bytes, so r is 0 and s is at its maximum.
    std::vector<std::vector<std::uint8_t>> keys = {std::vector<std::uint8_t>(32, 0xff),
                                                   FromHex(std::string(32, '0') + std::string(32, 'f'))};
    for (int k = 0; k < 6; ++k)
    {
        std::vector<std::uint8_t> key(32);
        for (auto& b : key)
            b = std::uint8_t(random());
        keys.push_back(key);
    }
    // The note only reports. Both calls are still compared with the reference below.
    if (!Detail::Poly1305HasWideCode())
        std::printf("[ NOTE     ] no AVX2 here: only the one-block code is checked\n");
    for (const auto& key : keys)
    {
        // 0 is the empty message; 15, 16 and 17 straddle one block; 64 and 128 are runs of four
        // blocks, with neighbours on either side. 4080 is 4096 minus a 16-byte tag.
        for (const std::size_t length :
             {0u, 1u, 15u, 16u, 17u, 33u, 64u, 127u, 128u, 129u, 200u, 255u, 4080u})
        {
            for (const bool ones : {true, false})
            {
                std::vector<std::uint8_t> message(length, 0xff);
                if (!ones)
                    for (auto& b : message)
                        b = std::uint8_t(random());
                const std::span<const std::uint8_t, 32> key32(key.data(), 32);
                std::uint8_t tag[16], oneByOne[16];
                Poly1305Mac(key32, message.data(), message.size(), tag);
                Detail::Poly1305MacOneByOne(key32, message.data(), message.size(), oneByOne);
                const std::string expected = ReferenceTag(key, message);
                EXPECT_EQ(ToHex(tag), expected)
                    << "key " << ToHex(key) << ", length " << length << (ones ? ", all ones" : ", random");
                EXPECT_EQ(ToHex(oneByOne), expected)
                    << "one by one, key " << ToHex(key) << ", length " << length;
            }
        }
    }
}

} // namespace Ostrolux

/*
 * Checks the one-shot Sha256 digest and the streaming VSha256 Update/Final path against fixed
 * digests, then HmacSha256 and Pbkdf2HmacSha256 against fixed outputs, comparing every result as
 * hex text through ToHex. Bytes turns text into byte vectors so the HMAC keys and data can mix
 * text with repeated raw bytes. Each piece size in the streaming check gets its own VSha256, fed
 * by Update calls in message order and read once by Final.
 */
#include "foundation/hash/Sha256.h"

#include "tests/support/Hex.h"

#include <string>

#include <gtest/gtest.h>

namespace Ostrolux
{

using Test::FromHex;
using Test::ToHex;

namespace
{

// Copies each char of s into one byte and adds no terminator, so "Hi There" becomes exactly 8
// bytes of HMAC data.
std::vector<std::uint8_t> Bytes(const std::string& s)
{
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

} // namespace

// FIPS 180-4 examples (and the empty message); each fed at once and in pieces of 1, 63, 64 and 65
// bytes, which cross the block buffer in every way.
TEST(Sha256, PublishedVectorsInAnyPieces)
{
    // std::string holds the message so the empty case keeps size 0 and the million-byte message
    // can be built with the fill constructor.
    const struct
    {
        std::string Message;
        const char* Digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
    {
        // The one-shot digest over the whole message; each streamed run below must reach this same
        // value.
        EXPECT_EQ(ToHex(Sha256(c.Message.data(), c.Message.size())), c.Digest);
        for (std::size_t piece : {1u, 63u, 64u, 65u})
        {
            // Skips pieces of 1 for the million-byte message, which would mean a million Update
            // calls; pieces of 63, 64 and 65 still cover it.
            if (c.Message.size() > 100000 && piece < 63)
                continue;
            VSha256 sha;
            for (std::size_t at = 0; at < c.Message.size(); at += piece)
                sha.Update(c.Message.data() + at, std::min(piece, c.Message.size() - at));
            EXPECT_EQ(ToHex(sha.Final()), c.Digest) << "pieces of " << piece;
        }
    }
}

// RFC 4231 test cases 1-4, 6 and 7 (5 is a truncated output): short, long and hashed keys.
TEST(HmacSha256, Rfc4231Vectors)
{
    // Adjacent literals join into one string of data longer than one 64-byte block, paired below
    // with a 131-byte key.
    const std::string larger =
        "This is a test using a larger than block-size key and a larger than block-size "
        "data. The key needs to be hashed before being used by the HMAC algorithm.";
    const struct
    {
        // Vectors rather than strings so keys of repeated raw bytes, such as twenty 0x0b bytes,
        // can be built directly.
        std::vector<std::uint8_t> Key;
        std::vector<std::uint8_t> Data;
        const char* Mac;
    } cases[] = {
        {std::vector<std::uint8_t>(20, 0x0b), Bytes("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {Bytes("Jefe"), Bytes("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::vector<std::uint8_t>(20, 0xaa), std::vector<std::uint8_t>(50, 0xdd),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::vector<std::uint8_t>(50, 0xcd),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {std::vector<std::uint8_t>(131, 0xaa),
         Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {std::vector<std::uint8_t>(131, 0xaa), Bytes(larger),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    // Key and data go in as pointer plus size. The 131-byte keys are longer than the 64-byte
    // block, so they take the hashed-key path.
    for (const auto& c : cases)
        EXPECT_EQ(ToHex(HmacSha256(c.Key.data(), c.Key.size(), c.Data.data(), c.Data.size())), c.Mac);
}

// RFC 7914 section 11: one iteration, many iterations, and two output blocks each.
TEST(Pbkdf2HmacSha256, Rfc7914Vectors)
{
    const struct
    {
        std::string Password;
        std::string Salt;
        // One iteration exercises a single HMAC per block; 80000 iterations exercise the chained
        // XOR of many rounds.
        std::uint32_t Iterations;
        const char* Output;
    } cases[] = {
        {"passwd", "salt", 1,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
    };
    for (const auto& c : cases)
    {
        // 64 bytes are two 32-byte HMAC outputs, so the second output block is derived as well.
        std::uint8_t output[64];
        Pbkdf2HmacSha256(c.Password.data(), c.Password.size(), c.Salt.data(), c.Salt.size(), c.Iterations,
                         output, sizeof output);
        EXPECT_EQ(ToHex(output), c.Output);
        // A shorter output is the prefix of the longer one.
        std::uint8_t shorter[20];
        Pbkdf2HmacSha256(c.Password.data(), c.Password.size(), c.Salt.data(), c.Salt.size(), c.Iterations,
                         shorter, sizeof shorter);
        // The first 40 hex characters are 20 bytes, matching sizeof shorter.
        EXPECT_EQ(ToHex(shorter), std::string(c.Output, 40));
    }
}

} // namespace Ostrolux

#include "catalogue/codec/ChaCha20.h"

#include "tests/support/Hex.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace Ostrolux
{

using Test::FromHex;
using Test::ToHex;

namespace
{

std::vector<std::uint8_t> RfcKey()
{
    std::vector<std::uint8_t> key(32);
    for (int i = 0; i < 32; ++i)
        key[i] = static_cast<std::uint8_t>(i);
    return key;
}

std::span<const std::uint8_t, 32> Key32(const std::vector<std::uint8_t>& v)
{
    return std::span<const std::uint8_t, 32>(v.data(), 32);
}

std::span<const std::uint8_t, 12> Nonce12(const std::vector<std::uint8_t>& v)
{
    return std::span<const std::uint8_t, 12>(v.data(), 12);
}

} // namespace

// RFC 8439 section 2.3.2.
TEST(ChaCha20, BlockFunctionVector)
{
    const auto key = RfcKey();
    const auto nonce = FromHex("000000090000004a00000000");
    std::uint8_t block[64];
    ChaCha20Block(Key32(key), Nonce12(nonce), 1, block);
    EXPECT_EQ(ToHex(block), "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
                            "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e");
}

// RFC 8439 section 2.4.2: 114 bytes, so the last block is partial.
TEST(ChaCha20, EncryptionVectorAndRoundTrip)
{
    const auto key = RfcKey();
    const auto nonce = FromHex("000000000000004a00000000");
    const std::string text =
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for "
        "the future, sunscreen would be it.";
    std::vector<std::uint8_t> data(text.begin(), text.end());
    ChaCha20Xor(Key32(key), Nonce12(nonce), 1, data.data(), data.data(), data.size());
    EXPECT_EQ(ToHex(data), "6e2e359a2568f98041ba0728dd0d6981e97e7aec1d4360c20a27afccfd9fae0bf91b65c5524733ab"
                           "8f593dabcd62b3571639d624e65152ab8f530c359f0861d807ca0dbf500d6a6156a38e088a22b6"
                           "5e52bc514d16ccf806818ce91ab77937365af90bbf74a35be6b40b8eedf2785e42874d");

    std::vector<std::uint8_t> back(data.size());
    ChaCha20Xor(Key32(key), Nonce12(nonce), 1, data.data(), back.data(), data.size());
    EXPECT_EQ(std::string(back.begin(), back.end()), text);
}

// The keystream is the sequence of blocks counter, counter + 1, ..., with the counter wrapping modulo
// 2^32, whether the blocks are made one at a time or several at once (four, or eight where the
// processor runs the wider code, and sixteen), and whatever the alignment of the data.
TEST(ChaCha20, KeystreamIsConsecutiveBlocksAndCounterWraps)
{
    const auto key = RfcKey();
    const auto nonce = FromHex("000000000000004a00000000");
    std::vector<int> widths;
    for (const int lanes : {4, 8, 16})
        if (lanes <= Detail::ChaCha20WidestLanes())
            widths.push_back(lanes);
    if (widths.size() < 3)
        std::printf(
            "[ NOTE     ] this processor runs runs of at most %d blocks: wider ones are not checked\n",
            Detail::ChaCha20WidestLanes());
    for (const int lanes : widths)
    {
        for (const std::uint32_t first : {0xfffffffeu, 0xfffffffau, 7u})
        {
            for (const std::size_t length :
                 {130u, 256u, 256u + 40, 64u * 9 + 5, 512u + 256 + 100, 1024u + 512 + 256 + 64, 4064u})
            {
                // Zeros at an odd address, so that the output is the keystream and no load is aligned.
                std::vector<std::uint8_t> buffer(length + 1, 0);
                std::uint8_t* stream = buffer.data() + 1;
                Detail::ChaCha20XorLanes(lanes, Key32(key), Nonce12(nonce), first, stream, stream, length);
                for (std::size_t at = 0; at < length; at += 64)
                {
                    std::uint8_t block[64];
                    ChaCha20Block(Key32(key), Nonce12(nonce), first + static_cast<std::uint32_t>(at / 64),
                                  block);
                    EXPECT_EQ(std::memcmp(stream + at, block, std::min<std::size_t>(64, length - at)), 0)
                        << lanes << " lanes, first counter " << first << ", length " << length << ", block "
                        << at / 64;
                }
            }
        }
    }
}

} // namespace Ostrolux

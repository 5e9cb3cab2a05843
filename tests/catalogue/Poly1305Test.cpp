#include "catalogue/codec/Poly1305.h"

#include "tests/support/Hex.h"

#include <string>

#include <gtest/gtest.h>

namespace Ostrolux
{

using Test::FromHex;
using Test::ToHex;

// RFC 8439 section 2.5.2 and the edge vectors of its appendix A.3, which exercise the carries
// and the final reduction modulo 2^130 - 5.
TEST(Poly1305, PublishedVectors)
{
    const std::string forum = "Cryptographic Forum Research Group";
    // n copies of a two-digit byte
    const auto rep = [](const char* pair, int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += pair;
        return s;
    };
    const std::string z15 = rep("00", 15);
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
        ASSERT_EQ(key.size(), 32u) << c.Name;
        std::uint8_t tag[16];
        Poly1305Mac(std::span<const std::uint8_t, 32>(key.data(), 32), message.data(), message.size(), tag);
        EXPECT_EQ(ToHex(tag), c.Tag) << c.Name;
    }
}

} // namespace Ostrolux

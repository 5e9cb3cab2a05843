/*
 * Checks the Windows-1252 conversions between bytes and wide characters: all 256 bytes make the
 * round trip, sample bytes map both ways, and characters with no byte turn into '?'.
 */
#include "foundation/text/Cp1252.h"

#include <string>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

TEST(Cp1252Test, EveryByteSurvivesTheRoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::wstring wide = AnsiToWide(all);
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(WideToAnsi(wide), all);
}

TEST(Cp1252Test, MapsTheWindowsCharacters)
{
    struct Case
    {
        unsigned char Byte;
        wchar_t Char;
    };
    const Case cases[] = {
        {0x41, L'A'},      {0x80, L'\u20AC'}, {0x81, L'\u0081'}, {0x8A, L'\u0160'}, {0x8D, L'\u008D'},
        {0x92, L'\u2019'}, {0x9F, L'\u0178'}, {0xA0, L'\u00A0'}, {0xE9, L'\u00E9'}, {0xFF, L'\u00FF'},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(AnsiCharToWide(c.Byte), c.Char) << int{c.Byte};
        EXPECT_EQ(static_cast<unsigned char>(WideCharToAnsi(c.Char)), c.Byte) << int{c.Byte};
    }
}

TEST(Cp1252Test, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    // U+0080 also becomes '?', because the byte 0x80 belongs to the euro sign, so the expected
    // output is a, ?, 0x80, ?, ?, z.
    EXPECT_EQ(WideToAnsi(L"a\u0100\u20AC\U0001F600\u0080z"), std::string("a?\x80??z"));
}

} // namespace
} // namespace Ostrolux

// The updater's own string helpers: whole-text case mapping, integer parsing that accepts only a sign
// and digits, _wtoi, the decoding of printed bytes and splitting that keeps empty pieces.
#include "updater/Strings.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

TEST(UpdaterStrings, CaseMappingWorksOnTheWholeTextAndMayChangeItsLength)
{
    // Mapping works on the whole text rather than one character at a time: the sharp s becomes
    // "SS", so "straße" (six characters) maps to "STRASSE" (seven).
    EXPECT_EQ(ToUpper(L"straße über"), L"STRASSE ÜBER");
    EXPECT_EQ(ToLower(L"ÄRGER CHECK:Silent"), L"ärger check:silent");
    EXPECT_EQ(ToUpper(L""), L"");
}

TEST(UpdaterStrings, ParseInt64AcceptsASignAndDigitsAfterTrimming)
{
    struct VCase
    {
        const wchar_t* Text;
        bool RemoveCommas;
        bool Ok;
        int64_t Value;
    };
    const VCase cases[] = {
        {L" -12 ", false, true, -12},
        {L"\t+7\r\n", false, true, 7},
        {L"1,000", false, false, 0},
        {L"1,000", true, true, 1000},
        {L"12a", false, false, 0},
        {L"3 beta", false, false, 0},
        {L"", false, false, 0},
        {L"  ", false, false, 0},
        {L"-", false, true, 0},
        {L"+-1", false, false, 0},
        {L"9223372036854775807", false, true, std::numeric_limits<int64_t>::max()},
        {L"-9223372036854775808", false, true, std::numeric_limits<int64_t>::min()},
        {L"9223372036854775808", false, false, 0},
        {L"-9223372036854775809", false, false, 0},
        {L"99999999999999999999999", false, false, 0},
    };
    for (const VCase& c : cases)
    {
        // The output starts at 99 so that each case proves the call writes it; every failing case
        // expects 0, and a lone "-" is accepted as 0.
        int64_t value = 99;
        EXPECT_EQ(ParseInt64(c.Text, value, c.RemoveCommas), c.Ok) << c.Text;
        EXPECT_EQ(value, c.Value) << c.Text;
    }
}

TEST(UpdaterStrings, IsInt32AndToInt)
{
    EXPECT_TRUE(IsInt32(L"2147483647", false));
    EXPECT_TRUE(IsInt32(L"-2147483648", false));
    EXPECT_FALSE(IsInt32(L"2147483648", false));
    EXPECT_FALSE(IsInt32(L"1,5", false));
    EXPECT_TRUE(IsInt32(L"1,5", true));

    // ToInt reads a leading signed number after blanks, stops at the first non-digit, gives 0 when
    // no digit leads, and clamps an overflow to the 32-bit maximum.
    EXPECT_EQ(ToInt(L"  -42abc"), -42);
    EXPECT_EQ(ToInt(L"+2"), 2);
    EXPECT_EQ(ToInt(L"beta"), 0);
    EXPECT_EQ(ToInt(L"99999999999"), std::numeric_limits<int32_t>::max());
}

TEST(UpdaterStrings, PrintedBytesAreReadAsUtf8)
{
    EXPECT_EQ(AnsiToWide("Kestrune.exe:2.3.1.45"), L"Kestrune.exe:2.3.1.45");
    EXPECT_EQ(AnsiToWide("M\xC3\xBCller"), L"Müller");
    // The literal is split in two because a hex escape takes every following hex digit, so "\xFFb"
    // would be read as one escape; the lone 0xFF is not valid UTF-8 and becomes U+FFFD.
    EXPECT_EQ(AnsiToWide("a\xFF"
                         "b"),
              L"a\uFFFDb");
}

TEST(UpdaterStrings, SplittingKeepsEveryEmptyPiece)
{
    using VPieces = std::vector<std::wstring>;
    EXPECT_EQ(SplitAtAny(L"a::b:", L":"), (VPieces{L"a", L"", L"b", L""}));
    // Each of "\r" and "\n" is a separator on its own, so "\r\n" gives an empty piece between x
    // and y.
    EXPECT_EQ(SplitAtAny(L"x\r\ny\rz", L"\r\n"), (VPieces{L"x", L"", L"y", L"z"}));
    EXPECT_EQ(SplitAtAny(L"no separator", L":"), (VPieces{L"no separator"}));
    // An empty text still gives one empty piece, never an empty list.
    EXPECT_EQ(SplitAtAny(L"", L":"), (VPieces{L""}));
}

} // namespace

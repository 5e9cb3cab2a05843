/*
 * Tests ParseNumber, which reads wide text into an integer or a floating-point value and reports a
 * VParseResult. Status says whether the text was valid and in range; Position is the index of the
 * first invalid character, or -1. White space, Unicode spaces included, is skipped around the
 * number, empty text reads as 0, and integers out of range are clamped to the type's limit. Plain
 * decimals are compared bit for bit with wcstod_l in the "C" locale, and IsDigits, IsFloat and
 * IsNumber classify text.
 */
#include "foundation/text/NumberParse.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <limits>
#include <locale.h>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>
#include <wchar.h>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

// value is what the variable must hold after the parse, and position is -1 when no character is
// flagged.
template <typename T> struct Case
{
    std::wstring text;
    T value;
    int status;
    int64_t position;
};

template <typename T> void Check(const Case<T>& c, T initial = T(99))
{
    // Starting from 99 rather than 0 shows whether the parse wrote its value, even in cases that
    // expect 0.
    T value = initial;
    const VParseResult result = ParseNumber(c.text, value);
    // The wide text is narrowed one character at a time, only to name the case in failure
    // messages.
    EXPECT_EQ(result.Status, c.status) << '\'' << std::string(c.text.begin(), c.text.end()) << '\'';
    EXPECT_EQ(result.Position, c.position) << '\'' << std::string(c.text.begin(), c.text.end()) << '\'';
    EXPECT_EQ(value, c.value) << '\'' << std::string(c.text.begin(), c.text.end()) << '\'';
}

constexpr int Ok = VParseResult::Ok;
constexpr int Invalid = VParseResult::InvalidCharacter;
constexpr int Above = VParseResult::AboveRange;
constexpr int Below = VParseResult::BelowRange;

} // namespace

TEST(VParseResult, DefaultsToOkWithoutPosition)
{
    EXPECT_EQ(VParseResult(), VParseResult(VParseResult::Ok, -1));
}

// An invalid character stops the read and keeps the digits before it, so "  -3x" gives -3 at
// position 4, counting the leading spaces. An overflow wins over a later invalid character: the
// value clamps to the limit and the position is -1.
TEST(ParseNumber, Int64)
{
    const Case<long long> cases[] = {
        {L"42", 42, Ok, -1},
        {L" 42 \t", 42, Ok, -1},
        {L"+7", 7, Ok, -1},
        {L"-0", 0, Ok, -1},
        {L"", 0, Ok, -1},
        {L"   ", 0, Ok, -1},
        {L"\u3000"
         L"5\u2003",
         5, Ok, -1}, // Unicode white space on both sides
        {L"12abc", 12, Invalid, 2},
        {L"abc", 0, Invalid, 0},
        {L"1 2", 1, Invalid, 1},
        {L"  -3x", -3, Invalid, 4},
        {L"1.5", 1, Invalid, 1},
        {std::wstring(L"7\0 ", 3), 7, Invalid, 1}, // a zero character is not white space
        {L"9223372036854775807", std::numeric_limits<long long>::max(), Ok, -1},
        {L"9223372036854775808", std::numeric_limits<long long>::max(), Above, -1},
        {L"-9223372036854775809", std::numeric_limits<long long>::min(), Below, -1},
        {L"99999999999999999999x", std::numeric_limits<long long>::max(), Above, -1},
    };
    for (const auto& c : cases)
        Check(c);

    long value = 0; // 64 bits on this platform: the same reading
    EXPECT_EQ(ParseNumber(L"-9223372036854775808", value), VParseResult());
    EXPECT_EQ(value, std::numeric_limits<long>::min());
}

// The range is that of int32_t, so texts that fit in 64 bits still report AboveRange or BelowRange
// and clamp to the 32-bit limits.
TEST(ParseNumber, Int32)
{
    const Case<int32_t> cases[] = {
        {L"2147483647", 2147483647, Ok, -1},
        {L"-2147483648", -2147483647 - 1, Ok, -1},
        {L"2147483648", 2147483647, Above, -1},
        {L"-2147483649", -2147483647 - 1, Below, -1},
        {L"99999999999x", 2147483647, Above, -1}, // the range rule replaces InvalidCharacter
        {L"12abc", 12, Invalid, 2},
        {L"9223372036854775808", 2147483647, Above, -1},
        {L"", 0, Ok, -1},
    };
    for (const auto& c : cases)
        Check(c);
}

TEST(ParseNumber, Unsigned)
{
    const Case<unsigned long long> wide[] = {
        {L"18446744073709551615", std::numeric_limits<unsigned long long>::max(), Ok, -1},
        {L"18446744073709551616", std::numeric_limits<unsigned long long>::max(), Above, -1},
        {L"-1", std::numeric_limits<unsigned long long>::max(), Ok, -1}, // negated in unsigned arithmetic
        {L"5 x", 5, Invalid, 1},
    };
    for (const auto& c : wide)
        Check(c);

    // For uint32_t, unlike the 64-bit case, "-1" reports AboveRange and clamps to 4294967295.
    const Case<uint32_t> narrow[] = {
        {L"4294967295", 4294967295u, Ok, -1},
        {L"4294967296", 4294967295u, Above, -1},
        {L"-1", 4294967295u, Above, -1},
        {L"12abc", 12, Invalid, 2},
    };
    for (const auto& c : narrow)
        Check(c);
}

TEST(ParseNumber, Double)
{
    const double inf = std::numeric_limits<double>::infinity();
    // "2.5m" keeps 2.5 and points at the 'm', index 3.
    const Case<double> cases[] = {
        {L"1.5e3", 1500.0, Ok, -1}, {L" -0.25 ", -0.25, Ok, -1},
        {L"1,5", 1.0, Invalid, 1}, // the decimal point is '.' whatever the process locale
        {L"1e400", inf, Above, -1}, {L"-1e400", -inf, Ok, -1},
        {L"1e-400", 0.0, Ok, -1}, // underflow is not out of range
        {L"2.5m", 2.5, Invalid, 3}, {L"", 0.0, Ok, -1},
    };
    for (const auto& c : cases)
        Check(c);
}

// Plain decimals take a path of their own: each must read as the C library reads it, bit for bit,
// the last digit included (long mantissas, halfway cases, leading zeros, the longest such text).
TEST(ParseNumber, PlainDecimalsReadAsTheCLibraryReadsThem)
{
    std::vector<std::wstring> texts = {L"0",
                                       L"-0",
                                       L"00012",
                                       L"4807.038",
                                       L"-16238.5370",
                                       L"0.1",
                                       L"9007199254740993",
                                       L"9007199254740993.0",
                                       L"0.1000000000000000055511151231257827",
                                       L"2.2250738585072011",
                                       L"1797693134862315708145274237317043567980",
                                       L"0.000000000000000000000000000000000000001",
                                       L"123456789012345678901234567890.123456789"};
    // Builds 20000 random texts: an optional minus, 1 to 20 digits, then a point followed by 1 to
    // 19 digits only when fraction digits are drawn. The fixed seed makes every run read the same
    // texts.
    std::mt19937_64 random(0x5EED0D0C);
    for (int i = 0; i < 20000; ++i)
    {
        std::wstring text = random() % 2 ? L"-" : L"";
        const size_t before = 1 + random() % 20;
        const size_t after = random() % 20;
        for (size_t d = 0; d < before; ++d)
            text += static_cast<wchar_t>(L'0' + random() % 10);
        if (after > 0)
            text += L'.';
        for (size_t d = 0; d < after; ++d)
            text += static_cast<wchar_t>(L'0' + random() % 10);
        texts.push_back(text);
    }
    // The C library in the "C" locale (its point is '.' whatever the process locale).
    const std::unique_ptr<std::remove_pointer_t<locale_t>, decltype(&freelocale)> cLocale(
        newlocale(LC_ALL_MASK, "C", nullptr), &freelocale);
    // newlocale returns null on failure, and the reference reading needs the locale.
    ASSERT_NE(cLocale, nullptr);
    const locale_t c = cLocale.get();
    for (const std::wstring& text : texts)
    {
        double value = 0;
        ASSERT_EQ(ParseNumber(text, value), VParseResult()) << std::string(text.begin(), text.end());
        const double expected = wcstod_l(text.c_str(), nullptr, c);
        // Comparing bit patterns tells -0 from 0, which == would treat as equal.
        ASSERT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(expected))
            << std::string(text.begin(), text.end());
    }
    // Near misses of the plain form keep the full rules.
    const Case<double> cases[] = {
        {L"5.", 5.0, Ok, -1},     {L".5", 0.5, Ok, -1},        {L"+5", 5.0, Ok, -1},
        {L"5-", 5.0, Invalid, 1}, {L"1.2.3", 1.2, Invalid, 3}, {L"--1", 0.0, Invalid, 0},
        {L"-", 0.0, Invalid, 0},
    };
    // In "1.2.3" the second point stops the read at index 3 with 1.2 kept; "--1" and "-" read
    // nothing and flag index 0.
    for (const auto& c : cases)
        Check(c);
}

TEST(ParseNumber, Float)
{
    // Unlike double, a float out of range clamps to FLT_MAX or -FLT_MAX and reports AboveRange or
    // BelowRange according to its sign.
    const Case<float> cases[] = {
        {L"0", 0.0f, Ok, -1},           {L"-2.5", -2.5f, Ok, -1},        {L"0.1", 0.1f, Ok, -1},
        {L"1e39", FLT_MAX, Above, -1},  {L"-1e39", -FLT_MAX, Below, -1}, {L"-1e400", -FLT_MAX, Below, -1},
        {L"1.5 kHz", 1.5f, Invalid, 3},
    };
    for (const auto& c : cases)
        Check(c);

    float value = 7.0f; // an overflow to infinity leaves the value alone
    EXPECT_EQ(ParseNumber(L"1e400", value), VParseResult(VParseResult::AboveRange, -1));
    EXPECT_EQ(value, 7.0f);
}

// IsDigits accepts only ASCII digits with surrounding spaces, and also the empty text. IsFloat
// asks whether a number starts the trimmed text: "12a" and "1e" pass, while "x3" and "." fail.
// IsNumber rejects trailing text such as "12a" and rejects "+" and the empty text, but it accepts
// ".", "e" and "5^3".
TEST(NumberSyntax, IsDigitsIsFloatIsNumber)
{
    struct SyntaxCase
    {
        std::wstring text;
        bool digits;
        bool isFloat;
        bool number;
    };
    const SyntaxCase cases[] = {
        {L" 123 ", true, true, true},
        {L"12a", false, true, false},
        {L"", true, false, false},
        {L"-1", false, true, true},
        {L"3.5 m", false, true, false},
        {L"x3", false, false, false},
        {L"-1.5e+10", false, true, true},
        {L"1.2.3", false, true, false},
        {L"1e5x", false, true, false},
        {L"+", false, false, false},
        {L".5", false, true, true},
        {L"5.", false, true, true},
        {L".", false, false, true},
        {L"e", false, false, true},
        {L"1e", false, true, true},
        {L"5^3", false, true, true},
        {L"1e+", false, true, true},
        {L"\u0663", false, false, false}, // an Arabic-Indic digit is not a digit here
    };
    for (const auto& c : cases)
    {
        const std::string name(c.text.begin(), c.text.end());
        EXPECT_EQ(IsDigits(c.text), c.digits) << name;
        EXPECT_EQ(IsFloat(c.text), c.isFloat) << name;
        EXPECT_EQ(IsNumber(c.text), c.number) << name;
    }
}

} // namespace Ostrolux

/*
 * Tests the helpers that turn numbers into text: ToString for each basic type, English number
 * words and ordinals, singular and plural word pairs, byte sizes, trademark signs, FormatDouble
 * with TrimTrailingZeros, and numbered names. The numbered-name helpers find and replace a
 * trailing or parenthesized number. CheckAll compares each computed text with its expected one,
 * and CheckNumbered runs a finder and its replacer over one shared table.
 */
#include "foundation/text/NumberText.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

struct Case
{
    std::wstring actual;
    std::wstring expected;
};

void CheckAll(std::initializer_list<Case> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

// A numbered name: the number found in text, and the text with that number replaced by replaceWith.
struct NumberedCase
{
    std::wstring text;
    int number;
    int replaceWith;
    std::wstring replaced;
};

// Taking the array by reference deduces N, and the function pointers let the trailing and
// parenthesized families share one table layout.
template <size_t N>
void CheckNumbered(const NumberedCase (&cases)[N], int (*number)(std::wstring_view),
                   std::wstring (*replace)(std::wstring_view, int))
{
    for (const auto& c : cases)
    {
        const std::string name(c.text.begin(), c.text.end());
        EXPECT_EQ(number(c.text), c.number) << name;
        EXPECT_EQ(replace(c.text, c.replaceWith), c.replaced) << name;
    }
}

} // namespace

TEST(ToString, EachBasicType)
{
    // bool gives "true" or "false" and floating-point values get six decimals. Narrow text is read
    // as UTF-8 up to its first zero, and a null pointer gives the empty text.
    CheckAll({
        {ToString(char(-5)), L"-5"},
        {ToString(static_cast<unsigned char>(251)), L"251"},
        {ToString(-2147483647 - 1), L"-2147483648"},
        {ToString(std::numeric_limits<long>::min()), L"-9223372036854775808"},
        {ToString(std::numeric_limits<long long>::max()), L"9223372036854775807"},
        {ToString(4294967295u), L"4294967295"},
        {ToString(std::numeric_limits<unsigned long>::max()), L"18446744073709551615"},
        {ToString(std::numeric_limits<unsigned long long>::max()), L"18446744073709551615"},
        {ToString(true), L"true"},
        {ToString(false), L"false"},
        {ToString(1.5), L"1.500000"},
        {ToString(-0.25f), L"-0.250000"},
        {ToString(L"w\u00e9"), L"w\u00e9"}, // a literal is text, not a bool
        {ToString(std::wstring(L"copy")), L"copy"},
        {ToString("n\xc3\xa9"), L"n\u00e9"},
        {ToString(std::string("ab\0cd", 5)), L"ab"},
        {ToString(static_cast<const wchar_t*>(nullptr)), L""},
    });
    const std::wstring huge = ToString(1e300); // longer than the first 21-character try
    // 1e300 prints as 301 integer digits, a point and six decimals, 308 characters in all.
    EXPECT_EQ(huge.size(), 301u + 7u);
    EXPECT_EQ(huge.substr(0, 5), L"10000");
    EXPECT_EQ(huge.substr(huge.size() - 7), L".000000");
}

TEST(NumberWords, NumberWordOrdinalAndSmallWords)
{
    // NumberWord spells out 0 to 12 and writes digits otherwise. Ordinal spells out 0 to 12, then
    // picks the suffix from the last digit, except that 11 to 13 in the last two digits take "th"
    // (111 to 113). For negatives it works on the magnitude, so -123 gives -123rd. The word pairs
    // use the singular form only for 1.
    CheckAll({
        {NumberWord(0), L"zero"},
        {NumberWord(12), L"twelve"},
        {NumberWord(13), L"13"},
        {NumberWord(-1), L"-1"},
        {Ordinal(0), L"zeroth"},
        {Ordinal(1), L"first"},
        {Ordinal(12), L"twelfth"},
        {Ordinal(13), L"13th"},
        {Ordinal(21), L"21st"},
        {Ordinal(22), L"22nd"},
        {Ordinal(23), L"23rd"},
        {Ordinal(24), L"24th"},
        {Ordinal(100), L"100th"},
        {Ordinal(101), L"101st"},
        {Ordinal(111), L"111th"},
        {Ordinal(112), L"112th"},
        {Ordinal(113), L"113th"},
        {Ordinal(-10), L"-10th"},
        {Ordinal(-1), L"-1st"},
        {Ordinal(-2), L"-2nd"},
        {Ordinal(-11), L"-11th"},
        {Ordinal(-123), L"-123rd"},
        {Ordinal(std::numeric_limits<int>::min()), L"-2147483648th"},
        {YesNo(true) + YesNo(false), L"YesNo"},
        {IsAre(1) + IsAre(0), L"isare"},
        {WasWere(1) + WasWere(2), L"waswere"},
        {HasHave(1) + HasHave(-1), L"hashave"},
        {ItsTheir(1) + ItsTheir(3), L"itstheir"},
    });
}

TEST(NumberWords, PluralizeAndCountWithNoun)
{
    // The cases show "es" after the lowercase endings of match, box, bus and path, and "s"
    // otherwise, uppercase "BOX" included. A given plural form is used as it is. CountWithNoun
    // spells the count with NumberWord and is singular only for 1.
    CheckAll({
        {Pluralize(true, L"match"), L"matches"},
        {Pluralize(true, L"box"), L"boxes"},
        {Pluralize(true, L"bus"), L"buses"},
        {Pluralize(true, L"path"), L"pathes"},
        {Pluralize(true, L"file"), L"files"},
        {Pluralize(true, L"BOX"), L"BOXs"},
        {Pluralize(true, L""), L"s"},
        {Pluralize(true, L"child", L"children"), L"children"},
        {Pluralize(false, L"child", L"children"), L"child"},
        {Pluralize(false, L"box"), L"box"},
        {CountWithNoun(1, L"file"), L"one file"},
        {CountWithNoun(2, L"file"), L"two files"},
        {CountWithNoun(0, L"file"), L"zero files"},
        {CountWithNoun(15, L"file"), L"15 files"},
        {CountWithNoun(3, L"child", L"children"), L"three children"},
        {CountWithNoun(-1, L"box"), L"-1 boxes"},
    });
}

TEST(ByteSizeText, BytesKilobytesMegabytes)
{
    // Up to 1024 the size stays in bytes. Above that it is shown in KB with two decimals up to
    // 1048576, then in MB with no larger unit, each followed by the exact count; 1536 / 1024 gives
    // 1.50.
    CheckAll({
        {ByteSizeText(0), L"0 bytes"},
        {ByteSizeText(1024), L"1024 bytes"},
        {ByteSizeText(1025), L"1.00 KB (1025 bytes)"},
        {ByteSizeText(1536), L"1.50 KB (1536 bytes)"},
        {ByteSizeText(1048576), L"1024.00 KB (1048576 bytes)"},
        {ByteSizeText(1048577), L"1.00 MB (1048577 bytes)"},
        {ByteSizeText(5LL << 40), L"5242880.00 MB (5497558138880 bytes)"},
        {ByteSizeText(-5), L"-5 bytes"},
    });
}

TEST(ReplaceTrademarkSigns, RegisteredAndCopyright)
{
    CheckAll({
        {ReplaceTrademarkSigns(L"Name (R) and Co (c)"), L"Name\u00ae and Co \u00a9"},
        {ReplaceTrademarkSigns(L"Name(R) (C)2020"), L"Name\u00ae \u00a92020"},
        {ReplaceTrademarkSigns(L"(r) stays"), L"(r) stays"},
    });
}

TEST(FormatDouble, SignificantDigitsAndTrailingZeros)
{
    // The second argument caps decimals and the third caps significant digits, so 123.456 with 4
    // gives 123.5. The fourth is the least number of decimals left after trailing zeros go, so 3
    // gives "3.0" with 1 and "3" with 0. NaN and the infinities print as NAN, +INF and -INF.
    CheckAll({
        {FormatDouble(3, 15, 15, 1), L"3.0"},
        {FormatDouble(2.5, 15, 15, 1), L"2.5"},
        {FormatDouble(0.1, 15, 15, 1), L"0.1"},
        {FormatDouble(0.001, 15, 15, 1), L"0.001"},
        {FormatDouble(1234567.125, 15, 15, 1), L"1234567.125"},
        {FormatDouble(1e20, 15, 15, 1), L"100000000000000000000"},
        {FormatDouble(0, 15, 15, 1), L"0.0"},
        {FormatDouble(-2, 15, 15, 1), L"-2.0"},
        {FormatDouble(3, 15, 15), L"3"},
        {FormatDouble(3, 15, 15, 0), L"3"},
        {FormatDouble(2.25, 1, 15, 1), L"2.2"}, // maxDecimals rounds (half to even in binary)
        {FormatDouble(1.0 / 3, 15, 15, 1), L"0.333333333333333"},
        {FormatDouble(123.456, 15, 4, 1), L"123.5"},
        {FormatDouble(1e-20, 15, 15, 1), L"0.0"},
        {FormatDouble(1e-300, 15, std::numeric_limits<int>::max(), 1), L"0.0"},
        {FormatDouble(DBL_MAX, 15, 15, 1).substr(0, 6), L"179769"},
        {FormatDouble(std::nan(""), 15, 15, 1), L"NAN"},
        {FormatDouble(HUGE_VAL, 15, 15, 1), L"+INF"},
        {FormatDouble(-HUGE_VAL, 15, 15, 1), L"-INF"},
        {TrimTrailingZeros(L"1.500"), L"1.5"},
        {TrimTrailingZeros(L"2.000"), L"2"},
        {TrimTrailingZeros(L"100"), L"100"},
        {TrimTrailingZeros(L"10.0"), L"10"},
        {TrimTrailingZeros(L""), L""},
    });
    EXPECT_EQ(FormatDouble(DBL_MAX, 15, 15, 1).size(), 309u); // no decimals, no point
}

TEST(NumberedNames, TrailingNumber)
{
    // TrailingNumber reads the digits at the end after trailing spaces, or returns -1 when there
    // are none or they overflow int. The replacer drops the old number and trailing spaces. As
    // these cases show, a replaceWith of zero or less is written as its magnitude plus one, so -3
    // gives 4 and INT_MIN gives 2147483649.
    const NumberedCase cases[] = {
        {L"Layer 12 ", 12, 13, L"Layer 13"},
        {L"Layer 3", 3, 4, L"Layer 4"},
        {L"Layer", -1, 0, L"Layer1"},
        {L"Layer 0", 0, -3, L"Layer 4"},
        {L"x99999999999", -1, 2, L"x999999999992"},
        {L"2147483647", 2147483647, 1, L"1"},
        {L"", -1, 5, L"5"},
        {L"Run", -1, std::numeric_limits<int>::min(), L"Run2147483649"},
    };
    CheckNumbered(cases, TrailingNumber, ReplaceTrailingNumber);
}

TEST(NumberedNames, ParenthesizedNumber)
{
    // Only a positive number in parentheses at the end counts; otherwise " (n)" is appended,
    // without the space when the text is empty, and "a(7)" shows that no space is needed before
    // the parenthesis.
    const NumberedCase cases[] = {
        {L"Plot (3)", 3, 4, L"Plot (4)"},
        {L"Plot (2) ", 2, 3, L"Plot (3)"},
        {L"Plot", -1, 3, L"Plot (3)"},
        {L"", -1, 3, L"(3)"},
        {L"Plot (0)", -1, 0, L"Plot (0) (1)"},
        {L"Plot ()", -1, 2, L"Plot () (2)"},
        {L"Plot (x)", -1, 2, L"Plot (x) (2)"},
        {L"Plot (3) b", -1, 2, L"Plot (3) b (2)"},
        {L"Plot (-3)", -1, 2, L"Plot (-3) (2)"},
        {L"Plot (99999999999)", -1, 2, L"Plot (99999999999) (2)"},
        {L"(1) (", -1, 2, L"(1) ( (2)"}, // only the last "(" is tried
        {L"a(7)", 7, -7, L"a(8)"},
        {L"(5)", 5, 6, L"(6)"},
    };
    CheckNumbered(cases, ParenthesizedNumber, ReplaceParenthesizedNumber);
}

} // namespace Ostrolux

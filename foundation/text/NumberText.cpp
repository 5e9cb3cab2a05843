/*
 * Turns values into wide text and words numbers in English. Output goes through Format, case and
 * search go through the Strings helpers, and numbers are read back with ParseNumber. The
 * numbered-name functions work in pairs: each Replace function first calls its reader to choose
 * between replacing an existing number and appending a new one. They share three helpers:
 * TrailingDigitsStart finds the digits, ParsedInt checks them against the int range, and
 * NumberToWrite turns any int into a number of at least 1, so a replacement never writes zero or a
 * minus sign.
 */
#include "foundation/text/NumberText.h"

#include "foundation/text/Encoding.h"
#include "foundation/text/Format.h"
#include "foundation/text/NumberParse.h"
#include "foundation/text/Strings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Ostrolux
{

std::wstring ToString(char value)
{
    return Format(L"%d", value);
}

std::wstring ToString(int value)
{
    return Format(L"%d", value);
}

std::wstring ToString(long value)
{
    return Format(L"%I64d", value);
}

std::wstring ToString(long long value)
{
    return Format(L"%lld", value);
}

std::wstring ToString(unsigned char value)
{
    return Format(L"%u", value);
}

std::wstring ToString(unsigned int value)
{
    return Format(L"%u", value);
}

std::wstring ToString(unsigned long value)
{
    return Format(L"%I64u", value);
}

std::wstring ToString(unsigned long long value)
{
    return Format(L"%llu", value);
}

std::wstring ToString(bool value)
{
    return value ? L"true" : L"false";
}

std::wstring ToString(float value)
{
    return Format(L"%f", value);
}

std::wstring ToString(double value)
{
    return Format(L"%f", value);
}

std::wstring ToString(std::wstring_view value)
{
    return std::wstring(value);
}

std::wstring ToString(const wchar_t* value)
{
    // A null pointer becomes the empty text instead of being passed to the std::wstring
    // constructor.
    return value ? std::wstring(value) : std::wstring();
}

std::wstring ToString(std::string_view value)
{
    return NarrowToWide(value);
}

std::wstring ToString(const char* value)
{
    return value ? NarrowToWide(value) : std::wstring();
}

std::wstring NumberWord(int n)
{
    static const wchar_t* const words[] = {L"zero",  L"one",   L"two",  L"three", L"four",   L"five",  L"six",
                                           L"seven", L"eight", L"nine", L"ten",   L"eleven", L"twelve"};
    // The range check matches the thirteen entries of words, so the index never leaves the table.
    if (n >= 0 && n <= 12)
        return words[n];
    return Format(L"%d", n);
}

std::wstring Ordinal(int n)
{
    static const wchar_t* const words[] = {L"zeroth", L"first",    L"second",  L"third",  L"fourth",
                                           L"fifth",  L"sixth",    L"seventh", L"eighth", L"ninth",
                                           L"tenth",  L"eleventh", L"twelfth"};
    if (n >= 0 && n <= 12)
        return words[n];
    // The suffix follows the last digits whatever the sign: -1 is "-1st", -11 "-11th".
    const int lastTwo = std::abs(n % 100);
    const wchar_t* suffix = L"th";
    // Last two digits 11, 12 and 13 keep "th" (11th, 112th); otherwise the last digit picks the
    // suffix, so 21 gives "21st" and 102 gives "102nd".
    if (lastTwo < 11 || lastTwo > 13)
    {
        switch (lastTwo % 10)
        {
        case 1:
            suffix = L"st";
            break;
        case 2:
            suffix = L"nd";
            break;
        case 3:
            suffix = L"rd";
            break;
        default:
            break;
        }
    }
    return Format(L"%d%s", n, suffix);
}

std::wstring Pluralize(bool plural, std::wstring_view word, std::wstring_view pluralForm)
{
    if (!plural)
        return std::wstring(word);
    if (!pluralForm.empty())
        return std::wstring(pluralForm);
    std::wstring result(word);
    // LastChar gives L'\0' for an empty word, so "" becomes "s". Only lower-case letters are
    // tested, so "BOX" becomes "BOXs".
    const wchar_t last = LastChar(word);
    result += (last == L'h' || last == L's' || last == L'x') ? L"es" : L"s";
    return result;
}

std::wstring CountWithNoun(int count, std::wstring_view word, std::wstring_view pluralForm)
{
    // Count 1 takes the singular word; every other count, including 0 and negatives, takes the
    // plural, with NumberWord spelling out only 0 to 12 (-1 gives "-1 files").
    if (count == 1)
        return L"one " + std::wstring(word);
    return NumberWord(count) + L" " + Pluralize(true, word, pluralForm);
}

std::wstring YesNo(bool value)
{
    return value ? L"Yes" : L"No";
}

std::wstring IsAre(int n)
{
    return n == 1 ? L"is" : L"are";
}

std::wstring WasWere(int n)
{
    return n == 1 ? L"was" : L"were";
}

std::wstring HasHave(int n)
{
    return n == 1 ? L"has" : L"have";
}

std::wstring ItsTheir(int n)
{
    return n == 1 ? L"its" : L"their";
}

std::wstring ByteSizeText(int64_t bytes)
{
    // Both limits are inclusive, and a negative size falls into this first branch ("-5 bytes").
    if (bytes <= 1024)
        return Format(L"%I64d bytes", bytes);
    if (bytes <= 1048576)
        return Format(L"%01.02f KB (%I64d bytes)", static_cast<double>(bytes) / 1024, bytes);
    return Format(L"%01.02f MB (%I64d bytes)", static_cast<double>(bytes) / 1048576, bytes);
}

std::wstring ReplaceTrademarkSigns(std::wstring_view text)
{
    // " (R)" goes first so that the space in front of the sign is removed with it; the plain "(R)"
    // pass then catches the rest. Only "(c)" has a lower-case form here.
    std::wstring result = ReplaceAllRepeatedly(text, L" (R)", L"\u00ae");
    result = ReplaceAllRepeatedly(result, L"(R)", L"\u00ae");
    result = ReplaceAllRepeatedly(result, L"(C)", L"\u00a9");
    return ReplaceAllRepeatedly(result, L"(c)", L"\u00a9");
}

std::wstring FormatDouble(double x, int maxDecimals, int significantDigits, int minDecimals)
{
    if (std::isnan(x))
        return L"NAN";
    if (std::isinf(x))
        return x > 0 ? L"+INF" : L"-INF";

    // d estimates the digits before the point from the binary exponent: ceil(log10(2^e)).
    int e = 0;
    // Worked example: 2.5 is 0.625 * 2^2, so e = 2 and d = ceil(0.602) = 1; with significantDigits
    // 15 and maxDecimals 15, decimals is 14. For 1e20, e = 67, d = 21, wanted is -6, and no
    // decimals are printed.
    std::frexp(x, &e);
    const int64_t d = static_cast<int64_t>(std::ceil(e * std::log10(2.0)));
    const int64_t wanted = significantDigits - d; // 64 bits: no overflow for any int argument
    const int decimals = wanted <= 0 ? 0 : static_cast<int>(std::min<int64_t>(maxDecimals, wanted));

    std::wstring text = Format(L"%.*f", decimals, x);

    // Trailing zeros are cut only when they are decimals. The point must come before the last
    // non-zero character, so "100000" has no point and stays whole. "2.50000000000000" ends at its
    // '5' and becomes "2.5". "3.00000000000000" ends at its point and becomes "3.0" or "3",
    // depending on minDecimals.
    const size_t last = text.find_last_not_of(L'0');
    if (last == std::wstring::npos)
        return text;
    const size_t point = text.rfind(L'.', last);
    if (point == std::wstring::npos)
        return text;
    if (point < last)
        text.resize(last + 1);
    else if (minDecimals < 1)
        text.resize(point);
    else
        text.resize(point + 1 + static_cast<size_t>(minDecimals), L'0');
    return text;
}

std::wstring TrimTrailingZeros(std::wstring text)
{
    // Nothing at or before the first point is removed: "1.500" gives "1.5", "2.000" gives "2",
    // "100." gives "100", and "10" is returned unchanged.
    const size_t firstPoint = text.find(L'.');
    if (firstPoint == std::wstring::npos)
        return text;
    size_t end = text.size();
    while (end > firstPoint && (text[end - 1] == L'0' || text[end - 1] == L'.'))
        --end;
    text.resize(end);
    return text;
}

namespace
{

constexpr std::wstring_view Digits = L"0123456789";

// The number the Replace functions write: n when positive, else |n| + 1 (computed in 64 bits, so
// the lowest int gives 2147483649).
int64_t NumberToWrite(int n)
{
    return n > 0 ? n : -static_cast<int64_t>(n) + 1;
}

// Where the run of digits that ends t begins (t.size() when there is none).
size_t TrailingDigitsStart(std::wstring_view t)
{
    // For "Layer 12" the last non-digit is the space at index 5, so the digits start at 6. An
    // all-digit text gives 0, and a text with no trailing digit, or an empty text, gives its size.
    const size_t last = t.find_last_not_of(Digits);
    return last == std::wstring_view::npos ? 0 : last + 1;
}

// The value of digits when the 64-bit parse succeeds and it fits in an int, else -1.
int ParsedInt(std::wstring_view digits, bool positiveOnly)
{
    long long value = 0;
    // A failed or out-of-range read, a value outside int, or a value that is not positive when
    // positiveOnly is set all give -1. That is the same value the callers use for "no number".
    if (ParseNumber(digits, value).Status != VParseResult::Ok)
        return -1;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return -1;
    if (positiveOnly && value <= 0)
        return -1;
    return static_cast<int>(value);
}

} // namespace

int TrailingNumber(std::wstring_view text)
{
    // "Layer 12" gives 12 and "Layer" gives -1; "v99999999999" also gives -1 because the value
    // does not fit in an int.
    const std::wstring t = TrimWhitespace(text);
    const size_t start = TrailingDigitsStart(t);
    if (start == t.size())
        return -1;
    return ParsedInt(std::wstring_view(t).substr(start), false);
}

std::wstring ReplaceTrailingNumber(std::wstring_view text, int n)
{
    const std::wstring t = TrimWhitespace(text);
    // When TrailingNumber fails, any digits are kept and the number is appended: "Layer" with n 0
    // gives "Layer1", while "v99999999999" with n 2 gives "v999999999992".
    const std::wstring_view prefix = TrailingNumber(t) == -1
                                         ? std::wstring_view(t)
                                         : std::wstring_view(t).substr(0, TrailingDigitsStart(t));
    return Format(L"%s%I64d", prefix, NumberToWrite(n));
}

int ParenthesizedNumber(std::wstring_view text)
{
    const std::wstring t = TrimWhitespace(text);
    const size_t open = t.rfind(L'(');
    // The text must end in ')' and the last '(' must leave at least one character before it, so
    // "(x)" is the shortest accepted shape. For "Plot (2)", size 8 and open 5 give the
    // one-character substring "2".
    if (open == std::wstring::npos || t.size() < 3 || open > t.size() - 3 || t.back() != L')')
        return -1;
    return ParsedInt(std::wstring_view(t).substr(open + 1, t.size() - open - 2), true);
}

std::wstring ReplaceParenthesizedNumber(std::wstring_view text, int n)
{
    const std::wstring t = TrimWhitespace(text);
    const std::wstring number = Format(L"(%I64d)", NumberToWrite(n));
    // "Plot (2)" with n 5 keeps "Plot " and gives "Plot (5)". "Plot" with n 0 gives "Plot (1)",
    // and an empty text gives just "(1)". "Plot (0)" does not count as numbered, so it becomes
    // "Plot (0) (1)".
    if (ParenthesizedNumber(t) == -1)
        return t.empty() ? number : t + L" " + number;
    return t.substr(0, t.rfind(L'(')) + number;
}

} // namespace Ostrolux

#include "foundation/text/NumberParse.h"

#include "foundation/text/Locale.h"
#include "foundation/text/Strings.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <iterator>
#include <limits>
#include <locale.h>
#include <wchar.h>
#include <wctype.h>

namespace Ostrolux
{

namespace
{

bool IsWhite(wchar_t c)
{
    return iswspace_l(static_cast<wint_t>(c), EnUsLocale()) != 0;
}

bool IsDigit(wchar_t c)
{
    return c >= 0 && c <= 0xFF && isdigit_l(static_cast<int>(c), EnUsLocale()) != 0;
}

// Runs a standard conversion over the whole text and applies the range and trailing rules. convert
// gets the zero-terminated text and the end pointer to set; it returns the value and reports a range
// error through errno. rangeStatus maps (value) to the status of a range error, Ok meaning "none".
template <typename T, typename Convert, typename RangeStatus>
VParseResult ParseWith(std::wstring_view text, T& value, Convert convert, RangeStatus rangeStatus,
                       bool storeOnRangeError = true)
{
    const std::wstring copy(text); // zero-terminated for the C library
    wchar_t* end = nullptr;
    errno = 0;
    const T result = convert(copy.c_str(), &end);
    const bool rangeError = errno == ERANGE;
    const int64_t stop = end - copy.c_str();
    if (rangeError)
    {
        const int status = rangeStatus(result);
        if (status != VParseResult::Ok)
        {
            if (storeOnRangeError)
                value = result;
            return VParseResult(status, -1);
        }
    }
    value = result;
    for (size_t i = static_cast<size_t>(stop); i < copy.size(); ++i)
    {
        if (!IsWhite(copy[i]))
            return VParseResult(VParseResult::InvalidCharacter, stop);
    }
    return VParseResult();
}

template <typename Narrow, typename Wide> VParseResult Narrowed(VParseResult result, Wide wide, Narrow& value)
{
    constexpr Wide highest = static_cast<Wide>(std::numeric_limits<Narrow>::max());
    if (wide > highest)
    {
        value = std::numeric_limits<Narrow>::max();
        return VParseResult(VParseResult::AboveRange, -1);
    }
    if constexpr (std::is_signed_v<Wide>)
    {
        constexpr Wide lowest = static_cast<Wide>(std::numeric_limits<Narrow>::min());
        if (wide < lowest)
        {
            value = std::numeric_limits<Narrow>::min();
            return VParseResult(VParseResult::BelowRange, -1);
        }
    }
    value = static_cast<Narrow>(wide);
    return result;
}

} // namespace

VParseResult ParseNumber(std::wstring_view text, long long& value)
{
    return ParseWith(
        text, value, [](const wchar_t* s, wchar_t** end) { return wcstoll_l(s, end, 10, EnUsLocale()); },
        [](long long v)
        {
            return v == std::numeric_limits<long long>::max()   ? VParseResult::AboveRange
                   : v == std::numeric_limits<long long>::min() ? VParseResult::BelowRange
                                                                : VParseResult::Ok;
        });
}

VParseResult ParseNumber(std::wstring_view text, long& value)
{
    long long wide = 0;
    const VParseResult result = ParseNumber(text, wide);
    value = static_cast<long>(wide);
    return result;
}

VParseResult ParseNumber(std::wstring_view text, int32_t& value)
{
    long long wide = 0;
    const VParseResult result = ParseNumber(text, wide);
    return Narrowed(result, wide, value);
}

VParseResult ParseNumber(std::wstring_view text, unsigned long long& value)
{
    return ParseWith(
        text, value, [](const wchar_t* s, wchar_t** end) { return wcstoull_l(s, end, 10, EnUsLocale()); },
        [](unsigned long long v)
        {
            return v == std::numeric_limits<unsigned long long>::max() ? VParseResult::AboveRange
                                                                       : VParseResult::Ok;
        });
}

VParseResult ParseNumber(std::wstring_view text, unsigned long& value)
{
    unsigned long long wide = 0;
    const VParseResult result = ParseNumber(text, wide);
    value = static_cast<unsigned long>(wide);
    return result;
}

VParseResult ParseNumber(std::wstring_view text, uint32_t& value)
{
    unsigned long long wide = 0;
    const VParseResult result = ParseNumber(text, wide);
    return Narrowed(result, wide, value);
}

namespace
{

auto ConvertDouble = [](const wchar_t* s, wchar_t** end) { return wcstod_l(s, end, EnUsLocale()); };

// Only an overflow to positive infinity is out of range; underflow and negative infinity are not.
auto DoubleRange = [](double v) { return v == HUGE_VAL ? VParseResult::AboveRange : VParseResult::Ok; };

// The longest plain decimal that ReadPlainDecimal takes: too short to overflow or underflow a double.
constexpr size_t PlainDecimalLimit = 40;

// Reads a plain decimal (an optional '-', digits, and optionally a '.' followed by digits, nothing
// else, at most PlainDecimalLimit characters: what data fields mostly hold) without the C library's
// copy and locale, to the same value: wcstod rounds correctly, and so does each way here. Digits that
// form an integer below 2^53 with at most 22 decimals are divided by the power of ten, both exact, in
// one correctly rounded division; longer ones go to std::from_chars. False for any other text, which
// goes to wcstod.
bool ReadPlainDecimal(std::wstring_view text, double& value)
{
    static constexpr double PowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr uint64_t ExactLimit = uint64_t{1} << 53;
    if (text.empty() || text.size() > PlainDecimalLimit)
        return false;
    const auto isDigit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
    char narrow[PlainDecimalLimit];
    bool point = false;
    uint64_t digits = 0;
    size_t decimals = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const wchar_t c = text[i];
        const bool sign = c == L'-' && i == 0;
        const bool firstPoint = c == L'.' && !point && i > 0 && isDigit(text[i - 1]);
        if (!isDigit(c) && !sign && !firstPoint)
            return false;
        point = point || firstPoint;
        narrow[i] = static_cast<char>(c);
        if (isDigit(c) && digits < ExactLimit)
        {
            digits = digits * 10 + static_cast<uint64_t>(c - L'0');
            decimals += point ? 1 : 0;
        }
        else if (isDigit(c))
            digits = ExactLimit; // too many digits for the division
    }
    if (!isDigit(text.back()))
        return false;
    if (digits < ExactLimit && decimals < std::size(PowersOfTen))
    {
        const double magnitude = static_cast<double>(digits) / PowersOfTen[decimals];
        value = text[0] == L'-' ? -magnitude : magnitude;
        return true;
    }
    const char* end = narrow + text.size();
    const std::from_chars_result result = std::from_chars(narrow, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

} // namespace

VParseResult ParseNumber(std::wstring_view text, double& value)
{
    double plain = 0;
    if (ReadPlainDecimal(text, plain))
    {
        value = plain;
        return VParseResult();
    }
    return ParseWith(text, value, ConvertDouble, DoubleRange);
}

VParseResult ParseNumber(std::wstring_view text, float& value)
{
    double wide = 0;
    const VParseResult result = ParseWith(text, wide, ConvertDouble, DoubleRange, false);
    if (result.Status == VParseResult::AboveRange)
        return result; // value not written
    if (wide > FLT_MAX)
    {
        value = FLT_MAX;
        return VParseResult(VParseResult::AboveRange, -1);
    }
    if (wide < -FLT_MAX)
    {
        value = -FLT_MAX;
        return VParseResult(VParseResult::BelowRange, -1);
    }
    value = static_cast<float>(wide);
    return result;
}

bool IsDigits(std::wstring_view text)
{
    for (wchar_t c : TrimWhitespace(text))
    {
        if (!IsDigit(c))
            return false;
    }
    return true;
}

bool IsFloat(std::wstring_view text)
{
    const std::wstring copy(text);
    VScopedEnUsLocale locale;
    float value = 0;
    return std::swscanf(copy.c_str(), L"%f", &value) == 1;
}

bool IsNumber(std::wstring_view text)
{
    const std::wstring t = TrimWhitespace(text);
    size_t i = 0;
    if (!t.empty() && (t[0] == L'+' || t[0] == L'-'))
        i = 1;
    if (i >= t.size())
        return false; // empty, or a sign alone
    bool point = false;
    for (; i < t.size(); ++i)
    {
        const wchar_t c = t[i];
        if (IsDigit(c))
            continue;
        if (c == L'.')
        {
            if (point)
                return false;
            point = true;
            continue;
        }
        if (c == L'e' || c == L'E' || c == L'^')
        {
            ++i;
            if (i < t.size() && (t[i] == L'+' || t[i] == L'-'))
                ++i;
            for (; i < t.size(); ++i)
            {
                if (!IsDigit(t[i]))
                    return false;
            }
            return true;
        }
        return false;
    }
    return true;
}

} // namespace Ostrolux

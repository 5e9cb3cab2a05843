/*
 * Implements the updater's string helpers, mostly by forwarding to the foundation's functions;
 * case mapping goes through QString, and ParseInt64 checks every character and each overflow
 * itself.
 */
#include "updater/Strings.h"

#include "foundation/files/TextReader.h"
#include "foundation/text/Encoding.h"

#include <QString>
#include <limits>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

std::vector<std::wstring> SplitAtAny(const std::wstring& text, const wchar_t* separators)
{
    std::vector<std::wstring> pieces;
    // Empty pieces are kept: "a,,b" split at "," gives "a", "" and "b".
    boost::algorithm::split(pieces, text, boost::algorithm::is_any_of(separators),
                            boost::algorithm::token_compress_off);
    return pieces;
}

std::wstring TrimLeftChar(std::wstring_view text, char ch)
{
    return Ostrolux::TrimLeft(text, ch);
}

std::wstring ToLower(std::wstring_view text)
{
    return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdWString();
}

std::wstring ToUpper(std::wstring_view text)
{
    return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size())).toUpper().toStdWString();
}

bool ParseInt64(const std::wstring& text, int64_t& value, bool removeCommas)
{
    value = 0;
    const std::wstring t = Trim(removeCommas ? RemoveCommas(text) : text);
    if (t.empty())
        return false;
    const bool negative = t[0] == L'-';
    const size_t first = (negative || t[0] == L'+') ? 1 : 0;
    // The magnitude is gathered unsigned: the lowest value has no positive counterpart.
    const uint64_t limit = negative ? uint64_t{1} << 63 : uint64_t{std::numeric_limits<int64_t>::max()};
    uint64_t magnitude = 0;
    for (size_t i = first; i < t.size(); ++i)
    {
        if (t[i] < L'0' || t[i] > L'9')
            return false;
        const auto digit = static_cast<uint64_t>(t[i] - L'0');
        // Tests the overflow before it happens: with magnitude 922337203685477580 and a positive
        // limit, digit 8 gives (limit - 8) / 10 = 922337203685477579 and fails, while 7 passes and
        // yields the largest int64.
        if (magnitude > (limit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    // The negation is done on the unsigned magnitude, so 2^63 becomes the lowest int64 with no
    // signed overflow.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

bool IsInt32(const std::wstring& text, bool removeCommas)
{
    int64_t value = 0;
    // A valid 64-bit text outside the int32 range gives false, as does any text ParseInt64
    // rejects.
    return ParseInt64(text, value, removeCommas) && value >= std::numeric_limits<int32_t>::min() &&
           value <= std::numeric_limits<int32_t>::max();
}

int ToInt(const std::wstring& text)
{
    return Ostrolux::WideToInt(text);
}

std::wstring AnsiToWide(const std::string& text)
{
    return Ostrolux::Utf8ToWide(text);
}

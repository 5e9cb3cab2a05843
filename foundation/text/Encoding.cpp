/*
 * Converts wide strings to and from UTF-8, the narrow message encoding and UTF-16. Wide input is
 * read with NextCodePoint, which joins surrogate pairs, and AppendUtf8 writes the UTF-8. UTF-8
 * input goes through DecodeUtf8, which reports each malformed sequence with its maximal subpart.
 * Utf8ToWide replaces such a sequence with U+FFFD, while NarrowToWide stops there. The UTF-8
 * conversions first copy the leading ASCII run with CopyAsciiPrefix and decode only what follows
 * it. Utf8Length and Utf8FittingLength count bytes with Utf8BytesOf, which mirrors what WideToUtf8
 * writes.
 */
#include "foundation/text/Encoding.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <cwchar>
#include <type_traits>

namespace Ostrolux
{

namespace
{

constexpr uint32_t ReplacementCharacter = 0xFFFD;
// This is the largest 32-bit int. CheckConvertibleLength refuses longer input before any work is
// done.
constexpr size_t MaxConvertibleLength = 2147483647;

void CheckConvertibleLength(size_t length)
{
    if (length > MaxConvertibleLength)
        throw std::overflow_error("Input string too long: size_t-length doesn't fit into int.");
}

bool IsHighSurrogate(uint32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(uint32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

bool IsScalarValue(uint32_t c)
{
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

uint32_t CombineSurrogates(uint32_t high, uint32_t low)
{
    // For example, high 0xD83D and low 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The code point at units[i] (a high surrogate directly followed by a low one counts as the
// character they encode); advances i past it. Negative wide characters come out above U+10FFFF.
template <typename Unit> uint32_t NextCodePoint(std::basic_string_view<Unit> units, size_t& i)
{
    uint32_t c = static_cast<uint32_t>(units[i++]);
    // A high surrogate at the end of the text, or one followed by anything other than a low
    // surrogate, is returned alone.
    if (IsHighSurrogate(c) && i < units.size() && IsLowSurrogate(static_cast<uint32_t>(units[i])))
        c = CombineSurrogates(c, static_cast<uint32_t>(units[i++]));
    return c;
}

void AppendUtf8(std::string& out, uint32_t c)
{
    // The caller must pass a scalar value; the callers substitute U+FFFD or stop first. For
    // example, U+00E9 gives 0xC0 | 0x03 = 0xC3, then 0x80 | 0x29 = 0xA9.
    if (c < 0x80)
    {
        out += static_cast<char>(c);
    }
    else if (c < 0x800)
    {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The length of the code point's UTF-8 form in bytes, as AppendUtf8 writes it (U+FFFD for a value
// that has none).
size_t Utf8BytesOf(uint32_t c)
{
    // A non-scalar value counts three bytes because WideToUtf8 writes U+FFFD, whose UTF-8 form is
    // three bytes, in its place.
    if (!IsScalarValue(c))
        return 3;
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Copies the text's leading ASCII characters (the whole of most texts) into out, which it empties
// first and makes room in for the whole text; returns how many it copied.
template <typename To, typename From>
size_t CopyAsciiPrefix(std::basic_string_view<From> text, std::basic_string<To>& out)
{
    size_t count = 0;
    // The unsigned cast stops a negative wchar_t, or a char byte at or above 0x80, from passing as
    // ASCII.
    while (count < text.size() && static_cast<std::make_unsigned_t<From>>(text[count]) < 0x80)
        ++count;
    // Room is reserved for the whole input length, so the following appends often need no
    // reallocation.
    out.reserve(text.size());
    out.resize(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<To>(text[i]);
    return count;
}

struct VUtf8Sequence
{
    uint32_t CodePoint;
    size_t Length; // bytes taken; for a malformed sequence its maximal subpart (at least 1)
    bool Valid;
};

// Decodes the sequence at text[i] (i < size). A malformed sequence is reported with the length of
// its maximal subpart: the lead byte and the continuation bytes that were still acceptable.
VUtf8Sequence DecodeUtf8(std::string_view text, size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80)
        return {lead, 1, true};

    size_t continuations = 0;
    uint32_t codePoint = 0;
    // Only the first continuation byte may have a narrowed range; the loop resets the range to
    // 0x80..0xBF after it.
    unsigned char low = 0x80, high = 0xBF; // the acceptable range of the next byte
    // Leads 0xC0 and 0xC1 are left out because they could only encode overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        continuations = 1;
        codePoint = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        continuations = 2;
        codePoint = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        continuations = 3;
        codePoint = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90; // no overlong forms
        else if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    }
    else
    {
        // Bytes 0x80..0xC1 and 0xF5..0xFF start no sequence, so one byte is consumed and reported
        // invalid.
        return {0, 1, false};
    }

    size_t length = 1;
    for (size_t k = 0; k < continuations; ++k)
    {
        // A truncated sequence at the end reports the lead and the accepted continuations. For
        // example, E2 82 at the end of the text gives length 2.
        if (i + length >= text.size())
            return {0, length, false};
        const auto byte = static_cast<unsigned char>(text[i + length]);
        // For example, E0 80 fails here with length 1, so the 0x80 is decoded next as its own
        // invalid byte, giving two U+FFFD.
        if (byte < low || byte > high)
            return {0, length, false};
        codePoint = (codePoint << 6) | (byte & 0x3F);
        ++length;
        low = 0x80;
        high = 0xBF;
    }
    return {codePoint, length, true};
}

} // namespace

EncodingError::EncodingError(const std::string& message, uint32_t errorCode)
    : std::runtime_error(message), ErrorCode(errorCode)
{
}

std::wstring Utf8ToWide(std::string_view text)
{
    if (text.empty())
        return {};
    CheckConvertibleLength(text.size());
    std::wstring result;
    // Decoding starts after the ASCII prefix that CopyAsciiPrefix has already copied into result.
    for (size_t i = CopyAsciiPrefix(text, result); i < text.size();)
    {
        const VUtf8Sequence sequence = DecodeUtf8(text, i);
        // Each sequence, valid or not, yields exactly one wide character, so result never grows
        // longer than the input.
        result += static_cast<wchar_t>(sequence.Valid ? sequence.CodePoint : ReplacementCharacter);
        i += sequence.Length;
    }
    return result;
}

std::wstring Utf8ToWide(const std::string& text)
{
    return Utf8ToWide(std::string_view(text));
}

std::wstring Utf8ToWide(const char* text)
{
    return text ? Utf8ToWide(std::string_view(text, std::strlen(text))) : std::wstring();
}

std::string WideToUtf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    CheckConvertibleLength(text.size());
    std::string result;
    for (size_t i = CopyAsciiPrefix(text, result); i < text.size();)
    {
        const uint32_t c = NextCodePoint(text, i);
        // Lone surrogates, and values above U+10FFFF or negative, are written as U+FFFD rather
        // than failing.
        AppendUtf8(result, IsScalarValue(c) ? c : ReplacementCharacter);
    }
    return result;
}

std::string WideToUtf8(const std::wstring& text)
{
    return WideToUtf8(std::wstring_view(text));
}

std::string WideToUtf8(const wchar_t* text)
{
    return text ? WideToUtf8(std::wstring_view(text, std::wcslen(text))) : std::string();
}

size_t Utf8Length(std::wstring_view text)
{
    size_t bytes = 0;
    for (size_t i = 0; i < text.size();)
        bytes += Utf8BytesOf(NextCodePoint(text, i));
    return bytes;
}

size_t Utf8FittingLength(std::wstring_view text, size_t maxBytes)
{
    size_t bytes = 0;
    size_t fitting = 0;
    while (fitting < text.size())
    {
        // next advances past a whole surrogate pair, so the returned count never splits a pair.
        // For example, "aé" with maxBytes 2 gives 1 for 'a' and 4 in total for 'é', so the
        // function returns 1.
        size_t next = fitting;
        bytes += Utf8BytesOf(NextCodePoint(text, next));
        if (bytes > maxBytes)
            break;
        fitting = next;
    }
    return fitting;
}

std::string WideToNarrow(std::wstring_view text)
{
    std::string result;
    for (size_t i = 0; i < text.size();)
    {
        const uint32_t c = NextCodePoint(text, i);
        // Unlike WideToUtf8, this stops at the character instead of substituting U+FFFD, so
        // nothing after it is kept.
        if (!IsScalarValue(c))
            break;
        AppendUtf8(result, c);
    }
    return result;
}

std::wstring NarrowToWide(std::string_view text)
{
    std::wstring result;
    // A zero byte ends the text even inside the view's length.
    for (size_t i = 0; i < text.size() && text[i] != '\0';)
    {
        const VUtf8Sequence sequence = DecodeUtf8(text, i);
        // A malformed or truncated sequence ends the result here and drops the rest of the text.
        if (!sequence.Valid)
            break;
        result += static_cast<wchar_t>(sequence.CodePoint);
        i += sequence.Length;
    }
    return result;
}

std::u16string ToUtf16(std::wstring_view text)
{
    std::u16string result;
    result.reserve(text.size());
    for (const wchar_t wc : text)
    {
        const auto c = static_cast<uint32_t>(wc);
        // Values up to 0xFFFF, lone surrogates included, become one code unit unchanged.
        if (c <= 0xFFFF)
        {
            result += static_cast<char16_t>(c);
        }
        else if (c <= 0x10FFFF)
        {
            // For example, U+1F600 becomes 0x1F600 - 0x10000 = 0xF600, giving high 0xD800 + 0x3D =
            // 0xD83D and low 0xDC00 + 0x200 = 0xDE00.
            result += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            result += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        else
        {
            // A 32-bit value has at most 8 hex digits, and the zeroed ninth byte terminates them
            // for the message.
            char hex[9] = {};
            std::to_chars(hex, hex + 8, c, 16);
            throw EncodingError(
                std::string("Cannot convert to UTF-16: 0x") + hex + " is not a Unicode character.", EILSEQ);
        }
    }
    return result;
}

std::wstring FromUtf16(std::u16string_view text)
{
    std::wstring result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();)
        result += static_cast<wchar_t>(NextCodePoint(text, i));
    return result;
}

std::string ToUtf16Le(std::wstring_view text)
{
    const std::u16string units = ToUtf16(text);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t unit : units)
    {
        // The low byte is written first, as little-endian order requires.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::wstring FromUtf16Le(std::string_view bytes)
{
    // The size is checked before any byte is read, so a trailing half unit is never silently
    // dropped.
    if (bytes.size() % 2 != 0)
        throw EncodingError("Cannot convert from UTF-16LE: " + std::to_string(bytes.size()) +
                                " bytes are not a whole number of 16-bit code units.",
                            EINVAL);
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return FromUtf16(units);
}

} // namespace Ostrolux

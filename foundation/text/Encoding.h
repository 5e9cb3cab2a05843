#pragma once

// Text conversions at the system's edges: UTF-8 (SQLite, data files, logs, file names), the narrow
// encoding of exception messages (UTF-8 in this build) and UTF-16 (registry data, UTF-16 text
// files, counted strings in data files, pipe frames).
//
// A wide string holds one Unicode code point per wchar_t. A lone surrogate (U+D800..U+DFFF) read
// from UTF-16 stays in the wide string as its own code unit, as it would in a Windows wide string,
// so UTF-16 round-trips unchanged; the UTF-8 conversion writes it as U+FFFD.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Ostrolux
{

// A conversion that cannot be made. ErrorCode holds the system's error number (EILSEQ for text that
// has no form in the target encoding, EINVAL for input that cannot be a text of the source encoding).
class EncodingError : public std::runtime_error
{
public:
    EncodingError(const std::string& message, uint32_t errorCode);

    uint32_t ErrorCode;
};

// UTF-8 to wide. Malformed UTF-8 does not fail: each maximal malformed subpart becomes U+FFFD.
// Zero bytes inside the length are converted like other characters. A null pointer is the empty text.
// Throws std::overflow_error for more than 2147483647 bytes.
std::wstring Utf8ToWide(std::string_view text);
std::wstring Utf8ToWide(const std::string& text);
std::wstring Utf8ToWide(const char* text);

// Wide to UTF-8. A lone surrogate and a value outside Unicode become U+FFFD; a high surrogate
// directly followed by a low one is written as the character they encode. A null pointer is the
// empty text. Throws std::overflow_error for more than 2147483647 characters.
std::string WideToUtf8(std::wstring_view text);
std::string WideToUtf8(const std::wstring& text);
std::string WideToUtf8(const wchar_t* text);
// The length in bytes of WideToUtf8 (text), without converting it.
size_t Utf8Length(std::wstring_view text);
// How many of the text's first characters WideToUtf8 writes in at most maxBytes bytes: the longest
// start of the text that fits (a surrogate pair is kept whole).
size_t Utf8FittingLength(std::wstring_view text, size_t maxBytes);

// The narrow encoding of messages (UTF-8 in this build). Never throws: WideToNarrow stops at the first
// character that has no UTF-8 form (a lone surrogate, a value outside Unicode); NarrowToWide stops at
// the first zero byte, the first malformed sequence and an incomplete sequence at the end. Each returns
// what was converted before that point.
std::string WideToNarrow(std::wstring_view text);
std::wstring NarrowToWide(std::string_view text);

// Wide to UTF-16: characters above U+FFFF become surrogate pairs, lone surrogates are kept as they are.
// A value above U+10FFFF (or negative) has no UTF-16 form: EncodingError with EILSEQ.
std::u16string ToUtf16(std::wstring_view text);

// UTF-16 to wide: surrogate pairs become one character; a lone surrogate is kept as it is. Never throws.
std::wstring FromUtf16(std::u16string_view text);

// Wide to UTF-16 little-endian bytes, without a terminator. Fails like ToUtf16.
std::string ToUtf16Le(std::wstring_view text);

// UTF-16 little-endian bytes to wide, as FromUtf16. An odd number of bytes cannot be UTF-16:
// EncodingError with EINVAL.
std::wstring FromUtf16Le(std::string_view bytes);

} // namespace Ostrolux

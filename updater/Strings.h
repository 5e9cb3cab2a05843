#pragma once

// The updater's string helpers. Most are the foundation's (foundation/text/Strings.h), named here so that
// the updater's code uses them without a namespace; the few that behave differently are the
// updater's own: case mapping of the whole text at once (a character may map to several), integer
// parsing that accepts nothing but a sign and decimal digits, and the decoding of the bytes that
// other programs print. Nothing here keeps state; any thread may call it.

#include "foundation/text/Strings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using Ostrolux::Contains;
using Ostrolux::IsBlank;
using Ostrolux::IsEqualNoCase;
using Ostrolux::LastChar;
using Ostrolux::Left;
using Ostrolux::RemoveCommas;
using Ostrolux::ReplaceAll;
using Ostrolux::ReplaceAllIgnoreCase;
using Ostrolux::ReplaceAllInPlace;
using Ostrolux::ReplaceAllRepeatedly;
using Ostrolux::Right;
using Ostrolux::Trim;
using Ostrolux::TrimLeft;
using Ostrolux::TrimRight;
using Ostrolux::TrimWhitespace;

// The pieces between the separators: every one of the characters ends a piece, so adjacent
// separators leave empty pieces; a text without separators is one piece.
std::vector<std::wstring> SplitAtAny(const std::wstring& text, const wchar_t* separators);

// Every leading ch removed.
std::wstring TrimLeftChar(std::wstring_view text, char ch);

// The whole text lower-cased (upper-cased) by Unicode's full case mapping, which may change its
// length ("ß" upper-cases to "SS"); the same in every locale.
std::wstring ToLower(std::wstring_view text);
std::wstring ToUpper(std::wstring_view text);

// Reads a whole text as a signed 64-bit integer: after commas are removed (removeCommas) and spaces,
// tabs, CR and LF are trimmed at both ends, the text must be an optional "+" or "-" followed by
// decimal digits; a sign alone reads as 0. Anything else, an empty text and a value beyond the 64-bit
// range fail with value 0.
bool ParseInt64(const std::wstring& text, int64_t& value, bool removeCommas);
// ParseInt64 succeeds and the value fits a signed 32-bit integer.
bool IsInt32(const std::wstring& text, bool removeCommas);
// The C library's _wtoi: leading white space, an optional sign, then the digits up to the first other
// character; 0 when there are none; saturated at the 32-bit limits.
int ToInt(const std::wstring& text);

// The bytes that another program printed, as text. They are UTF-8 on this system; a malformed
// sequence becomes U+FFFD.
std::wstring AnsiToWide(const std::string& text);

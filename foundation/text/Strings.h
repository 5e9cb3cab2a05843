#pragma once

// Free functions on wide strings (and a few on narrow byte strings): trimming, case mapping,
// case-insensitive comparison and search, substrings, replacement, token popping, character-class
// tests and case-style converters.
//
// Character classes:
// - trim set: exactly space, tab, carriage return and line feed;
// - byte-range white space: a character up to U+00FF that narrow isspace accepts (U+0009..U+000D
//   and U+0020); nothing above U+00FF;
// - letter: iswalpha; case mapping: towupper/towlower, one character to one character, so a position
//   found in a mapped copy is valid in the original text.
// Classes and case mappings use the en-US locale (EnUsLocale()) that every thread of the system runs
// with, so the results do not depend on the process locale.
//
// Positions and lengths count characters; "not found" is std::wstring::npos. Narrow characters
// given as fill or trim characters are widened with their sign as a 16-bit wide character
// (bytes 0x80..0xFF become U+FF80..U+FFFF).

#include "foundation/text/NumberText.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace Ostrolux
{

// The strings of [first, last) in order, with the separator between each two neighbours.
template <typename Iterator>
std::wstring JoinStrings(const std::wstring& separator, Iterator first, Iterator last)
{
    std::wostringstream out;
    for (Iterator it = first; it != last; ++it)
    {
        if (it != first)
            out << separator;
        out << *it;
    }
    return out.str();
}

// The 32-bit codes of [first, last) in order as unsigned decimals (no sign, no grouping: a code with
// the highest bit set, 0x92000000, is 2449473536 even when it is held in a signed type), with the
// separator between each two neighbours.
template <typename Iterator>
std::wstring JoinNumbers(const std::wstring& separator, Iterator first, Iterator last)
{
    using Value = std::remove_cvref_t<decltype(*first)>;
    static_assert(std::is_integral_v<Value> && sizeof(Value) <= sizeof(uint32_t),
                  "JoinNumbers joins 32-bit codes");
    std::wstring text;
    for (Iterator it = first; it != last; ++it)
    {
        if (it != first)
            text += separator;
        text += ToString(static_cast<unsigned int>(static_cast<uint32_t>(*it)));
    }
    return text;
}

// Trimming and padding

std::wstring Trim(std::wstring_view text);
std::wstring TrimLeft(std::wstring_view text);
std::wstring TrimLeft(std::wstring_view text, char c);
std::wstring TrimRight(std::wstring_view text);
std::wstring TrimRight(std::wstring_view text, char c);
std::wstring TrimWhitespace(std::wstring_view text);
std::wstring TrimLeadingWhitespace(std::wstring_view text);
std::wstring TrimTrailingWhitespace(std::wstring_view text);
std::wstring RemoveWhitespace(std::wstring_view text);
// Adds width - length copies of fill after (padAtEnd) or before the text when it is shorter than width.
std::wstring Pad(std::wstring_view text, int width, bool padAtEnd, char fill);

// Case

// Every letter replaced by its upper-case (lower-case) mapping; other characters unchanged.
std::wstring ToUpper(std::wstring_view text);
std::wstring ToLower(std::wstring_view text);
std::wstring CapitalizeFirst(std::wstring_view text);

// Comparison and search

// Same length and every pair of characters equal after towlower (letters or not).
bool IsEqualNoCase(std::wstring_view a, std::wstring_view b);
// ToUpper(a) == ToUpper(b); the second form compares the first n characters of each.
bool EqualsIgnoreCase(std::wstring_view a, std::wstring_view b);
bool EqualsIgnoreCase(std::wstring_view a, std::wstring_view b, int n);
// Compare after skipping every byte-range white space character, characters mapped with towlower.
bool EqualsIgnoringCaseAndWhitespace(std::wstring_view a, std::wstring_view b);
bool LessIgnoringCaseAndWhitespace(std::wstring_view a, std::wstring_view b);
// ToLower(a) sorts before ToLower(b).
bool LessNoCase(std::wstring_view a, std::wstring_view b);
bool StartsWith(std::wstring_view text, std::wstring_view prefix);
bool EndsWith(std::wstring_view text, std::wstring_view suffix, bool caseSensitive);
bool Contains(std::wstring_view text, std::wstring_view part);
// Position of ToUpper(part) in ToUpper(text), or npos.
size_t FindIgnoreCase(std::wstring_view text, std::wstring_view part);
// The last character, 0 for the empty text (the narrow form: the last byte as a signed value).
wchar_t LastChar(std::wstring_view text);
int LastChar(const char* text);

// Substrings. A negative int count is taken as the largest size_t (so it means "all").

std::wstring Left(std::wstring_view text, size_t n);
std::wstring Left(std::wstring_view text, int n);
std::wstring Right(std::wstring_view text, size_t n);
std::wstring Right(std::wstring_view text, int n);
// Throws std::out_of_range "invalid string position" when index is beyond the end of the text.
std::wstring Mid(std::wstring_view text, size_t index, size_t count);
std::wstring Mid(std::wstring_view text, int index, int count);

// Replacement. An empty find text replaces nothing.

// Each occurrence, scanning left to right; text created by a replacement is not searched again.
std::wstring ReplaceAll(std::wstring_view text, std::wstring_view find, std::wstring_view replacement);
// ReplaceAll again and again until find no longer occurs (one pass when the replacement itself
// contains find, which could never end).
std::wstring ReplaceAllRepeatedly(std::wstring_view text, std::wstring_view find,
                                  std::wstring_view replacement);
// In place: replaces the first occurrence from the start of the text until none is left (one
// left-to-right pass when the replacement contains find); returns the number of replacements.
unsigned ReplaceAllInPlace(std::wstring& text, std::wstring_view find, std::wstring_view replacement);
// Each occurrence at or after startIndex, matched on upper-cased copies.
std::wstring ReplaceAllIgnoreCase(std::wstring_view text, std::wstring_view find,
                                  std::wstring_view replacement, size_t startIndex);
std::wstring RemoveCommas(std::wstring_view text);
std::wstring RemoveCommasAndQuotes(std::wstring_view text);
// Removes \ / : * ? " < > |
std::wstring RemoveInvalidFileNameChars(std::wstring_view text);

// Tokens and tests

// Removes and returns the text before the first delimiter; the whole text when there is none (or the
// delimiter is empty). With skipEmpty, leading delimiters are skipped instead of giving empty tokens.
std::wstring PopToken(std::wstring& text, std::wstring_view delimiter, bool skipEmpty);
// Every character is byte-range white space (the empty text is blank).
bool IsBlank(std::wstring_view text);
// In place: every byte before the first '<' and after the last '>' becomes a space; a text without
// '>' or without '<' becomes all spaces.
void BlankOutsideXmlMarkup(std::string& text);
// One character per byte (count bytes from bytes; nothing for a negative count or a null pointer).
std::wstring WidenBytes(int count, const char* bytes);
std::wstring StringOrDefault(const wchar_t* p, const std::wstring& fallback);
std::string StringOrDefault(const char* p, const std::string& fallback);

// Case-style converters

// First character upper-cased when it is a letter up to U+00FF; "." appended unless already there.
std::wstring MakeSentence(std::wstring_view text);
// The text in double quotes, each apostrophe in it turned into a double quote.
std::wstring QuoteText(std::wstring_view text);
// Shortened to maxLength - 2 characters + "..." when longer than maxLength; "&" doubled.
std::wstring ToCaption(std::wstring_view text, int64_t maxLength);
// Spaces removed, the character after each run of spaces upper-cased (never the first character);
// with lowerRest everything but the first character is lower-cased first.
std::wstring ToCamelCase(std::wstring_view text, bool lowerRest);
// A space before each character that upper-casing leaves unchanged and that follows one it changes.
std::wstring SplitCamelCase(std::wstring_view text);
// Every character after a space upper-cased; the first character unchanged.
std::wstring CapitalizeWords(std::wstring_view text);
// First character upper-cased (not in the unit "dB"), the first letter of each further word
// lower-cased unless the word looks like an abbreviation or is "Sa" or "Sv".
std::wstring ToSentenceCase(std::wstring_view text);

} // namespace Ostrolux

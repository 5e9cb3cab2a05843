/*
 * Wide-string helpers for trimming, padding, case, comparison, search, substrings, replacement,
 * tokens and caption styles. All case mapping and letter tests use the en-US locale from
 * EnUsLocale, so results do not depend on the process locale. Two notions of blank are kept apart.
 * Trim, TrimLeft and TrimRight remove only space, tab, CR and LF. The Whitespace functions,
 * IsBlank and the comparisons use isspace over the values 0 to 0xFF. Case mapping works one
 * character at a time and keeps the text's length, which lets ReplaceAllIgnoreCase, FindIgnoreCase
 * and SplitCamelCase use indices from an upper-cased copy in the original.
 */
#include "foundation/text/Strings.h"

#include "foundation/text/Locale.h"

#include <algorithm>
#include <ctype.h>
#include <stdexcept>
#include <utility>
#include <wctype.h>

namespace Ostrolux
{

namespace
{

// The wide classification and mapping calls take wint_t, so every character is converted here
// first.
wint_t Code(wchar_t c)
{
    return static_cast<wint_t>(c);
}

// towupper/towlower of every character.
wchar_t MapUpper(wchar_t c)
{
    return static_cast<wchar_t>(towupper_l(Code(c), EnUsLocale()));
}

wchar_t MapLower(wchar_t c)
{
    return static_cast<wchar_t>(towlower_l(Code(c), EnUsLocale()));
}

bool IsLetter(wchar_t c)
{
    return iswalpha_l(Code(c), EnUsLocale()) != 0;
}

// Case mapping of letters only, as ToUpper and ToLower do it.
wchar_t UpperChar(wchar_t c)
{
    // Only letters are mapped, so digits and punctuation are returned untouched whatever the
    // locale tables hold for them.
    return IsLetter(c) ? MapUpper(c) : c;
}

wchar_t LowerChar(wchar_t c)
{
    return IsLetter(c) ? MapLower(c) : c;
}

bool IsTrimChar(wchar_t c)
{
    // Vertical tab and form feed are not included, unlike IsByteRangeSpace, so Trim leaves them
    // where TrimWhitespace removes them.
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

bool IsByteRangeSpace(wchar_t c)
{
    // isspace is defined only for values up to 0xFF, so wider characters are never treated as
    // space; U+3000, for example, is kept by TrimWhitespace.
    return c >= 0 && c <= 0xFF && isspace_l(static_cast<int>(c), EnUsLocale()) != 0;
}

// A narrow character widened with its sign as a 16-bit wide character.
wchar_t WidenChar(char c)
{
    // Bytes up to 0x7F are unchanged, but a byte above 0x7F is sign-extended: '\xE9' becomes
    // U+FFE9, not U+00E9. WidenBytes zero-extends instead.
    return static_cast<wchar_t>(static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(c))));
}

// A negative int count stands for "all".
size_t CountFromInt(int n)
{
    // npos passed to substr means "to the end", which is how a negative count selects the whole
    // rest.
    return n < 0 ? std::wstring::npos : static_cast<size_t>(n);
}

template <typename Predicate>
std::wstring TrimIf(std::wstring_view text, bool atStart, bool atEnd, Predicate isTrimmed)
{
    // The end loop stops at first, so a text made only of trimmed characters gives the empty text,
    // not an overlapping range.
    size_t first = 0, last = text.size();
    if (atStart)
        while (first < last && isTrimmed(text[first]))
            ++first;
    if (atEnd)
        while (last > first && isTrimmed(text[last - 1]))
            --last;
    return std::wstring(text.substr(first, last - first));
}

template <typename Predicate> std::wstring RemoveIf(std::wstring_view text, Predicate isRemoved)
{
    std::wstring result;
    result.reserve(text.size());
    for (const wchar_t c : text)
        if (!isRemoved(c))
            result += c;
    return result;
}

template <typename Mapping> std::wstring MapEach(std::wstring_view text, Mapping map)
{
    std::wstring result(text);
    for (wchar_t& c : result)
        c = map(c);
    return result;
}

// The walk of EqualsIgnoringCaseAndWhitespace and LessIgnoringCaseAndWhitespace: negative when a
// sorts first, zero when equal, positive when b sorts first.
int CompareIgnoringCaseAndWhitespace(std::wstring_view a, std::wstring_view b)
{
    // Blanks are skipped on both sides before each pair of characters is compared, so "a b" equals
    // "AB". A text that runs out first sorts first, so "ab" sorts before "abc". Characters are
    // ordered by their lowered code values, not by locale collation.
    size_t i = 0, j = 0;
    for (;;)
    {
        while (i < a.size() && IsByteRangeSpace(a[i]))
            ++i;
        while (j < b.size() && IsByteRangeSpace(b[j]))
            ++j;
        if (i == a.size())
            return j == b.size() ? 0 : -1;
        if (j == b.size())
            return 1;
        const wchar_t ca = MapLower(a[i++]), cb = MapLower(b[j++]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
}

// ReplaceAll from startIndex with the number of replacements made.
std::wstring ReplaceEach(std::wstring_view text, std::wstring_view find, std::wstring_view replacement,
                         unsigned& count)
{
    // An empty find would match at every position, so the text is returned as it is with count 0.
    // Matches are taken from the left without overlap, and the search resumes after each match, so
    // the replacement is never searched again.
    count = 0;
    if (find.empty())
        return std::wstring(text);
    std::wstring result;
    size_t start = 0;
    for (size_t found = text.find(find); found != std::wstring_view::npos; found = text.find(find, start))
    {
        result.append(text.substr(start, found - start)).append(replacement);
        start = found + find.size();
        ++count;
    }
    return result.append(text.substr(start));
}

} // namespace

// Trimming and padding

std::wstring Trim(std::wstring_view text)
{
    // This trims only IsTrimChar characters; TrimWhitespace is the variant that uses isspace.
    return TrimIf(text, true, true, IsTrimChar);
}

std::wstring TrimLeft(std::wstring_view text)
{
    return TrimIf(text, true, false, IsTrimChar);
}

std::wstring TrimLeft(std::wstring_view text, char c)
{
    const wchar_t w = WidenChar(c);
    // Every leading copy of the character is removed, not just one.
    return TrimIf(text, true, false, [w](wchar_t x) { return x == w; });
}

std::wstring TrimRight(std::wstring_view text)
{
    return TrimIf(text, false, true, IsTrimChar);
}

std::wstring TrimRight(std::wstring_view text, char c)
{
    const wchar_t w = WidenChar(c);
    return TrimIf(text, false, true, [w](wchar_t x) { return x == w; });
}

std::wstring TrimWhitespace(std::wstring_view text)
{
    return TrimIf(text, true, true, IsByteRangeSpace);
}

std::wstring TrimLeadingWhitespace(std::wstring_view text)
{
    return TrimIf(text, true, false, IsByteRangeSpace);
}

std::wstring TrimTrailingWhitespace(std::wstring_view text)
{
    return TrimIf(text, false, true, IsByteRangeSpace);
}

std::wstring RemoveWhitespace(std::wstring_view text)
{
    return RemoveIf(text, IsByteRangeSpace);
}

std::wstring Pad(std::wstring_view text, int width, bool padAtEnd, char fill)
{
    const auto length = static_cast<int64_t>(text.size());
    // The length is widened to 64 bits before it is compared with width, so a zero or negative
    // width leaves the text unchanged. "7" padded to width 3 with '0' at the start gives "007".
    if (length >= width)
        return std::wstring(text);
    const std::wstring padding(static_cast<size_t>(width - length), WidenChar(fill));
    return padAtEnd ? std::wstring(text) + padding : padding + std::wstring(text);
}

// Case

std::wstring ToUpper(std::wstring_view text)
{
    // One character in, one out: the result has the same length as the text.
    return MapEach(text, UpperChar);
}

std::wstring ToLower(std::wstring_view text)
{
    return MapEach(text, LowerChar);
}

std::wstring CapitalizeFirst(std::wstring_view text)
{
    std::wstring result(text);
    if (!result.empty())
        result[0] = UpperChar(result[0]);
    return result;
}

// Comparison and search

bool IsEqualNoCase(std::wstring_view a, std::wstring_view b)
{
    // This lowers every character, while EqualsIgnoreCase upper-cases letters only. Both need
    // equal lengths, because the four-iterator std::equal compares sizes.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](wchar_t x, wchar_t y) { return MapLower(x) == MapLower(y); });
}

bool EqualsIgnoreCase(std::wstring_view a, std::wstring_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](wchar_t x, wchar_t y) { return UpperChar(x) == UpperChar(y); });
}

bool EqualsIgnoreCase(std::wstring_view a, std::wstring_view b, int n)
{
    // A negative n compares the whole texts. substr clamps to the length, so "ab" and "abc" with n
    // 3 compare unequal.
    return EqualsIgnoreCase(a.substr(0, CountFromInt(n)), b.substr(0, CountFromInt(n)));
}

bool EqualsIgnoringCaseAndWhitespace(std::wstring_view a, std::wstring_view b)
{
    return CompareIgnoringCaseAndWhitespace(a, b) == 0;
}

bool LessIgnoringCaseAndWhitespace(std::wstring_view a, std::wstring_view b)
{
    return CompareIgnoringCaseAndWhitespace(a, b) < 0;
}

bool LessNoCase(std::wstring_view a, std::wstring_view b)
{
    // Letters are lowered and compared by code value; a text that is a prefix of the other sorts
    // first.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](wchar_t x, wchar_t y) { return LowerChar(x) < LowerChar(y); });
}

bool StartsWith(std::wstring_view text, std::wstring_view prefix)
{
    return text.starts_with(prefix);
}

bool EndsWith(std::wstring_view text, std::wstring_view suffix, bool caseSensitive)
{
    if (text.size() < suffix.size())
        return false;
    const std::wstring_view tail = text.substr(text.size() - suffix.size());
    // Both sides are lowered in full before comparing, so case differences in any character of the
    // suffix are ignored.
    return caseSensitive ? tail == suffix : ToLower(tail) == ToLower(suffix);
}

bool Contains(std::wstring_view text, std::wstring_view part)
{
    return text.find(part) != std::wstring_view::npos;
}

size_t FindIgnoreCase(std::wstring_view text, std::wstring_view part)
{
    // Upper-casing keeps lengths, so the index found in the copy is valid in the text; npos when
    // absent.
    return ToUpper(text).find(ToUpper(part));
}

wchar_t LastChar(std::wstring_view text)
{
    return text.empty() ? L'\0' : text.back();
}

int LastChar(const char* text)
{
    const std::string_view view = text ? std::string_view(text) : std::string_view();
    // The byte comes back as a signed value, so a last byte above 0x7F is negative; a null or
    // empty text gives 0.
    return view.empty() ? 0 : static_cast<signed char>(view.back());
}

// Substrings

std::wstring Left(std::wstring_view text, size_t n)
{
    return std::wstring(text.substr(0, n));
}

std::wstring Left(std::wstring_view text, int n)
{
    return Left(text, CountFromInt(n));
}

std::wstring Right(std::wstring_view text, size_t n)
{
    // A count at or past the length returns the whole text, and that includes a negative int
    // count, which becomes npos.
    return std::wstring(n >= text.size() ? text : text.substr(text.size() - n));
}

std::wstring Right(std::wstring_view text, int n)
{
    return Right(text, CountFromInt(n));
}

std::wstring Mid(std::wstring_view text, size_t index, size_t count)
{
    // An index equal to the length gives the empty text; only an index past the end throws. In the
    // int overload a negative index becomes npos and so throws, while a negative count takes the
    // rest.
    if (index > text.size())
        throw std::out_of_range("invalid string position");
    return std::wstring(text.substr(index, count));
}

std::wstring Mid(std::wstring_view text, int index, int count)
{
    return Mid(text, CountFromInt(index), CountFromInt(count));
}

// Replacement

std::wstring ReplaceAll(std::wstring_view text, std::wstring_view find, std::wstring_view replacement)
{
    unsigned count;
    return ReplaceEach(text, find, replacement, count);
}

std::wstring ReplaceAllRepeatedly(std::wstring_view text, std::wstring_view find,
                                  std::wstring_view replacement)
{
    std::wstring result = ReplaceAll(text, find, replacement);
    // The replacement is applied again until find is gone: "aaab" with "ab" replaced by "b" goes
    // to "aab", then "ab", then "b". When the replacement contains find, one pass is all that
    // runs, because the loop could never end.
    if (find.empty() || Contains(replacement, find))
        return result;
    while (Contains(result, find))
        result = ReplaceAll(result, find, replacement);
    return result;
}

unsigned ReplaceAllInPlace(std::wstring& text, std::wstring_view find, std::wstring_view replacement)
{
    unsigned count = 0;
    // The same single-pass rule as ReplaceAllRepeatedly applies; otherwise the loop below edits
    // the text in place until find is gone.
    if (find.empty() || Contains(replacement, find))
    {
        text = ReplaceEach(text, find, replacement, count);
        return count;
    }
    // A new occurrence can only overlap the replacement just made, so nothing before
    // found - (length of find - 1) needs to be searched again.
    for (size_t found = text.find(find); found != std::wstring::npos;
         found = text.find(find, found >= find.size() - 1 ? found - (find.size() - 1) : 0))
    {
        text.replace(found, find.size(), replacement);
        ++count;
    }
    return count;
}

std::wstring ReplaceAllIgnoreCase(std::wstring_view text, std::wstring_view find,
                                  std::wstring_view replacement, size_t startIndex)
{
    std::wstring result(text);
    if (find.empty())
        return result;
    // Case mapping keeps every length, so positions in the upper-cased copy hold in the text.
    std::wstring upper = ToUpper(text);
    const std::wstring upperFind = ToUpper(find);
    const std::wstring upperReplacement = ToUpper(replacement);
    for (size_t found = upper.find(upperFind, startIndex); found != std::wstring::npos;
         found = upper.find(upperFind, found + replacement.size()))
    {
        result.replace(found, find.size(), replacement);
        upper.replace(found, find.size(), upperReplacement);
    }
    return result;
}

std::wstring RemoveCommas(std::wstring_view text)
{
    return RemoveIf(text, [](wchar_t c) { return c == L','; });
}

std::wstring RemoveCommasAndQuotes(std::wstring_view text)
{
    return RemoveIf(text, [](wchar_t c) { return c == L',' || c == L'"'; });
}

std::wstring RemoveInvalidFileNameChars(std::wstring_view text)
{
    // Removes the nine characters in this set and keeps everything else, including control
    // characters.
    return RemoveIf(text, [](wchar_t c)
                    { return std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos; });
}

// Tokens and tests

std::wstring PopToken(std::wstring& text, std::wstring_view delimiter, bool skipEmpty)
{
    for (;;)
    {
        // The token is the text before the first delimiter, and the token plus the delimiter is
        // removed from text. With no delimiter left, or an empty delimiter, the whole rest is
        // returned and text becomes empty. With skipEmpty, leading delimiters are passed over:
        // ",,b" with "," yields "b".
        const size_t found = delimiter.empty() ? std::wstring::npos : text.find(delimiter);
        if (found == std::wstring::npos)
            return std::exchange(text, std::wstring());
        std::wstring token = text.substr(0, found);
        text.erase(0, found + delimiter.size());
        if (found > 0 || !skipEmpty)
            return token;
    }
}

bool IsBlank(std::wstring_view text)
{
    // An empty text is blank.
    return std::all_of(text.begin(), text.end(), IsByteRangeSpace);
}

void BlankOutsideXmlMarkup(std::string& text)
{
    // Blanks everything before the first '<' and after the last '>' with spaces, keeping the
    // length; when either bracket is missing, the whole text becomes spaces.
    const size_t first = text.find('<');
    const size_t last = text.rfind('>');
    if (first == std::string::npos || last == std::string::npos)
    {
        std::fill(text.begin(), text.end(), ' ');
        return;
    }
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(last) + 1, text.end(), ' ');
    std::fill(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(first), ' ');
}

std::wstring WidenBytes(int count, const char* bytes)
{
    std::wstring result;
    if (count <= 0 || !bytes)
        return result;
    result.reserve(static_cast<size_t>(count));
    // Each byte is zero-extended, so byte values 0 to 0xFF map to U+0000 to U+00FF; a null pointer
    // or a count of zero or less gives the empty text.
    for (int i = 0; i < count; ++i)
        result += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
    return result;
}

std::wstring StringOrDefault(const wchar_t* p, const std::wstring& fallback)
{
    return p ? std::wstring(p) : fallback;
}

std::string StringOrDefault(const char* p, const std::string& fallback)
{
    return p ? std::string(p) : fallback;
}

// Case-style converters

std::wstring MakeSentence(std::wstring_view text)
{
    std::wstring result(text);
    if (result.empty())
        return result;
    // Only a first character in 0 to 0xFF that is a letter is capitalized. A period is added
    // unless the text already ends in '.', and an empty text stays empty.
    if (result[0] >= 0 && result[0] <= 0xFF && IsLetter(result[0]))
        result[0] = MapUpper(result[0]);
    if (!EndsWith(result, L".", false))
        result += L'.';
    return result;
}

std::wstring QuoteText(std::wstring_view text)
{
    // Single quotes inside become double quotes before the whole text is wrapped in double quotes:
    // it's becomes "it"s".
    return L'"' + MapEach(text, [](wchar_t c) { return c == L'\'' ? L'"' : c; }) + L'"';
}

std::wstring ToCaption(std::wstring_view text, int64_t maxLength)
{
    std::wstring caption(text);
    // A long text is cut to maxLength - 2 characters plus "...", so "abcdef" with 5 gives
    // "abc...", one character longer than maxLength. '&' is doubled after the cut, which can
    // lengthen the result further.
    if (static_cast<int64_t>(text.size()) > maxLength)
        caption = (maxLength < 2 ? caption : caption.substr(0, static_cast<size_t>(maxLength - 2))) + L"...";
    return ReplaceAll(caption, L"&", L"&&");
}

std::wstring ToCamelCase(std::wstring_view text, bool lowerRest)
{
    // With lowerRest, the first character keeps its case and the rest is lowered. Each space is
    // then removed and the character after it upper-cased, with i left in place so that runs of
    // spaces collapse: "hello big  world" gives "helloBigWorld".
    std::wstring result = TrimWhitespace(text);
    if (lowerRest && !result.empty())
    {
        const wchar_t first = result[0];
        result = ToLower(result);
        result[0] = first;
    }
    for (size_t i = 0; i < result.size();)
    {
        if (result[i] != L' ')
        {
            ++i;
            continue;
        }
        result.erase(i, 1);
        if (i < result.size())
            result[i] = MapUpper(result[i]);
    }
    return result;
}

std::wstring SplitCamelCase(std::wstring_view text)
{
    // A space goes before each character that upper-casing leaves unchanged (a capital, digit or
    // sign) when it starts the text or follows one that upper-casing changes: "fileNameV2" gives
    // "file Name V2". A text with nothing to upper-case is returned as it is.
    const std::wstring upper = ToUpper(text);
    if (upper == text)
        return std::wstring(text);
    std::wstring result;
    result.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i)
    {
        const bool keptByUpper = upper[i] == text[i];
        const bool afterChanged = i == 0 || upper[i - 1] != text[i - 1];
        if (keptByUpper && afterChanged)
            result += L' ';
        result += text[i];
    }
    return TrimWhitespace(result);
}

std::wstring CapitalizeWords(std::wstring_view text)
{
    std::wstring result = TrimWhitespace(text);
    // Only a character after a space is capitalized, and the first character is left alone: "big
    // red" gives "big Red".
    for (size_t i = 1; i < result.size(); ++i)
        if (result[i - 1] == L' ')
            result[i] = UpperChar(result[i]);
    return result;
}

std::wstring ToSentenceCase(std::wstring_view text)
{
    std::wstring result = TrimWhitespace(text);
    if (result.empty())
        return result;
    const size_t n = result.size();

    // The unit word "dB" keeps its lower-case d.
    const bool startsWithDecibel =
        n >= 2 && result[0] == L'd' && result[1] == L'B' && (n == 2 || result[2] == L' ');
    if (!startsWithDecibel)
        result[0] = UpperChar(result[0]);

    // Each word after a space is lowered unless its second character is upper-case, as in "GPS" or
    // "dB", or it is "Sa" or "Sv": "Mean Sv Value" gives "Mean Sv value".
    for (size_t space = 1; space + 1 < n; ++space)
    {
        if (result[space] != L' ')
            continue;
        const size_t word = space + 1;
        bool lower = true; // a one-character last word is always lowered
        if (word + 1 < n)
        {
            const wchar_t second = result[word + 1];
            // "Sa" (area backscattering) and "Sv" (volume backscattering) keep their capital.
            const bool acousticName = result[word] == L'S' && (second == L'a' || second == L'v') &&
                                      (word + 2 == n || result[word + 2] == L' ');
            lower = !iswupper_l(Code(second), EnUsLocale()) && !acousticName;
        }
        if (lower)
            result[word] = MapLower(result[word]);
    }
    return result;
}

} // namespace Ostrolux

/*
 * Table-driven gtest checks of the wide-string helpers: trimming, padding, case mapping,
 * case-insensitive comparison, search, substrings, replacement, token popping, widening and
 * caption or case-style conversion. Most tests build an array of cases and loop over it, adding a
 * SCOPED_TRACE or streamed message so that a failing row names itself. CheckTextCases runs any
 * text-to-text operation through one std::function-based table, whether it is a free function, an
 * overload picked by a cast, or a lambda that binds an extra argument. One test swaps the thread
 * locale with uselocale and must restore it before returning, so that later tests see the earlier
 * locale.
 */
#include "foundation/text/Strings.h"

#include <clocale>
#include <functional>
#include <locale.h>
#include <set>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

using TextFunction = std::wstring (*)(std::wstring_view);

// One row of a table of text -> text operations.
struct TextCase
{
    const char* name;
    // Holds plain functions, cast overload pointers and lambdas alike, so one table can mix them.
    std::function<std::wstring(std::wstring_view)> operation;
    std::wstring input;
    std::wstring expected;
};

// Evaluates each row on its own. EXPECT_EQ lets the later rows run after a failure, and
// SCOPED_TRACE attaches the row name to any failure message.
void CheckTextCases(const std::vector<TextCase>& cases)
{
    for (const TextCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.operation(c.input), c.expected);
    }
}

} // namespace

TEST(JoinStrings, JoinsWithSeparatorBetweenNeighboursOnly)
{
    struct Case
    {
        std::vector<std::wstring> items;
        std::wstring expected;
    };
    // An empty range gives an empty string. Two empty items still give one separator, which shows
    // that the separator goes between neighbours rather than after each item.
    const Case cases[] = {
        {{}, L""},
        {{L"a"}, L"a"},
        {{L"a", L"b", L"c"}, L"a, b, c"},
        {{L"", L""}, L", "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoinStrings(L", ", c.items.begin(), c.items.end()), c.expected);
}

TEST(JoinNumbers, JoinsUnsignedDecimalsWithoutGrouping)
{
    struct Case
    {
        std::vector<uint32_t> items;
        std::wstring separator;
        std::wstring expected;
    };
    // 0x92000000 prints as its unsigned decimal 2449473536, and large values such as 1000000 and
    // 4294967295 come out without digit grouping.
    const Case cases[] = {
        {{}, L";", L""},
        {{1, 2}, L",", L"1,2"},
        {{0x92000000u}, L";", L"2449473536"},
        {{0, 1000000, 4294967295u}, L"; ", L"0; 1000000; 4294967295"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoinNumbers(c.separator, c.items.begin(), c.items.end()), c.expected);

    // The filter's data-type set, and codes held in a signed type.
    const std::set<uint32_t> dataTypes = {0x92000000u, 0x01000000u};
    // std::set iterates in ascending order, so 16777216 comes first whatever order the initializer
    // used.
    EXPECT_EQ(JoinNumbers(L";", dataTypes.begin(), dataTypes.end()), L"16777216;2449473536");
    const int32_t signedCodes[] = {-1, static_cast<int32_t>(0x92000000u)};
    // A signed -1 comes out as 4294967295, so each element is printed as a 32-bit unsigned value.
    EXPECT_EQ(JoinNumbers(L";", std::begin(signedCodes), std::end(signedCodes)), L"4294967295;2449473536");
}

TEST(Strings, TrimmingUsesItsCharacterSet)
{
    // TrimLeft and TrimRight are overloaded. These lambdas select the single-character form, while
    // the table casts to TextFunction to pick the one-argument form.
    const auto trimLeftZero = [](std::wstring_view t) { return TrimLeft(t, '0'); };
    const auto trimRightX = [](std::wstring_view t) { return TrimRight(t, 'x'); };
    // Trim and its one-sided forms strip only space, tab, carriage return and line feed, leaving
    // \v and \f in place. The Whitespace variants also strip \v and \f. None of them touches
    // U+3000, and RemoveWhitespace drops inner blanks as well.
    CheckTextCases({
        {"Trim: any mix of the four", Trim, L"\t\r\n x \n\t", L"x"},
        {"Trim: vertical tab is not in the set", Trim, L"\v x", L"\v x"},
        {"Trim: form feed is not in the set", Trim, L"x\f", L"x\f"},
        {"Trim: inner white space stays", Trim, L" a b ", L"a b"},
        {"Trim: all trim characters", Trim, L" \r\n\t ", L""},
        {"TrimLeft", static_cast<TextFunction>(TrimLeft), L"\n\t x ", L"x "},
        {"TrimRight", static_cast<TextFunction>(TrimRight), L" x \r\n", L" x"},
        {"TrimLeft char: all", trimLeftZero, L"000", L""},
        {"TrimLeft char: leading run", trimLeftZero, L"00100", L"100"},
        {"TrimRight char", trimRightX, L"axbxx", L"axb"},
        {"TrimWhitespace: vertical tab and form feed", TrimWhitespace, L"\v x\f", L"x"},
        {"TrimWhitespace: all blank", TrimWhitespace, L" \t\v\f\r\n", L""},
        {"TrimWhitespace: ideographic space is not blank", TrimWhitespace, L"\u3000x\u3000",
         L"\u3000x\u3000"},
        {"TrimLeadingWhitespace", TrimLeadingWhitespace, L"\f\v x ", L"x "},
        {"TrimLeadingWhitespace: ideographic space", TrimLeadingWhitespace, L"\u3000 x", L"\u3000 x"},
        {"TrimTrailingWhitespace", TrimTrailingWhitespace, L" x \v", L" x"},
        {"RemoveWhitespace", RemoveWhitespace, L" a\tb\vc\u3000d ", L"abc\u3000d"},
    });
}

TEST(Strings, IsBlankAcceptsOnlyByteRangeWhitespace)
{
    // An empty string counts as blank, while U+3000 does not; this matches the byte-range set that
    // TrimWhitespace strips.
    EXPECT_TRUE(IsBlank(L""));
    EXPECT_TRUE(IsBlank(L" \t\v\f\r\n"));
    EXPECT_FALSE(IsBlank(L"\u3000"));
    EXPECT_FALSE(IsBlank(L"  .  "));
}

TEST(Strings, PadAddsFillUpToWidth)
{
    struct Case
    {
        std::wstring text;
        int width;
        bool padAtEnd;
        std::wstring expected;
    };
    // Width counts the characters of the result, so "7" at width 3 gets two fills. Text already at
    // or beyond the width comes back unchanged, and a negative width adds nothing.
    const Case cases[] = {
        {L"7", 3, false, L"007"},    {L"7", 3, true, L"700"}, {L"123", 3, false, L"123"},
        {L"1234", 3, true, L"1234"}, {L"", 2, false, L"00"},  {L"7", -1, false, L"7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pad(c.text, c.width, c.padAtEnd, '0'), c.expected) << c.width << ' ' << c.padAtEnd;
}

TEST(Strings, CaseMappingMapsLettersOnly)
{
    // U+00DF stays as it is under ToUpper, because the mapping is one character to one and its
    // capital form would take two. CapitalizeFirst changes only the first character and leaves
    // non-letters alone.
    CheckTextCases({
        {"ToUpper", ToUpper, L"data.Raw 1-\u00e9\u03c3", L"DATA.RAW 1-\u00c9\u03a3"},
        {"ToUpper: no change of length", ToUpper, L"stra\u00dfe", L"STRA\u00dfE"},
        {"ToLower", ToLower, L"DATA.Raw 1-\u00c9\u03a3", L"data.raw 1-\u00e9\u03c3"},
        {"CapitalizeFirst", CapitalizeFirst, L"\u00e9cho Echo", L"\u00c9cho Echo"},
        {"CapitalizeFirst: empty", CapitalizeFirst, L"", L""},
        {"CapitalizeFirst: digit", CapitalizeFirst, L"1st", L"1st"},
    });
}

TEST(Strings, CaseMappingDoesNotDependOnTheThreadLocale)
{
    // The classic "C" locale knows no case of non-ASCII letters; the helpers keep the en-US rules.
    const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    ASSERT_NE(classic, static_cast<locale_t>(0));
    // uselocale changes only the calling thread and returns the earlier setting, which is restored
    // below before the new locale is freed. EXPECT is used in between, not ASSERT, so the restore
    // always runs.
    const locale_t previous = uselocale(classic);
    EXPECT_EQ(ToUpper(L"\u00e9"), L"\u00c9");
    EXPECT_TRUE(EqualsIgnoreCase(L"\u00c9T\u00c9", L"\u00e9t\u00e9"));
    uselocale(previous);
    freelocale(classic);
}

TEST(Strings, CaseInsensitiveEquality)
{
    struct Case
    {
        std::wstring a, b;
        bool isEqualNoCase, equalsIgnoreCase;
    };
    // Each pair goes through both functions. They can disagree because IsEqualNoCase compares
    // lower-cased characters and EqualsIgnoreCase compares upper-cased ones, as the U+0130 and
    // sigma rows show.
    const Case cases[] = {
        {L"readme.TXT", L"README.txt", true, true},
        {L"readme.txt", L"readme.txt ", false, false},
        {L"", L"", true, true},
        {L"a1-b", L"A1-B", true, true},
        // Capital I with dot lowers to 'i', but 'i' uppers to 'I': only the lower-case walk matches.
        {L"\u0130", L"i", true, false},
        // Final sigma and sigma upper to the same capital but do not lower to each other.
        {L"\u03c2", L"\u03c3", false, true},
        // Values that are no characters at all compare as themselves.
        {{wchar_t(0x7FFFFFFF), wchar_t(-5)}, {wchar_t(0x7FFFFFFF), wchar_t(-5)}, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "'" << c.a << "' vs '" << c.b << "'");
        EXPECT_EQ(IsEqualNoCase(c.a, c.b), c.isEqualNoCase);
        EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.equalsIgnoreCase);
    }
}

TEST(Strings, EqualsIgnoreCaseOfFirstCharacters)
{
    // With a count, only the first count characters of each string are compared. "DATA." matches
    // "data." at 5, but at 6 the characters r and x differ; a count of 0 compares nothing and
    // yields true.
    EXPECT_TRUE(EqualsIgnoreCase(L"DATA.raw", L"data.xtf", 5));
    EXPECT_FALSE(EqualsIgnoreCase(L"DATA.raw", L"data.xtf", 6));
    EXPECT_TRUE(EqualsIgnoreCase(L"ab", L"AB", 10)); // shorter strings take part whole
    EXPECT_FALSE(EqualsIgnoreCase(L"ab", L"ABC", 10));
    EXPECT_TRUE(EqualsIgnoreCase(L"abc", L"ABD", 0));
}

TEST(Strings, ComparisonIgnoringCaseAndWhitespace)
{
    struct Case
    {
        std::wstring a, b;
        bool equal, less;
    };
    // Whitespace in either string is skipped before comparing, and ordering follows the first
    // differing case-folded character. For example, "A x" against "ay" compares "ax" with "ay", so
    // x before y makes it less. "b" against "A" is not less.
    const Case cases[] = {
        {L"Sv Mean", L" svmean\t", true, false},
        {L"", L" \r\n", true, false},
        {L"ab", L"a b c", false, true},  // a runs out first
        {L"a b c", L"ab", false, false}, // b runs out first
        {L"A x", L"ay", false, true},
        {L"b", L"A", false, false},
        {L"a\u3000", L"a", false, false}, // ideographic space is a character
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "'" << c.a << "' vs '" << c.b << "'");
        EXPECT_EQ(EqualsIgnoringCaseAndWhitespace(c.a, c.b), c.equal);
        EXPECT_EQ(LessIgnoringCaseAndWhitespace(c.a, c.b), c.less);
    }
}

TEST(Strings, LessNoCaseSortsLowerCasedCopies)
{
    // Ordering uses lowered copies, so "Apple" ranks as "apple" and sorts before "banana". "ABC"
    // and "abc" are equal after lowering, so neither is less than the other.
    EXPECT_TRUE(LessNoCase(L"Apple", L"banana"));
    EXPECT_FALSE(LessNoCase(L"banana", L"Apple"));
    EXPECT_TRUE(LessNoCase(L"ab", L"ABC")); // a proper prefix sorts first
    EXPECT_FALSE(LessNoCase(L"ABC", L"abc"));
    EXPECT_TRUE(LessNoCase(L"_", L"a")); // '_' (0x5F) sorts before 'a' (0x61), not after 'A'
}

TEST(Strings, PrefixSuffixAndSearch)
{
    // An empty prefix always matches, and StartsWith is case-sensitive.
    EXPECT_TRUE(StartsWith(L"abc", L""));
    EXPECT_TRUE(StartsWith(L"abc", L"ab"));
    EXPECT_FALSE(StartsWith(L"ab", L"abc"));
    EXPECT_FALSE(StartsWith(L"abc", L"AB"));

    // EndsWith is case-sensitive when its third argument is true, and a suffix longer than the
    // text never matches.
    EXPECT_TRUE(EndsWith(L"data.RAW", L".raw", false));
    EXPECT_FALSE(EndsWith(L"data.RAW", L".raw", true));
    EXPECT_TRUE(EndsWith(L"data.RAW", L".RAW", true));
    EXPECT_FALSE(EndsWith(L"raw", L".raw", false));

    // Contains is case-sensitive and always finds an empty needle.
    EXPECT_TRUE(Contains(L"abc", L""));
    EXPECT_TRUE(Contains(L"abc", L"bc"));
    EXPECT_FALSE(Contains(L"abc", L"C"));

    // FindIgnoreCase returns the index of the first match, which is 5, just after "Data.", or npos
    // when there is none. Its case folding covers non-ASCII letters such as U+00C9.
    EXPECT_EQ(FindIgnoreCase(L"Data.Raw", L"RAW"), 5u);
    EXPECT_EQ(FindIgnoreCase(L"Data.Raw", L"xtf"), std::wstring::npos);
    EXPECT_EQ(FindIgnoreCase(L"\u00c9t\u00e9", L"\u00c9"), 0u);
}

TEST(Strings, LastChar)
{
    // LastChar yields a zero character for an empty string or a null char pointer, instead of
    // failing.
    EXPECT_EQ(LastChar(std::wstring(L"ab")), L'b');
    EXPECT_EQ(LastChar(std::wstring()), L'\0');
    EXPECT_EQ(LastChar("ab"), 'b');
    EXPECT_EQ(LastChar(""), 0);
    EXPECT_EQ(LastChar("a\xE9"), -23); // the byte as a signed value
    EXPECT_EQ(LastChar(static_cast<const char*>(nullptr)), 0);
}

TEST(Strings, Substrings)
{
    const std::wstring abc = L"abc";
    // Lengths beyond the text clamp to the whole text, and -1 means everything. Mid takes a start
    // and a count, clamps a count that runs past the end, and gives an empty string for a start
    // equal to the size.
    EXPECT_EQ(Left(abc, size_t{2}), L"ab");
    EXPECT_EQ(Left(abc, size_t{5}), L"abc");
    EXPECT_EQ(Left(abc, -1), L"abc");
    EXPECT_EQ(Left(abc, 0), L"");
    EXPECT_EQ(Right(abc, size_t{2}), L"bc");
    EXPECT_EQ(Right(abc, 5), L"abc");
    EXPECT_EQ(Right(abc, -1), L"abc");
    EXPECT_EQ(Mid(abc, 1, 1), L"b");
    EXPECT_EQ(Mid(abc, 1, 10), L"bc");
    EXPECT_EQ(Mid(abc, 1, -1), L"bc");
    EXPECT_EQ(Mid(abc, size_t{3}, size_t{1}), L"");
}

TEST(Strings, MidBeyondTheEndFails)
{
    // Both 4, one past the end of "abc", and -1 are rejected with std::out_of_range.
    for (const int index : {4, -1})
    {
        try
        {
            Mid(L"abc", index, 1);
            // This is reached only when Mid returns normally, which turns a missing exception into
            // a failure.
            ADD_FAILURE() << "no error for index " << index;
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_STREQ(e.what(), "invalid string position");
        }
    }
}

TEST(Strings, Replacement)
{
    struct Case
    {
        const char* name;
        std::wstring (*operation)(std::wstring_view, std::wstring_view, std::wstring_view);
        std::wstring text, find, replacement, expected;
    };
    // ReplaceAll scans the input once, left to right, and never rescans inserted text. So "aaa"
    // with a to aa doubles each a, and "aaaa" with aa to b finds two non-overlapping matches.
    // ReplaceAllRepeatedly runs passes until find is gone, collapsing ",,,," to ",". When the
    // replacement holds find, it does one pass only, as "a" becoming "aa" shows. Both ignore an
    // empty find.
    const Case cases[] = {
        {"once per occurrence in the input", ReplaceAll, L"aaa", L"a", L"aa", L"aaaaaa"},
        {"left to right", ReplaceAll, L"aaaa", L"aa", L"b", L"bb"},
        {"no occurrence", ReplaceAll, L"abc", L"x", L"y", L"abc"},
        {"removal", ReplaceAll, L"a-b-c", L"-", L"", L"abc"},
        {"empty find replaces nothing", ReplaceAll, L"abc", L"", L"x", L"abc"},
        {"repeatedly collapses runs", ReplaceAllRepeatedly, L"a,,,,b", L",,", L",", L"a,b"},
        {"repeatedly: odd run", ReplaceAllRepeatedly, L"a,,,b", L",,", L",", L"a,b"},
        {"repeatedly: ends when the replacement holds find", ReplaceAllRepeatedly, L"a", L"a", L"aa", L"aa"},
        {"repeatedly: empty find", ReplaceAllRepeatedly, L"abc", L"", L"x", L"abc"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.operation(c.text, c.find, c.replacement), c.expected);
    }
}

TEST(Strings, ReplaceAllInPlaceCountsReplacements)
{
    struct Case
    {
        std::wstring text, find, replacement, expected;
        unsigned count;
    };
    // The count totals the replacements over all rescans. "a....b" needs two and then one, so 3,
    // and "aab" becomes "ab" and then "b", so 2. When the replacement holds find, a single pass
    // runs, giving 2 for "aa".
    const Case cases[] = {
        {L"a..b", L"..", L".", L"a.b", 1},
        {L"a....b", L"..", L".", L"a.b", 3},
        {L"x..y..z", L"..", L".", L"x.y.z", 2},
        {L"abc", L"x", L"y", L"abc", 0},
        {L"abab", L"ab", L"", L"", 2},
        {L"aab", L"ab", L"b", L"b", 2},   // a replacement can complete an occurrence before it
        {L"aa", L"a", L"aa", L"aaaa", 2}, // the replacement holds find: one pass, so it ends
        {L"abc", L"", L"x", L"abc", 0},
    };
    for (const Case& c : cases)
    {
        std::wstring text = c.text;
        EXPECT_EQ(ReplaceAllInPlace(text, c.find, c.replacement), c.count) << c.text;
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(Strings, ReplaceAllIgnoreCase)
{
    // The last argument is the start index, so from 4 the leading "Foo" is kept. A start past the
    // end of the text replaces nothing, and matching ignores case in both find and text.
    EXPECT_EQ(ReplaceAllIgnoreCase(L"Foo foo FOO", L"foo", L"bar", 4), L"Foo bar bar");
    EXPECT_EQ(ReplaceAllIgnoreCase(L"Foo foo FOO", L"fOO", L"x", 0), L"x x x");
    // The scan resumes after the inserted text, so a replacement holding find does not loop.
    EXPECT_EQ(ReplaceAllIgnoreCase(L"aA", L"a", L"Aa", 0), L"AaAa");
    EXPECT_EQ(ReplaceAllIgnoreCase(L"abc", L"B", L"", 0), L"ac");
    EXPECT_EQ(ReplaceAllIgnoreCase(L"abc", L"a", L"x", 10), L"abc");
    EXPECT_EQ(ReplaceAllIgnoreCase(L"abc", L"", L"x", 0), L"abc");
}

TEST(Strings, CharacterRemoval)
{
    // RemoveCommas keeps quotes, and RemoveCommasAndQuotes drops double quotes but keeps single
    // ones. RemoveInvalidFileNameChars drops exactly backslash, slash, colon, star, question mark,
    // double quote, angle brackets and bar.
    CheckTextCases({
        {"RemoveCommas", RemoveCommas, L"1,234,567\"", L"1234567\""},
        {"RemoveCommasAndQuotes", RemoveCommasAndQuotes, L"\"1,234\",'5'", L"1234'5'"},
        {"RemoveInvalidFileNameChars", RemoveInvalidFileNameChars, L"a:b*c?.txt", L"abc.txt"},
        {"RemoveInvalidFileNameChars: all nine", RemoveInvalidFileNameChars, L"\\/:*?\"<>|x", L"x"},
    });
}

TEST(Strings, PopToken)
{
    struct Case
    {
        std::wstring text;
        bool skipEmpty;
        std::wstring token, rest;
    };
    // PopToken returns the text up to the first delimiter and leaves what follows it in text; with
    // no delimiter it takes the whole text and empties it. With skipEmpty, leading delimiters are
    // skipped first, so ",,a" yields "a". Without it, the empty token before the first comma is
    // returned and ",a" remains.
    const Case cases[] = {
        {L"a,b", false, L"a", L"b"},  {L",,a", true, L"a", L""}, {L",,a", false, L"", L",a"},
        {L"abc", false, L"abc", L""}, {L"a,", false, L"a", L""}, {L",,", true, L"", L""},
        {L"", true, L"", L""},
    };
    for (const Case& c : cases)
    {
        std::wstring text = c.text;
        EXPECT_EQ(PopToken(text, L",", c.skipEmpty), c.token) << c.text << ' ' << c.skipEmpty;
        EXPECT_EQ(text, c.rest) << c.text << ' ' << c.skipEmpty;
    }

    std::wstring text = L"a::b";
    // A multi-character delimiter is removed whole.
    EXPECT_EQ(PopToken(text, L"::", false), L"a");
    EXPECT_EQ(text, L"b");
    text = L"abc";
    EXPECT_EQ(PopToken(text, L"", true), L"abc"); // an empty delimiter never matches
    EXPECT_EQ(text, L"");
}

TEST(Strings, BlankOutsideXmlMarkup)
{
    struct Case
    {
        std::string text, expected;
    };
    // Only the text before the first '<' and after the final '>' is replaced by spaces, so the
    // length is kept and the b between tags survives. With no '<' at all, the whole string is
    // blanked, even a lone '>'.
    const Case cases[] = {
        {"xx<a/>yy", "  <a/>  "},
        {"<a>b</a>", "<a>b</a>"},
        {"no markup", "         "},
        {"a>b", "   "},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        std::string text = c.text;
        BlankOutsideXmlMarkup(text);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(Strings, WideningAndDefaults)
{
    // WidenBytes copies exactly the given count, embedded NUL included. It returns an empty string
    // for a count of zero or less, or for a null pointer.
    EXPECT_EQ(WidenBytes(3, "abcdef"), L"abc");
    EXPECT_EQ(WidenBytes(2, "a\0b"), std::wstring(L"a\0", 2));
    EXPECT_EQ(WidenBytes(0, "abc"), L"");
    EXPECT_EQ(WidenBytes(-1, "abc"), L"");
    EXPECT_EQ(WidenBytes(3, nullptr), L"");

    // StringOrDefault returns the fallback only for a null pointer, in both the wide and the
    // narrow form.
    EXPECT_EQ(StringOrDefault(L"text", L"fallback"), L"text");
    EXPECT_EQ(StringOrDefault(static_cast<const wchar_t*>(nullptr), L"fallback"), L"fallback");
    EXPECT_EQ(StringOrDefault("text", "fallback"), "text");
    EXPECT_EQ(StringOrDefault(static_cast<const char*>(nullptr), "fallback"), "fallback");
}

TEST(Strings, CaseStyleConverters)
{
    // ToCaption doubles each ampersand and keeps text that is no longer than the maximum. Longer
    // text ends in "...", so "Save & Close" at 6 becomes "Save...". A maximum below 2 appends
    // "..." to the whole text.
    const auto caption6 = [](std::wstring_view t) { return ToCaption(t, 6); };
    const auto caption10 = [](std::wstring_view t) { return ToCaption(t, 10); };
    const auto caption1 = [](std::wstring_view t) { return ToCaption(t, 1); };
    // The ToCamelCase flag lowers the rest of each word, and the first character of the first word
    // keeps its case either way. So "HELLO WORLD" gives "HelloWorld" and "hELLO wORLD" gives
    // "helloWorld". SplitCamelCase puts a space only after a lower-case letter followed by a
    // capital or a digit. CapitalizeWords trims the text and leaves the first word as it is.
    const auto camel = [](std::wstring_view t) { return ToCamelCase(t, false); };
    const auto camelLower = [](std::wstring_view t) { return ToCamelCase(t, true); };
    // MakeSentence capitalizes a first letter only up to U+00FF and adds a point unless one ends
    // the text already. QuoteText turns single quotes into double quotes and wraps the text in
    // double quotes. ToSentenceCase trims, capitalizes the first word, and lowers later words
    // unless they are all capitals or exactly Sv, Sa or dB. A lone capital such as "A" counts as a
    // word and is lowered, while "dBm" is an ordinary word.
    CheckTextCases({
        {"MakeSentence", MakeSentence, L"hello", L"Hello."},
        {"MakeSentence: ends with a point", MakeSentence, L"Done.", L"Done."},
        {"MakeSentence: Latin-1 letter", MakeSentence, L"\u00e9t\u00e9", L"\u00c9t\u00e9."},
        {"MakeSentence: letter above U+00FF", MakeSentence, L"\u03c3", L"\u03c3."},
        {"MakeSentence: empty", MakeSentence, L"", L""},
        {"QuoteText", QuoteText, L"it's 'x'", L"\"it\"s \"x\"\""},
        {"QuoteText: empty", QuoteText, L"", L"\"\""},
        {"ToCaption: shortened", caption6, L"Save & Close", L"Save..."},
        {"ToCaption: ampersand doubled", caption10, L"A&B", L"A&&B"},
        {"ToCaption: exactly maxLength", caption6, L"abcdef", L"abcdef"},
        {"ToCaption: maxLength below 2", caption1, L"abc", L"abc..."},
        {"ToCamelCase", camel, L" hello  big world ", L"helloBigWorld"},
        {"ToCamelCase: lowerRest", camelLower, L"HELLO WORLD", L"HelloWorld"},
        {"ToCamelCase: lowerRest keeps first", camelLower, L"hELLO wORLD", L"helloWorld"},
        {"SplitCamelCase", SplitCamelCase, L"helloWorld", L"hello World"},
        {"SplitCamelCase: leading capital", SplitCamelCase, L"HelloWorld", L"Hello World"},
        {"SplitCamelCase: abbreviation", SplitCamelCase, L"ABCDef", L"ABCDef"},
        {"SplitCamelCase: digit", SplitCamelCase, L"my2Cents", L"my 2Cents"},
        {"SplitCamelCase: all capitals", SplitCamelCase, L"ABC", L"ABC"},
        {"CapitalizeWords", CapitalizeWords, L"hello big world", L"hello Big World"},
        {"CapitalizeWords: trimmed", CapitalizeWords, L"\t a b \n", L"a B"},
        {"ToSentenceCase", ToSentenceCase, L"Mean Volume Backscattering", L"Mean volume backscattering"},
        {"ToSentenceCase: Sv", ToSentenceCase, L"Mean Sv Value", L"Mean Sv value"},
        {"ToSentenceCase: Sa at the end", ToSentenceCase, L"Mean Sa", L"Mean Sa"},
        {"ToSentenceCase: Sva is a word", ToSentenceCase, L"Mean Sva", L"Mean sva"},
        {"ToSentenceCase: abbreviation", ToSentenceCase, L"Range GPS Fix", L"Range GPS fix"},
        {"ToSentenceCase: dB", ToSentenceCase, L"dB Values", L"dB values"},
        {"ToSentenceCase: dB alone", ToSentenceCase, L"dB", L"dB"},
        {"ToSentenceCase: dBm is a word", ToSentenceCase, L"dBm Values", L"DBm values"},
        {"ToSentenceCase: single last character", ToSentenceCase, L"plot A", L"Plot a"},
        {"ToSentenceCase: trimmed", ToSentenceCase, L"  mean Depth \t", L"Mean depth"},
        {"ToSentenceCase: blank", ToSentenceCase, L" \t ", L""},
    });
}

} // namespace Ostrolux

/*
 * Tests the conversions between byte strings and wide strings in UTF-8, UTF-16 and the narrow
 * form. The UTF-8 converters replace malformed input with U+FFFD. The narrow ones stop at the
 * first unit they cannot convert. The UTF-16 ones keep lone surrogates but throw EncodingError for
 * values that have no UTF-16 form. Hex renders byte strings so that mismatches are readable, the
 * WellFormed texts feed the round-trip checks, and lengths of 2^31 or more are refused with
 * std::overflow_error before the input is touched.
 */
#include "foundation/text/Encoding.h"

#include <cerrno>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/mman.h>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

using namespace std::string_literals;

// Shows bytes as hex in failure messages.
std::string Hex(std::string_view bytes)
{
    // Each byte becomes two uppercase hex digits and a space, high nibble first, so the bytes C3
    // A9 give the text "C3 A9 ".
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const char b : bytes)
    {
        const auto byte = static_cast<unsigned char>(b);
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
        text += ' ';
    }
    return text;
}

// The replacement character, concatenated into the expected texts once for each malformed unit.
const std::wstring Fffd = L"\uFFFD";

// Texts that are well-formed in every encoding: all UTF-8 length boundaries, embedded zeros.
const std::wstring WellFormed[] = {
    L""s,
    L"plain ASCII"s,
    L"a\0b\0"s,
    L"\u007F\u0080\u07FF\u0800\uD7FF\uE000\uFFFD\uFFFF"s,
    std::wstring{wchar_t(0x10000), wchar_t(0x1F600), wchar_t(0x10FFFF)},
    L"Gr\u00fc\u00dfe, \u20ac 5 \u00b0C"s,
};

} // namespace

// Bytes that can never belong to a valid sequence each give their own U+FFFD: an overlong two-byte
// form gives two and an encoded surrogate gives three. A valid but incomplete prefix gives just
// one, so F0 9F followed by 'A' gives one U+FFFD and then 'A', which is decoded afresh.
TEST(Utf8ToWide, DecodesAndReplacesMalformedSequences)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::wstring expected;
    };
    // The 40-character ASCII runs put multibyte input both after and before a long stretch of
    // plain bytes.
    const Case cases[] = {
        {"empty", "", L""},
        {"euro sign", "\xE2\x82\xAC", L"\u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", std::wstring(1, wchar_t(0x1F600))},
        {"embedded zero", "a\0b"s, L"a\0b"s},
        {"invalid byte", "\xFF", Fffd},
        {"lone continuation", "a\x80z", L"a" + Fffd + L"z"},
        {"truncated at the end", "a\xE2\x82", L"a" + Fffd},
        {"truncated before ASCII", "\xE2\x82z", Fffd + L"z"},
        {"overlong two bytes", "\xC0\x80", Fffd + Fffd},
        {"overlong three bytes", "\xE0\x80\x80", Fffd + Fffd + Fffd},
        {"encoded surrogate", "\xED\xA0\x80", Fffd + Fffd + Fffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", Fffd + Fffd + Fffd + Fffd},
        {"bad third byte", "\xF0\x9F\x41", Fffd + L"A"},
        {"after a long ASCII run", std::string(40, 'a') + "\xC3\xA9/x\xFF",
         std::wstring(40, L'a') + L"\u00e9/x" + Fffd},
        {"ASCII after the first", "\xE2\x82\xAC" + std::string(40, 'b'), L"\u20AC" + std::wstring(40, L'b')},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The string_view and std::string overloads must agree on every case, including the
        // embedded zero.
        EXPECT_EQ(Utf8ToWide(std::string_view(c.bytes)), c.expected);
        EXPECT_EQ(Utf8ToWide(c.bytes), c.expected);
    }
    EXPECT_EQ(Utf8ToWide("\xC3\xA9 and more"), L"\u00e9 and more");
    EXPECT_EQ(Utf8ToWide("a\0b"), L"a"); // the zero-terminated form stops at the zero
    // A null pointer gives an empty result.
    EXPECT_EQ(Utf8ToWide(static_cast<const char*>(nullptr)), L"");
}

// Each unit with no UTF-8 form becomes EF BF BD, the UTF-8 form of U+FFFD: lone or reversed
// surrogates, values above 0x10FFFF and negative values. A high surrogate followed by a low one is
// joined into one four-byte character, the same bytes as the single unit 0x1F600.
TEST(WideToUtf8, EncodesAndReplacesWhatHasNoUtf8Form)
{
    struct Case
    {
        const char* name;
        std::wstring text;
        std::string expected;
    };
    const Case cases[] = {
        {"empty", L"", ""},
        {"e acute", L"\u00e9", "\xC3\xA9"},
        {"embedded zero", L"a\0b"s, "a\0b"s},
        {"above the BMP", std::wstring(1, wchar_t(0x1F600)), "\xF0\x9F\x98\x80"},
        {"surrogate pair as two units", {wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80"},
        {"lone high surrogate",
         {L'a', wchar_t(0xD83D), L'b'},
         "a\xEF\xBF\xBD"
         "b"},
        {"lone low surrogate", {wchar_t(0xDE00)}, "\xEF\xBF\xBD"},
        {"reversed pair", {wchar_t(0xDE00), wchar_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"above U+10FFFF", {wchar_t(0x110000)}, "\xEF\xBF\xBD"},
        {"negative", {wchar_t(-1)}, "\xEF\xBF\xBD"},
        {"pair after a long ASCII run",
         std::wstring(40, L'a') + std::wstring{wchar_t(0xD83D), wchar_t(0xDE00), L'/', wchar_t(-1)},
         std::string(40, 'a') + "\xF0\x9F\x98\x80/\xEF\xBF\xBD"},
        {"ASCII after the first", L"\u00e9" + std::wstring(40, L'b'), "\xC3\xA9" + std::string(40, 'b')},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hex(WideToUtf8(std::wstring_view(c.text))), Hex(c.expected));
        EXPECT_EQ(Hex(WideToUtf8(c.text)), Hex(c.expected));
        // Utf8Length must count exactly the bytes that WideToUtf8 produces.
        EXPECT_EQ(Utf8Length(c.text), c.expected.size());
        // The longest start that fits each number of bytes: its form begins the whole text's form,
        // and one more character (a surrogate pair is one) would not fit.
        for (size_t maxBytes = 0; maxBytes <= c.expected.size() + 1; ++maxBytes)
        {
            SCOPED_TRACE(maxBytes);
            // Utf8FittingLength returns a count of wide units, no more than the text holds, whose
            // UTF-8 form takes at most maxBytes.
            const size_t fitting = Utf8FittingLength(c.text, maxBytes);
            ASSERT_LE(fitting, c.text.size());
            const std::string start = WideToUtf8(c.text.substr(0, fitting));
            EXPECT_LE(start.size(), maxBytes);
            EXPECT_EQ(Hex(c.expected.substr(0, start.size())), Hex(start));
            if (fitting < c.text.size())
            {
                // A high surrogate followed by a low one counts as one character, so the next step
                // adds two units. For the pair case with maxBytes 3, fitting must be 0: the lone
                // high surrogate would give EF BF BD, which does not begin F0 9F 98 80, and the
                // two units together need 4 bytes.
                const bool pair = fitting + 1 < c.text.size() && c.text[fitting] >= 0xD800 &&
                                  c.text[fitting] <= 0xDBFF && c.text[fitting + 1] >= 0xDC00 &&
                                  c.text[fitting + 1] <= 0xDFFF;
                EXPECT_GT(WideToUtf8(c.text.substr(0, fitting + (pair ? 2 : 1))).size(), maxBytes);
            }
        }
    }
    EXPECT_EQ(WideToUtf8(L"\u00e9"), "\xC3\xA9");
    EXPECT_EQ(WideToUtf8(static_cast<const wchar_t*>(nullptr)), "");
}

// Every WellFormed text must survive the trip from wide to UTF-8 and back unchanged, and its UTF-8
// form must survive the opposite trip, embedded zeros included.
TEST(Utf8Conversions, AreInverseOnWellFormedText)
{
    for (const std::wstring& text : WellFormed)
    {
        const std::string utf8 = WideToUtf8(text);
        EXPECT_EQ(Utf8ToWide(utf8), text) << Hex(utf8);
        EXPECT_EQ(WideToUtf8(Utf8ToWide(utf8)), utf8) << Hex(utf8);
    }
}

// 2^31 is the smallest length above INT_MAX, and both converters must throw std::overflow_error
// with exactly this message for it.
TEST(Utf8Conversions, RefuseLengthsBeyondInt)
{
    // Address space only: the pages are never touched, since the length is checked first.
    const size_t bytes = size_t{2147483648} * sizeof(wchar_t);
    // Reserves read-only anonymous address space for 2^31 wide characters, which is enough for
    // both the byte view and the wide view; MAP_NORESERVE keeps the mapping from claiming swap.
    void* memory = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // GTEST_SKIP returns from the test, so munmap is reached only when the mapping succeeded.
    if (memory == MAP_FAILED)
        GTEST_SKIP() << "cannot reserve address space for the test";
    const std::string message = "Input string too long: size_t-length doesn't fit into int.";
    try
    {
        Utf8ToWide(std::string_view(static_cast<const char*>(memory), 2147483648));
        ADD_FAILURE() << "Utf8ToWide accepted 2^31 bytes";
    }
    catch (const std::overflow_error& e)
    {
        EXPECT_EQ(e.what(), message);
    }
    try
    {
        WideToUtf8(std::wstring_view(static_cast<const wchar_t*>(memory), 2147483648));
        ADD_FAILURE() << "WideToUtf8 accepted 2^31 characters";
    }
    catch (const std::overflow_error& e)
    {
        EXPECT_EQ(e.what(), message);
    }
    munmap(memory, bytes);
}

// NarrowToWide returns what it decoded before the first zero byte or unconvertible sequence.
// WideToNarrow stops at a lone surrogate or a value above 0x10FFFF, but it keeps embedded zeros.
TEST(NarrowConversions, StopAtWhatTheyCannotConvert)
{
    struct NarrowCase
    {
        const char* name;
        std::string bytes;
        std::wstring expected;
    };
    const NarrowCase toWide[] = {
        {"zero byte", "ab\0cd"s, L"ab"},
        {"invalid byte",
         "a\xFF"
         "b",
         L"a"},
        {"incomplete at the end", "a\xE2\x82", L"a"},
        {"encoded surrogate", "a\xED\xA0\x80", L"a"},
        {"multibyte", "\xC3\xA9\xE2\x82\xAC", L"\u00e9\u20ac"},
        {"empty", "", L""},
    };
    for (const NarrowCase& c : toWide)
        EXPECT_EQ(NarrowToWide(c.bytes), c.expected) << c.name;

    struct WideCase
    {
        const char* name;
        std::wstring text;
        std::string expected;
    };
    const WideCase toNarrow[] = {
        {"multibyte", L"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
        {"embedded zero", L"a\0b"s, "a\0b"s},
        {"lone surrogate", {L'a', wchar_t(0xD800), L'b'}, "a"},
        {"above U+10FFFF", {L'a', wchar_t(0x110000)}, "a"},
        {"surrogate pair", {wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80"},
    };
    for (const WideCase& c : toNarrow)
        EXPECT_EQ(Hex(WideToNarrow(c.text)), Hex(c.expected)) << c.name;
}

// Characters above U+FFFF split into a high and a low surrogate, so 0x1F600 gives D83D DE00. Lone
// surrogates pass through as single units in both directions. The little-endian form writes each
// unit low byte first, so D83D becomes the bytes 3D D8.
TEST(Utf16, EncodesSurrogatePairsAndKeepsLoneSurrogates)
{
    struct Case
    {
        const char* name;
        std::wstring text;
        std::u16string units;
        std::string littleEndian;
    };
    const Case cases[] = {
        {"empty", L"", u"", ""},
        {"ASCII", L"Ab", u"Ab", "A\0b\0"s},
        {"BMP", L"\u00e9\u20ac\uFFFF", u"\u00e9\u20ac\uFFFF", "\xE9\0\xAC\x20\xFF\xFF"s},
        {"embedded zero", L"a\0"s, u"a\0"s, "a\0\0\0"s},
        {"smallest pair", {wchar_t(0x10000)}, {char16_t(0xD800), char16_t(0xDC00)}, "\x00\xD8\x00\xDC"s},
        {"emoji", {wchar_t(0x1F600)}, {char16_t(0xD83D), char16_t(0xDE00)}, "\x3D\xD8\x00\xDE"s},
        {"largest pair", {wchar_t(0x10FFFF)}, {char16_t(0xDBFF), char16_t(0xDFFF)}, "\xFF\xDB\xFF\xDF"s},
        {"lone high surrogate", {wchar_t(0xD800), L'x'}, {char16_t(0xD800), u'x'}, "\x00\xD8x\0"s},
        {"lone low surrogate", {wchar_t(0xDC00)}, {char16_t(0xDC00)}, "\x00\xDC"s},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToUtf16(c.text), c.units);
        EXPECT_EQ(FromUtf16(c.units), c.text);
        EXPECT_EQ(Hex(ToUtf16Le(c.text)), Hex(c.littleEndian));
        EXPECT_EQ(FromUtf16Le(c.littleEndian), c.text);
    }
    for (const std::wstring& text : WellFormed)
        EXPECT_EQ(FromUtf16Le(ToUtf16Le(text)), text);
}

// Values above 0x10FFFF and negative values throw EncodingError with EILSEQ, an odd byte count
// throws it with EINVAL, and every message must name UTF-16.
TEST(Utf16, RefusesWhatCannotBeUtf16)
{
    struct Case
    {
        const char* name;
        // std::function lets lambdas of different types share one table.
        std::function<void()> convert;
        uint32_t errorCode;
    };
    const Case cases[] = {
        {"ToUtf16 above U+10FFFF",
         [] {
             ToUtf16(std::wstring{L'a', wchar_t(0x110000)});
         },
         EILSEQ},
        {"ToUtf16Le negative", [] { ToUtf16Le(std::wstring{wchar_t(-1)}); }, EILSEQ},
        {"FromUtf16Le odd length", [] { FromUtf16Le("a\0b"s); }, EINVAL},
        {"FromUtf16Le one byte", [] { FromUtf16Le("a"); }, EINVAL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        try
        {
            c.convert();
            ADD_FAILURE() << "no EncodingError";
        }
        catch (const EncodingError& e)
        {
            EXPECT_EQ(e.ErrorCode, c.errorCode);
            EXPECT_NE(std::string(e.what()).find("UTF-16"), std::string::npos) << e.what();
        }
    }
}

} // namespace Ostrolux

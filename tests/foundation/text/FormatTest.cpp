/*
 * Tests Format, a printf-style formatter for wide and narrow strings that accepts the Windows
 * dialect of directives. The static_asserts run, through Problem, the same compile-time checker
 * that Format uses, showing which argument types each directive accepts or rejects. The run-time
 * tests cover the output, independence from the process locale, the stepwise buffer sizes from
 * Detail::FormatTryFor with the overflow text past the largest size, and FormatV, which checks a
 * run-time format and throws VFormatError.
 */
#include "foundation/text/Format.h"

#include <clocale>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

// The checker that Format runs while compiling, run here on the argument types Args.
template <typename CharT, typename... Args>
constexpr const char* Problem(std::basic_string_view<CharT> format)
{
    // The trailing default FormatArgType keeps the array non-empty when Args is empty, since a
    // zero-length array is ill-formed. CheckFormat asks for each argument's type by index through
    // the lambda, and a null result means the format matches.
    constexpr Detail::FormatArgType types[] = {Detail::DescribeFormatArg<Args>()..., Detail::FormatArgType{}};
    return Detail::CheckFormat(format, sizeof...(Args), [&](size_t k) { return types[k]; });
}

template <typename... Args> constexpr bool WideOk(std::wstring_view format)
{
    return Problem<wchar_t, Args...>(format) == nullptr;
}

template <typename... Args> constexpr bool NarrowOk(std::string_view format)
{
    return Problem<char, Args...>(format) == nullptr;
}

// Directives that take the argument types of the Windows dialect.
static_assert(WideOk<int32_t, int32_t, uint32_t, int32_t, uint32_t>(L"%d %i %u %x %X"));
static_assert(WideOk<int32_t, uint32_t, int32_t, uint8_t>(L"%ld %lu %I32d %o"));
static_assert(WideOk<int64_t, int64_t, uint64_t, uint64_t, int32_t>(L"%I64d %lld %I64u %llu %I64d"));
static_assert(WideOk<int64_t, size_t, intmax_t>(L"%Id %zu %jd"));
// char, short and bool are accepted by %d, %hd and %hhd, and int is accepted by %hd.
static_assert(WideOk<char, short, bool, int>(L"%d %hd %hhd %hd"));
static_assert(WideOk<float, double, long double>(L"%f %lf %Lf"));
// In the wide form %s and %ls take wide text while %hs and %S take narrow text; the narrow form
// below swaps the meanings of %s and %S.
static_assert(WideOk<std::wstring, const wchar_t*, std::string, const char*>(L"%s %ls %hs %S"));
static_assert(NarrowOk<std::string, const char*, std::wstring, std::wstring_view>("%s %hs %ls %S"));
static_assert(WideOk<wchar_t, char>(L"%c %hc"));
// Each '*' takes an int before the value it sizes, so %*.*f needs int, int, double; %p takes a
// void or a char pointer.
static_assert(WideOk<int, int, double, const void*, const char*>(L"%*.*f %p %p"));
static_assert(WideOk<>(L"100%%"));

// Argument types that do not match: each of these would be a compile error in Format.
static_assert(!WideOk<int64_t>(L"%d")); // 64 bits into a 32-bit directive
static_assert(!WideOk<long>(L"%ld"));   // long is 64 bits here, 32 bits in the dialect
static_assert(!WideOk<size_t>(L"%u"));
static_assert(!WideOk<double>(L"%d"));
static_assert(!WideOk<int>(L"%f"));
static_assert(!WideOk<std::string>(L"%s"));   // %s is wide in the wide form
static_assert(!NarrowOk<std::wstring>("%s")); // and narrow in the narrow form
static_assert(!WideOk<const wchar_t*>(L"%S"));
static_assert(!WideOk<int>(L"%s"));
static_assert(!WideOk<int>(L"%p"));
static_assert(!WideOk<int*>(L"%n"));
static_assert(!WideOk<>(L"%d"));                // too few arguments
static_assert(!WideOk<int, int>(L"%d"));        // too many
static_assert(!WideOk<double, double>(L"%*f")); // '*' takes an int
// An unknown conversion, a lone '%' and a size prefix on %s are all refused.
static_assert(!WideOk<int>(L"%y"));
static_assert(!WideOk<int>(L"%"));
static_assert(!WideOk<int>(L"%I64s"));

struct Case
{
    std::wstring actual;
    std::wstring expected;
};

} // namespace

TEST(Format, WideDialect)
{
    const wchar_t* const nullText = nullptr;
    // Only the address of marker is used, to check that %p of a real address also gives 16 digits.
    int marker = 0;
    // Integers are cut to the directive's width: %u of -1 gives 4294967295, %hd of 70000 gives
    // 4464 (70000 - 65536), and %hhu of 257 gives 1. %p pads to 16 hex digits.
    const Case cases[] = {
        {Format(L"plain"), L"plain"},
        {Format(L"%s|%ls|%hs|%S", std::wstring(L"w\u00e9"), L"x", std::string("n\xc3\xa9"), "y"),
         L"w\u00e9|x|n\u00e9|y"},
        {Format(L"%d %i %ld", -42, int32_t(7), int32_t(-2147483647 - 1)), L"-42 7 -2147483648"},
        {Format(L"%u %lu %x %X %o", -1, uint32_t(4294967295u), 255, 255u, 8),
         L"4294967295 4294967295 ff FF 10"},
        {Format(L"%I64d %lld", std::numeric_limits<int64_t>::min(), int64_t(1) << 40),
         L"-9223372036854775808 1099511627776"},
        {Format(L"%I64u %llu", std::numeric_limits<uint64_t>::max(), -1),
         L"18446744073709551615 18446744073709551615"},
        {Format(L"%hd %hhu", 70000, 257), L"4464 1"},
        {Format(L"%c%c%hc", L'\u20ac', 'a', 'b'), L"\u20acab"},
        {Format(L"[%5d|%-5d|%05d|%+d|% d]", 42, 42, 42, 42, 42), L"[   42|42   |00042|+42| 42]"},
        {Format(L"[%*d|%-*d|%.*s]", 4, 7, 3, 7, 2, L"abc"), L"[   7|7  |ab]"},
        {Format(L"[%5s|%-5s|%.2s]", L"ab", L"ab", L"abc"), L"[   ab|ab   |ab]"},
        {Format(L"%f %.2f %e %g %5.1f", 1.5, 2.346, 12345.678, 0.0001, 3.14159),
         L"1.500000 2.35 1.234568e+04 0.0001   3.1"},
        {Format(L"%.0f %f", 0.5, 1e300).substr(0, 8), L"0 100000"},
        {Format(L"%s", nullText), L"(null)"},
        {Format(L"%p", static_cast<const void*>(nullptr)), L"0000000000000000"},
        {Format(L"%p", &marker).size() == 16 ? L"16" : L"?", L"16"},
        {Format(L"100%%"), L"100%"},
        {Format(L"[%s%c%p]", L"", L'x', static_cast<const void*>(nullptr)), L"[x0000000000000000]"},
        {Format(L"%s!", std::wstring(L"a\0b", 3)), L"a!"}, // a string argument ends at its zero
        {Format(L"%c", L'\0'), L""},                       // the result ends at a zero character
        {Format(L"x%cy", L'\0'), L"x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(Format, NarrowDialect)
{
    // In the narrow form wide arguments are written as UTF-8, so U+00E9 becomes C3 A9.
    EXPECT_EQ(Format("%s|%hs|%ls|%S", std::string("a"), "b", std::wstring(L"\u00e9"), L"c"),
              "a|b|\xc3\xa9|c");
    EXPECT_EQ(Format("%c%lc%C", 'a', L'\u00e9', L'z'), "a\xc3\xa9z");
    EXPECT_EQ(Format("%I64d/%ld/%.3f", int64_t(-5), int32_t(6), 0.25), "-5/6/0.250");
    EXPECT_EQ(Format("%c", '\0'), "");
    EXPECT_EQ(Format(L"[%c]", '\xe9'), L"[]"); // a lone byte above 0x7F is no UTF-8 character
}

TEST(Format, NumbersIgnoreTheProcessLocaleAndLeaveTheThreadLocaleAlone)
{
    // The test runs under en_US and de_DE process locales: the decimal point is '.' in both.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale with a null name only queries, so the comparison below shows that Format left
    // LC_NUMERIC as it was.
    EXPECT_EQ(Format(L"%.2f %g", 1234.5, 0.5), L"1234.50 0.5");
    // -0.25 is an exact tie at one decimal and rounds to the even digit, giving -0.2.
    EXPECT_EQ(Format("%.1f", -0.25), "-0.2");
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), before);
}

// FormatTryFor gives the room of the smallest try that holds length characters. Tries grow by 2048
// up to 34816, so 2049 needs 4096 and 4097 needs 6144, and 0 means no try is big enough.
TEST(Format, BufferGrowsInSteps)
{
    struct Step
    {
        size_t length;
        size_t room;
    };
    const Step steps[] = {{0, 2048},    {2048, 2048},   {2049, 4096}, {4096, 4096},
                          {4097, 6144}, {34816, 34816}, {34817, 0}};
    for (const auto& s : steps)
        EXPECT_EQ(Detail::FormatTryFor(s.length), s.room) << s.length;
}

TEST(Format, TextOfEveryTryIsReturnedWholeAndLongerTextGivesTheOverflowText)
{
    // Each length sits at a try's edge: 2048 fills the first try, 2049 needs the second, and 34816
    // fills the largest.
    for (size_t length : {size_t(2048), size_t(2049), size_t(34816)})
    {
        const std::wstring text(length, L'x');
        EXPECT_EQ(Format(L"%s", text), text) << length;
        EXPECT_EQ(Format("%s", std::string(length, 'y')), std::string(length, 'y')) << length;
    }
    // Past the largest try the result is the overflow text followed by the format string itself;
    // "<%s>" with 34815 characters needs 34817.
    EXPECT_EQ(Format(L"%s", std::wstring(40000, L'x')), L"ERROR:buffer overflow for format string:%s");
    EXPECT_EQ(Format("<%s>", std::string(34815, 'y')), "ERROR:buffer overflow for format string:<%s>");
    // Widths and precisions are bounded by the same rule, without allocating what they ask for.
    EXPECT_EQ(Format(L"%40000d", 1), L"ERROR:buffer overflow for format string:%40000d");
    EXPECT_EQ(Format(L"%2147483647s", L""), L"ERROR:buffer overflow for format string:%2147483647s");
    EXPECT_EQ(Format(L"%.*f", 100000, 1.0), L"ERROR:buffer overflow for format string:%.*f");
    // A negative '*' width left-justifies with its magnitude, and 34816 fits the largest try
    // exactly.
    EXPECT_EQ(Format(L"%*c", -34816, L'a').size(), 34816u);
    EXPECT_EQ(Format(L"%*d", std::numeric_limits<int>::min(), 1),
              L"ERROR:buffer overflow for format string:%*d");
    EXPECT_EQ(Format(L"%.*d", std::numeric_limits<int>::max(), 1),
              L"ERROR:buffer overflow for format string:%.*d");
    EXPECT_EQ(Format(L"%.*e", std::numeric_limits<int>::max(), 1.0),
              L"ERROR:buffer overflow for format string:%.*e");
    // Unlike %e, %g drops trailing zeros, so a huge precision leaves only the exact decimal
    // expansion of the double nearest 0.1, and that fits.
    EXPECT_EQ(Format(L"%.*g", std::numeric_limits<int>::max(), 0.1),
              L"0.1000000000000000055511151231257827021181583404541015625");
}

TEST(Format, FormatVChecksItsRunTimeFormat)
{
    int count = 0;
    const std::wstring format = L"%s=%I64d";
    // FormatV gets its arguments from MakeFormatArgs and checks them against the format only at
    // run time. A double for %I64d, a missing argument and %n each throw VFormatError.
    EXPECT_EQ(FormatV(format, MakeFormatArgs(L"n", int64_t(3))), L"n=3");
    EXPECT_EQ(FormatV(std::string("%d"), MakeFormatArgs(5)), "5");
    EXPECT_THROW(FormatV(format, MakeFormatArgs(L"n", 1.5)), VFormatError);
    EXPECT_THROW(FormatV(format, MakeFormatArgs(L"n")), VFormatError);
    EXPECT_THROW(FormatV(std::wstring(L"%n"), MakeFormatArgs(&count)), VFormatError);
}

} // namespace Ostrolux

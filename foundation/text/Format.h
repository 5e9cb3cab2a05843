#pragma once

// printf-style formatting into a new string, in the Windows dialect of the printf family:
//   - in the wide Format, %s takes a wide string and %c a wide character; %hs / %hc take narrow ones,
//     %ls / %ws / %lc / %wc wide ones, and %S / %C the opposite width of the format;
//   - in the narrow Format, %s takes a narrow string; %ls / %ws / %S take a wide one;
//   - %d, %i, %u, %o, %x, %X take 32-bit integers, also with the 'l' modifier (long is 32 bits);
//     %I64d / %lld (and 'I', 'z', 'j', 't') take 64-bit ones, 'h' and 'hh' 16 and 8 bits;
//   - %e, %E, %f, %F, %g, %G, %a, %A take floating-point values ('l' and 'L' are accepted);
//   - %p prints a pointer as 16 upper-case hexadecimal digits; %% is a percent sign.
// Flags (- + space # 0), width and precision (also as '*', taken from an int argument) work as in C.
// %n is not supported.
//
// Every argument is checked against its directive: Format checks its (literal) format string while
// compiling, so a wrong argument type, a missing or a surplus argument is a compile error. FormatV
// takes a format that is only known at run time and throws VFormatError for such a mismatch.
// Integers may be passed to a directive at least as wide as they are (a 64-bit value to %d does not
// compile); their sign follows the directive as in C ("%u" of -1 is "4294967295").
//
// Numbers are always printed in the en-US locale (decimal point '.'), whatever the process locale.
//
// The text is formatted into a buffer of 2048 characters, then 4096, 6144 and so on up to 34816
// characters; a text that does not fit in 34816 characters gives
// "ERROR:buffer overflow for format string:" followed by the format string. The result ends at its
// first zero character (so "%c" of a zero character gives the empty string).

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace Ostrolux
{

// A run-time format string that does not match its arguments (FormatV only).
class VFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace Detail
{

// The first try, the growth step and the last try of the formatting buffer, in characters.
inline constexpr size_t FormatFirstTry = 2048;
inline constexpr size_t FormatTryStep = 2048;
inline constexpr size_t FormatLastTry = 34816;

// The room (in characters, without the terminating zero) of the try that holds a text of the given
// length, or 0 when not even the last try holds it.
constexpr size_t FormatTryFor(size_t length)
{
    for (size_t room = FormatFirstTry; room <= FormatLastTry; room += FormatTryStep)
    {
        if (length <= room)
            return room;
    }
    return 0;
}

// What an argument is, as far as the directives care.
enum class FormatArgKind : uint8_t
{
    Unsupported,
    Integer, // integral types (characters and bool included) and enumerations
    Floating,
    NarrowString,
    WideString,
    Pointer,
};

struct FormatArgType
{
    FormatArgKind Kind = FormatArgKind::Unsupported;
    uint8_t Size = 0;       // bytes of an integer
    bool IsPointer = false; // a pointer (character pointers included), so %p accepts it
};

// A pointer to (or an array of) characters is a string that %p also takes; any other is a pointer.
template <typename E> consteval FormatArgType DescribePointee()
{
    using C = std::remove_cv_t<E>;
    if constexpr (std::is_same_v<C, char>)
        return {FormatArgKind::NarrowString, 0, true};
    else if constexpr (std::is_same_v<C, wchar_t>)
        return {FormatArgKind::WideString, 0, true};
    else
        return {FormatArgKind::Pointer, 0, true};
}

template <typename T> consteval FormatArgType DescribeFormatArg()
{
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_array_v<U>)
        return DescribePointee<std::remove_extent_t<U>>();
    else if constexpr (std::is_enum_v<U>)
        return DescribeFormatArg<std::underlying_type_t<U>>();
    else if constexpr (std::is_integral_v<U>)
        return {FormatArgKind::Integer, sizeof(U), false};
    else if constexpr (std::is_floating_point_v<U>)
        return {FormatArgKind::Floating, 0, false};
    else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view>)
        return {FormatArgKind::NarrowString, 0, false};
    else if constexpr (std::is_same_v<U, std::wstring> || std::is_same_v<U, std::wstring_view>)
        return {FormatArgKind::WideString, 0, false};
    else if constexpr (std::is_pointer_v<U>)
        return DescribePointee<std::remove_pointer_t<U>>();
    else
        return {};
}

// What a directive prints.
enum class FormatConversion : uint8_t
{
    Percent,  // %%
    Signed,   // d i
    Unsigned, // u o x X
    Floating, // e E f F g G a A
    Char,     // c C
    String,   // s S
    Pointer,  // p
};

// One parsed directive, from its '%' up to its conversion letter.
struct FormatDirective
{
    size_t End = 0; // index after the conversion letter
    FormatConversion Conversion = FormatConversion::Percent;
    char Letter = 0;
    char Flags[6] = {}; // the flags as written (at most five distinct ones), zero-terminated
    bool WidthFromArg = false;
    bool PrecisionFromArg = false;
    int Width = -1;     // -1: none
    int Precision = -1; // -1: none
    uint8_t IntegerBytes = 4;
    bool Wide = false; // a %c or %s whose argument is wide
};

// Parses the directive that starts with the '%' at format[start]. Returns nullptr, or what is wrong.
template <typename CharT>
constexpr const char* ParseFormatDirective(std::basic_string_view<CharT> format, size_t start,
                                           FormatDirective& d)
{
    d = FormatDirective{};
    size_t i = start + 1;
    const size_t n = format.size();
    auto at = [&](size_t k) -> CharT { return k < n ? format[k] : CharT(0); };

    if (at(i) == CharT('%'))
    {
        d.End = i + 1;
        d.Conversion = FormatConversion::Percent;
        d.Letter = '%';
        return nullptr;
    }

    size_t flagCount = 0;
    for (;; ++i)
    {
        const CharT c = at(i);
        if (c != CharT('-') && c != CharT('+') && c != CharT(' ') && c != CharT('#') && c != CharT('0'))
            break;
        if (flagCount == 5)
            return "too many flags in a format directive";
        d.Flags[flagCount++] = static_cast<char>(c);
    }

    auto readNumber = [&](int& value) -> bool
    {
        long long v = 0;
        while (at(i) >= CharT('0') && at(i) <= CharT('9'))
        {
            v = v * 10 + (at(i) - CharT('0'));
            if (v > 0x7fffffff)
                return false;
            ++i;
        }
        value = static_cast<int>(v);
        return true;
    };

    if (at(i) == CharT('*'))
    {
        d.WidthFromArg = true;
        ++i;
    }
    else if (at(i) >= CharT('1') && at(i) <= CharT('9'))
    {
        if (!readNumber(d.Width))
            return "format width too large";
    }
    if (at(i) == CharT('.'))
    {
        ++i;
        if (at(i) == CharT('*'))
        {
            d.PrecisionFromArg = true;
            ++i;
        }
        else if (!readNumber(d.Precision))
            return "format precision too large";
    }

    // Length modifier.
    enum class Length
    {
        None,
        hh,
        h,
        l,
        ll,
        L,
        w,
        I32,
        I64,
        Size
    } length = Length::None;
    const CharT c0 = at(i);
    if (c0 == CharT('h'))
    {
        length = at(i + 1) == CharT('h') ? Length::hh : Length::h;
        i += length == Length::hh ? 2 : 1;
    }
    else if (c0 == CharT('l'))
    {
        length = at(i + 1) == CharT('l') ? Length::ll : Length::l;
        i += length == Length::ll ? 2 : 1;
    }
    else if (c0 == CharT('L'))
    {
        length = Length::L;
        ++i;
    }
    else if (c0 == CharT('w'))
    {
        length = Length::w;
        ++i;
    }
    else if (c0 == CharT('I'))
    {
        if (at(i + 1) == CharT('6') && at(i + 2) == CharT('4'))
        {
            length = Length::I64;
            i += 3;
        }
        else if (at(i + 1) == CharT('3') && at(i + 2) == CharT('2'))
        {
            length = Length::I32;
            i += 3;
        }
        else
        {
            length = Length::Size;
            ++i;
        }
    }
    else if (c0 == CharT('z') || c0 == CharT('j') || c0 == CharT('t'))
    {
        length = Length::Size;
        ++i;
    }

    const CharT letter = at(i);
    if (i >= n)
        return "format string ends inside a directive";
    d.End = i + 1;
    const auto code = static_cast<uint32_t>(letter);
    d.Letter = code > 0 && code < 0x80 ? static_cast<char>(code) : '?';
    constexpr bool wideFormat = std::is_same_v<CharT, wchar_t>;

    switch (d.Letter)
    {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        d.Conversion =
            (d.Letter == 'd' || d.Letter == 'i') ? FormatConversion::Signed : FormatConversion::Unsigned;
        switch (length)
        {
        case Length::None:
        case Length::l:
        case Length::I32:
            d.IntegerBytes = 4;
            break;
        case Length::h:
            d.IntegerBytes = 2;
            break;
        case Length::hh:
            d.IntegerBytes = 1;
            break;
        case Length::ll:
        case Length::I64:
        case Length::Size:
            d.IntegerBytes = 8;
            break;
        default:
            return "length modifier not valid for an integer directive";
        }
        return nullptr;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        d.Conversion = FormatConversion::Floating;
        if (length != Length::None && length != Length::l && length != Length::L)
            return "length modifier not valid for a floating-point directive";
        return nullptr;
    case 'c':
    case 'C':
    case 's':
    case 'S':
        d.Conversion =
            (d.Letter == 'c' || d.Letter == 'C') ? FormatConversion::Char : FormatConversion::String;
        if (length == Length::h)
            d.Wide = false;
        else if (length == Length::l || length == Length::w)
            d.Wide = true;
        else if (length == Length::None)
            d.Wide = (d.Letter == 'c' || d.Letter == 's') ? wideFormat : !wideFormat;
        else
            return "length modifier not valid for a character or string directive";
        return nullptr;
    case 'p':
        d.Conversion = FormatConversion::Pointer;
        if (length != Length::None)
            return "length modifier not valid for %p";
        return nullptr;
    case 'n':
        return "%n is not supported";
    default:
        return "unknown conversion in a format directive";
    }
}

// Whether an argument of the given type may be printed by the directive.
constexpr const char* FormatArgMismatch(const FormatDirective& d, const FormatArgType& a)
{
    switch (d.Conversion)
    {
    case FormatConversion::Signed:
    case FormatConversion::Unsigned:
        // 8- and 16-bit directives take int arguments, as C promotes them.
        if (a.Kind != FormatArgKind::Integer)
            return "an integer directive needs an integer argument";
        if (a.Size > (d.IntegerBytes < 4 ? 4 : d.IntegerBytes))
            return "the integer argument is wider than its directive (use %I64d / %lld)";
        return nullptr;
    case FormatConversion::Floating:
        return a.Kind == FormatArgKind::Floating
                   ? nullptr
                   : "a floating-point directive needs a floating-point argument";
    case FormatConversion::Char:
        return a.Kind == FormatArgKind::Integer && a.Size <= 4 ? nullptr : "%c needs a character argument";
    case FormatConversion::String:
        if (d.Wide)
            return a.Kind == FormatArgKind::WideString ? nullptr : "this %s needs a wide string argument";
        return a.Kind == FormatArgKind::NarrowString ? nullptr : "this %s needs a narrow string argument";
    case FormatConversion::Pointer:
        return a.IsPointer ? nullptr : "%p needs a pointer argument";
    case FormatConversion::Percent:
        return nullptr;
    }
    return "unknown directive";
}

// Checks a whole format string against the types of its arguments: nullptr when they match, else
// what is wrong. typeOf(i) gives the type of argument i (i < count).
template <typename CharT, typename TypeOf>
constexpr const char* CheckFormat(std::basic_string_view<CharT> format, size_t count, TypeOf typeOf)
{
    size_t next = 0;
    for (size_t i = 0; i < format.size();)
    {
        if (format[i] != CharT('%'))
        {
            ++i;
            continue;
        }
        FormatDirective d;
        if (const char* error = ParseFormatDirective(format, i, d))
            return error;
        i = d.End;
        if (d.Conversion == FormatConversion::Percent)
            continue;
        const FormatDirective starDirective{.Conversion = FormatConversion::Signed, .IntegerBytes = 4};
        for (int star = (d.WidthFromArg ? 1 : 0) + (d.PrecisionFromArg ? 1 : 0); star > 0; --star)
        {
            if (next >= count)
                return "too few arguments for the format string";
            if (FormatArgMismatch(starDirective, typeOf(next++)))
                return "a '*' width or precision needs an int argument";
        }
        if (next >= count)
            return "too few arguments for the format string";
        if (const char* error = FormatArgMismatch(d, typeOf(next++)))
            return error;
    }
    return next == count ? nullptr : "more arguments than the format string uses";
}

// Called only by a format string that does not match its arguments: as it is not constexpr, such a
// call stops the compilation. Read the argument of the call in the compiler's message.
void FormatStringDoesNotMatchArguments(const char* problem);

// A literal format string, checked while compiling against the argument types Args.
template <typename CharT, typename... Args> class VBasicFormatString
{
public:
    template <typename S>
    requires std::convertible_to<const S&, std::basic_string_view<CharT>>
    consteval VBasicFormatString(const S& text) : Text(text)
    {
        constexpr std::array<FormatArgType, sizeof...(Args) + 1> types = {DescribeFormatArg<Args>()...,
                                                                          FormatArgType{}};
        if (const char* problem = CheckFormat(Text, sizeof...(Args), [&](size_t k) { return types[k]; }))
            FormatStringDoesNotMatchArguments(problem);
    }

    constexpr std::basic_string_view<CharT> Get() const { return Text; }

private:
    std::basic_string_view<CharT> Text;
};

} // namespace Detail

// One argument of FormatV, as MakeFormatArgs captures it. A string argument is viewed, not copied:
// the arguments must outlive the call.
struct VFormatArg
{
    Detail::FormatArgType Type;
    uint64_t Bits = 0; // an integer, sign-extended from a signed type
    double Floating = 0;
    const void* Pointer = nullptr;
    std::string_view Narrow;
    std::wstring_view Wide;
    bool IsNull = false; // a null character pointer

    template <typename T> static VFormatArg Of(const T& value)
    {
        using U = std::remove_cvref_t<T>;
        VFormatArg arg;
        arg.Type = Detail::DescribeFormatArg<U>();
        if constexpr (std::is_array_v<U>)
        {
            using E = std::remove_cv_t<std::remove_extent_t<U>>;
            const size_t extent = std::extent_v<U>;
            arg.Pointer = value;
            if constexpr (std::is_same_v<E, char> || std::is_same_v<E, wchar_t>)
            {
                size_t length = 0;
                while (length < extent && value[length] != E(0))
                    ++length;
                if constexpr (std::is_same_v<E, char>)
                    arg.Narrow = std::string_view(value, length);
                else
                    arg.Wide = std::wstring_view(value, length);
            }
        }
        else if constexpr (std::is_enum_v<U>)
            return Of(static_cast<std::underlying_type_t<U>>(value));
        else if constexpr (std::is_same_v<U, char>) // signed, as on Windows
            arg.Bits = static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(value)));
        else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>)
            arg.Bits = static_cast<uint64_t>(static_cast<int64_t>(value));
        else if constexpr (std::is_integral_v<U>)
            arg.Bits = static_cast<uint64_t>(value);
        else if constexpr (std::is_floating_point_v<U>)
            arg.Floating = static_cast<double>(value); // the Windows long double is a double
        else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view>)
            arg.Narrow = value;
        else if constexpr (std::is_same_v<U, std::wstring> || std::is_same_v<U, std::wstring_view>)
            arg.Wide = value;
        else if constexpr (std::is_pointer_v<U>)
        {
            using E = std::remove_cv_t<std::remove_pointer_t<U>>;
            arg.Pointer = static_cast<const void*>(value);
            arg.IsNull = value == nullptr;
            if constexpr (std::is_same_v<E, char>)
            {
                if (value)
                    arg.Narrow = std::string_view(value);
            }
            else if constexpr (std::is_same_v<E, wchar_t>)
            {
                if (value)
                    arg.Wide = std::wstring_view(value);
            }
        }
        return arg;
    }
};

template <typename... Args> std::array<VFormatArg, sizeof...(Args)> MakeFormatArgs(const Args&... args)
{
    return {VFormatArg::Of(args)...};
}

template <typename... Args>
using VWFormatString = Detail::VBasicFormatString<wchar_t, std::type_identity_t<Args>...>;
template <typename... Args>
using VFormatString = Detail::VBasicFormatString<char, std::type_identity_t<Args>...>;

// Formats a run-time format string. Throws VFormatError when the arguments do not match it.
std::wstring FormatV(std::wstring_view format, std::span<const VFormatArg> args);
std::string FormatV(std::string_view format, std::span<const VFormatArg> args);

// Formats a literal format string that the compiler has checked against the arguments.
template <typename... Args> std::wstring Format(VWFormatString<Args...> format, const Args&... args)
{
    const std::array<VFormatArg, sizeof...(Args)> list = {VFormatArg::Of(args)...};
    return FormatV(format.Get(), list);
}

template <typename... Args> std::string Format(VFormatString<Args...> format, const Args&... args)
{
    const std::array<VFormatArg, sizeof...(Args)> list = {VFormatArg::Of(args)...};
    return FormatV(format.Get(), list);
}

} // namespace Ostrolux

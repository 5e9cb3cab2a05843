/*
 * Formats printf-style strings against a span of VFormatArg, for narrow or wide output. FormatWith
 * first checks the whole format against the argument types, throwing VFormatError that names the
 * problem and the format. Only after that check does VFormatter walk the format: it copies literal
 * text, parses each directive again, and takes '*' widths and precisions from the arguments in
 * order. Numbers go through the C library's snprintf with a rebuilt directive, while pointers,
 * characters and strings are padded here. Output is capped at Detail::FormatLastTry; going past
 * the cap stops the walk, and the result becomes OverflowText followed by the format.
 */
#include "foundation/text/Format.h"

#include "foundation/text/Encoding.h"
#include "foundation/text/Locale.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace Ostrolux
{

namespace Detail
{

// This reports a format that does not fit its arguments by throwing, so it never returns.
void FormatStringDoesNotMatchArguments(const char* problem)
{
    throw VFormatError(problem);
}

} // namespace Detail

namespace
{

using Detail::FormatConversion;
using Detail::FormatDirective;

// This text, followed by the format string, replaces the whole result when the output would exceed
// FormatLastTry.
constexpr char OverflowText[] = "ERROR:buffer overflow for format string:";

bool HasFlag(const FormatDirective& d, char flag)
{
    return std::string_view(d.Flags).find(flag) != std::string_view::npos;
}

// Prints one value with the C library's snprintf; cFormat takes a '*' width and a '*' precision.
// False when the text would not fit into the last try of the buffer.
template <typename T>
bool PrintC(std::string& out, const std::string& cFormat, int width, int precision, T value)
{
    // The first call prints into a 128-byte stack buffer and returns the full length needed. For
    // example, n = 200 leads to a second call into out sized 201 for the terminator, and out is
    // then trimmed to 200.
    char small[128];
    const int n = std::snprintf(small, sizeof small, cFormat.c_str(), width, precision, value);
    // A negative return is a C library failure, and it is handled like an overflow.
    if (n < 0 || static_cast<size_t>(n) > Detail::FormatLastTry)
        return false;
    if (static_cast<size_t>(n) < sizeof small)
    {
        out.assign(small, static_cast<size_t>(n));
        return true;
    }
    out.resize(static_cast<size_t>(n) + 1);
    std::snprintf(out.data(), out.size(), cFormat.c_str(), width, precision, value);
    out.resize(static_cast<size_t>(n));
    return true;
}

std::string CDirective(const FormatDirective& d, const char* lengthModifier)
{
    // Width and precision are always passed as '*' arguments. For example, flags "-" with letter
    // 'd' and "ll" give "%-*.*lld".
    std::string cFormat = "%";
    cFormat += d.Flags;
    cFormat += "*.*";
    cFormat += lengthModifier;
    cFormat += d.Letter;
    return cFormat;
}

int64_t SignedValue(uint64_t bits, uint8_t bytes)
{
    // The low bytes are sign-extended. For example, bits 0xFF with 1 byte give -1; 8 bytes, and
    // any other size, take the default case.
    switch (bytes)
    {
    case 1:
        return static_cast<int8_t>(bits);
    case 2:
        return static_cast<int16_t>(bits);
    case 4:
        return static_cast<int32_t>(bits);
    default:
        return static_cast<int64_t>(bits);
    }
}

uint64_t UnsignedValue(uint64_t bits, uint8_t bytes)
{
    // Eight bytes take the bits as they are, since a shift by 64 would be undefined. For example,
    // all-ones bits with 2 bytes give 0xFFFF.
    return bytes >= 8 ? bits : bits & ((uint64_t(1) << (8 * bytes)) - 1);
}

template <typename CharT> std::basic_string<CharT> ToOwnWidth(std::string_view text)
{
    // The cross-width conversions stop at text they cannot convert instead of throwing.
    if constexpr (std::is_same_v<CharT, char>)
        return std::string(text);
    else
        return NarrowToWide(text);
}

template <typename CharT> std::basic_string<CharT> ToOwnWidth(std::wstring_view text)
{
    if constexpr (std::is_same_v<CharT, wchar_t>)
        return std::wstring(text);
    else
        return WideToNarrow(text);
}

template <typename View> View UpToZero(View text)
{
    const size_t zero = text.find(typename View::value_type(0));
    return zero == View::npos ? text : text.substr(0, zero);
}

template <typename CharT> class VFormatter
{
public:
    explicit VFormatter(std::basic_string_view<CharT> format) : Format(format) {}

    std::basic_string<CharT> Run(std::span<const VFormatArg> args)
    {
        size_t next = 0;
        // The walk ends as soon as an append or a print sets Overflow.
        for (size_t i = 0; i < Format.size() && !Overflow;)
        {
            if (Format[i] != CharT('%'))
            {
                // find gives npos when no '%' follows, and min clamps that to the end of the
                // format.
                const size_t end = std::min(Format.find(CharT('%'), i), Format.size());
                Append(Format.substr(i, end - i));
                i = end;
                continue;
            }
            FormatDirective d;
            // The parse is repeated here because the check only validated the format; d.End is
            // where the directive finishes.
            Detail::ParseFormatDirective(Format, i, d); // checked before
            i = d.End;
            if (d.Conversion == FormatConversion::Percent)
            {
                Append(std::basic_string_view<CharT>(Percent, 1));
                continue;
            }
            int width = d.Width < 0 ? 0 : d.Width; // 0: no width; a negative '*' width pads on the right
            int precision = d.Precision;
            if (d.WidthFromArg)
                width = static_cast<int>(SignedValue(args[next++].Bits, 4));
            if (d.PrecisionFromArg)
                precision = static_cast<int>(SignedValue(args[next++].Bits, 4));
            Print(d, width, precision, args[next++]);
        }
        if (Overflow)
        {
            std::basic_string<CharT> error(std::begin(OverflowText), std::end(OverflowText) - 1);
            error.append(Format);
            return error;
        }
        // The text ends at its first zero character, as the text of a C buffer does.
        const size_t zero = Out.find(CharT(0));
        if (zero != std::basic_string<CharT>::npos)
            Out.resize(zero);
        return std::move(Out);
    }

private:
    static constexpr CharT Percent[1] = {CharT('%')};

    bool Room(size_t more)
    {
        // Overflow, once set, stays set, so every later append is ignored.
        if (Out.size() + more > Detail::FormatLastTry)
            Overflow = true;
        return !Overflow;
    }

    void Append(std::basic_string_view<CharT> text)
    {
        if (Room(text.size()))
            Out.append(text);
    }

    void AppendNarrow(const std::string& text)
    {
        if (Room(text.size()))
            Out.append(text.begin(), text.end()); // the C library's number text is ASCII
    }

    // Pads text to width as the C library does; a negative width pads on the right.
    void AppendPadded(std::basic_string_view<CharT> text, const FormatDirective& d, int width)
    {
        bool left = HasFlag(d, '-');
        size_t w = 0;
        if (width < 0)
        {
            left = true;
            // The width is negated in 64 bits, so -5 becomes a left-aligned width of 5. For
            // example, "ab" then becomes "ab   ".
            w = static_cast<size_t>(-static_cast<int64_t>(width));
        }
        else
            w = static_cast<size_t>(width);
        const size_t pad = w > text.size() ? w - text.size() : 0;
        if (!Room(text.size() + pad))
            return;
        // Zero fill applies only to right-aligned text; a '-' flag or a negative width always pads
        // with spaces.
        const CharT fill = !left && HasFlag(d, '0') ? CharT('0') : CharT(' ');
        if (!left)
            Out.append(pad, fill);
        Out.append(text);
        if (left)
            Out.append(pad, CharT(' '));
    }

    void Print(const FormatDirective& d, int width, int precision, const VFormatArg& arg)
    {
        // A width or a number precision beyond the last try can only give a text that does not fit:
        // stop before the C library sets out to build it.
        constexpr int limit = static_cast<int>(Detail::FormatLastTry);
        // Checking here keeps a huge '*' width from reaching snprintf.
        if (width > limit || width < -limit)
        {
            Overflow = true;
            return;
        }
        if (precision > limit && d.Conversion != FormatConversion::String)
        {
            // %g drops trailing zeros, and no double has more than 767 significant digits.
            if ((d.Letter == 'g' || d.Letter == 'G') && !HasFlag(d, '#'))
                precision = 800;
            else
            {
                Overflow = true;
                return;
            }
        }

        std::string number;
        bool printed = true;
        switch (d.Conversion)
        {
        case FormatConversion::Signed:
            printed = PrintC(number, CDirective(d, "ll"), width, precision,
                             static_cast<long long>(SignedValue(arg.Bits, d.IntegerBytes)));
            break;
        case FormatConversion::Unsigned:
            printed = PrintC(number, CDirective(d, "ll"), width, precision,
                             static_cast<unsigned long long>(UnsignedValue(arg.Bits, d.IntegerBytes)));
            break;
        case FormatConversion::Floating:
            // The locale is created at the first floating value and kept until the formatter ends,
            // so it covers every later float in the same call.
            if (!Locale)
                Locale.emplace(); // a decimal point, whatever the process locale
            printed = PrintC(number, CDirective(d, ""), width, precision, arg.Floating);
            break;
        case FormatConversion::Pointer:
        {
            char digits[32];
            // A pointer is always 16 uppercase hex digits without a prefix. Precision and flags
            // other than '-' and '0' have no effect on it.
            std::snprintf(digits, sizeof digits, "%016llX",
                          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(arg.Pointer)));
            const std::basic_string<CharT> text = ToOwnWidth<CharT>(std::string_view(digits));
            AppendPadded(text, d, width);
            return;
        }
        case FormatConversion::Char:
        {
            std::basic_string<CharT> text;
            // A char argument is a narrow character (UTF-8 byte) whatever the directive's width.
            if (d.Wide && arg.Type.Size > 1)
            {
                const wchar_t c = static_cast<wchar_t>(static_cast<uint32_t>(arg.Bits));
                // A zero character is kept as one zero, so Run cuts the output there.
                text = c == 0 ? std::basic_string<CharT>(1, CharT(0))
                              : ToOwnWidth<CharT>(std::wstring_view(&c, 1));
            }
            else
            {
                const char c = static_cast<char>(arg.Bits);
                text = c == 0 ? std::basic_string<CharT>(1, CharT(0))
                              : ToOwnWidth<CharT>(std::string_view(&c, 1));
            }
            AppendPadded(text, d, width);
            return;
        }
        case FormatConversion::String:
        {
            std::basic_string<CharT> text;
            if (arg.IsNull)
                text = ToOwnWidth<CharT>(std::string_view("(null)"));
            else if (d.Wide)
                text = ToOwnWidth<CharT>(UpToZero(arg.Wide));
            else
                text = ToOwnWidth<CharT>(UpToZero(arg.Narrow));
            // Precision counts units of the output width after conversion, so with narrow output
            // it counts UTF-8 bytes.
            if (precision >= 0 && text.size() > static_cast<size_t>(precision))
                text.resize(static_cast<size_t>(precision));
            AppendPadded(text, d, width);
            return;
        }
        case FormatConversion::Percent:
            return;
        }
        // A number snprintf could not fit into FormatLastTry ends the whole format as an overflow.
        if (!printed)
            Overflow = true;
        else
            AppendNarrow(number);
    }

    std::basic_string_view<CharT> Format;
    std::basic_string<CharT> Out;
    bool Overflow = false;
    std::optional<VScopedEnUsLocale> Locale;
};

template <typename CharT>
std::basic_string<CharT> FormatWith(std::basic_string_view<CharT> format, std::span<const VFormatArg> args)
{
    // The problem text is non-null only when the format does not fit the argument count or types;
    // k indexes args.
    if (const char* problem =
            Detail::CheckFormat(format, args.size(), [&](size_t k) { return args[k].Type; }))
    {
        std::string message = problem;
        message += " in the format string \"";
        if constexpr (std::is_same_v<CharT, wchar_t>)
            message += WideToNarrow(format);
        else
            message += format;
        message += "\"";
        throw VFormatError(message);
    }
    return VFormatter<CharT>(format).Run(args);
}

} // namespace

std::wstring FormatV(std::wstring_view format, std::span<const VFormatArg> args)
{
    return FormatWith(format, args);
}

std::string FormatV(std::string_view format, std::span<const VFormatArg> args)
{
    return FormatWith(format, args);
}

} // namespace Ostrolux

/*
 * Converts between single bytes of Windows-1252 and wide characters, one character per byte. A
 * 256-entry table built at compile time answers byte-to-character lookups directly. The reverse
 * direction passes the identity ranges straight through, searches the 32-entry block for the rest,
 * and falls back to AnsiDefaultChar. The whole-text conversions keep the length unchanged.
 */
#include "foundation/text/Cp1252.h"

#include <array>
#include <cstdint>

namespace Ostrolux
{

namespace
{

// Bytes 0x80..0x9F; every other byte is the character of the same value.
constexpr std::array<char16_t, 32> HighControlBlock = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr std::array<char16_t, 256> BuildTable()
{
    std::array<char16_t, 256> table{};
    for (size_t b = 0; b < table.size(); ++b)
        table[b] = (b >= 0x80 && b < 0xA0) ? HighControlBlock[b - 0x80] : static_cast<char16_t>(b);
    return table;
}

constexpr std::array<char16_t, 256> Cp1252Table = BuildTable();

} // namespace

wchar_t AnsiCharToWide(unsigned char byte)
{
    return static_cast<wchar_t>(Cp1252Table[byte]);
}

char WideCharToAnsi(wchar_t ch)
{
    const auto c = static_cast<uint32_t>(ch);
    // These ranges are identity in both directions, so they need no search.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    // This is a linear search over the 32 block entries; the entry found at index i is the byte
    // 0x80 + i.
    for (size_t i = 0; i < HighControlBlock.size(); ++i)
    {
        if (HighControlBlock[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return AnsiDefaultChar;
}

std::wstring AnsiToWide(std::string_view text)
{
    std::wstring result(text.size(), L'\0');
    for (size_t i = 0; i < text.size(); ++i)
        result[i] = AnsiCharToWide(static_cast<unsigned char>(text[i]));
    return result;
}

std::string WideToAnsi(std::wstring_view text)
{
    std::string result(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
        result[i] = WideCharToAnsi(text[i]);
    return result;
}

} // namespace Ostrolux

/*
 * Converts between bytes and hexadecimal text: FromHex joins each pair of digits into one byte,
 * the first digit high, and ToHex writes each byte as two lower-case digits.
 */
#include "tests/support/Hex.h"

#include "foundation/text/NumberParse.h"

#include <stdexcept>

namespace Ostrolux::Test
{

std::vector<std::uint8_t> FromHex(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    // -1 means no digit is waiting; otherwise this holds the first digit of the current pair.
    int high = -1;
    for (char c : text)
    {
        if (c == ' ' || c == ':' || c == '\n')
            continue;
        const int digit = HexDigitValue(c);
        if (digit < 0)
            throw std::invalid_argument("not a hexadecimal digit");
        if (high < 0)
        {
            high = digit;
        }
        else
        {
            // Digit values 10 then 3 give 10 << 4 | 3 = 163.
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    // A digit left over means the text ended inside a pair.
    if (high >= 0)
        throw std::invalid_argument("odd number of hexadecimal digits");
    return bytes;
}

std::string ToHex(std::span<const std::uint8_t> bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes)
    {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

} // namespace Ostrolux::Test

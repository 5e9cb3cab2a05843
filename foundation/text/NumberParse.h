#pragma once

// Reading numbers from wide text, with the outcome reported in a VParseResult, and three tests of
// number syntax. Numbers are read in the en-US locale (decimal point '.'), whatever the process
// locale. An empty or all-blank text reads as 0 with Ok: test it with IsBlank first when a value is
// required.

#include <cstdint>
#include <string>
#include <string_view>

namespace Ostrolux
{

struct VParseResult
{
    enum : int
    {
        Ok = 0,
        InvalidCharacter = 1,
        AboveRange = 2,
        BelowRange = 3,
    };

    VParseResult() = default;
    VParseResult(int status, int64_t position) : Status(status), Position(position) {}

    bool operator==(const VParseResult&) const = default;

    int Status = Ok;
    // For InvalidCharacter, the index at which the number ended; -1 for every other status.
    int64_t Position = -1;
};

// Reads the whole text as a number: leading and trailing white space (iswspace) is allowed, anything
// else after the number gives InvalidCharacter at the index where the number ended. The value read is
// stored also with InvalidCharacter. A value out of range stores the nearest value of the type and gives
// AboveRange or BelowRange with position -1. The 32-bit overloads read 64 bits, then apply their own range.
// The value of one hexadecimal digit (either case), or -1 for any other character.
constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

VParseResult ParseNumber(std::wstring_view text, long long& value);
VParseResult ParseNumber(std::wstring_view text, long& value); // 64 bits on this platform
VParseResult ParseNumber(std::wstring_view text, int32_t& value);
VParseResult ParseNumber(std::wstring_view text, unsigned long long& value);
VParseResult ParseNumber(std::wstring_view text, unsigned long& value); // 64 bits on this platform
VParseResult ParseNumber(std::wstring_view text, uint32_t& value);
// Only positive infinity is out of range (AboveRange); "-1e400" reads as negative infinity with Ok.
VParseResult ParseNumber(std::wstring_view text, double& value);
// Above the largest float: the largest float and AboveRange (on infinity the value is not written);
// below the lowest: the lowest float and BelowRange.
VParseResult ParseNumber(std::wstring_view text, float& value);

// True when every character of the text, trimmed of white space, is a decimal digit ("" counts).
bool IsDigits(std::wstring_view text);

// True when a floating-point number can be read from the start of the text (after white space);
// anything may follow it.
bool IsFloat(std::wstring_view text);

// True when the trimmed text has the shape [sign] digits-and-one-point [(e|E|^) [sign] digits].
// No digit is required: ".", "e" and "1e" pass.
bool IsNumber(std::wstring_view text);

} // namespace Ostrolux

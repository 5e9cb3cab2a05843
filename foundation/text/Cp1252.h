#pragma once

// The "ANSI code page" of text files exchanged with Windows tools: Windows-1252. Every byte maps to
// one character (the five bytes that the code page leaves undefined map to the C1 controls of the
// same value, as Windows maps them), so any byte string survives a round trip unchanged.

#include <string>
#include <string_view>

namespace Ostrolux
{

// The character that stands for what the code page cannot hold.
inline constexpr char AnsiDefaultChar = '?';

// The Unicode character of one byte of the code page.
wchar_t AnsiCharToWide(unsigned char byte);

// The byte of a character, or AnsiDefaultChar when the code page has none for it.
char WideCharToAnsi(wchar_t ch);

// Whole texts, one character per byte. Zero bytes and characters are converted like any other.
std::wstring AnsiToWide(std::string_view text);
std::string WideToAnsi(std::wstring_view text);

} // namespace Ostrolux

#pragma once

// Values as text: ToString for the basic types, numbers shown to the user (FormatDouble), English
// number words, ordinals and plurals, byte sizes, numbered names ("Layer 3", "Plot (2)") and typed
// trademark signs. Numbers are always written with a decimal point, whatever the process locale.

#include <cstdint>
#include <string>
#include <string_view>

namespace Ostrolux
{

// ToString: one overload per basic type. A char prints as a signed number; long is 64 bits on this
// platform (int32_t is the 32-bit one); float and double print with "%f" (six decimals).
std::wstring ToString(char value);
std::wstring ToString(int value);
std::wstring ToString(long value);
std::wstring ToString(long long value);
std::wstring ToString(unsigned char value);
std::wstring ToString(unsigned int value);
std::wstring ToString(unsigned long value);
std::wstring ToString(unsigned long long value);
std::wstring ToString(bool value);
std::wstring ToString(float value);
std::wstring ToString(double value);
std::wstring ToString(std::wstring_view value);
// A null pointer gives the empty text.
std::wstring ToString(const wchar_t* value);
// The narrow text in the narrow encoding (UTF-8), through NarrowToWide.
std::wstring ToString(std::string_view value);
std::wstring ToString(const char* value);

// "zero" .. "twelve" for 0 to 12, any other value as digits.
std::wstring NumberWord(int n);
// "zeroth" .. "twelfth" for 0 to 12, else the digits with "st", "nd", "rd" or "th" ("11th" .. "13th",
// "111th"; "-1st", "-12th").
std::wstring Ordinal(int n);
// word when not plural; else pluralForm when given, else word + "es" after a lower-case 'h', 's' or
// 'x', else word + "s".
std::wstring Pluralize(bool plural, std::wstring_view word, std::wstring_view pluralForm = {});
// "one file", "two files", "15 files", "zero files".
std::wstring CountWithNoun(int count, std::wstring_view word, std::wstring_view pluralForm = {});
std::wstring YesNo(bool value);
std::wstring IsAre(int n);
std::wstring WasWere(int n);
std::wstring HasHave(int n);
std::wstring ItsTheir(int n);

// "1024 bytes", "1.50 KB (1536 bytes)", "1024.00 KB (1048576 bytes)", "1.00 MB (1048577 bytes)".
std::wstring ByteSizeText(int64_t bytes);

// " (R)" and "(R)" become U+00AE, "(C)" and "(c)" U+00A9.
std::wstring ReplaceTrademarkSigns(std::wstring_view text);

// x with about significantDigits significant digits, at most maxDecimals decimals, and trailing zeros
// cut down to minDecimals (0 or 1) after the point: with (15, 15, 1) 3 gives "3.0", 2.5 "2.5", 1e20
// a 1 and twenty zeros; with minDecimals 0, 3 gives "3". NaN gives "NAN", infinities "+INF" and "-INF".
std::wstring FormatDouble(double x, int maxDecimals, int significantDigits, int minDecimals = 0);

// Removes trailing '0' and '.' characters at or after the first '.'; a text without '.' is unchanged.
std::wstring TrimTrailingZeros(std::wstring text);

// Numbered names. The number used by the Replace functions is n when n > 0, else |n| + 1.

// The value of the digits that end the trimmed text, or -1 (no digits, or above the int range).
int TrailingNumber(std::wstring_view text);
// The trimmed text with its trailing digits replaced by (or followed by) the number.
std::wstring ReplaceTrailingNumber(std::wstring_view text, int n);
// The positive number in the "(...)" that ends the trimmed text, or -1.
int ParenthesizedNumber(std::wstring_view text);
// The trimmed text with its "(number)" replaced by, or followed by " (number)".
std::wstring ReplaceParenthesizedNumber(std::wstring_view text, int n);

} // namespace Ostrolux

#pragma once

// Telegrams of EK500-format logs (".ek5", ".dg", ".dg0" .. ".dg9").
//
// An ek5 telegram is an int16 length N (the bytes that follow it), then 12 header characters and a
// body of N - 12 bytes:
//     offset 0  int16    N
//            2  char     telegram letter ('$' for an NMEA sentence, whose first 12 characters stand
//                        in the header)
//            3  char     second character (a channel digit or a letter)
//            4  char     ','
//            5  8 chars  time of day HHMMSSss (ss = hundredths of a second)
//            13 char     ','
//            14          body
// In dg and dgN files the length is a uint32 and the 12 characters follow at offsets 4-15.
// All values are little-endian.

#include <cstdint>

namespace Ostrolux
{

namespace Ek5
{
inline constexpr int32_t HeaderCharacters = 12;
inline constexpr int32_t Ek5HeaderSize = 2 + HeaderCharacters;
inline constexpr int32_t DgHeaderSize = 4 + HeaderCharacters;
// The largest N of an ek5 or dg telegram, and of a dgN telegram.
inline constexpr uint32_t MaxEk5Length = 1472;
inline constexpr uint32_t MaxDgNLength = 20012;
// The smallest N of a valid telegram.
inline constexpr int32_t MinLength = 15;
// Offsets within the 12 header characters.
inline constexpr int32_t LetterOffset = 0;
inline constexpr int32_t SecondOffset = 1;
inline constexpr int32_t FirstCommaOffset = 2;
inline constexpr int32_t TimeOffset = 3;
inline constexpr int32_t SecondCommaOffset = 11;
// The number of telegram kinds that keep their own last resolved time.
inline constexpr int32_t KindCount = 10;
// Kinds whose entries also receive the date-times of the date telegrams VL and LL.
inline constexpr int32_t VlKind = 7;
inline constexpr int32_t LlKind = 8;
// The year of a date telegram's two year digits (as atoi read them): years from 1960 on are
// 19yy, earlier ones 20yy, so 60..99 are 1960..1999 and 00..59 are 2000..2059.
constexpr int DateTelegramYear(int twoDigits)
{
    return twoDigits + 1900 >= 1960 ? twoDigits + 1900 : twoDigits + 2000;
}
} // namespace Ek5

// One telegram header in the ek5 form, whatever the file's form.
struct VEk5TelegramHeader
{
    int16_t Length = 0;
    char Text[Ek5::HeaderCharacters] = {};

    char Letter() const { return Text[Ek5::LetterOffset]; }
    char Second() const { return Text[Ek5::SecondOffset]; }
    bool Is(char letter, char second) const { return Letter() == letter && Second() == second; }
    // The second character is a digit '1'..'9'.
    bool HasChannelDigit() const { return Second() >= '1' && Second() <= '9'; }
    bool IsNmea() const { return Letter() == '$'; }

    // N >= 15 and either an NMEA sentence, or an alphabetic letter, a printable second character
    // (a digit 1-9 for 'E' and 'Q') and both commas in place.
    bool IsValid() const;
    // B, D, E, P, Q, V, W followed by a digit, "MS", or 'S' followed by 'V' or a digit.
    bool IsTimed() const;
    // Some of the 8 time characters is not '0'.
    bool HasTime() const;
    // The kind number of the telegram's letter (Q 1, E 2, W 3, P 4, B 5, G 6, V 7, L 8, s 9, else 0).
    int32_t Kind() const;
    // The hour, minute, second and hundredths as C's atoi reads each pair; a span since midnight in
    // ticks.
    int64_t TimeOfDayTicks() const;
};

} // namespace Ostrolux

#pragma once

// NMEA 0183 position sentences as several recording formats embed them. The parser is tolerant: it
// finds the latitude and longitude by their hemisphere letters, whatever the sentence type, and reads
// neither the sentence's own time, nor its status, nor its checksum.

#include <optional>
#include <string>
#include <string_view>

namespace Ostrolux
{

// One position in decimal degrees (south and west negative).
struct VNmeaPosition
{
    double Latitude = 0;
    double Longitude = 0;
};

// The first six characters are exactly "$GPGGA", "$INGGA", "$GLGGA", "$GPGLL", "$INGLL", "$GPRMC",
// or one of the combined-system sentences "$GNGGA", "$GNGLL", "$GNRMC".
bool IsNmeaPositionSentence(const std::wstring& sentence);
// The same test of the first six bytes of a sentence in an ASCII-compatible narrow encoding, before
// it is widened.
bool IsNmeaPositionSentence(std::string_view sentence);

// The position of a sentence in the comma form ("...,4807.038,N,01131.000,E,...": the packed ddmm.mmmm
// number before the first "N" or "S" token, the packed dddmm.mmmm number after it, then a token whose
// first letter is 'E' or 'W') or in the space form without commas ("N 43 12.5 E 147 30.25": degrees and
// minutes apart). Empty when no position can be found: malformed or truncated text, empty number
// fields, or a packed latitude outside 0..9000 or longitude outside 0..18000.
std::optional<VNmeaPosition> ParseNmeaPosition(const std::wstring& sentence);

} // namespace Ostrolux

#pragma once

// The 132-byte ping header of HTI sample files ("smp"), little-endian, and the decoding of its date
// and position fields. The samples of the ping (8 or 10 bytes each) follow the header.

#include "foundation/time/DateTime.h"

#include <array>
#include <cstdint>

namespace Ostrolux
{

namespace HtiSample
{

inline constexpr int32_t RecordSize = 132;

// Field offsets within the header.
inline constexpr int32_t PingNumberOffset = 0;   // int16
inline constexpr int32_t SampleCountOffset = 2;  // int16
inline constexpr int32_t StatusOffset = 4;       // int16, 0xFFFF marks a record to skip
inline constexpr int32_t CheckedByteOffset = 8;  // uint8, at most 31 in a usable record
inline constexpr int32_t CheckedWordOffset = 12; // uint16, at most 63 in a usable record
inline constexpr int32_t VersionOffset = 16;     // int16, the record format version
inline constexpr int32_t YearOffset = 32;        // int16
inline constexpr int32_t DateByteOffset = 34;    // 4 x uint8: month/day/hour/minute, or day/month/minute/hour
inline constexpr int32_t SecondsOffset = 38;     // int16
inline constexpr int32_t LatitudeOffset = 40;    // int16 degrees, int16 low, int16 high minutes
inline constexpr int32_t LongitudeOffset = 46;   // the same for the longitude
inline constexpr int32_t FrequencyOffset = 56;   // int16
inline constexpr int32_t PingIntervalOffset = 60; // int16, milliseconds
inline constexpr int32_t PulseLengthOffset = 64;  // int16, * 100
inline constexpr int32_t PowerOffset = 66;        // int16, * 100

} // namespace HtiSample

// One ping header as read from the file.
struct VHtiSampleRecord
{
    std::array<unsigned char, HtiSample::RecordSize> Bytes{};

    int16_t PingNumber() const;
    int16_t SampleCount() const;
    int16_t Version() const;
    int16_t Frequency() const;
    int16_t PingInterval() const;
    int16_t PulseLength() const;
    int16_t Power() const;

    // The status word is not 0xFFFF, the checked byte and word are in range, the record has samples
    // and a date.
    bool IsUsable() const;
    // Version 105 or later with a frequency and a ping interval: day before month, minute before hour.
    bool UsesAlternativeLayout() const;
    // The decoded date fields lie in their ranges.
    bool IsTimeValid() const;
    // The record's time; invalid unless IsTimeValid.
    VDateTime Time() const;
    // The decoded position (degrees, south and west negative).
    double Latitude() const;
    double Longitude() const;
    // Within ±90 / ±180 and not exactly 0, 0.
    bool IsPositionValid() const;
};

} // namespace Ostrolux

#pragma once

// The tuple layouts of BioSonics DT4 files.
//
// A file is a chain of tuples, the first at offset 0, all integers little-endian:
//
//   offset 0        uint16   payload size N
//   offset 2        uint16   tuple type
//   offset 4        N bytes  payload
//   offset 4 + N    uint16   backlink = N + 6, the whole tuple's length
//
// A tuple is complete when its backlink holds N + 6.

#include "foundation/time/DateTime.h"
#include "readers/ReaderSupport.h"

#include <cstdint>

namespace Ostrolux::BiosonicsDT4
{

inline constexpr int32_t TupleHeaderSize = 4;
inline constexpr int32_t BacklinkSize = 2;
// Header and backlink: a tuple's length is N + TupleOverhead.
inline constexpr int32_t TupleOverhead = TupleHeaderSize + BacklinkSize;

// The tuple types that the reader looks at.
namespace TupleType
{
inline constexpr uint16_t Header = 1;
inline constexpr uint16_t Ping = 5;
inline constexpr uint16_t Position = 14;
inline constexpr uint16_t Time = 15;
inline constexpr uint16_t NmeaText = 17;
inline constexpr uint16_t HeaderV2 = 18;
inline constexpr uint16_t PingV2 = 21;
inline constexpr uint16_t Version2 = 24;
inline constexpr uint16_t PingV3 = 28;
inline constexpr uint16_t PingV4 = 29;
inline constexpr uint16_t Version3 = 30;
inline constexpr uint16_t TimeWithFraction = 32;
inline constexpr uint16_t NmeaTextWithClock = 48;
} // namespace TupleType

// The bytes of the header tuples that are read, and where their fields lie (both scaled by 1000).
inline constexpr int32_t Type1HeaderSize = 286;
inline constexpr int32_t Type1PulseLengthOffset = 10; // uint16
inline constexpr int32_t Type1FrequencyOffset = 114;  // uint32
inline constexpr int32_t Type18HeaderSize = 280;
inline constexpr int32_t Type18PulseLengthOffset = 12; // uint16
inline constexpr int32_t Type18FrequencyOffset = 108;  // uint32

// The payload of a type-30 tuple in files of layout generation 3.
inline constexpr uint16_t Version3PayloadSize = 12;

// Position payloads: coordinates in units of 1/6,000,000 degree, north and east positive.
inline constexpr int32_t ShortPositionSize = 10;
inline constexpr int32_t LongPositionSize = 18;
inline constexpr double PositionUnitsPerDegree = 6'000'000.0;

// The head of a type-48 tuple: the sounder clock (int32) and the text length (uint16).
inline constexpr int32_t ClockedTextHeadSize = 6;

// The payload of the time tuples (types 15 and 32).
struct VDt4TimeTuple
{
    static constexpr int32_t Size = 10;

    // Seconds since 1970-01-01 00:00.
    uint32_t Time = 0;
    uint8_t TimeSource = 0;
    // Bit 7 set: bits 0-6 are hundredths of a second; clear: no fraction.
    uint8_t SubSecond = 0;
    // The sounder's millisecond clock at that time.
    int32_t SystemTime = 0;

    static VDt4TimeTuple Decode(const unsigned char (&bytes)[Size])
    {
        VDt4TimeTuple tuple;
        tuple.Time = LoadField<uint32_t>(bytes, 0);
        tuple.TimeSource = bytes[4];
        tuple.SubSecond = bytes[5];
        tuple.SystemTime = LoadField<int32_t>(bytes, 6);
        return tuple;
    }

    VDateTime ToDateTime() const
    {
        int64_t ticks = int64_t{Time} * VDateTime::TicksPerSecond();
        if ((SubSecond & 0x80) != 0)
            ticks += int64_t{SubSecond & 0x7F} * 10 * VDateTime::TicksPerMillisecond();
        return VDateTime(ticks);
    }
};

} // namespace Ostrolux::BiosonicsDT4

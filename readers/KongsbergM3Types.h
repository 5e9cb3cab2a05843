#pragma once

// The record layout of Kongsberg Mesotech M3 beamformed recordings.
//
// A recording is a sequence of ping records, all integers little-endian:
//
//   offset 0        56 bytes   record header: two sync words 0x80008000, ..., L (uint32 at 52)
//   offset 56       L bytes    data part, beginning with the ping block
//   offset 56 + L   44 bytes   record trailer: L again (uint32 at 0), ...
//
// The next record starts L + 100 bytes after the start of this one.

#include <cstdint>

namespace Ostrolux::KongsbergM3
{

inline constexpr int32_t RecordHeaderSize = 56;
inline constexpr int32_t RecordTrailerSize = 44;
inline constexpr int32_t RecordOverhead = RecordHeaderSize + RecordTrailerSize;

// Record header.
inline constexpr uint32_t SyncWord = 0x80008000;
inline constexpr int32_t Sync1Offset = 0;
inline constexpr int32_t Sync2Offset = 4;
inline constexpr int32_t RecordKindOffset = 8; // uint16, 0x1001 or 0x1002 in the first record
inline constexpr int32_t DataLengthOffset = 52;
inline constexpr uint16_t RecordKind1 = 0x1001;
inline constexpr uint16_t RecordKind2 = 0x1002;
// What the content test reads: the sync words as four 16-bit words, then the record kind.
inline constexpr int32_t SignatureSize = 10;
inline constexpr uint16_t SyncHalfWord = 0x8000;

// The ping block: the first bytes of the data part.
inline constexpr int32_t PingBlockSize = 8512;
inline constexpr int32_t TimeSecondsOffset = 40;      // uint32, seconds since 1970
inline constexpr int32_t TimeMillisecondsOffset = 44; // uint32
inline constexpr int32_t SizeFactor1Offset = 52;      // uint32
inline constexpr int32_t SizeFactor2Offset = 72;      // uint16
inline constexpr int32_t FrequencyOffset = 4200;      // uint32, frequency * 1000
inline constexpr int32_t PulseLengthOffset = 4204;    // uint32, pulse length * 1000
inline constexpr int32_t LatitudeOffset = 4480;       // double, decimal degrees
inline constexpr int32_t LongitudeOffset = 4488;      // double, decimal degrees
inline constexpr int32_t TimeZoneOffset = 4632;       // float, hours

// A time-zone offset beyond this many hours is not one; it counts as 0.
inline constexpr double MaxTimeZoneHours = 24.0;

} // namespace Ostrolux::KongsbergM3

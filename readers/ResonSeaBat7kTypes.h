#pragma once

// The record layout of Reson 7k (".s7k") files.
//
// A file is a sequence of records, each a 64-byte frame, the record data and a 4-byte checksum; all
// integers little-endian. The frame fields read:
//
//   offset 0    uint16    protocol version (only 5 is read)
//   offset 4    uint32    sync pattern 0x0000FFFF
//   offset 8    uint32    record size, frame to checksum included (at least 64)
//   offset 20   uint16    year
//   offset 22   uint16    day of the year (1 = 1 January)
//   offset 24   float32   seconds within the minute
//   offset 28   uint8     hours
//   offset 29   uint8     minutes
//   offset 32   uint32    record type identifier (not 0)

#include <cstdint>

namespace Ostrolux::ResonSeaBat7k
{

inline constexpr int32_t FrameSize = 64;
inline constexpr int32_t ChecksumSize = 4;
inline constexpr uint16_t ReadProtocolVersion = 5;
inline constexpr uint32_t SyncPattern = 0x0000FFFF;

inline constexpr int32_t ProtocolVersionOffset = 0;
inline constexpr int32_t SyncPatternOffset = 4;
inline constexpr int32_t RecordSizeOffset = 8;
inline constexpr int32_t YearOffset = 20;
inline constexpr int32_t DayOfYearOffset = 22;
inline constexpr int32_t SecondsOffset = 24;
inline constexpr int32_t HoursOffset = 28;
inline constexpr int32_t MinutesOffset = 29;
inline constexpr int32_t RecordTypeOffset = 32;

// Record types.
inline constexpr uint32_t ReferencePoint = 1000;
inline constexpr uint32_t Position = 1003;
inline constexpr uint32_t CustomAttitude = 1004;
inline constexpr uint32_t DepthData = 1008;
inline constexpr uint32_t RollPitchHeave = 1012;
inline constexpr uint32_t SonarSettings = 7000;
inline constexpr uint32_t BeamGeometry = 7004;
inline constexpr uint32_t BathymetricData = 7006;
inline constexpr uint32_t BackscatterImageData = 7007;
inline constexpr uint32_t BeamData = 7008;
inline constexpr uint32_t TvgValues = 7010;
inline constexpr uint32_t ImageData = 7011;
inline constexpr uint32_t BeamformedData = 7018;
inline constexpr uint32_t FileHeader = 7200;
inline constexpr uint32_t RemoteControlSonarSettings = 7503;

// Position record data (after the frame).
inline constexpr int32_t LatitudeOffset = 8;      // float64, radians (geographic positions)
inline constexpr int32_t LongitudeOffset = 16;    // float64, radians
inline constexpr int32_t PositionTypeOffset = 32; // uint8, 0 geographic, 1 grid (metres)
inline constexpr int32_t MethodOffset = 35;       // uint8, 0 or 1 for a usable position
// The data bytes that hold every field used.
inline constexpr int32_t PositionFieldsSize = MethodOffset + 1;
inline constexpr uint8_t GeographicPosition = 0;

} // namespace Ostrolux::ResonSeaBat7k

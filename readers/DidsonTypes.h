#pragma once

// The layouts of DIDSON (".ddf") and ARIS (".aris") imaging-sonar files.
//
// A file is a file header followed by frames, each a frame header and beam count x samples per beam
// bytes of samples. The first four bytes name the file version; versions 4 (DDF_03: 512-byte file
// header, 256-byte frame headers) and 5, 6 (DDF_04 and ARIS: 1024 and 1024 bytes) are read. All
// integers little-endian.

#include <cstdint>

namespace Ostrolux::NDidson
{

// File versions, from the signature in the first four bytes.
inline constexpr int32_t VersionUnknown = 0;
inline constexpr int32_t VersionDdf03 = 4;
inline constexpr int32_t VersionDdf04 = 5;
inline constexpr int32_t VersionAris = 6;

// The signature of the DDF_0x generations: 'D' 'D' 'F' x as a little-endian uint32.
constexpr uint32_t DdfSignature(uint8_t generation)
{
    return 0x00464444u | (uint32_t{generation} << 24);
}

// The file-header fields used (uint32).
inline constexpr int32_t FrameCountOffset = 4;
inline constexpr int32_t BeamCountOffset = 16;
inline constexpr int32_t SamplesPerBeamOffset = 24;

// The frame-header fields used.
inline constexpr int32_t FrameTimeOffset = 4;       // int64, microseconds since 1970 (version 6)
inline constexpr int32_t FrameSignatureOffset = 12; // uint32, the version-6 signature in version-6 frames
inline constexpr int32_t SonarTimeOffset = 20;      // int64, microseconds since 1970 (version 6)
inline constexpr int32_t YearOffset = 20;           // int32, followed by the fields below (versions 4, 5)
inline constexpr int32_t MonthOffset = 24;
inline constexpr int32_t DayOffset = 28;
inline constexpr int32_t HourOffset = 32;
inline constexpr int32_t MinuteOffset = 36;
inline constexpr int32_t SecondOffset = 40;
inline constexpr int32_t HundredthsOffset = 44;
inline constexpr int32_t LatitudeOffset = 172;  // double, decimal degrees
inline constexpr int32_t LongitudeOffset = 180; // double, decimal degrees

// The smallest frame header of any version holds every field above.
inline constexpr int32_t MinFrameHeaderSize = LongitudeOffset + 8;

} // namespace Ostrolux::NDidson

#pragma once

// The record layout of ASL AZFP data files: a 2-byte flag that gives the byte order, a 122-byte
// header, then the sample bins of up to four channels.

#include <array>
#include <cstdint>

namespace Ostrolux
{

namespace Azfp
{

// The flag read little-endian: bytes FD 02 (the header is big-endian) and 02 FC (little-endian).
inline constexpr uint16_t BigEndianFlag = 765;
inline constexpr uint16_t LittleEndianFlag = 64514;

inline constexpr int32_t HeaderSize = 122;
inline constexpr int32_t MaxChannels = 4;

// Field offsets within the header (after the flag).
inline constexpr int32_t YearOffset = 10; // 7 x uint16: year, month, day, hour, minute, second, hundredths
inline constexpr int32_t BinCountOffset = 40;     // 4 x uint16
inline constexpr int32_t DataTypeOffset = 68;     // 4 x uint8: non-zero = 5 bytes per bin, zero = 2
inline constexpr int32_t ChannelCountOffset = 76; // uint8
inline constexpr int32_t PulseLengthOffset = 82;  // 4 x uint16, microseconds

} // namespace Azfp

// One record header, its 16-bit fields in the machine's order once Decode has run.
struct VAzfpHeader
{
    std::array<unsigned char, Azfp::HeaderSize> Bytes{};

    // Swaps the multi-byte fields of a big-endian header in place (the single bytes stay).
    void SwapFromBigEndian();

    uint16_t Word(int32_t offset) const;
    uint16_t Year() const { return Word(Azfp::YearOffset); }
    uint16_t Month() const { return Word(Azfp::YearOffset + 2); }
    uint16_t Day() const { return Word(Azfp::YearOffset + 4); }
    uint16_t Hour() const { return Word(Azfp::YearOffset + 6); }
    uint16_t Minute() const { return Word(Azfp::YearOffset + 8); }
    uint16_t Second() const { return Word(Azfp::YearOffset + 10); }
    uint16_t Hundredths() const { return Word(Azfp::YearOffset + 12); }
    uint8_t ChannelCount() const { return Bytes[Azfp::ChannelCountOffset]; }
    // Channel 0..3.
    uint16_t BinCount(int32_t channel) const { return Word(Azfp::BinCountOffset + 2 * channel); }
    int32_t BytesPerBin(int32_t channel) const { return Bytes[Azfp::DataTypeOffset + channel] != 0 ? 5 : 2; }
    uint16_t PulseLength(int32_t channel) const { return Word(Azfp::PulseLengthOffset + 2 * channel); }
};

} // namespace Ostrolux

#pragma once

// The datagram layouts of Simrad ".raw" files (EK60 family, ME70, EK80 family).
//
// A file is nothing but framed datagrams, the first at offset 0, all integers little-endian:
//
//   offset 0        int32    length L: the bytes from offset 4 to the end of the body
//   offset 4        char[4]  datagram type: CON0, NME0, RAW0, XML0, RAW3, ...
//   offset 8        uint32   time stamp, low half  } a FILETIME: 100-ns units since
//   offset 12       uint32   time stamp, high half } 1601-01-01, UTC
//   offset 16       L - 12   body
//   offset 4 + L    int32    L again
//
// The next datagram begins L + 8 bytes after the start of this one.

#include "foundation/time/DateTime.h"
#include "readers/ReaderSupport.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace Ostrolux
{

namespace SimradRaw
{

// Framing.
inline constexpr int32_t HeaderSize = 16;
inline constexpr int32_t LengthFieldSize = 4;
inline constexpr int32_t TrailerSize = 4;
// The part of L that is not body: type and time stamp.
inline constexpr int32_t LengthBeforeBody = 12;

// CON0, the fixed-layout configuration of the EK60 family and the ME70 (offsets in its body).
inline constexpr int32_t SounderNameOffset = 256;
inline constexpr int32_t TransceiverCountOffset = 512;
// The configuration header: the body up to the transducer records.
inline constexpr int32_t ConfigurationHeaderSize = 516;
inline constexpr int32_t TransducerRecordSize = 320;
inline constexpr int32_t TransducerFrequencyOffset = 132; // float32, Hz
// The sounder name's place in the file (the CON0 datagram is the first).
inline constexpr int64_t SounderNameFileOffset = HeaderSize + SounderNameOffset;

// RAW0, the sample datagram of one channel of one ping (offsets in its body).
inline constexpr int32_t Raw0HeadSize = 72;
inline constexpr int32_t Raw0ChannelOffset = 0;        // int16, 1-based
inline constexpr int32_t Raw0TransmitPowerOffset = 12; // float32, W
inline constexpr int32_t Raw0PulseLengthOffset = 16;   // float32, s

} // namespace SimradRaw

// The 16 bytes that begin every datagram.
struct VSimradDatagramHeader
{
    int32_t Length = 0;
    char Type[4] = {};
    FILETIME Time;

    // From the 16 bytes of a header.
    static VSimradDatagramHeader Decode(const char (&bytes)[SimradRaw::HeaderSize])
    {
        VSimradDatagramHeader header;
        header.Length = LoadField<int32_t>(bytes, 0);
        std::memcpy(header.Type, bytes + 4, sizeof header.Type);
        header.Time.dwLowDateTime = LoadField<uint32_t>(bytes, 8);
        header.Time.dwHighDateTime = LoadField<uint32_t>(bytes, 12);
        return header;
    }

    std::string_view TypeText() const { return std::string_view(Type, sizeof Type); }
    bool IsType(std::string_view type) const { return TypeText() == type; }
    // The time stamp counts as present when either half is non-zero.
    bool HasTime() const { return Time.dwLowDateTime != 0 || Time.dwHighDateTime != 0; }
    // The body's length; negative for a length below the type and time stamp.
    int64_t BodyLength() const { return int64_t{Length} - SimradRaw::LengthBeforeBody; }
};

} // namespace Ostrolux

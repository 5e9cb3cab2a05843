#pragma once

// The enumerations of the Quorvane data-file format (".qvd"): packet types, storage data types and
// sample precisions, their names as the files write them, and the sizes by which sample blocks are
// passed over.
//
// A file is a sequence of top-level mark-up elements, FileInfo and Packet, with blocks of raw sample
// bytes embedded in some elements (PingData, MatchedFilter, BeamsWithData, Variable BeamAngles); the
// block begins right after the '>' of the element's start tag, and the element's attributes give its
// length. The names below are compared ignoring ASCII letter case.

#include <cstdint>
#include <string>
#include <string_view>

namespace Ostrolux
{

enum class PacketType : int32_t
{
    SinglebeamPing = 0,
    SinglebeamAnglePing = 1,
    MultibeamPing = 2,
    MultibeamAnglePing = 3,
    Ex80WidebandPing = 4,
    Ex80WidebandAnglePing = 5,
    Roll = 6,
    Pitch = 7,
    Heading = 8,
    Distance = 9,
    DepthLine = 10,
    RangeLine = 11,
    Position = 12,
    TransducerList = 13,
    NoPacket = 14 // any other Type text
};

enum class StorageDataType : int32_t
{
    Unknown = 0,
    Power = 1,
    UnspecifiedDb = 2,
    Magnitude = 3,
    Sv = 4,
    TS = 5,
    Angle = 6,
    PulseCompressedAngle = 7,
    Ex80Complex = 8,
    PulseCompressedEx80Complex = 9,
    Boolean = 10,
    SingleTarget = 11
};

enum class SamplePrecision : int32_t
{
    Unknown = 0,
    Double = 1,
    Float = 2,
    Boolean = 3,
    CompressedFloat = 4,
    CompressedDouble = 5,
    CompressedShort = 6,
    CompressedByte = 7,
    CompressedBoolean = 8,
    SingleTarget = 9
};

// The Type text of a packet type; "No packet" for NoPacket and any number outside the table.
std::string GetPacketTypeName(PacketType type);
// "Unknown" for any number outside the table.
std::string GetStorageDataTypeName(StorageDataType type);
std::string GetSamplePrecisionName(SamplePrecision precision);

// The first name of the table equal to text (ASCII case ignored); NoPacket when none is.
PacketType ParsePacketType(std::string_view text);
// False when no name of the table matches (Unknown is never accepted).
bool ParseStorageDataType(std::string_view text, StorageDataType& type);
bool ParseSamplePrecision(std::string_view text, SamplePrecision& precision);

// Values per sample: 2 for Angle, PulseCompressedAngle, Ex80Complex and PulseCompressedEx80Complex,
// 1 for the other types that carry a block; 0 for Unknown and SingleTarget.
int32_t GetValuesPerSample(StorageDataType type);
// Bytes per sample of an uncompressed precision: values per sample x 8 (Double), 4 (Float) or
// 1 (Boolean); 0 for any other precision.
int32_t GetSampleSize(StorageDataType type, SamplePrecision precision);
// The precision's block length is given by the CompressedByteCount attribute.
bool IsCompressedPrecision(SamplePrecision precision);
// Storage data types allowed in multibeam pings.
bool IsMultibeamStorageDataType(StorageDataType type);

} // namespace Ostrolux

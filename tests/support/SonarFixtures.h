#pragma once

// Builders of small BioSonics DT4, DIDSON/ARIS, Kongsberg Mesotech M3 and Reson 7k files, record by
// record (layouts in readers/BiosonicsDT4Types.h, DidsonTypes.h, KongsbergM3Types.h and
// ResonSeaBat7kTypes.h):
//     VDt4Builder dt4;
//     dt4.Header1(38000, 400).Time32(1'600'000'000, 0x85, 1000).Ping();
//     folder.WriteFile("a.dt4", dt4.Str());

#include "readers/BiosonicsDT4Types.h"
#include "readers/DidsonTypes.h"
#include "readers/KongsbergM3Types.h"
#include "readers/ResonSeaBat7kTypes.h"
#include "tests/support/ByteWriter.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <string_view>

namespace Ostrolux::Test
{

// Little-endian fields of a record buffer.
template <typename T> void Store(std::string& bytes, int32_t offset, T value)
{
    VByteWriter::Store(bytes, static_cast<size_t>(offset), value);
}

// What every builder offers: raw bytes anywhere, and the file so far.
template <typename Derived> class VFileBuilder
{
public:
    Derived& Raw(std::string_view bytes)
    {
        W.Bytes(bytes);
        return static_cast<Derived&>(*this);
    }
    size_t Size() const { return W.Size(); }
    const std::string& Str() const { return W.Str(); }

protected:
    VByteWriter W;
};

// DT4 tuple chains.
class VDt4Builder : public VFileBuilder<VDt4Builder>
{
public:
    // A tuple with this payload and a correct backlink (or the one given).
    VDt4Builder& Tuple(uint16_t type, std::string_view payload, int32_t backlink = -1)
    {
        const auto size = static_cast<uint16_t>(payload.size());
        W.U16(size).U16(type).Bytes(payload);
        W.U16(static_cast<uint16_t>(backlink < 0 ? size + BiosonicsDT4::TupleOverhead : backlink));
        return *this;
    }
    // A type-1 (or, with type 18, type-18) header with frequency and pulse length scaled by 1000.
    VDt4Builder& Header(uint16_t type, uint32_t frequencyX1000, uint16_t pulseLengthX1000)
    {
        const bool first = type == BiosonicsDT4::TupleType::Header;
        std::string payload(first ? BiosonicsDT4::Type1HeaderSize : BiosonicsDT4::Type18HeaderSize, '\0');
        Store(payload, first ? BiosonicsDT4::Type1FrequencyOffset : BiosonicsDT4::Type18FrequencyOffset,
              frequencyX1000);
        Store(payload, first ? BiosonicsDT4::Type1PulseLengthOffset : BiosonicsDT4::Type18PulseLengthOffset,
              pulseLengthX1000);
        return Tuple(type, payload);
    }
    VDt4Builder& Ping(uint16_t type = BiosonicsDT4::TupleType::Ping)
    {
        return Tuple(type, std::string(8, '\x11'));
    }
    // A time tuple (type 15 or 32).
    VDt4Builder& Time(uint16_t type, uint32_t seconds, uint8_t subSecond, int32_t systemMs)
    {
        VByteWriter p;
        p.U32(seconds).U8(0).U8(subSecond).I32(systemMs);
        return Tuple(type, p.Str());
    }
    // The 10-byte position form.
    VDt4Builder& Position(double latitude, double longitude, uint8_t valid = 1)
    {
        VByteWriter p;
        p.I32(Units(latitude)).I32(Units(longitude)).U8(valid).U8(0);
        return Tuple(BiosonicsDT4::TupleType::Position, p.Str());
    }
    // The 18-byte position form with its clock value.
    VDt4Builder& ClockedPosition(double latitude, double longitude, int32_t systemMs, uint8_t valid = 1)
    {
        VByteWriter p;
        p.I32(Units(latitude)).I32(Units(longitude)).U8(valid).U8(0).I32(systemMs).U32(0);
        return Tuple(BiosonicsDT4::TupleType::Position, p.Str());
    }
    VDt4Builder& Version(uint16_t type, uint16_t payloadSize = 0)
    {
        return Tuple(type, std::string(payloadSize, '\0'));
    }
    VDt4Builder& Nmea(std::string_view text) { return Tuple(BiosonicsDT4::TupleType::NmeaText, text); }
    VDt4Builder& ClockedNmea(int32_t systemMs, std::string_view text)
    {
        VByteWriter p;
        p.I32(systemMs).U16(static_cast<uint16_t>(text.size())).Bytes(text);
        return Tuple(BiosonicsDT4::TupleType::NmeaTextWithClock, p.Str());
    }

private:
    static int32_t Units(double degrees)
    {
        return static_cast<int32_t>(std::lround(degrees * BiosonicsDT4::PositionUnitsPerDegree));
    }
};

// DIDSON and ARIS files: a file header, then frames.
class VDidsonBuilder : public VFileBuilder<VDidsonBuilder>
{
public:
    // version 4 (DDF_03), 5 (DDF_04) or 6 (ARIS) decides the header sizes and the signature; any other
    // signature can be given raw.
    VDidsonBuilder(int32_t version, uint32_t frameCount, uint32_t beams, uint32_t samplesPerBeam)
        : FrameHeaderSize(version == NDidson::VersionDdf03 ? 256 : 1024), Beams(beams),
          Samples(samplesPerBeam)
    {
        const int32_t fileHeaderSize = version == NDidson::VersionDdf03 ? 512 : 1024;
        std::string header(static_cast<size_t>(fileHeaderSize), '\0');
        Store(header, 0, NDidson::DdfSignature(static_cast<uint8_t>(version - 1)));
        Store(header, NDidson::FrameCountOffset, frameCount);
        Store(header, NDidson::BeamCountOffset, beams);
        Store(header, NDidson::SamplesPerBeamOffset, samplesPerBeam);
        W.Bytes(header);
    }

    // A frame with calendar time fields (versions 4 and 5).
    VDidsonBuilder& CalendarFrame(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                  int32_t second, int32_t hundredths, double latitude = 0,
                                  double longitude = 0)
    {
        std::string frame(static_cast<size_t>(FrameHeaderSize), '\0');
        const int32_t fields[] = {year, month, day, hour, minute, second, hundredths};
        for (int i = 0; i < 7; ++i)
            Store(frame, NDidson::YearOffset + 4 * i, fields[i]);
        return Frame(frame, latitude, longitude);
    }
    // A version-6 frame with its two time stamps in microseconds since 1970.
    VDidsonBuilder& ArisFrame(int64_t sonarTimeUs, int64_t frameTimeUs, double latitude = 0,
                              double longitude = 0)
    {
        std::string frame(static_cast<size_t>(FrameHeaderSize), '\0');
        Store(frame, NDidson::FrameTimeOffset, frameTimeUs);
        Store(frame, NDidson::FrameSignatureOffset, NDidson::DdfSignature(0x05));
        Store(frame, NDidson::SonarTimeOffset, sonarTimeUs);
        return Frame(frame, latitude, longitude);
    }

private:
    VDidsonBuilder& Frame(std::string& frame, double latitude, double longitude)
    {
        Store(frame, NDidson::LatitudeOffset, latitude);
        Store(frame, NDidson::LongitudeOffset, longitude);
        W.Bytes(frame).Fill(static_cast<size_t>(Beams) * Samples, '\x7F');
        return *this;
    }

    int32_t FrameHeaderSize;
    uint32_t Beams;
    uint32_t Samples;
};

// One M3 ping record's content.
struct VM3Ping
{
    uint32_t Seconds = 1'500'000'000;
    uint32_t Milliseconds = 0;
    float TimeZoneHours = 0;
    double Latitude = 0;
    double Longitude = 0;
    uint32_t FrequencyX1000 = 0;
    uint32_t PulseLengthX1000 = 0;
    uint32_t SizeFactor1 = 1;
    uint16_t SizeFactor2 = 1;
    uint16_t Kind = KongsbergM3::RecordKind1;
    // The data part's length L (the ping block is cut or padded to it).
    uint32_t DataLength = KongsbergM3::PingBlockSize;
};

// M3 recordings: ping records.
class VM3Builder : public VFileBuilder<VM3Builder>
{
public:
    VM3Builder& Record(const VM3Ping& ping)
    {
        std::string header(KongsbergM3::RecordHeaderSize, '\0');
        Store(header, KongsbergM3::Sync1Offset, KongsbergM3::SyncWord);
        Store(header, KongsbergM3::Sync2Offset, KongsbergM3::SyncWord);
        Store(header, KongsbergM3::RecordKindOffset, ping.Kind);
        Store(header, KongsbergM3::DataLengthOffset, ping.DataLength);
        std::string block(KongsbergM3::PingBlockSize, '\0');
        Store(block, KongsbergM3::TimeSecondsOffset, ping.Seconds);
        Store(block, KongsbergM3::TimeMillisecondsOffset, ping.Milliseconds);
        Store(block, KongsbergM3::SizeFactor1Offset, ping.SizeFactor1);
        Store(block, KongsbergM3::SizeFactor2Offset, ping.SizeFactor2);
        Store(block, KongsbergM3::FrequencyOffset, ping.FrequencyX1000);
        Store(block, KongsbergM3::PulseLengthOffset, ping.PulseLengthX1000);
        Store(block, KongsbergM3::LatitudeOffset, ping.Latitude);
        Store(block, KongsbergM3::LongitudeOffset, ping.Longitude);
        Store(block, KongsbergM3::TimeZoneOffset, ping.TimeZoneHours);
        block.resize(ping.DataLength, '\x5A');
        std::string trailer(KongsbergM3::RecordTrailerSize, '\0');
        Store(trailer, 0, ping.DataLength);
        W.Bytes(header).Bytes(block).Bytes(trailer);
        return *this;
    }
};

// The frame fields of one 7k record.
struct VS7kFrame
{
    uint32_t Type = ResonSeaBat7k::BeamData;
    uint16_t Version = ResonSeaBat7k::ReadProtocolVersion;
    uint16_t Year = 2019;
    uint16_t DayOfYear = 1;
    float Seconds = 0;
    uint8_t Hours = 0;
    uint8_t Minutes = 0;
    uint32_t Sync = ResonSeaBat7k::SyncPattern;
    // The record size; 0 for frame + data + checksum.
    uint32_t Size = 0;
};

// Reson 7k files: records of a frame, data and checksum.
class VS7kBuilder : public VFileBuilder<VS7kBuilder>
{
public:
    VS7kBuilder& Record(const VS7kFrame& frame,
                        std::string_view data = std::string_view("\1\2\3\4\5\6\7\x8", 8))
    {
        const uint32_t size =
            frame.Size != 0
                ? frame.Size
                : static_cast<uint32_t>(ResonSeaBat7k::FrameSize + data.size() + ResonSeaBat7k::ChecksumSize);
        std::string bytes(ResonSeaBat7k::FrameSize, '\0');
        Store(bytes, ResonSeaBat7k::ProtocolVersionOffset, frame.Version);
        Store(bytes, ResonSeaBat7k::SyncPatternOffset, frame.Sync);
        Store(bytes, ResonSeaBat7k::RecordSizeOffset, size);
        Store(bytes, ResonSeaBat7k::YearOffset, frame.Year);
        Store(bytes, ResonSeaBat7k::DayOfYearOffset, frame.DayOfYear);
        Store(bytes, ResonSeaBat7k::SecondsOffset, frame.Seconds);
        Store(bytes, ResonSeaBat7k::HoursOffset, frame.Hours);
        Store(bytes, ResonSeaBat7k::MinutesOffset, frame.Minutes);
        Store(bytes, ResonSeaBat7k::RecordTypeOffset, frame.Type);
        W.Bytes(bytes).Bytes(data).U32(0xC0FFEE);
        return *this;
    }
    // A Position record (type 1003) in degrees, stored in radians (or metres for a grid position).
    VS7kBuilder& Position(VS7kFrame frame, double latitude, double longitude, uint8_t positionType = 0,
                          uint8_t method = 0)
    {
        frame.Type = ResonSeaBat7k::Position;
        const double scale = positionType == 0 ? std::numbers::pi / 180.0 : 1.0;
        std::string data(37, '\0');
        Store(data, ResonSeaBat7k::LatitudeOffset, latitude * scale);
        Store(data, ResonSeaBat7k::LongitudeOffset, longitude * scale);
        Store(data, ResonSeaBat7k::PositionTypeOffset, positionType);
        Store(data, ResonSeaBat7k::MethodOffset, method);
        return Record(frame, data);
    }
};

} // namespace Ostrolux::Test

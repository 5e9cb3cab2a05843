#pragma once

// Fixtures of the HTI formats: text reports (lines joined with CR LF, Windows-1252 bytes) and sample
// files (132-byte ping headers followed by the samples).

#include "tests/support/ByteWriter.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace Ostrolux::Test
{

// The System line that every report starts with.
inline constexpr std::string_view HtiSystemLine =
    "* System: Model 243 Sequence: 12 Date: Wed Mar 23 10:12:33 2005 (file format version 1.0)";

// The lines, each followed by CR LF.
inline std::string HtiReport(std::initializer_list<std::string_view> lines)
{
    std::string text;
    for (const std::string_view line : lines)
        text.append(line).append("\r\n");
    return text;
}

// The fields of one ping header that the reader looks at; the rest of the header is zero.
struct VHtiSampleFields
{
    int16_t PingNumber = 1;
    int16_t SampleCount = 2;
    uint16_t Status = 0;
    uint8_t CheckedByte = 0;
    uint16_t CheckedWord = 0;
    int16_t Version = 106;
    int16_t Year = 2020;
    // Month, day, hour, minute in the standard layout; day, month, minute, hour in the alternative one.
    uint8_t DateBytes[4] = {6, 15, 12, 30};
    uint16_t Seconds = 10;
    int16_t LatitudeDegrees = 0;
    double LatitudeMinutes = 0;
    int16_t LongitudeDegrees = 0;
    double LongitudeMinutes = 0;
    int16_t Frequency = 0;
    int16_t PingInterval = 0;
    int16_t PulseLength = 0;
    int16_t Power = 0;
};

// Sample-file bytes, record by record.
class VHtiSampleBuilder
{
public:
    // bytesPerSample: 8 or 10.
    explicit VHtiSampleBuilder(int bytesPerSample = 8) : BytesPerSample(bytesPerSample) {}

    VHtiSampleBuilder& Record(const VHtiSampleFields& f)
    {
        std::string header(132, '\0');
        VByteWriter::Store(header, 0, f.PingNumber);
        VByteWriter::Store(header, 2, f.SampleCount);
        VByteWriter::Store(header, 4, f.Status);
        VByteWriter::Store(header, 8, f.CheckedByte);
        VByteWriter::Store(header, 12, f.CheckedWord);
        VByteWriter::Store(header, 16, f.Version);
        VByteWriter::Store(header, 32, f.Year);
        for (int i = 0; i < 4; ++i)
            VByteWriter::Store(header, 34 + static_cast<size_t>(i), f.DateBytes[i]);
        VByteWriter::Store(header, 38, f.Seconds);
        StoreCoordinate(header, 40, f.LatitudeDegrees, f.LatitudeMinutes);
        StoreCoordinate(header, 46, f.LongitudeDegrees, f.LongitudeMinutes);
        VByteWriter::Store(header, 56, f.Frequency);
        VByteWriter::Store(header, 60, f.PingInterval);
        VByteWriter::Store(header, 64, f.PulseLength);
        VByteWriter::Store(header, 66, f.Power);
        W.Bytes(header);
        if (f.SampleCount > 0)
            W.Fill(static_cast<size_t>(f.SampleCount) * static_cast<size_t>(BytesPerSample), '\x5A');
        return *this;
    }

    const std::string& Str() const { return W.Str(); }

private:
    // Minutes as millionths split into a high part and 15 low bits.
    static void StoreCoordinate(std::string& header, size_t offset, int16_t degrees, double minutes)
    {
        const auto millionths = static_cast<int32_t>(minutes * 1'000'000.0 + 0.5);
        VByteWriter::Store(header, offset, degrees);
        VByteWriter::Store(header, offset + 2, static_cast<int16_t>(millionths % 32768));
        VByteWriter::Store(header, offset + 4, static_cast<int16_t>(millionths / 32768));
    }

    int BytesPerSample;
    VByteWriter W;
};

} // namespace Ostrolux::Test

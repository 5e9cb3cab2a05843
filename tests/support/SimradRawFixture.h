#pragma once

// Builds Simrad ".raw" files datagram by datagram (layouts in readers/SimradRawTypes.h):
//     VSimradRawBuilder raw;
//     raw.Con0("ER60", {38000.f}).Nme0(t, "$GPGGA,...").Raw0(t, 1, 1000.f, 0.001024f);
//     folder.WriteFile("a.raw", raw.Str());
// and the XML documents of the EK80 family's XML0 datagrams.

#include "foundation/time/DateTime.h"
#include "readers/Ek80Raw.h"
#include "readers/ReaderRegistry.h"
#include "readers/SimradRaw.h"
#include "tests/support/ByteWriter.h"

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Ostrolux::Test
{

// A registry of the three Simrad readers, in their fixed order.
inline std::shared_ptr<VEchoDataFileReader> MakeSimradRegistry()
{
    VReaderPrototypes prototypes;
    prototypes.push_back(std::make_unique<VEk6RawFile>(nullptr));
    prototypes.push_back(std::make_unique<VEk80RawFile>(nullptr));
    prototypes.push_back(std::make_unique<VME70RawFile>(nullptr));
    return std::make_shared<VEchoDataFileReader>(std::move(prototypes));
}

// Calibration values as text, one "id:value:frequency type:group" per value (value "-" without one),
// separated by blanks; numbers in their shortest exact form.
inline std::string DescribeCalValues(const std::vector<VCalValue>& values)
{
    std::string text;
    for (const VCalValue& value : values)
    {
        char number[32] = "-";
        if (value.HasValue)
            *std::to_chars(number, number + sizeof number - 1, value.Value).ptr = '\0';
        if (!text.empty())
            text += ' ';
        text += std::to_string(value.CalSettingID) + ':' + number + ':' + std::to_string(value.FreqDataType) +
                ':' + std::to_string(value.CalGroupID);
    }
    return text;
}

// The time stamp of a datagram (a FILETIME count, UTC) at a time plus a number of milliseconds.
inline uint64_t SimradTime(VDateTime time, int milliseconds = 0)
{
    time.AddMilliseconds(milliseconds);
    return FileTimeToUInt64(time.ToFileTime());
}

class VSimradRawBuilder
{
public:
    // One datagram: length, type, time stamp, body, the length again.
    VSimradRawBuilder& Datagram(std::string_view type, uint64_t time, std::string_view body)
    {
        const auto length = static_cast<int32_t>(12 + body.size());
        return Framed(length, type, time, body, length);
    }
    // A datagram with the leading and trailing lengths given (corrupt framing).
    VSimradRawBuilder& Framed(int32_t length, std::string_view type, uint64_t time, std::string_view body,
                              int32_t trailingLength)
    {
        W.I32(length).FixedText(type, 4).U64(time).Bytes(body).I32(trailingLength);
        return *this;
    }
    // Bytes as they are.
    VSimradRawBuilder& Bytes(std::string_view bytes)
    {
        W.Bytes(bytes);
        return *this;
    }

    // The configuration of the EK60 family and the ME70: the sounder name, the transceiver count
    // (the number of frequencies unless given) and one 320-byte transducer record per frequency (Hz).
    VSimradRawBuilder& Con0(std::string_view sounder, const std::vector<float>& frequencies,
                            uint64_t time = 0, std::optional<int32_t> count = std::nullopt)
    {
        return Datagram("CON0", time, Con0Body(sounder, frequencies, count));
    }
    static std::string Con0Body(std::string_view sounder, const std::vector<float>& frequencies,
                                std::optional<int32_t> count = std::nullopt)
    {
        VByteWriter body;
        body.FixedText("Survey", 128)
            .FixedText("Transect", 128)
            .FixedText(sounder, 128)
            .FixedText("1.4.2", 128);
        body.I32(count ? *count : static_cast<int32_t>(frequencies.size()));
        for (const float frequency : frequencies)
            body.FixedText("ES38B", 128).Fill(4).F32(frequency).Fill(320 - 136);
        return body.Str();
    }

    // A sample datagram of one channel: the 72-byte head, then sampleCount power samples.
    VSimradRawBuilder& Raw0(uint64_t time, int16_t channel, float power, float pulseLength,
                            int32_t sampleCount = 4)
    {
        return Datagram("RAW0", time, Raw0Body(channel, power, pulseLength, sampleCount));
    }
    static std::string Raw0Body(int16_t channel, float power, float pulseLength, int32_t sampleCount = 4)
    {
        VByteWriter body;
        body.I16(channel).I16(1).F32(5.5f).F32(38000.f).F32(power).F32(pulseLength);
        body.F32(2425.f).F32(0.000256f).F32(1500.f).F32(0.0098f).Fill(16).Fill(4).Fill(8).I32(0).I32(
            sampleCount);
        for (int32_t i = 0; i < sampleCount; ++i)
            body.I16(static_cast<int16_t>(-100 * i));
        return body.Str();
    }

    // An NMEA sentence, followed by padding zero bytes.
    VSimradRawBuilder& Nme0(uint64_t time, std::string_view sentence, size_t padding = 0)
    {
        return Datagram("NME0", time, std::string(sentence) + std::string(padding, '\0'));
    }

    VSimradRawBuilder& Xml0(uint64_t time, std::string_view xml) { return Datagram("XML0", time, xml); }

    // An EK80 sample datagram: the channel id in 128 bytes, data type, offset, count, samples.
    VSimradRawBuilder& Raw3(uint64_t time, std::string_view channelId, int32_t sampleCount = 4)
    {
        VByteWriter body;
        body.FixedText(channelId, 128)
            .I16(1)
            .Fill(2)
            .I32(0)
            .I32(sampleCount)
            .Fill(static_cast<size_t>(sampleCount) * 2);
        return Datagram("RAW3", time, body.Str());
    }

    size_t Size() const { return W.Size(); }
    const std::string& Str() const { return W.Str(); }

private:
    VByteWriter W;
};

// One channel of an EK80 configuration.
struct VEk80Channel
{
    std::string Id;
    std::string Frequency; // Hz, as the attribute's text
};

// An EK80 configuration document: the application name in its Header, then one transceiver per channel.
inline std::string Ek80ConfigurationXml(std::string_view application,
                                        const std::vector<VEk80Channel>& channels)
{
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Configuration>\r\n"
        "  <Header Copyright=\"Copyright(c) Kongsberg Maritime AS, Horten, Norway\" ApplicationName=\"" +
        std::string(application) +
        "\" Version=\"1.12.2.0\" FileFormatVersion=\"1.21\" TimeBias=\"0\" />\r\n  <Transceivers>\r\n";
    for (const VEk80Channel& channel : channels)
    {
        xml += "    <Transceiver TransceiverName=\"WBT 1\" TransceiverType=\"WBT\">\r\n      <Channels>\r\n"
               "        <Channel ChannelID=\"" +
               channel.Id + "\" MaxTxPowerTransceiver=\"2000\">\r\n          <Transducer Frequency=\"" +
               channel.Frequency +
               "\" TransducerName=\"ES38-7\" />\r\n        </Channel>\r\n      </Channels>\r\n    "
               "</Transceiver>\r\n";
    }
    xml += "  </Transceivers>\r\n</Configuration>\r\n";
    return xml;
}

// An EK80 Parameter document whose channel element has these attributes, in this order.
inline std::string Ek80ParameterXml(const std::vector<std::pair<std::string, std::string>>& attributes)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Parameter>\r\n  <Channel";
    for (const auto& [name, value] : attributes)
        xml += " " + name + "=\"" + value + "\"";
    xml += " />\r\n</Parameter>\r\n";
    return xml;
}

} // namespace Ostrolux::Test

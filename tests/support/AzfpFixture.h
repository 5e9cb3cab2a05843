#pragma once

// Fixtures of ASL AZFP data files: records of a flag, a 122-byte header and the channels' sample bins,
// in either byte order, and instrument configurations.

#include "tests/support/ByteWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ostrolux::Test
{

// One record's fields; the rest of the header holds a pattern that the reader must not look at.
struct VAzfpRecordFields
{
    uint16_t Date[7] = {2017, 3, 10, 1, 0, 0, 54}; // year, month, day, hour, minute, second, hundredths
    uint8_t Channels = 2;
    uint16_t Bins[4] = {3, 2, 0, 0};
    uint8_t DataTypes[4] = {1, 0, 0, 0}; // non-zero: 5 bytes per bin
    uint16_t PulseLengths[4] = {300, 150, 0, 0};
};

class VAzfpBuilder
{
public:
    explicit VAzfpBuilder(bool bigEndian) : BigEndian(bigEndian) {}

    VAzfpBuilder& Record(const VAzfpRecordFields& f)
    {
        W.Bytes(BigEndian ? std::string_view("\xFD\x02", 2) : std::string_view("\x02\xFC", 2));
        Words({0x1111, 0x2222, 0x3333});
        BigEndian ? W.U32BE(0x44445555) : W.U32(0x44445555);
        Words({f.Date[0], f.Date[1], f.Date[2], f.Date[3], f.Date[4], f.Date[5], f.Date[6]});
        Words(std::vector<uint16_t>(8, 0x0101));
        Words({f.Bins[0], f.Bins[1], f.Bins[2], f.Bins[3]});
        Words(std::vector<uint16_t>(10, 0x0202));
        for (const uint8_t type : f.DataTypes)
            W.U8(type);
        Words({0x0303});
        W.U8(7).U8(8).U8(f.Channels).Fill(5, '\x09');
        Words({f.PulseLengths[0], f.PulseLengths[1], f.PulseLengths[2], f.PulseLengths[3]});
        Words(std::vector<uint16_t>(16, 0x0404));
        for (int channel = 0; channel < 4 && channel < f.Channels; ++channel)
            W.Fill(static_cast<size_t>(f.Bins[channel]) * (f.DataTypes[channel] != 0 ? 5 : 2), '\x6B');
        return *this;
    }

    VAzfpBuilder& Raw(std::string_view bytes)
    {
        W.Bytes(bytes);
        return *this;
    }

    const std::string& Str() const { return W.Str(); }

private:
    void Words(const std::vector<uint16_t>& words)
    {
        for (const uint16_t word : words)
            BigEndian ? W.U16BE(word) : W.U16(word);
    }

    bool BigEndian;
    VByteWriter W;
};

// An instrument configuration naming the channel frequencies (kHz texts as given).
inline std::string AzfpConfiguration(const std::vector<std::string>& kHz)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<AZFP>\n<AZFP_Version><Major>3</Major></AZFP_Version>\n"
                      "<ULS5_LogConfiguration>\n<LogAcousticCoefficients>\n<Frequencies>\n";
    for (const std::string& value : kHz)
        xml += "<Frequency>\n<kHz units=\"kHz\">" + value + "</kHz>\n<TVR>1.0</TVR>\n</Frequency>\n";
    xml += "</Frequencies>\n</LogAcousticCoefficients>\n</ULS5_LogConfiguration>\n</AZFP>\n";
    return xml;
}

} // namespace Ostrolux::Test

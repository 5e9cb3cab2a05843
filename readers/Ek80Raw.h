#pragma once

// Reader of the ".raw" files of the Simrad EK80 family and of the sounders that share its recording
// format (ES80, WBAT, EA640, EK Auto). The datagram framing is that of readers/SimradRawTypes.h; the
// first datagram is an XML0 datagram holding the XML configuration, and every ping's settings arrive
// in XML0 datagrams whose root element is Parameter. The walk (times from RAW datagrams, positions
// from NME0) is VSimradRawFile's.

#include "readers/SimradRaw.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace rapidxml
{
template <class Ch> class xml_node;
} // namespace rapidxml

namespace Ostrolux
{

// XML bodies longer than this are not parsed: a configuration or parameter document is a few
// kilobytes, and parsing costs memory in proportion to the text.
inline constexpr int64_t MaxSimradXmlBodyLength = 4 * 1024 * 1024;

class VEk80RawFile : public VSimradRawFile
{
public:
    using VSimradRawFile::VSimradRawFile;

    uint32_t GetDataFileType() const override { return 0x92000000; }
    // The first datagram is XML0 and its Configuration/Header names the application EK80, ES80,
    // WBAT, EA640 or EKAUTO (in any case). Malformed XML raises EParseError.
    bool IsSupportedFile(VBlockFile& file) const override;
    std::unique_ptr<VEchoDataFile> CreateReader(std::unique_ptr<VBlockFile> file) const override;

protected:
    // XML0: the configuration gives the channel frequencies; a Parameter datagram counts one ping of
    // one channel and gives its calibration values. Malformed XML raises EParseError.
    void HandleDatagram(const VSimradDatagramHeader& header, int64_t bodyPosition) override;

    // Each channel's frequency (kHz) from a configuration document; a channel id keeps its first.
    void ReadChannelFrequencies(const rapidxml::xml_node<char>& root);
    // The first Parameter child's settings: one ping and its calibration values.
    void ReadParameters(const rapidxml::xml_node<char>& channel);

    // The value of the element's first attribute of that exact name; empty when there is none.
    static std::string GetAttributeText(const rapidxml::xml_node<char>& element, const char* name);

    // Frequency in kHz of each channel id, from the configuration.
    std::map<std::string, double> ChannelFrequencies;
    // The last calibration group id handed out for a wideband setting.
    int64_t WidebandGroupCount = 0;
};

} // namespace Ostrolux

#pragma once

// The reader of the maker's own data files (".qvd", readers/QuorvaneDataFileTypes.h).
//
// The file is read front to back in one pass through the foundation's mark-up reader (VXmlReader).
// It records the time of every Parameters element, the track of the Position packets, one ping per
// PingData element of a ping packet and the transmit settings of the Calibration elements. Sample
// blocks are passed over by their computed length, never decoded. Every deviation from the format
// raises EParseError; ReadDataFileInternal logs the first one ("QVD error: ...") and fails.

#include "foundation/xml/XmlReader.h"
#include "readers/EchoDataFile.h"
#include "readers/QuorvaneDataFileTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Ostrolux
{

class VQuorvaneDataFile : public VEchoDataFile
{
public:
    explicit VQuorvaneDataFile(std::unique_ptr<VBlockFile> file);

    uint32_t GetDataFileType() const override { return 0x96000000; }
    // The extension is "qvd", in any case.
    bool IsSupportedFileName(const std::wstring& path) const override;
    // The name test passes and the file's first node is a FileInfo start tag whose Type is "qvd".
    bool IsSupportedFile(VBlockFile& file) const override;
    std::unique_ptr<VEchoDataFile> CreateReader(std::unique_ptr<VBlockFile> file) const override;

protected:
    bool ReadDataFileInternal() override;

private:
    // What a ping packet has held so far.
    struct VPingPacketState
    {
        std::string_view Group; // "Singlebeam" or "Multibeam", for messages
        bool HaveParameters = false;
        bool HavePingData = false;
        bool Ended = false;
    };

    // Each takes the reader on the start node of its element and leaves it on the element's last node.
    void ReadFileInfo(VXmlReader& xml);
    void ReadPacket(VXmlReader& xml);
    void ReadSinglebeamPacket(VXmlReader& xml, PacketType type);
    void ReadMultibeamPacket(VXmlReader& xml, PacketType type);
    void ReadSimplePacket(VXmlReader& xml, PacketType type);
    void ReadTransducerList(VXmlReader& xml);
    // The children that every ping packet reads alike (Parameters, Calibration, MatchedFilter) and its
    // end tag, which must follow Parameters and PingData; true when the node was one of them. A
    // PingData start is counted as a ping and left to the caller (false).
    bool ReadPingPacketChild(VXmlReader& xml, PacketType type, VPingPacketState& state);
    void ReadParameters(VXmlReader& xml, PacketType type);
    void ReadCalibration(VXmlReader& xml);
    void ReadFrequencyCalibrationTable(VXmlReader& xml);
    void ExpectClosingElement(VXmlReader& xml);
    void SkipMatchedFilter(VXmlReader& xml);
    void ReadSinglebeamPingData(VXmlReader& xml);
    void ReadMultibeamPingData(VXmlReader& xml, int64_t beams);
    std::vector<uint8_t> ReadBeamsWithData(VXmlReader& xml);
    int64_t ReadBeamAngles(VXmlReader& xml);
    StorageDataType GetStorageDataType(VXmlReader& xml, std::string_view attribute);
    SamplePrecision GetSamplePrecision(VXmlReader& xml, std::string_view attribute);

    // Skips a PingData block of type and precision with sampleCount samples per beam, then expects
    // the element's end tag.
    void SkipPingData(VXmlReader& xml, StorageDataType type, SamplePrecision precision, int64_t sampleCount,
                      int64_t beams);

    // The last CalGroupID given to a wideband calibration group of this file.
    int64_t WidebandGroupCount = 0;
};

} // namespace Ostrolux

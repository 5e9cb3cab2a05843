#pragma once

// Builds Quorvane data files (".qvd") for tests: mark-up elements written as text, with raw sample
// blocks placed right after the '>' of a start tag, as the format puts them.
//     VQvdBuilder b;
//     b.FileInfo("2.0").Open("Packet", {{"Type", "SinglebeamPing"}}).Parameters("01/02/2020 10:00:00.0000")
//         .PingData("Power", "Float", 10, 40).Close("Packet");

#include "tests/support/ByteWriter.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Ostrolux::Test
{

// Attribute names and values, in the order written.
using VQvdAttributes = std::vector<std::pair<std::string_view, std::string_view>>;

class VQvdBuilder
{
public:
    // <FileInfo Type="qvd" FormatVersion="..." Writer="tests"/>
    VQvdBuilder& FileInfo(std::string_view version = "1.0", std::string_view type = "qvd")
    {
        return Empty("FileInfo", {{"Type", type}, {"FormatVersion", version}, {"Writer", "tests"}});
    }
    // A start tag; the next bytes follow its '>' directly (a block, when the element has one).
    VQvdBuilder& Open(std::string_view name, const VQvdAttributes& attributes = {})
    {
        Tag(name, attributes);
        W.Bytes(">");
        return *this;
    }
    // An empty-element tag, then a line break.
    VQvdBuilder& Empty(std::string_view name, const VQvdAttributes& attributes = {})
    {
        Tag(name, attributes);
        W.Bytes("/>\n");
        return *this;
    }
    // An end tag, then a line break.
    VQvdBuilder& Close(std::string_view name)
    {
        W.Bytes("</").Bytes(name).Bytes(">\n");
        return *this;
    }
    // count raw bytes of one value.
    VQvdBuilder& Block(size_t count, char byte = '\x5A')
    {
        W.Fill(count, byte);
        return *this;
    }
    VQvdBuilder& Raw(std::string_view bytes)
    {
        W.Bytes(bytes);
        return *this;
    }

    // <Parameters Time="..."/>
    VQvdBuilder& Parameters(std::string_view time) { return Empty("Parameters", {{"Time", time}}); }
    // A whole Position packet.
    VQvdBuilder& PositionPacket(std::string_view time, std::string_view latitude, std::string_view longitude)
    {
        Open("Packet", {{"Type", "Position"}}).Raw("\n");
        Empty("Parameters", {{"Time", time}, {"Latitude", latitude}, {"Longitude", longitude}});
        return Close("Packet");
    }
    // A whole packet of a simple type (Roll, Pitch, ...) holding one Parameters element.
    VQvdBuilder& SimplePacket(std::string_view type, std::string_view time)
    {
        Open("Packet", {{"Type", type}}).Raw("\n");
        Parameters(time);
        return Close("Packet");
    }
    // A PingData element with a block of blockBytes bytes and its end tag.
    VQvdBuilder& PingData(std::string_view storage, std::string_view precision, std::string_view sampleCount,
                          size_t blockBytes)
    {
        Open("PingData",
             {{"StorageDataType", storage}, {"SamplePrecision", precision}, {"SampleCount", sampleCount}});
        Block(blockBytes);
        return Close("PingData");
    }
    // A whole single-beam ping packet: one Parameters and pings PingData elements of Power Float
    // samples (4 samples each).
    VQvdBuilder& SinglebeamPacket(std::string_view time, int pings = 1)
    {
        Open("Packet", {{"Type", "SinglebeamPing"}}).Raw("\n");
        Parameters(time);
        for (int i = 0; i < pings; ++i)
            PingData("Power", "Float", "4", 16);
        return Close("Packet");
    }

    const std::string& Str() const { return W.Str(); }

private:
    void Tag(std::string_view name, const VQvdAttributes& attributes)
    {
        W.Bytes("<").Bytes(name);
        for (const auto& [attribute, value] : attributes)
            W.Bytes(" ").Bytes(attribute).Bytes("=\"").Bytes(value).Bytes("\"");
    }

    VByteWriter W;
};

} // namespace Ostrolux::Test

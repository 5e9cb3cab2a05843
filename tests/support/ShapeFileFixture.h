#pragma once

// Fixtures of ESRI shapefile main files: the 100-byte header (its shape type and bounding box), then
// records of a big-endian header (record number, content length in 16-bit words) and a little-endian
// content. The content builders write a record's fields as the format lays them out; a record may be
// given a content length that differs from its bytes, and the file may be cut anywhere.

#include "tests/support/ByteWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Ostrolux::Test
{

struct VShapeBox
{
    double MinX = -180;
    double MinY = -90;
    double MaxX = 180;
    double MaxY = 90;
};

using VShapePoints = std::vector<std::pair<double, double>>;

class VShapeFileBuilder
{
public:
    explicit VShapeFileBuilder(int32_t shapeType, VShapeBox box = {}) : ShapeType(shapeType), Box(box) {}

    // A record whose header gives the content's own length.
    VShapeFileBuilder& Record(const std::string& content)
    {
        return Record(content, static_cast<int32_t>(content.size() / 2));
    }
    // A record whose header gives the content length in words as stated.
    VShapeFileBuilder& Record(const std::string& content, int32_t words)
    {
        Records.I32BE(++RecordNumber).I32BE(words).Bytes(content);
        return *this;
    }
    // Bytes as they are (a cut record header, garbage).
    VShapeFileBuilder& Raw(std::string_view bytes)
    {
        Records.Bytes(bytes);
        return *this;
    }

    std::string Bytes() const
    {
        VByteWriter header;
        header.I32BE(9994).Fill(20).I32BE(static_cast<int32_t>((100 + Records.Size()) / 2)).I32(1000);
        header.I32(ShapeType).F64(Box.MinX).F64(Box.MinY).F64(Box.MaxX).F64(Box.MaxY).Fill(32);
        return header.Str() + Records.Str();
    }

    // Contents. Z types take the same fields as their plain types; zTail is what follows them (Z and
    // M ranges and values), which the reader must pass over.
    static std::string Point(double x, double y, int32_t type = 1, const std::string& zTail = {})
    {
        VByteWriter w;
        w.I32(type).F64(x).F64(y).Bytes(zTail);
        return w.Str();
    }
    static std::string Multipoint(const VShapeBox& box, const VShapePoints& points, int32_t type = 8,
                                  const std::string& zTail = {})
    {
        VByteWriter w;
        w.I32(type).F64(box.MinX).F64(box.MinY).F64(box.MaxX).F64(box.MaxY);
        w.I32(static_cast<int32_t>(points.size()));
        for (const auto& [x, y] : points)
            w.F64(x).F64(y);
        w.Bytes(zTail);
        return w.Str();
    }
    // Polyline (3, 13) and polygon (5, 15) contents: parts are the start indexes.
    static std::string Poly(int32_t type, const VShapeBox& box, const std::vector<int32_t>& parts,
                            const VShapePoints& points, const std::string& zTail = {})
    {
        return PolyWithCounts(type, box, static_cast<int32_t>(parts.size()),
                              static_cast<int32_t>(points.size()), parts, points, zTail);
    }
    // The same with counts that need not match the arrays written.
    static std::string PolyWithCounts(int32_t type, const VShapeBox& box, int32_t numParts, int32_t numPoints,
                                      const std::vector<int32_t>& parts, const VShapePoints& points,
                                      const std::string& zTail = {})
    {
        VByteWriter w;
        w.I32(type).F64(box.MinX).F64(box.MinY).F64(box.MaxX).F64(box.MaxY).I32(numParts).I32(numPoints);
        for (const int32_t start : parts)
            w.I32(start);
        for (const auto& [x, y] : points)
            w.F64(x).F64(y);
        w.Bytes(zTail);
        return w.Str();
    }
    // A closed square ring from (x, y) with the given width and height, and its box.
    static VShapePoints Rectangle(double x, double y, double width, double height)
    {
        return {{x, y}, {x, y + height}, {x + width, y + height}, {x + width, y}, {x, y}};
    }
    static VShapeBox BoxOf(const VShapePoints& points)
    {
        VShapeBox box{points.front().first, points.front().second, points.front().first,
                      points.front().second};
        for (const auto& [x, y] : points)
        {
            box.MinX = x < box.MinX ? x : box.MinX;
            box.MinY = y < box.MinY ? y : box.MinY;
            box.MaxX = x > box.MaxX ? x : box.MaxX;
            box.MaxY = y > box.MaxY ? y : box.MaxY;
        }
        return box;
    }
    // A polygon record (type 5) of one ring.
    static std::string Polygon(const VShapePoints& ring) { return Poly(5, BoxOf(ring), {0}, ring); }

private:
    int32_t ShapeType;
    VShapeBox Box;
    VByteWriter Records;
    int32_t RecordNumber = 0;
};

// The index file (.shx) of a well-formed main file: its header with the index's own length, then each
// record's offset and content length in 16-bit words, big-endian. Programs that read shapefiles by
// their index (MapServer) need it.
inline std::string ShapeIndexBytes(const std::string& mainFile)
{
    auto bigEndian = [&](size_t at)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(mainFile[at])) << 24 |
                                    static_cast<uint32_t>(static_cast<uint8_t>(mainFile[at + 1])) << 16 |
                                    static_cast<uint32_t>(static_cast<uint8_t>(mainFile[at + 2])) << 8 |
                                    static_cast<uint32_t>(static_cast<uint8_t>(mainFile[at + 3])));
    };
    VByteWriter entries;
    size_t offset = 100;
    while (offset + 8 <= mainFile.size())
    {
        const int32_t words = bigEndian(offset + 4);
        entries.I32BE(static_cast<int32_t>(offset / 2)).I32BE(words);
        offset += 8 + static_cast<size_t>(words) * 2;
    }
    VByteWriter index;
    index.Bytes(std::string_view(mainFile).substr(0, 24));
    index.I32BE(static_cast<int32_t>((100 + entries.Size()) / 2));
    index.Bytes(std::string_view(mainFile).substr(28, 72));
    return index.Str() + entries.Str();
}

// A dBASE III attribute file (.dbf) of recordCount records with one numeric field "ID" holding the
// record's index.
inline std::string ShapeAttributeBytes(int32_t recordCount)
{
    constexpr uint16_t HeaderSize = 32 + 32 + 1;
    constexpr uint16_t RecordSize = 1 + 10;
    VByteWriter dbf;
    dbf.U8(3).U8(124).U8(1).U8(1).I32(recordCount).U16(HeaderSize).U16(RecordSize).Fill(20);
    dbf.FixedText("ID", 11).Bytes("N").Fill(4).U8(10).U8(0).Fill(14);
    dbf.Bytes("\r");
    for (int32_t i = 0; i < recordCount; ++i)
    {
        const std::string number = std::to_string(i);
        dbf.Bytes(" ").Fill(10 - number.size(), ' ').Bytes(number);
    }
    dbf.Bytes("\x1a");
    return dbf.Str();
}

} // namespace Ostrolux::Test

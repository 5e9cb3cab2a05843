#pragma once

// The records of an ESRI shapefile's main file as map objects. Record contents are little-endian and
// are decoded field by field. Every record holds geographic degrees: a file in Web Mercator metres
// (EPSG:3857) is converted point by point as it is read.
//
// Counts are checked against the record's content length, and that length against the file's size,
// before anything is allocated; a record cut off by the end of the file reads its missing values as 0.
// Polygon rings are read from the file when the polygon is first drawn.

#include "foundation/files/File.h"
#include "foundation/math/Geometry.h"
#include "map/MapObject.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ostrolux
{

// How a shapefile's coordinates are read.
enum : int32_t
{
    CoordinateKindDegrees = 1,     // longitude and latitude in degrees, used as they are
    CoordinateKindWebMercator = 2, // Web Mercator metres, converted to degrees
};

namespace Detail
{
// Fields of the format: record headers are big-endian, everything else little-endian.
inline int32_t BigEndianInt32(const unsigned char* p)
{
    return std::bit_cast<int32_t>(uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 |
                                  uint32_t{p[3]});
}

inline int32_t LittleEndianInt32(const unsigned char* p)
{
    return std::bit_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                  uint32_t{p[3]} << 24);
}

inline double LittleEndianDouble(const unsigned char* p)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    return std::bit_cast<double>(bits);
}
} // namespace Detail

// Within the degree ranges (longitude -180..180, latitude -90..90), allowing for the rounding of the
// edge values (1e-9 of a degree); NaN is outside.
bool IsValidDegrees(const VGeoPoint& point);

inline constexpr wchar_t UnexpectedRecordText[] = L"Error reading shape file, unexpected record type";
inline constexpr wchar_t InvalidShapeCoordinatesText[] =
    L"Invalid coordinates in shape file, only CRS:84 and EPSG:3857 formats supported";

class VEsriObject : public VMapObject
{
public:
    // The pen is dark red (200, 0, 0), solid, 1 pixel wide.
    VEsriObject(int32_t coordinateKind, int64_t contentLength);

    virtual int32_t GetShapeType() const = 0;
    // Reads the record's content at the file's position; false with the error text set on failure.
    virtual bool ReadRecord(VBlockFile& file, std::wstring& errorText);

    // The file's point in degrees.
    VGeoPoint ToGeographic(const VGeoPoint& point) const;

    // Bytes of the record's content, from its header.
    int64_t ContentLength;
    int32_t CoordinateKind;

protected:
    // True when the shape type at the start of the content is the class's; else the unexpected-record
    // text.
    bool CheckShapeType(const unsigned char* content, std::wstring& errorText) const;
    // Reads the fixed part of a record with a box (fixedSize 40: shape type, box, NumPoints; 44: shape
    // type, box, NumParts, NumPoints): the shape type is checked, the box becomes Bounds (converted)
    // and the counts are checked: not negative, the fixed part and the arrays they count within the
    // content length, which must lie within the file. False with the error text otherwise.
    bool ReadBoxedHead(VBlockFile& file, int64_t fixedSize, int32_t& numParts, int32_t& numPoints,
                       std::wstring& errorText);
    // Moves to the end of the record whose content starts at start; a content length that would lead
    // back into what was read already is refused with the unexpected-record text.
    bool SkipToRecordEnd(VBlockFile& file, int64_t start, std::wstring& errorText) const;
    // numPoints points from the file's position, converted; missing ones read as (0, 0).
    std::vector<VGeoPoint> ReadPoints(VBlockFile& file, int32_t numPoints) const;
};

// Type 1: one position; its bounds reach 0.0001° beyond it to the east and north.
class VEsriPoint : public VEsriObject
{
public:
    using VEsriObject::VEsriObject;
    int32_t GetShapeType() const override { return 1; }
    bool ReadRecord(VBlockFile& file, std::wstring& errorText) override;
    void Draw(VBlockFile& file, const IWorldToScreen* renderer, QPainter& canvas,
              const VDoubleRect& clipBox) override;

    VGeoPoint Position;
};

// Type 8: a set of positions, each drawn as a point.
class VEsriMultipoint : public VEsriObject
{
public:
    using VEsriObject::VEsriObject;
    int32_t GetShapeType() const override { return 8; }
    bool ReadRecord(VBlockFile& file, std::wstring& errorText) override;
    void Draw(VBlockFile& file, const IWorldToScreen* renderer, QPainter& canvas,
              const VDoubleRect& clipBox) override;

    std::vector<VGeoPoint> Points;
};

// Type 3: lines, one vector of points per part, read at once.
class VEsriPolyLine : public VEsriObject
{
public:
    using VEsriObject::VEsriObject;
    int32_t GetShapeType() const override { return 3; }
    bool ReadRecord(VBlockFile& file, std::wstring& errorText) override;
    void Draw(VBlockFile& file, const IWorldToScreen* renderer, QPainter& canvas,
              const VDoubleRect& clipBox) override;

    std::vector<std::vector<VGeoPoint>> Parts;
};

// Type 5: filled rings. Reading keeps where the rings lie; they are read on the first draw, and
// polygons that are small against the view are skipped before that.
class VEsriPolygon : public VEsriObject
{
public:
    using VEsriObject::VEsriObject;
    int32_t GetShapeType() const override { return 5; }
    bool ReadRecord(VBlockFile& file, std::wstring& errorText) override;
    void Draw(VBlockFile& file, const IWorldToScreen* renderer, QPainter& canvas,
              const VDoubleRect& clipBox) override;

    // Reads the rings from PartsOffset (once: GeometryLoaded is set afterwards). Part starts out of
    // order or outside 0..NumPoints give no rings.
    void LoadGeometry(VBlockFile& file);
    // True when the polygon is too small against a view of the clip box's size to be drawn.
    bool IsTooSmallFor(const VDoubleRect& clipBox) const;

    std::vector<std::vector<VGeoPoint>> Rings;
    TColor FillColor = RGBColor(170, 230, 170);
    int64_t PartsOffset = 0;
    int32_t NumParts = 0;
    int32_t NumPoints = 0;
    bool GeometryLoaded = false;
};

// The Z variants read as their plain class and then pass over the rest of the record (the Z and M
// values) to the next record header.
template <typename Plain, int32_t ShapeType> class VEsriZRecord : public Plain
{
public:
    using Plain::Plain;
    int32_t GetShapeType() const override { return ShapeType; }
    bool ReadRecord(VBlockFile& file, std::wstring& errorText) override
    {
        const int64_t start = file.GetPosition();
        return Plain::ReadRecord(file, errorText) && this->SkipToRecordEnd(file, start, errorText);
    }
};

using VEsriPointZ = VEsriZRecord<VEsriPoint, 11>;
using VEsriPolyLineZ = VEsriZRecord<VEsriPolyLine, 13>;
using VEsriPolygonZ = VEsriZRecord<VEsriPolygon, 15>;
using VEsriMultipointZ = VEsriZRecord<VEsriMultipoint, 18>;

// A new record object of the class for the shape type (1, 3, 5, 8, 11, 13, 15 or 18), or null for any
// other type.
std::unique_ptr<VEsriObject> CreateEsriObject(int32_t shapeType, int32_t coordinateKind,
                                              int64_t contentLength);

} // namespace Ostrolux

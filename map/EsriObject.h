#pragma once

// The records of an ESRI shapefile's main file as map objects. Record contents are little-endian and
// are decoded field by field. Every record holds geographic degrees: a file in Web Mercator metres
// (EPSG:3857) is converted point by point as it is read.
//
// Counts are checked against the record's content length, and that length against the file's size,
// before anything is allocated; a record cut off by the end of the file reads its missing values as 0.
// Polygon rings are read from the file when the polygon is first drawn.

#include "foundation/Geometry.h"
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
    // Reads the bounding box (after the shape type) into Bounds, converted; false with the invalid
    // coordinates text when a corner is not valid degrees.
    bool SetBoxBounds(const unsigned char* box, std::wstring& errorText);
    // The content length holds the fixed part and the counted arrays, and the file holds the content
    // length; false with the unexpected-record text otherwise.
    bool CheckCounts(VBlockFile& file, int64_t fixedSize, int64_t numParts, int64_t numPoints,
                     std::wstring& errorText) const;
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
class VEsriPointZ : public VEsriPoint
{
public:
    using VEsriPoint::VEsriPoint;
    int32_t GetShapeType() const override { return 11; }
    bool ReadRecord(VBlockFile& file, std::wstring& errorText) override;
};

class VEsriPolyLineZ : public VEsriPolyLine
{
public:
    using VEsriPolyLine::VEsriPolyLine;
    int32_t GetShapeType() const override { return 13; }
    bool ReadRecord(VBlockFile& file, std::wstring& errorText) override;
};

class VEsriPolygonZ : public VEsriPolygon
{
public:
    using VEsriPolygon::VEsriPolygon;
    int32_t GetShapeType() const override { return 15; }
    bool ReadRecord(VBlockFile& file, std::wstring& errorText) override;
};

class VEsriMultipointZ : public VEsriMultipoint
{
public:
    using VEsriMultipoint::VEsriMultipoint;
    int32_t GetShapeType() const override { return 18; }
    bool ReadRecord(VBlockFile& file, std::wstring& errorText) override;
};

// A new record object of the class for the shape type (1, 3, 5, 8, 11, 13, 15 or 18), or null for any
// other type.
std::unique_ptr<VEsriObject> CreateEsriObject(int32_t shapeType, int32_t coordinateKind,
                                              int64_t contentLength);

} // namespace Ostrolux

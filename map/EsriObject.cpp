#include "map/EsriObject.h"

#include "foundation/File.h"
#include "map/WebMercator.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Ostrolux
{

namespace
{

// How far beyond an edge of the degree ranges a value may lie and still count as on it: the edges of
// converted or computed boxes come out a few units in the last place off.
constexpr double DegreeTolerance = 1e-9;

// Bytes of the fixed parts of the record contents.
constexpr int64_t PointSize = 20;      // shape type, X, Y
constexpr int64_t MultipointSize = 40; // shape type, box, NumPoints
constexpr int64_t PolySize = 44;       // shape type, box, NumParts, NumPoints
constexpr int64_t BytesPerPart = 4;
constexpr int64_t BytesPerPoint = 16;

// The largest piece handed to one read.
constexpr int64_t ReadChunk = int64_t{1} << 24;

// count bytes from the file's position; what lies beyond the end of the file stays 0. The caller has
// checked count against the file's size.
std::vector<unsigned char> ReadZeroFilled(VBlockFile& file, int64_t count)
{
    std::vector<unsigned char> bytes(static_cast<size_t>(count), 0);
    int64_t done = 0;
    while (done < count)
    {
        const auto piece = static_cast<int32_t>(std::min(count - done, ReadChunk));
        const int32_t read = file.Read(bytes.data() + done, piece);
        done += read;
        if (read < piece)
            break;
    }
    return bytes;
}

// The fixed part of a record's content, zero-filled beyond the end of the file.
template <size_t N> std::array<unsigned char, N> ReadFixed(VBlockFile& file)
{
    std::array<unsigned char, N> bytes{};
    file.Read(bytes.data(), static_cast<int32_t>(N));
    return bytes;
}

// Part starts that run from 0..numPoints without going back.
bool PartStartsAreValid(const std::vector<unsigned char>& starts, int32_t numParts, int32_t numPoints)
{
    int32_t previous = 0;
    for (int32_t i = 0; i < numParts; ++i)
    {
        const int32_t start = LittleEndianInt32(starts.data() + BytesPerPart * i);
        if (start < previous || start > numPoints)
            return false;
        previous = start;
    }
    return true;
}

// One vector of converted points per part: part i from its start up to the next part's start, the
// last up to numPoints. The starts have been checked.
std::vector<std::vector<VGeoPoint>> SplitParts(const VEsriObject& record,
                                               const std::vector<unsigned char>& starts,
                                               const std::vector<unsigned char>& points, int32_t numParts,
                                               int32_t numPoints, bool skipEmpty)
{
    std::vector<std::vector<VGeoPoint>> parts;
    for (int32_t i = 0; i < numParts; ++i)
    {
        const int32_t first = LittleEndianInt32(starts.data() + BytesPerPart * i);
        const int32_t end =
            i + 1 < numParts ? LittleEndianInt32(starts.data() + BytesPerPart * (i + 1)) : numPoints;
        if (skipEmpty && end <= first)
            continue;
        std::vector<VGeoPoint>& part = parts.emplace_back();
        part.reserve(static_cast<size_t>(end - first));
        for (int32_t k = first; k < end; ++k)
        {
            const unsigned char* p = points.data() + BytesPerPoint * k;
            part.push_back(record.ToGeographic(VGeoPoint(LittleEndianDouble(p), LittleEndianDouble(p + 8))));
        }
    }
    return parts;
}

} // namespace

bool IsValidDegrees(const VGeoPoint& point)
{
    return std::fabs(point.Longitude) <= 180.0 + DegreeTolerance &&
           std::fabs(point.Latitude) <= 90.0 + DegreeTolerance;
}

std::unique_ptr<VEsriObject> CreateEsriObject(int32_t shapeType, int32_t coordinateKind,
                                              int64_t contentLength)
{
    switch (shapeType)
    {
    case 1:
        return std::make_unique<VEsriPoint>(coordinateKind, contentLength);
    case 3:
        return std::make_unique<VEsriPolyLine>(coordinateKind, contentLength);
    case 5:
        return std::make_unique<VEsriPolygon>(coordinateKind, contentLength);
    case 8:
        return std::make_unique<VEsriMultipoint>(coordinateKind, contentLength);
    case 11:
        return std::make_unique<VEsriPointZ>(coordinateKind, contentLength);
    case 13:
        return std::make_unique<VEsriPolyLineZ>(coordinateKind, contentLength);
    case 15:
        return std::make_unique<VEsriPolygonZ>(coordinateKind, contentLength);
    case 18:
        return std::make_unique<VEsriMultipointZ>(coordinateKind, contentLength);
    default:
        return nullptr;
    }
}

// ---- VEsriObject ------------------------------------------------------------------------------------

VEsriObject::VEsriObject(int32_t coordinateKind, int64_t contentLength)
    : ContentLength(contentLength), CoordinateKind(coordinateKind)
{
    PenColor = RGBColor(200, 0, 0);
}

bool VEsriObject::ReadRecord(VBlockFile&, std::wstring&)
{
    return true;
}

VGeoPoint VEsriObject::ToGeographic(const VGeoPoint& point) const
{
    return CoordinateKind == CoordinateKindWebMercator ? WebMercatorToGeographic(point) : point;
}

bool VEsriObject::SetBoxBounds(const unsigned char* box, std::wstring& errorText)
{
    const VGeoPoint min = ToGeographic(VGeoPoint(LittleEndianDouble(box), LittleEndianDouble(box + 8)));
    const VGeoPoint max = ToGeographic(VGeoPoint(LittleEndianDouble(box + 16), LittleEndianDouble(box + 24)));
    if (!IsValidDegrees(min) || !IsValidDegrees(max))
    {
        errorText = InvalidShapeCoordinatesText;
        return false;
    }
    Bounds = VDoubleRect(min.Longitude, min.Latitude, max.Longitude, max.Latitude);
    return true;
}

bool VEsriObject::CheckCounts(VBlockFile& file, int64_t fixedSize, int64_t numParts, int64_t numPoints,
                              std::wstring& errorText) const
{
    int64_t fileSize = file.GetCachedSize();
    if (fileSize < 0)
        fileSize = file.GetSize();
    // Each count is below 2^31, so the sum cannot overflow.
    const bool valid = numParts >= 0 && numPoints >= 0 &&
                       fixedSize + BytesPerPart * numParts + BytesPerPoint * numPoints <= ContentLength &&
                       ContentLength <= fileSize;
    if (!valid)
        errorText = UnexpectedRecordText;
    return valid;
}

// ---- Record classes ---------------------------------------------------------------------------------

bool VEsriPoint::ReadRecord(VBlockFile& file, std::wstring& errorText)
{
    const auto bytes = ReadFixed<PointSize>(file);
    if (LittleEndianInt32(bytes.data()) != GetShapeType())
    {
        errorText = UnexpectedRecordText;
        return false;
    }
    const VGeoPoint position =
        ToGeographic(VGeoPoint(LittleEndianDouble(bytes.data() + 4), LittleEndianDouble(bytes.data() + 12)));
    if (!IsValidDegrees(position))
    {
        errorText = InvalidShapeCoordinatesText;
        return false;
    }
    Position = position;
    Bounds = VDoubleRect(position.Longitude, position.Latitude, position.Longitude + 0.0001,
                         position.Latitude + 0.0001);
    return true;
}

bool VEsriMultipoint::ReadRecord(VBlockFile& file, std::wstring& errorText)
{
    const auto bytes = ReadFixed<MultipointSize>(file);
    if (LittleEndianInt32(bytes.data()) != GetShapeType())
    {
        errorText = UnexpectedRecordText;
        return false;
    }
    if (!SetBoxBounds(bytes.data() + 4, errorText))
        return false;
    const int32_t numPoints = LittleEndianInt32(bytes.data() + 36);
    if (!CheckCounts(file, MultipointSize, 0, numPoints, errorText))
        return false;
    const std::vector<unsigned char> points = ReadZeroFilled(file, BytesPerPoint * numPoints);
    Points.reserve(static_cast<size_t>(numPoints));
    for (int32_t i = 0; i < numPoints; ++i)
    {
        const unsigned char* p = points.data() + BytesPerPoint * i;
        Points.push_back(ToGeographic(VGeoPoint(LittleEndianDouble(p), LittleEndianDouble(p + 8))));
    }
    return true;
}

bool VEsriPolyLine::ReadRecord(VBlockFile& file, std::wstring& errorText)
{
    const auto bytes = ReadFixed<PolySize>(file);
    if (LittleEndianInt32(bytes.data()) != GetShapeType())
    {
        errorText = UnexpectedRecordText;
        return false;
    }
    if (!SetBoxBounds(bytes.data() + 4, errorText))
        return false;
    const int32_t numParts = LittleEndianInt32(bytes.data() + 36);
    const int32_t numPoints = LittleEndianInt32(bytes.data() + 40);
    if (!CheckCounts(file, PolySize, numParts, numPoints, errorText))
        return false;
    const std::vector<unsigned char> starts = ReadZeroFilled(file, BytesPerPart * numParts);
    const std::vector<unsigned char> points = ReadZeroFilled(file, BytesPerPoint * numPoints);
    if (!PartStartsAreValid(starts, numParts, numPoints))
    {
        errorText = UnexpectedRecordText;
        return false;
    }
    Parts = SplitParts(*this, starts, points, numParts, numPoints, false);
    return true;
}

bool VEsriPolygon::ReadRecord(VBlockFile& file, std::wstring& errorText)
{
    const auto bytes = ReadFixed<PolySize>(file);
    if (LittleEndianInt32(bytes.data()) != GetShapeType())
    {
        errorText = UnexpectedRecordText;
        return false;
    }
    if (!SetBoxBounds(bytes.data() + 4, errorText))
        return false;
    const int32_t numParts = LittleEndianInt32(bytes.data() + 36);
    const int32_t numPoints = LittleEndianInt32(bytes.data() + 40);
    if (!CheckCounts(file, PolySize, numParts, numPoints, errorText))
        return false;
    PartsOffset = file.GetPosition();
    NumParts = numParts;
    NumPoints = numPoints;
    file.Seek(BytesPerPart * numParts + BytesPerPoint * numPoints, 1);
    return true;
}

void VEsriPolygon::LoadGeometry(VBlockFile& file)
{
    GeometryLoaded = true;
    if (NumParts < 0 || NumPoints < 0 || !file.Seek(PartsOffset, 0))
        return;
    const std::vector<unsigned char> starts = ReadZeroFilled(file, BytesPerPart * NumParts);
    const std::vector<unsigned char> points = ReadZeroFilled(file, BytesPerPoint * NumPoints);
    if (!PartStartsAreValid(starts, NumParts, NumPoints))
        return;
    Rings = SplitParts(*this, starts, points, NumParts, NumPoints, true);
}

bool VEsriPolygon::IsTooSmallFor(const VDoubleRect& clipBox) const
{
    const double w = clipBox.MaxX - clipBox.MinX;
    const double h = clipBox.MaxY - clipBox.MinY;
    const double rx = (Bounds.MaxX - Bounds.MinX) / w;
    const double ry = (Bounds.MaxY - Bounds.MinY) / h;
    if (w > 50 || h > 50)
        return rx < 0.001 && ry < 0.001;
    if (w > 1 || h > 1)
        return rx < 0.00001 && ry < 0.00001;
    return false;
}

// ---- Z variants: the plain read, then on to the end of the record ----------------------------------

namespace
{

// Moves to the end of a record whose content started at start; a content length that would lead back
// into the bytes already read is refused.
bool SkipToRecordEnd(VBlockFile& file, int64_t start, int64_t contentLength, std::wstring& errorText)
{
    const int64_t end = start + contentLength;
    if (end < file.GetPosition() || !file.Seek(end, 0))
    {
        errorText = UnexpectedRecordText;
        return false;
    }
    return true;
}

} // namespace

bool VEsriPointZ::ReadRecord(VBlockFile& file, std::wstring& errorText)
{
    const int64_t start = file.GetPosition();
    return VEsriPoint::ReadRecord(file, errorText) && SkipToRecordEnd(file, start, ContentLength, errorText);
}

bool VEsriPolyLineZ::ReadRecord(VBlockFile& file, std::wstring& errorText)
{
    const int64_t start = file.GetPosition();
    return VEsriPolyLine::ReadRecord(file, errorText) &&
           SkipToRecordEnd(file, start, ContentLength, errorText);
}

bool VEsriPolygonZ::ReadRecord(VBlockFile& file, std::wstring& errorText)
{
    const int64_t start = file.GetPosition();
    return VEsriPolygon::ReadRecord(file, errorText) &&
           SkipToRecordEnd(file, start, ContentLength, errorText);
}

bool VEsriMultipointZ::ReadRecord(VBlockFile& file, std::wstring& errorText)
{
    const int64_t start = file.GetPosition();
    return VEsriMultipoint::ReadRecord(file, errorText) &&
           SkipToRecordEnd(file, start, ContentLength, errorText);
}

} // namespace Ostrolux

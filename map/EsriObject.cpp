/*
 * Decodes the little-endian record contents of a shapefile's main file into map objects in
 * degrees. CreateEsriObject picks the class by shape type, and its ReadRecord reads from the
 * file's current position. A record with a box goes through ReadBoxedHead, which checks the type
 * and converts the box, and checks the counts against ContentLength and the file size before any
 * array is allocated. The arrays are then read through ReadZeroFilled and ReadPoints, which
 * convert each point with ToGeographic. Polylines split their parts at once, while polygons only
 * note PartsOffset and skip ahead, and LoadGeometry seeks back there on the first draw.
 */
#include "map/EsriObject.h"

#include "foundation/files/File.h"
#include "map/WebMercator.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Ostrolux
{

using Detail::LittleEndianDouble;
using Detail::LittleEndianInt32;

namespace
{

// How far beyond an edge of the degree ranges a value may lie and still count as on it: the edges of
// converted or computed boxes come out a few units in the last place off.
constexpr double DegreeTolerance = 1e-9;

// Bytes of the fixed parts of the record contents.
constexpr int64_t PointSize = 20;      // shape type, X, Y
// 4 bytes of shape type, 32 of box (four doubles) and 4 of NumPoints: 40.
constexpr int64_t MultipointSize = 40; // shape type, box, NumPoints
// The multipoint layout plus 4 bytes of NumParts before NumPoints: 44.
constexpr int64_t PolySize = 44;       // shape type, box, NumParts, NumPoints
// Each part start is one int32, and each point is two doubles, X then Y.
constexpr int64_t BytesPerPart = 4;
constexpr int64_t BytesPerPoint = 16;

// The largest piece handed to one read.
constexpr int64_t ReadChunk = int64_t{1} << 24;

// count bytes from the file's position; what lies beyond the end of the file stays 0. The caller has
// checked count against the file's size.
std::vector<unsigned char> ReadZeroFilled(VBlockFile& file, int64_t count)
{
    // The buffer starts zeroed, so bytes a short read never reaches stay 0.
    std::vector<unsigned char> bytes(static_cast<size_t>(count), 0);
    int64_t done = 0;
    while (done < count)
    {
        // Pieces are capped at 16 MiB so each fits the int32 count of Read; 40 MiB goes as 16, 16
        // and 8.
        const auto piece = static_cast<int32_t>(std::min(count - done, ReadChunk));
        const int32_t read = file.Read(bytes.data() + done, piece);
        done += read;
        // A short read means the end of the file, so the loop stops there instead of asking again.
        if (read < piece)
            break;
    }
    return bytes;
}

// The fixed part of a record's content, zero-filled beyond the end of the file.
template <size_t N> std::array<unsigned char, N> ReadFixed(VBlockFile& file)
{
    // Zero-initialised, and Read's result is not looked at: past the end of the file the shape
    // type reads 0 and CheckShapeType refuses it.
    std::array<unsigned char, N> bytes{};
    file.Read(bytes.data(), static_cast<int32_t>(N));
    return bytes;
}

// Part starts that run from 0..numPoints without going back.
bool PartStartsAreValid(const std::vector<unsigned char>& starts, int32_t numParts, int32_t numPoints)
{
    // previous starts at 0, so a negative first start fails; starts 0, 3, 3, 7 with 7 points pass,
    // and 0, 5, 2 fail.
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

// One vector of points per part: part i from its start up to the next part's start, the last up to
// the end of the points. The starts have been checked.
std::vector<std::vector<VGeoPoint>> SplitParts(const std::vector<unsigned char>& starts, int32_t numParts,
                                               const std::vector<VGeoPoint>& points, bool skipEmpty)
{
    std::vector<std::vector<VGeoPoint>> parts;
    for (int32_t i = 0; i < numParts; ++i)
    {
        // With starts 0 and 3 and 5 points, the parts are points [0, 3) and [3, 5).
        const int32_t first = LittleEndianInt32(starts.data() + BytesPerPart * i);
        const int32_t end = i + 1 < numParts ? LittleEndianInt32(starts.data() + BytesPerPart * (i + 1))
                                             : static_cast<int32_t>(points.size());
        // Equal starts make an empty part: kept for lines, dropped for rings.
        if (skipEmpty && end <= first)
            continue;
        parts.emplace_back(points.begin() + first, points.begin() + end);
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
    // Types 11 to 18 are the plain codes plus 10 and read through VEsriZRecord over the plain
    // class.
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

// Reads nothing and succeeds; every record class overrides it.
bool VEsriObject::ReadRecord(VBlockFile&, std::wstring&)
{
    return true;
}

VGeoPoint VEsriObject::ToGeographic(const VGeoPoint& point) const
{
    // Any kind other than Web Mercator, such as CoordinateKindDegrees, passes the point through
    // unchanged.
    return CoordinateKind == CoordinateKindWebMercator ? WebMercatorToGeographic(point) : point;
}

bool VEsriObject::CheckShapeType(const unsigned char* content, std::wstring& errorText) const
{
    // The shape type is the content's first 4 bytes, little-endian.
    if (LittleEndianInt32(content) == GetShapeType())
        return true;
    errorText = UnexpectedRecordText;
    return false;
}

bool VEsriObject::ReadBoxedHead(VBlockFile& file, int64_t fixedSize, int32_t& numParts, int32_t& numPoints,
                                std::wstring& errorText)
{
    // Sized for the 44-byte head; when only 40 bytes are read, the last 4 stay 0.
    std::array<unsigned char, PolySize> head{};
    file.Read(head.data(), static_cast<int32_t>(fixedSize));
    if (!CheckShapeType(head.data(), errorText))
        return false;
    const VGeoPoint min =
        ToGeographic(VGeoPoint(LittleEndianDouble(&head[4]), LittleEndianDouble(&head[12])));
    const VGeoPoint max =
        ToGeographic(VGeoPoint(LittleEndianDouble(&head[20]), LittleEndianDouble(&head[28])));
    // The corners are tested after conversion, so a degrees file holding metre values fails here
    // with the coordinates text.
    if (!IsValidDegrees(min) || !IsValidDegrees(max))
    {
        errorText = InvalidShapeCoordinatesText;
        return false;
    }
    Bounds = VDoubleRect(min.Longitude, min.Latitude, max.Longitude, max.Latitude);
    // The box is Xmin, Ymin, Xmax, Ymax at offsets 4 to 35; NumPoints is the fixed part's last
    // int32, at 36 for 40 bytes and 40 for 44.
    numParts = fixedSize == PolySize ? LittleEndianInt32(&head[36]) : 0;
    numPoints = LittleEndianInt32(&head[fixedSize - 4]);

    // A negative cached size counts as none, and the size is asked of the file. For 2 parts and 10
    // points the check below needs 44 + 8 + 160 = 212 bytes within ContentLength.
    int64_t fileSize = file.GetCachedSize();
    if (fileSize < 0)
        fileSize = file.GetSize();
    // Each count is below 2^31, so the sum cannot overflow.
    if (numParts < 0 || numPoints < 0 ||
        fixedSize + BytesPerPart * numParts + BytesPerPoint * numPoints > ContentLength ||
        ContentLength > fileSize)
    {
        errorText = UnexpectedRecordText;
        return false;
    }
    return true;
}

bool VEsriObject::SkipToRecordEnd(VBlockFile& file, int64_t start, std::wstring& errorText) const
{
    // An end before the current position means the header's length is shorter than what was read;
    // otherwise the file moves to the absolute end of the content.
    const int64_t end = start + ContentLength;
    if (end < file.GetPosition() || !file.Seek(end, 0))
    {
        errorText = UnexpectedRecordText;
        return false;
    }
    return true;
}

std::vector<VGeoPoint> VEsriObject::ReadPoints(VBlockFile& file, int32_t numPoints) const
{
    // numPoints has passed ReadBoxedHead's checks, so this allocation is bounded by the content
    // length and the file size.
    const std::vector<unsigned char> bytes = ReadZeroFilled(file, BytesPerPoint * numPoints);
    std::vector<VGeoPoint> points;
    points.reserve(static_cast<size_t>(numPoints));
    for (int32_t i = 0; i < numPoints; ++i)
    {
        const unsigned char* p = bytes.data() + BytesPerPoint * i;
        points.push_back(ToGeographic(VGeoPoint(LittleEndianDouble(p), LittleEndianDouble(p + 8))));
    }
    return points;
}

// ---- Record classes ---------------------------------------------------------------------------------

bool VEsriPoint::ReadRecord(VBlockFile& file, std::wstring& errorText)
{
    // A point has no box, so its position alone is checked.
    const auto bytes = ReadFixed<PointSize>(file);
    if (!CheckShapeType(bytes.data(), errorText))
        return false;
    const VGeoPoint position =
        ToGeographic(VGeoPoint(LittleEndianDouble(bytes.data() + 4), LittleEndianDouble(bytes.data() + 12)));
    if (!IsValidDegrees(position))
    {
        errorText = InvalidShapeCoordinatesText;
        return false;
    }
    Position = position;
    // The small extent gives the box width and height for Intersects to test.
    Bounds = VDoubleRect(position.Longitude, position.Latitude, position.Longitude + 0.0001,
                         position.Latitude + 0.0001);
    return true;
}

bool VEsriMultipoint::ReadRecord(VBlockFile& file, std::wstring& errorText)
{
    int32_t numParts = 0;
    int32_t numPoints = 0;
    if (!ReadBoxedHead(file, MultipointSize, numParts, numPoints, errorText))
        return false;
    // numParts is 0 for a multipoint and is not used.
    Points = ReadPoints(file, numPoints);
    return true;
}

bool VEsriPolyLine::ReadRecord(VBlockFile& file, std::wstring& errorText)
{
    int32_t numParts = 0;
    int32_t numPoints = 0;
    if (!ReadBoxedHead(file, PolySize, numParts, numPoints, errorText))
        return false;
    // The starts are read before the points, in file order, so the file ends up at the end of the
    // arrays; they are validated only after both are read.
    const std::vector<unsigned char> starts = ReadZeroFilled(file, BytesPerPart * numParts);
    const std::vector<VGeoPoint> points = ReadPoints(file, numPoints);
    if (!PartStartsAreValid(starts, numParts, numPoints))
    {
        errorText = UnexpectedRecordText;
        return false;
    }
    Parts = SplitParts(starts, numParts, points, false);
    return true;
}

bool VEsriPolygon::ReadRecord(VBlockFile& file, std::wstring& errorText)
{
    if (!ReadBoxedHead(file, PolySize, NumParts, NumPoints, errorText))
        return false;
    // The counts have passed ReadBoxedHead; the relative seek puts the file at the next record.
    PartsOffset = file.GetPosition();
    file.Seek(BytesPerPart * NumParts + BytesPerPoint * NumPoints, 1);
    return true;
}

void VEsriPolygon::LoadGeometry(VBlockFile& file)
{
    // Set first, so a failed load is not retried on every draw; Rings then stays empty.
    GeometryLoaded = true;
    // Counts left negative by a failed head check give no rings.
    if (NumParts < 0 || NumPoints < 0 || !file.Seek(PartsOffset, 0))
        return;
    const std::vector<unsigned char> starts = ReadZeroFilled(file, BytesPerPart * NumParts);
    const std::vector<VGeoPoint> points = ReadPoints(file, NumPoints);
    if (!PartStartsAreValid(starts, NumParts, NumPoints))
        return;
    Rings = SplitParts(starts, NumParts, points, true);
}

bool VEsriPolygon::IsTooSmallFor(const VDoubleRect& clipBox) const
{
    // Width and height of the view in degrees. With a 100° view, a 0.05° polygon gives 0.0005 on
    // both axes, below 0.001, and is skipped. With a 10° view it must be under 0.0001° to be
    // skipped.
    const double w = clipBox.MaxX - clipBox.MinX;
    const double h = clipBox.MaxY - clipBox.MinY;
    const double rx = (Bounds.MaxX - Bounds.MinX) / w;
    const double ry = (Bounds.MaxY - Bounds.MinY) / h;
    if (w > 50 || h > 50)
        return rx < 0.001 && ry < 0.001;
    if (w > 1 || h > 1)
        return rx < 0.00001 && ry < 0.00001;
    // Views of 1° or less on both axes never skip, so a zero-sized box never reaches the ratios.
    return false;
}

} // namespace Ostrolux

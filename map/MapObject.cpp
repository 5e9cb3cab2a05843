/*
 * Reads the MIF bodies of map objects from a token stream and fills each object's Points and
 * Bounds. It also holds the helpers that turn MIF pen patterns and colours into drawing values,
 * test degree ranges and build bounds that can cross the 180° meridian. ParsePen and ParseBrush
 * read the optional clauses after a body and consume them only when the keyword matches. Bounds
 * are turned into pixels through the renderer to decide visibility.
 */
#include "map/MapObject.h"

#include "foundation/files/TextReader.h"
#include "foundation/math/Numeric.h"
#include "foundation/text/Strings.h"
#include "map/WorldToScreen.h"

#include <algorithm>
#include <array>

namespace Ostrolux
{

namespace
{

// One number of a MIF body converted as the C library's _wtof does; false when the data ended before
// it (a stream without a file has no data either).
bool ReadNumber(VUnicodeTokenInStream& stream, double& value)
{
    const std::wstring word = NextMifWord(stream);
    // NextMifWord gives an empty word only at the end of the data, so false means the body ran
    // out.
    if (word.empty())
        return false;
    value = WideToDouble(word);
    return true;
}

// Reads up to count pairs into points, testing each pair as it is read. False at the first pair
// outside the degree ranges (the pairs before it stay and the bounds are not touched); a body cut off
// by the end of the data ends with the pairs read so far. The bounds are those of the points, unless
// there are none.
bool ReadPairs(VUnicodeTokenInStream& stream, int64_t count, std::vector<VGeoPoint>& points,
               VDoubleRect& bounds)
{
    for (int64_t i = 0; i < count; ++i)
    {
        double x = 0;
        double y = 0;
        // If x was read but the data ends before y, that half pair is dropped and reading stops.
        if (!ReadNumber(stream, x) || !ReadNumber(stream, y))
            break;
        // This returns before bounds are set, so Bounds keep their old value while Points keep the
        // pairs already read.
        if (!IsInDegreeRange(x, y))
            return false;
        points.emplace_back(x, y);
    }
    if (!points.empty())
        bounds = PointsBounds(points);
    // A cut-off body still succeeds while the stream is open. With a count of 5 and data ending
    // after 3 pairs, 3 points and their bounds are kept and the result is true.
    return stream.IsOpen();
}

// The next word, upper-cased, without consuming it.
std::wstring PeekKeyword(VUnicodeTokenInStream& stream)
{
    return ToUpper(stream.PeekToken());
}

} // namespace

std::wstring NextMifWord(VUnicodeTokenInStream& stream)
{
    for (;;)
    {
        std::wstring word = stream.NextToken();
        // An empty word before the end is a long run of blanks.
        if (!word.empty() || stream.IsEof())
            return word;
    }
}

TPenStyle MifPenPatternToStyle(int32_t pattern)
{
    switch (pattern)
    {
    case 1:
        return psClear;
    case 3:
    case 4:
    case 9:
    case 10:
    case 11:
    case 23:
    case 24:
    case 25:
        return psDot;
    case 5:
    case 6:
    case 7:
    case 12:
    case 13:
    case 17:
    case 18:
    case 19:
        return psDash;
    case 14:
    case 15:
    case 16:
        return psDashDot;
    case 20:
    case 21:
    case 22:
        return psDashDotDot;
    default:
        return psSolid;
    }
}

TColor MifColorToColor(int32_t value)
{
    // The cast to unsigned makes the shifts logical, and each narrowing keeps one byte. For
    // 16744448 (255 x 65536 + 128 x 256 + 0) this gives red 255, green 128 and blue 0.
    const auto v = static_cast<uint32_t>(value);
    return RGBColor(static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v));
}

bool IsInDegreeRange(double x, double y)
{
    return x >= -180.0 && x <= 180.0 && y >= -90.0 && y <= 90.0;
}

VDoubleRect PointsBounds(const std::vector<VGeoPoint>& points)
{
    if (points.empty())
        return {};
    VDoubleRect box(points.front().Longitude, points.front().Latitude, points.front().Longitude,
                    points.front().Latitude);
    for (size_t i = 1; i < points.size(); ++i)
    {
        const double x = points[i].Longitude;
        const double y = points[i].Latitude;
        // Each longitude is compared with the box built so far, so the result depends on the order
        // in which the points are read.
        if (AngleDifference360(x, box.MinX) < 180.0)
            box.MinX = x;
        if (AngleDifference360(box.MaxX, x) < 180.0)
            box.MaxX = x;
        box.MinY = std::min(box.MinY, y);
        box.MaxY = std::max(box.MaxY, y);
    }
    return box;
}

// ---- VMapObject -------------------------------------------------------------------------------------

bool VMapObject::ReadMif(VUnicodeTokenInStream&)
{
    return false;
}

bool VMapObject::ParsePen(VUnicodeTokenInStream& stream)
{
    if (PeekKeyword(stream) != L"PEN")
        return false;
    // PeekKeyword only looked at the word; this consumes it.
    stream.NextToken();
    stream.ReadUntil(L'(');
    const int32_t width = stream.ReadIntUntil(L',');
    const int32_t pattern = stream.ReadIntUntil(L',');
    const int32_t color = stream.ReadIntUntil(L')');
    // The fields are assigned only after all three numbers have been read.
    PenWidth = width;
    PenStyle = MifPenPatternToStyle(pattern);
    PenColor = MifColorToColor(color);
    return true;
}

void VMapObject::CopyPen(const VMapObject& other)
{
    PenWidth = other.PenWidth;
    PenStyle = other.PenStyle;
    PenColor = other.PenColor;
}

void VMapObject::ToClient(const IWorldToScreen* renderer, const VGeoPoint* world, VIntPoint* output,
                          int32_t count)
{
    // A null renderer or a count of zero or less leaves output untouched.
    if (renderer && count > 0)
        renderer->WorldToScreenPoints(world, output, count);
}

VIntRect VMapObject::GetClientBounds(const IWorldToScreen* renderer) const
{
    // All four corners are converted and then reduced to a min and max, so the rectangle holds
    // them whatever way the renderer orients them.
    const std::array<VGeoPoint, 4> corners = {
        VGeoPoint(Bounds.MinX, Bounds.MinY), VGeoPoint(Bounds.MaxX, Bounds.MinY),
        VGeoPoint(Bounds.MaxX, Bounds.MaxY), VGeoPoint(Bounds.MinX, Bounds.MaxY)};
    // These start at zero, so without a renderer every corner is (0, 0) and the rectangle
    // collapses to the origin.
    std::array<VIntPoint, 4> pixels{};
    ToClient(renderer, corners.data(), pixels.data(), 4);
    VIntRect rect(pixels[0].x, pixels[0].y, pixels[0].x, pixels[0].y);
    for (const VIntPoint& p : pixels)
    {
        rect.left = std::min(rect.left, p.x);
        rect.top = std::min(rect.top, p.y);
        rect.right = std::max(rect.right, p.x);
        rect.bottom = std::max(rect.bottom, p.y);
    }
    return rect;
}

bool VMapObject::IsVisible(const IWorldToScreen* renderer, const VIntRect& clip) const
{
    // A line drawn from a to b covers the pixels of both ends: a horizontal or vertical line has client
    // bounds without area and still shows.
    VIntRect covered = GetClientBounds(renderer);
    // The INT32_MAX guard keeps the extra pixel from overflowing. Client bounds from x 10 to x 10
    // become 10..11, one pixel wide.
    covered.right = covered.right == INT32_MAX ? covered.right : covered.right + 1;
    covered.bottom = covered.bottom == INT32_MAX ? covered.bottom : covered.bottom + 1;
    return covered.Intersects(clip);
}

// ---- Polylines and lines ----------------------------------------------------------------------------

bool VMapPLine::ReadMif(VUnicodeTokenInStream& stream)
{
    // NextInt gives the pair count, and a count of zero or less reads no pairs.
    return ReadPairs(stream, stream.NextInt(), Points, Bounds);
}

VDoubleRect VMapPLine::UpdateBounds()
{
    for (const VGeoPoint& p : Points)
    {
        if (!IsInDegreeRange(p.Longitude, p.Latitude))
            return {};
    }
    Bounds = PointsBounds(Points);
    return Bounds;
}

bool VMapLine::ReadMif(VUnicodeTokenInStream& stream)
{
    // A line has no count word: exactly two pairs follow.
    return ReadPairs(stream, 2, Points, Bounds);
}

// ---- Regions, rectangles, ellipses ------------------------------------------------------------------

bool VMapRegion::ReadMif(VUnicodeTokenInStream& stream)
{
    return ReadPairs(stream, stream.NextInt(), Points, Bounds);
}

bool VMapRegion::ParseBrush(VUnicodeTokenInStream& stream)
{
    if (PeekKeyword(stream) != L"BRUSH")
        return false;
    stream.NextToken();
    stream.ReadUntil(L'(');
    BrushPattern = stream.ReadIntUntil(L',');
    wchar_t stop = L'\0';
    // stop shows which delimiter ended the fore colour. A comma means a back colour follows, a
    // closing parenthesis means there is none.
    BrushColor = MifColorToColor(stream.ReadIntUntilAny(L",)", stop));
    if (stop == L',')
    {
        BackColor = MifColorToColor(stream.ReadIntUntil(L')'));
        HasBackColor = true;
    }
    return true;
}

void VMapRegion::CopyBrush(const VMapRegion& other)
{
    BrushPattern = other.BrushPattern;
    BrushColor = other.BrushColor;
    HasBackColor = other.HasBackColor;
    BackColor = other.BackColor;
}

bool VMapRect::ReadMif(VUnicodeTokenInStream& stream)
{
    const double x1 = stream.NextDouble();
    const double y1 = stream.NextDouble();
    const double x2 = stream.NextDouble();
    const double y2 = stream.NextDouble();
    const VDoubleRect box = PointsBounds({VGeoPoint(x1, y1), VGeoPoint(x2, y2)});
    // The range test runs on the box, and a NaN coordinate fails it. On failure nothing is stored.
    if (!(box.MinX >= -180.0 && box.MaxX <= 180.0 && box.MinY >= -90.0 && box.MaxY <= 90.0))
        return false;
    // The corners are stored in the order given by x1 y1 x2 y2, not sorted.
    Points = {VGeoPoint(x1, y1), VGeoPoint(x2, y1), VGeoPoint(x2, y2), VGeoPoint(x1, y2)};
    Bounds = box;
    return stream.IsOpen();
}

// ---- Texts ------------------------------------------------------------------------------------------

bool VMapText::ReadMif(VUnicodeTokenInStream& stream)
{
    Text = stream.NextQuotedString();
    const double x1 = stream.NextDouble();
    const double y1 = stream.NextDouble();
    const double x2 = stream.NextDouble();
    const double y2 = stream.NextDouble();
    Points = {VGeoPoint(x1, y1), VGeoPoint(x2, y2)};
    // Unlike a rectangle, the box is built straight from the coordinates, so nothing here orders
    // or range-tests them.
    Bounds = VDoubleRect(x1, y1, x2, y2);
    return stream.IsOpen();
}

void VMapText::Set(const std::wstring& text, double longitude, double latitude)
{
    Text = text;
    // This appends, so earlier points stay in Points while Bounds describe only this position.
    Points.emplace_back(longitude, latitude);
    Bounds = VDoubleRect(longitude, latitude, longitude, latitude);
}

} // namespace Ostrolux

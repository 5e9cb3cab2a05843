#pragma once

// The drawable objects of a vector map file and the owning list that holds them. World coordinates
// are geographic degrees: x the longitude, y the latitude growing northwards. A longitude range that
// crosses the 180° meridian is held with MinX greater than MaxX.
//
// The MapInfo interchange reader and the waypoint reader make the six objects declared here; the
// shapefile records derive from VMapObject too (map/EsriObject.h). Reading is Qt-free; each object
// draws itself on a QPainter (map/MapObjectDraw.cpp), its points converted into pixels by the
// renderer (IWorldToScreen).

#include "foundation/math/Geometry.h"
#include "toolkit/drawing/Colors.h"
#include "toolkit/drawing/IntGeometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QPainter;

namespace Ostrolux
{

class IWorldToScreen;
class VBlockFile;
class VUnicodeTokenInStream;

// The class library's pen styles, by their ordinals.
enum TPenStyle : uint8_t
{
    psSolid = 0,
    psDash = 1,
    psDot = 2,
    psDashDot = 3,
    psDashDotDot = 4,
    psClear = 5,
};

// The pen style of a MIF pen pattern (1 no pen; 2, 8 and every value outside 1..25 solid; the other
// patterns the dotted or dashed style nearest to them).
TPenStyle MifPenPatternToStyle(int32_t pattern);
// A MIF colour value (red x 65536 + green x 256 + blue) as a colour of the same red, green and blue.
TColor MifColorToColor(int32_t value);

// Longitude within -180..180 and latitude within -90..90, ends included (NaN is outside).
bool IsInDegreeRange(double x, double y);
// The next word of a MIF stream (runs of blanks of any length skipped); empty only at the end of the
// data.
std::wstring NextMifWord(VUnicodeTokenInStream& stream);

class VMapObject
{
public:
    VMapObject() = default;
    VMapObject(const VMapObject&) = delete;
    VMapObject& operator=(const VMapObject&) = delete;
    virtual ~VMapObject() = default;

    // Reads the object's own MIF body from the stream; false when a coordinate is out of range (or
    // no file is open). The base reads nothing and returns false.
    virtual bool ReadMif(VUnicodeTokenInStream& stream);
    virtual VDoubleRect GetBounds() const { return Bounds; }
    // Draws the object. file is the map file opened for reading (shapefile polygons read their rings
    // from it); renderer converts world points into pixels (without one every point is (0, 0));
    // clipBox is the world box in view (used by the shapefile records).
    virtual void Draw(VBlockFile& file, const IWorldToScreen* renderer, QPainter& canvas,
                      const VDoubleRect& clipBox) = 0;

    // An optional "PEN (width, pattern, colour)" clause; false, with nothing consumed, when the next
    // word is not PEN (in any case).
    bool ParsePen(VUnicodeTokenInStream& stream);
    void CopyPen(const VMapObject& other);

    // Converts count world points into output through the renderer; without one output is left as it
    // is.
    static void ToClient(const IWorldToScreen* renderer, const VGeoPoint* world, VIntPoint* output,
                         int32_t count);
    // The smallest pixel rectangle that holds the four converted corners of Bounds.
    VIntRect GetClientBounds(const IWorldToScreen* renderer) const;
    // The pixels that the object's client bounds cover (right and bottom included) overlap the clip
    // rectangle.
    bool IsVisible(const IWorldToScreen* renderer, const VIntRect& clip) const;

    VDoubleRect Bounds;
    int32_t PenWidth = 1;
    uint8_t PenStyle = psSolid;
    TColor PenColor = clBlack;

protected:
    // Puts PenColor, PenWidth and PenStyle on the canvas.
    void ApplyPen(QPainter& canvas) const;
};

// Bounds of points in reading order: the first point sets the box; a further longitude moves MinX
// when it lies less than 180° west of it and MaxX when it lies less than 180° east of it, so a range
// across the 180° meridian ends with MinX > MaxX. Latitudes take a plain minimum and maximum. The
// zero box for no points.
VDoubleRect PointsBounds(const std::vector<VGeoPoint>& points);

// A MIF polyline section: a point count, then that many x y pairs.
class VMapPLine : public VMapObject
{
public:
    bool ReadMif(VUnicodeTokenInStream& stream) override;
    void Draw(VBlockFile& file, const IWorldToScreen* renderer, QPainter& canvas,
              const VDoubleRect& clipBox) override;

    // Appends a point; Bounds stay as they are.
    void AddPoint(const VGeoPoint& point) { Points.push_back(point); }
    // Recomputes Bounds from all points, stores and returns them; when a point lies outside the
    // degree ranges the result is the zero box and Bounds stay as they were.
    VDoubleRect UpdateBounds();

    std::vector<VGeoPoint> Points;
};

// A MIF line: exactly two x y pairs.
class VMapLine : public VMapPLine
{
public:
    bool ReadMif(VUnicodeTokenInStream& stream) override;
};

// A MIF region polygon (one polygon of a REGION clause), with its fill.
class VMapRegion : public VMapObject
{
public:
    bool ReadMif(VUnicodeTokenInStream& stream) override;
    void Draw(VBlockFile& file, const IWorldToScreen* renderer, QPainter& canvas,
              const VDoubleRect& clipBox) override;

    // An optional "BRUSH (pattern, fore colour[, back colour])" clause; false, with nothing consumed,
    // when the next word is not BRUSH (in any case).
    bool ParseBrush(VUnicodeTokenInStream& stream);
    void CopyBrush(const VMapRegion& other);

    // Fills with the MIF pattern: patterns 2..71 set the brush's style and colour, and with a back
    // colour an opaque background of that colour behind hatches; any other pattern leaves the canvas
    // as it is (MIF pattern 1, no fill, draws with the canvas's brush).
    void ApplyBrush(QPainter& canvas) const;
    // After a fill: a transparent background of the window colour when there was a back colour, and
    // no brush in every case (the brush's colour is kept).
    void ResetBrush(QPainter& canvas) const;

    std::vector<VGeoPoint> Points;
    int32_t BrushPattern = 1;
    TColor BrushColor = clBlack;
    bool HasBackColor = false;
    TColor BackColor = clWhite;
};

// A MIF rectangle: x1 y1 x2 y2; its four corners (x1, y1), (x2, y1), (x2, y2), (x1, y2) are stored.
class VMapRect : public VMapRegion
{
public:
    bool ReadMif(VUnicodeTokenInStream& stream) override;
};

// A MIF ellipse: read as a rectangle, drawn as the ellipse inscribed in it.
class VMapEllipse : public VMapRect
{
public:
    void Draw(VBlockFile& file, const IWorldToScreen* renderer, QPainter& canvas,
              const VDoubleRect& clipBox) override;
};

// A text: a MIF text fitted into its box (two points), or a waypoint label (one point) whose lower
// left corner is at the point.
class VMapText : public VMapObject
{
public:
    // A quoted text, then x1 y1 x2 y2 (not range-tested); true while the stream has a file open.
    bool ReadMif(VUnicodeTokenInStream& stream) override;
    void Draw(VBlockFile& file, const IWorldToScreen* renderer, QPainter& canvas,
              const VDoubleRect& clipBox) override;

    // A label at one position; Bounds become the degenerate box at it.
    void Set(const std::wstring& text, double longitude, double latitude);

    std::vector<VGeoPoint> Points;
    std::wstring Text;
};

// The font family that stands for the MIF texts' "Arial".
inline constexpr const char* MifTextFontFamily = "DejaVu Sans";

// A list that owns its items.
template <typename T> class VPtrArray
{
public:
    VPtrArray() = default;
    VPtrArray(const VPtrArray&) = delete;
    VPtrArray& operator=(const VPtrArray&) = delete;

    T* Add(std::unique_ptr<T> item)
    {
        Items.push_back(std::move(item));
        return Items.back().get();
    }
    // Removes the item and deletes it; an item that is not in the list changes nothing.
    void Delete(const T* item)
    {
        for (auto it = Items.begin(); it != Items.end(); ++it)
        {
            if (it->get() == item)
            {
                Items.erase(it);
                return;
            }
        }
    }
    size_t Count() const { return Items.size(); }
    bool IsEmpty() const { return Items.empty(); }
    T* operator[](size_t index) const { return Items.at(index).get(); }
    auto begin() const { return Items.begin(); }
    auto end() const { return Items.end(); }

private:
    std::vector<std::unique_ptr<T>> Items;
};

// The objects of one map file in file order. Copies of a map file share one array (through a
// shared_ptr, the holders' count); the last holder deletes the objects.
class VMapObjectArray : public VPtrArray<VMapObject>
{
};

} // namespace Ostrolux

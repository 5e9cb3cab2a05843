/*
 * Holds the zoom value and the legacy view transform between world degrees and client pixels. Each
 * zoom change updates Level or FractionalLevel, then RefitOwner asks the owning transform's
 * FitExtents for a new Extents box and tells the host to update the view. FitExtents builds that
 * box from the cached full extents, the zoom value and the view centre or the pointer, widens it
 * for latitude, and clamps it with ClampToFullExtents. WorldToScreen and ScreenToWorld both map
 * linearly through the same Extents. The three extents caches count as unset while empty and are
 * filled on first use.
 */
#include "map/MapProjection.h"

#include "foundation/math/Numeric.h"
#include "map/MapFile.h"

#include <algorithm>
#include <cmath>

namespace Ostrolux
{

namespace
{

constexpr double DegreesToRadians = 0.017453292519943295;

// A box of zero or negative width or height also counts as an unfilled cache, so such a result is
// computed again on every call.
bool IsEmptyBox(const VDoubleRect& box)
{
    return box.MinX >= box.MaxX || box.MinY >= box.MaxY;
}

VDoubleRect Moved(const VDoubleRect& box, double dx, double dy)
{
    return VDoubleRect(box.MinX + dx, box.MinY + dy, box.MaxX + dx, box.MaxY + dy);
}

VDoubleRect CentredBox(const VGeoPoint& centre, double width, double height)
{
    return VDoubleRect(centre.Longitude - width / 2, centre.Latitude - height / 2,
                       centre.Longitude + width / 2, centre.Latitude + height / 2);
}

VIntRect ClientRect(const VIntPoint& size)
{
    return VIntRect(0, 0, size.x, size.y);
}

// A screen coordinate that an int holds: cut towards zero; (0, 0) for the point otherwise.
bool FitsInt(double v)
{
    // NaN fails both comparisons, so it counts as not fitting.
    return v < 2147483647.0 && v > -2147483648.0;
}

} // namespace

// ---- VMapZoomLevel

int32_t VMapZoomLevel::GetLevel() const
{
    // A fractional value is floored, e.g. 3.7 gives 3. A value SetValue stored outside 0..32, such
    // as 40, gives 40.
    if (Level == Fractional)
        return static_cast<int32_t>(std::floor(FractionalLevel));
    return Level;
}

void VMapZoomLevel::GetRange(int32_t& min, int32_t& max, int32_t& current) const
{
    min = MinLevel;
    max = MaxLevel;
    current = GetLevel();
}

double VMapZoomLevel::GetScaleFactor(double value)
{
    // For example, value 2 gives about 2.618, the factor by which the visible height shrinks.
    return std::pow(GoldenRatio, value);
}

void VMapZoomLevel::RefitOwner(bool centreOnView)
{
    // Without an owner, nothing is refitted and the host is not told.
    if (Owner == nullptr)
        return;
    // The fit comes first, so the view update sees the new extents.
    Owner->FitExtents(true, Owner->Renderer->GetClientSize(), centreOnView);
    Owner->Renderer->OnViewChanged();
}

void VMapZoomLevel::ZoomIn(bool centreOnView)
{
    // Starts from the floored level, so 3.7 zooms in to 4.
    Level = std::min(GetLevel() + 1, MaxLevel);
    FractionalLevel = NoFraction;
    RefitOwner(centreOnView);
}

void VMapZoomLevel::ZoomOut(bool centreOnView)
{
    // The floor applies here too, so 3.7 zooms out to 2.
    Level = std::max(GetLevel() - 1, MinLevel);
    FractionalLevel = NoFraction;
    RefitOwner(centreOnView);
}

void VMapZoomLevel::SetValue(double value)
{
    // Only whole values within 0..32 become a level. A value such as 2.5 or 40 is kept as a
    // fractional value.
    if (value == std::trunc(value) && value >= MinLevel && value <= MaxLevel)
    {
        Level = static_cast<int32_t>(value);
        FractionalLevel = NoFraction;
    }
    else
    {
        Level = Fractional;
        FractionalLevel = value;
    }
    RefitOwner(true);
}

void VMapZoomLevel::Refit(bool centreOnView)
{
    RefitOwner(centreOnView);
}

void VMapZoomLevel::SetFromExtents(const VDoubleRect& view, const VDoubleRect& full)
{
    // A zero ratio, or a non-finite one from a full height of 0, leaves the zoom as it is.
    const double ratio = std::fabs(view.MaxY - view.MinY) / (full.MaxY - full.MinY);
    if (ratio == 0 || !std::isfinite(ratio))
        return;
    // For a view height of full/φ² the ratio is 0.382 and ln is -0.962, giving 2. The absolute
    // value makes a view φ² taller than the full height give 2 as well.
    const double value = std::fabs(std::log(ratio) / LogGoldenRatio);
    // Skipping an unchanged value avoids a needless refit and view update.
    if (Level == Fractional && FractionalLevel == value)
        return;
    FractionalLevel = value;
    Level = Fractional;
    RefitOwner(true);
}

void VMapZoomLevel::SnapToLevel()
{
    // Extents keep showing the fractional view until the next fit.
    Level = GetLevel();
    FractionalLevel = NoFraction;
}

// ---- VMapProjectionAbstract

VMapProjectionAbstract::VMapProjectionAbstract(IMapProjectionHost* host)
    : CoordinateSystem(host->GetCoordinateSystem()), Zoom(this), Renderer(host)
{
}

VDoubleRect VMapProjectionAbstract::GetFullExtentsCached()
{
    if (IsEmptyBox(FullExtentsCache))
        FullExtentsCache = GetFullExtents();
    return FullExtentsCache;
}

VDoubleRect VMapProjectionAbstract::GetEmptyExtentsCached()
{
    if (IsEmptyBox(EmptyExtentsCache))
        EmptyExtentsCache = GetEmptyExtents();
    return EmptyExtentsCache;
}

VDoubleRect VMapProjectionAbstract::GetMapFileExtentsCached(bool& coversWorld)
{
    // The covers-world flag is only read again along with the bounds; otherwise the cached flag is
    // returned.
    if (IsEmptyBox(MapFileExtentsCache))
        MapFileExtentsCache = GetMapFileExtents(MapFileCoversWorld);
    coversWorld = MapFileCoversWorld;
    return MapFileExtentsCache;
}

void VMapProjectionAbstract::SetExtents(const VDoubleRect& box, bool update)
{
    Extents = box;
    // SetFromExtents refits centred on the view, so Extents may be replaced by the fitted box.
    if (update)
        Zoom.SetFromExtents(Extents, GetFullExtentsCached());
}

void VMapProjectionAbstract::Pan(const VIntPoint& from, const VIntPoint& to, const VIntRect& client)
{
    // Moving by a minus b brings the world point that was under from under to. FitExtents then
    // keeps the zoom height and clamps the moved view.
    const VGeoPoint a = ScreenToWorld(from, client);
    const VGeoPoint b = ScreenToWorld(to, client);
    Extents = Moved(Extents, a.Longitude - b.Longitude, a.Latitude - b.Latitude);
    FitExtents(true, client.Size(), true);
}

void VMapProjectionAbstract::ZoomToRect(const VIntRect& selection, const VIntRect& client)
{
    const VGeoPoint first = ScreenToWorld(selection.TopLeft(), client);
    const VGeoPoint second = ScreenToWorld(selection.BottomRight(), client);
    const VDoubleRect box(first.Longitude, first.Latitude, second.Longitude, second.Latitude);
    const VIntPoint size = client.Size();
    // With update, the zoom value follows the selected box's height, and the view is refitted.
    SetExtents(box.FitAspectRatio(size.x, size.y), true);
}

void VMapProjectionAbstract::ZoomToRect(const VDoubleRect& selection, const VIntRect& client)
{
    // The double corners are cut towards zero.
    ZoomToRect(VIntRect(static_cast<int32_t>(selection.MinX), static_cast<int32_t>(selection.MinY),
                        static_cast<int32_t>(selection.MaxX), static_cast<int32_t>(selection.MaxY)),
               client);
}

void VMapProjectionAbstract::Unzoom()
{
    // Without the zoom, the fit starts from the full extents. SetFromExtents then finds a height
    // ratio of 1, so ln 1 gives value 0.
    FitExtents(false, Renderer->GetClientSize(), true);
}

void VMapProjectionAbstract::Refit(const VIntPoint& size)
{
    FitExtents(true, size, true);
}

void VMapProjectionAbstract::WorldToScreenPoints(const VGeoPoint* world, VIntPoint* output, int32_t count,
                                                 const VIntPoint& size) const
{
    for (int32_t i = 0; i < count; ++i)
        output[i] = WorldToScreenPoint(world[i], size);
}

VIntPoint VMapProjectionAbstract::WorldToScreenPoint(const VGeoPoint& world, const VIntPoint& size) const
{
    // Adding 0.5 and cutting rounds half up for positive values: 10.5 gives 11 and 10.4 gives 10.
    const VScreenPoint s = WorldToScreen(world, size);
    if (!FitsInt(s.x) || !FitsInt(s.y))
        return VIntPoint(0, 0);
    // Adding 0.5 can carry a value just below the limit past it: cut in double, then convert.
    const double x = std::trunc(s.x + 0.5);
    const double y = std::trunc(s.y + 0.5);
    if (!FitsInt(x) || !FitsInt(y))
        return VIntPoint(0, 0);
    return VIntPoint(static_cast<int32_t>(x), static_cast<int32_t>(y));
}

double VMapProjectionAbstract::GetZoomRatio() const
{
    const double height = Extents.MaxY - Extents.MinY;
    const double fullHeight = FullWorldRect.Top - FullWorldRect.Bottom;
    // Heights within 6 decimals of zero, or negative, give 1.0.
    if (IsEqualAtDecimals(height, 0, 6) || IsEqualAtDecimals(fullHeight, 0, 6) || height < 0 ||
        fullHeight < 0)
        return 1.0;
    return height / fullHeight;
}

bool VMapProjectionAbstract::IsZoomedIn() const
{
    // The view counts as zoomed in when it is narrower or shorter than the full world rect.
    const VDoubleRect full(FullWorldRect);
    return (full.MaxX - full.MinX) > (Extents.MaxX - Extents.MinX) ||
           (full.MaxY - full.MinY) > (Extents.MaxY - Extents.MinY);
}

// ---- VMapProjectionLegacy

VScreenPoint VMapProjectionLegacy::WorldToScreen(const VGeoPoint& world, const VIntPoint& size) const
{
    const double width = Extents.MaxX - Extents.MinX;
    const double height = Extents.MaxY - Extents.MinY;
    // Degenerate extents give (-1, -1). WorldToScreenPoint turns that into trunc(-0.5), which is
    // pixel (0, 0).
    if (width == 0 || height == 0)
        return VScreenPoint{-1, -1};
    const double dx = world.Longitude - Extents.MinX;
    const double dy = world.Latitude - Extents.MinY;
    // The y fraction is flipped because pixels grow downwards. With extents 0..10 longitude on 200
    // pixels, longitude 5 maps to x 100, and MinY maps to the bottom row size.y.
    const double fx = dx == 0 ? 0 : dx / width;
    const double fy = dy == 0 ? 0 : dy / height;
    return VScreenPoint{fx * size.x, (1 - fy) * size.y};
}

VGeoPoint VMapProjectionLegacy::ScreenToWorld(const VIntPoint& pixel, const VIntRect& client) const
{
    const double width = client.right - client.left;
    const double height = client.bottom - client.top;
    // This is the inverse of WorldToScreen: pixel y 0 is MaxY and pixel y equal to the client
    // height is MinY.
    const double longitude = (Extents.MaxX - Extents.MinX) * pixel.x / width + Extents.MinX;
    const double latitude = Extents.MaxY - pixel.y * (Extents.MaxY - Extents.MinY) / height;
    return VGeoPoint(longitude, latitude);
}

std::wstring VMapProjectionLegacy::FormatPosition(const VGeoPoint& world, int32_t minuteDecimals) const
{
    return world.ToDegreesMinutesText(minuteDecimals);
}

int32_t VMapProjectionLegacy::GetPositionDecimals(const double& pixels) const
{
    int decimals = 0;
    // The degrees per pixel go to ChooseLatLongGridStep, and the decimals it chooses are returned.
    ChooseLatLongGridStep((Extents.MaxY - Extents.MinY) / pixels, decimals);
    return decimals;
}

VDoubleRect VMapProjectionLegacy::GetFullExtents()
{
    VDoubleRect box = GetEmptyExtentsCached();
    bool coversWorld = false;
    // While the WMS map is shown, the map file's bounds are not read, so coversWorld stays false.
    if (!Renderer->IsWmsMapActive())
    {
        const VDoubleRect file = GetMapFileExtentsCached(coversWorld);
        if (!IsEmptyBox(file))
            box = box.Union(file);
    }
    if (coversWorld)
        return VDoubleRect(-180, -90, 180, 90);
    // Picks a 360-degree window by the centre longitude: -120 gives -360..0 and 0 gives -180..180.
    // A centre of exactly -90 or 90 falls through to 0..360.
    const double centre = box.MinX + (box.MaxX - box.MinX) * 0.5;
    if (centre < -90)
        return VDoubleRect(-360, -90, 0, 90);
    if (centre > -90 && centre < 90)
        return VDoubleRect(-180, -90, 180, 90);
    return VDoubleRect(0, -90, 360, 90);
}

VDoubleRect VMapProjectionLegacy::GetMapFileExtents(bool& coversWorld)
{
    coversWorld = false;
    VMapFile* file = Renderer->GetMapFile();
    if (file == nullptr)
        return VDoubleRect();
    const VDoubleRect bounds = file->GetBounds();
    if (IsEmptyBox(bounds))
        return VDoubleRect();
    // Bounds spanning exactly -180 to 180 mark the file as covering the world.
    coversWorld = bounds.MinX == bounds.MaxX || (bounds.MinX == -180 && bounds.MaxX == 180);
    return bounds;
}

double VMapProjectionLegacy::GetScaleLatitude() const
{
    return CoordinateSystem.IsAdaptiveEquirectangular() ? AdaptiveLatitude
                                                        : CoordinateSystem.StandardParallel;
}

void VMapProjectionLegacy::FitExtents(bool useZoom, const VIntPoint& size, bool centreOnView)
{
    // Each fit refreshes FullWorldRect from the cached full extents, which GetZoomRatio and
    // IsZoomedIn read.
    const VDoubleRect full = GetFullExtentsCached();
    FullWorldRect = VWorldRect(full);
    const VDoubleRect current = Extents;
    const bool zoomActive = useZoom && Zoom.IsSet();
    const VIntRect client = ClientRect(size);
    const VIntPoint cursor = Renderer->GetCursorClientPosition();
    // The pointer's world point is taken through the old Extents, before any change, so the
    // anchoring below can restore it.
    const VGeoPoint cursorWorld = ScreenToWorld(cursor, client);
    const double value = Zoom.GetValue();

    VDoubleRect box = full;
    if (zoomActive && value >= 0)
    {
        // For example, a full height of 180 at value 2 gives about 180 / 2.618 = 68.75.
        const double height = (full.MaxY - full.MinY) / std::pow(VMapZoomLevel::GoldenRatio, value);
        const VGeoPoint centre = centreOnView ? VGeoPoint(current.MinX + (current.MaxX - current.MinX) / 2,
                                                          current.MinY + (current.MaxY - current.MinY) / 2)
                                              : cursorWorld;
        // The width starts at a fiftieth of the height; the client's aspect ratio is then applied.
        box = CentredBox(centre, height / 50, height);
        box = box.FitAspectRatio(size.x, size.y);
        box = ClampToFullExtents(box, full);
    }
    // The centre latitude is recorded on every fit, before the widening, whatever the coordinate
    // system.
    AdaptiveLatitude = box.MinY + (box.MaxY - box.MinY) * 0.5;
    const double latitude =
        CoordinateSystem.IsAdaptiveEquirectangular() ? AdaptiveLatitude : CoordinateSystem.StandardParallel;
    // Only x is scaled: at latitude 60, cos is 0.5 and the width doubles; at latitude 0 it is
    // unchanged.
    box = box.Scale(1 / std::cos(latitude * DegreesToRadians), 1.0);
    box = ClampToFullExtents(box, full);
    // Anchoring applies when zooming about the pointer at a value above 0, or when the host's
    // anchor flag is set on a centred fit.
    if ((zoomActive && value > 0 && !centreOnView) || (Renderer->GetAnchorFlag() && centreOnView))
    {
        // Extents are set early so that ScreenToWorld maps the pointer through the new box.
        Extents = box;
        const VGeoPoint moved = ScreenToWorld(cursor, client);
        // The shift returns the pointer's old world point under the pointer.
        box = Moved(box, cursorWorld.Longitude - moved.Longitude, cursorWorld.Latitude - moved.Latitude);
        box = ClampToFullExtents(box, full);
    }
    Extents = box;
    // With the zoom inactive, the value follows the fitted height. SetFromExtents may refit again
    // through RefitOwner, this time with the zoom in use.
    if (!zoomActive)
        Zoom.SetFromExtents(Extents, full);
}

// ---- Free functions

std::unique_ptr<VMapProjectionAbstract> CreateMapProjection(IMapProjectionHost* host, int32_t kind)
{
    // Any kind other than MapProjectionLegacyKind gives null.
    if (kind != MapProjectionLegacyKind)
        return nullptr;
    return std::make_unique<VMapProjectionLegacy>(host);
}

VDoubleRect ClampToFullExtents(const VDoubleRect& box, const VDoubleRect& full)
{
    const double boxWidth = box.MaxX - box.MinX;
    const double fullWidth = full.MaxX - full.MinX;
    double dx = 0;
    // A narrower box is pushed in by its overhang: with full -180..180, the box 170..200 moves by
    // -20 to 150..180. A box at least as wide is centred on the full extents.
    if (fullWidth > boxWidth)
    {
        if (full.MinX > box.MinX)
            dx = full.MinX - box.MinX;
        else if (box.MaxX > full.MaxX)
            dx = full.MaxX - box.MaxX;
    }
    else
    {
        dx = (full.MinX + fullWidth * 0.5) - (box.MinX + boxWidth * 0.5);
    }

    double dy = 0;
    // A shorter box is pushed inside the same way.
    if ((full.MaxY - full.MinY) > (box.MaxY - box.MinY))
    {
        if (full.MinY > box.MinY)
            dy = full.MinY - box.MinY;
        else if (box.MaxY > full.MaxY)
            dy = full.MaxY - box.MaxY;
    }
    // Reached when the box is at least as tall, or already inside. A box overhanging both poles is
    // centred, e.g. -100..120 in -90..90 moves by ((90-120)+(-90+100))/2 = -10. An overhang on one
    // side is aligned to that edge.
    if (IsNearlyEqual(dy, 0, 1e-6))
    {
        if (full.MinY > box.MinY && box.MaxY > full.MaxY)
            dy = ((full.MaxY - box.MaxY) + (full.MinY - box.MinY)) * 0.5;
        else if (full.MinY > box.MinY)
            dy = full.MinY - box.MinY;
        else if (box.MaxY > full.MaxY)
            dy = full.MaxY - box.MaxY;
    }
    return Moved(box, dx, dy);
}

} // namespace Ostrolux

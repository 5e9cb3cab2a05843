#pragma once

// The map view's transform between world degrees (x = longitude, y = latitude) and client pixels
// (x right, y down from the client origin): the visible world box, the full extents it moves in, and
// the zoom value that sets the visible height as a power of the golden ratio. Qt-free: it reads what
// it needs of the map control through IMapProjectionHost.

#include "foundation/math/Geometry.h"
#include "map/MapCoordinateSystem.h"
#include "toolkit/drawing/IntGeometry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ostrolux
{

class VMapFile;
class VMapProjectionAbstract;

// What the view transform reads of the map control that owns it.
class IMapProjectionHost
{
public:
    virtual ~IMapProjectionHost() = default;

    // The width (x) and height (y) of the client area.
    virtual VIntPoint GetClientSize() const = 0;
    // The pointer position in client coordinates (it may lie outside the client area).
    virtual VIntPoint GetCursorClientPosition() const = 0;
    // The background is the WMS map (the map file is then not consulted for the full extents).
    virtual bool IsWmsMapActive() const = 0;
    // The vector background, or null when the control holds no map file object.
    virtual VMapFile* GetMapFile() const = 0;
    // Set while the Up and Down keys move the view: a fit centred on the view keeps the point under
    // the pointer where it is.
    virtual bool GetAnchorFlag() const = 0;
    // The coordinate system copied into a new view transform.
    virtual const VMapCoordinateSystem& GetCoordinateSystem() const = 0;
    // The view update after a zoom change: adjusts the zoom controls and repaints.
    virtual void OnViewChanged() = 0;
};

// A screen position before it is cut to whole pixels.
struct VScreenPoint
{
    double x = 0;
    double y = 0;
};

// The zoom value: an integer level 0..32, or a fractional value. At value v the visible height is the
// full height divided by GoldenRatio^v.
class VMapZoomLevel
{
public:
    static constexpr double GoldenRatio = 1.6180339887;
    // ln GoldenRatio.
    static constexpr double LogGoldenRatio = 0.4812118250287667;
    static constexpr int32_t MinLevel = 0;
    static constexpr int32_t MaxLevel = 32;
    static constexpr int32_t Unset = -2;
    static constexpr int32_t Fractional = -1;
    static constexpr double NoFraction = -9999;

    explicit VMapZoomLevel(VMapProjectionAbstract* owner) : Owner(owner) {}

    bool IsSet() const { return Level != Unset && Owner != nullptr; }
    double GetValue() const { return Level == Fractional ? FractionalLevel : Level; }
    int32_t GetLevel() const;
    bool CanZoomIn() const { return GetValue() < MaxLevel; }
    bool CanZoomOut() const { return GetValue() > 0; }
    void GetRange(int32_t& min, int32_t& max, int32_t& current) const;
    double GetScaleFactor() const { return GetScaleFactor(GetValue()); }
    static double GetScaleFactor(double value);

    // Each of these refits the owner and then asks the host for its view update.
    void ZoomIn(bool centreOnView);
    void ZoomOut(bool centreOnView);
    void SetValue(double value);
    void Refit(bool centreOnView);
    // The value that shows the view box's height of the full extents' height (nothing for a zero
    // ratio or the value already held).
    void SetFromExtents(const VDoubleRect& view, const VDoubleRect& full);
    // The integer level at or below the value; no refit.
    void SnapToLevel();

    int32_t Level = 2;
    double FractionalLevel = NoFraction;
    VMapProjectionAbstract* Owner = nullptr;

private:
    void RefitOwner(bool centreOnView);
};

class VMapProjectionAbstract
{
public:
    VMapProjectionAbstract(IMapProjectionHost* host);
    VMapProjectionAbstract(const VMapProjectionAbstract&) = delete;
    VMapProjectionAbstract& operator=(const VMapProjectionAbstract&) = delete;
    virtual ~VMapProjectionAbstract() = default;

    virtual VScreenPoint WorldToScreen(const VGeoPoint& world, const VIntPoint& size) const = 0;
    virtual void FitExtents(bool useZoom, const VIntPoint& size, bool centreOnView) = 0;
    virtual VGeoPoint ScreenToWorld(const VIntPoint& pixel, const VIntRect& client) const = 0;
    virtual std::wstring FormatPosition(const VGeoPoint& world, int32_t minuteDecimals) const = 0;
    virtual int32_t GetPositionDecimals(const double& pixels) const = 0;
    virtual VDoubleRect GetFullExtents() = 0;
    virtual VDoubleRect GetEmptyExtents() = 0;
    virtual VDoubleRect GetMapFileExtents(bool& coversWorld) = 0;

    VMapZoomLevel& GetZoom() { return Zoom; }
    const VMapZoomLevel& GetZoom() const { return Zoom; }
    const VDoubleRect& GetExtents() const { return Extents; }
    // The view shows the box; with update the zoom value follows from it (and the view is refitted).
    void SetExtents(const VDoubleRect& box, bool update);
    // Moves the view so that the world point under from comes under to, then refits.
    void Pan(const VIntPoint& from, const VIntPoint& to, const VIntRect& client);
    // Shows the selection (client pixels) at the client's aspect ratio.
    void ZoomToRect(const VIntRect& selection, const VIntRect& client);
    void ZoomToRect(const VDoubleRect& selection, const VIntRect& client);
    // The full extents' height, centred on them; the zoom value becomes 0.
    void Unzoom();
    void Refit(const VIntPoint& size);
    // WorldToScreen cut to whole pixels; a position an int cannot hold becomes (0, 0).
    void WorldToScreenPoints(const VGeoPoint* world, VIntPoint* output, int32_t count,
                             const VIntPoint& size) const;
    VIntPoint WorldToScreenPoint(const VGeoPoint& world, const VIntPoint& size) const;
    // The visible height over the full height; 1.0 when either is 0 or negative.
    double GetZoomRatio() const;
    bool IsZoomedIn() const;
    // Empties the map-file extents cache, so that the next use reads the map file's bounds again.
    void ResetMapFileExtents() { MapFileExtentsCache = VDoubleRect(); }

    // The cached forms of the virtual extents: recomputed while empty, kept otherwise.
    VDoubleRect GetFullExtentsCached();
    VDoubleRect GetEmptyExtentsCached();
    VDoubleRect GetMapFileExtentsCached(bool& coversWorld);

    VWorldRect FullWorldRect;
    VDoubleRect Extents;
    VDoubleRect FullExtentsCache;
    VDoubleRect EmptyExtentsCache;
    VDoubleRect MapFileExtentsCache;
    bool MapFileCoversWorld = false;
    VMapCoordinateSystem CoordinateSystem;
    VMapZoomLevel Zoom;
    IMapProjectionHost* Renderer = nullptr;
};

// The world in degrees on a plain grid, widened by 1 / cos of a latitude so that the map keeps its
// shape there.
class VMapProjectionLegacy : public VMapProjectionAbstract
{
public:
    using VMapProjectionAbstract::VMapProjectionAbstract;

    VScreenPoint WorldToScreen(const VGeoPoint& world, const VIntPoint& size) const override;
    void FitExtents(bool useZoom, const VIntPoint& size, bool centreOnView) override;
    VGeoPoint ScreenToWorld(const VIntPoint& pixel, const VIntRect& client) const override;
    std::wstring FormatPosition(const VGeoPoint& world, int32_t minuteDecimals) const override;
    int32_t GetPositionDecimals(const double& pixels) const override;
    VDoubleRect GetFullExtents() override;
    VDoubleRect GetEmptyExtents() override { return VDoubleRect(); }
    VDoubleRect GetMapFileExtents(bool& coversWorld) override;

    // The latitude whose parallel keeps its true scale: the adaptive latitude for adaptive
    // Equirectangular settings, else the standard parallel.
    double GetScaleLatitude() const;

    // The centre latitude of the last fitted box before its widening; -999.9 before the first fit.
    double AdaptiveLatitude = -999.9;
};

// The kind of view transform that CreateMapProjection makes.
inline constexpr int32_t MapProjectionLegacyKind = 3;

// A new VMapProjectionLegacy for kind 3, null for any other kind.
std::unique_ptr<VMapProjectionAbstract> CreateMapProjection(IMapProjectionHost* host, int32_t kind);

// The box moved (never resized) into the full extents: centred on them where it is at least as wide,
// or sticking out at both poles.
VDoubleRect ClampToFullExtents(const VDoubleRect& box, const VDoubleRect& full);

} // namespace Ostrolux

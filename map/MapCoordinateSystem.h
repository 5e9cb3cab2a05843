#pragma once

// The coordinate system in which the map presents positions: a datum, a projection kind, the units of
// converted coordinates and the parameters of each kind, with display texts, the PROJ definition of
// the system, equality, validity and a projector (VMapProjector) made on first use that converts
// geographic positions into the system through a VProj4Wrapper.
//
// The defaults describe an adaptive equirectangular projection on WGS84: its standard parallel is a
// latitude given at conversion time (the centre of the view), not StandardParallel.

#include "foundation/math/Geometry.h"
#include "map/Proj4Wrapper.h"
#include "map/UtmZone.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ostrolux
{

enum class MapDatum : int32_t
{
    WGS84 = 0,
};

enum class MapProjectionKind : int32_t
{
    Utm = 0,
    Geographic = 1,
    Mercator = 2,
    Equirectangular = 3,
};

enum class MapUnits : int32_t
{
    Meters = 0,  // easting and northing
    Degrees = 1, // latitude and longitude: positions stay geographic
};

// Display texts and PROJ parameters; a value outside the enumeration gives a text that starts with
// "##Unknown" (which makes PROJ reject a definition that holds it).
std::wstring GetMapDatumName(MapDatum datum);
std::wstring GetMapProjectionKindName(MapProjectionKind kind);
std::wstring GetMapUnitsName(MapUnits units);
std::wstring GetMapDatumProjParameter(MapDatum datum);
std::wstring GetMapProjectionKindProjParameter(MapProjectionKind kind);
std::wstring GetMapUnitsProjParameter(MapUnits units);

class VMapCoordinateSystem;

// Converts positions into the system of its owner through a wrapper that is rebuilt from the owner's
// definition whenever a setting it depends on changed.
class VMapProjector
{
public:
    explicit VMapProjector(VMapCoordinateSystem* owner) : Owner(owner) {}
    // Keeps the owner and the adaptive latitude; starts dirty without a wrapper.
    VMapProjector(const VMapProjector& other) : Owner(other.Owner), AdaptiveLatitude(other.AdaptiveLatitude)
    {
    }
    VMapProjector& operator=(const VMapProjector&) = delete;

    // Drops the wrapper; the next conversion rebuilds it.
    void Invalidate();
    // Makes a new wrapper from the owner's definition when dirty.
    void Rebuild();
    // The latitude that adaptive Equirectangular uses as its standard parallel, kept within ±89.999.
    void SetAdaptiveLatitude(double latitude);
    // The owner is valid and, for adaptive Equirectangular, the adaptive latitude lies within ±90.
    bool IsUsable() const;

    VGeoPoint Forward(const VGeoPoint& degrees);
    VGeoPoint Inverse(const VGeoPoint& projected);
    // The wrapper, rebuilt when there is none.
    VProj4Wrapper* GetWrapper();
    // A wrapper exists, PROJ accepted its definition and its last conversion succeeded.
    bool HasWorkingWrapper() const;

    // Not owned.
    VMapCoordinateSystem* Owner;
    // 999.9 until a latitude is set.
    double AdaptiveLatitude = 999.9;
    int32_t Dirty = 1;
    std::unique_ptr<VProj4Wrapper> Wrapper;
};

class VMapCoordinateSystem
{
public:
    VMapCoordinateSystem() = default;
    // Copies every setting but the projector: the copy starts without one.
    VMapCoordinateSystem(const VMapCoordinateSystem& other);
    VMapCoordinateSystem& operator=(const VMapCoordinateSystem& other);
    ~VMapCoordinateSystem() = default;

    // Each setter does nothing when the value is unchanged.
    // Mercator and Equirectangular switch the units to Degrees, Utm to Meters; Geographic keeps them.
    void SetProjectionKind(MapProjectionKind kind);
    void SetStandardParallel(double standardParallel);
    void SetAdaptive(bool adaptive);
    // A zone of the same number and hemisphere counts as unchanged.
    void SetUtmZone(const VUtmZone& zone);
    // True when the value changed. It does not invalidate: the caller calls Invalidate.
    bool SetCentralMeridian(double centralMeridian);

    // Invalidates the projector, when there is one.
    void Invalidate();
    // The projector, made on the first call.
    VMapProjector* GetProjector();

    // The position in the system: longitude and latitude unchanged with Degrees units, else projected.
    void Project(const VGeoPoint& position, double& x, double& y);
    // Degrees and minutes (2 minute decimals for -1) with Degrees units, else the projected point with
    // two decimals.
    std::wstring FormatPoint(const VGeoPoint& position, int minuteDecimals = -1);
    // "WGS84; Equirectangular (adaptive)", "WGS84; UTM zone 55 south", ...
    std::wstring GetDescription() const;
    // "+proj=eqc +ellps=WGS84 +lon_0=0.000000 +lat_ts=12.500000 +no_defs", ...; the adaptive latitude
    // is the standard parallel of adaptive Equirectangular.
    std::wstring GetProjDefinition(double adaptiveLatitude) const;
    std::wstring GetProjDefinition() const { return GetProjDefinition(0.0); }

    // Geographic settings (and kinds outside the enumeration) never compare equal, not even to
    // themselves.
    bool operator==(const VMapCoordinateSystem& other) const;
    bool operator!=(const VMapCoordinateSystem& other) const { return !(*this == other); }
    bool IsValid() const;
    bool IsAdaptiveEquirectangular() const
    {
        return ProjectionKind == MapProjectionKind::Equirectangular && Adaptive;
    }

    MapDatum Datum = MapDatum::WGS84;
    MapProjectionKind ProjectionKind = MapProjectionKind::Equirectangular;
    MapUnits Units = MapUnits::Degrees;
    bool Adaptive = true;
    double StandardParallel = 0;
    VUtmZone UtmZone;
    double CentralMeridian = 0;
    std::unique_ptr<VMapProjector> Projector;
};

} // namespace Ostrolux

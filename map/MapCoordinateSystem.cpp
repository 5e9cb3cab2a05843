/*
 * Gives names and PROJ parameters for the datum, projection and unit settings, and builds a PROJ
 * definition from them. A VMapProjector is made on demand for its owner and keeps a VProj4Wrapper
 * built from the owner's GetProjDefinition. Setters call Invalidate only when the change affects
 * that definition, which drops the wrapper and sets Dirty. The next Forward or Inverse then
 * rebuilds it. Adaptive equirectangular takes lat_ts from the projector's AdaptiveLatitude instead
 * of StandardParallel.
 */
#include "map/MapCoordinateSystem.h"

#include "foundation/text/Format.h"

#include <cmath>

namespace Ostrolux
{

namespace
{

// Returned for values outside the enumerations; the same text serves as a name and as a PROJ
// parameter.
const wchar_t* const UnknownDatum = L"##Unknown datum";
const wchar_t* const UnknownProjection = L"##Unknown projection";
const wchar_t* const UnknownUnits = L"##Unknown units";

// An adaptive latitude within 0.001° of a pole is held here, and its negative at the south pole.
constexpr double MaxAdaptiveLatitude = 89.999;

} // namespace

// ---- Texts ------------------------------------------------------------------------------

std::wstring GetMapDatumName(MapDatum datum)
{
    // WGS84 is the only datum with a name.
    return datum == MapDatum::WGS84 ? L"WGS84" : UnknownDatum;
}

std::wstring GetMapProjectionKindName(MapProjectionKind kind)
{
    switch (kind)
    {
    case MapProjectionKind::Utm:
        return L"UTM";
    case MapProjectionKind::Geographic:
        return L"Geographic";
    case MapProjectionKind::Mercator:
        return L"Mercator";
    case MapProjectionKind::Equirectangular:
        return L"Equirectangular";
    }
    // Reached only for a value none of the cases names.
    return UnknownProjection;
}

std::wstring GetMapUnitsName(MapUnits units)
{
    switch (units)
    {
    case MapUnits::Meters:
        return L"meters (easting and northing)";
    case MapUnits::Degrees:
        return L"degrees (latitude and longitude)";
    }
    return UnknownUnits;
}

std::wstring GetMapDatumProjParameter(MapDatum datum)
{
    return datum == MapDatum::WGS84 ? L"+ellps=WGS84" : UnknownDatum;
}

std::wstring GetMapProjectionKindProjParameter(MapProjectionKind kind)
{
    switch (kind)
    {
    case MapProjectionKind::Utm:
        return L"+proj=utm";
    case MapProjectionKind::Geographic:
        return L"+proj=latlong";
    case MapProjectionKind::Mercator:
        return L"+proj=merc";
    case MapProjectionKind::Equirectangular:
        return L"+proj=eqc";
    }
    return UnknownProjection;
}

std::wstring GetMapUnitsProjParameter(MapUnits units)
{
    switch (units)
    {
    case MapUnits::Meters:
        return L"+units=m";
    case MapUnits::Degrees:
        // Degrees add no units parameter.
        return L"";
    }
    return UnknownUnits;
}

// ---- Projector --------------------------------------------------------------------------

void VMapProjector::Invalidate()
{
    // The wrapper goes at once, and Dirty makes the next GetWrapper build a new one.
    Wrapper.reset();
    Dirty = 1;
}

void VMapProjector::Rebuild()
{
    // The old wrapper is released before the new one is built from the current settings and
    // adaptive latitude.
    if (Dirty != 1)
        return;
    Wrapper.reset();
    Dirty = 0;
    Wrapper = std::make_unique<VProj4Wrapper>(Owner->GetProjDefinition(AdaptiveLatitude));
}

void VMapProjector::SetAdaptiveLatitude(double latitude)
{
    if (latitude == AdaptiveLatitude)
        return;
    // Only adaptive equirectangular uses the latitude; other settings store it without a rebuild.
    // 89.9995 leaves 0.0005 to the pole and is stored as 89.999.
    if (Owner->IsAdaptiveEquirectangular())
        Invalidate();
    AdaptiveLatitude = latitude;
    if (0.001 > 90 - latitude)
        AdaptiveLatitude = MaxAdaptiveLatitude;
    else if (0.001 > latitude + 90)
        AdaptiveLatitude = -MaxAdaptiveLatitude;
}

bool VMapProjector::IsUsable() const
{
    if (!Owner->IsValid())
        return false;
    // Other kinds need only valid settings; the adaptive one also needs a latitude short of the
    // poles.
    return !Owner->IsAdaptiveEquirectangular() || std::fabs(AdaptiveLatitude) < 90;
}

VGeoPoint VMapProjector::Forward(const VGeoPoint& degrees)
{
    return GetWrapper()->Forward(degrees);
}

VGeoPoint VMapProjector::Inverse(const VGeoPoint& projected)
{
    return GetWrapper()->Inverse(projected);
}

VProj4Wrapper* VMapProjector::GetWrapper()
{
    // A missing wrapper forces Dirty, so the first call builds it.
    if (!Wrapper)
        Dirty = 1;
    Rebuild();
    return Wrapper.get();
}

bool VMapProjector::HasWorkingWrapper() const
{
    // Only looks; it never builds a wrapper.
    return Wrapper && Wrapper->Handle && Wrapper->ErrorCode == 0;
}

// ---- Settings ---------------------------------------------------------------------------

VMapCoordinateSystem::VMapCoordinateSystem(const VMapCoordinateSystem& other)
    : Datum(other.Datum), ProjectionKind(other.ProjectionKind), Units(other.Units), Adaptive(other.Adaptive),
      StandardParallel(other.StandardParallel), UtmZone(other.UtmZone), CentralMeridian(other.CentralMeridian)
{
}

VMapCoordinateSystem& VMapCoordinateSystem::operator=(const VMapCoordinateSystem& other)
{
    if (this == &other)
        return *this;
    // The projector points back to its owner, so it is dropped rather than copied; GetProjector
    // makes a new one for this object.
    Projector.reset();
    Datum = other.Datum;
    ProjectionKind = other.ProjectionKind;
    Units = other.Units;
    Adaptive = other.Adaptive;
    StandardParallel = other.StandardParallel;
    UtmZone = other.UtmZone;
    CentralMeridian = other.CentralMeridian;
    return *this;
}

void VMapCoordinateSystem::SetProjectionKind(MapProjectionKind kind)
{
    if (kind == ProjectionKind)
        return;
    ProjectionKind = kind;
    // Mercator and equirectangular switch to degrees and UTM to metres; Geographic keeps the units
    // it had.
    if (kind == MapProjectionKind::Mercator || kind == MapProjectionKind::Equirectangular)
        Units = MapUnits::Degrees;
    else if (kind == MapProjectionKind::Utm)
        Units = MapUnits::Meters;
    Invalidate();
}

void VMapCoordinateSystem::SetStandardParallel(double standardParallel)
{
    if (standardParallel == StandardParallel)
        return;
    StandardParallel = standardParallel;
    // The parallel is part of the definition only for Mercator and non-adaptive equirectangular.
    if (ProjectionKind == MapProjectionKind::Mercator ||
        (ProjectionKind == MapProjectionKind::Equirectangular && !Adaptive))
        Invalidate();
}

void VMapCoordinateSystem::SetAdaptive(bool adaptive)
{
    if (adaptive == Adaptive)
        return;
    Adaptive = adaptive;
    if (ProjectionKind == MapProjectionKind::Equirectangular)
        Invalidate();
}

void VMapCoordinateSystem::SetUtmZone(const VUtmZone& zone)
{
    if (zone == UtmZone)
        return;
    UtmZone = zone;
    if (ProjectionKind == MapProjectionKind::Utm)
        Invalidate();
}

bool VMapCoordinateSystem::SetCentralMeridian(double centralMeridian)
{
    if (centralMeridian == CentralMeridian)
        return false;
    // True only when the value changed.
    CentralMeridian = centralMeridian;
    return true;
}

void VMapCoordinateSystem::Invalidate()
{
    if (Projector)
        Projector->Invalidate();
}

VMapProjector* VMapCoordinateSystem::GetProjector()
{
    if (!Projector)
        Projector = std::make_unique<VMapProjector>(this);
    return Projector.get();
}

void VMapCoordinateSystem::Project(const VGeoPoint& position, double& x, double& y)
{
    // With degree units, Mercator included, the position comes back unchanged: (12.5, 47.0) gives
    // x 12.5, y 47.0.
    if (Units == MapUnits::Degrees)
    {
        x = position.Longitude;
        y = position.Latitude;
        return;
    }
    const VGeoPoint projected = GetProjector()->Forward(position);
    x = projected.Longitude;
    y = projected.Latitude;
}

std::wstring VMapCoordinateSystem::FormatPoint(const VGeoPoint& position, int minuteDecimals)
{
    // -1 asks for the default of 2 minute decimals.
    if (Units == MapUnits::Degrees)
        return position.ToDegreesMinutesText(minuteDecimals == -1 ? 2 : minuteDecimals);
    VGeoPoint projected;
    Project(position, projected.Longitude, projected.Latitude);
    // The projected coordinates are printed with the decimal-degrees text.
    return projected.ToDecimalDegreesText();
}

std::wstring VMapCoordinateSystem::GetDescription() const
{
    std::wstring text = GetMapDatumName(Datum) + L"; " + GetMapProjectionKindName(ProjectionKind);
    switch (ProjectionKind)
    {
    case MapProjectionKind::Utm:
        text += L" " + UtmZone.GetText();
        break;
    case MapProjectionKind::Equirectangular:
    case MapProjectionKind::Mercator:
        // Otherwise the sign goes before the unsigned degrees-minutes text: -45.5 gives "-"
        // followed by the text of 45.5.
        if (IsAdaptiveEquirectangular())
            text += L" (adaptive)";
        else
            text += std::wstring(L" (standard parallel ") + (StandardParallel < 0 ? L"-" : L"") +
                    FormatDegreesMinutes(std::fabs(StandardParallel), 2, AxisNone) + L")";
        break;
    case MapProjectionKind::Geographic:
        break;
    }
    return text;
}

std::wstring VMapCoordinateSystem::GetProjDefinition(double adaptiveLatitude) const
{
    // Geographic WGS84 gives "+proj=latlong +ellps=WGS84 +no_defs"; Mercator adds +lon_0 and
    // +lat_ts, each printed with %lf.
    std::wstring text =
        GetMapProjectionKindProjParameter(ProjectionKind) + L" " + GetMapDatumProjParameter(Datum) + L" ";
    switch (ProjectionKind)
    {
    case MapProjectionKind::Utm:
        text += GetMapUnitsProjParameter(Units) + L" " + UtmZone.GetProjParameter() + L" ";
        break;
    case MapProjectionKind::Mercator:
        text += Format(L"+lon_0=%lf ", CentralMeridian) + Format(L"+lat_ts=%lf ", StandardParallel);
        break;
    case MapProjectionKind::Equirectangular:
        text += Format(L"+lon_0=%lf ", CentralMeridian) +
                Format(L"+lat_ts=%lf ", Adaptive ? adaptiveLatitude : StandardParallel);
        break;
    case MapProjectionKind::Geographic:
        break;
    }
    return text + L"+no_defs";
}

bool VMapCoordinateSystem::operator==(const VMapCoordinateSystem& other) const
{
    // Beyond these three fields, only the fields the kind uses are compared; adaptive
    // equirectangular ignores StandardParallel.
    if (ProjectionKind != other.ProjectionKind || Units != other.Units || Datum != other.Datum)
        return false;
    switch (ProjectionKind)
    {
    case MapProjectionKind::Equirectangular:
        return CentralMeridian == other.CentralMeridian && Adaptive == other.Adaptive &&
               (Adaptive || StandardParallel == other.StandardParallel);
    case MapProjectionKind::Mercator:
        return CentralMeridian == other.CentralMeridian && StandardParallel == other.StandardParallel;
    case MapProjectionKind::Utm:
        return UtmZone == other.UtmZone;
    case MapProjectionKind::Geographic:
        break;
    }
    return false;
}

bool VMapCoordinateSystem::IsValid() const
{
    // Parallels must lie strictly within ±90, and UTM needs metres and a valid zone.
    if (Datum != MapDatum::WGS84)
        return false;
    switch (ProjectionKind)
    {
    case MapProjectionKind::Equirectangular:
        return Adaptive || std::fabs(StandardParallel) < 90;
    case MapProjectionKind::Mercator:
        return std::fabs(StandardParallel) < 90;
    case MapProjectionKind::Utm:
        return Units == MapUnits::Meters && UtmZone.IsValid();
    case MapProjectionKind::Geographic:
        break;
    }
    return false;
}

} // namespace Ostrolux

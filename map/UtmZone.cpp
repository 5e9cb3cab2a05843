/*
 * Finds the UTM zone and latitude band of a position, and turns UTM easting and northing back into
 * degrees on WGS84. The position constructor takes the band from GetUtmLatitudeBand, wraps the
 * longitude, picks the 6-degree zone and then applies the Norway and Svalbard overrides. SetZone
 * and SetBand replace out-of-range values with the defaults 55 and 'G'. ToGeographic evaluates the
 * series of the inverse transverse Mercator projection with the constants above, taking bands up
 * to 'M' as south.
 */
#include "map/UtmZone.h"

#include "foundation/text/Format.h"

#include <cmath>
#include <cstdlib>

namespace Ostrolux
{

namespace
{

constexpr double RadiansToDegrees = 57.29577951308232;

// WGS84 and the UTM grid.
constexpr double SemiMajorAxis = 6378137.0;
constexpr double EccentricitySquared = 0.006694379990141318;
constexpr double SecondEccentricitySquared = 0.006739496742276436;
constexpr double ScaleFactor = 0.9996;
constexpr double FalseEasting = 500000.0;
constexpr double SouthFalseNorthing = 10000000.0;
// a (1 - e²/4 - 3e⁴/64 - 5e⁶/256) and a (1 - e²).
constexpr double MeridianArcFactor = 6367449.145960817;
constexpr double SemiMajorTimesOneMinusE2 = 6335439.3272928195;
// 8e'², 9e'² and 252e'².
constexpr double EightE2 = 0.05391597393821149;
constexpr double NineE2 = 0.06065547068048792;
constexpr double TwoHundredFiftyTwoE2 = 1.698353179053662;

} // namespace

// 'X' and 'C' are the highest and lowest band letters, so IsSouth gives the hemisphere asked for;
// the zone is stored without SetZone's range check.
VUtmZone::VUtmZone(int32_t zone, bool north) : Zone(zone), Band(north ? u'X' : u'C') {}

VUtmZone::VUtmZone(const VGeoPoint& position)
{
    const double latitude = position.Latitude;
    SetBand(GetUtmLatitudeBand(latitude));

    // Into [-180, 180); floor rather than a cut towards zero, so that longitudes west of -180 (a view
    // that runs from -360 to 0) wrap as well as those east of 180.
    const double shifted = position.Longitude + 180.0;
    // For 190: shifted is 370, the floor gives 1, and 370 - 360 - 180 = -170. For -190: shifted is
    // -10, the floor gives -1, and -10 + 360 - 180 = 170.
    const double longitude = shifted - 360.0 * std::floor(shifted / 360.0) - 180.0;
    // Six-degree strips counted from -180: 147 gives trunc(327 / 6) + 1 = 55, -180 gives 1 and
    // 179.9 gives 60.
    double zone = std::trunc((longitude + 180.0) / 6.0) + 1.0;

    // Zone 32 is widened west to cover 3 to 12 east between 56 and 64 north.
    if (latitude >= 56 && latitude < 64 && longitude >= 3 && longitude < 12)
        zone = 32;
    // Between 72 and 84 north, zones 32, 34 and 36 are not used and their strips go to the
    // neighbouring zones; for example, longitude 10 becomes zone 33.
    if (latitude >= 72 && latitude < 84)
    {
        if (longitude >= 0 && longitude < 9)
            zone = 31;
        else if (longitude >= 9 && longitude < 21)
            zone = 33;
        else if (longitude >= 21 && longitude < 33)
            zone = 35;
        else if (longitude >= 33 && longitude < 42)
            zone = 37;
    }
    // A longitude that is not a number (or too large to normalise) has no zone.
    SetZone(zone >= 1 && zone <= 60 ? static_cast<int32_t>(zone) : 0);
}

int32_t VUtmZone::SetZone(int32_t zone)
{
    // A position whose zone came out as 0 therefore still ends with zone 55.
    Zone = zone >= 1 && zone <= 60 ? zone : 55;
    return Zone;
}

void VUtmZone::SetBand(uint16_t letter)
{
    // This also turns the 'Z' of GetUtmLatitudeBand into 'G'.
    Band = letter >= u'C' && letter <= u'X' && letter != u'I' && letter != u'O' ? letter : u'G';
}

uint16_t VUtmZone::SetHemisphere(bool north)
{
    Band = north ? u'X' : u'C';
    return Band;
}

bool VUtmZone::IsValid() const
{
    return Zone >= 1 && Zone <= 60 && Band >= u'A' && Band <= u'Z';
}

std::wstring VUtmZone::GetText() const
{
    return IsSouth() ? Format(L"zone %ld south", Zone) : Format(L"zone %ld north", Zone);
}

std::wstring VUtmZone::GetProjParameter() const
{
    std::wstring text = Format(L"+zone=%-ld", Zone);
    // Band <= 'M' is the same test as IsSouth.
    if (Band <= u'M')
        text += L" +south";
    return text;
}

VGeoPoint VUtmZone::ToGeographic(const VGeoPoint& utm) const
{
    const double rootOneMinusE2 = std::sqrt(1.0 - EccentricitySquared);
    // e1, derived from e², feeds the series for the footpoint latitude phi1 below.
    const double e1 = (1.0 - rootOneMinusE2) / (1.0 + rootOneMinusE2);

    const double x = utm.Longitude - FalseEasting;
    double y = utm.Latitude;
    // Southern northings carry a 10,000,000 m false northing; removing it makes y the signed
    // distance from the equator.
    if (Band <= u'M')
        y -= SouthFalseNorthing;

    const double m = y / ScaleFactor;
    // m is the meridian arc and mu its rectifying latitude; phi1 is the latitude whose meridian
    // arc equals m.
    const double mu = m / MeridianArcFactor;
    const double phi1 = mu + (3.0 * e1 / 2.0 - 27.0 * std::pow(e1, 3) / 32.0) * std::sin(2.0 * mu) +
                        (21.0 * e1 * e1 / 16.0 - 55.0 * std::pow(e1, 4) / 32.0) * std::sin(4.0 * mu) +
                        (151.0 * std::pow(e1, 3) / 96.0) * std::sin(6.0 * mu);

    const double sinPhi1 = std::sin(phi1);
    const double cosPhi1 = std::cos(phi1);
    const double tanPhi1 = std::tan(phi1);
    const double w = 1.0 - EccentricitySquared * sinPhi1 * sinPhi1;
    const double n1 = SemiMajorAxis / std::sqrt(w);
    const double t1 = tanPhi1 * tanPhi1;
    const double c1 = SecondEccentricitySquared * cosPhi1 * cosPhi1;
    const double r1 = SemiMajorTimesOneMinusE2 / std::pow(w, 1.5);
    // d is the easting divided by the prime vertical radius and the scale factor; the latitude and
    // longitude series run in its powers.
    const double d = x / (n1 * ScaleFactor);
    const double d2 = d * d;
    const double d3 = d2 * d;
    const double d4 = d2 * d2;
    const double d5 = d4 * d;
    const double d6 = d4 * d2;

    const double latitude =
        (phi1 - (n1 * tanPhi1 / r1) *
                    (d2 / 2.0 - (5.0 + 3.0 * t1 + 10.0 * c1 - 4.0 * c1 * c1 - NineE2) * d4 / 24.0 +
                     (61.0 + 90.0 * t1 + 298.0 * c1 + 45.0 * t1 * t1 - TwoHundredFiftyTwoE2 - 3.0 * c1 * c1) *
                         d6 / 720.0)) *
        RadiansToDegrees;
    // The added term is the zone's central meridian, 6 × Zone - 183: zone 55 gives 147.
    const double longitude =
        ((d - (1.0 + 2.0 * t1 + c1) * d3 / 6.0 +
          (5.0 - 2.0 * c1 + 28.0 * t1 - 3.0 * c1 * c1 + EightE2 + 24.0 * t1 * t1) * d5 / 120.0) /
         cosPhi1) *
            RadiansToDegrees +
        (6.0 * Zone - 183.0);
    return VGeoPoint(longitude, latitude);
}

uint16_t GetUtmLatitudeBand(double latitude)
{
    static constexpr char16_t Bands[] = u"CDEFGHJKLMNPQRSTUVWX";
    // This is checked first because the formula below would reach index 20, past 'X', for
    // latitudes from 80 to 84.
    if (latitude >= 72 && latitude <= 84)
        return u'X';
    if (latitude >= -80 && latitude < 72)
        return Bands[static_cast<int>(std::floor((latitude + 80.0) / 8.0))];
    return u'Z';
}

int32_t GetUtmZoneDistance(const int32_t& a, const int32_t& b)
{
    // Zones 1 and 60: |1 - 60| = 59, |59 - 30| = 29, 30 - 29 = 1. Zones 10 and 20 give 10.
    return 30 - std::abs(std::abs(a - b) - 30);
}

void UtmToGeographic(const VUtmZone& zone, double northing, double easting, double& latitude,
                     double& longitude)
{
    // The point takes easting as x, so the two values swap places here.
    const VGeoPoint position = zone.ToGeographic(VGeoPoint(easting, northing));
    latitude = position.Latitude;
    longitude = position.Longitude;
}

} // namespace Ostrolux

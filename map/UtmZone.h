#pragma once

// One zone of the Universal Transverse Mercator system on WGS84: the zone and latitude band of a
// position (with the Norway and Svalbard exceptions), its texts and PROJ parameter, and the
// conversion of UTM coordinates back to longitude and latitude. Angles are degrees, distances metres.

#include "foundation/math/Geometry.h"

#include <cstdint>
#include <string>

namespace Ostrolux
{

class VUtmZone
{
public:
    // Zone 55, band 'G'.
    VUtmZone() = default;
    // The zone as given (unchecked), band 'X' when north, else 'C'.
    VUtmZone(int32_t zone, bool north);
    // The zone and band of a position; a latitude outside -80 to 84 keeps band 'G'.
    explicit VUtmZone(const VGeoPoint& position);

    // Stores a zone from 1 to 60, any other value as 55; returns the stored zone.
    int32_t SetZone(int32_t zone);
    // Stores a letter from 'C' to 'X' but 'I' and 'O', any other value as 'G'.
    void SetBand(uint16_t letter);
    // Band 'X' when north, else 'C'; returns the letter.
    uint16_t SetHemisphere(bool north);

    // Zone 1 to 60 and band 'A' to 'Z'.
    bool IsValid() const;
    // A band below 'N'.
    bool IsSouth() const { return Band < u'N'; }
    bool IsSameHemisphere(const VUtmZone& other) const { return IsSouth() == other.IsSouth(); }
    // Same zone number and same hemisphere; the band letters may differ.
    bool operator==(const VUtmZone& other) const { return Zone == other.Zone && IsSameHemisphere(other); }

    // "zone 55 south" / "zone 33 north".
    std::wstring GetText() const;
    // "+zone=55 +south" / "+zone=33".
    std::wstring GetProjParameter() const;

    // Easting (x) and northing (y) of this zone to longitude and latitude.
    VGeoPoint ToGeographic(const VGeoPoint& utm) const;

    int32_t Zone = 55;
    uint16_t Band = u'G';
};

// The band letter of a latitude: 8-degree bands from 'C' at -80 upwards, without 'I' and 'O', each
// holding its lower bound; 'X' runs from 72 to 84 inclusive. 'Z' for any other value (NaN included).
uint16_t GetUtmLatitudeBand(double latitude);

// The distance between two zone numbers on the ring of 60 zones (0 to 30).
int32_t GetUtmZoneDistance(const int32_t& a, const int32_t& b);

// ToGeographic of (easting, northing), split into its two values.
void UtmToGeographic(const VUtmZone& zone, double northing, double easting, double& latitude,
                     double& longitude);

} // namespace Ostrolux

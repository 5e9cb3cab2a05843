/*
 * Tests for the UTM zone helpers: latitude band lookup, zone and band from a geographic point,
 * setters that replace bad input with fallbacks, equality, zone distance, text output and the
 * inverse projection. Each test walks a table of cases and streams the inputs into the failure
 * message, so a failing row names itself. The tests show that 'Z' means no band, that an
 * out-of-range zone becomes 55 and an invalid band letter becomes 'G'.
 */
#include "map/UtmZone.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

// A non-number must land in the fallbacks: band 'Z' here, zone 55 for a position.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(UtmZone, LatitudeBands)
{
    struct Case
    {
        double latitude;
        char16_t band;
    };
    const Case cases[] = {
        {84, u'X'},  {84.0001, u'Z'}, {-80, u'C'}, {-80.0001, u'Z'}, {0, u'N'},     {-0.0001, u'M'},
        {72, u'X'},  {71.9999, u'W'}, {-40, u'H'}, {-40.0001, u'G'}, {8, u'P'},     {7.9999, u'N'},
        {-72, u'D'}, {-71.9, u'D'},   {56, u'V'},  {NaN, u'Z'},      {1e300, u'Z'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetUtmLatitudeBand(c.latitude), c.band) << c.latitude;
}

TEST(UtmZone, ZoneAndBandOfAPosition)
{
    struct Case
    {
        double longitude;
        double latitude;
        int32_t zone;
        char16_t band;
    };
    // Zones are 6 degrees wide from -180, so 147.5 gives floor(327.5/6)+1 = 55. Longitudes are
    // first brought into [-180, 180): 540 becomes -180 (zone 1), 200 becomes -160 (zone 4) and
    // -190 becomes 170 (zone 59). The Norway and Svalbard rows differ from this rule, e.g. 8.99 at
    // 72 would be zone 32 but is 31.
    const Case cases[] = {
        {5, 60, 32, u'V'},        // Norway
        {2, 60, 31, u'V'},        // west of Norway's widened zone
        {11.99, 56, 32, u'V'},    //
        {12, 56, 33, u'V'},       //
        {5, 64, 31, u'W'},        // north of it
        {10, 75, 33, u'X'},       // Svalbard
        {40, 75, 37, u'X'},       //
        {45, 75, 38, u'X'},       // east of Svalbard's zones
        {8.99, 72, 31, u'X'},     //
        {10, 84, 32, u'X'},       // Svalbard's zones end below 84
        {180, 0, 1, u'N'},        // 180 is -180
        {-180, 0, 1, u'N'},       //
        {179.9, 0, 60, u'N'},     //
        {540, 0, 1, u'N'},        //
        {200, 0, 4, u'N'},        // east of 180, as in a view from 0 to 360
        {-190, 0, 59, u'N'},      // west of -180, as in a view from -360 to 0
        {147.5, -42.5, 55, u'G'}, //
        {3, 85, 31, u'G'},        // outside the bands: the band stays 'G'
        {3, -85, 31, u'G'},       //
        {NaN, 0, 55, u'N'},       // no zone
    };
    for (const Case& c : cases)
    {
        const VUtmZone zone(VGeoPoint(c.longitude, c.latitude));
        EXPECT_EQ(zone.Zone, c.zone) << c.longitude << " " << c.latitude;
        EXPECT_EQ(zone.Band, c.band) << c.longitude << " " << c.latitude;
    }
}

TEST(UtmZone, SettersKeepZoneAndBandValid)
{
    // Each letter is rejected, so SetBand stores 'G'. That also moves a zone built for the north
    // into a southern band.
    for (const char16_t letter : {u'I', u'O', u'B', u'Y', u'A', u'Z', u'c', u'\0'})
    {
        VUtmZone zone(33, true);
        zone.SetBand(letter);
        EXPECT_EQ(zone.Band, u'G') << static_cast<int>(letter);
    }
    for (const char16_t letter : {u'C', u'H', u'J', u'N', u'P', u'X'})
    {
        VUtmZone zone;
        zone.SetBand(letter);
        EXPECT_EQ(zone.Band, letter) << static_cast<int>(letter);
    }
    struct Case
    {
        int32_t zone;
        int32_t stored;
    };
    // SetZone returns what it stored, and anything outside 1..60 becomes 55.
    for (const Case c : {Case{0, 55}, Case{61, 55}, Case{-3, 55}, Case{1, 1}, Case{60, 60}, Case{31, 31}})
    {
        VUtmZone zone(10, true);
        EXPECT_EQ(zone.SetZone(c.zone), c.stored) << c.zone;
        EXPECT_EQ(zone.Zone, c.stored) << c.zone;
    }

    VUtmZone zone;
    // The hemisphere is stored as a band: X, the northernmost, for north and C, the southernmost,
    // for south.
    EXPECT_EQ(zone.SetHemisphere(true), u'X');
    EXPECT_EQ(zone.SetHemisphere(false), u'C');
    // The two-argument constructor does not check the zone.
    EXPECT_EQ(VUtmZone(0, true).Zone, 0);
    // IsValid only accepts zones 1 to 60; a default-built zone passes.
    EXPECT_FALSE(VUtmZone(0, true).IsValid());
    EXPECT_FALSE(VUtmZone(61, false).IsValid());
    EXPECT_TRUE(VUtmZone(60, false).IsValid());
    EXPECT_TRUE(VUtmZone().IsValid());
}

TEST(UtmZone, EqualityIsZoneAndHemisphere)
{
    // The band letter matters only through its hemisphere. N and M differ because N is north and M
    // is south.
    VUtmZone north(33, true);
    north.SetBand(u'N');
    VUtmZone south(33, true);
    south.SetBand(u'M');
    EXPECT_TRUE(north == VUtmZone(33, true));
    EXPECT_FALSE(north == south);
    EXPECT_FALSE(north == VUtmZone(34, true));
    EXPECT_TRUE(south.IsSameHemisphere(VUtmZone(10, false)));
    EXPECT_FALSE(south.IsSameHemisphere(north));
}

TEST(UtmZone, ZoneDistanceRunsRoundTheRing)
{
    struct Case
    {
        int32_t a;
        int32_t b;
        int32_t distance;
    };
    // Distances are taken the shorter way round the 60 zones: 5 to 50 is 45 one way and 15 the
    // other, and 1 and 60 are neighbours.
    for (const Case c : {Case{1, 60, 1}, Case{60, 1, 1}, Case{10, 40, 30}, Case{7, 7, 0}, Case{5, 50, 15}})
        EXPECT_EQ(GetUtmZoneDistance(c.a, c.b), c.distance) << c.a << " " << c.b;
}

TEST(UtmZone, TextsAndProjParameter)
{
    struct Case
    {
        int32_t zone;
        char16_t band;
        const wchar_t* text;
        const wchar_t* parameter;
    };
    // Text and parameter depend only on zone and hemisphere; southern bands such as G and M add
    // "+south".
    const Case cases[] = {
        {55, u'G', L"zone 55 south", L"+zone=55 +south"},
        {33, u'T', L"zone 33 north", L"+zone=33"},
        {1, u'M', L"zone 1 south", L"+zone=1 +south"},
        {60, u'N', L"zone 60 north", L"+zone=60"},
    };
    for (const Case& c : cases)
    {
        VUtmZone zone;
        zone.SetZone(c.zone);
        zone.SetBand(c.band);
        EXPECT_EQ(zone.GetText(), c.text);
        EXPECT_EQ(zone.GetProjParameter(), c.parameter);
    }
}

TEST(UtmZone, ToGeographic)
{
    struct Case
    {
        int32_t zone;
        char16_t band;
        double easting;
        double northing;
        double longitude;
        double latitude;
    };
    // Easting 500000 is the zone's central meridian, 6·zone−183 (3 for zone 31, 147 for zone 55).
    // The equator is northing 0 in the north and 10000000 in the south.
    const Case cases[] = {
        {31, u'N', 500000, 0, 3, 0},
        {31, u'M', 500000, 10000000, 3, 0}, // the false northing of the south
        {55, u'G', 500000, 10000000, 147, 0},
        // Points of the transverse Mercator projection on WGS84, away from the central meridian.
        {55, u'G', 541083.113, 5294585.813, 147.5, -42.5},
        {32, u'U', 686121.756, 5330438.130, 11.5, 48.1},
    };
    for (const Case& c : cases)
    {
        VUtmZone zone;
        zone.SetZone(c.zone);
        zone.SetBand(c.band);
        const VGeoPoint position = zone.ToGeographic(VGeoPoint(c.easting, c.northing));
        EXPECT_NEAR(position.Longitude, c.longitude, 1e-7) << c.easting << " " << c.northing;
        EXPECT_NEAR(position.Latitude, c.latitude, 1e-7) << c.easting << " " << c.northing;

        double latitude = 0;
        double longitude = 0;
        // UtmToGeographic takes northing before easting and writes through references. Exact
        // equality shows it gives the same doubles as ToGeographic.
        UtmToGeographic(zone, c.northing, c.easting, latitude, longitude);
        EXPECT_EQ(latitude, position.Latitude);
        EXPECT_EQ(longitude, position.Longitude);
    }
}

} // namespace Ostrolux

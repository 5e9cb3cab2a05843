/*
 * Checks VMapCoordinateSystem and the VMapProjector it creates on demand: the texts and PROJ
 * definitions built from datum, projection kind and units, the description, validity, equality,
 * and projecting and formatting points. Small factories build settings of each kind, and OfKind
 * writes a raw int so values outside the enumeration can be tried. Several tests read the
 * projector's Wrapper and Dirty fields to see which setters throw away the built PROJ wrapper. A
 * wrapper is built only when asked for and is dropped when a setting it was made from changes.
 * Copies are expected to start with no projector, so a copy never shares another's wrapper.
 */
#include "map/MapCoordinateSystem.h"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

// Goes through SetProjectionKind so the units follow the kind (meters for UTM). The zone keeps its
// default number, which the definition tests expect to be 55. Only the band is set, and it picks
// the hemisphere: G gives south, T and N give north.
VMapCoordinateSystem Utm(char16_t band = u'G')
{
    VMapCoordinateSystem settings;
    settings.SetProjectionKind(MapProjectionKind::Utm);
    VUtmZone zone;
    zone.SetBand(band);
    settings.UtmZone = zone;
    return settings;
}

VMapCoordinateSystem Mercator(double standardParallel)
{
    VMapCoordinateSystem settings;
    settings.SetProjectionKind(MapProjectionKind::Mercator);
    settings.StandardParallel = standardParallel;
    return settings;
}

// Leaves the kind at its default, which the definition tests show is equirectangular. It only
// turns Adaptive off, so StandardParallel becomes lat_ts instead of the adaptive latitude.
VMapCoordinateSystem Equirectangular(double standardParallel)
{
    VMapCoordinateSystem settings;
    settings.Adaptive = false;
    settings.StandardParallel = standardParallel;
    return settings;
}

VMapCoordinateSystem Geographic()
{
    VMapCoordinateSystem settings;
    settings.SetProjectionKind(MapProjectionKind::Geographic);
    return settings;
}

// Writes the field directly instead of calling SetProjectionKind. Any int, including values
// outside MapProjectionKind, can then be tested, and the units stay at their default.
VMapCoordinateSystem OfKind(int32_t kind)
{
    VMapCoordinateSystem settings;
    settings.ProjectionKind = static_cast<MapProjectionKind>(kind);
    return settings;
}

// The settings with a projector whose wrapper is built.
void BuildWrapper(VMapCoordinateSystem& settings)
{
    // Setting an adaptive latitude makes the projector usable (AdaptiveLatitude expects IsUsable
    // to be false before it), and GetWrapper then builds the wrapper. A failing ASSERT here
    // returns only from this helper, so the calling test carries on.
    settings.GetProjector()->SetAdaptiveLatitude(30);
    ASSERT_NE(settings.GetProjector()->GetWrapper(), nullptr);
}

} // namespace

TEST(MapCoordinateSystem, EnumerationTexts)
{
    // The lambdas cast plain ints so each getter is also tried with values outside its
    // enumeration, which must give the text marked with ## rather than fail.
    const auto datum = [](int v) { return static_cast<MapDatum>(v); };
    const auto kind = [](int v) { return static_cast<MapProjectionKind>(v); };
    const auto units = [](int v) { return static_cast<MapUnits>(v); };
    struct Case
    {
        std::wstring actual;
        const wchar_t* expected;
    };
    // Degrees have no units parameter, so their PROJ text is empty; that empty piece leaves the
    // double space in the UTM-in-degrees definition of the next test.
    const Case cases[] = {
        {GetMapDatumName(datum(0)), L"WGS84"},
        {GetMapDatumName(datum(1)), L"##Unknown datum"},
        {GetMapDatumName(datum(-1)), L"##Unknown datum"},
        {GetMapProjectionKindName(kind(0)), L"UTM"},
        {GetMapProjectionKindName(kind(1)), L"Geographic"},
        {GetMapProjectionKindName(kind(2)), L"Mercator"},
        {GetMapProjectionKindName(kind(3)), L"Equirectangular"},
        {GetMapProjectionKindName(kind(4)), L"##Unknown projection"},
        {GetMapUnitsName(units(0)), L"meters (easting and northing)"},
        {GetMapUnitsName(units(1)), L"degrees (latitude and longitude)"},
        {GetMapUnitsName(units(2)), L"##Unknown units"},
        {GetMapDatumProjParameter(datum(0)), L"+ellps=WGS84"},
        {GetMapDatumProjParameter(datum(3)), L"##Unknown datum"},
        {GetMapProjectionKindProjParameter(kind(0)), L"+proj=utm"},
        {GetMapProjectionKindProjParameter(kind(1)), L"+proj=latlong"},
        {GetMapProjectionKindProjParameter(kind(2)), L"+proj=merc"},
        {GetMapProjectionKindProjParameter(kind(3)), L"+proj=eqc"},
        {GetMapProjectionKindProjParameter(kind(-1)), L"##Unknown projection"},
        {GetMapUnitsProjParameter(units(0)), L"+units=m"},
        {GetMapUnitsProjParameter(units(1)), L""},
        {GetMapUnitsProjParameter(units(5)), L"##Unknown units"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(MapCoordinateSystem, ProjDefinitions)
{
    VMapCoordinateSystem mercator = Mercator(-45.5);
    mercator.SetCentralMeridian(10);
    VMapCoordinateSystem utmInDegrees = Utm();
    utmInDegrees.Units = MapUnits::Degrees;
    struct Case
    {
        VMapCoordinateSystem settings;
        double adaptiveLatitude;
        const wchar_t* expected;
    };
    // Adaptive equirectangular settings use the adaptiveLatitude argument as lat_ts, so the first
    // two rows differ only in it. Fixed settings ignore the argument and print StandardParallel.
    // For UTM the band decides +south (G south, T north).
    const Case cases[] = {
        {VMapCoordinateSystem(), 12.5, L"+proj=eqc +ellps=WGS84 +lon_0=0.000000 +lat_ts=12.500000 +no_defs"},
        {VMapCoordinateSystem(), 0, L"+proj=eqc +ellps=WGS84 +lon_0=0.000000 +lat_ts=0.000000 +no_defs"},
        {Equirectangular(-30.25), 12.5,
         L"+proj=eqc +ellps=WGS84 +lon_0=0.000000 +lat_ts=-30.250000 +no_defs"},
        {Utm(), 12.5, L"+proj=utm +ellps=WGS84 +units=m +zone=55 +south +no_defs"},
        {Utm(u'T'), 12.5, L"+proj=utm +ellps=WGS84 +units=m +zone=55 +no_defs"},
        {utmInDegrees, 12.5, L"+proj=utm +ellps=WGS84  +zone=55 +south +no_defs"},
        {mercator, 12.5, L"+proj=merc +ellps=WGS84 +lon_0=10.000000 +lat_ts=-45.500000 +no_defs"},
        {Geographic(), 12.5, L"+proj=latlong +ellps=WGS84 +no_defs"},
        {OfKind(9), 12.5, L"##Unknown projection +ellps=WGS84 +no_defs"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.settings.GetProjDefinition(c.adaptiveLatitude), c.expected);
    // With no argument GetProjDefinition is expected to use latitude 0, giving the same text as
    // the second row.
    EXPECT_EQ(VMapCoordinateSystem().GetProjDefinition(), cases[1].expected);
}

TEST(MapCoordinateSystem, Descriptions)
{
    struct Case
    {
        VMapCoordinateSystem settings;
        const wchar_t* expected;
    };
    // Parallels are shown as degrees and decimal minutes: -45.5 gives -45° and 0.5 × 60 = 30.00',
    // and 12.25 gives 12° 15.00'. The default settings are adaptive, so no parallel is shown for
    // them.
    const Case cases[] = {
        {VMapCoordinateSystem(), L"WGS84; Equirectangular (adaptive)"},
        {Utm(), L"WGS84; UTM zone 55 south"},
        {Utm(u'N'), L"WGS84; UTM zone 55 north"},
        {Mercator(-45.5), L"WGS84; Mercator (standard parallel -45\u00B0 30.00' )"},
        {Mercator(0), L"WGS84; Mercator (standard parallel 0\u00B0 00.00' )"},
        {Equirectangular(12.25), L"WGS84; Equirectangular (standard parallel 12\u00B0 15.00' )"},
        {Geographic(), L"WGS84; Geographic"},
        {OfKind(7), L"WGS84; ##Unknown projection"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.settings.GetDescription(), c.expected);
}

TEST(MapCoordinateSystem, ProjectionKindSetsTheUnits)
{
    // The default units are degrees, matching the default equirectangular kind.
    VMapCoordinateSystem settings;
    EXPECT_EQ(settings.Units, MapUnits::Degrees);
    settings.SetProjectionKind(MapProjectionKind::Utm);
    EXPECT_EQ(settings.Units, MapUnits::Meters);
    // Geographic is expected to keep whatever units were there: meters right after UTM here,
    // degrees right after Mercator below.
    settings.SetProjectionKind(MapProjectionKind::Geographic);
    EXPECT_EQ(settings.Units, MapUnits::Meters);
    settings.SetProjectionKind(MapProjectionKind::Mercator);
    EXPECT_EQ(settings.Units, MapUnits::Degrees);
    settings.SetProjectionKind(MapProjectionKind::Geographic);
    EXPECT_EQ(settings.Units, MapUnits::Degrees);
    settings.SetProjectionKind(MapProjectionKind::Utm);
    settings.SetProjectionKind(MapProjectionKind::Equirectangular);
    EXPECT_EQ(settings.Units, MapUnits::Degrees);
}

TEST(MapCoordinateSystem, SettersInvalidateOnlyWhatTheKindUses)
{
    struct Case
    {
        const char* what;
        std::function<VMapCoordinateSystem()> make;
        std::function<void(VMapCoordinateSystem&)> change;
        bool invalidates;
    };
    // Builds a zone from a number and a band letter; in these rows the band only selects the
    // hemisphere.
    const auto utmZone = [](int32_t number, char16_t band)
    {
        VUtmZone zone;
        zone.SetZone(number);
        zone.SetBand(band);
        return zone;
    };
    // A change counts as invalidating when the wrapper is gone and Dirty is 1; otherwise the very
    // same wrapper must remain. Only settings the current kind uses matter. A zone on Mercator, a
    // parallel on adaptive equirectangular and Adaptive on Mercator leave the wrapper alone. Bands
    // G and H are both southern, so they count as the same hemisphere.
    const Case cases[] = {
        {"same kind", [] { return Utm(); },
         [](VMapCoordinateSystem& s) { s.SetProjectionKind(MapProjectionKind::Utm); }, false},
        {"other kind", [] { return Utm(); },
         [](VMapCoordinateSystem& s) { s.SetProjectionKind(MapProjectionKind::Mercator); }, true},
        {"same hemisphere", [] { return Utm(); },
         [&](VMapCoordinateSystem& s) { s.SetUtmZone(utmZone(55, u'H')); }, false},
        {"other hemisphere", [] { return Utm(); },
         [&](VMapCoordinateSystem& s) { s.SetUtmZone(utmZone(55, u'N')); }, true},
        {"other zone", [] { return Utm(); },
         [&](VMapCoordinateSystem& s) { s.SetUtmZone(utmZone(54, u'G')); }, true},
        {"zone, not UTM", [] { return Mercator(10); },
         [&](VMapCoordinateSystem& s) { s.SetUtmZone(utmZone(55, u'N')); }, false},
        {"parallel, Mercator", [] { return Mercator(10); },
         [](VMapCoordinateSystem& s) { s.SetStandardParallel(20); }, true},
        {"same parallel", [] { return Mercator(10); },
         [](VMapCoordinateSystem& s) { s.SetStandardParallel(10); }, false},
        {"parallel, fixed equirectangular", [] { return Equirectangular(10); },
         [](VMapCoordinateSystem& s) { s.SetStandardParallel(20); }, true},
        {"parallel, adaptive", [] { return VMapCoordinateSystem(); },
         [](VMapCoordinateSystem& s) { s.SetStandardParallel(20); }, false},
        {"adaptive, equirectangular", [] { return VMapCoordinateSystem(); },
         [](VMapCoordinateSystem& s) { s.SetAdaptive(false); }, true},
        {"adaptive, Mercator", [] { return Mercator(10); },
         [](VMapCoordinateSystem& s) { s.SetAdaptive(false); }, false},
        {"central meridian", [] { return Mercator(10); },
         [](VMapCoordinateSystem& s) { s.SetCentralMeridian(5); }, false},
    };
    for (const Case& c : cases)
    {
        VMapCoordinateSystem settings = c.make();
        BuildWrapper(settings);
        // Kept so a change that does not invalidate can be shown to leave the same wrapper object,
        // not a rebuilt equal one.
        const VProj4Wrapper* const before = settings.Projector->Wrapper.get();
        c.change(settings);
        EXPECT_EQ(settings.Projector->Wrapper == nullptr, c.invalidates) << c.what;
        EXPECT_EQ(settings.Projector->Dirty == 1, c.invalidates) << c.what;
        if (!c.invalidates)
        {
            EXPECT_EQ(settings.Projector->Wrapper.get(), before) << c.what;
        }
    }
}

TEST(MapCoordinateSystem, UtmZoneOfTheSameHemisphereIsNotStored)
{
    // The default zone's band is G, a southern band. Setting H, also southern, keeps G, while N,
    // northern, replaces it.
    VMapCoordinateSystem settings;
    VUtmZone zone;
    zone.SetBand(u'H');
    settings.SetUtmZone(zone);
    EXPECT_EQ(settings.UtmZone.Band, u'G');
    zone.SetBand(u'N');
    settings.SetUtmZone(zone);
    EXPECT_EQ(settings.UtmZone.Band, u'N');
}

TEST(MapCoordinateSystem, CentralMeridianReportsAChange)
{
    VMapCoordinateSystem settings;
    // SetCentralMeridian returns whether the value changed: true going from the default to 10,
    // false when 10 is set again.
    EXPECT_TRUE(settings.SetCentralMeridian(10));
    EXPECT_FALSE(settings.SetCentralMeridian(10));
    EXPECT_EQ(settings.CentralMeridian, 10);
}

TEST(MapCoordinateSystem, AdaptiveLatitude)
{
    VMapCoordinateSystem settings;
    VMapProjector* const projector = settings.GetProjector();
    EXPECT_EQ(projector->Owner, &settings);
    EXPECT_EQ(settings.GetProjector(), projector);
    EXPECT_FALSE(projector->IsUsable()); // not set yet

    struct Case
    {
        double latitude;
        double stored;
    };
    // Latitudes are clamped into [-89.999, 89.999]. 89.9995, 95 and -90 are pulled in to the
    // limits, while values already inside, such as 89.99 and -12.5, are stored as they are.
    const Case cases[] = {{89.9995, 89.999}, {-90, -89.999}, {89.999, 89.999}, {-89.999, -89.999},
                          {95, 89.999},      {89.99, 89.99}, {-12.5, -12.5}};
    for (const Case& c : cases)
    {
        projector->SetAdaptiveLatitude(c.latitude);
        EXPECT_EQ(projector->AdaptiveLatitude, c.stored) << c.latitude;
        EXPECT_TRUE(projector->IsUsable()) << c.latitude;
    }

    projector->SetAdaptiveLatitude(45);
    const VProj4Wrapper* const wrapper = projector->GetWrapper();
    EXPECT_EQ(wrapper->Definition, L"+proj=eqc +ellps=WGS84 +lon_0=0.000000 +lat_ts=45.000000 +no_defs");
    projector->SetAdaptiveLatitude(45);
    EXPECT_EQ(projector->Wrapper.get(), wrapper); // unchanged: not invalidated
    // A different latitude drops the wrapper, since the adaptive definition's lat_ts is built from
    // it.
    projector->SetAdaptiveLatitude(46);
    EXPECT_EQ(projector->Wrapper, nullptr);

    // Only adaptive equirectangular settings depend on it.
    VMapCoordinateSystem mercator = Mercator(10);
    BuildWrapper(mercator);
    const VProj4Wrapper* const mercatorWrapper = mercator.Projector->Wrapper.get();
    mercator.Projector->SetAdaptiveLatitude(50);
    EXPECT_EQ(mercator.Projector->Wrapper.get(), mercatorWrapper);
    EXPECT_EQ(mercator.Projector->AdaptiveLatitude, 50);
}

TEST(MapCoordinateSystem, EqualityByKind)
{
    VMapCoordinateSystem meridian10 = Mercator(10);
    meridian10.SetCentralMeridian(10);
    VMapCoordinateSystem adaptiveOtherParallel;
    adaptiveOtherParallel.StandardParallel = 40;
    VMapCoordinateSystem utmOtherZone = Utm();
    utmOtherZone.UtmZone.SetZone(54);
    struct Case
    {
        const char* what;
        VMapCoordinateSystem a;
        VMapCoordinateSystem b;
        bool equal;
    };
    // The kind decides which fields are compared. Adaptive equirectangular ignores the parallel,
    // fixed equirectangular and Mercator compare it, and Mercator also compares the central
    // meridian. UTM compares zone number and hemisphere, not the band within a hemisphere.
    // Geographic and values outside the enumeration never compare equal, even to themselves.
    const Case cases[] = {
        {"defaults", VMapCoordinateSystem(), VMapCoordinateSystem(), true},
        {"adaptive ignores the parallel", VMapCoordinateSystem(), adaptiveOtherParallel, true},
        {"fixed parallels", Equirectangular(10), Equirectangular(20), false},
        {"fixed same parallel", Equirectangular(10), Equirectangular(10), true},
        {"adaptive and fixed", VMapCoordinateSystem(), Equirectangular(0), false},
        {"Mercator parallels", Mercator(10), Mercator(20), false},
        {"Mercator meridians", Mercator(10), meridian10, false},
        {"Mercator", Mercator(10), Mercator(10), true},
        {"UTM same hemisphere", Utm(u'G'), Utm(u'H'), true},
        {"UTM other hemisphere", Utm(u'G'), Utm(u'N'), false},
        {"UTM other zone", Utm(), utmOtherZone, false},
        {"kinds", Utm(), Mercator(0), false},
        {"Geographic", Geographic(), Geographic(), false},
        {"outside the enumeration", OfKind(8), OfKind(8), false},
    };
    for (const Case& c : cases)
    {
        // Both operators are checked so that != is confirmed to be the negation of == in every
        // row.
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.a != c.b, !c.equal) << c.what;
    }
    const VMapCoordinateSystem geographic = Geographic();
    EXPECT_FALSE(geographic == geographic);
}

TEST(MapCoordinateSystem, Validity)
{
    VMapCoordinateSystem utmInDegrees = Utm();
    utmInDegrees.Units = MapUnits::Degrees;
    VMapCoordinateSystem utmBadZone = Utm();
    utmBadZone.UtmZone = VUtmZone(0, true);
    VMapCoordinateSystem otherDatum;
    otherDatum.Datum = static_cast<MapDatum>(1);
    struct Case
    {
        const char* what;
        VMapCoordinateSystem settings;
        bool valid;
    };
    // Parallels must lie strictly between -90 and 90, and NaN fails. UTM needs meters and a zone
    // other than 0. Geographic, kinds outside the enumeration and the datum value 1 are invalid.
    const Case cases[] = {
        {"defaults", VMapCoordinateSystem(), true},
        {"fixed 89.9", Equirectangular(89.9), true},
        {"fixed 90", Equirectangular(90), false},
        {"fixed NaN", Equirectangular(std::nan("")), false},
        {"Mercator -89.9", Mercator(-89.9), true},
        {"Mercator -90", Mercator(-90), false},
        {"UTM", Utm(), true},
        {"UTM in degrees", utmInDegrees, false},
        {"UTM zone 0", utmBadZone, false},
        {"Geographic", Geographic(), false},
        {"outside the enumeration", OfKind(4), false},
        {"other datum", otherDatum, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.settings.IsValid(), c.valid) << c.what;
}

TEST(MapCoordinateSystem, ProjectAndFormatPoint)
{
    VMapCoordinateSystem degrees;
    double x = 0;
    double y = 0;
    // VGeoPoint takes longitude, then latitude. Degree settings pass the point through as x =
    // longitude and y = latitude and never create a projector, not even to format it. FormatPoint
    // prints latitude first in degrees and decimal minutes, so 20.5 becomes 20° 30.00' N. Its
    // second argument sets the number of decimals of the minutes.
    degrees.Project(VGeoPoint(10, 20.5), x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20.5);
    EXPECT_EQ(degrees.Projector, nullptr); // degrees need no projector
    EXPECT_EQ(degrees.FormatPoint(VGeoPoint(10, 20.5)), L"20\u00B0 30.00' N 10\u00B0 00.00' E");
    EXPECT_EQ(degrees.FormatPoint(VGeoPoint(10, 20.5), 1), L"20\u00B0 30.0' N 10\u00B0 00.0' E");
    EXPECT_EQ(degrees.Projector, nullptr);

    VMapCoordinateSystem utm = Utm();
    // In UTM zone 55 south the forward result is checked to 1e-3 meters and formatted with two
    // decimals. Inverse must bring it back within 1e-9 degrees.
    utm.Project(VGeoPoint(147.5, -42.5), x, y);
    EXPECT_NEAR(x, 541083.113, 1e-3);
    EXPECT_NEAR(y, 5294585.813, 1e-3);
    EXPECT_EQ(utm.FormatPoint(VGeoPoint(147.5, -42.5)), L"541083.11E, 5294585.81N");
    EXPECT_TRUE(utm.Projector->HasWorkingWrapper());
    const VGeoPoint back = utm.GetProjector()->Inverse(VGeoPoint(x, y));
    EXPECT_NEAR(back.Longitude, 147.5, 1e-9);
    EXPECT_NEAR(back.Latitude, -42.5, 1e-9);
}

TEST(MapCoordinateSystem, WorkingWrapper)
{
    VMapCoordinateSystem settings = Mercator(0);
    VMapProjector* const projector = settings.GetProjector();
    // Forward builds the wrapper on first use. After a point past the pole fails,
    // HasWorkingWrapper is expected to be false.
    EXPECT_FALSE(projector->HasWorkingWrapper()); // none yet
    projector->Forward(VGeoPoint(10, 20));
    EXPECT_TRUE(projector->HasWorkingWrapper());
    projector->Forward(VGeoPoint(10, 95)); // beyond the pole
    EXPECT_FALSE(projector->HasWorkingWrapper());

    // A definition that PROJ rejects gives a wrapper without a handle: never a working one.
    VMapCoordinateSystem unknown = OfKind(6);
    const VGeoPoint projected = unknown.GetProjector()->Forward(VGeoPoint(10, 20));
    // A projection through a wrapper with no handle gives NaN coordinates.
    EXPECT_TRUE(std::isnan(projected.Longitude));
    ASSERT_NE(unknown.Projector->Wrapper, nullptr);
    EXPECT_EQ(unknown.Projector->Wrapper->Handle, nullptr);
    EXPECT_FALSE(unknown.Projector->HasWorkingWrapper());
    EXPECT_FALSE(unknown.Projector->IsUsable());
}

TEST(MapCoordinateSystem, CopiesStartWithoutAProjector)
{
    // A copy gets no projector of its own; its first GetProjector call makes a new one owned by
    // the copy. Destroying the copy leaves the original's projector and wrapper as they were.
    VMapCoordinateSystem original = Utm();
    BuildWrapper(original);
    VMapProjector* const projector = original.Projector.get();
    const VProj4Wrapper* const wrapper = projector->Wrapper.get();
    {
        VMapCoordinateSystem copy(original);
        EXPECT_EQ(copy.Projector, nullptr);
        EXPECT_TRUE(copy == original);
        EXPECT_EQ(copy.GetProjector()->Owner, &copy);
    }
    EXPECT_EQ(original.Projector.get(), projector);
    EXPECT_EQ(projector->Wrapper.get(), wrapper);
    EXPECT_TRUE(original.Projector->HasWorkingWrapper());

    // Assignment likewise drops the target's projector and its built wrapper instead of taking the
    // source's.
    VMapCoordinateSystem target = Mercator(5);
    BuildWrapper(target);
    target = original;
    EXPECT_EQ(target.Projector, nullptr);
    EXPECT_EQ(target.GetProjDefinition(), original.GetProjDefinition());
    EXPECT_EQ(original.Projector.get(), projector);

    // Self-assignment must keep the projector and so the working wrapper it holds.
    auto& self = original;
    original = self;
    EXPECT_EQ(original.Projector.get(), projector);

    // A copied projector keeps Owner and AdaptiveLatitude but starts dirty with no wrapper, so it
    // builds its own when asked.
    const VMapProjector projectorCopy(*projector);
    EXPECT_EQ(projectorCopy.Owner, &original);
    EXPECT_EQ(projectorCopy.AdaptiveLatitude, projector->AdaptiveLatitude);
    EXPECT_EQ(projectorCopy.Dirty, 1);
    EXPECT_EQ(projectorCopy.Wrapper, nullptr);
}

} // namespace Ostrolux

/*
 * Tests VProj4Wrapper, which keeps a PROJ definition string and a Handle, converts points given in
 * degrees with Forward, Inverse and TransformFrom, and leaves the outcome in ErrorCode. It checks
 * the definitions VProj4WrapperUtm builds from a VUtmZone, and round trips through
 * equirectangular, UTM and Mercator. It also checks error codes that last until the next good
 * conversion, definitions refused before PROJ sees them, copies that get their own handles, EPSG
 * lookups through GetCrsProjection, and use from several threads. VStderrCapture redirects the
 * process's standard error into a temporary file so that a test can show nothing was printed.
 */
#include "map/Proj4Wrapper.h"

#include "map/EpsgTable.h"
#include "map/MapCoordinateSystem.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

// The WGS 84 equatorial radius in metres, the scale of the expected projected values.
constexpr double A = 6378137.0;
constexpr double DegreesToRadians = 0.017453292519943295;

void ExpectPoint(const VGeoPoint& actual, double x, double y, double tolerance)
{
    EXPECT_NEAR(actual.Longitude, x, tolerance) << actual.ToString();
    EXPECT_NEAR(actual.Latitude, y, tolerance) << actual.ToString();
}

void ExpectNaN(const VGeoPoint& actual)
{
    EXPECT_TRUE(std::isnan(actual.Longitude)) << actual.ToString();
    EXPECT_TRUE(std::isnan(actual.Latitude)) << actual.ToString();
}

// Everything the process writes to its standard error while alive.
class VStderrCapture
{
public:
    // Flushing first sends text already buffered to the old target; dup keeps the original
    // descriptor in Saved, and dup2 points descriptor 2 at the temporary file.
    VStderrCapture() : File(std::tmpfile())
    {
        std::fflush(stderr);
        Saved = dup(STDERR_FILENO);
        dup2(fileno(File), STDERR_FILENO);
    }
    ~VStderrCapture()
    {
        Restore();
        std::fclose(File);
    }
    // Restores standard error before reading, so text written afterwards does not join the
    // capture, then reads the file back from its start.
    std::string Text()
    {
        Restore();
        std::string text;
        std::rewind(File);
        for (int c = std::fgetc(File); c != EOF; c = std::fgetc(File))
            text += static_cast<char>(c);
        return text;
    }

private:
    // Saved of -1 means already restored, so the destructor may call this after Text has.
    void Restore()
    {
        if (Saved < 0)
            return;
        std::fflush(stderr);
        dup2(Saved, STDERR_FILENO);
        close(Saved);
        Saved = -1;
    }

    std::FILE* File;
    int Saved = -1;
};

// GetCrsProjection returns null for an identifier it lacks; that becomes an exception, which
// Google Test reports as a failure of the test.
VProj4Wrapper& Crs(const wchar_t* identifier)
{
    VProj4Wrapper* wrapper = GetCrsProjection(identifier);
    if (!wrapper)
        throw std::runtime_error("not in the EPSG table");
    return *wrapper;
}

} // namespace

TEST(Proj4Wrapper, UtmWrapperDefinitions)
{
    // A default zone gives zone 55 in the southern hemisphere, hence +south, while zone 33 with
    // band N gives no +south.
    VProj4WrapperUtm south(VUtmZone{});
    EXPECT_EQ(south.Definition, L"+proj=utm +south +zone=55 +units=m +ellps=WGS84 +no_defs");
    EXPECT_NE(south.Handle, nullptr);
    VUtmZone northZone(33, true);
    northZone.SetBand(u'N');
    VProj4WrapperUtm north(northZone);
    EXPECT_EQ(north.Definition, L"+proj=utm +zone=33 +units=m +ellps=WGS84 +no_defs");
    EXPECT_NE(north.Handle, nullptr);
}

TEST(Proj4Wrapper, ForwardAndInverseTakeDegrees)
{
    // The default settings' equirectangular projection with its standard parallel at 12.5 degrees.
    VProj4Wrapper wrapper(VMapCoordinateSystem().GetProjDefinition(12.5));
    ASSERT_NE(wrapper.Handle, nullptr);
    const VGeoPoint projected = wrapper.Forward(VGeoPoint(10, 20));
    EXPECT_EQ(wrapper.ErrorCode, 0);
    // The expected x is A · λ · cos φ0 and y is A · φ with angles in radians: for (10, 20) about
    // 1,086,800 m and 2,226,390 m.
    ExpectPoint(projected, A * 10 * DegreesToRadians * std::cos(12.5 * DegreesToRadians),
                A * 20 * DegreesToRadians, 1e-3);
    ExpectPoint(wrapper.Inverse(projected), 10, 20, 1e-9);
    EXPECT_EQ(wrapper.ErrorCode, 0);

    VProj4WrapperUtm utm(VUtmZone{});
    const VGeoPoint utmPoint = utm.Forward(VGeoPoint(147.5, -42.5));
    // In default zone 55 south, (147.5, -42.5) projects to these metres, and Inverse gives the
    // degrees back within 1e-9.
    ExpectPoint(utmPoint, 541083.113, 5294585.813, 1e-3);
    ExpectPoint(utm.Inverse(utmPoint), 147.5, -42.5, 1e-9);
}

TEST(Proj4Wrapper, FailedConversionSetsTheErrorCodeUntilTheNextGoodOne)
{
    VProj4Wrapper mercator(L"+proj=merc +ellps=WGS84 +no_defs");
    // Mercator cannot reach latitude 95, so the call sets ErrorCode and the latitude comes back
    // non-finite.
    const VGeoPoint beyondThePole = mercator.Forward(VGeoPoint(0, 95));
    EXPECT_NE(mercator.ErrorCode, 0);
    EXPECT_FALSE(std::isfinite(beyondThePole.Latitude));
    EXPECT_FALSE(VProj4Wrapper::GetProjErrorText(mercator.ErrorCode).empty());
    mercator.Forward(VGeoPoint(0, 45));
    EXPECT_EQ(mercator.ErrorCode, 0);
}

TEST(Proj4Wrapper, RejectedDefinitionNeverReachesProj)
{
    VProj4Wrapper good(L"+proj=longlat +ellps=WGS84 +no_defs");
    // Each definition is refused, including one with an embedded NUL; the explicit length of 32
    // keeps the NUL and the tail after it in the string.
    const std::wstring definitions[] = {
        L"+proj=nonsense +ellps=WGS84",
        L"+proj=utm +zone=55 +ellps=nothing",
        L"##Unknown projection ##Unknown datum +no_defs",
        L"",
        L"EPSG:4326", // a code, not a definition: its axes would come latitude first
        L"proj=utm zone=55",
        std::wstring(L"+proj=utm +zone=55\0 +ellps=WGS84", 32), // PROJ would read only the first part
    };
    for (const std::wstring& definition : definitions)
    {
        VStderrCapture capture;
        VProj4Wrapper wrapper(definition);
        EXPECT_EQ(wrapper.Handle, nullptr);
        EXPECT_EQ(wrapper.Definition, definition);
        ExpectNaN(wrapper.Forward(VGeoPoint(10, 20)));
        // ErrorCode is reset after each check, so the next call is seen setting it again.
        EXPECT_NE(wrapper.ErrorCode, 0);
        wrapper.ErrorCode = 0;
        ExpectNaN(wrapper.Inverse(VGeoPoint(10, 20)));
        EXPECT_NE(wrapper.ErrorCode, 0);
        wrapper.ErrorCode = 0;
        ExpectNaN(wrapper.TransformFrom(VGeoPoint(10, 20), good));
        EXPECT_NE(wrapper.ErrorCode, 0);
        // A refused wrapper fails a transform in either role; as the source it sets the error code
        // of the good target.
        ExpectNaN(good.TransformFrom(VGeoPoint(10, 20), wrapper));
        EXPECT_NE(good.ErrorCode, 0);
        good.ErrorCode = 0;
        VProj4Wrapper copy(wrapper);
        EXPECT_EQ(copy.Handle, nullptr);
        // Nothing may reach standard error while the refused definition is built, used and copied.
        EXPECT_EQ(capture.Text(), "");
    }

    VProj4Wrapper empty;
    EXPECT_EQ(empty.Handle, nullptr);
    ExpectNaN(empty.Forward(VGeoPoint(10, 20)));
    EXPECT_NE(empty.ErrorCode, 0);
}

TEST(Proj4Wrapper, CopiesHoldHandlesOfTheirOwn)
{
    VProj4WrapperUtm original(VUtmZone{});
    VProj4Wrapper copy(original);
    EXPECT_EQ(copy.Definition, original.Definition);
    ASSERT_NE(copy.Handle, nullptr);
    // The copy gets a distinct, non-null handle of its own.
    EXPECT_NE(copy.Handle, original.Handle);

    VProj4Wrapper assigned(L"+proj=merc +ellps=WGS84 +no_defs");
    // Latitude 90 fails in Mercator, leaving an error code that the assignment must clear as it
    // replaces the definition and handle.
    assigned.Forward(VGeoPoint(0, 90));
    assigned = original;
    EXPECT_EQ(assigned.Definition, original.Definition);
    EXPECT_EQ(assigned.ErrorCode, 0);
    ASSERT_NE(assigned.Handle, nullptr);
    EXPECT_NE(assigned.Handle, original.Handle);
    ExpectPoint(assigned.Forward(VGeoPoint(147.5, -42.5)), 541083.113, 5294585.813, 1e-3);

    auto* const handle = assigned.Handle;
    auto& self = assigned;
    // Self-assignment keeps the existing handle.
    assigned = self;
    EXPECT_EQ(assigned.Handle, handle);
}

TEST(Proj4Wrapper, TransformFromTakesDegreesLongitudeFirst)
{
    struct Case
    {
        const wchar_t* from;
        const wchar_t* to;
        double x;
        double y;
        double expectedX;
        double expectedY;
        double tolerance;
    };
    const Case cases[] = {
        {L"CRS:84", L"EPSG:32755", 147.5, -42.5, 541083.113, 5294585.813, 1e-3},
        {L"EPSG:32755", L"CRS:84", 541083.113, 5294585.813, 147.5, -42.5, 1e-8},
        {L"CRS:84", L"EPSG:3857", 10, 20, 1113194.908, 2273030.927, 1e-3},
        {L"EPSG:3857", L"EPSG:4326", 1113194.908, 2273030.927, 10, 20, 1e-8},
        {L"CRS:84", L"CRS:84", 147.5, -42.5, 147.5, -42.5, 1e-12},
        {L"EPSG:4326", L"CRS:84", 10, 20, 10, 20, 1e-12},
        // HD1909 to WGS 84 by its "+towgs84" datum shift, some 130 m.
        {L"EPSG:3819", L"CRS:84", 19, 47, 18.998332607, 47.000937497, 1e-8},
    };
    // Again in the opposite order, so that each target meets a new source after an old one.
    for (int round = 0; round < 2; ++round)
    {
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            const Case& c = cases[round == 0 ? i : std::size(cases) - 1 - i];
            VProj4Wrapper& target = Crs(c.to);
            // EPSG:4326 results still come out longitude first, as the case from EPSG:3857 shows
            // with 10, then 20.
            const VGeoPoint result = target.TransformFrom(VGeoPoint(c.x, c.y), Crs(c.from));
            EXPECT_EQ(target.ErrorCode, 0) << c.from << " to " << c.to;
            EXPECT_NEAR(result.Longitude, c.expectedX, c.tolerance) << c.from << " to " << c.to;
            EXPECT_NEAR(result.Latitude, c.expectedY, c.tolerance) << c.from << " to " << c.to;
        }
    }

    // The UTM series of the zone agrees with PROJ.
    const VGeoPoint utm = Crs(L"EPSG:32755").TransformFrom(VGeoPoint(147.5, -42.5), Crs(L"CRS:84"));
    // VUtmZone's own series turns PROJ's UTM result back into degrees within 1e-7, so the two
    // agree.
    ExpectPoint(VUtmZone().ToGeographic(utm), 147.5, -42.5, 1e-7);
}

TEST(Proj4Wrapper, TransformFromAFailingPointKeepsProjsResult)
{
    VProj4Wrapper& utm = Crs(L"EPSG:32755");
    // Latitude 95 cannot be projected; ErrorCode stays set and PROJ's non-finite result is
    // returned as it is.
    const VGeoPoint result = utm.TransformFrom(VGeoPoint(147.5, 95), Crs(L"CRS:84"));
    EXPECT_NE(utm.ErrorCode, 0);
    EXPECT_FALSE(std::isfinite(result.Longitude));
    utm.TransformFrom(VGeoPoint(147.5, -42.5), Crs(L"CRS:84"));
    EXPECT_EQ(utm.ErrorCode, 0);
}

TEST(Proj4Wrapper, EachThreadUsesItsOwnWrappers)
{
    // Each call makes its own wrappers and converts 20 times, so the four threads share no
    // wrapper.
    auto convert = []
    {
        VProj4WrapperUtm utm(VUtmZone{});
        VProj4Wrapper geographic(L"+proj=longlat +ellps=WGS84 +datum=WGS84 +no_defs");
        VGeoPoint result;
        for (int i = 0; i < 20; ++i)
            result = geographic.TransformFrom(utm.Forward(VGeoPoint(147.5, -42.5)), utm);
        return result;
    };
    VGeoPoint results[4];
    std::thread threads[4];
    for (int i = 0; i < 4; ++i)
        threads[i] = std::thread([&, i] { results[i] = convert(); });
    for (std::thread& thread : threads)
        thread.join();
    for (const VGeoPoint& result : results)
        ExpectPoint(result, 147.5, -42.5, 1e-8);

    // A wrapper may outlive the thread that made it.
    std::unique_ptr<VProj4Wrapper> orphan;
    // Built on another thread and destroyed here, on the main one.
    std::thread([&] { orphan = std::make_unique<VProj4WrapperUtm>(VUtmZone{}); }).join();
    EXPECT_NE(orphan->Handle, nullptr);
    orphan.reset();
}

} // namespace Ostrolux

/*
 * Tests the legacy map projection made by CreateMapProjection, driven through a fake host that
 * returns a fixed client size, cursor, WMS flag, map file and coordinate system, and counts
 * view-change notifications. Each fixture test owns one host and one projection bound to it. Tests
 * move the view with SetExtents, Unzoom or the zoom object from GetZoom, then read Extents back or
 * convert points with WorldToScreen and ScreenToWorld. Full-extent tests give a host a map file
 * whose bounds are set directly, so GetFullExtentsCached meets chosen bounds without any file
 * being read. A separate test checks ClampToFullExtents on its own.
 */
#include "map/MapProjection.h"

#include "map/MapFile.h"

#include <cmath>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

// A map file whose bounds are given instead of read.
class VBoundsOnlyFile : public VMapFile
{
public:
    // Sets Bounds and marks the file loaded at once, so the projection sees the chosen box; Parse
    // below reports success and reads nothing.
    explicit VBoundsOnlyFile(const VDoubleRect& box) : VMapFile(L"bounds.mif")
    {
        Bounds = box;
        Loaded = true;
    }
    // A clone carries only the bounds, rebuilt as another bounds-only file.
    std::unique_ptr<VMapFile> Clone() const override { return std::make_unique<VBoundsOnlyFile>(Bounds); }
    bool Parse(std::wstring&) override { return true; }
};

// Hands the projection whatever the test stored in the public fields below; OnViewChanged only
// counts its calls into ViewChanges.
class VFakeHost : public IMapProjectionHost
{
public:
    VIntPoint GetClientSize() const override { return Size; }
    VIntPoint GetCursorClientPosition() const override { return Cursor; }
    bool IsWmsMapActive() const override { return WmsActive; }
    VMapFile* GetMapFile() const override { return File.get(); }
    bool GetAnchorFlag() const override { return false; }
    const VMapCoordinateSystem& GetCoordinateSystem() const override { return System; }
    void OnViewChanged() override { ++ViewChanges; }

    // A 2:1 client, which gives the width-to-height ratio of 2 that ABoxAtLatitude60IsTwiceAsWide
    // expects at the equator.
    VIntPoint Size{400, 200};
    VIntPoint Cursor{0, 0};
    bool WmsActive = false;
    std::unique_ptr<VMapFile> File;
    VMapCoordinateSystem System;
    int ViewChanges = 0;
};

struct ProjectionFixture : testing::Test
{
    VFakeHost Host;
    // Host is declared first, so it already exists when the projection is created with its
    // address, and members are destroyed in reverse order, so it outlives the projection.
    std::unique_ptr<VMapProjectionAbstract> Projection = CreateMapProjection(&Host, MapProjectionLegacyKind);

    double Width() const { return Projection->Extents.MaxX - Projection->Extents.MinX; }
};

TEST_F(ProjectionFixture, OnlyTheLegacyKindIsMade)
{
    EXPECT_NE(Projection, nullptr);
    EXPECT_EQ(CreateMapProjection(&Host, 2), nullptr);
    // A new projection starts at zoom level 2 with an empty extents box.
    EXPECT_EQ(Projection->GetZoom().Level, 2);
    EXPECT_EQ(Projection->GetExtents(), VDoubleRect());
}

TEST_F(ProjectionFixture, WorldToScreenMapsTheBoxOntoTheClientArea)
{
    const VIntPoint size(300, 150);
    for (const VGeoPoint& p : {VGeoPoint(0, 0), VGeoPoint(10, 20), VGeoPoint(-170, 80)})
    {
        // With no extents set yet, every point comes back as (-1, -1).
        const VScreenPoint s = Projection->WorldToScreen(p, size);
        EXPECT_EQ(s.x, -1);
        EXPECT_EQ(s.y, -1);
    }

    Projection->SetExtents(VDoubleRect(-30, -10, 30, 20), false);
    // Extents 60 degrees wide and 30 high on 300 by 150 pixels give 5 pixels a degree, with y
    // counted down from the top: (-30, -10) lands at x 0, y (20 - -10) * 5 = 150.
    const VScreenPoint southWest = Projection->WorldToScreen(VGeoPoint(-30, -10), size);
    const VScreenPoint northEast = Projection->WorldToScreen(VGeoPoint(30, 20), size);
    EXPECT_DOUBLE_EQ(southWest.x, 0);
    EXPECT_DOUBLE_EQ(southWest.y, 150);
    EXPECT_DOUBLE_EQ(northEast.x, 300);
    EXPECT_DOUBLE_EQ(northEast.y, 0);

    // Back again through the client rectangle.
    const VGeoPoint world = Projection->ScreenToWorld(VIntPoint(150, 75), VIntRect(0, 0, 300, 150));
    // Pixel (150, 75) traces back to longitude -30 + 150 / 5 = 0 and latitude 20 - 75 / 5 = 5.
    EXPECT_DOUBLE_EQ(world.Longitude, 0);
    EXPECT_DOUBLE_EQ(world.Latitude, 5);

    // A point far outside a deep view becomes (0, 0), never a wrapped integer.
    Projection->SetExtents(VDoubleRect(0, 0, 1e-9, 1e-9), false);
    const VGeoPoint far[] = {VGeoPoint(170, -80), VGeoPoint(0, 0)};
    VIntPoint out[2];
    // In a view a billionth of a degree wide, (170, -80) lies far beyond the int range in pixels
    // and comes out as (0, 0), while (0, 0), the view's south-west corner, maps to x 0, y 150.
    Projection->WorldToScreenPoints(far, out, 2, size);
    EXPECT_EQ(out[0], VIntPoint(0, 0));
    EXPECT_EQ(out[1], VIntPoint(0, 150));
}

TEST_F(ProjectionFixture, ZoomStepsAndValues)
{
    // Unzoom brings the value to 0, the lowest, so zooming out is refused there.
    Projection->Unzoom();
    VMapZoomLevel& zoom = Projection->GetZoom();
    EXPECT_EQ(zoom.GetValue(), 0);
    EXPECT_FALSE(zoom.CanZoomOut());

    // From the fractional value 3.7, ZoomIn lands on the whole level 4 and clears the fraction,
    // while ZoomOut lands on 2.
    zoom.SetValue(3.7);
    zoom.ZoomIn(true);
    EXPECT_EQ(zoom.Level, 4);
    EXPECT_EQ(zoom.FractionalLevel, VMapZoomLevel::NoFraction);
    zoom.SetValue(3.7);
    zoom.ZoomOut(true);
    EXPECT_EQ(zoom.Level, 2);

    // A fractional value is kept in FractionalLevel with Level set to -1, and GetLevel truncates
    // it (5.5 gives 5); a whole value goes straight into Level.
    zoom.SetValue(5.5);
    EXPECT_EQ(zoom.Level, -1);
    EXPECT_EQ(zoom.FractionalLevel, 5.5);
    EXPECT_EQ(zoom.GetLevel(), 5);
    zoom.SetValue(5.0);
    EXPECT_EQ(zoom.Level, 5);

    // 32 is the top: ZoomIn there changes nothing, but anything below, such as 31.99, may still
    // zoom in; at 0, ZoomOut stays at 0.
    zoom.SetValue(32);
    EXPECT_FALSE(zoom.CanZoomIn());
    zoom.ZoomIn(true);
    EXPECT_EQ(zoom.Level, 32);
    zoom.SetValue(31.99);
    EXPECT_TRUE(zoom.CanZoomIn());
    zoom.SetValue(0);
    zoom.ZoomOut(true);
    EXPECT_EQ(zoom.Level, 0);
    // Every change asked the host for its view update.
    EXPECT_GE(Host.ViewChanges, 10);
}

TEST_F(ProjectionFixture, ZoomValueSetsTheVisibleHeight)
{
    Projection->Unzoom();
    Projection->GetZoom().SetValue(3);
    const double height = Projection->Extents.MaxY - Projection->Extents.MinY;
    // The visible height is 180 degrees divided by the golden ratio to the power of the value: at
    // 3 that is 180 / 4.236, about 42.5 degrees.
    EXPECT_NEAR(height, 180 / std::pow(VMapZoomLevel::GoldenRatio, 3), 1e-9);

    // A box set with update gives back the value that shows it.
    Projection->SetExtents(VDoubleRect(-20, -10, 20, 10), true);
    // The box is 20 degrees high, so the value is log(180 / 20) / log(golden ratio) = log 9 /
    // 0.4812, about 4.57; being fractional, Level reads -1, and the height stays 20.
    EXPECT_EQ(Projection->GetZoom().Level, -1);
    EXPECT_NEAR(Projection->GetZoom().GetValue(), std::log(9.0) / VMapZoomLevel::LogGoldenRatio, 1e-9);
    EXPECT_NEAR(Projection->Extents.MaxY - Projection->Extents.MinY, 20, 1e-9);
}

TEST_F(ProjectionFixture, FullExtentsFollowTheCentreOfTheMapFile)
{
    struct Case
    {
        VDoubleRect File;
        VDoubleRect Full;
    };
    // A file reaching past 180 east moves the full extents to 0..360, one reaching past -180 west
    // moves them to -360..0, and one inside the usual world, or spanning it exactly, keeps
    // -180..180.
    const Case cases[] = {
        {VDoubleRect(100, -10, 170, 10), VDoubleRect(-180, -90, 180, 90)},
        {VDoubleRect(100, -10, 200, 10), VDoubleRect(0, -90, 360, 90)},
        {VDoubleRect(-200, -10, -100, 10), VDoubleRect(-360, -90, 0, 90)},
        {VDoubleRect(-180, -10, 180, 10), VDoubleRect(-180, -90, 180, 90)},
    };
    for (const Case& c : cases)
    {
        VFakeHost host;
        host.File = std::make_unique<VBoundsOnlyFile>(c.File);
        auto projection = CreateMapProjection(&host, MapProjectionLegacyKind);
        EXPECT_EQ(projection->GetFullExtentsCached(), c.Full) << c.File.ToString();

        // With the WMS map shown the map file is not consulted.
        VFakeHost wms;
        wms.File = std::make_unique<VBoundsOnlyFile>(c.File);
        wms.WmsActive = true;
        EXPECT_EQ(CreateMapProjection(&wms, MapProjectionLegacyKind)->GetFullExtentsCached(),
                  VDoubleRect(-180, -90, 180, 90));
    }

    // Once computed they stay, whatever the map file becomes.
    Host.File = std::make_unique<VBoundsOnlyFile>(VDoubleRect(100, -10, 200, 10));
    EXPECT_EQ(Projection->GetFullExtentsCached(), VDoubleRect(0, -90, 360, 90));
    Host.File.reset();
    Host.WmsActive = true;
    EXPECT_EQ(Projection->GetFullExtentsCached(), VDoubleRect(0, -90, 360, 90));
}

TEST_F(ProjectionFixture, UnzoomShowsTheFullHeightCentred)
{
    Projection->GetZoom().SetValue(6);
    Projection->Unzoom();
    EXPECT_EQ(Projection->GetZoom().GetValue(), 0);
    EXPECT_DOUBLE_EQ(Projection->Extents.MinY, -90);
    EXPECT_DOUBLE_EQ(Projection->Extents.MaxY, 90);
    EXPECT_DOUBLE_EQ(Projection->Extents.MinX + Projection->Extents.MaxX, 0);
    EXPECT_FALSE(Projection->IsZoomedIn());
}

TEST_F(ProjectionFixture, ABoxAtLatitude60IsTwiceAsWide)
{
    Projection->Unzoom();
    // Extents are set directly; SetValue(4) then keeps the box's centre latitude of 60 and sets
    // the height that value 4 gives.
    Projection->Extents = VDoubleRect(-10, 50, 10, 70);
    Projection->GetZoom().SetValue(4);
    const VDoubleRect north = Projection->Extents;
    ASSERT_LT(north.MaxY, 90);
    EXPECT_NEAR((north.MinY + north.MaxY) / 2, 60, 1e-9);
    const double northWidth = Width();

    Projection->Extents = VDoubleRect(-10, -10, 10, 10);
    Projection->GetZoom().SetValue(4);
    // The expected ratio of 2 equals 1 / cos 60°.
    EXPECT_NEAR(northWidth / Width(), 2.0, 1e-9);
    // The client's aspect ratio at the equator.
    EXPECT_NEAR(Width() / (Projection->Extents.MaxY - Projection->Extents.MinY), 2.0, 1e-9);
}

TEST(ClampToFullExtentsTest, MovesBoxesIntoTheFullExtents)
{
    // Cases are checked against the usual world box; a box higher or wider than it is centred on
    // it rather than cut to it, as the 220-degree and 400-degree cases show.
    const VDoubleRect full(-180, -90, 180, 90);
    struct Case
    {
        VDoubleRect Box;
        VDoubleRect Expected;
    };
    const Case cases[] = {
        // Taller than the full extents, out at both poles: centred on latitude 0.
        {VDoubleRect(-10, -120, 10, 100), VDoubleRect(-10, -110, 10, 110)},
        // Out only below: moved up by what sticks out.
        {VDoubleRect(-10, -100, 10, 0), VDoubleRect(-10, -90, 10, 10)},
        // Out past the east edge, moved west; one wider than the full extents is centred on them.
        {VDoubleRect(170, 0, 190, 10), VDoubleRect(160, 0, 180, 10)},
        {VDoubleRect(0, 0, 400, 10), VDoubleRect(-200, 0, 200, 10)},
        // Inside: unchanged.
        {VDoubleRect(-10, -10, 10, 10), VDoubleRect(-10, -10, 10, 10)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampToFullExtents(c.Box, full), c.Expected) << c.Box.ToString();
}

} // namespace
} // namespace Ostrolux

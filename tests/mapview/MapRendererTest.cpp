/*
 * Exercises VMapRenderer mostly without painting: its first WMS map, switching between map files
 * and WMS maps, selections that open tracks or set the geographic filter, the filter that follows
 * the view, menu and zoom-slider state, and the map settings dialog. RendererFixture attaches a
 * fake host when built and detaches it before its members go, and records message boxes, so error
 * paths run without a real dialog. Show sizes and shows the renderer, which the tests that use the
 * view or the selection call first. The settings dialog is swapped through
 * SetMapSettingsDialogFunction, and each test that swaps it puts the previous function back.
 */
#include "mapview/MapRenderer.h"

#include "foundation/math/Numeric.h"
#include "foundation/text/Encoding.h"
#include "map/MapFile.h"
#include "tests/mapview/FakeMapHost.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WmsTestEnvironment.h"
#include "tests/support/qt/MessageBoxRecorder.h"
#include "toolkit/label/MarkupEscape.h"
#include "wms/WMSServerInfo.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Test::VBounds;
using Test::VFakeMapHost;

// Waypoints at longitudes 100 and 180: full extents 0 to 360.
constexpr const char* EastWaypoints = "a,1000.0000,10000.0000\nb,2000.0000,18000.0000\n";

// Waypoints at 40 N 20 E and 50 N 30 E.
constexpr const char* NorthWaypoints = "c,4000.0000,2000.0000\nd,5000.0000,3000.0000\n";

// The texts of the file's labels, in file order.
std::vector<std::wstring> Labels(const VMapFile& file)
{
    // dynamic_cast gives null for any object that is not a VMapText, so other objects are skipped.
    std::vector<std::wstring> texts;
    for (const std::unique_ptr<VMapObject>& object : *file.Objects)
        if (const auto* label = dynamic_cast<const VMapText*>(object.get()))
            texts.push_back(label->Text);
    return texts;
}

void ExpectBounds(const VBounds& actual, const VBounds& expected)
{
    // Each edge is checked on its own, so a failure names the edge; EXPECT_DOUBLE_EQ allows a few
    // units in the last place.
    EXPECT_DOUBLE_EQ(actual.MinLatitude, expected.MinLatitude);
    EXPECT_DOUBLE_EQ(actual.MaxLatitude, expected.MaxLatitude);
    EXPECT_DOUBLE_EQ(actual.MinLongitude, expected.MinLongitude);
    EXPECT_DOUBLE_EQ(actual.MaxLongitude, expected.MaxLongitude);
}

struct RendererFixture : testing::Test
{
    RendererFixture() { Renderer.SetMainForm(&Host); }
    // The host is detached before any member, Host included, is destroyed.
    ~RendererFixture() override { Renderer.SetMainForm(nullptr); }

    void Show(int width, int height)
    {
        Renderer.resize(width, height);
        Renderer.show();
    }

    // Declared first, so the WMS test environment is built before the renderer and destroyed after
    // it.
    Ostrolux::Test::VWmsTestEnvironment Environment;
    // Constructed with IDNO, the answer given to boxes that have no queued answer.
    Ostrolux::Test::VMessageBoxRecorder Boxes{IDNO};
    Ostrolux::Test::VTempFolder Folder;
    VFakeMapHost Host;
    VMapRenderer Renderer{nullptr};
};

TEST_F(RendererFixture, StartsWithTheFirstBuiltInWmsMap)
{
    EXPECT_TRUE(Renderer.WmsMapActive);
    EXPECT_EQ(Renderer.WmsMap->GetName(), GetDefaultWmsServers().front().Name);
    EXPECT_EQ(Renderer.MapFile, nullptr);
    // A file name is stored from the start, yet MapFile stays null while the WMS map is the
    // background.
    EXPECT_TRUE(Renderer.MapFileName.ends_with(L"/WorldCoastline.shp"));
    EXPECT_EQ(Renderer.objectName(), QString());
    EXPECT_EQ(Renderer.focusPolicy(), Qt::StrongFocus);
    EXPECT_TRUE(Renderer.btnZoomIn->toolTip().isEmpty());
}

TEST_F(RendererFixture, MapFileSources)
{
    // An unknown extension: no file object, the map file is the background.
    VMapLoadResult result = Renderer.SetMapFile(L"/maps/world.kml");
    EXPECT_FALSE(result.Success);
    // The path is quoted in the error text exactly as given.
    EXPECT_EQ(result.ErrorText, L"Map file '/maps/world.kml' is not supported.");
    EXPECT_FALSE(Renderer.WmsMapActive);
    EXPECT_EQ(Renderer.MapFile, nullptr);

    // A blank name: success without a file.
    EXPECT_TRUE(Renderer.SetMapFile(L"  ").Success);
    EXPECT_EQ(Renderer.MapFile, nullptr);

    // A file that fails stays as the (empty) background.
    result = Renderer.SetMapFile(Folder.WidePathOf("missing.shp"));
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.ErrorText, L"Failed to open file '" + Folder.WidePathOf("missing.shp") + L"'.");
    // Unlike an unknown extension, a missing file still gets a file object, marked Failed.
    ASSERT_NE(Renderer.MapFile, nullptr);
    EXPECT_TRUE(Renderer.MapFile->Failed);

    // The same path again reads nothing: the file rewritten on disk still shows what was read first.
    const std::wstring path = Folder.WriteFile("east.txt", EastWaypoints);
    ASSERT_TRUE(Renderer.SetMapFile(path).Success);
    ASSERT_NE(Renderer.MapFile, nullptr);
    const VDoubleRect eastBounds = Renderer.MapFile->Bounds;
    EXPECT_EQ(Labels(*Renderer.MapFile), (std::vector<std::wstring>{L"a", L"b"}));
    Folder.WriteFile("east.txt", NorthWaypoints);
    EXPECT_TRUE(Renderer.SetMapFile(path).Success);
    EXPECT_EQ(Renderer.MapFile->Bounds, eastBounds);
    EXPECT_EQ(Labels(*Renderer.MapFile), (std::vector<std::wstring>{L"a", L"b"}));

    // While the WMS map shows, the same path switches back and reads the file again.
    ASSERT_TRUE(Renderer.SetWmsMap(Renderer.WmsMap->GetName()).Success);
    EXPECT_TRUE(Renderer.WmsMapActive);
    EXPECT_TRUE(Renderer.SetMapFile(path).Success);
    EXPECT_FALSE(Renderer.WmsMapActive);
    ASSERT_NE(Renderer.MapFile, nullptr);
    // Bounds run minimum longitude, minimum latitude, maximum longitude, maximum latitude: the
    // north waypoints give 20, 40, 30, 50.
    EXPECT_EQ(Renderer.MapFile->Bounds, VDoubleRect(20, 40, 30, 50));
    EXPECT_EQ(Labels(*Renderer.MapFile), (std::vector<std::wstring>{L"c", L"d"}));
}

TEST_F(RendererFixture, WmsSources)
{
    const std::wstring first = Renderer.WmsMap->GetName();
    // A failed lookup leaves the current WMS map active and unchanged.
    VMapLoadResult result = Renderer.SetWmsMap(L"Nowhere <b>");
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.ErrorText, L"The wms map \"Nowhere <b>\" does not exist.");
    EXPECT_EQ(Renderer.WmsMap->GetName(), first);
    EXPECT_TRUE(Renderer.WmsMapActive);

    // Entries are found by their names, not their service titles.
    const VWMSServerInfo& third = GetDefaultWmsServers()[2];
    // Looking up a service title instead of a name fails.
    EXPECT_FALSE(Renderer.SetWmsMap(third.ServiceTitle).Success);
    ASSERT_TRUE(Renderer.SetMapFile(L"").Success);
    ASSERT_TRUE(Renderer.SetWmsMap(third.Name).Success);
    EXPECT_TRUE(Renderer.WmsMapActive);
    EXPECT_EQ(Renderer.WmsMap->GetName(), third.Name);
    EXPECT_EQ(Renderer.WmsMap->GetUrl(), third.Url);
    // A map picked by name applies its default layers.
    EXPECT_TRUE(Renderer.WmsMap->ApplyDefaultLayers);
}

TEST_F(RendererFixture, SelectionsOpenTracksWithinTheWorld)
{
    ASSERT_TRUE(Renderer.SetMapFile(Folder.WriteFile("east.txt", EastWaypoints)).Success);
    Show(200, 100);
    VMapProjectionAbstract* projection = Renderer.GetProjection();
    ASSERT_EQ(projection->GetFullExtentsCached(), VDoubleRect(0, -90, 360, 90));
    // Ten pixels a degree from longitude 170.
    projection->SetExtents(VDoubleRect(170, -5, 190, 5), false);

    // Ten pixels a degree each way, from longitude 170 and latitude 5: columns 50 to 150 are
    // longitudes 175 to 185 and rows 20 to 80 latitudes 3 to -3.
    Renderer.MakeRubberBand().SetSelection(VIntRect(50, 20, 150, 80));
    Renderer.OpenMapTracksInQuorvaneClick();
    ASSERT_EQ(Host.Opened.size(), 1u);
    // The selection runs past 180 to 185 but still opens, since it starts inside the world.
    ExpectBounds(Host.Opened[0], {-3, 3, 175, 185});
    EXPECT_TRUE(Renderer.HasSelection());

    // Columns 150 to 200 are longitudes 185 to 190, wholly east of 180, so nothing opens and an
    // error box shows instead.
    Renderer.MakeRubberBand().SetSelection(VIntRect(150, 20, 200, 80));
    Renderer.OpenMapTracksInQuorvaneClick();
    EXPECT_EQ(Host.Opened.size(), 1u);
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].PlainText(), L"Selection must be within -180 and 180 degrees.");
    // The error box has only the error icon and the program's caption.
    EXPECT_EQ(Boxes.Calls()[0].Flags, MB_ICONERROR);
    EXPECT_EQ(Boxes.Calls()[0].Caption, L"Ostrolux");

    // The same selection cannot set the filter either.
    Renderer.SetLatLongFilterClick();
    EXPECT_TRUE(Host.Bounds.empty());
    ASSERT_EQ(Boxes.Calls().size(), 2u);
    EXPECT_EQ(Boxes.Calls()[1].PlainText(), L"Unable to set Geographical Position outside of map limits.");
    // A refused selection is kept, not cleared.
    EXPECT_TRUE(Renderer.HasSelection());
}

TEST_F(RendererFixture, FilterBoundsAreRoundedToThePositionDecimalsAndThree)
{
    Renderer.PositionDecimals = 2;
    ASSERT_TRUE(
        Renderer.SetGeographicFilter(VGeoPoint(1.1234567, 2.9876543), VGeoPoint(3.0000049, -1.5)).Success);
    ASSERT_EQ(Host.Bounds.size(), 1u);
    // Values keep PositionDecimals + 3 = 5 decimals: 2.9876543 becomes 2.98765 and 3.0000049
    // becomes 3.0; the latitudes -1.5 and 2.98765 give the minimum and maximum.
    ExpectBounds(Host.Bounds[0], {-1.5, 2.98765, 1.12346, 3.0});

    // One corner inside -180..180 is enough; none is not.
    EXPECT_TRUE(Renderer.SetGeographicFilter(VGeoPoint(175, 0), VGeoPoint(185, 1)).Success);
    const VMapLoadResult outside = Renderer.SetGeographicFilter(VGeoPoint(185, 0), VGeoPoint(190, 1));
    EXPECT_FALSE(outside.Success);
    EXPECT_EQ(outside.ErrorText, L"Unable to set Geographical Position outside of map limits.");
    EXPECT_EQ(Host.Bounds.size(), 2u);
}

TEST_F(RendererFixture, WithUseMapExtentsTheViewGoesIntoTheFilter)
{
    ASSERT_TRUE(Renderer.SetMapFile(L"").Success);
    Show(400, 200);
    // Without UseMapExtents, showing the renderer sends no bounds.
    EXPECT_TRUE(Host.Bounds.empty());

    Host.UseMapExtents = true;
    // Raising the UseMapExtents property sends the current view, the whole world at zoom 0, as
    // bounds.
    Host.FilterChanged.Raise(MapFilterPropertyUseMapExtents);
    ASSERT_EQ(Host.Bounds.size(), 1u);
    ExpectBounds(Host.Bounds[0], {-90, 90, -180, 180});
    // Any other property number sends nothing.
    Host.FilterChanged.Raise(2);
    EXPECT_EQ(Host.Bounds.size(), 1u);

    const auto boundsOfView = [&]
    {
        const VDoubleRect& view = Renderer.GetProjection()->GetExtents();
        // The view is rounded to PositionDecimals + 3 decimals, the same rounding
        // SetGeographicFilter applies.
        const int n = Renderer.PositionDecimals + 3;
        return VBounds{RoundToDecimals(view.MinY, n), RoundToDecimals(view.MaxY, n),
                       RoundToDecimals(view.MinX, n), RoundToDecimals(view.MaxX, n)};
    };
    Renderer.ZoomIn(false);
    ASSERT_GE(Host.Bounds.size(), 2u);
    ExpectBounds(Host.Bounds.back(), boundsOfView());
    // After zooming in, the bounds cover less than the 180 degrees of latitude sent before.
    EXPECT_LT(Host.Bounds.back().MaxLatitude - Host.Bounds.back().MinLatitude, 180);

    const size_t before = Host.Bounds.size();
    // The pan only moves the projection; the bounds are checked after UpdateView runs.
    Renderer.GetProjection()->Pan(VIntPoint(200, 100), VIntPoint(150, 120), VIntRect(0, 0, 400, 200));
    Renderer.UpdateView();
    EXPECT_GT(Host.Bounds.size(), before);
    ExpectBounds(Host.Bounds.back(), boundsOfView());

    Renderer.resize(300, 200);
    // The resize is handled in the event loop, after which ViewRect and the sent bounds match the
    // new 300 by 200 view.
    QApplication::processEvents();
    ExpectBounds(Host.Bounds.back(), boundsOfView());
    EXPECT_EQ(Renderer.ViewRect, VIntRect(0, 0, 300, 200));

    // During a mouse pan the view updates leave the filter alone.
    const size_t panning = Host.Bounds.size();
    Renderer.Panning = true;
    Renderer.UpdateView();
    EXPECT_EQ(Host.Bounds.size(), panning);
}

TEST_F(RendererFixture, MenuStateFollowsTheSelectionAndTheHost)
{
    Show(400, 200);
    const auto enabled = [&]
    {
        // Each read follows ContextPopup, which sets the items' enabled state.
        Renderer.ContextPopup();
        return std::vector<bool>{Renderer.mnuZoomIn->isEnabled(), Renderer.mnuZoomOut->isEnabled(),
                                 Renderer.mnuUnzoom->isEnabled(), Renderer.mnuOpenInQuorvane->isEnabled(),
                                 Renderer.mnuSetLatLongFilter->isEnabled()};
    };
    // Order is Zoom In, Zoom Out, Unzoom, open in Quorvane, set filter; at zoom 0 with no
    // selection only Zoom In is on.
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false, false, false}));
    Renderer.MakeRubberBand().SetSelection(VIntRect(10, 10, 100, 100));
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false, true, true}));
    Host.QuorvaneAvailable = false;
    Host.UseMapExtents = true;
    // With Quorvane unavailable and UseMapExtents on, both selection items go off.
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false, false, false}));

    // Zoom In zooms to the selection and drops it; then the zoom-out items come on.
    Host.UseMapExtents = false;
    Renderer.ZoomInFromMouseClick();
    EXPECT_FALSE(Renderer.HasSelection());
    EXPECT_GT(Renderer.GetProjection()->GetZoom().GetValue(), 0);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, false, false}));
    Renderer.UnzoomClick();
    // Unzoom returns to zoom 0 from any level.
    EXPECT_EQ(Renderer.GetProjection()->GetZoom().GetValue(), 0);

    Renderer.SetMainForm(nullptr);
    Renderer.MakeRubberBand().SetSelection(VIntRect(10, 10, 100, 100));
    // Without a host, a selection turns on neither selection item.
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false, false, false}));
}

TEST_F(RendererFixture, TheZoomSliderFollowsTheZoomAndSetsIt)
{
    Show(400, 200);
    Renderer.GetProjection()->GetZoom().SetValue(5);
    // In every check here slider value and zoom level add up to 32: 5 and 27, 20 and 12, 19 and
    // 13.
    EXPECT_EQ(Renderer.trackZoom->value(), 27);
    EXPECT_TRUE(Renderer.btnZoomOut->isEnabled());
    Renderer.trackZoom->setValue(12);
    EXPECT_EQ(Renderer.GetProjection()->GetZoom().Level, 20);
    Renderer.ZoomOutFromZoomSliderClick();
    EXPECT_EQ(Renderer.GetProjection()->GetZoom().Level, 19);
    EXPECT_EQ(Renderer.trackZoom->value(), 13);
}

TEST_F(RendererFixture, AFailedMapFileInTheMapSettingsOffersTheDefaultWmsMap)
{
    // The tags in the file name must come out escaped in the message markup, not read as markup.
    const std::wstring path = Folder.WidePathOf("<b>Bad</b>.shp");
    const auto previous = SetMapSettingsDialogFunction(
        [&](QWidget* owner, std::unique_ptr<VWMSMap>&, std::wstring& mapFileName, bool& wmsMapActive)
        {
            EXPECT_EQ(owner, &Renderer);
            mapFileName = path;
            wmsMapActive = false;
            return int(QDialog::Accepted);
        });
    // Starting on the second built-in map, the Yes answer below is seen to move to the first.
    Renderer.SetWmsMap(GetDefaultWmsServers()[1].Name);

    // Answering No keeps the failed file as the background.
    Boxes.QueueAnswers({IDNO});
    Renderer.ShowMapSettings();
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    // The escaped error text is followed by \n\r and the question.
    EXPECT_EQ(Boxes.Calls()[0].Markup(), EscapeMarkup(L"Failed to open file '" + path + L"'.") +
                                             L"\n\rDo you wish to load default WMS map?");
    EXPECT_EQ(Boxes.Calls()[0].Flags, MB_YESNO | MB_ICONERROR);
    EXPECT_FALSE(Renderer.WmsMapActive);
    ASSERT_NE(Renderer.MapFile, nullptr);
    EXPECT_EQ(Renderer.MapFile->FileName, path);

    // Yes: the first built-in map, asked for its capabilities; offline, the error shows at once.
    Boxes.QueueAnswers({IDYES});
    Renderer.ShowMapSettings();
    EXPECT_TRUE(Renderer.WmsMapActive);
    EXPECT_EQ(Renderer.WmsMap->GetName(), GetDefaultWmsServers().front().Name);
    EXPECT_TRUE(Renderer.WmsMap->ApplyDefaultLayers);
    // The second round adds two boxes: its own failure question and the no-connection error.
    ASSERT_EQ(Boxes.Calls().size(), 3u);
    EXPECT_NE(Boxes.Calls()[2].PlainText().find(L"no internet connection found"), std::wstring::npos);
    // The connection error is shown but the map's error list stays empty.
    EXPECT_TRUE(Renderer.WmsMap->GetErrors().empty());

    // A cancelled dialog changes nothing.
    SetMapSettingsDialogFunction(
        [](QWidget*, std::unique_ptr<VWMSMap>& map, std::wstring&, bool& active)
        {
            map.reset();
            active = false;
            return int(QDialog::Rejected);
        });
    Renderer.ShowMapSettings();
    SetMapSettingsDialogFunction(previous);
}

TEST_F(RendererFixture, TheDialogMayReplaceTheWmsMap)
{
    Show(300, 200);
    const auto previous = SetMapSettingsDialogFunction(
        [&](QWidget*, std::unique_ptr<VWMSMap>& map, std::wstring&, bool& wmsMapActive)
        {
            auto replacement = std::make_unique<VWMSMap>(*map);
            replacement->SetName(L"Edited");
            map = std::move(replacement);
            wmsMapActive = true;
            return int(QDialog::Accepted);
        });
    Renderer.ShowMapSettings();
    SetMapSettingsDialogFunction(previous);
    EXPECT_EQ(Renderer.WmsMap->GetName(), L"Edited");
    // Accepting a working replacement shows no message box.
    EXPECT_TRUE(Boxes.Calls().empty());
    // The renderer draws through the new map object.
    Renderer.ComposeFrame();
}

} // namespace
} // namespace Ostrolux

// The map's saved values through the map frame: what a close writes, what a restart restores, and a
// background that no longer loads.
#include "app/MapSettings.h"

#include "foundation/system/Log.h"
#include "foundation/text/Encoding.h"
#include "mapview/MapView.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UserFolders.h"
#include "tests/support/WmsTestEnvironment.h"
#include "tests/support/qt/MessageBoxRecorder.h"
#include "wms/WMSServerInfo.h"

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

// The settings key under the current user's hive; the fixture opens it with ModeCreate, and the
// map values go in the MapSettingsKey subkey below it.
const std::wstring BaseKey = L"Software\\Quorvane Software\\Ostrolux\\1";

// Waypoints at longitudes 100 and 180.
constexpr const char* EastWaypoints = "a,1000.0000,10000.0000\nb,2000.0000,18000.0000\n";

struct MapSettingsFixture : testing::Test
{
    MapSettingsFixture() { View.show(); }

    // Shows a map file at a known view and saves; returns the file's path.
    std::wstring SaveEastView()
    {
        // SetMapFile must succeed, or the path the save stores would name no background.
        const std::wstring path = Folder.WriteFile("east.txt", EastWaypoints);
        EXPECT_TRUE(View.SetMapFile(path).Success);
        // Saved is read back from the view after setting the extents, so later checks compare with
        // what the view itself reports.
        View.SetExtents(VDoubleRect(120, -20, 160, 10));
        Saved = View.GetExtents();
        SaveMapSettings(View, Base);
        return path;
    }

    // Opened with ModeCreate, so reads work even before any save.
    VRegKey SubKey() const { return VRegKey(Base.Key, MapSettingsKey, VRegKey::ModeCreate); }
    std::wstring ReadText(const wchar_t* name) const
    {
        std::wstring value;
        // A missing value fails the test, naming it.
        EXPECT_TRUE(SubKey().Read(name, value, L"")) << name;
        return value;
    }

    // Members are built in this order and torn down in reverse, so the user folders and the WMS
    // setup outlive the key and the view.
    Ostrolux::Test::VTestUserFolders User;
    Ostrolux::Test::VWmsTestEnvironment Environment;
    // Every box the code shows is recorded and answered with OK.
    Ostrolux::Test::VMessageBoxRecorder Boxes{IDOK};
    Ostrolux::Test::VTempFolder Folder;
    VRegKey Base{HKEY_CURRENT_USER, BaseKey, VRegKey::ModeCreate};
    TVMapView View;
    VDoubleRect Saved;
};

TEST_F(MapSettingsFixture, ACloseWritesTheBackgroundAndTheExtents)
{
    const std::wstring path = SaveEastView();
    const VDoubleRect saved = Saved;

    const VRegKey key = SubKey();
    bool active = true;
    // Defaults of true here and false at the later read, so each result can only come from the
    // stored value.
    ASSERT_TRUE(key.Read(L"WMSMapActive", active, true));
    EXPECT_FALSE(active);
    EXPECT_EQ(ReadText(L"Name"), path);
    // "Top" holds the lower edge, "Bottom" the upper one.
    EXPECT_EQ(key.GetValueName(2), L"Top");
    EXPECT_EQ(key.GetValueName(3), L"Left");
    EXPECT_EQ(key.GetValueName(4), L"Bottom");
    EXPECT_EQ(key.GetValueName(5), L"Right");
    double value = 0;
    ASSERT_TRUE(key.Read(L"Top", value, 0.0));
    EXPECT_NEAR(value, saved.MinY, 1e-9);
    ASSERT_TRUE(key.Read(L"Bottom", value, 0.0));
    EXPECT_NEAR(value, saved.MaxY, 1e-9);
    ASSERT_TRUE(key.Read(L"Left", value, 0.0));
    EXPECT_NEAR(value, saved.MinX, 1e-9);

    // With the WMS map the name is the map's.
    ASSERT_TRUE(View.SetWmsMap(GetDefaultWmsServers()[2].Name).Success);
    SaveMapSettings(View, Base);
    EXPECT_TRUE(SubKey().Read(L"WMSMapActive", active, false) && active);
    EXPECT_EQ(ReadText(L"Name"), GetDefaultWmsServers()[2].Name);
}

TEST_F(MapSettingsFixture, ARestartRestoresTheBackgroundAndTheView)
{
    const std::wstring path = SaveEastView();
    const VDoubleRect saved = Saved;

    TVMapView restarted;
    restarted.show();
    LoadMapSettings(restarted, Base);
    EXPECT_FALSE(restarted.IsWmsMapActive());
    EXPECT_EQ(restarted.GetMapFileName(), path);
    const VDoubleRect restored = restarted.GetExtents();
    // The restored extents are checked with a wider tolerance (1e-6) than the stored values were.
    EXPECT_NEAR(restored.MinX, saved.MinX, 1e-6);
    EXPECT_NEAR(restored.MinY, saved.MinY, 1e-6);
    EXPECT_NEAR(restored.MaxX, saved.MaxX, 1e-6);
    EXPECT_NEAR(restored.MaxY, saved.MaxY, 1e-6);
    EXPECT_TRUE(Boxes.Calls().empty());

    // A WMS background comes back by its name.
    ASSERT_TRUE(View.SetWmsMap(GetDefaultWmsServers()[1].Name).Success);
    SaveMapSettings(View, Base);
    // A third view, never shown, still gets the WMS background back by its name.
    TVMapView third;
    LoadMapSettings(third, Base);
    EXPECT_TRUE(third.IsWmsMapActive());
    EXPECT_EQ(third.GetWmsMapName(), GetDefaultWmsServers()[1].Name);
}

TEST_F(MapSettingsFixture, NothingStoredLoadsNothing)
{
    const VDoubleRect before = View.GetExtents();
    // Nothing stored: the view keeps its WMS default and its extents.
    LoadMapSettings(View, Base);
    EXPECT_TRUE(View.IsWmsMapActive());
    EXPECT_EQ(View.GetExtents(), before);

    // A flag without a name is not enough either.
    SubKey().Write(L"WMSMapActive", false);
    LoadMapSettings(View, Base);
    EXPECT_TRUE(View.IsWmsMapActive());
    EXPECT_TRUE(Boxes.Calls().empty());
}

TEST_F(MapSettingsFixture, ADeletedMapFileIsLoggedAndShownAndItsExtentsAreNotApplied)
{
    const std::wstring path = SaveEastView();
    // Removed after the save, so the stored path names a missing file.
    ASSERT_EQ(std::remove(Folder.PathOf("east.txt").c_str()), 0);

    Ostrolux::Test::VLogCapture log;
    TVMapView restarted;
    restarted.show();
    const VDoubleRect before = restarted.GetExtents();
    LoadMapSettings(restarted, Base);
    const std::wstring message = L"Failed to open file '" + path + L"'.";
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].PlainText(), message);
    EXPECT_EQ(Boxes.Calls()[0].Flags, MB_ICONWARNING);
    const std::string logged = log.Finish();
    EXPECT_NE(logged.find(WideToUtf8(message)), std::string::npos) << logged;
    // The stored extents are not applied when the background failed to load.
    EXPECT_EQ(restarted.GetExtents(), before);
    // The failed file stays the background, so the next close keeps its path.
    EXPECT_FALSE(restarted.IsWmsMapActive());
    EXPECT_EQ(restarted.GetMapFileName(), path);

    // A WMS map that no longer exists.
    SubKey().Write(L"WMSMapActive", true);
    // A name that matches no known WMS server.
    SubKey().Write(L"Name", L"Retired server");
    TVMapView other;
    LoadMapSettings(other, Base);
    // A second box, for the missing WMS map.
    ASSERT_EQ(Boxes.Calls().size(), 2u);
    EXPECT_EQ(Boxes.Calls()[1].PlainText(), L"The wms map \"Retired server\" does not exist.");
}

} // namespace
} // namespace Ostrolux

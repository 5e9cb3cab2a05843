// MapServer's mapserv as the real WMS peer: its 1.1.1 and 1.3.0 capabilities read into a map, and the
// map's GetMap request answered with an image.
#include "foundation/text/Encoding.h"
#include "tests/support/MapServerPeer.h"
#include "tests/support/WmsTestEnvironment.h"
#include "toolkit/net/AsyncDownload.h"
#include "wms/WMSMap.h"

#include <QTest>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::VMapServerPeer;
using Ostrolux::Test::VWmsTestEnvironment;

class MapServerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp skips the test body, so the tests pass on machines without mapserv.
        if (!VMapServerPeer::IsInstalled())
            GTEST_SKIP() << VMapServerPeer::NotInstalledMessage();
        Peer = std::make_unique<VMapServerPeer>();
        ASSERT_TRUE(Peer->IsRunning()) << Peer->Error();
        // Going online is needed because, offline, a capabilities request completes with false at
        // once without sending anything.
        Environment.SetOnline(true);
    }

    bool Refresh(VWMSMap& map)
    {
        std::vector<bool> results;
        // The completion records every result, and the wait ends at the first one. ClearCallbacks
        // then drops the completion before results goes out of scope.
        map.RequestCapabilities([&](bool ok) { results.push_back(ok); });
        // The long timeout of 60 seconds allows for mapserv starting up on its first request.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !results.empty(); }, 60000));
        map.ClearCallbacks();
        return !results.empty() && results[0];
    }

    // The body of a GET.
    static std::string Download(const std::wstring& url)
    {
        std::string body;
        bool done = false;
        VAsyncDownload download(
            url,
            [&](VMemoryStream* stream)
            {
                // The whole body is copied out of the stream inside the handler, and done ends the
                // wait below.
                body.assign(stream->Data().begin(), stream->Data().end());
                done = true;
            },
            nullptr, false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
        return body;
    }

    VWmsTestEnvironment Environment;
    std::unique_ptr<VMapServerPeer> Peer;
};

TEST_F(MapServerTest, CapabilitiesOfBothVersionsAndAGetMapAnswer)
{
    // The same checks run against mapserv for both versions. SCOPED_TRACE tags any failure with
    // the version.
    for (const std::string version : {"1.1.1", "1.3.0"})
    {
        SCOPED_TRACE(version);
        VWMSMap map;
        ASSERT_TRUE(map.SetUrl(Peer->WmsUrl(version)));
        // On failure the first recorded error message is printed to show why the refresh failed.
        ASSERT_TRUE(Refresh(map)) << (map.GetErrors().empty() ? std::string()
                                                              : WideToUtf8(map.GetErrors()[0].Message));
        EXPECT_EQ(map.Version, std::wstring(version.begin(), version.end()));
        EXPECT_EQ(map.GetName(), L"Ostrolux test server");
        EXPECT_EQ(map.Formats, (std::map<int32_t, std::wstring>{{1, L"image/png"}, {2, L"image/jpeg"}}));
        ASSERT_EQ(map.Layers.size(), 1u);
        ASSERT_EQ(map.Layers[0].Children.size(), 1u);
        EXPECT_EQ(map.Layers[0].Children[0].Name, L"countries");
        EXPECT_EQ(map.Layers[0].Children[0].BoundingBoxes.at(L"EPSG:4326"),
                  VWMSBoundingBox(-180, -90, 180, 83.64513, L"EPSG:4326"));
        EXPECT_TRUE(map.GetErrors().empty());

        // The map's GetMap request, with a tile's box and size, gives a PNG image.
        map.SetVisibleLayers({L"countries"});
        const std::wstring request = map.GetMapRequest();
        // Version 1.3.0 names the CRS with crs, 1.1.1 with srs.
        EXPECT_NE(request.find(version == "1.3.0" ? L"&crs=EPSG:4326" : L"&srs=EPSG:4326"),
                  std::wstring::npos);
        const VWMSBoundingBox tile(-180, -90, -60, 90, L"EPSG:4326");
        // The bbox is written in the axis order the map's version needs for EPSG:4326, which
        // UsesSwappedAxes decides.
        const std::string image =
            Download(request + L"&bbox=" + tile.ToBBoxParameter(tile.UsesSwappedAxes(map.Version)) +
                     L"&width=256&height=256");
        ASSERT_GE(image.size(), 8u);
        // An answer must begin with the eight-byte PNG signature. On failure the first 300 bytes
        // show what came back instead.
        EXPECT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << image.substr(0, 300);
    }
}

TEST_F(MapServerTest, TheBridgePassesOnlyWmsKeys)
{
    // A request that names another map file never reaches mapserv.
    VWMSMap map;
    // The URL carries an extra map key. The request never reaches mapserv, and the map records the
    // no-response message.
    ASSERT_TRUE(map.SetUrl(Peer->WmsUrl("1.1.1") + L"&map=/etc/passwd"));
    EXPECT_FALSE(Refresh(map));
    EXPECT_EQ(map.GetErrors().at(0).Message, WmsNoResponseMessage);
}

} // namespace
} // namespace Ostrolux

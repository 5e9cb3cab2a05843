// The WMS map: the built-in servers, the settings rules, copies and comparison, the error list, the
// GetMap request and cache identity, capabilities requests against the loopback server (answers good,
// empty, HTML and malformed; offline; default layers), and the tile calls that the map view makes.
#include "wms/WMSMap.h"

#include "foundation/files/FileSystem.h"
#include "tests/support/LoadedMachine.h"
#include "tests/support/MapServerCapabilities.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/WmsCapabilitiesFixture.h"
#include "tests/support/WmsTestEnvironment.h"
#include "toolkit/application/MemoryStream.h"
#include "toolkit/net/AsyncDownload.h"
#include "wms/QueryText.h"

#include <QTest>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::CapabilitiesDocument;
using Ostrolux::Test::StreamOf;
using Ostrolux::Test::TricklePath;
using Ostrolux::Test::VCapabilitiesParts;
using Ostrolux::Test::VTestHttpServer;
using Ostrolux::Test::VWmsTestEnvironment;

// A root layer with these children, each given by name and visibility.
VWMSLayer Tree(const std::wstring& name, bool visible,
               std::vector<std::pair<std::wstring, bool>> children = {})
{
    // Children get only a name and a visibility, so their other fields keep the VWMSLayer
    // defaults.
    VWMSLayer root;
    root.Name = name;
    root.Visible = visible;
    for (const auto& [childName, childVisible] : children)
    {
        root.Children.emplace_back();
        root.Children.back().Name = childName;
        root.Children.back().Visible = childVisible;
    }
    return root;
}

// Records the completions of capabilities requests.
struct VCompletions
{
    std::vector<bool> Results;
    // The closure captures this, so the VCompletions must outlive every request it is handed to.
    VWMSMap::VCapabilitiesDone Closure()
    {
        return [this](bool ok) { Results.push_back(ok); };
    }
};

const std::string TwoLayers =
    "<Layer><Title>Root</Title><CRS>EPSG:4326</CRS><Layer><Name>Coastlines</Name></Layer>"
    "<Layer><Name>Rivers</Name></Layer></Layer>";

class WmsMapTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Server.IsRunning()) << Server.Error(); }

    // Requests the capabilities and waits for the completion, which the map keeps.
    bool Refresh(VWMSMap& map)
    {
        // Results are cleared first so that each call sees only its own completion. The check
        // below demands exactly one.
        Completions.Results.clear();
        map.RequestCapabilities(Completions.Closure());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Completions.Results.empty(); }, 20000));
        EXPECT_EQ(Completions.Results.size(), 1u);
        return !Completions.Results.empty() && Completions.Results[0];
    }

    VWmsTestEnvironment Environment;
    VTestHttpServer Server;
    VCompletions Completions;
};

// ---- Built-in servers

TEST(WmsServers, FiveBuiltInServersInOrder)
{
    VWMSServerList& servers = GetDefaultWmsServers();
    ASSERT_EQ(servers.Count(), 5);
    // The same list object is returned on every call.
    EXPECT_EQ(&GetDefaultWmsServers(), &servers);
    const std::vector<std::wstring> titles = {L"World Map", L"Blue Marble", L"CubeSERV Demo WMS",
                                              L"World Bathymetry Base Map (Web Mercator)",
                                              L"World Bathymetry, Imagery and Hillshade (Web Mercator)"};
    const std::vector<std::wstring> queries = {L"?wms=WorldMap", L"?Service=WMS&WMS=BlueMarble",
                                               L"?SERVICE=WMS&VERSION=1.1.1", L"?service=WMS",
                                               L"?service=WMS"};
    // For each entry the test checks its title, that its URL ends with its query, and that
    // MaxZoomLevel is -1. It also checks that no name repeats an earlier one.
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(servers[i].ServiceTitle, titles[i]);
        EXPECT_TRUE(servers[i].Url.ends_with(queries[i])) << i;
        EXPECT_EQ(servers[i].MaxZoomLevel, -1);
        for (int j = 0; j < i; ++j)
            EXPECT_NE(servers[i].Name, servers[j].Name);
    }
    EXPECT_EQ(servers[2].Name, L"Cubewerx Demo Server");
    EXPECT_EQ(servers[2].DefaultLayers,
              (std::vector<std::wstring>{L"Foundation.coastl_1m", L"Foundation.oceansea_1m"}));
    EXPECT_EQ(servers[0].DefaultLayers.size(), 9u);
    EXPECT_EQ(servers[0].DefaultLayers[8], L"Ocean features");
    EXPECT_EQ(servers[4].Name, L"GeoScience Australia(World Bathymetry Image)");
    // FindDefaultWmsServer matches the name exactly, so a different case finds nothing.
    EXPECT_EQ(FindDefaultWmsServer(L"Cubewerx Demo Server"), &servers[2]);
    EXPECT_EQ(FindDefaultWmsServer(L"cubewerx demo server"), nullptr);

    // The values are copied first because they are compared after FreeDefaultWmsServers. The next
    // GetDefaultWmsServers builds five entries again with the same URLs.
    const std::vector<VWMSServerInfo> copy(servers.begin(), servers.end());
    FreeDefaultWmsServers();
    const VWMSServerList& again = GetDefaultWmsServers();
    ASSERT_EQ(again.Count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(again[i].Url, copy[i].Url);
}

// ---- Settings

TEST_F(WmsMapTest, DefaultsAndTheSettingsRules)
{
    VWMSMap map;
    // Identifier 1 is expected for the first map the test makes.
    EXPECT_EQ(map.GetId(), 1);
    EXPECT_TRUE(map.Enabled);
    EXPECT_EQ(map.GetFees(), L"none");
    EXPECT_EQ(map.GetAccessConstraints(), L"none");
    EXPECT_EQ(map.Version, L"1.1.1");
    EXPECT_EQ(map.LayerLimit, -1);

    // An empty name and URLs of whitespace alone are refused with false.
    EXPECT_FALSE(map.SetName(L""));
    EXPECT_FALSE(map.SetUrl(L"   "));
    EXPECT_FALSE(map.SetUrl(L"\t\r\n"));
    // The refused calls leave the map equal to a fresh one.
    EXPECT_EQ(map, VWMSMap()) << "refused texts change nothing";

    ASSERT_TRUE(map.SetName(L"Survey"));
    ASSERT_TRUE(map.SetUrl(Server.WideUrl("/wms/a")));
    // The map is filled with a parsed document, an error, a zoom cap and Enabled off, so the URL
    // checks below can see which of these a new URL resets.
    VMemoryStream body = StreamOf(
        CapabilitiesDocument(TwoLayers, {.Formats = "<Format>image/jpeg</Format>", .Version = "1.1.0"}));
    ASSERT_TRUE(map.ParseCapabilities(&body));
    // AddError(nullptr) records the no-internet message, as EachMessageIsRecordedOnceNewestLast
    // shows.
    map.AddError(nullptr);
    map.MaxZoomLevel = 9;
    map.Enabled = false;
    const VWMSMap before = map;

    // The same URL keeps everything; a different one keeps the identifier and the name only.
    EXPECT_TRUE(map.SetUrl(Server.WideUrl("/wms/a")));
    EXPECT_EQ(map, before);
    EXPECT_EQ(map.GetErrors().size(), 1u);
    // A name of blanks and a control character is refused, while the same valid name is accepted
    // again.
    EXPECT_FALSE(map.SetName(L" \x01 "));
    EXPECT_TRUE(map.SetName(L"Survey"));

    // The expected map is a fresh one with only this name and URL. So layers, text, formats, zoom
    // cap and Enabled all return to their defaults, and errors are cleared.
    ASSERT_TRUE(map.SetUrl(Server.WideUrl("/wms/b")));
    VWMSMap expected;
    ASSERT_TRUE(expected.SetName(L"Survey"));
    ASSERT_TRUE(expected.SetUrl(Server.WideUrl("/wms/b")));
    EXPECT_EQ(map, expected);
    EXPECT_TRUE(map.Layers.empty());
    EXPECT_TRUE(map.CapabilitiesText.empty());
    // MaxZoomLevel reads false here, so it holds no value at all, which a cap of 0 does not equal.
    EXPECT_FALSE(map.MaxZoomLevel);
    EXPECT_TRUE(map.Enabled);
    EXPECT_TRUE(map.GetErrors().empty());

    // A built-in entry sets name and URL and removes a maximum zoom level.
    map.MaxZoomLevel = 12;
    // Built-in server 2 has MaxZoomLevel -1, which removes the cap of 12. A copy with 7 sets the
    // cap instead.
    map.ApplyServerInfo(GetDefaultWmsServers()[2]);
    EXPECT_EQ(map.GetName(), L"Cubewerx Demo Server");
    EXPECT_NE(map.GetUrl().find(L"SERVICE=WMS&VERSION=1.1.1"), std::wstring::npos);
    EXPECT_FALSE(map.MaxZoomLevel);
    VWMSServerInfo capped = GetDefaultWmsServers()[2];
    capped.MaxZoomLevel = 7;
    map.ApplyServerInfo(capped);
    EXPECT_EQ(map.MaxZoomLevel, 7);
}

TEST_F(WmsMapTest, CopiesAndComparison)
{
    VWMSMap map;
    ASSERT_TRUE(map.SetName(L"Survey"));
    ASSERT_TRUE(map.SetUrl(Server.WideUrl("/wms/copied")));
    VMemoryStream body = StreamOf(CapabilitiesDocument(TwoLayers));
    ASSERT_TRUE(map.ParseCapabilities(&body));

    VWMSMap copy(map);
    EXPECT_EQ(copy, map);
    EXPECT_EQ(copy.GetCacheId(), map.GetCacheId());
    // The default-layers flag, an error and a changed callback are added to the copy only;
    // equality ignores all three.
    copy.SetApplyDefaultLayers(true);
    copy.AddError(nullptr);
    copy.SetChangedCallback([] {});
    EXPECT_EQ(copy, map) << "default-layers flag, callbacks and errors are not compared";

    // Flipping the lowest bit of the last character changes the capabilities text by one byte,
    // which is enough to make the maps unequal.
    copy.CapabilitiesText.back() ^= 1;
    EXPECT_NE(copy, map);
    copy = map;
    EXPECT_EQ(copy, map);
    EXPECT_EQ(copy.GetErrors().size(), 1u) << "assignment keeps the target's errors";
    copy.MaxZoomLevel = 0;
    EXPECT_NE(copy, map) << "a maximum zoom level of 0 is not none";
    copy = map;
    // Visibility of a child layer takes part in equality.
    copy.Layers[0].Children[1].Visible = true;
    EXPECT_NE(copy, map);
    copy = map;
    copy.Formats[3] = L"image/bmp";
    EXPECT_NE(copy, map);

    // A copy without layers asks for the capabilities, without a completion; offline nothing is
    // recorded.
    VWMSMap empty;
    ASSERT_TRUE(empty.SetUrl(Server.WideUrl("/wms/copied")));
    {
        // Copying a map without layers starts a capabilities request, but offline it records no
        // error because the request has no completion.
        const VWMSMap offlineCopy(empty);
        EXPECT_TRUE(offlineCopy.GetErrors().empty());
    }
    Server.PutWmsDocument("copied", CapabilitiesDocument(TwoLayers));
    Environment.SetOnline(true);
    // Online, the copy fetches the document by itself, and the server sees one request with
    // request=GetCapabilities appended.
    VWMSMap onlineCopy(empty);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !onlineCopy.Layers.empty(); }, 20000));
    EXPECT_EQ(Server.RequestPaths(), std::vector<std::string>{"/wms/copied?request=GetCapabilities"});
}

TEST(WmsMap, EachMessageIsRecordedOnceNewestLast)
{
    VWMSMap map;
    const VMemoryStream empty;
    // Traced: the first nullptr files the no-internet message at [0], and the empty stream files
    // the no-response message at [1].
    map.AddError(nullptr);
    map.AddError(&empty);
    const VDateTime first = map.GetErrors()[0].Time;
    // The second nullptr moves the no-internet message to the end with a new time instead of
    // adding it again, so two entries remain.
    map.AddError(nullptr);
    ASSERT_EQ(map.GetErrors().size(), 2u);
    EXPECT_EQ(map.GetErrors()[0].Message, WmsNoResponseMessage);
    EXPECT_EQ(map.GetErrors()[1].Message, WmsNoInternetMessage);
    EXPECT_GE(map.GetErrors()[1].Time.Ticks(), first.Ticks());
    // The line break between the sentences must be "\n\r" in that order.
    EXPECT_NE(std::wstring(WmsNoInternetMessage).find(L"found.\n\rPlease"), std::wstring::npos);
    const VDateTime now = VDateTime::NowUtc();
    // The time lies within a minute of VDateTime::NowUtc, so errors are stamped in UTC.
    EXPECT_LE(std::abs(now.Ticks() - map.GetErrors()[1].Time.Ticks()), VDateTime::TicksPerMinute()) << "UTC";
    map.ClearErrors();
    EXPECT_TRUE(map.GetErrors().empty());
}

// ---- GetMap request and cache identity

TEST(WmsRequest, QueriesJoinTheServerUrl)
{
    struct VCase
    {
        const wchar_t* Url;
        const wchar_t* Expected;
    };
    // A URL without '?' gets '?', and any other gets '&', even after a bare trailing '?', which
    // gives "?&".
    for (const VCase& c :
         {VCase{L"http://h/wms", L"http://h/wms?q=1"}, VCase{L"http://h/wms?a=b", L"http://h/wms?a=b&q=1"},
          VCase{L"http://h/wms?", L"http://h/wms?&q=1"}})
        EXPECT_EQ(AppendQuery(c.Url, L"q=1"), c.Expected);
}

TEST(WmsRequest, GetMapRequests)
{
    struct VCase
    {
        const char* What;
        std::wstring Url;
        std::wstring Version;
        std::map<int32_t, std::wstring> Formats;
        std::vector<VWMSLayer> Layers;
        std::wstring Expected;
    };
    VWMSLayer world = Tree(L"w", true);
    world.Crs = {L"EPSG:4326"};
    VWMSLayer a = Tree(L"A", true, {{L"B", true}, {L"C", true}});
    VWMSLayer aWithHiddenC = Tree(L"A", true, {{L"B", true}, {L"C", false}});
    VWMSLayer unnamed = Tree(L"", true, {{L"B", true}, {L"C", true}});
    VWMSLayer ampersand = Tree(L"A&B", true);
    ampersand.BoundingBoxes[L"CRS:84"] = VWMSBoundingBox(0, 0, 1, 1, L"CRS:84");
    // PNG is chosen from these three, and its "; mode=8bit" is encoded as ";%20mode%3D8bit": ';'
    // stays, while the space and '=' are encoded.
    const std::map<int32_t, std::wstring> png = {
        {0, L"image/gif"}, {1, L"image/png; mode=8bit"}, {2, L"image/jpeg"}};
    // The parameter order is fixed: request, version, layers, styles, then srs or crs, format,
    // transparent and bgcolor.
    for (const VCase& c : {
             // Only the exact version "1.3.0" writes crs, as the "1.3" case shows. A layer without
             // a CRS list still gets srs=EPSG:4326 from its default world box.
             VCase{"1.1.1 with a query",
                   L"http://h/wms?SERVICE=WMS",
                   L"1.1.1",
                   png,
                   {world},
                   L"http://h/wms?SERVICE=WMS&request=GetMap&version=1.1.1&layers=w&styles=&srs=EPSG:4326"
                   L"&format=image/png;%20mode%3D8bit&transparent=TRUE&bgcolor=0xffffff"},
             VCase{
                 "1.3.0 gives crs",
                 L"http://h/wms",
                 L"1.3.0",
                 {{2, L"image/jpeg"}},
                 {world},
                 L"http://h/wms?request=GetMap&version=1.3.0&layers=w&styles=&crs=EPSG:4326&format=image/jpeg"
                 L"&transparent=TRUE&bgcolor=0xffffff"},
             VCase{"1.3 gives srs",
                   L"http://h/wms",
                   L"1.3",
                   {{3, L"image/bmp"}},
                   {world},
                   L"http://h/wms?request=GetMap&version=1.3&layers=w&styles=&srs=EPSG:4326&format=image/bmp"
                   L"&transparent=TRUE&bgcolor=0xffffff"},
             VCase{"the capabilities query goes, in any case",
                   L"http://h/wms?REQUEST=GETCAPABILITIES&SERVICE=WMS",
                   L"1.1.1",
                   {{0, L"image/gif"}},
                   {},
                   L"http://h/wms?&SERVICE=WMS&request=GetMap&version=1.1.1&layers=&styles=&format=image/none"
                   L"&transparent=TRUE&bgcolor=0xffffff"},
             VCase{"a named parent and its children",
                   L"h",
                   L"1.1.1",
                   {},
                   {a},
                   L"h?request=GetMap&version=1.1.1&layers=A,B,C&styles=&srs=EPSG:4326&format=image/none"
                   L"&transparent=TRUE&bgcolor=0xffffff"},
             VCase{"a hidden child",
                   L"h",
                   L"1.1.1",
                   {},
                   {aWithHiddenC},
                   L"h?request=GetMap&version=1.1.1&layers=B&styles=&srs=EPSG:4326&format=image/none"
                   L"&transparent=TRUE&bgcolor=0xffffff"},
             VCase{"an unnamed root",
                   L"h",
                   L"1.1.1",
                   {},
                   {unnamed},
                   L"h?request=GetMap&version=1.1.1&layers=B,C&styles=&srs=EPSG:4326&format=image/none"
                   L"&transparent=TRUE&bgcolor=0xffffff"},
             VCase{"values are percent-encoded",
                   L"h",
                   L"1.1.1&x=1",
                   {{1, L"image/png+x"}},
                   {ampersand},
                   L"h?request=GetMap&version=1.1.1%26x%3D1&layers=A%26B&styles=&srs=CRS:84&format=image/"
                   L"png%2Bx"
                   L"&transparent=TRUE&bgcolor=0xffffff"},
         })
    {
        // Each case sets the fields directly, so only GetMapRequest's own rules are tested.
        VWMSMap map;
        ASSERT_TRUE(map.SetUrl(c.Url));
        map.Version = c.Version;
        map.Formats = c.Formats;
        map.Layers = c.Layers;
        EXPECT_EQ(map.GetMapRequest(), c.Expected) << c.What;
    }

    VWMSMap map;
    // No formats gives -1 and "image/none", and GIF alone is never chosen. With BMP and JPEG, JPEG
    // (kind 2) wins; adding PNG makes kind 1 win.
    EXPECT_EQ(map.GetImageFormat(), -1);
    map.Formats = {{0, L"image/gif"}};
    EXPECT_EQ(map.GetImageFormat(), -1) << "GIF is never chosen";
    EXPECT_EQ(map.GetImageFormatText(), L"image/none");
    map.Formats[3] = L"image/bmp";
    map.Formats[2] = L"image/jpeg";
    EXPECT_EQ(map.GetImageFormat(), 2);
    map.Formats[1] = L"image/png";
    EXPECT_EQ(map.GetImageFormat(), 1);
    EXPECT_EQ(map.GetImageFormatText(), L"image/png");
    // é is encoded as its UTF-8 bytes C3 A9, and a space as %20 rather than '+'.
    EXPECT_EQ(EncodeQueryValue(L"x y+\u00e9#?"), L"x%20y%2B%C3%A9%23%3F");
}

TEST(WmsRequest, TheCacheIdentityIsTheShortHexOfTheSha1)
{
    // Digests computed apart: 0a ff 3c 39 1d bc f7 0b b1 50 ... 00 0a dd.
    VWMSMap map;
    ASSERT_TRUE(map.SetUrl(L"http://127.0.0.1/wms?n=84378"));
    // Each digest byte is written in hex without its leading zero: 0a gives "a", 0b gives "b" and
    // 00 gives "0", so the text starts "aff3c391dbcf7bb150". The length of the result varies with
    // the digest.
    EXPECT_EQ(map.GetCacheId(), L"aff3c391dbcf7bb150a440c375898d170add");

    ASSERT_TRUE(map.SetUrl(L"http://x/wms"));
    map.Version = L"1.3.0";
    // Here the identity takes in the URL, the version and the layers' names and visibility.
    map.Layers = {Tree(L"", true, {{L"A&B", false}})};
    const std::wstring identity = map.GetCacheId();
    EXPECT_EQ(identity, L"29b1c07a626cce6cd191f9ddbd9fedf9d51e9f6");

    map.Layers[0].Children[0].Visible = true;
    EXPECT_NE(map.GetCacheId(), identity) << "visibility counts";
    map.Layers[0].Children[0].Visible = false;
    // Hiding the child again gives back the earlier identity, so the identity is computed afresh
    // on each call.
    EXPECT_EQ(map.GetCacheId(), identity);
    map.Layers[0].Children[0].Name = L"A&C";
    EXPECT_NE(map.GetCacheId(), identity) << "names count";
}

// ---- Capabilities requests

TEST_F(WmsMapTest, AGoodAnswerFillsTheMapAndWritesTheConfiguration)
{
    Environment.SetOnline(true);
    Server.PutWmsDocument("good", CapabilitiesDocument(TwoLayers));
    VWMSMap map;
    ASSERT_TRUE(map.SetUrl(Server.WideUrl("/wms/good?SERVICE=WMS&REQUEST=GETCAPABILITIES")));
    ASSERT_TRUE(Refresh(map));
    // The URL's own query is kept as written, and request=GetCapabilities is appended although
    // REQUEST=GETCAPABILITIES is already there.
    EXPECT_EQ(
        Server.RequestPaths(),
        std::vector<std::string>{"/wms/good?SERVICE=WMS&REQUEST=GETCAPABILITIES&request=GetCapabilities"});
    EXPECT_EQ(map.GetName(), L"Hand made");
    ASSERT_EQ(map.Layers.size(), 1u);
    EXPECT_EQ(map.Layers[0].Children.size(), 2u);
    // The raw answer is kept byte for byte.
    EXPECT_EQ(map.CapabilitiesText, CapabilitiesDocument(TwoLayers));
    EXPECT_TRUE(map.GetErrors().empty());
    // A good answer writes the configuration file, which the failures below never do.
    EXPECT_TRUE(IsFile(Environment.ConfigPath()));
    // GetMapRequest drops the capabilities query from the URL, whatever its case.
    EXPECT_EQ(map.GetMapRequest().find(L"GETCAPABILITIES"), std::wstring::npos);

    // The same answer again keeps the identity of the tiles.
    const std::wstring identity = map.GetCacheId();
    // Showing a layer changes the identity. Hiding all of them and fetching the same answer again
    // brings the first identity back.
    map.Layers[0].Children[0].Visible = true;
    const std::wstring chosen = map.GetCacheId();
    EXPECT_NE(chosen, identity);
    map.SetVisibleLayers({});
    ASSERT_TRUE(Refresh(map));
    EXPECT_EQ(map.GetCacheId(), identity);
}

TEST_F(WmsMapTest, EmptyHtmlOrMalformedAnswersRecordTheNoResponseError)
{
    Environment.SetOnline(true);
    Server.PutWmsDocument("malformed", "<WMS_Capabilities><Capability><Layer>");
    Server.PutWmsDocument("nolayers", CapabilitiesDocument(""));
    // Every path, whether it ends in an empty body, a status answer, a missing document, a
    // malformed document or one without layers, must end the same way.
    for (const char* path :
         {"/bytes/", "/status/200", "/status/500", "/wms/malformed", "/wms/nolayers", "/wms/missing"})
    {
        VWMSMap map;
        ASSERT_TRUE(map.SetUrl(Server.WideUrl(path)));
        EXPECT_FALSE(Refresh(map)) << path;
        ASSERT_EQ(map.GetErrors().size(), 1u) << path;
        EXPECT_EQ(map.GetErrors()[0].Message, WmsNoResponseMessage);
        // A second failure with the same message keeps the single entry.
        EXPECT_FALSE(Refresh(map)) << path;
        EXPECT_EQ(map.GetErrors().size(), 1u) << "never the same message twice";
        EXPECT_TRUE(map.Layers.empty());
    }
    // No failure writes the configuration file.
    EXPECT_FALSE(IsFile(Environment.ConfigPath()));
}

// A server that sends a byte of its capabilities every half second is never silent, but stays below
// the minimum rate (over two seconds here): the download ends as a lost answer does.
TEST_F(WmsMapTest, ATrickleOfCapabilitiesEndsAsANoResponse)
{
    struct VMinimumRateSeconds
    {
        // The guard sets a two-second minimum and restores the earlier value in its destructor,
        // even when an ASSERT below returns early.
        const uint32_t Previous = VAsyncDownload::SetMinimumRateSeconds(2);
        ~VMinimumRateSeconds() { VAsyncDownload::SetMinimumRateSeconds(Previous); }
    } minimumRate;
    Environment.SetOnline(true);
    VWMSMap map;
    ASSERT_TRUE(map.SetUrl(Server.WideUrl(TricklePath)));
    EXPECT_FALSE(Refresh(map));
    ASSERT_EQ(map.GetErrors().size(), 1u);
    EXPECT_EQ(map.GetErrors()[0].Message, WmsNoResponseMessage);
    EXPECT_TRUE(map.Layers.empty());
}

TEST_F(WmsMapTest, DefaultLayersOfTheMatchingServerAreAppliedAfterAFailureToo)
{
    Environment.SetOnline(true);
    Server.PutWmsDocument("good", CapabilitiesDocument(TwoLayers));
    Server.PutWmsDocument("malformed", "<WMS_Capabilities>");
    VWMSMap map;
    // The name of built-in server 0 selects its default layers. Of those, only names the document
    // has, Coastlines and Rivers, are shown, and the flag is cleared once they apply.
    ASSERT_TRUE(map.SetName(GetDefaultWmsServers()[0].Name));
    ASSERT_TRUE(map.SetUrl(Server.WideUrl("/wms/good")));
    map.SetApplyDefaultLayers(true);
    ASSERT_TRUE(Refresh(map));
    EXPECT_EQ(map.GetVisibleLayerNames(), (std::vector<std::wstring>{L"Coastlines", L"Rivers"}));
    EXPECT_FALSE(map.ApplyDefaultLayers);

    // A failure leaves the layers; the default layers still apply to them, once.
    map.SetVisibleLayers({});
    map.SetApplyDefaultLayers(true);
    // The same URL keeps the layers. A malformed answer handed in directly then records one error
    // and empties the capabilities text, while the defaults are applied to the kept layers.
    ASSERT_TRUE(map.SetUrl(Server.WideUrl("/wms/good")));
    VMemoryStream malformed = StreamOf("<WMS_Capabilities>");
    map.OnCapabilitiesDownloaded(&malformed);
    EXPECT_EQ(map.GetVisibleLayerNames(), (std::vector<std::wstring>{L"Coastlines", L"Rivers"}));
    EXPECT_FALSE(map.ApplyDefaultLayers);
    EXPECT_EQ(map.GetErrors().size(), 1u);
    EXPECT_TRUE(map.CapabilitiesText.empty());

    // Another name gets no defaults.
    ASSERT_TRUE(map.SetName(L"Not built in"));
    map.SetVisibleLayers({});
    map.SetApplyDefaultLayers(true);
    ASSERT_TRUE(Refresh(map));
    EXPECT_TRUE(map.GetVisibleLayerNames().empty());
}

TEST_F(WmsMapTest, OfflineRequests)
{
    VWMSMap map;
    ASSERT_TRUE(map.SetUrl(Server.WideUrl("/wms/good")));
    // Offline and without a completion, the request records no error.
    map.RequestCapabilities(nullptr);
    EXPECT_TRUE(map.GetErrors().empty()) << "without a completion nothing happens";

    VCompletions completions;
    map.RequestCapabilities(completions.Closure());
    // With a completion it completes with false before returning, records the no-internet message
    // and sends nothing.
    EXPECT_EQ(completions.Results, std::vector<bool>{false}) << "at once";
    ASSERT_EQ(map.GetErrors().size(), 1u);
    EXPECT_EQ(map.GetErrors()[0].Message, WmsNoInternetMessage);
    EXPECT_TRUE(Server.RequestPaths().empty());
}

TEST_F(WmsMapTest, AnswersThatMustNotArriveDoNot)
{
    Environment.SetOnline(true);
    Server.PutWmsDocument("good", CapabilitiesDocument(TwoLayers));

    // A map that never got a URL ignores an answer.
    VWMSMap unset;
    VCompletions completions;
    // A map with no URL sends nothing. A downloaded answer handed to it is neither parsed nor
    // completed.
    unset.RequestCapabilities(completions.Closure());
    VMemoryStream good = StreamOf(CapabilitiesDocument(TwoLayers));
    unset.OnCapabilitiesDownloaded(&good);
    EXPECT_TRUE(unset.Layers.empty());
    EXPECT_TRUE(completions.Results.empty());
    EXPECT_TRUE(Server.RequestPaths().empty());

    // A cancelled request and a map destroyed while it waits never complete.
    VWMSMap cancelled;
    ASSERT_TRUE(cancelled.SetUrl(Server.WideUrl("/stall")));
    cancelled.RequestCapabilities(completions.Closure());
    {
        auto destroyed = std::make_unique<VWMSMap>();
        ASSERT_TRUE(destroyed->SetUrl(Server.WideUrl("/stall")));
        destroyed->RequestCapabilities(completions.Closure());
        // Both /stall requests have reached the server before the one map is destroyed and the
        // other cancelled.
        ASSERT_TRUE(Server.WaitForRequests(2, Ostrolux::Test::LoadedMachineWaitMs));
        destroyed.reset();
    }
    cancelled.CancelCapabilitiesRequest();
    // The wait lets any queued completion run, and none may.
    QTest::qWait(100);
    EXPECT_TRUE(completions.Results.empty());

    // Nor does an answer that has arrived but waits for the UI thread while the map goes: the map
    // neither parses it nor calls the completion of an owner that may be going too.
    {
        auto destroyed = std::make_unique<VWMSMap>();
        ASSERT_TRUE(destroyed->SetUrl(Server.WideUrl("/wms/good")));
        destroyed->RequestCapabilities(completions.Closure());
        // The count includes the two /stall requests, so the third is this map's request.
        ASSERT_TRUE(Server.WaitForRequests(3, Ostrolux::Test::LoadedMachineWaitMs));
        // The UI thread does not run meanwhile, so the answer stays queued.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        destroyed.reset();
    }
    QTest::qWait(100);
    EXPECT_TRUE(completions.Results.empty());
    // The answer was never parsed, so no configuration file was written.
    EXPECT_FALSE(IsFile(Environment.ConfigPath()));

    // A new request replaces a running one: one completion, from the second.
    VWMSMap twice;
    ASSERT_TRUE(twice.SetUrl(Server.WideUrl("/wms/good")));
    twice.RequestCapabilities(completions.Closure());
    // Refresh itself demands exactly one completion on the fixture's list.
    EXPECT_TRUE(Refresh(twice));
    QTest::qWait(100);
    EXPECT_LE(completions.Results.size(), 1u);
}

// ---- Tiles

TEST_F(WmsMapTest, TileCallsAndCallbacks)
{
    VWMSMap map;
    int changes = 0;
    VWMSTileList tiles;
    VWMSTileList fallback;
    const VWMSBoundingBox view = VWMSBoundingBox::World(L"CRS:84");
    // A map without layers collects nothing, returns false and leaves both lists empty. The calls
    // that follow must do nothing on such a map or on a null tile.
    EXPECT_FALSE(
        map.CollectTiles(this, VIntRect(0, 0, 256, 256), view, tiles, &fallback, [&] { ++changes; }));
    EXPECT_FALSE(map.CollectCachedTiles(this, VIntRect(0, 0, 256, 256), view, tiles, nullptr, nullptr));
    EXPECT_TRUE(tiles.empty() && fallback.empty());
    EXPECT_FALSE(map.IsDownloadingTiles());
    map.CancelTileRequests(this);
    map.RemoveCachedTile(VRefCountPtr<VWMSTile>());
    map.CacheTile(VRefCountPtr<VWMSTile>());

    // The first closure given becomes the changed callback; a set one stays.
    map.NotifyChanged();
    EXPECT_EQ(changes, 1);
    // A callback is already set, so this closure is ignored and the count rises by 1, not 10.
    map.CollectTiles(this, VIntRect(0, 0, 256, 256), view, tiles, nullptr, [&] { changes += 10; });
    map.NotifyChanged();
    EXPECT_EQ(changes, 2);
    // SetChangedCallback replaces the callback, and ClearCallbacks removes it.
    map.SetChangedCallback([&] { changes += 100; });
    map.NotifyChanged();
    EXPECT_EQ(changes, 102);
    map.ClearCallbacks();
    map.NotifyChanged();
    EXPECT_EQ(changes, 102);
}

TEST_F(WmsMapTest, TheTileGridComesFromTheFirstRootLayer)
{
    VWMSMap map;
    ASSERT_TRUE(map.SetUrl(L"http://h/mapserv?SERVICE=WMS&VERSION=1.3.0"));
    VMemoryStream body = StreamOf(Ostrolux::Test::MapServerCapabilities130);
    ASSERT_TRUE(map.ParseCapabilities(&body));

    VWMSTileGrid grid = map.MakeTileGrid();
    // The grid carries the map's cache identity, which each tile request below also carries.
    EXPECT_EQ(grid.CacheIdentity, map.GetCacheId());
    EXPECT_EQ(grid.GridExtent, VWMSBoundingBox::World(L"EPSG:4326"));
    EXPECT_EQ(grid.DataExtent, VWMSBoundingBox::World(L"EPSG:4326")) << "nothing visible";
    EXPECT_EQ(grid.MinZoom, 1);
    EXPECT_EQ(grid.MaxZoom, 15);

    map.SetVisibleLayers({L"countries"});
    // MaxZoomLevel caps the grid's maximum zoom.
    map.MaxZoomLevel = 9;
    grid = map.MakeTileGrid();
    EXPECT_EQ(grid.DataExtent, VWMSBoundingBox(-180, -90, 180, 83.64513, L"EPSG:4326"));
    EXPECT_EQ(grid.MaxZoom, 9);
    // Zoom 3 is the first whose tiles (40 x 45 degrees) the layer spans four across and two down; the
    // world then takes columns 0 to 9 and the rows up to the layer's north, 0 to 3.
    EXPECT_EQ(grid.MinZoom, 3);
    const std::vector<VWMSTileRequest> requests =
        grid.GetTileRequests(VWMSBoundingBox::World(L"CRS:84"), VIntRect(0, 0, 512, 256));
    // Columns 0 to 9 and rows 0 to 3 give 10 × 4 = 40 requests.
    ASSERT_EQ(requests.size(), 40u);
    // The last request is the tile at column 9, row 3 of zoom 3.
    EXPECT_EQ(requests.back().GetTileName(), L"z3.0 x9.0 y3.0");
    EXPECT_EQ(requests.back().CacheIdentity, map.GetCacheId());

    // A layer offered only in Web Mercator gets a square world of finite metres.
    map.Layers[0].BoundingBoxes.clear();
    map.Layers[0].Children[0].BoundingBoxes = {
        {L"EPSG:3857", VWMSBoundingBox(-1e6, -1e6, 1e6, 1e6, L"EPSG:3857")}};
    map.Layers[0].Children[0].Crs = {L"EPSG:3857"};
    grid = map.MakeTileGrid();
    EXPECT_EQ(grid.GridExtent.Crs, L"EPSG:3857");
    EXPECT_TRUE(std::isfinite(grid.GridExtent.MaxY));
    // The grid's extent is square, so MaxY matches MaxX within a metre.
    EXPECT_NEAR(grid.GridExtent.MaxY, grid.GridExtent.MaxX, 1.0);
    // GetCrsText now gives the readable name of EPSG:3857.
    EXPECT_EQ(map.GetCrsText(), L"WGS 84 / Pseudo-Mercator");
}

} // namespace
} // namespace Ostrolux

// "WmsConfig.xml": the capabilities document with the visible-layers block, written after answers and
// on demand, and read back, only for the built-in server whose title it carries, when the server fails
// or the machine is offline.
#include "foundation/files/FileSystem.h"
#include "foundation/text/Encoding.h"
#include "tests/support/HangGuard.h"
#include "tests/support/WmsCapabilitiesFixture.h"
#include "tests/support/WmsTestEnvironment.h"
#include "toolkit/application/MemoryStream.h"
#include "wms/WMSMap.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::CapabilitiesDocument;
using Ostrolux::Test::StreamOf;
using Ostrolux::Test::VCapabilitiesParts;
using Ostrolux::Test::VWmsTestEnvironment;

// The Cubewerx entry's title in other letter case, and one layer tree of awkward names.
const std::string CubewerxTitle = "cubeSERV demo WMS";
const std::string Layers =
    "<Layer><Title>Root</Title><CRS>EPSG:4326</CRS>"
    "<Layer><Name>A&amp;B</Name></Layer><Layer><Name>&lt;x&gt;</Name></Layer>"
    "<Layer><Name>Z\xC3\xBCrich</Name></Layer><Layer><Name>hidden</Name></Layer></Layer>";

class WmsConfigTest : public testing::Test
{
protected:
    // Reads the whole file as raw bytes; binary mode keeps the "\r\n" line ends that the expected
    // texts spell out. A missing file reads as an empty string.
    std::string ReadConfig() const
    {
        std::ifstream file(WideToUtf8(Environment.ConfigPath()), std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        return content.str();
    }

    // Replaces the file with exactly these bytes, truncating anything longer that was there
    // before.
    void WriteConfig(const std::string& bytes) const
    {
        std::ofstream file(WideToUtf8(Environment.ConfigPath()), std::ios::binary | std::ios::trunc);
        file << bytes;
    }

    // A map named after a built-in server, filled from a document.
    static std::unique_ptr<VWMSMap> MapOf(const std::wstring& name, const std::string& document)
    {
        // Name and URL are set before the answer arrives. The document is then fed in as a
        // downloaded answer, which is what writes the configuration file in the test below.
        auto map = std::make_unique<VWMSMap>();
        EXPECT_TRUE(map->SetName(name));
        EXPECT_TRUE(map->SetUrl(L"http://127.0.0.1/wms?"));
        VMemoryStream body = StreamOf(document);
        map->OnCapabilitiesDownloaded(&body);
        return map;
    }

    // An offline refresh, which falls back on the configuration file.
    static void RefreshOffline(VWMSMap& map)
    {
        // `completed` becomes true only when the callback reports failure. The check right after
        // the call expects that failure to have been reported already, before any event loop runs.
        bool completed = false;
        map.RequestCapabilities([&](bool ok) { completed = !ok; });
        EXPECT_TRUE(completed);
        // Drops the callback, so the map no longer holds the lambda that refers to the local
        // `completed`.
        map.ClearCallbacks();
    }

    VWmsTestEnvironment Environment;
};

// The expected file is the answer minus its closing root tag, then the block, then the root tag
// again. Each line ends in "\r\n" and is indented with tabs.
TEST_F(WmsConfigTest, TheBlockGoesBeforeTheClosingRootTag)
{
    const std::string document =
        "<?xml version=\"1.0\"?>\n<WMT_MS_Capabilities version=\"1.1.1\"><Service><Name>N"
        "</Name><Title>T</Title></Service><Capability><Layer><Name>Coastlines</Name></Layer>"
        "<Layer><Name>Rivers</Name></Layer></Capability></WMT_MS_Capabilities>";
    // Everything before the last '<', that is, the document without "</WMT_MS_Capabilities>".
    const std::string head = document.substr(0, document.rfind('<'));
    const std::unique_ptr<VWMSMap> map = MapOf(L"Survey", document);
    EXPECT_EQ(Environment.ConfigPath(), GetAppDataFolder(true, false) + L"/WmsConfig.xml");
    EXPECT_EQ(ReadConfig(),
              head + "\r\n\t<VisibleLayers>\r\n\t</VisibleLayers>\r\n</WMT_MS_Capabilities>\r\n")
        << "written after the answer";

    // Saving on demand writes each visible name on its own VLayerName line, in the order given.
    map->SetVisibleLayers({L"Coastlines", L"Rivers"});
    map->SaveConfig();
    EXPECT_EQ(ReadConfig(), head + "\r\n\t<VisibleLayers>\r\n\t\t<VLayerName>Coastlines</VLayerName>\r\n"
                                   "\t\t<VLayerName>Rivers</VLayerName>\r\n\t</VisibleLayers>\r\n"
                                   "</WMT_MS_Capabilities>\r\n");

    // A second save replaces the block rather than adding another after the first one.
    map->SetVisibleLayers({L"Rivers"});
    map->SaveConfig();
    EXPECT_EQ(ReadConfig(), head + "\r\n\t<VisibleLayers>\r\n\t\t<VLayerName>Rivers</VLayerName>\r\n"
                                   "\t</VisibleLayers>\r\n</WMT_MS_Capabilities>\r\n")
        << "one block, the second choice";
    // The block lives only in the file; the map's own capabilities text stays the document as
    // answered.
    EXPECT_EQ(map->CapabilitiesText, document);

    // Written whole through a temporary file: nothing else is left in the folder.
    const std::vector<VFileInfo> files = ListDirectory(Environment.ConfigFolder() + L"/*");
    // Only the configuration file is in the folder, so no temporary file is left behind after the
    // write.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].Name, Environment.ConfigPath());
    // The user's alone.
    struct stat status = {};
    // Only the permission bits are compared: read and write for the owner, nothing for group or
    // others.
    ASSERT_EQ(stat(WideToUtf8(Environment.ConfigPath()).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(WmsConfigTest, MapsWithoutAPlaceForTheBlockLeaveTheFileAlone)
{
    // A map that never received capabilities has no root tag to put the block before, so the file
    // is left alone.
    WriteConfig("kept");
    VWMSMap never;
    never.SaveConfig();
    EXPECT_EQ(ReadConfig(), "kept") << "no capabilities";

    // Text with no '<' offers no closing tag either.
    never.CapabilitiesText = "no markup at all";
    never.SaveConfig();
    EXPECT_EQ(ReadConfig(), "kept") << "no '<'";
}

TEST_F(WmsConfigTest, NamesRoundTripThroughEscapesAndReferences)
{
    // The answer carries the built-in entry's title in different letter case.
    const std::string document = CapabilitiesDocument(Layers, {.Title = CubewerxTitle});
    std::unique_ptr<VWMSMap> map = MapOf(L"Cubewerx Demo Server", document);
    map->SetVisibleLayers({L"A&B", L"<x>", L"Z\u00fcrich"});
    map->Layers[0].Visible = true;
    map->SaveConfig();
    const std::string saved = ReadConfig();
    for (const char* line : {"<VLayerName></VLayerName>", "<VLayerName>A&amp;B</VLayerName>",
                             "<VLayerName>&lt;x&gt;</VLayerName>", "<VLayerName>Z&#252;rich</VLayerName>"})
        EXPECT_NE(saved.find(line), std::string::npos) << line;

    // A fresh map of the same server, offline: the saved tree and choice come back; the unnamed root's
    // empty entry shows nothing.
    VWMSMap restored;
    // The URL differs from the one the file was written for; the file is still restored for a map
    // of this name.
    ASSERT_TRUE(restored.SetName(L"Cubewerx Demo Server"));
    ASSERT_TRUE(restored.SetUrl(L"http://127.0.0.1/other"));
    RefreshOffline(restored);
    // The saved tree comes back with the root as its only top entry.
    ASSERT_EQ(restored.Layers.size(), 1u);
    // The root's empty name is not among the visible names, although its entry was saved.
    EXPECT_EQ(restored.GetVisibleLayerNames(), (std::vector<std::wstring>{L"A&B", L"<x>", L"Z\u00fcrich"}));
    EXPECT_EQ(restored.ServiceTitle, L"cubeSERV demo WMS") << "a title differing in case is accepted";
    EXPECT_TRUE(restored.CapabilitiesText.empty()) << "loading keeps the capabilities text";
    // Exactly one error is recorded for the offline refresh.
    EXPECT_EQ(restored.GetErrors().size(), 1u);

    // A failed answer falls back on the file too.
    VWMSMap failed;
    ASSERT_TRUE(failed.SetName(L"Cubewerx Demo Server"));
    ASSERT_TRUE(failed.SetUrl(L"http://127.0.0.1/other"));
    // An HTML page is not a capabilities answer. It is reported as no response and the file is
    // read instead, giving the same choice as the offline map.
    VMemoryStream html = StreamOf("<html><body>Bad gateway</body></html>");
    failed.OnCapabilitiesDownloaded(&html);
    EXPECT_EQ(failed.GetVisibleLayerNames(), restored.GetVisibleLayerNames());
    EXPECT_EQ(failed.GetErrors().at(0).Message, WmsNoResponseMessage);
}

TEST_F(WmsConfigTest, FilesThatDoNotFitOrDoNotLoadRestoreNothing)
{
    // A file that would restore, used whole, cut in half, or under a different map name.
    const std::string fitting = CapabilitiesDocument(Layers, {.Title = CubewerxTitle});
    struct VCase
    {
        const char* What;
        std::wstring MapName;
        std::string File;
    };
    for (const VCase& c : {
             VCase{"another server's file", L"Cubewerx Demo Server",
                   CapabilitiesDocument(Layers, {.Title = "World Map"})},
             VCase{"a map that is no built-in server", L"Survey", fitting},
             VCase{"a cut file", L"Cubewerx Demo Server", fitting.substr(0, fitting.size() / 2)},
             VCase{"a Service without Title", L"Cubewerx Demo Server",
                   "<WMS_Capabilities><Service><Name>x</Name></Service><Capability><Layer/></Capability>"
                   "</WMS_Capabilities>"},
             VCase{"a number that does not convert", L"Cubewerx Demo Server",
                   CapabilitiesDocument(
                       "<Layer><MinScaleDenominator>many</MinScaleDenominator></Layer>",
                       {.Formats = "<Format>image/gif</Format>", .Version = "9.9", .Title = CubewerxTitle})},
             VCase{"no layers", L"Cubewerx Demo Server",
                   CapabilitiesDocument(
                       "",
                       {.Formats = "<Format>image/gif</Format>", .Version = "9.9", .Title = CubewerxTitle})},
             VCase{"not XML", L"Cubewerx Demo Server", std::string("\x89PNG\r\n\x1a\n", 8)},
         })
    {
        // Each case replaces the file before a fresh map is built.
        WriteConfig(c.File);
        // The map as a failed answer (one whose parse stopped short) left it: layers, texts and formats.
        VWMSMap map;
        ASSERT_TRUE(map.SetName(c.MapName));
        ASSERT_TRUE(map.SetUrl(L"http://127.0.0.1/wms"));
        VMemoryStream answer = StreamOf(CapabilitiesDocument("<Layer><Name>kept</Name></Layer>"));
        // Fills the map from an answer with the single layer "kept". The copy below records the
        // layers, texts and formats that a refused file must leave exactly as they were.
        ASSERT_TRUE(map.ParseCapabilities(&answer));
        map.SetVisibleLayers({L"kept"});
        const VWMSMap before = map;

        EXPECT_NO_THROW(RefreshOffline(map)) << c.What;
        EXPECT_EQ(map, before) << c.What;
        EXPECT_EQ(map.GetVisibleLayerNames(), std::vector<std::wstring>{L"kept"}) << c.What;
        // Reading, failed or not, never rewrites the file.
        EXPECT_EQ(ReadConfig(), c.File) << c.What;
    }

    // No file at all.
    RemoveFile(Environment.ConfigPath());
    VWMSMap map;
    ASSERT_TRUE(map.SetName(L"Cubewerx Demo Server"));
    RefreshOffline(map);
    // Without a file, a map that never had capabilities ends with no layers.
    EXPECT_TRUE(map.Layers.empty());

    // Nor a FIFO, on which a plain open would wait for ever.
    ASSERT_EQ(mkfifo(WideToUtf8(Environment.ConfigPath()).c_str(), 0600), 0);
    // The guard stays in scope for the rest of the test, while the FIFO stands in for the file.
    const Ostrolux::Test::VHangGuard guard;
    VWMSMap piped;
    ASSERT_TRUE(piped.SetName(L"Cubewerx Demo Server"));
    // No writer ever opens the FIFO, yet the refresh returns and restores no layers.
    RefreshOffline(piped);
    EXPECT_TRUE(piped.Layers.empty());
}

} // namespace
} // namespace Ostrolux

#pragma once

// MapServer's mapserv as a real WMS peer on loopback: a fresh folder with the map file
// tests/support/TestWms.map, the program's background map as a shapefile set (WorldCoastline .shp,
// .shx and .dbf) and a MapServer configuration file that fixes that map file, served by the loopback
// test server's bridge (/mapserv), which runs one mapserv as a FastCGI program for the server's
// lifetime. The map offers one root layer "ostrolux_test" (title "Ostrolux test server") with the
// layer "countries", in EPSG:4326 and EPSG:3857, as PNG and JPEG.
//
//     if (!Ostrolux::Test::VMapServerPeer::IsInstalled())
//         GTEST_SKIP() << Ostrolux::Test::VMapServerPeer::NotInstalledMessage();
//     Ostrolux::Test::VMapServerPeer peer;
//     ASSERT_TRUE(peer.IsRunning()) << peer.Error();
//     map.SetUrl(peer.WmsUrl("1.3.0"));

#include "tests/support/TempFolder.h"
#include "tests/support/TestHttpServer.h"

#include <memory>
#include <string>

namespace Ostrolux::Test
{

class VMapServerPeer
{
public:
    // mapserv is where Debian's cgi-mapserver puts it.
    static bool IsInstalled();
    static std::string NotInstalledMessage();

    VMapServerPeer();
    VMapServerPeer(const VMapServerPeer&) = delete;
    VMapServerPeer& operator=(const VMapServerPeer&) = delete;

    bool IsRunning() const { return Server && Server->IsRunning(); }
    const std::string& Error() const { return ErrorText; }

    // The WMS endpoint with its service and version keys: ".../mapserv?SERVICE=WMS&VERSION=<version>".
    std::wstring WmsUrl(const std::string& version) const;
    VTestHttpServer& Http() { return *Server; }

private:
    VTempFolder Folder;
    std::unique_ptr<VTestHttpServer> Server;
    std::string ErrorText;
};

} // namespace Ostrolux::Test

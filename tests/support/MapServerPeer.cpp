/*
 * Sets up a loopback WMS peer. The constructor reads the map file and the coastline shapefile from
 * the source tree. It writes them, together with a derived index and attribute table, into a
 * temporary folder, then writes a configuration that pins the map file to that folder and starts
 * the test HTTP server with it. Any failed step stores a message in ErrorText, and IsRunning is
 * then false.
 */
#include "tests/support/MapServerPeer.h"

#include "tests/support/ShapeFileFixture.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace Ostrolux::Test
{

namespace
{

const char* const MapServerProgram = "/usr/lib/cgi-bin/mapserv";

bool ReadAll(const std::string& path, std::string& bytes)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    bytes = content.str();
    // A file that cannot be opened leaves the stream failed, so false is returned.
    return file.good() || file.eof();
}

bool WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.good();
}

// The folder as a regular expression that matches it and nothing beside it.
std::string FolderPattern(const std::string& folder)
{
    std::string pattern = "^";
    for (const char c : folder)
    {
        // Metacharacters are escaped, so a '.' in the folder matches only a dot. The trailing '/'
        // admits only paths inside the folder.
        if (std::string_view(".[]()*+?^$|\\{}").find(c) != std::string_view::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern + "/";
}

} // namespace

bool VMapServerPeer::IsInstalled()
{
    return access(MapServerProgram, X_OK) == 0;
}

std::string VMapServerPeer::NotInstalledMessage()
{
    return std::string("SKIPPED: MapServer's ") + MapServerProgram +
           " is not installed (tools/setup installs cgi-mapserver)";
}

VMapServerPeer::VMapServerPeer()
{
    const std::string source = OSTROLUX_SOURCE_FOLDER;
    std::string mapFile;
    std::string coastline;
    // A coastline shorter than the 100-byte shapefile header is rejected, because the record count
    // below subtracts that header.
    if (!ReadAll(source + "/tests/support/TestWms.map", mapFile) ||
        !ReadAll(source + "/resources/WorldCoastline.shp", coastline) || mapFile.empty() ||
        coastline.size() < 100)
    {
        ErrorText = "the map file or the background map could not be read from " + source;
        return;
    }
    const std::string data = Folder.PathOf("data");
    mkdir(data.c_str(), 0700);
    // An index has a 100-byte header and 8 bytes per record, so a 180-byte index means (180 - 100)
    // / 8 = 10 attribute records.
    const int32_t records = static_cast<int32_t>((ShapeIndexBytes(coastline).size() - 100) / 8);
    const std::string mapPath = Folder.PathOf("TestWms.map");
    const std::string configPath = Folder.PathOf("mapserver.conf");
    const std::string config = "CONFIG\n"
                               "  ENV\n"
                               "    MS_MAPFILE \"" +
                               mapPath +
                               "\"\n"
                               "    MS_MAP_NO_PATH \"1\"\n"
                               "    MS_MAP_PATTERN \"" +
                               FolderPattern(Folder.Path()) +
                               "\"\n"
                               "    MS_ERRORFILE \"stderr\"\n"
                               "  END\n"
                               "END\n";
    if (!WriteAll(mapPath, mapFile) || !WriteAll(data + "/WorldCoastline.shp", coastline) ||
        !WriteAll(data + "/WorldCoastline.shx", ShapeIndexBytes(coastline)) ||
        !WriteAll(data + "/WorldCoastline.dbf", ShapeAttributeBytes(records)) ||
        !WriteAll(configPath, config))
    {
        ErrorText = "the map server's files could not be written to " + Folder.Path();
        return;
    }
    VTestHttpServerOptions options;
    options.MapServerConfig = configPath;
    Server = std::make_unique<VTestHttpServer>(options);
    if (!Server->IsRunning())
        ErrorText = Server->Error();
}

std::wstring VMapServerPeer::WmsUrl(const std::string& version) const
{
    const std::string url = Server->Url("/mapserv?SERVICE=WMS&VERSION=" + version);
    // Each char is widened on its own, which keeps the URL unchanged only where it is ASCII.
    return std::wstring(url.begin(), url.end());
}

} // namespace Ostrolux::Test

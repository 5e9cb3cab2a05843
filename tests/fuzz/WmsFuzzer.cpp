// The web map's outside input (OSTROLUX_FUZZ_TARGET):
//   capabilities  a server's capabilities answer parsed into a map (either version, any encoding),
//                 then what the map view asks of it: layers, CRS, tile grid, GetMap request, cache id;
//   wmsconfig     the input as the saved WmsConfig.xml, restored by a map of a built-in server whose
//                 capabilities request failed;
//   tile          a tile image (the first byte picks PNG, JPEG or BMP) decoded, keyed white to
//                 transparent and drawn;
//   wmscache      the input as a map's cache identity: the tile's cache folder is empty or a folder
//                 directly inside the cache root, whatever the identity.

#include "foundation/text/Encoding.h"
#include "tests/fuzz/FuzzQt.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/UserFolders.h"
#include "toolkit/application/MemoryStream.h"
#include "wms/CapabilitiesDocument.h"
#include "wms/WMSMap.h"
#include "wms/WMSTile.h"

#include <QImage>
#include <string>
#include <string_view>

namespace
{

using namespace Ostrolux;

const std::string_view Target = OSTROLUX_FUZZ_TARGET;
constexpr wchar_t ServerUrl[] = L"http://127.0.0.1/wms?service=WMS&request=GetCapabilities";
// A built-in server, whose saved configuration a failed request restores.
constexpr wchar_t BuiltInServer[] = L"Demis World Map";

volatile double Sink = 0;

// The per-user folders are a fresh user's of the fuzzer's own, so that the configuration and the tile
// cache of the user are never touched; the text converters are loaded.
void UseWorkFolders()
{
    static const Test::VTestUserFolders user;
    static const bool done = []
    {
        // Qt loads its text converters on their first use, which takes seconds: not an input's time.
        for (const char* encoding : {"ISO-8859-1", "UTF-16", "windows-1252"})
        {
            try
            {
                LoadCapabilitiesDocument("<?xml version=\"1.0\" encoding=\"" + std::string(encoding) +
                                         "\"?><a/>");
            }
            catch (const ECapabilitiesError&)
            {
            }
        }
        return true;
    }();
    (void)done;
}

void ReadMap(VWMSMap& map)
{
    double sum = static_cast<double>(map.GetVisibleLayerNames().size() + map.GetCrsText().size() +
                                     map.GetMapRequest().size() + map.GetCacheId().size() +
                                     map.GetImageFormatText().size()) +
                 map.HasVisibleLayer() + map.GetImageFormat();
    const VWMSTileGrid grid = map.MakeTileGrid();
    sum += static_cast<double>(sizeof grid);
    Sink = Sink + sum;
}

void Capabilities(const uint8_t* data, size_t size)
{
    VWMSMap map;
    map.SetUrl(ServerUrl);
    VMemoryStream stream(std::vector<uint8_t>(data, data + size));
    Sink = Sink + map.ParseCapabilities(&stream);
    ReadMap(map);
}

void Config(const uint8_t* data, size_t size)
{
    static const std::wstring path = VWMSMap::GetConfigPath();
    if (path.empty())
        Fuzz::Fail("no path for the web map settings");
    Fuzz::WriteFile(path, data, size);
    VWMSMap map;
    map.SetName(BuiltInServer);
    map.SetUrl(ServerUrl);
    // No answer: the error is recorded and the saved configuration restored when it fits.
    map.OnCapabilitiesDownloaded(nullptr);
    ReadMap(map);
}

void Tile(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const VWMSImageType type = WmsImagePng + data[0] % 3;
    const QImage image =
        DecodeTileImage(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), type);
    VWMSTileRequest request;
    request.Zoom = 1;
    request.Box = VWMSBoundingBox(-180, -90, 0, 90, L"CRS:84");
    const VRefCountPtr<VWMSTile> tile(new VWMSTile(request));
    tile->SetImage(image, type, false);
    QImage target(32, 32, QImage::Format_ARGB32_Premultiplied);
    target.fill(0);
    Sink = Sink + tile->Draw(target, VIntRect(0, 0, 32, 32), VWMSBoundingBox(-180, -90, 180, 90, L"CRS:84")) +
           static_cast<double>(tile->MemorySize());
}

void Cache(const uint8_t* data, size_t size)
{
    static const std::wstring root = VWMSTile::GetCacheRoot();
    if (root.empty())
        Fuzz::Fail("no tile cache root");
    VWMSTileRequest request;
    request.Zoom = 3;
    request.Column = 5;
    request.Row = 2;
    request.CacheIdentity = Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
    const VRefCountPtr<VWMSTile> tile(new VWMSTile(request));
    const std::wstring folder = tile->GetCacheFolder();
    if (!folder.empty())
    {
        // Directly inside the root: a name of its own, no separator, no "." or "..".
        const std::wstring name = folder.substr(root.size(), folder.size() - root.size() - 1);
        if (folder.rfind(root, 0) != 0 || folder.back() != L'/' || name.empty() ||
            name.find(L'/') != std::wstring::npos || name == L"." || name == L"..")
            Fuzz::Fail("the cache folder " + WideToUtf8(folder) + " leaves the cache root");
    }
    Sink = Sink + static_cast<double>(tile->GetCacheBasePath().size()) + (tile->GetBitmap() != nullptr);
}

} // namespace

// The set-up runs before the first input, whose time limit it would count against.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    UseWorkFolders();
    Fuzz::StartQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (Target == "capabilities")
        Capabilities(data, size);
    else if (Target == "wmsconfig")
        Config(data, size);
    else if (Target == "tile")
        Tile(data, size);
    else if (Target == "wmscache")
        Cache(data, size);
    else
        Fuzz::Fail("no web map target " + std::string(Target));
    return 0;
}

#include "wms/WMSMap.h"

#include "foundation/files/FileSystem.h"
#include "foundation/hash/Sha1.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Strings.h"
#include "map/EpsgTable.h"
#include "toolkit/application/MemoryStream.h"
#include "toolkit/net/AsyncDownload.h"
#include "wms/Capabilities.h"
#include "wms/FileContent.h"
#include "wms/QueryText.h"
#include "wms/WMSTiles.h"

#include <algorithm>

namespace Ostrolux
{

namespace
{

// The capabilities query: added for the capabilities request, removed from the URL for GetMap.
const wchar_t* const GetCapabilitiesQuery = L"request=GetCapabilities";

// A configuration file larger than a capabilities download can be is not read.
constexpr size_t MaxConfigFileSize = 64u << 20;

// Nothing but blanks and control characters (the empty text included).
bool IsBlankOrControl(const std::wstring& text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c <= L' '; });
}

// The visible-layers block of the configuration file: ASCII whatever the names hold, so that it fits
// any document encoding that ASCII is part of. Markup characters and every character beyond ASCII are
// written as references.
std::string VisibleLayersBlock(const std::vector<std::wstring>& names)
{
    std::string block = "\r\n\t<VisibleLayers>\r\n";
    for (const std::wstring& name : names)
    {
        block += "\t\t<VLayerName>";
        for (const wchar_t c : name)
        {
            if (c == L'&')
                block += "&amp;";
            else if (c == L'<')
                block += "&lt;";
            else if (c == L'>')
                block += "&gt;";
            else if (static_cast<uint32_t>(c) >= 0x80)
                block += "&#" + std::to_string(static_cast<uint32_t>(c)) + ";";
            else
                block += static_cast<char>(c);
        }
        block += "</VLayerName>\r\n";
    }
    block += "\t</VisibleLayers>\r\n";
    return block;
}

} // namespace

// ---- Construction, copying, comparison

VWMSMap::VWMSMap() = default;

VWMSMap::VWMSMap(const VWMSMap& other)
{
    CopySettings(other);
    if (Layers.empty())
        RequestCapabilities(nullptr);
}

VWMSMap& VWMSMap::operator=(const VWMSMap& other)
{
    if (this == &other)
        return *this;
    CopySettings(other);
    DropTiles();
    return *this;
}

VWMSMap::~VWMSMap()
{
    Destroying = true;
    DeleteDownload();
    DropTiles();
}

void VWMSMap::CopyCapabilities(const VWMSMap& other)
{
    ServiceName = other.ServiceName;
    ServiceTitle = other.ServiceTitle;
    Fees = other.Fees;
    AccessConstraints = other.AccessConstraints;
    Version = other.Version;
    Formats = other.Formats;
    LayerLimit = other.LayerLimit;
    MaxWidth = other.MaxWidth;
    MaxHeight = other.MaxHeight;
    Layers = other.Layers;
}

void VWMSMap::CopySettings(const VWMSMap& other)
{
    Id = other.Id;
    Enabled = other.Enabled;
    Url = other.Url;
    Name = other.Name;
    CapabilitiesText = other.CapabilitiesText;
    MaxZoomLevel = other.MaxZoomLevel;
    ApplyDefaultLayers = other.ApplyDefaultLayers;
    CopyCapabilities(other);
}

bool VWMSMap::operator==(const VWMSMap& other) const
{
    return Id == other.Id && Enabled == other.Enabled && Url == other.Url &&
           ServiceName == other.ServiceName && ServiceTitle == other.ServiceTitle && Name == other.Name &&
           CapabilitiesText == other.CapabilitiesText && MaxZoomLevel == other.MaxZoomLevel &&
           Fees == other.Fees && AccessConstraints == other.AccessConstraints && Version == other.Version &&
           Formats == other.Formats && LayerLimit == other.LayerLimit && MaxWidth == other.MaxWidth &&
           MaxHeight == other.MaxHeight && Layers == other.Layers;
}

// ---- Settings

bool VWMSMap::SetName(const std::wstring& name)
{
    if (name == Name && !name.empty())
        return true;
    if (IsBlankOrControl(name))
        return false;
    Name = name;
    return true;
}

bool VWMSMap::SetUrl(const std::wstring& url)
{
    if (url == Url && !url.empty())
        return true;
    if (IsBlankOrControl(url))
        return false;
    const int32_t id = Id;
    const std::wstring name = Name;
    // Every copied member back to its start value; the URL is empty meanwhile, so an answer of the old
    // server that the download still delivers is ignored.
    *this = VWMSMap();
    DeleteDownload();
    Id = id;
    SetName(name);
    DropTiles();
    Errors.clear();
    Url = url;
    return true;
}

void VWMSMap::ApplyServerInfo(const VWMSServerInfo& entry)
{
    SetName(entry.Name);
    SetUrl(entry.Url);
    MaxZoomLevel = entry.MaxZoomLevel == -1 ? std::nullopt : std::optional<int32_t>(entry.MaxZoomLevel);
}

void VWMSMap::SetVisibleLayers(const std::vector<std::wstring>& names)
{
    for (VWMSLayer& layer : Layers)
        layer.SetVisible(false);
    for (VWMSLayer& layer : Layers)
        layer.ShowNamedLayers(names);
}

std::vector<std::wstring> VWMSMap::GetVisibleLayerNames() const
{
    std::vector<std::wstring> names;
    for (const VWMSLayer& layer : Layers)
        layer.CollectVisibleNames(names);
    return names;
}

bool VWMSMap::HasVisibleLayer() const
{
    return std::any_of(Layers.begin(), Layers.end(),
                       [](const VWMSLayer& layer) { return layer.HasVisibleLayer(); });
}

std::wstring VWMSMap::GetCrsText() const
{
    if (Layers.empty())
        return L"N/A";
    return GetCrsName(Layers.front().GetBoundingBox().Crs);
}

// ---- Capabilities and errors

void VWMSMap::RequestCapabilities(VCapabilitiesDone done)
{
    DeleteDownload();
    if (VAsyncDownload::IsInternetAvailable())
    {
        CapabilitiesDone = std::move(done);
        // A map that never got a URL has no server to ask; its answer would be ignored.
        if (Url.empty())
            return;
        Download = std::make_unique<VAsyncDownload>(
            AppendQuery(Url, GetCapabilitiesQuery),
            [this](VMemoryStream* stream)
            {
                if (!Destroying)
                    OnCapabilitiesDownloaded(stream);
            },
            nullptr, false);
        return;
    }
    if (!done)
        return;
    AddError(nullptr);
    LoadConfig();
    done(false);
}

void VWMSMap::CancelCapabilitiesRequest()
{
    DeleteDownload();
}

void VWMSMap::DeleteDownload()
{
    // Out of the member first: a completion delivered while the download goes may start a new one.
    std::unique_ptr<VAsyncDownload> download = std::move(Download);
    download.reset();
}

void VWMSMap::OnCapabilitiesDownloaded(VMemoryStream* stream)
{
    if (Url.empty())
        return;
    const bool ok = ParseCapabilities(stream);
    if (ApplyDefaultLayers)
    {
        ApplyDefaultLayers = false;
        for (const VWMSServerInfo& entry : GetDefaultWmsServers())
        {
            if (entry.Name == Name)
                SetVisibleLayers(entry.DefaultLayers);
        }
    }
    const std::wstring path = GetConfigPath();
    if (ok)
    {
        if (!path.empty())
            WriteConfig(path);
    }
    else
    {
        AddError(stream);
        LoadConfig();
    }
    // A copy: the completion may start the next request, which replaces it.
    if (const VCapabilitiesDone done = CapabilitiesDone)
        done(ok);
}

bool VWMSMap::ParseCapabilities(VMemoryStream* stream)
{
    if (stream == nullptr || stream->Size() == 0)
    {
        CapabilitiesText.clear();
        return false;
    }
    try
    {
        const std::vector<uint8_t>& data = stream->Data();
        const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
        const std::unique_ptr<VCapabilitiesNode> document = LoadCapabilitiesDocument(bytes);
        const bool ok = ParseCapabilitiesDocument(*this, *document);
        DropTiles();
        CapabilitiesText.assign(bytes);
        return ok;
    }
    catch (const std::exception&)
    {
        CapabilitiesText.clear();
        return false;
    }
}

void VWMSMap::AddError(const VMemoryStream* stream)
{
    RecordWmsError(Errors, stream != nullptr ? WmsNoResponseMessage : WmsNoInternetMessage, MaxErrors);
}

void RecordWmsError(std::vector<VWMSError>& errors, std::wstring message, size_t maxErrors)
{
    VWMSError error{VDateTime::NowUtc(), std::move(message)};
    std::erase_if(errors, [&](const VWMSError& old) { return old.Message == error.Message; });
    errors.push_back(std::move(error));
    while (errors.size() > maxErrors)
        errors.erase(errors.begin());
}

// ---- GetMap request and cache identity

int32_t VWMSMap::GetImageFormat() const
{
    for (const int32_t code : {1, 2, 3})
    {
        if (Formats.count(code) != 0)
            return code;
    }
    return -1;
}

std::wstring VWMSMap::GetImageFormatText() const
{
    const int32_t code = GetImageFormat();
    return code == -1 ? L"image/none" : Formats.at(code);
}

std::wstring VWMSMap::GetMapRequest() const
{
    std::wstring layers;
    for (const VWMSLayer& layer : Layers)
        layer.AppendRequestLayers(layers);
    const std::wstring base = ReplaceAllIgnoreCase(Url, GetCapabilitiesQuery, L"", 0);
    std::wstring query =
        L"request=GetMap&version=" + EncodeQueryValue(Version) + L"&layers=" + layers + L"&styles=";
    if (!Layers.empty())
    {
        const std::wstring crs = Layers.front().GetBoundingBox().Crs;
        query += (Version == L"1.3.0" ? L"&crs=" : L"&srs=") + EncodeQueryValue(crs);
    }
    query += L"&format=" + EncodeQueryValue(GetImageFormatText()) + L"&transparent=TRUE&bgcolor=0xffffff";
    return AppendQuery(base, query);
}

std::wstring VWMSMap::GetCacheId() const
{
    std::wstring text = L"url:" + Url + L";version:" + Version + L";cacheversion:" + CacheVersionText;
    for (const VWMSLayer& layer : Layers)
        layer.AppendCacheIdText(text);
    const std::string bytes = ToUtf16Le(text);
    VSha1 sha1;
    sha1.Update(bytes.data(), static_cast<uint32_t>(bytes.size()));
    sha1.Final();
    unsigned char digest[20];
    sha1.GetHash(digest);
    static const wchar_t* const Hex = L"0123456789abcdef";
    std::wstring identity;
    for (const unsigned char byte : digest)
    {
        if (byte >= 16)
            identity += Hex[byte >> 4];
        identity += Hex[byte & 0x0F];
    }
    return identity;
}

VWMSTileGrid VWMSMap::MakeTileGrid() const
{
    VWMSTileGrid grid;
    grid.CacheIdentity = GetCacheId();
    if (!Layers.empty())
    {
        const VWMSLayer& root = Layers.front();
        grid.GridExtent = root.GetFullExtent();
        grid.DataExtent = root.GetBoundingBox();
        root.GetZoomRange(grid.MinZoom, grid.MaxZoom);
        if (MaxZoomLevel)
            grid.MaxZoom = std::min(grid.MaxZoom, *MaxZoomLevel);
    }
    return grid;
}

// ---- Configuration file

std::wstring VWMSMap::GetConfigPath()
{
    const std::wstring folder = GetAppDataFolder(true, true);
    return folder.empty() ? std::wstring() : folder + L"/" + WmsConfigFileName;
}

void VWMSMap::SaveConfig()
{
    if (CapabilitiesText.empty())
        return;
    if (const std::wstring path = GetConfigPath(); !path.empty())
        WriteConfig(path);
}

void VWMSMap::WriteConfig(const std::wstring& path)
{
    // The block goes before the last "<", the root's closing tag in a well-formed document; a text
    // without one has no place for it and leaves the file as it is.
    const size_t position = CapabilitiesText.rfind('<');
    if (position == std::string::npos)
        return;
    std::string content = CapabilitiesText;
    content.insert(position, VisibleLayersBlock(GetVisibleLayerNames()));
    content += "\r\n";
    ReplaceFileContent(path, content);
}

void VWMSMap::LoadConfig()
{
    const VWMSServerInfo* entry = FindDefaultWmsServer(Name);
    if (entry == nullptr)
        return;
    const std::wstring path = GetConfigPath();
    std::string bytes;
    if (path.empty() || !IsFile(path) || !ReadFileContent(path, MaxConfigFileSize, bytes))
        return;
    // A file that does not load, that lacks the service title or that the parser cannot use counts as
    // absent: it is parsed into a scratch map, and only a parse that found layers reaches this map.
    try
    {
        const std::unique_ptr<VCapabilitiesNode> document = LoadCapabilitiesDocument(bytes);
        const std::optional<std::wstring> title = ReadServiceTitle(*document);
        if (!title || !EqualsIgnoreCase(*title, entry->ServiceTitle))
            return;
        VWMSMap scratch;
        scratch.Name = Name;
        scratch.CopyCapabilities(*this);
        if (!ParseCapabilitiesDocument(scratch, *document))
            return;
        // An empty name (an unnamed layer was visible) cannot tell which layer it was: it shows none.
        std::vector<std::wstring> names = ReadVisibleLayerNames(*document);
        std::erase(names, std::wstring());
        CopyCapabilities(scratch);
        SetVisibleLayers(names);
    }
    catch (const std::exception&)
    {
    }
}

// ---- Tiles

VWMSTiles* VWMSMap::GetTiles()
{
    if (!Tiles)
        Tiles = std::make_unique<VWMSTiles>(this, MakeTileGrid(), GetMapRequest(), GetImageFormat(), Name,
                                            Version);
    return Tiles.get();
}

bool VWMSMap::CollectTiles(const void* renderer, const VIntRect& client, const VWMSBoundingBox& view,
                           VWMSTileList& tiles, VWMSTileList* fallback, const VChanged& changed)
{
    if (!Changed)
        Changed = changed;
    if (!HasVisibleLayer())
        return false;
    return GetTiles()->CollectTiles(renderer, view, client, tiles, fallback) > 0;
}

bool VWMSMap::CollectCachedTiles(const void* renderer, const VIntRect& client, const VWMSBoundingBox& view,
                                 VWMSTileList& tiles, VWMSTileList* fallback, const VChanged& changed)
{
    if (!Changed)
        Changed = changed;
    if (!HasVisibleLayer())
        return false;
    return GetTiles()->CollectCachedTiles(renderer, view, client, tiles, fallback);
}

void VWMSMap::RemoveCachedTile(const VRefCountPtr<VWMSTile>& tile)
{
    // Only an existing engine can have cached the tile.
    if (Tiles)
        Tiles->RemoveCachedTile(tile);
}

void VWMSMap::CacheTile(const VRefCountPtr<VWMSTile>& tile)
{
    if (tile)
        GetTiles()->CacheTile(tile);
}

bool VWMSMap::IsDownloadingTiles() const
{
    return Tiles && Tiles->IsDownloading();
}

void VWMSMap::CancelTileRequests(const void* renderer)
{
    if (Tiles)
        Tiles->CancelRequests(renderer);
}

void VWMSMap::DropTiles()
{
    // Stops the engine's thread first; hand-offs it queued go with the engine.
    Tiles.reset();
}

void VWMSMap::ClearCallbacks()
{
    Changed = nullptr;
    CapabilitiesDone = nullptr;
}

void VWMSMap::NotifyChanged()
{
    if (Changed)
    {
        const VChanged changed = Changed;
        changed();
    }
}

} // namespace Ostrolux

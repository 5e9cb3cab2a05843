#pragma once

// One Web Map Service map: the server (its URL and the name the map view shows), what its capabilities
// say (service texts, WMS version, image formats, size limits, the layer tree with the user's choice
// of visible layers), the capabilities text that "WmsConfig.xml" is written from, a short list of
// errors for the user, and the tiles that the map view draws.
//
// The map view owns one map; the Map Settings dialog edits a copy and hands it back on OK. Everything
// runs on the UI thread: the capabilities download completes there, through the synchronisation
// context.

#include "foundation/time/DateTime.h"
#include "toolkit/application/RefCounted.h"
#include "toolkit/drawing/IntGeometry.h"
#include "wms/WMSLayer.h"
#include "wms/WMSServerInfo.h"
#include "wms/WMSTileGrid.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ostrolux
{

class VAsyncDownload;
class VMemoryStream;
class VWMSTile;
class VWMSTiles;

// The name of the configuration file in the per-user data folder.
inline constexpr const wchar_t* WmsConfigFileName = L"WmsConfig.xml";
// The WMS version of a map until its capabilities say otherwise.
inline constexpr const wchar_t* DefaultWmsVersion = L"1.1.1";

// The messages of the map's error list.
inline constexpr const wchar_t* WmsNoResponseMessage =
    L"The WMS server either did not respond or gave an empty response.";
inline constexpr const wchar_t* WmsNoInternetMessage =
    L"Unable to contact WMS server, no internet connection found.\n\rPlease check that you are connected to "
    L"the internet and try again by refreshing server information on the Map settings dialog.";

struct VWMSError
{
    // UTC, when the error was recorded.
    VDateTime Time;
    std::wstring Message;
};

// Appends an error with the current UTC time: an older entry with the same message goes, and the list
// keeps the newest maxErrors.
void RecordWmsError(std::vector<VWMSError>& errors, std::wstring message, size_t maxErrors = 25);

// Tiles as the map view receives them.
using VWMSTileList = std::vector<VRefCountPtr<VWMSTile>>;

class VWMSMap
{
public:
    // Called with true when the capabilities answer gave at least one layer.
    using VCapabilitiesDone = std::function<void(bool ok)>;
    using VChanged = std::function<void()>;

    // The error list keeps at most this many entries, newest last.
    static constexpr size_t MaxErrors = 25;
    // The cache version in the cache identity: tiles of another version are never used.
    static constexpr const wchar_t* CacheVersionText = L"4.0";

    // Identifier 1, enabled, no server, fees and access constraints "none", version "1.1.1".
    VWMSMap();
    // Copies the settings and the capabilities (layers included); the download, the callbacks and the
    // errors start empty. A copy without layers starts a capabilities request without a completion.
    VWMSMap(const VWMSMap& other);
    // The same members as the copy; the target keeps its callbacks, errors and download.
    VWMSMap& operator=(const VWMSMap& other);
    // Stops a running capabilities download: its completion never runs.
    virtual ~VWMSMap();

    // Identifier, enabled flag, URL, service texts, name, capabilities text (bytes), maximum zoom
    // level, fees, access constraints, version, formats, limits and layers; not the default-layers
    // flag, the callbacks, the errors or the download.
    bool operator==(const VWMSMap& other) const;
    bool operator!=(const VWMSMap& other) const { return !(*this == other); }

    // ---- Settings

    int32_t GetId() const { return Id; }
    const std::wstring& GetName() const { return Name; }
    const std::wstring& GetUrl() const { return Url; }
    const std::wstring& GetServiceName() const { return ServiceName; }
    const std::wstring& GetFees() const { return Fees; }
    const std::wstring& GetAccessConstraints() const { return AccessConstraints; }

    // True at once for the current non-empty name; false, changing nothing, for a name of nothing but
    // blanks and control characters; otherwise stores it.
    bool SetName(const std::wstring& name);
    // True at once for the current non-empty URL; false, changing nothing, for a blank URL; otherwise
    // the map starts over for the new server: every setting but the identifier and the name returns to
    // its start value, the download stops and the errors go.
    bool SetUrl(const std::wstring& url);
    // The entry's name and URL, and its maximum zoom level (none for -1).
    void ApplyServerInfo(const VWMSServerInfo& entry);
    // When set, the next capabilities answer shows the default layers of the built-in entry that has
    // the map's name, and clears the flag.
    void SetApplyDefaultLayers(bool apply) { ApplyDefaultLayers = apply; }

    // The root layers; the dialog sets their visibility directly.
    std::vector<VWMSLayer>& GetLayers() { return Layers; }
    const std::vector<VWMSLayer>& GetLayers() const { return Layers; }
    // Hides every layer, then shows those named.
    void SetVisibleLayers(const std::vector<std::wstring>& names);
    // The names of the visible layers, root trees in order, each layer before its children.
    std::vector<std::wstring> GetVisibleLayerNames() const;
    bool HasVisibleLayer() const;
    // The EPSG table's name of the first root layer's CRS; "N/A" without layers.
    std::wstring GetCrsText() const;

    // ---- Capabilities and errors

    // Stops a running download. Online: keeps done and downloads the server's capabilities (the URL and
    // "request=GetCapabilities"); the answer comes to OnCapabilitiesDownloaded. Offline, with a done:
    // records the missing connection, restores the saved configuration when it fits, and calls done
    // with false; offline without a done nothing happens.
    void RequestCapabilities(VCapabilitiesDone done);
    // Stops a running download; a completion already on its way is delivered now.
    void CancelCapabilitiesRequest();
    // The download's completion: parses the body, applies the default layers when asked for, then
    // writes the configuration file (a parsed answer) or records the error and restores the saved
    // configuration (a failed one), and calls the completion. Ignored while the map has no URL.
    void OnCapabilitiesDownloaded(VMemoryStream* stream);
    // Parses a body into the map and keeps it as the capabilities text. False for an empty body, a body
    // without layers, or one that does not load or breaks off the parse (the text is then cleared, and
    // what the parse had set before stays).
    bool ParseCapabilities(VMemoryStream* stream);
    // Records the no-response message with a stream, the no-connection message without one: an older
    // entry with the same message goes, the list keeps the newest MaxErrors.
    void AddError(const VMemoryStream* stream);
    const std::vector<VWMSError>& GetErrors() const { return Errors; }
    void ClearErrors() { Errors.clear(); }

    // ---- GetMap request and cache identity

    // The image format of the tiles: 1 PNG, else 2 JPEG, else 3 BMP when offered, else -1 (never GIF).
    int32_t GetImageFormat() const;
    // The server's text of that format, "image/none" for -1.
    std::wstring GetImageFormatText() const;
    // The GetMap request without box and size: the URL without its capabilities query, the version,
    // the layers, the CRS of the first root layer and the format, each value percent-encoded.
    std::wstring GetMapRequest() const;
    // The hexadecimal SHA-1 of the URL, the version, the cache version and every layer's name and
    // visibility: names the map's tiles in the disk cache, so each choice of layers has its own.
    std::wstring GetCacheId() const;
    // The grid of the map's tiles: the world in the first root layer's CRS, the layer's extent as data
    // extent, the zoom range of its tree capped by MaxZoomLevel, and the cache identity. Empty boxes and
    // levels 1 to 15 without layers.
    VWMSTileGrid MakeTileGrid() const;

    // ---- Configuration file

    // The configuration file: "WmsConfig.xml" in the per-user data folder (created when missing);
    // empty when there is no data folder.
    static std::wstring GetConfigPath();
    // Writes the configuration file while the map holds a capabilities text.
    void SaveConfig();

    // ---- Tiles

    // The map view's tile calls. The view box is in "CRS:84"; renderer is the caller's identity, only
    // compared. Without a visible layer CollectTiles and CollectCachedTiles return false; when changed
    // is given and no changed callback is set, it becomes the changed callback.
    bool CollectTiles(const void* renderer, const VIntRect& client, const VWMSBoundingBox& view,
                      VWMSTileList& tiles, VWMSTileList* fallback, const VChanged& changed);
    bool CollectCachedTiles(const void* renderer, const VIntRect& client, const VWMSBoundingBox& view,
                            VWMSTileList& tiles, VWMSTileList* fallback, const VChanged& changed);
    // Drops the tile from the memory cache, so that it is asked for again.
    void RemoveCachedTile(const VRefCountPtr<VWMSTile>& tile);
    // Puts the tile into the memory cache under the key of its position.
    void CacheTile(const VRefCountPtr<VWMSTile>& tile);
    // The tile engine, made on first use from the grid of the first root layer, the GetMap request, the
    // image format, the name and the version. Settings changes that reach the tiles drop it.
    VWMSTiles* GetTiles();
    bool IsDownloadingTiles() const;
    // Removes the tile requests that the renderer queued.
    void CancelTileRequests(const void* renderer);

    void SetChangedCallback(VChanged changed) { Changed = std::move(changed); }
    // Forgets the changed callback and the capabilities completion.
    void ClearCallbacks();
    // Calls the changed callback, when there is one.
    void NotifyChanged();

    // ---- What the capabilities give; the parser fills them

    bool Enabled = true;
    // The body of the last capabilities answer, bytes as received.
    std::string CapabilitiesText;
    std::optional<int32_t> MaxZoomLevel;
    std::wstring ServiceName;
    std::wstring ServiceTitle;
    std::wstring Fees = L"none";
    std::wstring AccessConstraints = L"none";
    std::wstring Version = DefaultWmsVersion;
    bool ApplyDefaultLayers = false;
    // Format code (0 GIF, 1 PNG, 2 JPEG, 3 BMP) to the format text as the server spells it.
    std::map<int32_t, std::wstring> Formats;
    int32_t LayerLimit = -1;
    int32_t MaxWidth = -1;
    int32_t MaxHeight = -1;
    std::vector<VWMSLayer> Layers;

private:
    // Copies what the capabilities give: service texts, version, formats, limits and layers.
    void CopyCapabilities(const VWMSMap& other);
    // Copies every member that copying a map copies.
    void CopySettings(const VWMSMap& other);
    // Deletes the download; a completion it delivers while it goes is taken unless the map is being
    // destroyed.
    void DeleteDownload();
    // Drops the tile engine, so that the next use builds one for the current settings.
    void DropTiles();
    // Restores the layers and their visibility from the configuration file when it was written for the
    // built-in server that has the map's name.
    void LoadConfig();
    void WriteConfig(const std::wstring& path);

    int32_t Id = 1;
    std::wstring Url;
    std::wstring Name;
    VCapabilitiesDone CapabilitiesDone;
    VChanged Changed;
    std::unique_ptr<VAsyncDownload> Download;
    std::unique_ptr<VWMSTiles> Tiles;
    std::vector<VWMSError> Errors;
    bool Destroying = false;
};

} // namespace Ostrolux

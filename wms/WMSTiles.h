#pragma once

// The tile engine of one WMS map: the grid of the map's layer, the memory cache of its tiles, the keys
// of the tile positions, and the downloader thread. For a view it collects the cached tiles of the
// chosen level, queues the missing ones, and collects coarser fallback tiles to show meanwhile. The
// thread's tiles reach the memory cache through Invoke, which the thread queues for the UI thread on a
// context object that the engine owns: a call still queued when the engine goes is dropped with it.
//
// Every operation runs on the UI thread.

#include "toolkit/application/RefCounted.h"
#include "toolkit/drawing/IntGeometry.h"
#include "wms/WMSMap.h"
#include "wms/WMSTile.h"
#include "wms/WMSTileDownloaderThread.h"
#include "wms/WMSTileGrid.h"
#include "wms/WMSTileMemoryCache.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

class QObject;

namespace Ostrolux
{

class VWMSTiles
{
public:
    // A client rectangle narrower or lower than this collects no fallback below it.
    static constexpr int32_t MinFallbackClientSide = 17;

    // Starts the downloader thread. map (not owned) is notified when new tiles have arrived; it may
    // be null.
    VWMSTiles(VWMSMap* map, const VWMSTileGrid& grid, std::wstring baseRequest, VWMSImageType imageType,
              std::wstring mapName, std::wstring version);
    // Stops the thread and waits for it; hand-offs still queued are dropped.
    ~VWMSTiles();
    VWMSTiles(const VWMSTiles&) = delete;
    VWMSTiles& operator=(const VWMSTiles&) = delete;

    // Appends the cached tiles of the view's level to tiles and queues the missing ones; when some are
    // missing and fallback is given, collects the same view at a quarter of the client's width and
    // height (down to 17 pixels) and puts those tiles, coarsest first, before fallback's. The number of
    // tiles of this level that were missing.
    int32_t CollectTiles(const void* renderer, const VWMSBoundingBox& view, const VIntRect& client,
                         VWMSTileList& tiles, VWMSTileList* fallback);
    // The same without queuing anything (coarser tiles are appended to fallback); true when a tile of
    // this level is missing.
    bool CollectCachedTiles(const void* renderer, const VWMSBoundingBox& view, const VIntRect& client,
                            VWMSTileList& tiles, VWMSTileList* fallback);

    // The key of the request's position (zoom, column, row): 0 for the first position seen, then one
    // more for each new one; never reused while the engine lives.
    int32_t GetTileKey(const VWMSTileRequest& request);
    // Drops the tile (this very object) from the memory cache.
    void RemoveCachedTile(const VRefCountPtr<VWMSTile>& tile);
    // Puts the tile into the memory cache under the key of its request.
    void CacheTile(const VRefCountPtr<VWMSTile>& tile);
    // Removes the requests that the renderer queued.
    void CancelRequests(const void* renderer);
    bool IsDownloading() const;
    std::vector<VWMSError> GetTileErrors();

    // The hand-off: moves the finished tiles into the memory cache and notifies the map when there
    // were any.
    void Invoke();

    const VWMSTileGrid& GetGrid() const { return Grid; }
    VWMSTileDownloaderThread& GetDownloader() { return *Downloader; }
    VWMSTileMemoryCache& GetMemoryCache();

private:
    int32_t Collect(const void* renderer, const VWMSBoundingBox& view, const VIntRect& client,
                    VWMSTileList& tiles, bool queue);

    VWMSMap* Map;
    VWMSTileGrid Grid;
    std::unique_ptr<QObject> HandOffContext;
    std::unique_ptr<VWMSTileDownloaderThread> Downloader;
    std::unique_ptr<VWMSTileMemoryCache> MemoryCache;
    std::map<std::tuple<int32_t, int32_t, int32_t>, int32_t> TileKeys;
    int32_t LastKey = -1;
};

} // namespace Ostrolux

/*
 * Ties together one map's grid, memory cache and downloader thread. Collect asks the grid for a
 * view's requests and looks each one up in the memory cache, by a key that GetTileKey assigns per
 * position. It can also queue the misses on the downloader. CollectTiles and CollectCachedTiles
 * repeat this at a quarter of the client size for fallback tiles. Finished downloads return
 * through Invoke, posted to the context's thread, which adds them to the cache and notifies the
 * map.
 */
#include "wms/WMSTiles.h"

#include <QMetaObject>
#include <QObject>

namespace Ostrolux
{

VWMSTiles::VWMSTiles(VWMSMap* map, const VWMSTileGrid& grid, std::wstring baseRequest,
                     VWMSImageType imageType, std::wstring mapName, std::wstring version)
    : Map(map), Grid(grid), HandOffContext(std::make_unique<QObject>())
{
    // The callback runs on the downloader thread; the queued invocation runs Invoke in the context
    // object's thread. Deleting the context discards calls not yet run.
    QObject* context = HandOffContext.get();
    Downloader = std::make_unique<VWMSTileDownloaderThread>(
        [this, context]
        {
            QMetaObject::invokeMethod(
                context, [this] { Invoke(); }, Qt::QueuedConnection);
        },
        std::move(baseRequest), imageType, mapName, std::move(version));
}

VWMSTiles::~VWMSTiles()
{
    // The thread and its download end first, so nothing is queued once the context goes; deleting the
    // context drops the calls still queued.
    Downloader.reset();
    HandOffContext.reset();
    MemoryCache.reset();
}

VWMSTileMemoryCache& VWMSTiles::GetMemoryCache()
{
    // Created on first use, which may come from Collect, Invoke or CacheTile.
    if (!MemoryCache)
        MemoryCache = std::make_unique<VWMSTileMemoryCache>();
    return *MemoryCache;
}

int32_t VWMSTiles::GetTileKey(const VWMSTileRequest& request)
{
    // try_emplace inserts LastKey + 1 only for a new position. The first request gets key 0, the
    // same zoom, column and row again gets 0, and the next new position gets 1. The box is not
    // part of the key.
    const auto [found, added] =
        TileKeys.try_emplace({request.Zoom, request.Column, request.Row}, LastKey + 1);
    if (added)
        ++LastKey;
    return found->second;
}

int32_t VWMSTiles::Collect(const void* renderer, const VWMSBoundingBox& view, const VIntRect& client,
                           VWMSTileList& tiles, bool queue)
{
    const std::vector<VWMSTileRequest> requests = Grid.GetTileRequests(view, client);
    // An empty list reports nothing missing, so the callers collect no fallback for it.
    if (requests.empty() || requests.size() > VWMSTileGrid::MaxViewTiles)
        return 0;
    int32_t missing = 0;
    for (const VWMSTileRequest& request : requests)
    {
        // Every request gets a key even when nothing is cached for it, so the key map grows with
        // each position seen.
        VRefCountPtr<VWMSTile> tile = GetMemoryCache().Find(GetTileKey(request));
        if (tile)
            tiles.push_back(std::move(tile));
        else
        {
            if (queue)
                Downloader->Enqueue(renderer, request);
            ++missing;
        }
    }
    return missing;
}

namespace
{

// The client rectangle of the next coarser collection, or false when the client is too small for one.
bool QuarterClient(const VIntRect& client, VIntRect& quarter)
{
    // Widths are taken in 64 bits so that Right minus Left cannot overflow.
    const int64_t width = static_cast<int64_t>(client.Right()) - client.Left();
    const int64_t height = static_cast<int64_t>(client.Bottom()) - client.Top();
    if (width < VWMSTiles::MinFallbackClientSide || height < VWMSTiles::MinFallbackClientSide)
        return false;
    // Example: 1024 x 768 gives 256 x 192, then 64 x 48, then 16 x 12. That last one is below 17,
    // so no further quarter is made from it.
    quarter = VIntRect(0, 0, static_cast<int32_t>(width / 4), static_cast<int32_t>(height / 4));
    return true;
}

} // namespace

int32_t VWMSTiles::CollectTiles(const void* renderer, const VWMSBoundingBox& view, const VIntRect& client,
                                VWMSTileList& tiles, VWMSTileList* fallback)
{
    const int32_t missing = Collect(renderer, view, client, tiles, true);
    VIntRect quarter;
    if (missing > 0 && fallback != nullptr && QuarterClient(client, quarter))
    {
        VWMSTileList coarser;
        // The coarser list is its own fallback, so deeper levels land at its front. Inserting it
        // before fallback's existing tiles keeps the coarsest tiles first. Missing coarser tiles
        // are queued too.
        CollectTiles(renderer, view, quarter, coarser, &coarser);
        fallback->insert(fallback->begin(), coarser.begin(), coarser.end());
    }
    return missing;
}

bool VWMSTiles::CollectCachedTiles(const void* renderer, const VWMSBoundingBox& view, const VIntRect& client,
                                   VWMSTileList& tiles, VWMSTileList* fallback)
{
    const bool missing = Collect(renderer, view, client, tiles, false) > 0;
    VIntRect quarter;
    if (missing && fallback != nullptr && QuarterClient(client, quarter))
        CollectCachedTiles(renderer, view, quarter, *fallback, fallback);
    return missing;
}

void VWMSTiles::RemoveCachedTile(const VRefCountPtr<VWMSTile>& tile)
{
    GetMemoryCache().Remove(tile);
}

void VWMSTiles::CacheTile(const VRefCountPtr<VWMSTile>& tile)
{
    if (tile)
        GetMemoryCache().Add(GetTileKey(tile->GetRequest()), tile);
}

void VWMSTiles::CancelRequests(const void* renderer)
{
    Downloader->CancelRequests(renderer);
}

bool VWMSTiles::IsDownloading() const
{
    return Downloader->IsBusy();
}

std::vector<VWMSError> VWMSTiles::GetTileErrors()
{
    return Downloader->GetErrors();
}

void VWMSTiles::Invoke()
{
    // There is nothing to take once the destructor has reset Downloader.
    if (!Downloader)
        return;
    const std::vector<VWMSFinishedTile> finished = Downloader->TakeFinishedTiles();
    for (const VWMSFinishedTile& tile : finished)
        GetMemoryCache().Add(GetTileKey(tile.Request), tile.Tile);
    // The map is notified only when tiles arrived, so an empty hand-off sends no change
    // notification.
    if (!finished.empty() && Map != nullptr)
        Map->NotifyChanged();
}

} // namespace Ostrolux

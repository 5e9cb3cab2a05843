/*
 * Passes tile collection, cancellation and cache changes on to Map when one is set; without Map
 * the queries give false and the other calls do nothing. Tile queries read the tile's request and
 * bitmap directly. Both drawing methods return false.
 */
#include "map/view/WmsTileSource.h"

#include "wms/WMSTile.h"

namespace Ostrolux
{

bool VWmsMapTileSource::HasVisibleLayer() const
{
    return Map && Map->HasVisibleLayer();
}

bool VWmsMapTileSource::IsDownloadingTiles() const
{
    return Map && Map->IsDownloadingTiles();
}

bool VWmsMapTileSource::CollectTiles(const void* renderer, const VIntRect& pixels, const VWMSBoundingBox& box,
                                     VWMSTileList& tiles, VWMSTileList* fallback, bool cachedOnly)
{
    if (!Map)
        return false;
    // cachedOnly chooses between collecting only tiles already in the cache and the full
    // collection; both get an empty final argument.
    if (cachedOnly)
        return Map->CollectCachedTiles(renderer, pixels, box, tiles, fallback, {});
    return Map->CollectTiles(renderer, pixels, box, tiles, fallback, {});
}

void VWmsMapTileSource::CancelTileRequests(const void* renderer)
{
    if (Map)
        Map->CancelTileRequests(renderer);
}

void VWmsMapTileSource::CacheTile(const VRefCountPtr<VWMSTile>& tile)
{
    if (Map)
        Map->CacheTile(tile);
}

void VWmsMapTileSource::RemoveCachedTile(const VRefCountPtr<VWMSTile>& tile)
{
    if (Map)
        Map->RemoveCachedTile(tile);
}

const VWMSTileRequest& VWmsMapTileSource::GetTileRequest(const VRefCountPtr<VWMSTile>& tile) const
{
    // Dereferences the tile, so callers must pass a non-null one.
    return tile->Request;
}

bool VWmsMapTileSource::TileHasImage(const VRefCountPtr<VWMSTile>& tile) const
{
    // A tile counts as having an image once its Bitmap is set.
    return tile->Bitmap != nullptr;
}

// The tile's own drawing operations come with the tile drawing of the web map layer; until then a
// tile draws nothing, so the renderer hands it back to the map.
bool VWmsMapTileSource::DrawTile(const VRefCountPtr<VWMSTile>&, QImage&, const VIntRect&,
                                 const VWMSBoundingBox&)
{
    return false;
}

bool VWmsMapTileSource::DrawTileReprojected(const VRefCountPtr<VWMSTile>&, QImage&,
                                            const VMapProjectionAbstract&)
{
    // Reprojected drawing also returns false, so these tiles are handed back as well.
    return false;
}

} // namespace Ostrolux

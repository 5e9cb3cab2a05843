/*
 * Forwards each tile operation of the map view to the VWMSMap the renderer currently holds. It
 * reads that map through a reference to the renderer's unique_ptr, so a replaced map is seen at
 * once. Map-level calls check the pointer and do nothing, or return false, while no map is held.
 * Tile-level calls go straight to the tile, which must not be null. Reprojected drawing wraps the
 * view's projection in a small adapter through which the tile asks for screen positions.
 */
#include "mapview/WmsTileSource.h"

#include "map/MapProjection.h"
#include "wms/WMSTile.h"

namespace Ostrolux
{
namespace
{

// The map view's transform as tile drawing reads it.
class VTileProjectionAdapter : public IWMSTileProjection
{
public:
    explicit VTileProjectionAdapter(const VMapProjectionAbstract& projection) : Projection(projection) {}

    void WorldToScreen(double& x, double& y, const VGeoPoint& world, int32_t width,
                       int32_t height) const override
    {
        // The screen size goes to the projection as a point of width and height; the projected
        // coordinates come back through the out parameters.
        const VScreenPoint point = Projection.WorldToScreen(world, VIntPoint(width, height));
        x = point.x;
        y = point.y;
    }

private:
    // A reference only: the adapter is a temporary that lives for one DrawReprojected call, so the
    // projection must outlive just that call.
    const VMapProjectionAbstract& Projection;
};

} // namespace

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
    // Both calls pass an empty changed callback; the cached-only path takes tiles from the cache
    // without queuing the missing ones.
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
    // Unlike the map-level calls, there is no null check here, so tile must be non-null.
    return tile->GetRequest();
}

bool VWmsMapTileSource::TileHasImage(const VRefCountPtr<VWMSTile>& tile) const
{
    return tile->GetBitmap() != nullptr;
}

bool VWmsMapTileSource::DrawTile(const VRefCountPtr<VWMSTile>& tile, QImage& target, const VIntRect& pixels,
                                 const VWMSBoundingBox& box)
{
    return tile->Draw(target, pixels, box);
}

bool VWmsMapTileSource::DrawTileReprojected(const VRefCountPtr<VWMSTile>& tile, QImage& target,
                                            const VMapProjectionAbstract& projection)
{
    return tile->DrawReprojected(target, VTileProjectionAdapter(projection));
}

} // namespace Ostrolux

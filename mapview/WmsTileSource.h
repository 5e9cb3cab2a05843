#pragma once

// The tile operations of the WMS map as the map view calls them, behind one interface so that tests
// script the tiles: collecting the tiles of a view (queuing the missing ones, or from the cache
// only), cancelling, handing tiles back, and a tile's request, image and drawing. VWmsMapTileSource
// forwards to the renderer's current VWMSMap and its tiles.

#include "toolkit/drawing/IntGeometry.h"
#include "wms/WMSMap.h"
#include "wms/WMSTileRequest.h"

#include <QImage>
#include <memory>

namespace Ostrolux
{

class VMapProjectionAbstract;

class IWmsTileSource
{
public:
    virtual ~IWmsTileSource() = default;

    virtual bool HasVisibleLayer() const = 0;
    virtual bool IsDownloadingTiles() const = 0;
    // CollectTiles of the map, or CollectCachedTiles when cachedOnly; no changed callback.
    virtual bool CollectTiles(const void* renderer, const VIntRect& pixels, const VWMSBoundingBox& box,
                              VWMSTileList& tiles, VWMSTileList* fallback, bool cachedOnly) = 0;
    virtual void CancelTileRequests(const void* renderer) = 0;
    virtual void CacheTile(const VRefCountPtr<VWMSTile>& tile) = 0;
    virtual void RemoveCachedTile(const VRefCountPtr<VWMSTile>& tile) = 0;

    virtual const VWMSTileRequest& GetTileRequest(const VRefCountPtr<VWMSTile>& tile) const = 0;
    virtual bool TileHasImage(const VRefCountPtr<VWMSTile>& tile) const = 0;
    // The tile stretched into the sub-view whose box shows in pixels; true when it was drawn.
    virtual bool DrawTile(const VRefCountPtr<VWMSTile>& tile, QImage& target, const VIntRect& pixels,
                          const VWMSBoundingBox& box) = 0;
    // The tile drawn through the view transform; true when any part of it was drawn.
    virtual bool DrawTileReprojected(const VRefCountPtr<VWMSTile>& tile, QImage& target,
                                     const VMapProjectionAbstract& projection) = 0;
};

// The real source: the tile calls of the map that the renderer currently holds (the Map Settings
// dialog may replace the map object, so the source reads it through the renderer's pointer).
class VWmsMapTileSource : public IWmsTileSource
{
public:
    explicit VWmsMapTileSource(const std::unique_ptr<VWMSMap>& map) : Map(map) {}

    bool HasVisibleLayer() const override;
    bool IsDownloadingTiles() const override;
    bool CollectTiles(const void* renderer, const VIntRect& pixels, const VWMSBoundingBox& box,
                      VWMSTileList& tiles, VWMSTileList* fallback, bool cachedOnly) override;
    void CancelTileRequests(const void* renderer) override;
    void CacheTile(const VRefCountPtr<VWMSTile>& tile) override;
    void RemoveCachedTile(const VRefCountPtr<VWMSTile>& tile) override;
    const VWMSTileRequest& GetTileRequest(const VRefCountPtr<VWMSTile>& tile) const override;
    bool TileHasImage(const VRefCountPtr<VWMSTile>& tile) const override;
    bool DrawTile(const VRefCountPtr<VWMSTile>& tile, QImage& target, const VIntRect& pixels,
                  const VWMSBoundingBox& box) override;
    bool DrawTileReprojected(const VRefCountPtr<VWMSTile>& tile, QImage& target,
                             const VMapProjectionAbstract& projection) override;

private:
    const std::unique_ptr<VWMSMap>& Map;
};

} // namespace Ostrolux

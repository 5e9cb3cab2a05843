#pragma once

// A fetched WMS tile: the request it answers and its image (none when it could not be had). Shared
// through VRefCountPtr by the tile engine, its downloader and the map view; the last holder frees it.

#include "toolkit/RefCounted.h"
#include "wms/WMSTileRequest.h"

#include <QImage>
#include <cstdint>
#include <memory>

namespace Ostrolux
{

class VWMSTile : public VRefCounted
{
public:
    explicit VWMSTile(const VWMSTileRequest& request) : Request(request) {}

    VWMSTileRequest Request;
    // The image; null when none could be obtained.
    std::unique_ptr<QImage> Bitmap;
};

} // namespace Ostrolux

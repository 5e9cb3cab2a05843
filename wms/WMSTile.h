#pragma once

// One fetched tile: the request it answers and its image, a premultiplied ARGB32 QImage whose pure
// white pixels are transparent (GetMap asks for a white background), or none. Tiles are made on a
// downloader thread, filled from the disk cache or a download there, handed to the UI thread and only
// read from then on; drawing (UI thread) sets the tile's resampler. Shared through VRefCountPtr.
//
// Disk cache: <GetCommonAppDataFolder()>/Quorvane Software/Quorvane/WMSTileCache/<identity>/ holds one
// file per tile, "<tile name><extension>" ("z4.0 x11.0 y6.0.png"). Files are written under a temporary
// name in the tile's folder and renamed, and nothing deletes them. Folders made are 0700, files 0600. An
// identity that is not hexadecimal (only the map's SHA-1 text is) has no folder: such tiles are neither read
// nor written.

#include "foundation/math/Geometry.h"
#include "toolkit/application/RefCounted.h"
#include "toolkit/drawing/IntGeometry.h"
#include "wms/TileResampler.h"
#include "wms/WMSTileRequest.h"

#include <QImage>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Ostrolux
{

// The map view's projection as tile drawing needs it: a world point (longitude and latitude, degrees)
// to a position in a target of the given size.
class IWMSTileProjection
{
public:
    virtual ~IWMSTileProjection() = default;
    virtual void WorldToScreen(double& x, double& y, const VGeoPoint& world, int32_t width,
                               int32_t height) const = 0;
};

// The image in a body of the type's format (PNG, JPEG or BMP), premultiplied ARGB32; a null image for
// another type, for bytes that do not decode as that format, and for images wider or higher than
// MaxTileImageSide pixels (their header is read before any pixel).
inline constexpr int32_t MaxTileImageSide = 4096;
QImage DecodeTileImage(std::string_view bytes, VWMSImageType type);

class VWMSTile : public VRefCounted
{
public:
    // What MemorySize counts beside the pixels.
    static constexpr int64_t TileOverhead = 160;
    // Resampler kinds.
    static constexpr int32_t ResamplerNone = 0;
    static constexpr int32_t ResamplerNearest = 1;
    static constexpr int32_t ResamplerKernel = 2;

    // Copies the request, then fills the image from the disk cache when a file of a decodable type is
    // there (types in the order GIF, PNG, JPEG, BMP, TIFF). Never creates a folder.
    explicit VWMSTile(const VWMSTileRequest& request);
    ~VWMSTile() override;

    // width x height x 4 + 160 bytes with an image, 160 without.
    virtual int64_t MemorySize() const;

    // The disk cache's root folder, with its trailing '/'; empty without a home folder.
    static std::wstring GetCacheRoot();
    // The folder of this tile's identity, with its trailing '/'; empty when there is none.
    std::wstring GetCacheFolder() const;
    // The folder + the tile's name: the path of its files without their extension; empty without one.
    std::wstring GetCacheBasePath() const;

    // Sets the image (white made transparent; none when it has no pixels). With save, the encoded bytes
    // (the file as the server sent it, already decoded into image) are first written to the disk cache,
    // creating the folder; a failure to write is ignored.
    void SetImage(const QImage& image, VWMSImageType type, bool save, std::string_view encoded = {});
    // Reads basePath + the type's extension when that file exists and the type has a decoder.
    bool LoadFromDisk(const std::wstring& basePath, VWMSImageType type);

    // Draws the image stretched into the rectangle where the tile's box falls when the view box fills
    // the client rectangle: the kernel resampler when it is enlarged on either axis, the nearest one
    // otherwise. False, drawing nothing, without an image, for a view without width or height, and for
    // a tile that does not overlap the client rectangle (touching is not overlapping).
    bool Draw(QImage& target, const VIntRect& client, const VWMSBoundingBox& view);
    // Draws the image cut into 16 x 16 cells, each through the projective transformation of its four
    // corners' screen positions (one pixel outwards), sampled bilinearly. Cells whose four corners all
    // fall outside the target are skipped; false when every cell was (or without an image). Corners of
    // tiles in neither "CRS:84" nor "EPSG:4326" are converted to longitude and latitude first.
    bool DrawReprojected(QImage& target, const IWMSTileProjection& projection);
    // Sets the resampler of the kind (1 nearest, 2 kernel) unless the tile has it already.
    void SetResamplerKind(int32_t kind);

    const VWMSTileRequest& GetRequest() const { return Request; }
    // Null when the tile has no image.
    const QImage* GetBitmap() const { return Bitmap.get(); }
    VWMSImageType GetImageType() const { return ImageType; }
    int32_t GetResamplerKind() const { return ResamplerKind; }
    const VTileResampler* GetResampler() const { return Resampler.get(); }

private:
    VWMSTileRequest Request;
    std::unique_ptr<QImage> Bitmap;
    VWMSImageType ImageType = WmsImageNone;
    int32_t ResamplerKind = ResamplerNone;
    std::unique_ptr<VTileResampler> Resampler;
};

} // namespace Ostrolux

/*
 * Holds one WMS map tile: its request, its decoded bitmap and how it is drawn onto the map view.
 * The constructor looks for a cached file under the cache identity's folder and decodes it through
 * DecodeTileImage and SetImage. SetImage also writes downloaded images to that folder. Before
 * keeping a bitmap, SetImage makes pure white transparent. Draw places the bitmap by linear
 * scaling when the view shares the tile's CRS or is transformed into it. DrawReprojected warps it
 * cell by cell through a projection supplied by the caller.
 */
#include "wms/WMSTile.h"

#include "foundation/files/FileSystem.h"
#include "foundation/math/Numeric.h"
#include "map/EpsgTable.h"
#include "map/Proj4Wrapper.h"
#include "wms/FileContent.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace Ostrolux
{

namespace
{

// A tile file larger than this is not read.
constexpr size_t MaxTileFileSize = 64u << 20;
// Screen coordinates are kept within this range, so that widths fit 32 bits.
constexpr double MaxCoordinate = 1 << 29;
// Cells per side in reprojected drawing.
constexpr int32_t Cells = 16;

// Only PNG, JPEG and BMP have a reader and writer name here. For any other type, decoding, loading
// and re-encoding all give up.
const char* FormatName(VWMSImageType type)
{
    switch (type)
    {
    case WmsImagePng:
        return "png";
    case WmsImageJpeg:
        return "jpeg";
    case WmsImageBmp:
        return "bmp";
    default:
        return nullptr;
    }
}

bool IsHexadecimal(const std::wstring& text)
{
    // The identity becomes a folder name under the cache root. Allowing nothing but hex digits, at
    // most 128 of them, keeps separators and dots out of the path.
    return !text.empty() && text.size() <= 128 &&
           std::all_of(text.begin(), text.end(),
                       [](wchar_t c) {
                           return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') ||
                                  (c >= L'A' && c <= L'F');
                       });
}

int32_t ToScreen(double value)
{
    if (std::isnan(value))
        return 0;
    // NaN maps to 0. The clamp keeps every value within ±2^29, so sums such as left + width stay
    // within 2^30 and cannot overflow 32 bits.
    return static_cast<int32_t>(std::clamp(value, -MaxCoordinate, MaxCoordinate));
}

// The position truncated to integers, when it has one.
bool Truncate(double x, double y, VIntPoint& point)
{
    // The negated test also rejects NaN, since any comparison with NaN is false. Values at or
    // beyond the 32-bit range are rejected too.
    if (!(std::fabs(x) < 2147483647.0) || !(std::fabs(y) < 2147483647.0))
        return false;
    point = VIntPoint(static_cast<int32_t>(x), static_cast<int32_t>(y));
    return true;
}

} // namespace

QImage DecodeTileImage(std::string_view bytes, VWMSImageType type)
{
    const char* format = FormatName(type);
    if (format == nullptr || bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX))
        return QImage();
    // The buffer wraps the caller's bytes without copying, so they must stay alive until the read
    // ends; they do, because everything here is local.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // With detection off, bytes that are not of the declared type fail to decode instead of being
    // read as another format.
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    // The header's size is checked before decoding, so an oversized image is refused before its
    // pixels are allocated. The size is checked again after the read.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > MaxTileImageSide || size.height() > MaxTileImageSide)
        return QImage();
    QImage image;
    if (!reader.read(&image) || image.isNull() || image.width() > MaxTileImageSide ||
        image.height() > MaxTileImageSide)
        return QImage();
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

VWMSTile::VWMSTile(const VWMSTileRequest& request) : Request(request)
{
    const std::wstring folder = GetCacheFolder();
    if (folder.empty() || !DirectoryExists(folder))
        return;
    const std::wstring base = folder + Request.GetTileName();
    // Types are tried in this order and the first file that decodes wins. Types without a reader
    // name fail at once in LoadFromDisk. Without a cache folder the tile starts with no bitmap.
    for (const VWMSImageType type : {WmsImageGif, WmsImagePng, WmsImageJpeg, WmsImageBmp, WmsImageTiff})
    {
        if (LoadFromDisk(base, type))
            break;
    }
}

VWMSTile::~VWMSTile() = default;

int64_t VWMSTile::MemorySize() const
{
    if (!Bitmap)
        return TileOverhead;
    // Four bytes per pixel plus the fixed overhead: for example, 256 by 256 pixels gives 262144 +
    // TileOverhead.
    return int64_t{Bitmap->width()} * Bitmap->height() * 4 + TileOverhead;
}

std::wstring VWMSTile::GetCacheRoot()
{
    const std::wstring common = GetCommonAppDataFolder();
    if (common.empty())
        return std::wstring();
    return IncludeTrailingBackslash(common) + L"Quorvane Software/Quorvane/WMSTileCache/";
}

std::wstring VWMSTile::GetCacheFolder() const
{
    // An identity that is not hexadecimal gives no folder, so such a tile is neither read from nor
    // written to disk.
    if (!IsHexadecimal(Request.CacheIdentity))
        return std::wstring();
    const std::wstring root = GetCacheRoot();
    return root.empty() ? root : root + Request.CacheIdentity + L"/";
}

std::wstring VWMSTile::GetCacheBasePath() const
{
    const std::wstring folder = GetCacheFolder();
    return folder.empty() ? folder : folder + Request.GetTileName();
}

void VWMSTile::SetImage(const QImage& image, VWMSImageType type, bool save, std::string_view encoded)
{
    ImageType = type;
    if (save)
    {
        const std::wstring folder = GetCacheFolder();
        const std::wstring extension = GetImageExtension(type);
        // The cache is its user's alone: folders 0700, files 0600 (ReplaceFileContent).
        if (!folder.empty() && !extension.empty() && CreateDirectories(folder, true, 0700))
        {
            QByteArray written;
            // Without the downloaded bytes, the image is re-encoded in its own format. If that
            // gives nothing, no file is written.
            if (encoded.empty())
            {
                QBuffer buffer(&written);
                buffer.open(QIODevice::WriteOnly);
                if (const char* format = FormatName(type))
                    QImageWriter(&buffer, format).write(image);
                encoded = std::string_view(written.constData(), static_cast<size_t>(written.size()));
            }
            if (!encoded.empty())
                ReplaceFileContent(folder + Request.GetTileName() + extension, encoded);
        }
    }
    // The old bitmap goes first, so an empty image, or a failed conversion, leaves the tile
    // without one.
    Bitmap.reset();
    if (image.width() <= 0 || image.height() <= 0)
        return;
    // Pure white becomes transparent, whatever its alpha.
    QImage keyed = image.convertToFormat(QImage::Format_ARGB32);
    if (keyed.isNull())
        return;
    for (int y = 0; y < keyed.height(); ++y)
    {
        auto* pixels = reinterpret_cast<uint32_t*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x)
        {
            if ((pixels[x] & 0x00FFFFFFu) == 0x00FFFFFFu)
                pixels[x] = 0;
        }
    }
    QImage premultiplied = keyed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!premultiplied.isNull())
        Bitmap = std::make_unique<QImage>(std::move(premultiplied));
}

bool VWMSTile::LoadFromDisk(const std::wstring& basePath, VWMSImageType type)
{
    const std::wstring extension = GetImageExtension(type);
    if (extension.empty() || FormatName(type) == nullptr || !IsFile(basePath + extension))
        return false;
    std::string bytes;
    if (!ReadFileContent(basePath + extension, MaxTileFileSize, bytes))
        return false;
    const QImage image = DecodeTileImage(bytes, type);
    if (image.isNull())
        return false;
    // False for saving, since the image came from the cache file it would be written to.
    SetImage(image, type, false);
    return true;
}

void VWMSTile::SetResamplerKind(int32_t kind)
{
    // The resampler is rebuilt only when the kind changes. Every kind other than the kernel one
    // gets nearest-neighbour.
    if (kind == ResamplerKind)
        return;
    if (kind == ResamplerKernel)
        Resampler = std::make_unique<VMitchellResampler>();
    else
        Resampler = std::make_unique<VNearestResampler>();
    ResamplerKind = kind;
}

bool VWMSTile::Draw(QImage& target, const VIntRect& client, const VWMSBoundingBox& view)
{
    if (!Bitmap)
        return false;
    const VWMSBoundingBox& tile = Request.Box;
    // The view is expressed in the tile's CRS, so both boxes use the same units. A zero or
    // non-finite extent after the transform draws nothing.
    const VWMSBoundingBox v = view.Crs != tile.Crs ? view.Transform(tile.Crs) : view;
    const double vw = v.MaxX - v.MinX;
    const double vh = v.MaxY - v.MinY;
    if (vw == 0 || vh == 0 || !std::isfinite(vw) || !std::isfinite(vh))
        return false;
    const double w = static_cast<double>(client.Right()) - client.Left();
    const double h = static_cast<double>(client.Bottom()) - client.Top();
    // Linear mapping with screen y pointing down. Floor on the near edges and ceil on the extents
    // push the rectangle outward, so neighbouring tiles meet without gaps. Example: client 800
    // wide, view x 0..100, tile x 25..50 gives left 200, width 200, right 400.
    const int32_t left = ToScreen(std::floor(client.Left() + w * (tile.MinX - v.MinX) / vw));
    const int32_t width = ToScreen(std::ceil(w * (tile.MaxX - tile.MinX) / vw));
    const int32_t right = left + width;
    // Example: client bottom 600, height 600, view y 0..60, tile y 0..30 gives bottom ceil(600 -
    // 0) = 600 and top 600 + floor(-300) = 300.
    const int32_t bottom = ToScreen(std::ceil(client.Bottom() - h * (tile.MinY - v.MinY) / vh));
    const int32_t top = bottom + ToScreen(std::floor(-h * (tile.MaxY - tile.MinY) / vh));
    const VIntRect destination(left, top, right, bottom);
    if (!destination.Intersects(client))
        return false;
    // The smooth kernel is used only when the tile is drawn larger than its bitmap in either
    // dimension; shrinking or equal size uses nearest-neighbour.
    const bool enlarged = right - left > Bitmap->width() || bottom - top > Bitmap->height();
    SetResamplerKind(enlarged ? ResamplerKernel : ResamplerNearest);
    Resampler->Draw(target, QRect(left, top, right - left, bottom - top), *Bitmap);
    return true;
}

bool VWMSTile::DrawReprojected(QImage& target, const IWMSTileProjection& projection)
{
    if (!Bitmap)
        return false;
    const VWMSBoundingBox& tile = Request.Box;
    // The bitmap is split into a 16 by 16 grid. For example, 256 pixels gives 16-pixel cells, and
    // dx is one sixteenth of the tile's width.
    const int32_t cw = Bitmap->width() / Cells;
    const int32_t ch = Bitmap->height() / Cells;
    const double dx = (tile.MaxX - tile.MinX) * 0.0625;
    const double dy = (tile.MaxY - tile.MinY) * 0.0625;
    const int32_t width = target.width();
    const int32_t height = target.height();

    // The screen positions of the cells' corners: column a from the west, row i from the north.
    VProj4Wrapper* source = nullptr;
    VProj4Wrapper* degrees = nullptr;
    const bool geographic = tile.Crs == L"CRS:84" || tile.Crs == L"EPSG:4326";
    if (!geographic)
    {
        source = GetCrsProjection(tile.Crs);
        degrees = GetCrsProjection(L"CRS:84");
    }
    QPointF corners[Cells + 1][Cells + 1];
    for (int32_t a = 0; a <= Cells; ++a)
    {
        for (int32_t i = 0; i <= Cells; ++i)
        {
            VGeoPoint world(tile.MinX + a * dx, tile.MaxY - i * dy);
            if (!geographic)
            {
                // Without a projection for either CRS, corners become NaN. Truncate then rejects
                // them, so no cell using them counts as in view.
                world = source != nullptr && degrees != nullptr ? degrees->TransformFrom(world, *source)
                                                                : VGeoPoint(std::nan(""), std::nan(""));
            }
            double x = 0;
            double y = 0;
            projection.WorldToScreen(x, y, world, width, height);
            corners[a][i] = QPointF(x, y);
        }
    }

    const VIntRect bounds(0, 0, width, height);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    int32_t skipped = 0;
    for (int32_t a = 1; a <= Cells; ++a)
    {
        for (int32_t i = 1; i <= Cells; ++i)
        {
            // North-west, north-east, south-east, south-west. The cell's rows run north to south, so its
            // northern corners are those of row i - 1 (with dy > 0; otherwise the box is degenerate).
            const QPointF nw = corners[a - 1][i - 1];
            const QPointF ne = corners[a][i - 1];
            const QPointF se = corners[a][i];
            const QPointF sw = corners[a - 1][i];
            bool inside = false;
            for (const QPointF& corner : {nw, ne, se, sw})
            {
                VIntPoint point;
                // A cell is drawn when any one of its corners, truncated, lies within the target.
                // A cell partly off screen still draws its visible part.
                if (Truncate(corner.x(), corner.y(), point) && bounds.Contains(point))
                    inside = true;
            }
            if (!inside)
            {
                ++skipped;
                continue;
            }
            const auto round = [](double value, double offset)
            { return static_cast<float>(RoundHalfAwayFromZero(value) + offset); };
            // Each corner is rounded and moved one pixel away from the cell's centre, so adjacent
            // cells overlap by a pixel and no seam shows between them.
            const QPolygonF to(
                {QPointF(round(nw.x(), -1), round(nw.y(), -1)), QPointF(round(ne.x(), 1), round(ne.y(), -1)),
                 QPointF(round(se.x(), 1), round(se.y(), 1)), QPointF(round(sw.x(), -1), round(sw.y(), 1))});
            const QRectF cell((a - 1) * cw, (i - 1) * ch, cw, ch);
            const QPolygonF from({cell.topLeft(), cell.topRight(), cell.bottomRight(), cell.bottomLeft()});
            QTransform transform;
            // quadToQuad maps the source rectangle onto the rounded quadrilateral. A cell of zero
            // size, or a quad that has no such mapping, is left undrawn but is not counted as
            // skipped.
            if (cw > 0 && ch > 0 && QTransform::quadToQuad(from, to, transform))
            {
                painter.setTransform(transform);
                painter.drawImage(cell, *Bitmap, cell);
            }
        }
    }
    // False only when all 256 cells lay entirely outside the target.
    return skipped < Cells * Cells;
}

} // namespace Ostrolux

/*
 * Keeps a pixel buffer and a QImage over its memory together, and paints onto and from such images
 * so that callers work in picture coordinates even when the buffer's rows are stored bottom-up.
 * Allocate builds the image over freshly allocated buffer memory, while Release and move
 * assignment drop the image before the memory it shows. VSurfacePainter mirrors a painter onto a
 * bottom-up image, and DrawSurfaceImage copies a clipped part of one into another painter,
 * flipping its rows back.
 */
#include "toolkit/drawing/SurfacePainter.h"

#include <algorithm>
#include <utility>

namespace Ostrolux
{

// The source is left with a null image, so it never shows memory that now belongs here.
VPixelImage::VPixelImage(VPixelImage&& other) noexcept
    : Buffer(std::move(other.Buffer)), Image(std::exchange(other.Image, QImage()))
{
}

VPixelImage& VPixelImage::operator=(VPixelImage&& other) noexcept
{
    if (this != &other)
    {
        // The old image goes before the memory it shows.
        Image = std::exchange(other.Image, QImage());
        Buffer = std::move(other.Buffer);
    }
    return *this;
}

bool VPixelImage::Allocate(int bytesPerPixel, int width, int height, bool bottomUp)
{
    // Releasing first means a failed Allocate leaves a null image and none of the old memory.
    Release();
    if (!Buffer.Allocate(bytesPerPixel, width, height, bottomUp))
        return false;
    // Any size other than 4 gets RGB888.
    const QImage::Format format =
        bytesPerPixel == 4 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB888;
    // The buffer's row length is the stride, so any padding at the end of each row is skipped.
    Image = QImage(Buffer.GetBits(), Buffer.GetWidth(), Buffer.GetHeight(),
                   static_cast<qsizetype>(Buffer.GetRowBytes()), format);
    return true;
}

void VPixelImage::Release()
{
    Image = QImage();
    Buffer.Release();
}

VSurfacePainter::VSurfacePainter(QImage& view, bool bottomUp) : QPainter(&view)
{
    // A painter that failed to begin gets no hints or transform; callers must check isActive.
    if (!isActive())
        return;
    setRenderHint(QPainter::Antialiasing);
    setRenderHint(QPainter::TextAntialiasing);
    if (bottomUp)
    {
        // Device y = height - y: with height 100, picture y 0 maps to the image's bottom edge.
        translate(0, view.height());
        scale(1, -1);
    }
}

void DrawSurfaceImage(QPainter& target, const QImage& view, bool bottomUp, const VIntRect& source,
                      const VIntPoint& at, int opacity)
{
    // The right and bottom of source are exclusive; clipping keeps the copy inside the image.
    const QRect picture =
        QRect(source.left, source.top, source.right - source.left, source.bottom - source.top)
            .intersected(view.rect());
    if (picture.isEmpty() || opacity <= 0 || !target.isActive())
        return;
    // Where the source clipped to the image starts, relative to the requested corner.
    const int dx = picture.left() - source.left;
    const int dy = picture.top() - source.top;
    target.save();
    // Opacity above 255 counts as 255 and multiplies the painter's own: 0.5 and 128 give about
    // 0.251.
    target.setOpacity(target.opacity() * std::min(opacity, 255) / 255.0);
    target.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Pixels land on pixels: no resampling, no smoothed edges.
    target.setRenderHint(QPainter::Antialiasing, false);
    target.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (bottomUp)
    {
        // Picture row y is memory row height - 1 - y: with height 100, picture rows 10..19 are
        // memory rows 80..89.
        const QRect memory(picture.left(), view.height() - 1 - picture.bottom(), picture.width(),
                           picture.height());
        // Origin at the destination's bottom edge, then flipped, so the piece's first memory row
        // (the picture's lowest) lands at the bottom.
        target.translate(at.x + dx, at.y + dy + picture.height());
        target.scale(1, -1);
        target.drawImage(QPoint(0, 0), view, memory);
    }
    else
    {
        target.drawImage(QPoint(at.x + dx, at.y + dy), view, picture);
    }
    // Undoes the opacity, composition mode, hints and transform set above.
    target.restore();
}

} // namespace Ostrolux

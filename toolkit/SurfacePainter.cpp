/*
 * Wraps a pixel buffer's memory in a QImage so that Qt draws straight into it. VSurfacePainter
 * flips the y axis for bottom-up buffers, so drawing code uses picture coordinates.
 * DrawSurfaceImage copies a rectangle of one such view to a point of any painter, clipping it to
 * the image and reading bottom-up rows in picture order.
 */
#include "toolkit/SurfacePainter.h"

#include <algorithm>

namespace Ostrolux
{

QImage MakeImageView(VPixelBuffer& buffer)
{
    // QImage built on external bits uses the buffer's memory directly, so the buffer must outlive
    // the returned image.
    if (!buffer.IsAllocated())
        return QImage();
    const QImage::Format format =
        buffer.GetBytesPerPixel() == 4 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB888;
    return QImage(buffer.GetBits(), buffer.GetWidth(), buffer.GetHeight(),
                  static_cast<qsizetype>(buffer.GetRowBytes()), format);
}

VSurfacePainter::VSurfacePainter(QImage& view, bool bottomUp) : QPainter(&view)
{
    // If painting could not begin, for example on a null view, no hints or flip are set.
    if (!isActive())
        return;
    setRenderHint(QPainter::Antialiasing);
    setRenderHint(QPainter::TextAntialiasing);
    if (bottomUp)
    {
        translate(0, view.height());
        scale(1, -1);
    }
}

void DrawSurfaceImage(QPainter& target, const QImage& view, bool bottomUp, const VIntRect& source,
                      const VIntPoint& at, int opacity)
{
    const QRect picture =
        QRect(source.left, source.top, source.right - source.left, source.bottom - source.top)
            .intersected(view.rect());
    // A fully clipped source, zero opacity, or an inactive painter draws nothing.
    if (picture.isEmpty() || opacity <= 0 || !target.isActive())
        return;
    // Where the source clipped to the image starts, relative to the requested corner.
    const int dx = picture.left() - source.left;
    const int dy = picture.top() - source.top;
    target.save();
    // Opacity 0 to 255 is clamped at 255 and multiplied with the target's current opacity.
    target.setOpacity(target.opacity() * std::min(opacity, 255) / 255.0);
    target.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Pixels land on pixels: no resampling, no smoothed edges.
    target.setRenderHint(QPainter::Antialiasing, false);
    target.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (bottomUp)
    {
        // Picture rows top to bottom sit in memory rows height - 1 - bottom to height - 1 - top.
        // For example, with height 100, picture rows 10 to 19 are memory rows 80 to 89. Flipping
        // at the bottom edge puts memory row 89, picture row 10, at the top.
        const QRect memory(picture.left(), view.height() - 1 - picture.bottom(), picture.width(),
                           picture.height());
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

/*
 * Translates the map's drawing calls into QPainter calls: pen settings, clip rectangle, polygons
 * and clipped text. Rectangles with exclusive right and bottom edges map to a QRect's left, top,
 * width and height, and back again.
 */
#include "map/MapCanvas.h"

#include "map/MapObject.h"
#include "toolkit/drawing/PaletteSystemColors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <algorithm>

namespace Ostrolux
{

namespace
{

// psSolid and any other ordinal give a solid line.
Qt::PenStyle ToQtPenStyle(uint8_t style)
{
    switch (style)
    {
    case psDash:
        return Qt::DashLine;
    case psDot:
        return Qt::DotLine;
    case psDashDot:
        return Qt::DashDotLine;
    case psDashDotDot:
        return Qt::DashDotDotLine;
    case psClear:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

QRect ToQRect(const VIntRect& rect)
{
    // (10, 20, 30, 50) becomes QRect(10, 20, 20, 30).
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

} // namespace

VIntRect CanvasClipRect(const QPainter& canvas)
{
    // With no clipping and no device the rect stays default, and the result is (0, 0, 0, 0).
    QRect rect;
    if (canvas.hasClipping())
        rect = canvas.clipBoundingRect().toAlignedRect();
    else if (const QPaintDevice* device = canvas.device())
        rect = QRect(0, 0, device->width(), device->height());
    // Built from left plus width, not right(), because QRect's right is inclusive.
    return VIntRect(rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height());
}

void SetCanvasPen(QPainter& canvas, TColor color, int32_t width, uint8_t style)
{
    QPen pen(ToQColor(color));
    pen.setWidth(std::max(width, 0));
    pen.setStyle(ToQtPenStyle(style));
    canvas.setPen(pen);
}

QPolygon ToQPolygon(const std::vector<VIntPoint>& points)
{
    QPolygon polygon(static_cast<int>(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
        polygon.setPoint(static_cast<int>(i), points[i].x, points[i].y);
    return polygon;
}

void DrawTextInRect(QPainter& canvas, const VIntRect& rect, int32_t x, int32_t y, const QString& text)
{
    if (rect.IsEmpty())
        return;
    // The metrics take the device's resolution, and the ascent moves (x, y) from the cell's top
    // down to the baseline that drawText expects.
    const QFontMetrics metrics(canvas.font(), canvas.device());
    // save and restore keep the caller's pen and clip.
    canvas.save();
    canvas.setPen(ToQColor(clWindowText));
    canvas.setClipRect(ToQRect(rect), Qt::IntersectClip);
    canvas.drawText(QPoint(x, y + metrics.ascent()), text);
    canvas.restore();
}

} // namespace Ostrolux

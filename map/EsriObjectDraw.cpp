// Drawing of the shapefile records: every record is drawn only when its box meets the world box in
// view.

#include "map/EsriObject.h"
#include "map/MapCanvas.h"
#include "map/WorldToScreen.h"
#include "toolkit/drawing/PaletteSystemColors.h"

#include <QBrush>
#include <QPainter>
#include <algorithm>
#include <cstdint>

namespace Ostrolux
{

namespace
{

// The whole vector is converted in one ToClient call into a pixel vector of the same length.
std::vector<VIntPoint> ToClientPoints(const IWorldToScreen* renderer, const std::vector<VGeoPoint>& world)
{
    std::vector<VIntPoint> pixels(world.size());
    VMapObject::ToClient(renderer, world.data(), pixels.data(), static_cast<int32_t>(world.size()));
    return pixels;
}

// A 2 x 2 pixel dot with its top-left pixel at p.
void DrawDot(QPainter& canvas, const VIntPoint& p, const QColor& color)
{
    // INT32_MAX in either coordinate is treated as no position, and the point gets no dot.
    if (p.x == INT32_MAX || p.y == INT32_MAX)
        return;
    canvas.fillRect(QRect(p.x, p.y, 2, 2), color);
}

} // namespace

void VEsriPoint::Draw(VBlockFile&, const IWorldToScreen* renderer, QPainter& canvas,
                      const VDoubleRect& clipBox)
{
    // clipBox and Bounds are both in degrees.
    if (!Bounds.Intersects(clipBox))
        return;
    VIntPoint pixel;
    ToClient(renderer, &Position, &pixel, 1);
    DrawDot(canvas, pixel, ToQColor(PenColor));
}

void VEsriMultipoint::Draw(VBlockFile&, const IWorldToScreen* renderer, QPainter& canvas,
                           const VDoubleRect& clipBox)
{
    if (!Bounds.Intersects(clipBox))
        return;
    const QColor color = ToQColor(PenColor);
    for (const VIntPoint& pixel : ToClientPoints(renderer, Points))
        DrawDot(canvas, pixel, color);
}

void VEsriPolyLine::Draw(VBlockFile&, const IWorldToScreen* renderer, QPainter& canvas,
                         const VDoubleRect& clipBox)
{
    if (!Bounds.Intersects(clipBox))
        return;
    // Each part is its own polyline, so the parts are not joined to each other.
    for (const std::vector<VGeoPoint>& part : Parts)
    {
        ApplyPen(canvas);
        canvas.drawPolyline(ToQPolygon(ToClientPoints(renderer, part)));
    }
}

void VEsriPolygon::Draw(VBlockFile& file, const IWorldToScreen* renderer, QPainter& canvas,
                        const VDoubleRect& clipBox)
{
    // The size test runs before LoadGeometry, so a polygon skipped as too small never has its
    // rings read from the file.
    if (!Bounds.Intersects(clipBox) || IsTooSmallFor(clipBox))
        return;
    if (!GeometryLoaded)
        LoadGeometry(file);
    const QColor fill = ToQColor(FillColor);
    for (const std::vector<VGeoPoint>& ring : Rings)
    {
        std::vector<VIntPoint> pixels = ToClientPoints(renderer, ring);
        // Neighbouring ring points that land on the same pixel are collapsed, which leaves fewer
        // vertices at small scales.
        pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
        // The outline takes the fill colour rather than PenColor, so rings show no border of
        // another colour.
        SetCanvasPen(canvas, FillColor, PenWidth, PenStyle);
        // The fill takes the canvas's brush style in the land colour.
        QBrush brush = canvas.brush();
        const QColor saved = brush.color();
        brush.setColor(fill);
        canvas.setBrush(brush);
        canvas.drawPolygon(ToQPolygon(pixels), Qt::WindingFill);
        // The brush colour is restored after each ring, so the canvas's brush colour is the same
        // after the draw as before.
        brush.setColor(saved);
        canvas.setBrush(brush);
    }
}

} // namespace Ostrolux

// Drawing of the MIF and waypoint objects on the renderer's canvas.

#include "map/MapCanvas.h"
#include "map/MapObject.h"
#include "map/WorldToScreen.h"
#include "toolkit/drawing/PaletteSystemColors.h"

#include <QBrush>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace Ostrolux
{

namespace
{

// The hatch or fill of a MIF fill pattern from 2 to 71.
Qt::BrushStyle MifFillPatternToStyle(int32_t pattern)
{
    if (pattern == 2)
        return Qt::SolidPattern;
    if (pattern == 3 || (pattern >= 19 && pattern <= 23))
        return Qt::HorPattern;
    if (pattern == 4 || (pattern >= 24 && pattern <= 28))
        return Qt::VerPattern;
    if (pattern == 5 || (pattern >= 29 && pattern <= 33))
        return Qt::BDiagPattern;
    if (pattern == 6 || (pattern >= 34 && pattern <= 38))
        return Qt::FDiagPattern;
    if (pattern == 7 || (pattern >= 39 && pattern <= 43))
        return Qt::CrossPattern;
    return Qt::DiagCrossPattern;
}

std::vector<VIntPoint> ToClientPoints(const IWorldToScreen* renderer, const std::vector<VGeoPoint>& world)
{
    std::vector<VIntPoint> pixels(world.size());
    VMapObject::ToClient(renderer, world.data(), pixels.data(), static_cast<int32_t>(world.size()));
    return pixels;
}

void SetFontPointSize(QPainter& canvas, int size)
{
    QFont font = canvas.font();
    font.setPointSize(size);
    canvas.setFont(font);
}

// The text's extent (advance width, line height) in the canvas's font.
VIntPoint TextExtent(const QPainter& canvas, const QString& text)
{
    const QFontMetrics metrics(canvas.font(), canvas.device());
    return VIntPoint(metrics.horizontalAdvance(text), metrics.height());
}

// The largest font size the fitted size of a MIF text is given: far above any box a view shows, and
// low enough to stay an int.
constexpr double MaxFittedTextSize = 100000.0;

} // namespace

void VMapObject::ApplyPen(QPainter& canvas) const
{
    SetCanvasPen(canvas, PenColor, PenWidth, PenStyle);
}

void VMapPLine::Draw(VBlockFile&, const IWorldToScreen* renderer, QPainter& canvas, const VDoubleRect&)
{
    if (!IsVisible(renderer, CanvasClipRect(canvas)))
        return;
    const std::vector<VIntPoint> pixels = ToClientPoints(renderer, Points);
    ApplyPen(canvas);
    canvas.drawPolyline(ToQPolygon(pixels));
}

void VMapRegion::ApplyBrush(QPainter& canvas) const
{
    if (BrushPattern < 2 || BrushPattern > 71)
        return;
    canvas.setBrush(QBrush(ToQColor(BrushColor), MifFillPatternToStyle(BrushPattern)));
    if (HasBackColor)
    {
        canvas.setBackgroundMode(Qt::OpaqueMode);
        canvas.setBackground(QBrush(ToQColor(BackColor)));
    }
}

void VMapRegion::ResetBrush(QPainter& canvas) const
{
    if (HasBackColor)
    {
        canvas.setBackgroundMode(Qt::TransparentMode);
        canvas.setBackground(QBrush(ToQColor(clWindow)));
    }
    QBrush brush = canvas.brush();
    brush.setStyle(Qt::NoBrush);
    canvas.setBrush(brush);
}

void VMapRegion::Draw(VBlockFile&, const IWorldToScreen* renderer, QPainter& canvas, const VDoubleRect&)
{
    if (!IsVisible(renderer, CanvasClipRect(canvas)))
        return;
    const std::vector<VIntPoint> pixels = ToClientPoints(renderer, Points);
    ApplyPen(canvas);
    ApplyBrush(canvas);
    canvas.drawPolygon(ToQPolygon(pixels), Qt::WindingFill);
    ResetBrush(canvas);
}

void VMapEllipse::Draw(VBlockFile&, const IWorldToScreen* renderer, QPainter& canvas, const VDoubleRect&)
{
    if (Points.size() < 4)
        return;
    const std::vector<VIntPoint> pixels = ToClientPoints(renderer, Points);
    const VIntRect box = VIntRect(pixels[0].x, pixels[0].y, pixels[1].x, pixels[2].y).Normalized();
    ApplyPen(canvas);
    ApplyBrush(canvas);
    canvas.drawEllipse(QRect(box.left, box.top, box.right - box.left, box.bottom - box.top));
    ResetBrush(canvas);
}

void VMapText::Draw(VBlockFile&, const IWorldToScreen* renderer, QPainter& canvas, const VDoubleRect&)
{
    if (Points.empty())
        return;
    const std::vector<VIntPoint> pixels = ToClientPoints(renderer, Points);
    const QString text = QString::fromStdWString(Text);
    if (Points.size() == 2)
    {
        // A MIF text fills its box: the first corner is the box's lower left, the second its upper
        // right.
        const VIntRect box(pixels[0].x, pixels[1].y, pixels[1].x, pixels[0].y);
        const int64_t width = int64_t{box.right} - box.left;
        const int64_t height = int64_t{box.bottom} - box.top;
        if (width <= 0 || height <= 0)
            return;
        QFont font = canvas.font();
        font.setFamily(QString::fromLatin1(MifTextFontFamily));
        font.setPointSize(100);
        canvas.setFont(font);
        const VIntPoint extent = TextExtent(canvas, text);
        const double ratio = std::max(double(extent.y) / double(height), double(extent.x) / double(width));
        const double fitted = ratio > 0 ? std::min(std::trunc(100.0 / ratio), MaxFittedTextSize) : 0.0;
        const int size = static_cast<int>(fitted);
        if (size >= 5)
        {
            SetFontPointSize(canvas, size);
            DrawTextInRect(canvas, box, box.left, box.top, text);
        }
        else
        {
            // Too small to read in its box: the smallest size, sitting on the box's top edge.
            SetFontPointSize(canvas, 4);
            const VIntPoint small = TextExtent(canvas, text);
            DrawTextInRect(canvas, VIntRect(box.left, box.top - small.y, box.left + small.x, box.bottom),
                           box.left, box.top - small.y, text);
        }
        SetFontPointSize(canvas, 8);
        return;
    }
    // A waypoint label: its lower left corner at the point.
    SetFontPointSize(canvas, 8);
    const VIntPoint extent = TextExtent(canvas, text);
    const VIntPoint p = pixels[0];
    DrawTextInRect(canvas, VIntRect(p.x, p.y - extent.y, p.x + extent.x, p.y), p.x, p.y - extent.y, text);
}

} // namespace Ostrolux

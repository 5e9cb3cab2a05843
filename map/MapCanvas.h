#pragma once

// The canvas operations that the map objects draw with, on a QPainter: the class library's pen
// styles, the visible area, polygons in the winding fill rule and text clipped to a rectangle. GDI's
// exclusive right and bottom edges become QRect(l, t, r - l, b - t).

#include "toolkit/drawing/Colors.h"
#include "toolkit/drawing/IntGeometry.h"

#include <QPolygon>
#include <QString>
#include <cstdint>
#include <vector>

class QPainter;

namespace Ostrolux
{

// The painter's clip rectangle: the bounds of its clip when it has one, else the whole device.
VIntRect CanvasClipRect(const QPainter& canvas);
// Sets the pen: colour, width in pixels (below 0 taken as 0) and the class library's style ordinal
// (TPenStyle; psClear is no pen, an unknown ordinal solid).
void SetCanvasPen(QPainter& canvas, TColor color, int32_t width, uint8_t style);
QPolygon ToQPolygon(const std::vector<VIntPoint>& points);
// The text with its cell's top-left corner at (x, y), clipped to rect, in the font's colour (the
// window text colour) with no background.
void DrawTextInRect(QPainter& canvas, const VIntRect& rect, int32_t x, int32_t y, const QString& text);

} // namespace Ostrolux

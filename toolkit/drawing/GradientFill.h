#pragma once

// Two-colour gradient fills of a rectangle on a painter.

#include "toolkit/drawing/Colors.h"
#include "toolkit/drawing/IntGeometry.h"

class QPainter;

namespace Ostrolux
{

// Fills the rectangle with a gradient from `from` at its left edge to `to` at its right edge (both
// resolved with ColorToRGB). True when it painted: the painter is active and the rectangle not empty.
bool GradientFillHorizontal(QPainter& canvas, const VIntRect& rect, TColor from, TColor to);
// The same from the top edge to the bottom edge.
bool GradientFillVertical(QPainter& canvas, const VIntRect& rect, TColor from, TColor to);

} // namespace Ostrolux

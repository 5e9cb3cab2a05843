/*
 * Both public fills pass to one helper. It sets a QLinearGradient from the top-left corner to
 * either the top-right or the bottom-left corner, so the colour varies along one axis only, and
 * then fills the rectangle with it.
 */
#include "toolkit/drawing/GradientFill.h"

#include "toolkit/drawing/PaletteSystemColors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRectF>

namespace Ostrolux
{

namespace
{

bool GradientFill(QPainter& canvas, const VIntRect& rect, TColor from, TColor to, bool horizontal)
{
    // A rectangle with left >= right or top >= bottom counts as empty, so a reversed one is not
    // painted.
    if (!canvas.isActive() || rect.IsEmpty())
        return false;
    const QPointF start(rect.left, rect.top);
    const QPointF end = horizontal ? QPointF(rect.right, rect.top) : QPointF(rect.left, rect.bottom);
    QLinearGradient gradient(start, end);
    gradient.setColorAt(0, ToQColor(from));
    gradient.setColorAt(1, ToQColor(to));
    // The far corner is (right, bottom), so the filled width is right - left, matching the
    // exclusive edges.
    canvas.fillRect(QRectF(start, QPointF(rect.right, rect.bottom)), gradient);
    return true;
}

} // namespace

bool GradientFillHorizontal(QPainter& canvas, const VIntRect& rect, TColor from, TColor to)
{
    return GradientFill(canvas, rect, from, to, true);
}

bool GradientFillVertical(QPainter& canvas, const VIntRect& rect, TColor from, TColor to)
{
    return GradientFill(canvas, rect, from, to, false);
}

} // namespace Ostrolux

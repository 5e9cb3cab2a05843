// The window mappings of VIntRect, kept apart so that the rest of the geometry builds without Qt.
#include "toolkit/drawing/IntGeometry.h"

#include <QPoint>
#include <QWidget>

namespace Ostrolux
{

namespace
{

// The rectangle moved so that its top-left corner lies on the point, its size unchanged.
VIntRect MovedTo(const VIntRect& rect, const QPoint& corner)
{
    const VIntPoint topLeft(corner.x(), corner.y());
    const VIntPoint bottomRight = topLeft + rect.Size();
    return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

} // namespace

VIntRect VIntRect::ClientToScreen(const QWidget& window) const
{
    return MovedTo(*this, window.mapToGlobal(QPoint(left, top)));
}

VIntRect VIntRect::ScreenToClient(const QWidget& window) const
{
    return MovedTo(*this, window.mapFromGlobal(QPoint(left, top)));
}

} // namespace Ostrolux

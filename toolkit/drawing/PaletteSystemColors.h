#pragma once

// The Qt side of the colours: the application palette as the source of system colours, and the
// conversions between colours and QColor.

#include "toolkit/drawing/Colors.h"

#include <QColor>

namespace Ostrolux
{

// System colours taken from the application palette at each call, so they follow palette changes:
// clWindow is the palette's Base, clBtnFace its Button, clHighlight its Highlight, and so on.
class VPaletteSystemColors : public ISystemColors
{
public:
    TColor GetSysColor(int index) const override;
};

// The colour, resolved with ColorToRGB, as an opaque QColor.
QColor ToQColor(TColor color);
// The RGB channels of the QColor (top byte 0).
TColor FromQColor(const QColor& color);

} // namespace Ostrolux

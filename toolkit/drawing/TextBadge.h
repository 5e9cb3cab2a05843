#pragma once

// Antialiased overlay drawing for the map view: the text badge (a translucent pill with a turning busy
// spinner at its left and a line of text) that shows while map tiles load, the spinner and the
// rounded-rectangle path it is built from, and a rotated rounded oval. Everything draws on a painter
// and leaves its state (pen, brush, font, hints, clip) as it found it. UI thread only.

#include "toolkit/drawing/Colors.h"
#include "toolkit/drawing/IntGeometry.h"

#include <QRectF>
#include <array>
#include <string>

class QBrush;
class QPainter;
class QPen;

namespace Ostrolux
{

// Where the parts of a badge go in its layout rectangle r, for a text of the given size.
struct VBadgeLayout
{
    double SpinnerRadius = 0; // R = r.height / 2 - 2
    int Gap = 0;              // g = (R - 1) / 3, truncated
    int TextOffset = 0;       // H = g + R, truncated: from the spinner's centre to the text's left
    double TextLeft = 0;      // D: the text centred in r, then moved right by H
    double TextTop = 0;       // E: the text centred vertically
    double CenterY = 0;       // C: the badge's centre line
    double SpinnerX = 0;      // I = D - H: the spinner's centre
    QRectF Spinner;           // the spinner's square, 2R on each side
    QRectF Box;               // the pill: 2R + 4 high, from the spinner to 2 pixels past the text
};
VBadgeLayout BadgeLayout(const QRectF& r, double textWidth, double textHeight);

// The badge drawn in rect (the layout rectangle is one pixel smaller on the right and bottom) with
// antialiasing: the text in "Arial" 10 points (the platform's sans font where Arial is missing) in
// textColor, on a pill of boxColor at BadgeAlphaForColor's opacity, the spinner at frame; a pointer
// triangle on the pill's top edge when arrowSize > 0.
void DrawTextBadge(QPainter& painter, const VIntRect& rect, int frame, const std::wstring& text,
                   int arrowSize, TColor boxColor, TColor textColor);
void DrawBadge(QPainter& painter, const QRectF& r, const std::wstring& text, int frame, int fontSize,
               bool drawBox, int arrowSize, TColor boxColor, TColor textColor);
// A ring in the square: 12 segments of 15 degrees with gaps of 15 degrees between them, the inner
// radius 0.6 of the outer. Their opacity falls by 255/24 a step around the ring; frame turns the
// pattern one step per frame (frames 24 apart look the same).
void DrawBusySpinner(QPainter& painter, const QRectF& square, int frame, TColor color);
// A rectangle whose corners are quarter circles of the radius (a pill when the radius is half the
// height), filled with the brush and then outlined with the pen; either may be null.
void DrawRoundedRectPath(QPainter& painter, const QBrush* brush, const QPen* pen, const QRectF& r,
                         double radius);

// The 13 points of four cubic Bézier segments that run from the middle of each side of rect to the
// middle of the next, their control points nine tenths of the way to the corners, turned by degrees
// (clockwise on screen) about the rectangle's centre: first the middle of the left side, fourth the
// middle of the top. False for a rectangle without width or height.
bool RotatedOvalPoints(const VIntRect& rect, double degrees, std::array<VIntPoint, 13>& points);
// Draws that rounded, almost rectangular oval with the painter's pen.
void DrawRotatedOval(QPainter& painter, const VIntRect& rect, double degrees);

} // namespace Ostrolux

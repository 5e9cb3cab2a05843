/*
 * Lays out and draws the loading badge, its busy spinner, a rounded rectangle path and a rotated
 * oval on a QPainter. BadgeLayout turns a layout rectangle and a measured text size into
 * positions. DrawBadge measures the text, then draws the pill and its optional pointer, the text
 * and finally the spinner, and DrawTextBadge calls it with a fixed font size and the box on.
 * RotatedOvalPoints computes the Bézier points that DrawRotatedOval strokes. Every drawing
 * function returns without drawing on an inactive painter.
 */
#include "toolkit/drawing/TextBadge.h"

#include "foundation/math/Numeric.h"
#include "toolkit/drawing/GdiUtilities.h"

#include <QBrush>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace Ostrolux
{

namespace
{

// 24 steps of 15 degrees make the full circle.
constexpr int SpinnerSteps = 24;
constexpr double SpinnerStepDegrees = 15.0;

// The alpha is clamped to 0..255; only the red, green and blue of the converted colour are kept.
QColor WithAlpha(TColor color, int alpha)
{
    const TColor rgb = ColorToRGB(color);
    return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb), std::clamp(alpha, 0, 255));
}

} // namespace

VBadgeLayout BadgeLayout(const QRectF& r, double textWidth, double textHeight)
{
    VBadgeLayout layout;
    // Example with r 30 high: R = 13, Gap = trunc(12 / 3) = 4, TextOffset = trunc(17) = 17.
    const double R = r.height() * 0.5 - 2.0;
    layout.SpinnerRadius = R;
    layout.Gap = TruncateToInt((R - 1.0) / 3.0);
    layout.TextOffset = TruncateToInt(layout.Gap + R);
    const double H = layout.TextOffset;
    layout.TextTop = r.y() + r.height() * 0.5 - textHeight * 0.5;
    layout.CenterY = textHeight * 0.5 + layout.TextTop;
    // The spinner's centre (SpinnerX) therefore sits where the centred text would have started.
    layout.TextLeft = r.x() + r.width() * 0.5 - textWidth * 0.5 + H;
    layout.SpinnerX = layout.TextLeft - H;
    layout.Spinner = QRectF(layout.SpinnerX - R, layout.CenterY - R, 2 * R, 2 * R);
    // With text: H + 3g + text + 2, e.g. 17 + 12 + 60 + 2 = 91, then 2 more on each side gives 95
    // by 30; without text the pill just wraps the spinner.
    const double boxWidth = textWidth > 0 ? (H + 3.0 * layout.Gap) + textWidth + 2.0 : 2 * R;
    layout.Box = QRectF(layout.SpinnerX - R, layout.CenterY - R, boxWidth, 2 * R).adjusted(-2, -2, 2, 2);
    return layout;
}

void DrawTextBadge(QPainter& painter, const VIntRect& rect, int frame, const std::wstring& text,
                   int arrowSize, TColor boxColor, TColor textColor)
{
    if (!painter.isActive())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Width and height are one less than rect's, e.g. left 0 and right 100 give 99.
    const QRectF layoutRect(rect.left, rect.top, static_cast<double>(rect.right) - rect.left - 1,
                            static_cast<double>(rect.bottom) - rect.top - 1);
    DrawBadge(painter, layoutRect, text, frame, 10, true, arrowSize, boxColor, textColor);
    painter.restore();
}

void DrawBadge(QPainter& painter, const QRectF& r, const std::wstring& text, int frame, int fontSize,
               bool drawBox, int arrowSize, TColor boxColor, TColor textColor)
{
    if (!painter.isActive())
        return;
    painter.save();
    QFont font = FontForFace(L"Arial");
    // Sizes below 1 point are raised to 1.
    font.setPointSizeF(std::max(1, fontSize));
    const QString qtext = QString::fromStdWString(text);
    // Measured on the painter's device so the widths match what is drawn there.
    const QFontMetricsF metrics(font, painter.device());
    // Empty text measures 0 by 0, so the layout holds only the spinner.
    const double textWidth = qtext.isEmpty() ? 0.0 : metrics.horizontalAdvance(qtext);
    const double textHeight = qtext.isEmpty() ? 0.0 : metrics.height();
    const VBadgeLayout layout = BadgeLayout(r, textWidth, textHeight);

    if (drawBox)
    {
        const QBrush boxBrush(WithAlpha(boxColor, BadgeAlphaForColor(boxColor)));
        // A radius of half the box height turns the ends into semicircles.
        DrawRoundedRectPath(painter, &boxBrush, nullptr, layout.Box, layout.Box.height() * 0.5);
        if (arrowSize > 0)
        {
            // The pointer is centred a quarter of the way along the pill; with a = 5 its base runs
            // from m - 5 to m + 5 on the top edge and its tip is 6.5 above.
            const double m = layout.Box.x() + layout.Box.width() * 0.25;
            const double a = arrowSize;
            const QPolygonF arrow({QPointF(m - a, layout.Box.y()), QPointF(m + a, layout.Box.y()),
                                   QPointF(m, layout.Box.y() - 1.3 * a)});
            // The pen and brush changes are undone by the restore at the end.
            painter.setPen(Qt::NoPen);
            painter.setBrush(boxBrush);
            painter.drawPolygon(arrow, Qt::OddEvenFill);
        }
    }
    if (!qtext.isEmpty())
    {
        painter.setFont(font);
        painter.setPen(WithAlpha(textColor, 255));
        // The baseline is one pixel below the centred text top plus the ascent.
        painter.drawText(QPointF(layout.TextLeft, layout.TextTop + 1.0 + metrics.ascent()), qtext);
    }
    // Drawn last, so the spinner sits on top of the pill.
    DrawBusySpinner(painter, layout.Spinner, frame, textColor);
    painter.restore();
}

void DrawBusySpinner(QPainter& painter, const QRectF& square, int frame, TColor color)
{
    if (!painter.isActive())
        return;
    const QPointF center = square.center();
    const double outer = square.height() * 0.5;
    const double inner = 0.6 * outer;
    const QRectF outerBox(center.x() - outer, center.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerBox(center.x() - inner, center.y() - inner, 2 * inner, 2 * inner);
    // The frame counter may have wrapped to a negative value; any frame maps to a step 0..23.
    const int step = (frame % SpinnerSteps + SpinnerSteps) % SpinnerSteps;
    painter.save();
    painter.setPen(Qt::NoPen);
    // Only odd n (23, 21, ..., 1): 12 segments, with the even positions left as gaps.
    for (int n = SpinnerSteps - 1; n >= 0; n -= 2)
    {
        const int k = (step + n) % SpinnerSteps;
        // k = 0 gives 255 and k = 23 gives 10; at step 0, segment 23 gets 10 and segment 1 gets
        // 244. Each step shifts the fade by one position.
        const int alpha = static_cast<int>((SpinnerSteps - k) / static_cast<double>(SpinnerSteps) * 255.0);
        // Segment n spans from n steps counter-clockwise of the positive x axis one step clockwise.
        const double start = n * SpinnerStepDegrees;
        QPainterPath segment;
        segment.arcMoveTo(outerBox, start);
        // Along the outer edge, clockwise on screen, for one step.
        segment.arcTo(outerBox, start, -SpinnerStepDegrees);
        // A line in to the inner circle, then back along it for one step; closing joins it to the
        // start.
        segment.arcTo(innerBox, start - SpinnerStepDegrees, SpinnerStepDegrees);
        segment.closeSubpath();
        painter.fillPath(segment, WithAlpha(color, alpha));
    }
    painter.restore();
}

void DrawRoundedRectPath(QPainter& painter, const QBrush* brush, const QPen* pen, const QRectF& r,
                         double radius)
{
    // With neither a brush nor a pen there is nothing to draw.
    if (!painter.isActive() || (brush == nullptr && pen == nullptr))
        return;
    // Each corner is a quarter of a circle in a d by d box; the path runs clockwise on screen from
    // the top edge.
    const double d = 2 * radius;
    const double right = r.x() + r.width();
    const double bottom = r.y() + r.height();
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.moveTo(r.x() + radius, r.y());
    path.lineTo(right - d, r.y());
    path.arcTo(QRectF(right - d, r.y(), d, d), 90, -90);
    path.arcTo(QRectF(right - d, bottom - d, d, d), 0, -90);
    path.lineTo(right - d, bottom);
    path.lineTo(r.x() + radius, bottom);
    path.arcTo(QRectF(r.x(), bottom - d, d, d), -90, -90);
    path.arcTo(QRectF(r.x(), r.y(), d, d), -180, -90);
    path.closeSubpath();
    // The fill goes first, so the outline is drawn over it.
    if (brush != nullptr)
        painter.fillPath(path, *brush);
    if (pen != nullptr)
        painter.strokePath(path, *pen);
}

bool RotatedOvalPoints(const VIntRect& rect, double degrees, std::array<VIntPoint, 13>& points)
{
    // Zero width or height leaves the points unchanged.
    if (rect.top == rect.bottom || rect.left == rect.right)
        return false;
    // 64-bit sums keep left + right from overflowing; the centre is truncated toward zero.
    const int64_t cx = (int64_t{rect.left} + rect.right) / 2;
    const int64_t cy = (int64_t{rect.top} + rect.bottom) / 2;
    const int64_t l = rect.left - cx;
    const int64_t r = rect.right - cx;
    const int64_t t = rect.top - cy;
    const int64_t b = rect.bottom - cy;
    // Truncates toward zero: nine(-5) = -45 / 10 = -4.
    const auto nine = [](int64_t a) { return 9 * a / 10; };
    // Midpoint, two control points, next midpoint, and so on around; the 13th repeats the first,
    // closing the curve.
    const int64_t offsets[13][2] = {{l, 0},       {l, nine(t)}, {nine(l), t}, {0, t},       {nine(r), t},
                                    {r, nine(t)}, {r, 0},       {r, nine(b)}, {nine(r), b}, {0, b},
                                    {nine(l), b}, {l, nine(b)}, {l, 0}};
    // The angle is added to each point's polar angle; with y pointing down, positive degrees turn
    // clockwise.
    const double angle = degrees * std::numbers::pi / 180.0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const double x = static_cast<double>(offsets[i][0]);
        const double y = static_cast<double>(offsets[i][1]);
        const double rho = std::sqrt(x * x + y * y);
        const double theta = std::atan2(y, x) + angle;
        // Example: rect (0, 0, 20, 10) at 0 degrees has centre (10, 5); point 0 is (0, 5), point 1
        // is (0, 1) and point 3 is (10, 0).
        points[i] = VIntPoint(RoundToIntHalfAwayFromZero(static_cast<double>(cx) +
                                                         RoundHalfAwayFromZero(std::cos(theta) * rho)),
                              RoundToIntHalfAwayFromZero(static_cast<double>(cy) +
                                                         RoundHalfAwayFromZero(std::sin(theta) * rho)));
    }
    return true;
}

void DrawRotatedOval(QPainter& painter, const VIntRect& rect, double degrees)
{
    std::array<VIntPoint, 13> points;
    if (!painter.isActive() || !RotatedOvalPoints(rect, degrees, points))
        return;
    const auto at = [&](size_t i) { return QPointF(points[i].x, points[i].y); };
    QPainterPath path(at(0));
    // i = 1, 4, 7, 10: four cubics through points 1..12, starting from point 0.
    for (size_t i = 1; i + 2 < points.size(); i += 3)
        path.cubicTo(at(i), at(i + 1), at(i + 2));
    painter.save();
    // Only the outline is drawn.
    painter.setBrush(Qt::NoBrush);
    // The curve runs through the centres of the pixels it names.
    painter.translate(0.5, 0.5);
    painter.drawPath(path);
    painter.restore();
}

} // namespace Ostrolux

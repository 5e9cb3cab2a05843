/*
 * Draws shapes, pixel blocks and text onto a top-down memory surface at an overall opacity, and
 * blends that surface to or from painters. Polygons first get a bounding box, cut to the surface
 * and to the clip rectangle; every shape then passes PaintShape a lambda that draws it. Shapes
 * whose parts overlap go through a transparent image of their box so the overlaps do not double
 * up, while shapes that cover each pixel once draw straight onto the surface. Glow text builds its
 * own image: white text blurred into a halo by repeated box blurs, then the text again in its
 * colour. SetFont only stores the face and size; a QFont is made from them when text is measured
 * or drawn.
 */
#include "toolkit/drawing/AlphaCanvas.h"

#include "toolkit/drawing/GdiUtilities.h"
#include "toolkit/drawing/PaletteSystemColors.h"
#include "toolkit/drawing/SurfacePainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>
#include <vector>

namespace Ostrolux
{

namespace
{

// The same flags measure and draw multi-line text, so the drawn wrapping matches the measured
// size.
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// A single line is never wrapped, even where its measured width was rounded down.
int TextFlagsFor(bool singleLine)
{
    return singleLine ? Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip : TextFlags;
}

int ClampToInt(int64_t value)
{
    // Brings a 64-bit sum back into int, so a coordinate near INT_MAX plus a margin or radius
    // saturates and does not overflow.
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QRect ToQRect(const VIntRect& rect)
{
    // VIntRect has exclusive right and bottom edges, while this QRect constructor takes the last
    // pixel: (0,0,10,5) becomes (0,0)-(9,4), 10 by 5.
    return QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
}

std::vector<QPoint> ToQPoints(const VIntPoint* points, int count)
{
    std::vector<QPoint> result;
    // Callers get here only with count above 2, so the reserve size is never negative.
    result.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        result.emplace_back(points[i].x, points[i].y);
    return result;
}

// One shape onto the surface at the opacity, drawn by `draw` in layer coordinates. A shape that covers
// each pixel once is drawn straight onto the surface, clipped to its box. One whose parts overlap (an
// outline over a fill, text) is drawn opaque into a transparent image of its box first and that image
// blended, so the overlaps do not show through.
template <class Draw>
void PaintShape(VMemoryDC& surface, const VIntRect& box, int alpha, bool layered, Draw&& draw)
{
    // Nothing is drawn for an empty box, an opacity of zero or less, or a surface with no device.
    if (box.IsEmpty() || alpha <= 0 || surface.GetDC().isNull())
        return;
    // Cut to the surface; a box lying wholly off it stops here.
    const VIntRect onSurface = box & VIntRect(0, 0, surface.GetWidth(), surface.GetHeight());
    if (onSurface.IsEmpty())
        return;
    VSurfacePainter canvas(surface.GetDC(), surface.IsBottomUp());
    if (!layered)
    {
        canvas.setClipRect(ToQRect(onSurface));
        // Opacity 0 to 255 maps to 0.0 to 1.0; 128 gives about 0.5.
        canvas.setOpacity(alpha / 255.0);
        draw(static_cast<QPainter&>(canvas));
        return;
    }
    // Only the part on the surface is needed.
    const VIntPoint size = onSurface.Size();
    // The layer holds only the visible part of the box, so a large shape mostly off the surface
    // costs only that part.
    QImage layer(size.x, size.y, QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return;
    // Fully transparent at the start, so only what draw paints reaches the surface.
    layer.fill(0);
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The shift lets draw keep surface coordinates while the layer starts at the visible box's
        // corner.
        painter.translate(-onSurface.left, -onSurface.top);
        draw(painter);
    }
    // The whole layer is blended once at the shape's opacity, so overlapping strokes inside it
    // show as one.
    DrawSurfaceImage(canvas, layer, false, VIntRect(0, 0, size.x, size.y), onSurface.TopLeft(), alpha);
}

// A box blur of radius r over the alpha values, along rows (step 1) or columns (step width), from
// `source` into `target`; edges count as transparent.
void BoxBlur(const std::vector<uint16_t>& source, std::vector<uint16_t>& target, int width, int height, int r,
             bool alongRows)
{
    // Rows: height lines of width pixels, one apart; columns: width lines of height pixels, width
    // apart.
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    const size_t step = alongRows ? 1 : static_cast<size_t>(width);
    // The sum is always divided by the full span, so near an edge the missing samples count as
    // zeros.
    const uint32_t span = static_cast<uint32_t>(2 * r + 1);
    for (int line = 0; line < lines; ++line)
    {
        const size_t first =
            alongRows ? static_cast<size_t>(line) * static_cast<size_t>(width) : static_cast<size_t>(line);
        uint32_t sum = 0;
        // Primes the sum with samples 0 to r, the window around position 0: r 2 and length 10 take
        // samples 0 to 2.
        for (int i = 0; i <= std::min(r, length - 1); ++i)
            sum += source[first + static_cast<size_t>(i) * step];
        for (int i = 0; i < length; ++i)
        {
            // The window at i covers i-r to i+r; then i+r+1 enters and i-r leaves, which gives the
            // window for i+1.
            target[first + static_cast<size_t>(i) * step] = static_cast<uint16_t>(sum / span);
            const int entering = i + r + 1;
            const int leaving = i - r;
            if (entering < length)
                sum += source[first + static_cast<size_t>(entering) * step];
            if (leaving >= 0)
                sum -= source[first + static_cast<size_t>(leaving) * step];
        }
    }
}

// Turns the text drawn into the pixels into its halo: white, its opacity the text's coverage blurred
// over about `radius` pixels and strengthened so that the halo is solid close to the glyphs.
void MakeGlowHalo(uint32_t* pixels, int width, int height, int radius)
{
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint16_t> alpha(count);
    std::vector<uint16_t> scratch(count);
    // Only the alpha byte of each premultiplied pixel is kept, as the coverage.
    for (size_t i = 0; i < count; ++i)
        alpha[i] = static_cast<uint16_t>(pixels[i] >> 24);
    // The blur radius is half the glow size, at least 1: a glow of 5 gives r 2, a 5-pixel box.
    const int r = std::max(1, radius / 2);
    // Two passes of a row blur followed by a column blur, with scratch holding the half-done
    // result, soften the plain box edge.
    for (int pass = 0; pass < 2; ++pass)
    {
        BoxBlur(alpha, scratch, width, height, r, true);
        BoxBlur(scratch, alpha, width, height, r, false);
    }
    for (size_t i = 0; i < count; ++i)
    {
        // Tripling saturates the halo near the glyphs: a blurred 40 becomes 120, while 100 would
        // be 300 and is capped at 255.
        const uint32_t a = std::min<uint32_t>(255, alpha[i] * 3u);
        // Premultiplied white: every channel equals the alpha.
        pixels[i] = a << 24 | a << 16 | a << 8 | a;
    }
}

} // namespace

// Top-down, so that blending the layer onto a painter needs no mirroring (a mirrored blend at an
// opacity is several times slower).
VAlphaCanvas::VAlphaCanvas(int width, int height) : Surface(width, height, false) {}

VIntRect VAlphaCanvas::GetBounds() const
{
    return VIntRect(0, 0, Surface.GetWidth(), Surface.GetHeight());
}

void VAlphaCanvas::SetClipRect(const VIntRect& rect)
{
    // Cut to the surface: a rectangle that reaches past an edge keeps only the part inside.
    ClipRect = VIntRect(std::max(rect.left, 0), std::max(rect.top, 0),
                        std::min(rect.right, Surface.GetWidth()), std::min(rect.bottom, Surface.GetHeight()));
    ClipActive = true;
}

void VAlphaCanvas::ClearClipRect()
{
    ClipRect = VIntRect();
    ClipActive = false;
}

void VAlphaCanvas::SetFont(const std::wstring& face, int points, bool dpiScale)
{
    FontFace = face;
    FontPoints = points;
    FontDpiScale = dpiScale;
}

void VAlphaCanvas::Clear()
{
    Surface.Clear();
}

void VAlphaCanvas::ApplyAlpha()
{
    ApplyAlpha(Surface);
}

void VAlphaCanvas::ApplyAlpha(VMemoryDC& surface) const
{
    // Only with per-pixel alpha are the surface's premultiplied pixels scaled by Alpha.
    if (PerPixelAlpha)
        surface.ScalePremultiplied(Alpha);
}

void VAlphaCanvas::BlendFrom(const VMemoryDC& source, int x, int y)
{
    // Blending the surface into itself, or from a source with no device, is skipped.
    if (&source == &Surface || source.GetDC().isNull())
        return;
    VSurfacePainter canvas(Surface.GetDC(), Surface.IsBottomUp());
    source.DrawTo(canvas, x, y, LayerAlpha());
}

void VAlphaCanvas::BlendTo(QPainter& target, int alpha, int x, int y) const
{
    Surface.DrawTo(target, x, y, alpha);
}

void VAlphaCanvas::DrawTo(QPainter& target, int x, int y) const
{
    BlendTo(target, LayerAlpha(), x, y);
}

void VAlphaCanvas::ScrollColumns(int n)
{
    Surface.ScrollColumns(n);
}

// Negating INT_MIN would overflow int, so it becomes INT_MAX.
void VAlphaCanvas::ScrollRows(int n)
{
    // Memory rows run down the picture: moving them toward the start moves the picture up.
    Surface.ScrollRows(n == INT_MIN ? INT_MAX : -n);
}

bool VAlphaCanvas::GetPolygonBounds(const VIntPoint* points, int count, VIntRect& out, int margin) const
{
    // No points or a null array give no bounds.
    if (count <= 0 || points == nullptr)
        return false;
    int minX = points[0].x;
    int maxX = points[0].x;
    int minY = points[0].y;
    int maxY = points[0].y;
    for (int i = 1; i < count; ++i)
    {
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    // Points that all coincide have nothing to draw.
    if (minX == maxX && minY == maxY)
        return false;
    const int width = Surface.GetWidth();
    const int height = Surface.GetHeight();
    // A polygon wholly past an edge is dropped; one that only touches an edge goes on, and the
    // margin decides whether its box is empty.
    if (minY > height || maxY < 0 || minX > width || maxX < 0)
        return false;
    minX = std::max(minX, 0);
    minY = std::max(minY, 0);
    maxX = std::min(maxX, width);
    maxY = std::min(maxY, height);
    // The clip rectangle narrows the box only while SetClipRect is in force; ClearClipRect turns
    // it off.
    if (ClipActive)
    {
        minX = std::max(minX, ClipRect.left);
        minY = std::max(minY, ClipRect.top);
        maxX = std::min(maxX, ClipRect.right);
        maxY = std::min(maxY, ClipRect.bottom);
    }
    // The margin widens the box for the pen: with a pen of 3, points from 10 to 20 give 7 to 23.
    // It is added after clipping, so the box can reach past the clip rectangle; PaintShape cuts it
    // to the surface again.
    const VIntRect box(ClampToInt(int64_t{minX} - margin), ClampToInt(int64_t{minY} - margin),
                       ClampToInt(int64_t{maxX} + margin), ClampToInt(int64_t{maxY} + margin));
    if (box.right <= box.left || box.bottom <= box.top)
        return false;
    out = box;
    return true;
}

void VAlphaCanvas::FillPolygon(const VIntPoint* points, int count, TColor color, bool hatched)
{
    VIntRect box;
    // Fewer than three points enclose nothing.
    if (count <= 2 || !GetPolygonBounds(points, count, box, 0))
        return;
    const std::vector<QPoint> polygon = ToQPoints(points, count);
    const QColor fill = ToQColor(color);
    // Not layered: a fill covers each pixel once, so it is drawn straight on at the surface
    // opacity.
    PaintShape(Surface, box, Alpha, false,
               [&](QPainter& painter)
               {
                   painter.setPen(Qt::NoPen);
                   // A hatched fill is a cross pattern in the colour; the transparent background
                   // mode leaves the gaps between its lines unpainted.
                   painter.setBrush(QBrush(fill, hatched ? Qt::CrossPattern : Qt::SolidPattern));
                   painter.setBackgroundMode(Qt::TransparentMode);
                   // The winding rule fills self-overlapping parts too, where odd-even would leave
                   // them as holes.
                   painter.drawPolygon(polygon.data(), count, Qt::WindingFill);
               });
}

void VAlphaCanvas::DrawPolygon(const VIntPoint* points, int count, int penWidth, TColor color)
{
    VIntRect box;
    if (count <= 2 || penWidth <= 0 || !GetPolygonBounds(points, count, box, penWidth))
        return;
    std::vector<QPoint> outline = ToQPoints(points, count);
    const QPen pen(ToQColor(color), penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    PaintShape(Surface, box, Alpha, false,
               [&](QPainter& painter)
               {
                   painter.setPen(pen);
                   painter.setBrush(Qt::NoBrush);
                   // Lines run through the centres of the pixels they name.
                   painter.translate(0.5, 0.5);
                   // A 1-pixel pen uses drawPolygon, which closes the outline itself. Wider pens
                   // draw a polyline closed by repeating the first point, and the round caps at
                   // that point close the seam.
                   if (penWidth == 1)
                   {
                       painter.drawPolygon(outline.data(), count);
                   }
                   else
                   {
                       outline.push_back(outline.front());
                       painter.drawPolyline(outline.data(), static_cast<int>(outline.size()));
                   }
               });
}

void VAlphaCanvas::FillRect(const VIntRect& rect, TColor color)
{
    // Drawn as a four-point polygon, so the clip rectangle applies to it as to any polygon.
    const VIntPoint corners[] = {rect.TopLeft(), rect.TopRight(), rect.BottomRight(), rect.BottomLeft()};
    FillPolygon(corners, 4, color, false);
}

void VAlphaCanvas::DrawRoundRect(const VIntRect& rect, int cornerSize, TColor fill, int penWidth,
                                 TColor penColor)
{
    // The pen is at least 1 wide, even for a penWidth of 0 or less, so the outline always shows.
    const QPen pen(ToQColor(penColor), std::max(1, penWidth), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QBrush brush(ToQColor(fill));
    // Insetting by half the pen keeps the whole stroke inside rect: a pen 4 wide moves each edge
    // in by 2.
    const double inset = pen.widthF() / 2;
    // cornerSize is halved to give Qt's radius; a negative size counts as 0.
    const double radius = std::max(0, cornerSize) / 2.0;
    // Layered because the outline lies over the fill; this box is cut to the surface only, not to
    // the clip rectangle.
    PaintShape(Surface, rect, Alpha, true,
               [&](QPainter& painter)
               {
                   painter.setPen(pen);
                   painter.setBrush(brush);
                   const QRectF shape =
                       QRectF(rect.left, rect.top, static_cast<double>(rect.right) - rect.left,
                              static_cast<double>(rect.bottom) - rect.top)
                           .adjusted(inset, inset, -inset, -inset);
                   painter.drawRoundedRect(shape, radius, radius);
               });
}

void VAlphaCanvas::DrawCircle(int cx, int cy, int radius, TColor fill, int penWidth, TColor penColor)
{
    if (radius < 0)
        return;
    // The box spans cx-radius to cx+radius inclusive, 2*radius+1 wide: radius 4 at cx 10 gives 6
    // to 15.
    const VIntRect box(ClampToInt(int64_t{cx} - radius), ClampToInt(int64_t{cy} - radius),
                       ClampToInt(int64_t{cx} + radius + 1), ClampToInt(int64_t{cy} + radius + 1));
    const QPen pen(ToQColor(penColor), std::max(1, penWidth));
    const QBrush brush(ToQColor(fill));
    const double inset = pen.widthF() / 2;
    PaintShape(Surface, box, Alpha, true,
               [&](QPainter& painter)
               {
                   painter.setPen(pen);
                   painter.setBrush(brush);
                   const QRectF shape = QRectF(box.left, box.top, static_cast<double>(box.right) - box.left,
                                               static_cast<double>(box.bottom) - box.top)
                                            .adjusted(inset, inset, -inset, -inset);
                   painter.drawEllipse(shape);
               });
}

void VAlphaCanvas::DrawPixels(const uint32_t* pixels, const VIntRect& rect)
{
    if (pixels == nullptr || rect.IsEmpty())
        return;
    const int64_t width = static_cast<int64_t>(rect.right) - rect.left;
    const int64_t height = static_cast<int64_t>(rect.bottom) - rect.top;
    // The product is taken in 64 bits, so a large block is checked against MaxBytes, and skipped
    // when over it, without overflowing.
    if (width * height * 4 > static_cast<int64_t>(VPixelBuffer::MaxBytes))
        return;
    // The QImage wraps the caller's pixels without copying, rows width*4 bytes apart, so pixels
    // must hold width*height premultiplied ARGB values while it is drawn.
    const QImage block(reinterpret_cast<const uchar*>(pixels), static_cast<int>(width),
                       static_cast<int>(height), static_cast<qsizetype>(width) * 4,
                       QImage::Format_ARGB32_Premultiplied);
    VSurfacePainter canvas(Surface.GetDC(), Surface.IsBottomUp());
    // Without a clip the whole block goes to rect's top-left; with one, the part of the block at
    // ClipRect's coordinates is drawn at ClipRect's top-left.
    if (!ClipActive)
        DrawSurfaceImage(canvas, block, true, VIntRect(0, 0, block.width(), block.height()), rect.TopLeft());
    else
        DrawSurfaceImage(canvas, block, true, ClipRect, ClipRect.TopLeft());
}

QFont VAlphaCanvas::TextFont(bool forGlow) const
{
    // Built from the stored face and size on each call, so SetFont takes effect at the next
    // measure or draw.
    return FontWithHeight(FontFace, FontHeightForPoints(Surface.GetDC(), FontPoints, FontDpiScale), forGlow);
}

VIntPoint VAlphaCanvas::MeasureText(std::wstring& text, bool forGlow, int maxWidth, bool singleLine) const
{
    const QFont font = TextFont(forGlow);
    // With maxWidth 0 or less the whole line is measured; otherwise FitTextWithEllipsis gets the
    // text by reference, and the caller then draws whatever text it leaves.
    if (singleLine)
        return maxWidth <= 0 ? GetTextExtent(font, text) : FitTextWithEllipsis(font, text, maxWidth);
    // A 1-pixel-high start rectangle: boundingRect wraps at maxWidth and grows the height to hold
    // every line.
    const QRect box = QFontMetrics(font).boundingRect(QRect(0, 0, std::max(0, maxWidth), 1), TextFlags,
                                                      QString::fromStdWString(text));
    return VIntPoint(box.width(), box.height());
}

VIntRect VAlphaCanvas::DrawText(int x, int y, const std::wstring& text, TColor color, TColor /*background*/,
                                int maxExtent, bool vertical, bool singleLine)
{
    // A copy, since measuring may change the text that is then drawn.
    std::wstring shown = text;
    const VIntPoint size = MeasureText(shown, false, maxExtent, singleLine);
    if (size.x <= 0 || size.y <= 0)
        return VIntRect();
    // Vertical text is measured as a horizontal line, and its sides are swapped.
    const int w = vertical ? size.y : size.x;
    const int h = vertical ? size.x : size.y;
    // With an extent, vertical text ends at y plus the extent: y 10, extent 100 and height 40 give
    // a top of 70; -1 means no extent.
    const int top = vertical && maxExtent != -1 ? ClampToInt(int64_t{y} + maxExtent - h) : y;
    const VIntRect box(x, top, ClampToInt(int64_t{x} + w), ClampToInt(int64_t{top} + h));
    const QFont font = TextFont(false);
    const QColor pen = ToQColor(color);
    PaintShape(Surface, box, Alpha, true,
               [&](QPainter& painter)
               {
                   painter.setPen(pen);
                   if (vertical)
                   {
                       TextOut(painter, box.left, box.bottom, shown, VLogFont{font, 900});
                   }
                   else
                   {
                       painter.setFont(font);
                       painter.drawText(QRect(box.left, box.top, w, h), TextFlagsFor(singleLine),
                                        QString::fromStdWString(shown));
                   }
               });
    // The rectangle returned is the size drawn, at the origin, not at x and y.
    return VIntRect(0, 0, w, h);
}

VIntRect VAlphaCanvas::DrawGlowText(int x, int y, const std::wstring& text, TColor color, int glowSize,
                                    int maxWidth, bool singleLine)
{
    if (!IsGlowTextAvailable())
        return VIntRect();
    std::wstring shown = text;
    const VIntPoint size = MeasureText(shown, true, maxWidth, singleLine);
    if (size.x <= 0 || size.y <= 0)
        return VIntRect();
    // The glow is kept to 0..1024 pixels, and the layer grows by g on each side: text 100 by 20
    // with glow 8 gives a 116 by 36 layer.
    const int g = std::clamp(glowSize, 0, 1024);
    const int w = ClampToInt(int64_t{size.x} + 2 * g);
    const int h = ClampToInt(int64_t{size.y} + 2 * g);
    QImage layer(w, h, QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return VIntRect();
    layer.fill(0);
    const QFont font = TextFont(true);
    const QRect textBox(g, g, size.x, size.y);
    const QString qtext = QString::fromStdWString(shown);
    const int flags = TextFlagsFor(singleLine);
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // This white pass only supplies the coverage that the halo is made from.
        painter.drawText(textBox, flags, qtext);
    }
    // With no glow the white text stays, and the coloured pass is drawn straight over it.
    if (g > 0)
        MakeGlowHalo(reinterpret_cast<uint32_t*>(layer.bits()), w, h, g);
    {
        // The coloured pass uses the same box, font and flags as the white one, so it lies exactly
        // over the glyphs that made the halo.
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(ToQColor(color));
        painter.drawText(textBox, flags, qtext);
    }
    VSurfacePainter canvas(Surface.GetDC(), Surface.IsBottomUp());
    // The layer goes to x,y, so the text itself lands g pixels right of and below x,y.
    DrawSurfaceImage(canvas, layer, false, VIntRect(0, 0, w, h), VIntPoint(x, y), LayerAlpha());
    // The size returned includes the glow on every side.
    return VIntRect(0, 0, w, h);
}

} // namespace Ostrolux

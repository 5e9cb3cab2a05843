#pragma once

// A translucent drawing layer of a fixed size. Shapes and text are drawn opaque and antialiased, land
// on the layer at its opacity, and the finished layer is blended onto a painter with DrawTo.
//
// Opacity rule: every shape lands on the layer at the constant opacity (GetAlpha). With per-pixel alpha
// off the layer is then blended onto its target at that opacity again, so the two multiply: a fill at
// 64 ends up about 6 % opaque on the screen, one at 180 about 50 %. With per-pixel alpha on the layer's
// pixels carry the opacity themselves and it is blended at 255.
//
// Coordinates are the layer's pixels, (0, 0) at its top-left corner; the layer's surface holds its
// rows from the top down. UI thread only.

#include "toolkit/drawing/Colors.h"
#include "toolkit/drawing/IntGeometry.h"
#include "toolkit/drawing/MemoryDC.h"

#include <QFont>
#include <QImage>
#include <cstdint>
#include <string>

class QPainter;

namespace Ostrolux
{

class VAlphaCanvas
{
public:
    // A cleared layer of max(1, width) x max(1, height) pixels; opacity 128, per-pixel alpha off, no
    // clip rectangle, the platform's sans font at 8 points. Throws std::bad_alloc like VMemoryDC.
    VAlphaCanvas(int width, int height);

    // (0, 0, width, height).
    VIntRect GetBounds() const;
    // The surface's image and the surface itself, for callers that paint on the layer directly and
    // then call ApplyAlpha.
    QImage& GetDC() { return Surface.GetDC(); }
    VMemoryDC& GetSurface() { return Surface; }

    // The constant opacity; only the low byte of a new value is kept.
    void SetAlpha(int alpha) { Alpha = alpha & 0xFF; }
    int GetAlpha() const { return Alpha; }
    void SetPerPixelAlpha(bool perPixel) { PerPixelAlpha = perPixel; }
    bool GetPerPixelAlpha() const { return PerPixelAlpha; }
    // Stores the rectangle limited to the layer and switches the clip on. The clip applies to
    // polygons, rectangle fills and DrawPixels.
    void SetClipRect(const VIntRect& rect);
    void ClearClipRect();
    const VIntRect& GetClipRect() const { return ClipRect; }
    bool HasClipRect() const { return ClipActive; }
    // The font of the text operations: face (empty: the platform's sans font), size in points at the
    // layer's resolution, and whether a printer's resolution is divided down (FontHeightForPoints).
    void SetFont(const std::wstring& face, int points, bool dpiScale);

    // Every layer pixel 0.
    void Clear();
    // Gives pixels painted directly on the layer (or on another surface) the layer's opacity as the
    // shapes get it: with per-pixel alpha on they are scaled by it; with it off they stay as they are,
    // as DrawTo and BlendFrom apply the opacity.
    void ApplyAlpha();
    void ApplyAlpha(VMemoryDC& surface) const;
    // The whole source blended onto the layer at (x, y): at 255 with per-pixel alpha on, else at the
    // opacity.
    void BlendFrom(const VMemoryDC& source, int x, int y);
    // The layer blended onto the painter at (x, y) with the given opacity 0..255.
    void BlendTo(QPainter& target, int alpha, int x, int y) const;
    // BlendTo with 255 when per-pixel alpha is on, else with the opacity.
    void DrawTo(QPainter& target, int x, int y) const;
    // The picture moved n pixels right (or left) or n rows down (or up); what it leaves becomes
    // transparent, and a move of the whole width or height clears the layer.
    void ScrollColumns(int n);
    void ScrollRows(int n);

    // The box of the points on the layer, limited to the layer and the clip rectangle, grown by margin
    // on every side. False when there are no points, all points coincide, the box lies wholly outside
    // the layer, or the limited box is empty.
    bool GetPolygonBounds(const VIntPoint* points, int count, VIntRect& out, int margin) const;
    // Fills the polygon (winding rule) in the colour, solid or with a cross hatch whose gaps stay
    // clear. Nothing for fewer than three points or a polygon without area on the layer.
    void FillPolygon(const VIntPoint* points, int count, TColor color, bool hatched);
    // The closed outline of the polygon with a pen of the width. Nothing for fewer than three points,
    // a width below 1, or bounds outside the layer.
    void DrawPolygon(const VIntPoint* points, int count, int penWidth, TColor color);
    // FillPolygon over the rectangle's corners.
    void FillRect(const VIntRect& rect, TColor color);
    // A rectangle with rounded corners (cornerSize: the width of the ellipse that rounds them) filled
    // and outlined inside the rectangle; a pen width below 1 draws a 1-pixel outline.
    void DrawRoundRect(const VIntRect& rect, int cornerSize, TColor fill, int penWidth, TColor penColor);
    // A filled and outlined circle covering the (2 radius + 1)-pixel square around (cx, cy).
    void DrawCircle(int cx, int cy, int radius, TColor fill, int penWidth, TColor penColor);
    // Blends a block of premultiplied 0xAARRGGBB pixels, rect's width x height values whose first row is
    // the bottom row of the block's picture, at 255 (the opacity does not apply). Without a clip the
    // block lands at rect's corner; with one the block is taken to lie at the layer's origin and only
    // its part inside the clip rectangle lands.
    void DrawPixels(const uint32_t* pixels, const VIntRect& rect);

    // The size of the text in the layer's font: one line (shortened to maxWidth with an ellipsis when
    // maxWidth > 0, which changes text) or wrapped at maxWidth. forGlow measures the font of the
    // glowing text.
    VIntPoint MeasureText(std::wstring& text, bool forGlow, int maxWidth, bool singleLine) const;
    // Draws the text in the colour at (x, y): horizontal, wrapped or on one line, within maxExtent
    // pixels of width; or vertical (running upward), maxExtent being its length limit and, unless it is
    // -1, the text ending at y + maxExtent. Returns (0, 0, w, h) of the drawn box, the zero rectangle
    // when there is nothing to draw. The glyphs' smoothed edges carry their coverage as alpha, so the
    // background colour is not mixed in.
    VIntRect DrawText(int x, int y, const std::wstring& text, TColor color, TColor background, int maxExtent,
                      bool vertical, bool singleLine);
    // Draws the text in the colour on a soft white halo of glowSize pixels around it, the box's corner
    // at (x, y); it lands at 255 with per-pixel alpha on, else at the opacity. Returns (0, 0, text width
    // + 2 glowSize, text height + 2 glowSize), the zero rectangle for an empty text.
    VIntRect DrawGlowText(int x, int y, const std::wstring& text, TColor color, int glowSize, int maxWidth,
                          bool singleLine);

private:
    QFont TextFont(bool forGlow) const;
    // The opacity at which a finished layer is blended: 255 with per-pixel alpha, else the opacity.
    int LayerAlpha() const { return PerPixelAlpha ? 255 : Alpha; }

    VMemoryDC Surface;
    int Alpha = 128;
    bool PerPixelAlpha = false;
    VIntRect ClipRect;
    bool ClipActive = false;
    std::wstring FontFace;
    int FontPoints = 8;
    bool FontDpiScale = false;
};

} // namespace Ostrolux

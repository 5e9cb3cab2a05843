/*
 * Checks VAlphaCanvas, an off-screen surface with its own alpha and clip rectangle, by drawing on
 * it and reading its pixels back. Picture copies the surface into a premultiplied QImage, and
 * DrawnBounds finds the rectangle of pixels whose alpha reaches a threshold; most tests compare
 * those with expected numbers. The cases cover polygon bounds against canvas and clip, polygons
 * without area, outlines, how the canvas alpha combines when drawn to a QPainter, 24- versus
 * 32-bit targets, vertical, wrapped and glowing text, bottom-up pixel blocks and scrolling. Each
 * test builds its own canvas, so no state is shared between tests.
 */
#include "toolkit/drawing/AlphaCanvas.h"

#include "toolkit/drawing/GdiUtilities.h"

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

// The canvas's own pixels as a top-down premultiplied picture.
QImage Picture(VAlphaCanvas& canvas)
{
    // Right and bottom are used as width and height, which holds because the canvas bounds start
    // at (0, 0).
    const VIntRect bounds = canvas.GetBounds();
    QImage picture(bounds.right, bounds.bottom, QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(canvas.GetSurface().CopyPixelsTo(picture.bits(), static_cast<int>(picture.bytesPerLine()),
                                                 bounds.right, bounds.bottom));
    return picture;
}

// The rectangle around the pixels whose alpha is at least `threshold`.
QRect DrawnBounds(const QImage& picture, int threshold = 1)
{
    // A default QRect is null, and OR-ing a null rectangle with another gives the other, so the
    // first qualifying pixel seeds the result. For example, pixels at (3, 4) and (5, 4) give
    // QRect(3, 4, 3, 1). With no qualifying pixel the result stays empty.
    QRect bounds;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) >= threshold)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Blank means no pixel has any alpha at all, because DrawnBounds uses its default threshold of 1.
bool IsBlank(const QImage& picture)
{
    return DrawnBounds(picture).isEmpty();
}

// VIntRect reads as left, top, right, bottom, with right and bottom exclusive. The triangle
// (10,10),(50,10),(30,40) gives (10,10,50,40), and a margin of 3 grows each side by 3. Results are
// cut to the 100 x 80 canvas and to the clip, so a shape starting at x = 100 is already outside. A
// flat or empty shape finds nothing.
TEST(AlphaCanvas, PolygonBoundsAreLimitedToTheCanvasAndTheClip)
{
    struct Case
    {
        const char* name;
        std::vector<VIntPoint> points;
        int margin;
        std::optional<VIntRect> clip;
        std::optional<VIntRect> bounds;
    };
    const Case cases[] = {
        {"no points", {}, 0, {}, {}},
        {"all points equal", {{5, 5}, {5, 5}, {5, 5}}, 0, {}, {}},
        {"triangle", {{10, 10}, {50, 10}, {30, 40}}, 0, {}, VIntRect(10, 10, 50, 40)},
        {"pen margin", {{10, 10}, {50, 10}, {30, 40}}, 3, {}, VIntRect(7, 7, 53, 43)},
        {"partly off the canvas", {{-20, -20}, {50, 10}, {10, 150}}, 0, {}, VIntRect(0, 0, 50, 80)},
        {"wholly to the right", {{120, 10}, {150, 10}, {130, 40}}, 0, {}, {}},
        {"wholly above", {{10, -30}, {50, -30}, {30, -1}}, 0, {}, {}},
        {"starting at the right edge", {{100, 10}, {120, 10}, {110, 30}}, 0, {}, {}},
        {"flat line", {{10, 20}, {30, 20}, {50, 20}}, 0, {}, {}},
        {"clipped", {{0, 0}, {100, 0}, {0, 80}}, 0, VIntRect(10, 10, 20, 20), VIntRect(10, 10, 20, 20)},
        {"outside the clip", {{30, 30}, {60, 30}, {30, 60}}, 0, VIntRect(10, 10, 20, 20), {}},
    };
    for (const Case& c : cases)
    {
        VAlphaCanvas canvas(100, 80);
        if (c.clip)
            canvas.SetClipRect(*c.clip);
        // The output is preset to junk and is checked only when bounds are expected, so what the
        // function leaves in it on failure is not tested.
        VIntRect out(1, 2, 3, 4);
        const bool found =
            canvas.GetPolygonBounds(c.points.data(), static_cast<int>(c.points.size()), out, c.margin);
        EXPECT_EQ(found, c.bounds.has_value()) << c.name;
        if (c.bounds)
        {
            EXPECT_EQ(out, *c.bounds) << c.name;
        }
    }
    VAlphaCanvas canvas(100, 80);
    VIntRect out;
    // A null point array with a positive count must also report no bounds.
    EXPECT_FALSE(canvas.GetPolygonBounds(nullptr, 3, out, 0));
}

// Filled polygons without area draw nothing, hatched or not. An outline of pen width 2 still shows
// for a horizontal line, but not for two points, for coincident points or off the canvas. A pen
// width of 0 draws no outline at all.
TEST(AlphaCanvas, PolygonsWithoutAreaDrawNothing)
{
    struct Case
    {
        const char* name;
        std::vector<VIntPoint> points;
        bool outlined; // whether an outline of pen width 2 still shows
    };
    const Case cases[] = {
        {"two points", {{10, 10}, {50, 40}}, false},
        {"all points equal", {{20, 20}, {20, 20}, {20, 20}, {20, 20}}, false},
        {"a horizontal line", {{10, 20}, {30, 20}, {50, 20}}, true},
        {"off the canvas", {{200, 10}, {250, 10}, {220, 40}}, false},
    };
    for (const Case& c : cases)
    {
        VAlphaCanvas canvas(100, 80);
        canvas.FillPolygon(c.points.data(), static_cast<int>(c.points.size()), clRed, false);
        canvas.FillPolygon(c.points.data(), static_cast<int>(c.points.size()), clRed, true);
        EXPECT_TRUE(IsBlank(Picture(canvas))) << c.name;
        canvas.DrawPolygon(c.points.data(), static_cast<int>(c.points.size()), 2, clRed);
        EXPECT_EQ(!IsBlank(Picture(canvas)), c.outlined) << c.name;
    }
    VAlphaCanvas canvas(100, 80);
    const VIntPoint triangle[] = {{10, 10}, {50, 10}, {30, 40}};
    canvas.DrawPolygon(triangle, 3, 0, clRed);
    EXPECT_TRUE(IsBlank(Picture(canvas))) << "pen width 0";
}

TEST(AlphaCanvas, FillsAreCutAtTheCanvasEdgeAndTheClip)
{
    // A right triangle whose corner lies off the left edge: its hypotenuse runs from (50, 10) to
    // (-50, 70), so at row 20 it is filled up to x = 33.
    VAlphaCanvas canvas(100, 80);
    // Full alpha makes the filled pixels read back as exactly opaque red.
    canvas.SetAlpha(255);
    const VIntPoint triangle[] = {{-50, 10}, {50, 10}, {-50, 70}};
    canvas.FillPolygon(triangle, 3, clRed, false);
    QImage picture = Picture(canvas);
    EXPECT_EQ(picture.pixel(0, 20), qRgb(255, 0, 0));
    EXPECT_EQ(picture.pixel(30, 20), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(picture.pixel(40, 20)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(0, 9)), 0);
    // Rows start at 10. At row 39 the hypotenuse is at x = 50 - 100 * 29 / 60, about 1.7, so x = 0
    // is still filled, but at row 40 it reaches 0. That gives 30 rows and a width of 50, the
    // triangle's right corner.
    EXPECT_EQ(DrawnBounds(picture), QRect(0, 10, 50, 30));

    // The clip (10, 10, 20, 20) holds for a polygon over the whole canvas, hatched or not.
    for (const bool hatched : {false, true})
    {
        VAlphaCanvas clipped(100, 80);
        // The clip's exclusive right and bottom make it the QRect(10, 10, 10, 10) checked below.
        clipped.SetClipRect(VIntRect(10, 10, 20, 20));
        const VIntPoint everything[] = {{-10, -10}, {200, -10}, {200, 200}, {-10, 200}};
        clipped.FillPolygon(everything, 4, clBlue, hatched);
        picture = Picture(clipped);
        const QRect drawn = DrawnBounds(picture);
        EXPECT_TRUE(QRect(10, 10, 10, 10).contains(drawn)) << hatched;
        EXPECT_FALSE(drawn.isEmpty()) << hatched;
    }

    VAlphaCanvas limits(100, 80);
    // A clip larger than the canvas is cut to the canvas, and after ClearClipRect the clip reads
    // as an empty VIntRect.
    limits.SetClipRect(VIntRect(-5, -5, 110, 90));
    EXPECT_EQ(limits.GetClipRect(), VIntRect(0, 0, 100, 80));
    EXPECT_TRUE(limits.HasClipRect());
    limits.ClearClipRect();
    EXPECT_FALSE(limits.HasClipRect());
    EXPECT_EQ(limits.GetClipRect(), VIntRect());
}

// A closed outline of pen 3 is opaque on its edges and leaves the inside empty. The ink may reach
// at most 3 pixels beyond the square: 17 to 63 inclusive.
TEST(AlphaCanvas, OutlinesStayOnTheirLines)
{
    VAlphaCanvas canvas(100, 80);
    canvas.SetAlpha(255);
    const VIntPoint square[] = {{20, 20}, {60, 20}, {60, 60}, {20, 60}};
    canvas.DrawPolygon(square, 4, 3, clBlack);
    const QImage picture = Picture(canvas);
    EXPECT_EQ(qAlpha(picture.pixel(40, 20)), 255);
    EXPECT_EQ(qAlpha(picture.pixel(20, 40)), 255);
    EXPECT_EQ(qAlpha(picture.pixel(40, 40)), 0) << "no fill";
    const QRect drawn = DrawnBounds(picture);
    EXPECT_TRUE(QRect(17, 17, 47, 47).contains(drawn)) << "within the bounds grown by the pen width";
}

// The canvas alpha is applied once when drawing and again when DrawTo composites, unless per-pixel
// alpha is set. At alpha 180: 180 / 255 is about 0.706, squared about 0.498, so white under black
// keeps red at 255 * 0.502 + 0.5, i.e. 128. At 0x1FF only 0xFF is used, so the black is opaque.
TEST(AlphaCanvas, OpacityIsAppliedTwiceUnlessPerPixel)
{
    struct Case
    {
        int alpha;
        bool perPixel;
        double opacity; // of a black fill on white, seen on the target
    };
    const Case cases[] = {
        {64, false, 64.0 / 255 * 64 / 255},    // about 6 %
        {180, false, 180.0 / 255 * 180 / 255}, // about 50 %
        {64, true, 64.0 / 255},
        {180, true, 180.0 / 255},
        {255, false, 1.0},
        {0x1FF, false, 1.0}, // only the low byte counts
    };
    for (const Case& c : cases)
    {
        VAlphaCanvas canvas(20, 20);
        canvas.SetAlpha(c.alpha);
        canvas.SetPerPixelAlpha(c.perPixel);
        canvas.FillRect(VIntRect(0, 0, 20, 20), clBlack);
        QImage target(30, 30, QImage::Format_RGB32);
        target.fill(Qt::white);
        {
            QPainter painter(&target);
            canvas.DrawTo(painter, 5, 5);
        }
        // Black over white at opacity o leaves 255 * (1 - o). The + 0.5 rounds the truncating
        // cast, and the check allows 2 either way.
        const int expected = static_cast<int>(255 * (1 - c.opacity) + 0.5);
        EXPECT_NEAR(qRed(target.pixel(10, 10)), expected, 2) << c.alpha << (c.perPixel ? " per pixel" : "");
        // The canvas is drawn at offset (5, 5), so (4, 4) lies outside it and must stay white,
        // while (10, 10) is canvas pixel (5, 5).
        EXPECT_EQ(target.pixel(4, 4), qRgb(255, 255, 255));
    }
}

// The same mixed picture of fills, a hatch, a circle and text is composited onto a premultiplied
// ARGB and a 24-bit RGB target. After both are converted to RGB32, every channel of every pixel
// must agree within 1.
TEST(AlphaCanvas, ATwentyFourBitTargetMatchesAThirtyTwoBitOne)
{
    VAlphaCanvas canvas(120, 90);
    canvas.SetAlpha(150);
    const VIntPoint triangle[] = {{5, 5}, {110, 20}, {30, 80}};
    canvas.FillPolygon(triangle, 3, RGBColor(200, 30, 60), false);
    canvas.FillPolygon(triangle, 3, clNavy, true);
    canvas.DrawCircle(60, 45, 20, clYellow, 2, clGreen);
    canvas.DrawText(10, 60, L"Depth", clBlack, clWhite, -1, false, true);

    const QColor background(90, 140, 200);
    QImage wide(140, 100, QImage::Format_ARGB32_Premultiplied);
    QImage narrow(140, 100, QImage::Format_RGB888);
    for (QImage* target : {&wide, &narrow})
    {
        target->fill(background);
        QPainter painter(target);
        canvas.DrawTo(painter, 7, 3);
    }
    const QImage a = wide.convertToFormat(QImage::Format_RGB32);
    const QImage b = narrow.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
        {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            differing += std::abs(qRed(p) - qRed(q)) > 1 || std::abs(qGreen(p) - qGreen(q)) > 1 ||
                         std::abs(qBlue(p) - qBlue(q)) > 1;
        }
    EXPECT_EQ(differing, 0);
    // Guards against both targets matching only because nothing was drawn.
    EXPECT_NE(a.pixel(40, 30), background.rgb()) << "something was drawn";
}

TEST(AlphaCanvas, VerticalTextEndsAtTheBottomOfItsExtent)
{
    const std::wstring text = L"Track 12";
    VAlphaCanvas canvas(60, 400);
    canvas.SetAlpha(255);
    canvas.SetFont(L"", 10, false);
    std::wstring measured = text;
    // MeasureText takes the string by reference and may shorten it, hence the copy in measured.
    const VIntPoint size = canvas.MeasureText(measured, false, 200, true);
    ASSERT_GT(size.x, 20);
    ASSERT_LT(size.x, 200);

    struct Case
    {
        int maxExtent;
        int top; // where the text's box starts
    };
    for (const Case& c : {Case{200, 100 + 200 - size.x}, Case{-1, 100}})
    {
        canvas.Clear();
        const VIntRect box = canvas.DrawText(10, 100, text, clBlack, clWhite, c.maxExtent, true, true);
        EXPECT_EQ(box, VIntRect(0, 0, size.y, size.x)) << "turned: as wide as the text is high";
        // The threshold of 128 ignores faint anti-aliased edge pixels, so the bounds follow the
        // solid ink.
        const QRect ink = DrawnBounds(Picture(canvas), 128);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GE(ink.top(), c.top) << c.maxExtent;
        EXPECT_LT(ink.bottom(), c.top + size.x) << c.maxExtent;
        EXPECT_GT(ink.height(), size.x * 3 / 4) << "the text runs down the box";
        EXPECT_GE(ink.left(), 10);
        EXPECT_LE(ink.right(), 10 + size.y);
    }

    // A text longer than the extent is shortened to it.
    std::wstring longText(60, L'W');
    // Sixty W's are wider than 200, so the string is shortened in place to fit and ends with an
    // ellipsis, U+2026.
    const VIntPoint shortened = canvas.MeasureText(longText, false, 200, true);
    EXPECT_LE(shortened.x, 200);
    EXPECT_EQ(longText.back(), L'\u2026');
    // Empty text draws nothing and returns an empty rectangle.
    EXPECT_EQ(canvas.DrawText(0, 0, L"", clBlack, clWhite, 200, true, true), VIntRect()) << "empty text";
}

TEST(AlphaCanvas, WrappedTextAndGlowText)
{
    VAlphaCanvas canvas(300, 200);
    canvas.SetAlpha(255);
    canvas.SetFont(L"DejaVu Sans", 9, false);
    std::wstring text = L"Loading map tiles from the configured server";
    const VIntPoint oneLine = canvas.MeasureText(text, false, 0, true);
    // With a limit of 120 and false as the last argument, the text is wrapped rather than cut: no
    // wider than 120 and at least three single-line heights tall.
    const VIntPoint wrapped = canvas.MeasureText(text, false, 120, false);
    EXPECT_LE(wrapped.x, 120);
    EXPECT_GE(wrapped.y, 3 * oneLine.y) << "at least three lines";

    ASSERT_TRUE(IsGlowTextAvailable());
    const std::wstring label = L"Survey 7";
    std::wstring measured = label;
    const VIntPoint size = canvas.MeasureText(measured, true, 0, true);
    const VIntRect box = canvas.DrawGlowText(20, 30, label, clBlack, 6, 0, true);
    // With a glow size of 6, the returned box grows by 6 on every side of the measured text, hence
    // + 12 in each direction.
    EXPECT_EQ(box, VIntRect(0, 0, size.x + 12, size.y + 12));
    const QImage picture = Picture(canvas);
    // Dark text on a light halo that reaches beyond the glyphs.
    const QRect ink = DrawnBounds(picture, 1);
    EXPECT_TRUE(QRect(20, 30, box.right, box.bottom).contains(ink));
    int halo = 0;
    QRect dark;
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x)
        {
            // The picture is premultiplied, so pixels are unpremultiplied first. Otherwise a
            // half-transparent white halo would read as grey and fail the brightness test.
            const QRgb p = qUnpremultiply(picture.pixel(x, y));
            halo += qAlpha(p) > 40 && qGray(p) > 200;
            if (qAlpha(p) > 200 && qGray(p) < 60)
                dark |= QRect(x, y, 1, 1);
        }
    EXPECT_GT(halo, 100);
    // The whole text shows, from its first glyph to its last.
    EXPECT_LE(dark.left(), 20 + 6 + 2);
    EXPECT_GE(dark.right(), 20 + 6 + size.x - 3);
    EXPECT_LT(ink.left(), 26) << "the halo reaches out from the text";
    EXPECT_EQ(canvas.DrawGlowText(0, 0, L"", clBlack, 6, 0, true), VIntRect());
}

// DrawPixels takes the block bottom row first: its first row lands at y = 6 and its second at y =
// 5. The words read as ARGB, so 0xFFFF0000 is red. The canvas alpha of 10 is not applied: the
// pixels land opaque.
TEST(AlphaCanvas, PixelBlocksLandBottomRowFirst)
{
    // A 2 x 2 block: first row (the bottom) red, green; second row (the top) blue, white.
    const uint32_t block[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    VAlphaCanvas canvas(10, 10);
    canvas.SetAlpha(10); // does not apply
    canvas.DrawPixels(block, VIntRect(5, 5, 7, 7));
    QImage picture = Picture(canvas);
    EXPECT_EQ(picture.pixel(5, 5), qRgb(0, 0, 255));
    EXPECT_EQ(picture.pixel(6, 5), qRgb(255, 255, 255));
    EXPECT_EQ(picture.pixel(5, 6), qRgb(255, 0, 0));
    EXPECT_EQ(picture.pixel(6, 6), qRgb(0, 255, 0));

    // With a clip the block lies at the origin and only its part in the clip lands.
    canvas.Clear();
    // With the clip set, the block lands at (0, 0) instead of (5, 5). Its column x = 0 falls left
    // of the clip's left edge 1, so only white at (1, 0) and green at (1, 1) remain, giving the 1
    // x 2 bounds below.
    canvas.SetClipRect(VIntRect(1, 0, 8, 8));
    canvas.DrawPixels(block, VIntRect(5, 5, 7, 7));
    picture = Picture(canvas);
    EXPECT_EQ(picture.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(picture.pixel(1, 1), qRgb(0, 255, 0));
    EXPECT_EQ(DrawnBounds(picture), QRect(1, 0, 1, 2));
}

// The red band in rows 0 to 1 moves to rows 3 to 4, then 4 columns left, leaving 6 columns, then 2
// rows up to rows 1 to 2. Vacated pixels are transparent, and a shift of 10 columns moves
// everything off the 10-wide canvas.
TEST(AlphaCanvas, ScrollingMovesThePicture)
{
    VAlphaCanvas canvas(10, 10);
    canvas.SetAlpha(255);
    canvas.FillRect(VIntRect(0, 0, 10, 2), clRed);
    canvas.ScrollRows(3);
    EXPECT_EQ(DrawnBounds(Picture(canvas)), QRect(0, 3, 10, 2)) << "down";
    canvas.ScrollColumns(-4);
    EXPECT_EQ(DrawnBounds(Picture(canvas)), QRect(0, 3, 6, 2)) << "left";
    canvas.ScrollRows(-2);
    EXPECT_EQ(DrawnBounds(Picture(canvas)), QRect(0, 1, 6, 2)) << "up";
    canvas.ScrollColumns(10);
    EXPECT_TRUE(IsBlank(Picture(canvas)));
}

} // namespace
} // namespace Ostrolux

/*
 * Tests the map objects read from MIF text: lines, polylines, regions, rectangles, ellipses and
 * texts. Each body is written to a file in a temporary folder and read through a token stream, so
 * the tests check both what ReadMif keeps and where it stops. Drawing goes onto a white QImage
 * through a fixed view of one world unit per pixel. Results are checked by sampling pixels or by
 * comparing whole images with what plain QPainter calls produce. The tests also check the brush
 * and font each object leaves on the painter after drawing.
 */
#include "map/MapObject.h"

#include "foundation/files/File.h"
#include "foundation/files/TextReader.h"
#include "tests/support/FixedWorldToScreen.h"
#include "tests/support/TempFolder.h"
#include "tests/support/qt/ScreenGrab.h"
#include "toolkit/drawing/PaletteSystemColors.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <array>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

using Test::VFixedWorldToScreen;
using Test::VTempFolder;

// The fill of every blank image; pixels still this colour show where nothing was drawn.
const QRgb Paper = qRgb(255, 255, 255);

// A stream on a file that holds the text.
class VMifText
{
public:
    // Folder is declared before Stream, so the folder and its file exist when the stream opens
    // them and are destroyed only after the stream.
    explicit VMifText(const std::string& text) { Stream.Open(Folder.WriteFile("object.mif", text)); }
    VUnicodeTokenInStream& operator*() { return Stream; }

private:
    VTempFolder Folder;
    VUnicodeTokenInStream Stream;
};

// Returns the object whatever ReadMif returned, so a test can look at what a failed read kept; a
// mismatch prints the body.
template <typename T> std::unique_ptr<T> ReadObject(const std::string& body, bool expected = true)
{
    VMifText text(body);
    auto object = std::make_unique<T>();
    EXPECT_EQ(object->ReadMif(*text), expected) << body;
    return object;
}

QImage BlankImage(int width = 200, int height = 100)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Paper);
    return image;
}

// One degree per pixel: world (x, y) is pixel (x, height - y).
VFixedWorldToScreen PixelView(const QImage& image)
{
    // The world rectangle matches the image size, so one unit is one pixel and y is flipped:
    // latitude 40 on a 100 high image lands on pixel row 60.
    return VFixedWorldToScreen(VDoubleRect(0, 0, image.width(), image.height()), image.width(),
                               image.height());
}

void DrawObject(VMapObject& object, QImage& image, QPainter& painter)
{
    VBlockFile unused;
    const VFixedWorldToScreen view = PixelView(image);
    // The view is passed both as the transform and, through GetView, as the visible area.
    object.Draw(unused, &view, painter, view.GetView());
}

QRgb Rgb(TColor color)
{
    // Converts a TColor to the QRgb that QImage::pixel returns, so colours can be compared pixel
    // by pixel.
    return qRgb(RedOf(color), GreenOf(color), BlueOf(color));
}

} // namespace

TEST(MapObject, BoundsFollowTheShorterWayRoundInLongitude)
{
    struct Case
    {
        std::vector<VGeoPoint> Points;
        VDoubleRect Expected;
    };
    // A rectangle whose left is greater than its right crosses the 180° meridian. Each new point
    // widens the nearer side: from 179..-179, -170 lies 9° east, so right becomes -170, and 175
    // lies 4° west, so left becomes 175.
    const Case cases[] = {
        {{{170, 10}, {-170, 20}}, {170, 10, -170, 20}},     // across the 180° meridian
        {{{-170, 20}, {170, 10}}, {170, 10, -170, 20}},     // the same westwards
        {{{0, 0}, {180, 5}}, {0, 0, 0, 5}},                 // exactly half way round: no side taken
        {{{0, 0}, {10, -5}, {5, 50}}, {0, -5, 10, 50}},     // a point inside the range
        {{{-10, 0}, {100, 0}, {-50, 0}}, {-50, 0, 100, 0}}, // grows on both sides
        {{{179, 0}, {-179, 0}, {-170, 0}, {175, 0}}, {175, 0, -170, 0}},
    };
    for (const Case& c : cases)
    {
        VMapPLine line;
        line.Points = c.Points;
        EXPECT_EQ(line.UpdateBounds(), c.Expected) << c.Expected.ToString();
        EXPECT_EQ(line.Bounds, c.Expected);
    }
}

TEST(MapObject, LinesAndPolylinesReadTheirPairsAndStopAtTheFirstOutOfRange)
{
    // Reading stops after two pairs at PEN, the first token that is not a number, and still
    // succeeds.
    const auto line = ReadObject<VMapLine>("170 10 -170 20 PEN");
    EXPECT_EQ(line->Points.size(), 2u);
    EXPECT_EQ(line->Bounds, VDoubleRect(170, 10, -170, 20));

    // Latitude 90.5 is out of range, so the read fails at the third pair.
    const auto pline = ReadObject<VMapPLine>("3\n0 0\n1 1\n2 90.5\n", false);
    ASSERT_EQ(pline->Points.size(), 2u) << "the pairs before the bad one stay";
    EXPECT_EQ(pline->Bounds, VDoubleRect()) << "bounds are not updated";

    // Longitude -181 fails the fourth pair, while ±180 and ±90 are accepted.
    const auto region = ReadObject<VMapRegion>("4 -180 -90 180 90 0 0 -181 0", false);
    EXPECT_EQ(region->Points.size(), 3u) << "the ends of the ranges are inside";

    // A negative count reads no pairs and is not a failure.
    const auto empty = ReadObject<VMapPLine>("-4 1 1");
    EXPECT_TRUE(empty->Points.empty());
    EXPECT_EQ(empty->Bounds, VDoubleRect());
}

TEST(MapObject, PolylineCountsBeyondTheDataEndWithTheData)
{
    struct Case
    {
        const char* Body;
        size_t Points;
        VDoubleRect Bounds;
    };
    // A count of 2147483647, the largest int32, is cut short by the end of the file without
    // failing. Trailing blank lines are ignored, an odd coordinate at the end is dropped, and no
    // data gives no points and empty bounds.
    const Case cases[] = {
        {"2147483647 1 2 3 4", 2, {1, 2, 3, 4}},
        {"2147483647 1 2 3 4\n\n  ", 2, {1, 2, 3, 4}},
        {"2147483647 1 2 3", 1, {1, 2, 1, 2}}, // half a pair is dropped
        {"2147483647", 0, {}},
    };
    for (const Case& c : cases)
    {
        const auto pline = ReadObject<VMapPLine>(c.Body);
        EXPECT_EQ(pline->Points.size(), c.Points) << c.Body;
        EXPECT_EQ(pline->Bounds, c.Bounds) << c.Body;
    }
}

TEST(MapObject, PenClausesMapPatternsAndColours)
{
    struct Case
    {
        const char* Clause;
        int32_t Width;
        uint8_t Style;
        TColor Color;
    };
    // Each row gives the pen as (width, pattern, colour) with the fields it must set. Pattern 1
    // gives psClear; patterns 0, 2, 8, 26 and 30 all give psSolid. The colour -1 gives white.
    const Case cases[] = {
        {"PEN (2, 2, 16711680)", 2, psSolid, RGBColor(255, 0, 0)},
        {"Pen (1,1,0)", 1, psClear, clBlack},
        {"pen (3,30,255)", 3, psSolid, RGBColor(0, 0, 255)},
        {"PEN (1,8,65280)", 1, psSolid, RGBColor(0, 255, 0)},
        {"PEN (1,0,1193046)", 1, psSolid, RGBColor(0x12, 0x34, 0x56)},
        {"PEN (1,3,0)", 1, psDot, clBlack},
        {"PEN (1,25,0)", 1, psDot, clBlack},
        {"PEN (1,5,0)", 1, psDash, clBlack},
        {"PEN (1,19,0)", 1, psDash, clBlack},
        {"PEN (1,14,0)", 1, psDashDot, clBlack},
        {"PEN (1,22,0)", 1, psDashDotDot, clBlack},
        {"PEN (1,26,-1)", 1, psSolid, RGBColor(255, 255, 255)},
    };
    for (const Case& c : cases)
    {
        VMifText text(std::string(c.Clause) + " LINE");
        VMapLine line;
        ASSERT_TRUE(line.ParsePen(*text)) << c.Clause;
        EXPECT_EQ(line.PenWidth, c.Width) << c.Clause;
        EXPECT_EQ(line.PenStyle, c.Style) << c.Clause;
        EXPECT_EQ(line.PenColor, c.Color) << c.Clause;
        EXPECT_EQ((*text).NextToken(), L"LINE") << "the clause is consumed up to its ')'";
    }

    // A clause starting with another word returns false and leaves that token for the next parser.
    // The pen keeps its defaults: width 1, solid, black.
    VMifText other("BRUSH (2,0)");
    VMapLine line;
    EXPECT_FALSE(line.ParsePen(*other));
    EXPECT_EQ((*other).NextToken(), L"BRUSH") << "another word is not consumed";
    EXPECT_EQ(line.PenWidth, 1);
    EXPECT_EQ(line.PenStyle, psSolid);
    EXPECT_EQ(line.PenColor, clBlack);
}

TEST(MapObject, BrushClausesSetTheFillAndItsBackground)
{
    struct Case
    {
        const char* Clause;
        bool ChangesBrush;
        Qt::BrushStyle Style;
        TColor Color;
        bool Opaque;
        TColor Back;
    };
    // Each row gives the brush as (pattern, fore colour, optional back colour). Patterns 1 and 72
    // leave the painter's brush untouched, 2 is solid, and the others map to Qt hatch patterns. A
    // back colour makes the background opaque in that colour; without one it stays transparent.
    const Case cases[] = {
        {"BRUSH (1, 255, 0)", false, Qt::NoBrush, 0, false, 0},
        {"Brush (2, 16777215, 0)", true, Qt::SolidPattern, clWhite, true, clBlack},
        {"brush (60, 255)", true, Qt::DiagCrossPattern, RGBColor(0, 0, 255), false, 0},
        {"BRUSH (3,0)", true, Qt::HorPattern, clBlack, false, 0},
        {"BRUSH (24,0)", true, Qt::VerPattern, clBlack, false, 0},
        {"BRUSH (5,0)", true, Qt::BDiagPattern, clBlack, false, 0},
        {"BRUSH (38,0)", true, Qt::FDiagPattern, clBlack, false, 0},
        {"BRUSH (43,0)", true, Qt::CrossPattern, clBlack, false, 0},
        {"BRUSH (8,0)", true, Qt::DiagCrossPattern, clBlack, false, 0},
        {"BRUSH (71,0)", true, Qt::DiagCrossPattern, clBlack, false, 0},
        {"BRUSH (72,0)", false, Qt::NoBrush, 0, false, 0},
    };
    for (const Case& c : cases)
    {
        VMifText text(c.Clause);
        VMapRegion region;
        ASSERT_TRUE(region.ParseBrush(*text)) << c.Clause;

        // The painter starts with a green Dense4 brush, so a clause that changes nothing can be
        // told apart from one that sets NoBrush.
        QImage image = BlankImage();
        QPainter painter(&image);
        const QBrush before(Qt::green, Qt::Dense4Pattern);
        painter.setBrush(before);
        region.ApplyBrush(painter);
        if (!c.ChangesBrush)
        {
            EXPECT_EQ(painter.brush(), before) << c.Clause;
            EXPECT_EQ(painter.backgroundMode(), Qt::TransparentMode) << c.Clause;
        }
        else
        {
            EXPECT_EQ(painter.brush().style(), c.Style) << c.Clause;
            EXPECT_EQ(painter.brush().color(), ToQColor(c.Color)) << c.Clause;
            EXPECT_EQ(painter.backgroundMode(), c.Opaque ? Qt::OpaqueMode : Qt::TransparentMode) << c.Clause;
            if (c.Opaque)
            {
                EXPECT_EQ(painter.background().color(), ToQColor(c.Back)) << c.Clause;
            }
        }
        // ResetBrush is expected to return to NoBrush and a transparent background whatever
        // ApplyBrush did.
        region.ResetBrush(painter);
        EXPECT_EQ(painter.brush().style(), Qt::NoBrush) << c.Clause;
        EXPECT_EQ(painter.backgroundMode(), Qt::TransparentMode) << c.Clause;
    }
}

TEST(MapObject, RegionsFillWithTheirBrushAndLeaveNoBrushBehind)
{
    const TColor blue = RGBColor(0, 0, 255);
    struct Case
    {
        const char* Brush;
        bool Fore;  // the fill colour shows inside
        bool Back;  // black shows inside (the opaque background)
        bool Paper; // the paper shows through
    };
    // The region spans pixels x 20..180 and y 20..80, and the sampled block 30..169 by 30..69 lies
    // well inside it. A hatch shows its fore colour with either paper or the opaque black
    // background between the lines.
    const Case cases[] = {
        {"BRUSH (2, 255, 0)", true, false, false},
        {"BRUSH (2, 16777215, 0)", false, false, true}, // solid white on white paper
        {"BRUSH (60, 255)", true, false, true},
        {"BRUSH (60, 255, 0)", true, true, false},
        {"BRUSH (1, 255, 0)", false, false, true}, // no fill; the canvas held no brush
    };
    for (const Case& c : cases)
    {
        auto region = ReadObject<VMapRegion>("5 20 20 20 80 180 80 180 20 20 20");
        VMifText brush(c.Brush);
        ASSERT_TRUE(region->ParseBrush(*brush));
        // A clear pen draws no border, so black inside can only come from the opaque background.
        region->PenStyle = psClear;

        QImage image = BlankImage();
        QPainter painter(&image);
        painter.setBrush(Qt::NoBrush);
        DrawObject(*region, image, painter);
        // Drawing must leave no brush on the painter, whatever the clause was.
        EXPECT_EQ(painter.brush().style(), Qt::NoBrush) << c.Brush;
        painter.end();

        bool fore = false;
        bool back = false;
        bool paper = false;
        for (int y = 30; y < 70; ++y)
        {
            for (int x = 30; x < 170; ++x)
            {
                const QRgb pixel = image.pixel(x, y);
                fore = fore || pixel == Rgb(blue);
                back = back || pixel == qRgb(0, 0, 0);
                paper = paper || pixel == Paper;
            }
        }
        EXPECT_EQ(fore, c.Fore) << c.Brush;
        EXPECT_EQ(back, c.Back) << c.Brush;
        EXPECT_EQ(paper, c.Paper) << c.Brush;
        EXPECT_EQ(image.pixel(10, 10), Paper) << "outside the region: " << c.Brush;
    }
}

TEST(MapObject, RectsStoreTheirCornersAndEllipsesDrawInsideThem)
{
    // Two corners give four points, starting at the first corner and going west, then south: (20,
    // 10), (10, 10), (10, -10), (20, -10). The bounds take the smaller value of each pair unless
    // the shorter way round crosses 180°, as 170 to -170 does.
    const auto rect = ReadObject<VMapRect>("20 10 10 -10");
    const std::vector<VGeoPoint> corners = {{20, 10}, {10, 10}, {10, -10}, {20, -10}};
    ASSERT_EQ(rect->Points.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(rect->Points[i].Longitude, corners[i].Longitude) << i;
        EXPECT_EQ(rect->Points[i].Latitude, corners[i].Latitude) << i;
    }
    EXPECT_EQ(rect->Bounds, VDoubleRect(10, -10, 20, 10));
    EXPECT_EQ(ReadObject<VMapRect>("170 0 -170 10")->Bounds, VDoubleRect(170, 0, -170, 10));
    // A corner outside ±180 or ±90 fails the read and keeps no points.
    for (const char* outside : {"-200 0 -190 10", "190 0 200 10", "0 -91 10 10", "0 0 10 90.5"})
        EXPECT_TRUE(ReadObject<VMapRect>(outside, false)->Points.empty()) << outside;

    // The ellipse is inscribed in the pixel box 20..180 by 20..80. Its centre (100, 50) is filled,
    // while (23, 23) and (176, 76) lie in the box's corners outside the curve.
    auto ellipse = ReadObject<VMapEllipse>("20 20 180 80");
    VMifText brush("BRUSH (2, 255)");
    ASSERT_TRUE(ellipse->ParseBrush(*brush));
    QImage image = BlankImage();
    QPainter painter(&image);
    DrawObject(*ellipse, image, painter);
    EXPECT_EQ(painter.brush().style(), Qt::NoBrush);
    painter.end();
    EXPECT_EQ(image.pixel(100, 50), Rgb(RGBColor(0, 0, 255))) << "the centre is filled";
    EXPECT_EQ(image.pixel(23, 23), Paper) << "the corners of the rectangle are not";
    EXPECT_EQ(image.pixel(176, 76), Paper);
}

TEST(MapObject, HorizontalAndVerticalLinesAreDrawn)
{
    // One line has zero height and the other zero width. Both pass through pixel (100, 50): world
    // y 50 is row 50 and x 100 is column 100.
    for (const char* body : {"10 50 170 50", "100 10 100 90"})
    {
        auto line = ReadObject<VMapLine>(body);
        QImage image = BlankImage();
        QPainter painter(&image);
        DrawObject(*line, image, painter);
        painter.end();
        EXPECT_EQ(image.pixel(100, 50), qRgb(0, 0, 0)) << body;
    }
}

TEST(MapObject, MifTextsFitTheirBox)
{
    QImage probe = BlankImage();
    QFont font(QString::fromLatin1(MifTextFontFamily));
    font.setPointSize(100);
    // The pixel line height of the font at size 100, the scale against which the fitted size is
    // measured.
    const int height100 = QFontMetrics(font, &probe).height();
    const QString text = QStringLiteral("Hi");

    // Draws the text as the object should: the font at that size, the cell's top-left at (x, y),
    // clipped to the rectangle.
    const auto reference = [&](int size, int x, int y, const QRect& clip)
    {
        QImage image = BlankImage(400, 200);
        QPainter painter(&image);
        QFont f(QString::fromLatin1(MifTextFontFamily));
        f.setPointSize(size);
        painter.setFont(f);
        painter.setClipRect(clip);
        painter.drawText(QPoint(x, y + QFontMetrics(f, &image).ascent()), text);
        return image;
    };
    // A box from pixel (left, bottom) to (right, top) on a 400 x 200 image.
    QFont fontBefore;
    QFont fontAfter;
    const auto draw = [&](int left, int bottom, int right, int top)
    {
        QImage image = BlankImage(400, 200);
        VMapText label;
        label.Text = text.toStdWString();
        // The box's two corners, south-west then north-east, are turned from pixel rows to world y
        // by subtracting from the image height of 200.
        label.Points = {VGeoPoint(left, 200 - bottom), VGeoPoint(right, 200 - top)};
        QPainter painter(&image);
        fontBefore = painter.font();
        DrawObject(label, image, painter);
        fontAfter = painter.font();
        return image;
    };

    // A box half as high as the text at size 100 (and wide enough) gives size 50.
    const int boxHeight = (height100 + 1) / 2;
    const QImage fitted = draw(10, 10 + boxHeight, 390, 10);
    const QRect box(10, 10, 380, boxHeight);
    EXPECT_EQ(fitted, reference(50, 10, 10, box));
    EXPECT_NE(fitted, reference(49, 10, 10, box));
    EXPECT_NE(fitted, BlankImage(400, 200));
    EXPECT_EQ(fontAfter.pointSize(), 8) << "the font is set back to size 8";
    EXPECT_EQ(fontAfter.family(), QString::fromLatin1(MifTextFontFamily));
    Ostrolux::Test::SaveScreenGrab(fitted);

    // A box that would give a size below 5 draws at size 4 on its top edge.
    const QImage tiny = draw(100, 120, 104, 117);
    QFont small(QString::fromLatin1(MifTextFontFamily));
    small.setPointSize(4);
    const QFontMetrics metrics(small, &probe);
    const int w = metrics.horizontalAdvance(text);
    const int h = metrics.height();
    EXPECT_EQ(tiny, reference(4, 100, 117 - h, QRect(100, 117 - h, w, 120 - (117 - h))));
    EXPECT_NE(tiny, BlankImage(400, 200));

    // A second corner that is not north-east of the first draws nothing and leaves the font alone.
    for (const auto& [left, bottom, right, top] :
         {std::array{10, 100, 5, 50}, std::array{10, 100, 100, 100}, std::array{10, 100, 100, 150}})
    {
        // The cases are a right corner west of the left, equal top and bottom, and a top below the
        // bottom; each must leave the image blank and the painter's font unchanged.
        EXPECT_EQ(draw(left, bottom, right, top), BlankImage(400, 200)) << left << " " << top;
        EXPECT_EQ(fontAfter, fontBefore) << left << " " << top;
    }
}

TEST(MapObject, WaypointLabelsSitOnTheirPoint)
{
    QImage image = BlankImage();
    VMapText label;
    // Set puts the text at longitude 50, latitude 40 with zero-size bounds; on the 100 high image
    // that is pixel (50, 60).
    label.Set(L"Buoy 1", 50, 40); // pixel (50, 60)
    EXPECT_EQ(label.Bounds, VDoubleRect(50, 40, 50, 40));
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPointSize(20);
    painter.setFont(font);
    // The painter's size 20 is replaced: the label draws at size 8 and leaves the font at 8.
    DrawObject(label, image, painter);
    EXPECT_EQ(painter.font().pointSize(), 8);
    painter.end();

    QImage expected = BlankImage();
    QPainter reference(&expected);
    font.setPointSize(8);
    reference.setFont(font);
    const QFontMetrics metrics(font, &expected);
    // The reference puts the bottom of the text cell on the point: the cell top is 60 minus the
    // height, and the baseline is that top plus the ascent.
    reference.drawText(QPoint(50, 60 - metrics.height() + metrics.ascent()), QStringLiteral("Buoy 1"));
    reference.end();
    EXPECT_EQ(image, expected);
    EXPECT_NE(image, BlankImage());
}

} // namespace Ostrolux

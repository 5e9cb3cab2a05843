#include "toolkit/drawing/TextBadge.h"

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

QImage Transparent(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    return image;
}

QImage Painted(int width, int height, const std::function<void(QPainter&)>& paint)
{
    QImage image = Transparent(width, height);
    QPainter painter(&image);
    paint(painter);
    return image;
}

TEST(TextBadge, LayoutOfTheMapsBadge)
{
    // The map's badge rectangle is 25 pixels high; the layout rectangle one pixel less.
    const QRectF r(0, 100, 400, 24);
    struct Case
    {
        double textWidth;
        double textHeight;
        QRectF box;
    };
    const Case cases[] = {
        // The text is centred, then moved right by H = 13: D = 200 - 75 + 13 = 138, the spinner at
        // I = 125; the pill runs from I - R - 2 to past the text: (H + 3 g) + text + 2, grown by 4.
        {150, 16, QRectF(113, 100, 13 + 9 + 150 + 2 + 4, 24)},
        // Without text the pill is a circle of diameter 2 R + 4 around the spinner.
        {0, 0, QRectF(200 - 12, 100, 24, 24)},
    };
    for (const Case& c : cases)
    {
        const VBadgeLayout layout = BadgeLayout(r, c.textWidth, c.textHeight);
        EXPECT_EQ(layout.SpinnerRadius, 10.0);
        EXPECT_EQ(layout.Gap, 3);
        EXPECT_EQ(layout.TextOffset, 13);
        EXPECT_EQ(layout.CenterY, 112.0);
        EXPECT_EQ(layout.Box, c.box) << c.textWidth;
        EXPECT_EQ(layout.Box.top(), layout.CenterY - 12);
        EXPECT_EQ(layout.Box.bottom(), layout.CenterY + 12);
        EXPECT_EQ(layout.Spinner, QRectF(layout.SpinnerX - 10, 102, 20, 20));
        EXPECT_EQ(layout.TextLeft - layout.SpinnerX, 13.0);
    }
    EXPECT_EQ(BadgeLayout(r, 150, 16).TextTop, 104.0);
}

TEST(TextBadge, SpinnerIsARingThatTurnsWithTheFrame)
{
    const QRectF square(10, 10, 20, 20); // outer radius 10, inner 6, centre (20, 20)
    const auto spinner = [&](int frame)
    {
        return Painted(40, 40,
                       [&](QPainter& painter)
                       {
                           painter.setRenderHint(QPainter::Antialiasing);
                           DrawBusySpinner(painter, square, frame, clWhite);
                       });
    };
    const QImage first = spinner(0);
    EXPECT_EQ(first, spinner(24));
    EXPECT_EQ(first, spinner(-24)) << "a wrapped counter draws a spinner too";
    EXPECT_NE(first, spinner(1));
    EXPECT_EQ(spinner(1), spinner(25));

    // Nothing inside the inner radius or outside the outer one; the segments in the ring.
    int inside = 0;
    int outside = 0;
    int ring = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
        {
            const double distance = std::hypot(x + 0.5 - 20, y + 0.5 - 20);
            const bool painted = qAlpha(first.pixel(x, y)) > 0;
            inside += distance < 5.2 && painted; // a pixel reaches 0.71 from its centre
            outside += distance > 10.8 && painted;
            ring += distance > 6.5 && distance < 9.5 && painted;
        }
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(ring, 60);
    // Segment 1 spans 0..15 degrees above the positive x axis; the gap below it is empty.
    EXPECT_GT(qAlpha(first.pixel(28, 18)), 0);
    EXPECT_EQ(qAlpha(first.pixel(28, 21)), 0);
}

TEST(TextBadge, BoxOpacityFollowsItsColourAndTheArrowSitsOnTop)
{
    struct Case
    {
        TColor box;
        int alpha;
    };
    for (const Case& c : {Case{clBlack, 80}, Case{clWhite, 160}})
    {
        const QImage badge =
            Painted(200, 60,
                    [&](QPainter& painter)
                    { DrawTextBadge(painter, VIntRect(0, 20, 200, 45), 0, L"", 0, c.box, clWhite); });
        // The empty badge is a circle around the spinner; its middle shows the box alone.
        EXPECT_EQ(qAlpha(badge.pixel(100, 32)), c.alpha) << std::hex << c.box;
        EXPECT_EQ(qAlpha(badge.pixel(60, 32)), 0) << "outside the circle";
    }

    const auto badge = [](int arrowSize)
    {
        return Painted(300, 60,
                       [&](QPainter& painter)
                       {
                           DrawTextBadge(painter, VIntRect(0, 20, 300, 45), 3,
                                         L"Loading map tiles from OSM...", arrowSize, clBlack, clWhite);
                       });
    };
    const QImage plain = badge(0);
    const QImage pointed = badge(6);
    // The box is 24 high around the centre line y = 32.
    EXPECT_GT(qAlpha(plain.pixel(150, 21)), 0);
    EXPECT_EQ(qAlpha(plain.pixel(150, 19)), 0);
    EXPECT_EQ(qAlpha(plain.pixel(150, 45)), 0);
    // The arrow rises from the box's top edge at a quarter of its width.
    int arrow = 0;
    for (int x = 0; x < 300; ++x)
        arrow += qAlpha(pointed.pixel(x, 16)) > 0;
    EXPECT_GT(arrow, 0);
    for (int x = 0; x < 300; ++x)
        ASSERT_EQ(qAlpha(plain.pixel(x, 16)), 0) << x;
    // White text: light, opaque pixels right of the spinner.
    int text = 0;
    for (int y = 22; y < 44; ++y)
        for (int x = 0; x < 300; ++x)
            text += qAlpha(plain.pixel(x, y)) == 255 && qGray(plain.pixel(x, y)) > 200;
    EXPECT_GT(text, 50);
}

TEST(TextBadge, RoundedRectPathFillsAPill)
{
    const QBrush brush(Qt::black);
    const QPen pen(Qt::red, 1);
    const QImage pill = Painted(60, 30,
                                [&](QPainter& painter)
                                {
                                    painter.setRenderHint(QPainter::Antialiasing);
                                    DrawRoundedRectPath(painter, &brush, nullptr, QRectF(5, 5, 50, 20), 10);
                                });
    EXPECT_EQ(qAlpha(pill.pixel(30, 15)), 255);
    EXPECT_EQ(qAlpha(pill.pixel(20, 5)), 255) << "the straight top edge";
    EXPECT_EQ(qAlpha(pill.pixel(5, 5)), 0) << "a rounded corner";
    EXPECT_EQ(qAlpha(pill.pixel(54, 24)), 0);
    EXPECT_EQ(qAlpha(pill.pixel(6, 15)), 255) << "the half circle reaches the side";

    const QImage outline = Painted(
        60, 30,
        [&](QPainter& painter) { DrawRoundedRectPath(painter, nullptr, &pen, QRectF(5, 5, 50, 20), 10); });
    EXPECT_GT(qAlpha(outline.pixel(30, 5)), 0);
    EXPECT_EQ(qAlpha(outline.pixel(30, 15)), 0);
    EXPECT_EQ(Painted(60, 30,
                      [&](QPainter& painter)
                      { DrawRoundedRectPath(painter, nullptr, nullptr, QRectF(5, 5, 50, 20), 10); }),
              Transparent(60, 30));
}

TEST(TextBadge, RotatedOvalPoints)
{
    struct Case
    {
        VIntRect rect;
        double degrees;
        bool drawn;
        VIntPoint first;
        VIntPoint fourth;
        VIntPoint seventh;
    };
    const Case cases[] = {
        {VIntRect(0, 0, 100, 60), 0, true, {0, 30}, {50, 0}, {100, 30}},
        // Turned clockwise on screen: the left middle goes up, the top middle right.
        {VIntRect(0, 0, 100, 60), 90, true, {50, -20}, {80, 30}, {50, 80}},
        {VIntRect(0, 0, 100, 60), 180, true, {100, 30}, {50, 60}, {0, 30}},
        {VIntRect(0, 0, 100, 0), 0, false, {}, {}, {}},
        {VIntRect(7, 0, 7, 60), 45, false, {}, {}, {}},
    };
    for (const Case& c : cases)
    {
        std::array<VIntPoint, 13> points;
        ASSERT_EQ(RotatedOvalPoints(c.rect, c.degrees, points), c.drawn) << c.degrees;
        if (!c.drawn)
            continue;
        EXPECT_EQ(points[0], c.first) << c.degrees;
        EXPECT_EQ(points[3], c.fourth) << c.degrees;
        EXPECT_EQ(points[6], c.seventh) << c.degrees;
        EXPECT_EQ(points[12], points[0]) << "the curve closes";
    }
    std::array<VIntPoint, 13> points;
    ASSERT_TRUE(RotatedOvalPoints(VIntRect(0, 0, 100, 60), 0, points));
    EXPECT_EQ(points[1], VIntPoint(0, 3)) << "control points nine tenths of the way to the corner";
    EXPECT_EQ(points[2], VIntPoint(5, 0));

    const auto oval = [](const VIntRect& rect)
    {
        return Painted(120, 80,
                       [&](QPainter& painter)
                       {
                           painter.setPen(QPen(Qt::black, 2));
                           DrawRotatedOval(painter, rect, 30);
                       });
    };
    EXPECT_EQ(oval(VIntRect(10, 10, 110, 10)), Transparent(120, 80));
    const QImage drawn = oval(VIntRect(10, 10, 110, 70));
    EXPECT_NE(drawn, Transparent(120, 80));
    EXPECT_EQ(qAlpha(drawn.pixel(60, 40)), 0) << "an outline, not filled";
}

} // namespace
} // namespace Ostrolux

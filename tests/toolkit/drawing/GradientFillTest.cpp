/*
 * Paints horizontal and vertical gradients into in-memory images that start in a known background
 * colour, then samples pixels. The tests check the end colours at the edges and the middle value.
 * They check that colour changes monotonically along the gradient and stays constant across it,
 * and that only the given rectangle is painted. They also check that system colours are resolved,
 * and that an empty rectangle or an inactive painter paints nothing and returns false.
 */
#include "toolkit/drawing/GradientFill.h"

#include "tests/support/qt/ScreenGrab.h"

#include <QImage>
#include <QPainter>
#include <cstdlib>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

// An unusual colour, so any pixel the fill misses differs from every colour the tests paint.
const QRgb Background = qRgb(1, 2, 3);

QImage BlankImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // The fill is opaque, so pixel() reads it back exactly; the untouched-pixel comparisons rely
    // on that.
    image.fill(Background);
    return image;
}

// Within four levels per channel: the gradient runs from edge to edge and is sampled at pixel centres,
// half a pixel inside (a little over three levels on the 40-pixel fill below).
::testing::AssertionResult Near(QRgb actual, TColor expected)
{
    const QRgb rgb = qRgb(RedOf(expected), GreenOf(expected), BlueOf(expected));
    if (std::abs(qRed(actual) - qRed(rgb)) <= 4 && std::abs(qGreen(actual) - qGreen(rgb)) <= 4 &&
        std::abs(qBlue(actual) - qBlue(rgb)) <= 4)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel " << qRed(actual) << "," << qGreen(actual) << "," << qBlue(actual) << " is not near "
           << qRed(rgb) << "," << qGreen(rgb) << "," << qBlue(rgb);
}

} // namespace

TEST(GradientFill, HorizontalRunsFromTheLeftEdgeToTheRight)
{
    const TColor from = RGBColor(255, 0, 0);
    const TColor to = RGBColor(0, 0, 255);
    QImage image = BlankImage(100, 10);
    {
        // Each painter lives in its own block so that painting has ended before the pixels are
        // read.
        QPainter painter(&image);
        EXPECT_TRUE(GradientFillHorizontal(painter, VIntRect(0, 0, 100, 10), from, to));
    }
    Ostrolux::Test::SaveScreenGrab(image);
    for (int y : {0, 9})
    {
        EXPECT_TRUE(Near(image.pixel(0, y), from)) << y;
        EXPECT_TRUE(Near(image.pixel(99, y), to)) << y;
        // Halfway along, red has fallen from 255 to about 127 and blue has risen to about 128.
        EXPECT_TRUE(Near(image.pixel(50, y), RGBColor(127, 0, 128))) << y;
    }
    for (int x = 1; x < 100; ++x)
    {
        EXPECT_LE(qRed(image.pixel(x, 5)), qRed(image.pixel(x - 1, 5))) << x;
        EXPECT_EQ(image.pixel(x, 0), image.pixel(x, 9)) << "columns are of one colour";
    }
}

TEST(GradientFill, VerticalRunsFromTheTopEdgeToTheBottom)
{
    const TColor from = RGBColor(0, 255, 0);
    const TColor to = RGBColor(0, 0, 0);
    QImage image = BlankImage(10, 100);
    {
        QPainter painter(&image);
        EXPECT_TRUE(GradientFillVertical(painter, VIntRect(0, 0, 10, 100), from, to));
    }
    for (int x : {0, 9})
    {
        EXPECT_TRUE(Near(image.pixel(x, 0), from)) << x;
        EXPECT_TRUE(Near(image.pixel(x, 99), to)) << x;
    }
    for (int y = 1; y < 100; ++y)
        EXPECT_EQ(image.pixel(0, y), image.pixel(9, y)) << "rows are of one colour";
}

TEST(GradientFill, FillsOnlyTheRectangleAndResolvesSystemColours)
{
    QImage image = BlankImage(100, 10);
    {
        QPainter painter(&image);
        // The rectangle spans columns 20 to 59 and rows 2 to 7, so right and bottom edges are
        // exclusive, as the corner (59, 7) and the outside point (60, 5) show.
        EXPECT_TRUE(GradientFillHorizontal(painter, VIntRect(20, 2, 60, 8), clWindow, clWindowText));
    }
    EXPECT_TRUE(Near(image.pixel(20, 2), RGBColor(255, 255, 255)));
    EXPECT_TRUE(Near(image.pixel(59, 7), RGBColor(0, 0, 0)));
    // One point just beyond each edge: left, right, above and below.
    for (const QPoint outside : {QPoint(19, 5), QPoint(60, 5), QPoint(40, 1), QPoint(40, 8)})
        EXPECT_EQ(image.pixel(outside), Background) << outside.x() << "," << outside.y();
}

TEST(GradientFill, NothingToPaint)
{
    QImage image = BlankImage(20, 20);
    const QImage blank = image;
    {
        QPainter painter(&image);
        // The first rectangle has zero width and the second is reversed; both count as nothing to
        // paint.
        EXPECT_FALSE(GradientFillHorizontal(painter, VIntRect(5, 5, 5, 15), clRed, clBlue));
        EXPECT_FALSE(GradientFillVertical(painter, VIntRect(15, 15, 5, 5), clRed, clBlue));
    }
    EXPECT_EQ(image, blank);
    // A painter with no device is inactive, which the fill reports as failure.
    QPainter inactive;
    EXPECT_FALSE(GradientFillHorizontal(inactive, VIntRect(0, 0, 10, 10), clRed, clBlue));
}

} // namespace Ostrolux

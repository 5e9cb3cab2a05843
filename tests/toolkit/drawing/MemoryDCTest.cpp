/*
 * Exercises the memory drawing surface: a block of 32-bit pixels with a QImage over the same
 * memory. A surface is either bottom-up, where the first memory row is the picture's bottom row,
 * or top-down. Scrolling works on memory rows and columns, while copying out, drawing and blending
 * work in picture order. An empty surface holds no memory, and every operation on it does nothing.
 */
#include "toolkit/drawing/MemoryDC.h"

#include <QImage>
#include <QPainter>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

// A 3 x 3 surface whose memory holds 1 .. 9.
VMemoryDC NumberedSurface()
{
    // The size constructor makes a bottom-up, cleared surface; numbering the memory 1 to 9 lets
    // each test trace where a pixel ends up.
    VMemoryDC surface(3, 3);
    for (uint32_t i = 0; i < 9; ++i)
        surface.GetPixels()[i] = i + 1;
    return surface;
}

std::vector<uint32_t> PixelsOf(const VMemoryDC& surface)
{
    // Reads the whole block in memory order, whichever way up the surface is.
    return std::vector<uint32_t>(surface.GetPixels(), surface.GetPixels() + surface.GetPixelCount());
}

TEST(MemoryDC, ConstructorsMakeClearedOrFilledSurfaces)
{
    // Sizes below 1 are raised to 1.
    VMemoryDC cleared(0, -1);
    EXPECT_EQ(cleared.GetWidth(), 1);
    EXPECT_EQ(cleared.GetHeight(), 1);
    EXPECT_TRUE(cleared.IsBottomUp());
    EXPECT_EQ(cleared.GetPixels()[0], 0u);
    EXPECT_EQ(cleared.GetDC().format(), QImage::Format_ARGB32_Premultiplied);
    // 50000 × 50000 pixels would need 10^10 bytes; the constructor throws instead of making an
    // empty surface.
    EXPECT_THROW(VMemoryDC(50000, 50000), std::bad_alloc);
    // In the size constructor false gives top-down, while in the rectangle constructor true does.
    EXPECT_FALSE(VMemoryDC(2, 2, false).IsBottomUp());

    // Every pixel opaque in the colour, which shows as that colour.
    VMemoryDC filled(VIntRect(10, 20, 14, 23), RGBColor(255, 128, 0), true);
    EXPECT_EQ(filled.GetWidth(), 4);
    EXPECT_EQ(filled.GetHeight(), 3);
    EXPECT_FALSE(filled.IsBottomUp());
    EXPECT_EQ(PixelsOf(filled), std::vector<uint32_t>(12, 0xFFFF8000u));
    EXPECT_EQ(filled.GetDC().pixel(3, 2), qRgb(255, 128, 0));
    EXPECT_TRUE(VMemoryDC(VIntRect(0, 0, 2, 2), clBlack, false).IsBottomUp());

    // Without area there is no memory, and every operation does nothing.
    for (const VIntRect& empty : {VIntRect(), VIntRect(5, 5, 2, 9), VIntRect(0, 0, 0, 10)})
    {
        VMemoryDC surface(empty, clWhite, true);
        EXPECT_EQ(surface.GetPixels(), nullptr);
        EXPECT_EQ(surface.GetWidth(), 0);
        EXPECT_TRUE(surface.GetDC().isNull());
        surface.Clear();
        surface.ScrollColumns(1);
        surface.ScrollRows(-1);
        surface.PremultiplyDrawn(10);
        const uint32_t source[] = {1, 2};
        surface.CopyPixelsFrom(source, 2);
        uint8_t dest[4] = {};
        EXPECT_FALSE(surface.CopyPixelsTo(dest, 4, 0, 0));
        QImage target(2, 2, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::white);
        QPainter painter(&target);
        surface.DrawTo(painter, 0, 0);
    }
}

TEST(MemoryDC, MovesLeaveTheSourceEmpty)
{
    VMemoryDC source = NumberedSurface();
    VMemoryDC moved(std::move(source));
    // The source's QImage goes along with its memory, while the moved surface's QImage still views
    // the moved pixels.
    EXPECT_EQ(source.GetPixels(), nullptr);
    EXPECT_EQ(source.GetWidth(), 0);
    EXPECT_TRUE(source.GetDC().isNull());
    EXPECT_EQ(moved.GetPixels()[8], 9u);
    EXPECT_EQ(moved.GetDC().constBits(), reinterpret_cast<const uchar*>(moved.GetPixels()));

    VMemoryDC target(VIntRect(0, 0, 5, 5), clRed, true);
    // Move assignment drops the 5 × 5 surface and takes over the 3 × 3 one.
    target = std::move(moved);
    EXPECT_EQ(moved.GetPixels(), nullptr);
    EXPECT_EQ(target.GetWidth(), 3);
    EXPECT_EQ(PixelsOf(target), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(MemoryDC, ScrollsClearWhatTheyVacate)
{
    struct Case
    {
        bool columns;
        int n;
        std::vector<uint32_t> expected;
    };
    // ScrollColumns(1) shifts each memory row one place toward its end and clears the first
    // column. ScrollRows(1) moves memory rows toward the start and clears the last row. A count as
    // large as the size or larger, including INT_MIN and INT_MAX, clears everything.
    const Case cases[] = {
        {true, 1, {0, 1, 2, 0, 4, 5, 0, 7, 8}},   {true, -1, {2, 3, 0, 5, 6, 0, 8, 9, 0}},
        {true, -2, {3, 0, 0, 6, 0, 0, 9, 0, 0}},  {true, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {true, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0}},   {true, INT_MIN, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {false, 1, {4, 5, 6, 7, 8, 9, 0, 0, 0}},  {false, -1, {0, 0, 0, 1, 2, 3, 4, 5, 6}},
        {false, -3, {0, 0, 0, 0, 0, 0, 0, 0, 0}}, {false, INT_MAX, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        VMemoryDC surface = NumberedSurface();
        if (c.columns)
            surface.ScrollColumns(c.n);
        else
            surface.ScrollRows(c.n);
        EXPECT_EQ(PixelsOf(surface), c.expected) << (c.columns ? "columns " : "rows ") << c.n;
    }
}

TEST(MemoryDC, CopiesPixelsInAndOutAsATopDownPicture)
{
    // Memory rows 1 2 3 / 4 5 6 / 7 8 9: on a bottom-up surface the picture's top row is 7 8 9.
    const VMemoryDC bottomUp = NumberedSurface();
    // A row needs 12 bytes, so a 16-byte stride leaves four untouched bytes after each row.
    constexpr int Stride = 16;
    std::vector<uint8_t> dest(3 * Stride, 0xEE);
    ASSERT_TRUE(bottomUp.CopyPixelsTo(dest.data(), Stride, 3, 3));
    const auto valueAt = [&](int row, int column)
    {
        uint32_t value;
        std::memcpy(&value, dest.data() + row * Stride + column * 4, 4);
        return value;
    };
    // The bottom-up surface comes out top-down, so the last memory row, 7 8 9, is the first row
    // copied.
    EXPECT_EQ(valueAt(0, 0), 7u);
    EXPECT_EQ(valueAt(0, 2), 9u);
    EXPECT_EQ(valueAt(2, 0), 1u);
    EXPECT_EQ(dest[12], 0xEE) << "the gap after each row is left alone";

    // ScrollRows(-1) on a bottom-up surface moves the picture up by one row and clears the bottom row.
    VMemoryDC scrolled = NumberedSurface();
    // Memory becomes 0 0 0 / 1 2 3 / 4 5 6, which is copied out in reverse row order.
    scrolled.ScrollRows(-1);
    ASSERT_TRUE(scrolled.CopyPixelsTo(dest.data(), Stride, 3, 3));
    EXPECT_EQ(valueAt(0, 0), 4u);
    EXPECT_EQ(valueAt(1, 0), 1u);
    EXPECT_EQ(valueAt(2, 0), 0u);

    VMemoryDC topDown(VIntRect(0, 0, 3, 3), clBlack, true);
    const uint32_t numbers[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    topDown.CopyPixelsFrom(numbers, 11); // more than it holds: the first nine
    ASSERT_TRUE(topDown.CopyPixelsTo(dest.data(), Stride, 3, 3));
    EXPECT_EQ(valueAt(0, 0), 1u);
    EXPECT_EQ(valueAt(2, 2), 9u);

    // Wrong sizes or a stride too small copy nothing.
    std::vector<uint8_t> untouched(3 * Stride, 0xEE);
    // Width and height must match the surface exactly, and the stride must hold a whole row.
    EXPECT_FALSE(topDown.CopyPixelsTo(untouched.data(), Stride, 3, 2));
    EXPECT_FALSE(topDown.CopyPixelsTo(untouched.data(), Stride, 4, 3));
    EXPECT_FALSE(topDown.CopyPixelsTo(untouched.data(), 11, 3, 3));
    EXPECT_EQ(untouched, std::vector<uint8_t>(3 * Stride, 0xEE));

    VMemoryDC partly(VIntRect(0, 0, 2, 2), clBlack, true);
    partly.CopyPixelsFrom(numbers, 2);
    // Only the first two pixels are replaced; the rest keep the opaque black fill.
    EXPECT_EQ(PixelsOf(partly), (std::vector<uint32_t>{1, 2, 0xFF000000, 0xFF000000}));
}

TEST(MemoryDC, DrawToAndBlendRectBlendByAlpha)
{
    VMemoryDC surface(2, 2);             // bottom-up, transparent
    surface.GetPixels()[2] = 0xFFFF0000; // memory row 1 = the picture's top row: opaque red at (0, 0)
    // Premultiplied, so blue 0x80 at alpha 0x80 is full blue at half coverage.
    surface.GetPixels()[3] = 0x80000080; // half-transparent blue at (1, 0)

    QImage target(6, 6, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    {
        QPainter painter(&target);
        surface.DrawTo(painter, 3, 2);
        // The last argument scales the whole surface's opacity: opaque red at 128 leaves red at
        // 255 and green near 127.
        surface.DrawTo(painter, 0, 4, 128);
    }
    EXPECT_EQ(target.pixel(3, 2), qRgb(255, 0, 0));
    // Over white, red is 255 × (255 - 128) / 255 = 127, green likewise, and blue is 128 + 127 =
    // 255.
    EXPECT_EQ(target.pixel(4, 2), qRgb(127, 127, 255));
    EXPECT_EQ(target.pixel(3, 3), qRgb(255, 255, 255));
    const QRgb half = target.pixel(0, 4);
    EXPECT_NEAR(qRed(half), 255, 1);
    EXPECT_NEAR(qGreen(half), 127, 2);

    VMemoryDC dest(VIntRect(0, 0, 2, 2), clWhite, true);
    // BlendRect works in picture coordinates: the bottom-up source's picture (0, 0) lands at the
    // top-down destination's (0, 0).
    VMemoryDC::BlendRect(dest, surface, VIntRect(0, 0, 1, 1));
    EXPECT_EQ(dest.GetDC().pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(dest.GetDC().pixel(1, 0), qRgb(255, 255, 255)) << "outside the rectangle";
}

} // namespace
} // namespace Ostrolux

/*
 * Tests for VDibSection: how it is created and clamped, how InvalidateColumns trims the valid
 * rectangle, how ScrollPixels and ScrollRows move memory and shift that rectangle, and how
 * painters and DrawSurfaceImage map picture coordinates onto bottom-up or top-down memory.
 * NumberedSection and PixelsOf write and read pixels as 32-bit numbers in memory order, so each
 * expected buffer can be written as a plain list. Every case builds a fresh section, so no state
 * carries from one case to the next.
 */
#include "toolkit/drawing/DibSection.h"

#include "toolkit/drawing/SurfacePainter.h"

#include <QImage>
#include <QPainter>
#include <climits>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

// A 32-bit section whose pixels hold 1, 2, 3, ... in memory order.
VDibSection NumberedSection(int width, int height)
{
    VDibSection section;
    EXPECT_TRUE(section.Create32(width, height));
    // Reading the bits as uint32_t only holds for 32-bit pixels, which is why the helper always
    // calls Create32.
    uint32_t* pixels = reinterpret_cast<uint32_t*>(section.GetBits());
    for (size_t i = 0; i < section.GetPixelCount(); ++i)
        pixels[i] = static_cast<uint32_t>(i + 1);
    return section;
}

// Reads GetPixelCount 32-bit values, so it only applies to sections made with Create32.
std::vector<uint32_t> PixelsOf(VDibSection& section)
{
    const uint32_t* pixels = reinterpret_cast<const uint32_t*>(section.GetBits());
    return std::vector<uint32_t>(pixels, pixels + section.GetPixelCount());
}

TEST(DibSection, CreateMakesAClampedBufferOrNothing)
{
    struct Case
    {
        int bitCount;
        int width;
        int height;
        bool made;
        int madeWidth;
        int madeHeight;
        QImage::Format format;
    };
    // Width 0 and height -5 are clamped to 1x1, and 16 bits is refused. The two large sizes are
    // also expected to fail: 50000*50000*4 is 10^10 bytes, and INT_MAX pixels of 3 bytes each
    // overflow an int row.
    const Case cases[] = {
        {32, 0, -5, true, 1, 1, QImage::Format_ARGB32_Premultiplied},
        {32, 640, 480, true, 640, 480, QImage::Format_ARGB32_Premultiplied},
        {24, 7, 3, true, 7, 3, QImage::Format_RGB888},
        {16, 7, 3, false, 0, 0, QImage::Format_Invalid},
        {32, 50000, 50000, false, 0, 0, QImage::Format_Invalid},
        {24, INT_MAX, 2, false, 0, 0, QImage::Format_Invalid},
    };
    for (const Case& c : cases)
    {
        VDibSection section;
        // A valid rectangle is set before Create, so each case shows that Create clears it whether
        // or not it succeeds.
        section.GetValidRect() = VIntRect(1, 2, 3, 4);
        EXPECT_EQ(section.Create(c.bitCount, c.width, c.height), c.made) << c.bitCount << ": " << c.width;
        EXPECT_EQ(section.IsCreated(), c.made);
        EXPECT_EQ(section.GetWidth(), c.madeWidth);
        EXPECT_EQ(section.GetHeight(), c.madeHeight);
        EXPECT_EQ(section.GetValidRect(), VIntRect());
        // A failed Create leaves the image with Format_Invalid and no size.
        EXPECT_EQ(section.GetBitmap().format(), c.format);
        if (!c.made)
            continue;
        // Create with no orientation argument gives a bottom-up section.
        EXPECT_TRUE(section.IsBottomUp());
        EXPECT_EQ(section.GetBytesPerPixel(), c.bitCount / 8);
        // The image is a view over the section's own memory.
        EXPECT_EQ(section.GetBitmap().constBits(), section.GetBits());
        EXPECT_EQ(section.GetBitmap().size(), QSize(c.madeWidth, c.madeHeight));
    }

    VDibSection section;
    ASSERT_TRUE(section.Create32(4, 4));
    section.GetValidRect() = VIntRect(0, 0, 4, 4);
    section.Destroy();
    EXPECT_FALSE(section.IsCreated());
    EXPECT_TRUE(section.GetBitmap().isNull());
    EXPECT_EQ(section.GetValidRect(), VIntRect());
    // The section can be reused after Destroy, and passing false makes it top-down.
    ASSERT_TRUE(section.Create(24, 2, 2, false)) << "made again after Destroy";
    EXPECT_FALSE(section.IsBottomUp());
}

TEST(DibSection, InvalidateColumnsKeepsTheValidSide)
{
    struct Case
    {
        int left;
        int right;
        VIntRect expected;
    };
    const Case cases[] = {
        {0, 10, VIntRect(10, 0, 100, 50)},  // a band at the left edge is cut off
        {90, 100, VIntRect(0, 0, 90, 50)},  // and one at the right edge
        {40, 50, VIntRect(0, 0, 40, 50)},   // inside: the narrower left side stays
        {40, 80, VIntRect(80, 0, 100, 50)}, // inside: the narrower right side stays
        {-5, 200, VIntRect()},              // covering everything
        {0, 100, VIntRect()},
    };
    for (const Case& c : cases)
    {
        VDibSection section;
        ASSERT_TRUE(section.Create32(100, 50));
        section.GetValidRect() = VIntRect(0, 0, 100, 50);
        // The band's rows 7..9 do not matter. Only its columns cut the valid rectangle, which
        // keeps its full height of 0..50.
        section.InvalidateColumns(VIntRect(c.left, 7, c.right, 9));
        EXPECT_EQ(section.GetValidRect(), c.expected) << c.left << ".." << c.right;
    }
    // The free function leaves an empty valid rectangle empty.
    EXPECT_EQ(InvalidateColumns(VIntRect(), VIntRect(0, 0, 10, 10)), VIntRect()) << "nothing valid stays so";
}

TEST(DibSection, ScrollPixelsMovesTheRunWithinItsMemory)
{
    struct Case
    {
        int n;
        std::vector<uint32_t> expected;
    };
    // The 3x2 buffer is treated as one run of six pixels, not row by row. For n=2, pixels 0..3 are
    // copied to 2..5, giving {1,2,1,2,3,4}; the vacated start keeps its old values.
    const Case cases[] = {
        {2, {1, 2, 1, 2, 3, 4}}, // right, across the row end; the first two keep their values
        {-2, {3, 4, 5, 6, 5, 6}},
        {5, {1, 2, 3, 4, 5, 1}},
        {0, {1, 2, 3, 4, 5, 6}},
        // As many pixels as the buffer holds, or more: nothing moves (and nothing is written outside).
        {6, {1, 2, 3, 4, 5, 6}},
        {-6, {1, 2, 3, 4, 5, 6}},
        {7, {1, 2, 3, 4, 5, 6}},
        {INT_MIN, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases)
    {
        VDibSection section = NumberedSection(3, 2);
        section.GetValidRect() = VIntRect(0, 0, 3, 2);
        section.ScrollPixels(c.n);
        EXPECT_EQ(PixelsOf(section), c.expected) << c.n;
        if (c.n != INT_MIN)
        {
            // The valid rectangle slides horizontally by n. For n=-2 it becomes (-2,0,1,2).
            EXPECT_EQ(section.GetValidRect(), VIntRect(c.n, 0, 3 + c.n, 2)) << c.n;
        }
    }

    // 24-bit pixels move three bytes at a time.
    VDibSection rgb;
    ASSERT_TRUE(rgb.Create(24, 3, 1));
    // A 3x1 row at 24 bits is 9 bytes. Scrolling by -1 copies bytes 3..8 onto 0..5, and the last
    // pixel keeps 7,8,9.
    const uint8_t before[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::memcpy(rgb.GetBits(), before, sizeof(before));
    rgb.ScrollPixels(-1);
    EXPECT_EQ(std::vector<uint8_t>(rgb.GetBits(), rgb.GetBits() + 9),
              (std::vector<uint8_t>{4, 5, 6, 7, 8, 9, 7, 8, 9}));
}

TEST(DibSection, ScrollRowsMovesTheRowsAfterTheFixedOnes)
{
    struct Case
    {
        int n;
        int fixedRows;
        std::vector<uint32_t> expected;
        bool moved;
    };
    // In a 1x5 column, row i holds i+1. For {1,2}, rows 0 and 1 are fixed and rows 3..4 move to
    // 2..3, giving {1,2,4,5,5}. For {-2,1}, rows 1..2 are copied to 3..4, giving {1,2,3,2,3}.
    const Case cases[] = {
        {1, 0, {2, 3, 4, 5, 5}, true},   {-1, 0, {1, 1, 2, 3, 4}, true},
        {1, 2, {1, 2, 4, 5, 5}, true},   {-2, 1, {1, 2, 3, 2, 3}, true},
        {0, 0, {1, 2, 3, 4, 5}, false},  {3, 2, {1, 2, 3, 4, 5}, false}, // |n| >= height - fixedRows
        {-5, 0, {1, 2, 3, 4, 5}, false}, {INT_MIN, 0, {1, 2, 3, 4, 5}, false},
        {1, -1, {1, 2, 3, 4, 5}, false}, // fixed rows outside the buffer
        {1, 9, {1, 2, 3, 4, 5}, false},
    };
    for (const Case& c : cases)
    {
        VDibSection section = NumberedSection(1, 5);
        section.GetValidRect() = VIntRect(0, 0, 1, 5);
        section.ScrollRows(c.n, c.fixedRows);
        EXPECT_EQ(PixelsOf(section), c.expected) << c.n << ", " << c.fixedRows;
        // The rectangle moves by +n. For {-2,1} it becomes (0,-2,1,3).
        EXPECT_EQ(section.GetValidRect(), c.moved ? VIntRect(0, c.n, 1, 5 + c.n) : VIntRect(0, 0, 1, 5))
            << "the valid rectangle moves down with a bottom-up picture";
    }

    VDibSection topDown;
    ASSERT_TRUE(topDown.Create32(1, 5, false));
    topDown.GetValidRect() = VIntRect(0, 0, 1, 5);
    topDown.ScrollRows(2, 0);
    // Top-down, the rectangle moves by -n: n=2 gives y from -2 to 3.
    EXPECT_EQ(topDown.GetValidRect(), VIntRect(0, -2, 1, 3)) << "a top-down picture moves up";
}

TEST(DibSection, PaintersWorkInPictureCoordinates)
{
    // Each check runs for both pixel depths and both memory orientations.
    for (const int bitCount : {32, 24})
        for (const bool bottomUp : {true, false})
        {
            VDibSection section;
            ASSERT_TRUE(section.Create(bitCount, 4, 3, bottomUp));
            {
                // The painter is given the orientation flag, so y=0 means the picture's top
                // whatever the memory order.
                VSurfacePainter painter(section.GetBitmap(), section.IsBottomUp());
                painter.fillRect(0, 0, 4, 1, Qt::red);
            }
            // The picture's top row is the last memory row of a bottom-up section.
            const QImage& memory = section.GetBitmap();
            EXPECT_EQ(memory.pixel(3, bottomUp ? 2 : 0), qRgb(255, 0, 0)) << bitCount << bottomUp;
            EXPECT_EQ(qRed(memory.pixel(0, bottomUp ? 0 : 2)), 0) << bitCount << bottomUp;
            if (bitCount == 24)
            {
                // 2*4*3 = 24 bytes is the start of memory row 2: four 3-byte pixels per row, with
                // no padding expected at this width.
                const uint8_t* top = section.GetBits() + (bottomUp ? 2 * 4 * 3 : 0);
                EXPECT_EQ(top[0], 255) << "red first in memory";
                EXPECT_EQ(top[2], 0);
            }

            // Drawn onto another image, the picture is the right way up.
            QImage target(6, 5, QImage::Format_ARGB32_Premultiplied);
            target.fill(Qt::white);
            {
                QPainter painter(&target);
                // The whole 4x3 picture is placed at (1,1). Target pixels 1..4 by 1..3 are
                // covered, and (0,0) and (5,1) lie outside and stay white.
                DrawSurfaceImage(painter, section.GetBitmap(), section.IsBottomUp(), VIntRect(0, 0, 4, 3),
                                 VIntPoint(1, 1));
            }
            EXPECT_EQ(target.pixel(1, 1), qRgb(255, 0, 0)) << bitCount << bottomUp;
            EXPECT_EQ(target.pixel(4, 1), qRgb(255, 0, 0)) << bitCount << bottomUp;
            // Untouched 32-bit pixels are transparent and leave the target; 24-bit ones are black.
            EXPECT_EQ(target.pixel(1, 2), bitCount == 32 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
            EXPECT_EQ(target.pixel(0, 0), qRgb(255, 255, 255));
            EXPECT_EQ(target.pixel(5, 1), qRgb(255, 255, 255));
        }
}

} // namespace
} // namespace Ostrolux

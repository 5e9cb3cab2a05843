/*
 * Checks the pixel helpers: a colour-with-alpha value and premultiplying a colour. It also checks
 * three per-pixel rules that set drawn pixels (top byte 0) apart from untouched ones, filling a
 * run, and the limits of buffer allocation.
 */
#include "toolkit/drawing/PixelBuffer.h"

#include <algorithm>
#include <climits>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

TEST(PixelBuffer, AlphaColorKeepsItsBytesInOrder)
{
    EXPECT_EQ(VAlphaColor().Value(), 0u);
    // The colour bytes run from low to high as red, green, blue, with alpha on top, so red 0x11 is
    // the lowest byte.
    EXPECT_EQ(VAlphaColor(0x80, 0x11, 0x22, 0x33).Value(), 0x80332211u);
    const VAlphaColor fromColor(RGBColor(0x11, 0x22, 0x33), 0x80);
    EXPECT_EQ(fromColor, VAlphaColor(0x80, 0x11, 0x22, 0x33));
    // Only the low 24 bits of the colour are taken.
    EXPECT_EQ(VAlphaColor(0xFF332211u, 0x40).Value(), 0x40332211u);
}

TEST(PixelBuffer, PremultiplyColorScalesEachByteAndTruncates)
{
    struct Case
    {
        TColor color;
        int alpha;
        uint32_t expected;
    };
    // Alpha sits in the top byte and red in the lowest, so 200, 128, 64 read as C8 80 40. With
    // alpha 1, 10 × 1 / 255 truncates to 0.
    const Case cases[] = {
        {RGBColor(64, 128, 200), 255, 0xFFC88040},
        // 64 * 128/255 = 32.1, 128 * 128/255 = 64.3, 200 * 128/255 = 100.4: truncated.
        {RGBColor(64, 128, 200), 128, 0x80644020},
        {RGBColor(255, 255, 255), 0, 0x00000000},
        {RGBColor(10, 20, 30), 1, 0x01000000},
        // The alpha is a byte: 256 is 0 and -1 is 255.
        {RGBColor(64, 128, 200), 256, 0x00000000},
        {RGBColor(64, 128, 200), -1, 0xFFC88040},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PremultiplyColor(c.color, c.alpha), c.expected)
            << std::hex << c.color << " at " << std::dec << c.alpha;
}

TEST(PixelBuffer, PixelRulesTreatDrawnAndUntouchedPixels)
{
    // Drawn pixels have the top byte 0; untouched ones anything above.
    struct Case
    {
        uint32_t before;
        uint32_t opaque;        // MakeDrawnOpaque
        uint32_t premultiplied; // PremultiplyDrawn(128)
        uint32_t scaled;        // ScalePremultiplied(128)
    };
    // MakeDrawnOpaque sets a drawn pixel's alpha to 255 and zeroes untouched ones.
    // PremultiplyDrawn(128) sets alpha 128, and the table's channels fit channel × 128 / 256
    // truncated, so 255 becomes 127; untouched pixels become 0. ScalePremultiplied scales all four
    // bytes of every pixel. Its results fit channel × opacity / 255 rounded, so 0xFF becomes 0x80
    // and 0x01 gives about 0.502, which stays 1.
    const Case cases[] = {
        {0x00FFFFFF, 0xFFFFFFFF, 0x807F7F7F, 0x00808080}, // white line: 255 becomes 127
        {0x00000000, 0xFF000000, 0x80000000, 0x00000000}, // black line
        {0x00804020, 0xFF804020, 0x80402010, 0x00402010},
        {0xFF123456, 0x00000000, 0x00000000, 0x80091A2B}, // untouched
        {0x01000000, 0x00000000, 0x00000000, 0x01000000}, // untouched: the top byte is not 0
        {0xFFFFFFFF, 0x00000000, 0x00000000, 0x80808080},
    };
    for (const Case& c : cases)
    {
        uint32_t pixel = c.before;
        MakeDrawnOpaque(&pixel, 1);
        EXPECT_EQ(pixel, c.opaque) << std::hex << c.before;
        pixel = c.before;
        PremultiplyDrawn(&pixel, 1, 128);
        EXPECT_EQ(pixel, c.premultiplied) << std::hex << c.before;
        pixel = c.before;
        ScalePremultiplied(&pixel, 1, 128);
        EXPECT_EQ(pixel, c.scaled) << std::hex << c.before;
    }

    // One pass over a run; the bounds of the opacity.
    std::vector<uint32_t> run = {0x00FFFFFF, 0xFF000000, 0x00000080};
    // At opacity 255 a drawn 255 becomes 254 and 0x80 becomes 0x7F, while the untouched middle
    // pixel becomes 0.
    PremultiplyDrawn(run.data(), run.size(), 255);
    EXPECT_EQ(run, (std::vector<uint32_t>{0xFFFEFEFE, 0, 0xFF00007F}));
    run = {0xFF102030, 0x80404040};
    // Opacities above 255 leave pixels unchanged, and 0 clears them.
    ScalePremultiplied(run.data(), run.size(), 300);
    EXPECT_EQ(run, (std::vector<uint32_t>{0xFF102030, 0x80404040}));
    ScalePremultiplied(run.data(), run.size(), 0);
    EXPECT_EQ(run, (std::vector<uint32_t>{0, 0}));
    FillPixels(run.data(), run.size(), 0x12345678);
    EXPECT_EQ(run, (std::vector<uint32_t>{0x12345678, 0x12345678}));
}

TEST(PixelBuffer, AllocateClampsSmallSizesAndRefusesOversizedOnes)
{
    struct Case
    {
        int bytesPerPixel;
        int width;
        int height;
        bool made;
        int madeWidth;
        int madeHeight;
    };
    // Three or four bytes per pixel are accepted and two are not; sizes below 1 become 1.
    // 0x20000000 × 4 is 2^31 bytes and is refused, as are products that overflow int.
    const Case cases[] = {
        {4, 0, -5, true, 1, 1},
        {3, 10, 2, true, 10, 2},
        {4, 1920, 1080, true, 1920, 1080},
        {2, 10, 10, false, 0, 0},
        {4, 50000, 50000, false, 0, 0}, // 10^10 bytes
        {4, INT_MAX, 1, false, 0, 0},
        {3, INT_MAX, INT_MAX, false, 0, 0},
        {4, 0x20000000, 1, false, 0, 0}, // 2^31 bytes: one past the limit
    };
    for (const Case& c : cases)
    {
        VPixelBuffer buffer;
        EXPECT_EQ(buffer.Allocate(c.bytesPerPixel, c.width, c.height, true), c.made)
            << c.width << "x" << c.height;
        EXPECT_EQ(buffer.IsAllocated(), c.made);
        EXPECT_EQ(buffer.GetWidth(), c.madeWidth);
        EXPECT_EQ(buffer.GetHeight(), c.madeHeight);
        if (!c.made)
            continue;
        // Rows carry no padding even at three bytes per pixel: width 10 gives 30 bytes.
        EXPECT_EQ(buffer.GetRowBytes(), static_cast<size_t>(c.madeWidth * c.bytesPerPixel))
            << "rows have no gap";
        // The 32-bit pixel view exists only at four bytes per pixel.
        EXPECT_EQ(buffer.GetPixels() != nullptr, c.bytesPerPixel == 4);
        const uint8_t* const bits = buffer.GetBits();
        EXPECT_TRUE(std::all_of(bits, bits + buffer.GetByteCount(), [](uint8_t b) { return b == 0; }))
            << "zero-filled";
    }

    // A failed allocation leaves nothing of the buffer held before.
    VPixelBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(4, 3, 3, false));
    // The failed request also releases the 3 × 3 buffer allocated just before it.
    EXPECT_FALSE(buffer.Allocate(4, 50000, 50000, false));
    EXPECT_FALSE(buffer.IsAllocated());
    EXPECT_EQ(buffer.GetPixelCount(), 0u);
}

} // namespace
} // namespace Ostrolux

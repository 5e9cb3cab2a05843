/*
 * Checks the colour helpers on TColor, a 32-bit value with red in the lowest byte whose top byte
 * 0xFF marks a system colour with its index in the lowest byte. System colours resolve through a
 * replaceable ISystemColors source that defaults to a fixed table. VTestSystemColors and
 * VSystemColorsScope swap that source for one scope and restore the table afterwards. The tests
 * cover layout, name lookup, resolution, the basic and distinct colour tables, scaling, saturated
 * sums, clamped conversion, multiplication, ramps, blending, and brightness with the badge alpha
 * derived from it.
 */
#include "toolkit/drawing/Colors.h"

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

// System colours of a made-up desktop, for the tests that must see a source other than the fixed table.
class VTestSystemColors : public ISystemColors
{
public:
    // Index 5, clWindow's index, gives (200, 100, 50). Any other index gives (1, 2, 3), for
    // example clMenu's index 4.
    TColor GetSysColor(int index) const override
    {
        return index == 5 ? RGBColor(200, 100, 50) : RGBColor(1, 2, 3);
    }
};

// Installs a source of system colours for one test and puts the fixed table back afterwards.
class VSystemColorsScope
{
public:
    explicit VSystemColorsScope(std::shared_ptr<const ISystemColors> source)
    {
        SetSystemColors(std::move(source));
    }
    // Passing null restores the fixed table, as the checks after each scope confirm. The scope
    // must therefore end before those checks.
    ~VSystemColorsScope() { SetSystemColors(nullptr); }
};

} // namespace

TEST(Colors, LayoutHasRedInTheLowestByte)
{
    // RGBColor puts red lowest, so (0x12, 0x34, 0x56) packs as 0x563412. RedOf, GreenOf and BlueOf
    // ignore the top byte.
    EXPECT_EQ(RGBColor(0x12, 0x34, 0x56), 0x563412u);
    EXPECT_EQ(RedOf(0xFF563412), 0x12);
    EXPECT_EQ(GreenOf(0xFF563412), 0x34);
    EXPECT_EQ(BlueOf(0xFF563412), 0x56);
    EXPECT_EQ(clRed, RGBColor(255, 0, 0));
    EXPECT_EQ(clNavy, RGBColor(0, 0, 128));
    EXPECT_EQ(clWindow, 0xFF000005u);
}

// IdentToColor matches names ignoring case. On failure it must leave the output untouched, hence
// the 0x12345678 sentinel. A trailing space, a missing "cl" prefix, an empty name and hex notation
// are all rejected.
TEST(Colors, IdentifiersAreFoundIgnoringCase)
{
    struct Case
    {
        const wchar_t* ident;
        TColor expected;
    };
    const Case cases[] = {
        {L"clRed", RGBColor(255, 0, 0)},
        {L"CLBLUE", RGBColor(0, 0, 255)},
        {L"clnone", 0x1FFFFFFF},
        {L"clWindow", 0xFF000005},
        {L"clGradientInactiveCaption", 0xFF00001C},
        {L"clHotLight", 0xFF00001A},
        {L"clMenu", 0xFF000004},
        {L"clBtnFace", 0xFF00000F},
        {L"clScrollBar", 0xFF000000},
        {L"clMoneyGreen", RGBColor(192, 220, 192)},
    };
    for (const Case& c : cases)
    {
        TColor color = 0x12345678;
        EXPECT_TRUE(IdentToColor(c.ident, color)) << c.ident;
        EXPECT_EQ(color, c.expected) << c.ident;
    }
    for (const wchar_t* unknown : {L"clPink", L"", L"Red", L"clRed ", L"$0000FF"})
    {
        TColor color = 0x12345678;
        EXPECT_FALSE(IdentToColor(unknown, color)) << unknown;
        EXPECT_EQ(color, 0x12345678u) << unknown;
    }

    // Every name once; every system colour in the table has its index in the lowest byte.
    std::set<std::wstring> names;
    // The set compares names exactly, so every entry must be unique as spelled. Every system entry
    // must use an index of at most 30.
    for (const VColorIdent& entry : ColorIdents)
    {
        EXPECT_TRUE(names.insert(entry.Name).second) << entry.Name;
        if ((entry.Value & 0xFF000000) == clSystemColor)
        {
            EXPECT_LE(entry.Value & 0xFF, 30u) << entry.Name;
        }
    }
}

// ColorToRGB passes any colour without the 0xFF top byte through unchanged, including clNone and
// 0x7F123456. A system colour with no table entry gives 0: indices 25 and 31, and 0xFF0000FF,
// whose index byte is 0xFF.
TEST(Colors, ColorToRGBResolvesSystemColoursOnly)
{
    struct Case
    {
        TColor color;
        TColor expected;
    };
    const Case cases[] = {
        {clRed, clRed},
        {clNone, clNone}, // not a system colour: unchanged
        {0x7F123456, 0x7F123456},
        {clWindow, RGBColor(255, 255, 255)},
        {clWindowText, RGBColor(0, 0, 0)},
        {clBtnFace, RGBColor(240, 240, 240)},
        {clMenu, RGBColor(240, 240, 240)},
        {clHighlight, RGBColor(0, 120, 215)},
        {clGradientInactiveCaption, RGBColor(215, 228, 242)},
        {clSystemColor | 25, 0}, // no such system colour
        {clSystemColor | 31, 0},
        {0xFF0000FF, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorToRGB(c.color), c.expected) << std::hex << c.color;

    {
        VSystemColorsScope scope(std::make_shared<VTestSystemColors>());
        EXPECT_EQ(ColorToRGB(clWindow), RGBColor(200, 100, 50));
        EXPECT_EQ(ColorToRGB(clRed), clRed);
    }
    EXPECT_EQ(ColorToRGB(clWindow), RGBColor(255, 255, 255)) << "the fixed table is back";
}

// GetBasicColorSwapped gives the sixteen named colours, grey 0x7F7F7F last. GetBasicColor gives
// the same colours with red and blue swapped, so index 1 is 0x0000FF swapped and 0xFF0000 plain.
// Indices outside 0 to 15 give 0.
TEST(Colors, Tables)
{
    // The basic colours, red in the lowest byte, and outside the tables 0.
    const TColor named[] = {clBlack,  clRed,   clYellow, clLime,   clFuchsia, clBlue, clAqua,   clWhite,
                            clMaroon, clOlive, clGreen,  clPurple, clNavy,    clTeal, clSilver, 0x7F7F7F};
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(GetBasicColorSwapped(i), named[i]) << i;
        const TColor swapped = GetBasicColorSwapped(i);
        EXPECT_EQ(GetBasicColor(i), RGBColor(BlueOf(swapped), GreenOf(swapped), RedOf(swapped))) << i;
    }

    std::set<TColor> distinct;
    // The eleven distinct colours must differ from each other, and none may be grey. Index 0 is
    // 0x0000FF, which is red in this layout.
    for (int i = 0; i < 11; ++i)
    {
        const TColor color = GetDistinctColor(i);
        EXPECT_TRUE(distinct.insert(color).second) << i;
        EXPECT_FALSE(RedOf(color) == GreenOf(color) && GreenOf(color) == BlueOf(color)) << "grey at " << i;
    }
    EXPECT_EQ(GetDistinctColor(0), 0x0000FFu);
    EXPECT_EQ(GetDistinctColor(10), 0x008080u);

    for (int outside : {16, -1, INT_MIN, INT_MAX})
    {
        EXPECT_EQ(GetBasicColor(outside), 0u) << outside;
        EXPECT_EQ(GetBasicColorSwapped(outside), 0u) << outside;
    }
    for (int outside : {11, -1, INT_MIN})
        EXPECT_EQ(GetDistinctColor(outside), 0u) << outside;
}

// Each channel is scaled by numerator / denominator, rounded down and capped at 255. For 3 / 7, 10
// gives 4, 100 gives 42 and 200 gives 85. The top byte is kept. A numerator of 256 or more, or a
// denominator of 0 or of 256 or more, gives 0.
TEST(Colors, ScaleColor)
{
    struct Case
    {
        TColor color;
        uint32_t numerator;
        uint32_t denominator;
        TColor expected;
    };
    const Case cases[] = {
        {RGBColor(32, 64, 128), 2, 1, RGBColor(64, 128, 255)},
        {RGBColor(32, 64, 128), 1, 2, RGBColor(16, 32, 64)},
        {RGBColor(255, 255, 255), 255, 1, RGBColor(255, 255, 255)},
        {RGBColor(10, 20, 30), 0, 7, 0},
        {RGBColor(10, 100, 200), 3, 7, RGBColor(4, 42, 85)},
        {0xAB204080, 1, 2, 0xAB102040}, // the top byte is carried over
        {RGBColor(32, 64, 128), 256, 1, 0},
        {RGBColor(32, 64, 128), 1, 0, 0},
        {RGBColor(32, 64, 128), 1, 256, 0},
        {0xFF204080, UINT_MAX, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleColor(c.color, c.numerator, c.denominator), c.expected)
            << std::hex << c.color << " * " << std::dec << c.numerator << " / " << c.denominator;
}

// Only the bits under the mask are scaled, and only the low bytes of the fraction count: 0x102 /
// 0x201 acts as 2 / 1, so red 0x12 becomes 0x24. 0xC4 * 2 = 0x188 spills past the byte and
// saturates to 0xFF. A zero low byte in the denominator gives 0.
TEST(Colors, ScaleColorChannel)
{
    struct Case
    {
        uint32_t value;
        uint32_t mask;
        uint32_t numerator;
        uint32_t denominator;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x123456, 0x00FF00, 2, 1, 0x006800},
        {0x123456, 0x00FF00, 3, 1, 0x009C00},
        {0x12C456, 0x00FF00, 2, 1, 0x00FF00},         // overflows into the byte above: saturated
        {0x123456, 0xFF0000, 0x102, 0x201, 0x240000}, // only the low bytes of the fraction count
        {0xFF0000, 0xFF0000, 255, 1, 0xFF0000},
        {0x123456, 0x0000FF, 1, 0x100, 0}, // a zero low byte in the denominator
        {0x123456, 0x0000FF, 1, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleColorChannel(c.value, c.mask, c.numerator, c.denominator), c.expected)
            << std::hex << c.value << " mask " << c.mask;
}

// Sums and differences are taken per channel and held within 0 to 255, e.g. 240 + 32 gives 255 and
// 16 - 32 gives 0. The result's top byte is always 0.
TEST(Colors, SaturatedSumAndDifference)
{
    EXPECT_EQ(AddColorsSaturated(RGBColor(240, 240, 240), RGBColor(32, 32, 32)), RGBColor(255, 255, 255));
    EXPECT_EQ(AddColorsSaturated(RGBColor(1, 2, 3), RGBColor(10, 20, 30)), RGBColor(11, 22, 33));
    EXPECT_EQ(AddColorsSaturated(0xFF000001, 0x01000001), RGBColor(2, 0, 0)) << "top byte 0";
    EXPECT_EQ(SubtractColorsSaturated(RGBColor(48, 32, 16), RGBColor(32, 32, 32)), RGBColor(16, 0, 0));
    EXPECT_EQ(SubtractColorsSaturated(RGBColor(0, 255, 100), RGBColor(255, 0, 99)), RGBColor(0, 255, 1));
    EXPECT_EQ(SubtractColorsSaturated(0xFF0A0A0A, 0x00010101), RGBColor(9, 9, 9)) << "top byte 0";
}

// Values from 0 to 4294967295 are truncated toward zero, so 3.99 gives 3. Anything outside that
// range gives 0 rather than the nearer end: negatives, 4294967295.5, huge values, NaN and both
// infinities.
TEST(Colors, ToUInt32Clamped)
{
    struct Case
    {
        double x;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0},
        {3.99, 3},
        {4294967295.0, 4294967295u},
        {4294967295.5, 0},
        {4294967296.0, 0},
        {-0.5, 0},
        {-1, 0},
        {NaN, 0},
        {Infinity, 0},
        {-Infinity, 0},
        {1e300, 0},
        {-0.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToUInt32Clamped(c.x), c.expected) << c.x;
}

// Each channel is multiplied and rounded half up, then held to 255. With 0.5, 1 gives 1 and 255
// gives 128; with 0.1, 5 gives 1 and 15 gives 2. A negative or NaN factor gives 0, and the top
// byte is cleared. A zero channel stays 0 under a huge factor, but under infinity 0 x infinity is
// NaN, which also gives 0.
TEST(Colors, MultiplyColor)
{
    struct Case
    {
        double factor;
        TColor color;
        TColor expected;
    };
    const Case cases[] = {
        {0.5, RGBColor(1, 128, 255), RGBColor(1, 64, 128)},
        {2, RGBColor(100, 127, 128), RGBColor(200, 254, 255)},
        {1, 0xFF102030, 0x102030}, // top byte 0
        {-1, RGBColor(10, 20, 30), 0},
        {0.1, RGBColor(4, 5, 15), RGBColor(0, 1, 2)},
        {1e300, RGBColor(0, 1, 2), RGBColor(0, 255, 255)},
        {NaN, RGBColor(10, 20, 30), 0},
        {Infinity, RGBColor(0, 1, 2), RGBColor(0, 255, 255)}, // 0 × ∞ is not a number: 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(MultiplyColor(c.factor, c.color), c.expected) << c.factor << " x " << std::hex << c.color;
}

TEST(Colors, ColorRamp)
{
    struct Case
    {
        double value;
        double low;
        double high;
        TColor from;
        TColor to;
        TColor expected;
    };
    const TColor black = RGBColor(0, 0, 0);
    const TColor white = RGBColor(255, 255, 255);
    const Case cases[] = {
        {10, 10, 20, RGBColor(10, 20, 30), RGBColor(200, 100, 0), RGBColor(10, 20, 30)},
        {20, 10, 20, RGBColor(10, 20, 30), RGBColor(200, 100, 0), RGBColor(200, 100, 0)},
        {15, 10, 20, black, white, RGBColor(128, 128, 128)},
        {15, 20, 10, black, white, RGBColor(128, 128, 128)},
        {12, 10, 20, RGBColor(10, 20, 30), RGBColor(200, 100, 0), RGBColor(48, 36, 24)},
        // Extrapolated beyond the ends, then limited to 0..255.
        {30, 10, 20, RGBColor(100, 100, 100), RGBColor(200, 150, 50), RGBColor(255, 200, 0)},
        {0, 10, 20, RGBColor(100, 100, 100), RGBColor(200, 150, 50), RGBColor(0, 50, 150)},
        // low equals high: both colours halved and added.
        {5, 7, 7, white, white, RGBColor(254, 254, 254)},
        {5, 7, 7, RGBColor(255, 0, 1), RGBColor(1, 255, 255), RGBColor(127, 127, 127)},
        {NaN, 7, 7, RGBColor(10, 20, 30), RGBColor(30, 20, 10), RGBColor(20, 20, 20)},
        // A ramp position that is not a number gives black rather than a random colour.
        {NaN, 10, 20, RGBColor(10, 20, 30), RGBColor(200, 100, 0), 0},
        {15, -Infinity, Infinity, RGBColor(10, 20, 30), RGBColor(200, 100, 0), 0},
        {0xFF, 0, 0xFF, 0xFF000000, 0xFF0000FF, RGBColor(255, 0, 0)}, // top bytes ignored
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorRamp(c.value, c.low, c.high, c.from, c.to), c.expected)
            << c.value << " on " << c.low << ".." << c.high;
}

// The blend moves from first to second by fraction, rounded down, and fractions above 1 act as 1.
// The black-to-white midpoint is 127, where ColorRamp gives 128. At 0.25, 100 falls to 75 and 200
// to 150. clMenu (240) blended halfway to white gives 247.5, kept as 247.
TEST(Colors, BlendColors)
{
    struct Case
    {
        TColor first;
        TColor second;
        float fraction;
        TColor expected;
    };
    const TColor black = RGBColor(0, 0, 0);
    const TColor white = RGBColor(255, 255, 255);
    const Case cases[] = {
        {black, white, 0.5f, RGBColor(127, 127, 127)},
        {black, white, 0.0f, black},
        {black, white, 1.0f, white},
        {black, white, 1.5f, white},
        {black, white, -0.5f, black},
        {RGBColor(100, 0, 200), RGBColor(0, 100, 0), 0.25f, RGBColor(75, 25, 150)},
        {0x7F102030, 0x7F102030, 0.5f, 0x102030}, // top byte 0
        // System colours are resolved ...
        {clWindow, black, 0.0f, white},
        {clMenu, clWindow, 0.5f, RGBColor(247, 247, 247)},
        {black, clWindow, 2.0f, white},
        // ... except when the fraction is below 0 or not a number: first exactly as passed.
        {clWindow, black, -0.5f, clWindow},
        {clBtnFace, black, std::numeric_limits<float>::quiet_NaN(), clBtnFace},
        {clNone, black, -1.0f, clNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlendColors(c.first, c.second, c.fraction), c.expected)
            << std::hex << c.first << " to " << c.second << " by " << c.fraction;
}

// Blends toward the resolved window colour. Under the fixed table, clGradientInactiveCaption (215,
// 228, 242) at 0.7 gives 215 + 0.7 * 40 = 243, 246.9 rounded down to 246, and 251. With the test
// source, the window colour is (200, 100, 50), and clMenu resolves to (1, 2, 3).
TEST(Colors, BlendWithWindowColorFollowsTheSystemColours)
{
    // The fixed table's window colour is white.
    EXPECT_EQ(BlendWithWindowColor(RGBColor(0, 0, 0), 0.5f), RGBColor(127, 127, 127));
    EXPECT_EQ(BlendWithWindowColor(clGradientInactiveCaption, 0.7f), RGBColor(243, 246, 251));
    EXPECT_EQ(BlendWithWindowColor(clMenu, -1.0f), clMenu);

    VSystemColorsScope scope(std::make_shared<VTestSystemColors>());
    EXPECT_EQ(BlendWithWindowColor(RGBColor(0, 0, 0), 1.0f), RGBColor(200, 100, 50));
    EXPECT_EQ(BlendWithWindowColor(RGBColor(0, 0, 0), 0.5f), RGBColor(100, 50, 25));
    EXPECT_EQ(BlendWithWindowColor(clMenu, 0.0f), RGBColor(1, 2, 3));
}

// The alpha runs from 80 for black to 160 for white, after system colours are resolved. The cases
// fit 80 + 80 x brightness, rounded down: pure red has brightness sqrt(0.241), about 0.491, and
// gets 119.
TEST(Colors, BrightnessAndBadgeAlpha)
{
    struct Case
    {
        TColor color;
        uint8_t alpha;
    };
    const Case cases[] = {
        {RGBColor(0, 0, 0), 80},
        {RGBColor(255, 255, 255), 160},
        {RGBColor(255, 0, 0), 119},
        {RGBColor(128, 128, 128), 120},
        {RGBColor(0, 255, 0), 146},
        {RGBColor(0, 0, 255), 100},
        {clWindow, 160}, // resolved: white
        {clWindowText, 80},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int{BadgeAlphaForColor(c.color)}, int{c.alpha}) << std::hex << c.color;

    EXPECT_EQ(ColorBrightness(RGBColor(0, 0, 0)), 0.0f);
    EXPECT_FLOAT_EQ(ColorBrightness(RGBColor(255, 255, 255)), 1.0f);
    EXPECT_NEAR(ColorBrightness(RGBColor(255, 0, 0)), std::sqrt(0.241), 1e-6);
    // Green weighs most, blue least.
    EXPECT_GT(ColorBrightness(RGBColor(0, 200, 0)), ColorBrightness(RGBColor(200, 0, 0)));
    EXPECT_GT(ColorBrightness(RGBColor(200, 0, 0)), ColorBrightness(RGBColor(0, 0, 200)));
}

} // namespace Ostrolux

/*
 * Checks the system-colour source that reads the application's QPalette. A fixture sets known
 * palette colours and installs the palette-backed source, then restores the fixed table and the
 * original palette afterwards. The tests cover which palette role each system colour reads,
 * indices with no role, blending with the live window colour, and conversion to and from QColor.
 */
#include "toolkit/drawing/PaletteSystemColors.h"

#include <QApplication>
#include <QPalette>
#include <memory>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

// The palette's system colours installed for one test, with a palette of known colours; afterwards the
// fixed table and the original palette are back.
class PaletteSystemColors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QPalette palette = Original;
        palette.setColor(QPalette::Base, QColor(10, 20, 30));
        palette.setColor(QPalette::Button, QColor(200, 190, 180));
        palette.setColor(QPalette::Highlight, QColor(0, 90, 160));
        palette.setColor(QPalette::Link, QColor(7, 8, 9));
        palette.setColor(QPalette::AlternateBase, QColor(230, 235, 240));
        QApplication::setPalette(palette);
        // Colours are read at lookup time, as the later palette change in the blending test shows.
        SetSystemColors(std::make_shared<VPaletteSystemColors>());
    }

    void TearDown() override
    {
        // nullptr brings back the fixed table.
        SetSystemColors(nullptr);
        QApplication::setPalette(Original);
    }

    // Captured when the fixture is constructed, before SetUp changes the application palette.
    const QPalette Original = QApplication::palette();
};

} // namespace

TEST_F(PaletteSystemColors, SystemColoursComeFromThePalette)
{
    struct Case
    {
        TColor color;
        TColor expected;
    };
    // clWindow reads Base, clBtnFace reads Button, clHighlight reads Highlight, clHotLight reads
    // Link and clGradientInactiveCaption reads AlternateBase. Indices 25 and 31 read as 0.
    const Case cases[] = {
        {clWindow, RGBColor(10, 20, 30)},
        {clBtnFace, RGBColor(200, 190, 180)},
        {clHighlight, RGBColor(0, 90, 160)},
        {clHotLight, RGBColor(7, 8, 9)},
        {clGradientInactiveCaption, RGBColor(230, 235, 240)},
        {clSystemColor | 25, 0},
        {clSystemColor | 31, 0},
        {clRed, clRed}, // plain colours stay as they are
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorToRGB(c.color), c.expected) << std::hex << c.color;
    EXPECT_EQ(VPaletteSystemColors().GetSysColor(-1), 0u);
}

TEST_F(PaletteSystemColors, BlendWithWindowColorFollowsThePalette)
{
    EXPECT_EQ(BlendWithWindowColor(RGBColor(0, 0, 0), 1.0f), RGBColor(10, 20, 30));
    // A weight of 0.5 averages with the window colour: (110 + 10) / 2 = 60, (120 + 20) / 2 = 70,
    // (130 + 30) / 2 = 80.
    EXPECT_EQ(BlendWithWindowColor(RGBColor(110, 120, 130), 0.5f), RGBColor(60, 70, 80));

    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Base, QColor(250, 250, 250));
    QApplication::setPalette(palette);
    EXPECT_EQ(BlendWithWindowColor(RGBColor(0, 0, 0), 1.0f), RGBColor(250, 250, 250));
}

TEST(QColorConversion, ResolvesSystemColours)
{
    EXPECT_EQ(ToQColor(clRed), QColor(255, 0, 0));
    EXPECT_EQ(ToQColor(RGBColor(1, 2, 3)), QColor(1, 2, 3));
    // Outside the fixture, the fixed table is in place.
    EXPECT_EQ(ToQColor(clWindow), QColor(255, 255, 255)) << "the fixed table's window colour";
    EXPECT_EQ(FromQColor(QColor(1, 2, 3)), RGBColor(1, 2, 3));
    EXPECT_EQ(FromQColor(QColor(1, 2, 3, 4)), RGBColor(1, 2, 3)) << "alpha is dropped";
}

} // namespace Ostrolux

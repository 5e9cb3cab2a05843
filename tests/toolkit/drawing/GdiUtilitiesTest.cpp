/*
 * Tests for GdiUtilities: font height conversions from points and device resolution, device
 * capability queries, logical fonts with escapement, how TextOut turns a line, ellipsis fitting,
 * and 64-bit memory figures. Images with a set dots-per-metre stand in for screens and printers,
 * and InkBounds locates drawn text. The memory test installs fake status sources through
 * VMemorySourceScope, which clears the source on destruction so the last checks read the real
 * machine.
 */
#include "toolkit/drawing/GdiUtilities.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

// Kept as 64-bit so figures such as 6 * GiB do not overflow 32 bits.
constexpr uint64_t MiB = 1024 * 1024;
constexpr uint64_t GiB = 1024 * MiB;

// An image whose resolution is dpi dots per inch.
QImage ImageAtDpi(int dpi, int width = 10, int height = 10)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // Rounded to the nearest integer: 96 dpi is 3779.53 dots per metre, stored as 3780.
    const int dotsPerMeter = static_cast<int>(dpi / 0.0254 + 0.5);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
}

// The smallest rectangle around the pixels darker than mid-grey.
QRect InkBounds(const QImage& image)
{
    // Starts as a null rectangle and grows by each dark pixel. It stays empty when nothing is
    // drawn.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST(GdiUtilities, FontHeightsFollowTheResolution)
{
    struct PointsCase
    {
        int dpi;
        double points;
        int height;
    };
    // A negative height is the character height in pixels, points * dpi / 72, rounded. 10 pt at 96
    // dpi is 13.33, giving -13, and 0.5 pt at 72 dpi is half a pixel, giving -1.
    const PointsCase heights[] = {
        {96, 9, -12}, {96, 10, -13}, {96, 7.5, -10}, {120, 9, -15}, {600, 9, -75}, {72, 0.5, -1}, {96, 0, 0},
    };
    for (const PointsCase& c : heights)
        EXPECT_EQ(PointsToFontHeight(c.dpi, c.points), c.height) << c.points << " pt at " << c.dpi;

    struct ScaledCase
    {
        int dpi;
        int points;
        bool dpiScale;
        int height;
    };
    // With scaling, the height is divided by the integer dpi / 200 when that is above 0. At 400
    // dpi the divisor is 2, so 10 pt gives 28 instead of 56.
    const ScaledCase scaled[] = {
        {600, 9, true, -25},                                           // a printer: divided by 600 / 200 = 3
        {600, 9, false, -75}, {96, 9, true, -12}, {192, 9, true, -24}, // 192 / 200 is 0: not divided
        {400, 10, true, -28},
    };
    for (const ScaledCase& c : scaled)
        EXPECT_EQ(FontHeightForPoints(c.dpi, c.dpi, c.points, c.dpiScale), c.height)
            << c.points << " pt at " << c.dpi;

    // The same through a device.
    const QImage printer = ImageAtDpi(600, 40, 30);
    EXPECT_EQ(GetDeviceCapability(printer, dcLogPixelsY), 600);
    EXPECT_EQ(GetDeviceCapability(printer, dcLogPixelsX), 600);
    EXPECT_EQ(GetDeviceCapability(printer, dcHorzRes), 40);
    EXPECT_EQ(GetDeviceCapability(printer, dcBitsPixel), 32);
    EXPECT_EQ(GetDeviceCapability(printer, 7), 0);
    EXPECT_EQ(FontHeightForPoints(printer, 9, true), -25);
    EXPECT_EQ(PointsToFontHeight(printer, 9), -75);

    QImage screen = ImageAtDpi(96);
    QPainter painter(&screen);
    EXPECT_EQ(PointsToFontHeightScaled(painter, 9), -12);
    // At scale (2,3), 12 pixels divided by 3 gives 4.
    painter.scale(2, 3);
    EXPECT_EQ(PointsToFontHeightScaled(painter, 9), -4) << "divided by the larger scale";
    painter.resetTransform();
    painter.scale(0.5, 0.5);
    EXPECT_EQ(PointsToFontHeightScaled(painter, 9), -12) << "a reduction does not divide by zero";
}

TEST(GdiUtilities, FontsTakeHeightFaceAndEscapement)
{
    // Escapement 900 makes the line run upward, as the TextOut test checks.
    const VLogFont label = CreateFontWithHeight(PointsToFontHeight(96, 9), L"Arial", 900);
    EXPECT_EQ(label.Font.pixelSize(), 12);
    EXPECT_EQ(label.Escapement, 900);
    EXPECT_EQ(label.Font.weight(), QFont::Normal);
    if (!QFontDatabase::hasFamily(QStringLiteral("Arial")))
    {
        EXPECT_EQ(QFontInfo(label.Font).family(), QStringLiteral("DejaVu Sans"))
            << "Arial falls back to DejaVu Sans";
    }
    // An empty face name also resolves to DejaVu Sans.
    EXPECT_EQ(QFontInfo(CreateFontWithHeight(-12, L"", 0).Font).family(), QStringLiteral("DejaVu Sans"));

    const QImage printer = ImageAtDpi(600);
    // One setting of the three flags gives 25 px, an upward escapement and antialiasing; the
    // opposite setting gives 75 px, escapement 0 and no antialiasing.
    const VLogFont upward = CreateFontForPoints(printer, L"DejaVu Sans", 9, false, true, true);
    EXPECT_EQ(upward.Font.pixelSize(), 25);
    EXPECT_EQ(upward.Escapement, 900);
    EXPECT_EQ(upward.Font.styleStrategy() & QFont::PreferAntialias, QFont::PreferAntialias);
    const VLogFont upright = CreateFontForPoints(printer, L"DejaVu Sans", 9, true, false, false);
    EXPECT_EQ(upright.Font.pixelSize(), 75);
    EXPECT_EQ(upright.Escapement, 0);
    EXPECT_EQ(upright.Font.styleStrategy() & QFont::PreferAntialias, 0);

    // A positive height is the height of the whole character cell.
    const QFontMetricsF cell(CreateFontWithHeight(30, L"DejaVu Sans", 0).Font);
    // A positive height of 30 gives ascent plus descent within 1.5 of 30.
    EXPECT_NEAR(cell.ascent() + cell.descent(), 30.0, 1.5);
}

TEST(GdiUtilities, TextOutTurnsTheLineByTheEscapement)
{
    const std::wstring text = L"Upward text";
    for (const int escapement : {0, 900})
    {
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        const VLogFont font = CreateFontWithHeight(-14, L"DejaVu Sans", escapement);
        // The line's pixel width bounds how far the turned text may reach upward.
        const int length = GetTextExtent(font.Font, text).x;
        {
            QPainter painter(&image);
            painter.setPen(Qt::black);
            TextOut(painter, 40, 150, text, font);
        }
        const QRect ink = InkBounds(image);
        ASSERT_FALSE(ink.isEmpty()) << escapement;
        if (escapement == 0)
        {
            // The cell hangs below and right of the point.
            EXPECT_GE(ink.top(), 150);
            EXPECT_GE(ink.left(), 40);
            EXPECT_GT(ink.width(), ink.height());
        }
        else
        {
            // The line runs up from the point, the cell to its right.
            EXPECT_LE(ink.bottom(), 150);
            EXPECT_GE(ink.top(), 150 - length - 1);
            EXPECT_GE(ink.left(), 40);
            // A 14-pixel cell turned on its side fits within 20 columns right of the point.
            EXPECT_LE(ink.right(), 40 + 20);
            EXPECT_GT(ink.height(), length * 3 / 4);
        }
    }
}

TEST(GdiUtilities, FitTextWithEllipsisShortensOnlyWhatDoesNotFit)
{
    const QFont font = CreateFontWithHeight(-13, L"DejaVu Sans", 0).Font;
    std::wstring text = L"Loading map tiles";
    const VIntPoint full = GetTextExtent(font, text);
    ASSERT_GT(full.x, 60);
    // The pointer-and-count form measures only the first 7 characters, "Loading".
    EXPECT_EQ(GetTextExtent(font, text.c_str(), 7).x, GetTextExtent(font, std::wstring(L"Loading")).x);

    // At exactly the full width, text still fits unchanged, so the limit is inclusive.
    for (const int maxWidth : {full.x, full.x + 50})
    {
        std::wstring fits = text;
        EXPECT_EQ(FitTextWithEllipsis(font, fits, maxWidth), full);
        EXPECT_EQ(fits, text);
    }

    std::wstring shortened = text;
    const VIntPoint size = FitTextWithEllipsis(font, shortened, 60);
    ASSERT_FALSE(shortened.empty());
    EXPECT_LT(shortened.size(), text.size());
    EXPECT_EQ(shortened.back(), L'\u2026');
    // Everything before the trailing ellipsis must match the start of the original.
    EXPECT_EQ(text.compare(0, shortened.size() - 1, shortened, 0, shortened.size() - 1), 0)
        << "the start is kept";
    EXPECT_LE(size.x, 60);
    EXPECT_EQ(size, GetTextExtent(font, shortened)) << "the size is the shortened text's";
}

// Installs a memory status source for its lifetime, then resets it to nullptr.
class VMemorySourceScope
{
public:
    explicit VMemorySourceScope(Detail::MemoryStatusSource source) { Detail::SetMemoryStatusSource(source); }
    ~VMemorySourceScope() { Detail::SetMemoryStatusSource(nullptr); }
};

int MemoryReads = 0;

bool LargeMachine(Platform::VMemoryStatus& status)
{
    ++MemoryReads;
    // 6 GiB + 5 MiB + 123 bytes. The MB figure, 6149, drops the odd 123 bytes.
    status.TotalPhys = 6 * GiB + 5 * MiB + 123;
    status.AvailPhys = 3 * GiB;
    // Available is physical plus page file: 3 + 2 = 5 GiB, past 2^32.
    status.AvailPageFile = 2 * GiB;
    return true;
}

bool Unreadable(Platform::VMemoryStatus&)
{
    ++MemoryReads;
    return false;
}

TEST(GdiUtilities, MemoryFiguresAre64BitAndTheMiBFigureIsReadOnce)
{
    {
        VMemorySourceScope scope(LargeMachine);
        MemoryReads = 0;
        EXPECT_EQ(GetPhysicalMemoryMB(), 6 * 1024u + 5u);
        EXPECT_EQ(GetPhysicalMemoryMB(), 6 * 1024u + 5u);
        EXPECT_EQ(MemoryReads, 1) << "read once, then kept";
        EXPECT_EQ(GetTotalPhysicalMemory(), 6 * GiB + 5 * MiB + 123);
        EXPECT_EQ(GetAvailableMemory(), 5 * GiB) << "a sum beyond 32 bits";
    }
    {
        // Switching sources must drop the kept MB figure. This block expects one fresh read and a
        // result of 0.
        VMemorySourceScope scope(Unreadable);
        MemoryReads = 0;
        EXPECT_EQ(GetPhysicalMemoryMB(), 0u);
        EXPECT_EQ(GetPhysicalMemoryMB(), 0u);
        EXPECT_EQ(MemoryReads, 1);
        EXPECT_EQ(GetAvailableMemory(), 0u);
    }
    // This machine, through /proc/meminfo.
    EXPECT_GT(GetPhysicalMemoryMB(), 0u);
    // Total bytes shifted right by 20 are whole MiB, so they are at least the MB figure.
    EXPECT_GE(GetTotalPhysicalMemory() >> 20, GetPhysicalMemoryMB());
    EXPECT_GT(GetAvailableMemory(), 0u);
}

} // namespace
} // namespace Ostrolux

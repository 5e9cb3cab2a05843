// The label's canvas on a QPainter: font families, measuring and where text lands.
#include "toolkit/label/QtLabelCanvas.h"

#include "toolkit/label/LabelNodes.h"

#include <QFontDatabase>
#include <QImage>

#include <gtest/gtest.h>

namespace Ostrolux
{

TEST(QtLabelCanvas, MissingFamilyFallsBackToDejaVuSans)
{
    VLabelFont heading;
    heading.Name = HeadingFontName;
    heading.Size = HeadingFontSize;
    heading.Bold = true;
    const QFont font = ToQFont(heading);
    // The expected family depends on what is installed: "Segoe UI" when present, otherwise DejaVu
    // Sans.
    if (QFontDatabase::hasFamily(QStringLiteral("Segoe UI")))
        EXPECT_EQ(font.family(), QStringLiteral("Segoe UI"));
    else
        EXPECT_EQ(font.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(font.pointSize(), 12);
    EXPECT_TRUE(font.bold());

    // The colour comes from the second argument, since a QFont carries none.
    const VLabelFont back = FromQFont(font, clRed);
    EXPECT_EQ(back.Size, 12);
    EXPECT_TRUE(back.Bold);
    EXPECT_EQ(back.Color, clRed);
}

TEST(QtLabelCanvas, TextLandsBelowTheGivenTopInTheFontColour)
{
    QImage image(120, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    VQtLabelCanvas canvas(painter);
    VLabelFont font;
    font.Name = L"DejaVu Sans";
    font.Size = 12;
    font.Color = clBlue;
    canvas.SetFont(font);
    // The empty string measures as tall as the sample text, so the height depends on the font
    // alone.
    const int32_t height = canvas.TextHeight(L"XyQmgI");
    EXPECT_EQ(canvas.TextHeight(L""), height);
    EXPECT_GT(canvas.TextWidth(L"WWW"), canvas.TextWidth(L"W"));
    canvas.DrawText(10, 20, L"Hg");
    canvas.FillRect({100, 0, 110, 10}, clNone);
    painter.end();

    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
    {
        // The scan stops before x 100, so the rectangle filled from 100 to 110 stays out of it.
        for (int x = 0; x < 100; ++x)
        {
            const QColor pixel = image.pixelColor(x, y);
            // A pixel counts as text only if strongly blue with little red, which leaves out faint
            // anti-aliased edges.
            if (pixel.blue() > 200 && pixel.red() < 80)
            {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // All text pixels lie from the given top down to less than one text height below it, and they
    // span more than half that height.
    EXPECT_GE(top, 20);
    EXPECT_LT(bottom, 20 + height);
    EXPECT_GT(bottom - top, height / 2);
    // clNone fills nothing.
    EXPECT_EQ(image.pixelColor(105, 5), QColor(Qt::white));
}

} // namespace Ostrolux

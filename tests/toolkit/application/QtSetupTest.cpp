// The test set-up of the Qt modules: a QApplication on the offscreen platform, widgets driven through
// QTest, text drawn in DejaVu Sans and screen grabs saved under the build tree.
#include "tests/support/qt/ScreenGrab.h"

#include <QFileInfo>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace Ostrolux
{

TEST(QtSetup, ShownButtonIsClickedThroughQTest)
{
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));

    QPushButton button(QStringLiteral("Scan"));
    button.resize(120, 30);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicked(&button, &QPushButton::clicked);

    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    // A click outside the button does not reach it.
    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(130, 40));
    EXPECT_EQ(clicked.count(), 1);
}

TEST(QtSetup, TextIsDrawnInDejaVuSansAndGrabbed)
{
    QLabel label(QStringLiteral("Echo sounder files"));
    label.setStyleSheet(QStringLiteral("QLabel { background: white; color: black; }"));
    label.resize(200, 30);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    EXPECT_EQ(QFontInfo(label.font()).family(), QStringLiteral("DejaVu Sans"));

    const QImage image = label.grab().toImage();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
    {
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    }
    EXPECT_GT(dark, 50) << "no text in the grab";

    const QString path = Ostrolux::Test::SaveScreenGrab(label);
    EXPECT_TRUE(path.endsWith(QStringLiteral("/screens/QtSetup.TextIsDrawnInDejaVuSansAndGrabbed.png")));
    EXPECT_EQ(QImage(path).size(), image.size());
}

} // namespace Ostrolux

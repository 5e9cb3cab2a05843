// A window that paints with every drawing helper of the toolkit, as the map view will: translucent and
// hatched fills, a rounded rectangle, a circle, vertical and glowing text, loading badges at several
// frames, rotated ovals, and a scroll-bar pair with its size grip. Its grab is saved for a person to
// look at.
#include "tests/support/qt/ScreenGrab.h"
#include "toolkit/drawing/AlphaCanvas.h"
#include "toolkit/drawing/ScrollBarPair.h"
#include "toolkit/drawing/TextBadge.h"

#include <QPainter>
#include <QPen>
#include <QScrollBar>
#include <QSizeGrip>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

const QColor MapBackground(204, 250, 255);

// A view of a content twice its size in each direction, scrolled through the pair.
class VDrawingView : public QWidget, public IScrollClient
{
public:
    explicit VDrawingView(QWidget* parent) : QWidget(parent) {}

    bool CanScroll(int) override { return true; }
    double GetVisibleFraction(int) override { return 0.5; }
    double GetPositionFraction(int axis) override { return Position[axis]; }
    void SetPositionFraction(int axis, double fraction) override
    {
        Position[axis] = fraction;
        update();
    }

    // Everything the window shows, painted on any painter.
    void Paint(QPainter& painter)
    {
        const int width = this->width();
        const int height = this->height();
        painter.fillRect(rect(), MapBackground);
        // A graticule that follows the scroll position.
        painter.setPen(QPen(QColor(150, 190, 210), 1));
        const int offsetX = static_cast<int>(Position[0] * 2 * width) % 40;
        const int offsetY = static_cast<int>(Position[1] * 2 * height) % 40;
        for (int x = -offsetX; x < width; x += 40)
            painter.drawLine(x, 0, x, height);
        for (int y = -offsetY; y < height; y += 40)
            painter.drawLine(0, y, width, y);

        // The panel behind the zoom controls: white at 180, framed.
        VAlphaCanvas panel(31, 210);
        panel.SetAlpha(180);
        panel.FillRect(panel.GetBounds(), clWhite);
        panel.DrawTo(painter, 5, 6);
        painter.setPen(QColor(230, 216, 174));
        painter.drawRect(5, 6, 30, 209);

        // A rubber-band selection: the highlight colour at 64, outlined.
        const VIntPoint lasso[] = {{60, 40}, {330, 60}, {300, 200}, {80, 170}};
        VAlphaCanvas selection(width, height);
        selection.SetAlpha(64);
        selection.FillPolygon(lasso, 4, RGBColor(0, 120, 215), false);
        selection.DrawTo(painter, 0, 0);
        painter.setPen(QPen(Qt::black, 1));
        for (int i = 0; i < 4; ++i)
            painter.drawLine(lasso[i].x, lasso[i].y, lasso[(i + 1) % 4].x, lasso[(i + 1) % 4].y);

        // Shapes and text on a per-pixel layer.
        VAlphaCanvas layer(width, height);
        layer.SetPerPixelAlpha(true);
        layer.SetAlpha(200);
        const VIntPoint triangle[] = {{360, 30}, {520, 40}, {420, 170}};
        layer.FillPolygon(triangle, 3, RGBColor(200, 0, 0), true);
        layer.DrawPolygon(triangle, 3, 2, RGBColor(120, 0, 0));
        layer.DrawRoundRect(VIntRect(540, 30, 680, 110), 24, RGBColor(255, 220, 80), 2, RGBColor(120, 90, 0));
        layer.DrawCircle(610, 170, 40, RGBColor(60, 170, 90), 3, RGBColor(20, 90, 40));
        layer.SetFont(L"DejaVu Sans", 10, false);
        layer.DrawText(40, 180, L"Depth (m)", clBlack, clWhite, 120, true, true);
        layer.DrawText(90, 215, L"Horizontal label, wrapped when it is too long for its box",
                       RGBColor(0, 0, 90), clWhite, 200, false, false);
        layer.DrawGlowText(360, 200, L"Glowing survey name", clBlack, 8, 0, true);
        layer.DrawTo(painter, 0, 0);

        // Rotated ovals in the painter's pen.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(90, 40, 140), 2));
        DrawRotatedOval(painter, VIntRect(360, 260, 480, 320), 0);
        DrawRotatedOval(painter, VIntRect(500, 250, 640, 330), 30);

        // Loading badges at several frames of the spinner, one with a pointer.
        for (int i = 0; i < 3; ++i)
        {
            const int bottom = height - 40 - 30 * (2 - i);
            DrawTextBadge(painter, VIntRect(0, bottom - 25, width / 2, bottom), 4 * i,
                          L"Loading map tiles from OpenStreetMap...", 0, clBlack, clWhite);
        }
        DrawTextBadge(painter, VIntRect(width / 2, height - 85, width, height - 60), 9, L"Pointer", 7,
                      clWhite, clBlack);
    }

    double Position[2] = {0.25, 0.1};

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Paint(painter);
    }
};

class VDrawingWindow : public QWidget
{
public:
    VDrawingWindow()
    {
        View = new VDrawingView(this);
        Horizontal = new QScrollBar(Qt::Horizontal, this);
        Vertical = new QScrollBar(Qt::Vertical, this);
        Grip = new QSizeGrip(this);
        Pair =
            std::make_unique<VScrollBarPair>(std::make_unique<VScrollBarAxis>(0, Horizontal, View, 1000),
                                             std::make_unique<VScrollBarAxis>(1, Vertical, View, 1000), Grip);
    }

    VDrawingView* View;
    QScrollBar* Horizontal;
    QScrollBar* Vertical;
    QSizeGrip* Grip;
    std::unique_ptr<VScrollBarPair> Pair;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        View->setGeometry(rect());
        Pair->Layout(VIntRect(0, 0, width(), height()));
        Pair->UpdateCorner();
        // The view is the area the bars leave.
        const int right = Vertical->isHidden() ? width() : Vertical->x();
        const int bottom = Horizontal->isHidden() ? height() : Horizontal->y();
        View->setGeometry(0, 0, right, bottom);
    }
};

TEST(DrawingWindow, PaintsEveryHelper)
{
    VDrawingWindow window;
    window.resize(720, 480);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_FALSE(window.Horizontal->isHidden());
    ASSERT_FALSE(window.Vertical->isHidden());
    ASSERT_TRUE(window.Grip->isVisible());
    EXPECT_EQ(window.Grip->geometry().bottomRight(), QPoint(719, 479));

    // Scrolling the bars moves the view's content.
    const double before = window.View->Position[0];
    window.Horizontal->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_GT(window.View->Position[0], before);
    EXPECT_EQ(window.Horizontal->value(), window.Horizontal->maximum())
        << "a page on from a quarter: the end";

    const QImage grab = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    Ostrolux::Test::SaveScreenGrab(grab);
    // Probes: the zoom panel lightens the map, the selection tints it blue, a badge darkens it.
    const QRgb panel = grab.pixel(20, 100);
    EXPECT_GT(qRed(panel), MapBackground.red() + 20);
    const QRgb selection = grab.pixel(200, 120);
    EXPECT_LT(qRed(selection), MapBackground.red() - 5);
    // Just inside the top edge of the first badge's box, above its text.
    const int badgeTop = window.View->height() - 40 - 30 * 2 - 25;
    EXPECT_LT(qGray(grab.pixel(window.View->width() / 4, badgeTop + 2)), qGray(MapBackground.rgb()) - 50);
}

} // namespace
} // namespace Ostrolux

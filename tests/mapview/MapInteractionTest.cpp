#include "foundation/text/Encoding.h"
#include "mapview/MapRenderer.h"
#include "tests/mapview/FakeMapHost.h"
#include "tests/support/WmsTestEnvironment.h"
#include "tests/support/qt/MessageBoxRecorder.h"
#include "tests/support/qt/ScreenGrab.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Test::VFakeMapHost;

// A 400 x 200 map without background, shown and focused, at a known zoomed-in view.
struct InteractionFixture : testing::Test
{
    InteractionFixture()
    {
        Renderer.SetMainForm(&Host);
        PreviousBeep = SetMapBeepFunction([this] { ++Beeps; });
        EXPECT_TRUE(Renderer.SetMapFile(L"").Success);
        Renderer.resize(400, 200);
        Renderer.show();
        Renderer.activateWindow();
        Renderer.setFocus();
        QApplication::processEvents();
        Renderer.GetProjection()->GetZoom().SetValue(4);
    }
    ~InteractionFixture() override
    {
        SetMapBeepFunction(PreviousBeep);
        Renderer.SetMainForm(nullptr);
    }

    VDoubleRect Extents() { return Renderer.GetProjection()->GetExtents(); }
    int32_t Level() { return Renderer.GetProjection()->GetZoom().GetLevel(); }
    VGeoPoint WorldAt(int x, int y) { return Renderer.ScreenToWorld(VIntPoint(x, y)); }
    void Drag(QPoint from, QPoint to)
    {
        QTest::mousePress(&Renderer, Qt::LeftButton, {}, from);
        QTest::mouseMove(&Renderer, to);
        QTest::mouseRelease(&Renderer, Qt::LeftButton, {}, to);
    }
    void SendKey(QEvent::Type type, int key, bool autoRepeat)
    {
        QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Space ? QString(" ") : QString(),
                        autoRepeat);
        QApplication::sendEvent(&Renderer, &event);
    }
    // A wheel event with this vertical angle delta and pixel delta.
    void Wheel(QPoint at, int delta, int pixels = 0)
    {
        QCursor::setPos(Renderer.mapToGlobal(at));
        QWheelEvent event(at, Renderer.mapToGlobal(at), QPoint(0, pixels), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&Renderer, &event);
    }

    Ostrolux::Test::VWmsTestEnvironment Environment;
    Ostrolux::Test::VMessageBoxRecorder Boxes{IDNO};
    VFakeMapHost Host;
    VMapRenderer Renderer{nullptr};
    VMapBeepFunction PreviousBeep;
    int Beeps = 0;
};

void ExpectSameWorld(const VGeoPoint& a, const VGeoPoint& b, double tolerance)
{
    EXPECT_NEAR(a.Longitude, b.Longitude, tolerance);
    EXPECT_NEAR(a.Latitude, b.Latitude, tolerance);
}

TEST_F(InteractionFixture, SelectionsUnderFourPixelsAreDroppedAndClicksFindTracks)
{
    // Track 0 ends far away; track 1 starts 6 pixels right of and 6 above (100, 100).
    const VGeoPoint far = WorldAt(300, 150);
    const VGeoPoint near = WorldAt(106, 94);
    const VGeoPoint other = WorldAt(250, 20);
    Host.AddTrack({{other.Longitude, other.Latitude}, {far.Longitude, far.Latitude}});
    Host.AddTrack({{near.Longitude, near.Latitude}, {other.Longitude, other.Latitude}});

    Drag(QPoint(100, 100), QPoint(102, 110));
    ASSERT_NE(Renderer.GetRubberBand(), nullptr);
    EXPECT_FALSE(Renderer.HasSelection());
    EXPECT_EQ(Renderer.GetRubberBand()->Rect, VIntRect(100, 100, 103, 111));
    // The moves gave the position only; the release without a selection looked for a track (none
    // within 6 pixels of (102, 110)).
    ASSERT_GE(Host.StatusRows.size(), 2u);
    EXPECT_EQ(Host.StatusRows.front(), -2);
    EXPECT_EQ(Host.StatusRows.back(), -1);
    EXPECT_EQ(Host.StatusTexts.back(),
              Renderer.GetProjection()->FormatPosition(WorldAt(102, 110), Renderer.PositionDecimals));

    Drag(QPoint(100, 100), QPoint(103, 103));
    EXPECT_TRUE(Renderer.HasSelection());
    EXPECT_EQ(Renderer.GetRubberBand()->Rect, VIntRect(100, 100, 104, 104));
    EXPECT_FALSE(Renderer.GetRubberBand()->Tracking);
    EXPECT_EQ(Host.StatusRows.back(), -2);

    // A click: no selection, and the first row whose track starts or ends within 6 pixels.
    QTest::mouseMove(&Renderer, QPoint(100, 100));
    QTest::mouseClick(&Renderer, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(Renderer.HasSelection());
    EXPECT_EQ(Host.StatusRows.back(), 1);
    QTest::mouseClick(&Renderer, Qt::LeftButton, {}, QPoint(99, 93));
    EXPECT_EQ(Host.StatusRows.back(), -1);
}

TEST_F(InteractionFixture, ASelectionDraggedPastTheEdgeStopsAtTheLastColumn)
{
    QTest::mousePress(&Renderer, Qt::LeftButton, {}, QPoint(350, 50));
    QTest::mouseMove(&Renderer, QPoint(520, 130));
    EXPECT_EQ(Renderer.cursor().shape(), Qt::SizeFDiagCursor);
    QTest::mouseMove(&Renderer, QPoint(520, -30));
    EXPECT_EQ(Renderer.cursor().shape(), Qt::SizeBDiagCursor);
    QTest::mouseRelease(&Renderer, Qt::LeftButton, {}, QPoint(520, 130));
    ASSERT_TRUE(Renderer.HasSelection());
    EXPECT_EQ(Renderer.GetRubberBand()->Rect, VIntRect(350, 50, 400, 131));

    // A resize and the focus going elsewhere each drop the selection.
    Renderer.resize(390, 200);
    EXPECT_EQ(Renderer.GetRubberBand(), nullptr);
    Drag(QPoint(10, 10), QPoint(60, 60));
    ASSERT_TRUE(Renderer.HasSelection());
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&Renderer, &out);
    EXPECT_EQ(Renderer.GetRubberBand(), nullptr);
}

TEST_F(InteractionFixture, ZoomCommandsZoomAboutTheCursorOrToTheSelection)
{
    // Without a selection "Zoom In" zooms one level; the point under the cursor stays.
    QCursor::setPos(Renderer.mapToGlobal(QPoint(300, 50)));
    ASSERT_EQ(Renderer.GetCursorClientPosition(), VIntPoint(300, 50));
    const VGeoPoint underCursor = WorldAt(300, 50);
    const double width = Extents().MaxX - Extents().MinX;
    Renderer.mnuZoomIn->trigger();
    EXPECT_EQ(Level(), 5);
    ExpectSameWorld(WorldAt(300, 50), underCursor, width / 400);

    // With a selection it zooms to the selection and deletes it.
    Drag(QPoint(100, 50), QPoint(199, 99));
    ASSERT_TRUE(Renderer.HasSelection());
    const VGeoPoint corner = WorldAt(100, 50);
    const VGeoPoint opposite = WorldAt(200, 100);
    Renderer.mnuZoomIn->trigger();
    EXPECT_EQ(Renderer.GetRubberBand(), nullptr);
    const VDoubleRect zoomed = Extents();
    EXPECT_LE(zoomed.MinX, corner.Longitude + 1e-9);
    EXPECT_GE(zoomed.MaxX, opposite.Longitude - 1e-9);
    EXPECT_LT(zoomed.MaxX - zoomed.MinX, 2 * (opposite.Longitude - corner.Longitude) + 1e-9);

    // The wheel towards the user zooms out one level about the pointer, away from the user in.
    Renderer.GetProjection()->GetZoom().SetValue(6);
    const VGeoPoint underPointer = WorldAt(120, 150);
    Wheel(QPoint(120, 150), -120);
    EXPECT_EQ(Level(), 5);
    ExpectSameWorld(WorldAt(120, 150), underPointer, (Extents().MaxX - Extents().MinX) / 400);
    Wheel(QPoint(120, 150), 120);
    EXPECT_EQ(Level(), 6);

    // The slider's buttons zoom about the centre.
    const VGeoPoint centre = WorldAt(200, 100);
    Renderer.btnZoomOut->click();
    EXPECT_EQ(Level(), 5);
    ExpectSameWorld(WorldAt(200, 100), centre, (Extents().MaxX - Extents().MinX) / 400);
}

TEST_F(InteractionFixture, TheWheelZoomsOneLevelPerNotchOfItsSummedDeltas)
{
    // A touchpad's small deltas add up: eleven of 10 are no notch, the twelfth completes one.
    Renderer.GetProjection()->GetZoom().SetValue(6);
    const QPoint at(120, 150);
    for (int i = 0; i < 11; ++i)
        Wheel(at, 10);
    EXPECT_EQ(Level(), 6);
    Wheel(at, 10);
    EXPECT_EQ(Level(), 7);

    // Each notch of a plain wheel is one level, also two in one event.
    Wheel(at, 120);
    Wheel(at, 120);
    EXPECT_EQ(Level(), 9);
    Wheel(at, 240);
    EXPECT_EQ(Level(), 11);

    // Half a notch each way and back is no notch; the signed rest waits for the next delta.
    Wheel(at, 60);
    Wheel(at, -60);
    Wheel(at, -60);
    EXPECT_EQ(Level(), 11);
    Wheel(at, -60);
    EXPECT_EQ(Level(), 10);

    // An event with a pixel delta alone is no part of a notch.
    Wheel(at, 0, 120);
    Wheel(at, 110);
    EXPECT_EQ(Level(), 10);
    Wheel(at, 10);
    EXPECT_EQ(Level(), 11);
}

TEST_F(InteractionFixture, ArrowKeysMoveTheViewByATenth)
{
    const VDoubleRect before = Extents();
    const double dx = (before.MaxX - before.MinX) * 0.1;
    const double dy = (before.MaxY - before.MinY) * 0.1;
    QTest::keyClick(&Renderer, Qt::Key_Left);
    VDoubleRect after = Extents();
    EXPECT_NEAR(after.MinX, before.MinX - dx, 1e-9);
    EXPECT_NEAR(after.MaxX, before.MaxX - dx, 1e-9);
    EXPECT_NEAR(after.MinY, before.MinY, 1e-9);

    QTest::keyClick(&Renderer, Qt::Key_Up);
    const VDoubleRect up = Extents();
    EXPECT_NEAR(up.MinY, after.MinY + dy, 1e-9);
    EXPECT_NEAR(up.MaxY, after.MaxY + dy, 1e-9);
    // The width may follow the new latitude; the view stays where it was east to west.
    EXPECT_NEAR(up.MinX, after.MinX, dx * 0.1);
    EXPECT_FALSE(Renderer.AnchorFlag);
    EXPECT_EQ(Level(), 4);
}

TEST_F(InteractionFixture, SpaceAndTheLeftButtonPan)
{
    SendKey(QEvent::KeyPress, Qt::Key_Space, false);
    EXPECT_TRUE(Renderer.SpaceHeld);
    EXPECT_EQ(Renderer.cursor().shape(), Qt::OpenHandCursor);

    const VGeoPoint grabbed = WorldAt(200, 100);
    QTest::mousePress(&Renderer, Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_TRUE(Renderer.Panning);
    EXPECT_EQ(Renderer.cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseMove(&Renderer, QPoint(230, 110));
    // The world point follows the pointer.
    ExpectSameWorld(WorldAt(230, 110), grabbed, (Extents().MaxX - Extents().MinX) / 400);

    // Holding Space repeats release and press pairs: the pan goes on.
    SendKey(QEvent::KeyRelease, Qt::Key_Space, true);
    SendKey(QEvent::KeyPress, Qt::Key_Space, true);
    EXPECT_TRUE(Renderer.Panning);
    QTest::mouseMove(&Renderer, QPoint(250, 120));
    ExpectSameWorld(WorldAt(250, 120), grabbed, (Extents().MaxX - Extents().MinX) / 400);

    QTest::mouseRelease(&Renderer, Qt::LeftButton, {}, QPoint(250, 120));
    EXPECT_FALSE(Renderer.Panning);
    EXPECT_FALSE(Renderer.SpaceDrag);
    EXPECT_EQ(Renderer.cursor().shape(), Qt::OpenHandCursor);
    EXPECT_EQ(Renderer.GetRubberBand(), nullptr);

    SendKey(QEvent::KeyRelease, Qt::Key_Space, false);
    EXPECT_FALSE(Renderer.SpaceHeld);
    EXPECT_EQ(Renderer.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(InteractionFixture, PressesOutsideBeepAndAPanReleasedOutsideEnds)
{
    // The right and bottom edges lie outside.
    Renderer.MouseButtonDown(Qt::LeftButton, VIntPoint(400, 50));
    Renderer.MouseButtonDown(Qt::MiddleButton, VIntPoint(50, 200));
    EXPECT_EQ(Beeps, 2);
    EXPECT_EQ(Renderer.GetRubberBand(), nullptr);
    EXPECT_FALSE(Renderer.Panning);
    EXPECT_FALSE(Renderer.MiddleDrag);

    // A middle-button pan that leaves the control and is taken back by a grab, then released outside.
    QTest::mousePress(&Renderer, Qt::MiddleButton, {}, QPoint(200, 100));
    EXPECT_TRUE(Renderer.MiddleDrag);
    EXPECT_EQ(Renderer.cursor().shape(), Qt::ClosedHandCursor);
    Renderer.MouseMove(VIntPoint(260, 100));
    Renderer.MouseMove(VIntPoint(450, 100));
    Renderer.MouseMove(VIntPoint(470, 100));
    EXPECT_TRUE(Renderer.PointerOutside);
    EXPECT_EQ(Renderer.cursor().shape(), Qt::ArrowCursor);
    const VDoubleRect left = Extents();
    Renderer.grabMouse();
    ASSERT_EQ(QWidget::mouseGrabber(), &Renderer);
    Renderer.MouseButtonUp(Qt::MiddleButton, VIntPoint(480, 100));
    EXPECT_FALSE(Renderer.Panning);
    EXPECT_FALSE(Renderer.MiddleDrag);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(Extents(), left);
    EXPECT_EQ(Beeps, 2);
}

TEST_F(InteractionFixture, ThePopupMenuOverAMapWithASelection)
{
    ASSERT_TRUE(Renderer.SetMapFile(Utf8ToWide(OSTROLUX_WORLD_COASTLINE)).Success);
    Renderer.GetProjection()->GetZoom().SetValue(1);
    const VGeoPoint a = WorldAt(60, 60);
    const VGeoPoint b = WorldAt(140, 120);
    Host.AddTrack({{a.Longitude, a.Latitude}, {b.Longitude, b.Latitude}});
    Renderer.InvalidateMap();
    Drag(QPoint(110, 40), QPoint(250, 140));
    ASSERT_TRUE(Renderer.HasSelection());

    Renderer.PopupMenu->popup(Renderer.mapToGlobal(QPoint(150, 50)));
    QApplication::processEvents();
    ASSERT_TRUE(Renderer.PopupMenu->isVisible());
    EXPECT_TRUE(Renderer.mnuOpenInQuorvane->isEnabled());
    EXPECT_TRUE(Renderer.HasSelection());

    QImage image = Renderer.grab().toImage();
    {
        QPainter painter(&image);
        painter.drawPixmap(Renderer.mapFromGlobal(Renderer.PopupMenu->pos()), Renderer.PopupMenu->grab());
    }
    Ostrolux::Test::SaveScreenGrab(image);
    Renderer.PopupMenu->hide();
}

} // namespace
} // namespace Ostrolux

// The map control's mouse and keyboard: panning, zooming with the wheel, the selection rectangle, the
// cursors and the status bar's position and track texts.
//
// While a button is down Qt's implicit grab sends the control every move, also outside it; the control
// grabs the mouse itself only where it takes it back (the pointer re-entering during a drag, a resize),
// and lets such a grab go on every release, on losing the focus, when hidden and when destroyed.

#include "mapview/MapRenderer.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

namespace Ostrolux
{

namespace
{

// Inside a client rectangle whose right and bottom edges lie outside it.
bool PtInRect(const VIntRect& rect, const VIntPoint& p)
{
    return p.x >= rect.left && p.x < rect.right && p.y >= rect.top && p.y < rect.bottom;
}

VMapBeepFunction& MapBeep()
{
    static VMapBeepFunction function;
    return function;
}

void Beep()
{
    if (const VMapBeepFunction& beep = MapBeep())
        beep();
    else
        QApplication::beep();
}

VIntPoint PointOf(const QPointF& p)
{
    const QPoint q = p.toPoint();
    return VIntPoint(q.x(), q.y());
}

// The track under the pointer is the one whose first or last fix lies this close in x and y.
constexpr int32_t TrackHitPixels = 6;

// The angle delta of one notch of a plain wheel, in eighths of a degree.
constexpr int64_t WheelNotch = 120;

} // namespace

VMapBeepFunction SetMapBeepFunction(VMapBeepFunction function)
{
    return std::exchange(MapBeep(), std::move(function));
}

// ---- VRubberBand

VRubberBand::~VRubberBand()
{
    ReleaseMouse();
}

void VRubberBand::BeginSelection(const VIntPoint& p)
{
    Finished = false;
    if (!VIntRect(0, 0, Owner->width(), Owner->height()).Contains(p) || Tracking)
        return;
    if (Visible)
    {
        Visible = false;
        Owner->update();
    }
    Rect = VIntRect(p.x, p.y, p.x + 1, p.y + 1);
    Anchor = p;
    Tracking = true;
    HasSelection = true;
    Visible = true;
    Owner->update();
}

void VRubberBand::UpdateSelection(const VIntPoint& p)
{
    if (!Tracking)
        return;
    const int32_t right = Owner->width();
    const int32_t bottom = Owner->height();
    const int32_t x = p.x < 0 ? 0 : (p.x >= right ? right - 1 : p.x);
    const int32_t y = p.y < 0 ? 0 : (p.y >= bottom ? bottom - 1 : p.y);
    if (Visible)
    {
        Visible = false;
        Owner->update();
    }
    Rect = VIntRect(std::min(x, Anchor.x), std::min(y, Anchor.y), std::max(x, Anchor.x) + 1,
                    std::max(y, Anchor.y) + 1);
    const bool backslash = (x < Anchor.x && y < Anchor.y) || (x >= Anchor.x && y >= Anchor.y);
    Owner->setCursor(backslash ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    if (HasSelection)
    {
        Visible = true;
        Owner->update();
    }
}

void VRubberBand::EndSelection(const VIntPoint& p)
{
    if (!Tracking)
        return;
    Finished = true;
    UpdateSelection(p);
    ReleaseMouse();
    Tracking = false;
    const VIntPoint size = Rect.Size();
    if (size.x < 4 || size.y < 4)
    {
        if (Visible)
        {
            Visible = false;
            Owner->update();
        }
        HasSelection = false;
    }
    Owner->update();
}

void VRubberBand::ReleaseMouse()
{
    if (Owner != nullptr && QWidget::mouseGrabber() == Owner)
        Owner->releaseMouse();
}

// ---- Mouse

void VMapRenderer::ReleaseCapture()
{
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
}

void VMapRenderer::MouseButtonDown(Qt::MouseButton button, const VIntPoint& p)
{
    if (button == Qt::MiddleButton)
    {
        if (!PtInRect(ViewRect, p))
        {
            Beep();
            return;
        }
        MiddleDrag = true;
        BeginPan(p);
    }
    else if (button == Qt::LeftButton)
    {
        if (!PtInRect(ViewRect, p))
        {
            Beep();
            return;
        }
        if (!SpaceHeld)
        {
            MakeRubberBand().BeginSelection(p);
        }
        else
        {
            SpaceDrag = true;
            BeginPan(p);
        }
    }
}

void VMapRenderer::BeginPan(const VIntPoint& p)
{
    Panning = true;
    DragStartPoint = p;
    SavedExtents = GetProjection()->GetExtents();
    UpdateCursor(1);
}

void VMapRenderer::MouseMove(const VIntPoint& p)
{
    if (p == LastMousePoint)
        return;
    const VIntPoint previous = LastMousePoint;
    LastMousePoint = p;
    if (!ViewInitialised)
        return;
    if (!SpaceHeld && !MiddleDrag)
    {
        MakeRubberBand().UpdateSelection(p);
    }
    else if (PtInRect(ViewRect, previous))
    {
        if (PointerOutside)
        {
            PointerOutside = false;
            UpdateCursor(1);
        }
        if (SpaceDrag || MiddleDrag)
            PanTo(p);
    }
    else
    {
        PointerOutside = true;
        setCursor(Qt::ArrowCursor);
    }
    UpdatePositionStatus(p, true);
}

void VMapRenderer::PanTo(const VIntPoint& p)
{
    if (!Panning)
        return;
    TimerRepaint = false;
    RepaintTimer->start();
    VMapProjectionAbstract* projection = GetProjection();
    projection->SetExtents(SavedExtents, false);
    projection->Pan(DragStartPoint, p, VIntRect(0, 0, width(), height()));
    UpdateView();
}

void VMapRenderer::MouseButtonUp(Qt::MouseButton button, const VIntPoint& p)
{
    MouseMove(p);
    if (SpaceDrag || MiddleDrag)
    {
        ReleaseCapture();
        if (button == Qt::MiddleButton)
            MiddleDrag = false;
        else if (button == Qt::LeftButton)
            SpaceDrag = false;
        // Released outside, the view stays where the pointer last was inside; the pan ends either
        // way, so that its decimation and tile rules do not outlast it.
        if (!PointerOutside)
            PanTo(p);
        EndPan();
        return;
    }
    if (button == Qt::LeftButton && RubberBand)
    {
        RubberBand->EndSelection(p);
        if (!RubberBand->HasSelection)
            UpdatePositionStatus(p, false);
    }
}

void VMapRenderer::EndPan()
{
    if (!Panning)
        return;
    Panning = false;
    MarkBackground();
    InvalidateMap();
    update();
    UpdateCursor(1);
    UpdateView();
}

void VMapRenderer::MouseEnter()
{
    LastMousePoint = GetCursorClientPosition();
    const Qt::MouseButtons buttons = QApplication::mouseButtons();
    if (MiddleDrag && !(buttons & Qt::MiddleButton))
    {
        MouseButtonUp(Qt::MiddleButton, LastMousePoint);
    }
    else if (SpaceDrag && !(buttons & Qt::LeftButton))
    {
        MouseButtonUp(Qt::LeftButton, LastMousePoint);
    }
    else
    {
        UpdateCursor(1);
        if (QWidget::mouseGrabber() == nullptr && (MiddleDrag || SpaceDrag))
            grabMouse();
    }
}

void VMapRenderer::OnExitRenderer()
{
    ReleaseCapture();
    if (RubberBand)
        RubberBand->ReleaseMouse();
    DeleteRubberBand();
}

void VMapRenderer::UpdateCursor(int32_t hitTest)
{
    if (hitTest != 1)
        setCursor(Qt::ArrowCursor);
    else if ((SpaceHeld && SpaceDrag) || MiddleDrag)
        setCursor(Qt::ClosedHandCursor);
    else if (SpaceHeld)
        setCursor(Qt::OpenHandCursor);
    else
        setCursor(Qt::ArrowCursor);
}

void VMapRenderer::UpdatePositionStatus(const VIntPoint& p, bool positionOnly)
{
    if (MainForm == nullptr)
        return;
    const std::wstring text = GetProjection()->FormatPosition(ScreenToWorld(p), PositionDecimals);
    int32_t index = -2;
    if (!positionOnly)
    {
        index = -1;
        const std::vector<VDBDataFile>& rows = MainForm->GetDataFiles();
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const std::vector<VGpsFix>& fixes = rows[i].GpsFixes;
            if (fixes.empty())
                continue;
            const VGeoPoint world[2] = {VGeoPoint(fixes.front().Longitude, fixes.front().Latitude),
                                        VGeoPoint(fixes.back().Longitude, fixes.back().Latitude)};
            VIntPoint pixels[2];
            WorldToScreenPoints(world, pixels, 2);
            const auto near = [&](const VIntPoint& q)
            { return std::abs(q.x - p.x) <= TrackHitPixels && std::abs(q.y - p.y) <= TrackHitPixels; };
            if (near(pixels[0]) || near(pixels[1]))
            {
                index = static_cast<int32_t>(i);
                break;
            }
        }
    }
    MainForm->UpdateMapStatus(text, index);
}

// ---- Keys

void VMapRenderer::FormKeyDown(int key)
{
    if (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down)
    {
        PanByKey(key);
    }
    else if (key == Qt::Key_Space && !SpaceHeld)
    {
        SpaceHeld = true;
        UpdateCursor(1);
    }
}

void VMapRenderer::FormKeyUp(int key)
{
    if (key != Qt::Key_Space)
        return;
    Panning = false;
    MarkBackground();
    update();
    SpaceHeld = false;
    UpdateCursor(1);
}

void VMapRenderer::PanByKey(int key)
{
    VMapProjectionAbstract* projection = GetProjection();
    VDoubleRect e = projection->GetExtents();
    const double dx = (e.MaxX - e.MinX) * 0.1;
    const double dy = (e.MaxY - e.MinY) * 0.1;
    switch (key)
    {
    case Qt::Key_Left:
        e.MinX -= dx;
        e.MaxX -= dx;
        break;
    case Qt::Key_Right:
        e.MinX += dx;
        e.MaxX += dx;
        break;
    case Qt::Key_Up:
        e.MinY += dy;
        e.MaxY += dy;
        AnchorFlag = true;
        break;
    case Qt::Key_Down:
        e.MinY -= dy;
        e.MaxY -= dy;
        AnchorFlag = true;
        break;
    default:
        return;
    }
    projection->SetExtents(e, false);
    UpdateView();
    AnchorFlag = false;
}

// ---- Qt's events

void VMapRenderer::mousePressEvent(QMouseEvent* event)
{
    MouseButtonDown(event->button(), PointOf(event->position()));
}

void VMapRenderer::mouseReleaseEvent(QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    MouseButtonUp(button, PointOf(event->position()));
    // The click: the map takes the focus, so that the keys reach it.
    if (button == Qt::LeftButton)
        setFocus(Qt::MouseFocusReason);
}

void VMapRenderer::mouseMoveEvent(QMouseEvent* event)
{
    MouseMove(PointOf(event->position()));
}

void VMapRenderer::wheelEvent(QWheelEvent* event)
{
    // One level per notch, about the point under the pointer: towards the user out, away in. A plain
    // wheel sends one notch (120) per event; a touchpad or a high-resolution wheel sends many small
    // deltas, so the deltas add up and every 120 of the sum is one notch, the signed rest kept for the
    // next event. An event without an angle delta (the pixel delta alone is unreliable) is no notch.
    const int delta = event->angleDelta().y();
    event->accept();
    if (delta == 0)
        return;
    const int64_t sum = int64_t{WheelDelta} + delta;
    int64_t notches = sum / WheelNotch;
    WheelDelta = static_cast<int32_t>(sum % WheelNotch);
    for (; notches > 0; --notches)
        ZoomIn(true);
    for (; notches < 0; ++notches)
        ZoomOut(true);
}

void VMapRenderer::enterEvent(QEnterEvent*)
{
    MouseEnter();
}

void VMapRenderer::focusOutEvent(QFocusEvent* event)
{
    // A pop-up menu (which acts on the selection) or another window taking the keys is no exit.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
        OnExitRenderer();
    QWidget::focusOutEvent(event);
}

void VMapRenderer::hideEvent(QHideEvent* event)
{
    ReleaseCapture();
    QWidget::hideEvent(event);
}

void VMapRenderer::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down ||
        key == Qt::Key_Space)
        FormKeyDown(key);
    else
        QWidget::keyPressEvent(event);
}

void VMapRenderer::keyReleaseEvent(QKeyEvent* event)
{
    // Holding a key repeats release and press pairs; a repeated release is no release.
    if (event->isAutoRepeat())
        return;
    FormKeyUp(event->key());
}

} // namespace Ostrolux

/*
 * Connects QScrollBar widgets to an IScrollClient that knows its scrolling only as fractions.
 * ScrollRange turns the client's visible and position fractions into an integer bar state. Each
 * VScrollBarAxis keeps one such state, writes it to its bar, and sends the bar's user actions back
 * to the client as a position fraction through Scroll. VScrollBarPair drives both axes: Layout
 * refreshes the ranges before it reads visibility and places the widgets, and UpdateCorner shows
 * or hides the corner to match the bars.
 */
#include "toolkit/drawing/ScrollBarPair.h"

#include "foundation/math/Numeric.h"

#include <QAbstractSlider>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace Ostrolux
{

namespace
{

int ScrollBarThickness(const QScrollBar* bar)
{
    return bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
}

} // namespace

int LastScrollPosition(const VScrollBarState& state)
{
    // Computed in 64 bits so that Max near INT_MAX cannot overflow: Max 99 with PageSize 10 gives
    // 90, and PageSize 0 gives 99.
    return static_cast<int>(
        std::max<int64_t>(state.Min, int64_t{state.Max} - std::max(state.PageSize - 1, 0)));
}

int LimitScrollPosition(const VScrollBarState& state, int64_t position)
{
    if (position <= state.Min)
        return state.Min;
    return static_cast<int>(std::min<int64_t>(position, LastScrollPosition(state)));
}

int ScrollPosition(const VScrollBarState& state, int scrollCode, int trackPosition)
{
    int64_t position = state.Position;
    switch (scrollCode)
    {
    case scLineUp:
        position -= 1;
        break;
    case scLineDown:
        position += 1;
        break;
    case scPageUp:
        position -= state.PageSize;
        break;
    case scPageDown:
        position += state.PageSize;
        break;
    case scTrack:
        position = trackPosition;
        break;
    case scTop:
        position = state.Min;
        break;
    case scBottom:
        // Max lies past the last position whenever PageSize > 1; LimitScrollPosition brings it
        // back, to 90 for Max 99 and page 10.
        position = state.Max;
        break;
    // scPosition and scEndScroll land here: the position stays, though it is still limited to the
    // current range.
    default:
        break;
    }
    return LimitScrollPosition(state, position);
}

VScrollBarState ScrollRange(int resolution, double visibleFraction, double positionFraction, int viewLength)
{
    const double s = resolution;
    // v == v is false only for NaN, which counts as nothing visible.
    const double v = visibleFraction == visibleFraction ? visibleFraction : 0.0;
    const int g = RoundToIntHalfAwayFromZero(v * s);
    // Example with nonzero divisors: resolution 1000, visible 0.25 and a 300-pixel view give g = q
    // = 250, so the content is 300 * 1000 / 250 = 1200 pixels. At round(1.2) = 1 pixel per
    // position, that makes t = 1200 positions.
    const int q = g < 2 ? 1 : std::min(resolution - 1, g);
    const double length = viewLength * SafeDivide(s, q);
    const double pixelsPerPosition = RoundHalfAwayFromZero(SafeDivide(length, s));
    const double total = SafeDivide(length, pixelsPerPosition);
    const int t = std::max(1, TruncateToInt(total));

    VScrollBarState state;
    state.Min = 0;
    state.Max = t - 1;
    // Continuing the example: the page is round(0.25 * 1200) = 300, and position fraction 0.5
    // gives 600, within the last position 1199 - 299 = 900. Since 300 < 1199, the bar is visible.
    state.PageSize = std::clamp(RoundToIntHalfAwayFromZero(v * t), 0, t - 1);
    state.Position = LimitScrollPosition(state, RoundToIntHalfAwayFromZero(t * positionFraction));
    state.Visible = state.PageSize < state.Max - state.Min;
    return state;
}

VScrollBarLayout ComputeScrollBarLayout(int width, int height, bool horizontalVisible, bool verticalVisible,
                                        int horizontalThickness, int verticalThickness, int cornerSize)
{
    VScrollBarLayout layout;
    const int barsRight = verticalVisible ? width - verticalThickness : width;
    const int barsBottom = horizontalVisible ? height - horizontalThickness : height;
    // The horizontal bar stops where a visible vertical bar begins, and the vertical bar stops
    // above a visible horizontal one, so the two never overlap.
    if (horizontalVisible)
        layout.Horizontal = VIntRect(0, height - horizontalThickness, barsRight, height);
    if (verticalVisible)
        layout.Vertical = VIntRect(width - verticalThickness, 0, width, barsBottom);
    // The corner square is placed whether or not the bars are visible; UpdateCorner decides
    // whether it shows.
    layout.Corner = VIntRect(width - cornerSize, height - cornerSize, width, height);
    return layout;
}

VScrollBarAxis::VScrollBarAxis(int axis, QScrollBar* bar, IScrollClient* client, int resolution)
    : Axis(axis), Resolution(resolution), Bar(bar), Client(client)
{
    // Bar is the context object, so Qt drops the connection when the bar is destroyed; the
    // destructor drops it when the axis goes first, since the lambda captures this.
    if (Bar != nullptr)
        ActionConnection = QObject::connect(Bar, &QAbstractSlider::actionTriggered, Bar,
                                            [this](int action) { ActionTriggered(action); });
}

VScrollBarAxis::~VScrollBarAxis()
{
    QObject::disconnect(ActionConnection);
}

void VScrollBarAxis::ActionTriggered(int action)
{
    int code = scEndScroll;
    switch (action)
    {
    case QAbstractSlider::SliderSingleStepSub:
        code = scLineUp;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        code = scLineDown;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = scPageUp;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = scPageDown;
        break;
    case QAbstractSlider::SliderToMinimum:
        code = scTop;
        break;
    case QAbstractSlider::SliderToMaximum:
        code = scBottom;
        break;
    case QAbstractSlider::SliderMove:
        code = scTrack;
        break;
    default:
        // Other actions, such as SliderNoAction, neither scroll nor tell the client.
        return;
    }
    // The bar has moved its slider already; the scroll decides where it ends up.
    InAction = true;
    // While InAction is set, Scroll writes through setSliderPosition, and Qt applies the slider
    // position to the value after the signal returns.
    Scroll(code, Bar->sliderPosition());
    InAction = false;
}

int VScrollBarAxis::Scroll(int scrollCode, int trackPosition)
{
    State.Position = ScrollPosition(State, scrollCode, trackPosition);
    if (Bar != nullptr)
    {
        // Inside a bar action the slider position is the one to set; outside, setting it would start a
        // new action.
        if (InAction)
            Bar->setSliderPosition(State.Position);
        else
            Bar->setValue(State.Position);
    }
    // Divided in double, so position 600 with Max 1199 gives 0.5 and not 0.
    if (Client != nullptr)
        Client->SetPositionFraction(Axis, State.Position / (State.Max + 1.0));
    return State.Position;
}

void VScrollBarAxis::UpdateRange(int viewLength)
{
    // Only Visible changes here; the range, page and position keep their last values.
    if (Client == nullptr || !Client->CanScroll(Axis))
    {
        State.Visible = false;
        if (Bar != nullptr)
            Bar->setVisible(false);
        return;
    }
    State = ScrollRange(Resolution, Client->GetVisibleFraction(Axis), Client->GetPositionFraction(Axis),
                        viewLength);
    ShowState();
}

void VScrollBarAxis::ShowState()
{
    if (Bar == nullptr)
        return;
    // Blocks the bar's signals while the range, page and value are written, so listeners see none
    // of the intermediate changes.
    const QSignalBlocker quiet(Bar);
    // The bar's maximum is the last position rather than Max, because Qt's range excludes the
    // page, which setPageStep supplies.
    Bar->setRange(State.Min, LastScrollPosition(State));
    Bar->setPageStep(State.PageSize);
    Bar->setSingleStep(1);
    Bar->setValue(State.Position);
    Bar->setVisible(State.Visible);
}

VScrollBarPair::VScrollBarPair(std::unique_ptr<VScrollBarAxis> horizontal,
                               std::unique_ptr<VScrollBarAxis> vertical, QWidget* corner)
    : Horizontal(std::move(horizontal)), Vertical(std::move(vertical)), Corner(corner)
{
}

void VScrollBarPair::SetClient(IScrollClient* client)
{
    for (VScrollBarAxis* axis : {Horizontal.get(), Vertical.get()})
        if (axis != nullptr)
            axis->SetClient(client);
}

void VScrollBarPair::SetResolution(int resolution)
{
    // The resolution is only stored; it takes effect at each axis's next UpdateRange.
    for (VScrollBarAxis* axis : {Horizontal.get(), Vertical.get()})
        if (axis != nullptr)
            axis->SetResolution(resolution);
}

int VScrollBarPair::Scroll(int axis, int scrollCode, int trackPosition)
{
    VScrollBarAxis* target = GetAxis(axis);
    return target != nullptr ? target->Scroll(scrollCode, trackPosition) : 0;
}

VScrollBarAxis* VScrollBarPair::GetAxis(int axis) const
{
    return axis == 0 ? Horizontal.get() : axis == 1 ? Vertical.get() : nullptr;
}

void VScrollBarPair::Layout(const VIntRect& clientRect)
{
    const int width = clientRect.right - clientRect.left;
    const int height = clientRect.bottom - clientRect.top;
    QScrollBar* const horizontalBar = Horizontal ? Horizontal->GetBar() : nullptr;
    QScrollBar* const verticalBar = Vertical ? Vertical->GetBar() : nullptr;
    const int horizontalThickness = horizontalBar != nullptr ? ScrollBarThickness(horizontalBar) : 0;
    const int verticalThickness = verticalBar != nullptr ? ScrollBarThickness(verticalBar) : 0;
    // Each axis is shortened by its own bar's thickness. The ranges must be updated before Visible
    // is read below, because UpdateRange sets it.
    if (Horizontal)
        Horizontal->UpdateRange(width - horizontalThickness);
    if (Vertical)
        Vertical->UpdateRange(height - verticalThickness);

    const bool horizontalVisible = horizontalBar != nullptr && Horizontal->GetState().Visible;
    const bool verticalVisible = verticalBar != nullptr && Vertical->GetState().Visible;
    const int cornerSize = std::max(horizontalThickness, verticalThickness);
    const VScrollBarLayout layout =
        ComputeScrollBarLayout(width, height, horizontalVisible, verticalVisible, horizontalThickness,
                               verticalThickness, cornerSize);
    const auto place = [&](QWidget* widget, const VIntRect& rect)
    {
        // Layout rectangles are relative to the client area; adding its top-left corner gives the
        // widgets' positions.
        const VIntRect moved = rect + clientRect.TopLeft();
        widget->setGeometry(moved.left, moved.top, moved.right - moved.left, moved.bottom - moved.top);
    };
    if (horizontalVisible)
        place(horizontalBar, layout.Horizontal);
    if (verticalVisible)
        place(verticalBar, layout.Vertical);
    if (Corner != nullptr)
        place(Corner, layout.Corner);
}

void VScrollBarPair::UpdateCorner()
{
    bool anyHidden = false;
    for (VScrollBarAxis* axis : {Horizontal.get(), Vertical.get()})
    {
        if (axis == nullptr || axis->GetBar() == nullptr)
            continue;
        axis->GetBar()->update();
        // isHidden reflects the setVisible(false) calls of ShowState and UpdateRange; missing axes
        // and bars do not count.
        anyHidden = anyHidden || axis->GetBar()->isHidden();
    }
    if (Corner != nullptr)
        Corner->setVisible(!anyHidden);
}

} // namespace Ostrolux

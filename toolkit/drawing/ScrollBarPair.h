#pragma once

// A horizontal and a vertical scroll bar, and the size grip in the corner between them, for a view
// that draws its own content and knows its scroll state only as fractions. The view implements
// IScrollClient; the pair turns its fractions into bar ranges, page sizes and positions, turns the
// user's scroll actions back into fractions, and lays the bars out along the view's bottom and right
// edges. The bars, the corner widget and the view belong to the window that uses the pair. UI thread
// only.
//
// A bar's state follows the classic scroll-bar model: positions Min..Max cover the whole content, a
// page of PageSize positions is visible, and Position (the first visible one) runs from Min to
// Max - PageSize + 1 (Max when there is no page).

#include "toolkit/drawing/IntGeometry.h"

#include <QMetaObject>
#include <QPointer>
#include <QScrollBar>
#include <cstdint>
#include <memory>

class QWidget;

namespace Ostrolux
{

// Axis 0 is horizontal, axis 1 vertical.
class IScrollClient
{
public:
    // Whether the content can scroll along the axis at all.
    virtual bool CanScroll(int axis) = 0;
    // The visible part of the content along the axis, 0..1.
    virtual double GetVisibleFraction(int axis) = 0;
    // Where the visible part starts, 0..1.
    virtual double GetPositionFraction(int axis) = 0;
    // Scrolls the view so that the visible part starts at the fraction.
    virtual void SetPositionFraction(int axis, double fraction) = 0;

protected:
    // The pair never owns or deletes its client.
    ~IScrollClient() = default;
};

// The scroll codes of Scroll.
enum VScrollCode : int
{
    scLineUp = 0,
    scLineDown = 1,
    scPageUp = 2,
    scPageDown = 3,
    scPosition = 4,
    scTrack = 5,
    scTop = 6,
    scBottom = 7,
    scEndScroll = 8,
};

struct VScrollBarState
{
    int Min = 0;
    int Max = 0;
    int PageSize = 0;
    int Position = 0;
    bool Visible = false;

    bool operator==(const VScrollBarState& other) const = default;
};

// The last position, Max - PageSize + 1 (Max for a page of 0), and never below Min.
int LastScrollPosition(const VScrollBarState& state);
// position limited to Min..LastScrollPosition (a position at or below Min becomes Min).
int LimitScrollPosition(const VScrollBarState& state, int64_t position);
// The limited position after the scroll code: a line or a page up or down, the track position, the
// top or the bottom; any other code keeps the position.
int ScrollPosition(const VScrollBarState& state, int scrollCode, int trackPosition);
// The state of a bar whose content is divided into `resolution` positions, of which the visible
// fraction shows in viewLength pixels, starting at the position fraction. The positions are adjusted
// so that one takes a whole number of pixels; the bar is visible only while the page is smaller than
// the range.
VScrollBarState ScrollRange(int resolution, double visibleFraction, double positionFraction, int viewLength);

// Where the bars and the corner go in a client area of width x height.
struct VScrollBarLayout
{
    VIntRect Horizontal;
    VIntRect Vertical;
    VIntRect Corner;
};
VScrollBarLayout ComputeScrollBarLayout(int width, int height, bool horizontalVisible, bool verticalVisible,
                                        int horizontalThickness, int verticalThickness, int cornerSize);

// One bar and its axis of the client.
class VScrollBarAxis
{
public:
    // The bar's user actions (arrows, page clicks, dragging, keys, the wheel) scroll through Scroll.
    VScrollBarAxis(int axis, QScrollBar* bar, IScrollClient* client, int resolution);
    ~VScrollBarAxis();
    VScrollBarAxis(const VScrollBarAxis&) = delete;
    VScrollBarAxis& operator=(const VScrollBarAxis&) = delete;

    void SetClient(IScrollClient* client) { Client = client; }
    void SetResolution(int resolution) { Resolution = resolution; }
    // Moves the position by the scroll code (see ScrollPosition), shows it on the bar and tells the
    // client the fraction Position / (Max + 1); returns the new position.
    int Scroll(int scrollCode, int trackPosition);
    // Takes the client's fractions for a view of viewLength pixels along the axis: the bar's range,
    // page and position, or the bar hidden when the client cannot scroll or everything is visible.
    void UpdateRange(int viewLength);

    int GetAxis() const { return Axis; }
    int GetResolution() const { return Resolution; }
    QScrollBar* GetBar() const { return Bar; }
    const VScrollBarState& GetState() const { return State; }

private:
    void ShowState();
    void ActionTriggered(int action);

    int Axis;
    int Resolution;
    // Cleared by Qt when the window destroys the bar first.
    QPointer<QScrollBar> Bar;
    IScrollClient* Client;
    VScrollBarState State;
    bool InAction = false;
    QMetaObject::Connection ActionConnection;
};

class VScrollBarPair
{
public:
    // Either axis may be missing; the corner (usually a QSizeGrip) is not owned.
    VScrollBarPair(std::unique_ptr<VScrollBarAxis> horizontal, std::unique_ptr<VScrollBarAxis> vertical,
                   QWidget* corner);

    void SetClient(IScrollClient* client);
    void SetResolution(int resolution);
    // The axis's Scroll; 0 for another axis or a missing one.
    int Scroll(int axis, int scrollCode, int trackPosition);
    // The horizontal axis for 0, the vertical for 1, null otherwise.
    VScrollBarAxis* GetAxis(int axis) const;
    // Updates both ranges (each axis leaving room for one bar's thickness) and places the visible bars
    // along the bottom and right edges of the client rectangle, and the corner in its bottom-right
    // corner.
    void Layout(const VIntRect& clientRect);
    // Repaints the bars and shows the corner only while no bar is hidden.
    void UpdateCorner();

private:
    std::unique_ptr<VScrollBarAxis> Horizontal;
    std::unique_ptr<VScrollBarAxis> Vertical;
    QWidget* Corner;
};

} // namespace Ostrolux

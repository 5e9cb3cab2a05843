/*
 * Tests the layer that ties Qt scroll bars to a view, which gives its scroll state as fractions
 * through IScrollClient. ScrollRange turns a resolution, visible fraction, position fraction and
 * view length into a bar state, and ScrollPosition applies a scroll code within that state.
 * VScrollBarAxis drives one bar from that state and reports each new position back to the client
 * as a fraction. The report is made whether the move comes from a code or from the user.
 * VScrollBarPair lays out both bars and a size grip along the bottom and right edges, and routes
 * scrolls by axis index, 0 horizontal and 1 vertical.
 */
#include "toolkit/drawing/ScrollBarPair.h"

#include <QScrollBar>
#include <QSizeGrip>
#include <QStyle>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A view whose scroll state per axis is set by the test; it records the fractions it is told.
class VTestScrollClient : public IScrollClient
{
public:
    // The arrays are indexed by axis, 0 horizontal and 1 vertical.
    bool CanScroll(int axis) override { return Scrollable[axis]; }
    double GetVisibleFraction(int axis) override { return Visible[axis]; }
    double GetPositionFraction(int axis) override { return Position[axis]; }
    // Stores the fraction as well as recording it, so later reads see the scrolled position.
    void SetPositionFraction(int axis, double fraction) override
    {
        Reported.push_back({axis, fraction});
        Position[axis] = fraction;
    }

    struct VReport
    {
        int Axis;
        double Fraction;
    };
    bool Scrollable[2] = {true, true};
    double Visible[2] = {0.25, 0.25};
    double Position[2] = {0, 0};
    std::vector<VReport> Reported;
};

TEST(ScrollBarPair, RangesComeFromTheClientsFractions)
{
    struct Case
    {
        const char* name;
        int resolution;
        double visible;
        double position;
        int viewLength;
        // The state braces list minimum, maximum, page size, position and whether the bar shows.
        VScrollBarState expected;
    };
    // Position 0.5 of 800 positions is 400, and 1.0 is limited to 800 - 200 = 600 so a full page
    // still fits. With 0.001 visible there are 1000 positions and a page of one. A zero view, zero
    // resolution or everything visible hides the bar, and NaN fractions give page and position 0.
    const Case cases[] = {
        // q = 250, L = 1600, 1.6 rounds to 2 pixels a position, 800 positions.
        {"a quarter visible", 1000, 0.25, 0, 400, {0, 799, 200, 0, true}},
        {"from the middle", 1000, 0.25, 0.5, 400, {0, 799, 200, 400, true}},
        {"the position is limited", 1000, 0.25, 1.0, 400, {0, 799, 200, 600, true}},
        {"everything visible hides the bar", 1000, 1.0, 0, 400, {0, 0, 0, 0, false}},
        {"a tiny part visible", 1000, 0.001, 0, 400, {0, 999, 1, 0, true}},
        {"a view without length", 1000, 0.25, 0, 0, {0, 0, 0, 0, false}},
        {"no resolution", 0, 0.5, 0.5, 400, {0, 0, 0, 0, false}},
        {"fractions that are not numbers", 1000, NaN, NaN, 400, {0, 999, 0, 0, true}},
        {"a negative position", 1000, 0.25, -3, 400, {0, 799, 200, 0, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrollRange(c.resolution, c.visible, c.position, c.viewLength), c.expected) << c.name;
}

TEST(ScrollBarPair, ScrollCodesMoveWithinTheRange)
{
    // Page 200 and position 300, with the last position at 799 - 200 + 1 = 600.
    const VScrollBarState state{0, 799, 200, 300, true};
    struct Case
    {
        int code;
        int track;
        int position;
    };
    // Line codes move 1 and page codes move 200. scPosition ignores the track value and keeps 300,
    // while scTrack takes the value and clamps it to 0 .. 600. scEndScroll and the unknown code 99
    // leave the position alone.
    const Case cases[] = {
        {scLineUp, 0, 299},    {scLineDown, 0, 301}, {scPageUp, 0, 100}, {scPageDown, 0, 500},
        {scPosition, 77, 300}, {scTrack, 450, 450},  {scTop, 0, 0},      {scBottom, 0, 600},
        {scEndScroll, 0, 300}, {99, 0, 300},         {scTrack, -5, 0},   {scTrack, 10000, 600},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrollPosition(state, c.code, c.track), c.position) << c.code << ", " << c.track;
    EXPECT_EQ(ScrollPosition({0, 799, 200, 550, true}, scPageDown, 0), 600) << "page down past the end";
    // The last position is 10 - 5 + 1 = 6, and INT_MAX is clamped to it without overflow.
    EXPECT_EQ(ScrollPosition({0, 10, 5, 0, true}, scTrack, std::numeric_limits<int>::max()), 6);
    EXPECT_EQ(ScrollPosition({0, 10, 0, 5, true}, scBottom, 0), 10)
        << "without a page the last position is Max";
}

TEST(ScrollBarPair, AxisDrivesItsBarAndReportsFractions)
{
    QScrollBar bar(Qt::Horizontal);
    VTestScrollClient client;
    VScrollBarAxis axis(0, &bar, &client, 1000);
    // The view is 400 pixels long, as in the first ScrollRange case.
    axis.UpdateRange(400);
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.minimum(), 0);
    // Qt's maximum leaves out the page, 600 + 200 = 800 positions in all, while the state's
    // maximum is 799.
    EXPECT_EQ(bar.maximum(), 600) << "the last position whose page still fits";
    EXPECT_EQ(bar.pageStep(), 200);
    EXPECT_EQ(bar.value(), 0);
    EXPECT_TRUE(client.Reported.empty()) << "a range update tells the client nothing";

    // Tracking moves to 550, then page down to 750 is limited to 600. Each move reports position /
    // 800, here 0.75.
    EXPECT_EQ(axis.Scroll(scTrack, 550), 550);
    EXPECT_EQ(axis.Scroll(scPageDown, 0), 600);
    EXPECT_EQ(bar.value(), 600);
    ASSERT_EQ(client.Reported.size(), 2u);
    EXPECT_DOUBLE_EQ(client.Reported.back().Fraction, 600.0 / 800.0);
    EXPECT_EQ(axis.Scroll(scPosition, 0), 600);
    ASSERT_EQ(client.Reported.size(), 3u) << "the thumb-position code still reports";
    EXPECT_DOUBLE_EQ(client.Reported.back().Fraction, 0.75);

    // The user's actions on the bar go the same way.
    client.Reported.clear();
    // Triggered actions go through the axis: to the minimum 0, up a page to 200, up a line to 201,
    // with one report each.
    bar.triggerAction(QAbstractSlider::SliderToMinimum);
    bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
    bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(bar.value(), 201);
    ASSERT_EQ(client.Reported.size(), 3u);
    EXPECT_EQ(client.Reported[0].Axis, 0);
    EXPECT_DOUBLE_EQ(client.Reported[0].Fraction, 0.0);
    EXPECT_DOUBLE_EQ(client.Reported[2].Fraction, 201.0 / 800.0);
    // With tracking on, moving the slider changes the value, and the change reaches both the
    // client and the axis state.
    bar.setSliderPosition(450); // dragging the thumb
    EXPECT_DOUBLE_EQ(client.Reported.back().Fraction, 450.0 / 800.0);
    EXPECT_EQ(axis.GetState().Position, 450);

    client.Scrollable[0] = false;
    axis.UpdateRange(400);
    EXPECT_TRUE(bar.isHidden());

    // A window may destroy its bar before the axis goes.
    auto* doomed = new QScrollBar(Qt::Vertical);
    VScrollBarAxis orphan(1, doomed, &client, 100);
    delete doomed;
    EXPECT_EQ(orphan.GetBar(), nullptr);
    orphan.UpdateRange(100);
    EXPECT_EQ(orphan.Scroll(scLineDown, 0), 1);
}

class ScrollBarPairWindow : public ::testing::Test
{
protected:
    // The bars and grip are the window's children, so they are destroyed with it, after the pair.
    void SetUp() override
    {
        window.resize(300, 200);
        horizontal = new QScrollBar(Qt::Horizontal, &window);
        vertical = new QScrollBar(Qt::Vertical, &window);
        grip = new QSizeGrip(&window);
        pair = std::make_unique<VScrollBarPair>(
            std::make_unique<VScrollBarAxis>(0, horizontal, &client, 1000),
            std::make_unique<VScrollBarAxis>(1, vertical, &client, 1000), grip);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The style's bar thickness, which the expected geometries use.
        extent = horizontal->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, horizontal);
    }

    // The grip's visibility is set only after both bars are laid out.
    void Layout()
    {
        pair->Layout(VIntRect(0, 0, 300, 200));
        pair->UpdateCorner();
    }

    QWidget window;
    QScrollBar* horizontal = nullptr;
    QScrollBar* vertical = nullptr;
    QSizeGrip* grip = nullptr;
    VTestScrollClient client;
    std::unique_ptr<VScrollBarPair> pair;
    int extent = 0;
};

TEST_F(ScrollBarPairWindow, BarsLineTheBottomAndRightEdges)
{
    client.Visible[0] = 0.5;
    client.Visible[1] = 0.3;
    Layout();
    EXPECT_TRUE(horizontal->isVisible());
    EXPECT_TRUE(vertical->isVisible());
    EXPECT_TRUE(grip->isVisible());
    // With both bars showing, each is shortened by the bar thickness and the grip fills the square
    // between them.
    EXPECT_EQ(horizontal->geometry(), QRect(0, 200 - extent, 300 - extent, extent));
    EXPECT_EQ(vertical->geometry(), QRect(300 - extent, 0, extent, 200 - extent));
    EXPECT_EQ(grip->geometry(), QRect(300 - extent, 200 - extent, extent, extent));
    // Each axis left room for one bar: the vertical one counts 200 - extent pixels.
    EXPECT_EQ(vertical->pageStep(), pair->GetAxis(1)->GetState().PageSize);
    // The vertical axis is sized for 200 - extent pixels because the horizontal bar takes the
    // rest.
    EXPECT_EQ(pair->GetAxis(1)->GetState(), ScrollRange(1000, 0.3, 0, 200 - extent));

    // Only the vertical bar: it runs the full height and the corner goes.
    client.Scrollable[0] = false;
    Layout();
    EXPECT_TRUE(horizontal->isHidden());
    EXPECT_EQ(vertical->geometry(), QRect(300 - extent, 0, extent, 200));
    EXPECT_TRUE(grip->isHidden());

    // Only the horizontal bar: the full width.
    client.Scrollable[0] = true;
    // With everything visible the vertical bar hides, even though it can scroll.
    client.Visible[1] = 1.0;
    Layout();
    EXPECT_TRUE(vertical->isHidden());
    EXPECT_EQ(horizontal->geometry(), QRect(0, 200 - extent, 300, extent));
    EXPECT_TRUE(grip->isHidden());

    client.Scrollable[0] = false;
    client.Scrollable[1] = false;
    Layout();
    EXPECT_TRUE(horizontal->isHidden());
    EXPECT_TRUE(vertical->isHidden());
    EXPECT_TRUE(grip->isHidden());
}

TEST_F(ScrollBarPairWindow, ScrollsReachTheClientByAxis)
{
    client.Visible[0] = 0.5;
    Layout();
    // Scroll takes the axis index, the code and the track value, and returns the new position.
    const int bottom = pair->Scroll(1, scBottom, 0);
    EXPECT_EQ(bottom, vertical->maximum());
    ASSERT_FALSE(client.Reported.empty());
    EXPECT_EQ(client.Reported.back().Axis, 1);
    // Axis 2 does not exist, so the scroll returns 0 and the lookup gives nullptr.
    EXPECT_EQ(pair->Scroll(2, scBottom, 0), 0);
    EXPECT_EQ(pair->GetAxis(2), nullptr);
    EXPECT_EQ(pair->GetAxis(0)->GetBar(), horizontal);

    // A click on the horizontal bar's page area scrolls a page.
    QTest::mouseClick(horizontal, Qt::LeftButton, Qt::NoModifier,
                      QPoint(horizontal->width() - extent - 5, horizontal->height() / 2));
    EXPECT_EQ(client.Reported.back().Axis, 0);
    EXPECT_GT(client.Reported.back().Fraction, 0.0);
    EXPECT_EQ(horizontal->value(), pair->GetAxis(0)->GetState().Position);

    // A new client and resolution reach both axes.
    VTestScrollClient other;
    other.Visible[0] = other.Visible[1] = 0.1;
    // Both axes take the new client and resolution, and only the new client gets the report that
    // follows.
    pair->SetClient(&other);
    pair->SetResolution(50);
    Layout();
    EXPECT_EQ(pair->GetAxis(0)->GetResolution(), 50);
    EXPECT_LE(horizontal->maximum() + horizontal->pageStep(), 60);
    pair->Scroll(0, scLineDown, 0);
    EXPECT_EQ(other.Reported.size(), 1u);
}

} // namespace
} // namespace Ostrolux

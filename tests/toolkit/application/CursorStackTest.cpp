// The cursor stack and the wait cursor, checked on the application's override cursor.
#include "toolkit/application/CursorStack.h"

#include <QGuiApplication>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

using VShape = std::optional<Qt::CursorShape>; // nullopt: no override cursor

// Gives nullopt when no override cursor is set, so the result compares directly with an entry of
// Befores.
VShape Shown()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr ? VShape(cursor->shape()) : std::nullopt;
}

// How many override cursors Qt holds.
int OverrideDepth()
{
    int depth = 0;
    std::vector<Qt::CursorShape> shapes;
    // Counts by popping every override cursor, then sets the recorded shapes again, so Qt's stack
    // is left as it was found.
    while (QGuiApplication::overrideCursor() != nullptr)
    {
        shapes.push_back(QGuiApplication::overrideCursor()->shape());
        QGuiApplication::restoreOverrideCursor();
        ++depth;
    }
    // shapes[0] was the top, so it is set last to end up on top again.
    for (auto shape = shapes.rbegin(); shape != shapes.rend(); ++shape)
        QGuiApplication::setOverrideCursor(QCursor(*shape));
    return depth;
}

void ShowBefore(VShape shape)
{
    if (shape)
        QGuiApplication::setOverrideCursor(QCursor(*shape));
}

class CursorStack : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    // Clears both the cursor stack and Qt's own override stack, so a cursor left by one test or
    // loop round cannot leak into the next.
    static void Reset()
    {
        GetCursorStack().Clear();
        while (QGuiApplication::overrideCursor() != nullptr)
            QGuiApplication::restoreOverrideCursor();
    }
};

// The cursor showing before: none, or one that another part of the program set.
const VShape Befores[] = {std::nullopt, Qt::CrossCursor};

} // namespace

TEST_F(CursorStack, PopsPutBackThePushedOverCursorsInReverseOrder)
{
    for (const VShape before : Befores)
    {
        SCOPED_TRACE(before ? "cross cursor before" : "no cursor before");
        Reset();
        ShowBefore(before);

        PushCursor(Qt::ArrowCursor);
        EXPECT_EQ(Shown(), Qt::ArrowCursor);
        PushCursor(Qt::WaitCursor);
        EXPECT_EQ(Shown(), Qt::WaitCursor);
        PopCursor();
        EXPECT_EQ(Shown(), Qt::ArrowCursor);
        PopCursor();
        EXPECT_EQ(Shown(), before);
        EXPECT_TRUE(GetCursorStack().IsEmpty());
        // Pushes replace the cursor showing rather than pile up override cursors.
        EXPECT_EQ(OverrideDepth(), before ? 1 : 0);
    }
}

TEST_F(CursorStack, PopOnAnEmptyStackChangesNothing)
{
    for (const VShape before : Befores)
    {
        Reset();
        ShowBefore(before);
        // With nothing pushed, PopCursor must neither restore nor remove the cursor that
        // ShowBefore set.
        PopCursor();
        EXPECT_EQ(Shown(), before);
        EXPECT_EQ(OverrideDepth(), before ? 1 : 0);
    }
}

TEST_F(CursorStack, ClearForgetsThePushesAndKeepsTheLastCursor)
{
    PushCursor(Qt::ArrowCursor);
    PushCursor(Qt::WaitCursor);
    // Clear drops the saved cursors without restoring them, so the wait cursor stays and the
    // following pop finds nothing to undo.
    GetCursorStack().Clear();
    EXPECT_TRUE(GetCursorStack().IsEmpty());
    EXPECT_EQ(Shown(), Qt::WaitCursor);
    PopCursor();
    EXPECT_EQ(Shown(), Qt::WaitCursor);
}

TEST_F(CursorStack, NestedWaitCursorsRestoreInReverseOrder)
{
    for (const VShape before : Befores)
    {
        Reset();
        ShowBefore(before);
        {
            VWaitCursor outer;
            EXPECT_EQ(Shown(), Qt::WaitCursor);
            EXPECT_TRUE(outer.IsWaiting());
            // Changes the shown cursor inside the outer wait cursor; the inner one must put back
            // this pointing hand, not the cursor from before.
            SetShownCursor(QCursor(Qt::PointingHandCursor));
            {
                VWaitCursor inner;
                EXPECT_EQ(Shown(), Qt::WaitCursor);
            }
            EXPECT_EQ(Shown(), Qt::PointingHandCursor);
        }
        EXPECT_EQ(Shown(), before);
        EXPECT_EQ(OverrideDepth(), before ? 1 : 0);
    }
}

TEST_F(CursorStack, WaitCursorPutsBackTheCursorOfItsMakingEvenWhenItShowedNone)
{
    ShowBefore(Qt::CrossCursor);
    {
        // Made with false, it shows no wait cursor but still remembers the cross cursor and
        // restores it on destruction, undoing the I-beam set below.
        VWaitCursor notShown(false);
        EXPECT_FALSE(notShown.IsWaiting());
        EXPECT_EQ(Shown(), Qt::CrossCursor);
        SetShownCursor(QCursor(Qt::IBeamCursor));
    }
    EXPECT_EQ(Shown(), Qt::CrossCursor);

    // Restore, then destruction: both put the remembered cursor back.
    std::optional<VWaitCursor> waiting(std::in_place);
    // The optional lets the test end the wait cursor at a chosen point with reset, after Restore
    // has already run once.
    waiting->Restore();
    EXPECT_FALSE(waiting->IsWaiting());
    EXPECT_EQ(Shown(), Qt::CrossCursor);
    SetShownCursor(QCursor(Qt::IBeamCursor));
    waiting.reset();
    EXPECT_EQ(Shown(), Qt::CrossCursor);
}

} // namespace Ostrolux

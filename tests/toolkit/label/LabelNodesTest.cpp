// The label's nodes applied one by one to a fixed-pitch canvas and a layout state.
#include "toolkit/label/LabelNodes.h"

#include "tests/support/FakeLabelCanvas.h"

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

using Test::FakeLabelFont;
using Test::VFakeLabelCanvas;

// Applies each node (and the inverse it makes, where the list says so) in order.
struct VReplay
{
    VReplay()
    {
        Canvas.SetFont(FakeLabelFont());
        State.Bounds = {0, 0, 300, 200};
        State.TablePadding = 2;
        State.ColumnPadding = 10;
    }

    VLabelNodePtr Open(VLabelNodePtr node)
    {
        node->Apply(Canvas, State);
        return node->MakeInverse();
    }
    void Apply(const VLabelNodePtr& node) { node->Apply(Canvas, State); }

    VFakeLabelCanvas Canvas;
    VLabelLayoutState State;
};

} // namespace

TEST(LabelNodes, StyleBitsToggleAndLinkEndsUnderline)
{
    VReplay replay;
    const VLabelNodePtr outer = replay.Open(std::make_shared<VLabelNodeBold>());
    replay.Open(std::make_shared<VLabelNodeBold>());
    EXPECT_TRUE(replay.Canvas.Font.Bold);
    // One closing tag inside a doubled "[b]" leaves the text no longer bold.
    replay.Apply(outer);
    EXPECT_FALSE(replay.Canvas.Font.Bold);

    const VLabelNodePtr underlineEnd = replay.Open(std::make_shared<VLabelNodeUnderline>());
    replay.State.LinkColor = clBlue;
    const VLabelNodePtr linkEnd = replay.Open(std::make_shared<VLabelNodeLink>(L"x", L"", 7));
    EXPECT_EQ(replay.State.CurrentLinkId, 7);
    EXPECT_EQ(replay.Canvas.Font.Color, clBlue);
    replay.Apply(linkEnd);
    // The underline opened before the link is off after it all the same.
    EXPECT_FALSE(replay.Canvas.Font.Underline);
    EXPECT_EQ(replay.Canvas.Font.Color, clWindowText);
    EXPECT_EQ(replay.State.CurrentLinkId, -1);
}

TEST(LabelNodes, InverseKeepsWhatTheFirstApplyRecorded)
{
    VReplay replay;
    const auto indent = std::make_shared<VLabelNodeIndentLeft>();
    replay.State.IndentSize = 15;
    const VLabelNodePtr undo = replay.Open(indent);
    EXPECT_EQ(replay.State.Bounds.left, 15);
    EXPECT_EQ(replay.State.X, 15);

    // A later pass with other bounds: the node records them again, its inverse keeps the first ones.
    replay.State.Bounds = {100, 0, 300, 200};
    replay.Apply(indent);
    EXPECT_EQ(replay.State.Bounds.left, 115);
    replay.Apply(undo);
    EXPECT_EQ(replay.State.Bounds, VIntRect(0, 0, 300, 200));
    EXPECT_EQ(replay.State.X, 0);
}

TEST(LabelNodes, LineBreaksAdvanceByTheSpacingFactor)
{
    struct Case
    {
        float lineSpacing;
        float paragraphSpacing;
        int32_t afterLine;
        int32_t afterParagraph;
    };
    const Case cases[] = {
        {0.5f, 0.0f, 22, 15},
        {0.0f, 0.3f, 15, 19},
        {-1.0f, 1.0f, 0, 30},
    };
    for (const Case& c : cases)
    {
        VReplay replay;
        replay.State.LineSpacing = c.lineSpacing;
        replay.State.ParagraphSpacing = c.paragraphSpacing;
        replay.State.X = 40;
        replay.Apply(std::make_shared<VLabelNodeNewLine>());
        EXPECT_EQ(replay.State.Y, c.afterLine);
        EXPECT_EQ(replay.State.X, 0);
        replay.State.Y = 0;
        replay.Apply(std::make_shared<VLabelNodeNewParagraph>());
        EXPECT_EQ(replay.State.Y, c.afterParagraph);
    }
}

TEST(LabelNodes, CellBeyondTheRecordedEdges)
{
    VReplay replay;
    replay.State.X = 5;
    const auto table = std::make_shared<VLabelNodeTable>();
    replay.Open(table);
    EXPECT_EQ(table->GetColumnEdges(), std::vector<int32_t>{5});

    // Column 0 runs from edge 0 to the missing edge 1 (taken as 1), column 1 from 0 to 1; both are
    // narrowed by the padding.
    replay.Open(std::make_shared<VLabelNodeTableCell>());
    EXPECT_EQ(replay.State.Bounds, VIntRect(7, 0, -1, 200));
    replay.Open(std::make_shared<VLabelNodeTableCell>());
    EXPECT_EQ(replay.State.Bounds, VIntRect(2, 0, -1, 200));

    // Outside any table a cell works with column index -1.
    VReplay outside;
    outside.Open(std::make_shared<VLabelNodeTableCell>());
    EXPECT_EQ(outside.State.Bounds, VIntRect(2, 0, -1, 200));
}

} // namespace Ostrolux

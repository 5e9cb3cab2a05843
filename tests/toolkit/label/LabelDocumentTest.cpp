// Laying the label out and painting it, on a fixed-pitch canvas: characters are 10 pixels wide and
// a line is 15 pixels high, so every position is exact. What a paint draws is written as
// "text@x,y" items joined by " | ".
#include "toolkit/label/LabelDocument.h"

#include "tests/support/FakeLabelCanvas.h"
#include "toolkit/label/MarkupText.h"

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

using Test::FakeCanvasFactory;
using Test::FakeLabelFont;
using Test::VFakeImageList;
using Test::VFakeLabelCanvas;

VLabelDocument MakeLabel(const std::wstring& markup, int32_t width,
                         VLabelVariant variant = VLabelVariant::Ostrolux)
{
    VLabelDocument label(FakeCanvasFactory(), variant);
    label.SetFont(FakeLabelFont());
    label.SetText(markup);
    label.SetBounds(width, 300);
    return label;
}

VFakeLabelCanvas PaintLabel(VLabelDocument& label)
{
    VFakeLabelCanvas canvas;
    label.EnsureLayout();
    label.Paint(canvas);
    return canvas;
}

std::wstring Drawn(VLabelDocument& label)
{
    std::wstring drawn;
    for (const VFakeLabelCanvas::VDrawnText& text : PaintLabel(label).Texts)
    {
        if (text.Text.empty())
            continue;
        drawn += (drawn.empty() ? L"" : L" | ") + text.Text + L"@" + std::to_wstring(text.X) + L"," +
                 std::to_wstring(text.Y);
    }
    return drawn;
}

} // namespace

TEST(LabelDocument, LinesBreakBeforeSpaceHyphenAndAt)
{
    struct Case
    {
        const wchar_t* markup;
        int32_t width;
        const wchar_t* drawn;
    };
    const Case cases[] = {
        {L"alpha beta", 200, L"alpha beta@0,0"},
        // The space before the second word is dropped; "-" and "@" stay at the start of the next line.
        {L"alpha beta", 80, L"alpha@0,0 | beta@0,15"},
        {L"well-known", 70, L"well@0,0 | -known@0,15"},
        {L"user@example", 80, L"user@0,0 | @example@0,15"},
        {L"one two three four", 95, L"one two@0,0 | three@0,15 | four@0,30"},
        // "." is no break character.
        {L"end.start", 60, L"end.st@0,0 | art@0,15"},
        // One character, or a blank run ending in one, is never broken.
        {L"W", 4, L"W@0,0"},
        {L"   x", 20, L"   x@0,0"},
        // A long word is split only at the start of a line; after other text it moves down first.
        {L"abcdefghij", 45, L"abcd@0,0 | efgh@0,15 | ij@0,30"},
        {L"ab[i]cdefghij[/i]", 60, L"ab@0,0 | cdefgh@0,15 | ij@0,30"},
        // A run whose only break character opens it moves to the next line whole, the space dropped.
        {L"ab[b] cdefghij[/b]", 60, L"ab@0,0 | cdefgh@0,15 | ij@0,30"},
        {L"ab[b]-cdefghij[/b]", 60, L"ab@0,0 | -cdefg@0,15 | hij@0,30"},
        // The line's remaining width is filled first, then the margin.
        {L"ab[b]cd ef[/b]", 50, L"ab@0,0 | cd@20,0 | ef@0,15"},
    };
    for (const Case& c : cases)
    {
        VLabelDocument label = MakeLabel(c.markup, c.width);
        EXPECT_EQ(Drawn(label), c.drawn) << c.markup << " at " << c.width;
    }
}

TEST(LabelDocument, LongRunsBreakIntoFullLines)
{
    std::wstring words;
    for (int i = 0; i < 5000; ++i)
        words += L"word ";
    struct Case
    {
        std::wstring run;
        int32_t width;
        size_t lines;
        const wchar_t* firstLine;
    };
    const Case cases[] = {
        // Four words (19 characters) to a line of 20.
        {words, 200, 1250, L"word word word word"},
        {std::wstring(20000, L'x'), 100, 2000, L"xxxxxxxxxx"},
    };
    for (const Case& c : cases)
    {
        VLabelDocument label = MakeLabel(c.run, c.width);
        const VFakeLabelCanvas canvas = PaintLabel(label);
        ASSERT_EQ(canvas.Texts.size(), c.lines + 1) << c.width; // and the emptied run
        EXPECT_EQ(canvas.Texts.front().Text, c.firstLine);
        EXPECT_EQ(canvas.Texts[c.lines - 1].Y, static_cast<int32_t>(c.lines - 1) * 15);
    }
}

TEST(LabelDocument, LineAndParagraphSpacing)
{
    VLabelDocument label = MakeLabel(L"alpha beta", 80);
    label.SetLineSpacing(0.5f);
    EXPECT_EQ(Drawn(label), L"alpha@0,0 | beta@0,22"); // 15 + trunc(7.5)

    VLabelDocument paragraphs = MakeLabel(L"a[br/]b", 200);
    EXPECT_EQ(Drawn(paragraphs), L"a@0,0 | b@0,19"); // 15 + trunc(4.5) with the default 0.3
    paragraphs.SetParagraphSpacing(0);
    EXPECT_EQ(Drawn(paragraphs), L"a@0,0 | b@0,15");

    VLabelDocument blankLines = MakeLabel(L"a\r\n\r\nb\r\n\r\n\r\nc", 200);
    EXPECT_EQ(Drawn(blankLines), L"a@0,0 | b@0,19 | c@0,57");
}

TEST(LabelDocument, NestedIndentsAndBulletList)
{
    VLabelDocument label = MakeLabel(L"[indent]a[indent][br/]b[/][br/]c[/][br/]d", 200);
    label.SetParagraphSpacing(0);
    EXPECT_EQ(Drawn(label), L"a@15,0 | b@30,15 | c@15,30 | d@0,45");

    // The list builder's block: its line end inside the mark-up adds no break, the items sit one line
    // apart, the bullets centred in the indent, and the spacing comes back after the block.
    const VMarkupText list = VMarkupText::FromList(std::vector<std::wstring>{L"one", L"two", L"three"});
    VLabelDocument bullets = MakeLabel(list.GetMarkup() + L"after", 200);
    EXPECT_EQ(Drawn(bullets),
              L"\u2022@3,0 | one@15,0 | \u2022@3,15 | two@15,15 | \u2022@3,30 | three@15,30 | after@0,49");
    EXPECT_EQ(bullets.GetParseErrors(), L"");
}

TEST(LabelDocument, HeadingFontAndTheLineAfterIt)
{
    VLabelDocument label = MakeLabel(L"[heading]Title[/heading][br/]Body", 200);
    const VFakeLabelCanvas canvas = PaintLabel(label);
    ASSERT_EQ(canvas.Texts.size(), 2u);
    EXPECT_EQ(canvas.Texts[0].Font.Name, L"Segoe UI");
    EXPECT_EQ(canvas.Texts[0].Font.Size, 12);
    EXPECT_EQ(canvas.Texts[0].Font.Color, 0x993300u);
    EXPECT_EQ(canvas.Texts[1].Font, FakeLabelFont());
    // The heading line is 20 high; the break after it adds the paragraph spacing of the body font.
    EXPECT_EQ(canvas.Texts[1].Y, 24);
}

TEST(LabelDocument, ImagesAsBulletsAndInline)
{
    const VFakeImageList images(3, 16, 16);
    VLabelDocument label = MakeLabel(L"[indent][*=image:2]x[image=1]y[/]", 200);
    label.SetImages(&images);
    label.Relayout();
    const VFakeLabelCanvas canvas = PaintLabel(label);
    ASSERT_EQ(canvas.Images.size(), 2u);
    // The bullet is centred in the indent (15 - 7 - 8) and on the line (7 - 8).
    EXPECT_EQ(canvas.Images[0].Index, 2);
    EXPECT_EQ(canvas.Images[0].X, 0);
    EXPECT_EQ(canvas.Images[0].Y, -1);
    // The inline image follows "x" and moves "y" along by its width; its top is kept at 0 or below.
    EXPECT_EQ(canvas.Images[1].Index, 1);
    EXPECT_EQ(canvas.Images[1].X, 25);
    EXPECT_EQ(canvas.Images[1].Y, 0);
    EXPECT_EQ(canvas.Texts.back().Text, L"y");
    EXPECT_EQ(canvas.Texts.back().X, 41);

    // Without an image list the bullet falls back to its text and the inline image takes no room.
    VLabelDocument plain = MakeLabel(L"[indent][*=image:0]x[image=1]y[/]", 200);
    EXPECT_EQ(Drawn(plain), L"\u2022@3,0 | x@15,0 | y@25,0");
}

TEST(LabelDocument, PreferredSize)
{
    struct Case
    {
        int32_t widest;
        VLabelVariant variant;
        int32_t width;
        int32_t height;
    };
    const Case cases[] = {
        {300, VLabelVariant::Ostrolux, 300, 16},  {450, VLabelVariant::Ostrolux, 450, 16},
        {700, VLabelVariant::Ostrolux, 400, 31},  {700, VLabelVariant::Kestrune, 700, 16},
        {1500, VLabelVariant::Ostrolux, 400, 61}, {1500, VLabelVariant::Kestrune, 1024, 31},
        {100, VLabelVariant::Ostrolux, 250, 16},  {100, VLabelVariant::Kestrune, 250, 16},
        {500, VLabelVariant::Ostrolux, 400, 31},  {400, VLabelVariant::Ostrolux, 400, 16},
    };
    for (const Case& c : cases)
    {
        VLabelDocument label = MakeLabel(std::wstring(c.widest / 10, L'x'), 120, c.variant);
        const size_t nodes = label.GetNodes().size();
        EXPECT_EQ(label.GetPreferredSize(), VIntPoint(c.width, c.height)) << c.widest;
        // The label keeps its own layout.
        EXPECT_EQ(label.GetNodes().size(), nodes) << c.widest;
    }
    // The widest line of the plain text counts: "[br/]" ends a line.
    VLabelDocument lines = MakeLabel(L"xxx[br/]" + std::wstring(32, L'y') + L"[br/]zz", 120);
    EXPECT_EQ(lines.GetPreferredSize().x, 320);
}

TEST(LabelDocument, AutoSizeHeightIsTheLowestLinePlusOne)
{
    VLabelDocument label(FakeCanvasFactory(), VLabelVariant::Ostrolux);
    label.SetFont(FakeLabelFont());
    label.SetText(L"One line");
    EXPECT_EQ(label.SetBounds(200, 50), 16);
    // The same width keeps the layout; a new width lays out again.
    EXPECT_EQ(label.SetBounds(200, 16), std::nullopt);
    label.SetText(L"Two[br/]lines");
    EXPECT_EQ(label.EnsureLayout(), 35);
    // An area narrower than 2 pixels lays nothing out.
    EXPECT_EQ(label.SetBounds(1, 50), 50);
}

TEST(LabelDocument, LinkBrokenOverTwoLinesHitsOnBoth)
{
    VLabelDocument label =
        MakeLabel(L"first[br/]go [link=\"http://x\" hint=\"Opens x\"]alpha beta[/] end", 90);
    EXPECT_EQ(Drawn(label), L"first@0,0 | go @0,19 | alpha@30,19 | beta@0,34 |  end@40,34");
    ASSERT_EQ(label.GetLinkRects().size(), 1u);
    const auto& [id, rects] = *label.GetLinkRects().begin();
    const std::vector<VIntRect> expected = {{30, 19, 80, 34}, {0, 34, 40, 49}};
    EXPECT_EQ(rects, expected);

    EXPECT_EQ(label.HitTestLink({35, 25}), id);
    EXPECT_EQ(label.HitTestLink({5, 40}), id);
    EXPECT_EQ(label.HitTestLink({5, 25}), -1);
    // The line break inserted inside the link owns no rectangle, so the corner is no link.
    EXPECT_EQ(label.HitTestLink({0, 0}), -1);
    EXPECT_EQ(label.HitTestLink({-1, 40}), -1);
    ASSERT_NE(label.FindLink(id), nullptr);
    EXPECT_EQ(label.FindLink(id)->GetLinkTarget(), L"http://x");
    EXPECT_EQ(label.FindLink(id)->GetLinkHint(), L"Opens x");
}

TEST(LabelDocument, LinkColoursRepaintWithoutNewLayout)
{
    VLabelDocument label = MakeLabel(L"[color=clRed]a [link=\"x\"]link[/] b[/]", 200);
    const VLabelNodeList laidOut = label.GetNodes();
    const int32_t id = label.GetLinkRects().begin()->first;

    label.SetLinkColor(clBlue);
    EXPECT_EQ(label.GetNodes(), laidOut);
    std::vector<VFakeLabelCanvas::VDrawnText> texts = PaintLabel(label).Texts;
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1].Font.Color, clBlue);
    // The colour before the link comes back after it.
    EXPECT_EQ(texts[2].Font.Color, clRed);

    label.SetHotLinkColor(clGreen);
    label.SetHotLinkId(id);
    EXPECT_EQ(PaintLabel(label).Texts[1].Font.Color, clGreen);
    EXPECT_EQ(label.GetNodes(), laidOut);

    // Settings that change the layout empty the node list.
    label.SetParagraphSpacing(0.5f);
    EXPECT_TRUE(label.GetNodes().empty());
}

TEST(LabelDocument, TableShadesHeaderAndEverySecondRow)
{
    VMarkupTable table;
    table.AddColumn(L"Name", 100);
    table.AddColumn(L"Size", 0);
    for (const wchar_t* name : {L"a", L"b", L"c", L"d"})
        table.AddRow(std::vector<std::wstring>{name, L"1"});
    VLabelDocument label = MakeLabel(table.Render().GetMarkup(), 300);
    label.SetTableHeaderColor(clYellow);
    label.SetTableRowBackgroundColor(clAqua);
    EXPECT_TRUE(label.HasTables());
    EXPECT_EQ(label.GetParseErrors(), L"");

    const VFakeLabelCanvas canvas = PaintLabel(label);
    ASSERT_EQ(canvas.Fills.size(), 3u);
    // Header band from the table top (moved down by the padding) into the first row's top line.
    EXPECT_EQ(canvas.Fills[0].Rect, VIntRect(0, 0, 164, 23));
    EXPECT_EQ(canvas.Fills[0].Color, clYellow);
    EXPECT_EQ(canvas.Fills[1].Rect, VIntRect(0, 41, 164, 60));
    EXPECT_EQ(canvas.Fills[1].Color, clAqua);
    EXPECT_EQ(canvas.Fills[2].Rect, VIntRect(0, 79, 164, 98));
    // Column edges at 0, 112 (minimum width 100 + padding 2 + column padding 10) and 164.
    EXPECT_EQ(Drawn(label), L"Name@2,0 | Size@114,0 | a@2,24 | 1@114,24 | b@2,43 | 1@114,43 | c@2,62 | "
                            L"1@114,62 | d@2,81 | 1@114,81");
    EXPECT_EQ(label.GetPlainText(), L"Name Size \r\n\r\na 1 \r\n\r\nb 1 \r\n\r\nc 1 \r\n\r\nd 1 \r\n\r\n");

    label.SetTableHeaderColor(clNone);
    EXPECT_EQ(PaintLabel(label).Fills.size(), 2u);
}

TEST(LabelDocument, UnclosedTableKeepsItsEdges)
{
    VLabelDocument label = MakeLabel(L"[table][column]A[/column][row][cell]a", 300);
    EXPECT_EQ(label.GetParseErrors(), L"Not enough closing tags found; ");
    const std::wstring first = Drawn(label);
    EXPECT_EQ(Drawn(label), first);
    const auto* table = dynamic_cast<const VLabelNodeTable*>(label.GetNodes().front().get());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetColumnEdges(), (std::vector<int32_t>{0, 22}));
}

} // namespace Ostrolux

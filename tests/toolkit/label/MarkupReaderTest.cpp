// Reading the label mark-up into nodes: tokens, the tag table, closing tags, escapes and the error
// texts. Each node list is written as a short description ("B 'x' /B") to compare with.
#include "toolkit/label/MarkupReader.h"

#include "tests/support/FakeLabelCanvas.h"
#include "toolkit/label/MarkupEscape.h"

#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

using Test::FakeCanvasFactory;
using Test::FakeLabelFont;
using Test::VFakeImageList;
using Test::VFakeLabelCanvas;

// Formats a colour as upper-case hexadecimal, zero-padded to six digits. Wider values print in
// full, so the inverse colour node shows as the eight digits in "C(FF000008)".
std::wstring Hex(TColor color)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"%06X", color);
    return text;
}

// "%g" gives the shortest form, so 1.5 prints as "1.5" and 0 as "0", matching "PS(1.5)" and
// "PS(0)" in the expected lists.
std::wstring Number(float value)
{
    wchar_t text[32];
    std::swprintf(text, 32, L"%g", static_cast<double>(value));
    return text;
}

// Tries each node type by dynamic_cast in the order listed, and the first that succeeds decides
// the token. A node of any other type gives "?", so an unexpected node shows up in the failing
// comparison instead of being skipped.
std::wstring Describe(const VLabelNodeAbstract& node)
{
    // Text runs are quoted so leading and trailing blanks stay visible, as in "' here'".
    if (const auto* n = dynamic_cast<const VLabelNodeText*>(&node))
        return L"'" + n->GetRunText() + L"'";
    if (dynamic_cast<const VLabelNodeTableRowEnd*>(&node))
        return L"/ROW";
    if (dynamic_cast<const VLabelNodeNewParagraph*>(&node))
        return L"P";
    if (dynamic_cast<const VLabelNodeNewLine*>(&node))
        return L"NL";
    if (dynamic_cast<const VLabelNodeBold*>(&node))
        return L"B";
    if (dynamic_cast<const VLabelNodeBoldInverse*>(&node))
        return L"/B";
    if (dynamic_cast<const VLabelNodeItalic*>(&node))
        return L"I";
    if (dynamic_cast<const VLabelNodeItalicInverse*>(&node))
        return L"/I";
    if (dynamic_cast<const VLabelNodeUnderline*>(&node))
        return L"U";
    if (dynamic_cast<const VLabelNodeUnderlineInverse*>(&node))
        return L"/U";
    if (dynamic_cast<const VLabelNodeHeading*>(&node))
        return L"H";
    if (dynamic_cast<const VLabelNodeHeadingInverse*>(&node))
        return L"/H";
    // A colour node is shown by the colour it sets, through Hex, so an identifier, "$" hexadecimal
    // and decimal values can be compared as one number.
    if (const auto* n = dynamic_cast<const VLabelNodeColor*>(&node))
        return L"C(" + Hex(n->GetTextColor()) + L")";
    if (dynamic_cast<const VLabelNodeIndentLeft*>(&node))
        return L"IND";
    if (dynamic_cast<const VLabelNodeIndentUndo*>(&node))
        return L"/IND";
    if (const auto* n = dynamic_cast<const VLabelNodeParagraphSpacing*>(&node))
        return L"PS(" + Number(n->GetFactor()) + L")";
    if (const auto* n = dynamic_cast<const VLabelNodeLineSpacing*>(&node))
        return L"LS(" + Number(n->GetFactor()) + L")";
    // Target and hint are separated by "|", so a link without a title shows as "L(x|)".
    if (const auto* n = dynamic_cast<const VLabelNodeLink*>(&node))
        return L"L(" + n->GetLinkTarget() + L"|" + n->GetLinkHint() + L")";
    if (dynamic_cast<const VLabelNodeLinkUndo*>(&node))
        return L"/L";
    // Bullet text and image index; the cases expect -1 when no image was named.
    if (const auto* n = dynamic_cast<const VLabelNodeDotPoint*>(&node))
        return L"*(" + n->GetBulletText() + L"," + std::to_wstring(n->GetImageIndex()) + L")";
    if (const auto* n = dynamic_cast<const VLabelNodeInlineImage*>(&node))
        return L"IMG(" + std::to_wstring(n->GetImageIndex()) + L")";
    if (dynamic_cast<const VLabelNodeTable*>(&node))
        return L"TABLE";
    if (dynamic_cast<const VLabelNodeTableEnd*>(&node))
        return L"/TABLE";
    if (const auto* n = dynamic_cast<const VLabelNodeTableColumn*>(&node))
        return L"COL(" + std::to_wstring(n->GetMinWidth()) + L")";
    if (dynamic_cast<const VLabelNodeTableColumnEnd*>(&node))
        return L"/COL";
    if (dynamic_cast<const VLabelNodeTableRow*>(&node))
        return L"ROW";
    if (dynamic_cast<const VLabelNodeTableCell*>(&node))
        return L"CELL";
    if (dynamic_cast<const VLabelNodeTableCellEnd*>(&node))
        return L"/CELL";
    return L"?";
}

// What one read produced: the nodes joined into a description, the error text as the reader left
// it, and whether any table tag was read.
struct VRead
{
    std::wstring Nodes;
    std::wstring Errors;
    bool Tables = false;
};

// Each call builds its own reader, canvas and layout state (400 by 300, with the fake font), so
// one case cannot leave state behind for the next. Link ids are the exception, see
// LinkIdentifiersComeFromOneCounter.
VRead Read(const std::vector<std::wstring>& lines)
{
    VFakeLabelCanvas canvas;
    canvas.SetFont(FakeLabelFont());
    VLabelLayoutState state;
    state.Bounds = {0, 0, 400, 300};
    VMarkupReader reader;
    VRead result;
    // The separator goes before every token but the first, so the description has no leading or
    // trailing blank.
    for (const VLabelNodePtr& node : reader.Read(lines, canvas, state))
        result.Nodes += (result.Nodes.empty() ? L"" : L" ") + Describe(*node);
    // The errors are taken after Read has returned, because end-of-input errors such as missing
    // closing tags are only known then.
    result.Errors = reader.GetParseErrors();
    result.Tables = reader.HasTables();
    return result;
}

// A single string is read as one line.
VRead Read(const std::wstring& line)
{
    return Read(std::vector<std::wstring>{line});
}

} // namespace

// Every case must give its node list with an empty error text; tag names and "[/...]" names match
// in any mix of upper and lower case.
TEST(MarkupReader, TagTableInAnyCaseOfLetters)
{
    struct Case
    {
        const wchar_t* markup;
        const wchar_t* nodes;
    };
    const Case cases[] = {
        {L"[b]x[/b]", L"B 'x' /B"},
        {L"[B]x[/]", L"B 'x' /B"},
        {L"[i]x[/I]", L"I 'x' /I"},
        {L"[U]x[/link]", L"U 'x' /U"},
        {L"[HeAdInG]x[/heading]", L"H 'x' /H"},
        // Colours: an identifier, "$" hexadecimal and decimal, all blue-green-red; the inverse puts
        // back the font's colour (clWindowText).
        {L"[color=clRed]x[/]", L"C(0000FF) 'x' C(FF000008)"},
        {L"[COLOR=$FF0000]x[/]", L"C(FF0000) 'x' C(FF000008)"},
        {L"[Color = 255 ]x[/]", L"C(0000FF) 'x' C(FF000008)"},
        {L"[indent]x[/]", L"IND 'x' /IND"},
        {L"[Indent-Left]x[/]", L"IND 'x' /IND"},
        {L"[ul]x[/]", L"IND 'x' /IND"},
        // Bullets close themselves.
        {L"[*]x", L"*(\u2022,-1) 'x'"},
        {L"[*=-]x", L"*(-,-1) 'x'"},
        {L"[*=image:2]x", L"*(\u2022,2) 'x'"},
        {L"[*=Image:]x", L"*(\u2022,0) 'x'"},
        {L"[[]x[/]", L"'[' 'x'"},
        // "[]]" ends at its first "]": "[]" matches no row and the second "]" is text.
        {L"[]]", L"']'"},
        {L"[link=\"http://a/b?c=1&amp;d=2\"]x[/]", L"L(http://a/b?c=1&d=2|) 'x' /L"},
        {L"[LINK=\" mailto:x@y \" title=\"Write &#91;now&#93;\"]x[/]", L"L(mailto:x@y|Write [now]) 'x' /L"},
        {L"[paraspace=1.5]x[/]", L"PS(1.5) 'x' PS(0)"},
        {L"[LineSpace=0.5]x[/]", L"LS(0.5) 'x' LS(0)"},
        {L"[image=3]x", L"IMG(3) 'x'"},
        {L"[IMAGE]x", L"IMG(0) 'x'"},
        {L"a[br]b", L"'a' P 'b'"},
        {L"a[BR/]b", L"'a' P 'b'"},
        {L"a[bR/]b", L"'a' P 'b'"},
        // "[column" starts like "[COL", and "[COLOR" is tried first.
        {L"[column]x[/column]", L"COL(1) 'x' /COL"},
        {L"[column minwidth=80]x[/]", L"COL(80) 'x' /COL"},
        {L"[COL MinWidth = -5 ]x[/]", L"COL(-5) 'x' /COL"},
        {L"[column minwidth=wide]x[/]", L"COL(1) 'x' /COL"},
        {L"[table][row][cell]x[/cell][/row][/table]", L"TABLE ROW CELL 'x' /CELL /ROW /TABLE"},
    };
    // Streaming the mark-up into each expectation names the failing case in the output.
    for (const Case& c : cases)
    {
        const VRead read = Read(c.markup);
        EXPECT_EQ(read.Nodes, c.nodes) << c.markup;
        EXPECT_EQ(read.Errors, L"") << c.markup;
    }
    // Any table tag sets HasTables, even one that is closed at once; tags of other kinds leave it
    // false.
    EXPECT_TRUE(Read(L"[TABLE][/]").Tables);
    EXPECT_FALSE(Read(L"[b]x[/]").Tables);
}

// Errors are appended in the order they are met, each ending in "; ", so a case with two faults
// expects both texts joined.
TEST(MarkupReader, ClosingTagsAndErrorTexts)
{
    struct Case
    {
        const wchar_t* markup;
        const wchar_t* nodes;
        const wchar_t* errors;
    };
    const Case cases[] = {
        // The rest of the line is reported from the text before the "[", and shown as text.
        {L"ab[b c", L"'ab' '[b c'", L"No closing tag bracket for 'ab[b c'; "},
        {L"[b]x[/]y[/b]", L"B 'x' /B 'y'", L"No internal inverse object found for closing tag; "},
        {L"[b]x", L"B 'x'", L"Not enough closing tags found; "},
        {L"[b][i]x", L"B I 'x'", L"Not enough closing tags found; "},
        // "[B/]" matches no row, but the "/" before its "]" closes the innermost open tag.
        {L"[b]x[B/]y", L"B 'x' /B 'y'", L""},
        // "[[]" leaves an empty entry: the first closing tag removes it, so "y" is still bold.
        {L"[b][[]x[/]y[/]z", L"B '[' 'x' 'y' /B 'z'", L""},
        // An unknown tag is ignored without an error, so its closing tag ends the tag around it.
        {L"[b][blink]x[/blink]y", L"B 'x' /B 'y'", L""},
        // A value that does not convert drops its tag; its closing tag still pairs with it.
        {L"[b][color=nonsense]x[/]y[/]", L"B 'x' 'y' /B", L"Invalid value in tag '[color=nonsense]'; "},
        {L"[paraspace=]x[/]", L"'x'", L"Invalid value in tag '[paraspace=]'; "},
        {L"[linespace=1e9]x[/]", L"'x'", L"Invalid value in tag '[linespace=1e9]'; "},
        {L"[linespace=nan]x[/]", L"'x'", L"Invalid value in tag '[linespace=nan]'; "},
        {L"[color=$12345678A]x[/]", L"'x'", L"Invalid value in tag '[color=$12345678A]'; "},
        // The lines are cut into tokens before any token is read.
        {L"[/b][b", L"'[b'",
         L"No closing tag bracket for '[b'; No internal inverse object found for closing tag; "},
    };
    for (const Case& c : cases)
    {
        const VRead read = Read(c.markup);
        EXPECT_EQ(read.Nodes, c.nodes) << c.markup;
        EXPECT_EQ(read.Errors, c.errors) << c.markup;
    }
}

TEST(MarkupReader, LineEndsJoinTokensAndBlankLinesBreakParagraphs)
{
    // "[b]" and "[/b]" become separate nodes and the text between them stays one run with its
    // blanks.
    const VRead oneLine = Read(L"Files [b]not found[/b] here");
    EXPECT_EQ(oneLine.Nodes, L"'Files ' B 'not found' /B ' here'");
    // Cutting the same mark-up over three lines gives the same nodes, so a line end adds no text
    // and does not split a run.
    EXPECT_EQ(Read(std::vector<std::wstring>{L"Files [b]", L"not found[/b]", L" here"}).Nodes, oneLine.Nodes);

    // Each blank line gives one paragraph break: one blank line gives one P, two give two.
    EXPECT_EQ(Read(std::vector<std::wstring>{L"a", L"", L"b"}).Nodes, L"'a' P 'b'");
    EXPECT_EQ(Read(std::vector<std::wstring>{L"a", L"", L"", L"b"}).Nodes, L"'a' P P 'b'");
    // A line of only a tab and a control character is not blank here: it stays as a text run, and
    // the expectation still has a P after it.
    EXPECT_EQ(Read(std::vector<std::wstring>{L"a", L"\t\x01", L"b"}).Nodes, L"'a' '\t\x01' P 'b'");

    const std::vector<std::wstring> expected = {L"a", L"b", L"", L"c", L"d"};
    // "\r\n" is one break, "\n\r" is two with an empty line between b and c, a lone "\r" is a
    // break, and the trailing "\r\n" adds no empty last line.
    EXPECT_EQ(SplitMarkupLines(L"a\r\nb\n\rc\rd\r\n"), expected);
    // Empty input gives no lines at all, not one empty line.
    EXPECT_TRUE(SplitMarkupLines(L"").empty());
}

TEST(MarkupReader, EscapesBothWaysInTheirOrder)
{
    // "&" is escaped even where it already begins an entity, so "&amp;" becomes "&amp;amp;".
    // Brackets become numeric entities and quotes become "&quot;".
    EXPECT_EQ(EscapeMarkup(L"a & [b] \"c\" &amp;"), L"a &amp; &#91;b&#93; &quot;c&quot; &amp;amp;");
    EXPECT_EQ(UnescapeMarkup(L"&#91;b&#93; &amp; &quot;"), L"[b] & \"");
    // The "&amp;" step runs after the "&#91;" step, and the "&quot;" step runs last.
    EXPECT_EQ(UnescapeMarkup(L"&amp;#91;"), L"&#91;");
    // "&amp;quot;" becomes "&quot;" at the "&amp;" step and a quote at the later step, so here one
    // unescape removes two levels.
    EXPECT_EQ(UnescapeMarkup(L"&amp;quot;"), L"\"");
    // Entities other than the four handled are left untouched.
    EXPECT_EQ(UnescapeMarkup(L"&lt; &#65;"), L"&lt; &#65;");
    // These three texts survive escaping and unescaping unchanged, including "&" directly before
    // an escaped bracket.
    for (const std::wstring text : {L"", L"[b]&#93;[/b]", L"&&#91;]]\"&amp;"})
        EXPECT_EQ(UnescapeMarkup(EscapeMarkup(text)), text);

    // Escaped brackets read as text, not as a tag.
    EXPECT_EQ(Read(L"&#91;b&#93;x").Nodes, L"'[b]x'");
}

// Link ids are numbered by a counter shared across readers, not by each reader.
TEST(MarkupReader, LinkIdentifiersComeFromOneCounter)
{
    VFakeLabelCanvas canvas;
    VLabelLayoutState state;
    VMarkupReader first;
    VMarkupReader second;
    // In the first list the second link is node 3, after the first link, its text and its closing
    // node.
    const VLabelNodeList a = first.Read({L"[link=\"a\"]x[/][link=\"b\"]y[/]"}, canvas, state);
    const VLabelNodeList b = second.Read({L"[link=\"c\"]z[/]"}, canvas, state);
    // The reference form of dynamic_cast throws if the node is not a link, so a wrong index fails
    // the test instead of reading another type.
    const auto id = [](const VLabelNodePtr& node)
    { return dynamic_cast<VLabelNodeLink&>(*node).GetLinkId(); };
    EXPECT_EQ(id(a[3]), id(a[0]) + 1);
    // The second reader's first link continues from the first reader's last id.
    EXPECT_EQ(id(b[0]), id(a[3]) + 1);
}

} // namespace Ostrolux

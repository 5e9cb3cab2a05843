#pragma once

// The nodes of the rich-text label and the layout state they work on. The label keeps its text as a
// list of nodes: one per text run, per tag and per closing tag of its mark-up, plus the line breaks
// and text pieces that line breaking adds. Replaying the list in order against a fresh layout state
// draws the whole text; replaying it against a measuring state (MeasureOnly) measures it.
//
// A node's Apply runs when the node is read, again in the layout's placement pass (except for
// bullets and inline boxes, which that pass only positions) and again at every paint. MakeInverse
// runs once, right after the first Apply: an inverse node keeps the values that first Apply recorded.
// The canvas font carries the style: style nodes change it, and the line height h of a node is the
// canvas's text height of "|MqygT" in the font current at that moment.

#include "toolkit/drawing/Colors.h"
#include "toolkit/drawing/IntGeometry.h"
#include "toolkit/label/LabelCanvas.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Ostrolux
{

class VLabelNodeTable;
class VLabelNodeTableRow;

struct VLabelLayoutState
{
    // The current layout area: text starts at Bounds.left and must not pass Bounds.right.
    VIntRect Bounds;
    int32_t X = 0;
    int32_t IndentSize = 0;
    // Top of the current line.
    int32_t Y = 0;
    // Extra space after a line break and after a paragraph break, as factors of the line height.
    float LineSpacing = 0;
    float ParagraphSpacing = 0;
    int32_t HotLinkId = -1;
    // The rectangles of the laid-out pieces of each link.
    std::map<int32_t, std::vector<VIntRect>> LinkRects;
    int32_t CurrentLinkId = -1;
    TColor LinkColor = clHotLight;
    TColor HotLinkColor = clHighlight;
    const ILabelImageList* Images = nullptr;
    bool MeasureOnly = false;
    VLabelNodeTable* CurrentTable = nullptr;
    VLabelNodeTableRow* CurrentRow = nullptr;
    int32_t TablePadding = 0;
    int32_t ColumnPadding = 0;
    // Lowest bottom edge reached by applied text, bullets and images.
    int32_t ContentBottom = 0;
    // Horizontal table lines (top == bottom) for the row shading.
    std::vector<VIntRect> TableLines;
};

class VLabelNodeAbstract
{
public:
    virtual ~VLabelNodeAbstract() = default;

    // Whether the layout must fit the node on a line (text pieces and inline boxes).
    virtual bool IsLineItem() const { return false; }
    virtual void SetRect(const VIntRect& rect) { NodeRect = rect; }
    virtual VIntRect GetRect() const { return NodeRect; }
    // The node's part of the label's plain text.
    virtual std::wstring GetPlainText() const { return {}; }
    // Whether the layout gives the node a rectangle of its own.
    virtual bool IsPlaced() const = 0;
    virtual void Apply(ILabelCanvas& canvas, VLabelLayoutState& state) = 0;
    // The node that undoes this one, or null.
    virtual std::shared_ptr<VLabelNodeAbstract> MakeInverse() = 0;

protected:
    VIntRect NodeRect;
};

using VLabelNodePtr = std::shared_ptr<VLabelNodeAbstract>;
using VLabelNodeList = std::vector<VLabelNodePtr>;

// The next link identifier of the process: 0 first, one more for every link node built by any label.
int32_t NewLinkId();

class VLabelNodeText : public VLabelNodeAbstract
{
public:
    explicit VLabelNodeText(std::wstring text) : RunText(std::move(text)) {}

    bool IsLineItem() const override { return true; }
    std::wstring GetPlainText() const override { return RunText; }
    bool IsPlaced() const override { return true; }
    void Apply(ILabelCanvas& canvas, VLabelLayoutState& state) override;
    VLabelNodePtr MakeInverse() override { return nullptr; }

    void SetRunText(std::wstring text) { RunText = std::move(text); }
    const std::wstring& GetRunText() const { return RunText; }

private:
    std::wstring RunText;
};

// A line break: the next line starts at the left margin, h + trunc(h x LineSpacing) further down.
class VLabelNodeNewLine : public VLabelNodeAbstract
{
public:
    std::wstring GetPlainText() const override { return L"\r\n"; }
    bool IsPlaced() const override { return true; }
    void Apply(ILabelCanvas& canvas, VLabelLayoutState& state) override;
    VLabelNodePtr MakeInverse() override { return nullptr; }

protected:
    virtual float SpacingFactor(const VLabelLayoutState& state) const { return state.LineSpacing; }
};

// A paragraph break: as a line break, with ParagraphSpacing.
class VLabelNodeNewParagraph : public VLabelNodeNewLine
{
public:
    std::wstring GetPlainText() const override { return L"\r\n\r\n"; }

protected:
    float SpacingFactor(const VLabelLayoutState& state) const override { return state.ParagraphSpacing; }
};

// Bold, italic and underline: one style bit of the canvas font set (On) or cleared.
template <bool VLabelFont::*Bit, bool On> class VLabelNodeStyleBit : public VLabelNodeAbstract
{
public:
    bool IsPlaced() const override { return false; }
    void Apply(ILabelCanvas& canvas, VLabelLayoutState&) override
    {
        VLabelFont font = canvas.GetFont();
        font.*Bit = On;
        canvas.SetFont(font);
    }
    VLabelNodePtr MakeInverse() override
    {
        if constexpr (On)
            return std::make_shared<VLabelNodeStyleBit<Bit, false>>();
        else
            return nullptr;
    }
};

using VLabelNodeBold = VLabelNodeStyleBit<&VLabelFont::Bold, true>;
using VLabelNodeBoldInverse = VLabelNodeStyleBit<&VLabelFont::Bold, false>;
using VLabelNodeItalic = VLabelNodeStyleBit<&VLabelFont::Italic, true>;
using VLabelNodeItalicInverse = VLabelNodeStyleBit<&VLabelFont::Italic, false>;
using VLabelNodeUnderline = VLabelNodeStyleBit<&VLabelFont::Underline, true>;
using VLabelNodeUnderlineInverse = VLabelNodeStyleBit<&VLabelFont::Underline, false>;

class VLabelNodeColor : public VLabelNodeAbstract
{
public:
    explicit VLabelNodeColor(TColor color) : TextColor(color) {}

    bool IsPlaced() const override { return false; }
    void Apply(ILabelCanvas& canvas, VLabelLayoutState& state) override;
    VLabelNodePtr MakeInverse() override;

    TColor GetTextColor() const { return TextColor; }

private:
    TColor TextColor;
    TColor SavedColor = 0;
};

// The heading font: the desktop's heading face at 12 points in dark blue.
inline const wchar_t HeadingFontName[] = L"Segoe UI";
constexpr int32_t HeadingFontSize = 12;
constexpr TColor HeadingFontColor = 0x993300;

class VLabelNodeHeading : public VLabelNodeAbstract
{
public:
    bool IsPlaced() const override { return false; }
    void Apply(ILabelCanvas& canvas, VLabelLayoutState& state) override;
    VLabelNodePtr MakeInverse() override;

private:
    VLabelFont SavedFont;
};

// Ends a heading: the line advance is taken in the heading font, less the line height of the font
// put back, so the break that follows the heading completes its line.
class VLabelNodeHeadingInverse : public VLabelNodeAbstract
{
public:
    explicit VLabelNodeHeadingInverse(VLabelFont font) : RestoreFont(std::move(font)) {}

    bool IsPlaced() const override { return false; }
    void Apply(ILabelCanvas& canvas, VLabelLayoutState& state) override;
    VLabelNodePtr MakeInverse() override { return nullptr; }

private:
    VLabelFont RestoreFont;
};

class VLabelNodeIndentLeft : public VLabelNodeAbstract
{
public:
    bool IsPlaced() const override { return false; }
    void Apply(ILabelCanvas& canvas, VLabelLayoutState& state) override;
    VLabelNodePtr MakeInverse() override;

private:
    VIntRect SavedBounds;
};

class VLabelNodeIndentUndo : public VLabelNodeAbstract
{
public:
    explicit VLabelNodeIndentUndo(const VIntRect& bounds) : RestoreBounds(bounds) {}

    bool IsPlaced() const override { return false; }
    void Apply(ILabelCanvas& canvas, VLabelLayoutState& state) override;
    VLabelNodePtr MakeInverse() override { return nullptr; }

private:
    VIntRect RestoreBounds;
};

// Paragraph and line spacing: the state's factor set to Factor; the inverse puts back the factor
// before it.
template <float VLabelLayoutState::*Spacing> class VLabelNodeSpacing : public VLabelNodeAbstract
{
public:
    explicit VLabelNodeSpacing(float factor) : Factor(factor) {}

    bool IsPlaced() const override { return false; }
    void Apply(ILabelCanvas&, VLabelLayoutState& state) override
    {
        SavedFactor = state.*Spacing;
        state.*Spacing = Factor;
    }
    VLabelNodePtr MakeInverse() override { return std::make_shared<VLabelNodeSpacing>(SavedFactor); }

    float GetFactor() const { return Factor; }

private:
    float Factor;
    float SavedFactor = 0;
};

using VLabelNodeParagraphSpacing = VLabelNodeSpacing<&VLabelLayoutState::ParagraphSpacing>;
using VLabelNodeLineSpacing = VLabelNodeSpacing<&VLabelLayoutState::LineSpacing>;

class VLabelNodeLink : public VLabelNodeAbstract
{
public:
    VLabelNodeLink(std::wstring target, std::wstring hint, int32_t linkId)
        : LinkTarget(std::move(target)), LinkHint(std::move(hint)), LinkId(linkId)
    {
    }

    bool IsPlaced() const override { return false; }
    void Apply(ILabelCanvas& canvas, VLabelLayoutState& state) override;
    VLabelNodePtr MakeInverse() override;

    int32_t GetLinkId() const { return LinkId; }
    const std::wstring& GetLinkTarget() const { return LinkTarget; }
    const std::wstring& GetLinkHint() const { return LinkHint; }

private:
    std::wstring LinkTarget;
    std::wstring LinkHint;
    int32_t LinkId;
    int32_t SavedLinkId = -1;
    TColor SavedColor = 0;
};

// Ends a link: puts back the link and colour before it, and always turns underline off.
class VLabelNodeLinkUndo : public VLabelNodeAbstract
{
public:
    VLabelNodeLinkUndo(int32_t linkId, TColor color) : RestoreLinkId(linkId), RestoreColor(color) {}

    bool IsPlaced() const override { return false; }
    void Apply(ILabelCanvas& canvas, VLabelLayoutState& state) override;
    VLabelNodePtr MakeInverse() override { return nullptr; }

private:
    int32_t RestoreLinkId;
    TColor RestoreColor;
};

inline const wchar_t DefaultBulletText[] = L"\u2022";

// A bullet, drawn centred in the indent left of its rectangle: its text, or image ImageIndex of the
// label's images (-1: a text bullet). It never moves X.
class VLabelNodeDotPoint : public VLabelNodeAbstract
{
public:
    VLabelNodeDotPoint(std::wstring text, int32_t imageIndex)
        : BulletText(std::move(text)), ImageIndex(imageIndex)
    {
    }

    std::wstring GetPlainText() const override { return DefaultBulletText; }
    bool IsPlaced() const override { return true; }
    void Apply(ILabelCanvas& canvas, VLabelLayoutState& state) override;
    VLabelNodePtr MakeInverse() override { return nullptr; }

    const std::wstring& GetBulletText() const { return BulletText; }
    int32_t GetImageIndex() const { return ImageIndex; }

private:
    std::wstring BulletText;
    int32_t ImageIndex;
};

class VLabelNodeInlineImage : public VLabelNodeAbstract
{
public:
    explicit VLabelNodeInlineImage(int32_t imageIndex) : ImageIndex(imageIndex) {}

    bool IsLineItem() const override { return true; }
    // The node's rectangle with the image's size.
    VIntRect GetRect() const override;
    bool IsPlaced() const override { return true; }
    void Apply(ILabelCanvas& canvas, VLabelLayoutState& state) override;
    VLabelNodePtr MakeInverse() override { return nullptr; }

    int32_t GetImageIndex() const { return ImageIndex; }

private:
    int32_t ImageIndex;
    int32_t ImageWidth = 0;
    int32_t ImageHeight = 0;
};

// A table: its column edges are recorded once, while the mark-up is read; every later pass reads
// column i's area from edge i to edge i + 1.
class VLabelNodeTable : public VLabelNodeAbstract, public std::enable_shared_from_this<VLabelNodeTable>
{
public:
    bool IsPlaced() const override { return false; }
    void Apply(ILabelCanvas& canvas, VLabelLayoutState& state) override;
    VLabelNodePtr MakeInverse() override;

    VLabelNodeTable* GetOuterTable() const { return OuterTable; }
    // The first and last column edge, 0 when there is none.
    int32_t GetFirstEdge() const;
    int32_t GetLastEdge() const;
    // Edge `index`, or fallback when there is no such edge.
    int32_t GetEdge(int32_t index, int32_t fallback) const;
    // The edges of the current column and of the next one (0 and 1 when missing).
    int32_t GetColumnLeft() const { return GetEdge(ColumnIndex, 0); }
    int32_t GetColumnRight() const { return GetEdge(ColumnIndex + 1, 1); }
    int32_t GetTableTop() const { return TableTop; }
    const VIntRect& GetSavedBounds() const { return SavedBounds; }
    const std::vector<int32_t>& GetColumnEdges() const { return ColumnEdges; }

    bool IsEdgesComplete() const { return EdgesComplete; }
    void SetEdgesComplete() { EdgesComplete = true; }
    void AddColumnEdge(int32_t edge) { ColumnEdges.push_back(edge); }
    int32_t GetRowCount() const { return RowCount; }
    void EndRow();
    // Moves to the next column and returns its index.
    int32_t NextColumn() { return ++ColumnIndex; }

private:
    VLabelNodeTable* OuterTable = nullptr;
    std::vector<int32_t> ColumnEdges;
    bool EdgesComplete = false;
    int32_t RowCount = 0;
    int32_t ColumnIndex = -1;
    VIntRect SavedBounds;
    int32_t TableTop = 0;
};

class VLabelNodeTableEnd : public VLabelNodeAbstract
{
public:
    explicit VLabelNodeTableEnd(std::shared_ptr<VLabelNodeTable> table) : OwnerTable(std::move(table)) {}

    bool IsPlaced() const override { return false; }
    void Apply(ILabelCanvas& canvas, VLabelLayoutState& state) override;
    VLabelNodePtr MakeInverse() override { return nullptr; }

private:
    std::shared_ptr<VLabelNodeTable> OwnerTable;
};

class VLabelNodeTableColumn : public VLabelNodeAbstract,
                              public std::enable_shared_from_this<VLabelNodeTableColumn>
{
public:
    explicit VLabelNodeTableColumn(int32_t minWidth) : MinWidth(minWidth) {}

    bool IsLineItem() const override { return true; }
    // The node's rectangle, as wide as the padding recorded by Apply.
    VIntRect GetRect() const override;
    bool IsPlaced() const override { return true; }
    void Apply(ILabelCanvas& canvas, VLabelLayoutState& state) override;
    VLabelNodePtr MakeInverse() override;

    int32_t GetMinWidth() const { return MinWidth; }
    int32_t GetColumnLeft() const { return ColumnLeft; }

private:
    int32_t ColumnLeft = 0;
    int32_t PadWidth = 0;
    int32_t MinWidth;
};

class VLabelNodeTableColumnEnd : public VLabelNodeAbstract
{
public:
    explicit VLabelNodeTableColumnEnd(std::shared_ptr<VLabelNodeTableColumn> column)
        : Column(std::move(column))
    {
    }

    bool IsLineItem() const override { return true; }
    // Stores the rectangle as wide as the column end recorded by Apply.
    void SetRect(const VIntRect& rect) override;
    std::wstring GetPlainText() const override { return L" "; }
    bool IsPlaced() const override { return true; }
    void Apply(ILabelCanvas& canvas, VLabelLayoutState& state) override;
    VLabelNodePtr MakeInverse() override { return nullptr; }

private:
    std::shared_ptr<VLabelNodeTableColumn> Column;
    int32_t EndWidth = 0;
};

class VLabelNodeTableRow : public VLabelNodeAbstract
{
public:
    bool IsPlaced() const override { return false; }
    void Apply(ILabelCanvas& canvas, VLabelLayoutState& state) override;
    VLabelNodePtr MakeInverse() override;

    int32_t GetRowTop() const { return RowTop; }
    int32_t GetRowLeft() const { return RowLeft; }
    int32_t GetRowBottom() const { return RowBottom; }
    // RowBottom keeps the largest value it has ever been raised to.
    void RaiseBottom(int32_t bottom);

private:
    int32_t RowTop = -1;
    int32_t RowLeft = 0;
    int32_t RowBottom = 0;
};

// Ends a row: the next row starts below the lowest content of this one, two paddings further down.
class VLabelNodeTableRowEnd : public VLabelNodeNewParagraph
{
public:
    bool IsLineItem() const override { return true; }
    void Apply(ILabelCanvas& canvas, VLabelLayoutState& state) override;
};

class VLabelNodeTableCell : public VLabelNodeAbstract
{
public:
    bool IsPlaced() const override { return false; }
    void Apply(ILabelCanvas& canvas, VLabelLayoutState& state) override;
    VLabelNodePtr MakeInverse() override;

private:
    VIntRect SavedBounds;
};

class VLabelNodeTableCellEnd : public VLabelNodeAbstract
{
public:
    explicit VLabelNodeTableCellEnd(const VIntRect& bounds) : SavedBounds(bounds) {}

    bool IsLineItem() const override { return true; }
    std::wstring GetPlainText() const override { return L" "; }
    bool IsPlaced() const override { return true; }
    void Apply(ILabelCanvas& canvas, VLabelLayoutState& state) override;
    VLabelNodePtr MakeInverse() override { return nullptr; }

private:
    VIntRect SavedBounds;
};

} // namespace Ostrolux

/*
 * Carries out each node's step of the layout: moving the state's pen (X, Y, Bounds), changing the
 * canvas font, and undoing tags. An inverse node either copies the values its opening node saved
 * on its first Apply, or, for tables and columns, holds that node and reads it live. Text, bullets
 * and images push ContentBottom down, and the current row follows it. Tables work through the
 * state: column ends add edges until the table end freezes them, cells read their area from those
 * edges, and rows and table ends add horizontal lines for the shading. Pixel sums are taken in 64
 * bits and clamped to the 32-bit range.
 */
#include "toolkit/label/LabelNodes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace Ostrolux
{

namespace
{

// The line height h of the canvas's current font, measured on a fixed sample string.
int32_t LineHeight(ILabelCanvas& canvas)
{
    return canvas.TextHeight(L"|MqygT");
}

// A 64-bit value held within the 32-bit range.
int32_t Clamp32(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// h + trunc(h x factor), the product taken in single precision.
int32_t LineAdvance(int32_t h, float factor)
{
    // Example: h = 16 and factor 0.3 give trunc(4.8) = 4, so the advance is 20. A NaN or infinite
    // product leaves the advance at h.
    const float extra = std::trunc(static_cast<float>(h) * factor);
    if (!std::isfinite(extra))
        return h;
    // The ±2e9 clamp keeps the float-to-integer conversion in range before the 32-bit clamp.
    return Clamp32(int64_t{h} + static_cast<int64_t>(std::clamp(extra, -2e9f, 2e9f)));
}

// ContentBottom only grows. Inside a row, the row's bottom follows it, so the row end can place
// the next row below its tallest cell.
void RaiseContentBottom(VLabelLayoutState& state, int32_t bottom)
{
    state.ContentBottom = std::max(state.ContentBottom, bottom);
    if (state.CurrentRow != nullptr)
        state.CurrentRow->RaiseBottom(state.ContentBottom);
}

// Changes only the colour; face, size and style bits stay.
void SetFontColor(ILabelCanvas& canvas, TColor color)
{
    VLabelFont font = canvas.GetFont();
    font.Color = color;
    canvas.SetFont(font);
}

// Shared by every label in the process; being atomic, it lets NewLinkId run on several threads.
std::atomic<int32_t> NextLinkId{0};

} // namespace

int32_t NewLinkId()
{
    // Wraps to 0 after the largest identifier rather than overflowing.
    int32_t id = NextLinkId.load();
    // When the exchange fails, id is reloaded with the current value and the loop retries. Each
    // caller therefore returns the value it advanced from, and the value after the largest
    // identifier is 0.
    while (!NextLinkId.compare_exchange_weak(id, id == std::numeric_limits<int32_t>::max() ? 0 : id + 1))
    {
    }
    return id;
}

void VLabelNodeText::Apply(ILabelCanvas& canvas, VLabelLayoutState& state)
{
    // The run is drawn at its placed rectangle's corner. The bottom it raises lies one text height
    // below whichever of Y and that corner is further down.
    if (!state.MeasureOnly)
        canvas.DrawText(NodeRect.left, NodeRect.top, RunText);
    state.X = Clamp32(int64_t{state.X} + canvas.TextWidth(RunText));
    RaiseContentBottom(state, Clamp32(int64_t{std::max(state.Y, NodeRect.top)} + canvas.TextHeight(RunText)));
}

void VLabelNodeNewLine::Apply(ILabelCanvas& canvas, VLabelLayoutState& state)
{
    // h is taken in the font current at the break, so a break inside bold or heading text uses
    // that font's height. SpacingFactor picks line or paragraph spacing.
    state.Y = Clamp32(int64_t{state.Y} + LineAdvance(LineHeight(canvas), SpacingFactor(state)));
    state.X = state.Bounds.left;
}

void VLabelNodeColor::Apply(ILabelCanvas& canvas, VLabelLayoutState&)
{
    // The replaced colour is saved on every Apply, but the inverse keeps the one from the first
    // Apply.
    SavedColor = canvas.GetFont().Color;
    SetFontColor(canvas, TextColor);
}

VLabelNodePtr VLabelNodeColor::MakeInverse()
{
    return std::make_shared<VLabelNodeColor>(SavedColor);
}

void VLabelNodeHeading::Apply(ILabelCanvas& canvas, VLabelLayoutState&)
{
    // Face, size and colour are replaced, while the bold, italic and underline bits of the font
    // before the heading stay.
    SavedFont = canvas.GetFont();
    VLabelFont font = SavedFont;
    font.Name = HeadingFontName;
    font.Size = HeadingFontSize;
    font.Color = HeadingFontColor;
    canvas.SetFont(font);
}

VLabelNodePtr VLabelNodeHeading::MakeInverse()
{
    return std::make_shared<VLabelNodeHeadingInverse>(SavedFont);
}

void VLabelNodeHeadingInverse::Apply(ILabelCanvas& canvas, VLabelLayoutState& state)
{
    // The advance must be measured before the font is put back. Example: heading h = 22, spacing 0
    // and restored h = 16 move Y by 6, so the next 16-pixel break completes a 22-pixel heading
    // line.
    const int32_t advance = LineAdvance(LineHeight(canvas), state.LineSpacing);
    canvas.SetFont(RestoreFont);
    state.Y = Clamp32(int64_t{state.Y} + advance - LineHeight(canvas));
}

void VLabelNodeIndentLeft::Apply(ILabelCanvas&, VLabelLayoutState& state)
{
    SavedBounds = state.Bounds;
    // The indent is added to the current left edge, so nested indents add up.
    state.Bounds.left = Clamp32(int64_t{state.Bounds.left} + state.IndentSize);
    state.X = state.Bounds.left;
}

VLabelNodePtr VLabelNodeIndentLeft::MakeInverse()
{
    return std::make_shared<VLabelNodeIndentUndo>(SavedBounds);
}

void VLabelNodeIndentUndo::Apply(ILabelCanvas&, VLabelLayoutState& state)
{
    state.Bounds = RestoreBounds;
    state.X = state.Bounds.left;
}

void VLabelNodeLink::Apply(ILabelCanvas& canvas, VLabelLayoutState& state)
{
    // The enclosing link and colour are saved so the undo restores nesting. The hot colour is
    // chosen afresh at each Apply, so a repaint after SetHotLinkId recolours the link.
    SavedLinkId = state.CurrentLinkId;
    SavedColor = canvas.GetFont().Color;
    state.CurrentLinkId = LinkId;
    SetFontColor(canvas, state.HotLinkId == LinkId ? state.HotLinkColor : state.LinkColor);
}

VLabelNodePtr VLabelNodeLink::MakeInverse()
{
    return std::make_shared<VLabelNodeLinkUndo>(SavedLinkId, SavedColor);
}

void VLabelNodeLinkUndo::Apply(ILabelCanvas& canvas, VLabelLayoutState& state)
{
    state.CurrentLinkId = RestoreLinkId;
    VLabelFont font = canvas.GetFont();
    font.Color = RestoreColor;
    // Underline is cleared even if it was on before the link.
    font.Underline = false;
    canvas.SetFont(font);
}

void VLabelNodeDotPoint::Apply(ILabelCanvas& canvas, VLabelLayoutState& state)
{
    // A measuring pass neither draws the bullet nor raises ContentBottom.
    if (state.MeasureOnly)
        return;
    const int32_t h = LineHeight(canvas);
    // The bullet is centred in the indent left of the text. Example: left 115 and indent 15 give
    // centre 108, so a 10-pixel image is drawn from 103.
    const int32_t center = NodeRect.left - state.IndentSize / 2;
    if (ImageIndex != -1 && state.Images != nullptr)
    {
        const ILabelImageList& images = *state.Images;
        // The image is centred vertically on the line: top = rect top + h/2 − image height/2.
        const int32_t top = NodeRect.top + h / 2 - images.GetHeight() / 2;
        canvas.DrawImage(images, ImageIndex, center - images.GetWidth() / 2, top);
        RaiseContentBottom(state, top + images.GetHeight());
    }
    else
    {
        canvas.DrawText(center - canvas.TextWidth(BulletText) / 2, NodeRect.top, BulletText);
        RaiseContentBottom(state, NodeRect.top + canvas.TextHeight(BulletText));
    }
}

VIntRect VLabelNodeInlineImage::GetRect() const
{
    return {NodeRect.left, NodeRect.top, NodeRect.left + ImageWidth, NodeRect.top + ImageHeight};
}

void VLabelNodeInlineImage::Apply(ILabelCanvas& canvas, VLabelLayoutState& state)
{
    // With no index or no image list, the image takes no space and X stays.
    if (ImageIndex == -1 || state.Images == nullptr)
        return;
    // The size is recorded here for GetRect, so GetRect reports it only after an Apply.
    ImageWidth = state.Images->GetWidth();
    ImageHeight = state.Images->GetHeight();
    // The top is clamped so the image never starts above y = 0.
    const int32_t top = std::max(0, NodeRect.top + LineHeight(canvas) / 2 - ImageHeight / 2);
    if (!state.MeasureOnly)
        canvas.DrawImage(*state.Images, ImageIndex, NodeRect.left, top);
    RaiseContentBottom(state, top + ImageHeight);
    state.X = Clamp32(int64_t{state.X} + ImageWidth);
}

int32_t VLabelNodeTable::GetFirstEdge() const
{
    return ColumnEdges.empty() ? 0 : ColumnEdges.front();
}

int32_t VLabelNodeTable::GetLastEdge() const
{
    return ColumnEdges.empty() ? 0 : ColumnEdges.back();
}

int32_t VLabelNodeTable::GetEdge(int32_t index, int32_t fallback) const
{
    // A negative index, as ColumnIndex is before the first cell of a row, gives the fallback.
    if (index < 0 || static_cast<size_t>(index) >= ColumnEdges.size())
        return fallback;
    return ColumnEdges[static_cast<size_t>(index)];
}

void VLabelNodeTable::EndRow()
{
    ++RowCount;
    // Resetting to -1 makes the next row's first cell land on column 0.
    ColumnIndex = -1;
}

void VLabelNodeTable::Apply(ILabelCanvas&, VLabelLayoutState& state)
{
    SavedBounds = state.Bounds;
    // The enclosing table and bounds are saved so the table end can restore them; nested tables
    // chain through OuterTable.
    OuterTable = state.CurrentTable;
    state.CurrentTable = this;
    TableTop = state.Y;
    // Every pass numbers the cells of its rows from the first column, even when a cell stood outside
    // a row in the pass before.
    ColumnIndex = -1;
    // The first edge is X where the table starts; it is set only while the list is empty.
    if (ColumnEdges.empty())
        ColumnEdges.push_back(state.X);
}

VLabelNodePtr VLabelNodeTable::MakeInverse()
{
    // shared_from_this needs this table to be owned by a shared_ptr. The end node then reads the
    // current edges and bounds at every pass.
    return std::make_shared<VLabelNodeTableEnd>(shared_from_this());
}

void VLabelNodeTableEnd::Apply(ILabelCanvas&, VLabelLayoutState& state)
{
    if (const VLabelNodeTable* table = state.CurrentTable)
    {
        const int32_t first = table->GetFirstEdge();
        const int32_t last = table->GetLastEdge();
        // Two lines span the first to the last edge, one padding above the table's top and one
        // above the current Y.
        for (const int32_t y : {table->GetTableTop() - state.TablePadding, state.Y - state.TablePadding})
            state.TableLines.emplace_back(first, y, last, y);
    }
    // Freezing the edges stops column ends in later passes from adding more. Only the left and
    // right bounds are restored; top keeps the row ends' value.
    OwnerTable->SetEdgesComplete();
    state.CurrentTable = OwnerTable->GetOuterTable();
    state.Bounds.left = OwnerTable->GetSavedBounds().left;
    state.Bounds.right = OwnerTable->GetSavedBounds().right;
}

VIntRect VLabelNodeTableColumn::GetRect() const
{
    return {NodeRect.left, NodeRect.top, NodeRect.left + PadWidth, NodeRect.bottom};
}

void VLabelNodeTableColumn::Apply(ILabelCanvas&, VLabelLayoutState& state)
{
    // The padding moves both the margin and X; ColumnLeft marks where the column's content starts.
    state.Bounds.left = Clamp32(int64_t{state.Bounds.left} + state.TablePadding);
    state.X = Clamp32(int64_t{state.X} + state.TablePadding);
    PadWidth = state.TablePadding;
    ColumnLeft = state.X;
}

VLabelNodePtr VLabelNodeTableColumn::MakeInverse()
{
    return std::make_shared<VLabelNodeTableColumnEnd>(shared_from_this());
}

void VLabelNodeTableColumnEnd::SetRect(const VIntRect& rect)
{
    NodeRect = rect;
    NodeRect.right = Clamp32(int64_t{rect.left} + EndWidth);
}

void VLabelNodeTableColumnEnd::Apply(ILabelCanvas&, VLabelLayoutState& state)
{
    const int32_t oldX = state.X;
    // Example: X 140, column left 52, minimum width 100 and paddings 2 and 10 give max(140, 152) +
    // 10 = 162.
    const int32_t edge =
        Clamp32(std::max(int64_t{oldX}, int64_t{Column->GetColumnLeft()} + Column->GetMinWidth()) +
                std::max(state.TablePadding, state.ColumnPadding));
    if (state.CurrentTable != nullptr && !state.CurrentTable->IsEdgesComplete())
        state.CurrentTable->AddColumnEdge(edge);
    // EndWidth is kept for SetRect, so a later placement spans from the content's end to the edge.
    EndWidth = Clamp32(int64_t{edge} - oldX);
    state.Bounds.left = state.X = edge;
    NodeRect = {oldX, NodeRect.top, edge, NodeRect.bottom};
}

void VLabelNodeTableRow::RaiseBottom(int32_t bottom)
{
    RowBottom = std::max(RowBottom, bottom);
}

void VLabelNodeTableRow::Apply(ILabelCanvas&, VLabelLayoutState& state)
{
    state.CurrentRow = this;
    RowTop = state.Y;
    RowLeft = state.Bounds.left;
    if (const VLabelNodeTable* table = state.CurrentTable)
    {
        const int32_t y = state.Y - state.TablePadding;
        // The row's shading line lies one padding above the row, across the table's edges.
        state.TableLines.emplace_back(table->GetFirstEdge(), y, table->GetLastEdge(), y);
    }
}

VLabelNodePtr VLabelNodeTableRow::MakeInverse()
{
    return std::make_shared<VLabelNodeTableRowEnd>();
}

void VLabelNodeTableRowEnd::Apply(ILabelCanvas&, VLabelLayoutState& state)
{
    if (const VLabelNodeTableRow* row = state.CurrentRow)
    {
        state.Bounds.left = state.X = row->GetRowLeft();
        // Example: a row bottom of 80 with padding 2 starts the next row at 84, at the row's left
        // margin. This Apply replaces the paragraph advance entirely; only the plain text of a
        // paragraph break is inherited.
        state.Y = state.Bounds.top = Clamp32(int64_t{row->GetRowBottom()} + 2 * int64_t{state.TablePadding});
    }
    if (state.CurrentTable != nullptr)
        state.CurrentTable->EndRow();
    state.CurrentRow = nullptr;
}

void VLabelNodeTableCell::Apply(ILabelCanvas&, VLabelLayoutState& state)
{
    SavedBounds = state.Bounds;
    // Outside a table, the cell area before padding is 0 to 1.
    int32_t left = 0;
    int32_t right = 1;
    if (VLabelNodeTable* table = state.CurrentTable)
    {
        // Each cell moves to the next column, so the third cell of a row spans edges 2 to 3; a
        // missing edge falls back to 0 or 1.
        table->NextColumn();
        left = table->GetColumnLeft();
        right = table->GetColumnRight();
    }
    if (const VLabelNodeTableRow* row = state.CurrentRow)
        state.Y = state.Bounds.top = row->GetRowTop();
    state.Bounds = {Clamp32(int64_t{left} + state.TablePadding), state.Y,
                    Clamp32(int64_t{right} - state.TablePadding), SavedBounds.bottom};
}

VLabelNodePtr VLabelNodeTableCell::MakeInverse()
{
    return std::make_shared<VLabelNodeTableCellEnd>(SavedBounds);
}

void VLabelNodeTableCellEnd::Apply(ILabelCanvas&, VLabelLayoutState& state)
{
    // The bounds saved at the cell's first Apply come back. The rectangle runs from X to the right
    // edge of the column the cell used.
    state.Bounds = SavedBounds;
    const int32_t right = state.CurrentTable != nullptr ? state.CurrentTable->GetColumnRight() : 1;
    NodeRect = {state.X, state.Y, right, NodeRect.bottom};
}

} // namespace Ostrolux

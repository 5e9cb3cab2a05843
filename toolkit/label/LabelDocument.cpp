#include "toolkit/label/LabelDocument.h"

#include "toolkit/label/MarkupReader.h"

#include <algorithm>
#include <cwctype>
#include <limits>

namespace Ostrolux
{

namespace
{

// The line height that placement uses.
int32_t PlacementLineHeight(ILabelCanvas& canvas)
{
    return canvas.TextHeight(L"XyQmgI");
}

// Single characters and blank runs are never broken: every character but the last is white space.
bool IsUnbreakable(std::wstring_view run)
{
    return std::all_of(run.begin(), run.end() - 1,
                       [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; });
}

// The largest n for which the first n characters of the text, drawn at x, end at or before right
// (text widths grow with the text). The prefixes measured first double in length until one does not
// fit, so a run far longer than a line costs what the line costs, not what the run costs.
size_t LongestFittingPrefix(ILabelCanvas& canvas, std::wstring_view text, int32_t x, int32_t right)
{
    const auto fits = [&](size_t length)
    { return int64_t{x} + canvas.TextWidth(text.substr(0, length)) <= right; };
    size_t low = 0;
    size_t high = text.size();
    for (size_t step = 1; low < high; step *= 2)
    {
        const size_t probe = low + std::min(step, high - low);
        if (!fits(probe))
        {
            high = probe - 1;
            break;
        }
        low = probe;
    }
    while (low < high)
    {
        const size_t middle = low + (high - low + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

// The text without the characters up to and including the space (code 32) at its start.
std::wstring_view SkipMarkupBlanks(std::wstring_view text)
{
    while (!text.empty() && static_cast<uint32_t>(text.front()) <= 32)
        text.remove_prefix(1);
    return text;
}

bool IsLineBreak(const VLabelNodeAbstract& node)
{
    return dynamic_cast<const VLabelNodeNewLine*>(&node) != nullptr;
}

// A line break applied to the state and added to the produced nodes; returns the new line's top.
int32_t StartNewLine(ILabelCanvas& canvas, VLabelLayoutState& state, VLabelNodeList& produced)
{
    auto newLine = std::make_shared<VLabelNodeNewLine>();
    newLine->Apply(canvas, state);
    produced.push_back(std::move(newLine));
    return state.Y;
}

void AddLinkRect(VLabelLayoutState& state, const VIntRect& rect)
{
    if (state.CurrentLinkId != -1)
        state.LinkRects[state.CurrentLinkId].push_back(rect);
}

} // namespace

void PaintTableBands(ILabelCanvas& canvas, std::vector<VIntRect> lines, TColor headerColor, TColor rowColor,
                     int32_t padding)
{
    std::stable_sort(lines.begin(), lines.end(),
                     [](const VIntRect& a, const VIntRect& b) { return a.top < b.top; });
    for (size_t i = 0; i + 1 < lines.size(); i += 2)
    {
        VIntRect band(lines[i].left, lines[i].top, lines[i].right, lines[i + 1].top);
        if (i == 0)
        {
            band.top += padding;
            band.bottom += padding / 2;
        }
        const TColor color = i == 0 ? headerColor : rowColor;
        if (color != clNone)
            canvas.FillRect(band, color);
    }
}

VLabelDocument::VLabelDocument(VLabelCanvasFactory measuringCanvas, VLabelVariant variant)
    : MeasuringCanvas(std::move(measuringCanvas)), Variant(variant),
      TableRowBackgroundColor(BlendWithWindowColor(clMenu, 0.5f)),
      TableHeaderColor(BlendWithWindowColor(clGradientInactiveCaption, 0.7f))
{
}

void VLabelDocument::SetLines(std::vector<std::wstring> lines)
{
    Lines = std::move(lines);
    Relayout();
}

void VLabelDocument::SetText(std::wstring_view text)
{
    SetLines(SplitMarkupLines(text));
}

void VLabelDocument::SetFont(const VLabelFont& font)
{
    Font = font;
    Relayout();
}

void VLabelDocument::SetLineSpacing(float factor)
{
    LineSpacing = factor;
    Relayout();
}

void VLabelDocument::SetParagraphSpacing(float factor)
{
    ParagraphSpacing = factor;
    Relayout();
}

void VLabelDocument::SetIndentSize(int32_t size)
{
    if (size == IndentSize)
        return;
    IndentSize = size;
    Relayout();
}

void VLabelDocument::SetTablePadding(int32_t padding)
{
    if (padding >= 0)
        TablePadding = padding;
}

void VLabelDocument::SetColumnPadding(int32_t padding)
{
    if (padding >= 0)
        ColumnPadding = padding;
}

VLabelLayoutState VLabelDocument::InitLayoutState() const
{
    VLabelLayoutState state;
    state.Bounds = {0, 0, Width, Height};
    state.IndentSize = IndentSize;
    state.LineSpacing = LineSpacing;
    state.ParagraphSpacing = ParagraphSpacing;
    state.LinkColor = LinkColor;
    state.HotLinkColor = HotLinkColor;
    state.TablePadding = TablePadding;
    state.ColumnPadding = ColumnPadding;
    state.HotLinkId = HotLinkId;
    state.Images = Images;
    return state;
}

std::unique_ptr<ILabelCanvas> VLabelDocument::NewMeasuringCanvas() const
{
    std::unique_ptr<ILabelCanvas> canvas = MeasuringCanvas ? MeasuringCanvas() : nullptr;
    if (canvas == nullptr)
        canvas = std::make_unique<VNullLabelCanvas>();
    canvas->SetFont(Font);
    return canvas;
}

VLabelNodeList VLabelDocument::BuildNodes(ILabelCanvas& canvas, VLabelLayoutState& state)
{
    VMarkupReader reader;
    VLabelNodeList nodes = reader.Read(Lines, canvas, state);
    ParseErrors = reader.GetParseErrors();
    Tables = reader.HasTables();
    return nodes;
}

void VLabelDocument::Layout(VLabelLayoutState& state, VLabelNodeList* nodesOut)
{
    std::unique_ptr<ILabelCanvas> canvas = NewMeasuringCanvas();
    state.MeasureOnly = true;
    const VIntPoint size = state.Bounds.Size();
    if (size.x < 2 || size.y < 1)
    {
        state.MeasureOnly = false;
        return;
    }
    state.Y = state.Bounds.top;

    // Reading pass on a copy of the state: it records what the inverse nodes need.
    VLabelLayoutState reading = state;
    VLabelNodeList nodes = BuildNodes(*canvas, reading);
    // The placement starts in the label's font, whatever tags the text left open.
    canvas->SetFont(Font);

    // Placement pass; the list grows while it is walked.
    VIntRect last(state.Bounds.left, state.Bounds.top, state.Bounds.left, state.Bounds.top);
    int32_t lowest = 0;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        VLabelNodeAbstract& node = *nodes[i];
        const VIntRect place(std::max(last.right, state.Bounds.left), state.Y, state.Bounds.right,
                             state.Bounds.bottom);
        if (!node.IsPlaced())
        {
            node.Apply(*canvas, state);
            continue;
        }
        node.SetRect(place);
        VLabelNodeList produced;
        auto* text = dynamic_cast<VLabelNodeText*>(&node);
        if (IsLineBreak(node))
        {
            node.Apply(*canvas, state);
            last.right = state.Bounds.left;
        }
        else if (!node.IsLineItem())
        {
            // A bullet: drawn at paint time beside its rectangle.
        }
        else if (text != nullptr)
            WrapTextNode(*canvas, state, *text, produced, place, lowest, last);
        else
            PlaceInlineBox(*canvas, state, node, produced, place, lowest, last);

        if (produced.empty())
            continue;
        // The pieces of a link count for it; the rectangles of the inserted line breaks are never set.
        for (const VLabelNodePtr& piece : produced)
        {
            if (piece->IsPlaced() && !IsLineBreak(*piece))
                AddLinkRect(state, piece->GetRect());
        }
        if (text != nullptr)
            text->SetRunText(std::wstring());
        const size_t count = produced.size();
        nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(i),
                     std::make_move_iterator(produced.begin()), std::make_move_iterator(produced.end()));
        // A broken text node, now empty, is walked once more and places nothing; a box is done.
        i += text != nullptr ? count - 1 : count;
    }

    state.Bounds.bottom = lowest + state.Bounds.top + 1;
    if (nodesOut != nullptr)
        *nodesOut = std::move(nodes);
    state.MeasureOnly = false;
}

void VLabelDocument::WrapTextNode(ILabelCanvas& canvas, VLabelLayoutState& state, VLabelNodeText& node,
                                  VLabelNodeList& produced, const VIntRect& place, int32_t& lowest,
                                  VIntRect& last)
{
    const std::wstring run = node.GetRunText();
    if (run.empty())
        return;
    // The part of the run not yet placed. (The node itself is emptied once its pieces are in the list.)
    std::wstring_view text = run;
    const int32_t lineH = PlacementLineHeight(canvas);
    const auto measure = [&canvas](std::wstring_view piece, const VIntPoint& at)
    { return VIntRect(at.x, at.y, at.x + canvas.TextWidth(piece), at.y + canvas.TextHeight(piece)); };

    const VIntRect whole = measure(text, place.TopLeft());
    if (whole.right <= state.Bounds.right || IsUnbreakable(text))
    {
        node.SetRect(whole);
        node.Apply(canvas, state);
        lowest = std::max(lowest, whole.top + lineH);
        AddLinkRect(state, whole);
        last = whole;
        return;
    }

    // The candidate for the next piece is text[0, cut); the rest of text is the remainder. A line is
    // filled greedily: the candidate is cut before its last break character until it fits; without
    // one it moves to a new line, or, at the margin, loses characters from its end.
    size_t cut = text.size();
    bool breakCharacters = true;
    bool forced = false;
    VIntPoint position = place.TopLeft();
    // The longest prefix of text that fits at position, found once for each text and position:
    // a longer candidate never fits, so it needs no measuring.
    constexpr size_t NotMeasured = std::numeric_limits<size_t>::max();
    size_t fitting = NotMeasured;
    const auto fits = [&]
    {
        if (fitting == NotMeasured)
            fitting = LongestFittingPrefix(canvas, text, position.x, state.Bounds.right);
        return cut <= fitting;
    };
    while (true)
    {
        if (cut == 0)
        {
            lowest = std::max(lowest, position.y + lineH);
            break;
        }
        if (!fits() && !forced)
        {
            if (breakCharacters)
            {
                // Cutting before the last break character again and again stops at the last one that
                // leaves a fitting candidate; when only the first character is one, break characters
                // are no use for the rest of this run.
                const size_t at = text.substr(0, fitting + 1).find_last_of(L" -@");
                if (at != std::wstring_view::npos && at > 0)
                {
                    cut = at;
                    continue;
                }
                if (at == 0)
                {
                    breakCharacters = false;
                    cut = text.size();
                    lowest = std::max(lowest, position.y + lineH);
                    continue;
                }
            }
            if (position.x != state.Bounds.left)
            {
                position = VIntPoint(state.Bounds.left, StartNewLine(canvas, state, produced));
                text = SkipMarkupBlanks(text);
                cut = text.size();
                fitting = NotMeasured;
                lowest = std::max(lowest, position.y + lineH);
                continue;
            }
            // At the margin the candidate holds no break character: it loses characters from its end
            // until it fits, down to one character, which is placed all the same.
            cut = std::max<size_t>(fitting, 1);
            forced = fitting == 0;
            continue;
        }

        // The candidate fits (or is a forced single character): it becomes a piece of its own.
        const VIntRect rect = measure(text.substr(0, cut), position);
        auto piece = std::make_shared<VLabelNodeText>(std::wstring(text.substr(0, cut)));
        piece->SetRect(rect);
        piece->Apply(canvas, state);
        produced.push_back(std::move(piece));
        last = rect;
        forced = false;
        text = SkipMarkupBlanks(text.substr(cut));
        cut = text.size();
        fitting = NotMeasured;
        if (text.empty())
        {
            lowest = std::max(lowest, rect.top + lineH);
            continue;
        }
        position = VIntPoint(state.Bounds.left, StartNewLine(canvas, state, produced));
        lowest = std::max(lowest, position.y + lineH);
    }
}

void VLabelDocument::PlaceInlineBox(ILabelCanvas& canvas, VLabelLayoutState& state, VLabelNodeAbstract& node,
                                    VLabelNodeList& produced, VIntRect place, int32_t& lowest, VIntRect& last)
{
    if (node.GetRect().right > state.Bounds.right && place.left != state.Bounds.left)
    {
        StartNewLine(canvas, state, produced);
        place = state.Bounds;
        place.top = state.Y;
    }
    node.SetRect(place);
    last = node.GetRect();
    lowest = std::max(lowest, last.top + PlacementLineHeight(canvas));
    AddLinkRect(state, last);
}

void VLabelDocument::Relayout()
{
    Nodes.clear();
    LinkRects.clear();
}

std::optional<int32_t> VLabelDocument::SetBounds(int32_t width, int32_t height)
{
    std::optional<int32_t> laidOutHeight;
    if (width != LastLayoutWidth)
    {
        LastLayoutWidth = width;
        VLabelLayoutState state = InitLayoutState();
        state.Bounds = {0, 0, width, height};
        Layout(state, &Nodes);
        LinkRects = state.LinkRects;
        laidOutHeight = state.Bounds.bottom - state.Bounds.top;
    }
    Width = width;
    Height = height;
    return laidOutHeight;
}

std::optional<int32_t> VLabelDocument::EnsureLayout()
{
    if (!Nodes.empty() || Lines.empty())
        return std::nullopt;
    LastLayoutWidth = -1;
    return SetBounds(Width, Height);
}

void VLabelDocument::Paint(ILabelCanvas& canvas)
{
    canvas.SetFont(Font);
    if (Tables)
    {
        std::unique_ptr<ILabelCanvas> measuring = NewMeasuringCanvas();
        VLabelLayoutState state = InitLayoutState();
        for (const VLabelNodePtr& node : Nodes)
            node->Apply(*measuring, state);
        PaintTableBands(canvas, state.TableLines, TableHeaderColor, TableRowBackgroundColor, TablePadding);
    }
    VLabelLayoutState state = InitLayoutState();
    for (const VLabelNodePtr& node : Nodes)
        node->Apply(canvas, state);
}

std::wstring VLabelDocument::GetPlainText()
{
    std::unique_ptr<ILabelCanvas> canvas = NewMeasuringCanvas();
    VLabelLayoutState state = InitLayoutState();
    std::wstring text;
    for (const VLabelNodePtr& node : BuildNodes(*canvas, state))
        text += node->GetPlainText();
    return text;
}

VIntPoint VLabelDocument::GetPreferredSize()
{
    const std::wstring plain = GetPlainText();
    std::unique_ptr<ILabelCanvas> canvas = NewMeasuringCanvas();
    int32_t widest = 0;
    for (const std::wstring& line : SplitMarkupLines(plain))
        widest = std::max(widest, canvas->TextWidth(line));

    const int32_t cap = Variant == VLabelVariant::Kestrune ? 1024 : 400;
    const int32_t width = widest > 400 && widest < 500 ? widest : std::max(std::min(widest, cap), 250);

    VLabelLayoutState state = InitLayoutState();
    state.Bounds = {0, 0, width, 999};
    // Laid out into a list of its own: the label's layout stays the one for its own width.
    VLabelNodeList nodes;
    Layout(state, &nodes);
    return {width, state.Bounds.bottom - state.Bounds.top};
}

int32_t VLabelDocument::HitTestLink(const VIntPoint& point) const
{
    if (point.x < 0 || point.y < 0 || point.x >= Width || point.y >= Height)
        return -1;
    int32_t hit = -1;
    for (const auto& [id, rects] : LinkRects)
    {
        if (std::any_of(rects.begin(), rects.end(),
                        [&point](const VIntRect& r) { return r.Contains(point); }))
            hit = id;
    }
    return hit;
}

const VLabelNodeLink* VLabelDocument::FindLink(int32_t linkId) const
{
    for (const VLabelNodePtr& node : Nodes)
    {
        const auto* link = dynamic_cast<const VLabelNodeLink*>(node.get());
        if (link != nullptr && link->GetLinkId() == linkId)
            return link;
    }
    return nullptr;
}

} // namespace Ostrolux

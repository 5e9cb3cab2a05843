#pragma once

// The engine of the rich-text label VFormatLabel, free of any window: the mark-up lines and the
// label's settings, the node list read from them, laying the nodes out for a width (line breaking,
// inline boxes, link rectangles), painting them on a canvas, the plain text of the mark-up, the size
// a message needs and link hit testing.
//
// Measuring runs on canvases that the factory passed at construction makes, each starting in the
// label's font. The node list is laid out once per width and text; painting and link colouring
// replay it.

#include "toolkit/drawing/Colors.h"
#include "toolkit/drawing/IntGeometry.h"
#include "toolkit/label/LabelCanvas.h"
#include "toolkit/label/LabelNodes.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Ostrolux
{

// The program a label serves. The updater's label has no "help://" links and lets a message grow to
// 1024 pixels wide instead of 400.
enum class VLabelVariant
{
    Ostrolux,
    Kestrune,
};

// Sorts the horizontal table lines by their top and fills the band between lines i and i + 1 for i =
// 0, 2, 4, ...: the first band (the header row, moved down by the padding at its top and half the
// padding at its bottom) with the header colour, the others with the row colour.
void PaintTableBands(ILabelCanvas& canvas, std::vector<VIntRect> lines, TColor headerColor, TColor rowColor,
                     int32_t padding);

class VLabelDocument
{
public:
    VLabelDocument(VLabelCanvasFactory measuringCanvas, VLabelVariant variant);

    VLabelVariant GetVariant() const { return Variant; }

    // Text and settings. The setters that change the layout (text, font, spacings, indent size) empty
    // the node list, so the next paint lays the text out again; the others keep the layout.
    const std::vector<std::wstring>& GetLines() const { return Lines; }
    void SetLines(std::vector<std::wstring> lines);
    // Split into lines at CR, LF or CR LF.
    void SetText(std::wstring_view text);
    const VLabelFont& GetFont() const { return Font; }
    void SetFont(const VLabelFont& font);
    float GetLineSpacing() const { return LineSpacing; }
    void SetLineSpacing(float factor);
    float GetParagraphSpacing() const { return ParagraphSpacing; }
    void SetParagraphSpacing(float factor);
    int32_t GetIndentSize() const { return IndentSize; }
    void SetIndentSize(int32_t size);
    TColor GetLinkColor() const { return LinkColor; }
    void SetLinkColor(TColor color) { LinkColor = color; }
    TColor GetHotLinkColor() const { return HotLinkColor; }
    void SetHotLinkColor(TColor color) { HotLinkColor = color; }
    TColor GetTableRowBackgroundColor() const { return TableRowBackgroundColor; }
    void SetTableRowBackgroundColor(TColor color) { TableRowBackgroundColor = color; }
    TColor GetTableHeaderColor() const { return TableHeaderColor; }
    void SetTableHeaderColor(TColor color) { TableHeaderColor = color; }
    int32_t GetTablePadding() const { return TablePadding; }
    // A negative padding is ignored.
    void SetTablePadding(int32_t padding);
    int32_t GetColumnPadding() const { return ColumnPadding; }
    void SetColumnPadding(int32_t padding);
    const ILabelImageList* GetImages() const { return Images; }
    void SetImages(const ILabelImageList* images) { Images = images; }
    // The link under the mouse, -1 for none; painted in HotLinkColor.
    int32_t GetHotLinkId() const { return HotLinkId; }
    void SetHotLinkId(int32_t id) { HotLinkId = id; }

    // What the last reading of the mark-up found wrong, empty when nothing.
    const std::wstring& GetParseErrors() const { return ParseErrors; }
    bool HasTables() const { return Tables; }
    const VLabelNodeList& GetNodes() const { return Nodes; }
    const std::map<int32_t, std::vector<VIntRect>>& GetLinkRects() const { return LinkRects; }

    // A layout state for the client area (0, 0, width, height) with the label's settings.
    VLabelLayoutState InitLayoutState() const;
    // Reads the mark-up into a new node list, applying each node to the canvas and state; rewrites the
    // parse errors and the has-tables flag.
    VLabelNodeList BuildNodes(ILabelCanvas& canvas, VLabelLayoutState& state);
    // Lays the text out within state.Bounds: on return Bounds.bottom is Bounds.top + the lowest line
    // bottom + 1 and LinkRects holds the link pieces; nodes, when given, receives the laid-out list.
    // An area narrower than 2 or lower than 1 pixel lays nothing out.
    void Layout(VLabelLayoutState& state, VLabelNodeList* nodes);
    // Empties the node list and the link rectangles.
    void Relayout();

    // The client area changes size: a new width lays the text out again. Returns the height of the
    // laid-out text when a layout ran (for AutoSize).
    std::optional<int32_t> SetBounds(int32_t width, int32_t height);
    // Before a paint: lays the text out when the node list is empty. Returns the height as SetBounds.
    std::optional<int32_t> EnsureLayout();
    // Draws the laid-out nodes: the table shading first, then text, bullets and images.
    void Paint(ILabelCanvas& canvas);

    // The text without mark-up: paragraph breaks as "\r\n\r\n", column and cell ends as " ", bullets
    // as U+2022.
    std::wstring GetPlainText();
    // The width and height (x and y) for showing the text in a message box: the widest line of the
    // plain text, kept between 250 and 400 pixels (1024 in the updater) unless it lies between 400
    // and 500, and the height of the text laid out at that width. The label's own layout stays.
    VIntPoint GetPreferredSize();

    // The highest link identifier with a rectangle that contains the point; -1 when none does or the
    // point lies outside the client area.
    int32_t HitTestLink(const VIntPoint& point) const;
    // The first link node with this identifier, or null.
    const VLabelNodeLink* FindLink(int32_t linkId) const;

private:
    std::unique_ptr<ILabelCanvas> NewMeasuringCanvas() const;
    void WrapTextNode(ILabelCanvas& canvas, VLabelLayoutState& state, VLabelNodeText& node,
                      VLabelNodeList& produced, const VIntRect& place, int32_t& lowest, VIntRect& last);
    void PlaceInlineBox(ILabelCanvas& canvas, VLabelLayoutState& state, VLabelNodeAbstract& node,
                        VLabelNodeList& produced, VIntRect place, int32_t& lowest, VIntRect& last);

    VLabelCanvasFactory MeasuringCanvas;
    VLabelVariant Variant;

    std::vector<std::wstring> Lines;
    VLabelFont Font;
    float LineSpacing = 0;
    float ParagraphSpacing = 0.3f;
    int32_t IndentSize = 15;
    TColor LinkColor = clHotLight;
    TColor HotLinkColor = clHighlight;
    TColor TableRowBackgroundColor = clNone;
    TColor TableHeaderColor = clNone;
    int32_t TablePadding = 2;
    int32_t ColumnPadding = 10;
    const ILabelImageList* Images = nullptr;
    int32_t HotLinkId = -1;

    int32_t Width = 0;
    int32_t Height = 0;
    int32_t LastLayoutWidth = 0;
    std::wstring ParseErrors;
    bool Tables = false;
    VLabelNodeList Nodes;
    std::map<int32_t, std::vector<VIntRect>> LinkRects;
};

} // namespace Ostrolux

#pragma once

// What the rich-text label draws on: a canvas with a current font that the label's nodes change as
// they are applied, text measuring, one unclipped line of text, images of an image list and filled
// rectangles. The label's engine knows nothing else of the screen: the Qt canvas (QtLabelCanvas.h)
// draws with QPainter, and the tests measure with a fixed-pitch canvas of their own.

#include "toolkit/drawing/Colors.h"
#include "toolkit/drawing/IntGeometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Ostrolux
{

// A font as the label's nodes see it: family, size in points, style bits and colour.
struct VLabelFont
{
    std::wstring Name;
    int32_t Size = 9;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    TColor Color = clWindowText;

    bool operator==(const VLabelFont&) const = default;
};

// The images a label shows as bullets and inline images: a list of images of one size.
class ILabelImageList
{
public:
    virtual ~ILabelImageList() = default;
    virtual int32_t GetCount() const = 0;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
};

class ILabelCanvas
{
public:
    virtual ~ILabelCanvas() = default;

    virtual const VLabelFont& GetFont() const = 0;
    virtual void SetFont(const VLabelFont& font) = 0;

    // The size of the text drawn on one line in the current font. The height is the font's line
    // height, whatever characters the text holds.
    virtual int32_t TextWidth(std::wstring_view text) = 0;
    virtual int32_t TextHeight(std::wstring_view text) = 0;

    // Draws the text on one line with the top of its line at (x, y), in the current font and its
    // colour, without a background and without clipping.
    virtual void DrawText(int32_t x, int32_t y, std::wstring_view text) = 0;
    // Draws image `index` of the list with its top-left corner at (x, y); an index outside the list
    // draws nothing.
    virtual void DrawImage(const ILabelImageList& images, int32_t index, int32_t x, int32_t y) = 0;
    // Fills the rectangle (right and bottom exclusive) with the colour; clNone fills nothing.
    virtual void FillRect(const VIntRect& rect, TColor color) = 0;
};

// Makes the measuring canvases of a label: each operation that lays out or measures takes a new one.
using VLabelCanvasFactory = std::function<std::unique_ptr<ILabelCanvas>()>;

// A canvas that measures every text as 0 x 0 and draws nothing: for the operations whose result does
// not depend on sizes (the plain text of a mark-up).
class VNullLabelCanvas : public ILabelCanvas
{
public:
    const VLabelFont& GetFont() const override { return Font; }
    void SetFont(const VLabelFont& font) override { Font = font; }
    int32_t TextWidth(std::wstring_view) override { return 0; }
    int32_t TextHeight(std::wstring_view) override { return 0; }
    void DrawText(int32_t, int32_t, std::wstring_view) override {}
    void DrawImage(const ILabelImageList&, int32_t, int32_t, int32_t) override {}
    void FillRect(const VIntRect&, TColor) override {}

private:
    VLabelFont Font;
};

} // namespace Ostrolux

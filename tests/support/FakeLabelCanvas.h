#pragma once

// A fixed-pitch canvas for the label engine's tests: every character is 10 pixels wide and a line is
// 15 pixels high at 9 points (Size * 5 / 3, so the 12-point heading is 20), so sizes are exact. It
// records what is drawn. Header only: the toolkit tests include it, the Qt-free support library
// does not build it.

#include "toolkit/label/LabelCanvas.h"

#include <memory>
#include <string>
#include <vector>

namespace Ostrolux::Test
{

class VFakeLabelCanvas : public ILabelCanvas
{
public:
    static constexpr int32_t CharWidth = 10;
    static int32_t LineHeightOf(const VLabelFont& font) { return font.Size * 5 / 3; }

    struct VDrawnText
    {
        std::wstring Text;
        int32_t X;
        int32_t Y;
        VLabelFont Font;
    };
    struct VDrawnImage
    {
        int32_t Index;
        int32_t X;
        int32_t Y;
    };
    struct VFilledRect
    {
        VIntRect Rect;
        TColor Color;
    };

    const VLabelFont& GetFont() const override { return Font; }
    void SetFont(const VLabelFont& font) override { Font = font; }
    int32_t TextWidth(std::wstring_view text) override
    {
        return static_cast<int32_t>(text.size()) * CharWidth;
    }
    int32_t TextHeight(std::wstring_view) override { return LineHeightOf(Font); }
    void DrawText(int32_t x, int32_t y, std::wstring_view text) override
    {
        Texts.push_back({std::wstring(text), x, y, Font});
    }
    void DrawImage(const ILabelImageList& images, int32_t index, int32_t x, int32_t y) override
    {
        if (index >= 0 && index < images.GetCount())
            Images.push_back({index, x, y});
    }
    void FillRect(const VIntRect& rect, TColor color) override
    {
        if (color != clNone)
            Fills.push_back({rect, color});
    }

    VLabelFont Font;
    std::vector<VDrawnText> Texts;
    std::vector<VDrawnImage> Images;
    std::vector<VFilledRect> Fills;
};

class VFakeImageList : public ILabelImageList
{
public:
    VFakeImageList(int32_t count, int32_t width, int32_t height) : Count(count), Width(width), Height(height)
    {
    }

    int32_t GetCount() const override { return Count; }
    int32_t GetWidth() const override { return Width; }
    int32_t GetHeight() const override { return Height; }

private:
    int32_t Count;
    int32_t Width;
    int32_t Height;
};

// The font of the tests' labels: 9 points, so a line is 15 pixels high.
inline VLabelFont FakeLabelFont()
{
    VLabelFont font;
    font.Name = L"DejaVu Sans";
    font.Size = 9;
    return font;
}

inline VLabelCanvasFactory FakeCanvasFactory()
{
    return [] { return std::make_unique<VFakeLabelCanvas>(); };
}

} // namespace Ostrolux::Test

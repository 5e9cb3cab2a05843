#pragma once

// The rich-text label's canvas on a QPainter: fonts become QFonts (a family the system lacks falls
// back to DejaVu Sans), text is measured with QFontMetricsF on the painter's device and drawn on one
// line with the top of its line at the given point.

#include "toolkit/label/LabelCanvas.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <memory>
#include <optional>

namespace Ostrolux
{

inline const wchar_t FallbackFontFamily[] = L"DejaVu Sans";

class VQtLabelCanvas : public ILabelCanvas
{
public:
    // Draws with the painter, which must stay active while the canvas is used.
    explicit VQtLabelCanvas(QPainter& painter);
    // A canvas on a 1 x 1 image of its own, for measuring.
    VQtLabelCanvas();

    const VLabelFont& GetFont() const override { return Font; }
    void SetFont(const VLabelFont& font) override;
    int32_t TextWidth(std::wstring_view text) override;
    int32_t TextHeight(std::wstring_view text) override;
    void DrawText(int32_t x, int32_t y, std::wstring_view text) override;
    void DrawImage(const ILabelImageList& images, int32_t index, int32_t x, int32_t y) override;
    void FillRect(const VIntRect& rect, TColor color) override;

private:
    const QFontMetricsF& Metrics();

    std::unique_ptr<QImage> OwnImage;
    std::unique_ptr<QPainter> OwnPainter;
    QPainter* Painter;
    VLabelFont Font;
    std::optional<QFont> QtFont;
    std::optional<QFontMetricsF> FontMetrics;
};

// The QFont of a label font, and the label font of a QFont with the given colour.
QFont ToQFont(const VLabelFont& font);
VLabelFont FromQFont(const QFont& font, TColor color);

} // namespace Ostrolux

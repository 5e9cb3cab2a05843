/*
 * Adapts the label canvas interface to a QPainter. A label font becomes a QFont and QFontMetricsF
 * only when text is next measured or drawn, and both are dropped when SetFont changes the font.
 * Measurements round Qt's fractional metrics up to whole pixels, and drawing moves the given top
 * of the line down to Qt's baseline.
 */
#include "toolkit/label/QtLabelCanvas.h"

#include "toolkit/drawing/PaletteSystemColors.h"
#include "toolkit/label/LabelImageList.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QString>
#include <cmath>
#include <map>

namespace Ostrolux
{

namespace
{

// The family itself when the system has it, else the fallback. Asked once per family (UI thread).
QString InstalledFamily(const std::wstring& name)
{
    // Keyed by the exact name given, so each distinct spelling is looked up once and the answer is
    // kept for the life of the process.
    static std::map<std::wstring, bool> installed;
    auto found = installed.find(name);
    if (found == installed.end())
        found = installed.emplace(name, QFontDatabase::hasFamily(QString::fromStdWString(name))).first;
    return QString::fromStdWString(found->second ? name : std::wstring(FallbackFontFamily));
}

int32_t CeilToInt(qreal value)
{
    // Rounds up, so a width of 10.2 becomes 11 and the measured box is not narrower than the drawn
    // text.
    return static_cast<int32_t>(std::ceil(value));
}

} // namespace

QFont ToQFont(const VLabelFont& font)
{
    QFont qfont(InstalledFamily(font.Name));
    // A size of 0 or less keeps QFont's default point size.
    if (font.Size > 0)
        qfont.setPointSize(font.Size);
    qfont.setBold(font.Bold);
    qfont.setItalic(font.Italic);
    qfont.setUnderline(font.Underline);
    return qfont;
}

VLabelFont FromQFont(const QFont& qfont, TColor color)
{
    VLabelFont font;
    font.Name = QFontInfo(qfont).family().toStdWString();
    // pointSize() is -1 for a font sized in pixels, so QFontInfo supplies the point size that was
    // actually resolved.
    font.Size = qfont.pointSize() > 0 ? qfont.pointSize() : QFontInfo(qfont).pointSize();
    font.Bold = qfont.bold();
    font.Italic = qfont.italic();
    font.Underline = qfont.underline();
    font.Color = color;
    return font;
}

VQtLabelCanvas::VQtLabelCanvas(QPainter& painter) : Painter(&painter) {}

// The image only gives the painter a device for the metrics' resolution; nothing reads its pixels.
VQtLabelCanvas::VQtLabelCanvas()
    : OwnImage(std::make_unique<QImage>(1, 1, QImage::Format_ARGB32_Premultiplied)),
      OwnPainter(std::make_unique<QPainter>(OwnImage.get())), Painter(OwnPainter.get())
{
}

void VQtLabelCanvas::SetFont(const VLabelFont& font)
{
    // An equal font with a QFont already built keeps the cached QFont and metrics; otherwise
    // Metrics rebuilds both.
    if (font == Font && QtFont)
        return;
    Font = font;
    QtFont.reset();
    FontMetrics.reset();
}

const QFontMetricsF& VQtLabelCanvas::Metrics()
{
    if (!QtFont)
        QtFont = ToQFont(Font);
    if (!FontMetrics)
        FontMetrics.emplace(*QtFont, Painter->device());
    return *FontMetrics;
}

int32_t VQtLabelCanvas::TextWidth(std::wstring_view text)
{
    return CeilToInt(
        Metrics().horizontalAdvance(QString::fromWCharArray(text.data(), static_cast<int>(text.size()))));
}

int32_t VQtLabelCanvas::TextHeight(std::wstring_view)
{
    return CeilToInt(Metrics().height());
}

void VQtLabelCanvas::DrawText(int32_t x, int32_t y, std::wstring_view text)
{
    // Metrics() runs first because it also builds QtFont, which the next line dereferences. With y
    // 10 and ascent 12.5, the baseline is at 22.5.
    const qreal ascent = Metrics().ascent();
    Painter->setFont(*QtFont);
    Painter->setPen(ToQColor(Font.Color));
    Painter->drawText(QPointF(x, y + ascent),
                      QString::fromWCharArray(text.data(), static_cast<int>(text.size())));
}

void VQtLabelCanvas::DrawImage(const ILabelImageList& images, int32_t index, int32_t x, int32_t y)
{
    // Only this list type hands out QPixmaps, so any other image list draws nothing.
    const auto* list = dynamic_cast<const VLabelImageList*>(&images);
    if (list == nullptr)
        return;
    const QPixmap image = list->GetImage(index);
    if (!image.isNull())
        Painter->drawPixmap(x, y, image);
}

void VQtLabelCanvas::FillRect(const VIntRect& rect, TColor color)
{
    if (color == clNone || rect.IsEmpty())
        return;
    // Right and bottom are exclusive: left 2 and right 5 give a width of 3.
    Painter->fillRect(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top),
                      ToQColor(color));
}

} // namespace Ostrolux

/*
 * Connects a VLabelDocument to a Qt widget. Setters store the value in the document, then either
 * repaint or call Relayout, which drops the layout. Layout is rebuilt lazily in paintEvent, or at
 * once when AutoSize is on. Each resize passes the size to the document, which lays out again only
 * when the width changes. Mouse events track the hot link under the cursor and restart a
 * single-shot hover timer whose tick shows the link's hint as a tool tip. A left press and release
 * inside the widget becomes Click, which offers the link to OnClickLink, then to the known URL
 * schemes, and otherwise to OnClick.
 */
#include "toolkit/label/FormatLabel.h"

#include "foundation/text/Strings.h"
#include "toolkit/application/UrlLauncher.h"
#include "toolkit/help/HelpFile.h"
#include "toolkit/label/MarkupEscape.h"
#include "toolkit/label/QtLabelCanvas.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

namespace Ostrolux
{

namespace
{

// The hint as tool-tip text, wrapped into lines at most MaxHintWidth pixels wide.
QString HintText(const std::wstring& hint)
{
    // Room for the tool tip's frame and margins.
    constexpr int Margins = 12;
    const QString text = QString::fromStdWString(hint);
    QTextLayout layout(text, QToolTip::font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    // Each line is given MaxHintWidth minus the margins, 238 pixels, and breaks anywhere when one
    // word is wider than that. trimmed() drops the blank left at each break.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
    {
        line.setLineWidth(VFormatLabel::MaxHintWidth - Margins);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    const QString wrapped = lines.join(u'\n');
    // A hint that looks like HTML is shown as the text it is.
    return Qt::mightBeRichText(wrapped) ? Qt::convertFromPlainText(wrapped, Qt::WhiteSpacePre) : wrapped;
}

} // namespace

QString EscapeMarkup(const QString& text)
{
    // Goes through the std::wstring overload from MarkupEscape.h, converting the string on the way
    // in and on the way out.
    return QString::fromStdWString(EscapeMarkup(text.toStdWString()));
}

QString UnescapeMarkup(const QString& text)
{
    return QString::fromStdWString(UnescapeMarkup(text.toStdWString()));
}

VFormatLabel::VFormatLabel(QWidget* parent, VLabelVariant variant)
    : QWidget(parent), Document([] { return std::make_unique<VQtLabelCanvas>(); }, variant)
{
    // paintEvent fills the whole widget unless the label is transparent, and SetTransparent turns
    // this attribute off for that case.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setMouseTracking(true);
    HoverTimer.setSingleShot(true);
    HoverTimer.setInterval(style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, this));
    connect(&HoverTimer, &QTimer::timeout, this, &VFormatLabel::HoverTimerTick);
    // QFont carries no colour, so the label starts with clWindowText; a later font change keeps
    // whatever colour was set by then.
    Document.SetFont(FromQFont(font(), clWindowText));
}

VFormatLabel::~VFormatLabel()
{
    HoverTimer.stop();
    HideHint();
}

void VFormatLabel::SetLines(std::vector<std::wstring> lines)
{
    Document.SetLines(std::move(lines));
    Relayout();
}

void VFormatLabel::SetText(const std::wstring& markup)
{
    Document.SetText(markup);
    Relayout();
}

void VFormatLabel::SetText(const VMarkupText& markup)
{
    SetText(markup.GetMarkup());
}

void VFormatLabel::SetTransparent(bool transparent)
{
    Transparent = transparent;
    setAttribute(Qt::WA_OpaquePaintEvent, !transparent);
    update();
}

void VFormatLabel::SetLineSpacing(float factor)
{
    Document.SetLineSpacing(factor);
    Relayout();
}

void VFormatLabel::SetParagraphSpacing(float factor)
{
    Document.SetParagraphSpacing(factor);
    Relayout();
}

void VFormatLabel::SetLinkColor(TColor color)
{
    Document.SetLinkColor(color);
    update();
}

void VFormatLabel::SetHotLinkColor(TColor color)
{
    Document.SetHotLinkColor(color);
    update();
}

void VFormatLabel::SetTextImages(VLabelImageList* images)
{
    if (images == TextImages)
        return;
    // Drops the link to the previous list, so that its destruction no longer clears the document's
    // images. The lambda covers the document; TextImages is a QPointer and clears itself.
    disconnect(TextImagesDestroyed);
    TextImages = images;
    Document.SetImages(images);
    if (images != nullptr)
    {
        TextImagesDestroyed = connect(images, &QObject::destroyed, this,
                                      [this]
                                      {
                                          Document.SetImages(nullptr);
                                          update();
                                      });
    }
    update();
}

void VFormatLabel::SetIndentSize(int32_t size)
{
    if (size == Document.GetIndentSize())
        return;
    Document.SetIndentSize(size);
    Relayout();
}

std::wstring VFormatLabel::GetPlainText()
{
    return Document.GetPlainText();
}

void VFormatLabel::SetTableRowBackgroundColor(TColor color)
{
    Document.SetTableRowBackgroundColor(color);
    update();
}

void VFormatLabel::SetTableHeaderColor(TColor color)
{
    Document.SetTableHeaderColor(color);
    update();
}

void VFormatLabel::SetTablePadding(int32_t padding)
{
    Document.SetTablePadding(padding);
    update();
}

void VFormatLabel::SetColumnPadding(int32_t padding)
{
    Document.SetColumnPadding(padding);
    update();
}

void VFormatLabel::SetAutoSize(bool autoSize)
{
    AutoSize = autoSize;
    Relayout();
    update();
}

void VFormatLabel::SetShowHint(bool showHint)
{
    ShowHint = showHint;
    if (!showHint)
    {
        HoverTimer.stop();
        HideHint();
    }
}

void VFormatLabel::SetFontColor(TColor color)
{
    // Changes only the colour of the current font; Document.SetFont also clears the layout.
    VLabelFont font = Document.GetFont();
    font.Color = color;
    Document.SetFont(font);
    Relayout();
}

QSize VFormatLabel::GetPreferredSize()
{
    const VIntPoint size = Document.GetPreferredSize();
    return {size.x, size.y};
}

void VFormatLabel::Relayout()
{
    Document.Relayout();
    // With AutoSize the height follows the text at once, not only at the next paint.
    if (AutoSize)
        AutoSizeTo(Document.EnsureLayout());
    update();
}

void VFormatLabel::AutoSizeTo(std::optional<int32_t> height)
{
    // Resizes only when AutoSize is on, a layout actually ran and its height differs. The resize
    // re-enters resizeEvent, where SetBounds sees an unchanged width and returns nothing, so it
    // does not loop. For example, with width 300, a layout height of 48 and a widget height of 20,
    // the call is resize(300, 48) and nothing further.
    if (AutoSize && height && *height != this->height())
        resize(width(), *height);
}

int32_t VFormatLabel::HitTestLink(const QPoint& point) const
{
    return Document.HitTestLink({point.x(), point.y()});
}

void VFormatLabel::UpdateHotLink(const QPoint& point)
{
    const int32_t id = HitTestLink(point);
    // When the link under the cursor is unchanged nothing happens. On a change the hint is hidden,
    // the timer is restarted and the cursor follows. The point (-1, -1) always tests as no link,
    // because the document rejects negative coordinates.
    if (id == HotLink)
        return;
    HideHint();
    if (ShowHint)
        HoverTimer.start();
    HotLink = id;
    Document.SetHotLinkId(id);
    setCursor(id != -1 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void VFormatLabel::paintEvent(QPaintEvent*)
{
    // After a Relayout without AutoSize, the text is laid out again here, just before painting.
    AutoSizeTo(Document.EnsureLayout());
    QPainter painter(this);
    if (!Transparent)
        painter.fillRect(rect(), palette().color(backgroundRole()));
    VQtLabelCanvas canvas(painter);
    Document.Paint(canvas);
}

void VFormatLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // SetBounds returns a height only when the width changed and it laid the text out again.
    const std::optional<int32_t> height = Document.SetBounds(width(), this->height());
    if (height)
        update();
    AutoSizeTo(height);
}

void VFormatLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
    {
        // The colour is carried over from the document's font.
        Document.SetFont(FromQFont(font(), GetFontColor()));
        Relayout();
    }
}

void VFormatLabel::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (OnMouseEnter)
        OnMouseEnter(*this);
    MousePosition = event->position().toPoint();
    UpdateHotLink(MousePosition);
}

void VFormatLabel::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (OnMouseLeave)
        OnMouseLeave(*this);
    // (-1, -1) marks the mouse as off the label: it clears the hot link and hides any hint.
    MousePosition = QPoint(-1, -1);
    UpdateHotLink(MousePosition);
}

void VFormatLabel::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    MousePosition = event->position().toPoint();
    UpdateHotLink(MousePosition);
    // The hint waits until the mouse has rested for the whole pause.
    if (HoverTimer.isActive())
        HoverTimer.start();
}

void VFormatLabel::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        LeftPressed = true;
}

void VFormatLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // The click needs both a left press on this label and a release inside it; releasing outside
    // cancels it.
    if (event->button() != Qt::LeftButton || !LeftPressed)
        return;
    LeftPressed = false;
    const QPoint point = event->position().toPoint();
    if (rect().contains(point))
        Click(point);
}

void VFormatLabel::HoverTimerTick()
{
    HoverTimer.stop();
    HideHint();
    const int32_t id = HitTestLink(MousePosition);
    if (!ShowHint)
        return;
    const VLabelNodeLink* link = Document.FindLink(id);
    if (link == nullptr || link->GetLinkHint().empty())
        return;
    // The tool tip places itself below the cursor.
    QToolTip::showText(mapToGlobal(MousePosition), HintText(link->GetLinkHint()), this);
    HintShown = true;
}

void VFormatLabel::Click(const QPoint& point)
{
    const int32_t id = HitTestLink(point);
    if (id == -1)
    {
        FireClick();
        return;
    }
    const VLabelNodeLink* link = Document.FindLink(id);
    // The target is copied before any handler runs, because a handler that sets new text empties
    // the document's nodes, and link points into those nodes.
    const std::wstring target = link != nullptr ? link->GetLinkTarget() : std::wstring();
    UpdateHotLink(QPoint(-1, -1));
    HoverTimer.stop();
    HideHint();

    // A handler may close the window that holds the label.
    const QPointer<VFormatLabel> alive(this);
    bool handled = false;
    if (OnClickLink)
    {
        OnClickLink(*this, target, handled);
        if (!alive || handled)
            return;
    }
    const std::wstring lower = ToLower(target);
    if (StartsWith(lower, L"mailto:") || StartsWith(lower, L"http://") || StartsWith(lower, L"https://"))
        handled = LaunchUrl(target);
    else if (Document.GetVariant() == VLabelVariant::Ostrolux && StartsWith(lower, L"help://"))
        OpenHelpLink(L"/" + target.substr(7));
    // This fires OnClick for targets of unknown schemes and for URLs that LaunchUrl reports as not
    // handled.
    if (alive && !handled)
        FireClick();
}

void VFormatLabel::FireClick()
{
    if (OnClick)
        OnClick(*this);
}

void VFormatLabel::HideHint()
{
    // Tool tips are shared across the application, so the label hides the text only when it showed
    // a hint of its own.
    if (!HintShown)
        return;
    HintShown = false;
    QToolTip::hideText();
}

} // namespace Ostrolux

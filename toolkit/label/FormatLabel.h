#pragma once

// VFormatLabel, the rich-text label that shows every text of both programs: mark-up (MarkupReader.h)
// laid out for the label's width, links that light up under the mouse with the hand cursor, show
// their hint after the tool-tip pause and open when clicked. Layout and painting are the work of its
// VLabelDocument; the widget adds the events.
//
// A link click first asks OnClickLink, which may handle it; otherwise "mailto:", "http://" and
// "https://" targets open through LaunchUrl (UrlLauncher.h), "help://" targets open a help topic
// (not in the updater's label), and a click that nothing handled fires OnClick.

#include "toolkit/drawing/Colors.h"
#include "toolkit/label/LabelDocument.h"
#include "toolkit/label/LabelImageList.h"
#include "toolkit/label/MarkupText.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Ostrolux
{

// The mark-up escapes on Qt strings (MarkupEscape.h).
QString EscapeMarkup(const QString& text);
QString UnescapeMarkup(const QString& text);

class VFormatLabel;

// A click on a link: setting handled to true stops the label's own handling of the click.
using TClickLinkEvent = std::function<void(VFormatLabel& sender, std::wstring target, bool& handled)>;
using TLabelNotifyEvent = std::function<void(VFormatLabel& sender)>;

class VFormatLabel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int32_t Version = 18;
    // The widest a link hint grows before its text wraps.
    static constexpr int MaxHintWidth = 250;

    explicit VFormatLabel(QWidget* parent = nullptr, VLabelVariant variant = VLabelVariant::Ostrolux);
    ~VFormatLabel() override;

    int32_t GetVersion() const { return Version; }

    // The mark-up, as lines; a text given as one string is split at CR, LF or CR LF.
    const std::vector<std::wstring>& GetLines() const { return Document.GetLines(); }
    void SetLines(std::vector<std::wstring> lines);
    void SetText(const std::wstring& markup);
    void SetText(const VMarkupText& markup);

    bool GetTransparent() const { return Transparent; }
    // A transparent label fills no background and draws over its parent.
    void SetTransparent(bool transparent);
    const std::wstring& GetParseErrors() const { return Document.GetParseErrors(); }
    float GetLineSpacing() const { return Document.GetLineSpacing(); }
    void SetLineSpacing(float factor);
    float GetParagraphSpacing() const { return Document.GetParagraphSpacing(); }
    void SetParagraphSpacing(float factor);
    TColor GetLinkColor() const { return Document.GetLinkColor(); }
    void SetLinkColor(TColor color);
    TColor GetHotLinkColor() const { return Document.GetHotLinkColor(); }
    void SetHotLinkColor(TColor color);
    VLabelImageList* GetTextImages() const { return TextImages.data(); }
    // The label forgets the list when it is destroyed.
    void SetTextImages(VLabelImageList* images);
    int32_t GetIndentSize() const { return Document.GetIndentSize(); }
    void SetIndentSize(int32_t size);
    // The text without mark-up (paragraph breaks as "\r\n\r\n").
    std::wstring GetPlainText();
    TColor GetTableRowBackgroundColor() const { return Document.GetTableRowBackgroundColor(); }
    void SetTableRowBackgroundColor(TColor color);
    TColor GetTableHeaderColor() const { return Document.GetTableHeaderColor(); }
    void SetTableHeaderColor(TColor color);
    int32_t GetTablePadding() const { return Document.GetTablePadding(); }
    // A negative padding keeps the old one; the label repaints all the same.
    void SetTablePadding(int32_t padding);
    int32_t GetColumnPadding() const { return Document.GetColumnPadding(); }
    void SetColumnPadding(int32_t padding);
    bool GetAutoSize() const { return AutoSize; }
    // With AutoSize the label's height follows its text.
    void SetAutoSize(bool autoSize);
    bool GetShowHint() const { return ShowHint; }
    // Whether link hints are shown.
    void SetShowHint(bool showHint);
    // The colour of the label's font (the widget font has none).
    TColor GetFontColor() const { return Document.GetFont().Color; }
    void SetFontColor(TColor color);

    TLabelNotifyEvent OnClick;
    TLabelNotifyEvent OnMouseEnter;
    TLabelNotifyEvent OnMouseLeave;
    TClickLinkEvent OnClickLink;

    // The size for showing the text in a message box (VLabelDocument::GetPreferredSize).
    QSize GetPreferredSize();
    // Empties the layout; the next paint lays the text out again (at once with AutoSize).
    void Relayout();
    // The link under the point (client coordinates), -1 for none.
    int32_t HitTestLink(const QPoint& point) const;
    // Makes the link under the point the hot link.
    void UpdateHotLink(const QPoint& point);
    int32_t GetHotLinkId() const { return HotLink; }
    const VLabelDocument& GetDocument() const { return Document; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void HoverTimerTick();
    void Click(const QPoint& point);
    void FireClick();
    void HideHint();
    // Applies a height from a layout when AutoSize is on.
    void AutoSizeTo(std::optional<int32_t> height);

    VLabelDocument Document;
    bool Transparent = false;
    bool AutoSize = false;
    bool ShowHint = false;
    QPointer<VLabelImageList> TextImages;
    QMetaObject::Connection TextImagesDestroyed;
    int32_t HotLink = -1;
    QTimer HoverTimer;
    bool HintShown = false;
    bool LeftPressed = false;
    // The last mouse position seen over the label, for the hint.
    QPoint MousePosition{-1, -1};
};

} // namespace Ostrolux

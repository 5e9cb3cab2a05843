/*
 * Builds and runs the message dialog. The constructors make every control at its design size.
 * BuildLayout then sets the title, icon, answer buttons and check box from the flags, and sizes
 * the window to the label's preferred text size. PlaceControls derives every control's geometry
 * from the window size, the image panel's width and TextMargins, so scrolling works by changing
 * the top margin and placing the controls again. Answer buttons end the dialog through OnClickBtn,
 * which maps the caption word to a result. Keys and the wheel go through FormKeyDown, FormKeyPress
 * and MouseWheel, and Ctrl+C goes through a replaceable clipboard writer.
 */
#include "toolkit/dialogs/FormDontAsk.h"

#include "foundation/system/VersionInfo.h"
#include "foundation/text/Strings.h"
#include "foundation/threads/Thread.h"
#include "toolkit/dialogs/MessageBox.h"
#include "toolkit/dialogs/MessageBoxFlags.h"
#include "toolkit/drawing/PaletteSystemColors.h"
#include "toolkit/help/HelpFile.h"
#include "toolkit/label/FormatLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace Ostrolux
{

const wchar_t TVFormDontAsk::DontShowAgainCaption[] = L"&Don't show this dialog again";
const wchar_t TVFormDontAsk::ClipboardSeparator[] = L"---------------------------\r\n";

namespace
{

// Design sizes, in pixels.
constexpr int DesignClientWidth = 475;
constexpr int DesignClientHeight = 300;
constexpr int ButtonPanelHeight = 38;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int ButtonTop = 7;
constexpr int ButtonGap = 10;
// The distance from one button's left edge to the next one's.
constexpr int ButtonPitch = ButtonWidth + ButtonGap;
constexpr int EdgeGap = 20;
constexpr int ImagePanelWidth = 52;
constexpr int IconTop = 20;
constexpr int IconSize = 32;
constexpr int ScrollBarWidth = 17;
constexpr int CheckBoxLeft = 20;
constexpr int CheckBoxHeight = 21;
// The room that a text may take: the screen height less this.
constexpr int ScreenReserve = 200;
// One step of a mouse wheel.
constexpr int WheelStep = 120;

// A function-local static holding the writer from SetClipboardWriter; while it is empty, the
// QClipboard default is used.
Detail::VClipboardWriter& InstalledClipboardWriter()
{
    static Detail::VClipboardWriter writer;
    return writer;
}

// Clears the clipboard first and then reads the text back, so true means the clipboard holds
// exactly this text. With no clipboard object the result is false.
bool WriteToQClipboard(const std::wstring& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return false;
    const QString value = QString::fromStdWString(text);
    clipboard->clear();
    clipboard->setText(value);
    return clipboard->text() == value;
}

bool WriteToClipboard(const std::wstring& text)
{
    const Detail::VClipboardWriter& writer = InstalledClipboardWriter();
    return writer ? writer(text) : WriteToQClipboard(text);
}

// The FileDescription of the running program, read once.
const std::wstring& ProgramDescription()
{
    // Read on the first dialog that has no caption, then reused for the rest of the run.
    static const std::wstring description = VVersionInfo().GetFileDescription();
    return description;
}

// Every button gets the same size and top; only the left edge differs, and PlaceButtons moves them
// again later.
QPushButton* NewButton(QWidget* parent, const char* name, int left)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, ButtonTop, ButtonWidth, ButtonHeight);
    return button;
}

// Removes every '&', then lower-cases.
std::wstring AnswerWord(const QString& caption)
{
    // For example, "&Cancel" becomes "cancel", the word OnClickBtn looks up.
    return ToLower(ReplaceAll(caption.toStdWString(), L"&", L""));
}

QString Caption(const wchar_t* text)
{
    return QString::fromWCharArray(text);
}

} // namespace

TVFormDontAsk::TVFormDontAsk(QWidget* owner, const VMarkupText& text, const std::wstring& caption,
                             uint32_t flags, bool* answerFlag, const std::wstring& helpTopic,
                             VLabelVariant variant)
    : TVFormDontAsk(owner, variant)
{
    BuildLayout(text, caption, flags, answerFlag, helpTopic);
}

// The hints keep only the title bar, the system menu and the close box. The FPU control word in
// force now is saved for the destructor.
TVFormDontAsk::TVFormDontAsk(QWidget* owner, VLabelVariant variant)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      SavedFpuControlWord(GetFpuControlWord())
{
    setObjectName(QStringLiteral("TVFormDontAsk"));
    CreateControls(variant);
}

TVFormDontAsk::~TVFormDontAsk()
{
    // Puts back the FPU control word saved at construction, so changes made while the dialog ran
    // do not outlast it.
    ExchangeFpuControlWord(SavedFpuControlWord);
}

void TVFormDontAsk::CreateControls(VLabelVariant variant)
{
    // Design size only; BuildLayout later fixes the real size for the text.
    setFixedSize(DesignClientWidth, DesignClientHeight);
    setAutoFillBackground(true);

    pnlImage = new QWidget(this);
    pnlImage->setObjectName(QStringLiteral("pnlImage"));
    pnlImage->resize(ImagePanelWidth, DesignClientHeight - ButtonPanelHeight);
    m_poIconImage = new QLabel(pnlImage);
    m_poIconImage->setObjectName(QStringLiteral("m_poIconImage"));
    m_poIconImage->setGeometry(EdgeGap, IconTop, IconSize, IconSize);

    lblText = new VFormatLabel(this, variant);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->SetTransparent(true);
    lblText->SetParagraphSpacing(0.4f);
    lblText->SetTableRowBackgroundColor(RGBColor(247, 247, 247));
    lblText->SetTableHeaderColor(RGBColor(242, 246, 251));
    lblText->SetTablePadding(2);
    lblText->SetColumnPadding(10);
    // Every link click reaches lblTextClickLink, which only acts on a "help" target.
    lblText->OnClickLink = [this](VFormatLabel& sender, std::wstring target, bool& handled)
    { lblTextClickLink(sender, target, handled); };

    pnlButtons = new QWidget(this);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    pnlButtons->setAutoFillBackground(true);
    pnlButtons->resize(DesignClientWidth, ButtonPanelHeight);
    pnlBevel = new QFrame(pnlButtons);
    pnlBevel->setObjectName(QStringLiteral("pnlBevel"));
    pnlBevel->setAutoFillBackground(true);
    pnlBevel->resize(DesignClientWidth, 1);

    // Created left to right, so Tab walks the row in that order.
    m_poCheck = new QCheckBox(pnlButtons);
    m_poCheck->setObjectName(QStringLiteral("m_poCheck"));
    m_poCheck->setGeometry(CheckBoxLeft, 9, 161, CheckBoxHeight);
    m_poCheck->setText(Caption(DontShowAgainCaption));
    // At design time the slots sit 81 pixels apart, left to right: m_poBtn3, m_poBtn2, m_poBtn1,
    // then Help. PlaceButtons respaces them by ButtonGap.
    m_poBtn3 = NewButton(pnlButtons, "m_poBtn3", 149);
    m_poBtn2 = NewButton(pnlButtons, "m_poBtn2", 230);
    m_poBtn1 = NewButton(pnlButtons, "m_poBtn1", 311);
    m_poBtnHelp = NewButton(pnlButtons, "m_poBtnHelp", 392);
    m_poBtnHelp->setText(QStringLiteral("&Help"));
    // Only m_poBtn1 shows until BuildLayout gives captions to the other slots.
    m_poBtn2->hide();
    m_poBtn3->hide();
    for (QPushButton* button : {m_poBtn1, m_poBtn2, m_poBtn3})
        connect(button, &QPushButton::clicked, this, &TVFormDontAsk::OnClickBtn);
    connect(m_poBtnHelp, &QPushButton::clicked, this, &TVFormDontAsk::m_poBtnHelpClick);

    // Hidden and disabled until a text is too tall. It takes no focus, so Tab skips it, and the
    // event filter sends wheel events over it to MouseWheel.
    scrollText = new QScrollBar(Qt::Vertical, this);
    scrollText->setObjectName(QStringLiteral("scrollText"));
    scrollText->setEnabled(false);
    scrollText->hide();
    scrollText->setFocusPolicy(Qt::NoFocus);
    scrollText->installEventFilter(this);
    connect(scrollText, &QScrollBar::valueChanged, this, &TVFormDontAsk::scrollTextScroll);

    PlaceControls();
}

void TVFormDontAsk::BuildLayout(const VMarkupText& text, const std::wstring& caption, uint32_t flags,
                                bool* answerFlag, const std::wstring& helpTopic)
{
    // The look of the newer Windows dialogs: the text on the window colour, the buttons on a face-coloured
    // strip under a separator line, everything in the message font (here the application's font).
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, ToQColor(clWindow));
    setPalette(windowPalette);
    QPalette stripPalette = pnlButtons->palette();
    stripPalette.setColor(QPalette::Window, ToQColor(clBtnFace));
    pnlButtons->setPalette(stripPalette);
    QPalette bevelPalette = pnlBevel->palette();
    bevelPalette.setColor(QPalette::Window, ToQColor(clScrollBar));
    pnlBevel->setPalette(bevelPalette);
    pnlBevel->show();
    setFont(QApplication::font());
    // Centres the check box in the strip: 38 / 2 - 21 / 2 = 19 - 10 = 9.
    m_poCheck->move(m_poCheck->x(), pnlButtons->height() / 2 - m_poCheck->height() / 2);

    AnswerFlag = answerFlag;
    setWindowTitle(QString::fromStdWString(caption.empty() ? ProgramDescription() : caption));
    // Without a flag to write to, the check box is hidden and disabled, and the width rule below
    // ignores it.
    if (answerFlag == nullptr)
    {
        m_poCheck->hide();
        m_poCheck->setEnabled(false);
    }

    QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
    // Only the icon bits are compared. A value matching none of the four leaves SP_CustomBase,
    // which means no icon.
    switch (flags & 0x70)
    {
    case MB_ICONHAND:
        icon = QStyle::SP_MessageBoxCritical;
        break;
    case MB_ICONQUESTION:
        icon = QStyle::SP_MessageBoxQuestion;
        break;
    case MB_ICONEXCLAMATION:
        icon = QStyle::SP_MessageBoxWarning;
        break;
    case MB_ICONASTERISK:
        icon = QStyle::SP_MessageBoxInformation;
        break;
    default:
        break;
    }
    if (icon != QStyle::SP_CustomBase)
    {
        m_poIconImage->setPixmap(
            style()->standardIcon(icon, nullptr, this).pixmap(QSize(IconSize, IconSize)));
        m_poIconImage->show();
    }
    else
    {
        m_poIconImage->clear();
        m_poIconImage->hide();
        // With no icon, the image panel shrinks to zero width. PlaceControls then moves the text
        // to the left edge, and the width sum below loses 52 pixels.
        pnlImage->resize(0, pnlImage->height());
    }

    // The answer slots from left to right, and whether the right one is a Cancel button.
    struct VButtonSet
    {
        const wchar_t* Left;
        const wchar_t* Middle;
        const wchar_t* Right;
        bool Cancel;
    };
    // The set for MB_OK and for any unknown value: a lone OK in the right slot, with no Cancel.
    VButtonSet set{nullptr, nullptr, L"&OK", false};
    switch (flags & 7)
    {
    case MB_OKCANCEL:
        set = {nullptr, L"&OK", L"&Cancel", true};
        break;
    case MB_ABORTRETRYIGNORE:
        set = {L"&Abort", L"&Retry", L"&Ignore", false};
        break;
    case MB_YESNOCANCEL:
        set = {L"&Yes", L"&No", L"&Cancel", true};
        break;
    case MB_YESNO:
        set = {nullptr, L"&Yes", L"&No", false};
        break;
    case MB_RETRYCANCEL:
        set = {nullptr, L"&Retry", L"&Cancel", true};
        break;
    default:
        m_poCheck->setText(Caption(DontShowAgainCaption));
        break;
    }
    std::vector<QPushButton*> used; // left to right
    // Visits the slots left to right, so used ends in screen order, which ChooseDefaultButton
    // counts from. A null caption leaves its slot hidden: MB_YESNO shows only m_poBtn2 "&Yes" and
    // m_poBtn1 "&No".
    for (auto [button, caption] :
         {std::pair{m_poBtn3, set.Left}, std::pair{m_poBtn2, set.Middle}, std::pair{m_poBtn1, set.Right}})
    {
        if (caption == nullptr)
            continue;
        button->setText(Caption(caption));
        button->show();
        used.push_back(button);
    }
    const int count = static_cast<int>(used.size());
    // Read by FormKeyPress: Esc clicks m_poBtn1, which holds Cancel exactly in the sets marked
    // true.
    CancelAllowed = set.Cancel;

    // The caption's width in the dialog's font, and room for the box; never narrower than the check box
    // needs to show its whole caption.
    m_poCheck->resize(
        std::max(fontMetrics().horizontalAdvance(m_poCheck->text()) + 20, m_poCheck->sizeHint().width()),
        m_poCheck->height());

    lblText->SetText(text);
    const QSize preferred = lblText->GetPreferredSize();
    const int textHeight = preferred.height();

    // A 300-pixel text with an icon gives 20 + 300 + 20 + 52 = 392.
    int clientWidth = TextMargins.left() + preferred.width() + TextMargins.right() + pnlImage->width();
    if (answerFlag != nullptr)
    {
        const int buttons = helpTopic.empty() ? count : count + 1;
        // With a 180-pixel check box, two answers and Help: 180 + 3 * 85 + 40 = 475, which wins
        // over 392.
        clientWidth = std::max(clientWidth, m_poCheck->width() + buttons * ButtonPitch + 40);
    }
    int dialogWidth = clientWidth;

    const QScreen* screen =
        parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    // With no screen the height is 0, and scrolling is never turned on.
    const int screenHeight = screen != nullptr ? screen->geometry().height() : 0;
    int visibleHeight = textHeight;
    // The text may use the screen height less 200. On a 1080-pixel screen, a 1000-pixel text
    // scrolls and shows 880 pixels, and the dialog and its right margin grow by the bar's 17
    // pixels.
    const bool scrolls = screen != nullptr && textHeight > screenHeight - ScreenReserve;
    if (scrolls)
    {
        scrollText->setEnabled(true);
        scrollText->show();
        scrollText->setValue(0);
        dialogWidth += ScrollBarWidth;
        TextMargins.setRight(TextMargins.right() + ScrollBarWidth);
        visibleHeight = screenHeight - ScreenReserve;
    }
    // The second term keeps room for the icon, never less than 38 + 32 + 40 = 110. In the example
    // above the height is 880 + 38 + 20 + 20 = 958.
    const int clientHeight =
        std::max(visibleHeight + pnlButtons->height() + TextMargins.top() + TextMargins.bottom(),
                 pnlButtons->height() + IconSize + 40);
    setFixedSize(dialogWidth, clientHeight);
    PlaceControls();

    // The label's height after placing is the part in view. The range covers the rest: 1000 - 880
    // = 120, with a page of 704 and a step of 88.
    const int inView = lblText->height();
    if (scrolls && inView != textHeight)
    {
        // Blocks signals so that setting the range does not run scrollTextScroll and move the
        // text.
        const QSignalBlocker quiet(scrollText);
        scrollText->setRange(0, std::max(0, textHeight - inView));
        scrollText->setPageStep(static_cast<int>(inView * 0.8));
        scrollText->setSingleStep(inView / 10);
    }

    // Buttons are placed from clientWidth, so the scroll bar's extra width does not shift them.
    PlaceButtons(clientWidth);
    if (!helpTopic.empty())
    {
        m_poBtnHelp->show();
        HelpTopic = helpTopic;
    }
    else
    {
        m_poBtnHelp->hide();
        HelpTopic.clear();
        // Without Help, each answer takes the old place of its right neighbour. The order matters:
        // each button moves before its neighbour does, so m_poBtn1 ends where Help was.
        m_poBtn3->move(m_poBtn2->x(), m_poBtn3->y());
        m_poBtn2->move(m_poBtn1->x(), m_poBtn2->y());
        m_poBtn1->move(m_poBtnHelp->x(), m_poBtn1->y());
    }
    ChooseDefaultButton(used, flags);
}

void TVFormDontAsk::PlaceControls()
{
    // The strip takes the full width at the bottom, and the image panel, scroll bar and label
    // share the area above it. The label's top follows TextMargins.top, and every width and height
    // is floored at 0.
    const int buttonsTop = height() - pnlButtons->height();
    pnlButtons->setGeometry(0, buttonsTop, width(), pnlButtons->height());
    pnlBevel->setGeometry(0, 0, width(), 1);
    pnlImage->setGeometry(0, 0, pnlImage->width(), buttonsTop);
    scrollText->setGeometry(width() - ScrollBarWidth, 0, ScrollBarWidth, buttonsTop);
    const int left = pnlImage->width() + TextMargins.left();
    const int top = TextMargins.top();
    lblText->setGeometry(left, top, std::max(0, width() - left - TextMargins.right()),
                         std::max(0, buttonsTop - top - TextMargins.bottom()));
}

void TVFormDontAsk::PlaceButtons(int clientWidth)
{
    // Right-aligned, shown or not: Help sits 20 pixels from the right edge, and each answer sits
    // 10 pixels left of its neighbour.
    const int helpLeft = clientWidth - EdgeGap - m_poBtnHelp->width();
    m_poBtnHelp->move(helpLeft, m_poBtnHelp->y());
    m_poBtn1->move(helpLeft - ButtonGap - m_poBtn1->width(), m_poBtn1->y());
    m_poBtn2->move(m_poBtn1->x() - ButtonGap - m_poBtn2->width(), m_poBtn2->y());
    m_poBtn3->move(m_poBtn2->x() - ButtonGap - m_poBtn3->width(), m_poBtn3->y());
}

void TVFormDontAsk::ChooseDefaultButton(const std::vector<QPushButton*>& shown, uint32_t flags)
{
    if (shown.empty())
        return;
    // The two default-button bits give 0 to 3. With Yes, No, Cancel shown, 0x100 picks index 1
    // (No), while 0x300 gives 3, past the end, so Yes.
    const size_t index = (flags & 0x300) >> 8;
    QPushButton* chosen = index < shown.size() ? shown[index] : shown.front();
    chosen->setDefault(true);
    chosen->setFocus();
}

int TVFormDontAsk::ShowModal()
{
    // Returns the value passed to done: the result chosen by OnClickBtn, or IDCANCEL from reject.
    return exec();
}

std::wstring TVFormDontAsk::GetCopyText()
{
    const std::wstring separator = ClipboardSeparator;
    // Separator, title, separator, plain text, separator, button captions, separator; each part
    // ends in CRLF, since the separator carries its own.
    std::wstring text = separator + windowTitle().toStdWString() + L"\r\n" + separator +
                        lblText->GetPlainText() + L"\r\n" + separator;
    bool first = true;
    // Lists m_poBtn1 to m_poBtn3, right to left on screen, enabled ones only, three spaces apart,
    // with their ampersands kept.
    for (QPushButton* button : {m_poBtn1, m_poBtn2, m_poBtn3})
    {
        if (!button->isEnabled())
            continue;
        if (!first)
            text += L"   ";
        text += button->text().toStdWString();
        first = false;
    }
    return text + L"\r\n" + separator;
}

void TVFormDontAsk::OnClickBtn()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    if (button == nullptr)
        return;
    // The check box is stored before the caption is matched, so the flag is written even when no
    // answer matches.
    if (AnswerFlag != nullptr)
        *AnswerFlag = m_poCheck->isChecked();
    const std::wstring word = AnswerWord(button->text());
    // "&Retry" becomes "retry" and ends the dialog with IDRETRY. A caption matching none of these
    // leaves the dialog open.
    const std::pair<const wchar_t*, int> answers[] = {
        {L"ok", IDOK},         {L"cancel", IDCANCEL}, {L"abort", IDABORT}, {L"retry", IDRETRY},
        {L"ignore", IDIGNORE}, {L"no", IDNO},         {L"yes", IDYES}};
    for (const auto& [answer, result] : answers)
    {
        if (SetModalResultIfMatch(this, result, word, answer))
            return;
    }
}

void TVFormDontAsk::m_poBtnHelpClick()
{
    if (!HelpTopic.empty())
        ShowHelpTopic(this, HelpTopic);
}

void TVFormDontAsk::scrollTextScroll(int position)
{
    // IconTop and the top margin are both 20, so position 0 leaves the text at rest. Position 50
    // puts its top at -30, sliding it up under the window's top edge.
    TextMargins.setTop(m_poIconImage->y() - position);
    PlaceControls();
    lblText->update();
}

void TVFormDontAsk::reject()
{
    // Reached from the close box; on this path the check box is not read.
    done(IDCANCEL);
}

bool TVFormDontAsk::FormKeyPress(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape)
        return false;
    // Esc is swallowed in every case, so QDialog never turns it into reject. With a Cancel set, it
    // clicks m_poBtn1, which goes through OnClickBtn and stores the check box.
    if (CancelAllowed)
        m_poBtn1->click();
    return true;
}

bool TVFormDontAsk::FormKeyDown(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1)
        return !m_poBtnHelp->isHidden() && m_poBtnHelp->isEnabled();
    if (event->key() == Qt::Key_C && event->modifiers().testFlag(Qt::ControlModifier))
    {
        bool copied = false;
        // A writer may throw or return false. Both lead to the same message, and Ctrl+C is
        // swallowed either way.
        try
        {
            copied = WriteToClipboard(GetCopyText());
        }
        catch (...)
        {
            copied = false;
        }
        if (!copied)
            ShowTextMessage(L"Failed to copy message to clipboard!", 0, std::wstring());
        return true;
    }
    return false;
}

void TVFormDontAsk::lblTextClickLink(VFormatLabel&, const std::wstring& target, bool& handled)
{
    // " help " and "Help" both match after trimming and upper-casing; any other target is left to
    // the label.
    if (ToUpper(Trim(target)) != L"HELP")
        return;
    handled = true;
    // The click runs m_poBtnHelpClick, which does nothing when no topic is set.
    m_poBtnHelp->click();
}

void TVFormDontAsk::MouseWheel(int wheelDelta, const QPoint& globalPosition)
{
    if (scrollText->isHidden())
        return;
    const QPoint position = mapFromGlobal(globalPosition);
    if (!rect().contains(position))
        return;
    // Over the label, the bar or the dialog's own background the wheel scrolls. Other children,
    // such as the buttons, keep it.
    QWidget* under = childAt(position);
    if (under != nullptr && under != lblText && under != scrollText)
        return;

    // Rounds the delta to whole 120-unit steps, at least one: 240 gives two, 60 gives one, and 180
    // is 1.5, rounded to two. A negative delta raises the value and scrolls the text down.
    const double steps = std::max(1.0, std::abs(wheelDelta) / static_cast<double>(WheelStep));
    const int count = static_cast<int>(std::floor(steps + 0.5));
    const int direction = wheelDelta < 0 ? 1 : -1;
    int value = scrollText->value();
    // Each step moves by the bar's single step, a tenth of the view, clamped to the range.
    for (int i = 0; i < count; ++i)
        value = std::clamp(value + direction * scrollText->singleStep(), scrollText->minimum(),
                           scrollText->maximum());
    scrollText->setValue(value);
}

void TVFormDontAsk::keyPressEvent(QKeyEvent* event)
{
    // The dialog's own keys come first; the rest (Enter for the default button) go to QDialog, whose
    // own Esc handling never runs.
    if (FormKeyDown(event) || FormKeyPress(event))
    {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TVFormDontAsk::wheelEvent(QWheelEvent* event)
{
    MouseWheel(event->angleDelta().y(), event->globalPosition().toPoint());
    // The event still reaches QDialog after scrolling.
    QDialog::wheelEvent(event);
}

bool TVFormDontAsk::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel over the scroll bar moves the text as over the dialog, not by the bar's own steps.
    if (watched == scrollText && event->type() == QEvent::Wheel)
    {
        auto* wheel = static_cast<QWheelEvent*>(event);
        MouseWheel(wheel->angleDelta().y(), wheel->globalPosition().toPoint());
        // Returning true keeps the bar from also scrolling by its own steps.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool SetModalResultIfMatch(QDialog* form, int result, const std::wstring& text, const std::wstring& word)
{
    // Exact and case-sensitive; OnClickBtn passes a word that is already lower-cased.
    if (text != word)
        return false;
    form->done(result);
    return true;
}

namespace Detail
{
VClipboardWriter SetClipboardWriter(VClipboardWriter writer)
{
    // Returns the writer installed before, so a test can put it back; an empty writer restores the
    // QClipboard default.
    return std::exchange(InstalledClipboardWriter(), std::move(writer));
}
} // namespace Detail

} // namespace Ostrolux

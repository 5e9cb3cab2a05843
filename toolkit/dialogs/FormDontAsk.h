#pragma once

// TVFormDontAsk, the message dialog of both programs: a mark-up text in a rich-text label, the
// standard icon, one to three answer buttons chosen by the Windows message-box flags
// (MessageBoxFlags.h), an optional Help button and an optional check box "&Don't show this dialog
// again". It sizes itself to its text; a text taller than the screen allows scrolls. It answers with
// the Windows button numbers (IDOK 1 .. IDNO 7) and copies its caption, text and buttons to the
// clipboard on Ctrl+C.
//
// Keys: Esc clicks the Cancel button when the dialog has one (the check box is read as for a click)
// and does nothing otherwise; the window's close box ends the dialog with IDCANCEL for every button
// set without reading the check box. The default button is the one that flags & MB_DEFMASK picks,
// counted from the left among the buttons shown; a value beyond the last button picks the first.
//
// The answer slots are laid out right to left: m_poBtn1 at the right, m_poBtn2 in the middle,
// m_poBtn3 at the left; unused slots are hidden. UI thread only.

#include "toolkit/label/LabelDocument.h"
#include "toolkit/label/MarkupText.h"

#include <QDialog>
#include <QMargins>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollBar;
class QWidget;

namespace Ostrolux
{

class VFormatLabel;

class TVFormDontAsk : public QDialog
{
    Q_OBJECT

public:
    // The caption of the check box.
    static const wchar_t DontShowAgainCaption[];
    // The line that frames the parts of the copied text.
    static const wchar_t ClipboardSeparator[];

    // Lays itself out for the text. An empty caption shows the FileDescription of the running
    // program's version block. answerFlag, when given, shows the check box and receives its state when
    // a button is clicked; it must outlive the dialog. A non-empty help topic shows the Help button,
    // which opens the topic in the program's help. The variant chooses the label's rules (the
    // updater's label allows wider texts).
    TVFormDontAsk(QWidget* owner, const VMarkupText& text, const std::wstring& caption, uint32_t flags,
                  bool* answerFlag, const std::wstring& helpTopic,
                  VLabelVariant variant = VLabelVariant::Ostrolux);
    // The controls at their design places, without a text; BuildLayout lays them out.
    explicit TVFormDontAsk(QWidget* owner, VLabelVariant variant = VLabelVariant::Ostrolux);
    ~TVFormDontAsk() override;

    // Sets the look, caption, icon, buttons, check box and size for the text. Called once, before the
    // dialog shows.
    void BuildLayout(const VMarkupText& text, const std::wstring& caption, uint32_t flags, bool* answerFlag,
                     const std::wstring& helpTopic);

    // Shows the dialog modally and returns the answer (IDOK .. IDNO).
    int ShowModal();

    // True when the button set has a Cancel button (Esc clicks it).
    bool IsCancelAllowed() const { return CancelAllowed; }
    const std::wstring& GetHelpTopic() const { return HelpTopic; }

    // The text that Ctrl+C copies.
    std::wstring GetCopyText();

    // The controls; each one's objectName is its member name.
    VFormatLabel* lblText = nullptr;
    QWidget* pnlButtons = nullptr;
    QPushButton* m_poBtn1 = nullptr;
    QPushButton* m_poBtn2 = nullptr;
    QPushButton* m_poBtn3 = nullptr;
    QPushButton* m_poBtnHelp = nullptr;
    QCheckBox* m_poCheck = nullptr;
    QFrame* pnlBevel = nullptr;
    QWidget* pnlImage = nullptr;
    QLabel* m_poIconImage = nullptr;
    QScrollBar* scrollText = nullptr;

public slots:
    // The click of an answer button: stores the check box in the answer flag and ends the dialog with
    // the button's answer.
    void OnClickBtn();
    void m_poBtnHelpClick();
    // Slides the text up by the position.
    void scrollTextScroll(int position);

    // Ends the dialog with IDCANCEL (the close box).
    void reject() override;

protected:
    // Esc: clicks the Cancel button or does nothing. True when the key is swallowed.
    bool FormKeyPress(QKeyEvent* event);
    // F1 (swallowed while the Help button shows) and Ctrl+C (copies the message). True when the key is
    // swallowed.
    bool FormKeyDown(QKeyEvent* event);
    // A link whose target is "help" (in any case, blanks around it) clicks the Help button.
    void lblTextClickLink(VFormatLabel& sender, const std::wstring& target, bool& handled);
    // Scrolls the text by a tenth of its view per wheel step while the mouse is over the text, the
    // dialog or the scroll bar.
    void MouseWheel(int wheelDelta, const QPoint& globalPosition);

    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls(VLabelVariant variant);
    // Places the controls for the dialog's size, the image panel's width and the text margins.
    void PlaceControls();
    void PlaceButtons(int clientWidth);
    // Makes the button that the flags pick among the shown ones (left to right) the default and
    // focused one.
    void ChooseDefaultButton(const std::vector<QPushButton*>& shown, uint32_t flags);

    bool CancelAllowed = false;
    bool* AnswerFlag = nullptr;
    std::wstring HelpTopic;
    uint16_t SavedFpuControlWord = 0;
    // lblText's distances to the edges of its area (beside the image, above the buttons).
    QMargins TextMargins{20, 20, 20, 20};
};

// Sets the form's result to result when text equals word exactly; returns whether they were equal.
bool SetModalResultIfMatch(QDialog* form, int result, const std::wstring& text, const std::wstring& word);

namespace Detail
{
// Writes text to the clipboard; false (or an exception) reports a failure. The default writes through
// QClipboard and reads the text back. Tests install another; null puts the default back.
using VClipboardWriter = std::function<bool(const std::wstring& text)>;
VClipboardWriter SetClipboardWriter(VClipboardWriter writer);
} // namespace Detail

} // namespace Ostrolux

// The message dialog: its buttons, icon and default button by the flags, its answers to clicks, keys
// and the close box, its size for short and tall texts, the wheel, Ctrl+C and its links.
#include "toolkit/dialogs/FormDontAsk.h"

#include "tests/support/TempFolder.h"
#include "tests/support/qt/MessageBoxRecorder.h"
#include "tests/support/qt/PlainMessageBoxRecorder.h"
#include "tests/support/qt/ScreenGrab.h"
#include "toolkit/application/UrlLauncher.h"
#include "toolkit/help/HelpFile.h"
#include "toolkit/label/FormatLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

using Test::VMessageBoxRecorder;
using Test::VPlainMessageBoxRecorder;

// Expected default caption: the test program's own FileDescription. The dialog falls back to it
// when its caption is empty, and the copy-failure box uses it as its caption.
const std::wstring ProgramDescription = L"toolkit_FormDontAskTest";

// Builds a dialog with no parent widget. A null answerFlag leaves the "don't show again" check box
// hidden, and an empty help topic leaves the Help button hidden, which most cases rely on. The
// markup goes through VMarkupText, so brackets in it are read as tags.
std::unique_ptr<TVFormDontAsk> NewDialog(const std::wstring& markup, uint32_t flags,
                                         bool* answerFlag = nullptr,
                                         const std::wstring& caption = L"Ostrolux",
                                         const std::wstring& helpTopic = L"",
                                         VLabelVariant variant = VLabelVariant::Ostrolux)
{
    return std::make_unique<TVFormDontAsk>(nullptr, VMarkupText(markup), caption, flags, answerFlag,
                                           helpTopic, variant);
}

// Looks a child up by object name, so the names must match the dialog's widgets exactly. A missing
// child records a failure naming it, but the null pointer is still returned to the caller.
template <typename T> T* Control(TVFormDontAsk& dialog, const char* name)
{
    T* control = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

// Shows the dialog modally, runs the action once it shows and returns the answer. An action that
// leaves the dialog open fails the test and ends it with -1.
int RunModal(TVFormDontAsk& dialog, const std::function<void(TVFormDontAsk&)>& action)
{
    // A zero-delay single shot fires only once ShowModal's event loop runs, so the action sees the
    // dialog shown and modal. Using the dialog as context object drops the timer if the dialog
    // goes away first. The action is held by reference, which holds because ShowModal does not
    // return before the timer has run.
    QTimer::singleShot(0, &dialog,
                       [&dialog, &action]
                       {
                           action(dialog);
                           if (dialog.isVisible())
                           {
                               ADD_FAILURE() << "the dialog is still open";
                               // Ending the modal loop here turns a case that leaves the dialog
                               // open into a failure instead of a hang.
                               dialog.done(-1);
                           }
                       });
    return dialog.ShowModal();
}

// Keys go to the focus widget, as they do when the user presses them, and reach the dialog from there.
void PressKey(TVFormDontAsk& dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Before the dialog is shown nothing may have focus, and then the dialog itself takes the key.
    QWidget* target = dialog.focusWidget() != nullptr ? dialog.focusWidget() : &dialog;
    QTest::keyClick(target, key, modifiers);
}

QImage IconImage(QStyle::StandardPixmap icon)
{
    // Rendered at the icon label's 32 by 32 size so the two images compare pixel for pixel.
    return QApplication::style()->standardIcon(icon).pixmap(QSize(32, 32)).toImage();
}

// A wheel turn over a point of the dialog (the label and the dialog's own background pass their wheel
// events up to the dialog; the scroll bar gets its own).
void TurnWheel(TVFormDontAsk& dialog, QWidget& over, const QPoint& point, int delta)
{
    const QPoint global = over.mapToGlobal(point);
    // The scroll bar handles its own wheel events. For any other widget the event goes to the
    // dialog at the same screen point, so the dialog must decide by position, and a point over a
    // button reaches the dialog too.
    QWidget* receiver = &over == dialog.scrollText ? static_cast<QWidget*>(dialog.scrollText) : &dialog;
    // The delta is the vertical angle delta in eighths of a degree, 120 being one notch. A
    // negative delta scrolls the text down, as the wheel test shows.
    QWheelEvent event(receiver->mapFromGlobal(global), global, QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(receiver, &event);
}

// Each line ends in a [br/] tag, so 80 lines make a text far taller than it is wide. The wheel
// test asserts that it overflows the screen before relying on it.
std::wstring LongText(int lines)
{
    std::wstring text;
    for (int i = 1; i <= lines; ++i)
        text += L"Line " + std::to_wstring(i) + L" of a message that is taller than the screen allows.[br/]";
    return text;
}

} // namespace

TEST(FormDontAsk, FlagsChooseButtonsIconCancelAndDefaultButton)
{
    struct Case
    {
        uint32_t flags;
        QString left, middle, right; // empty: the slot is hidden
        bool cancel;
        const char* defaultButton;
        QStyle::StandardPixmap icon; // SP_CustomBase: none
    };
    // Worked from the table: 0x24 puts Yes in the middle slot and No on the right, with Yes as
    // default. 0x124 moves the default to the second button (No). 0x204 asks for a third button
    // that does not exist and stays on the first. 0x6 falls back to a single OK, and the extra
    // 0x10000 bit leaves the information box unchanged.
    const Case cases[] = {
        {0x30, "", "", "&OK", false, "m_poBtn1", QStyle::SP_MessageBoxWarning},
        {0x10, "", "", "&OK", false, "m_poBtn1", QStyle::SP_MessageBoxCritical},
        {0x40 | 0x10000, "", "", "&OK", false, "m_poBtn1", QStyle::SP_MessageBoxInformation},
        {0x200, "", "", "&OK", false, "m_poBtn1", QStyle::SP_CustomBase},
        {0x24, "", "&Yes", "&No", false, "m_poBtn2", QStyle::SP_MessageBoxQuestion},
        {0x124, "", "&Yes", "&No", false, "m_poBtn1", QStyle::SP_MessageBoxQuestion},
        {0x204, "", "&Yes", "&No", false, "m_poBtn2", QStyle::SP_CustomBase},
        {0x1, "", "&OK", "&Cancel", true, "m_poBtn2", QStyle::SP_CustomBase},
        {0x5, "", "&Retry", "&Cancel", true, "m_poBtn2", QStyle::SP_CustomBase},
        {0x2, "&Abort", "&Retry", "&Ignore", false, "m_poBtn3", QStyle::SP_CustomBase},
        {0x202, "&Abort", "&Retry", "&Ignore", false, "m_poBtn1", QStyle::SP_CustomBase},
        {0x23, "&Yes", "&No", "&Cancel", true, "m_poBtn3", QStyle::SP_MessageBoxQuestion},
        {0x123, "&Yes", "&No", "&Cancel", true, "m_poBtn2", QStyle::SP_MessageBoxQuestion},
        {0x6, "", "", "&OK", false, "m_poBtn1", QStyle::SP_CustomBase},
    };
    for (const Case& c : cases)
    {
        // Prints the flags in hex in each failure message, so a failing case can be matched to its
        // table row.
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        auto dialog = NewDialog(L"Hello", c.flags);
        dialog->show();
        // Visibility and focus checks only hold once the window is really shown, so each case
        // waits for exposure first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));

        // Slots from left to right are m_poBtn3, m_poBtn2, m_poBtn1; a single button always lands
        // in the right slot.
        const std::pair<const char*, QString> answerSlots[] = {
            {"m_poBtn3", c.left}, {"m_poBtn2", c.middle}, {"m_poBtn1", c.right}};
        for (const auto& [name, caption] : answerSlots)
        {
            auto* button = Control<QPushButton>(*dialog, name);
            EXPECT_EQ(button->isVisible(), !caption.isEmpty()) << name;
            if (!caption.isEmpty())
            {
                EXPECT_EQ(button->text(), caption) << name;
            }
        }
        // No help topic and no answer flag were given, so Help and the check box stay hidden in
        // every case.
        EXPECT_FALSE(Control<QPushButton>(*dialog, "m_poBtnHelp")->isVisible());
        EXPECT_FALSE(Control<QCheckBox>(*dialog, "m_poCheck")->isVisible());
        // Only the button sets that include Cancel allow cancelling, which is what lets Esc answer
        // in the next test.
        EXPECT_EQ(dialog->IsCancelAllowed(), c.cancel);

        auto* chosen = Control<QPushButton>(*dialog, c.defaultButton);
        EXPECT_TRUE(chosen->isDefault());
        // The default button also holds focus, so Enter answers it.
        EXPECT_EQ(dialog->focusWidget(), chosen);

        auto* icon = Control<QLabel>(*dialog, "m_poIconImage");
        auto* image = Control<QWidget>(*dialog, "pnlImage");
        auto* text = Control<VFormatLabel>(*dialog, "lblText");
        // Without an icon the image panel collapses to width 0 and the text starts at the 20-pixel
        // margin. With one, the 32-pixel icon at (20, 20) plus another 20-pixel gap puts the text
        // at x 72.
        if (c.icon == QStyle::SP_CustomBase)
        {
            EXPECT_FALSE(icon->isVisible());
            EXPECT_EQ(image->width(), 0);
            EXPECT_EQ(text->x(), 20);
        }
        else
        {
            EXPECT_TRUE(icon->isVisible());
            EXPECT_EQ(icon->pixmap().toImage(), IconImage(c.icon));
            EXPECT_EQ(icon->geometry(), QRect(20, 20, 32, 32));
            EXPECT_EQ(text->x(), 52 + 20);
        }

        // The right slot ends 20 pixels from the right edge, the others follow at a pitch of 85.
        auto* right = Control<QPushButton>(*dialog, "m_poBtn1");
        // QRect::right() is inclusive, hence the + 1 to reach the edge just past the button.
        EXPECT_EQ(right->geometry().right() + 1, dialog->width() - 20);
        EXPECT_EQ(Control<QPushButton>(*dialog, "m_poBtn2")->x(), right->x() - 85);
        // Hidden slots keep their positions too, so the pitch holds whichever buttons are visible.
        EXPECT_EQ(Control<QPushButton>(*dialog, "m_poBtn3")->x(), right->x() - 170);
    }
}

// The answers in the table are 1 for OK, 2 for the close box and for Esc with Cancel, 3 Abort, 4
// Retry, 5 Ignore, 6 Yes and 7 No.
TEST(FormDontAsk, ButtonsEscAndTheCloseBoxGiveTheWindowsAnswers)
{
    struct Case
    {
        const char* what;
        uint32_t flags;
        std::function<void(TVFormDontAsk&)> action;
        int answer;
    };
    // Each factory returns an action bound to its argument, so one table can mix clicks, keys and
    // the close box.
    const auto click = [](const char* name)
    { return [name](TVFormDontAsk& d) { Control<QPushButton>(d, name)->click(); }; };
    const auto key = [](Qt::Key k) { return [k](TVFormDontAsk& d) { PressKey(d, k); }; };
    // close() goes the same way as the close box, which answers 2 even where no Cancel button is
    // shown.
    const auto closeBox = [](TVFormDontAsk& d) { d.close(); };
    // In 0x123 the second button, No, is the default, so Return answers 7 rather than the Yes on
    // the left.
    const Case cases[] = {
        {"OK clicked", 0x30, click("m_poBtn1"), 1},
        {"OK box closed", 0x30, closeBox, 2},
        {"Yes/No closed", 0x24, closeBox, 2},
        {"Yes clicked", 0x24, click("m_poBtn2"), 6},
        {"No clicked", 0x24, click("m_poBtn1"), 7},
        {"Enter on the default No", 0x123, key(Qt::Key_Return), 7},
        {"Esc with Cancel", 0x123, key(Qt::Key_Escape), 2},
        {"Esc with OK/Cancel", 0x1, key(Qt::Key_Escape), 2},
        {"Abort", 0x2, click("m_poBtn3"), 3},
        {"Retry", 0x2, click("m_poBtn2"), 4},
        {"Ignore", 0x2, click("m_poBtn1"), 5},
        {"Retry of Retry/Cancel", 0x5, click("m_poBtn2"), 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto dialog = NewDialog(L"Hello", c.flags);
        EXPECT_EQ(RunModal(*dialog, c.action), c.answer);
    }

    // Without a Cancel button Esc does nothing, and the dialog stays until it is answered.
    for (uint32_t flags : {0x30u, 0x24u, 0x2u})
    {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << flags);
        auto dialog = NewDialog(L"Hello", flags);
        bool stillOpen = false;
        EXPECT_EQ(RunModal(*dialog,
                           [&stillOpen](TVFormDontAsk& d)
                           {
                               // The key goes first to the focus widget, then straight to the
                               // dialog. Only if both leave the dialog visible with no result (0)
                               // does stillOpen hold, and close() then ends the loop with 2.
                               PressKey(d, Qt::Key_Escape);
                               QTest::keyClick(&d, Qt::Key_Escape);
                               stillOpen = d.isVisible() && d.result() == 0;
                               d.close();
                           }),
                  2);
        EXPECT_TRUE(stillOpen);
    }
}

// The check box state is written to the answer flag when a button, or Esc with Cancel, answers.
// The close box leaves the flag as it was: the last case has a ticked box and a flag that stays
// false.
TEST(FormDontAsk, TheCheckBoxGoesToTheAnswerFlagOnAButtonOnly)
{
    struct Case
    {
        const char* what;
        uint32_t flags;
        bool tick;
        std::function<void(TVFormDontAsk&)> answer;
        int result;
        bool before; // the flag before the dialog
        bool after;
    };
    const Case cases[] = {
        {"ticked No", 0x24, true, [](TVFormDontAsk& d) { d.m_poBtn1->click(); }, 7, false, true},
        {"unticked Yes", 0x24, false, [](TVFormDontAsk& d) { d.m_poBtn2->click(); }, 6, true, false},
        {"ticked Esc with Cancel", 0x23, true, [](TVFormDontAsk& d) { PressKey(d, Qt::Key_Escape); }, 2,
         false, true},
        {"ticked, closed", 0x21, true, [](TVFormDontAsk& d) { d.close(); }, 2, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The start value differs from what a write leaves in some cases. "unticked Yes" starts at
        // true, showing that an unticked box writes false rather than leaving the flag alone.
        bool flag = c.before;
        auto dialog = NewDialog(L"Scan the locations now?", c.flags, &flag);
        const int result =
            RunModal(*dialog,
                     [&c](TVFormDontAsk& d)
                     {
                         EXPECT_TRUE(d.m_poCheck->isVisible());
                         EXPECT_EQ(d.m_poCheck->text(), QStringLiteral("&Don't show this dialog again"));
                         // The tick is set before answering, as a user would.
                         d.m_poCheck->setChecked(c.tick);
                         c.answer(d);
                     });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(flag, c.after);
    }
}

TEST(FormDontAsk, WithTheCheckBoxAndNoIconTheButtonRowSetsTheWidth)
{
    bool flag = false;
    // With no icon bit, the text "Hi" is narrower than the check box plus the buttons, so that row
    // decides the width.
    for (uint32_t flags : {0x0u, 0x4u, 0x3u})
    {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << flags);
        auto dialog = NewDialog(L"Hi", flags, &flag);
        // Visible buttons per flag set: three for 0x3, two for 0x4 and a single OK for 0x0.
        const int buttons = flags == 0x3 ? 3 : flags == 0x4 ? 2 : 1;
        // Worked example: a check box 200 wide with three buttons gives 200 + 3 * 85 + 40 = 495
        // pixels. The height is 38 + 32 + 40 = 110 even though no icon shows.
        auto* check = Control<QCheckBox>(*dialog, "m_poCheck");
        EXPECT_GE(check->width(), check->sizeHint().width());
        // The check box is at least as wide as it asks for and sits 20 pixels from the left at a
        // fixed 21-pixel height.
        EXPECT_EQ(check->geometry(), QRect(20, 9, check->width(), 21));
        // The short text needs less: the check box and one pitch per button set the width.
        EXPECT_EQ(dialog->width(), check->width() + buttons * 85 + 40);
        // The height leaves room for an icon.
        EXPECT_EQ(dialog->height(), 38 + 32 + 40);
    }
}

TEST(FormDontAsk, ShortTextsSizeTheDialogToTheText)
{
    auto dialog = NewDialog(L"Hello", 0x30);
    // Worked example: a preferred size of 40 by 16 gives a width of 20 + 40 + 20 + 52 = 132 and a
    // height of max(16 + 78, 110) = 110. The label then gets (72, 20, 40, 32): it is stretched to
    // the space above the 38-pixel button row and the margins, not shrunk to its own height.
    const QSize preferred = dialog->lblText->GetPreferredSize();
    EXPECT_EQ(dialog->width(), 20 + preferred.width() + 20 + 52);
    EXPECT_EQ(dialog->height(), std::max(preferred.height() + 38 + 40, 38 + 32 + 40));
    EXPECT_EQ(dialog->lblText->geometry(), QRect(72, 20, preferred.width(), dialog->height() - 38 - 40));
    // A text that fits needs no scroll bar.
    EXPECT_TRUE(dialog->scrollText->isHidden());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Ostrolux"));

    // The updater's label lets a long line make the dialog wider than the program's label does.
    const std::wstring wide(120, L'W');
    // 120 letters with no break point, so only the label's width limit decides how wide the dialog
    // gets.
    auto program = NewDialog(wide, 0);
    auto updater = NewDialog(wide, 0, nullptr, L"", L"", VLabelVariant::Kestrune);
    // The default variant stops at 400 pixels; the other one allows more than 500.
    EXPECT_EQ(program->lblText->width(), 400);
    EXPECT_GT(updater->lblText->width(), 500);
    // An empty caption shows the program's FileDescription.
    EXPECT_EQ(updater->windowTitle().toStdWString(), ProgramDescription);
}

TEST(FormDontAsk, ATextTallerThanTheScreenScrollsByATenthOfItsViewPerWheelStep)
{
    // 0x40 shows an icon, so the 52-pixel text offset applies here too.
    auto dialog = NewDialog(LongText(80), 0x40);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    VFormatLabel& text = *dialog->lblText;
    QScrollBar& bar = *dialog->scrollText;

    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    // The view is the screen height less 200. On a 1080-pixel screen it is 880 pixels, one wheel
    // step is 88, and the dialog is 880 + 78 = 958 high.
    const int view = screenHeight - 200;
    const QSize preferred = text.GetPreferredSize();
    ASSERT_GT(preferred.height(), view);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_TRUE(bar.isEnabled());
    EXPECT_EQ(dialog->height(), view + 38 + 40);
    // The 17-pixel scroll bar is added on the right, outside the text's width.
    EXPECT_EQ(dialog->width(), 20 + preferred.width() + 20 + 52 + 17);
    // The bar runs from the top down to the button row, 38 pixels above the bottom.
    EXPECT_EQ(bar.geometry(), QRect(dialog->width() - 17, 0, 17, dialog->height() - 38));
    EXPECT_EQ(text.geometry(), QRect(72, 20, preferred.width(), view));
    EXPECT_EQ(bar.value(), 0);
    // The range is exactly the overflow: with an 880-pixel view and a 2000-pixel text it runs from
    // 0 to 1120.
    EXPECT_EQ(bar.maximum(), preferred.height() - view);
    EXPECT_EQ(bar.singleStep(), view / 10);
    // Five steps must fit, since the moves below reach four steps before coming back.
    ASSERT_GE(bar.maximum(), 5 * (view / 10));
    // The buttons keep their places as without the scroll bar.
    EXPECT_EQ(dialog->m_poBtn1->geometry().right() + 1, dialog->width() - 17 - 20);

    // A point of the dialog over the text, wherever the text has slid to.
    const QPoint middle(text.x() + 10, 20 + view / 2);
    QWidget& over = *dialog;
    // The point is in dialog coordinates and does not move with the text; childAt confirms the
    // label lies under it before any scrolling.
    ASSERT_EQ(dialog->childAt(middle), &text);
    TurnWheel(*dialog, over, middle, -120);
    EXPECT_EQ(bar.value(), view / 10);
    // The text's y is 20 minus the value. After one step of 88 it is at -68 while its bottom stays
    // at 20 + 880 - 1 = 899, so the label grows taller by the amount scrolled.
    EXPECT_EQ(text.y(), 20 - view / 10);
    // The text slides up; its bottom edge stays where it was.
    EXPECT_EQ(text.geometry().bottom(), 20 + view - 1);

    // One earlier step plus three now leaves the value at four steps.
    TurnWheel(*dialog, over, middle, -360); // three steps
    EXPECT_EQ(bar.value(), 4 * (view / 10));
    TurnWheel(*dialog, over, middle, 60); // half a step rounds up to one
    EXPECT_EQ(bar.value(), 3 * (view / 10));
    // Over the bar itself the bar handles the turn and the label follows it, from three steps to
    // two.
    TurnWheel(*dialog, bar, bar.rect().center(), 120);
    EXPECT_EQ(bar.value(), 2 * (view / 10));
    // Over a button the wheel does not scroll the text.
    TurnWheel(*dialog, *dialog->m_poBtn1, dialog->m_poBtn1->rect().center(), -120);
    EXPECT_EQ(bar.value(), 2 * (view / 10));
    // Never beyond the end of the text.
    TurnWheel(*dialog, over, middle, -120 * 100);
    // A hundred notches down stop at the maximum, and the label's bottom still lines up with the
    // view's bottom.
    EXPECT_EQ(bar.value(), bar.maximum());
    EXPECT_EQ(text.geometry().bottom(), 20 + view - 1);
    // A hundred notches up stop at 0, with the text back at its starting place.
    TurnWheel(*dialog, over, middle, 120 * 100);
    EXPECT_EQ(bar.value(), 0);
    EXPECT_EQ(text.y(), 20);
}

TEST(FormDontAsk, CtrlCCopiesCaptionTextAndButtons)
{
    // Each part of the copied text is framed by this separator, and every line ends in CR LF.
    const std::wstring separator = L"---------------------------\r\n";
    struct Case
    {
        uint32_t flags;
        std::wstring buttons;
    };
    // The button part lists the slots from right to left (m_poBtn1, m_poBtn2, m_poBtn3) joined by
    // three spaces, and a hidden slot adds an empty entry. For 0x30 that is "&OK" + "   " + "" + "
    // " + "", hence the six trailing spaces.
    const Case cases[] = {
        {0x30, L"&OK      "},
        {0x23, L"&Cancel   &No   &Yes"},
        {0x1, L"&Cancel   &OK   "},
    };
    for (const Case& c : cases)
    {
        // Clearing first keeps an earlier case's text from passing this one.
        QGuiApplication::clipboard()->clear();
        auto dialog = NewDialog(L"Hello", c.flags, nullptr, L"X");
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        PressKey(*dialog, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdWString(), separator + L"X\r\n" + separator +
                                                                           L"Hello\r\n" + separator +
                                                                           c.buttons + L"\r\n" + separator);
        // Copying leaves the dialog open.
        EXPECT_TRUE(dialog->isVisible());
    }
}

TEST(FormDontAsk, AFailedCopyIsReported)
{
    VMessageBoxRecorder boxes;
    // A writer that reports failure and one that throws must both end in the same error box.
    const std::function<bool(const std::wstring&)> writers[] = {
        [](const std::wstring&) { return false; },
        [](const std::wstring&) -> bool { throw std::runtime_error("no clipboard"); },
    };
    for (const auto& writer : writers)
    {
        boxes.ClearCalls();
        // The writer is swapped in and restored before any ASSERT runs, so a failing case cannot
        // leave it installed for later tests.
        const Detail::VClipboardWriter previous = Detail::SetClipboardWriter(writer);
        auto dialog = NewDialog(L"Hello", 0x30, nullptr, L"X");
        // The dialog is never shown; with nothing focused the key goes to the dialog itself and is
        // still handled.
        PressKey(*dialog, Qt::Key_C, Qt::ControlModifier);
        Detail::SetClipboardWriter(previous);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].PlainText(), L"Failed to copy message to clipboard!");
        EXPECT_EQ(boxes.Calls()[0].Flags, 0u);
        // The caption falls back to the program description even though the dialog's own caption
        // is "X".
        EXPECT_EQ(boxes.Calls()[0].Caption, ProgramDescription);
    }
}

TEST(FormDontAsk, AHelpLinkIsTheDialogsAndOtherLinksTheLabels)
{
    std::vector<std::wstring> launched;
    // The launcher records each URL and reports success, so a launch counts as handled.
    const VScopedUrlLauncher launcher(
        [&launched](const std::wstring& url)
        {
            launched.push_back(url);
            return true;
        });
    struct Case
    {
        std::wstring target;
        bool byDialog;
    };
    // The target is matched as "help" after trimming spaces and without regard to case, so " help
    // ", "HELP" and "Help" go to the dialog. "helpful" does not count as help, and the mailto link
    // is launched by the label.
    const Case cases[] = {
        {L" help ", true},   {L"HELP", true}, {L"Help", true}, {L"mailto:support@quorvane.example", false},
        {L"helpful", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.target.begin(), c.target.end()));
        launched.clear();
        auto dialog = NewDialog(L"Read [link=\"" + c.target + L"\"]the help[/] now.", 0x30);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        VFormatLabel& text = *dialog->lblText;
        bool labelClicked = false;
        // Replaced so a click nobody handles can be seen.
        text.OnClick = [&labelClicked](VFormatLabel&) { labelClicked = true; };
        // The Help button is hidden here (no topic), yet a help link still emits its clicked
        // signal.
        QSignalSpy help(dialog->m_poBtnHelp, &QPushButton::clicked);

        // Link rectangles are grouped per link; the centre of the only link's first rectangle is a
        // point on the link text.
        const auto& rects = text.GetDocument().GetLinkRects();
        ASSERT_EQ(rects.size(), 1u);
        const VIntPoint center = rects.begin()->second.front().Center();
        QTest::mouseClick(&text, Qt::LeftButton, Qt::NoModifier, QPoint(center.x, center.y));

        EXPECT_EQ(help.count(), c.byDialog ? 1 : 0);
        const bool launchedByLabel = !launched.empty();
        EXPECT_EQ(launchedByLabel, c.target.starts_with(L"mailto:"));
        // A link nobody handles is a click on the label.
        EXPECT_EQ(labelClicked, !c.byDialog && !launchedByLabel);
        // No kind of link click closes the dialog.
        EXPECT_TRUE(dialog->isVisible());
    }
}

TEST(FormDontAsk, AHelpTopicShowsTheHelpButtonWhichOpensIt)
{
    const Ostrolux::Test::VTempFolder folder; // holds no help file
    // Points help at the empty folder, with a trailing separator. ResetHelpFileState drops any
    // state an earlier test left, so the missing file is looked up afresh.
    SetHelpFolder(QString::fromStdString(folder.Path() + "/").toStdWString());
    Detail::ResetHelpFileState();
    VPlainMessageBoxRecorder plainBoxes;

    auto dialog = NewDialog(L"Hello", 0x24, nullptr, L"X", L"/Ostrolux_Window/Introduction.htm");
    auto* help = Control<QPushButton>(*dialog, "m_poBtnHelp");
    EXPECT_FALSE(help->isHidden());
    EXPECT_EQ(dialog->GetHelpTopic(), L"/Ostrolux_Window/Introduction.htm");
    // The Help button takes the right place; the answers move one place left.
    EXPECT_EQ(help->geometry().right() + 1, dialog->width() - 20);
    // The Help button takes the rightmost slot and m_poBtn1 moves one 85-pixel pitch left.
    EXPECT_EQ(dialog->m_poBtn1->x(), help->x() - 85);

    // With no help file, the click shows one plain box captioned "Online Help" over the dialog and
    // gives no answer. The dialog is therefore either not shown or still has result 0.
    help->click();
    ASSERT_EQ(plainBoxes.Calls().size(), 1u);
    EXPECT_EQ(plainBoxes.Calls()[0].Caption, L"Online Help");
    EXPECT_EQ(plainBoxes.Calls()[0].Owner, dialog.get());
    EXPECT_TRUE(dialog->isHidden() || dialog->result() == 0);

    // Restores the global help settings for later tests.
    SetHelpFolder(L"");
    Detail::ResetHelpFileState();
}

// Saves images of a warning box, a Yes/No/Cancel box with the check box, and the scrolling long
// text.
TEST(FormDontAsk, ScreenGrabs)
{
    struct Case
    {
        const char* name;
        std::wstring text;
        uint32_t flags;
        bool checkBox;
    };
    const Case cases[] = {
        {"FormDontAsk.WarningOk", L"The Ostrolux help file was not found.[br/]Please install it and restart.",
         0x30, false},
        {"FormDontAsk.YesNoCancelWithCheckBox",
         L"No file locations have been identified.[br/]Do you wish to set locations now?", 0x123, true},
        {"FormDontAsk.ScrollingLongText", LongText(80), 0x40, false},
    };
    for (const Case& c : cases)
    {
        bool flag = false;
        // A check box only appears when an answer flag is passed.
        auto dialog = NewDialog(c.text, c.flags, c.checkBox ? &flag : nullptr, L"Ostrolux");
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        Ostrolux::Test::SaveScreenGrab(*dialog, QString::fromLatin1(c.name));
    }
}

} // namespace Ostrolux

// The updater's message boxes: captions, flags, the plain-text conversion and the real dialog with the
// updater's label (looked at in a screen grab). The program carries the updater's version block
// (tests/CMakeLists.txt): FileDescription "Quorvane Software Updater".
#include "updater/MessageBoxes.h"

#include "tests/support/qt/MessageBoxRecorder.h"
#include "tests/support/qt/ScreenGrab.h"
#include "toolkit/application/ApplicationMainForm.h"
#include "toolkit/application/UrlLauncher.h"
#include "toolkit/dialogs/FormDontAsk.h"
#include "toolkit/dialogs/MessageBox.h"
#include "toolkit/label/FormatLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using Ostrolux::VMarkupText;
using Ostrolux::Test::VMessageBoxRecorder;
using namespace Ostrolux; // the message-box flags and results

TEST(UpdaterMessageBoxes, CaptionsFlagsAndOwner)
{
    QWidget mainForm;
    // The form is registered so each recorded call can be checked against it as owner; it is
    // unregistered at the end, before this stack widget is destroyed.
    SetApplicationMainForm(&mainForm);
    // The recorder answers IDNO to every box, so the value each Show function returns proves that
    // the box's answer is passed back unchanged.
    VMessageBoxRecorder boxes(IDNO);
    struct VCase
    {
        std::function<int()> Show;
        std::wstring Markup;
        std::wstring Caption;
        uint32_t Flags;
    };
    // An empty caption becomes "Quorvane Updater" for a text box but "Quorvane Software Updater"
    // for a markup box, and every box gets MB_SETFOREGROUND added to the flags it asked for. For
    // example, MB_OK, which is zero, arrives as MB_SETFOREGROUND alone. Plain text without line
    // breaks arrives as the same markup.
    const VCase cases[] = {
        {[] { return ShowTextBox(L"Plain", MB_YESNO | MB_ICONEXCLAMATION, L""); }, L"Plain",
         L"Quorvane Updater", MB_YESNO | MB_ICONEXCLAMATION | MB_SETFOREGROUND},
        {[] { return ShowTextBox(L"Plain", MB_OK, L"Attention"); }, L"Plain", L"Attention", MB_SETFOREGROUND},
        {[] { return ShowMarkupBox(L"[b]x[/]", L"", MB_ICONERROR); }, L"[b]x[/]",
         L"Quorvane Software Updater", MB_ICONERROR | MB_SETFOREGROUND},
        {[] { return ShowMarkupBox(VMarkupText(L"[heading]h[/]"), L"Server errors", MB_OKCANCEL); },
         L"[heading]h[/]", L"Server errors", MB_OKCANCEL | MB_SETFOREGROUND},
    };
    for (const VCase& c : cases)
    {
        // Clearing before each case makes index 0 that case's box, and the size check catches a
        // second box.
        boxes.ClearCalls();
        EXPECT_EQ(c.Show(), IDNO);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        const auto& call = boxes.Calls()[0];
        EXPECT_EQ(call.Markup(), c.Markup);
        EXPECT_EQ(call.Caption, c.Caption);
        EXPECT_EQ(call.Flags, c.Flags);
        EXPECT_EQ(call.Owner, &mainForm);
        // None of these calls asks for the don't-ask check box.
        EXPECT_FALSE(call.HasCheckBox);
    }
    SetApplicationMainForm(nullptr);
}

TEST(UpdaterMessageBoxes, PlainTextBecomesMarkupWithLineBreaksAndMailLinksButNoEscapes)
{
    // The link markup expected for each occurrence of the address, showing the address as
    // SupportEmailAddress spells it.
    const std::wstring link =
        L"[link=\"mailto:" + std::wstring(SupportEmailAddress) + L"\"]" + SupportEmailAddress + L"[/]";
    struct VCase
    {
        std::wstring Text;
        std::wstring Markup;
    };
    // Both CRLF and a lone LF become [br/], and a lone CR is dropped. So "a\r\n\nb\r" becomes a,
    // [br/] for the CRLF, [br/] for the LF, then b, with the trailing CR gone. The address is
    // found in any letter case, and brackets, ampersands and quotes pass through unescaped, so
    // markup already in the text takes effect.
    const VCase cases[] = {
        {L"one\r\ntwo", L"one[br/]two"},
        {L"one\ntwo", L"one[br/]two"},
        {L"one\rtwo", L"onetwo"},
        {L"a\r\n\nb\r", L"a[br/][br/]b"},
        {L"Mail SUPPORT@QUORVANE.EXAMPLE now", L"Mail " + link + L" now"},
        {std::wstring(SupportEmailAddress) + L", " + SupportEmailAddress, link + L", " + link},
        {L"[b]bold[/] & \"quoted\"", L"[b]bold[/] & \"quoted\""},
    };
    for (const VCase& c : cases)
        EXPECT_EQ(TextToMarkup(c.Text), c.Markup);
}

// The real dialog of the updater's build, through the showing step that the program installs: no Help
// button, no check box, the updater's wide label, and a mail link that opens.
TEST(UpdaterMessageBoxes, TheProgramsDialogShowsTheUpdatersLabelWithoutHelpOrCheckBox)
{
    // Takes out whatever dialog function was set and keeps it, so that it can be restored at the
    // end for later tests. The updater's own function is then installed in its place.
    const Ostrolux::VMessageDialogFunction previous = SetMessageDialogFunction(nullptr);
    InstallUpdaterDialog();
    std::vector<std::wstring> opened;
    // Records each URL the dialog asks to open and answers true.
    const VScopedUrlLauncher launcher(
        [&](const std::wstring& url)
        {
            opened.push_back(url);
            return true;
        });
    bool checked = false;
    // A zero-delay timer fires inside the event loop that the modal box runs. The checks therefore
    // happen while the dialog is open, and ShowTextBox below stays blocked until the dialog
    // closes.
    QTimer::singleShot(0,
                       [&]
                       {
                           // A fatal assertion here only leaves the lambda, so checked stays false
                           // and the check after the box fails.
                           auto* dialog = qobject_cast<TVFormDontAsk*>(QApplication::activeModalWidget());
                           ASSERT_NE(dialog, nullptr);
                           ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
                           checked = true;
                           Ostrolux::Test::SaveScreenGrab(*dialog);
                           EXPECT_EQ(dialog->windowTitle().toStdWString(), L"Quorvane Updater");
                           EXPECT_FALSE(dialog->m_poBtnHelp->isVisible());
                           EXPECT_FALSE(dialog->m_poCheck->isVisible());
                           EXPECT_EQ(dialog->lblText->GetDocument().GetVariant(), VLabelVariant::Kestrune);
                           // The mail link opens through the desktop.
                           const VFormatLabel& label = *dialog->lblText;
                           // Scans the label every second pixel, row by row, for the first point
                           // that HitTestLink maps to a link index of zero or more. It yields (-1,
                           // -1) when none is found, and the next check catches that.
                           const QPoint inLink = [&]
                           {
                               for (int y = 0; y < label.height(); y += 2)
                                   for (int x = 0; x < label.width(); x += 2)
                                       if (label.HitTestLink(QPoint(x, y)) >= 0)
                                           return QPoint(x, y);
                               return QPoint(-1, -1);
                           }();
                           EXPECT_GE(inLink.x(), 0);
                           QTest::mouseClick(dialog->lblText, Qt::LeftButton, Qt::NoModifier, inLink);
                           // Clicking the visible button labelled "&Yes" makes ShowTextBox return
                           // IDYES.
                           for (QPushButton* button : {dialog->m_poBtn1, dialog->m_poBtn2, dialog->m_poBtn3})
                               if (button->isVisible() && button->text() == QStringLiteral("&Yes"))
                                   button->click();
                           // If no Yes button closed the dialog, done(-1) closes it, so that
                           // ShowTextBox returns instead of waiting.
                           if (dialog->isVisible())
                           {
                               ADD_FAILURE() << "the dialog is still open";
                               dialog->done(-1);
                           }
                       });
    // The address here is in mixed case and still becomes a link, and the empty caption gives the
    // window title checked above.
    const int answer =
        ShowTextBox(L"Quorvane cannot be updated while it is running.\r\nPlease close Quorvane and "
                    L"click Yes to continue, or write to SUPPORT@quorvane.example for help.",
                    MB_YESNO | MB_ICONEXCLAMATION, L"");
    EXPECT_TRUE(checked);
    EXPECT_EQ(answer, IDYES);
    // Exactly one URL was opened: the mailto link of the constant's spelling.
    EXPECT_EQ(opened, std::vector<std::wstring>{L"mailto:" + std::wstring(SupportEmailAddress)});
    SetMessageDialogFunction(previous);
}

} // namespace

// The plain message box: the QMessageBox it shows by default, and the replaceable function that tests
// answer through the recorder of tests/support/qt.
#include "toolkit/dialogs/PlainMessageBox.h"

#include "tests/support/qt/PlainMessageBoxRecorder.h"
#include "toolkit/application/CursorStack.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

using Test::VPlainMessageBoxRecorder;

// Holds what the timer callback read off the modal box. Found stays false when no QMessageBox was
// modal as the timer fired, and each test stops on that with ASSERT_TRUE before reading the other
// fields. Cursor stays empty when no override cursor was set.
struct VSeenBox
{
    bool Found = false;
    QString Title;
    QString Text;
    Qt::TextFormat Format = Qt::AutoText;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QStringList Buttons; // the buttons' texts in the box's order, '&' removed
    QString DefaultButton;
    bool TopMost = false;
    QWidget* Parent = nullptr;
    std::optional<Qt::CursorShape> Cursor;
};

// Drops every '&' so that a mnemonic marker does not take part in the comparison, e.g. "&Yes"
// becomes "Yes". The copy is needed because QString::remove changes the string in place and the
// parameter is const.
QString PlainText(const QString& text)
{
    QString plain = text;
    return plain.remove(u'&');
}

// Shows the box, notes what it shows and answers it with the key.
int ShowAndAnswer(QWidget* owner, const std::wstring& text, uint32_t flags, Qt::Key key, VSeenBox& seen)
{
    // The zero-delay timer is posted before PlainMessageBox is called, so it fires inside the
    // box's own modal event loop, while the box is the active modal widget. The captured reference
    // to seen is read before PlainMessageBox returns.
    QTimer::singleShot(0,
                       [&seen, key]
                       {
                           // qobject_cast gives null when no widget is modal or the modal one is
                           // not a QMessageBox. Nothing is then recorded, and the caller's
                           // ASSERT_TRUE(seen.Found) fails.
                           auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                           if (box == nullptr)
                               return;
                           seen.Found = true;
                           seen.Title = box->windowTitle();
                           seen.Text = box->text();
                           seen.Format = box->textFormat();
                           seen.Icon = box->icon();
                           for (QAbstractButton* button : box->buttons())
                               seen.Buttons.push_back(PlainText(button->text()));
                           if (box->defaultButton() != nullptr)
                               seen.DefaultButton = PlainText(box->defaultButton()->text());
                           seen.TopMost = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
                           seen.Parent = box->parentWidget();
                           // Read while the box is up, so it records the cursor in force during
                           // the box, not the one before or after it.
                           if (const QCursor* cursor = QGuiApplication::overrideCursor())
                               seen.Cursor = cursor->shape();
                           // The key click closes the box. Return presses the default button and
                           // Escape the escape button, and PlainMessageBox turns that button into
                           // its ID result.
                           QTest::keyClick(box, key);
                       });
    // The caption is always "Ostrolux", which the first test expects as the window title.
    return PlainMessageBox(owner, text, L"Ostrolux", flags);
}

} // namespace

// Each flag combination must give its icon, its set of buttons and its default button, and the key
// decides the answer. MB_OK answers IDOK even on Escape because OK is its only button. MB_OKCANCEL
// answers IDCANCEL on Escape although OK is the default. MB_DEFBUTTON2 and MB_DEFBUTTON3 pick the
// second and third button in the order listed.
TEST(PlainMessageBox, QtBoxShowsTheFlagsButtonsAndAnswersWithTheButtonsNumber)
{
    struct Case
    {
        uint32_t flags;
        Qt::Key key;
        QMessageBox::Icon icon;
        // Only membership and count are compared, since the box may lay its buttons out in a
        // different order.
        std::vector<QString> buttons; // in any order
        QString defaultButton;
        int answer;
    };
    const Case cases[] = {
        {MB_OK | MB_ICONWARNING, Qt::Key_Return, QMessageBox::Warning, {"OK"}, "OK", IDOK},
        {MB_OK, Qt::Key_Escape, QMessageBox::NoIcon, {"OK"}, "OK", IDOK},
        {MB_OKCANCEL | MB_ICONINFORMATION,
         Qt::Key_Escape,
         QMessageBox::Information,
         {"OK", "Cancel"},
         "OK",
         IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
         Qt::Key_Return,
         QMessageBox::Question,
         {"Yes", "No"},
         "No",
         IDNO},
        {MB_YESNOCANCEL | MB_ICONERROR,
         Qt::Key_Return,
         QMessageBox::Critical,
         {"Yes", "No", "Cancel"},
         "Yes",
         IDYES},
        {MB_YESNOCANCEL, Qt::Key_Escape, QMessageBox::NoIcon, {"Yes", "No", "Cancel"}, "Yes", IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3,
         Qt::Key_Return,
         QMessageBox::NoIcon,
         {"Abort", "Retry", "Ignore"},
         "Ignore",
         IDIGNORE},
        {MB_RETRYCANCEL, Qt::Key_Return, QMessageBox::NoIcon, {"Retry", "Cancel"}, "Retry", IDRETRY},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON2,
         Qt::Key_Return,
         QMessageBox::NoIcon,
         {"Cancel", "Try Again", "Continue"},
         "Try Again",
         IDTRYAGAIN},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3 | MB_TOPMOST,
         Qt::Key_Return,
         QMessageBox::NoIcon,
         {"Cancel", "Try Again", "Continue"},
         "Continue",
         IDCONTINUE},
    };
    // One owner is shared by all cases, and every box must have it as its parent widget.
    QWidget owner;
    for (const Case& c : cases)
    {
        // Labels each failure with the case's flags in hex, since the loop otherwise gives no hint
        // which case failed.
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        VSeenBox seen;
        // The text is shown as it stands, never as mark-up.
        const int answer = ShowAndAnswer(&owner, L"Scan <b>all</b> locations?", c.flags, c.key, seen);
        ASSERT_TRUE(seen.Found);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(seen.Title, QStringLiteral("Ostrolux"));
        // The mark-up must come back verbatim and the format must be plain text, so "<b>" is shown
        // rather than rendered.
        EXPECT_EQ(seen.Text, QStringLiteral("Scan <b>all</b> locations?"));
        EXPECT_EQ(seen.Format, Qt::PlainText);
        EXPECT_EQ(seen.Icon, c.icon);
        EXPECT_EQ(seen.Buttons.size(), static_cast<qsizetype>(c.buttons.size()));
        for (const QString& button : c.buttons)
            EXPECT_TRUE(seen.Buttons.contains(button)) << button.toStdString();
        EXPECT_EQ(seen.DefaultButton, c.defaultButton);
        // Only the case with MB_TOPMOST may set the stays-on-top hint.
        EXPECT_EQ(seen.TopMost, (c.flags & MB_TOPMOST) != 0);
        EXPECT_EQ(seen.Parent, &owner);
    }
}

// While a wait cursor is in force, the box must show an arrow, put the wait cursor back once it
// closes and leave the cursor stack empty, all while busy is still alive.
TEST(PlainMessageBox, QtBoxShowsTheArrowOverABusyCursorAndPutsItBack)
{
    VWaitCursor busy;
    VSeenBox seen;
    // A null owner is accepted: the box then has no parent widget.
    EXPECT_EQ(ShowAndAnswer(nullptr, L"Help file missing", MB_OK, Qt::Key_Return, seen), IDOK);
    ASSERT_TRUE(seen.Found);
    EXPECT_EQ(seen.Cursor, Qt::ArrowCursor);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_TRUE(GetCursorStack().IsEmpty());
}

// Recorders nest: constructing inner puts its function in front of outer's. Queued answers are
// given in order, then the constructor's answer is given, and destroying inner brings outer back.
TEST(PlainMessageBox, InstalledFunctionAnswersAndRecordsUntilItsRecorderGoes)
{
    QWidget owner;
    VPlainMessageBoxRecorder outer(IDNO);
    {
        VPlainMessageBoxRecorder inner(IDCANCEL);
        inner.QueueAnswers({IDYES, IDRETRY});
        EXPECT_EQ(PlainMessageBox(&owner, L"first", L"Caption", MB_YESNO), IDYES);
        EXPECT_EQ(PlainMessageBox(nullptr, L"second", L"Caption", MB_RETRYCANCEL | MB_ICONWARNING), IDRETRY);
        // The two queued answers are used up, so the third call gets inner's constructor answer,
        // IDCANCEL.
        EXPECT_EQ(PlainMessageBox(nullptr, L"third", L"Other", MB_OK), IDCANCEL);

        // Each call is recorded in order with its owner, text, caption and flags.
        ASSERT_EQ(inner.Calls().size(), 3u);
        EXPECT_EQ(inner.Calls()[0].Owner, &owner);
        EXPECT_EQ(inner.Calls()[0].Text, L"first");
        EXPECT_EQ(inner.Calls()[1].Flags, MB_RETRYCANCEL | MB_ICONWARNING);
        EXPECT_EQ(inner.Calls()[2].Caption, L"Other");
    }
    // The outer stand-in is back and saw none of the inner boxes.
    EXPECT_EQ(PlainMessageBox(nullptr, L"fourth", L"Caption", MB_YESNO), IDNO);
    // Exactly one call here shows that the three calls made while inner was installed never
    // reached outer.
    ASSERT_EQ(outer.Calls().size(), 1u);
    EXPECT_EQ(outer.Calls()[0].Text, L"fourth");
}

} // namespace Ostrolux

// The message boxes: what each wrapper shows over which form, the cursor while a box shows, the error
// boxes, the remembered answers in the registry store, the default caption and the registry base key.
// The program carries a known version block (tests/CMakeLists.txt): InternalName "MessageBoxTest",
// FileDescription "Message box test", file version 3.2.0.0.
#include "toolkit/dialogs/MessageBox.h"

#include "foundation/system/RegKey.h"
#include "tests/support/TempFolder.h"
#include "tests/support/qt/MessageBoxRecorder.h"
#include "toolkit/application/ApplicationMainForm.h"
#include "toolkit/application/CursorStack.h"
#include "toolkit/dialogs/FormDontAsk.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

using Test::VMessageBoxCall;
using Test::VMessageBoxRecorder;
using Test::VTempFolder;

// Both values follow from the version block named above: the FileDescription is the default
// caption, and the base key ends in the file version's major number, 3.
const std::wstring Description = L"Message box test";
const std::wstring BaseKey = L"Software\\Quorvane Software\\MessageBoxTest\\3";

// Returns the shape of the current override cursor, or nullopt when no override is set, so
// "nothing pushed" and "arrow pushed" can be told apart.
std::optional<Qt::CursorShape> ShownCursor()
{
    if (const QCursor* cursor = QGuiApplication::overrideCursor())
        return cursor->shape();
    return std::nullopt;
}

// A form with a frame that holds an edit, and the program's main form.
struct VForms
{
    // The frame and the edit are owned by form through their parents. mainForm is registered as
    // the application's main form, which the wrappers without a widget use as owner.
    VForms()
    {
        frame = new QFrame(&form);
        edit = new QLineEdit(frame);
        SetApplicationMainForm(&mainForm);
    }
    // The body runs before the members are destroyed, so the main form is unregistered while it
    // still exists.
    ~VForms() { SetApplicationMainForm(nullptr); }

    QWidget mainForm;
    QWidget form;
    QFrame* frame = nullptr;
    QLineEdit* edit = nullptr;
};

class MessageBoxes : public ::testing::Test
{
protected:
    // Each test gets a registry store inside its own temporary folder. Messages from the store are
    // collected so a test can check that damage was reported.
    void SetUp() override
    {
        Platform::SetRegistryFolder(Folder.Path());
        Platform::SetRegistryDiagnostics([this](const std::string& message)
                                         { Diagnostics.push_back(message); });
    }
    // Reset so later tests neither use the removed folder nor call the lambda that captures this
    // fixture.
    void TearDown() override
    {
        Platform::SetRegistryDiagnostics(nullptr);
        Platform::SetRegistryFolder("");
    }

    // Opened with ModeCreate so a test can seed values before showing a box.
    static VRegKey DontShowKey()
    {
        return VRegKey(HKEY_CURRENT_USER, BaseKey + L"\\DontShow", VRegKey::ModeCreate);
    }

    // The stored text of the answer, nullopt when none is stored; a stored value must be REG_SZ.
    static std::optional<std::wstring> Stored(const std::wstring& name)
    {
        // Opened read-only so that checking does not create the key. Read fails when the key or
        // the value is absent, which gives nullopt.
        const VRegKey key(HKEY_CURRENT_USER, BaseKey + L"\\DontShow", VRegKey::ModeOpenReadOnly);
        std::wstring text;
        if (!key.Read(name, text, std::wstring()))
            return std::nullopt;
        EXPECT_EQ(key.GetValueType(name), Platform::REG_SZ)
            << "value " << std::string(name.begin(), name.end());
        return text;
    }

    VTempFolder Folder;
    std::vector<std::string> Diagnostics;
};

// Runs the action on the message dialog once it shows.
void AnswerDialog(std::function<void(TVFormDontAsk&)> action)
{
    // There is no context object. When the timer fires, the active modal widget is the dialog
    // inside ShowModal's loop, so this must be called just before the call that shows the dialog.
    QTimer::singleShot(0,
                       [action]
                       {
                           auto* dialog = qobject_cast<TVFormDontAsk*>(QApplication::activeModalWidget());
                           ASSERT_NE(dialog, nullptr);
                           action(*dialog);
                           if (dialog->isVisible())
                           {
                               ADD_FAILURE() << "the dialog is still open";
                               // Ends the modal loop so a case that leaves the dialog open fails
                               // instead of hanging.
                               dialog->done(-1);
                           }
                       });
}

} // namespace

TEST_F(MessageBoxes, EachWrapperShowsItsTextOverItsForm)
{
    VForms forms;
    // The recorder captures each box and answers IDRETRY, so each wrapper's return value is
    // checked as well.
    VMessageBoxRecorder boxes(IDRETRY);
    const std::wstring plain = L"Can't read \"a&b [1]\".\nTry again?";
    // Escaping worked on the plain text: each quote becomes &quot;, & becomes &amp;, the brackets
    // become &#91; and &#93; so they are not read as tags, and the newline becomes [br/].
    const std::wstring escaped = L"Can't read &quot;a&amp;b &#91;1&#93;&quot;.[br/]Try again?";
    struct Case
    {
        const char* what;
        std::function<int()> show;
        QWidget* owner;
        std::wstring markup;
        uint32_t flags;
        std::wstring caption;
    };
    // A widget passed in resolves to its top-level form, whether it is the edit inside the frame
    // or the form itself. Wrappers with no widget use the main form, and an empty caption becomes
    // the version block's description.
    const Case cases[] = {
        {"ShowMessageBox without parent",
         [&] { return ShowMessageBox(nullptr, VMarkupText(L"[b]x[/]"), 0x5, L"X"); }, nullptr, L"[b]x[/]",
         0x5, L"X"},
        {"ShowMessageBox over an edit in a frame",
         [&] { return ShowMessageBox(forms.edit, VMarkupText(L"y"), 0x10035, L""); }, &forms.form, L"y",
         0x10035, Description},
        {"ShowMessageBox over the form itself",
         [&] { return ShowMessageBox(&forms.form, VMarkupText(L"y"), 0, L"X"); }, &forms.form, L"y", 0, L"X"},
        {"ShowTextMessage", [&] { return ShowTextMessage(plain, 0x25, L"X"); }, &forms.mainForm, escaped,
         0x25, L"X"},
        {"ShowMarkupMessage", [&] { return ShowMarkupMessage(VMarkupText(L"[b]z[/]"), 0x40, L""); },
         &forms.mainForm, L"[b]z[/]", 0x40, Description},
        {"ShowTextMessageFor", [&] { return ShowTextMessageFor(forms.edit, plain, 0x5, L"X"); }, &forms.form,
         escaped, 0x5, L"X"},
        {"ShowErrorMessage",
         [&]
         {
             // The error wrappers return nothing, so the case returns the recorder's answer
             // itself. These boxes always use 0x30 and the default caption.
             ShowErrorMessage(plain);
             return IDRETRY;
         },
         &forms.mainForm, escaped, 0x30, Description},
        {"ShowInputError",
         [&]
         {
             ShowInputError(forms.edit, plain);
             return IDRETRY;
         },
         &forms.form, escaped, 0x30, Description},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        boxes.ClearCalls();
        EXPECT_EQ(c.show(), IDRETRY);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        const VMessageBoxCall& call = boxes.Calls()[0];
        EXPECT_EQ(call.Owner, c.owner);
        EXPECT_EQ(call.Markup(), c.markup);
        EXPECT_EQ(call.Flags, c.flags);
        EXPECT_EQ(call.Caption, c.caption);
        // None of these wrappers asks for the check box.
        EXPECT_FALSE(call.HasCheckBox);
    }

    // Without a main form the boxes have no owner.
    SetApplicationMainForm(nullptr);
    // With no main form registered, the wrappers without a widget show their box with no owner.
    boxes.ClearCalls();
    ShowTextMessage(L"a", 0, L"");
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].Owner, nullptr);
}

TEST_F(MessageBoxes, TheArrowShowsWhileABoxShowsAndTheCursorComesBack)
{
    // The wait cursor marks a busy program; it must be back once each box is gone.
    PushCursor(Qt::WaitCursor);
    std::optional<Qt::CursorShape> during;
    bool errorShowing = false;
    // Swaps in a dialog function and keeps the old one to restore at the end.
    VMessageDialogFunction previous = SetMessageDialogFunction(
        [&](QWidget*, const VMarkupText&, uint32_t, const std::wstring&, bool*)
        {
            // Records the cursor and the error flag in effect while the dialog is up.
            during = ShownCursor();
            errorShowing = IsErrorMessageShowing();
            return IDOK;
        });
    ShowTextMessage(L"a", 0, L"");
    EXPECT_EQ(during, Qt::ArrowCursor);
    // An ordinary message does not count as an error message.
    EXPECT_FALSE(errorShowing);
    EXPECT_EQ(ShownCursor(), Qt::WaitCursor);

    during.reset();
    ShowDontAskTextMessage(L"a", L"CursorKey", 0, L"");
    EXPECT_EQ(during, Qt::ArrowCursor);
    EXPECT_EQ(ShownCursor(), Qt::WaitCursor);

    ShowErrorMessage(L"a");
    // The flag is true only while ShowErrorMessage's dialog is up.
    EXPECT_TRUE(errorShowing);
    EXPECT_FALSE(IsErrorMessageShowing());

    // A dialog that throws leaves neither the arrow nor the error flag behind.
    SetMessageDialogFunction([](QWidget*, const VMarkupText&, uint32_t, const std::wstring&, bool*) -> int
                             { throw std::runtime_error("no dialog"); });
    // The exception passes through to the caller, and both calls must still undo the arrow cursor
    // and the error flag.
    EXPECT_THROW(ShowErrorMessage(L"a"), std::runtime_error);
    EXPECT_THROW(ShowDontAskTextMessage(L"a", L"CursorKey", 0, L""), std::runtime_error);
    EXPECT_FALSE(IsErrorMessageShowing());
    EXPECT_EQ(ShownCursor(), Qt::WaitCursor);

    // Restored before PopCursor, the reverse of the order in which they were set.
    SetMessageDialogFunction(std::move(previous));
    PopCursor();
}

TEST_F(MessageBoxes, AnErrorListShowsTheFirstMessagesAndCountsTheRest)
{
    VMessageBoxRecorder boxes;
    const std::vector<std::wstring> five = {L"one", L"two", L"three", L"four", L"five"};
    struct Case
    {
        std::vector<std::wstring> messages;
        int32_t maxCount;
        std::optional<std::wstring> shown; // nullopt: no box
    };
    // Worked from the table: five messages with at most 3 shown give three lines plus "and 2
    // more...". A maximum of 0 or below shows only the count line, and a maximum of 5 or more
    // shows all five with no count line. Each line ends in \n, and an empty list shows no box at
    // all.
    const Case cases[] = {
        {five, 3, L"one\ntwo\nthree\nand 2 more...\n"},
        {five, 0, L"and 5 more...\n"},
        {five, -1, L"and 5 more...\n"},
        {five, 5, L"one\ntwo\nthree\nfour\nfive\n"},
        {five, 100, L"one\ntwo\nthree\nfour\nfive\n"},
        {{L"a & [b]"}, 1, L"a & [b]\n"},
        {{}, 3, std::nullopt},
        {{}, 0, std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.messages.size() << " messages, at most " << c.maxCount);
        boxes.ClearCalls();
        ShowErrorList(c.messages, c.maxCount);
        if (!c.shown)
        {
            EXPECT_TRUE(boxes.Calls().empty());
            continue;
        }
        ASSERT_EQ(boxes.Calls().size(), 1u);
        // The expected text goes through the same plain-text escaping, so "a & [b]" is compared in
        // its escaped form.
        EXPECT_EQ(boxes.Calls()[0].Markup(), VMarkupText::FromPlainText(*c.shown).GetMarkup());
        EXPECT_EQ(boxes.Calls()[0].Flags, 0x30u);
        EXPECT_EQ(boxes.Calls()[0].Caption, Description);
    }
}

TEST_F(MessageBoxes, RemembersTickedAnswersPerMessageKey)
{
    struct Case
    {
        const char* what;
        std::optional<std::wstring> before; // stored before the box
        int answer;
        bool tick;
        int result;
        bool shown;
        std::optional<std::wstring> after;
    };
    // The stored text must be a whole decimal number. "6" and "2" answer at once without a box,
    // while "abc", "" and "6x" show it. A ticked answer writes its number as text, replacing
    // whatever was there: "7" for No, "6" for Yes.
    const Case cases[] = {
        {"a stored 6 answers at once", L"6", IDNO, true, IDYES, false, L"6"},
        {"a stored 2 answers at once", L"2", IDYES, true, IDCANCEL, false, L"2"},
        {"ticked No is stored", std::nullopt, IDNO, true, IDNO, true, L"7"},
        {"ticked Cancel is stored", std::nullopt, IDCANCEL, true, IDCANCEL, true, L"2"},
        {"unticked stores nothing", std::nullopt, IDYES, false, IDYES, true, std::nullopt},
        {"a text that is not a number shows the box", L"abc", IDYES, false, IDYES, true, L"abc"},
        {"and a ticked answer replaces it", L"abc", IDYES, true, IDYES, true, L"6"},
        {"an empty text shows the box", L"", IDNO, false, IDNO, true, L""},
        {"a number with more after it shows the box", L"6x", IDNO, true, IDNO, true, L"7"},
    };
    int keyNumber = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh message key per case keeps one case's stored answer from reaching the next.
        const std::wstring messageKey = L"Question " + std::to_wstring(++keyNumber);
        if (c.before)
        {
            ASSERT_TRUE(DontShowKey().Write(messageKey, *c.before));
        }
        // Each case queues one answer together with the tick state the dialog reports.
        VMessageBoxRecorder boxes;
        boxes.QueueAnswer(c.answer, c.tick);

        // The wait cursor must be back whether or not the box was shown.
        PushCursor(Qt::WaitCursor);
        EXPECT_EQ(ShowDontAskMessageBox(nullptr, VMarkupText(L"Scan now?"), messageKey, 0x23, L""), c.result);
        EXPECT_EQ(ShownCursor(), Qt::WaitCursor);
        PopCursor();

        EXPECT_EQ(boxes.Calls().size(), c.shown ? 1u : 0u);
        // Calls()[0] is only read when a call was recorded, so a missing box fails on the count
        // alone.
        if (c.shown && !boxes.Calls().empty())
        {
            EXPECT_TRUE(boxes.Calls()[0].HasCheckBox);
            EXPECT_EQ(boxes.Calls()[0].Caption, Description);
        }
        EXPECT_EQ(Stored(messageKey), c.after);
    }
}

TEST_F(MessageBoxes, TheDontAskWrappersEscapeTheTextAndChooseTheOwner)
{
    VForms forms;
    VMessageBoxRecorder boxes(IDOK);
    struct Case
    {
        const char* what;
        std::function<int()> show;
        QWidget* owner;
        std::wstring markup;
    };
    // The text wrappers escape (& becomes &amp;) while the mark-up ones pass the text through. A
    // control or frame resolves to its top-level form, and the others use the main form.
    const Case cases[] = {
        {"text", [&] { return ShowDontAskTextMessage(L"a&b", L"K1", 0, L"X"); }, &forms.mainForm, L"a&amp;b"},
        {"mark-up", [&] { return ShowDontAskMarkupMessage(VMarkupText(L"[b]a[/]"), L"K2", 0, L"X"); },
         &forms.mainForm, L"[b]a[/]"},
        {"text for a control", [&] { return ShowDontAskTextMessageFor(forms.edit, L"a&b", L"K3", 0, L"X"); },
         &forms.form, L"a&amp;b"},
        {"mark-up over a parent",
         [&] { return ShowDontAskMessageBox(forms.frame, VMarkupText(L"c"), L"K4", 0, L"X"); }, &forms.form,
         L"c"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        boxes.ClearCalls();
        EXPECT_EQ(c.show(), IDOK);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].Owner, c.owner);
        EXPECT_EQ(boxes.Calls()[0].Markup(), c.markup);
        EXPECT_EQ(boxes.Calls()[0].Caption, L"X");
        EXPECT_TRUE(boxes.Calls()[0].HasCheckBox);
    }
}

// Drives the real dialog through AnswerDialog, so the store is filled from the check box and from
// the way the dialog was actually answered.
TEST_F(MessageBoxes, TheRealDialogStoresWhatItsCheckBoxAndButtonsSay)
{
    struct Case
    {
        const char* what;
        uint32_t flags;
        bool tick;
        std::function<void(TVFormDontAsk&)> answer;
        int result;
        std::optional<std::wstring> stored;
    };
    // Only the key press is sent, to the focus widget, as a real key would go.
    const auto escape = [](TVFormDontAsk& d)
    {
        QWidget* target = d.focusWidget() != nullptr ? d.focusWidget() : &d;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    };
    // Closing with the close box answers IDCANCEL but stores nothing, even with the tick set.
    const Case cases[] = {
        {"ticked No", 0x24, true, [](TVFormDontAsk& d) { d.m_poBtn1->click(); }, IDNO, L"7"},
        {"ticked Esc with a Cancel button", 0x23, true, escape, IDCANCEL, L"2"},
        {"unticked Yes", 0x24, false, [](TVFormDontAsk& d) { d.m_poBtn2->click(); }, IDYES, std::nullopt},
        {"ticked, closed with the close box", 0x21, true, [](TVFormDontAsk& d) { d.close(); }, IDCANCEL,
         std::nullopt},
    };
    int keyNumber = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::wstring messageKey = L"Real " + std::to_wstring(++keyNumber);
        std::optional<Qt::CursorShape> cursor;
        // Must be scheduled before the call that enters the modal loop.
        AnswerDialog(
            [&](TVFormDontAsk& d)
            {
                cursor = ShownCursor();
                EXPECT_TRUE(d.m_poCheck->isVisible());
                EXPECT_EQ(d.windowTitle().toStdWString(), Description);
                d.m_poCheck->setChecked(c.tick);
                c.answer(d);
            });
        EXPECT_EQ(ShowDontAskTextMessage(L"Scan now?", messageKey, c.flags, L""), c.result);
        // The dialog saw the arrow cursor, not the caller's cursor.
        EXPECT_EQ(cursor, Qt::ArrowCursor);
        EXPECT_EQ(Stored(messageKey), c.stored);
    }

    // A plain box has no check box.
    AnswerDialog(
        [](TVFormDontAsk& d)
        {
            // A box shown without a message key has no check box.
            EXPECT_TRUE(d.m_poCheck->isHidden());
            d.m_poBtn1->click();
        });
    EXPECT_EQ(ShowTextMessage(L"Done.", 0x40, L""), IDOK);
}

TEST_F(MessageBoxes, ADamagedStoreShowsTheBoxAndLosesNothing)
{
    const std::string damaged = "this is no settings file\n[HKEY_CURRENT_USER\\Software\n";
    // The file the store reads for HKEY_CURRENT_USER, filled with text that is not a valid
    // settings file.
    Folder.WriteFile("HKEY_CURRENT_USER.reg", damaged);
    VMessageBoxRecorder boxes;
    boxes.QueueAnswer(IDYES, true);
    EXPECT_EQ(ShowDontAskTextMessage(L"Scan now?", L"ScanNow", MB_YESNO, L""), IDYES);
    EXPECT_EQ(boxes.Calls().size(), 1u);
    // The damage is reported through the diagnostics hook while the call itself still shows the
    // box and returns the answer.
    EXPECT_FALSE(Diagnostics.empty());

    // The answer is stored in a new file; the damaged one is kept aside.
    EXPECT_EQ(Stored(L"ScanNow"), L"6");
    // The damaged file is kept under a numbered name beside the new one.
    EXPECT_EQ(Folder.ReadFile("HKEY_CURRENT_USER.reg.damaged-1"), damaged);
    // The second call is answered from the stored "6", so the call count stays at 1.
    EXPECT_EQ(ShowDontAskTextMessage(L"Scan now?", L"ScanNow", MB_YESNO, L""), IDYES);
    EXPECT_EQ(boxes.Calls().size(), 1u);
}

TEST_F(MessageBoxes, AnUnwritableStoreShowsTheBoxEveryTime)
{
    // The registry folder is a file, so no key can be created.
    Platform::SetRegistryFolder(Folder.PathOf("not a folder"));
    Folder.WriteFile("not a folder", "x");
    VMessageBoxRecorder boxes;
    // The two queued answers are used in order, one per call, since nothing can be remembered.
    boxes.QueueAnswer(IDNO, true);
    boxes.QueueAnswer(IDYES, true);
    EXPECT_EQ(ShowDontAskTextMessage(L"Scan now?", L"ScanNow", MB_YESNO, L""), IDNO);
    EXPECT_EQ(ShowDontAskTextMessage(L"Scan now?", L"ScanNow", MB_YESNO, L""), IDYES);
    EXPECT_EQ(boxes.Calls().size(), 2u);
}

TEST(MessageBoxKeys, CaptionAndRegistryKeysComeFromTheVersionBlock)
{
    // An empty caption falls back to the FileDescription; any other caption is kept as given.
    EXPECT_EQ(GetMessageBoxCaption(L""), Description);
    EXPECT_EQ(GetMessageBoxCaption(L"Ostrolux - Scan complete"), L"Ostrolux - Scan complete");
    // All three keys hang off the same base key built from the version block.
    EXPECT_EQ(GetAppRegistryKey(), BaseKey);
    EXPECT_EQ(GetDontShowRegistryKey(), BaseKey + L"\\DontShow");
    EXPECT_EQ(GetFormsRegistryKey(), BaseKey + L"\\Forms");
}

TEST(MessageBoxKeys, FindParentFormWalksUpToTheWindow)
{
    QWidget form;
    auto* frame = new QFrame(&form);
    auto* edit = new QLineEdit(frame);
    QWidget lone;
    // Each widget resolves to its top-level window. A widget with no parent is its own form, and
    // null gives null.
    EXPECT_EQ(FindParentForm(edit), &form);
    EXPECT_EQ(FindParentForm(frame), &form);
    EXPECT_EQ(FindParentForm(&form), &form);
    EXPECT_EQ(FindParentForm(&lone), &lone);
    EXPECT_EQ(FindParentForm(nullptr), nullptr);
}

} // namespace Ostrolux

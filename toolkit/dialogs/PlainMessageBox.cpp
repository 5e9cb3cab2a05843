/*
 * Shows a plain text box, either through a function that can be installed in a static or through a
 * QMessageBox built from Windows message-box flags. ShowQtMessageBox splits the flags with the
 * masks: the type picks a list of VBoxButton entries, the icon bits map to a Qt icon, and the
 * default-button bits index into the buttons just added. Each added button is paired with its
 * Windows result, and after the modal loop the clicked button is looked up among those pairs; a
 * box closed any other way answers IDCANCEL. The arrow cursor is pushed only around exec.
 */
#include "toolkit/dialogs/PlainMessageBox.h"

#include "toolkit/application/CursorStack.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

namespace Ostrolux
{

namespace
{

// Empty until SetPlainMessageBox installs a function; it is apart from the dialog function of the
// mark-up boxes.
VPlainMessageBoxFunction& InstalledFunction()
{
    static VPlainMessageBoxFunction function;
    return function;
}

// Pairs a Qt button with the Windows result it stands for; Text is read only when Standard is
// NoButton.
struct VBoxButton
{
    QMessageBox::StandardButton Standard; // NoButton for the buttons Qt has no standard for
    const char* Text;                     // the text of those
    int Result;
};

// The buttons of a flags & MB_TYPEMASK value, in the order Windows counts them for MB_DEFBUTTONn.
std::vector<VBoxButton> ButtonsOf(uint32_t type)
{
    // Any type not listed, MB_OK and the values 7 to 15 among them, gives a lone OK button.
    switch (type)
    {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, nullptr, IDOK}, {QMessageBox::Cancel, nullptr, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, nullptr, IDABORT},
                {QMessageBox::Retry, nullptr, IDRETRY},
                {QMessageBox::Ignore, nullptr, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, nullptr, IDYES},
                {QMessageBox::No, nullptr, IDNO},
                {QMessageBox::Cancel, nullptr, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, nullptr, IDYES}, {QMessageBox::No, nullptr, IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, nullptr, IDRETRY}, {QMessageBox::Cancel, nullptr, IDCANCEL}};
    case MB_CANCELTRYCONTINUE:
        // Qt has no standard Try Again or Continue button, so these are text buttons whose
        // ampersand marks the access key.
        return {{QMessageBox::Cancel, nullptr, IDCANCEL},
                {QMessageBox::NoButton, "&Try Again", IDTRYAGAIN},
                {QMessageBox::NoButton, "&Continue", IDCONTINUE}};
    default:
        return {{QMessageBox::Ok, nullptr, IDOK}};
    }
}

QMessageBox::Icon IconOf(uint32_t icon)
{
    // Called with flags & MB_ICONMASK, so only the four named values match; any other pattern,
    // such as 0x50, gives no icon.
    switch (icon)
    {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The arrow cursor for as long as the box shows, put back on every way out.
class VArrowCursorWhileShown
{
public:
    VArrowCursorWhileShown() { PushCursor(Qt::ArrowCursor); }
    ~VArrowCursorWhileShown() { PopCursor(); }
    VArrowCursorWhileShown(const VArrowCursorWhileShown&) = delete;
    VArrowCursorWhileShown& operator=(const VArrowCursorWhileShown&) = delete;
};

} // namespace

int PlainMessageBox(QWidget* owner, const std::wstring& text, const std::wstring& caption, uint32_t flags)
{
    const VPlainMessageBoxFunction& function = InstalledFunction();
    if (function)
        return function(owner, text, caption, flags);
    return ShowQtMessageBox(owner, text, caption, flags);
}

VPlainMessageBoxFunction SetPlainMessageBox(VPlainMessageBoxFunction function)
{
    return std::exchange(InstalledFunction(), std::move(function));
}

int ShowQtMessageBox(QWidget* owner, const std::wstring& text, const std::wstring& caption, uint32_t flags)
{
    QMessageBox box(owner);
    box.setWindowTitle(QString::fromStdWString(caption));
    // Plain text format, so mark-up characters in the message show as they are.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdWString(text));
    box.setIcon(IconOf(flags & MB_ICONMASK));
    if ((flags & MB_TOPMOST) != 0)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);

    const std::vector<VBoxButton> buttons = ButtonsOf(flags & MB_TYPEMASK);
    std::vector<std::pair<QPushButton*, int>> results;
    for (const VBoxButton& button : buttons)
    {
        // Standard buttons bring Qt's own text and role; the text buttons get AcceptRole.
        QPushButton* added = button.Standard != QMessageBox::NoButton
                                 ? box.addButton(button.Standard)
                                 : box.addButton(QString::fromLatin1(button.Text), QMessageBox::AcceptRole);
        results.emplace_back(added, button.Result);
        // Escape goes to Cancel where there is one, and to OK only in a one-button OK box; Yes/No
        // and Abort/Retry/Ignore get no escape button.
        if (button.Result == IDCANCEL || (buttons.size() == 1 && button.Result == IDOK))
            box.setEscapeButton(added);
    }
    // The default bits shifted down give a zero-based index: MB_DEFBUTTON2 (0x100) gives 1, the
    // second button. An index past the buttons, such as MB_DEFBUTTON3 in an OK/Cancel box, leaves
    // Qt's own choice.
    const size_t defaultIndex = (flags & MB_DEFMASK) >> 8;
    if (defaultIndex < results.size())
        box.setDefaultButton(results[defaultIndex].first);

    // Made after the box is built, so the cursor changes only for the modal loop and is popped on
    // any way out.
    const VArrowCursorWhileShown arrow;
    box.exec();
    // clickedButton is null when no button closed the box, so no pair matches and IDCANCEL
    // follows.
    for (const auto& [button, result] : results)
    {
        if (box.clickedButton() == button)
            return result;
    }
    return IDCANCEL;
}

} // namespace Ostrolux

/*
 * Shows every message box through one replaceable dialog function, held in a function-local static
 * that ShowMessageDialog checks before it falls back to ShowFormDontAsk. ShowMessageBox is the
 * hub: the wrappers pass it a parent, and it turns that parent into its window with
 * FindParentForm, fills an empty caption from the version block, and keeps the arrow cursor up
 * while the dialog runs. The don't-ask variants first look for a stored answer under the message
 * key and return it without showing anything; otherwise they pass a flag for the check box and
 * write the result back when the flag comes back set. ShowErrorMessage and ShowInputError raise a
 * shared flag that IsErrorMessageShowing reports until they return. The registry key paths are
 * built from the running program's version information.
 */
#include "toolkit/dialogs/MessageBox.h"

#include "foundation/system/RegKey.h"
#include "foundation/system/VersionInfo.h"
#include "foundation/text/Format.h"
#include "foundation/text/NumberParse.h"
#include "foundation/text/NumberText.h"
#include "foundation/text/Strings.h"
#include "toolkit/application/ApplicationMainForm.h"
#include "toolkit/application/CursorStack.h"
#include "toolkit/dialogs/FormDontAsk.h"

#include <QWidget>
#include <optional>
#include <utility>

namespace Ostrolux
{

namespace
{

// Empty until SetMessageDialogFunction installs one; being a function-local static, it is built on
// first use.
VMessageDialogFunction& InstalledFunction()
{
    static VMessageDialogFunction function;
    return function;
}

// Read by IsErrorMessageShowing; only VErrorMessageShowing sets and clears it.
bool& ErrorMessageFlag()
{
    static bool showing = false;
    return showing;
}

// The arrow cursor while a box shows, put back on every way out.
class VArrowCursor
{
public:
    VArrowCursor() { PushCursor(Qt::ArrowCursor); }
    ~VArrowCursor() { PopCursor(); }
    // Copying is deleted so each PushCursor is matched by exactly one PopCursor.
    VArrowCursor(const VArrowCursor&) = delete;
    VArrowCursor& operator=(const VArrowCursor&) = delete;
};

// Sets the error-message flag for the lifetime of the object.
class VErrorMessageShowing
{
public:
    VErrorMessageShowing() { ErrorMessageFlag() = true; }
    ~VErrorMessageShowing() { ErrorMessageFlag() = false; }
    VErrorMessageShowing(const VErrorMessageShowing&) = delete;
    VErrorMessageShowing& operator=(const VErrorMessageShowing&) = delete;
};

// The answer stored under the key: decimal text that reads as a 32-bit number.
std::optional<int32_t> StoredAnswer(const VRegKey& key, const std::wstring& messageKey)
{
    // A zero handle leaves nothing to read; no answer means the box shows.
    if (key.Key == 0)
        return std::nullopt;
    std::wstring text;
    // A missing value, a failed read and a blank text all count as no stored answer.
    if (!key.Read(messageKey, text, std::wstring()) || IsBlank(text))
        return std::nullopt;
    int32_t answer = 0;
    // Only a text that parses with status Ok is taken: "6" gives 6 (IDYES), while "yes" falls
    // through and the box shows.
    if (ParseNumber(text, answer).Status != VParseResult::Ok)
        return std::nullopt;
    return answer;
}

// Whether the control may take the focus: it and every parent up to its window shown and enabled.
bool CanFocus(const QWidget& control)
{
    // isVisibleTo(window) checks every parent up to the window, so a control inside a hidden
    // parent fails; a NoFocus policy also rules it out.
    return control.isEnabled() && control.isVisibleTo(control.window()) &&
           control.focusPolicy() != Qt::NoFocus;
}

} // namespace

int ShowMessageDialog(QWidget* owner, const VMarkupText& text, uint32_t flags, const std::wstring& caption,
                      bool* answerFlag)
{
    const VMessageDialogFunction& function = InstalledFunction();
    // An empty std::function tests false, so installing an empty one brings back the built-in
    // dialog.
    if (function)
        return function(owner, text, flags, caption, answerFlag);
    return ShowFormDontAsk(owner, text, flags, caption, answerFlag);
}

VMessageDialogFunction SetMessageDialogFunction(VMessageDialogFunction function)
{
    // std::exchange hands back the previous function so the caller can put it back later.
    return std::exchange(InstalledFunction(), std::move(function));
}

int ShowFormDontAsk(QWidget* owner, const VMarkupText& text, uint32_t flags, const std::wstring& caption,
                    bool* answerFlag)
{
    // The form lives on the stack and is destroyed once ShowModal has returned its answer.
    TVFormDontAsk form(owner, text, caption, flags, answerFlag, std::wstring());
    return form.ShowModal();
}

int ShowMessageBox(QWidget* parent, const VMarkupText& text, uint32_t flags, const std::wstring& caption)
{
    // Held for the whole call, so the cursor is popped even when the dialog function throws.
    const VArrowCursor arrow;
    return ShowMessageDialog(FindParentForm(parent), text, flags, GetMessageBoxCaption(caption), nullptr);
}

int ShowTextMessage(const std::wstring& plain, uint32_t flags, const std::wstring& caption)
{
    return ShowMessageBox(GetApplicationMainForm(), VMarkupText::FromPlainText(plain), flags, caption);
}

int ShowMarkupMessage(const VMarkupText& text, uint32_t flags, const std::wstring& caption)
{
    return ShowMessageBox(GetApplicationMainForm(), text, flags, caption);
}

int ShowTextMessageFor(QWidget* control, const std::wstring& plain, uint32_t flags,
                       const std::wstring& caption)
{
    return ShowMessageBox(control, VMarkupText::FromPlainText(plain), flags, caption);
}

int ShowDontAskMessageBox(QWidget* parent, const VMarkupText& text, const std::wstring& messageKey,
                          uint32_t flags, const std::wstring& caption)
{
    // Opened before the box shows and kept open, so the same key takes the answer afterwards.
    VRegKey key(HKEY_CURRENT_USER, GetDontShowRegistryKey(), VRegKey::ModeCreate);
    // A stored answer skips the dialog and the cursor change, and its number is returned as
    // stored, whether or not flags has that button.
    if (const std::optional<int32_t> stored = StoredAnswer(key, messageKey))
        return *stored;

    const VArrowCursor arrow;
    // Starts false, so a dialog function that never touches the flag stores nothing.
    bool answerFlag = false;
    const int result =
        ShowMessageDialog(FindParentForm(parent), text, flags, GetMessageBoxCaption(caption), &answerFlag);
    // Example: the user ticks the box and clicks No (7); the text "7" is written, and the next
    // call with this key returns 7 at once.
    if (answerFlag)
        key.Write(messageKey, Format(L"%d", result)); // a failed write only means the box shows again
    return result;
}

int ShowDontAskTextMessage(const std::wstring& plain, const std::wstring& messageKey, uint32_t flags,
                           const std::wstring& caption)
{
    return ShowDontAskMessageBox(GetApplicationMainForm(), VMarkupText::FromPlainText(plain), messageKey,
                                 flags, caption);
}

int ShowDontAskMarkupMessage(const VMarkupText& text, const std::wstring& messageKey, uint32_t flags,
                             const std::wstring& caption)
{
    return ShowDontAskMessageBox(GetApplicationMainForm(), text, messageKey, flags, caption);
}

int ShowDontAskTextMessageFor(QWidget* control, const std::wstring& plain, const std::wstring& messageKey,
                              uint32_t flags, const std::wstring& caption)
{
    return ShowDontAskMessageBox(control, VMarkupText::FromPlainText(plain), messageKey, flags, caption);
}

void ShowErrorMessage(const std::wstring& plain)
{
    // Set before the box shows and cleared when it returns, so code running inside the modal loop
    // sees IsErrorMessageShowing as true.
    const VErrorMessageShowing showing;
    ShowMessageBox(GetApplicationMainForm(), VMarkupText::FromPlainText(plain), MB_OK | MB_ICONEXCLAMATION,
                   std::wstring());
}

void ShowErrorList(const std::vector<std::wstring>& messages, int32_t maxCount)
{
    std::wstring text;
    for (size_t i = 0; i < messages.size(); ++i)
    {
        // The index is widened to int64_t so the test against maxCount stays signed. With five
        // messages and maxCount 3, three lines are followed by "and 2 more..."; with maxCount 0 or
        // less the text is only "and 5 more...".
        if (static_cast<int64_t>(i) >= maxCount)
        {
            text += Format(L"and %d more...\n", static_cast<int32_t>(messages.size() - i));
            break;
        }
        text += messages[i] + L"\n";
    }
    // An empty list shows nothing; a list of empty strings still shows a box of blank lines.
    if (!text.empty())
        ShowErrorMessage(text);
}

void ShowInputError(QWidget* control, const std::wstring& plain)
{
    // The guard also spans the focus change, so code that setFocus sets off still sees the flag.
    const VErrorMessageShowing showing;
    ShowMessageBox(control, VMarkupText::FromPlainText(plain), MB_OK | MB_ICONEXCLAMATION, std::wstring());
    // The focus moves only after the box has closed, and only to a control that can take it.
    if (control != nullptr && CanFocus(*control))
        control->setFocus(Qt::OtherFocusReason);
}

bool IsErrorMessageShowing()
{
    return ErrorMessageFlag();
}

std::wstring GetMessageBoxCaption(const std::wstring& caption)
{
    if (!caption.empty())
        return caption;
    // Reads the version block afresh on each call, unlike GetAppRegistryKey, which keeps one.
    return VVersionInfo().GetFileDescription();
}

QWidget* FindParentForm(QWidget* control)
{
    // Follows parentWidget links: a window returns itself, a control returns the first window
    // above it.
    for (QWidget* widget = control; widget != nullptr; widget = widget->parentWidget())
    {
        if (widget->isWindow())
            return widget;
    }
    return nullptr;
}

std::wstring GetAppRegistryKey()
{
    // Static, so the version block is read only once, on the first call.
    static const VVersionInfo program;
    // The major version is part of the path, so each major version keeps its own settings.
    return Format(L"Software\\Quorvane Software\\%s\\%s", program.GetInternalName(),
                  FormatDouble(program.GetMajorVersion(), 15, 15));
}

std::wstring GetDontShowRegistryKey()
{
    return GetAppRegistryKey() + L"\\DontShow";
}

std::wstring GetFormsRegistryKey()
{
    return GetAppRegistryKey() + L"\\Forms";
}

} // namespace Ostrolux

#pragma once

// The program's message boxes: every message, question and error is a mark-up text (VMarkupText)
// shown modally in the message dialog TVFormDontAsk (FormDontAsk.h) with the Windows message-box
// flags (MessageBoxFlags.h); the result is the Windows button number (IDOK 1 .. IDNO 7). Around
// ShowMessageBox lie wrappers for plain text and for the main form or a control's form, the
// "don't show again" boxes that remember the user's answer per message key, the error boxes of the
// input checks, and the program's registry base key.
//
// The dialog is shown through one replaceable function (SetMessageDialogFunction), so tests answer
// every box and record what was asked (tests/support/qt/MessageBoxRecorder.h) and no window opens.
// UI thread only, but for the registry key paths.

#include "toolkit/dialogs/MessageBoxFlags.h"
#include "toolkit/label/MarkupText.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace Ostrolux
{

// ---------------------------------------------------------------------------------------------
// The showing step

// Shows the dialog modally and returns its answer. owner: the form the dialog belongs to, or null;
// caption: the caption as it shows (never empty unless the program has no FileDescription);
// answerFlag: null for a box without the check box "&Don't show this dialog again", else where the
// check box's state goes when a button is clicked.
using VMessageDialogFunction = std::function<int(QWidget* owner, const VMarkupText& text, uint32_t flags,
                                                 const std::wstring& caption, bool* answerFlag)>;

// Shows the dialog through the installed function (ShowFormDontAsk until another is installed).
int ShowMessageDialog(QWidget* owner, const VMarkupText& text, uint32_t flags, const std::wstring& caption,
                      bool* answerFlag);
// Installs the function that shows the dialog and returns the one installed before; an empty function
// puts ShowFormDontAsk back.
VMessageDialogFunction SetMessageDialogFunction(VMessageDialogFunction function);
// The real dialog: a TVFormDontAsk with no help topic, shown modally and destroyed.
int ShowFormDontAsk(QWidget* owner, const VMarkupText& text, uint32_t flags, const std::wstring& caption,
                    bool* answerFlag);

// ---------------------------------------------------------------------------------------------
// Message boxes

// The core: shows the text over the form of parent (no owner for null) with the caption through
// GetMessageBoxCaption; the arrow cursor shows meanwhile.
int ShowMessageBox(QWidget* parent, const VMarkupText& text, uint32_t flags, const std::wstring& caption);
// Plain text (escaped with VMarkupText::FromPlainText) over the application's main form.
int ShowTextMessage(const std::wstring& plain, uint32_t flags, const std::wstring& caption);
// Mark-up over the application's main form.
int ShowMarkupMessage(const VMarkupText& text, uint32_t flags, const std::wstring& caption);
// Plain text over the control's form.
int ShowTextMessageFor(QWidget* control, const std::wstring& plain, uint32_t flags,
                       const std::wstring& caption);

// The boxes that can remember their answer: when an answer is stored under messageKey in the
// DontShow key (GetDontShowRegistryKey, under HKEY_CURRENT_USER) it is returned at once and nothing
// shows; otherwise the box shows with the check box, and when the user ticks it and answers with a
// button the answer is stored (REG_SZ, decimal text). A stored text that is not a number counts as no
// answer. Closing the box with the close box stores nothing; Esc in a box with a Cancel button
// answers IDCANCEL like a click on it.
int ShowDontAskMessageBox(QWidget* parent, const VMarkupText& text, const std::wstring& messageKey,
                          uint32_t flags, const std::wstring& caption);
int ShowDontAskTextMessage(const std::wstring& plain, const std::wstring& messageKey, uint32_t flags,
                           const std::wstring& caption);
int ShowDontAskMarkupMessage(const VMarkupText& text, const std::wstring& messageKey, uint32_t flags,
                             const std::wstring& caption);
// Over the control's form.
int ShowDontAskTextMessageFor(QWidget* control, const std::wstring& plain, const std::wstring& messageKey,
                              uint32_t flags, const std::wstring& caption);

// An OK box with the exclamation icon and the default caption over the main form; IsErrorMessageShowing
// is true meanwhile.
void ShowErrorMessage(const std::wstring& plain);
// The first maxCount messages, each on a line of its own, then "and N more...\n" when messages were
// left out, in one ShowErrorMessage box; nothing for no messages.
void ShowErrorList(const std::vector<std::wstring>& messages, int32_t maxCount);
// An OK box with the exclamation icon and the default caption over the control's form, then the focus
// to the control when it can take it. IsErrorMessageShowing is true until the focus has moved.
void ShowInputError(QWidget* control, const std::wstring& plain);
bool IsErrorMessageShowing();

// The caption, or for an empty one the FileDescription of the running program's version block.
std::wstring GetMessageBoxCaption(const std::wstring& caption);
// The control itself when it is a window, else the first window among its parents; null for null.
QWidget* FindParentForm(QWidget* control);

// ---------------------------------------------------------------------------------------------
// Registry base keys (below HKEY_CURRENT_USER)

// "Software\Quorvane Software\" + the running program's InternalName + "\" + its major file version.
std::wstring GetAppRegistryKey();
// GetAppRegistryKey() + "\DontShow": the remembered answers.
std::wstring GetDontShowRegistryKey();
// GetAppRegistryKey() + "\Forms".
std::wstring GetFormsRegistryKey();

} // namespace Ostrolux

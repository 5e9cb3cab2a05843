#pragma once

// The plain message box: a text, a caption and the Windows message-box flags (MessageBoxFlags.h) in,
// the number of the button that closed it out. Every plain box of the programs goes through
// PlainMessageBox, so tests install a function of their own that answers and records the boxes
// (tests/support/qt/PlainMessageBoxRecorder.h) and no window opens.

#include "toolkit/dialogs/MessageBoxFlags.h"

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace Ostrolux
{

// owner: the window the box belongs to, or null for the application; returns IDOK, IDCANCEL, ...
using VPlainMessageBoxFunction =
    std::function<int(QWidget* owner, const std::wstring& text, const std::wstring& caption, uint32_t flags)>;

// Shows the box through the installed function (ShowQtMessageBox until another is installed).
int PlainMessageBox(QWidget* owner, const std::wstring& text, const std::wstring& caption, uint32_t flags);

// Installs the function that shows plain boxes and returns the one installed before; an empty
// function puts ShowQtMessageBox back. UI thread only.
VPlainMessageBoxFunction SetPlainMessageBox(VPlainMessageBoxFunction function);

// The plain box as a modal QMessageBox: the caption as window title, the text as plain text, the
// buttons of flags & MB_TYPEMASK in the Windows order (an unknown set shows OK), the icon of
// flags & MB_ICONMASK, the default button of flags & MB_DEFMASK and, with MB_TOPMOST, above other
// windows. While it shows, the arrow cursor replaces any wait cursor (PushCursor). Escape answers
// Cancel when the box has it, OK in an OK box; a box closed without a button answers IDCANCEL.
int ShowQtMessageBox(QWidget* owner, const std::wstring& text, const std::wstring& caption, uint32_t flags);

} // namespace Ostrolux

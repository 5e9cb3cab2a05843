#pragma once

// The updater's message boxes: a mark-up or plain text shown modally in the message dialog
// TVFormDontAsk with the updater's label, without the Help button and without the check box
// "&Don't show this dialog again". They answer with the Windows button number (IDOK 1 .. IDNO 7).
// The dialog is shown through the toolkit's replaceable showing step (toolkit/dialogs/MessageBox.h), which
// the program points at ShowUpdaterDialog and tests at a recorder. UI thread only.

#include "toolkit/label/ContactAddresses.h"
#include "toolkit/label/MarkupText.h"

#include <cstdint>
#include <string>

class QWidget;

using Ostrolux::SupportEmailAddress;

// The caption that ShowTextBox shows for an empty one. ShowMarkupBox shows the FileDescription of the
// program's version block instead ("Quorvane Software Updater").
inline constexpr wchar_t DefaultTextBoxCaption[] = L"Quorvane Updater";

// Shows the mark-up with the flags (MB_SETFOREGROUND added) over the program's main window.
int ShowMarkupBox(const std::wstring& markup, const std::wstring& caption, uint32_t flags);
int ShowMarkupBox(const Ostrolux::VMarkupText& text, const std::wstring& caption, uint32_t flags);
// Shows a plain text turned into mark-up by TextToMarkup; note the order: flags before caption.
int ShowTextBox(const std::wstring& text, uint32_t flags, const std::wstring& caption);

// "\r\n", then "\n" become "[br/]", a lone "\r" is dropped, and every mention of the support address,
// in any letter case, becomes a mail link that shows the address as SupportEmailAddress spells it.
// Nothing is escaped: brackets in the text act as mark-up.
std::wstring TextToMarkup(const std::wstring& text);

// The showing step of the updater's build: a TVFormDontAsk with the updater's label (which allows
// wider texts), shown modally and destroyed. The program installs it with InstallUpdaterDialog.
int ShowUpdaterDialog(QWidget* owner, const Ostrolux::VMarkupText& text, uint32_t flags,
                      const std::wstring& caption, bool* answerFlag);
void InstallUpdaterDialog();

#pragma once

// Number fields of the dialogs and small functions on their controls. Values are written into edits
// and read back with a range check; a wrong text shows one fixed message through ShowInputError
// (MessageBox.h), which puts the focus back into the field. The texts and checks themselves are in
// EditValueText.h; this side maps them onto the widgets:
//
//   - an edit is a QLineEdit, a memo a QPlainTextEdit;
//   - a control's Tag (its display format, 0 for the default) is its integer property "Tag"
//     (SetControlTag); for floating-point fields Tag % 100 is the most decimals shown;
//   - the field's name in messages is the caption of the QLabel whose buddy is the control, else the
//     control's tool tip;
//   - a dialog marks its cancel button (MarkCancelButton) or gives a button the answer IDCANCEL
//     (SetButtonModalResult); while such a button is the dialog's focus widget (the user has just
//     clicked it) the validators return false without a message, so cancelling never complains;
//   - enabled and visible mean the control's own state (as set with setEnabled and setVisible), not
//     that of its parents;
//   - the pages of a page control are the pages of a QTabWidget.
//
// UI thread only.

#include <cstdint>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QObject;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace Ostrolux
{

// ---------------------------------------------------------------------------------------------
// Marks on controls

// The control's Tag: its integer property "Tag", 0 when it has none.
int32_t GetControlTag(const QObject* control);
void SetControlTag(QObject* control, int32_t tag);
// The answer a button gives its dialog (its property "ModalResult"; 0 for none).
int32_t GetButtonModalResult(const QPushButton* button);
void SetButtonModalResult(QPushButton* button, int32_t result);
// Marks the dialog's cancel button (its property "Cancel").
void MarkCancelButton(QPushButton* button, bool cancel = true);
bool IsMarkedCancelButton(const QPushButton* button);

// ---------------------------------------------------------------------------------------------
// Writing values

// EditDoubleText of the value with the edit's Tag; no value writes an empty text.
void SetEditDouble(QLineEdit* edit, double value);
void SetEditDouble(QLineEdit* edit, std::optional<double> value);
// As SetEditDouble, into the first line of the memo.
void SetMemoDouble(QPlainTextEdit* memo, double value);
void SetEditUnsigned(QLineEdit* edit, uint32_t value);
void SetEditUnsigned(QLineEdit* edit, std::optional<uint32_t> value);
// The value in decimal as the control's text (edits, memos, labels, buttons, combo boxes, group boxes).
void SetControlInt(QWidget* control, int32_t value);
void SetMemoInt(QPlainTextEdit* memo, int32_t value);
void SetControlNumber(QWidget* control, uint32_t value);

// ---------------------------------------------------------------------------------------------
// Reading values: true when the text is accepted and out holds its value. A disabled control and an
// active cancel button give false without a message; a wrong text shows its message (ShowInputError)
// and gives false, leaving out as it was. The integer validators read a blank text as 0; min and max
// at the type's extremes mean no bound.

bool ValidateDouble(QWidget* control, double& out, double min, double max);
bool ValidateSigned(QWidget* control, int32_t& out, int32_t min, int32_t max);
bool ValidateUnsigned(QWidget* control, uint32_t& out, uint32_t min, uint32_t max);
// A blank edit empties out and gives true; other texts as the plain validators.
bool ValidateEditDouble(QLineEdit* edit, std::optional<double>& out, double min, double max);
bool ValidateEditUnsigned(QLineEdit* edit, std::optional<uint32_t>& out, uint32_t min, uint32_t max);
// True without reading the text while the control takes no input (IsInputActive).
bool ValidateDoubleIfActive(QWidget* control, double& out, double min, double max);
bool ValidateSignedIfActive(QWidget* control, int32_t& out, int32_t min, int32_t max);
bool ValidateUnsignedIfActive(QWidget* control, uint32_t& out, uint32_t min, uint32_t max);

// The control and its parent visible and enabled, and no cancel button active.
bool IsInputActive(QWidget* control);
// The focus widget of the control's window is a push button with the answer IDCANCEL or the cancel
// mark.
bool IsCancelButtonActive(QWidget* control);
// As IsCancelButtonActive for the form; when its focus widget is no button, whether the form's answer
// is already IDCANCEL (a QDialog's result, else its property "ModalResult"); false without a focus
// widget.
bool IsCancelling(QWidget* form);
// The field's name for messages (see above); empty for null.
std::wstring GetControlCaption(QWidget* control);
// The first label of the control's window whose buddy is the control; null when there is none.
QLabel* FindLabelFor(QWidget* control);

// ---------------------------------------------------------------------------------------------
// Looks and states

// Read-only edits take their parent's background, editable ones the window colour.
void SetEditReadOnly(QLineEdit* edit, bool readOnly);
// Enables the control, with the window colour as its background, or disables it with the 3-D light
// colour.
void SetControlEnabledLook(QWidget* control, bool enabled);
void DisableControlLook(QWidget* control);
// Enables the control with the window-text colour, or disables it with the grey-text colour.
void SetEnabledWithFontColor(QWidget* control, bool enabled);
// Enables or disables every child widget of the container and, in turn, their children.
void EnableAllControls(QWidget* container);
void DisableAllControls(QWidget* container);
// Each label under owner whose buddy is disabled is disabled too; and the reverse.
void DisableLabelsOfDisabledControls(QObject* owner);
void EnableLabelsOfEnabledControls(QObject* owner);

// Of the container's direct children that can take the focus (shown, enabled, taking the focus or
// holding widgets that may, and checked when they are radio buttons), the first in the window's tab
// order; null when none.
QWidget* FindFirstTabControl(QWidget* container);
// Focuses FindFirstTabControl's control, or the first such control inside it; false when there is
// none.
bool FocusFirstControl(QWidget* container);
// The first page whose tab is visible; null when none is.
QWidget* GetFirstVisibleTabSheet(QTabWidget* pages);
// True when ancestor is a parent, grandparent, ... of control (the control itself does not count);
// false when either is null.
bool IsChildOf(const QWidget* control, const QWidget* ancestor);

// Sets the box's state while IsSettingCheckBox is true, so that its handlers can tell the program's
// changes from the user's.
void SetCheckBoxSilently(QCheckBox* box, bool ticked);
bool IsSettingCheckBox();
// When the box is enabled, out = whether it is ticked; out stays otherwise. Always true.
bool ReadCheckBox(QCheckBox* box, bool& out);
bool IsCheckBoxChecked(QCheckBox* box);

} // namespace Ostrolux

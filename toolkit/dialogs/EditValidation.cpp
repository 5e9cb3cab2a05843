/*
 * Maps the window-free number texts and checks of EditValueText onto Qt widgets: setters format a
 * value with the control's Tag and write it as the control's text, and validators read the text
 * back through a range check and report a wrong one through ShowInputError. Tag, ModalResult and
 * Cancel are kept as dynamic Qt properties, so any widget can carry them without a subclass.
 * Before reading any text, a validator looks at the focus widget of the control's window, and a
 * cancel button there makes it return false silently. The other helpers set enabled looks, keep
 * labels in step with their buddies, focus the first control in tab order, and keep one
 * process-wide flag that marks check box changes made by the program.
 */
#include "toolkit/dialogs/EditValidation.h"

#include "toolkit/dialogs/EditValueText.h"
#include "toolkit/dialogs/MessageBox.h"
#include "toolkit/dialogs/MessageBoxFlags.h"
#include "toolkit/drawing/Colors.h"
#include "toolkit/drawing/PaletteSystemColors.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVariant>
#include <limits>
#include <map>

namespace Ostrolux
{

namespace
{

// QObject::property on a name never set gives an invalid QVariant, whose toInt is 0 and toBool
// false; the getters below get their defaults of 0 and false from that.
const char TagProperty[] = "Tag";
const char ModalResultProperty[] = "ModalResult";
const char CancelProperty[] = "Cancel";

// A function-local static, so there is one flag for the whole process; it is true only while
// SetCheckBoxSilently runs.
bool& CheckBoxFlag()
{
    static bool setting = false;
    return setting;
}

// The control's own enabled and visible states, whatever its parents'.
bool IsOwnEnabled(const QWidget& control)
{
    // setEnabled(false) sets WA_ForceDisabled on the widget itself, while isEnabled also turns
    // false under a disabled parent; only the widget's own call is seen here.
    return !control.testAttribute(Qt::WA_ForceDisabled);
}

bool IsOwnVisible(const QWidget& control)
{
    // isVisibleTo(parent) reflects only the widget's own hidden flag. A top-level window has no
    // parent to compare against, so its actual visibility is used instead.
    return control.isWindow() ? control.isVisible() : control.isVisibleTo(control.parentWidget());
}

// Widgets not handled here, such as labels and buttons, give an empty text. A spin box gives its
// text as displayed.
std::wstring GetControlText(const QWidget& control)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(&control))
        return edit->text().toStdWString();
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(&control))
        return memo->toPlainText().toStdWString();
    if (const auto* rich = qobject_cast<const QTextEdit*>(&control))
        return rich->toPlainText().toStdWString();
    if (const auto* combo = qobject_cast<const QComboBox*>(&control))
        return combo->currentText().toStdWString();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(&control))
        return spin->text().toStdWString();
    return {};
}

// Labels, buttons and group boxes can be written but not read back through GetControlText. A combo
// box that is not editable, and any other type, are left unchanged without an error.
void SetControlText(QWidget& control, const std::wstring& text)
{
    const QString value = QString::fromStdWString(text);
    if (auto* edit = qobject_cast<QLineEdit*>(&control))
        edit->setText(value);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(&control))
        memo->setPlainText(value);
    else if (auto* rich = qobject_cast<QTextEdit*>(&control))
        rich->setPlainText(value);
    else if (auto* label = qobject_cast<QLabel*>(&control))
        label->setText(value);
    else if (auto* button = qobject_cast<QAbstractButton*>(&control))
        button->setText(value);
    else if (auto* combo = qobject_cast<QComboBox*>(&control); combo != nullptr && combo->isEditable())
        combo->setEditText(value);
    else if (auto* group = qobject_cast<QGroupBox*>(&control))
        group->setTitle(value);
}

// Replaces the memo's first line, keeping the others.
void SetFirstLine(QPlainTextEdit& memo, const std::wstring& line)
{
    const QString text = memo.toPlainText();
    const qsizetype end = text.indexOf(u'\n');
    // For example, the text "1.5\nnote" gives end 3, and writing "2.0" gives "2.0\nnote". With no
    // newline, the whole text is replaced.
    memo.setPlainText(QString::fromStdWString(line) + (end < 0 ? QString() : text.mid(end)));
}

// Sets a colour role of the control in every colour group.
void SetPaletteColor(QWidget& control, QPalette::ColorRole role, const QColor& color)
{
    // Starting from the widget's current palette keeps all other roles as they were.
    QPalette palette = control.palette();
    palette.setColor(role, color);
    control.setPalette(palette);
}

void SetAllEnabled(QWidget& container, bool enabled)
{
    // setEnabled(false) on the container alone would grey the descendants only implicitly. Setting
    // each descendant marks it with WA_ForceDisabled, so IsOwnEnabled sees it. The container
    // itself is not changed.
    for (QWidget* child : container.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    {
        child->setEnabled(enabled);
        SetAllEnabled(*child, enabled);
    }
}

// Gives the labels under owner whose buddy is in the state the state too.
void FollowBuddies(QObject& owner, bool enabled)
{
    // The search is recursive, so labels on nested pages count too. Labels without a buddy are
    // never touched. A label is changed only when its own state differs from the target state and
    // its buddy's own state already matches it.
    for (QLabel* label : owner.findChildren<QLabel*>())
    {
        const QWidget* buddy = label->buddy();
        if (IsOwnEnabled(*label) != enabled && buddy != nullptr && IsOwnEnabled(*buddy) == enabled)
            label->setEnabled(enabled);
    }
}

// Whether the widget may receive the focus or holds widgets that may: display-only widgets (labels,
// frames without children) are left out, as the class library's graphic controls are.
bool CanTakeFocus(const QWidget& widget)
{
    // isEnabled includes the parents' state, and isVisibleTo(window) is false when any ancestor
    // inside the window is hidden.
    if (!widget.isEnabled() || !widget.isVisibleTo(widget.window()))
        return false;
    // A frame or group box that takes no focus still counts when it has child widgets, because its
    // children may take the focus.
    return widget.focusPolicy() != Qt::NoFocus ||
           !widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
}

// The order of the window's widgets in its tab chain.
std::map<const QWidget*, int> TabOrderOf(QWidget& window)
{
    std::map<const QWidget*, int> order;
    int index = 0;
    // The walk stops when it is back at the window. The contains test also ends it if the chain
    // loops without passing the window. The first widget after the window gets index 0.
    for (QWidget* widget = window.nextInFocusChain(); widget != &window && !order.contains(widget);
         widget = widget->nextInFocusChain())
        order.emplace(widget, index++);
    return order;
}

// The value check of the plain validators: false without a message while the control takes no input
// (disabled, or cancelling); else the check's message for a wrong text.
template <typename T, typename Check> bool Validate(QWidget* control, T& out, Check check)
{
    // A null, disabled or cancelling control gives false without a message, and out is left
    // untouched.
    if (control == nullptr || !IsOwnEnabled(*control) || IsCancelButtonActive(control))
        return false;
    const VNumberCheck<T> result = check(GetControlText(*control));
    if (!result.Value)
    {
        // On a wrong text, out keeps its old value.
        ShowInputError(control, result.Message);
        return false;
    }
    out = *result.Value;
    return true;
}

// A blank or whitespace-only edit resets out and succeeds. Other texts are parsed into a local
// value first and copied to out only on success, so a wrong text leaves out unchanged.
template <typename T, typename Validator>
bool ValidateOptional(QLineEdit* edit, std::optional<T>& out, Validator validate)
{
    if (edit == nullptr || !IsOwnEnabled(*edit) || IsCancelButtonActive(edit))
        return false;
    if (edit->text().trimmed().isEmpty())
    {
        out.reset();
        return true;
    }
    T value{};
    if (!validate(value))
        return false;
    out = value;
    return true;
}

// Only push buttons qualify. qobject_cast of a null pointer gives null, so a window without a
// focus widget is not cancelling.
bool IsCancelButton(const QWidget* widget)
{
    const auto* button = qobject_cast<const QPushButton*>(widget);
    return button != nullptr && (GetButtonModalResult(button) == IDCANCEL || IsMarkedCancelButton(button));
}

} // namespace

// The getters accept null and return 0 or false. The setters dereference their argument, so it
// must not be null.
int32_t GetControlTag(const QObject* control)
{
    return control != nullptr ? control->property(TagProperty).toInt() : 0;
}

void SetControlTag(QObject* control, int32_t tag)
{
    control->setProperty(TagProperty, tag);
}

int32_t GetButtonModalResult(const QPushButton* button)
{
    return button != nullptr ? button->property(ModalResultProperty).toInt() : 0;
}

void SetButtonModalResult(QPushButton* button, int32_t result)
{
    button->setProperty(ModalResultProperty, result);
}

void MarkCancelButton(QPushButton* button, bool cancel)
{
    button->setProperty(CancelProperty, cancel);
}

bool IsMarkedCancelButton(const QPushButton* button)
{
    return button != nullptr && button->property(CancelProperty).toBool();
}

void SetEditDouble(QLineEdit* edit, double value)
{
    // The edit's own Tag sets the number of decimals, for example Tag 2 gives at most two.
    edit->setText(QString::fromStdWString(EditDoubleText(value, GetControlTag(edit))));
}

void SetEditDouble(QLineEdit* edit, std::optional<double> value)
{
    // An empty optional clears the edit.
    if (value)
        SetEditDouble(edit, *value);
    else
        edit->clear();
}

void SetMemoDouble(QPlainTextEdit* memo, double value)
{
    // Only the first line of the memo is replaced; the lines after it are kept.
    SetFirstLine(*memo, EditDoubleText(value, GetControlTag(memo)));
}

void SetEditUnsigned(QLineEdit* edit, uint32_t value)
{
    edit->setText(QString::fromStdWString(EditUnsignedText(value, GetControlTag(edit))));
}

void SetEditUnsigned(QLineEdit* edit, std::optional<uint32_t> value)
{
    if (value)
        SetEditUnsigned(edit, *value);
    else
        edit->clear();
}

void SetControlInt(QWidget* control, int32_t value)
{
    // Through SetControlText, so widget types that function does not handle are left unchanged.
    SetControlText(*control, EditSignedText(value, GetControlTag(control)));
}

void SetMemoInt(QPlainTextEdit* memo, int32_t value)
{
    SetFirstLine(*memo, EditSignedText(value, GetControlTag(memo)));
}

void SetControlNumber(QWidget* control, uint32_t value)
{
    SetControlText(*control, ControlNumberText(value));
}

bool ValidateDouble(QWidget* control, double& out, double min, double max)
{
    // The Tag is passed on so that the bounds in a range message are written with the field's own
    // decimals. The lambda captures by reference, which holds because Validate calls it before
    // returning.
    return Validate(
        control, out,
        [&](const std::wstring& text)
        { return CheckDoubleText(text, min, max, GetControlTag(control), GetControlCaption(control)); });
}

bool ValidateSigned(QWidget* control, int32_t& out, int32_t min, int32_t max)
{
    return Validate(control, out,
                    [&](const std::wstring& text)
                    { return CheckSignedText(text, min, max, GetControlCaption(control)); });
}

bool ValidateUnsigned(QWidget* control, uint32_t& out, uint32_t min, uint32_t max)
{
    return Validate(control, out,
                    [&](const std::wstring& text)
                    { return CheckUnsignedText(text, min, max, GetControlCaption(control)); });
}

bool ValidateEditDouble(QLineEdit* edit, std::optional<double>& out, double min, double max)
{
    // A blank edit skips ValidateDouble. Any other text goes through all of its checks, including
    // the enabled and cancel tests.
    return ValidateOptional(edit, out, [&](double& value) { return ValidateDouble(edit, value, min, max); });
}

bool ValidateEditUnsigned(QLineEdit* edit, std::optional<uint32_t>& out, uint32_t min, uint32_t max)
{
    return ValidateOptional(edit, out,
                            [&](uint32_t& value) { return ValidateUnsigned(edit, value, min, max); });
}

bool ValidateDoubleIfActive(QWidget* control, double& out, double min, double max)
{
    // An inactive control counts as accepted and leaves out as it was, so the caller's earlier
    // value survives.
    return !IsInputActive(control) || ValidateDouble(control, out, min, max);
}

bool ValidateSignedIfActive(QWidget* control, int32_t& out, int32_t min, int32_t max)
{
    return !IsInputActive(control) || ValidateSigned(control, out, min, max);
}

bool ValidateUnsignedIfActive(QWidget* control, uint32_t& out, uint32_t min, uint32_t max)
{
    return !IsInputActive(control) || ValidateUnsigned(control, out, min, max);
}

bool IsInputActive(QWidget* control)
{
    // Only the control and its direct parent are checked, not grandparents. A control without a
    // parent widget is never active.
    if (control == nullptr || !IsOwnVisible(*control) || !IsOwnEnabled(*control) ||
        IsCancelButtonActive(control))
        return false;
    const QWidget* parent = control->parentWidget();
    return parent != nullptr && IsOwnVisible(*parent) && IsOwnEnabled(*parent);
}

bool IsCancelButtonActive(QWidget* control)
{
    // The focus widget of the whole window is looked at, not that of the nearest container.
    return control != nullptr && IsCancelButton(control->window()->focusWidget());
}

bool IsCancelling(QWidget* form)
{
    if (form == nullptr)
        return false;
    // focusWidget is the form's last focused child, so it can still name a button after the focus
    // has left the form.
    const QWidget* active = form->focusWidget();
    if (active == nullptr)
        return false;
    if (qobject_cast<const QPushButton*>(active) != nullptr)
        return IsCancelButton(active);
    // With the focus elsewhere, the decision falls back to the answer already set. For example, a
    // QDialog whose result() is IDCANCEL counts as cancelling while its focus is in a line edit.
    if (const auto* dialog = qobject_cast<const QDialog*>(form))
        return dialog->result() == IDCANCEL;
    return form->property(ModalResultProperty).toInt() == IDCANCEL;
}

std::wstring GetControlCaption(QWidget* control)
{
    if (control == nullptr)
        return {};
    // A label with a buddy shows its '&' as the buddy's accelerator.
    if (const QLabel* label = FindLabelFor(control))
        return FieldNameFromLabel(label->text().toStdWString(), true);
    // An empty tool tip gives an empty name, which FieldPart turns into a bare ".".
    return control->toolTip().toStdWString();
}

QLabel* FindLabelFor(QWidget* control)
{
    // A parentless control has no label. The search covers the whole window, including nested
    // children, and returns the first match in findChildren order.
    if (control == nullptr || control->parentWidget() == nullptr)
        return nullptr;
    for (QLabel* label : control->window()->findChildren<QLabel*>())
    {
        if (label->buddy() == control)
            return label;
    }
    return nullptr;
}

void SetEditReadOnly(QLineEdit* edit, bool readOnly)
{
    edit->setReadOnly(readOnly);
    const QWidget* parent = edit->parentWidget();
    // Only the Base role changes. A read-only edit without a parent widget also gets the window
    // colour.
    const QColor background = readOnly && parent != nullptr
                                  ? parent->palette().color(parent->backgroundRole())
                                  : ToQColor(clWindow);
    SetPaletteColor(*edit, QPalette::Base, background);
}

void SetControlEnabledLook(QWidget* control, bool enabled)
{
    control->setEnabled(enabled);
    // Only the background changes; the text colours stay as they were.
    SetPaletteColor(*control, QPalette::Base, ToQColor(enabled ? clWindow : cl3DLight));
}

void DisableControlLook(QWidget* control)
{
    SetControlEnabledLook(control, false);
}

void SetEnabledWithFontColor(QWidget* control, bool enabled)
{
    control->setEnabled(enabled);
    const QColor color = ToQColor(enabled ? clWindowText : clGrayText);
    QPalette palette = control->palette();
    // All three text roles are set in every colour group, so the disabled group also uses the
    // chosen colour.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, color);
    control->setPalette(palette);
}

void EnableAllControls(QWidget* container)
{
    SetAllEnabled(*container, true);
}

void DisableAllControls(QWidget* container)
{
    SetAllEnabled(*container, false);
}

void DisableLabelsOfDisabledControls(QObject* owner)
{
    FollowBuddies(*owner, false);
}

void EnableLabelsOfEnabledControls(QObject* owner)
{
    FollowBuddies(*owner, true);
}

QWidget* FindFirstTabControl(QWidget* container)
{
    if (container == nullptr)
        return nullptr;
    const std::map<const QWidget*, int> order = TabOrderOf(*container->window());
    QWidget* first = nullptr;
    int firstOrder = std::numeric_limits<int>::max();
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    {
        // Windows among the children are skipped. An unchecked radio button is skipped too, so
        // only the checked one of a group can be first.
        if (child->isWindow() || !CanTakeFocus(*child))
            continue;
        if (const auto* radio = qobject_cast<const QRadioButton*>(child);
            radio != nullptr && !radio->isChecked())
            continue;
        const auto found = order.find(child);
        // A widget missing from the tab chain gets max−1, so it beats nothing found (max) but
        // loses to any chained widget. Ties keep the first child found because the comparison is
        // strict.
        const int position = found != order.end() ? found->second : std::numeric_limits<int>::max() - 1;
        if (position < firstOrder)
        {
            first = child;
            firstOrder = position;
        }
    }
    return first;
}

bool FocusFirstControl(QWidget* container)
{
    QWidget* control = FindFirstTabControl(container);
    if (control == nullptr)
        return false;
    // A child with children first tries to focus inside itself. When nothing inside can be
    // focused, the child itself is focused. The result is true as soon as a child was found,
    // whether or not setFocus took effect.
    if (control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty() || !FocusFirstControl(control))
        control->setFocus(Qt::TabFocusReason);
    return true;
}

QWidget* GetFirstVisibleTabSheet(QTabWidget* pages)
{
    for (int i = 0; i < pages->count(); ++i)
    {
        // isTabVisible tests the tab itself, so a hidden tab is skipped even when its page widget
        // exists.
        if (pages->isTabVisible(i))
            return pages->widget(i);
    }
    return nullptr;
}

bool IsChildOf(const QWidget* control, const QWidget* ancestor)
{
    if (control == nullptr || ancestor == nullptr)
        return false;
    // The walk follows parentWidget, which continues past window boundaries to a window's owner.
    for (const QWidget* parent = control->parentWidget(); parent != nullptr; parent = parent->parentWidget())
    {
        if (parent == ancestor)
            return true;
    }
    return false;
}

void SetCheckBoxSilently(QCheckBox* box, bool ticked)
{
    struct VSetting
    {
        // Setting the flag in the constructor and clearing it in the destructor clears it even
        // when setCheckState throws. Handlers connected directly run inside setCheckState and see
        // true; queued ones run later and see false.
        VSetting() { CheckBoxFlag() = true; }
        ~VSetting() { CheckBoxFlag() = false; }
    } const setting;
    box->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

bool IsSettingCheckBox()
{
    return CheckBoxFlag();
}

bool ReadCheckBox(QCheckBox* box, bool& out)
{
    // A disabled box leaves out unchanged. Returning true lets the call stand in an && chain of
    // validators without ending it.
    if (IsOwnEnabled(*box))
        out = box->checkState() == Qt::Checked;
    return true;
}

bool IsCheckBoxChecked(QCheckBox* box)
{
    // A partially checked box counts as unchecked.
    return box->checkState() == Qt::Checked;
}

} // namespace Ostrolux

// Number fields on real widgets: values written by the Tag, texts validated with the field's name from
// its label or tool tip, the message box and the focus of a wrong text, cancel buttons, and the small
// functions on controls.
#include "toolkit/dialogs/EditValidation.h"

#include "tests/support/qt/MessageBoxRecorder.h"
#include "toolkit/dialogs/MessageBox.h"
#include "toolkit/drawing/Colors.h"
#include "toolkit/drawing/PaletteSystemColors.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

using Test::VMessageBoxRecorder;

// Notes whether an error message was showing when the watched widget got the focus.
class VFocusWatch : public QObject
{
public:
    // Stays nullopt until the first FocusIn, then holds what IsErrorMessageShowing gave at that
    // moment.
    std::optional<bool> ErrorShowing;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            ErrorShowing = IsErrorMessageShowing();
        // Returning the base result lets the focus event through unchanged.
        return QObject::eventFilter(watched, event);
    }
};

// A settings dialog: a labelled latitude edit, an edit named by its tool tip, a bare edit, and OK and
// Cancel buttons.
class EditValidation : public ::testing::Test
{
protected:
    // The widgets are children of dialog and go with it; boxes is a member, so it is already
    // installed before any widget exists.
    EditValidation()
    {
        latitudeLabel = new QLabel(QStringLiteral("&Latitude:"), &dialog);
        latitude = new QLineEdit(&dialog);
        // The buddy link is how the name Latitude is found; the expected messages show it without
        // the ampersand and colon.
        latitudeLabel->setBuddy(latitude);
        depth = new QLineEdit(&dialog);
        depth->setToolTip(QStringLiteral("Depth in metres"));
        bare = new QLineEdit(&dialog);
        ok = new QPushButton(QStringLiteral("OK"), &dialog);
        cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
        // Gives cancel its cancel role, so focusing it makes the validators skip their check.
        MarkCancelButton(cancel);
    }

    void ShowActive()
    {
        dialog.show();
        // On the offscreen platform the window must be made active for setFocus to take effect;
        // the ASSERT returns only from ShowActive, so the calling test goes on.
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }

    QDialog dialog;
    QLabel* latitudeLabel;
    QLineEdit* latitude;
    QLineEdit* depth;
    QLineEdit* bare;
    QPushButton* ok;
    QPushButton* cancel;
    // Answers IDOK by default, so no test opens a real box.
    VMessageBoxRecorder boxes;
};

} // namespace

TEST_F(EditValidation, WrongTextsShowTheirMessageWithTheFieldsName)
{
    // Each case sets up one text, runs one validator and names the only message it must show.
    struct Case
    {
        const char* what;
        std::function<bool()> validate;
        bool accepted;
        std::wstring message; // empty: no box
    };
    std::optional<double> value = 1.5;
    std::optional<uint32_t> count = 7u;
    const auto setText = [](QLineEdit* edit, const char* text) { edit->setText(QString::fromLatin1(text)); };
    const Case cases[] = {
        {"latitude 95",
         [&]
         {
             SetControlTag(latitude, 2);
             setText(latitude, "95");
             return ValidateEditDouble(latitude, value, 0, 90);
         },
         false, L"Please enter a floating point value in the range 0.0 to 90.0 for \"Latitude\"."},
        {"depth abc",
         [&]
         {
             setText(depth, "abc");
             return ValidateEditDouble(depth, value, 0, 90);
         },
         false, L"Please enter a valid floating point value for \"Depth in metres\"."},
        {"bare nan",
         [&]
         {
             // nan is reported as out of range, not as invalid; bare has no label or tool tip, so
             // the message has no field name.
             setText(bare, "nan");
             return ValidateEditDouble(bare, value, -1, 1);
         },
         false, L"Please enter a floating point value in the range -1.0 to 1.0."},
        {"unsigned abc",
         [&]
         {
             setText(bare, "abc");
             // The same nameless form applies to the integer message for bare.
             return ValidateEditUnsigned(bare, count, 1, 100);
         },
         false, L"Please enter an integer value in the range 1 to 100."},
        {"signed out of range",
         [&]
         {
             setText(latitude, "-91");
             int32_t out = 3;
             // ValidateSigned writes into a plain int32_t; only the refusal and its message are
             // checked.
             return ValidateSigned(latitude, out, -90, 90);
         },
         false, L"Please enter an integer value in the range -90 to 90 for \"Latitude\"."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Cleared each round, so Calls()[0] is this case's box alone.
        boxes.ClearCalls();
        EXPECT_EQ(c.validate(), c.accepted);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].PlainText(), c.message);
        EXPECT_EQ(boxes.Calls()[0].Flags, 0x30u);
        // The box belongs to the control's dialog, not to the edit itself.
        EXPECT_EQ(boxes.Calls()[0].Owner, &dialog);
    }
    // A rejected text leaves the old values.
    EXPECT_EQ(value, 1.5);
    EXPECT_EQ(count, 7u);
}

TEST_F(EditValidation, GoodAndBlankTextsGiveTheirValuesWithoutAMessage)
{
    std::optional<double> value = 1.5;
    // Spaces alone count as blank: the optional validators accept it and set the value to nullopt.
    latitude->setText(QStringLiteral("   "));
    EXPECT_TRUE(ValidateEditDouble(latitude, value, 0, 90));
    EXPECT_EQ(value, std::nullopt);
    // Surrounding spaces are trimmed before parsing.
    latitude->setText(QStringLiteral(" 45.25 "));
    EXPECT_TRUE(ValidateEditDouble(latitude, value, 0, 90));
    EXPECT_EQ(value, 45.25);

    std::optional<uint32_t> count;
    // The largest uint32_t passes when it is the upper limit, so both range ends are included.
    bare->setText(QStringLiteral("4294967295"));
    EXPECT_TRUE(ValidateEditUnsigned(bare, count, 0, std::numeric_limits<uint32_t>::max()));
    EXPECT_EQ(count, 4294967295u);
    // A blank text passes even with a minimum of 1, because blank means no value rather than 0.
    bare->clear();
    EXPECT_TRUE(ValidateEditUnsigned(bare, count, 1, 100));
    EXPECT_EQ(count, std::nullopt);

    // The plain integer validators read a blank text as 0.
    uint32_t plain = 9;
    EXPECT_TRUE(ValidateUnsigned(bare, plain, 0, 10));
    EXPECT_EQ(plain, 0u);
    double real = 9;
    EXPECT_TRUE(ValidateDouble(bare, real, -1, 1));
    EXPECT_EQ(real, 0.0);
    // None of the accepted texts raised a box.
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(EditValidation, AWrongTextGetsTheFocusBackWhileTheMessageCountsAsShowing)
{
    ShowActive();
    // The focus starts on another field, so the test can see the validator move it to latitude.
    depth->setFocus();
    ASSERT_TRUE(depth->hasFocus());
    // Shows whether the error still counts as showing at the moment the wrong field gets the focus
    // back.
    VFocusWatch watch;
    latitude->installEventFilter(&watch);

    latitude->setText(QStringLiteral("north"));
    std::optional<double> value;
    EXPECT_FALSE(IsErrorMessageShowing());
    EXPECT_FALSE(ValidateEditDouble(latitude, value, -90, 90));
    EXPECT_TRUE(latitude->hasFocus());
    // The focus moves while the box still counts as up, though IsErrorMessageShowing is false both
    // before and after the call.
    EXPECT_EQ(watch.ErrorShowing, true);
    EXPECT_FALSE(IsErrorMessageShowing());
    EXPECT_EQ(boxes.Calls().size(), 1u);
    latitude->removeEventFilter(&watch);

    // A control that cannot take the focus keeps it where it is.
    depth->setFocus();
    // A hidden edit cannot take the focus, yet it is still validated and still fails.
    latitude->hide();
    EXPECT_FALSE(ValidateEditDouble(latitude, value, -90, 90));
    EXPECT_TRUE(depth->hasFocus());
}

TEST_F(EditValidation, CancellingOrADisabledFieldValidatesNothing)
{
    ShowActive();
    latitude->setText(QStringLiteral("north"));
    std::optional<double> value = 2.0;
    double plain = 2.0;

    // The user has clicked Cancel: the cancel button has the focus.
    cancel->setFocus();
    // With the cancel button focused, both validators fail without a box, as the empty record
    // below shows.
    EXPECT_TRUE(IsCancelButtonActive(latitude));
    EXPECT_FALSE(ValidateEditDouble(latitude, value, 0, 90));
    EXPECT_FALSE(ValidateDouble(latitude, plain, 0, 90));

    // A button that answers IDCANCEL counts as well.
    MarkCancelButton(cancel, false);
    EXPECT_FALSE(IsCancelButtonActive(latitude));
    SetButtonModalResult(cancel, IDCANCEL);
    EXPECT_TRUE(IsCancelButtonActive(latitude));
    EXPECT_FALSE(ValidateEditDouble(latitude, value, 0, 90));
    EXPECT_TRUE(boxes.Calls().empty());

    // OK validates.
    ok->setFocus();
    EXPECT_FALSE(IsCancelButtonActive(latitude));
    // north is still wrong, so with OK focused the box appears exactly once.
    EXPECT_FALSE(ValidateEditDouble(latitude, value, 0, 90));
    EXPECT_EQ(boxes.Calls().size(), 1u);

    boxes.ClearCalls();
    // Unlike the IfActive validators below, these plain ones return false for a disabled field,
    // and write nothing.
    latitude->setEnabled(false);
    EXPECT_FALSE(ValidateEditDouble(latitude, value, 0, 90));
    EXPECT_FALSE(ValidateDouble(latitude, plain, 0, 90));
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(value, 2.0);
    EXPECT_EQ(plain, 2.0);
}

TEST_F(EditValidation, TheIfActiveValidatorsSkipFieldsThatTakeNoInput)
{
    ShowActive();
    // The frame and its edit test inherited state: hiding or disabling the frame makes the inner
    // edit inactive while the edit itself is left alone.
    auto* group = new QFrame(&dialog);
    auto* inner = new QLineEdit(group);
    group->show();
    inner->setText(QStringLiteral("x"));
    latitude->setText(QStringLiteral("x"));
    double value = 4;
    int32_t signedValue = 4;
    uint32_t unsignedValue = 4;

    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        QWidget* control;
        bool active;
    };
    const Case cases[] = {
        {"shown and enabled", [] {}, latitude, true},
        {"hidden", [&] { latitude->hide(); }, latitude, false},
        {"disabled", [&] { latitude->setEnabled(false); }, latitude, false},
        {"in a hidden frame", [&] { group->hide(); }, inner, false},
        {"in a disabled frame", [&] { group->setEnabled(false); }, inner, false},
        {"while cancelling", [&] { cancel->setFocus(); }, latitude, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case changes one thing; the restore at the end of the round undoes it before the
        // next case.
        c.arrange();
        boxes.ClearCalls();
        EXPECT_EQ(IsInputActive(c.control), c.active);
        // An active field holds a wrong text, so it fails; an inactive one passes unread.
        EXPECT_EQ(ValidateDoubleIfActive(c.control, value, 0, 1), !c.active);
        EXPECT_EQ(ValidateSignedIfActive(c.control, signedValue, 0, 1), !c.active);
        EXPECT_EQ(ValidateUnsignedIfActive(c.control, unsignedValue, 0, 1), !c.active);
        // Three validators, one box each when the field is active.
        EXPECT_EQ(boxes.Calls().size(), c.active ? 3u : 0u);
        for (QWidget* w : {static_cast<QWidget*>(latitude), static_cast<QWidget*>(group)})
        {
            w->show();
            w->setEnabled(true);
        }
        // Moves the focus off cancel, undoing the last case's arrange.
        ok->setFocus();
    }
    // Inactive fields are not read and active ones hold x, so value is never written.
    EXPECT_EQ(value, 4.0);
}

TEST_F(EditValidation, ValuesAreWrittenIntoTheControls)
{
    SetEditDouble(latitude, 3.0);
    EXPECT_EQ(latitude->text(), QStringLiteral("3.0"));
    // Tag 1 rounds to one decimal: 3.14159 becomes 3.1 and 2.26 becomes 2.3.
    SetControlTag(latitude, 1);
    SetEditDouble(latitude, 3.14159);
    EXPECT_EQ(latitude->text(), QStringLiteral("3.1"));
    SetEditDouble(latitude, std::optional<double>());
    EXPECT_EQ(latitude->text(), QString());
    SetEditDouble(latitude, std::optional<double>(2.26));
    EXPECT_EQ(latitude->text(), QStringLiteral("2.3"));

    // With a Tag of 500 the unsigned 42 is still written as plain 42.
    SetControlTag(bare, 500);
    SetEditUnsigned(bare, 42u);
    EXPECT_EQ(bare->text(), QStringLiteral("42"));
    SetEditUnsigned(bare, std::optional<uint32_t>());
    EXPECT_EQ(bare->text(), QString());

    QPlainTextEdit memo;
    memo.setPlainText(QStringLiteral("old\nsecond line\nthird"));
    // The memo setters replace only the first line and keep the rest; on an empty memo the number
    // becomes the whole text.
    SetMemoDouble(&memo, 0.5);
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("0.5\nsecond line\nthird"));
    SetMemoInt(&memo, -12);
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("-12\nsecond line\nthird"));
    QPlainTextEdit empty;
    SetMemoInt(&empty, 8);
    EXPECT_EQ(empty.toPlainText(), QStringLiteral("8"));

    QLabel label;
    SetControlInt(&label, -5);
    EXPECT_EQ(label.text(), QStringLiteral("-5"));
    // SetControlNumber shows the largest uint32_t in full.
    SetControlNumber(&label, 4294967295u);
    EXPECT_EQ(label.text(), QStringLiteral("4294967295"));
    SetControlInt(depth, 17);
    EXPECT_EQ(depth->text(), QStringLiteral("17"));
}

TEST_F(EditValidation, TheFieldNameComesFromTheBuddyLabelElseTheToolTip)
{
    // The label text &Latitude: gives the name Latitude, without the ampersand and trailing colon.
    EXPECT_EQ(GetControlCaption(latitude), L"Latitude");
    EXPECT_EQ(GetControlCaption(depth), L"Depth in metres");
    // A control with neither label nor tool tip, and a null control, both give an empty name.
    EXPECT_EQ(GetControlCaption(bare), L"");
    EXPECT_EQ(GetControlCaption(nullptr), L"");
    EXPECT_EQ(FindLabelFor(latitude), latitudeLabel);
    EXPECT_EQ(FindLabelFor(depth), nullptr);

    // A label in another frame of the same window is found; the label wins over the tool tip.
    auto* frame = new QFrame(&dialog);
    auto* label = new QLabel(QStringLiteral("Max &pings:"), frame);
    // The buddy is set from a label in another frame: the search covers the whole window, and the
    // label wins over depth's tool tip.
    label->setBuddy(depth);
    EXPECT_EQ(FindLabelFor(depth), label);
    EXPECT_EQ(GetControlCaption(depth), L"Max pings");
}

TEST_F(EditValidation, IsCancellingLooksAtTheFocusAndTheDialogsAnswer)
{
    // Before ShowActive no widget has the focus, so nothing counts as cancelling.
    EXPECT_FALSE(IsCancelling(&dialog)); // no focus widget yet
    ShowActive();
    latitude->setFocus();
    EXPECT_FALSE(IsCancelling(&dialog));
    // With the result IDCANCEL, focus on latitude counts as cancelling but focus on OK does not;
    // the focused cancel button counts on its own.
    dialog.setResult(IDCANCEL);
    EXPECT_TRUE(IsCancelling(&dialog));
    ok->setFocus();
    EXPECT_FALSE(IsCancelling(&dialog));
    cancel->setFocus();
    EXPECT_TRUE(IsCancelling(&dialog));
}

TEST(ControlFunctions, EnablingLooksAndLabels)
{
    QWidget form;
    auto* frame = new QFrame(&form);
    auto* edit = new QLineEdit(frame);
    auto* label = new QLabel(QStringLiteral("&Name:"), &form);
    label->setBuddy(edit);
    auto* free = new QLabel(QStringLiteral("Free"), &form);

    // The widgets themselves are disabled (WA_ForceDisabled), including those inside the frame and
    // the labels.
    DisableAllControls(&form);
    for (QWidget* w :
         {static_cast<QWidget*>(frame), static_cast<QWidget*>(edit), static_cast<QWidget*>(label)})
        EXPECT_TRUE(w->testAttribute(Qt::WA_ForceDisabled)) << w->metaObject()->className();
    EnableAllControls(&form);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(label->isEnabled());

    edit->setEnabled(false);
    // Only labels whose buddy is disabled are turned off; Free has no buddy and stays enabled.
    DisableLabelsOfDisabledControls(&form);
    EXPECT_FALSE(label->isEnabled());
    EXPECT_TRUE(free->isEnabled());
    edit->setEnabled(true);
    EnableLabelsOfEnabledControls(&form);
    EXPECT_TRUE(label->isEnabled());

    // SetControlEnabledLook also disables the edit and paints its disabled base with cl3DLight.
    SetControlEnabledLook(edit, false);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_EQ(edit->palette().color(QPalette::Disabled, QPalette::Base), ToQColor(cl3DLight));
    SetControlEnabledLook(edit, true);
    EXPECT_EQ(edit->palette().color(QPalette::Active, QPalette::Base), ToQColor(clWindow));
    DisableControlLook(edit);
    EXPECT_FALSE(edit->isEnabled());

    SetEnabledWithFontColor(label, false);
    EXPECT_FALSE(label->isEnabled());
    EXPECT_EQ(label->palette().color(QPalette::Disabled, QPalette::WindowText), ToQColor(clGrayText));
    SetEnabledWithFontColor(label, true);
    EXPECT_EQ(label->palette().color(QPalette::Active, QPalette::WindowText), ToQColor(clWindowText));

    // The frame gets its own window colour, so the read-only edit visibly takes its base from it;
    // writable again, the base returns to clWindow.
    QPalette framePalette = frame->palette();
    framePalette.setColor(QPalette::Window, QColor(10, 20, 30));
    frame->setPalette(framePalette);
    SetEditReadOnly(edit, true);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(10, 20, 30));
    SetEditReadOnly(edit, false);
    EXPECT_FALSE(edit->isReadOnly());
    EXPECT_EQ(edit->palette().color(QPalette::Base), ToQColor(clWindow));
}

TEST(ControlFunctions, TheFirstTabControlIsFoundAndFocused)
{
    // In tab order: a hidden edit, a label, an unchecked radio button, a frame holding an edit, a checked
    // radio button, an edit.
    QWidget form;
    auto* hidden = new QLineEdit(&form);
    hidden->hide();
    new QLabel(QStringLiteral("text"), &form);
    auto* unchecked = new QRadioButton(QStringLiteral("a"), &form);
    auto* box = new QFrame(&form);
    auto* inner = new QLineEdit(box);
    auto* checked = new QRadioButton(QStringLiteral("b"), &form);
    auto* last = new QLineEdit(&form);
    // Auto-exclusion is off so each radio button can be checked or unchecked independently.
    for (QRadioButton* radio : {unchecked, checked})
        radio->setAutoExclusive(false);
    checked->setChecked(true);
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    // The hidden edit, the label and the unchecked radio button are passed over; the frame comes
    // first, and focusing it puts the focus on its edit.
    EXPECT_EQ(FindFirstTabControl(&form), box);
    EXPECT_TRUE(FocusFirstControl(&form));
    EXPECT_TRUE(inner->hasFocus());

    // With the frame disabled, the checked radio button comes next; once unchecked it is skipped
    // too, leaving the last edit.
    box->setEnabled(false);
    EXPECT_EQ(FindFirstTabControl(&form), checked);
    checked->setChecked(false);
    EXPECT_EQ(FindFirstTabControl(&form), last);
    EXPECT_TRUE(FocusFirstControl(&form));
    EXPECT_TRUE(last->hasFocus());

    // With every candidate hidden, disabled or unchecked, nothing can take the focus and
    // FocusFirstControl reports false.
    last->setEnabled(false);
    EXPECT_EQ(FindFirstTabControl(&form), nullptr);
    EXPECT_FALSE(FocusFirstControl(&form));
}

TEST(ControlFunctions, PagesParentsAndCheckBoxes)
{
    QTabWidget pages;
    auto* one = new QWidget;
    auto* two = new QWidget;
    pages.addTab(one, QStringLiteral("One"));
    pages.addTab(two, QStringLiteral("Two"));
    // Tabs are searched in order, hidden tabs are skipped, and with none visible the result is
    // nullptr.
    EXPECT_EQ(GetFirstVisibleTabSheet(&pages), one);
    pages.setTabVisible(0, false);
    EXPECT_EQ(GetFirstVisibleTabSheet(&pages), two);
    pages.setTabVisible(1, false);
    EXPECT_EQ(GetFirstVisibleTabSheet(&pages), nullptr);

    auto* edit = new QLineEdit(two);
    // IsChildOf follows parents up through the tab widget; a widget is not its own child, and null
    // on either side gives false.
    EXPECT_TRUE(IsChildOf(edit, two));
    EXPECT_TRUE(IsChildOf(edit, &pages));
    EXPECT_FALSE(IsChildOf(edit, edit));
    EXPECT_FALSE(IsChildOf(two, edit));
    EXPECT_FALSE(IsChildOf(nullptr, &pages));
    EXPECT_FALSE(IsChildOf(edit, nullptr));

    QCheckBox box;
    std::vector<bool> seen; // IsSettingCheckBox in each change
    // Records IsSettingCheckBox in each state change: true during SetCheckBoxSilently, false
    // during a user click.
    QObject::connect(&box, &QCheckBox::stateChanged, [&seen] { seen.push_back(IsSettingCheckBox()); });
    SetCheckBoxSilently(&box, true);
    EXPECT_TRUE(IsCheckBoxChecked(&box));
    box.click();
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(IsSettingCheckBox());

    bool out = false;
    box.setChecked(true);
    EXPECT_TRUE(ReadCheckBox(&box, out));
    EXPECT_TRUE(out);
    // ReadCheckBox still returns true for a disabled box but leaves out at its old value.
    box.setEnabled(false);
    box.setChecked(false);
    EXPECT_TRUE(ReadCheckBox(&box, out));
    EXPECT_TRUE(out); // a disabled box leaves the value
}

} // namespace Ostrolux

#pragma once

// A stand-in for the message dialog (the showing step of ShowMessageBox, toolkit/dialogs/MessageBox.h) for
// the lifetime of a test object: no dialog opens; each box is recorded and answered, first from the queued
// answers, then with the default answer. A queued answer may tick the box's check box "&Don't show
// this dialog again" (only a box that has one). The function installed before comes back when the
// object goes.
//
//     Ostrolux::Test::VMessageBoxRecorder boxes(IDYES);        // answers IDYES, ticks nothing
//     boxes.QueueAnswer(IDNO, true);                          // the next box: No, check box ticked
//     ShowDontAskTextMessage(L"Scan now?", L"ScanNow", MB_YESNO, L"");
//     ASSERT_EQ(boxes.Calls().size(), 1u);
//     EXPECT_EQ(boxes.Calls()[0].PlainText(), L"Scan now?");
//
// (Inside a test body "Test::" names GoogleTest's testing::Test: spell the namespace out or bring
// the name in with a using-declaration.)

#include "toolkit/dialogs/MessageBox.h"

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

class QWidget;

namespace Ostrolux::Test
{

struct VMessageBoxCall
{
    QWidget* Owner = nullptr;
    VMarkupText Text;
    uint32_t Flags = 0;
    // As the dialog would show it: never empty unless the program has no FileDescription.
    std::wstring Caption;
    // Whether the box had the check box "&Don't show this dialog again".
    bool HasCheckBox = false;

    const std::wstring& Markup() const { return Text.GetMarkup(); }
    // The text without mark-up, as the label shows it.
    std::wstring PlainText() const { return Text.ToPlainText(); }
};

class VMessageBoxRecorder
{
public:
    explicit VMessageBoxRecorder(int defaultAnswer = IDOK);
    ~VMessageBoxRecorder();
    VMessageBoxRecorder(const VMessageBoxRecorder&) = delete;
    VMessageBoxRecorder& operator=(const VMessageBoxRecorder&) = delete;

    // The answers of the next boxes, in order, ticking nothing; afterwards the default answer.
    void QueueAnswers(std::initializer_list<int> answers);
    // The answer of the next box not yet given one, ticking its check box when tick is true.
    void QueueAnswer(int answer, bool tick);
    void SetDefaultAnswer(int answer) { DefaultAnswer = answer; }

    // Every box asked for so far, in order.
    const std::vector<VMessageBoxCall>& Calls() const { return Recorded; }
    void ClearCalls() { Recorded.clear(); }

private:
    struct VAnswer
    {
        int Result;
        bool Tick;
    };

    int Answer(QWidget* owner, const VMarkupText& text, uint32_t flags, const std::wstring& caption,
               bool* answerFlag);

    int DefaultAnswer;
    std::deque<VAnswer> Queued;
    std::vector<VMessageBoxCall> Recorded;
    VMessageDialogFunction Previous;
};

} // namespace Ostrolux::Test

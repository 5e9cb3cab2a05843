#pragma once

// A stand-in for the plain message box (toolkit/dialogs/PlainMessageBox.h) for the lifetime of a test object:
// no box opens; each call is recorded and answered, first from the queued answers, then with the
// default answer. The function installed before comes back when the object goes.
//
//     Ostrolux::Test::VPlainMessageBoxRecorder boxes;          // answers IDOK
//     ShowHelpTopic(nullptr, L"");
//     ASSERT_EQ(boxes.Calls().size(), 1u);
//     EXPECT_EQ(boxes.Calls()[0].Caption, L"Online Help");
//
// (Inside a test body "Test::" names GoogleTest's testing::Test: spell the namespace out or bring
// the name in with a using-declaration.)

#include "toolkit/dialogs/PlainMessageBox.h"

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

class QWidget;

namespace Ostrolux::Test
{

struct VPlainMessageBoxCall
{
    QWidget* Owner = nullptr;
    std::wstring Text;
    std::wstring Caption;
    uint32_t Flags = 0;
};

class VPlainMessageBoxRecorder
{
public:
    explicit VPlainMessageBoxRecorder(int defaultAnswer = IDOK);
    ~VPlainMessageBoxRecorder();
    VPlainMessageBoxRecorder(const VPlainMessageBoxRecorder&) = delete;
    VPlainMessageBoxRecorder& operator=(const VPlainMessageBoxRecorder&) = delete;

    // The answers of the next boxes, in order; afterwards the default answer.
    void QueueAnswers(std::initializer_list<int> answers);
    void SetDefaultAnswer(int answer) { DefaultAnswer = answer; }

    // Every box asked for so far, in order.
    const std::vector<VPlainMessageBoxCall>& Calls() const { return Recorded; }
    void ClearCalls() { Recorded.clear(); }

private:
    int Answer(QWidget* owner, const std::wstring& text, const std::wstring& caption, uint32_t flags);

    int DefaultAnswer;
    std::deque<int> Queued;
    std::vector<VPlainMessageBoxCall> Recorded;
    VPlainMessageBoxFunction Previous;
};

} // namespace Ostrolux::Test

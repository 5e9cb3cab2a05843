/*
 * Replaces the message-dialog function with one that records each box and answers it, and puts the
 * earlier function back on destruction. The installed lambda captures this, so the recorder must
 * outlive every box shown while it is installed. Answer stores a VMessageBoxCall, then takes the
 * front of Queued, or DefaultAnswer once the queue is empty.
 */
#include "tests/support/qt/MessageBoxRecorder.h"

#include <utility>

namespace Ostrolux::Test
{

VMessageBoxRecorder::VMessageBoxRecorder(int defaultAnswer) : DefaultAnswer(defaultAnswer)
{
    Previous = SetMessageDialogFunction([this](QWidget* owner, const VMarkupText& text, uint32_t flags,
                                               const std::wstring& caption, bool* answerFlag)
                                        { return Answer(owner, text, flags, caption, answerFlag); });
}

VMessageBoxRecorder::~VMessageBoxRecorder()
{
    SetMessageDialogFunction(std::move(Previous));
}

void VMessageBoxRecorder::QueueAnswers(std::initializer_list<int> answers)
{
    for (int answer : answers)
        Queued.push_back({answer, false});
}

void VMessageBoxRecorder::QueueAnswer(int answer, bool tick)
{
    Queued.push_back({answer, tick});
}

int VMessageBoxRecorder::Answer(QWidget* owner, const VMarkupText& text, uint32_t flags,
                                const std::wstring& caption, bool* answerFlag)
{
    Recorded.push_back({owner, text, flags, caption, answerFlag != nullptr});
    VAnswer answer{DefaultAnswer, false};
    if (!Queued.empty())
    {
        answer = Queued.front();
        Queued.pop_front();
    }
    // A box without the check box passes null, and a queued tick is then dropped rather than kept
    // for a later box.
    if (answerFlag != nullptr)
        *answerFlag = answer.Tick;
    return answer.Result;
}

} // namespace Ostrolux::Test

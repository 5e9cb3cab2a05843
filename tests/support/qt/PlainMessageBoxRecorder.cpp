/*
 * Replaces the plain message box with a recorder for the object's lifetime. Each call is stored in
 * Recorded, then answered with the front of Queued, or with DefaultAnswer once the queue is empty.
 * The destructor reinstalls the function that SetPlainMessageBox returned at construction.
 */
#include "tests/support/qt/PlainMessageBoxRecorder.h"

#include <utility>

namespace Ostrolux::Test
{

VPlainMessageBoxRecorder::VPlainMessageBoxRecorder(int defaultAnswer) : DefaultAnswer(defaultAnswer)
{
    Previous =
        SetPlainMessageBox([this](QWidget* owner, const std::wstring& text, const std::wstring& caption,
                                  uint32_t flags) { return Answer(owner, text, caption, flags); });
}

VPlainMessageBoxRecorder::~VPlainMessageBoxRecorder()
{
    SetPlainMessageBox(std::move(Previous));
}

void VPlainMessageBoxRecorder::QueueAnswers(std::initializer_list<int> answers)
{
    Queued.insert(Queued.end(), answers.begin(), answers.end());
}

int VPlainMessageBoxRecorder::Answer(QWidget* owner, const std::wstring& text, const std::wstring& caption,
                                     uint32_t flags)
{
    Recorded.push_back({owner, text, caption, flags});
    // Example: QueueAnswers({IDYES}) with the default IDOK answers IDYES to the first box, then
    // IDOK to every later box.
    if (Queued.empty())
        return DefaultAnswer;
    const int answer = Queued.front();
    Queued.pop_front();
    return answer;
}

} // namespace Ostrolux::Test

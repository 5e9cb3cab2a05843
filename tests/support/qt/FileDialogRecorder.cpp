/*
 * The constructor installs Answer as the file dialog function and keeps the function it replaced,
 * which the destructor puts back.
 */
#include "tests/support/qt/FileDialogRecorder.h"

#include <utility>

namespace Ostrolux::Test
{

VFileDialogRecorder::VFileDialogRecorder()
{
    // Each test starts as a fresh run: no dialog remembers a folder yet.
    ForgetRecentFolders();
    Previous = SetFileDialog([this](const VFileDialogRequest& request) { return Answer(request); });
}

VFileDialogRecorder::~VFileDialogRecorder()
{
    SetFileDialog(std::move(Previous));
    ForgetRecentFolders();
}

void VFileDialogRecorder::QueueAnswer(std::vector<std::wstring> paths)
{
    Queued.push_back(std::move(paths));
}

std::vector<std::wstring> VFileDialogRecorder::Answer(const VFileDialogRequest& request)
{
    Recorded.push_back(request);
    // The request is recorded either way; with nothing queued, the empty list stands for a cancel.
    if (Queued.empty())
        return {};
    std::vector<std::wstring> answer = std::move(Queued.front());
    Queued.pop_front();
    return answer;
}

} // namespace Ostrolux::Test

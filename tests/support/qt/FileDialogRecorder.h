#pragma once

// A stand-in for the file dialogs (toolkit/dialogs/FileDialog.h) for the lifetime of a test object: no
// dialog opens; each request is recorded and answered, first from the queued answers, then with an
// empty list (a cancel). The function installed before comes back when the object goes. The dialogs'
// recent folders are forgotten when it comes and when it goes.
//
//     Ostrolux::Test::VFileDialogRecorder dialogs;
//     dialogs.QueueAnswer({L"/data/a", L"/data/b"});
//     const auto folders = picker.Show(&form);            // {"/data/a", "/data/b"}
//     EXPECT_EQ(dialogs.Requests()[0].Mode, VFileDialogMode::SelectFolders);

#include "toolkit/dialogs/FileDialog.h"

#include <deque>
#include <string>
#include <vector>

namespace Ostrolux::Test
{

class VFileDialogRecorder
{
public:
    VFileDialogRecorder();
    ~VFileDialogRecorder();
    VFileDialogRecorder(const VFileDialogRecorder&) = delete;
    VFileDialogRecorder& operator=(const VFileDialogRecorder&) = delete;

    // The answer of the next dialog; dialogs beyond the queued answers are cancelled.
    void QueueAnswer(std::vector<std::wstring> paths);

    // Every dialog asked for so far, in order.
    const std::vector<VFileDialogRequest>& Requests() const { return Recorded; }

private:
    std::vector<std::wstring> Answer(const VFileDialogRequest& request);

    std::deque<std::vector<std::wstring>> Queued;
    std::vector<VFileDialogRequest> Recorded;
    VFileDialogFunction Previous;
};

} // namespace Ostrolux::Test

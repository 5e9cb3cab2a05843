// The folder a file dialog opens in: the one asked for, else where the user last chose something in
// the same dialog during this run, else the home folder; never the working folder.
#include "toolkit/dialogs/FileDialog.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/qt/FileDialogRecorder.h"

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

// An empty key means the dialog has no recent folder to remember or read. An empty folder means
// none is asked for.
VFileDialogRequest Request(const wchar_t* key, const wchar_t* folder = L"")
{
    VFileDialogRequest request;
    request.RecentFolderKey = key;
    request.Folder = folder;
    return request;
}

// The calls depend on their order, since each answer changes what the next dialog of the same key
// opens in.
TEST(FileDialog, OpensInTheFolderAskedForElseInTheRecentFolderOfItsDialogElseAtHome)
{
    // Setting HOME fixes the home folder the dialogs fall back to.
    const Ostrolux::Test::VScopedEnvironment home("HOME", "/home/surveyor");
    Ostrolux::Test::VFileDialogRecorder dialogs;
    // The answer is queued before the dialog shows. An empty answer acts as a cancel. The folder
    // returned is the one the recorder saw requested.
    const auto openedIn = [&](const VFileDialogRequest& request, std::vector<std::wstring> answer)
    {
        dialogs.QueueAnswer(std::move(answer));
        ShowFileDialog(request);
        return dialogs.Requests().back().Folder;
    };

    EXPECT_EQ(openedIn(Request(L""), {L"/data/maps/coast.shp"}), L"/home/surveyor") << "no key, no folder";
    EXPECT_EQ(openedIn(Request(L""), {}), L"/home/surveyor") << "nothing is remembered without a key";
    EXPECT_EQ(openedIn(Request(L"map"), {L"/data/maps/coast.shp"}), L"/home/surveyor");
    EXPECT_EQ(openedIn(Request(L"map"), {}), L"/data/maps") << "the folder of the chosen file";
    EXPECT_EQ(openedIn(Request(L"map"), {}), L"/data/maps") << "a cancel changes nothing";
    EXPECT_EQ(openedIn(Request(L"export"), {L"/tmp/out/all.csv"}), L"/home/surveyor")
        << "each dialog remembers its own";
    EXPECT_EQ(openedIn(Request(L"map", L"/given/"), {L"/other/places/waypoints.txt"}), L"/given/")
        << "a folder asked for wins";
    EXPECT_EQ(openedIn(Request(L"map"), {}), L"/other/places") << "and the choice made from there counts";
    // For chosen folders, the recent folder is the parent of the first one: "/survey/leg 1" gives
    // "/survey".
    EXPECT_EQ(openedIn(Request(L"locations"), {L"/survey/leg 1", L"/survey/leg 2"}), L"/home/surveyor");
    EXPECT_EQ(openedIn(Request(L"locations"), {}), L"/survey")
        << "the folder that holds the first chosen folder";
    EXPECT_EQ(openedIn(Request(L"export"), {}), L"/tmp/out");
    EXPECT_EQ(GetRecentFolder(L"export"), L"/tmp/out");

    // After this call every key falls back to HOME, as at the start of a run.
    ForgetRecentFolders();
    EXPECT_EQ(GetRecentFolder(L"map"), L"/home/surveyor") << "a new run";
}

} // namespace
} // namespace Ostrolux

// Narrowing a file or folder to its owner: only a regular file or folder of this user's changes, never
// through a link, only the one that was checked, and each one narrowed gives one line in the log.
#include "foundation/files/PrivateMode.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/LogCapture.h"

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::CountOccurrences;
using Ostrolux::Test::VLogCapture;

std::string NarrowedLine(const std::string& path, mode_t from, mode_t to)
{
    char modes[80];
    std::snprintf(modes, sizeof modes, " (mode %04o); it is now its owner's alone (mode %04o).",
                  static_cast<unsigned>(from), static_cast<unsigned>(to));
    return "] The thing " + path + " was open to other users" + modes + "\n";
}

TEST(PrivateMode, OnlyARegularFileOrFolderOfThisUsersIsNarrowedAndEachIsLogged)
{
    VLogCapture capture;
    const Ostrolux::Test::VTempFolder& temp = capture.Folder();
    const std::string target = temp.PathOf("target");
    const struct
    {
        const char* Name;
        std::function<void(const std::string& path)> Make;
        mode_t Before;
        // The mode afterwards; 0 when it stays as it was.
        mode_t After;
    } cases[] = {
        {"file", [&](const std::string& path) { temp.WriteFile(path.substr(temp.Path().size() + 1), "x"); },
         0644, 0600},
        {"file open to others alone",
         [&](const std::string& path) { temp.WriteFile(path.substr(temp.Path().size() + 1), "x"); }, 0606, 0600},
        {"set-group-id folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }, 02775,
         02700},
        {"private file", [&](const std::string& path) { temp.WriteFile(path.substr(temp.Path().size() + 1), "x"); },
         0600, 0},
        {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, 0644, 0},
        {"another user's file",
         [&](const std::string& path)
         {
             temp.WriteFile(path.substr(temp.Path().size() + 1), "x");
             ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
         },
         0644, 0},
        {"link to a file", [&](const std::string& path) { ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0); },
         0, 0},
        {"missing", [](const std::string&) {}, 0, 0},
    };
    temp.WriteFile("target", "x");
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    for (const auto& c : cases)
    {
        const std::string path = temp.PathOf(c.Name);
        c.Make(path);
        if (c.Before != 0)
        {
            ASSERT_EQ(chmod(path.c_str(), c.Before), 0) << c.Name;
        }
        EXPECT_EQ(NarrowToOwner(path, L"The thing"), c.After != 0) << c.Name;
        struct stat status = {};
        if (lstat(path.c_str(), &status) == 0 && c.Before != 0)
        {
            EXPECT_EQ(status.st_mode & 07777, c.After != 0 ? c.After : c.Before) << c.Name;
        }
    }
    struct stat status = {};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u) << "the link's target";

    const std::string log = capture.Finish();
    for (const auto& c : cases)
        EXPECT_EQ(CountOccurrences(log, NarrowedLine(temp.PathOf(c.Name), c.Before, c.After)), c.After != 0 ? 1u : 0u)
            << c.Name << "\n"
            << log;
    EXPECT_EQ(CountOccurrences(log, "] The thing "), 3u) << log;
}

mode_t ModeOf(const std::string& path)
{
    struct stat status = {};
    return lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The renames that the seam between the check of an entry and the change of its mode makes.
struct VRenamesBetween
{
    static inline std::vector<std::pair<std::string, std::string>> Renames;
    static void Make(const std::string&)
    {
        for (const auto& [from, to] : Renames)
            EXPECT_EQ(rename(from.c_str(), to.c_str()), 0) << from << " to " << to;
    }
    VRenamesBetween() { Detail::AfterOwnModeCheck = Make; }
    ~VRenamesBetween()
    {
        Detail::AfterOwnModeCheck = nullptr;
        Renames.clear();
    }
};

// Another entry renamed over the path between the check and the change, as a user who may write the
// folder could do (a second name of a file of theirs): the entry that was checked is changed, and the
// one that took its place keeps its mode.
TEST(PrivateMode, TheEntryThatWasCheckedIsChangedNotOneRenamedOverItsPath)
{
    VLogCapture capture;
    const Ostrolux::Test::VTempFolder& temp = capture.Folder();
    const struct
    {
        const char* Name;
        bool Folder;
        // ChangeOwnMode gives it this mode; 0 for NarrowToOwner.
        mode_t Given;
    } cases[] = {
        {"narrowed file", false, 0},
        {"file given a mode", false, 0600},
        {"narrowed folder", true, 0},
    };
    for (const auto& c : cases)
    {
        const std::string path = temp.PathOf(c.Name);
        // The checked entry under a second name, to be looked at once another has taken its path.
        const std::string kept = path + ".kept";
        const std::string other = path + ".other";
        const mode_t before = c.Folder ? 0755 : 0644;
        const mode_t after = c.Folder ? 0700 : 0600;
        VRenamesBetween seam;
        if (c.Folder)
        {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << c.Name;
            ASSERT_EQ(mkdir(other.c_str(), 0700), 0) << c.Name;
            // A folder has one name: the checked one is moved aside and the other moved in.
            seam.Renames = {{path, kept}, {other, path}};
        }
        else
        {
            temp.WriteFile(c.Name, "checked");
            temp.WriteFile(std::string(c.Name) + ".other", "other");
            ASSERT_EQ(link(path.c_str(), kept.c_str()), 0) << c.Name;
            const std::string secondName = other + ".link";
            ASSERT_EQ(link(other.c_str(), secondName.c_str()), 0) << c.Name;
            seam.Renames = {{secondName, path}};
        }
        ASSERT_EQ(chmod(path.c_str(), before), 0) << c.Name;
        ASSERT_EQ(chmod(other.c_str(), before), 0) << c.Name;
        mode_t previous = 0;
        EXPECT_TRUE(c.Given != 0 ? ChangeOwnMode(path, c.Given, previous) : NarrowToOwner(path, L"The thing"))
            << c.Name;
        EXPECT_EQ(ModeOf(kept), after) << c.Name << ": the checked entry";
        EXPECT_EQ(ModeOf(path), before) << c.Name << ": the entry renamed over it";
    }
    const std::string log = capture.Finish();
    EXPECT_EQ(CountOccurrences(log, NarrowedLine(temp.PathOf("narrowed file"), 0644, 0600)), 1u) << log;
    EXPECT_EQ(CountOccurrences(log, NarrowedLine(temp.PathOf("narrowed folder"), 0755, 0700)), 1u) << log;
}

// The POSIX locks that this process holds on a file (SQLite's on the catalogue) stay when the file
// is narrowed or given a mode: closing any ordinary descriptor of the file would drop them all.
TEST(PrivateMode, TheLocksThatThisProcessHoldsOnTheFileStay)
{
    Ostrolux::Test::VTempFolder temp;
    const std::string path = temp.PathOf("locked");
    temp.WriteFile("locked", "x");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_SETLK, &lock), 0);
    // Another process asks for the lock that this one holds.
    const auto heldForOthers = [&]
    {
        return Ostrolux::Test::RunInChildProcess(
            [&]
            {
                const int other = open(path.c_str(), O_RDWR | O_CLOEXEC);
                struct flock wanted = {};
                wanted.l_type = F_WRLCK;
                wanted.l_whence = SEEK_SET;
                return std::string(
                    other >= 0 && fcntl(other, F_GETLK, &wanted) == 0 && wanted.l_type != F_UNLCK ? "held"
                                                                                                  : "free");
            });
    };
    ASSERT_EQ(heldForOthers().Output, "held");
    EXPECT_TRUE(NarrowToOwner(path, L"The thing"));
    EXPECT_EQ(heldForOthers().Output, "held") << "after narrowing";
    mode_t previous = 0;
    EXPECT_TRUE(ChangeOwnMode(path, 0400, previous));
    EXPECT_EQ(heldForOthers().Output, "held") << "after a change of mode";
    EXPECT_EQ(ModeOf(path), 0400u);
    close(fd);
}

} // namespace
} // namespace Ostrolux

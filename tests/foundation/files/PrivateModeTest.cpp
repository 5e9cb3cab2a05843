// Narrowing a file or folder to its owner: only a regular file or folder of this user's changes, by
// path and never through a link, and each one narrowed gives one line in the log.
#include "foundation/files/PrivateMode.h"

#include "tests/support/LogCapture.h"

#include <cstdio>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace
} // namespace Ostrolux

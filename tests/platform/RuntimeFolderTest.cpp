// The runtime folder: $XDG_RUNTIME_DIR, the private fallback folder under /tmp and its refusals.
#include "platform/RuntimeFolder.h"

#include "tests/support/ScopedVariable.h"
#include "tests/support/TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::VTempFolder;

using Ostrolux::Test::VScopedVariable;

TEST(RuntimeFolder, XdgRuntimeDirHoldsTheLockFiles)
{
    VTempFolder runtime;
    for (const std::string& value : {runtime.Path(), runtime.Path() + "/"})
    {
        SCOPED_TRACE(value);
        VScopedVariable variable("XDG_RUNTIME_DIR", value);
        std::string folder;
        EXPECT_EQ(0, Platform::GetRuntimeFolder(folder));
        EXPECT_EQ(runtime.Path(), folder);
        std::string path;
        EXPECT_EQ(0, Platform::GetLockFilePath("Ostrolux (running)", path));
        EXPECT_EQ(runtime.Path() + "/Ostrolux (running).lock", path);
    }

    VScopedVariable variable("XDG_RUNTIME_DIR", runtime.Path());
    for (const std::string_view name : {std::string_view(""), std::string_view("a/b"),
                                        std::string_view("../x"), std::string_view("a\0b", 3)})
    {
        std::string path = "stale";
        EXPECT_EQ(EINVAL, Platform::GetLockFilePath(name, path)) << name;
        EXPECT_EQ("", path);
    }
}

TEST(RuntimeFolder, AnXdgRuntimeDirThatIsNoFolderFails)
{
    VTempFolder temp;
    temp.WriteFile("file", "x");
    const struct
    {
        std::string Value;
        int Error;
    } cases[] = {
        {temp.PathOf("file"), ENOTDIR},
        {temp.PathOf("missing"), ENOENT},
        {temp.PathOf("file") + "/below", ENOTDIR},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Value);
        VScopedVariable variable("XDG_RUNTIME_DIR", c.Value);
        std::string folder = "stale";
        EXPECT_EQ(c.Error, Platform::GetRuntimeFolder(folder));
        EXPECT_EQ("", folder);
        std::string path;
        EXPECT_EQ(c.Error, Platform::GetLockFilePath("Ostrolux (running)", path));
    }
}

TEST(RuntimeFolder, WithoutXdgRuntimeDirAPrivateFolderUnderTmp)
{
    EXPECT_EQ("/tmp/quorvane-" + std::to_string(geteuid()), Platform::FallbackRuntimeFolder());
    // Unset, empty and relative values all mean "not set".
    for (const std::optional<std::string>& value :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("run")})
    {
        VScopedVariable variable("XDG_RUNTIME_DIR", value);
        std::string folder;
        ASSERT_EQ(0, Platform::GetRuntimeFolder(folder));
        EXPECT_EQ(Platform::FallbackRuntimeFolder(), folder);
        struct stat status;
        ASSERT_EQ(0, lstat(folder.c_str(), &status));
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(geteuid(), status.st_uid);
        EXPECT_EQ(0700u, status.st_mode & 0777);
    }
}

// Fails the test when a call that prepares a case fails.
void Check(int result, const char* what)
{
    if (result != 0)
        ADD_FAILURE() << what << " failed: errno " << errno;
}

TEST(RuntimeFolder, PrivateFolderIsCreatedOrRefused)
{
    const struct
    {
        const char* Name;
        std::function<void(const std::string&)> Prepare;
        int Result;
        bool NeedsRoot;
    } cases[] = {
        {"missing", [](const std::string&) {}, 0, false},
        {"own folder open to others",
         [](const std::string& p)
         {
             Check(mkdir(p.c_str(), 0700), "mkdir");
             Check(chmod(p.c_str(), 0777), "chmod");
         },
         0, false},
        {"regular file", [](const std::string& p) { Check(close(creat(p.c_str(), 0600)), "creat"); }, ENOTDIR,
         false},
        {"link to an own folder",
         [](const std::string& p)
         {
             Check(mkdir((p + "-target").c_str(), 0700), "mkdir");
             Check(chmod((p + "-target").c_str(), 0755), "chmod");
             Check(symlink((p + "-target").c_str(), p.c_str()), "symlink");
         },
         ELOOP, false},
        {"dangling link",
         [](const std::string& p) { Check(symlink((p + "-nowhere").c_str(), p.c_str()), "symlink"); }, ELOOP,
         false},
        {"another user's folder",
         [](const std::string& p)
         {
             Check(mkdir(p.c_str(), 0700), "mkdir");
             Check(chown(p.c_str(), 65534, 65534), "chown");
         },
         EPERM, true},
    };
    VTempFolder temp;
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        if (c.NeedsRoot && geteuid() != 0)
            continue; // only root can give a folder away
        const std::string folder = temp.PathOf("case" + std::to_string(++n));
        c.Prepare(folder);
        EXPECT_EQ(c.Result, Platform::PreparePrivateFolder(folder));
        struct stat status;
        ASSERT_EQ(0, lstat(folder.c_str(), &status));
        if (c.Result == 0)
        {
            EXPECT_TRUE(S_ISDIR(status.st_mode));
            EXPECT_EQ(0700u, status.st_mode & 0777);
        }
        // The folder behind a refused link is left as it was.
        if (S_ISLNK(status.st_mode) && stat(folder.c_str(), &status) == 0)
        {
            EXPECT_EQ(0755u, status.st_mode & 0777);
        }
    }
}

} // namespace
} // namespace Ostrolux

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
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::VTempFolder;

using Ostrolux::Test::VScopedVariable;

// A usable $XDG_RUNTIME_DIR is returned as the runtime folder, and lock file paths are built as
// folder + "/" + name + ".lock". For example, "Ostrolux (running)" becomes "<folder>/Ostrolux
// (running).lock".
TEST(RuntimeFolder, XdgRuntimeDirHoldsTheLockFiles)
{
    VTempFolder runtime;
    // The value is tried with and without a trailing slash, and both must give the folder without
    // the slash, so the lock path never holds "//".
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
    // Names that are empty, contain a slash, climb with "..", or hold an embedded NUL are refused.
    // The length-3 string_view keeps the NUL, where a C string would end at it.
    for (const std::string_view name : {std::string_view(""), std::string_view("a/b"),
                                        std::string_view("../x"), std::string_view("a\0b", 3)})
    {
        // Starts as "stale" so the test sees that a refusal clears the output instead of leaving
        // the old value.
        std::string path = "stale";
        EXPECT_EQ(EINVAL, Platform::GetLockFilePath(name, path)) << name;
        EXPECT_EQ("", path);
    }
}

// Fails the test when a call that prepares a case fails.
void Check(int result, const char* what)
{
    // The prepared calls return 0 on success, so any other result is reported along with errno.
    if (result != 0)
        ADD_FAILURE() << what << " failed: errno " << errno;
}

// Another user could hold or remove the locks in these, or plant files: the private folder under
// /tmp is used instead, and the refused folder is left as it was.
TEST(RuntimeFolder, AnUnusableXdgRuntimeDirGivesWayToThePrivateFolder)
{
    // Each case turns a fresh temporary folder into a value for $XDG_RUNTIME_DIR that must be
    // refused in favour of FallbackRuntimeFolder.
    const struct
    {
        const char* Name;
        // Returns the value of $XDG_RUNTIME_DIR.
        std::function<std::string(const VTempFolder&)> Prepare;
        // The mode the refused folder keeps; 0: no folder to look at.
        mode_t ModeAfter;
        // Cases marked NeedsRoot are skipped unless the effective user id is 0.
        bool NeedsRoot;
    } cases[] = {
        {"regular file",
         [](const VTempFolder& t)
         {
             t.WriteFile("file", "x");
             return t.PathOf("file");
         },
         0, false},
        {"missing", [](const VTempFolder& t) { return t.PathOf("missing"); }, 0, false},
        {"below a file",
         [](const VTempFolder& t)
         {
             t.WriteFile("file", "x");
             return t.PathOf("file") + "/below";
         },
         0, false},
        {"open to everybody",
         [](const VTempFolder& t)
         {
             // Mode 0777 lets every user write into the folder, so it must be refused even though
             // the test's own user owns it.
             Check(chmod(t.Path().c_str(), 0777), "chmod");
             return t.Path();
         },
         0777, false},
        {"open to the group",
         [](const VTempFolder& t)
         {
             Check(chmod(t.Path().c_str(), 0750), "chmod");
             // The trailing slash checks that the refusal does not depend on how the value is
             // spelled.
             return t.Path() + "/";
         },
         0750, false},
        {"link to an own private folder",
         [](const VTempFolder& t)
         {
             // The link points at the test's own folder, yet the link itself is refused. ModeAfter
             // 0700 then checks that the target was not touched.
             Check(symlink(t.Path().c_str(), (t.Path() + "-link").c_str()), "symlink");
             return t.Path() + "-link/";
         },
         0700, false},
        {"another user's private folder",
         [](const VTempFolder& t)
         {
             // Gives the folder to another user id, which only root may do.
             Check(chown(t.Path().c_str(), 65534, 65534), "chown");
             return t.Path();
         },
         0700, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        if (c.NeedsRoot && geteuid() != 0)
            continue; // only root can give a folder away
        // A new folder per case keeps one case's chmod, file or chown from reaching the next.
        VTempFolder temp;
        const std::string value = c.Prepare(temp);
        VScopedVariable variable("XDG_RUNTIME_DIR", value);
        std::string folder;
        EXPECT_EQ(0, Platform::GetRuntimeFolder(folder));
        EXPECT_EQ(Platform::FallbackRuntimeFolder(), folder);
        std::string path;
        EXPECT_EQ(0, Platform::GetLockFilePath("Ostrolux (running)", path));
        EXPECT_EQ(Platform::FallbackRuntimeFolder() + "/Ostrolux (running).lock", path);
        // ModeAfter 0 marks the cases whose value names no folder (a file, a missing path, a path
        // below a file), so there is nothing to stat.
        if (c.ModeAfter != 0)
        {
            struct stat status;
            ASSERT_EQ(0, stat(temp.Path().c_str(), &status));
            // The refused folder must keep the mode the case gave it, so the code under test does
            // not chmod what it refuses.
            EXPECT_EQ(c.ModeAfter, status.st_mode & 0777);
        }
        // Returns the folder to the test's own user before temp goes out of scope. In the non-root
        // cases this chown to one's own ids is allowed and changes nothing.
        Check(chown(temp.Path().c_str(), geteuid(), getegid()), "chown back");
        // The link sits beside temp, not inside it, so it is removed by hand. The result is
        // ignored because most cases made no link.
        unlink((temp.Path() + "-link").c_str());
    }
}

TEST(RuntimeFolder, WithoutXdgRuntimeDirAPrivateFolderUnderTmp)
{
    // The fallback is "/tmp/quorvane-" plus the effective user id, so euid 1000 gives
    // "/tmp/quorvane-1000".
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
        // lstat rather than stat, so a symbolic link planted at the fallback path could not pass
        // as a folder.
        ASSERT_EQ(0, lstat(folder.c_str(), &status));
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(geteuid(), status.st_uid);
        // Only the owner may read, write or enter the folder: exactly 0700.
        EXPECT_EQ(0700u, status.st_mode & 0777);
    }
}

// ExportRuntimeFolder replaces an unset, empty or relative value with the fallback. Any absolute
// value is left exported as given, even "/nowhere/at/all", which names no folder.
TEST(RuntimeFolder, ExportedForQtOnlyWhenNotSet)
{
    VTempFolder runtime;
    struct VCase
    {
        std::optional<std::string> Value;
        std::string Exported;
    };
    const std::string fallback = Platform::FallbackRuntimeFolder();
    for (const VCase& row :
         {VCase{std::nullopt, fallback}, VCase{"", fallback}, VCase{"run", fallback},
          VCase{runtime.Path(), runtime.Path()}, VCase{"/nowhere/at/all", "/nowhere/at/all"}})
    {
        SCOPED_TRACE(row.Value.value_or("(unset)"));
        VScopedVariable variable("XDG_RUNTIME_DIR", row.Value);
        EXPECT_EQ(0, Platform::ExportRuntimeFolder());
        const char* exported = std::getenv("XDG_RUNTIME_DIR");
        ASSERT_NE(exported, nullptr);
        EXPECT_EQ(row.Exported, exported);
        std::string folder;
        // GetRuntimeFolder is compared only where the exported value is a folder that it would
        // accept as well.
        if (row.Exported == fallback || row.Exported == runtime.Path())
        {
            ASSERT_EQ(0, Platform::GetRuntimeFolder(folder));
            EXPECT_EQ(row.Exported, folder) << "the programs and Qt meet on the same folder";
        }
    }
}

// PreparePrivateFolder creates a missing folder, narrows the test's own folder to 0700, and
// returns an errno value for a file (ENOTDIR), any symbolic link (ELOOP), or another user's folder
// (EPERM).
TEST(RuntimeFolder, PrivateFolderIsCreatedOrRefused)
{
    const struct
    {
        const char* Name;
        std::function<void(const std::string&)> Prepare;
        // The errno value expected back; 0 means the folder must end up a directory with mode
        // 0700.
        int Result;
        bool NeedsRoot;
    } cases[] = {
        {"missing", [](const std::string&) {}, 0, false},
        {"own folder open to others",
         [](const std::string& p)
         {
             Check(mkdir(p.c_str(), 0700), "mkdir");
             // The folder is opened to everybody after mkdir, so success here shows the code
             // narrows an existing own folder to 0700.
             Check(chmod(p.c_str(), 0777), "chmod");
         },
         0, false},
        {"regular file", [](const std::string& p) { Check(close(creat(p.c_str(), 0600)), "creat"); }, ENOTDIR,
         false},
        {"link to an own folder",
         [](const std::string& p)
         {
             Check(mkdir((p + "-target").c_str(), 0700), "mkdir");
             // The target gets 0755, not 0700, so the check below can tell whether the refused
             // link's target was changed.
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
    // Numbers the case paths "case1", "case2" and so on inside one shared folder, so each case
    // starts from an empty path.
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
        // Every case leaves an entry at the path, made either by Prepare or by
        // PreparePrivateFolder. lstat looks at a link itself, not at its target.
        ASSERT_EQ(0, lstat(folder.c_str(), &status));
        if (c.Result == 0)
        {
            EXPECT_TRUE(S_ISDIR(status.st_mode));
            EXPECT_EQ(0700u, status.st_mode & 0777);
        }
        // The folder behind a refused link is left as it was.
        if (S_ISLNK(status.st_mode) && stat(folder.c_str(), &status) == 0)
        {
            // Only the link to an existing folder gets here, since stat fails on the dangling
            // link. Its target must keep the 0755 it was given.
            EXPECT_EQ(0755u, status.st_mode & 0777);
        }
    }
}

// A user whose private folder under /tmp cannot be used either has no runtime folder: the reason is
// returned, whatever $XDG_RUNTIME_DIR says. Run in a child as a user id that nothing else uses, whose
// folder under /tmp the test plants.
TEST(RuntimeFolder, WithoutAUsableFolderTheReasonIsReturned)
{
    // fork plus setuid to another id needs root.
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can act as another user";
    // The id depends on the pid, so runs in parallel use different fallback paths. For example,
    // pid 12345 gives 61000 + 345 = 61345.
    const uid_t user = 61000 + static_cast<uid_t>(getpid() % 4000);
    // Built the same way as FallbackRuntimeFolder, so it is the path the child, running as user,
    // will see.
    const std::string fallback = "/tmp/quorvane-" + std::to_string(user);
    VTempFolder temp;
    // Mode 0777 gets $XDG_RUNTIME_DIR refused, so the child has to turn to its fallback folder.
    Check(chmod(temp.Path().c_str(), 0777), "chmod"); // an $XDG_RUNTIME_DIR that is refused too
    const struct
    {
        const char* Name;
        std::function<void()> Plant;
        int Error;
    } cases[] = {
        {"a file", [&] { Check(close(creat(fallback.c_str(), 0644)), "creat"); }, ENOTDIR},
        {"a link", [&] { Check(symlink(temp.Path().c_str(), fallback.c_str()), "symlink"); }, ELOOP},
        {"root's folder", [&] { Check(mkdir(fallback.c_str(), 0755), "mkdir"); }, EPERM},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // Files and links go with unlink; if that fails, a leftover folder is tried with rmdir.
        if (unlink(fallback.c_str()) != 0)
            rmdir(fallback.c_str()); // left by a test run that was killed
        c.Plant();
        const pid_t child = fork();
        if (child == 0)
        {
            // setgid must come before setuid, because after dropping to a plain user the process
            // can no longer change its group. Exit code 200 marks a failed setup.
            if (setgid(user) != 0 || setuid(user) != 0 ||
                setenv("XDG_RUNTIME_DIR", temp.Path().c_str(), 1) != 0)
                _exit(200);
            std::string folder = "stale";
            // The errno value travels back as the exit status, so the expected values must fit in
            // its eight bits.
            const int error = Platform::GetRuntimeFolder(folder);
            std::string path = "stale";
            // On failure both outputs must come back empty, and GetLockFilePath must return the
            // same error. Exit code 201 marks any mismatch.
            if (!folder.empty() || Platform::GetLockFilePath("Ostrolux (running)", path) != error ||
                !path.empty())
                _exit(201);
            // _exit skips atexit handlers and static destructors, which belong to the parent's
            // copy of the test state.
            _exit(error);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(c.Error, WEXITSTATUS(status));
        // Removes the planted file, link or folder, so the next case can plant at the same path.
        if (unlink(fallback.c_str()) != 0)
            Check(rmdir(fallback.c_str()), "rmdir");
    }
}

} // namespace
} // namespace Ostrolux

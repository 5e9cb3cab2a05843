// The lock beside the catalogue: one holder at a time across processes, a lock file that cannot be
// used refuses the start, and where the catalogue's folder cannot give a lock at all (a file system
// without locks, a folder where the file cannot be made, a data folder that cannot be made) the
// program goes on and logs why.
#include "app/CatalogueLock.h"

#include "app/ApplicationContext.h"
#include "foundation/text/Encoding.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LockHolder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/UserFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::VTestUserFolders;
using Platform::VInstanceMutex;

std::string LockPath()
{
    return WideToUtf8(VApplicationContext::CatalogueLockPath());
}

// What a start finds: "refused", "held" or "without" (going on without the lock), its error, and the
// warnings it logs.
std::string StartOutcome()
{
    Ostrolux::Test::VLogCapture log;
    std::string outcome;
    {
        const VCatalogueLock lock;
        outcome = lock.RefusesStartUp() ? "refused" : lock.IsHeld() ? "held" : "without";
        if (lock.Lock() != nullptr && lock.Lock()->Error != 0)
            outcome += " errno " + std::to_string(lock.Lock()->Error);
        lock.LogWhenNotHeld();
    }
    const std::string text = log.Finish();
    const size_t stamp = text.find("] ");
    return stamp == std::string::npos ? outcome : outcome + "\n" + text.substr(stamp + 2);
}

mode_t ModeOf(const std::string& path)
{
    struct stat status = {};
    return lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(CatalogueLock, OneHolderAtATimeBesideTheCatalogue)
{
    const VTestUserFolders user;
    {
        const VCatalogueLock first;
        ASSERT_TRUE(first.IsHeld());
        EXPECT_EQ(first.Lock()->Path, user.DataHome() + "/Quorvane Software/Ostrolux/1.0/SQLiteDB.db.lock");
        EXPECT_EQ(ModeOf(LockPath()), 0600u);
        // A second start, in this process or another, is refused while the first holds it.
        EXPECT_EQ(StartOutcome(), "refused");
    }
    {
        const Ostrolux::Test::VLockHolder other(LockPath());
        ASSERT_TRUE(other.Holds);
        EXPECT_EQ(StartOutcome(), "refused");
    }
    // The holder was killed: the kernel dropped its lock.
    EXPECT_EQ(StartOutcome(), "held");
}

// Something other than a lock file of this user's at its place: refused with the reason, without
// following a link or waiting on a FIFO.
TEST(CatalogueLock, ALockFileThatCannotBeUsedRefusesTheStart)
{
    const struct
    {
        const char* Name;
        int Error;
    } cases[] = {{"link", ELOOP}, {"fifo", EINVAL}, {"folder", EISDIR}, {"another user's", EPERM}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const VTestUserFolders user;
        const std::string path = LockPath();
        const std::string elsewhere = user.Home() + "/elsewhere";
        switch (c.Error)
        {
        case ELOOP:
            ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0);
            break;
        case EINVAL:
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
        case EISDIR:
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
            break;
        default:
            if (geteuid() != 0)
                continue; // only root can give a file away
            ASSERT_EQ(close(open(path.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
            break;
        }
        EXPECT_EQ(StartOutcome(), "refused errno " + std::to_string(c.Error));
        EXPECT_FALSE(std::filesystem::exists(elsewhere)) << "made behind the link";
    }
}

TEST(CatalogueLock, WhereTheFolderCannotLockTheStartGoesOnAndSaysWhy)
{
    const std::string warning = "): only the instance lock in the runtime folder keeps a second Ostrolux "
                                "from the catalogue.\n\n";
    {
        SCOPED_TRACE("a file system that refuses locks");
        const VTestUserFolders user;
        const Ostrolux::Test::VProgramResult run =
            Ostrolux::Test::RunWithFailingSystemCall(SYS_flock, ENOLCK, StartOutcome);
        ASSERT_EQ(run.ExitStatus, 0);
        EXPECT_EQ(run.Output, "without errno " + std::to_string(ENOLCK) + "\nThe catalogue lock " +
                                  LockPath() + " cannot be taken (No locks available (" +
                                  std::to_string(ENOLCK) + ")" + warning);
    }
    if (geteuid() != 0)
        GTEST_SKIP() << "a read-only folder needs another user, which only root can act as";
    {
        SCOPED_TRACE("a read-only data folder");
        const VTestUserFolders user;
        // The data folder and the folders above it are the unprivileged user's; the data folder is
        // read-only. The catalogue's opening names such a folder.
        const std::string folder = WideToUtf8(VApplicationContext::DataFolder());
        for (std::filesystem::path level = folder; level.string().size() >= user.Home().size();
             level = level.parent_path())
            ASSERT_EQ(chown(level.c_str(), 65534, 65534), 0) << level;
        ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
        const Ostrolux::Test::VProgramResult run = Ostrolux::Test::RunAsUnprivilegedUser(StartOutcome);
        ASSERT_EQ(run.ExitStatus, 0);
        EXPECT_EQ(run.Output, "without errno " + std::to_string(EACCES) + "\nThe catalogue lock " +
                                  LockPath() + " cannot be taken (Permission denied (" +
                                  std::to_string(EACCES) + ")" + warning);
        EXPECT_FALSE(std::filesystem::exists(LockPath()));
    }
    {
        SCOPED_TRACE("a data folder that cannot be made");
        const VTestUserFolders user;
        // The home is the unprivileged user's, the folder of its data (XDG_DATA_HOME) root's.
        ASSERT_EQ(chown(user.Home().c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(user.DataHome().c_str(), 0755), 0);
        const Ostrolux::Test::VProgramResult run = Ostrolux::Test::RunAsUnprivilegedUser(StartOutcome);
        ASSERT_EQ(run.ExitStatus, 0);
        // Named here without LockPath(), which would make the folders as root.
        const std::string lock = user.DataHome() + "/Quorvane Software/Ostrolux/1.0/SQLiteDB.db.lock";
        EXPECT_EQ(run.Output, "without errno " + std::to_string(ENOENT) + "\nThe catalogue lock " + lock +
                                  " cannot be taken (No such file or directory (" + std::to_string(ENOENT) +
                                  ")" + warning);
        EXPECT_FALSE(std::filesystem::exists(user.DataHome() + "/Quorvane Software"));
    }
}

} // namespace
} // namespace Ostrolux

// Named instance locks between processes: one holder at a time, release when the holder dies, the
// probe, and the refusal of a lock file that is a link or no regular file.
#include "platform/InstanceMutex.h"

#include "platform/RuntimeFolder.h"
#include "tests/support/TempFolder.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char** environ;

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::VTempFolder;
using Platform::VInstanceMutex;
using Platform::VLockProbe;

const char Name[] = "Ostrolux (running)";

// Waits for the process and returns its exit code (-1 when it did not exit normally).
int Reap(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What another process finds: the state of its own lock of the name.
int StateInOtherProcess(const char* name)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        const VInstanceMutex mutex(name);
        _exit(mutex.State);
    }
    return Reap(pid);
}

// A process that takes the lock of the name and keeps running until it is killed.
class VHolderProcess
{
public:
    explicit VHolderProcess(const char* name)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        Pid = fork();
        if (Pid == 0)
        {
            close(ready[0]);
            const VInstanceMutex mutex(name);
            const char state = static_cast<char>(mutex.State);
            if (write(ready[1], &state, 1) != 1)
                _exit(100);
            for (;;)
                pause();
        }
        close(ready[1]);
        char state = -1;
        if (Pid > 0 && read(ready[0], &state, 1) == 1)
            State = state;
        close(ready[0]);
    }

    ~VHolderProcess() { Kill(); }

    // Ends the process with SIGKILL, so that nothing of its own runs on the way out.
    void Kill()
    {
        if (Pid <= 0)
            return;
        kill(Pid, SIGKILL);
        Reap(Pid);
        Pid = -1;
    }

    int State = -1; // the holder's lock state
    pid_t Pid = -1;
};

class InstanceMutex : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            OldRuntime = old;
        setenv("XDG_RUNTIME_DIR", Runtime.Path().c_str(), 1);
    }

    void TearDown() override
    {
        if (OldRuntime.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", OldRuntime.c_str(), 1);
    }

    bool LockFileExists() const
    {
        struct stat status;
        return lstat(Runtime.PathOf(std::string(Name) + ".lock").c_str(), &status) == 0 &&
               S_ISREG(status.st_mode);
    }

    VTempFolder Runtime;
    std::string OldRuntime;
};

TEST_F(InstanceMutex, OneHolderAtATime)
{
    {
        const VInstanceMutex first(Name);
        EXPECT_EQ(VInstanceMutex::Created, first.State);
        EXPECT_GE(first.Handle, 0);
        EXPECT_EQ(0, first.Error);
        EXPECT_EQ(Runtime.PathOf(std::string(Name) + ".lock"), first.Path);
        EXPECT_TRUE(LockFileExists());

        EXPECT_EQ(VInstanceMutex::AlreadyExists, StateInOtherProcess(Name));
        // A second lock in the same process conflicts too, and holds nothing.
        const VInstanceMutex second(Name);
        EXPECT_EQ(VInstanceMutex::AlreadyExists, second.State);
        EXPECT_EQ(-1, second.Handle);
        // Another name is another lock.
        EXPECT_EQ(VInstanceMutex::Created, StateInOtherProcess(Platform::QuorvaneRunningName));

        // Probing leaves the holder holding.
        EXPECT_EQ(VLockProbe::Held, Platform::ProbeInstanceLock(Name));
        EXPECT_EQ(VInstanceMutex::AlreadyExists, StateInOtherProcess(Name));
    }
    EXPECT_EQ(VInstanceMutex::Created, StateInOtherProcess(Name));
    EXPECT_EQ(VLockProbe::NotHeld, Platform::ProbeInstanceLock(Name));
    // A probe of a free name gives it up again at once, and no lock file is ever removed.
    EXPECT_EQ(VInstanceMutex::Created, StateInOtherProcess(Name));
    EXPECT_TRUE(LockFileExists());
}

TEST_F(InstanceMutex, AKilledHolderReleasesTheLock)
{
    VHolderProcess holder(Name);
    ASSERT_EQ(VInstanceMutex::Created, holder.State);
    EXPECT_EQ(VLockProbe::Held, Platform::ProbeInstanceLock(Name));
    {
        const VInstanceMutex mutex(Name);
        EXPECT_EQ(VInstanceMutex::AlreadyExists, mutex.State);
    }
    EXPECT_EQ(VLockProbe::Held, Platform::ProbeInstanceLock(Name));

    holder.Kill();
    const VInstanceMutex mutex(Name);
    EXPECT_EQ(VInstanceMutex::Created, mutex.State);
}

TEST_F(InstanceMutex, ProgramsStartedByTheHolderDoNotInheritTheLock)
{
    // The holder starts a program and dies without releasing anything; the program runs on.
    int report[2];
    ASSERT_EQ(0, pipe(report));
    const pid_t holder = fork();
    if (holder == 0)
    {
        close(report[0]);
        const VInstanceMutex mutex(Name);
        char sleep[] = "sleep";
        char seconds[] = "60";
        char* arguments[] = {sleep, seconds, nullptr};
        pid_t started = -1;
        if (mutex.State != VInstanceMutex::Created ||
            posix_spawnp(&started, "sleep", nullptr, nullptr, arguments, environ) != 0)
            started = -1;
        if (write(report[1], &started, sizeof started) != sizeof started)
            _exit(100);
        _exit(0);
    }
    close(report[1]);
    pid_t started = -1;
    EXPECT_EQ(static_cast<ssize_t>(sizeof started), read(report[0], &started, sizeof started));
    close(report[0]);
    EXPECT_EQ(0, Reap(holder));
    ASSERT_GT(started, 0);

    EXPECT_EQ(0, kill(started, 0)); // still running
    EXPECT_EQ(VLockProbe::NotHeld, Platform::ProbeInstanceLock(Name));
    kill(started, SIGKILL);
}

// A link, FIFO or folder planted at the lock file: refused at once, without following the link or
// waiting for a writer, and nothing is made behind the link.
TEST_F(InstanceMutex, FailsWithoutAUsableLockFile)
{
    ASSERT_EQ(0, symlink(Runtime.PathOf("elsewhere").c_str(), Runtime.PathOf("Planted.lock").c_str()));
    ASSERT_EQ(0, mkfifo(Runtime.PathOf("Fifo.lock").c_str(), 0600));
    ASSERT_EQ(0, mkdir(Runtime.PathOf("Folder.lock").c_str(), 0700));
    const struct
    {
        std::string Name;
        int Error;
        bool HasPath;
    } cases[] = {
        {"a/b", EINVAL, false},   // a name that is no file name
        {"Planted", ELOOP, true}, // a link in place of the lock file
        {"Fifo", EINVAL, true},
        {"Folder", EISDIR, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const VInstanceMutex mutex(c.Name);
        EXPECT_EQ(VInstanceMutex::Failed, mutex.State);
        EXPECT_EQ(-1, mutex.Handle);
        EXPECT_EQ(c.Error, mutex.Error);
        EXPECT_EQ(c.HasPath ? Runtime.PathOf(c.Name + ".lock") : std::string(), mutex.Path);
        EXPECT_EQ(VLockProbe::ProbeFailed, Platform::ProbeInstanceLock(c.Name));
    }
    struct stat status;
    EXPECT_NE(0, lstat(Runtime.PathOf("elsewhere").c_str(), &status)); // nothing made behind the link
}

} // namespace
} // namespace Ostrolux

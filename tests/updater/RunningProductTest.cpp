// The probe of a running product: its instance lock held by another process, free, and unusable.
#include "updater/RunningProduct.h"

#include "platform/InstanceMutex.h"
#include "platform/RuntimeFolder.h"
#include "tests/support/ScopedRuntimeFolder.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TempFolder.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace
{

using Ostrolux::Test::VScopedRuntimeFolder;
using Ostrolux::Test::VScopedVariable;
using Ostrolux::Test::VTempFolder;
using Platform::VLockProbe;

// Another process that holds the lock file until it is killed. The child makes only system calls, as
// a child forked from a process with threads must.
class VLockHolder
{
public:
    explicit VLockHolder(const std::string& lockPath)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        Pid = fork();
        if (Pid == 0)
        {
            const int fd = open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
            const char held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
            if (write(ready[1], &held, 1) != 1)
                _exit(1);
            for (;;)
                pause();
        }
        close(ready[1]);
        char held = 0;
        Holds = Pid > 0 && read(ready[0], &held, 1) == 1 && held == 1;
        close(ready[0]);
    }
    ~VLockHolder()
    {
        if (Pid <= 0)
            return;
        kill(Pid, SIGKILL);
        int status = 0;
        while (waitpid(Pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }

    pid_t Pid = -1;
    bool Holds = false;
};

class RunningProduct : public ::testing::Test
{
protected:
    void TearDown() override
    {
        ReleaseProductMutex(L"Ostrolux");
        ReleaseProductMutex(L"Quorvane");
    }

    static std::string LockPath(const char* name)
    {
        std::string path;
        EXPECT_EQ(Platform::GetLockFilePath(name, path), 0);
        return path;
    }

    VScopedRuntimeFolder Runtime;
};

TEST_F(RunningProduct, ARunningProductIsFoundAndKeepsItsLock)
{
    struct VCase
    {
        const wchar_t* Product;
        const char* LockName;
    };
    for (const VCase& c :
         {VCase{L"Ostrolux", "Ostrolux (running)"}, VCase{L"Quorvane", "Tessivar Quorvane (running)"}})
    {
        const VLockHolder product(LockPath(c.LockName));
        ASSERT_TRUE(product.Holds);
        EXPECT_EQ(IsProductRunning(c.Product), ProductRunning);
        ReleaseProductMutex(c.Product);
        EXPECT_EQ(Platform::ProbeInstanceLock(c.LockName), VLockProbe::Held);
    }
}

TEST_F(RunningProduct, AProductNotRunningFindsItsLockTakenUntilTheRelease)
{
    EXPECT_EQ(IsProductRunning(L"Ostrolux"), ProductNotRunning);
    EXPECT_EQ(IsProductRunning(L"Quorvane"), ProductNotRunning);
    // Meanwhile a product starting up would find its name taken.
    EXPECT_FALSE(VLockHolder(LockPath("Ostrolux (running)")).Holds);
    ReleaseProductMutex(L"Ostrolux");
    ReleaseProductMutex(L"Quorvane");
    EXPECT_EQ(Platform::ProbeInstanceLock(Platform::OstroluxRunningName), VLockProbe::NotHeld);
    EXPECT_EQ(Platform::ProbeInstanceLock(Platform::QuorvaneRunningName), VLockProbe::NotHeld);
    EXPECT_TRUE(VLockHolder(LockPath("Tessivar Quorvane (running)")).Holds);

    // A second probe without a release does not find its own lock; a release without a probe does
    // nothing.
    EXPECT_EQ(IsProductRunning(L"Ostrolux"), ProductNotRunning);
    EXPECT_EQ(IsProductRunning(L"Ostrolux"), ProductNotRunning);
    ReleaseProductMutex(L"Ostrolux");
    ReleaseProductMutex(L"Ostrolux");
    ReleaseProductMutex(L"Varnolt");
}

TEST_F(RunningProduct, AProbeThatCannotBeMadeSaysSo)
{
    EXPECT_EQ(IsProductRunning(L"Varnolt"), ProductProbeFailed);
    // A runtime folder that is a file.
    VTempFolder folder;
    folder.WriteFile("file", "");
    const VScopedVariable broken("XDG_RUNTIME_DIR", folder.PathOf("file"));
    EXPECT_EQ(IsProductRunning(L"Ostrolux"), ProductProbeFailed);
}

} // namespace

// The probe of a running product: its instance lock held by another process, free, and unusable.
#include "updater/RunningProduct.h"

#include "platform/InstanceMutex.h"
#include "platform/RuntimeFolder.h"
#include "tests/support/LockHolder.h"
#include "tests/support/ScopedRuntimeFolder.h"

#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace
{

using Ostrolux::Test::VLockHolder;
using Ostrolux::Test::VScopedRuntimeFolder;
using Platform::VLockProbe;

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
    // A link planted at the lock file.
    ASSERT_EQ(symlink("/nowhere", LockPath(Platform::OstroluxRunningName).c_str()), 0);
    EXPECT_EQ(IsProductRunning(L"Ostrolux"), ProductProbeFailed);
}

} // namespace

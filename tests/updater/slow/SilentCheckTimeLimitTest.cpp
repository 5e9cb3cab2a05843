// The silent check against an update server whose answer never ends: the built Kestrune.exe waits
// for the reply for the whole minute, then ends with 0 and sends nothing. The one slow test of the
// silent check (ctest label "slow").
#include "platform/NetworkStatus.h"
#include "tests/updater/SilentCheckFixture.h"

#include <chrono>

#include <gtest/gtest.h>

namespace
{

using Ostrolux::Test::VProgramResult;
using Ostrolux::Test::VSilentCheckSetup;

TEST(SilentCheckTimeLimit, AServerThatNeverFinishesIsGivenUpAfterAMinute)
{
    VSilentCheckSetup setup(KESTRUNE_PROGRAM);
    ASSERT_EQ(setup.Problem(), "");
    if (!Platform::ProbeNetworkInterfaces())
        GTEST_SKIP() << "SKIPPED: no network interface other than the loopback is up";
    setup.Server.SetUpdateReplyNeverEnding();

    const auto start = std::chrono::steady_clock::now();
    const VProgramResult result = setup.Run({"/check:silent", "/OXVersion:3.1.0.5", "/Beta:false"}, 150000);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);

    EXPECT_FALSE(result.TimedOut);
    EXPECT_EQ(result.ExitStatus, 0) << result.ErrorOutput;
    // Longer than the download's own 30 s without data: the answer kept coming, and the check gave
    // up at its limit.
    EXPECT_GE(seconds.count(), 59);
    EXPECT_TRUE(setup.Messages().empty());
    EXPECT_EQ(setup.Server.RequestPaths().size(), 1u);
}

} // namespace

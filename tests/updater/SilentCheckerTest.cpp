// The silent check in-process: the product and version named by the version argument, the wait that
// ends with the reply or at the limit (with a clock that wraps meanwhile), and the check that ends at
// once without products.
#include "updater/SilentChecker.h"

#include "foundation/text/Encoding.h"
#include "platform/NetworkStatus.h"
#include "tests/updater/ProductsFixture.h"
#include "tests/updater/SilentCheckFixture.h"
#include "toolkit/application/SynchronizationContextHost.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using Ostrolux::Utf8ToWide;
using Ostrolux::WideToUtf8;
using Ostrolux::Test::VBusMessage;
using Ostrolux::Test::VProductsFixture;
using Ostrolux::Test::VSilentCheckSetup;

TEST(SilentChecker, TheVersionArgumentNamesTheProductAndItsVersion)
{
    const VProductsFixture noProducts;
    struct VCase
    {
        const wchar_t* Argument;
        const wchar_t* Product;
        const wchar_t* Version; // what GetVersion makes of a version of 7.7 (the text after the first ":")
    };
    const VCase cases[] = {
        {L"OXVersion:9.1.2.3", L"Ostrolux", L"9.1.2.3"},
        {L"QvVersion:13.1.55.1234", L"Quorvane", L"13.1.55.1234"},
        {L"x-OXVersion:3.1", L"Ostrolux", L"3.1"},
        {L"QvVersion:OXVersion:3.1", L"Quorvane", L""},
        {L"OXVersion:", L"Ostrolux", L"7.7"},
        {L"", L"", L"7.7"},
        {L"oxversion:3.1", L"", L"7.7"},
        {L"Version:3.1", L"", L"7.7"},
    };
    for (const VCase& c : cases)
    {
        const VSilentChecker checker(c.Argument);
        EXPECT_TRUE(checker.ReplyReceived) << "no products: the check ended at once";
        EXPECT_EQ(checker.VersionArgument, c.Argument);
        EXPECT_EQ(checker.GetProductName(), c.Product) << WideToUtf8(c.Argument);
        VVersion version(L"7.7");
        checker.GetVersion(version);
        EXPECT_EQ(version.ToString(5), c.Version) << WideToUtf8(c.Argument);
    }
}

class SilentCheckInProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(Setup.Problem(), "");
        Platform::SetRegistryFolder(Setup.Installation.RegistryFolder());
        ForgetServerAddress();
        SetProgramFolder(Utf8ToWide(Setup.Installation.UpdaterFolder()));
        NetworkBefore = Platform::SetNetworkProbe([] { return true; });
    }
    void TearDown() override
    {
        Platform::SetNetworkProbe(NetworkBefore);
        SetProgramFolder(L"");
        ForgetServerAddress();
        Platform::SetRegistryFolder("");
    }

    VSilentCheckSetup Setup{""};
    Ostrolux::VSynchronizationContextHost Host;
    Platform::VNetworkProbe NetworkBefore;
};

TEST_F(SilentCheckInProcess, TheWaitEndsWithTheReplyAndTheStatusIsBroadcast)
{
    Setup.Server.SetUpdateReply("Folder:x:Ostrolux/3.1/Full/win64\nFile:Ostrolux.exe:3.1.0.9:123456\n"
                                "Folder:x:Ostrolux/3.2/Setup\nFile:OstroluxSetup.exe:3.2.0.1:750\n");
    VSilentChecker checker(L"OXVersion:3.1.0.5");
    EXPECT_FALSE(checker.ReplyReceived);
    // A clock that stands still: only the reply can end the wait.
    checker.TickClock = [] { return 5u; };
    RunSilentCheck(checker);
    EXPECT_TRUE(checker.ReplyReceived);
    EXPECT_EQ(checker.Updates.GetItems().size(), 2u);
    EXPECT_EQ(Setup.Messages(), (std::vector<VBusMessage>{{"Ostrolux_updates_available", 0, 6}}));
}

TEST_F(SilentCheckInProcess, AReplyThatNeverEndsIsGivenUpAtTheLimitAcrossAClockWrap)
{
    Setup.Server.SetUpdateReplyNeverEnding();
    VSilentChecker checker(L"OXVersion:3.1.0.5");
    // Starts 2 s before the 32-bit wrap and moves 1 s at each reading.
    uint32_t now = 0xFFFFFFFFu - 2000u;
    int readings = 0;
    checker.TickClock = [&]
    {
        ++readings;
        const uint32_t reading = now;
        now += 1000;
        return reading;
    };
    const auto start = std::chrono::steady_clock::now();
    RunSilentCheck(checker);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(checker.ReplyReceived);
    // The start, then one reading per second of the clock up to the limit.
    EXPECT_EQ(readings, 61);
    EXPECT_TRUE(Setup.Messages().empty());
    EXPECT_EQ(Setup.Server.RequestPaths(),
              std::vector<std::string>{"/update.php?kestruneversion=2.3.1.45&latestqvversion=-1;3.1.0.5"});
}

TEST_F(SilentCheckInProcess, WithoutProductsTheCheckEndsAtOnce)
{
    Setup.Installation.RemoveVarnolt();
    VSilentChecker checker(L"OXVersion:3.1.0.5");
    int readings = 0;
    checker.TickClock = [&] { return static_cast<uint32_t>(++readings); };
    RunSilentCheck(checker);
    EXPECT_LE(readings, 1);
    EXPECT_EQ(checker.Updates.GetServerState(), ServerStateNoProducts);
    EXPECT_TRUE(Setup.Messages().empty());
    EXPECT_TRUE(Setup.Server.RequestPaths().empty());
}

} // namespace

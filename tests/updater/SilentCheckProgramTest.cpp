// The silent check end to end: the built Kestrune.exe, copied beside a fake Varnolt, asks the
// loopback update server and broadcasts what applies to the calling product on the message bus
// (tests/updater/SilentCheckFixture.h).
#include "platform/NetworkStatus.h"
#include "tests/updater/SilentCheckFixture.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using Ostrolux::Test::VBusMessage;
using Ostrolux::Test::VProgramResult;
using Ostrolux::Test::VSilentCheckSetup;

const std::string Offers = "Folder:x:Ostrolux/3.1/Full/win64\r\nFile:Ostrolux.exe:3.1.0.9:123456\r\n"
                           "Folder:x:Ostrolux/3.2/Setup\r\nFile:OstroluxSetup.exe:3.2.0.1:750\r\n";
// An updater newer than the installed 2.3.1.45.
const std::string UpdaterOffer = "Folder:x:Kestrune/2.4\r\nFile:Kestrune.exe:2.4.0.7:900\r\n";
const std::string Request = "/update.php?kestruneversion=2.3.1.45&latestqvversion=-1;3.1.0.5";

class SilentCheckProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty Problem means the server started and the bus listener works.
        ASSERT_EQ(Setup.Problem(), "");
        // The updater asks nothing of a computer without a network, loopback or not.
        if (!Platform::ProbeNetworkInterfaces())
            GTEST_SKIP() << "SKIPPED: no network interface other than the loopback is up";
    }

    // Built with the compiled program copied into a fresh fake installation for each test.
    VSilentCheckSetup Setup{KESTRUNE_PROGRAM};
};

TEST_F(SilentCheckProgram, BroadcastsTheMostImportantUpdateForTheCallingProduct)
{
    struct VCase
    {
        const char* What;
        std::string Reply;
        std::vector<std::string> Arguments;
        std::vector<VBusMessage> Expected;
    };
    // Each case expects at most one broadcast. Adding the updater offer changes the LParam to 0, a
    // /QvVersion argument is answered as Quorvane_updates_available, and the last three cases
    // still send a request but broadcast nothing.
    const VCase cases[] = {
        {"a product update and an installer",
         Offers,
         {"/check:silent", "/OXVersion:3.1.0.5", "/Beta:false"},
         {{"Ostrolux_updates_available", 0, 6}}},
        {"and an update of the updater itself",
         Offers + UpdaterOffer,
         {"/check:silent", "/OXVersion:3.1.0.5", "/Beta:false"},
         {{"Ostrolux_updates_available", 0, 0}}},
        {"asked by the main product, only the installer applies",
         Offers,
         {"/CHECK:SILENT", "/QvVersion:3.1.0.5"},
         {{"Quorvane_updates_available", 0, 8}}},
        {"nothing applies to another version line",
         "Folder:x:Ostrolux/3.1/Full/win64\r\nFile:Ostrolux.exe:3.1.0.9:123456\r\n",
         {"/check:silent", "/OXVersion:2.9.0.0"},
         {}},
        {"no version argument", Offers, {"/check:silent"}, {}},
        {"a server error", "ERROR: maintenance", {"/check:silent", "/OXVersion:3.1.0.5"}, {}},
    };
    for (const VCase& c : cases)
    {
        Setup.Server.SetUpdateReply(c.Reply);
        // Counting before the run lets the size check require exactly one new request per run.
        const size_t requestsBefore = Setup.Server.Requests().size();
        const VProgramResult result = Setup.Run(c.Arguments);
        EXPECT_EQ(result.ExitStatus, 0) << c.What << "\n" << result.ErrorOutput;
        // Messages waits for a marker, so every broadcast from the finished program has arrived
        // before the comparison.
        EXPECT_EQ(Setup.Messages(), c.Expected) << c.What;
        const std::vector<std::string> paths = Setup.Server.RequestPaths();
        ASSERT_EQ(paths.size(), requestsBefore + 1) << c.What;
        EXPECT_EQ(paths.back(), Request) << c.What;
    }
}

TEST_F(SilentCheckProgram, WithoutVarnoltNothingIsAskedOrSent)
{
    Setup.Server.SetUpdateReply(Offers + UpdaterOffer);
    // Without Varnolt there is no product list, so the program neither asks the server nor
    // broadcasts, yet it still ends with 0.
    Setup.Installation.RemoveVarnolt();
    const VProgramResult result = Setup.Run({"/check:silent", "/OXVersion:3.1.0.5", "/Beta:false"});
    EXPECT_EQ(result.ExitStatus, 0) << result.ErrorOutput;
    EXPECT_TRUE(Setup.Messages().empty());
    EXPECT_TRUE(Setup.Server.RequestPaths().empty());
}

} // namespace

// The staged program, started as a child with a user of its own on the offscreen platform: one
// instance at a time across processes (a start in this process meets the running child, and starts
// once the child is killed; a start from another session with another runtime folder meets it too), the data
// folder and the "Path" value it writes, a termination signal that ends it normally (also with a FIFO where
// its settings belong), and the files and version block of the staged installation.
#include "app/OstroluxMain.h"
#include "foundation/system/RegKey.h"
#include "foundation/system/VersionInfo.h"
#include "foundation/text/Encoding.h"
#include "platform/InstanceMutex.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HangGuard.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UserFolders.h"
#include "tests/support/app/StandInUpdater.h"
#include "tests/support/qt/PlainMessageBoxRecorder.h"
#include "toolkit/application/ApplicationMainForm.h"

#include <QTimer>
#include <QWidget>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Test::VChildProcess;
using Test::VPlainMessageBoxRecorder;
using Test::VTestUserFolders;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: the sanitizers slow the start of a Qt program down a lot on a busy machine.
constexpr auto StartTimeout = 120s;
constexpr auto EndTimeout = 60s;

const std::string Program = OSTROLUX_PROGRAM;

// Starts the program as the user of the test, offscreen.
std::unique_ptr<VChildProcess> StartProgram(const VTestUserFolders& user)
{
    std::vector<std::string> environment = user.EnvironmentChanges();
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    return std::make_unique<VChildProcess>(std::vector<std::string>{Program}, environment);
}

// The path the program records when its main window is created.
std::optional<std::wstring> RecordedPath()
{
    const VRegKey path(HKEY_CURRENT_USER, L"Software\\Quorvane Software\\Ostrolux\\1\\Path",
                       VRegKey::ModeOpenReadOnly);
    std::wstring recorded;
    if (!path.Read(L"1.0.0", recorded, std::wstring()))
        return std::nullopt;
    return recorded;
}

// Waits until the child has created its main window (it holds the lock and hears termination signals
// by then), or has ended.
bool WaitUntilRunning(VChildProcess& child)
{
    const auto deadline = std::chrono::steady_clock::now() + StartTimeout;
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (RecordedPath())
            return true;
        if (child.WaitForExit(0ms))
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// The entry function in this process; a window that shows is closed at once.
int StartHere()
{
    QObject guard;
    QTimer::singleShot(0, &guard,
                       []
                       {
                           if (QWidget* form = GetApplicationMainForm())
                               form->close();
                       });
    return OstroluxMain();
}

// The windows shown here find a stand-in updater at start-up.
testing::Environment* const StandInUpdater = testing::AddGlobalTestEnvironment(new Test::VStandInUpdater);

TEST(OstroluxProgram, OneInstanceAtATimeUntilTheHolderIsKilled)
{
    const VTestUserFolders user;
    const auto child = StartProgram(user);
    ASSERT_TRUE(child->IsStarted());
    ASSERT_TRUE(WaitUntilRunning(*child));

    // What the running program made: its data in the version's data folder and its own path.
    const std::string data = user.DataHome() + "/Quorvane Software/Ostrolux/1.0";
    EXPECT_TRUE(fs::is_regular_file(data + "/SQLiteDB.db"));
    EXPECT_TRUE(fs::is_directory(data + "/logs"));
    EXPECT_EQ(RecordedPath(), Utf8ToWide(fs::canonical(Program).string()));

    {
        const VPlainMessageBoxRecorder boxes;
        EXPECT_EQ(StartHere(), ExitAlreadyRunning);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].Text, L"Ostrolux is already running on this computer.\nOnly one instance "
                                         L"of Ostrolux is allowed to run at a time.");
        EXPECT_EQ(boxes.Calls()[0].Caption, L"Ostrolux");
    }
    EXPECT_FALSE(child->WaitForExit(0ms).has_value()) << "the running program was disturbed";

    ASSERT_TRUE(child->Signal(SIGKILL));
    EXPECT_EQ(child->WaitForExit(EndTimeout), -SIGKILL);
    // The child's start-up update check ran the staged updater, which holds the program's lock while
    // it looks whether Ostrolux runs (so that no Ostrolux starts under an install): a start that meets
    // it ends as a second instance does. Once the updater is done, the start goes through.
    const auto deadline = std::chrono::steady_clock::now() + EndTimeout;
    for (;;)
    {
        const VPlainMessageBoxRecorder boxes;
        const int exitCode = StartHere();
        if (exitCode != ExitAlreadyRunning || std::chrono::steady_clock::now() >= deadline)
        {
            EXPECT_EQ(exitCode, ExitNormal);
            EXPECT_TRUE(boxes.Calls().empty());
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
}

// The same user in another session (an ssh session without $XDG_RUNTIME_DIR gets another private
// runtime folder): the lock beside the catalogue keeps the second start away, which ends as a second
// instance does, with its box closed by a termination signal.
TEST(OstroluxProgram, ASecondSessionWithAnotherRuntimeFolderEndsWithTwo)
{
    const VTestUserFolders user;
    const auto first = StartProgram(user);
    ASSERT_TRUE(WaitUntilRunning(*first));

    const Ostrolux::Test::VTempFolder otherRuntime;
    ASSERT_EQ(chmod(otherRuntime.Path().c_str(), 0700), 0);
    std::vector<std::string> environment = user.EnvironmentChanges();
    environment.push_back("XDG_RUNTIME_DIR=" + otherRuntime.Path());
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    VChildProcess second({Program}, environment);
    ASSERT_TRUE(second.IsStarted());
    // It hears termination signals by the time it has taken the lock in its own runtime folder.
    const std::string ownLock = otherRuntime.PathOf("Ostrolux (running).lock");
    const auto deadline = std::chrono::steady_clock::now() + StartTimeout;
    while (!fs::exists(ownLock) && !second.WaitForExit(0ms) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(fs::exists(ownLock));
    ASSERT_TRUE(second.Signal(SIGTERM) || second.WaitForExit(0ms));
    EXPECT_EQ(second.WaitForExit(EndTimeout), ExitAlreadyRunning);
    EXPECT_FALSE(first->WaitForExit(0ms).has_value()) << "the running program was disturbed";

    ASSERT_TRUE(first->Signal(SIGTERM));
    EXPECT_EQ(first->WaitForExit(EndTimeout), ExitNormal);
}

TEST(OstroluxProgram, TerminationSignalEndsItNormally)
{
    const VTestUserFolders user;
    const auto child = StartProgram(user);
    ASSERT_TRUE(WaitUntilRunning(*child));
    ASSERT_TRUE(child->Signal(SIGTERM));
    EXPECT_EQ(child->WaitForExit(EndTimeout), ExitNormal);
    EXPECT_EQ(Platform::ProbeInstanceLock(Platform::OstroluxRunningName), Platform::VLockProbe::NotHeld);
}

TEST(OstroluxProgram, AFifoAtTheSettingsStoreIsSetAsideAndATerminationSignalStillEndsIt)
{
    // The store is read here too: a plain open of the FIFO would block this process for ever.
    const Ostrolux::Test::VHangGuard guard(300);
    const VTestUserFolders user;
    fs::create_directories(user.RegistryFolder());
    const std::string store = user.RegistryFolder() + "/HKEY_CURRENT_USER.reg";
    ASSERT_EQ(mkfifo(store.c_str(), 0600), 0);
    const auto child = StartProgram(user);
    ASSERT_TRUE(WaitUntilRunning(*child));
    ASSERT_TRUE(child->Signal(SIGTERM));
    EXPECT_EQ(child->WaitForExit(EndTimeout), ExitNormal);

    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(store + ".damaged-1")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(store)));
}

TEST(OstroluxProgram, StagedWithItsNamesAndTheBackgroundMap)
{
    const fs::path program(Program);
    EXPECT_EQ(program.filename(), "Ostrolux.exe");
    EXPECT_EQ(program.parent_path().filename(), "Ostrolux");
    EXPECT_EQ(program.parent_path().parent_path().filename(), "Quorvane Software");
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);

    const VVersionInfo version(Utf8ToWide(Program));
    ASSERT_TRUE(version.IsValid());
    EXPECT_EQ(version.GetInternalName(), L"Ostrolux");
    EXPECT_EQ(version.GetProductName(), L"Ostrolux");
    EXPECT_EQ(version.GetFileDescription(), L"Ostrolux");
    EXPECT_EQ(version.GetOriginalFilename(), L"Ostrolux.exe");

    std::ifstream staged(program.parent_path() / "WorldCoastline.shp", std::ios::binary);
    std::ifstream source(OSTROLUX_WORLD_COASTLINE, std::ios::binary);
    ASSERT_TRUE(staged && source);
    EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(staged), std::istreambuf_iterator<char>(),
                           std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()));
}

} // namespace
} // namespace Ostrolux

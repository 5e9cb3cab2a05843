// The staged program, started as a child with a user of its own on the offscreen platform: one
// instance at a time across processes (a start in this process meets the running child, and starts
// once the child is killed; a start from another session with another runtime folder meets it too), the data
// folder and the "Path" value it writes, a termination signal that ends it normally (also with a FIFO where
// its settings belong, and when its settings cannot be saved), and the files and version block of the
// staged installation. The same program with an observer (tests/support/programs/OstroluxProbe.cpp)
// shows that a termination signal during a scan cancels it without asking, and that a data folder that
// cannot be made ends the start as an unusable catalogue does, for another user.
#include "app/OstroluxMain.h"
#include "foundation/system/RegKey.h"
#include "foundation/system/VersionInfo.h"
#include "foundation/text/Encoding.h"
#include "platform/InstanceMutex.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HangGuard.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UserFolders.h"
#include "tests/support/app/HeldScan.h"
#include "tests/support/app/StandInUpdater.h"
#include "tests/support/app/TestApplicationContext.h"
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
#include <unistd.h>
#include <vector>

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

// Waits until the child's main window has shown for the first time: it then listens on the message
// bus (a socket in the runtime folder's "messages"), and its message loop runs, so that a termination
// signal closes the window rather than ending a step of the start-up at once.
bool WaitUntilShown(VChildProcess& child, const VTestUserFolders& user)
{
    const std::string messages = user.RuntimeFolder() + "/messages";
    const auto deadline = std::chrono::steady_clock::now() + StartTimeout;
    while (std::chrono::steady_clock::now() < deadline)
    {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(messages, error))
            if (entry.is_socket())
                return true;
        if (child.WaitForExit(0ms))
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// The lines of the probe's report so far.
std::vector<std::string> ReportLines(const std::string& report)
{
    std::vector<std::string> lines;
    std::ifstream in(report);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Waits until the probe's report has the line, or the probe has ended.
bool WaitForReportLine(VChildProcess& child, const std::string& report, const std::string& line)
{
    const auto deadline = std::chrono::steady_clock::now() + StartTimeout;
    while (std::chrono::steady_clock::now() < deadline)
    {
        const std::vector<std::string> lines = ReportLines(report);
        if (std::find(lines.begin(), lines.end(), line) != lines.end())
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

// A termination signal never waits on a person: during a scan it cancels the scan without asking,
// saves the settings and ends the program normally.
TEST(OstroluxProgram, ATerminationSignalDuringAScanCancelsItWithoutAskingAndEndsNormally)
{
    const VTestUserFolders user;
    const Ostrolux::Test::VTempFolder survey;
    Ostrolux::Test::WriteHeldFile(survey.Path());
    const Ostrolux::Test::VTempFolder programFiles;
    fs::create_directories(programFiles.PathOf("Quorvane Software/Quorvane Updater"));
    std::ofstream(programFiles.PathOf("Quorvane Software/Quorvane Updater/Kestrune.exe")) << "stand-in";
    const std::string report = user.Home() + "/report";
    std::vector<std::string> environment = user.EnvironmentChanges();
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    environment.push_back("OSTROLUX_PROBE_REPORT=" + report);
    environment.push_back("OSTROLUX_PROBE_SCAN=" + survey.Path());
    environment.push_back("OSTROLUX_PROBE_PROGRAM_FILES=" + programFiles.Path());
    VChildProcess child({OSTROLUX_PROBE}, environment);
    ASSERT_TRUE(WaitForReportLine(child, report, "held"));

    ASSERT_TRUE(child.Signal(SIGTERM));
    EXPECT_EQ(child.WaitForExit(EndTimeout), ExitNormal);
    // No box was asked: neither the close question nor anything after it.
    EXPECT_EQ(ReportLines(report), (std::vector<std::string>{"held", "scan cancelled"}));
    const std::string log = Ostrolux::Test::ReadLogFiles();
    EXPECT_EQ(Ostrolux::Test::CountLogEntriesStartingWith(
                  log, "Scan was cancelled however still found 0 files from 1 files in "),
              1u)
        << log;
    const VRegKey layout(HKEY_CURRENT_USER, L"Software\\Quorvane Software\\Ostrolux\\1\\Forms\\Main Form",
                         VRegKey::ModeOpenReadOnly);
    int32_t width = 0;
    EXPECT_TRUE(layout.Read(L"ClientWidth", width, 0)) << "the settings were not saved";
    EXPECT_EQ(Platform::ProbeInstanceLock(Platform::OstroluxRunningName), Platform::VLockProbe::NotHeld);
}

// Settings that cannot be saved at the end (a FIFO at the store's lock file) are logged, not shown,
// when a termination signal ends the program: it still ends normally.
TEST(OstroluxProgram, ATerminationSignalWhenTheSettingsCannotBeSavedLogsWhyAndEndsNormally)
{
    const VTestUserFolders user;
    const auto child = StartProgram(user);
    ASSERT_TRUE(WaitUntilShown(*child, user));
    const std::string lock = user.RegistryFolder() + "/HKEY_CURRENT_USER.lock";
    ASSERT_TRUE(fs::remove(lock));
    ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);

    ASSERT_TRUE(child->Signal(SIGTERM));
    EXPECT_EQ(child->WaitForExit(EndTimeout), ExitNormal);
    const std::string log = Ostrolux::Test::ReadLogFiles();
    EXPECT_EQ(Ostrolux::Test::CountLogEntriesStartingWith(log, "Ostrolux could not save its settings in " +
                                                                   user.RegistryFolder()),
              1u)
        << log;
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(lock)));
    EXPECT_EQ(Platform::ProbeInstanceLock(Platform::OstroluxRunningName), Platform::VLockProbe::NotHeld);
}

// Another user whose data folder cannot be made (its parent belongs to root): the start ends as with
// a catalogue that cannot be used, exit code 9 and one box that names the folder, not as a second
// instance. The program runs as the unprivileged user 65534 (setpriv gives up root's rights before it
// starts the program), whose folders are its own but the data folder's parent.
TEST(OstroluxProgram, ADataFolderThatCannotBeMadeEndsWithNineNamingTheFolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    constexpr uid_t Nobody = 65534;
    const VTestUserFolders user;
    for (const std::string& folder :
         {user.Home(), user.ConfigHome(), user.Home() + "/cache", user.RuntimeFolder()})
        ASSERT_EQ(chown(folder.c_str(), Nobody, Nobody), 0) << folder;
    ASSERT_EQ(chmod(user.DataHome().c_str(), 0755), 0);
    const std::string report = user.Home() + "/report";
    std::vector<std::string> environment = user.EnvironmentChanges();
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    environment.push_back("OSTROLUX_PROBE_REPORT=" + report);
    VChildProcess child(
        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", OSTROLUX_PROBE},
        environment);

    EXPECT_EQ(child.WaitForExit(EndTimeout), ExitDatabaseFailed);
    const std::vector<std::string> lines = ReportLines(report);
    EXPECT_EQ(lines, std::vector<std::string>{"box: The catalogue's folder " + user.DataHome() +
                                              "/Quorvane Software/Ostrolux/1.0 cannot be made: Permission "
                                              "denied (13)."});
    EXPECT_FALSE(fs::exists(user.DataHome() + "/Quorvane Software"));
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

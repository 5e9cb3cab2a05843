// The entry function, run in this process with a user of its own: the normal run and its exit code,
// the refusals (Windows version, a second instance, an unusable lock), a catalogue that cannot be
// used, exceptions while the window is created and in the message loop, a termination request (in
// the loop and while a start-up box shows), and the order of the shutdown.
#include "app/OstroluxMain.h"

#include "app/ApplicationContext.h"
#include "app/MainForm.h"
#include "app/UpdateCheck.h"
#include "catalogue/SqliteOstroluxDb.h"
#include "foundation/files/FileSystem.h"
#include "foundation/system/Log.h"
#include "foundation/system/RegKey.h"
#include "foundation/text/Encoding.h"
#include "foundation/threads/SynchronizationContext.h"
#include "platform/InstanceMutex.h"
#include "tests/crawler/CrawlerFixture.h"
#include "tests/support/FaultVfs.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UserFolders.h"
#include "tests/support/app/HeldScan.h"
#include "tests/support/app/StandInUpdater.h"
#include "tests/support/app/TestApplicationContext.h"
#include "tests/support/qt/MessageBoxRecorder.h"
#include "tests/support/qt/PlainMessageBoxRecorder.h"
#include "tests/support/qt/ScreenGrab.h"
#include "toolkit/application/ApplicationMainForm.h"
#include "toolkit/application/ProcessStart.h"
#include "toolkit/dialogs/FormDontAsk.h"
#include "toolkit/dialogs/MessageBox.h"
#include "toolkit/dialogs/MessageBoxFlags.h"
#include "toolkit/dialogs/PlainMessageBox.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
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

using Platform::VLockProbe;
using Test::CountLogEntriesStartingWith;
using Test::ReadLogFiles;
using Test::VMessageBoxRecorder;
using Test::VPlainMessageBoxRecorder;
using Test::VScopedVariable;
using Test::VTempFolder;
using Test::VTestUserFolders;

namespace fs = std::filesystem;

testing::Environment* const StandInUpdater = testing::AddGlobalTestEnvironment(new Test::VStandInUpdater);

const std::wstring BaseKey = L"Software\\Quorvane Software\\Ostrolux\\1";

// Below the codec's file layer before any catalogue opens.
const bool FaultVfsInstalled = Ostrolux::Test::InstallFaultVfs();
const std::wstring AlreadyRunning = L"Ostrolux is already running on this computer.\nOnly one instance of "
                                    L"Ostrolux is allowed to run at a time.";

VLockProbe ProbeOstroluxLock()
{
    return Platform::ProbeInstanceLock(Platform::OstroluxRunningName);
}

std::string ReadBytes(const std::wstring& path)
{
    std::ifstream in(WideToUtf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the entry function; once its message loop runs, whileRunning gets the main window (timers of
// a test that never reaches the loop die with the guard).
int RunOstrolux(const VOstroluxMainHooks& hooks, const std::function<void(QWidget&)>& whileRunning)
{
    QObject guard;
    QTimer::singleShot(0, &guard,
                       [whileRunning]
                       {
                           QWidget* form = GetApplicationMainForm();
                           if (form == nullptr)
                           {
                               ADD_FAILURE() << "no main window while the loop runs";
                               return;
                           }
                           whileRunning(*form);
                       });
    return OstroluxMain(hooks);
}

// Closes the main window, as the user does.
void CloseWindow(QWidget& form)
{
    form.close();
}

// A main window that writes what happens to it into the journal and the log.
class VJournal
{
public:
    void Add(const std::string& step)
    {
        Steps.push_back(step);
        if (VLog* log = CurrentLog)
            log->Write(LogLevel::Info, L"step: " + Utf8ToWide(step));
    }
    std::vector<std::string> Steps;
};

class VJournalForm : public QWidget
{
public:
    VJournalForm(VJournal& journal, int closesToRefuse) : Journal(journal), Refuse(closesToRefuse) {}
    ~VJournalForm() override { Journal.Add("main window destroyed"); }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (Refuse > 0)
        {
            --Refuse;
            Journal.Add("close refused");
            event->ignore();
            return;
        }
        Journal.Add("main window closed");
        event->accept();
    }

private:
    VJournal& Journal;
    int Refuse;
};

// The catalogue as the program makes it, whose release is journaled with the state of the lock.
class VJournalDb : public Test::VSpyDb
{
public:
    VJournalDb(std::shared_ptr<IOstroluxDb> inner, VJournal& journal)
        : VSpyDb(std::move(inner)), Journal(journal)
    {
    }
    ~VJournalDb() override
    {
        Journal.Add(ProbeOstroluxLock() == VLockProbe::Held ? "catalogue released, lock held"
                                                            : "catalogue released, lock free");
    }

private:
    VJournal& Journal;
};

// Runs a check each time a plain box shows, then lets the box go on to the function installed before
// (a recorder).
class VPlainBoxSpy
{
public:
    explicit VPlainBoxSpy(std::function<void()> check)
    {
        Previous = SetPlainMessageBox(
            [this, check](QWidget* owner, const std::wstring& text, const std::wstring& caption,
                          uint32_t flags)
            {
                check();
                return Previous(owner, text, caption, flags);
            });
    }
    ~VPlainBoxSpy() { SetPlainMessageBox(std::move(Previous)); }
    VPlainBoxSpy(const VPlainBoxSpy&) = delete;
    VPlainBoxSpy& operator=(const VPlainBoxSpy&) = delete;

private:
    VPlainMessageBoxFunction Previous;
};

TEST(OstroluxMain, NormalRunShowsTheWindowHoldsTheLockAndEndsWithZero)
{
    const VTestUserFolders user;
    const VPlainMessageBoxRecorder plainBoxes;
    const VMessageBoxRecorder boxes;
    bool sawWindow = false;
    const int exitCode = RunOstrolux({},
                                     [&](QWidget& form)
                                     {
                                         sawWindow = true;
                                         EXPECT_NE(qobject_cast<TMainForm*>(&form), nullptr);
                                         EXPECT_TRUE(form.isVisible());
                                         EXPECT_EQ(form.windowTitle(), QStringLiteral("Ostrolux"));
                                         EXPECT_EQ(ProbeOstroluxLock(), VLockProbe::Held);
                                         EXPECT_NO_THROW(TVclSynchronizationContext::GetInstance());
                                         CloseWindow(form);
                                     });
    EXPECT_EQ(exitCode, ExitNormal);
    EXPECT_TRUE(sawWindow);
    EXPECT_TRUE(plainBoxes.Calls().empty());
    // The first start without locations asks for them, and nothing else is said.
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_NE(boxes.Calls()[0].Markup().find(L"No file locations have been identified."), std::wstring::npos);
    EXPECT_EQ(ProbeOstroluxLock(), VLockProbe::NotHeld);
    EXPECT_EQ(GetApplicationMainForm(), nullptr);
    EXPECT_THROW(GetApplicationContext(), std::runtime_error);

    const std::string data = user.DataHome() + "/Quorvane Software/Ostrolux/1.0";
    EXPECT_TRUE(fs::is_regular_file(data + "/SQLiteDB.db"));
    EXPECT_TRUE(fs::is_directory(data + "/logs"));
    const VRegKey path(HKEY_CURRENT_USER, BaseKey + L"\\Path", VRegKey::ModeOpenReadOnly);
    std::wstring recorded;
    EXPECT_TRUE(path.Read(L"1.0.0", recorded, std::wstring()));
    EXPECT_EQ(recorded, GetModulePath());
}

// Every file and folder that a run writes in the user's folders, the settings store among them, is the
// user's alone. Sockets are left out: they lie in the private runtime folder.
std::map<std::string, mode_t> ModesBelow(const VTestUserFolders& user)
{
    std::map<std::string, mode_t> modes;
    for (const char* base : {"data", "config", "cache", "runtime"})
    {
        const fs::path root = fs::path(user.Home()) / base;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        {
            struct stat status = {};
            if (lstat(entry.path().c_str(), &status) != 0 || S_ISSOCK(status.st_mode))
                continue;
            std::string name = base + ("/" + fs::relative(entry.path(), root).string());
            // The log of the day.
            if (entry.path().parent_path().filename() == "logs" && entry.path().extension() == ".log")
                name = (fs::path(name).parent_path() / "<day>.log").string();
            modes[name] = status.st_mode & 07777;
        }
    }
    return modes;
}

TEST(OstroluxMain, EveryFileAndFolderOfAFirstStartAScanAndASettingsSaveIsTheUsersAlone)
{
    const VTestUserFolders user;
    const VTempFolder survey;
    std::ofstream(survey.PathOf("notes.txt")) << "not a data file";
    const VPlainMessageBoxRecorder plainBoxes;
    const VMessageBoxRecorder boxes;
    // Modes as the usual umask would leave them: 0644 files, 0755 folders.
    const mode_t previousMask = umask(022);
    std::map<std::string, mode_t> modes;
    const int exitCode =
        RunOstrolux({},
                    [&](QWidget& form)
                    {
                        VApplicationContext& context = GetApplicationContext();
                        VDBLocation location;
                        location.Path = Utf8ToWide(survey.Path());
                        location.IsAvailable = true;
                        ASSERT_TRUE(context.Db->AddLocation(location).LocationID);
                        context.Crawler->ScanAllLocations();
                        EXPECT_TRUE(QTest::qWaitFor([&] { return !context.Crawler->IsScanning(); }, 60000));
                        // The write-ahead log and its index exist while the catalogue is open.
                        modes = ModesBelow(user);
                        CloseWindow(form); // saves the settings
                    });
    umask(previousMask);
    ASSERT_EQ(exitCode, ExitNormal);
    modes.merge(ModesBelow(user));

    const std::string data = "data/Quorvane Software/Ostrolux/1.0";
    const std::map<std::string, mode_t> expected = {
        {"data/Quorvane Software", 0700},
        {"data/Quorvane Software/Ostrolux", 0700},
        {data, 0700},
        {data + "/SQLiteDB.db", 0600},
        {data + "/SQLiteDB.db-wal", 0600},
        {data + "/SQLiteDB.db-shm", 0600},
        {data + "/SQLiteDB.db.lock", 0600},
        {data + "/logs", 0700},
        {data + "/logs/<day>.log", 0600},
        {"config/Quorvane Software", 0700},
        {"config/Quorvane Software/registry", 0700},
        {"config/Quorvane Software/registry/HKEY_CURRENT_USER.reg", 0600},
        {"config/Quorvane Software/registry/HKEY_CURRENT_USER.lock", 0600},
        {"runtime/Ostrolux (running).lock", 0600},
        {"runtime/messages", 0700},
    };
    EXPECT_EQ(modes, expected);
}

TEST(OstroluxMain, RefusedWindowsVersionsEndBeforeTheLock)
{
    struct Case
    {
        WindowsVersion Version;
        int ExitCode;
        std::wstring Name; // in the refusal
    };
    const Case cases[] = {
        {wvWindows7x64, ExitRefusedWindowsVersion, L"Windows 7 x64 Edition"},
        {wvWindowsXP, ExitRefusedWindowsVersion, L"Windows XP"},
        {wvWindowsServer2003x64, ExitNormal, L""},
        {wvWindows10x64, ExitNormal, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Version);
        const VTestUserFolders user;
        const VPlainMessageBoxRecorder boxes;
        VOstroluxMainHooks hooks;
        hooks.GetWindowsVersion = [&] { return c.Version; };
        EXPECT_EQ(RunOstrolux(hooks, CloseWindow), c.ExitCode);
        if (c.ExitCode == ExitNormal)
        {
            EXPECT_TRUE(boxes.Calls().empty());
            continue;
        }
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].Text, L"This version of Ostrolux is not supported when running under " +
                                             c.Name +
                                             L".\nPlease consult the program documentation for supported "
                                             L"operating systems.");
        EXPECT_EQ(boxes.Calls()[0].Caption, L"Ostrolux");
        EXPECT_EQ(boxes.Calls()[0].Flags, MB_ICONERROR);
        // Nothing was created: neither the lock file nor the data folder.
        EXPECT_FALSE(fs::exists(user.RuntimeFolder() + "/Ostrolux (running).lock"));
        EXPECT_FALSE(fs::exists(user.DataHome() + "/Quorvane Software"));
    }
}

// This process acts as another user (its effective user id) for the lifetime of the object; the
// saved user id keeps root's right to come back.
class VScopedEffectiveUser
{
public:
    explicit VScopedEffectiveUser(uid_t user) : Changed(seteuid(user) == 0) {}
    ~VScopedEffectiveUser()
    {
        if (Changed && seteuid(0) != 0)
            std::abort(); // nothing after this could be trusted
    }
    VScopedEffectiveUser(const VScopedEffectiveUser&) = delete;
    VScopedEffectiveUser& operator=(const VScopedEffectiveUser&) = delete;

    const bool Changed;
};

// Another holder of the lock (in the runtime folder or beside the catalogue), or a lock that cannot be
// taken: a box that says which, and exit code 2, before anything else is built; a holder keeps its lock.
TEST(OstroluxMain, SecondInstanceAndUnusableLockEndWithTwo)
{
    // A user id that nothing else uses, whose private folder under /tmp belongs to root: with the
    // test's runtime folder (root's) refused too, no runtime folder is left.
    const uid_t spareUser = 61000 + static_cast<uid_t>(getpid() % 4000);
    const std::string spareFolder = "/tmp/quorvane-" + std::to_string(spareUser);
    enum class Kind
    {
        Held,
        PlantedLink,
        NoRuntimeFolder,
        CatalogueLockHeld,
        CatalogueLockLink
    };
    for (const Kind kind : {Kind::Held, Kind::PlantedLink, Kind::NoRuntimeFolder, Kind::CatalogueLockHeld,
                            Kind::CatalogueLockLink})
    {
        SCOPED_TRACE(static_cast<int>(kind));
        if (kind == Kind::NoRuntimeFolder && geteuid() != 0)
            continue; // only root can act as another user
        const VTestUserFolders user;
        const std::string lockFile = user.RuntimeFolder() + "/Ostrolux (running).lock";
        std::unique_ptr<Platform::VInstanceMutex> holder;
        std::wstring expected;
        switch (kind)
        {
        case Kind::Held:
            holder = std::make_unique<Platform::VInstanceMutex>(Platform::OstroluxRunningName);
            ASSERT_EQ(holder->State, Platform::VInstanceMutex::Created);
            expected = AlreadyRunning;
            break;
        case Kind::PlantedLink:
            ASSERT_EQ(symlink((user.RuntimeFolder() + "/elsewhere").c_str(), lockFile.c_str()), 0);
            expected = L"The instance lock " + Utf8ToWide(lockFile) +
                       L" is a symbolic link, which Ostrolux does not follow.\nRemove the link and start "
                       L"Ostrolux again.";
            break;
        case Kind::CatalogueLockHeld:
            // A start from another session, whose runtime folder is another.
            holder = std::make_unique<Platform::VInstanceMutex>(
                Platform::VInstanceMutex::VLockFile{WideToUtf8(VApplicationContext::CatalogueLockPath())});
            ASSERT_EQ(holder->State, Platform::VInstanceMutex::Created);
            expected = AlreadyRunning;
            break;
        case Kind::CatalogueLockLink:
        {
            const std::string catalogueLock = WideToUtf8(VApplicationContext::CatalogueLockPath());
            ASSERT_EQ(symlink((user.RuntimeFolder() + "/elsewhere").c_str(), catalogueLock.c_str()), 0);
            expected = L"The instance lock " + Utf8ToWide(catalogueLock) +
                       L" is a symbolic link, which Ostrolux does not follow.\nRemove the link and start "
                       L"Ostrolux again.";
            break;
        }
        case Kind::NoRuntimeFolder:
            rmdir(spareFolder.c_str()); // left by a test run that was killed
            ASSERT_EQ(mkdir(spareFolder.c_str(), 0755), 0) << spareFolder;
            expected = L"Ostrolux cannot keep its instance lock in the folder " + Utf8ToWide(spareFolder) +
                       L": it belongs to another user.\nOstrolux uses this folder when $XDG_RUNTIME_DIR "
                       L"does not name a folder that only you can use.";
            break;
        }
        const VPlainMessageBoxRecorder boxes;
        bool contextMade = false;
        VOstroluxMainHooks hooks;
        hooks.CreateContext = [&]
        {
            contextMade = true;
            return std::make_unique<VApplicationContext>();
        };

        int exitCode = -1;
        {
            std::optional<VScopedEffectiveUser> spare;
            if (kind == Kind::NoRuntimeFolder)
            {
                spare.emplace(spareUser);
                ASSERT_TRUE(spare->Changed);
            }
            exitCode = RunOstrolux(hooks, CloseWindow);
        }
        EXPECT_EQ(exitCode, ExitAlreadyRunning);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].Text, expected);
        EXPECT_EQ(boxes.Calls()[0].Caption, L"Ostrolux");
        EXPECT_EQ(boxes.Calls()[0].Flags, MB_ICONERROR);
        EXPECT_FALSE(contextMade);
        // A holder keeps its lock; a start refused by the catalogue's lock gives up its own.
        if (kind == Kind::Held || kind == Kind::CatalogueLockHeld)
        {
            EXPECT_EQ(ProbeOstroluxLock(), kind == Kind::Held ? VLockProbe::Held : VLockProbe::NotHeld);
        }
        struct stat status;
        EXPECT_NE(lstat((user.RuntimeFolder() + "/elsewhere").c_str(), &status), 0);
        rmdir(spareFolder.c_str());
    }
}

// A catalogue that cannot be used: the mark-up box with the support address, one log entry without
// the key, exit code 9, no window, and the file as it was.
TEST(OstroluxMain, UnusableCatalogueEndsWithNineAndNoWindow)
{
    const std::wstring key = L"Key-Never-Logged-93";
    for (const bool garbage : {true, false})
    {
        SCOPED_TRACE(garbage ? "garbage" : "newer schema");
        const VTestUserFolders user;
        VRegKey general(HKEY_CURRENT_USER, BaseKey + L"\\General", VRegKey::ModeCreate);
        ASSERT_TRUE(general.Write(L"DatabaseKey", key));
        const std::wstring path = VApplicationContext::CataloguePath();
        if (garbage)
        {
            std::ofstream(WideToUtf8(path), std::ios::binary) << std::string(5000, '\x17');
        }
        else
        {
            {
                std::unique_ptr<IOstroluxDb> db(CreateSqliteDb(path, key));
                db->Open();
            }
            VSqliteConnection connection(path, key);
            connection.Open();
            connection.Execute(L"UPDATE SYSTEMINFO SET DatabaseVersion = ?;", int32_t{0x02010000});
            connection.Close();
        }
        const std::string before = ReadBytes(path);
        const VMessageBoxRecorder boxes;
        bool windowMade = false;
        VOstroluxMainHooks hooks;
        hooks.CreateMainForm = [&]
        {
            windowMade = true;
            return std::make_unique<QWidget>();
        };

        EXPECT_EQ(RunOstrolux(hooks, CloseWindow), ExitDatabaseFailed);
        EXPECT_FALSE(windowMade);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].Markup(),
                  L"Ostrolux failed to initialize database. The database may be corrupted or unusable.[BR]"
                  L"Please contact [link=\"mailto:support@quorvane.example\"]support@quorvane.example[/] for "
                  L"further assistance.");
        EXPECT_EQ(boxes.Calls()[0].Flags, 0x10010u);
        EXPECT_EQ(boxes.Calls()[0].Caption, L"Ostrolux"); // the default caption: the program's description
        EXPECT_EQ(boxes.Calls()[0].Owner, nullptr);
        EXPECT_EQ(ReadBytes(path), before);

        const std::string log = ReadLogFiles();
        EXPECT_EQ(CountLogEntriesStartingWith(log, "Failed to initialize database. \n\nError details: "), 1u)
            << log;
        EXPECT_EQ(log.find(WideToUtf8(key)), std::string::npos) << log;
        EXPECT_EQ(ProbeOstroluxLock(), VLockProbe::NotHeld);
    }
}

// A catalogue that cannot be used as it stands says why, naming it: exit 9 with that message.
TEST(OstroluxMain, ACatalogueThatCannotBeMadeOnAFullDiskSaysSoAndEndsWithNine)
{
    ASSERT_TRUE(FaultVfsInstalled);
    const VTestUserFolders user;
    const Ostrolux::Test::VDiskFull full(WideToUtf8(VApplicationContext::DataFolder()), 0, true);
    const VMessageBoxRecorder boxes;
    EXPECT_EQ(RunOstrolux({}, CloseWindow), ExitDatabaseFailed);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].PlainText(), L"The catalogue could not be written because the disk is full: " +
                                                VApplicationContext::DataFolder() + L".");
}

// An exception while the context or the window is built: shown after the context is gone, exit 1.
TEST(OstroluxMain, ExceptionDuringStartUpIsShownAndEndsWithOne)
{
    struct Case
    {
        const char* Name;
        bool InContext;
        std::function<void()> Throw;
        std::wstring Message;
    };
    const Case cases[] = {
        {"standard exception in the window", false, [] { throw std::runtime_error("The window failed"); },
         L"The window failed"},
        {"exception of no known class in the window", false, [] { throw 42; }, L""},
        {"standard exception in the context", true, [] { throw std::logic_error("No context \xc3\xa9"); },
         L"No context \u00e9"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const VTestUserFolders user;
        const VPlainMessageBoxRecorder boxes;
        bool contextGoneWhenShown = false;
        const VPlainBoxSpy spy(
            [&]
            {
                contextGoneWhenShown = CurrentLog == nullptr && ProbeOstroluxLock() == VLockProbe::Held &&
                                       GetApplicationMainForm() == nullptr;
            });
        VOstroluxMainHooks hooks;
        if (c.InContext)
            hooks.CreateContext = [&]() -> std::unique_ptr<VApplicationContext>
            {
                c.Throw();
                return nullptr;
            };
        else
            hooks.CreateMainForm = [&]() -> std::unique_ptr<QWidget>
            {
                c.Throw();
                return nullptr;
            };

        EXPECT_EQ(RunOstrolux(hooks, CloseWindow), ExitException);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].Text, c.Message);
        EXPECT_EQ(boxes.Calls()[0].Caption, L"Ostrolux");
        EXPECT_EQ(boxes.Calls()[0].Flags, MB_OK | MB_ICONERROR);
        EXPECT_TRUE(contextGoneWhenShown);
        EXPECT_EQ(ProbeOstroluxLock(), VLockProbe::NotHeld);
    }
}

// An exception that an event handler lets escape reaches the main window's handler: the box, then the
// end of the program with exit code 1.
TEST(OstroluxMain, ExceptionInTheMessageLoopEndsTheProgramWithOne)
{
    const VTestUserFolders user;
    const VPlainMessageBoxRecorder boxes;
    const int exitCode =
        RunOstrolux({}, [](QWidget& form)
                    { QTimer::singleShot(0, &form, [] { throw std::runtime_error("Handler failed"); }); });
    EXPECT_EQ(exitCode, ExitException);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].Text, L"Handler failed");
    EXPECT_EQ(boxes.Calls()[0].Caption, L"Ostrolux");
    EXPECT_EQ(boxes.Calls()[0].Flags, MB_OK | MB_ICONERROR);
    EXPECT_EQ(ProbeOstroluxLock(), VLockProbe::NotHeld);
}

// A termination signal while the window shows: the window is closed, then destroyed, then the pools
// are freed, then the catalogue is released with the lock still held; every step reaches the log,
// the last one too; exit code 0.
TEST(OstroluxMain, TerminationSignalClosesTheWindowAndTearsDownInOrder)
{
    const VTestUserFolders user;
    VJournal journal;
    VOstroluxMainHooks hooks;
    hooks.CreateMainForm = [&] { return std::make_unique<VJournalForm>(journal, 0); };
    hooks.FreeThreadPools = [&]
    {
        FreeThreadPools();
        journal.Add("pools freed");
    };
    hooks.CreateContext = [&]
    {
        return std::make_unique<VApplicationContext>(
            [&](const std::wstring& path, const std::wstring& key) -> IOstroluxDb*
            { return new VJournalDb(std::shared_ptr<IOstroluxDb>(CreateSqliteDb(path, key)), journal); });
    };

    const int exitCode = RunOstrolux(hooks, [](QWidget&) { std::raise(SIGTERM); });
    EXPECT_EQ(exitCode, ExitNormal);
    const std::vector<std::string> expected = {"main window closed", "main window destroyed", "pools freed",
                                               "catalogue released, lock held"};
    EXPECT_EQ(journal.Steps, expected);
    const std::string log = ReadLogFiles();
    size_t position = 0;
    for (const std::string& step : expected)
    {
        position = log.find("] step: " + step, position);
        EXPECT_NE(position, std::string::npos) << step << "\n" << log;
    }
    EXPECT_EQ(ProbeOstroluxLock(), VLockProbe::NotHeld);
}

// A termination signal while a box of the start-up shows, real boxes on the offscreen platform: the
// box closes and the start-up ends with its own exit code. The signal arrives just before the box
// shows ("already running", the catalogue's failure). A guard closes a box that stays, so that a
// failure cannot hang the test.
TEST(OstroluxMain, TerminationSignalClosesAStartUpBoxWithItsExitCode)
{
    for (const bool held : {true, false})
    {
        SCOPED_TRACE(held ? "already running" : "unusable catalogue");
        const VTestUserFolders user;
        std::unique_ptr<Platform::VInstanceMutex> holder;
        if (held)
        {
            holder = std::make_unique<Platform::VInstanceMutex>(Platform::OstroluxRunningName);
            ASSERT_EQ(holder->State, Platform::VInstanceMutex::Created);
        }
        else
        {
            std::ofstream(WideToUtf8(VApplicationContext::CataloguePath()), std::ios::binary)
                << std::string(5000, '\x17');
        }
        int boxesShown = 0;
        const VPlainMessageBoxFunction previousPlain = SetPlainMessageBox(
            [&](QWidget* owner, const std::wstring& text, const std::wstring& caption, uint32_t flags)
            {
                ++boxesShown;
                std::raise(SIGTERM);
                return ShowQtMessageBox(owner, text, caption, flags);
            });
        const VMessageDialogFunction previousDialog = SetMessageDialogFunction(
            [&](QWidget* owner, const VMarkupText& text, uint32_t flags, const std::wstring& caption,
                bool* answerFlag)
            {
                ++boxesShown;
                std::raise(SIGTERM);
                return ShowFormDontAsk(owner, text, flags, caption, answerFlag);
            });
        bool guardClosedABox = false;
        QObject guard;
        QTimer::singleShot(60000, &guard,
                           [&]
                           {
                               guardClosedABox = true;
                               if (QWidget* box = QApplication::activeModalWidget())
                                   box->close();
                           });

        EXPECT_EQ(OstroluxMain(), held ? ExitAlreadyRunning : ExitDatabaseFailed);
        EXPECT_EQ(boxesShown, 1);
        EXPECT_FALSE(guardClosedABox);
        SetPlainMessageBox(previousPlain);
        SetMessageDialogFunction(previousDialog);
    }
}

// A termination signal during a step of the start-up that runs without an event loop ends the program
// at once with exit code 0: during the settings read (the store reports the damaged file it reads and
// then takes a minute), or before the step, while no event loop runs to hear it (the instance lock).
// Nothing after the step runs: a start-up that went on would end with exit code 3 instead. Each case
// runs in a child process of its own, which the signal ends; whatever the child leaves lies in a
// folder of this process (TMPDIR), removed at the end.
TEST(OstroluxMainDeathTest, TerminationSignalDuringAStartUpStepEndsItAtOnceWithZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const VTempFolder scratch;
    const VScopedVariable tmpdir("TMPDIR", scratch.Path());
    constexpr int WentOn = 3;
    const auto goesOn = []
    {
        std::fflush(nullptr);
        _exit(WentOn);
    };
    struct Case
    {
        const char* Name;
        std::function<void(const VTestUserFolders&, VOstroluxMainHooks&)> Arrange;
    };
    const Case cases[] = {
        {"during the settings read",
         [&](const VTestUserFolders& user, VOstroluxMainHooks& hooks)
         {
             fs::create_directories(user.RegistryFolder());
             std::ofstream(user.RegistryFolder() + "/HKEY_CURRENT_USER.reg") << "damaged\n";
             Platform::SetRegistryDiagnostics(
                 [goesOn](const std::string&)
                 {
                     std::raise(SIGTERM);
                     std::this_thread::sleep_for(std::chrono::seconds(60));
                     goesOn();
                 });
             hooks.CreateMainForm = [goesOn]() -> std::unique_ptr<QWidget>
             {
                 goesOn();
                 return nullptr;
             };
         }},
        {"before the step, heard by no event loop",
         [&](const VTestUserFolders&, VOstroluxMainHooks& hooks)
         {
             hooks.GetWindowsVersion = []
             {
                 std::raise(SIGTERM);
                 return wvWindows10x64;
             };
             hooks.CreateContext = [goesOn]() -> std::unique_ptr<VApplicationContext>
             {
                 goesOn();
                 return nullptr;
             };
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        EXPECT_EXIT(
            {
                const VTestUserFolders user;
                VOstroluxMainHooks hooks;
                c.Arrange(user, hooks);
                OstroluxMain(hooks);
                goesOn();
            },
            testing::ExitedWithCode(ExitNormal), "");
    }
}

// A close that the window refuses keeps the program running; the next one ends it.
TEST(OstroluxMain, RefusedCloseKeepsTheLoopRunning)
{
    const VTestUserFolders user;
    VJournal journal;
    VOstroluxMainHooks hooks;
    hooks.CreateMainForm = [&] { return std::make_unique<VJournalForm>(journal, 1); };
    const int exitCode =
        RunOstrolux(hooks,
                    [&](QWidget& form)
                    {
                        form.close();
                        // Whatever the refused close posted is delivered now; had it
                        // ended the loop, the later timer would never fire.
                        QCoreApplication::sendPostedEvents();
                        QTimer::singleShot(100, &form,
                                           [&form, &journal]
                                           {
                                               journal.Add(form.isVisible() ? "still shown" : "hidden");
                                               form.close();
                                           });
                    });
    EXPECT_EQ(exitCode, ExitNormal);
    const std::vector<std::string> expected = {"close refused", "still shown", "main window closed",
                                               "main window destroyed"};
    EXPECT_EQ(journal.Steps, expected);
}

// The real message dialogs, each in an event loop of its own as the program shows them: every one is
// recorded, then answered by a click on the button of the next queued answer (OK when none is
// queued).
class VClickedDialogs
{
public:
    explicit VClickedDialogs(std::vector<int> answers) : Answers(std::move(answers))
    {
        Previous = SetMessageDialogFunction(
            [this](QWidget* owner, const VMarkupText& text, uint32_t flags, const std::wstring& caption,
                   bool* answerFlag)
            {
                Asked.push_back(text.GetMarkup());
                const int answer = Next < Answers.size() ? Answers[Next++] : IDOK;
                QTimer::singleShot(0, [answer] { Click(answer); });
                return ShowFormDontAsk(owner, text, flags, caption, answerFlag);
            });
    }
    ~VClickedDialogs() { SetMessageDialogFunction(std::move(Previous)); }
    VClickedDialogs(const VClickedDialogs&) = delete;
    VClickedDialogs& operator=(const VClickedDialogs&) = delete;

    // The texts (mark-up) of the dialogs shown so far.
    std::vector<std::wstring> Asked;

private:
    static void Click(int answer)
    {
        const std::map<int, QString> captions = {
            {IDOK, QStringLiteral("OK")}, {IDYES, QStringLiteral("&Yes")}, {IDNO, QStringLiteral("&No")}};
        auto* dialog = qobject_cast<TVFormDontAsk*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        for (QPushButton* button : {dialog->m_poBtn1, dialog->m_poBtn2, dialog->m_poBtn3})
            if (button->isVisible() && button->text() == captions.at(answer))
                button->click();
        if (dialog->isVisible())
        {
            ADD_FAILURE() << "no button answers " << answer;
            dialog->done(answer);
        }
    }

    std::vector<int> Answers;
    size_t Next = 0;
    VMessageDialogFunction Previous;
};

const std::wstring CloseQuestion =
    L"Closing Ostrolux will cancel the current scan. [br/]Are you sure you want to close Ostrolux?";

// Closing the main window during a scan, through the real window, crawler and dialogs: the window asks;
// No keeps the window and the scan; Yes cancels the scan, and the program ends with nothing shown
// after the window. A scan that ended just before the close (its report not yet delivered) shows
// nothing after the window either. A guard ends a loop that stays, so that a failure cannot hang the
// test.
TEST(OstroluxMain, ClosingTheWindowDuringAScanAsksAndYesCancelsItAndEndsTheProgram)
{
    enum class Kind
    {
        Yes,
        NoThenYes,
        ScanEndedJustBefore
    };
    for (const Kind kind : {Kind::Yes, Kind::NoThenYes, Kind::ScanEndedJustBefore})
    {
        SCOPED_TRACE(static_cast<int>(kind));
        const VTestUserFolders user;
        const VTempFolder survey;
        if (kind == Kind::ScanEndedJustBefore)
            std::ofstream(survey.PathOf("quick.tst"), std::ios::binary)
                << Ostrolux::Test::VTestFileBuilder().Bytes();
        else
            Ostrolux::Test::WriteHeldFile(survey.Path());
        VOstroluxMainHooks hooks;
        Ostrolux::Test::ScanWithTestReaders(hooks, survey.Path());
        const Ostrolux::Test::VHeldReaders held;
        VClickedDialogs dialogs(kind == Kind::NoThenYes ? std::vector<int>{IDNO, IDYES}
                                                        : std::vector<int>{IDYES});
        bool keptAfterNo = false;
        bool cancelledByTheClose = false;
        bool loopStayed = false;
        QObject guard;
        QTimer::singleShot(120000, &guard,
                           [&]
                           {
                               loopStayed = true;
                               QCoreApplication::exit(-1);
                           });

        const int exitCode =
            RunOstrolux(hooks,
                        [&](QWidget& widget)
                        {
                            auto& form = static_cast<TMainForm&>(widget);
                            ASSERT_TRUE(QTest::qWaitFor([&] { return form.ViewModel.IsInitialized; }, 60000));
                            form.actScanAll->trigger();
                            VDatafileCrawler& crawler = *GetApplicationContext().Crawler;
                            if (kind == Kind::ScanEndedJustBefore)
                            {
                                // Waited for without an event loop: the scan's report stays queued.
                                const auto deadline =
                                    std::chrono::steady_clock::now() + std::chrono::seconds(60);
                                while (crawler.IsScanning() && std::chrono::steady_clock::now() < deadline)
                                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                ASSERT_FALSE(crawler.IsScanning());
                            }
                            else
                            {
                                ASSERT_TRUE(QTest::qWaitFor([&] { return held.Held.load(); }, 60000));
                            }
                            if (kind == Kind::NoThenYes)
                            {
                                form.close();
                                QCoreApplication::sendPostedEvents();
                                keptAfterNo = form.isVisible() && crawler.IsScanning() && !held.Cancelled;
                            }
                            form.close();
                            cancelledByTheClose = held.Cancelled;
                        });

        EXPECT_FALSE(loopStayed) << "the loop went on after the window had closed";
        EXPECT_EQ(exitCode, ExitNormal);
        EXPECT_EQ(ProbeOstroluxLock(), VLockProbe::NotHeld);
        const std::string log = ReadLogFiles();
        switch (kind)
        {
        case Kind::Yes:
        case Kind::NoThenYes:
            EXPECT_EQ(dialogs.Asked, std::vector<std::wstring>(kind == Kind::Yes ? 1 : 2, CloseQuestion));
            EXPECT_EQ(keptAfterNo, kind == Kind::NoThenYes);
            EXPECT_TRUE(cancelledByTheClose);
            EXPECT_EQ(CountLogEntriesStartingWith(log,
                                                  "Scan was cancelled however still found 0 files from 1 "
                                                  "files in "),
                      1u)
                << log;
            break;
        case Kind::ScanEndedJustBefore:
            EXPECT_TRUE(dialogs.Asked.empty());
            EXPECT_EQ(CountLogEntriesStartingWith(log, "Scan found 1 files from 1 files in "), 1u) << log;
            break;
        }
    }
}

} // namespace
} // namespace Ostrolux

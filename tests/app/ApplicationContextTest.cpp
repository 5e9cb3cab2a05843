// The application context: where the catalogue and the logs land, the catalogue's preparation and its
// failures (logged once, key never written), the settings that reach the log and the catalogue, the
// global access and the order of teardown.
#include "app/ApplicationContext.h"

#include "catalogue/DbError.h"
#include "catalogue/SqliteConnection.h"
#include "catalogue/SqliteOstroluxDb.h"
#include "crawler/DatafileCrawler.h"
#include "foundation/system/RegKey.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Format.h"
#include "foundation/time/DateTime.h"
#include "tests/crawler/CrawlerFixture.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FaultVfs.h"
#include "tests/support/LogCapture.h"
#include "tests/support/UserFolders.h"
#include "tests/support/app/TestApplicationContext.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Test::CountLogEntriesStartingWith;
using Test::ErrorOf;
using Test::ReadLogFiles;
using Test::VSpyDb;
using Test::VTestUserFolders;

namespace fs = std::filesystem;

const std::wstring BaseKey = L"Software\\Quorvane Software\\Ostrolux\\1";
const std::string FailureStart = "Failed to initialize database. \n\nError details: ";

// Below the codec's file layer before any catalogue opens.
const bool FaultVfsInstalled = Ostrolux::Test::InstallFaultVfs();

std::string ProductFolder(const VTestUserFolders& user)
{
    return user.DataHome() + "/Quorvane Software/Ostrolux/1.0";
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void SetGeneralValue(const std::wstring& name, const std::wstring& value)
{
    VRegKey general(HKEY_CURRENT_USER, BaseKey + L"\\General", VRegKey::ModeCreate);
    ASSERT_TRUE(general.Write(name, value));
}

// A real catalogue whose destruction is written to the log, with what it finds at that moment.
class VTeardownDb : public VSpyDb
{
public:
    using VSpyDb::VSpyDb;
    ~VTeardownDb() override
    {
        const bool contextGone = ErrorOf([] { GetApplicationContext(); }) == "Ostrolux app not available.";
        if (VLog* log = CurrentLog)
            log->Write(LogLevel::Info, contextGone ? L"catalogue released after the context"
                                                   : L"catalogue released while the context lives");
    }
};

TEST(ApplicationContext, CatalogueAndLogsLandInTheVersionsDataFolder)
{
    const VTestUserFolders user;
    {
        VApplicationContext context;
        ASSERT_TRUE(context.InitializeDatabase());
        EXPECT_TRUE(context.Db->IsOpen());
    }
    const std::string folder = ProductFolder(user);
    EXPECT_TRUE(fs::is_regular_file(folder + "/SQLiteDB.db"));
    EXPECT_TRUE(fs::is_directory(folder + "/logs"));
    EXPECT_FALSE(ReadLogFiles().empty());
    for (const std::string& level : {folder, folder + "/logs"})
    {
        struct stat status = {};
        ASSERT_EQ(stat(level.c_str(), &status), 0) << level;
        EXPECT_EQ(status.st_mode & 0777, 0700u) << level;
    }
}

TEST(ApplicationContext, InitializedCatalogueHoldsTheCrawlersTypesAndCalibrations)
{
    const VTestUserFolders user;
    VApplicationContext context;
    ASSERT_TRUE(context.InitializeDatabase());

    const std::vector<VDBDataType> supported = context.Crawler->GetSupportedDataTypes();
    ASSERT_FALSE(supported.empty());
    std::vector<VDBDataType> stored = context.Db->GetDataTypes();
    ASSERT_EQ(stored.size(), supported.size());
    for (const VDBDataType& type : supported)
        EXPECT_NE(std::find_if(stored.begin(), stored.end(),
                               [&](const VDBDataType& s) {
                                   return s.DataTypeID == type.DataTypeID &&
                                          s.DataTypeName == type.DataTypeName;
                               }),
                  stored.end())
            << WideToUtf8(type.DataTypeName);

    const std::vector<VDBCalibration> calibrations = context.Db->GetCalibrations();
    ASSERT_EQ(calibrations.size(), 5u);
    EXPECT_EQ(calibrations[0].CalName, L"Frequency");
    EXPECT_EQ(calibrations[4].CalName, L"End frequency");
}

// A catalogue the program cannot use: InitializeDatabase says so in one log entry that carries the
// catalogue's message and never the key, and the file stays as it was.
TEST(ApplicationContext, UnusableCatalogueIsLoggedOnceAndLeftAlone)
{
    const std::string secret = "Sec\u00e9ret-Key-4711";
    struct Case
    {
        const char* Name;
        std::function<void(const std::wstring& path)> Make;
        std::string Message; // empty: any message
    };
    const Case cases[] = {
        {"garbage",
         [](const std::wstring& path) {
             std::ofstream(WideToUtf8(path), std::ios::binary)
                 << std::string(8192, '\x5a') << "not a catalogue";
         },
         ""},
        {"newer schema",
         [](const std::wstring& path)
         {
             {
                 std::unique_ptr<IOstroluxDb> db(CreateSqliteDb(path, Utf8ToWide("Sec\u00e9ret-Key-4711")));
                 db->Open();
             }
             VSqliteConnection connection(path, Utf8ToWide("Sec\u00e9ret-Key-4711"));
             connection.Open();
             connection.Execute(L"UPDATE SYSTEMINFO SET DatabaseVersion = ?;", int32_t{0x03000000});
             connection.Close();
         },
         "Database reports a newer version than Ostrolux, please update Ostrolux."},
        {"made with another key",
         [](const std::wstring& path)
         {
             std::unique_ptr<IOstroluxDb> db(CreateSqliteDb(path, L"QUMBRITO"));
             db->Open();
         },
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const VTestUserFolders user;
        SetGeneralValue(L"DatabaseKey", Utf8ToWide(secret));
        const std::wstring path = VApplicationContext::CataloguePath();
        c.Make(path);
        const std::string before = ReadBytes(WideToUtf8(path));
        {
            VApplicationContext context;
            EXPECT_FALSE(context.InitializeDatabase());
        }
        EXPECT_EQ(ReadBytes(WideToUtf8(path)), before);
        const std::string log = ReadLogFiles();
        EXPECT_EQ(CountLogEntriesStartingWith(log, FailureStart), 1u) << log;
        if (!c.Message.empty())
        {
            EXPECT_NE(log.find(FailureStart + c.Message), std::string::npos) << log;
        }
        EXPECT_EQ(log.find("Sec\u00e9ret"), std::string::npos) << log;
    }
}

// A disk that is full at start: an existing catalogue opens for reading with the start-up writes
// skipped, and every scan is refused with the disk-full message and what brings scans back (a
// restart with room on the disk); a catalogue that cannot even be made fails with that message.
TEST(ApplicationContext, OnAFullDiskTheCatalogueOpensForReadingAndScansAreRefused)
{
    ASSERT_TRUE(FaultVfsInstalled);
    const VTestUserFolders user;
    const std::string folder = WideToUtf8(VApplicationContext::DataFolder());
    const std::wstring full = L"The catalogue could not be written because the disk is full: " +
                              VApplicationContext::DataFolder() + L".";
    {
        VApplicationContext context;
        const Ostrolux::Test::VDiskFull noRoom(folder, 0, true);
        EXPECT_FALSE(context.InitializeDatabase());
        EXPECT_EQ(context.DatabaseFailureText, full);
    }
    {
        VApplicationContext context;
        ASSERT_TRUE(context.InitializeDatabase());
        VDBLocation location;
        location.Path = L"/surveys/";
        ASSERT_TRUE(context.Db->AddLocation(location).LocationID.has_value());
    }
    VApplicationContext context;
    const Ostrolux::Test::VDiskFull noRoom(folder, 0, true);
    ASSERT_TRUE(context.InitializeDatabase());
    EXPECT_TRUE(context.DatabaseFailureText.empty());
    EXPECT_EQ(context.Db->GetLocations().size(), 1u);
    std::vector<VScanStatusNotification> notes;
    context.Crawler->ScanStatusEvent().Subscribe([&](const VScanStatusNotification& n)
                                                 { notes.push_back(n); });
    context.Crawler->ScanAllLocations();
    EXPECT_FALSE(context.Crawler->IsScanning());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].State, VScanStatusNotification::Failed);
    // Room freed later does not bring scans back, and the message says what does.
    EXPECT_EQ(notes[0].Message, full + L" Ostrolux opened the catalogue for reading only: make room on the "
                                       L"disk, then restart Ostrolux to scan.");
}

TEST(ApplicationContext, DatabaseKeySettingOpensTheCatalogueMadeWithIt)
{
    const VTestUserFolders user;
    SetGeneralValue(L"DatabaseKey", L"field season key");
    {
        std::unique_ptr<IOstroluxDb> db(
            CreateSqliteDb(VApplicationContext::CataloguePath(), L"field season key"));
        db->Open();
        VDBLocation location;
        location.Path = L"/data/survey/";
        location.IsAvailable = true;
        ASSERT_TRUE(db->AddLocation(location).LocationID.has_value());
    }
    VApplicationContext context;
    ASSERT_TRUE(context.InitializeDatabase());
    const std::vector<VDBLocation> locations = context.Db->GetLocations();
    ASSERT_EQ(locations.size(), 1u);
    EXPECT_EQ(locations[0].Path, L"/data/survey/");
}

TEST(ApplicationContext, ZeroLogFilesSettingKeepsOneFile)
{
    const VTestUserFolders user;
    VRegKey general(HKEY_CURRENT_USER, BaseKey + L"\\General", VRegKey::ModeCreate);
    ASSERT_TRUE(general.Write(L"MaxNumberOfLogFiles", uint32_t{0}));
    const std::string logs = ProductFolder(user) + "/logs";
    fs::create_directories(logs);
    for (const char* old : {"/20200101.log", "/20200102.log", "/20200103.log"})
        std::ofstream(logs + old) << "old entry\n";
    {
        VApplicationContext context;
        ASSERT_TRUE(context.InitializeDatabase());
    }
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(logs))
        left.push_back(entry.path().filename().string());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left[0], "20200103.log");
}

// A settings store that others may read is narrowed to its owner when the context reads it, and the
// log says so, although the store is read before the log exists.
TEST(ApplicationContext, ASettingsStoreOpenToOthersIsNarrowedAndTheLogSaysSo)
{
    const VTestUserFolders user;
    SetGeneralValue(L"Written", L"by an earlier start");
    const std::string store = user.RegistryFolder() + "/HKEY_CURRENT_USER.reg";
    ASSERT_EQ(chmod(store.c_str(), 0644), 0);
    Platform::SetRegistryFolder(user.RegistryFolder()); // read afresh, as a new start does
    {
        VApplicationContext context;
    }
    struct stat status = {};
    ASSERT_EQ(stat(store.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const std::string log = ReadLogFiles();
    EXPECT_EQ(
        CountLogEntriesStartingWith(log, "Registry: the settings file " + store +
                                             " was open to other users: its mode was narrowed from 0644 "
                                             "to 0600"),
        1u)
        << log;
}

// The data folder and what Ostrolux writes into it or beside its settings, made open to others by an
// earlier version: each is narrowed to its owner when the program opens it (the context, the log, a
// setting written), with one line in the log.
TEST(ApplicationContext, ItsFilesAndFoldersOpenToOthersAreNarrowedAndTheLogSaysSo)
{
    const VTestUserFolders user;
    const std::string data = ProductFolder(user);
    const std::string registry = user.RegistryFolder();
    SetGeneralValue(L"Written", L"by an earlier start");
    fs::create_directories(data + "/logs");
    std::ofstream(data + "/SQLiteDB.db.lock").flush();
    std::ofstream(data + "/WmsConfig.xml") << "<WMS_Capabilities/>\r\n";
    // The log's line, or the settings store's (which it reports through the log).
    const auto narrowed = [](const std::string& what, const std::string& path, mode_t from, mode_t to)
    {
        char modes[80];
        if (what.starts_with("Registry"))
            std::snprintf(modes, sizeof modes, ": its mode was narrowed from %04o to %04o",
                          static_cast<unsigned>(from), static_cast<unsigned>(to));
        else
            std::snprintf(modes, sizeof modes, " (mode %04o); it is now its owner's alone (mode %04o).",
                          static_cast<unsigned>(from), static_cast<unsigned>(to));
        return what + " " + path + " was open to other users" + modes;
    };
    const struct
    {
        std::string Path;
        mode_t Before;
        mode_t After;
        std::string What;
    } cases[] = {
        {data, 0755, 0700, "The data folder"},
        {data + "/logs", 0775, 0700, "The log folder"},
        {data + "/SQLiteDB.db.lock", 0644, 0600, "The catalogue lock"},
        {data + "/WmsConfig.xml", 0666, 0600, "The web map settings file"},
        {registry + "/HKEY_CURRENT_USER.lock", 0664, 0600, "Registry: the settings lock"},
    };
    for (const auto& c : cases)
        ASSERT_EQ(chmod(c.Path.c_str(), c.Before), 0) << c.Path;
    {
        VApplicationContext context;
        SetGeneralValue(L"Written", L"by this start");
    }
    const std::string log = ReadLogFiles();
    for (const auto& c : cases)
    {
        struct stat status = {};
        ASSERT_EQ(lstat(c.Path.c_str(), &status), 0) << c.Path;
        EXPECT_EQ(status.st_mode & 07777, c.After) << c.Path;
        const std::string line = narrowed(c.What, c.Path, c.Before, c.After);
        EXPECT_EQ(CountLogEntriesStartingWith(log, line), 1u) << line << "\n" << log;
    }
}

// Narrowing never goes through a link, nor acts on a FIFO or on another user's file: a data folder
// that is a link to a folder elsewhere, a lock file of another user's, web map settings that are a
// link and a log file that is a FIFO keep their modes, and the context is built all the same.
TEST(ApplicationContext, LinksFifosAndOtherUsersFilesKeepTheirModes)
{
    const VTestUserFolders user;
    const std::string data = ProductFolder(user);
    const std::string elsewhere = user.Home() + "/elsewhere";
    fs::create_directories(elsewhere + "/logs");
    fs::create_directories(fs::path(data).parent_path());
    ASSERT_EQ(symlink(elsewhere.c_str(), data.c_str()), 0);
    std::ofstream(elsewhere + "/SQLiteDB.db.lock").flush();
    ASSERT_EQ(chown((elsewhere + "/SQLiteDB.db.lock").c_str(), 65534, 65534), 0);
    std::ofstream(user.Home() + "/settings.xml") << "<WMS_Capabilities/>\r\n";
    ASSERT_EQ(symlink((user.Home() + "/settings.xml").c_str(), (elsewhere + "/WmsConfig.xml").c_str()), 0);
    const std::string today = WideToUtf8(Format(L"%04d%02d%02d.log", VDateTime::NowLocal().Year(),
                                                VDateTime::NowLocal().Month(), VDateTime::NowLocal().Day()));
    ASSERT_EQ(mkfifo((elsewhere + "/logs/" + today).c_str(), 0644), 0);
    const std::vector<std::string> paths = {elsewhere, elsewhere + "/SQLiteDB.db.lock", user.Home() + "/settings.xml",
                                            elsewhere + "/logs/" + today};
    for (const std::string& path : paths)
        ASSERT_EQ(chmod(path.c_str(), 0755), 0) << path;
    {
        VApplicationContext context;
        context.Log->Write(LogLevel::Info, L"an entry for the FIFO that the log does not open");
    }
    for (const std::string& path : paths)
    {
        struct stat status = {};
        ASSERT_EQ(stat(path.c_str(), &status), 0) << path;
        EXPECT_EQ(status.st_mode & 07777, 0755u) << path;
    }
    struct stat status = {};
    ASSERT_EQ(lstat((elsewhere + "/logs/" + today).c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST(ApplicationContext, ReachableOnlyWhileItLives)
{
    const VTestUserFolders user;
    EXPECT_EQ(ErrorOf([] { GetApplicationContext(); }), "Ostrolux app not available.");
    {
        VApplicationContext context;
        EXPECT_EQ(&GetApplicationContext(), &context);
    }
    EXPECT_EQ(ErrorOf([] { GetApplicationContext(); }), "Ostrolux app not available.");
}

// The context goes in order: it stops being reachable first, the catalogue is released while the
// log still takes entries, and the log stops last.
TEST(ApplicationContext, TeardownReleasesTheCatalogueBeforeTheLog)
{
    const VTestUserFolders user;
    {
        VApplicationContext context(
            [](const std::wstring& path, const std::wstring& key) -> IOstroluxDb*
            { return new VTeardownDb(std::shared_ptr<IOstroluxDb>(CreateSqliteDb(path, key))); });
        ASSERT_TRUE(context.InitializeDatabase());
    }
    EXPECT_EQ(CurrentLog, nullptr);
    const std::string log = ReadLogFiles();
    EXPECT_EQ(CountLogEntriesStartingWith(log, "catalogue released after the context"), 1u) << log;
}

TEST(ApplicationContext, FailedConstructionLeavesNothingBehind)
{
    const VTestUserFolders user;
    EXPECT_EQ(ErrorOf(
                  []
                  {
                      VApplicationContext context([](const std::wstring&, const std::wstring&) -> IOstroluxDb*
                                                  { throw std::runtime_error("no catalogue today"); });
                  }),
              "no catalogue today");
    EXPECT_EQ(CurrentLog, nullptr);
    EXPECT_EQ(ErrorOf([] { GetApplicationContext(); }), "Ostrolux app not available.");
}

} // namespace
} // namespace Ostrolux

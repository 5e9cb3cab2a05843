#include "app/ApplicationContext.h"

#include "catalogue/DbError.h"
#include "foundation/files/File.h"
#include "foundation/files/FileSystem.h"
#include "foundation/files/PrivateMode.h"
#include "foundation/hash/SecureZero.h"
#include "foundation/system/RegKey.h"
#include "foundation/text/Encoding.h"
#include "wms/WMSMap.h"

#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>

namespace Ostrolux
{

namespace
{

const wchar_t ScansNeedARestartText[] =
    L"Ostrolux opened the catalogue for reading only: make room on the disk, then restart Ostrolux to scan.";

// The one context; a plain global without a lock, set and cleared on the UI thread.
VApplicationContext* CurrentContext = nullptr;

IOstroluxDb* CreateSqliteCatalogue(const std::wstring& path, const std::wstring& key)
{
    return CreateSqliteDb(path, key);
}

// The key's text wiped when it goes, so that no copy of it stays behind in freed memory.
class VWipedText
{
public:
    explicit VWipedText(std::wstring text) : Text(std::move(text)) {}
    ~VWipedText() { SecureZero(Text.data(), Text.size() * sizeof(wchar_t)); }
    VWipedText(const VWipedText&) = delete;
    VWipedText& operator=(const VWipedText&) = delete;

    const std::wstring& Get() const { return Text; }

private:
    std::wstring Text;
};

// The catalogue's folder is made with the data folder (DataFolder); SQLite makes none. A folder that
// could not be made (a parent that the user cannot write) is named with the reason, as a catalogue
// folder that cannot be used is.
void ThrowWhenFolderCannotBeMade(const std::wstring& folder)
{
    if (CreateDirectories(folder, true, 0700))
        return;
    const int error = errno;
    struct stat status;
    // Something at its place or above it that is not a folder: the opening says what.
    if (stat(WideToUtf8(folder).c_str(), &status) == 0 || errno != ENOENT)
        return;
    throw DbFileStateError("The catalogue's folder " + WideToUtf8(folder) +
                           " cannot be made: " + SystemErrorMessage(error) + ".");
}

} // namespace

VApplicationContext::VApplicationContext() : VApplicationContext(CreateSqliteCatalogue) {}

VApplicationContext::VApplicationContext(const VCatalogueFactory& createCatalogue)
{
    const std::wstring dataFolder = DataFolder();
    if (dataFolder.empty())
        throw std::runtime_error("Ostrolux cannot find its data folder: the user has no home folder.");
    Log = std::make_unique<VLog>(dataFolder + L"/logs", Settings.GetMaxNumberOfLogFiles());
    // What the settings store said while it was read, before the log existed.
    LogEarlierRegistryMessages();
    // The log narrows its own folder and file, and the catalogue its files, when they are opened.
    NarrowToOwner(dataFolder, L"The data folder");
    NarrowToOwner(CatalogueLockPath(), L"The catalogue lock");
    NarrowToOwner(VWMSMap::GetConfigPath(), L"The web map settings file");
    {
        const VWipedText key(Settings.GetDatabaseKey());
        Db.reset(createCatalogue(dataFolder + L"/SQLiteDB.db", key.Get()));
    }
    Crawler = std::make_shared<VDatafileCrawler>(Db);
    // GDI+ is not used: Qt draws everything.
    CurrentContext = this;
}

VApplicationContext::~VApplicationContext()
{
    CurrentContext = nullptr;
    // The members go in reverse order of declaration: Settings, the crawler (the last holder stops
    // a running scan), the catalogue (the last holder closes it), and the log last.
}

bool VApplicationContext::InitializeDatabase()
{
    const auto failed = [this](const DbError& error)
    {
        if (VLog* log = CurrentLog)
            log->Write(LogLevel::Error,
                       L"Failed to initialize database. \n\nError details: " + NarrowToWide(error.what()));
        if (dynamic_cast<const DbFileStateError*>(&error) != nullptr)
            DatabaseFailureText = Utf8ToWide(error.what());
        return false;
    };
    DatabaseFailureText.clear();
    try
    {
        ThrowWhenFolderCannotBeMade(DataFolder());
        Db->Open();
        Db->AddDataTypes(Crawler->GetSupportedDataTypes());
        Db->AddCalibrations(VDatafileCrawler::GetCalibrationSettings());
        return true;
    }
    catch (const DbDiskFullError& error)
    {
        if (!Db->IsOpen())
            return failed(error);
        // The start-up writes are skipped and the catalogue is read as it stands; no scan runs.
        if (VLog* log = CurrentLog)
            log->Write(LogLevel::Warning,
                       L"The catalogue is open for reading only: " + Utf8ToWide(error.what()));
        // The catalogue stays open for reading until the program ends, so room freed later does
        // not bring scans back: the message says what does.
        Crawler->RefuseScans(Utf8ToWide(error.what()) + L" " + ScansNeedARestartText);
        return true;
    }
    catch (const DbError& error)
    {
        return failed(error);
    }
}

std::wstring VApplicationContext::DataFolder()
{
    return GetAppDataFolder(true, true);
}

std::wstring VApplicationContext::CataloguePath()
{
    return DataFolder() + L"/SQLiteDB.db";
}

std::wstring VApplicationContext::CatalogueLockPath()
{
    return CataloguePath() + L".lock";
}

std::wstring VApplicationContext::LogFolder()
{
    return DataFolder() + L"/logs";
}

VApplicationContext& GetApplicationContext()
{
    if (CurrentContext == nullptr)
        throw std::runtime_error("Ostrolux app not available.");
    return *CurrentContext;
}

} // namespace Ostrolux

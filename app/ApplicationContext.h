#pragma once

// The application context: the services that outlive every window of the main program, owned by one
// object that the entry function (app/OstroluxMain.h) creates before the main window and destroys
// after it. The settings store, the process log, the catalogue (not opened until InitializeDatabase)
// and the crawler. UI-thread code reaches it through GetApplicationContext; worker threads never use
// it, only their own shared copies of Db and Crawler.
//
// Paths: the per-user data folder GetAppDataFolder(true, true), i.e.
// ${XDG_DATA_HOME:-~/.local/share}/Quorvane Software/<ProductName>/<major>.<minor>, holds the
// catalogue "SQLiteDB.db", its lock file "SQLiteDB.db.lock" and the log folder "logs".

#include "app/AppSettings.h"
#include "catalogue/OstroluxDb.h"
#include "crawler/DatafileCrawler.h"
#include "foundation/system/Log.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Ostrolux
{

// Makes the catalogue object over the file with the key; nothing is opened yet. The caller owns it.
using VCatalogueFactory = std::function<IOstroluxDb*(const std::wstring& path, const std::wstring& key)>;

class VApplicationContext
{
public:
    // Builds, in this order: Settings, the log (its writer thread started; what the settings store
    // said before it existed is written into it; the data folder, the catalogue's lock file and the
    // web map settings "WmsConfig.xml", when group or others may use them, are narrowed to their
    // owner with a line in it, foundation/files/PrivateMode.h), the catalogue object over "SQLiteDB.db" with the
    // key from the settings, the crawler over it; then becomes the context that GetApplicationContext
    // returns. A step that throws undoes the steps before it and
    // the exception passes on. Throws std::runtime_error when there is no data folder (no home).
    VApplicationContext();
    // The same with the catalogue object made by the factory (CreateSqliteDb by default).
    explicit VApplicationContext(const VCatalogueFactory& createCatalogue);
    // Stops being the context, then destroys Settings, releases the crawler (stopping a running scan)
    // and the catalogue, and stops the log last, so that every step before can log.
    ~VApplicationContext();
    VApplicationContext(const VApplicationContext&) = delete;
    VApplicationContext& operator=(const VApplicationContext&) = delete;

    // Opens the catalogue (creating or resetting its schema) and stores the crawler's data types and
    // calibration settings in it. A DbError gives one log entry at Error, "Failed to initialize
    // database. \n\nError details: " + its message, and false; what was stored before stays; a
    // catalogue file or folder that cannot be used as it stands (read-only, a full disk, a data
    // folder that cannot be made) also sets DatabaseFailureText. Other exceptions pass on. When the
    // disk is full but the catalogue could be opened, these writes are skipped, the catalogue is read
    // as it stands, the crawler refuses every scan with the disk-full message and that Ostrolux must
    // be restarted once there is room again, and the result is true.
    bool InitializeDatabase();
    // The message for the user of the last InitializeDatabase that failed for the state of the
    // catalogue's file or folder; empty otherwise.
    std::wstring DatabaseFailureText;

    // The data folder, and the paths of the catalogue, its lock file (app/CatalogueLock.h) and the
    // log folder in it.
    static std::wstring DataFolder();
    static std::wstring CataloguePath();
    static std::wstring CatalogueLockPath();
    static std::wstring LogFolder();

    // While it exists, CurrentLog points to it.
    std::unique_ptr<VLog> Log;
    std::shared_ptr<IOstroluxDb> Db;
    std::shared_ptr<VDatafileCrawler> Crawler;
    // The GDI+ session of the documents' program; this build draws with Qt and keeps it 0.
    uintptr_t GdiplusToken = 0;
    VAppSettings Settings;
};

// The living context. Throws std::runtime_error "Ostrolux app not available." when there is none
// (before it is built, and from the start of its destruction). UI thread only.
VApplicationContext& GetApplicationContext();

} // namespace Ostrolux

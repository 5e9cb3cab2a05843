#include "catalogue/SqliteOstroluxDb.h"

#include "foundation/system/Log.h"
#include "foundation/text/Format.h"
#include "foundation/text/Strings.h"
#include "foundation/threads/CancellationToken.h"
#include "foundation/threads/SynchronizationContext.h"

#include <set>

namespace Ostrolux
{

namespace
{

void LogLine(LogLevel level, const std::wstring& text)
{
    if (VLog* log = CurrentLog)
        log->Write(level, text);
}

void LogFailure(const std::wstring& text, const std::exception& e)
{
    if (VLog* log = CurrentLog)
        log->WriteError(text, e);
}

} // namespace

std::wstring FormatDatabaseVersion(std::uint32_t version)
{
    return Format(L"%d.%d.%d", static_cast<std::int32_t>(version >> 24),
                  static_cast<std::int32_t>((version >> 16) & 0xFF),
                  static_cast<std::int32_t>(version & 0xFFFF));
}

const std::vector<std::wstring>& CatalogueSchemaStatements()
{
    static const std::vector<std::wstring> statements = {
        L"CREATE TABLE IF NOT EXISTS SYSTEMINFO(\n  ID INTEGER PRIMARY KEY NOT NULL, DatabaseVersion INT NOT "
        L"NULL, \n"
        L"  LastUpdated TEXT NOT NULL\n);",
        L"CREATE TABLE IF NOT EXISTS DATATYPES(\n  DataTypeID INTEGER PRIMARY KEY NOT NULL, \n"
        L"  DataTypeName TEXT NOT NULL UNIQUE\n);",
        L"CREATE TABLE IF NOT EXISTS LOCATIONS(\n  LocationID INTEGER PRIMARY KEY NOT NULL, \n"
        L"  Path TEXT NOT NULL UNIQUE, \n  LastScannedOn TEXT, \n  IsAvailable INTEGER NOT NULL \n);",
        L"CREATE TABLE IF NOT EXISTS CALIBRATIONS(\n  CalID INTEGER PRIMARY KEY NOT NULL, \n"
        L"  CalName TEXT NOT NULL UNIQUE\n);",
        L"CREATE TABLE IF NOT EXISTS DATAFILES(\n  DataFileID INTEGER PRIMARY KEY NOT NULL, \n"
        L"  LocationID INTEGER NOT NULL, \n  FileName TEXT NOT NULL, \n  FileLocation TEXT NOT NULL, \n"
        L"  FileSize INTEGER NOT NULL, \n  FileLastModifiedTime TEXT NOT NULL, \n  RemoteFile INTEGER NOT "
        L"NULL, \n"
        L"  Hash TEXT NOT NULL, \n  LastScanId TEXT NOT NULL, \n  DataTypeID INTEGER NOT NULL, \n"
        L"  StartTime TEXT NOT NULL, \n  StopTime TEXT NOT NULL, \n  MinLatitude DECIMAL(4, 10), \n"
        L"  MaxLatitude DECIMAL(4, 10), \n  MinLongitude DECIMAL(4, 10), \n  MaxLongitude DECIMAL(4, 10), \n"
        L"  Notes TEXT, \n  GpsFixes BLOB NOT NULL, \n  Calibrations BLOB NOT NULL, \n  PingCount  INTEGER, "
        L"\n"
        L"  UNIQUE (FileName, FileLocation) ON CONFLICT FAIL, \n"
        L"  FOREIGN KEY(LocationID) REFERENCES LOCATIONS(LocationID), \n"
        L"  FOREIGN KEY(DataTypeID) REFERENCES DATATYPES(DataTypeID) \n);",
        L"CREATE TABLE IF NOT EXISTS CALVALUES(\n  CalValueID INTEGER PRIMARY KEY NOT NULL, \n"
        L"  CalID INTEGER NOT NULL, \n  Value DECIMAL, \n  FreqDataType INTEGER, \n"
        L"  FOREIGN KEY(CalID) REFERENCES CALIBRATIONS(CalID) \n);",
        L"CREATE TABLE IF NOT EXISTS DATAFILECALIBRATIONS(\n  DataFileID INTEGER NOT NULL, \n"
        L"  CalValueID INTEGER NOT NULL, \n"
        L"  FOREIGN KEY(DataFileID) REFERENCES DATAFILES(DataFileID)ON DELETE CASCADE, \n"
        L"  FOREIGN KEY(CalValueID) REFERENCES CALVALUES(CalValueID) \n);",
        L"CREATE INDEX DATAFILES_DATATYPEID_INDEX ON DATAFILES (DataTypeID)",
        L"CREATE INDEX DATAFILES_LOCATIONID_INDEX ON DATAFILES (LocationID)",
        L"CREATE INDEX CALVALUES_CALID_INDEX ON CALVALUES (CalID)",
        L"CREATE INDEX DATAFILECALIBRATIONS_DataFileID_INDEX ON DATAFILECALIBRATIONS (DataFileID)",
        L"CREATE INDEX DATAFILECALIBRATIONS_CalValueID_INDEX ON DATAFILECALIBRATIONS (CalValueID)",
        L"CREATE INDEX DATAFILES_TIME_INDEX ON DATAFILES (StartTime, StopTime)",
        L"CREATE INDEX DATAFILES_LATITUDE_INDEX ON DATAFILES (MinLatitude, MaxLatitude)",
        L"CREATE INDEX DATAFILES_LONGITUDE_INDEX ON DATAFILES (MinLongitude, MaxLongitude)",
        L"CREATE INDEX LOCATIONS_IsAvailable ON LOCATIONS (IsAvailable)",
    };
    return statements;
}

const std::wstring& OtherTimeFormCondition()
{
    // A time in the storage form is 23 characters of digits and separators whose first 19 are
    // what datetime() makes of it. CASE calls datetime() only for such text: datetime('now') in an
    // index condition is an error.
    static const std::wstring storageForm = L"'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] "
                                            L"[0-9][0-9]:[0-9][0-9]:[0-9][0-9].[0-9][0-9][0-9]'";
    static const std::wstring condition =
        L"(CASE WHEN StartTime GLOB " + storageForm + L" AND StopTime GLOB " + storageForm +
        L" THEN datetime(StartTime) IS NOT substr(StartTime, 1, 19) OR datetime(StopTime) IS NOT "
        L"substr(StopTime, 1, 19) ELSE 1 END)";
    return condition;
}

const std::vector<std::wstring>& CatalogueQueryIndexStatements()
{
    // None of these holds LastScanId or LocationID, which a rescan stamps on every unchanged file.
    static const std::vector<std::wstring> statements = {
        L"CREATE INDEX IF NOT EXISTS DATAFILECALIBRATIONS_CalValueID_DataFileID_INDEX "
        L"ON DATAFILECALIBRATIONS (CalValueID, DataFileID)",
        L"CREATE INDEX IF NOT EXISTS DATAFILES_LOCATION_TYPE_INDEX ON DATAFILES (LocationID, DataTypeID)",
        L"CREATE INDEX IF NOT EXISTS DATAFILES_FILTER_INDEX ON DATAFILES (LocationID, DataTypeID, StartTime, "
        L"StopTime, MinLatitude, MaxLatitude, MinLongitude, MaxLongitude, PingCount, FileSize, FileName, "
        L"FileLocation)",
        L"CREATE INDEX IF NOT EXISTS DATAFILES_STOPTIME_INDEX ON DATAFILES (StopTime, StartTime)",
        L"CREATE INDEX IF NOT EXISTS DATAFILES_PINGCOUNT_INDEX ON DATAFILES (PingCount)",
        L"CREATE INDEX IF NOT EXISTS DATAFILES_BOX_INDEX ON DATAFILES (MinLatitude, MaxLatitude, "
        L"MinLongitude, MaxLongitude)",
        L"CREATE INDEX IF NOT EXISTS DATAFILES_OTHER_TIME_FORM_INDEX ON DATAFILES (StartTime, StopTime) "
        L"WHERE " +
            OtherTimeFormCondition(),
    };
    return statements;
}

std::wstring NormaliseLocationPath(const std::wstring& path)
{
    std::wstring normalised = TrimWhitespace(path);
    if (!normalised.empty() && normalised.back() != L'/')
        normalised += L'/';
    return normalised;
}

IOstroluxDb* CreateSqliteDb(const std::wstring& databasePath, const std::wstring& key)
{
    return new VSqliteOstroluxDb(databasePath, key);
}

VSqliteOstroluxDb::VSqliteOstroluxDb(const std::wstring& databasePath, const std::wstring& key)
    : Connection(databasePath, key),
      StatusChanged(std::make_shared<VEventHandler<VDbStatusChangedNotification>>())
{
}

VSqliteOstroluxDb::~VSqliteOstroluxDb() = default;

void VSqliteOstroluxDb::Open()
{
    VScopedLock writing(WriteLock);
    VScopedLock guard(Connection.Lock());
    // Statements of an earlier connection are not reused.
    for (std::optional<VSqliteStatement>& statement : StoreStatements)
        statement.reset();
    SeenStatements.reset();
    UnindexedChanges = 0;
    StatisticsRowChanges.reset();
    Connection.Open();
    const std::uint32_t version = GetDatabaseVersion();
    const VDateTime now = VDateTime::NowLocal();
    if (version == 0)
    {
        LogLine(LogLevel::Info, L"Initializing Ostrolux's database");
        try
        {
            CreateTables();
        }
        catch (const DbDiskFullError&)
        {
            Connection.Close(); // a catalogue without tables is of no use
            throw;
        }
    }
    else if (version < CurrentDatabaseVersion)
    {
        LogLine(LogLevel::Warning, L"Reset database: version is older than the server.");
        // Reset also removes the old file's write-ahead log and shared-memory index, so that the
        // new catalogue never replays frames of the old one.
        Connection.Reset();
        CreateTables();
    }
    else if (version > CurrentDatabaseVersion)
    {
        Connection.Close();
        throw DbError("Database reports a newer version than Ostrolux, please update Ostrolux.");
    }

    RegisterDataFileQueryFunctions(Connection.Handle());
    Connection.Execute(L"PRAGMA journal_mode=WAL;");
    Connection.Execute(L"PRAGMA foreign_keys = ON;");
    // Engine settings: commits in the write-ahead log are not synced one by one (the log is
    // synced at each checkpoint; a power cut can lose the last commits but never corrupts the
    // file), and the page cache may grow to 256 MiB, so that the data-file table of a large
    // catalogue (about 2.2 KiB a file) stays in memory, decrypted, for the repeated filtered
    // queries of the file list. The cache grows only as pages are read.
    Connection.Execute(L"PRAGMA synchronous=NORMAL;");
    Connection.Execute(L"PRAGMA cache_size=-262144;");
    std::optional<DbDiskFullError> diskFull;
    try
    {
        // An older catalogue gets the indexes of the file list's queries here.
        CreateQueryIndexes();
        VTransaction transaction(Connection);
        Connection.Execute(L"INSERT OR REPLACE INTO SYSTEMINFO (DatabaseVersion,LastUpdated) VALUES (?, ?);",
                           CurrentDatabaseVersion, now);
        transaction.Commit();
    }
    catch (const DbDiskFullError& e)
    {
        // The catalogue stays open for reading.
        diskFull = e;
    }
    RefreshDataTypeCache();
    if (diskFull)
        throw *diskFull;
    LogLine(LogLevel::Info, Format(L"DatabaseVersion: %s\nLastUpdated: %s",
                                   FormatDatabaseVersion(CurrentDatabaseVersion), now.ToLocaleString(false)));
}

void VSqliteOstroluxDb::CreateTables()
{
    VTransaction transaction(Connection);
    for (const std::wstring& statement : CatalogueSchemaStatements())
        Connection.Execute(statement);
    transaction.Commit();
}

void VSqliteOstroluxDb::CreateQueryIndexes()
{
    auto indexNames = [this]
    {
        std::set<std::wstring> names;
        VSqliteStatement statement =
            Connection.Prepare(L"SELECT name FROM sqlite_master WHERE type = 'index';");
        for (const VSqliteRow& row : statement.Rows())
            names.insert(row.GetString(0));
        return names;
    };
    VTransaction transaction(Connection);
    const std::set<std::wstring> before = indexNames();
    for (const std::wstring& statement : CatalogueQueryIndexStatements())
        Connection.Execute(statement);
    // An analysed catalogue gets the statistics of the indexes made here, so that the engine
    // weighs them against the others before the next scan analyses it again.
    if (Connection.QueryScalar(L"SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_stat1';") != 0)
        for (const std::wstring& name : indexNames())
            if (!before.contains(name))
                Connection.Execute(L"ANALYZE \"" + name + L"\";");
    transaction.Commit();
}

void VSqliteOstroluxDb::RefreshDataTypeCache()
{
    std::vector<VDBDataType> types = GetDataTypes();
    VScopedLock cacheGuard(DataTypeCacheLock);
    DataTypeCache = std::move(types);
}

bool VSqliteOstroluxDb::IsOpen()
{
    return Connection.IsOpen();
}

std::uint32_t VSqliteOstroluxDb::GetDatabaseVersion()
{
    VScopedLock guard(Connection.Lock());
    if (Connection.QueryScalar(
            L"SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='SYSTEMINFO';") != 1)
        return 0;
    VSqliteStatement statement = Connection.Prepare(L"SELECT DatabaseVersion FROM SYSTEMINFO");
    return static_cast<std::uint32_t>(QueryFirst<std::int32_t>(statement));
}

void VSqliteOstroluxDb::SetLastUpdated(const VDateTime& time)
{
    VScopedLock writing(WriteLock);
    VTransaction transaction(Connection);
    Connection.Execute(L"UPDATE SYSTEMINFO SET LastUpdated=?", time);
    transaction.Commit();
}

std::vector<VDBDataType> VSqliteOstroluxDb::GetDataTypes()
{
    VScopedLock guard(Connection.Lock());
    return Connection.QueryList<VDBDataType>(L"SELECT * FROM DATATYPES;");
}

void VSqliteOstroluxDb::AddDataTypes(const std::vector<VDBDataType>& types)
{
    VScopedLock writing(WriteLock);
    VScopedLock guard(Connection.Lock());
    {
        VTransaction transaction(Connection);
        for (const VDBDataType& type : types)
            Connection.Execute(L"INSERT OR REPLACE INTO DATATYPES (DataTypeID,DataTypeName) VALUES (?, ?);",
                               type.DataTypeID, type.DataTypeName);
        transaction.Commit();
    }
    RefreshDataTypeCache();
}

void VSqliteOstroluxDb::AddCalibrations(const std::vector<VDBCalibration>& calibrations)
{
    VScopedLock writing(WriteLock);
    VTransaction transaction(Connection);
    for (const VDBCalibration& calibration : calibrations)
        Connection.Execute(L"INSERT OR REPLACE INTO CALIBRATIONS(CalID,CalName) VALUES (?, ?);",
                           calibration.CalID, calibration.CalName);
    transaction.Commit();
}

std::vector<VDBCalibration> VSqliteOstroluxDb::GetCalibrations()
{
    VScopedLock guard(Connection.Lock());
    return Connection.QueryList<VDBCalibration>(L"SELECT * FROM CALIBRATIONS;");
}

std::vector<VDBCalibration> VSqliteOstroluxDb::GetCalibrationsWithoutStartEndFrequency()
{
    VScopedLock guard(Connection.Lock());
    return Connection.QueryList<VDBCalibration>(
        L"SELECT * FROM CALIBRATIONS WHERE CalID != 4 AND CalID != 5;");
}

std::vector<VDBCalValue> VSqliteOstroluxDb::GetCalValues()
{
    VSqlQueryBuilder builder;
    builder
        .Select({L"CALIBRATIONS.CalID", L"CALIBRATIONS.CalName", L"CALVALUES.CalValueID", L"CALVALUES.Value",
                 L"CALVALUES.FreqDataType"})
        .From(L"CALIBRATIONS")
        .InnerJoin(L"CALVALUES ON CALVALUES.CalID = CALIBRATIONS.CalID")
        .OrderBy(L"CALVALUES.Value ASC");
    VScopedLock guard(Connection.Lock());
    VSqliteStatement statement = PrepareQuery(Connection, builder);
    return ReadList<VDBCalValue>(statement);
}

VAddLocationResult VSqliteOstroluxDb::AddLocation(const VDBLocation& location)
{
    VScopedLock writing(WriteLock);
    VTransaction transaction(Connection);
    const std::vector<VDBLocation> stored = GetLocations();
    const std::wstring path = NormaliseLocationPath(location.Path);
    // A blank folder would make the crawler list the whole file system.
    if (path.empty())
        return {std::nullopt, L"Locations can not be empty."};
    for (const VDBLocation& other : stored)
        if (NormaliseLocationPath(other.Path) == path)
            return {std::nullopt, L"Duplicate locations can not be added."};
    for (const VDBLocation& other : stored)
        if (StartsWith(path, NormaliseLocationPath(other.Path)))
            return {std::nullopt,
                    L"Locations can not be added that are sub folders of an existing location. Please "
                    L"remove all parent folders and try again."};
    for (const VDBLocation& other : stored)
        if (StartsWith(NormaliseLocationPath(other.Path), path))
            return {std::nullopt,
                    L"Locations can not be added that are parent folders of existing locations. "
                    L"Please remove all sub folders and try again."};

    Connection.Execute(
        L"INSERT OR REPLACE INTO LOCATIONS (LocationID,Path,LastScannedOn,IsAvailable) VALUES (?, ?, ?, ?);",
        location.LocationID, location.Path, location.LastScannedOn, location.IsAvailable);
    const std::int64_t id = Connection.LastInsertRowId();
    transaction.Commit();
    return {id, L""};
}

void VSqliteOstroluxDb::DeleteLocations(const std::vector<std::int64_t>& locationIds)
{
    {
        VScopedLock writing(WriteLock);
        VScopedLock guard(Connection.Lock());
        {
            VTransaction transaction(Connection);
            for (std::int64_t id : locationIds)
            {
                Connection.Execute(L"DELETE FROM DATAFILES WHERE LocationID = ?;", id);
                Connection.Execute(L"DELETE FROM LOCATIONS WHERE LocationID = ?;", id);
            }
            transaction.Commit();
        }
        try
        {
            Connection.Execute(L"vacuum;");
        }
        catch (const std::exception& e)
        {
            LogFailure(L"Cleaning database failed", e);
        }
    }
    // The task owns a share of the event, so it may run after this object is gone.
    std::shared_ptr<VEventHandler<VDbStatusChangedNotification>> event = StatusChanged;
    TVclSynchronizationContext::GetInstance()->Post(
        [event] { event->Raise(VDbStatusChangedNotification{1}); }, VCancellationToken());
}

std::vector<VDBLocation> VSqliteOstroluxDb::GetLocations()
{
    VScopedLock guard(Connection.Lock());
    return Connection.QueryList<VDBLocation>(L"SELECT * FROM LOCATIONS;");
}

void VSqliteOstroluxDb::SetLocationAvailable(std::int64_t locationId, bool isAvailable)
{
    VScopedLock writing(WriteLock);
    VTransaction transaction(Connection);
    Connection.Execute(L"UPDATE LOCATIONS SET IsAvailable=? WHERE LocationID=?;", isAvailable, locationId);
    transaction.Commit();
}

std::int64_t VSqliteOstroluxDb::IndexedRowChanges() const
{
    sqlite3* db = Connection.Handle();
    return db ? sqlite3_total_changes64(db) - UnindexedChanges : -1;
}

namespace
{

// The engine asks this every thousand steps of a statement: non-zero interrupts the statement.
int IsCancelled(void* cancel)
{
    return static_cast<const VCancellationToken*>(cancel)->IsCancellationRequested() ? 1 : 0;
}

void LogStatisticsCancelled()
{
    LogLine(LogLevel::Info, L"Gathering the statistics was cancelled: they stay as they were until they are "
                            L"gathered again.");
}

} // namespace

void VSqliteOstroluxDb::UpdateStatistics(const VCancellationToken& cancel)
{
    // The catalogue's writes wait for the step; its queries do not.
    VScopedLock writing(WriteLock);
    try
    {
        {
            VScopedLock guard(Connection.Lock());
            if (!Connection.IsOpen())
                throw DbError("Database is not open.");
            // ANALYZE reads every index of the catalogue, and what it finds depends on the rows of
            // the tables alone, counted and sorted by the indexed columns. When no row has changed
            // since the statistics were last gathered for this connection but in columns that no
            // index holds, it would write the figures it wrote then: a rescan of unchanged files,
            // which stamps its scan id and the location's scan time, ends without it.
            if (StatisticsRowChanges && *StatisticsRowChanges == IndexedRowChanges())
                return;
        }
        if (cancel.IsCancellationRequested())
            return LogStatisticsCancelled();
        {
            // Its own connection reads the indexes and writes the statistics in one transaction;
            // queries on this connection meanwhile read the catalogue as it was before. A cancel
            // interrupts it, and the transaction is rolled back.
            const std::unique_ptr<VSqliteConnection> analysing = Connection.OpenAnother();
            if (!analysing)
            {
                LogLine(LogLevel::Warning, L"The statistics were not gathered: the catalogue's file " +
                                               Connection.DatabasePath() +
                                               L" was removed or replaced by another file while open.");
                return;
            }
            sqlite3_progress_handler(analysing->Handle(), 1000, &IsCancelled,
                                     const_cast<VCancellationToken*>(&cancel));
            analysing->Execute(L"ANALYZE;");
        }
        // Gathered, but not yet read by this connection: the next step gathers them again.
        if (cancel.IsCancellationRequested())
            return LogStatisticsCancelled();
        VScopedLock guard(Connection.Lock());
        // A connection reads the statistics with the schema, which the other connection's ANALYZE
        // left as it was: this has it read them again (and analyses no table).
        Connection.Execute(L"ANALYZE sqlite_master;");
        StatisticsRowChanges = IndexedRowChanges();
    }
    catch (const std::exception& e)
    {
        if (cancel.IsCancellationRequested())
            LogStatisticsCancelled(); // the statement was interrupted
        else
            LogFailure(L"failed to update tables and indicies statistics.", e);
    }
}

bool VSqliteOstroluxDb::DeleteUnusedCalValues(const VCancellationToken& cancel)
{
    VScopedLock writing(WriteLock);
    {
        VTransaction transaction(Connection);
        Connection.Execute(L"DELETE FROM CALVALUES WHERE CalValueID NOT IN(SELECT DISTINCT CalValueID FROM "
                           L"DATAFILECALIBRATIONS);");
        transaction.Commit();
    }
    // After the commit: the statistics are gathered on another connection, which must be able to
    // write, and without the lock that the queries wait for.
    UpdateStatistics(cancel);
    return true;
}

IEvent<VDbStatusChangedNotification>& VSqliteOstroluxDb::StatusChangedEvent()
{
    return *StatusChanged;
}

} // namespace Ostrolux

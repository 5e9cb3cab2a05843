#pragma once

#include "catalogue/OstroluxDb.h"
#include "catalogue/SqlBuilder.h"
#include "catalogue/SqliteConnection.h"
#include "foundation/threads/Event.h"
#include "foundation/threads/Lock.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace Ostrolux
{

// The schema version this build writes and expects: 2.0.4.
inline constexpr std::uint32_t CurrentDatabaseVersion = 0x02000004;

// "major.minor.patch" of a packed version (the patch takes the low 16 bits).
std::wstring FormatDatabaseVersion(std::uint32_t version);

// The sixteen statements that create the catalogue's tables and indexes, in order.
const std::vector<std::wstring>& CatalogueSchemaStatements();

// The statements that create the indexes of the data-file query when they are missing: the
// filters, the count and the sort read these instead of the table. Catalogues written before
// they existed get them when they are opened.
const std::vector<std::wstring>& CatalogueQueryIndexStatements();

// The condition, on a DATAFILES row, that its StartTime or StopTime is not text of the storage form
// "yyyy-mm-dd hh:mm:ss.mmm" whose first 19 characters are what the engine's datetime() makes of
// it. Text of that form compares like its datetime(); other text (no fraction, a date alone, a 'T',
// a zone, a year beyond 9999, none at all) is compared through datetime(). A partial index holds
// the rows that meet it, so that the time filter finds them at once; the engine uses that index
// only for this very text, so a changed condition needs an index of another name.
const std::wstring& OtherTimeFormCondition();

// The folder text that AddLocation compares: trimmed, ending in '/'; empty stays empty.
// Folders differ by case on this system, so the case is kept.
std::wstring NormaliseLocationPath(const std::wstring& path);

// What the data-file query learns of the catalogue, in its read transaction, before it composes
// its statements.
struct VDataFileQueryFacts
{
    // The number of known data types: a type filter naming that many, or none, restricts nothing.
    std::size_t TypeCount = 0;
    // Every file names a stored location and data type, so that the joins with LOCATIONS and
    // DATATYPES keep every file: the count and the default order leave them out.
    bool EveryFileJoins = false;
    // Some file's StartTime or StopTime meets OtherTimeFormCondition.
    bool OtherTimeForms = false;
    // A time range with both ends seeks the files that start by its end (on StartTime), not those
    // that stop from its start (on StopTime).
    bool SeekTimeByStart = false;
    // The time range holds so few files that a combination of filters seeks it.
    bool TimeRangeIsNarrow = false;
    // Filters keep all but a few (at most 5000, and at most one in twenty) of the files: the default
    // order walks the table, which is in that order, and stops at the limit.
    bool NearlyEveryFileMatches = false;
    // The IDs of the files that carry a selected value of every calibration setting that the
    // query restricts, sorted and distinct; empty when the query restricts none. The statements
    // built from these facts refer to this list.
    std::optional<std::vector<std::int64_t>> CalibratedFiles;
};

// The IDs of a page of QueryDataFiles (all 21 columns of its rows with wholeRows), composed with
// its values.
VSqlQueryBuilder BuildDataFileQuery(const VDataFileQuery& query, const VDataFileQueryFacts& facts,
                                    bool wholeRows = false);
// Every file that QueryDataFiles finds, in its order; in no order for the default order (by
// DataFileID), which the caller sorts.
VSqlQueryBuilder BuildDataFileList(const VDataFileQuery& query, const VDataFileQueryFacts& facts);
// The count of the files that QueryDataFiles finds, without limit and offset.
VSqlQueryBuilder BuildDataFileCount(const VDataFileQuery& query, const VDataFileQueryFacts& facts);

// Registers the SQL functions of the data-file query on a connection: SortedIdsContain(list,
// id), whether a blob of sorted 64-bit integers in native byte order holds id.
void RegisterDataFileQueryFunctions(sqlite3* db);

// The catalogue over one SQLite connection. Each operation holds the connection's operation lock
// from its first statement to its last, so the operations of different threads never interleave
// inside one another's transactions. An operation that writes enters WriteLock before that lock.
//
// UpdateStatistics gathers the statistics (ANALYZE, which reads every index: seconds for a large
// catalogue) on a connection of its own, holding WriteLock but not the operation lock, so that
// queries meanwhile run on the statistics they had; the writes wait for it outside the operation
// lock. It then has the catalogue's connection read the new statistics, which takes a moment. The
// other connection is opened on the file that the catalogue has open only: when its name was
// removed or given to another file, the statistics are not gathered.
class VSqliteOstroluxDb : public IOstroluxDb
{
public:
    VSqliteOstroluxDb(const std::wstring& databasePath, const std::wstring& key);
    ~VSqliteOstroluxDb() override;
    VSqliteOstroluxDb(const VSqliteOstroluxDb&) = delete;
    VSqliteOstroluxDb& operator=(const VSqliteOstroluxDb&) = delete;

    void Open() override;
    bool IsOpen() override;
    std::uint32_t GetDatabaseVersion() override;
    void SetLastUpdated(const VDateTime& time) override;

    std::vector<VDBDataType> GetDataTypes() override;
    void AddDataTypes(const std::vector<VDBDataType>& types) override;
    void AddCalibrations(const std::vector<VDBCalibration>& calibrations) override;
    std::vector<VDBCalibration> GetCalibrations() override;
    std::vector<VDBCalibration> GetCalibrationsWithoutStartEndFrequency() override;
    std::vector<VDBCalValue> GetCalValues() override;

    VAddLocationResult AddLocation(const VDBLocation& location) override;
    void DeleteLocations(const std::vector<std::int64_t>& locationIds) override;
    std::vector<VDBLocation> GetLocations() override;
    void SetLocationAvailable(std::int64_t locationId, bool isAvailable) override;

    std::int64_t AddOrUpdateDataFile(const VDBDataFile& file) override;
    std::vector<std::int64_t> AddOrUpdateDataFiles(const std::vector<VDBDataFile>& files) override;
    std::optional<std::pair<std::int64_t, std::wstring>> FindDataFile(const std::wstring& fileName,
                                                                      const std::wstring& folder) override;
    std::optional<std::int64_t> FindUnchangedDataFile(const std::wstring& fileName,
                                                      const std::wstring& folder,
                                                      const VDateTime& lastModified,
                                                      std::int64_t fileSize) override;
    std::vector<VFileLookup> LookUpDataFiles(const std::vector<VFileIdentity>& files) override;
    void MarkDataFilesSeen(const std::vector<std::int64_t>& dataFileIds, std::int64_t locationId,
                           const std::wstring& scanId) override;
    bool RemoveDataFilesNotSeen(std::int64_t locationId, const std::wstring& scanId) override;
    VDataFileQueryResult QueryDataFiles(const VDataFileQuery& query) override;
    std::int64_t CountDataFiles() override;

    void UpdateStatistics(const VCancellationToken& cancel = VCancellationToken()) override;
    bool DeleteUnusedCalValues(const VCancellationToken& cancel = VCancellationToken()) override;
    IEvent<VDbStatusChangedNotification>& StatusChangedEvent() override;

private:
    // The statements that a scan runs for every file it looks up or stores, prepared once per open
    // connection and reused: a scan handles thousands of files one after the other.
    enum class VStoreStatement
    {
        FindDataFile,
        FindUnchangedDataFile,
        LookUpDataFile,
        InsertNewDataFile,
        InsertDataFile,
        HighestLinkedId,
        DeleteCalibrationLinks,
        FindCalValue,
        FindEmptyCalValue,
        InsertCalValue,
        InsertCalibrationLink,
        Count,
    };

    void CreateTables();
    // The rows of the files, in the order of the IDs (a missing file is left out); idSpan is the
    // span of the stored IDs.
    std::vector<VDBDataFile> ReadDataFiles(const std::vector<std::int64_t>& ids, std::int64_t idSpan);
    // How many of the files are stored as result rows (with their location and data type).
    std::int64_t CountStoredDataFiles(const std::vector<std::int64_t>& ids);
    // The rows of the stored files among the IDs, from the offset-th stored one on, at most limit.
    std::vector<VDBDataFile> ReadStoredDataFiles(const std::vector<std::int64_t>& ids, std::int64_t offset,
                                                 std::int64_t limit, std::int64_t idSpan);
    // Why a query found nothing: 1 no location, 2 no data file, 3 none matches.
    std::uint32_t EmptyReason();
    // Runs CatalogueQueryIndexStatements in one transaction.
    void CreateQueryIndexes();
    void RefreshDataTypeCache();
    // The lookups of FindUnchangedDataFile and FindDataFile; call with the connection's lock held.
    std::optional<std::int64_t> LookUpUnchangedDataFile(const std::wstring& fileName,
                                                        const std::wstring& folder,
                                                        const VDateTime& lastModified, std::int64_t fileSize);
    std::optional<std::pair<std::int64_t, std::wstring>> LookUpDataFile(const std::wstring& fileName,
                                                                        const std::wstring& folder);
    // A calibration value as the store looks it up (setting, has a value, value, frequency type).
    using VCalValueKey = std::tuple<std::int32_t, bool, double, std::int32_t>;
    // What the store learns in one transaction and uses again for the later files of it.
    struct VStoreBatch
    {
        // The IDs of the calibration values looked up or added.
        std::map<VCalValueKey, std::int64_t> CalValueIds;
        // The highest data-file ID that a calibration link names, read when first needed and raised
        // by every link added; a row added with a higher ID has no links to remove.
        std::optional<std::int64_t> HighestLinkedId;
    };

    // Stores one file and its calibration links; call inside a transaction, with a batch made for
    // that transaction (what it holds may be wrong once the transaction ends).
    std::int64_t StoreDataFileRow(const VDBDataFile& file, VStoreBatch& batch);
    // The rows changed on the connection so far (the engine's count) but for UnindexedChanges.
    std::int64_t IndexedRowChanges() const;
    // The statement prepared from sql, reset and without bound values. Call with the
    // connection's lock held, and reset it after use (VStatementReset).
    VSqliteStatement& StoreStatement(VStoreStatement which, const wchar_t* sql);

    VSqliteConnection Connection;
    // Held by every operation that writes, outside the connection's lock, and by UpdateStatistics
    // while another connection analyses the file: the two never write at once, and a write that
    // waits for the statistics holds up no query.
    VLockable WriteLock;
    // Shared with the tasks that raise it on the UI thread, so a task that runs late finds it.
    std::shared_ptr<VEventHandler<VDbStatusChangedNotification>> StatusChanged;
    VLockable DataTypeCacheLock;
    std::vector<VDBDataType> DataTypeCache;
    // Declared after the connection, so they are finalized before it closes.
    std::array<std::optional<VSqliteStatement>, static_cast<std::size_t>(VStoreStatement::Count)>
        StoreStatements;
    // The two statements of MarkDataFilesSeen for batches of Count ids.
    struct VSeenStatements
    {
        std::size_t Count;
        VSqliteStatement Stamp;
        VSqliteStatement Move;
    };
    std::optional<VSeenStatements> SeenStatements;
    // Rows changed on the connection in columns that no index holds: the scan id of the files seen,
    // the time of a location's last scan.
    std::int64_t UnindexedChanges = 0;
    // IndexedRowChanges when UpdateStatistics last gathered the statistics for this connection
    // (guarded by WriteLock).
    std::optional<std::int64_t> StatisticsRowChanges;
};

} // namespace Ostrolux

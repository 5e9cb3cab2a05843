// The data-file store operations of the catalogue: what the crawler writes and looks up.

#include "catalogue/SqliteOstroluxDb.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Ostrolux
{

namespace
{

// Resets a reused statement when its use ends, so that no read stays open on the connection.
class VStatementReset
{
public:
    explicit VStatementReset(VSqliteStatement& statement) : Statement(statement) {}
    ~VStatementReset() { sqlite3_reset(Statement.Handle()); }
    VStatementReset(const VStatementReset&) = delete;
    VStatementReset& operator=(const VStatementReset&) = delete;

private:
    VSqliteStatement& Statement;
};

} // namespace

VSqliteStatement& VSqliteOstroluxDb::StoreStatement(VStoreStatement which, const wchar_t* sql)
{
    std::optional<VSqliteStatement>& slot = StoreStatements[static_cast<std::size_t>(which)];
    if (!slot)
        slot = Connection.Prepare(sql);
    sqlite3_reset(slot->Handle());
    sqlite3_clear_bindings(slot->Handle());
    return *slot;
}

std::int64_t VSqliteOstroluxDb::AddOrUpdateDataFile(const VDBDataFile& file)
{
    VScopedLock writing(WriteLock);
    VTransaction transaction(Connection);
    VStoreBatch batch;
    const std::int64_t id = StoreDataFileRow(file, batch);
    transaction.Commit();
    return id;
}

std::vector<std::int64_t> VSqliteOstroluxDb::AddOrUpdateDataFiles(const std::vector<VDBDataFile>& files)
{
    std::vector<std::int64_t> ids;
    ids.reserve(files.size());
    VScopedLock writing(WriteLock);
    VTransaction transaction(Connection);
    VStoreBatch batch;
    for (const VDBDataFile& file : files)
        ids.push_back(StoreDataFileRow(file, batch));
    transaction.Commit();
    return ids;
}

std::int64_t VSqliteOstroluxDb::StoreDataFileRow(const VDBDataFile& file, VStoreBatch& batch)
{
    const VByteBuffer gpsFixes = WriteGpsFixesBlob(file.GpsFixes);
    const VByteBuffer calibrations = WriteCalibrationsBlob(file.Calibrations);
    const auto insert = [&](VStoreStatement which) -> bool
    {
        static const std::wstring columns =
            L"INTO DATAFILES (\n    DataFileID, \n    LocationID, \n    FileName, \n"
            L"    FileLocation, \n    FileSize, \n    FileLastModifiedTime, \n    RemoteFile, \n"
            L"    Hash, \n    LastScanId, \n    DataTypeID, \n    StartTime, \n    StopTime, \n"
            L"    MinLatitude, \n    MaxLatitude, \n    MinLongitude, \n    MaxLongitude, \n"
            L"    GpsFixes, \n    Calibrations, \n    PingCount \n) \n"
            L"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
        static const std::wstring replace = L"INSERT OR REPLACE " + columns + L";";
        static const std::wstring insertNew = L"INSERT " + columns + L"\nON CONFLICT DO NOTHING;";
        VSqliteStatement& statement =
            StoreStatement(which, (which == VStoreStatement::InsertDataFile ? replace : insertNew).c_str());
        VStatementReset reset(statement);
        statement
            .Bind(1, file.DataFileID, file.LocationID, file.FileName, file.FileLocation, file.FileSize,
                  file.FileLastModifiedTime, file.RemoteFile, file.Hash, file.LastScanId, file.DataTypeID,
                  file.StartTime, file.StopTime, file.MinLatitude, file.MaxLatitude, file.MinLongitude,
                  file.MaxLongitude, gpsFixes, calibrations, file.PingCount)
            .Step();
        return sqlite3_changes64(Connection.Handle()) != 0;
    };
    // A replacing insert may delete rows (and their links), so the engine guards each one with a
    // statement journal: every page it changes is copied aside first, and that copy costs more than
    // the insert. A file stored for the first time usually has no row in the way and goes in
    // without one; only when a row holds its ID, or its name in its folder, is it replaced.
    const bool added = !file.DataFileID && insert(VStoreStatement::InsertNewDataFile);
    if (!added)
        insert(VStoreStatement::InsertDataFile);
    const std::int64_t id = Connection.LastInsertRowId();
    // Links left under the ID by a row removed without them go. A row just added above every
    // linked ID has none: the search for them would find nothing.
    if (added && !batch.HighestLinkedId)
    {
        VSqliteStatement& highest = StoreStatement(VStoreStatement::HighestLinkedId,
                                                   L"SELECT max(DataFileID) FROM DATAFILECALIBRATIONS;");
        VStatementReset reset(highest);
        for (const VSqliteRow& row : highest.Rows())
            batch.HighestLinkedId =
                row.IsNull(0) ? std::numeric_limits<std::int64_t>::min() : row.GetInt64(0);
    }
    if (!added || id <= batch.HighestLinkedId.value_or(std::numeric_limits<std::int64_t>::max()))
    {
        VSqliteStatement& deleteLinks =
            StoreStatement(VStoreStatement::DeleteCalibrationLinks,
                           L"DELETE FROM DATAFILECALIBRATIONS \nWHERE DataFileID = ?;");
        VStatementReset reset(deleteLinks);
        deleteLinks.Bind(1, id).Step();
    }

    for (const VCalValue& value : file.Calibrations)
    {
        // Start and end frequencies stand in the blob only.
        if (value.CalSettingID == 4 || value.CalSettingID == 5)
            continue;
        // The files of a batch mostly share their values: each is looked up once a transaction.
        // A NaN is bound as NULL and equals nothing, so it is looked up every time; -0 and 0 are
        // equal to the engine and are one value here too.
        const bool known = !value.HasValue || !std::isnan(value.Value);
        const VCalValueKey key{value.CalSettingID, value.HasValue,
                               value.HasValue && value.Value != 0 ? value.Value : 0.0,
                               value.HasValue ? value.FreqDataType : 0};
        std::optional<std::int64_t> calValueId;
        if (known)
        {
            if (const auto found = batch.CalValueIds.find(key); found != batch.CalValueIds.end())
                calValueId = found->second;
        }
        if (!calValueId)
        {
            VSqliteStatement& find =
                value.HasValue
                    ? StoreStatement(VStoreStatement::FindCalValue,
                                     L"SELECT CalValueID FROM CALVALUES WHERE CalID = ? AND Value = ? AND "
                                     L"FreqDataType = ?;")
                    : StoreStatement(VStoreStatement::FindEmptyCalValue,
                                     L"SELECT CalValueID FROM CALVALUES WHERE CalID = ? AND Value IS NULL;");
            VStatementReset reset(find);
            if (value.HasValue)
                find.Bind(1, value.CalSettingID, value.Value, value.FreqDataType);
            else
                find.Bind(1, value.CalSettingID);
            calValueId = find.QueryOptional<std::int64_t>();
            if (!calValueId)
            {
                VSqliteStatement& insertValue = StoreStatement(
                    VStoreStatement::InsertCalValue, L"INSERT INTO CALVALUES(\n    CalID, \n    Value, "
                                                     L"\n    FreqDataType \n) \nVALUES (?, ?, ?);");
                VStatementReset resetInsert(insertValue);
                insertValue
                    .Bind(1, value.CalSettingID,
                          value.HasValue ? std::optional<double>(value.Value) : std::nullopt,
                          value.FreqDataType)
                    .Step();
                calValueId = Connection.LastInsertRowId();
            }
            if (known)
                batch.CalValueIds.emplace(key, *calValueId);
        }
        VSqliteStatement& insertLink = StoreStatement(
            VStoreStatement::InsertCalibrationLink,
            L"INSERT INTO DATAFILECALIBRATIONS(\n    DataFileID, \n    CalValueID \n) \nVALUES (?, ?);");
        VStatementReset reset(insertLink);
        insertLink.Bind(1, id, *calValueId).Step();
        if (batch.HighestLinkedId)
            batch.HighestLinkedId = std::max(*batch.HighestLinkedId, id);
    }
    return id;
}

std::optional<std::pair<std::int64_t, std::wstring>>
VSqliteOstroluxDb::FindDataFile(const std::wstring& fileName, const std::wstring& folder)
{
    VScopedLock guard(Connection.Lock());
    return LookUpDataFile(fileName, folder);
}

std::optional<std::pair<std::int64_t, std::wstring>>
VSqliteOstroluxDb::LookUpDataFile(const std::wstring& fileName, const std::wstring& folder)
{
    VSqliteStatement& statement =
        StoreStatement(VStoreStatement::FindDataFile,
                       L"SELECT DataFileID, Hash FROM DATAFILES WHERE FileName=? AND FileLocation=?");
    VStatementReset reset(statement);
    statement.Bind(1, fileName, folder);
    return statement.QueryOptional<std::pair<std::int64_t, std::wstring>>();
}

std::optional<std::int64_t> VSqliteOstroluxDb::FindUnchangedDataFile(const std::wstring& fileName,
                                                                     const std::wstring& folder,
                                                                     const VDateTime& lastModified,
                                                                     std::int64_t fileSize)
{
    VScopedLock guard(Connection.Lock());
    return LookUpUnchangedDataFile(fileName, folder, lastModified, fileSize);
}

std::vector<VFileLookup> VSqliteOstroluxDb::LookUpDataFiles(const std::vector<VFileIdentity>& files)
{
    std::vector<VFileLookup> lookups(files.size());
    // One read transaction for them all: each lookup on its own begins and ends a read of the file,
    // with its locks, and that costs more than the lookup.
    VTransaction transaction(Connection);
    // The name is unique in its folder, so one probe finds the row, and says whether it is
    // unchanged (as LookUpUnchangedDataFile compares: a NULL counts as a difference) or else what
    // it holds (as LookUpDataFile).
    VSqliteStatement& statement =
        StoreStatement(VStoreStatement::LookUpDataFile,
                       L"SELECT DataFileID, datetime(FileLastModifiedTime)=datetime(?) AND FileSize=?, Hash\n"
                       L"FROM DATAFILES\nWHERE FileName=?\n  AND FileLocation=?;");
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        const VFileIdentity& file = files[i];
        VStatementReset reset(statement);
        sqlite3_clear_bindings(statement.Handle());
        statement.Bind(1, file.LastModified, file.FileSize, file.FileName, file.Folder);
        const VSqliteRows rows = statement.Rows();
        const VSqliteRowIterator first = rows.begin();
        if (first == rows.end())
            continue;
        const VSqliteRow row = *first;
        if (row.GetBool(1))
            lookups[i].UnchangedId = row.GetInt64(0);
        else
            lookups[i].Stored.emplace(row.GetInt64(0), row.GetString(2));
    }
    transaction.Commit();
    return lookups;
}

std::optional<std::int64_t> VSqliteOstroluxDb::LookUpUnchangedDataFile(const std::wstring& fileName,
                                                                       const std::wstring& folder,
                                                                       const VDateTime& lastModified,
                                                                       std::int64_t fileSize)
{
    VSqliteStatement& statement = StoreStatement(VStoreStatement::FindUnchangedDataFile,
                                                 L"SELECT DataFileID\nFROM DATAFILES\nWHERE FileName=?\n"
                                                 L"  AND FileLocation=?\n"
                                                 L"  AND datetime(FileLastModifiedTime)=datetime(?)\n"
                                                 L"  AND FileSize=?;");
    VStatementReset reset(statement);
    statement.Bind(1, fileName, folder, lastModified, fileSize);
    return statement.QueryOptional<std::int64_t>();
}

void VSqliteOstroluxDb::MarkDataFilesSeen(const std::vector<std::int64_t>& dataFileIds,
                                          std::int64_t locationId, const std::wstring& scanId)
{
    if (dataFileIds.empty())
        return;
    VScopedLock writing(WriteLock);
    VTransaction transaction(Connection);
    // The statements take the ids as a list of placeholders, so they are made again only when the
    // number of ids changes: a scan stamps batches of one size, and a last smaller one.
    if (!SeenStatements || SeenStatements->Count != dataFileIds.size())
    {
        SeenStatements.reset();
        const std::wstring ids = PlaceholderList(dataFileIds.size());
        SeenStatements.emplace(VSeenStatements{
            dataFileIds.size(),
            Connection.Prepare(L"UPDATE DATAFILES \nSET LastScanId = ?1 \nWHERE DataFileID IN " + ids),
            Connection.Prepare(
                L"UPDATE DATAFILES \nSET LocationID = ?1 \nWHERE LocationID != ?1 AND DataFileID IN " +
                ids)});
    }
    // The scan id is the one value that changes on a rescan. The location is written apart and only
    // where it differs (a file stored under another location): a column that an UPDATE sets has its
    // entries rewritten in every index that holds it, wanted or not, and the location stands first
    // in the wide indexes of the file list.
    const auto run = [&](VSqliteStatement& statement, const VSqlParameter& first)
    {
        VStatementReset reset(statement);
        sqlite3_clear_bindings(statement.Handle());
        statement.BindParameter(1, first);
        for (std::size_t i = 0; i < dataFileIds.size(); ++i)
            statement.Bind(static_cast<int>(i) + 2, dataFileIds[i]);
        while (!statement.Step())
        {
        }
    };
    run(SeenStatements->Stamp, ToSqlParameter(scanId));
    UnindexedChanges += sqlite3_changes64(Connection.Handle());
    run(SeenStatements->Move, ToSqlParameter(locationId));
    transaction.Commit();
}

bool VSqliteOstroluxDb::RemoveDataFilesNotSeen(std::int64_t locationId, const std::wstring& scanId)
{
    VScopedLock writing(WriteLock);
    VTransaction transaction(Connection);
    Connection.Execute(L"DELETE FROM DATAFILES \nWHERE LocationID = ? AND LastScanId != ?;", locationId,
                       scanId);
    Connection.Execute(L"UPDATE LOCATIONS SET LastScannedOn=? WHERE LocationID=?", VDateTime::NowUtc(),
                       locationId);
    UnindexedChanges += sqlite3_changes64(Connection.Handle());
    transaction.Commit();
    return true;
}

std::int64_t VSqliteOstroluxDb::CountDataFiles()
{
    VSqlQueryBuilder builder;
    builder.Select({L"COUNT(*)"}).From(L"DATAFILES");
    VScopedLock guard(Connection.Lock());
    return QueryScalar(Connection, builder);
}

} // namespace Ostrolux

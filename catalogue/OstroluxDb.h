#pragma once

#include "catalogue/Records.h"
#include "foundation/threads/CancellationToken.h"
#include "foundation/threads/Event.h"
#include "foundation/time/DateTime.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Ostrolux
{

// A calibration value of the catalogue and whether the user keeps the files that carry it.
struct VCalValueSelection : VDBCalValue
{
    bool Selected = false;
};

// The kinds of data-file filter; the kind number is the alternative's index in VDataFileFilter.
namespace DataFileFilters
{

// Degrees; an absent bound leaves that side open.
struct LatitudeRange
{
    std::optional<double> Min;
    std::optional<double> Max;
};
struct LongitudeRange
{
    std::optional<double> Min;
    std::optional<double> Max;
};
// VDateTime::Invalid leaves that end open.
struct TimeRange
{
    VDateTime From;
    VDateTime To;
};
// Data-type codes; none, or as many as there are types, means no restriction.
struct DataTypes
{
    std::vector<std::int64_t> Ids;
};
// Matched anywhere in the file name or folder (LIKE, so % and _ are wildcards).
struct Keywords
{
    std::vector<std::wstring> Values;
};
struct LocationAvailability
{
    bool IsAvailable = true;
};
// Every calibration value offered to the user, selected or not.
struct CalibrationSelection
{
    std::vector<VCalValueSelection> Selections;
};
struct PingCountRange
{
    std::optional<std::uint32_t> Min;
    std::optional<std::uint32_t> Max;
};

} // namespace DataFileFilters

using VDataFileFilter =
    std::variant<DataFileFilters::LatitudeRange, DataFileFilters::LongitudeRange, DataFileFilters::TimeRange,
                 DataFileFilters::DataTypes, DataFileFilters::Keywords, DataFileFilters::LocationAvailability,
                 DataFileFilters::CalibrationSelection, DataFileFilters::PingCountRange>;

// What the file list asks for.
struct VDataFileQuery
{
    // Rows to skip.
    std::int64_t Offset = 0;
    // Most rows to return; INT64_MAX means no limit.
    std::int64_t Limit = std::numeric_limits<std::int64_t>::max();
    // -1 the default order (by id), 0 to 10 a sort key, anything else no order.
    std::int32_t SortColumn = -1;
    bool SortDescending = false;
    // Every filter's condition must hold.
    std::vector<VDataFileFilter> Filters;
};

struct VDataFileQueryResult
{
    std::vector<VDBDataFile> Rows;
    std::int32_t Offset = 0;
    // Matching files, without limit and offset.
    std::int32_t TotalCount = 0;
    // 0 some file matches; 1 no location; 2 no data file at all; 3 none matches the filters.
    std::uint32_t EmptyReason = 0;
};

// A file as FindUnchangedDataFile asks about it: its name, its folder (ending in '/'), its last-write
// time and its size.
struct VFileIdentity
{
    std::wstring FileName;
    std::wstring Folder;
    VDateTime LastModified;
    std::int64_t FileSize = 0;
};

// What the catalogue holds of a file that a scan finds: the id of its row when that row is unchanged
// (FindUnchangedDataFile), else the id and hash of its row by name and folder, if any (FindDataFile).
struct VFileLookup
{
    std::optional<std::int64_t> UnchangedId;
    std::optional<std::pair<std::int64_t, std::wstring>> Stored;
};

// The catalogue: watched folders, the data files found in them, and the fixed tables of data
// types and calibration settings. Every operation throws DbError when a statement fails, unless
// it says otherwise. One object is shared by every thread that uses the catalogue.
class IOstroluxDb
{
public:
    virtual ~IOstroluxDb() = default;

    // Opens (or creates) the file and brings its schema to the current version: a file of an
    // older version is replaced by an empty catalogue, a newer one is refused (DbError, the file
    // untouched). When the start-up write fails for a full disk, the catalogue stays open for
    // reading and DbDiskFullError passes on (IsOpen() tells the two apart).
    virtual void Open() = 0;
    virtual bool IsOpen() = 0;
    // The packed schema version (major << 24 | minor << 16 | patch); 0 without SYSTEMINFO.
    virtual std::uint32_t GetDatabaseVersion() = 0;
    virtual void SetLastUpdated(const VDateTime& time) = 0;

    virtual std::vector<VDBDataType> GetDataTypes() = 0;
    virtual void AddDataTypes(const std::vector<VDBDataType>& types) = 0;
    virtual void AddCalibrations(const std::vector<VDBCalibration>& calibrations) = 0;
    virtual std::vector<VDBCalibration> GetCalibrations() = 0;
    virtual std::vector<VDBCalibration> GetCalibrationsWithoutStartEndFrequency() = 0;
    virtual std::vector<VDBCalValue> GetCalValues() = 0;

    // Refusals (blank, duplicate, nested folders) come back in the result's ErrorMessage.
    virtual VAddLocationResult AddLocation(const VDBLocation& location) = 0;
    virtual void DeleteLocations(const std::vector<std::int64_t>& locationIds) = 0;
    virtual std::vector<VDBLocation> GetLocations() = 0;
    virtual void SetLocationAvailable(std::int64_t locationId, bool isAvailable) = 0;

    virtual std::int64_t AddOrUpdateDataFile(const VDBDataFile& file) = 0;
    // Several files in one transaction, all or none: the ids of the stored rows in the files' order;
    // a failure stores none of them. One commit for many files costs about what one file costs.
    virtual std::vector<std::int64_t> AddOrUpdateDataFiles(const std::vector<VDBDataFile>& files) = 0;
    virtual std::optional<std::pair<std::int64_t, std::wstring>> FindDataFile(const std::wstring& fileName,
                                                                              const std::wstring& folder) = 0;
    virtual std::optional<std::int64_t> FindUnchangedDataFile(const std::wstring& fileName,
                                                              const std::wstring& folder,
                                                              const VDateTime& lastModified,
                                                              std::int64_t fileSize) = 0;
    // FindUnchangedDataFile of every file, and FindDataFile of each that is not unchanged, in the
    // files' order, in one read of the catalogue (a scan looks up a folder's files together): the
    // same answers for far less than one read a file.
    virtual std::vector<VFileLookup> LookUpDataFiles(const std::vector<VFileIdentity>& files) = 0;
    virtual void MarkDataFilesSeen(const std::vector<std::int64_t>& dataFileIds, std::int64_t locationId,
                                   const std::wstring& scanId) = 0;
    virtual bool RemoveDataFilesNotSeen(std::int64_t locationId, const std::wstring& scanId) = 0;
    virtual VDataFileQueryResult QueryDataFiles(const VDataFileQuery& query) = 0;
    virtual std::int64_t CountDataFiles() = 0;

    // Gathers the statistics with which the engine plans the queries, after files were added or
    // removed. Queries issued meanwhile do not wait for it; writes do. Once cancel is cancelled it
    // stops within moments, before or while it reads, and the statistics stay as they were until a
    // later call gathers them. Failures are logged, not thrown.
    virtual void UpdateStatistics(const VCancellationToken& cancel = VCancellationToken()) = 0;
    // Deletes the calibration values that no file links to, then gathers the statistics as
    // UpdateStatistics does, with the same cancellation (the deletion itself is not cancelled).
    virtual bool DeleteUnusedCalValues(const VCancellationToken& cancel = VCancellationToken()) = 0;
    // Raised on the UI thread with Status 1 after locations were deleted.
    virtual IEvent<VDbStatusChangedNotification>& StatusChangedEvent() = 0;
};

// A new catalogue object over the SQLite file at databasePath, keyed with key (an empty key leaves
// the file unencrypted); nothing is opened yet. The caller owns the object.
IOstroluxDb* CreateSqliteDb(const std::wstring& databasePath, const std::wstring& key);

} // namespace Ostrolux

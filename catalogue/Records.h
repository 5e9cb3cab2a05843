#pragma once

#include "catalogue/SqliteConnection.h"
#include "foundation/time/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Ostrolux
{

// One LOCATIONS row: a folder that the crawler watches.
struct VDBLocation
{
    // Absent for a location that is not stored yet.
    std::optional<std::int64_t> LocationID;
    // The folder as the user gave it (not normalised).
    std::wstring Path;
    // Whether the folder was reachable at the last scan.
    bool IsAvailable = false;
    // UTC; absent until a scan of the location completes.
    std::optional<VDateTime> LastScannedOn;
};

// The answer of IOstroluxDb::AddLocation.
struct VAddLocationResult
{
    // Present exactly when the location was stored.
    std::optional<std::int64_t> LocationID;
    // Empty on success, else the reason for the refusal.
    std::wstring ErrorMessage;
};

// One DATATYPES row: the reader type code (0xNN000000, stored as a positive integer) and its name.
struct VDBDataType
{
    std::uint32_t DataTypeID = 0;
    std::wstring DataTypeName;

    friend bool operator==(const VDBDataType&, const VDBDataType&) = default;
};

// One CALIBRATIONS row: a calibration setting id (1 to 5) and its name.
struct VDBCalibration
{
    VDBCalibration() = default;
    VDBCalibration(std::int32_t id, std::wstring name) : CalID(id), CalName(std::move(name)) {}

    std::int32_t CalID = 0;
    std::wstring CalName;

    // Case-sensitive on the name.
    friend bool operator==(const VDBCalibration&, const VDBCalibration&) = default;
};

// A distinct calibration value of the catalogue (one CALVALUES row with its setting's name).
struct VDBCalValue
{
    std::int32_t CalID = 0;
    std::wstring CalName;
    std::int64_t CalValueID = 0;
    // Absent when the stored value is NULL.
    std::optional<double> Value;
    std::int32_t FreqDataType = 0;
};

// One calibration value of one data file, as a reader found it.
struct VCalValue
{
    VCalValue() = default;
    VCalValue(std::int32_t calSettingID, bool hasValue, double value, std::int32_t freqDataType,
              std::int64_t calGroupID)
        : CalSettingID(calSettingID), HasValue(hasValue), Value(value), FreqDataType(freqDataType),
          CalGroupID(calGroupID)
    {
    }

    // 1 Frequency, 2 Transmitted pulse length, 3 Transmitted power, 4 Start frequency, 5 End frequency.
    std::int32_t CalSettingID = 0;
    // False when the file names the setting but gives no value.
    bool HasValue = false;
    // In the unit of GetCalSettingUnit; the smallest positive normal double until set.
    double Value = 2.2250738585072014e-308;
    // 0 not a channel frequency, 1 wideband, 2 narrowband.
    std::int32_t FreqDataType = 0;
    // -1 for no group; the frequencies of one wideband channel share one id.
    std::int64_t CalGroupID = -1;

    // Compares everything but CalGroupID; a NaN value equals nothing.
    friend bool operator==(const VCalValue& a, const VCalValue& b)
    {
        return a.CalSettingID == b.CalSettingID && a.HasValue == b.HasValue && a.Value == b.Value &&
               a.FreqDataType == b.FreqDataType;
    }
};

// One position of a file's track.
struct VGpsFix
{
    VGpsFix() = default;
    VGpsFix(const VDateTime& time, double latitude, double longitude)
        : Time(time), Latitude(latitude), Longitude(longitude)
    {
    }

    VDateTime Time;
    double Latitude = 0.0;
    double Longitude = 0.0;
};

// A calibration value with the file it belongs to; exists for its text form.
struct VDataFileCalValue
{
    std::optional<std::int64_t> DataFileID;
    VCalValue CalValue;
};

// One data file of the catalogue: what the crawler stores and what a query returns.
struct VDBDataFile
{
    // Absent for a file not stored yet.
    std::optional<std::int64_t> DataFileID;
    std::int64_t LocationID = 0;
    // File name with extension, no folder.
    std::wstring FileName;
    // The containing folder, ending in a separator.
    std::wstring FileLocation;
    std::int64_t FileSize = 0;
    VDateTime FileLastModifiedTime;
    // The file lies on a network share.
    bool RemoteFile = false;
    std::wstring Hash;
    // Id of the scan that last saw the file.
    std::wstring LastScanId;
    std::uint32_t DataTypeID = 0;
    // Filled by queries only.
    std::wstring DataTypeName;
    VDateTime StartTime;
    VDateTime StopTime;
    std::optional<double> MinLatitude;
    std::optional<double> MaxLatitude;
    std::optional<double> MinLongitude;
    std::optional<double> MaxLongitude;
    std::vector<VGpsFix> GpsFixes;
    std::vector<VCalValue> Calibrations;
    // Never stored or read.
    std::wstring Notes;
    // Filled by queries only: whether the file's location is available.
    bool IsLocationAvailable = false;
    std::int64_t PingCount = 0;
};

// Raised with Status 1 after locations were deleted.
struct VDbStatusChangedNotification
{
    std::int32_t Status = 0;
};

// Calibration-setting tables: names, units and the decimals readers round to ("" / "" / 4 for an
// unknown setting).
std::wstring GetCalSettingName(std::uint32_t calSettingID);
std::wstring GetCalSettingUnit(std::uint32_t calSettingID);
int GetCalSettingDecimals(const VCalValue& value);

// Blob layouts of the DATAFILES columns, little-endian: a 32-bit count N, then N packed elements
// (a track point: 8-byte ticks, latitude, longitude = 24 bytes; a calibration value: 4-byte setting,
// 1-byte flag, 8-byte value, 4-byte frequency type, 8-byte group = 25 bytes).
inline constexpr std::size_t GpsFixBlobSize = 24;
inline constexpr std::size_t CalValueBlobSize = 25;

VByteBuffer WriteGpsFixesBlob(const std::vector<VGpsFix>& fixes);
VByteBuffer WriteCalibrationsBlob(const std::vector<VCalValue>& values);
// A blob whose length is not exactly 4 + N x element size (NULL, empty, a lone count, a short or
// long blob) reads as an empty vector.
std::vector<VGpsFix> ReadGpsFixesBlob(VBlobView blob);
std::vector<VCalValue> ReadCalibrationsBlob(VBlobView blob);

// Diagnostic texts.
std::wstring ToString(const VDBCalibration& calibration);
std::wstring ToString(const VGpsFix& fix);
std::wstring ToString(const VDataFileCalValue& value);

// Row readers, by the column order of the catalogue's statements.
template <> VDBLocation ReadRow<VDBLocation>(const VSqliteRow& row);
template <> VDBDataType ReadRow<VDBDataType>(const VSqliteRow& row);
template <> VDBCalibration ReadRow<VDBCalibration>(const VSqliteRow& row);
template <> VDBCalValue ReadRow<VDBCalValue>(const VSqliteRow& row);
template <> VDBDataFile ReadRow<VDBDataFile>(const VSqliteRow& row);

} // namespace Ostrolux

/*
 * Converts the catalogue's records to and from their stored forms. The ReadRow specialisations
 * turn SQLite rows into records. Track points and calibration values are packed into little-endian
 * blobs and unpacked again. WriteBlob and ReadBlob frame a 32-bit element count followed by
 * fixed-size elements, and the lambdas of the public Write and Read functions fix each type's
 * field order through VLeWriter and VLeReader. The data-file row reader unpacks its two blob
 * columns through those same Read functions, so a changed field order must change writer and
 * reader together.
 */
#include "catalogue/Records.h"

#include "foundation/text/Format.h"

#include <bit>
#include <cstring>
#include <limits>
#include <new>

namespace Ostrolux
{

namespace
{

// One entry of the calibration setting table; the pointers refer to string literals, so entries
// live for the whole program.
struct VCalSetting
{
    const wchar_t* Name;
    const wchar_t* Unit;
    int Decimals;
};

// Indexed by setting id minus one: id 1 is Frequency and id 5 End frequency. Reordering entries
// changes what every stored id means.
constexpr VCalSetting CalSettings[] = {
    {L"Frequency", L"kHz", 2},       {L"Transmitted pulse length", L"ms", 3}, {L"Transmitted power", L"W", 5},
    {L"Start frequency", L"kHz", 2}, {L"End frequency", L"kHz", 2},
};
// Returned for every id outside the table, so lookups never fail; its 4 decimals apply to unknown
// settings.
constexpr VCalSetting UnknownCalSetting = {L"", L"", 4};

const VCalSetting& FindCalSetting(std::int64_t id)
{
    // Widening to 64 bits keeps any uint32 id unchanged for the bounds test. For example, id 0 or
    // id 6 gets the fallback and id 3 returns CalSettings[2].
    if (id >= 1 && id <= static_cast<std::int64_t>(std::size(CalSettings)))
        return CalSettings[id - 1];
    return UnknownCalSetting;
}

// Little-endian writer and reader over a byte block whose size the caller has checked.
class VLeWriter
{
public:
    explicit VLeWriter(std::uint8_t* data) : Data(data) {}

    // Writes the low sizeof(T) bytes of the value, least significant first: a uint32 0x0A0B0C0D
    // becomes 0D 0C 0B 0A. Doubles go through their bit pattern, so the exact bits are kept.
    // Signed values are widened first, so a CalGroupID of -1 writes eight 0xFF bytes.
    template <typename T> void Put(T value)
    {
        std::uint64_t bits;
        if constexpr (std::is_floating_point_v<T>)
            bits = std::bit_cast<std::uint64_t>(value);
        else
            bits = static_cast<std::uint64_t>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i)
            *Data++ = static_cast<std::uint8_t>(bits >> (8 * i));
    }

private:
    std::uint8_t* Data;
};

class VLeReader
{
public:
    explicit VLeReader(const std::uint8_t* data) : Data(data) {}

    // Reassembles sizeof(T) bytes, least significant first, and advances the cursor; the caller
    // must have checked that enough bytes remain. Narrowing back to a signed type restores
    // negatives, so four 0xFF bytes read as int32 -1.
    template <typename T> T Get()
    {
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bits |= static_cast<std::uint64_t>(*Data++) << (8 * i);
        // Only double is reinterpreted from its bits; every other type is converted as an integer.
        if constexpr (std::is_same_v<T, double>)
            return std::bit_cast<double>(bits);
        else
            return static_cast<T>(bits);
    }

private:
    const std::uint8_t* Data;
};

// The count and the elements, each written by writeElement.
template <typename T, typename F>
VByteBuffer WriteBlob(const std::vector<T>& elements, std::size_t elementSize, F writeElement)
{
    // The count is stored in 32 bits, so a larger vector is refused before any allocation.
    if (elements.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("Too many elements for a blob.");
    // Three track points need 4 + 3 × 24 = 76 bytes. Each writeElement call must write exactly
    // elementSize bytes to fill this buffer.
    VByteBuffer blob(4 + elements.size() * elementSize);
    VLeWriter writer(blob.Data);
    writer.Put(static_cast<std::uint32_t>(elements.size()));
    for (const T& element : elements)
        writeElement(writer, element);
    return blob;
}

// The elements, when the blob holds exactly as many as its count says; else none.
template <typename T, typename F>
std::vector<T> ReadBlob(VBlobView blob, std::size_t elementSize, F readElement)
{
    std::vector<T> elements;
    // A blob shorter than 5 bytes cannot hold an element, so an empty vector, written as a bare
    // 4-byte count, also reads back empty here.
    if (blob.Data == nullptr || blob.Size < 5)
        return elements;
    VLeReader reader(blob.Data);
    const std::uint32_t count = reader.Get<std::uint32_t>();
    // The size must match exactly. With a count of 2 and 24-byte fixes only a 52-byte blob is
    // read; 51 or 53 bytes give an empty vector rather than a partial one. The 64-bit product
    // keeps a huge stored count from wrapping.
    if (4 + static_cast<std::uint64_t>(count) * elementSize != blob.Size)
        return elements;
    elements.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        elements.push_back(readElement(reader));
    return elements;
}

// Checks for NULL first and yields an absent value in that case, without calling GetDouble.
std::optional<double> OptionalDouble(const VSqliteRow& row, int column)
{
    if (row.IsNull(column))
        return std::nullopt;
    return row.GetDouble(column);
}

} // namespace

std::wstring GetCalSettingName(std::uint32_t calSettingID)
{
    return FindCalSetting(calSettingID).Name;
}

std::wstring GetCalSettingUnit(std::uint32_t calSettingID)
{
    return FindCalSetting(calSettingID).Unit;
}

// Looks up by the value's CalSettingID; a negative id falls outside the table like any other
// unknown one.
int GetCalSettingDecimals(const VCalValue& value)
{
    return FindCalSetting(value.CalSettingID).Decimals;
}

VByteBuffer WriteGpsFixesBlob(const std::vector<VGpsFix>& fixes)
{
    return WriteBlob(fixes, GpsFixBlobSize,
                     [](VLeWriter& w, const VGpsFix& fix)
                     {
                         // Field order here must match the reader below: ticks, latitude,
                         // longitude.
                         w.Put(fix.Time.Ticks());
                         w.Put(fix.Latitude);
                         w.Put(fix.Longitude);
                     });
}

VByteBuffer WriteCalibrationsBlob(const std::vector<VCalValue>& values)
{
    return WriteBlob(values, CalValueBlobSize,
                     [](VLeWriter& w, const VCalValue& value)
                     {
                         // 25 bytes per value: setting, one flag byte (1 or 0), value, frequency
                         // type and group. The reader consumes them in the same order and widths.
                         w.Put(value.CalSettingID);
                         w.Put(static_cast<std::uint8_t>(value.HasValue ? 1 : 0));
                         w.Put(value.Value);
                         w.Put(value.FreqDataType);
                         w.Put(value.CalGroupID);
                     });
}

std::vector<VGpsFix> ReadGpsFixesBlob(VBlobView blob)
{
    return ReadBlob<VGpsFix>(blob, GpsFixBlobSize,
                             [](VLeReader& r)
                             {
                                 // Reads in the writer's order; the time is rebuilt from its
                                 // ticks.
                                 const VDateTime time(r.Get<std::int64_t>());
                                 const double latitude = r.Get<double>();
                                 const double longitude = r.Get<double>();
                                 return VGpsFix(time, latitude, longitude);
                             });
}

std::vector<VCalValue> ReadCalibrationsBlob(VBlobView blob)
{
    return ReadBlob<VCalValue>(blob, CalValueBlobSize,
                               [](VLeReader& r)
                               {
                                   VCalValue value;
                                   value.CalSettingID = r.Get<std::int32_t>();
                                   // Any nonzero flag byte counts as true.
                                   value.HasValue = r.Get<std::uint8_t>() != 0;
                                   value.Value = r.Get<double>();
                                   value.FreqDataType = r.Get<std::int32_t>();
                                   value.CalGroupID = r.Get<std::int64_t>();
                                   return value;
                               });
}

std::wstring ToString(const VDBCalibration& calibration)
{
    return Format(L"[Cal Id:%d, Cal Name:'%s']", calibration.CalID, calibration.CalName);
}

std::wstring ToString(const VGpsFix& fix)
{
    return Format(L"[GpsFix Time: %s, Position: <%f, %f>]", fix.Time.ToString(), fix.Longitude, fix.Latitude);
}

std::wstring ToString(const VDataFileCalValue& value)
{
    const std::wstring id =
        value.DataFileID ? Format(L"%lld", static_cast<long long>(*value.DataFileID)) : L"<none>";
    const VCalValue& cal = value.CalValue;
    return Format(
        L"DataFileID: %s\nHasValue; %s\nCalSettingID: %s\nValue: %s\nFreqDataType: %s\nCalGroupID: %s\n", id,
        Format(L"%u", static_cast<unsigned>(cal.HasValue ? 1 : 0)),
        Format(L"%u", static_cast<std::uint32_t>(cal.CalSettingID)), Format(L"%f", cal.Value),
        Format(L"%u", static_cast<std::uint32_t>(cal.FreqDataType)),
        Format(L"%lld", static_cast<long long>(cal.CalGroupID)));
}

template <> VDBLocation ReadRow<VDBLocation>(const VSqliteRow& row)
{
    VDBLocation location;
    location.LocationID = row.GetInt64(0);
    location.Path = row.GetString(1);
    // A NULL scan time leaves LastScannedOn absent.
    if (!row.IsNull(2))
        location.LastScannedOn = row.GetDateTime(2);
    location.IsAvailable = row.GetBool(3);
    return location;
}

template <> VDBDataType ReadRow<VDBDataType>(const VSqliteRow& row)
{
    // The type id is read as 64 bits and narrowed to 32.
    return VDBDataType{static_cast<std::uint32_t>(row.GetInt64(0)), row.GetString(1)};
}

template <> VDBCalibration ReadRow<VDBCalibration>(const VSqliteRow& row)
{
    return VDBCalibration(row.GetInt32(0), row.GetString(1));
}

template <> VDBCalValue ReadRow<VDBCalValue>(const VSqliteRow& row)
{
    VDBCalValue value;
    value.CalID = row.GetInt32(0);
    value.CalName = row.GetString(1);
    value.CalValueID = row.GetInt64(2);
    value.Value = OptionalDouble(row, 3);
    value.FreqDataType = row.GetInt32(4);
    return value;
}

template <> VDBDataFile ReadRow<VDBDataFile>(const VSqliteRow& row)
{
    VDBDataFile file;
    // Indexes 0 to 20 must follow the column order of the statement that produced the row. A blob
    // in column 17 or 19 that does not match its layout yields an empty vector, not an error.
    // Notes is not read and stays empty.
    file.DataFileID = row.GetInt64(0);
    file.LocationID = row.GetInt64(1);
    file.FileName = row.GetString(2);
    file.FileLocation = row.GetString(3);
    file.FileSize = row.GetInt64(4);
    file.FileLastModifiedTime = row.GetDateTime(5);
    file.RemoteFile = row.GetBool(6);
    file.Hash = row.GetString(7);
    file.LastScanId = row.GetString(8);
    file.DataTypeID = static_cast<std::uint32_t>(row.GetInt64(9));
    file.DataTypeName = row.GetString(10);
    file.StartTime = row.GetDateTime(11);
    file.StopTime = row.GetDateTime(12);
    // Each bound is read on its own, so one NULL bound leaves the others intact.
    file.MinLatitude = OptionalDouble(row, 13);
    file.MaxLatitude = OptionalDouble(row, 14);
    file.MinLongitude = OptionalDouble(row, 15);
    file.MaxLongitude = OptionalDouble(row, 16);
    file.GpsFixes = ReadGpsFixesBlob(row.GetBlob(17));
    file.IsLocationAvailable = row.GetBool(18);
    file.Calibrations = ReadCalibrationsBlob(row.GetBlob(19));
    file.PingCount = row.GetInt64(20);
    return file;
}

} // namespace Ostrolux

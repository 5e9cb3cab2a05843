/*
 * Turns catalogue records into the texts of the results list: the fixed cells of a data-file row,
 * the calibration text of one setting, and file sizes in megabytes and back. GetListFilesCellText
 * picks the cell by column; any column past the fixed ones goes through FormatCalibrationValues,
 * which joins the setting's values, builds wideband frequencies with WidebandPiece and then thins
 * repeats with DropNeighbourDuplicates. Every number goes through FormatResultNumber, so bounds
 * and calibration values read alike.
 */
#include "app/ResultsText.h"

#include "foundation/text/Format.h"
#include "foundation/text/NumberText.h"
#include "foundation/text/Strings.h"

#include <charconv>
#include <cwchar>

namespace Ostrolux
{

namespace
{

constexpr double BytesPerMegabyte = 1048576.0;
constexpr int FrequencySettingId = 1;
constexpr int StartFrequencySettingId = 4;
constexpr int EndFrequencySettingId = 5;
constexpr int WidebandFrequency = 1;

// Drops every piece (cut at ',') that equals the piece kept just before it.
std::wstring DropNeighbourDuplicates(const std::wstring& text)
{
    std::vector<std::wstring> kept;
    size_t start = 0;
    while (true)
    {
        const size_t comma = text.find(L',', start);
        std::wstring piece =
            text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
        // Only the last kept piece is compared, so a repeat that is not adjacent stays: "38.0,
        // 38.0, 70.0, 38.0" becomes "38.0, 70.0, 38.0". The comparison trims, but the untrimmed
        // piece is what is kept, so its leading space survives the join.
        if (kept.empty() || !IsEqualNoCase(Trim(kept.back()), Trim(piece)))
            kept.push_back(std::move(piece));
        if (comma == std::wstring::npos)
            break;
        start = comma + 1;
    }
    std::wstring joined;
    for (size_t i = 0; i < kept.size(); ++i)
    {
        if (i > 0)
            joined += L',';
        joined += kept[i];
    }
    return joined;
}

// Scans every entry of the nominal's group in order: a start entry restarts the piece as "start-",
// an end entry appends "end (nominal)"; start 34, end 42 and nominal 38 give "34.0-42.0 (38.0)".
std::wstring WidebandPiece(const std::vector<VCalValue>& values, const VCalValue& nominal)
{
    std::wstring piece;
    for (const VCalValue& entry : values)
    {
        if (entry.CalGroupID != nominal.CalGroupID)
            continue;
        if (entry.CalSettingID == StartFrequencySettingId)
            piece = FormatResultNumber(entry.Value) + L"-";
        else if (entry.CalSettingID == EndFrequencySettingId)
            piece += FormatResultNumber(entry.Value) + L" (" + FormatResultNumber(nominal.Value) + L")";
    }
    return piece;
}

} // namespace

std::wstring FormatResultNumber(double value)
{
    return FormatDouble(value, 15, 15, 1);
}

std::wstring FormatBound(const std::optional<double>& bound)
{
    return bound ? FormatResultNumber(*bound) : std::wstring();
}

std::wstring FormatFileSizeMB(int64_t bytes)
{
    return Format(L"%f", static_cast<double>(bytes) / BytesPerMegabyte);
}

double ParseFileSizeMB(const std::wstring& text)
{
    std::string narrow;
    // from_chars reads only char and ignores the locale, so the text is narrowed first; any
    // non-ASCII character gives 0.
    for (wchar_t c : Trim(text))
    {
        if (c > 0x7F)
            return 0;
        narrow += static_cast<char>(c);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    // Text after the number is accepted, as long as something was read: "1.5MB" gives 1.5, "MB"
    // gives 0.
    return error == std::errc() && end != narrow.data() ? value : 0;
}

std::wstring FormatCalibrationValues(const std::vector<VCalValue>& values, int calSettingId)
{
    std::wstring result;
    for (const VCalValue& value : values)
    {
        if (value.CalSettingID != calSettingId || !value.HasValue)
            continue;
        const std::wstring piece =
            calSettingId == FrequencySettingId && value.FreqDataType == WidebandFrequency
                ? WidebandPiece(values, value)
                : FormatResultNumber(value.Value);
        // Pieces are joined with ", " here and later split at ",", so the duplicate check sees
        // each piece with its leading space.
        result = result.empty() ? piece : result + L", " + piece;
    }
    return result.empty() ? result : DropNeighbourDuplicates(result);
}

std::wstring GetListFilesCellText(const VDBDataFile& row, int column, int calSettingId)
{
    switch (column)
    {
    case 0:
        return row.FileName;
    case 1:
        return row.DataTypeName;
    case 2:
        return row.FileLocation;
    case 3:
        return FormatFileSizeMB(row.FileSize);
    case 4:
        return row.IsLocationAvailable ? L"Yes" : L"No";
    case 5:
        return row.StartTime.ToLocaleString(true);
    case 6:
        return row.StopTime.ToLocaleString(true);
    case 7:
        return FormatBound(row.MinLatitude);
    case 8:
        return FormatBound(row.MaxLatitude);
    case 9:
        return FormatBound(row.MinLongitude);
    case 10:
        return FormatBound(row.MaxLongitude);
    case 11:
        // A ping count of 0 shows as an empty cell rather than "0".
        return row.PingCount == 0 ? std::wstring() : std::to_wstring(row.PingCount);
    default:
        break;
    }
    std::wstring text = FormatCalibrationValues(row.Calibrations, calSettingId);
    if (text.size() > MaxCalibrationCellLength)
        text = text.substr(0, MaxCalibrationCellLength - 3) + L"...";
    return text;
}

} // namespace Ostrolux

#pragma once

// The texts of the results: the cells of the results list, the calibration text that the list and
// the CSV export share, and the file size in megabytes that opening files reads back. Qt-free; the
// times follow the user's locale (VDateTime::ToLocaleString), the numbers never do.

#include "catalogue/Records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Ostrolux
{

// The fixed columns of the results list; the calibration columns follow them.
inline constexpr int ListFilesFixedColumnCount = 12;
inline constexpr int ListFilesFolderColumn = 2;
inline constexpr int ListFilesSizeColumn = 3;
// A calibration cell longer than this is cut to its first 256 characters and "...".
inline constexpr size_t MaxCalibrationCellLength = 259;

// The values of one calibration setting as one text: each value with a value, in order, joined by
// ", "; a wideband frequency reads "start-end (nominal)" from the entries of its group; then every
// piece (split at ",") equal to the piece kept before it (trimmed, case-insensitive) is dropped.
std::wstring FormatCalibrationValues(const std::vector<VCalValue>& values, int calSettingId);

// A bound or calibration value: 15 decimals at most, 15 significant digits, at least 1 decimal
// (38 reads 38.0); empty for no value.
std::wstring FormatResultNumber(double value);
std::wstring FormatBound(const std::optional<double>& bound);
// Bytes / 1,048,576 with six decimals: 1,048,576 reads "1.000000".
std::wstring FormatFileSizeMB(int64_t bytes);
// The megabytes of a FormatFileSizeMB text, read without the locale; 0 when it does not parse.
double ParseFileSizeMB(const std::wstring& text);

// The text of one cell: column 0 to 11 the fixed columns, a further column the calibration text of
// the setting calSettingId (cut to MaxCalibrationCellLength).
std::wstring GetListFilesCellText(const VDBDataFile& row, int column, int calSettingId);

} // namespace Ostrolux

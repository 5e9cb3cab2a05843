// The cells of the results list: the fixed columns' texts, the calibration text of a setting (wideband
// groups, neighbouring duplicates) and the cut of a long calibration cell.
#include "app/ResultsText.h"

#include "tests/support/TimeSettings.h"

#include <cmath>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

// Builds a value with no group (-1), unlike the group 7 that Wideband uses. The fourth constructor
// argument is 2 for setting 1 and 0 for every other setting.
VCalValue Narrow(double value, int settingId = 1)
{
    return VCalValue(settingId, true, value, settingId == 1 ? 2 : 0, -1);
}

// A wideband channel: nominal frequency, start and end in group 7 (the entries given).
std::vector<VCalValue> Wideband(std::optional<double> start, std::optional<double> end, double nominal = 38)
{
    std::vector<VCalValue> values{VCalValue(1, true, nominal, 1, 7)};
    if (start)
        values.emplace_back(4, true, *start, 0, 7);
    if (end)
        values.emplace_back(5, true, *end, 0, 7);
    return values;
}

TEST(ResultsText, CalibrationTexts)
{
    struct Case
    {
        const char* Name;
        std::vector<VCalValue> Values;
        int SettingId;
        std::wstring Expected;
    };
    // Only neighbouring equal values merge, so {38, 38, 120} gives "38.0, 120.0" but {38, 120, 38}
    // keeps both 38s. Only values of the asked setting appear, and a value whose second argument
    // is false adds nothing. A wideband group shows "start-end (nominal)", or just "start-" when
    // it has no end. Most values show one decimal, but 0.000256 keeps all its digits.
    const Case cases[] = {
        {"wideband group", Wideband(34, 45), 1, L"34.0-45.0 (38.0)"},
        {"wideband without end", Wideband(34, std::nullopt), 1, L"34.0-"},
        {"two narrowband channels", {Narrow(38), Narrow(120)}, 1, L"38.0, 120.0"},
        {"same channel twice", {Narrow(38), Narrow(38)}, 1, L"38.0"},
        {"neighbours only", {Narrow(38), Narrow(120), Narrow(38)}, 1, L"38.0, 120.0, 38.0"},
        {"duplicate after the first", {Narrow(38), Narrow(38), Narrow(120)}, 1, L"38.0, 120.0"},
        {"other setting", {Narrow(38), Narrow(0.000256, 2), Narrow(1000, 3)}, 3, L"1000.0"},
        {"no value", {VCalValue(3, false, 5, 0, -1)}, 3, L""},
        {"none", {}, 1, L""},
        {"many decimals", {Narrow(0.000256, 2)}, 2, L"0.000256"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatCalibrationValues(c.Values, c.SettingId), c.Expected) << c.Name;
}

TEST(ResultsText, CellsOfTheFixedColumns)
{
    // The C locale fixes the decimal point to '.', so the numbers expected below are the same on
    // every machine.
    Ostrolux::Test::VScopedUserLocale locale(MakeCUserLocale());
    VDBDataFile row;
    row.FileName = L"D20230101-T000000.raw";
    row.DataTypeName = L"ME70";
    row.FileLocation = L"/data/survey/";
    // 1048576 bytes is one mebibyte, which column 3 shows as 1.000000.
    row.FileSize = 1048576;
    row.IsLocationAvailable = true;
    row.StartTime = VDateTime(2023, 1, 1, 0, 0, 0, 1234);
    row.StopTime = VDateTime(2023, 1, 1, 1, 30, 0, 0);
    row.MinLatitude = -42.88;
    row.MaxLatitude = 147;
    // A ping count of zero leaves column 11 empty, while a count of 1 further down shows "1".
    row.PingCount = 0;
    // Latitudes keep their digits but always get at least one decimal, so 147 becomes 147.0.
    // Columns 9 and 10 are empty for this row.
    const std::wstring expected[] = {L"D20230101-T000000.raw",
                                     L"ME70",
                                     L"/data/survey/",
                                     L"1.000000",
                                     L"Yes",
                                     VDateTime(2023, 1, 1, 0, 0, 0, 1234).ToLocaleString(true),
                                     VDateTime(2023, 1, 1, 1, 30, 0, 0).ToLocaleString(true),
                                     L"-42.88",
                                     L"147.0",
                                     L"",
                                     L"",
                                     L""};
    for (int column = 0; column < ListFilesFixedColumnCount; ++column)
        EXPECT_EQ(GetListFilesCellText(row, column, -1), expected[column]) << "column " << column;
    EXPECT_NE(expected[5].find(L"00:00:00.1234"), std::wstring::npos) << "the time keeps its fraction";

    row.PingCount = 1;
    row.IsLocationAvailable = false;
    row.FileSize = 0;
    EXPECT_EQ(GetListFilesCellText(row, 11, -1), L"1");
    EXPECT_EQ(GetListFilesCellText(row, 4, -1), L"No");
    EXPECT_EQ(GetListFilesCellText(row, 3, -1), L"0.000000");
}

TEST(ResultsText, LongCalibrationCellsAreCutAt259Characters)
{
    // count distinct values 101.0, 102.0, ... (5 characters each, ", " between them: 7 * count - 2
    // characters), the first one with extraDigits more digits.
    const auto row = [](int count, int extraDigits)
    {
        VDBDataFile file;
        // The first value is 10^(2+extraDigits). For example, extraDigits 2 gives 10000.0, which
        // is two characters longer than 101.0.
        file.Calibrations.push_back(Narrow(std::pow(10.0, 2 + extraDigits)));
        // The other values run from 101.0 to (100+count-1).0. They are distinct, so none merge
        // with a neighbour.
        for (int i = 1; i < count; ++i)
            file.Calibrations.push_back(Narrow(100 + i));
        return file;
    };
    struct Case
    {
        int Count;
        int ExtraDigits;
        size_t Length;
    };
    // The length is 7*count-2+extraDigits. 37 values with 2 extra digits give 259 characters,
    // which are kept whole. 37 values with 3 give 260 and 38 values with 4 give 268; both are cut
    // to their first 256 characters plus "...".
    for (const Case& c : {Case{37, 2, 259}, Case{37, 3, 260}, Case{38, 4, 268}})
    {
        const VDBDataFile file = row(c.Count, c.ExtraDigits);
        const std::wstring text = FormatCalibrationValues(file.Calibrations, 1);
        ASSERT_EQ(text.size(), c.Length);
        // Column 12 with setting 1 shows the text FormatCalibrationValues gives for that setting,
        // cut when it passes 259 characters.
        const std::wstring cell = GetListFilesCellText(file, 12, 1);
        if (c.Length <= 259)
            EXPECT_EQ(cell, text);
        else
            EXPECT_EQ(cell, text.substr(0, 256) + L"...");
        EXPECT_LE(cell.size(), 259u);
    }
}

TEST(ResultsText, FileSizesReadBackWithoutTheLocale)
{
    EXPECT_DOUBLE_EQ(ParseFileSizeMB(FormatFileSizeMB(1048576LL * 1001)), 1001.0);
    EXPECT_DOUBLE_EQ(ParseFileSizeMB(L"1000.900000"), 1000.9);
    // Empty or non-numeric text reads as 0. "1,5" reads as 1, because the parse takes '.' as the
    // decimal point whatever the locale and stops at the comma.
    EXPECT_EQ(ParseFileSizeMB(L""), 0);
    EXPECT_EQ(ParseFileSizeMB(L"abc"), 0);
    EXPECT_EQ(ParseFileSizeMB(L"1,5"), 1);
}

} // namespace
} // namespace Ostrolux

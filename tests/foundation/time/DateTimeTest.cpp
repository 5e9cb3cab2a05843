/*
 * Tests VDateTime, a signed 64-bit tick count with 10,000 ticks per second, where tick 0 is
 * 1970-01-01 (MinValue) and the default value is the Invalid sentinel. The tests build values from
 * calendar fields, which carry over when out of range, and split them back. They cover the storage
 * text written by ToString and read by TryParse, and arithmetic with doubles, which rounds half
 * away from zero. They also cover conversion to and from FILETIME, SYSTEMTIME, TDateTime and Unix
 * timespec, conversion to local time under POSIX time-zone rules, and locale-based formatting.
 * Tests that change the time zone, user locale or environment restore it through scoped helpers or
 * saved values.
 */
#include "foundation/time/DateTime.h"

#include "foundation/text/UserLocale.h"
#include "tests/support/TimeSettings.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

// POSIX rules of the two zones, so that no installed time-zone data is needed.
const char* const Berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
// Five hours behind UTC in winter. The 2021 cases at 738 cross both daylight-saving switches.
const char* const NewYork = "EST5EDT,M3.2.0,M11.1.0";

// 946,684,800 seconds lie between 1970 and 2000; multiplied by 10,000 ticks per second this gives
// the value checked at 421.
constexpr int64_t TicksOf2000 = 946'684'800LL * 10'000;
// The count of 100-nanosecond FILETIME units between 1601-01-01 and 1970-01-01. The case at 636
// maps it to 1970-01-01.
constexpr uint64_t FileTimeOf1970 = 116'444'736'000'000'000ULL;

// Prints every SYSTEMTIME field, including the day of week. The year is padded to five digits so
// that years above 9999, such as 30828, compare like the others.
std::wstring Text(const SYSTEMTIME& st)
{
    wchar_t buffer[64];
    swprintf(buffer, 64, L"%05d-%02d-%02d %02d:%02d:%02d.%03d dow %d", st.wYear, st.wMonth, st.wDay, st.wHour,
             st.wMinute, st.wSecond, st.wMilliseconds, st.wDayOfWeek);
    return buffer;
}

SYSTEMTIME Fields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    // Omitted time fields default to zero.
    return MakeSystemTime(year, month, day, hour, minute, second, ms);
}

} // namespace

// Invalid is int64 min + 1, so it sorts below MinValue (tick 0). MaxValue is the last tick of
// 2999: adding one tick gives 3000-01-01.
TEST(DateTimeValue, SpecialValuesAndDefault)
{
    const VDateTime unset;
    EXPECT_EQ(unset.Ticks(), std::numeric_limits<int64_t>::min() + 1);
    EXPECT_TRUE(unset.IsInvalid());
    EXPECT_FALSE(unset.IsValid());
    EXPECT_EQ(unset, VDateTime::Invalid());
    EXPECT_LT(unset, VDateTime::MinValue());
    EXPECT_EQ(VDateTime::MinValue().Ticks(), 0);
    EXPECT_EQ(VDateTime::MaxValue().ToString(), L"2999-12-31 23:59:59.999");
    // Even int64 max still formats; the year simply grows past four digits.
    EXPECT_EQ(VDateTime(std::numeric_limits<int64_t>::max()).ToString(), L"29229672-06-17 17:31:17.580");
    EXPECT_EQ(VDateTime::MaxValue().SubSecondTicks(), 9999);
    EXPECT_EQ(VDateTime::MaxValue() + VDateTime(int64_t{1}), VDateTime(3000, 1, 1));
    EXPECT_EQ(VDateTime::TicksPerYear(), 365 * VDateTime::TicksPerDay());
}

TEST(DateTimeValue, BuildsFromFieldsAndSplitsBack)
{
    struct Case
    {
        int Year, Month, Day, Hour, Minute, Second, SubTicks;
        const wchar_t* Expected; // ToString
    };
    // Fields that overflow carry forward. 2021 has only 28 days in February, so day 31 becomes
    // March 3. Hour 24 on 2100-02-28 becomes March 1, because 2100 is divisible by 100 but not by
    // 400 and so is not a leap year. Month 14 of 2020 is February 2021. ToString shows
    // milliseconds, so 1234 sub-second ticks print as ".123".
    const Case cases[] = {
        {1970, 1, 1, 0, 0, 0, 0, L"1970-01-01 00:00:00.000"},
        {2020, 2, 29, 13, 5, 9, 1234, L"2020-02-29 13:05:09.123"},
        {2000, 2, 29, 23, 59, 59, 9999, L"2000-02-29 23:59:59.999"},
        {2100, 2, 28, 24, 0, 0, 0, L"2100-03-01 00:00:00.000"},      // 2100 is no leap year
        {2021, 2, 31, 0, 0, 0, 0, L"2021-03-03 00:00:00.000"},       // out-of-range fields add up
        {2020, 14, 1, 0, 0, 0, 0, L"2021-02-01 00:00:00.000"},       // months run on into the next year
        {1969, 3, 1, 0, 0, 0, 0, L"1970-03-01 00:00:00.000"},        // earlier years act as 1970
        {2024, 1, 31, 14, 5, 9, 10'000, L"2024-01-31 14:05:10.000"}, // 10000 ticks are a second
        {12345, 6, 7, 8, 9, 10, 1112, L"12345-06-07 08:09:10.111"},  // a fifth digit of the year
    };
    for (const Case& c : cases)
    {
        const VDateTime value(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second, c.SubTicks);
        EXPECT_EQ(value.ToString(), c.Expected) << c.Year << "-" << c.Month << "-" << c.Day;
    }
    EXPECT_EQ(VDateTime(2000, 1, 1).Ticks(), TicksOf2000);

    const VDateTime value(2020, 2, 29, 13, 5, 9, 1234);
    EXPECT_EQ(value.Year(), 2020);
    EXPECT_EQ(value.Month(), 2);
    EXPECT_EQ(value.Day(), 29);
    EXPECT_EQ(value.Hour(), 13);
    EXPECT_EQ(value.Minute(), 5);
    EXPECT_EQ(value.Second(), 9);
    EXPECT_EQ(value.SubSecondTicks(), 1234);
    // With true, all four sub-second tick digits are printed. ToString prints only three.
    EXPECT_EQ(value.ToTimeString(true), L"13:05:09.1234");
    EXPECT_EQ(value.ToTimeString(false), L"13:05:09");
    EXPECT_EQ(value.Date().ToString(), L"2020-02-29 00:00:00.000");
    // TimeOfDay returns the time since midnight as a duration value, the same value FromTimeOfDay
    // builds.
    EXPECT_EQ(value.TimeOfDay(), VDateTime::FromTimeOfDay(13, 5, 9, 1234));
}

TEST(DateTimeValue, NegativeValuesReadAsTheEpoch)
{
    struct Case
    {
        VDateTime Value;
        const wchar_t* Text; // ToString
        int SubTicks;
    };
    // Calendar fields of a negative value read as the epoch, but SubSecondTicks takes the value
    // modulo 10,000 as a positive number. For example, -123,456,789 leaves -6,789, and -6,789 +
    // 10,000 = 3,211, which ToString shows as ".321".
    const Case cases[] = {
        {VDateTime::Invalid(), L"1970-01-01 00:00:00.000", 0},
        {VDateTime(int64_t{-1}), L"1970-01-01 00:00:00.999", 9999}, // the value modulo 10000
        {VDateTime(int64_t{-123'456'789}), L"1970-01-01 00:00:00.321", 3211},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.Value.ToString(), c.Text);
        EXPECT_EQ(c.Value.SubSecondTicks(), c.SubTicks);
        EXPECT_EQ(Text(c.Value.ToSystemTime()), L"01970-01-01 00:00:00.000 dow 0");
        EXPECT_EQ(c.Value.Year(), 1970);
        EXPECT_EQ(c.Value.Hour(), 0);
    }
    EXPECT_EQ(VDateTime::Invalid().Date(), VDateTime::MinValue());
    EXPECT_EQ(VDateTime::Invalid().TimeOfDay().Ticks(), 0);
    // For a valid value the conversion leaves wDayOfWeek at 0xFFFF instead of computing it. For
    // the negative values at 454 it is 0.
    EXPECT_EQ(VDateTime(2020, 2, 29, 13, 5, 9, 1234).ToSystemTime().wDayOfWeek, 0xFFFF);
}

TEST(DateTimeValue, ValidityTests)
{
    struct Case
    {
        int Year, Month, Day;
        bool Expected;
    };
    // Valid dates run from 1970-01-01 to 2999-12-31, months 1 to 12, and days within the month,
    // with the Gregorian leap years.
    const Case dates[] = {{2000, 2, 29, true},   {2100, 2, 29, false}, {2024, 2, 29, true},
                          {2023, 2, 29, false},  {3000, 1, 1, false},  {2999, 12, 31, true},
                          {1969, 12, 31, false}, {1970, 1, 1, true},   {2020, 0, 1, false},
                          {2020, 13, 1, false},  {2020, 4, 31, false}, {2020, 4, 0, false}};
    for (const Case& c : dates)
        EXPECT_EQ(VDateTime::IsValidDate(c.Year, c.Month, c.Day), c.Expected)
            << c.Year << "-" << c.Month << "-" << c.Day;

    // Hours run 0 to 23, minutes and seconds 0 to 59, and sub-second ticks 0 to 9,999.
    EXPECT_TRUE(VDateTime::IsValidDateTime(2020, 1, 1, 23, 59, 59, 9999));
    EXPECT_FALSE(VDateTime::IsValidDateTime(2020, 1, 1, 24, 0, 0, 0));
    EXPECT_FALSE(VDateTime::IsValidDateTime(2020, 1, 1, -1, 0, 0, 0));
    EXPECT_FALSE(VDateTime::IsValidDateTime(2020, 1, 1, 0, 60, 0, 0));
    EXPECT_FALSE(VDateTime::IsValidDateTime(2020, 1, 1, 0, 0, -1, 0));
    EXPECT_FALSE(VDateTime::IsValidDateTime(2020, 1, 1, 0, 0, 0, 10'000));
    EXPECT_FALSE(VDateTime::IsValidDateTime(2020, 2, 30, 0, 0, 0, 0));
}

TEST(DateTimeValue, ArithmeticAndInvalidOperands)
{
    const VDateTime instant(2020, 1, 1, 12, 0, 0, 0);
    const VDateTime hour = VDateTime::FromTimeOfDay(1, 0, 0, 0);
    EXPECT_EQ((instant + hour).ToString(), L"2020-01-01 13:00:00.000");
    EXPECT_EQ((instant - hour).ToString(), L"2020-01-01 11:00:00.000");
    EXPECT_EQ(instant - VDateTime(2020, 1, 1), VDateTime::FromTimeOfDay(12, 0, 0, 0));
    // The + and - operators return Invalid when either operand is Invalid.
    EXPECT_TRUE((VDateTime::Invalid() + hour).IsInvalid());
    EXPECT_TRUE((instant - VDateTime::Invalid()).IsInvalid());

    // The in-place additions do not test for Invalid: the raw count changes.
    VDateTime raw = VDateTime::Invalid();
    raw.AddSeconds(1.0);
    EXPECT_TRUE(raw.IsValid());
    // One second is 10,000 ticks. Once moved off the sentinel, the value counts as valid.
    EXPECT_EQ(raw.Ticks(), VDateTime::Invalid().Ticks() + 10'000);

    struct Case
    {
        void (VDateTime::*Add)(double);
        double Amount;
        int64_t ExpectedTicks;
    };
    // Amounts become ticks and round half away from zero. 0.05 ms is 0.5 tick, giving 1; 0.04 ms
    // gives 0. 1.23456 s is 12,345.6 ticks, giving 12,346. 1.5 days is 1.5 × 86,400 × 10,000 =
    // 1,296,000,000.
    const Case additions[] = {
        {&VDateTime::AddMilliseconds, 0.05, 1}, // half a tick rounds away from zero
        {&VDateTime::AddMilliseconds, -0.05, -1},  {&VDateTime::AddMilliseconds, 0.04, 0},
        {&VDateTime::AddSeconds, 1.23456, 12'346}, {&VDateTime::AddSeconds, -2.5, -25'000},
        {&VDateTime::AddDays, 1.5, 1'296'000'000},
    };
    for (const Case& c : additions)
    {
        VDateTime value(int64_t{0});
        (value.*c.Add)(c.Amount);
        EXPECT_EQ(value.Ticks(), c.ExpectedTicks) << c.Amount;
    }
    // AddTicks may take a value below tick 0.
    VDateTime ticks(int64_t{5});
    ticks.AddTicks(-7);
    EXPECT_EQ(ticks.Ticks(), -2);
    VDateTime notANumber = instant;
    // Adding NaN makes the value Invalid.
    notANumber.AddSeconds(std::nan(""));
    EXPECT_TRUE(notANumber.IsInvalid());

    // The same rounding applies. 3 × 0.5 = 1.5 gives 2, 10 / 4 = 2.5 gives 3, and -2.5 gives -3.
    // Dividing by zero gives Invalid.
    EXPECT_EQ((VDateTime(int64_t{3}) * 0.5).Ticks(), 2);
    EXPECT_EQ((-0.5 * VDateTime(int64_t{3})).Ticks(), -2);
    EXPECT_EQ((VDateTime(int64_t{10}) / 4.0).Ticks(), 3);
    EXPECT_TRUE((VDateTime(int64_t{10}) / 0.0).IsInvalid());
    EXPECT_EQ(VDateTime(2.5).Ticks(), 3);
    EXPECT_EQ(VDateTime(-2.5).Ticks(), -3);

    // (1 + 4) / 2 = 2.5 rounds to 3, and the negative case rounds to -3.
    EXPECT_EQ(VDateTime(int64_t{1}).Midpoint(VDateTime(int64_t{4})).Ticks(), 3);
    EXPECT_EQ(VDateTime(int64_t{-1}).Midpoint(VDateTime(int64_t{-4})).Ticks(), -3);
    // The midpoint of MaxValue with itself is MaxValue again.
    EXPECT_EQ(VDateTime::MaxValue().Midpoint(VDateTime::MaxValue()), VDateTime::MaxValue());

    const VDateTime later = instant + VDateTime(int64_t{-15});
    EXPECT_EQ(VDateTime::TicksBetween(instant, later), -15);
    // -15 ticks are -1.5 ms, truncated to -1. TotalSeconds at 545 likewise truncates -1.5 s to -1.
    EXPECT_EQ(VDateTime::MillisecondsBetween(instant, later), -1); // truncated toward zero
    EXPECT_DOUBLE_EQ(VDateTime::SecondsBetween(instant, instant + hour), 3600.0);
    EXPECT_DOUBLE_EQ(VDateTime::HoursBetween(instant, instant + hour), 1.0);
    EXPECT_DOUBLE_EQ(VDateTime::DaysBetween(instant + hour, instant), -1.0 / 24.0);
    EXPECT_EQ(VDateTime(int64_t{-15'000}).TotalSeconds(), -1);
    EXPECT_DOUBLE_EQ(hour.TotalHours(), 1.0);
    EXPECT_DOUBLE_EQ(VDateTime::FromTimeOfDay(36, 0, 0, 0).TotalDays(), 1.5);
    // 2 s and 5 ms are 20,000 + 50 ticks.
    EXPECT_EQ(VDateTime::FromSecondsAndMilliseconds(2, 5).Ticks(), 20'050);
}

TEST(DateTimeValue, SetDateKeepsTheTimeOfDay)
{
    VDateTime value(2020, 5, 6, 7, 8, 9, 1011);
    // Only the date of the argument is used; its 23:00 is dropped.
    value.SetDate(VDateTime(2021, 12, 31, 23, 0, 0, 0));
    EXPECT_EQ(value.ToString(), L"2021-12-31 07:08:09.101");
    EXPECT_EQ(value.SubSecondTicks(), 1011);
}

TEST(DateTimeValue, InterpolatesOverTime)
{
    const VDateTime t0(2020, 1, 1);
    const VDateTime t1 = t0 + VDateTime::FromTimeOfDay(0, 0, 10, 0);
    // 2.5 s into a 10 s span is a quarter of the way, so the result is 10 + 0.25 × 10 = 12.5.
    EXPECT_DOUBLE_EQ(InterpolateLinear(t0 + VDateTime::FromTimeOfDay(0, 0, 2, 5000), t0, t1, 10.0, 20.0),
                     12.5);
    EXPECT_DOUBLE_EQ(InterpolateLinear(t0, t0, t1, 10.0, 20.0), 10.0);
    // Times outside the span extrapolate: twice the span gives 30.
    EXPECT_DOUBLE_EQ(InterpolateLinear(t1 + (t1 - t0), t0, t1, 10.0, 20.0), 30.0);
    // When both ends are the same time, the result is the mean of the two values, 15.
    EXPECT_DOUBLE_EQ(InterpolateLinear(t1, t0, t0, 10.0, 20.0), 15.0);
    EXPECT_FLOAT_EQ(InterpolateLinear(t1, t0, t1, 1.0f, 3.0f), 3.0f);
}

// Accepted texts have 10 characters (date only), 19 characters (with time) or more (with a
// fraction). Separator characters are not examined. Years before 1970 are rejected. The fraction
// is rounded to ticks: ".12345" is 1,234.5 ticks, giving 1,235, and ".99996" rounds to 10,000
// ticks, which carries into the next minute.
TEST(DateTimeText, TryParseReadsTheStorageText)
{
    struct Case
    {
        const wchar_t* Text;
        bool Ok;
        const wchar_t* Expected; // ToString of the result
        int SubTicks;
    };
    const Case cases[] = {
        {L"2020-02-29 13:05:09.123", true, L"2020-02-29 13:05:09.123", 1230},
        {L"2020-01-01", true, L"2020-01-01 00:00:00.000", 0},
        {L"2020x02y29z13a05b09.5", true, L"2020-02-29 13:05:09.500", 5000}, // separators not examined
        {L"2020-01-01 10:00:00", true, L"2020-01-01 10:00:00.000", 0},
        {L"2021-02-31 00:00:00", true, L"2021-03-03 00:00:00.000", 0}, // day not checked against the month
        {L"2020-01-01 10:00:59.99996", true, L"2020-01-01 10:01:00.000", 0},
        {L"2020-01-01 10:00:05.12345", true, L"2020-01-01 10:00:05.123", 1235},
        {L"9999-12-31 23:59:59", true, L"9999-12-31 23:59:59.000", 0}, // no upper bound on the year
        {L"1969-12-31 23:59:59", false, nullptr, 0},
        {L"2020-01-0", false, nullptr, 0},
        {L"2020-01-01 ", false, nullptr, 0},        // 11 characters
        {L"2020-01-01 10:00", false, nullptr, 0},   // 16 characters
        {L"2020-01-01 10:00:0", false, nullptr, 0}, // 18 characters
        {L"2020-01-01 10:00:60", false, nullptr, 0},
        {L"2020-01-01 10:00:-1", false, nullptr, 0},
        {L"2020-01-01 10:00:1x", false, nullptr, 0},
        {L"2020-01-01 24:00:00", false, nullptr, 0},
        {L"2020-01-01 10:60:00", false, nullptr, 0},
        {L"2020-13-01", false, nullptr, 0},
        {L"2020-00-01", false, nullptr, 0},
        {L"2020-01-32", false, nullptr, 0},
        {L"2020-01-00", false, nullptr, 0},
        {L"20a0-01-01", false, nullptr, 0},
        {L"", false, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        // Starting from 42 shows that a failed parse overwrites the output with Invalid.
        VDateTime out(int64_t{42});
        EXPECT_EQ(VDateTime::TryParse(c.Text, out), c.Ok) << c.Text;
        if (c.Ok)
        {
            EXPECT_EQ(out.ToString(), c.Expected) << c.Text;
            EXPECT_EQ(out.SubSecondTicks(), c.SubTicks) << c.Text;
        }
        else
            EXPECT_TRUE(out.IsInvalid()) << c.Text;
    }
}

TEST(DateTimeText, StorageTextRoundTripKeepsMilliseconds)
{
    const VDateTime value(2023, 7, 15, 8, 9, 10, 4567);
    VDateTime back;
    ASSERT_TRUE(VDateTime::TryParse(value.ToString(), back));
    // ToString writes milliseconds, so 4,567 ticks become ".456" and read back as 4,560.
    EXPECT_EQ(back, VDateTime(2023, 7, 15, 8, 9, 10, 4560)); // the last tick digit is lost
    EXPECT_EQ(VDateTime::Invalid().ToString(), L"1970-01-01 00:00:00.000");
}

TEST(DateTimeWindows, FileTimeAndSystemTimeConversions)
{
    struct Case
    {
        uint64_t FileTime;
        const wchar_t* Expected;
    };
    // File time 0 falls on a Monday (dow 1) and 1970-01-01 on a Thursday (dow 4). Sub-millisecond
    // units are truncated: 12,345,678 units are 1.2345678 s, shown as .234.
    const Case cases[] = {
        {0, L"01601-01-01 00:00:00.000 dow 1"},
        {FileTimeOf1970, L"01970-01-01 00:00:00.000 dow 4"},
        {FileTimeOf1970 - 1, L"01969-12-31 23:59:59.999 dow 3"},
        {FileTimeOf1970 + 12'345'678, L"01970-01-01 00:00:01.234 dow 4"}, // milliseconds truncated
        {static_cast<uint64_t>(INT64_MAX), L"30828-09-14 02:48:05.477 dow 4"},
    };
    for (const Case& c : cases)
    {
        SYSTEMTIME st;
        ASSERT_TRUE(FileTimeToSystemTime(UInt64ToFileTime(c.FileTime), st)) << c.FileTime;
        EXPECT_EQ(Text(st), c.Expected);
        // The last file time lies in 30828, a year that calendar fields may not name.
        FILETIME back;
        // The reverse conversion only accepts years up to 30827, so INT64_MAX, which lies in
        // 30828, cannot go back.
        ASSERT_EQ(SystemTimeToFileTime(st, back), st.wYear <= 30827);
        if (st.wYear <= 30827)
        {
            // One millisecond is 10,000 file-time units, and the SYSTEMTIME fields keep only whole
            // milliseconds.
            EXPECT_EQ(FileTimeToUInt64(back), c.FileTime / 10'000 * 10'000);
        }
    }
    SYSTEMTIME st;
    // File times above INT64_MAX are rejected.
    EXPECT_FALSE(FileTimeToSystemTime(UInt64ToFileTime(static_cast<uint64_t>(INT64_MAX) + 1), st));

    struct FieldCase
    {
        SYSTEMTIME Fields;
        bool Ok;
    };
    // SYSTEMTIME fields are accepted from 1601 through 30827, with real calendar days, hours below
    // 24, minutes and seconds below 60, and milliseconds below 1000.
    const FieldCase fields[] = {
        {Fields(1601, 1, 1), true},
        {Fields(1600, 12, 31), false},
        {Fields(30827, 12, 31, 23, 59, 59, 999), true},
        {Fields(30828, 1, 1), false},
        {Fields(2000, 2, 29), true},
        {Fields(2100, 2, 29), false},
        {Fields(2015, 2, 30), false},
        {Fields(2015, 13, 1), false},
        {Fields(2015, 1, 0), false},
        {Fields(2015, 1, 1, 24), false},
        {Fields(2015, 1, 1, 0, 60), false},
        {Fields(2015, 1, 1, 0, 0, 60), false},
        {Fields(2015, 1, 1, 0, 0, 0, 1000), false},
    };
    for (const FieldCase& c : fields)
    {
        FILETIME ft;
        EXPECT_EQ(SystemTimeToFileTime(c.Fields, ft), c.Ok) << Text(c.Fields);
    }
}

TEST(DateTimeWindows, DateTimeFileTimeAndTDateTimeRoundTrips)
{
    const VDateTime value(2016, 3, 7, 14, 5, 9, 427);
    const FILETIME ft = value.ToFileTime();
    // 427 ticks are 42.7 ms. Only the 42 whole milliseconds, that is 420,000 units, reach the file
    // time.
    EXPECT_EQ(FileTimeToUInt64(ft), FileTimeOf1970 + 1'457'359'509ULL * 10'000'000 + 420'000);
    EXPECT_EQ(VDateTime::FromFileTime(ft), VDateTime(2016, 3, 7, 14, 5, 9, 420)); // milliseconds kept
    // 19,999 units are 1.9999 ms; truncated to 1 ms, they give 10 ticks.
    EXPECT_EQ(VDateTime::FromFileTime(UInt64ToFileTime(FileTimeOf1970 + 19'999)).Ticks(), 10);
    EXPECT_TRUE(VDateTime::FromFileTime(UInt64ToFileTime(static_cast<uint64_t>(INT64_MAX) + 1)).IsInvalid());
    // A time before 1970 keeps its place before MinValue instead of moving into 1970.
    EXPECT_EQ(VDateTime::FromFileTime(UInt64ToFileTime(FileTimeOf1970 - 864'000'000'000)).Ticks(),
              -VDateTime::TicksPerDay());
    // Invalid converts as the epoch.
    EXPECT_EQ(FileTimeToUInt64(VDateTime::Invalid().ToFileTime()), FileTimeOf1970);

    EXPECT_DOUBLE_EQ(VDateTime(2020, 1, 1, 12, 0, 0, 0).ToTDateTime(), 43831.5);
    EXPECT_EQ(VDateTime::FromTDateTime(43831.5), VDateTime(2020, 1, 1, 12, 0, 0, 0));
    // 25569.0 maps to tick 0. 43831.5 is 18,262 days later, which covers 50 years plus 12 leap
    // days, and then half a day: 2020-01-01 12:00.
    EXPECT_EQ(VDateTime::FromTDateTime(25569.0), VDateTime::MinValue());
    EXPECT_EQ(VDateTime::FromTDateTime(25568.75).Ticks(), -VDateTime::TicksPerDay() / 4);

    timespec unix{};
    unix.tv_sec = -1;
    unix.tv_nsec = 500'000'000;
    FILETIME fromUnix;
    ASSERT_TRUE(UnixTimeToFileTime(unix, fromUnix));
    // -1 s + 0.5 s is -0.5 s, which is 5,000,000 units before 1970. On the way back tv_nsec stays
    // non-negative, with tv_sec -1.
    EXPECT_EQ(FileTimeToUInt64(fromUnix), FileTimeOf1970 - 5'000'000);
    const timespec back = FileTimeToUnixTime(fromUnix);
    EXPECT_EQ(back.tv_sec, -1);
    EXPECT_EQ(back.tv_nsec, 500'000'000);
    // 11,644,473,600 s separate 1601 from 1970, so this value is one second earlier than file time
    // 0.
    unix.tv_sec = -11'644'473'601LL; // before 1601
    EXPECT_FALSE(UnixTimeToFileTime(unix, fromUnix));
}

TEST(DateTimeWindows, NowLocalIsNowUtcShiftedByTheZone)
{
    // Under POSIX TZ rules a negative offset means east of UTC, so local time here is five hours
    // ahead.
    Ostrolux::Test::VScopedTimeZone zone("XYZ-5");
    SYSTEMTIME st;
    GetSystemTime(st);
    FILETIME ft;
    EXPECT_TRUE(SystemTimeToFileTime(st, ft));
    const VDateTime utc = VDateTime::NowUtc();
    const VDateTime local = VDateTime::NowLocal();
    ASSERT_TRUE(utc.IsValid());
    // Rounding absorbs the small gap between the two Now calls.
    EXPECT_EQ(std::lround(VDateTime::HoursBetween(utc, local)), 5);
}

TEST(DateTimeLocal, UsesTheOffsetOfTheInstantAcrossDaylightSavingChanges)
{
    struct Case
    {
        const char* Zone;
        VDateTime Utc;
        const wchar_t* ExpectedLocal;
    };
    // At Berlin's spring switch, 00:59:59 UTC is 01:59:59 and the next second is already 03:00. In
    // autumn 01:00 UTC maps back to 02:00. In New York, 05:30 and 06:30 UTC both read 01:30 local.
    // The rule also applies to 1995, and conversion may move past MaxValue into 3000.
    const Case cases[] = {
        {Berlin, VDateTime(2021, 3, 28, 0, 59, 59, 0), L"2021-03-28 01:59:59.000"},
        {Berlin, VDateTime(2021, 3, 28, 1, 0, 0, 0), L"2021-03-28 03:00:00.000"},
        {Berlin, VDateTime(2021, 10, 31, 0, 59, 59, 0), L"2021-10-31 02:59:59.000"},
        {Berlin, VDateTime(2021, 10, 31, 1, 0, 0, 0), L"2021-10-31 02:00:00.000"},
        {Berlin, VDateTime(1995, 7, 1, 12, 0, 0, 0), L"1995-07-01 14:00:00.000"},
        {Berlin, VDateTime(2999, 12, 31, 23, 0, 0, 0), L"3000-01-01 00:00:00.000"},
        {NewYork, VDateTime(2021, 3, 14, 6, 59, 0, 0), L"2021-03-14 01:59:00.000"},
        {NewYork, VDateTime(2021, 3, 14, 7, 0, 0, 0), L"2021-03-14 03:00:00.000"},
        {NewYork, VDateTime(2021, 11, 7, 5, 30, 0, 0), L"2021-11-07 01:30:00.000"},
        {NewYork, VDateTime(2021, 11, 7, 6, 30, 0, 0), L"2021-11-07 01:30:00.000"},
        {NewYork, VDateTime(2021, 7, 4, 12, 0, 0, 1239), L"2021-07-04 08:00:00.123"}, // sub-milliseconds lost
    };
    for (const Case& c : cases)
    {
        Ostrolux::Test::VScopedTimeZone zone(c.Zone);
        EXPECT_EQ(c.Utc.ToLocal().ToString(), c.ExpectedLocal) << c.Zone << " " << c.Utc.Ticks();
    }
    Ostrolux::Test::VScopedTimeZone zone(NewYork);
    // Local time before 1970 is a negative value, which reads as 1970-01-01.
    EXPECT_EQ(VDateTime::MinValue().ToLocal().Ticks(), -5 * VDateTime::TicksPerHour());
    EXPECT_EQ(VDateTime::Invalid().ToLocal().Ticks(), -5 * VDateTime::TicksPerHour());
    // Local conversion keeps whole milliseconds only, so 1,239 ticks become 1,230.
    EXPECT_EQ(VDateTime(2021, 7, 4, 12, 0, 0, 1239).ToLocal().SubSecondTicks(), 1230);
}

TEST(DateTimeLocal, LocaleTextsUseThePinnedUserLocale)
{
    VUserLocale dayFirst = MakeCUserLocale();
    dayFirst.ShortDatePicture = L"dd/MM/yyyy";
    const VDateTime stamp(2024, 1, 31, 14, 5, 9, 1234);
    {
        Ostrolux::Test::VScopedUserLocale locale(dayFirst);
        // The date follows ShortDatePicture. With true, all four sub-second tick digits are
        // appended.
        EXPECT_EQ(stamp.ToLocaleString(false), L"31/01/2024 14:05:09");
        EXPECT_EQ(stamp.ToLocaleString(true), L"31/01/2024 14:05:09.1234");
    }
    struct Case
    {
        const char* Locale;
        const wchar_t* Picture; // date picture
        const wchar_t* Expected;
    };
    // An empty picture uses the locale's own short-date format, and an unknown locale gives the C
    // result. Text in single quotes is copied as it is, with '' standing for a quote. Letters that
    // are not date tokens, such as hh, are copied too.
    const Case dates[] = {
        {"en_US.UTF-8", L"", L"01/31/2024"},
        {"de_DE.UTF-8", L"", L"31.01.2024"},
        {"C", L"", L"01/31/24"},
        {"no_SUCH.locale", L"", L"01/31/24"},
        {"C", L"yyyy-MM-dd", L"2024-01-31"},
        {"C", L"d/M/yy", L"31/1/24"},
        {"C", L"dddd, MMMM d yyyy", L"Wednesday, January 31 2024"},
        {"de_DE.UTF-8", L"ddd d. MMM yyyy", L"Mi 31. Jan 2024"},
        {"de_DE.UTF-8", L"dddd d. MMMM", L"Mittwoch 31. Januar"},
        {"C", L"'day' d 'o''clock' hh", L"day 31 o'clock hh"},
    };
    for (const Case& c : dates)
    {
        Ostrolux::Test::VScopedUserLocale locale(MakeUserLocale(c.Locale, c.Locale));
        EXPECT_EQ(FormatLocalDate(stamp, c.Picture), c.Expected) << c.Locale << " " << c.Picture;
    }
    // A single letter (h, m, s, t) gives the value without padding, or one AM/PM letter. In a time
    // picture, dd is not a token and is copied.
    const Case times[] = {
        {"C", L"", L"14:05:09"},
        {"en_US.UTF-8", L"", L"02:05:09 PM"},
        {"de_DE.UTF-8", L"", L"14:05:09"},
        {"C", L"HH.mm.ss", L"14.05.09"},
        {"en_US.UTF-8", L"h:m:s t", L"2:5:9 P"},
        {"C", L"'at' H:mm dd", L"at 14:05 dd"},
    };
    for (const Case& c : times)
    {
        Ostrolux::Test::VScopedUserLocale locale(MakeUserLocale(c.Locale, c.Locale));
        EXPECT_EQ(FormatLocalTime(stamp, c.Picture), c.Expected) << c.Locale << " " << c.Picture;
    }
    Ostrolux::Test::VScopedUserLocale locale(MakeCUserLocale());
    // Hour 0 in 12-hour form is shown as 12.
    EXPECT_EQ(FormatLocalTime(VDateTime(2024, 1, 31, 0, 5, 0, 0), L"h tt"), L"12 AM");
    // A text that does not fit the 128-character buffer fails as an empty text.
    EXPECT_EQ(FormatLocalDate(stamp, std::wstring(127, L'.')).size(), 127u);
    EXPECT_EQ(FormatLocalDate(stamp, std::wstring(128, L'.')), L"");
}

TEST(UserLocale, CapturesTheEnvironmentAndConvertsFormats)
{
    struct Case
    {
        const wchar_t* Format;
        const wchar_t* Picture;
    };
    // Padding flags and %e map to unpadded d, and the E modifier is dropped. Literal Latin words
    // are quoted, other literal characters pass through, and %% becomes a single %.
    const Case pictures[] = {
        {L"%m/%d/%Y", L"MM/dd/yyyy"},   {L"%d.%m.%Y", L"dd.MM.yyyy"},
        {L"%-d.%-m.%y", L"d.M.yy"},     {L"%e %b %Y", L"d MMM yyyy"},
        {L"%A %B", L"dddd MMMM"},       {L"%I:%M:%S %p", L"hh:mm:ss tt"},
        {L"%T", L"HH:mm:ss"},           {L"%Y年%m月%d日", L"yyyy年MM月dd日"},
        {L"%d de %B", L"dd' de 'MMMM"}, {L"%Ey %%", L"yy %"},
    };
    for (const Case& c : pictures)
        EXPECT_EQ(PictureFromStrftimeFormat(c.Format), c.Picture) << c.Format;

    // MonthNames is zero-based, so index 2 is March.
    const VUserLocale german = MakeUserLocale("de_DE.UTF-8", "de_DE.UTF-8");
    EXPECT_EQ(german.Name, "de_DE.UTF-8");
    EXPECT_EQ(german.MonthNames[2], L"März");
    EXPECT_EQ(german.DecimalSeparator, L',');
    // The decimal separator comes from the second locale, so an English second locale gives '.'.
    EXPECT_EQ(MakeUserLocale("de_DE.UTF-8", "en_US.UTF-8").DecimalSeparator, L'.');

    // All four variables are saved and cleared first, because the environment is process-wide and
    // later tests must see it unchanged.
    const char* const variables[] = {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LANG"};
    std::optional<std::string> saved[4];
    for (int i = 0; i < 4; ++i)
    {
        if (const char* value = std::getenv(variables[i]))
            saved[i] = value;
        unsetenv(variables[i]);
    }
    // LC_TIME overrides LANG for the date format and Name. The decimal separator falls back to
    // LANG because LC_NUMERIC is unset.
    setenv("LANG", "en_US.UTF-8", 1);
    setenv("LC_TIME", "de_DE.UTF-8", 1);
    const VUserLocale fromEnvironment = UserLocaleFromEnvironment();
    EXPECT_EQ(fromEnvironment.Name, "de_DE.UTF-8");
    EXPECT_EQ(fromEnvironment.ShortDatePicture, L"dd.MM.yyyy");
    EXPECT_EQ(fromEnvironment.DecimalSeparator, L'.');
    // LC_ALL overrides the others, giving the C picture.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(UserLocaleFromEnvironment().ShortDatePicture, L"MM/dd/yy");
    // Each variable gets back its saved value, or is removed again if it was unset before.
    for (int i = 0; i < 4; ++i)
    {
        if (saved[i])
            setenv(variables[i], saved[i]->c_str(), 1);
        else
            unsetenv(variables[i]);
    }
}

} // namespace Ostrolux

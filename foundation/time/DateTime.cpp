/*
 * Converts between several time forms: a 64-bit tick count from 1970-01-01 held by VDateTime, the
 * 100 ns FILETIME count from 1601, SYSTEMTIME calendar fields, POSIX timespec, and double day
 * counts. Every conversion goes through the pair Detail::DaysFromCivil and Detail::CivilFromDays,
 * which map proleptic Gregorian dates to signed day numbers with 1970-01-01 as day 0. VDateTime
 * breaks its ticks into calendar fields with SplitTicks and builds them back with its field
 * constructor. The field accessors, ToString and the picture formatter all read fields through
 * SplitTicks. Local time comes from localtime_r's UTC offset, applied to a FILETIME.
 */
#include "foundation/time/DateTime.h"

#include "foundation/math/Numeric.h"
#include "foundation/text/Format.h"
#include "foundation/text/NumberParse.h"
#include "foundation/text/UserLocale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace Ostrolux
{
namespace
{

// File-time units (100 ns).
constexpr int64_t FileTicksPerMillisecond = 10'000;
// With 10'000'000 file ticks per second, 1'000 VDateTime ticks per second would give no whole
// number; the conversions below therefore go through milliseconds or calendar fields.
constexpr int64_t FileTicksPerSecond = 10'000'000;
constexpr int64_t FileTicksPerDay = 864'000'000'000;
// Days from 1601-01-01 to 1970-01-01, and seconds.
constexpr int64_t DaysFrom1601To1970 = 134'774;
constexpr int64_t SecondsFrom1601To1970 = DaysFrom1601To1970 * 86'400;
// Largest FILETIME accepted: values above it do not fit a signed 64-bit count and are rejected by
// the conversions that check it.
constexpr uint64_t MaxFileTime = static_cast<uint64_t>(INT64_MAX);

// Signed arithmetic that wraps instead of overflowing: garbage fields give a garbage value, never
// undefined behaviour.
int64_t WrapAdd(int64_t a, int64_t b)
{
    // Unsigned arithmetic is defined to wrap modulo 2^64, and converting back gives the
    // two's-complement result, so INT64_MAX + 1 yields INT64_MIN.
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

int64_t WrapSub(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

int64_t WrapMul(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// A double tick count rounded half away from zero; the invalid value for NaN and for counts that
// no 64-bit value holds.
int64_t RoundToTicks(double ticks)
{
    const double rounded = RoundHalfAwayFromZero(ticks);
    // Written as a negated range test so that NaN, which fails every comparison, lands in the
    // invalid branch too; both bounds are ±2^63, so -2^63 itself also counts as out of range.
    if (!(rounded > -9223372036854775808.0 && rounded < 9223372036854775808.0))
        return VDateTime::Invalid().Ticks();
    return static_cast<int64_t>(rounded);
}

// Calendar fields of a tick count (negative counts are 1970-01-01 00:00:00).
struct VFields
{
    // The defaults are the fields of tick 0, which SplitTicks returns unchanged for negative
    // counts.
    int64_t Year = 1970;
    int Month = 1;
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    // Ticks below one second, in the range 0 to TicksPerSecond() - 1.
    int SubSecondTicks = 0;
};

// Breaks a tick count into calendar fields: whole days go to CivilFromDays, and the remainder
// within the day is divided down through hours, minutes and seconds.
VFields SplitTicks(int64_t ticks)
{
    VFields f;
    if (ticks < 0)
    {
        // The fields of 1970-01-01 00:00:00; the sub-second ticks stay the value modulo 10000,
        // except for Invalid.
        if (ticks != VDateTime::Invalid().Ticks())
            f.SubSecondTicks =
                static_cast<int>((ticks % VDateTime::TicksPerSecond() + VDateTime::TicksPerSecond()) %
                                 VDateTime::TicksPerSecond());
        return f;
    }
    Detail::CivilFromDays(ticks / VDateTime::TicksPerDay(), f.Year, f.Month, f.Day);
    int64_t rest = ticks % VDateTime::TicksPerDay();
    f.Hour = static_cast<int>(rest / VDateTime::TicksPerHour());
    rest %= VDateTime::TicksPerHour();
    f.Minute = static_cast<int>(rest / VDateTime::TicksPerMinute());
    rest %= VDateTime::TicksPerMinute();
    f.Second = static_cast<int>(rest / VDateTime::TicksPerSecond());
    f.SubSecondTicks = static_cast<int>(rest % VDateTime::TicksPerSecond());
    return f;
}

// d % 7 lies in -6..6, so adding 11 keeps the sum positive before the final modulo. Day 0 gives 11
// % 7 = 4 and day -1 gives 10 % 7 = 3; with 0 as Sunday, these are Thursday and Wednesday.
int DayOfWeekOf(int64_t daysSince1970)
{
    // 1970-01-01 was a Thursday.
    return static_cast<int>(((daysSince1970 % 7) + 11) % 7);
}

// ---- Pictures in the Windows notation --------------------------------------------------------

std::wstring TwoDigits(int64_t value, bool padded)
{
    // padded is set for runs of two or more letters, so "d" writes 5 and "dd" writes 05.
    return padded ? Format(L"%02I64d", value) : Format(L"%I64d", value);
}

// Writes fields with a picture: runs of d, M, y (dates) or h, H, m, s, t (times) are fields, text
// in single quotes ('' is a quote) and every other character is copied.
std::wstring FormatPicture(const std::wstring& picture, const VUserLocale& locale, const VFields& f,
                           bool date)
{
    std::wstring out;
    const std::wstring_view dateLetters = L"dMy";
    const std::wstring_view timeLetters = L"hHmst";
    for (size_t i = 0; i < picture.size();)
    {
        const wchar_t c = picture[i];
        // A quote starts literal text that runs to the next lone quote; a doubled quote inside it
        // writes one quote. With no closing quote, the text runs to the end and the ++i below ends
        // the outer loop.
        if (c == L'\'')
        {
            for (++i; i < picture.size(); ++i)
            {
                if (picture[i] != L'\'')
                    out += picture[i];
                else if (i + 1 < picture.size() && picture[i + 1] == L'\'')
                    out += picture[++i];
                else
                    break;
            }
            ++i;
            continue;
        }
        // Only the letters of the current kind are fields; in a date picture an 'h' is copied as
        // text, and in a time picture a 'd' is.
        if ((date ? dateLetters : timeLetters).find(c) == std::wstring_view::npos)
        {
            out += c;
            ++i;
            continue;
        }
        // The run length picks the form: for example "MMM" gives the abbreviated month name and
        // "MMMM" or longer gives the full name.
        size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c)
            ++run;
        i += run;
        const bool padded = run >= 2;
        switch (c)
        {
        case L'd':
            if (run <= 2)
                out += TwoDigits(f.Day, padded);
            else
            {
                // The weekday comes from the day number of the fields, so it is the same for any
                // time of that day.
                const int dayOfWeek = DayOfWeekOf(Detail::DaysFromCivil(f.Year, f.Month, f.Day));
                out += run == 3 ? locale.AbbreviatedDayNames[dayOfWeek] : locale.DayNames[dayOfWeek];
            }
            break;
        case L'M':
            if (run <= 2)
                out += TwoDigits(f.Month, padded);
            else
                out += run == 3 ? locale.AbbreviatedMonthNames[f.Month - 1] : locale.MonthNames[f.Month - 1];
            break;
        case L'y':
            // One or two y's write the last two digits of the year (2024 gives 24); three or more
            // write at least four digits.
            out += run <= 2 ? TwoDigits(f.Year % 100, padded) : Format(L"%04I64d", f.Year);
            break;
        case L'h':
            // 12-hour clock: hour 0 and hour 12 both write 12, and hour 13 writes 1.
            out += TwoDigits(f.Hour % 12 == 0 ? 12 : f.Hour % 12, padded);
            break;
        case L'H':
            out += TwoDigits(f.Hour, padded);
            break;
        case L'm':
            out += TwoDigits(f.Minute, padded);
            break;
        case L's':
            out += TwoDigits(f.Second, padded);
            break;
        case L't':
        {
            const std::wstring& designator = f.Hour < 12 ? locale.AmDesignator : locale.PmDesignator;
            // A single t writes only the first character of the designator.
            out += run == 1 ? designator.substr(0, 1) : designator;
            break;
        }
        }
    }
    return out;
}

} // namespace

// ---- Calendar ------------------------------------------------------------------------------------

bool IsLeapYear(int year)
{
    // Gregorian rule: 2000 is a leap year and 1900 is not.
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 1..12 has 0 days, so any day check against it fails.
    if (month < 1 || month > 12)
        return 0;
    return days[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

namespace Detail
{

// Returns days since 1970-01-01 for a proleptic Gregorian date. Years are counted from March so
// that the leap day falls at the end of a year, and eras are 400-year blocks of 146097 days.
// Worked example for 1970-01-01: year becomes 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra
// 135080, and 4 * 146097 + 135080 - 719468 = 0.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // January and February count as months 11 and 12 of the year before.
    year -= month <= 2 ? 1 : 0;
    // Subtracting 399 first makes the division round toward minus infinity for negative years, so
    // yearOfEra stays within 0..399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // (153 * m + 2) / 5 gives the days before month m of a March-based year, with m = 0 for March;
    // for January, m = 10 and the result is 306.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Inverse of DaysFromCivil. Day 0 gives era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306 and
// shiftedMonth 10, which is 1970-01-01. Month and day are always in range; year may be any value.
void CivilFromDays(int64_t days, int64_t& year, int& month, int& day)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // The three corrections drop the leap days within the era, so that dividing by 365 gives the
    // year, even on the last day of a leap year.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    // Months 1 and 2 belong to the March-based year before, so one is added back.
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

} // namespace Detail

// ---- Windows time records ----------------------------------------------------------------------

uint64_t FileTimeToUInt64(const FILETIME& fileTime)
{
    // dwHighDateTime holds the upper 32 bits and dwLowDateTime the lower 32.
    return (static_cast<uint64_t>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
}

FILETIME UInt64ToFileTime(uint64_t value)
{
    return FILETIME{static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
}

// Fails only for counts above MaxFileTime. The largest accepted count is about 10.67 million days,
// near year 30828, so the year fits wYear. Time below a millisecond is truncated.
bool FileTimeToSystemTime(const FILETIME& fileTime, SYSTEMTIME& systemTime)
{
    const uint64_t value = FileTimeToUInt64(fileTime);
    if (value > MaxFileTime)
        return false;
    // Days are shifted to count from 1970 so that CivilFromDays and DayOfWeekOf can use them
    // directly.
    const int64_t days = static_cast<int64_t>(value / FileTicksPerDay) - DaysFrom1601To1970;
    int64_t rest = static_cast<int64_t>(value % FileTicksPerDay);
    int64_t year = 0;
    int month = 0;
    int day = 0;
    Detail::CivilFromDays(days, year, month, day);
    systemTime.wYear = static_cast<uint16_t>(year);
    systemTime.wMonth = static_cast<uint16_t>(month);
    systemTime.wDay = static_cast<uint16_t>(day);
    systemTime.wDayOfWeek = static_cast<uint16_t>(DayOfWeekOf(days));
    systemTime.wHour = static_cast<uint16_t>(rest / (3600 * FileTicksPerSecond));
    rest %= 3600 * FileTicksPerSecond;
    systemTime.wMinute = static_cast<uint16_t>(rest / (60 * FileTicksPerSecond));
    rest %= 60 * FileTicksPerSecond;
    systemTime.wSecond = static_cast<uint16_t>(rest / FileTicksPerSecond);
    systemTime.wMilliseconds = static_cast<uint16_t>(rest % FileTicksPerSecond / FileTicksPerMillisecond);
    return true;
}

// Checks each field against the range of a valid calendar date in years 1601..30827, then sums
// days, seconds and milliseconds in file ticks. For example, 1601-01-01 00:00:00.000 gives 0.
bool SystemTimeToFileTime(const SYSTEMTIME& st, FILETIME& fileTime)
{
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
        st.wMilliseconds > 999)
        return false;
    // DaysFromCivil counts from 1970, so adding DaysFrom1601To1970 rebases the count on 1601.
    const int64_t days = Detail::DaysFromCivil(st.wYear, st.wMonth, st.wDay) + DaysFrom1601To1970;
    const int64_t seconds = st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
    fileTime = UInt64ToFileTime(static_cast<uint64_t>(days * FileTicksPerDay + seconds * FileTicksPerSecond +
                                                      st.wMilliseconds * FileTicksPerMillisecond));
    return true;
}

bool UnixTimeToFileTime(const timespec& unixTime, FILETIME& fileTime)
{
    // The 128-bit sum cannot overflow for any tv_sec. Nanoseconds are truncated to 100 ns units:
    // tv_sec 0 and tv_nsec 250 give 11'644'473'600 * 10'000'000 + 2.
    const __int128 value =
        (static_cast<__int128>(unixTime.tv_sec) + SecondsFrom1601To1970) * FileTicksPerSecond +
        unixTime.tv_nsec / 100;
    // Fails for instants before 1601 or beyond MaxFileTime.
    if (value < 0 || value > static_cast<__int128>(MaxFileTime))
        return false;
    fileTime = UInt64ToFileTime(static_cast<uint64_t>(value));
    return true;
}

// The inverse of UnixTimeToFileTime, keeping 100 ns precision, with tv_nsec always a multiple of
// 100.
timespec FileTimeToUnixTime(const FILETIME& fileTime)
{
    const uint64_t value = FileTimeToUInt64(fileTime);
    timespec result{};
    result.tv_sec = static_cast<time_t>(value / FileTicksPerSecond) - SecondsFrom1601To1970;
    result.tv_nsec = static_cast<long>(value % FileTicksPerSecond * 100);
    return result;
}

// Shifts the count by the local UTC offset in force at that instant, as localtime_r reports it in
// tm_gmtoff, in seconds east of UTC. Fails when the count is above MaxFileTime, when localtime_r
// fails, or when the shift leaves the valid range.
bool FileTimeToLocalFileTime(const FILETIME& utc, FILETIME& local)
{
    const uint64_t value = FileTimeToUInt64(utc);
    if (value > MaxFileTime)
        return false;
    // Whole seconds are enough here: they only pick the offset, and the shift is applied to the
    // full count below.
    const time_t seconds = static_cast<time_t>(value / FileTicksPerSecond) - SecondsFrom1601To1970;
    tm fields{};
    if (!localtime_r(&seconds, &fields))
        return false;
    // Done in 128 bits so that a count near MaxFileTime plus an offset cannot overflow before the
    // range test.
    const __int128 shifted =
        static_cast<__int128>(value) + static_cast<__int128>(fields.tm_gmtoff) * FileTicksPerSecond;
    if (shifted < 0 || shifted > static_cast<__int128>(MaxFileTime))
        return false;
    local = UInt64ToFileTime(static_cast<uint64_t>(shifted));
    return true;
}

// Reads the wall clock and passes it through FILETIME into calendar fields, so the fields are UTC
// at millisecond precision.
void GetSystemTime(SYSTEMTIME& systemTime)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    FILETIME fileTime;
    UnixTimeToFileTime(now, fileTime);
    FileTimeToSystemTime(fileTime, systemTime);
}

void GetLocalTime(SYSTEMTIME& systemTime)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    FILETIME utc;
    FILETIME local;
    UnixTimeToFileTime(now, utc);
    // If the local conversion fails, the fields fall back to UTC.
    if (!FileTimeToLocalFileTime(utc, local))
        local = utc;
    FileTimeToSystemTime(local, systemTime);
}

// ---- VDateTime -----------------------------------------------------------------------------------

const VDateTime& VDateTime::Invalid()
{
    // Each of these constants is a function-local static, built on first use, which avoids
    // order-of-initialisation problems between translation units.
    static const VDateTime value(InvalidTicks);
    return value;
}

const VDateTime& VDateTime::MinValue()
{
    static const VDateTime value(int64_t{0});
    return value;
}

const VDateTime& VDateTime::MaxValue()
{
    // 1970-01-01 to 3000-01-01 is 1030 years with 250 leap days, 376'200 days. At 10'000 ticks a
    // second that is 325'036'800'000'000 ticks, so MaxValue is one tick before 3000-01-01, which
    // matches IsValidDate's last year of 2999.
    static const VDateTime value(int64_t{325'036'799'999'999});
    return value;
}

// A double outside the 64-bit range, or NaN, gives Invalid.
VDateTime::VDateTime(double ticks) : TicksValue(RoundToTicks(ticks)) {}

VDateTime::VDateTime(int year, int month, int day) : VDateTime(year, month, day, 0, 0, 0, 0) {}

VDateTime::VDateTime(int year, int month, int day, int hour, int minute, int second, int subSecondTicks)
{
    // Whole years from 1970 (none before), then whole months (months past December run on into the
    // following years), then the rest as it comes.
    const int64_t months = std::max(month, 1) - 1;
    // Month 14 of 2023 gives months = 13, so the start is DaysFromCivil(2024, 2, 1). A year below
    // 1970 becomes 1970.
    const int64_t days = Detail::DaysFromCivil(std::max(year, 1970) + months / 12, months % 12 + 1, 1);
    // The day is added as an offset from the first of the month, so day 0 is the last day of the
    // month before and day 32 of January is February 1. Hours, minutes, seconds and sub-second
    // ticks carry the same way.
    int64_t ticks = WrapMul(WrapAdd(days, int64_t{day} - 1), TicksPerDay());
    const int64_t seconds = int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
    ticks = WrapAdd(ticks, WrapMul(seconds, TicksPerSecond()));
    TicksValue = WrapAdd(ticks, subSecondTicks);
}

// Milliseconds become ticks; the fields pass through the clamping and carrying rules of the field
// constructor.
VDateTime::VDateTime(const SYSTEMTIME& st)
    : VDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                st.wMilliseconds * static_cast<int>(TicksPerMillisecond()))
{
}

// Precision drops to whole milliseconds. Counts above MaxFileTime give Invalid.
VDateTime VDateTime::FromFileTime(const FILETIME& fileTime)
{
    const uint64_t value = FileTimeToUInt64(fileTime);
    if (value > MaxFileTime)
        return Invalid();
    // Whole milliseconds, counted from 1601 as the calendar fields would be; times before 1970
    // keep their place before MinValue.
    const int64_t milliseconds = static_cast<int64_t>(value / FileTicksPerMillisecond);
    // For example, the FILETIME of 1970-01-01 is 116'444'736'000'000'000, which gives
    // 11'644'473'600'000 ms and then tick 0.
    return VDateTime((milliseconds - SecondsFrom1601To1970 * 1000) * TicksPerMillisecond());
}

VDateTime VDateTime::FromTDateTime(TDateTime value)
{
    // 25569.0 is the TDateTime of tick 0, as ToTDateTime shows; the day fraction becomes ticks and
    // is rounded, and out-of-range values give Invalid.
    return VDateTime((value - 25569.0) * 86400.0 * 10000.0);
}

// Builds a span: the ticks since midnight, with no date part.
VDateTime VDateTime::FromTimeOfDay(int hour, int minute, int second, int subSecondTicks)
{
    const int64_t seconds = int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
    return VDateTime(WrapAdd(WrapMul(seconds, TicksPerSecond()), subSecondTicks));
}

// Products and sums wrap instead of failing.
VDateTime VDateTime::FromSecondsAndMilliseconds(int64_t seconds, int64_t milliseconds)
{
    return VDateTime(
        WrapAdd(WrapMul(seconds, TicksPerSecond()), WrapMul(milliseconds, TicksPerMillisecond())));
}

// Both Now functions go through SYSTEMTIME, so they carry only millisecond precision.
VDateTime VDateTime::NowUtc()
{
    SYSTEMTIME now;
    GetSystemTime(now);
    return VDateTime(now);
}

VDateTime VDateTime::NowLocal()
{
    SYSTEMTIME now;
    GetLocalTime(now);
    return VDateTime(now);
}

// Accepts only dates from 1970 to 2999, the range from MinValue to MaxValue, with day checked
// against the month's real length.
bool VDateTime::IsValidDate(int year, int month, int day)
{
    return year >= 1970 && year <= 2999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

bool VDateTime::IsValidDateTime(int year, int month, int day, int hour, int minute, int second,
                                int subSecondTicks)
{
    // The casts to unsigned reject negatives in the same test, since -1 becomes a very large
    // value.
    return IsValidDate(year, month, day) && static_cast<unsigned>(hour) < 24 &&
           static_cast<unsigned>(minute) < 60 && static_cast<unsigned>(second) < 60 &&
           static_cast<unsigned>(subSecondTicks) < 10'000;
}

// Each accessor splits the full tick count again; negative counts give the fields of 1970-01-01.
int VDateTime::Year() const
{
    return static_cast<int>(SplitTicks(TicksValue).Year);
}

int VDateTime::Month() const
{
    return SplitTicks(TicksValue).Month;
}

int VDateTime::Day() const
{
    return SplitTicks(TicksValue).Day;
}

int VDateTime::Hour() const
{
    return SplitTicks(TicksValue).Hour;
}

int VDateTime::Minute() const
{
    return SplitTicks(TicksValue).Minute;
}

int VDateTime::Second() const
{
    return SplitTicks(TicksValue).Second;
}

int VDateTime::SubSecondTicks() const
{
    return SplitTicks(TicksValue).SubSecondTicks;
}

// Narrows every field to 16 bits and leaves wDayOfWeek unset.
SYSTEMTIME MakeSystemTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    SYSTEMTIME fields;
    fields.wYear = static_cast<uint16_t>(year);
    fields.wMonth = static_cast<uint16_t>(month);
    fields.wDay = static_cast<uint16_t>(day);
    fields.wHour = static_cast<uint16_t>(hour);
    fields.wMinute = static_cast<uint16_t>(minute);
    fields.wSecond = static_cast<uint16_t>(second);
    fields.wMilliseconds = static_cast<uint16_t>(millisecond);
    return fields;
}

// Sub-second ticks are truncated to milliseconds, and negative counts give 1970-01-01
// 00:00:00.000.
SYSTEMTIME VDateTime::ToSystemTime() const
{
    const VFields f = SplitTicks(TicksValue);
    SYSTEMTIME st =
        MakeSystemTime(static_cast<int>(f.Year), f.Month, f.Day, f.Hour, f.Minute, f.Second,
                       TicksValue < 0 ? 0 : static_cast<int>(f.SubSecondTicks / TicksPerMillisecond()));
    st.wDayOfWeek = TicksValue < 0 ? 0 : 0xFFFF;
    return st;
}

// Goes through calendar fields, so precision below a millisecond is lost.
FILETIME VDateTime::ToFileTime() const
{
    FILETIME fileTime;
    SystemTimeToFileTime(ToSystemTime(), fileTime);
    return fileTime;
}

// Whole days plus the fraction of a day, based on 25569.0; tick 0 gives 25569.0.
TDateTime VDateTime::ToTDateTime() const
{
    return static_cast<double>(TicksValue) / static_cast<double>(TicksPerDay()) + 25569.0;
}

// Integer division truncates toward zero, so -1 tick gives 0 seconds.
int64_t VDateTime::TotalSeconds() const
{
    return TicksValue / TicksPerSecond();
}

double VDateTime::TotalHours() const
{
    return static_cast<double>(TicksValue) / static_cast<double>(TicksPerHour());
}

double VDateTime::TotalDays() const
{
    return static_cast<double>(TicksValue) / static_cast<double>(TicksPerDay());
}

// Rebuilds the value at midnight from its fields, so negative counts give 1970-01-01.
VDateTime VDateTime::Date() const
{
    const VFields f = SplitTicks(TicksValue);
    return VDateTime(static_cast<int>(f.Year), f.Month, f.Day);
}

// Returns the time since midnight as a span, the same form FromTimeOfDay builds.
VDateTime VDateTime::TimeOfDay() const
{
    const VFields f = SplitTicks(TicksValue);
    return FromTimeOfDay(f.Hour, f.Minute, f.Second, f.SubSecondTicks);
}

// Takes the date fields from the argument and the time fields from this value, and rebuilds
// through the field constructor.
void VDateTime::SetDate(const VDateTime& date)
{
    const VFields d = SplitTicks(date.TicksValue);
    const VFields t = SplitTicks(TicksValue);
    *this = VDateTime(static_cast<int>(d.Year), d.Month, d.Day, t.Hour, t.Minute, t.Second, t.SubSecondTicks);
}

// Treats this value as UTC and shifts it by the local offset, passing through SYSTEMTIME and
// FILETIME, so the result keeps whole milliseconds. Any failed step gives Invalid.
VDateTime VDateTime::ToLocal() const
{
    FILETIME utc;
    FILETIME local;
    if (!SystemTimeToFileTime(ToSystemTime(), utc) || !FileTimeToLocalFileTime(utc, local))
        return Invalid();
    return FromFileTime(local);
}

// Wraps on overflow and does no Invalid check.
void VDateTime::AddTicks(int64_t ticks)
{
    TicksValue = WrapAdd(TicksValue, ticks);
}

// A product that no tick count holds (or NaN) makes the value Invalid.
static void AddRoundedTicks(VDateTime& value, double ticks)
{
    // RoundToTicks signals failure with Invalid's own tick count.
    const int64_t rounded = RoundToTicks(ticks);
    if (rounded == VDateTime::Invalid().Ticks())
        value = VDateTime::Invalid();
    else
        value.AddTicks(rounded);
}

// Each Add method scales to ticks in double, so fractions round to the nearest tick: 0.05 ms
// becomes 0.5 tick and rounds to 1.
void VDateTime::AddMilliseconds(double milliseconds)
{
    AddRoundedTicks(*this, milliseconds * static_cast<double>(TicksPerMillisecond()));
}

void VDateTime::AddSeconds(double seconds)
{
    AddRoundedTicks(*this, seconds * static_cast<double>(TicksPerSecond()));
}

void VDateTime::AddDays(double days)
{
    AddRoundedTicks(*this, days * static_cast<double>(TicksPerDay()));
}

VDateTime VDateTime::Midpoint(const VDateTime& other) const
{
    if (IsInvalid() || other.IsInvalid())
        return Invalid();
    // The sum is taken in 128 bits so that two large counts cannot overflow.
    const __int128 sum = static_cast<__int128>(TicksValue) + other.TicksValue;
    // Half of the sum, an odd sum rounded away from zero.
    const __int128 half = sum / 2 + (sum % 2);
    // A sum of 5 gives 2 + 1 = 3 and a sum of -5 gives -2 - 1 = -3, because C++ division and
    // modulo both truncate toward zero.
    return VDateTime(static_cast<int64_t>(half));
}

int64_t VDateTime::TicksBetween(const VDateTime& from, const VDateTime& to)
{
    // The difference wraps instead of overflowing, and Invalid is not checked.
    return WrapSub(to.TicksValue, from.TicksValue);
}

int64_t VDateTime::MillisecondsBetween(const VDateTime& from, const VDateTime& to)
{
    // Truncates toward zero, so 15 ticks, 1.5 ms, gives 1.
    return TicksBetween(from, to) / TicksPerMillisecond();
}

double VDateTime::SecondsBetween(const VDateTime& from, const VDateTime& to)
{
    return static_cast<double>(TicksBetween(from, to)) / static_cast<double>(TicksPerSecond());
}

double VDateTime::HoursBetween(const VDateTime& from, const VDateTime& to)
{
    return static_cast<double>(TicksBetween(from, to)) / static_cast<double>(TicksPerHour());
}

double VDateTime::DaysBetween(const VDateTime& from, const VDateTime& to)
{
    return static_cast<double>(TicksBetween(from, to)) / static_cast<double>(TicksPerDay());
}

std::wstring VDateTime::ToString() const
{
    // "%04I64d-%02d-%02d %02d:%02d:%02d.%03d", written digit by digit: the catalogue formats a time
    // for every file that a scan looks up. The year has at least four digits (it is 1970 or later);
    // every other field lies within its digits.
    const VFields f = SplitTicks(TicksValue);
    // 24 chars holds any int64 in decimal, since the longest, with a sign, is 20.
    char year[24];
    const char* const yearEnd = std::to_chars(std::begin(year), std::end(year), f.Year).ptr;
    const auto yearDigits = static_cast<size_t>(yearEnd - year);
    // 19 is the length of "-MM-DD HH:MM:SS.mmm". The string starts filled with '0', so a year of
    // fewer than four digits is left-padded.
    std::wstring text(std::max<size_t>(yearDigits, 4) + 19, L'0');
    // The year is placed just before the fixed 19-character tail; for a four-digit year this is
    // the start of the string.
    wchar_t* p = text.data() + (text.size() - 19 - yearDigits);
    p = std::copy(static_cast<const char*>(year), yearEnd, p);
    // Writes the separator, then the value's digits from right to left, padded with zeros to the
    // width; for example, put(L'-', 3, 2) writes "-03".
    const auto put = [&p](wchar_t separator, int value, int digits)
    {
        *p++ = separator;
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            p[i] = static_cast<wchar_t>(L'0' + value % 10);
        p += digits;
    };
    put(L'-', f.Month, 2);
    put(L'-', f.Day, 2);
    put(L' ', f.Hour, 2);
    put(L':', f.Minute, 2);
    put(L':', f.Second, 2);
    put(L'.', f.SubSecondTicks / static_cast<int>(TicksPerMillisecond()), 3);
    return text;
}

// The fraction is the raw sub-second ticks in four digits, so 2500 ticks writes ".2500".
std::wstring VDateTime::ToTimeString(bool withFraction) const
{
    const VFields f = SplitTicks(TicksValue);
    if (withFraction)
        return Format(L"%02d:%02d:%02d.%04d", f.Hour, f.Minute, f.Second, f.SubSecondTicks);
    return Format(L"%02d:%02d:%02d", f.Hour, f.Minute, f.Second);
}

// An empty picture selects the user's short date picture.
std::wstring VDateTime::ToLocaleDateString() const
{
    return FormatLocalDate(*this, std::wstring());
}

std::wstring VDateTime::ToLocaleString(bool withFraction) const
{
    return ToLocaleDateString() + L" " + ToTimeString(withFraction);
}

// Reads "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS[.fff]" by fixed positions. The separator characters
// are not checked, and any length of 11 to 18 is rejected. On failure, out stays Invalid.
bool VDateTime::TryParse(const std::wstring& text, VDateTime& out)
{
    out = Invalid();
    if (text.size() < 10 || (text.size() > 10 && text.size() < 19))
        return false;
    auto readInt = [&](size_t position, size_t count, int32_t& value)
    { return ParseNumber(text.substr(position, count), value).Status == VParseResult::Ok; };
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    // The day is checked only against 31, so April 31 is carried by the constructor into May 1.
    if (!readInt(0, 4, year) || !readInt(5, 2, month) || !readInt(8, 2, day) || year < 1970 || month < 1 ||
        month > 12 || day < 1 || day > 31)
        return false;
    int32_t hour = 0;
    int32_t minute = 0;
    double seconds = 0.0;
    if (text.size() > 10)
    {
        if (!readInt(11, 2, hour) || !readInt(14, 2, minute) || hour < 0 || hour > 23 || minute < 0 ||
            minute > 59)
            return false;
        // Everything from position 17 is read as the seconds, so "05.25" gives 5.25 seconds.
        if (ParseNumber(text.substr(17), seconds).Status != VParseResult::Ok ||
            !(seconds >= 0.0 && seconds < 60.0))
            return false;
    }
    const int wholeSeconds = static_cast<int>(seconds);
    // The fraction rounds to the nearest tick: 5.25 gives 2500. A value such as 59.99996 rounds to
    // 10'000 ticks, which the constructor carries into the next minute.
    const int subSecondTicks =
        static_cast<int>(RoundHalfAwayFromZero((seconds - std::floor(seconds)) * 10'000.0));
    out = VDateTime(year, month, day, hour, minute, wholeSeconds, subSecondTicks);
    return true;
}

// Spans and instants add as raw tick counts; if either side is Invalid, the result is Invalid.
VDateTime operator+(const VDateTime& a, const VDateTime& b)
{
    if (a.IsInvalid() || b.IsInvalid())
        return VDateTime::Invalid();
    return VDateTime(WrapAdd(a.TicksValue, b.TicksValue));
}

VDateTime operator-(const VDateTime& a, const VDateTime& b)
{
    if (a.IsInvalid() || b.IsInvalid())
        return VDateTime::Invalid();
    return VDateTime(WrapSub(a.TicksValue, b.TicksValue));
}

// A product outside the 64-bit range, or NaN, becomes Invalid through RoundToTicks.
VDateTime operator*(const VDateTime& span, double factor)
{
    return VDateTime(RoundToTicks(static_cast<double>(span.TicksValue) * factor));
}

VDateTime operator*(double factor, const VDateTime& span)
{
    return span * factor;
}

// A divisor of 0 gives an infinite or NaN tick count, which becomes Invalid.
VDateTime operator/(const VDateTime& span, double divisor)
{
    return VDateTime(RoundToTicks(static_cast<double>(span.TicksValue) / divisor));
}

// Maps t linearly from [t0, t1] onto [y0, y1]; times outside the interval extrapolate. Equal
// endpoints give the mean of y0 and y1, which avoids dividing by zero.
double InterpolateLinear(const VDateTime& t, const VDateTime& t0, const VDateTime& t1, double y0, double y1)
{
    if (t0 == t1)
        return (y0 + y1) * 0.5;
    // The fraction is t's offset in seconds over the interval's length; for example, t halfway
    // between t0 and t1 gives 0.5.
    const double fraction = VDateTime::SecondsBetween(t0, t) / VDateTime::SecondsBetween(t0, t1);
    return (y1 - y0) * fraction + y0;
}

float InterpolateLinear(const VDateTime& t, const VDateTime& t0, const VDateTime& t1, float y0, float y1)
{
    if (t0 == t1)
        return (y0 + y1) * 0.5f;
    // Computed in double and narrowed to float only at the end.
    const double fraction = VDateTime::SecondsBetween(t0, t) / VDateTime::SecondsBetween(t0, t1);
    return static_cast<float>((y1 - y0) * fraction + y0);
}

// The date (or the time of day) of a value written with a picture, or with the user's short date
// (or time) format when the picture is empty.
static std::wstring FormatLocal(const VDateTime& value, const std::wstring& picture, bool date)
{
    // Holding the shared pointer keeps the locale alive while its strings are referenced below.
    const std::shared_ptr<const VUserLocale> locale = UserLocale();
    const std::wstring& defaultPicture = date ? locale->ShortDatePicture : locale->TimePicture;
    const std::wstring text =
        FormatPicture(picture.empty() ? defaultPicture : picture, *locale, SplitTicks(value.Ticks()), date);
    // The result of a 128-character buffer: too long a text fails.
    return text.size() < 128 ? text : std::wstring();
}

// Negative tick counts format as 1970-01-01, since SplitTicks gives those fields.
std::wstring FormatLocalDate(const VDateTime& value, const std::wstring& picture)
{
    return FormatLocal(value, picture, true);
}

std::wstring FormatLocalTime(const VDateTime& value, const std::wstring& picture)
{
    return FormatLocal(value, picture, false);
}

} // namespace Ostrolux

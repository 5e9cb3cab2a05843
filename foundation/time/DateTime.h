#pragma once

// The system's date-time value and the Windows time records it converts to and from.
//
// FILETIME, SYSTEMTIME and TDateTime keep their Windows layouts and meanings; the conversions
// between them are our own and follow the Windows validation rules (years 1601 to 30827, a day
// within its month, milliseconds truncated). Local time is always computed with the UTC offset
// that applies at the instant being converted, so daylight-saving changes are honoured for past
// and future instants alike.

#include <cstdint>
#include <ctime>
#include <string>
#include <type_traits>

namespace Ostrolux
{

// 100-nanosecond intervals since 1601-01-01 00:00, split into two 32-bit halves.
struct FILETIME
{
    uint32_t dwLowDateTime = 0;
    uint32_t dwHighDateTime = 0;
};

// Calendar fields. wDayOfWeek counts from 0 = Sunday.
struct SYSTEMTIME
{
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// The fields as given (day of week 0); no check that they form a date.
SYSTEMTIME MakeSystemTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                          int millisecond = 0);

// Days since 1899-12-30 00:00; the fraction is the time of day.
using TDateTime = double;

// The 64-bit count of a FILETIME, and back.
uint64_t FileTimeToUInt64(const FILETIME& fileTime);
FILETIME UInt64ToFileTime(uint64_t value);

// False when the count does not fit a signed 64-bit value. The result's wDayOfWeek is computed.
bool FileTimeToSystemTime(const FILETIME& fileTime, SYSTEMTIME& systemTime);
// False unless 1601 <= year <= 30827, 1 <= month <= 12, the day lies within its month, hour < 24,
// minute < 60, second < 60 and milliseconds < 1000. wDayOfWeek is ignored.
bool SystemTimeToFileTime(const SYSTEMTIME& systemTime, FILETIME& fileTime);
// UTC to local time with the offset in force at that instant. False when the time zone gives no
// result or the local time falls outside the file-time range.
bool FileTimeToLocalFileTime(const FILETIME& utc, FILETIME& local);
// The current time, UTC and local, to the millisecond.
void GetSystemTime(SYSTEMTIME& systemTime);
void GetLocalTime(SYSTEMTIME& systemTime);

// A POSIX time (seconds and nanoseconds since 1970, UTC) as a file time, truncated to 100 ns;
// false when it lies outside the file-time range.
bool UnixTimeToFileTime(const timespec& unixTime, FILETIME& fileTime);
// A file time as a POSIX time; times before 1970 give negative seconds.
timespec FileTimeToUnixTime(const FILETIME& fileTime);

// Gregorian leap year: divisible by 400, or by 4 and not by 100.
bool IsLeapYear(int year);
// Days in a month (1..12) of a year; 0 for any other month.
int DaysInMonth(int year, int month);

namespace Detail
{
// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (negative before 1970).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day);
// The date that lies the given number of days after 1970-01-01.
void CivilFromDays(int64_t days, int64_t& year, int& month, int& day);
} // namespace Detail

// A point in time or a time span: a signed count of 100-microsecond ticks since
// 1970-01-01 00:00:00 (proleptic Gregorian, no leap seconds, no time zone). Whether an instant is
// UTC or local wall-clock time is known to its producer; the value does not record it.
class VDateTime
{
public:
    static constexpr int64_t MicrosecondsPerTick() { return 100; }
    static constexpr int64_t TicksPerMillisecond() { return 10; }
    static constexpr int64_t TicksPerSecond() { return 10'000; }
    static constexpr int64_t TicksPerMinute() { return 600'000; }
    static constexpr int64_t TicksPerHour() { return 36'000'000; }
    static constexpr int64_t TicksPerDay() { return 864'000'000; }
    static constexpr int64_t TicksPerYear() { return 315'360'000'000; }

    // INT64_MIN + 1: no time. The default value; sorts before every instant.
    static const VDateTime& Invalid();
    // 1970-01-01 00:00:00.0000.
    static const VDateTime& MinValue();
    // 2999-12-31 23:59:59.9999.
    static const VDateTime& MaxValue();

    VDateTime() = default;
    template <typename T>
    requires std::is_integral_v<T>
    explicit VDateTime(T ticks) : TicksValue(static_cast<int64_t>(ticks)) {}
    // Rounded half away from zero.
    explicit VDateTime(double ticks);
    // 00:00:00 of that day.
    VDateTime(int year, int month, int day);
    // The fields are not checked: values out of range add up (February 31 is March 2 or 3), and
    // years before 1970 count as 1970. Check with IsValidDate / IsValidDateTime first.
    VDateTime(int year, int month, int day, int hour, int minute, int second, int subSecondTicks);
    // wMilliseconds becomes sub-second ticks; wDayOfWeek is ignored.
    explicit VDateTime(const SYSTEMTIME& systemTime);

    // Whole milliseconds of the file time (a time before 1970 gives a negative value); Invalid when
    // it cannot be split into calendar fields.
    static VDateTime FromFileTime(const FILETIME& fileTime);
    static VDateTime FromTDateTime(TDateTime value);
    // A span since midnight.
    static VDateTime FromTimeOfDay(int hour, int minute, int second, int subSecondTicks);
    static VDateTime FromSecondsAndMilliseconds(int64_t seconds, int64_t milliseconds);
    static VDateTime NowUtc();
    static VDateTime NowLocal();

    int64_t Ticks() const { return TicksValue; }
    bool IsValid() const { return TicksValue != InvalidTicks; }
    bool IsInvalid() const { return TicksValue == InvalidTicks; }

    // 1970 <= year <= 2999, 1 <= month <= 12, 1 <= day <= the month's length.
    static bool IsValidDate(int year, int month, int day);
    // IsValidDate, hour < 24, minute < 60, second < 60, subSecondTicks < 10000 (negative fields fail).
    static bool IsValidDateTime(int year, int month, int day, int hour, int minute, int second,
                                int subSecondTicks);

    // Calendar fields; a negative value (Invalid included) reads as 1970-01-01 00:00:00.
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    // The value modulo 10000 (0..9999); 0 for Invalid.
    int SubSecondTicks() const;

    // wMilliseconds truncated from the sub-second ticks; wDayOfWeek 0xFFFF (not computed). A negative
    // value gives 1970-01-01 00:00:00.000 with wDayOfWeek 0.
    SYSTEMTIME ToSystemTime() const;
    // Millisecond precision.
    FILETIME ToFileTime() const;
    TDateTime ToTDateTime() const;

    int64_t TotalSeconds() const;
    double TotalHours() const;
    double TotalDays() const;

    // 00:00:00 of the same day (Invalid gives 1970-01-01).
    VDateTime Date() const;
    // The span since 00:00:00 of the same day.
    VDateTime TimeOfDay() const;
    // Takes the calendar date of date and keeps this value's time of day.
    void SetDate(const VDateTime& date);

    // This value read as UTC, converted to local time with the offset in force at that instant.
    // Sub-millisecond ticks are lost; Invalid when the conversion fails. There is no way back.
    VDateTime ToLocal() const;

    // Change the value in place, products rounded half away from zero. Invalid is not tested for.
    void AddTicks(int64_t ticks);
    void AddMilliseconds(double milliseconds);
    void AddSeconds(double seconds);
    void AddDays(double days);

    // (this + other) / 2, rounded half away from zero.
    VDateTime Midpoint(const VDateTime& other) const;

    // to - from; none of them tests for Invalid.
    static int64_t TicksBetween(const VDateTime& from, const VDateTime& to);
    static int64_t MillisecondsBetween(const VDateTime& from, const VDateTime& to);
    static double SecondsBetween(const VDateTime& from, const VDateTime& to);
    static double HoursBetween(const VDateTime& from, const VDateTime& to);
    static double DaysBetween(const VDateTime& from, const VDateTime& to);

    // The storage text "yyyy-mm-dd hh:mm:ss.mmm" (milliseconds truncated).
    std::wstring ToString() const;
    // "hh:mm:ss.tttt" with the four sub-second tick digits, else "hh:mm:ss".
    std::wstring ToTimeString(bool withFraction) const;
    // The date in the user's short date format; empty when it does not fit 127 characters.
    std::wstring ToLocaleDateString() const;
    // ToLocaleDateString + " " + ToTimeString(withFraction).
    std::wstring ToLocaleString(bool withFraction) const;

    // Reads the storage text: "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss[.fraction]" (19 characters or
    // more); the separators are not examined. On failure out is Invalid and the result false.
    static bool TryParse(const std::wstring& text, VDateTime& out);

    friend VDateTime operator+(const VDateTime& a, const VDateTime& b);
    friend VDateTime operator-(const VDateTime& a, const VDateTime& b);
    friend VDateTime operator*(const VDateTime& span, double factor);
    friend VDateTime operator*(double factor, const VDateTime& span);
    friend VDateTime operator/(const VDateTime& span, double divisor);
    friend bool operator==(const VDateTime& a, const VDateTime& b) { return a.TicksValue == b.TicksValue; }
    friend bool operator!=(const VDateTime& a, const VDateTime& b) { return a.TicksValue != b.TicksValue; }
    friend bool operator<(const VDateTime& a, const VDateTime& b) { return a.TicksValue < b.TicksValue; }
    friend bool operator<=(const VDateTime& a, const VDateTime& b) { return a.TicksValue <= b.TicksValue; }
    friend bool operator>(const VDateTime& a, const VDateTime& b) { return a.TicksValue > b.TicksValue; }
    friend bool operator>=(const VDateTime& a, const VDateTime& b) { return a.TicksValue >= b.TicksValue; }

private:
    static constexpr int64_t InvalidTicks = INT64_MIN + 1;

    int64_t TicksValue = InvalidTicks;
};

// y at t on the line through (t0, y0) and (t1, y1), the fraction taken from SecondsBetween;
// (y0 + y1) / 2 when t0 == t1.
double InterpolateLinear(const VDateTime& t, const VDateTime& t0, const VDateTime& t1, double y0, double y1);
float InterpolateLinear(const VDateTime& t, const VDateTime& t0, const VDateTime& t1, float y0, float y1);

// The date in the user's locale: the short date format when picture is empty, else the picture
// ("d", "dd", "ddd", "dddd", "M" .. "MMMM", "y", "yy", "yyyy", text in single quotes). Empty when
// the result does not fit 127 characters.
std::wstring FormatLocalDate(const VDateTime& value, const std::wstring& picture);
// The time of day in the user's locale: the locale's time format when picture is empty, else the
// picture ("h", "hh", "H", "HH", "m", "mm", "s", "ss", "t", "tt", text in single quotes). Empty
// when the result does not fit 127 characters.
std::wstring FormatLocalTime(const VDateTime& value, const std::wstring& picture);

} // namespace Ostrolux

#pragma once

// A calendar date-time held as a file time with a status, and a span of days with a status: the
// small value family with which the HTI readers parse header dates in the user's locale. No time
// zone is attached to a value and none is ever applied.

#include "foundation/time/DateTime.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace Ostrolux
{

struct VUserLocale;

// Flags of ParseOleDate and VFileDateTime::ParseDateTime.
inline constexpr uint32_t VarTimeValueOnly = 0x1; // keep the time only (the date becomes 1899-12-30)
inline constexpr uint32_t VarDateValueOnly = 0x2; // keep the date only

// The locale-aware date parser: reads a date, a time or both from text into days since
// 1899-12-30 (the fraction is the time of day; before that date the fraction still counts forward
// from midnight of the day, as -1.25 is 1899-12-29 06:00). Accepted, in any letter case and with
// blanks, commas, '/', '-' and '.' between the parts:
// - a date with a month name, English or the locale's, full or abbreviated, with a day and a year
//   in either order ("Mar 23 2005", "23 March 2005", "23. März 2005"); a day name may stand first;
// - a numeric date: year first ("2005-03-23"), else in the order of the locale's short date;
// - a time "h:mm", "h:mm:ss" (a fraction of the seconds is dropped), with an optional "AM"/"PM" or
//   the locale's designators, before or after the date.
// Two-digit years 00..29 are 2000..2029, 30..99 are 1930..1999. Years 100 to 9999.
// Returns false for anything else, for a date that does not exist and for an out-of-range field.
bool ParseOleDate(const std::wstring& text, uint32_t flags, const VUserLocale& locale, double& oleDate);

// Gregorian leap year rule (see IsLeapYear): days from January 1 to the end of month (1..12).
int DaysThroughMonth(int year, int month);
// The month and day of a day of the year (1..365, 366 in a leap year); false for any other day.
bool DayOfYearToMonthDay(int dayOfYear, int year, int& day, int& month);

class VFileDateTimeSpan;

class VFileDateTime
{
public:
    enum DateTimeStatus : int
    {
        Valid = 0,
        Invalid = 1,
        Null = 2
    };

    // Value 0, Null.
    VFileDateTime() = default;
    // From calendar fields: Valid when SystemTimeToFileTime accepts them, else Invalid.
    explicit VFileDateTime(const SYSTEMTIME& systemTime);
    // From a file time: Valid.
    explicit VFileDateTime(const FILETIME& fileTime);
    // Each field must lie in its range (year 1601..2999, month 1..12, day 1..31, hour 0..23, minute
    // and second 0..59, millisecond 0..999) and form a real date; else Invalid.
    VFileDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond);
    // Seconds since 1970 as local calendar fields (localtime); Invalid outside the year range.
    explicit VFileDateTime(std::time_t time);

    VFileDateTime& operator=(const SYSTEMTIME& systemTime);
    VFileDateTime& operator=(const FILETIME& fileTime);
    VFileDateTime& operator=(std::time_t time);

    // As the constructor; true when the result is Valid.
    bool SetDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond);
    // The current local time.
    void SetToNow();
    void SetStatus(DateTimeStatus status) { Status = status; }
    // Parses a date and time in the user's locale (or the given one) with ParseOleDate, rounded to
    // the second. Failure: Value 0, Invalid, false.
    bool ParseDateTime(const std::wstring& text, uint32_t flags = 0, const VUserLocale* locale = nullptr);

    // Calendar fields of Value, whatever the status.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetMillisecond() const;
    // 0 = Sunday.
    int GetDayOfWeek() const;
    uint64_t GetFileTime() const { return Value; }
    SYSTEMTIME GetSystemTime() const;
    // Whole seconds since 1970-01-01 00:00 (as a 32-bit number); 0 before 1970 or when not Valid.
    uint32_t GetSecondsSince1970() const;

    // "(invalid)" / "(null)" when not Valid; else the first "%e" becomes the milliseconds ("%03d")
    // and the rest goes through wcsftime. Empty when the result does not fit 255 characters.
    std::wstring Format(const std::wstring& format) const;
    // "%Y/%m/%d %H:%M:%S:%e".
    std::wstring Format() const;

    // Only on a Valid value: replace one calendar field. False (and the value unchanged) when the
    // value is not Valid or the changed fields do not form a date.
    bool SetYear(int year);
    bool SetMonth(int month);
    bool SetDay(int day);
    bool SetHour(int hour);
    bool SetMinute(int minute);
    bool SetSecond(int second);
    bool SetMillisecond(int millisecond);
    // Replace the date (year 1601..2999, month 1..12, day 1..31) and keep the time of day. A value
    // that is not Valid is left alone; a date out of range or impossible makes it Invalid.
    bool SetDate(int year, int month, int day);
    // Replace the time of day and keep the date, with the same rules.
    bool SetTime(int hour, int minute, int second, int millisecond);

    // True when this value is Valid and both hold the same Value.
    bool operator==(const VFileDateTime& other) const;
    // True when either is not Valid or the Values differ.
    bool operator!=(const VFileDateTime& other) const;
    // Values only.
    bool operator<(const VFileDateTime& other) const { return Value < other.Value; }
    bool operator>(const VFileDateTime& other) const { return Value > other.Value; }
    bool operator<=(const VFileDateTime& other) const { return Value <= other.Value; }
    bool operator>=(const VFileDateTime& other) const { return Value >= other.Value; }

    // Null when either is Null, else Invalid when either is Invalid, else the difference in days.
    VFileDateTimeSpan operator-(const VFileDateTime& other) const;
    // Invalid unless both are Valid and the result lies within the file-time range.
    VFileDateTime operator+(const VFileDateTimeSpan& span) const;
    VFileDateTime operator-(const VFileDateTimeSpan& span) const;
    VFileDateTime& operator+=(const VFileDateTimeSpan& span);
    VFileDateTime& operator-=(const VFileDateTimeSpan& span);

    uint64_t Value = 0;
    DateTimeStatus Status = Null;

private:
    bool SetFields(const SYSTEMTIME& fields);
    VFileDateTime Shifted(const VFileDateTimeSpan& span, bool forward) const;
};

class VFileDateTimeSpan
{
public:
    using DateTimeStatus = VFileDateTime::DateTimeStatus;
    static constexpr DateTimeStatus Valid = VFileDateTime::Valid;
    static constexpr DateTimeStatus Invalid = VFileDateTime::Invalid;
    static constexpr DateTimeStatus Null = VFileDateTime::Null;

    // The largest span in days either way.
    static constexpr double MaxDays = 3615897.0;

    // Span 0, Null.
    VFileDateTimeSpan() = default;
    // Valid, no range test.
    explicit VFileDateTimeSpan(double days) : Span(days), Status(Valid) {}
    VFileDateTimeSpan(int32_t days, int hours, int minutes, int seconds, int milliseconds);

    void SetDateTimeSpan(int32_t days, int hours, int minutes, int seconds, int milliseconds);
    void SetStatus(DateTimeStatus status) { Status = status; }
    // Invalid when Span lies outside +-MaxDays.
    void CheckRange();

    double GetTotalDays() const { return Span; }
    double GetTotalHours() const;
    double GetTotalMinutes() const;
    double GetTotalSeconds() const;
    double GetTotalMilliseconds() const;
    // Whole days, truncated toward zero.
    int GetDays() const;
    // The parts of the time of day, rounded to the millisecond; they carry the sign of the span.
    int GetHours() const;
    int GetMinutes() const;
    int GetSeconds() const;
    int GetMilliseconds() const;

    // "(invalid)" / "(null)" when not Valid; else the first "%D" becomes the days (with a '-' for a
    // negative span), the first "%e" the milliseconds ("%03d"), and the rest goes through wcsftime
    // with the hours, minutes and seconds. Empty when the result does not fit 255 characters.
    std::wstring Format(const std::wstring& format) const;
    // "%D-%H:%M:%S:%e".
    std::wstring Format() const;

    // Both Valid and equal within 2.220446049250313e-16.
    bool operator==(const VFileDateTimeSpan& other) const;
    bool operator!=(const VFileDateTimeSpan& other) const;
    bool operator<(const VFileDateTimeSpan& other) const { return Span < other.Span; }
    bool operator>(const VFileDateTimeSpan& other) const { return Span > other.Span; }
    bool operator<=(const VFileDateTimeSpan& other) const { return Span <= other.Span; }
    bool operator>=(const VFileDateTimeSpan& other) const { return Span >= other.Span; }

    // Null when either is Null, Invalid when either is Invalid, else checked against +-MaxDays.
    VFileDateTimeSpan operator+(const VFileDateTimeSpan& other) const;
    VFileDateTimeSpan operator-(const VFileDateTimeSpan& other) const;
    VFileDateTimeSpan& operator+=(double days);
    VFileDateTimeSpan& operator-=(double days);
    VFileDateTimeSpan operator-() const;

    double Span = 0.0;
    DateTimeStatus Status = Null;

private:
    VFileDateTimeSpan Combined(const VFileDateTimeSpan& other, double sign) const;
};

} // namespace Ostrolux

/*
 * Keeps a date as a 64-bit file-time count with a Valid, Invalid or Null status, keeps a span as a
 * signed number of days in a double, and parses date text into an OLE day number. Setters build a
 * SYSTEMTIME, let SystemTimeToFileTime validate it and store the resulting count. Getters convert
 * the count back through FieldsOf on every call, so no calendar fields are cached. ParseDateTime
 * turns text into a day number with ParseOleDate, splits that number into fields and stores them
 * the same way. Subtracting two dates gives a span, and adding a span to a date goes through
 * Shifted, which first turns the span into whole ticks.
 */
#include "foundation/time/FileDateTime.h"

#include "foundation/text/Format.h"
#include "foundation/text/Locale.h"
#include "foundation/text/UserLocale.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>
#include <wctype.h>

namespace Ostrolux
{
namespace
{

// 100-nanosecond ticks per day (86,400 s × 10,000,000). These are file-time ticks, not VDateTime's
// 100-microsecond ticks.
constexpr int64_t FileTicksPerDay = 864'000'000'000;
// The largest count FileTimeToSystemTime accepts, since a count must fit a signed 64-bit value.
// Shifted never produces a count above it.
constexpr uint64_t MaxFileTime = static_cast<uint64_t>(INT64_MAX);
// Half a second and half a millisecond, in days.
constexpr double HalfSecondInDays = 5.787037037037037e-06;
constexpr double HalfMillisecondInDays = 5.787037037037037e-09;
// Days from 1899-12-30 to 1970-01-01.
constexpr int64_t OleDaysTo1970 = 25'569;
// The dates the OLE date type can hold: 100-01-01 and 9999-12-31.
constexpr double MinOleDate = -657'434.0;
constexpr double MaxOleDate = 2'958'465.0;

bool InRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

// Years are capped at 2999 as well as starting at 1601. The day is checked only against 31; its
// month's real length is left to SystemTimeToFileTime.
bool FieldsInRange(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    return InRange(year, 1601, 2999) && InRange(month, 1, 12) && InRange(day, 1, 31) &&
           InRange(hour, 0, 23) && InRange(minute, 0, 59) && InRange(second, 0, 59) &&
           InRange(millisecond, 0, 999);
}

// The fields of a file-time count; all zero when the count is not a file time.
SYSTEMTIME FieldsOf(uint64_t value)
{
    SYSTEMTIME fields{};
    // Resetting the fields means a count above INT64_MAX reads as all zeros, not as whatever the
    // failed conversion left behind.
    if (!FileTimeToSystemTime(UInt64ToFileTime(value), fields))
        fields = SYSTEMTIME{};
    return fields;
}

// The position of the first "%<letter>" directive of a format ("%%" is a percent sign, not the
// start of a directive), or npos.
size_t FindDirective(const std::wstring& format, wchar_t letter)
{
    // Example: in "%%e%e" the pair at 0 is skipped along with its second '%', the 'e' at 2 is
    // plain text, and the '%' at 3 is followed by 'e', so the result is 3.
    for (size_t i = 0; i + 1 < format.size(); ++i)
    {
        if (format[i] != L'%')
            continue;
        if (format[i + 1] == letter)
            return i;
        ++i; // skip the directive's letter, "%%" included
    }
    return std::wstring::npos;
}

void ReplaceFirstDirective(std::wstring& format, wchar_t letter, const std::wstring& text)
{
    const size_t position = FindDirective(format, letter);
    if (position != std::wstring::npos)
        format.replace(position, 2, text);
}

// wcsftime into a 256-character buffer, in the en-US locale; empty when the text does not fit.
std::wstring FormatTimeRecord(const std::wstring& format, const tm& fields)
{
    // Holding the en-US locale for the call makes names such as %a and %b come out in English,
    // whatever the thread's locale is.
    VScopedEnUsLocale locale;
    wchar_t buffer[256];
    // wcsftime returns 0 when the text does not fit, so the result is then an empty string.
    const size_t length = std::wcsftime(buffer, 256, format.c_str(), &fields);
    return std::wstring(buffer, length);
}

// Part of a day fraction in units (24 hours, 60 minutes, ...), to the nearest millisecond.
int DayFractionPart(double scaled, int units, bool negative)
{
    // The fraction keeps the sign of scaled. A NaN or infinite span gives a NaN fraction, which
    // reads as 0.
    const double fraction = scaled - std::trunc(scaled);
    if (std::isnan(fraction))
        return 0;
    // Example: for hours with a span of 1.75 days, the fraction 0.75 times 24 gives 18. The small
    // nudge away from zero lets a value just short of a whole unit reach it.
    int part =
        static_cast<int>((fraction + (negative ? -HalfMillisecondInDays : HalfMillisecondInDays)) * units);
    // The nudge can push the part to units, as in 24 hours, so the part wraps back into the range
    // -units+1 .. units-1.
    if (part >= units)
        part -= units;
    if (part <= -units)
        part += units;
    return part;
}

// ---- Date text -----------------------------------------------------------------------------------

// Lower case of a word, whatever the thread's locale.
std::wstring LowerWord(const std::wstring& word)
{
    std::wstring result;
    for (wchar_t c : word)
        result += static_cast<wchar_t>(::towlower_l(static_cast<wint_t>(c), EnUsLocale()));
    return result;
}

// A name compared without case and without a trailing full stop ("févr." and "févr" match).
bool MatchesName(const std::wstring& lowerWord, const std::wstring& name)
{
    std::wstring lowerName = LowerWord(name);
    // The dot is stripped from the name only, because '.' is a separator and so never ends up
    // inside a word read from the text. An empty name never matches.
    while (!lowerName.empty() && lowerName.back() == L'.')
        lowerName.pop_back();
    return !lowerName.empty() && lowerWord == lowerName;
}

template <size_t N>
int FindName(const std::wstring& lowerWord, const std::array<std::wstring, N>& full,
             const std::array<std::wstring, N>& abbreviated)
{
    // Gives the index (0..N-1) of the first entry whose full or abbreviated name matches, so the
    // result for months is the month number minus one.
    for (size_t i = 0; i < N; ++i)
    {
        if (MatchesName(lowerWord, full[i]) || MatchesName(lowerWord, abbreviated[i]))
            return static_cast<int>(i);
    }
    return -1;
}

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

bool IsSeparator(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L',' || c == L'/' || c == L'-' ||
           c == L'.' || c == L'\u00A0';
}

struct VNumberToken
{
    int Value = 0;
    size_t Digits = 0;
};

// Reads a run of at most 9 digits; false for none or more.
bool ReadNumber(const std::wstring& text, size_t& i, VNumberToken& number)
{
    const size_t start = i;
    int value = 0;
    while (i < text.size() && IsDigit(text[i]))
    {
        // A tenth digit fails the whole parse. This keeps the value at or below 999,999,999, which
        // fits an int.
        if (i - start >= 9)
            return false;
        value = value * 10 + (text[i++] - L'0');
    }
    // The digit count is kept so that "05" and "2005" can be told apart by ExpandYear and by the
    // year-first tests.
    number = VNumberToken{value, i - start};
    return number.Digits > 0;
}

int ExpandYear(const VNumberToken& year)
{
    // Example: "29" gives 2029, "30" gives 1930, and "0045" (4 digits) stays 45, which the date
    // check then rejects.
    if (year.Digits > 2)
        return year.Value;
    return year.Value < 30 ? 2000 + year.Value : 1900 + year.Value;
}

// The order of day, month and year in a short date picture ("dMy", "Mdy", "ydM" ...).
std::wstring DateOrder(const std::wstring& picture)
{
    std::wstring order;
    bool quoted = false;
    for (wchar_t c : picture)
    {
        if (c == L'\'')
            quoted = !quoted;
        else if (!quoted && (c == L'd' || c == L'M' || c == L'y') && order.find(c) == std::wstring::npos)
            order += c;
    }
    // Example: "dd.MM.yyyy" gives "dMy". A picture naming fewer than three of d, M and y falls
    // back to month-day-year.
    return order.size() == 3 ? order : L"Mdy";
}

} // namespace

// ---- Calendar ------------------------------------------------------------------------------------

int DaysThroughMonth(int year, int month)
{
    // Cumulative days at the end of each month in a common year. The leap day is added from
    // February on.
    static const int cumulative[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
    if (month < 1 || month > 12)
        return 0;
    if (month == 1)
        return 31;
    return cumulative[month] + (IsLeapYear(year) ? 1 : 0);
}

bool DayOfYearToMonthDay(int dayOfYear, int year, int& day, int& month)
{
    // Example: day 60 of 2024 passes January (31 < 60) but not February (60), so the month is 2
    // and the day is 60 - 31 = 29.
    if (dayOfYear < 1 || dayOfYear > (IsLeapYear(year) ? 366 : 365))
        return false;
    month = 1;
    while (DaysThroughMonth(year, month) < dayOfYear)
        ++month;
    day = dayOfYear - (month == 1 ? 0 : DaysThroughMonth(year, month - 1));
    return true;
}

// ---- Date text -----------------------------------------------------------------------------------

bool ParseOleDate(const std::wstring& text, uint32_t flags, const VUserLocale& locale, double& oleDate)
{
    // The C locale's English names are built once and tried after the caller's locale.
    static const VUserLocale english = MakeCUserLocale();
    std::vector<VNumberToken> numbers;
    int month = -1;
    bool hasTime = false;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int designator = -1; // 0 before noon, 1 after
    size_t i = 0;
    // A single pass over the text that skips separators and reads numbers, at most one time, at
    // most one month name, weekday names and at most one AM/PM designator.
    while (i < text.size())
    {
        const wchar_t c = text[i];
        if (IsSeparator(c))
        {
            ++i;
            continue;
        }
        if (IsDigit(c))
        {
            VNumberToken number;
            if (!ReadNumber(text, i, number))
                return false;
            // A number not followed by ':' is part of the date.
            if (i >= text.size() || text[i] != L':')
            {
                numbers.push_back(number);
                continue;
            }
            // A time: h:mm or h:mm:ss, a fraction of the seconds dropped.
            VNumberToken minutes;
            VNumberToken seconds;
            ++i;
            // A second time in the text fails the parse.
            if (hasTime || !ReadNumber(text, i, minutes))
                return false;
            if (i < text.size() && text[i] == L':')
            {
                ++i;
                if (!ReadNumber(text, i, seconds))
                    return false;
                // A fraction of the seconds is skipped only when a digit follows the dot.
                // Otherwise the dot stays a separator.
                if (i + 1 < text.size() && text[i] == L'.' && IsDigit(text[i + 1]))
                {
                    for (++i; i < text.size() && IsDigit(text[i]);)
                        ++i;
                }
            }
            hasTime = true;
            // The hour may have up to nine digits here; the range checks after the loop reject
            // large values.
            hour = number.Value;
            minute = minutes.Value;
            second = seconds.Value;
            continue;
        }
        if (c == L':')
            return false;
        const size_t start = i;
        // A word runs until a digit, a separator or a colon.
        while (i < text.size() && !IsDigit(text[i]) && !IsSeparator(text[i]) && text[i] != L':')
            ++i;
        const std::wstring word = LowerWord(text.substr(start, i - start));
        int index = FindName(word, locale.MonthNames, locale.AbbreviatedMonthNames);
        if (index < 0)
            index = FindName(word, english.MonthNames, english.AbbreviatedMonthNames);
        if (index >= 0)
        {
            // A second month name fails the parse.
            if (month >= 0)
                return false;
            month = index + 1;
            continue;
        }
        // Weekday names are skipped and never checked against the date.
        if (FindName(word, locale.DayNames, locale.AbbreviatedDayNames) >= 0 ||
            FindName(word, english.DayNames, english.AbbreviatedDayNames) >= 0)
            continue;
        int meridiem = -1;
        if (MatchesName(word, locale.AmDesignator) || word == L"am" || word == L"a")
            meridiem = 0;
        else if (MatchesName(word, locale.PmDesignator) || word == L"pm" || word == L"p")
            meridiem = 1;
        // A word that is neither a month, a weekday nor a designator fails the parse, and so does
        // a second designator.
        if (meridiem < 0 || designator >= 0)
            return false;
        designator = meridiem;
    }

    // The time.
    if (designator >= 0)
    {
        // Example: "12 am" gives hour 0, "12 pm" gives 12 and "2 pm" gives 14. A designator
        // without a time, or an hour outside 1..12, fails.
        if (!hasTime || hour < 1 || hour > 12)
            return false;
        hour = hour % 12 + (designator == 1 ? 12 : 0);
    }
    if (hour > 23 || minute > 59 || second > 59)
        return false;

    // The date.
    bool hasDate = true;
    // The default date 1899-12-30 is day 0, so text holding only a time gives just the day
    // fraction.
    int year = 1899;
    int day = 30;
    if (month > 0)
    {
        if (numbers.size() != 2)
            return false;
        // Example: "3 Mar 2024" gives day 3 and year 2024. "2024 Mar 3" is taken as year first
        // because its first number has four digits.
        const bool yearFirst = numbers[0].Digits > 2 || numbers[0].Value > 31;
        day = numbers[yearFirst ? 1 : 0].Value;
        year = ExpandYear(numbers[yearFirst ? 0 : 1]);
    }
    else if (numbers.size() == 3)
    {
        // Example: with a "dd.MM.yyyy" picture, "03.04.2024" reads as 3 April. A first number
        // longer than two digits or above 31 forces year-month-day order.
        const std::wstring order =
            numbers[0].Digits > 2 || numbers[0].Value > 31 ? L"yMd" : DateOrder(locale.ShortDatePicture);
        for (size_t k = 0; k < 3; ++k)
        {
            if (order[k] == L'd')
                day = numbers[k].Value;
            else if (order[k] == L'M')
                month = numbers[k].Value;
            else
                year = ExpandYear(numbers[k]);
        }
    }
    else if (numbers.empty() && hasTime)
    {
        hasDate = false;
        // Month 12 keeps the default date 1899-12-30, which the date check below skips.
        month = 12;
    }
    else
        return false;
    // Years 100..9999 match the range of MinOleDate and MaxOleDate.
    if (hasDate &&
        (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)))
        return false;

    // Example: "3 Mar 2024 2:05 pm" gives DaysFromCivil = 19,785, plus 25,569, which is 45,354,
    // and a fraction of 50,700 / 86,400.
    int64_t days = Detail::DaysFromCivil(year, month, day) + OleDaysTo1970;
    double fraction = (hour * 3600 + minute * 60 + second) / 86400.0;
    if (flags & VarTimeValueOnly)
        days = 0;
    if (flags & VarDateValueOnly)
        fraction = 0.0;
    // Before 1899-12-30 the fraction still counts forward from midnight of the day.
    oleDate = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
    return true;
}

// ---- VFileDateTime -------------------------------------------------------------------------------

VFileDateTime::VFileDateTime(const SYSTEMTIME& systemTime)
{
    *this = systemTime;
}

// Any count is taken as Valid without a check. A count above INT64_MAX then reads as all-zero
// fields.
VFileDateTime::VFileDateTime(const FILETIME& fileTime) : Value(FileTimeToUInt64(fileTime)), Status(Valid) {}

VFileDateTime::VFileDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    SetDateTime(year, month, day, hour, minute, second, millisecond);
}

VFileDateTime::VFileDateTime(std::time_t time)
{
    *this = time;
}

VFileDateTime& VFileDateTime::operator=(const SYSTEMTIME& systemTime)
{
    if (!SetFields(systemTime))
    {
        Value = 0;
        Status = Invalid;
    }
    return *this;
}

VFileDateTime& VFileDateTime::operator=(const FILETIME& fileTime)
{
    Value = FileTimeToUInt64(fileTime);
    Status = Valid;
    return *this;
}

VFileDateTime& VFileDateTime::operator=(std::time_t time)
{
    tm local{};
    // tm_year is checked before 1900 is added so the sum cannot overflow. A failed localtime_r
    // also gives Invalid.
    if (!localtime_r(&time, &local) || local.tm_year > INT_MAX - 1900)
    {
        Value = 0;
        Status = Invalid;
        return *this;
    }
    // The time_t is read as local time. A leap second 60 is clamped to 59, and the milliseconds
    // are 0.
    SetDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                std::min(local.tm_sec, 59), 0);
    return *this;
}

// On failure Value and Status stay as they were. Each caller then zeroes them or marks them
// Invalid.
bool VFileDateTime::SetFields(const SYSTEMTIME& fields)
{
    FILETIME fileTime;
    if (!SystemTimeToFileTime(fields, fileTime))
        return false;
    Value = FileTimeToUInt64(fileTime);
    Status = Valid;
    return true;
}

bool VFileDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second,
                                int millisecond)
{
    if (!FieldsInRange(year, month, day, hour, minute, second, millisecond) ||
        !SetFields(MakeSystemTime(year, month, day, hour, minute, second, millisecond)))
    {
        Value = 0;
        Status = Invalid;
    }
    return Status == Valid;
}

void VFileDateTime::SetToNow()
{
    SYSTEMTIME now;
    // Local time, not UTC.
    GetLocalTime(now);
    *this = now;
}

bool VFileDateTime::ParseDateTime(const std::wstring& text, uint32_t flags, const VUserLocale* locale)
{
    // The user locale is fetched only when no locale is passed. The shared_ptr keeps it alive for
    // the call.
    const std::shared_ptr<const VUserLocale> userLocale = locale ? nullptr : UserLocale();
    double date = 0.0;
    // The negated comparisons make a NaN day number fail too.
    if (!ParseOleDate(text, flags, locale ? *locale : *userLocale, date) || !(date >= MinOleDate) ||
        !(date <= MaxOleDate))
    {
        Value = 0;
        Status = Invalid;
        return false;
    }
    // Half a second is added away from zero so that truncating to whole seconds below rounds to
    // the nearest second. Example: 1.25 becomes 1899-12-31 06:00:00.
    date += date > 0.0 ? HalfSecondInDays : -HalfSecondInDays;
    int64_t year = 0;
    int month = 0;
    int day = 0;
    Detail::CivilFromDays(static_cast<int64_t>(std::trunc(date)) - OleDaysTo1970, year, month, day);
    const double absolute = std::fabs(date);
    // The seconds of the day come from the absolute fraction. This matches ParseOleDate, where a
    // negative date's fraction still counts forward from midnight.
    const int seconds = static_cast<int>((absolute - std::floor(absolute)) * 86400.0);
    SYSTEMTIME fields = MakeSystemTime(static_cast<int>(year), month, day, seconds / 3600, seconds / 60 % 60,
                                       seconds % 60, 0);
    if (!SetFields(fields))
    {
        Value = 0;
        Status = Invalid;
    }
    return Status == Valid;
}

int VFileDateTime::GetYear() const
{
    // Getters convert on each call and do not check Status. A value zeroed on failure reads as
    // 1601-01-01 00:00:00, since 0 is a valid count.
    return FieldsOf(Value).wYear;
}

int VFileDateTime::GetMonth() const
{
    return FieldsOf(Value).wMonth;
}

int VFileDateTime::GetDay() const
{
    return FieldsOf(Value).wDay;
}

int VFileDateTime::GetHour() const
{
    return FieldsOf(Value).wHour;
}

int VFileDateTime::GetMinute() const
{
    return FieldsOf(Value).wMinute;
}

int VFileDateTime::GetSecond() const
{
    return FieldsOf(Value).wSecond;
}

int VFileDateTime::GetMillisecond() const
{
    return FieldsOf(Value).wMilliseconds;
}

int VFileDateTime::GetDayOfWeek() const
{
    // Computed by FileTimeToSystemTime, with 0 for Sunday.
    return FieldsOf(Value).wDayOfWeek;
}

SYSTEMTIME VFileDateTime::GetSystemTime() const
{
    return FieldsOf(Value);
}

uint32_t VFileDateTime::GetSecondsSince1970() const
{
    // Computed once, on the first call.
    static const uint64_t start = VFileDateTime(1970, 1, 1, 0, 0, 0, 0).Value;
    // Gives 0 for any value that is not Valid or lies before 1970.
    if (Status != Valid || GetYear() < 1970)
        return 0;
    const double seconds =
        static_cast<double>(Value - start) / static_cast<double>(FileTicksPerDay) * 86400.0 +
        HalfSecondInDays;
    // Truncated through int64 to 32 bits.
    return static_cast<uint32_t>(static_cast<int64_t>(seconds));
}

std::wstring VFileDateTime::Format(const std::wstring& format) const
{
    if (Status == Invalid)
        return L"(invalid)";
    if (Status == Null)
        return L"(null)";
    const SYSTEMTIME fields = FieldsOf(Value);
    std::wstring text = format;
    // Only the first %e becomes three-digit milliseconds. wcsftime reads any further %e as the day
    // of the month.
    ReplaceFirstDirective(text, L'e', Ostrolux::Format(L"%03d", int{fields.wMilliseconds}));
    tm record{};
    // The tm fields not set here stay 0.
    record.tm_year = fields.wYear - 1900;
    record.tm_mon = fields.wMonth - 1;
    record.tm_mday = fields.wDay;
    record.tm_hour = fields.wHour;
    record.tm_min = fields.wMinute;
    record.tm_sec = fields.wSecond;
    return FormatTimeRecord(text, record);
}

std::wstring VFileDateTime::Format() const
{
    // Example output: "2024/03/03 14:05:00:000".
    return Format(L"%Y/%m/%d %H:%M:%S:%e");
}

namespace
{

// Replaces one calendar field of a Valid value; the value is unchanged when the result is no date.
bool ChangeField(VFileDateTime& value, uint16_t SYSTEMTIME::*field, int newValue)
{
    // Values outside the uint16 range are rejected. On every failure Value and Status are left
    // unchanged, unlike SetDate and SetTime.
    if (value.Status != VFileDateTime::Valid || newValue < 0 || newValue > 65535)
        return false;
    SYSTEMTIME fields = FieldsOf(value.Value);
    // field points at one member of SYSTEMTIME, so one routine serves every field setter.
    fields.*field = static_cast<uint16_t>(newValue);
    FILETIME fileTime;
    // The whole record is validated. Example: SetDay(31) on an April date fails.
    if (!SystemTimeToFileTime(fields, fileTime))
        return false;
    value.Value = FileTimeToUInt64(fileTime);
    return true;
}

} // namespace

bool VFileDateTime::SetYear(int year)
{
    return ChangeField(*this, &SYSTEMTIME::wYear, year);
}

bool VFileDateTime::SetMonth(int month)
{
    return ChangeField(*this, &SYSTEMTIME::wMonth, month);
}

bool VFileDateTime::SetDay(int day)
{
    return ChangeField(*this, &SYSTEMTIME::wDay, day);
}

bool VFileDateTime::SetHour(int hour)
{
    return ChangeField(*this, &SYSTEMTIME::wHour, hour);
}

bool VFileDateTime::SetMinute(int minute)
{
    return ChangeField(*this, &SYSTEMTIME::wMinute, minute);
}

bool VFileDateTime::SetSecond(int second)
{
    return ChangeField(*this, &SYSTEMTIME::wSecond, second);
}

bool VFileDateTime::SetMillisecond(int millisecond)
{
    return ChangeField(*this, &SYSTEMTIME::wMilliseconds, millisecond);
}

bool VFileDateTime::SetDate(int year, int month, int day)
{
    if (Status != Valid)
        return false;
    const SYSTEMTIME now = FieldsOf(Value);
    // The time of day is kept. On failure Status becomes Invalid while Value keeps the previous
    // count.
    if (!FieldsInRange(year, month, day, 0, 0, 0, 0) ||
        !SetFields(MakeSystemTime(year, month, day, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds)))
        Status = Invalid;
    return Status == Valid;
}

bool VFileDateTime::SetTime(int hour, int minute, int second, int millisecond)
{
    if (Status != Valid)
        return false;
    const SYSTEMTIME now = FieldsOf(Value);
    // Month and day are passed as 1 so that only the current year and the new time fields are
    // range-checked here.
    if (!FieldsInRange(now.wYear, 1, 1, hour, minute, second, millisecond) ||
        !SetFields(MakeSystemTime(now.wYear, now.wMonth, now.wDay, hour, minute, second, millisecond)))
        Status = Invalid;
    return Status == Valid;
}

bool VFileDateTime::operator==(const VFileDateTime& other) const
{
    return Status == Valid && Value == other.Value;
}

bool VFileDateTime::operator!=(const VFileDateTime& other) const
{
    return Status != Valid || other.Status != Valid || Value != other.Value;
}

VFileDateTimeSpan VFileDateTime::operator-(const VFileDateTime& other) const
{
    VFileDateTimeSpan result;
    // Null wins over Invalid.
    if (Status == Null || other.Status == Null)
        return result;
    if (Status == Invalid || other.Status == Invalid)
    {
        result.Status = Invalid;
        return result;
    }
    // Signed difference: an earlier minus a later time is a negative span.
    const double ticks = Value >= other.Value ? static_cast<double>(Value - other.Value)
                                              : -static_cast<double>(other.Value - Value);
    // The span is in days. Example: twelve hours apart gives 0.5.
    return VFileDateTimeSpan(ticks / static_cast<double>(FileTicksPerDay));
}

VFileDateTime VFileDateTime::Shifted(const VFileDateTimeSpan& span, bool forward) const
{
    VFileDateTime result;
    result.Status = Invalid;
    // The negated comparison also rejects a NaN span.
    if (Status != Valid || span.Status != Valid || !(std::fabs(span.Span) <= VFileDateTimeSpan::MaxDays))
        return result;
    // The whole days and the time of day of the span's magnitude, to the millisecond.
    const VFileDateTimeSpan magnitude(std::fabs(span.Span));
    // Example: 1.5 days gives 864,000,000,000 + 12 × 36,000,000,000 ticks.
    const uint64_t ticks = static_cast<uint64_t>(magnitude.GetDays()) * FileTicksPerDay +
                           static_cast<uint64_t>(magnitude.GetHours()) * 36'000'000'000 +
                           static_cast<uint64_t>(magnitude.GetMinutes()) * 600'000'000 +
                           static_cast<uint64_t>(magnitude.GetSeconds()) * 10'000'000 +
                           static_cast<uint64_t>(magnitude.GetMilliseconds()) * 10'000;
    // The ticks are added when the span's sign matches the direction, so subtracting a negative
    // span moves forward.
    const bool add = (span.Span > 0.0) == forward;
    // The unsigned result must stay within 0..MaxFileTime. Otherwise the result stays Invalid.
    if (add ? ticks > MaxFileTime - Value : ticks > Value)
        return result;
    result.Value = add ? Value + ticks : Value - ticks;
    result.Status = Valid;
    return result;
}

VFileDateTime VFileDateTime::operator+(const VFileDateTimeSpan& span) const
{
    return Shifted(span, true);
}

VFileDateTime VFileDateTime::operator-(const VFileDateTimeSpan& span) const
{
    return Shifted(span, false);
}

VFileDateTime& VFileDateTime::operator+=(const VFileDateTimeSpan& span)
{
    return *this = Shifted(span, true);
}

VFileDateTime& VFileDateTime::operator-=(const VFileDateTimeSpan& span)
{
    return *this = Shifted(span, false);
}

// ---- VFileDateTimeSpan ---------------------------------------------------------------------------

VFileDateTimeSpan::VFileDateTimeSpan(int32_t days, int hours, int minutes, int seconds, int milliseconds)
{
    SetDateTimeSpan(days, hours, minutes, seconds, milliseconds);
}

void VFileDateTimeSpan::SetDateTimeSpan(int32_t days, int hours, int minutes, int seconds, int milliseconds)
{
    // Example: (1, 12, 0, 0, 0) gives 1.5. There is no range check, and mixed signs simply add.
    Span = days + hours / 24.0 + minutes / 1440.0 + seconds / 86400.0 + milliseconds / 86400000.0;
    Status = Valid;
}

void VFileDateTimeSpan::CheckRange()
{
    // NaN fails both comparisons. CheckRange only ever sets Invalid and never restores Valid.
    if (!(Span >= -MaxDays && Span <= MaxDays))
        Status = Invalid;
}

double VFileDateTimeSpan::GetTotalHours() const
{
    return Span * 24.0 + HalfSecondInDays;
}

double VFileDateTimeSpan::GetTotalMinutes() const
{
    return Span * 1440.0 + HalfSecondInDays;
}

double VFileDateTimeSpan::GetTotalSeconds() const
{
    return Span * 86400.0 + HalfSecondInDays;
}

double VFileDateTimeSpan::GetTotalMilliseconds() const
{
    return Span * 86400000.0 + HalfMillisecondInDays;
}

int VFileDateTimeSpan::GetDays() const
{
    // Truncated toward zero: -1.25 gives -1. Values beyond the int range are clamped.
    if (std::isnan(Span))
        return 0;
    if (Span >= 2147483647.0)
        return INT_MAX;
    if (Span <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(Span);
}

int VFileDateTimeSpan::GetHours() const
{
    // The parts carry the sign of Span. Example: -1.25 gives -6 hours.
    return DayFractionPart(Span, 24, Span < 0.0);
}

int VFileDateTimeSpan::GetMinutes() const
{
    return DayFractionPart(Span * 24.0, 60, Span < 0.0);
}

int VFileDateTimeSpan::GetSeconds() const
{
    return DayFractionPart(Span * 1440.0, 60, Span < 0.0);
}

int VFileDateTimeSpan::GetMilliseconds() const
{
    return DayFractionPart(Span * 86400.0, 1000, Span < 0.0);
}

std::wstring VFileDateTimeSpan::Format(const std::wstring& format) const
{
    if (Status == Invalid)
        return L"(invalid)";
    if (Status == Null)
        return L"(null)";
    std::wstring text = format;
    const int days = GetDays();
    // Example: -0.25 days formats as "-0-06:00:00:000". The explicit "-" keeps the sign when the
    // day count is 0.
    ReplaceFirstDirective(text, L'D', (Span < 0.0 && days == 0 ? L"-" : L"") + Ostrolux::Format(L"%d", days));
    ReplaceFirstDirective(text, L'e', Ostrolux::Format(L"%03d", std::abs(GetMilliseconds())));
    tm record{};
    // The magnitudes are used because the sign is shown only on the day count.
    record.tm_hour = std::abs(GetHours());
    record.tm_min = std::abs(GetMinutes());
    record.tm_sec = std::abs(GetSeconds());
    return FormatTimeRecord(text, record);
}

std::wstring VFileDateTimeSpan::Format() const
{
    return Format(L"%D-%H:%M:%S:%e");
}

bool VFileDateTimeSpan::operator==(const VFileDateTimeSpan& other) const
{
    // Both spans must be Valid. Spans differing by no more than the constant count as equal.
    return Status == Valid && other.Status == Valid && std::fabs(Span - other.Span) <= 2.220446049250313e-16;
}

bool VFileDateTimeSpan::operator!=(const VFileDateTimeSpan& other) const
{
    return Status != Valid || other.Status != Valid || std::fabs(Span - other.Span) > 2.220446049250313e-16;
}

VFileDateTimeSpan VFileDateTimeSpan::Combined(const VFileDateTimeSpan& other, double sign) const
{
    VFileDateTimeSpan result;
    if (Status == Null || other.Status == Null)
        return result;
    if (Status == Invalid || other.Status == Invalid)
    {
        result.Status = Invalid;
        return result;
    }
    // The range is checked after the sum, so an out-of-range result is Invalid.
    result = VFileDateTimeSpan(Span + sign * other.Span);
    result.CheckRange();
    return result;
}

VFileDateTimeSpan VFileDateTimeSpan::operator+(const VFileDateTimeSpan& other) const
{
    return Combined(other, 1.0);
}

VFileDateTimeSpan VFileDateTimeSpan::operator-(const VFileDateTimeSpan& other) const
{
    return Combined(other, -1.0);
}

VFileDateTimeSpan& VFileDateTimeSpan::operator+=(double days)
{
    // No Status is tested before adding.
    Span += days;
    CheckRange();
    return *this;
}

VFileDateTimeSpan& VFileDateTimeSpan::operator-=(double days)
{
    Span -= days;
    CheckRange();
    return *this;
}

VFileDateTimeSpan VFileDateTimeSpan::operator-() const
{
    VFileDateTimeSpan result;
    result.Span = -Span;
    // The status is copied, so a negated Null or Invalid span keeps that status.
    result.Status = Status;
    return result;
}

} // namespace Ostrolux

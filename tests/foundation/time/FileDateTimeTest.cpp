/*
 * Checks VFileDateTime, a date-time with a 64-bit Value and a Null, Valid or Invalid status,
 * together with VFileDateTimeSpan, a signed span counted in days, and the free calendar helpers.
 * Each test builds values through the field constructor, SetDateTime, a time_t, a SYSTEMTIME or
 * ParseDateTime, then reads them back as fields, through Format or through other conversions.
 * Status travels through the operations: failed parses, whole-date setters and shifts leave
 * Invalid, Null operands spread into span arithmetic, and Format prints a placeholder for either
 * state. Parsing depends on a user locale passed in or installed for a scope, and the time_t
 * constructor depends on the process time zone, so those tests install both.
 */
#include "foundation/time/FileDateTime.h"

#include "foundation/text/UserLocale.h"
#include "tests/support/TimeSettings.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

// Renders every field zero-padded as yyyy-mm-dd hh:mm:ss.mmm, so one string comparison checks all
// seven getters; 2016-03-07 14:05:09 with 42 ms gives 2016-03-07 14:05:09.042, well inside the
// 64-character buffer.
std::wstring Fields(const VFileDateTime& value)
{
    wchar_t buffer[64];
    swprintf(buffer, 64, L"%04d-%02d-%02d %02d:%02d:%02d.%03d", value.GetYear(), value.GetMonth(),
             value.GetDay(), value.GetHour(), value.GetMinute(), value.GetSecond(), value.GetMillisecond());
    return buffer;
}

// Fills the omitted time fields with zero, so Valid(2016, 3, 7) stands for midnight; it does not
// check the resulting status.
VFileDateTime Valid(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return VFileDateTime(year, month, day, hour, minute, second, ms);
}

} // namespace

TEST(FileDateTime, DefaultIsNullAndFieldsAreRangeChecked)
{
    const VFileDateTime unset;
    // A default-constructed value is Null with a zero Value, and Format reports it with a
    // placeholder rather than a date.
    EXPECT_EQ(unset.Status, VFileDateTime::Null);
    EXPECT_EQ(unset.Value, 0u);
    EXPECT_EQ(unset.Format(), L"(null)");

    struct Case
    {
        int Year, Month, Day, Hour, Minute, Second, Ms;
        bool Ok;
    };
    // Accepted years run from 1601 through 2999; each other field is tried just past both ends of
    // its range, and the whole date is then checked against the calendar, so 2015-02-30 fails
    // while leap-day 2016-02-29 passes.
    const Case cases[] = {
        {2016, 3, 7, 14, 5, 9, 42, true},      {1601, 1, 1, 0, 0, 0, 0, true},
        {2999, 12, 31, 23, 59, 59, 999, true}, {3000, 1, 1, 0, 0, 0, 0, false},
        {1600, 12, 31, 0, 0, 0, 0, false},     {2016, 13, 1, 0, 0, 0, 0, false},
        {2016, 0, 1, 0, 0, 0, 0, false},       {2016, 1, 0, 0, 0, 0, 0, false},
        {2016, 1, 32, 0, 0, 0, 0, false},      {2016, 1, 1, 24, 0, 0, 0, false},
        {2016, 1, 1, 0, 60, 0, 0, false},      {2016, 1, 1, 0, 0, 60, 0, false},
        {2016, 1, 1, 0, 0, 0, 1000, false},    {2016, 1, 1, -1, 0, 0, 0, false},
        {2015, 2, 30, 0, 0, 0, 0, false}, // in range, but no such day
        {2016, 2, 29, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases)
    {
        VFileDateTime value;
        EXPECT_EQ(value.SetDateTime(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second, c.Ms), c.Ok)
            << c.Year << "-" << c.Month << "-" << c.Day << " " << c.Hour << ":" << c.Minute << ":"
            << c.Second;
        // The constructor applies the same checks and shows the outcome only through Status.
        const VFileDateTime constructed(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second, c.Ms);
        EXPECT_EQ(constructed.Status, c.Ok ? VFileDateTime::Valid : VFileDateTime::Invalid);
        if (!c.Ok)
        {
            // A failed SetDateTime leaves the value Invalid, not Null, and Format shows that state
            // with its own placeholder.
            EXPECT_EQ(value.Format(), L"(invalid)");
        }
    }

    const VFileDateTime value = Valid(2016, 3, 7, 14, 5, 9, 42);
    EXPECT_EQ(Fields(value), L"2016-03-07 14:05:09.042");
    EXPECT_EQ(value.GetDayOfWeek(), 1); // a Monday
    // A round trip through the 64-bit file-time form must give back an equal value.
    EXPECT_EQ(VFileDateTime(UInt64ToFileTime(value.GetFileTime())), value);
    const SYSTEMTIME st = value.GetSystemTime();
    // The SYSTEMTIME round trip restores the exact Value, milliseconds included.
    EXPECT_EQ(VFileDateTime(st).Value, value.Value);
    // Only day and month change, so every SYSTEMTIME field stays in its own range; the constructor
    // must still reject February 30 from the calendar.
    SYSTEMTIME impossible = st;
    impossible.wDay = 30;
    impossible.wMonth = 2;
    EXPECT_EQ(VFileDateTime(impossible).Status, VFileDateTime::Invalid);
}

TEST(FileDateTime, FormatsWithMillisecondsAndStrftime)
{
    const VFileDateTime value = Valid(2016, 3, 7, 14, 5, 9, 42);
    struct Case
    {
        std::wstring Format;
        std::wstring Expected;
    };
    // The first %e is replaced by three-digit milliseconds and the rest goes to strftime, so %b
    // and %y give the short month name and two-digit year. A 255-character result comes back
    // whole, while 256 characters yield an empty string.
    const Case cases[] = {
        {L"%Y/%m/%d %H:%M:%S:%e", L"2016/03/07 14:05:09:042"},
        {L"%e", L"042"},
        {L"%e|%e", L"042| 7"},        // only the first becomes milliseconds; the second is strftime's day
        {L"100%%e %e", L"100%e 042"}, // "%%" is a percent sign, never the start of "%e"
        {L"%b %y", L"Mar 16"},
        {std::wstring(255, L'x'), std::wstring(255, L'x')},
        {std::wstring(256, L'x'), L""}, // does not fit the buffer
    };
    for (const Case& c : cases)
        EXPECT_EQ(value.Format(c.Format), c.Expected) << c.Format;
    // Format with no argument uses the same pattern as the first case, %Y/%m/%d %H:%M:%S:%e.
    EXPECT_EQ(value.Format(), L"2016/03/07 14:05:09:042");
}

TEST(FileDateTime, ParsesDatesInTheUserLocale)
{
    struct Case
    {
        const char* Locale;
        const wchar_t* Text;
        const wchar_t* Expected; // nullptr: the parse fails
    };
    // English month names parse in every locale tried, and de_DE also takes German month and
    // weekday names. 03/04/2005 is March 4 in en_US but 3 April in de_DE, because day order
    // follows the locale's short date unless a four-digit year leads. Two-digit year 29 becomes
    // 2029 and 30 becomes 1930. The parser reaches 9999-12-31 midnight, wider than SetDateTime's
    // 2999 limit, but still rejects anything before 1601.
    const Case cases[] = {
        // The HTI reports' dates, in every user locale.
        {"en_US.UTF-8", L"Mar 23 2005 10:12:33", L"2005-03-23 10:12:33.000"},
        {"de_DE.UTF-8", L"Mar 23 2005 10:12:33", L"2005-03-23 10:12:33.000"},
        {"C", L"Mar 23 2005 10:12:33", L"2005-03-23 10:12:33.000"},
        {"de_DE.UTF-8", L"Dec  1 1999 23:59:59", L"1999-12-01 23:59:59.000"},
        {"C", L"Wed Mar 23 2005 10:12:33", L"2005-03-23 10:12:33.000"},
        {"C", L"march 23, 2005 10:12 pm", L"2005-03-23 22:12:00.000"},
        {"C", L"23 MAR 05 12:00:00 AM", L"2005-03-23 00:00:00.000"},
        {"C", L"2005 Mar 23", L"2005-03-23 00:00:00.000"},
        {"de_DE.UTF-8", L"23. März 2005 10:12:33", L"2005-03-23 10:12:33.000"},
        {"de_DE.UTF-8", L"Mittwoch, 23. März 2005", L"2005-03-23 00:00:00.000"},
        // Numeric dates: year first, else the order of the short date.
        {"en_US.UTF-8", L"03/04/2005 10:12:33", L"2005-03-04 10:12:33.000"},
        {"de_DE.UTF-8", L"03.04.2005 10:12:33", L"2005-04-03 10:12:33.000"},
        {"de_DE.UTF-8", L"2005-03-23 10:12:33", L"2005-03-23 10:12:33.000"},
        {"C", L"10:12:33 03/23/29", L"2029-03-23 10:12:33.000"},
        {"C", L"03/23/30", L"1930-03-23 00:00:00.000"},
        {"C", L"Mar 23 2005 10:12:33.999", L"2005-03-23 10:12:33.000"}, // fractions of seconds dropped
        // A time alone lies on 1899-12-30; dates before it keep their time of day.
        {"C", L"10:12", L"1899-12-30 10:12:00.000"},
        {"C", L"1899-12-29 06:00:00", L"1899-12-29 06:00:00.000"},
        {"C", L"1899-12-29 23:59:59", L"1899-12-29 23:59:59.000"},
        {"C", L"1601-01-01 00:00:00", L"1601-01-01 00:00:00.000"},
        {"C", L"9999-12-31", L"9999-12-31 00:00:00.000"},
        // Failures.
        {"C", L"", nullptr},
        {"C", L"   ", nullptr},
        {"C", L"Foo 23 2005", nullptr},
        {"C", L"Feb 30 2005", nullptr},
        {"C", L"Mar 23", nullptr},
        {"C", L"Mar Apr 23 2005", nullptr},
        {"C", L"Mar 23 2005 25:00", nullptr},
        {"C", L"Mar 23 2005 10:60", nullptr},
        {"C", L"Mar 23 2005 13:00 PM", nullptr},
        {"C", L"Mar 23 2005 PM", nullptr},
        {"C", L"Mar 23 2005 10:12 10:13", nullptr},
        {"C", L"Mar 23 2005 10:", nullptr},
        {"C", L"10::12", nullptr},
        {"C", L"2005-03", nullptr},
        {"C", L"1 2 3 4", nullptr},
        {"C", L"Mar 23 12345678901 10:12", nullptr},
        {"de_DE.UTF-8", L"23.13.2005", nullptr},
        {"C", L"1600-12-31 00:00:00", nullptr}, // a date, but not a file time
        {"C", L"0099-01-01", nullptr},
        {"C", L"9999-12-31 00:00:01", nullptr}, // beyond the last date the parser may give
    };
    for (const Case& c : cases)
    {
        const VUserLocale locale = MakeUserLocale(c.Locale, c.Locale);
        // The value starts as a Valid date, so a failed parse is seen to overwrite it rather than
        // merely leave a default.
        VFileDateTime value = Valid(2000, 1, 1);
        const bool ok = value.ParseDateTime(c.Text, 0, &locale);
        EXPECT_EQ(ok, c.Expected != nullptr) << c.Locale << " '" << c.Text << "'";
        if (ok && c.Expected)
        {
            EXPECT_EQ(Fields(value), c.Expected) << c.Locale << " '" << c.Text << "'";
        }
        if (!ok)
        {
            // A failed parse resets the value to Invalid with a zero Value, discarding the earlier
            // date.
            EXPECT_EQ(value.Status, VFileDateTime::Invalid);
            EXPECT_EQ(value.Value, 0u);
            EXPECT_EQ(value.Format(), L"(invalid)");
        }
    }
}

TEST(FileDateTime, ParseUsesTheUserLocaleAndFlags)
{
    VFileDateTime value;
    {
        // No locale is passed to the next ParseDateTime, so it uses the one this scoped object
        // installs, whose day-first short date turns 03.04.2005 into 3 April.
        Ostrolux::Test::VScopedUserLocale locale(MakeUserLocale("de_DE.UTF-8", "de_DE.UTF-8"));
        ASSERT_TRUE(value.ParseDateTime(L"03.04.2005 10:12:33"));
        EXPECT_EQ(Fields(value), L"2005-04-03 10:12:33.000");
    }
    const VUserLocale c = MakeCUserLocale();
    // VarDateValueOnly drops the time of day; VarTimeValueOnly drops the date and places the time
    // on 1899-12-30.
    ASSERT_TRUE(value.ParseDateTime(L"Mar 23 2005 10:12:33", VarDateValueOnly, &c));
    EXPECT_EQ(Fields(value), L"2005-03-23 00:00:00.000");
    ASSERT_TRUE(value.ParseDateTime(L"Mar 23 2005 10:12:33", VarTimeValueOnly, &c));
    EXPECT_EQ(Fields(value), L"1899-12-30 10:12:33.000");

    // ParseOleDate counts days from 1899-12-30: 06:00 adds 0.25, and on the day before that origin
    // the whole part is -1 while the time still counts away from zero, giving -1.25 rather than
    // -0.75. Mar 23 2005 lies 38434 days after the origin.
    double date = 0.0;
    ASSERT_TRUE(ParseOleDate(L"1899-12-29 06:00", 0, c, date));
    EXPECT_DOUBLE_EQ(date, -1.25);
    ASSERT_TRUE(ParseOleDate(L"1899-12-30 06:00", 0, c, date));
    EXPECT_DOUBLE_EQ(date, 0.25);
    ASSERT_TRUE(ParseOleDate(L"Mar 23 2005", 0, c, date));
    EXPECT_DOUBLE_EQ(date, 38434.0);
}

TEST(FileDateTime, ConstructsFromSecondsSince1970InLocalTime)
{
    {
        // This zone is five hours behind UTC in early March, so time_t 0 is 19:00 on 1969-12-31
        // and 1457359509 is 09:05:09; the later UTC0 scope turns the same count into 14:05:09.
        Ostrolux::Test::VScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
        EXPECT_EQ(Fields(VFileDateTime(std::time_t{0})), L"1969-12-31 19:00:00.000");
        EXPECT_EQ(Fields(VFileDateTime(std::time_t{1'457'359'509})), L"2016-03-07 09:05:09.000");
    }
    Ostrolux::Test::VScopedTimeZone zone("UTC0");
    EXPECT_EQ(Fields(VFileDateTime(std::time_t{1'457'359'509})), L"2016-03-07 14:05:09.000");
    // Counts beyond the accepted range on either side give Invalid.
    EXPECT_EQ(VFileDateTime(std::time_t{32'503'680'000}).Status, VFileDateTime::Invalid);  // 3000-01-01
    EXPECT_EQ(VFileDateTime(std::time_t{-11'644'473'601}).Status, VFileDateTime::Invalid); // 1600
    VFileDateTime assigned;
    // Assignment from time_t converts like the constructor: 86400 seconds is one day past the
    // epoch.
    assigned = std::time_t{86'400};
    EXPECT_EQ(Fields(assigned), L"1970-01-02 00:00:00.000");
}

TEST(FileDateTime, SecondsSince1970)
{
    // Whole seconds since 1970-01-01 00:00:00, with milliseconds dropped, so .999 and .400 give
    // the same count.
    EXPECT_EQ(Valid(1970, 1, 1, 0, 0, 1).GetSecondsSince1970(), 1u);
    EXPECT_EQ(Valid(1970, 1, 1).GetSecondsSince1970(), 0u);
    // Instants before 1970 give 0 rather than a negative count, and so does the calendar-invalid
    // value below.
    EXPECT_EQ(Valid(1969, 12, 31, 23, 59, 59).GetSecondsSince1970(), 0u);
    EXPECT_EQ(Valid(1969, 6, 1).GetSecondsSince1970(), 0u);
    EXPECT_EQ(Valid(2016, 3, 7, 14, 5, 9, 999).GetSecondsSince1970(), 1'457'359'509u);
    EXPECT_EQ(Valid(2016, 3, 7, 14, 5, 9, 400).GetSecondsSince1970(), 1'457'359'509u);
    EXPECT_EQ(VFileDateTime(2016, 2, 30, 0, 0, 0, 0).GetSecondsSince1970(), 0u);
}

TEST(FileDateTime, ComparisonsLookAtStatusAsSpecified)
{
    const VFileDateTime a = Valid(2016, 3, 7);
    // invalidA keeps a's Value and changes only its Status, so any difference between results
    // comes from status checks.
    VFileDateTime invalidA = a;
    invalidA.SetStatus(VFileDateTime::Invalid);
    const VFileDateTime b = Valid(2016, 3, 8);

    EXPECT_TRUE(a == a);
    EXPECT_TRUE(a == invalidA); // the other operand's status is not examined
    EXPECT_FALSE(invalidA == a);
    EXPECT_TRUE(a != invalidA);
    EXPECT_TRUE(invalidA != a);
    EXPECT_FALSE(a != a);
    EXPECT_TRUE(a != b);
    // Ordering compares values only, so invalidA <= a holds even though invalidA is not Valid.
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b >= a);
    EXPECT_TRUE(invalidA <= a);
    EXPECT_FALSE(a > b);
}

TEST(FileDateTime, DifferencesAndShiftsBySpans)
{
    const VFileDateTime a = Valid(2016, 3, 7, 14, 5, 9, 42);
    const VFileDateTime b = Valid(2016, 3, 8, 14, 5, 9, 42);
    VFileDateTime null;
    VFileDateTime invalid = a;
    invalid.SetStatus(VFileDateTime::Invalid);

    struct DifferenceCase
    {
        VFileDateTime Left, Right;
        VFileDateTimeSpan::DateTimeStatus Status;
        double Days;
    };
    // A Null operand on either side makes the difference Null, even beside an Invalid one;
    // otherwise any Invalid operand makes it Invalid. Span is the signed difference in days.
    const DifferenceCase differences[] = {
        {b, a, VFileDateTimeSpan::Valid, 1.0},
        {a, b, VFileDateTimeSpan::Valid, -1.0}, // an earlier minus a later time is negative
        {a, null, VFileDateTimeSpan::Null, 0.0},
        {invalid, null, VFileDateTimeSpan::Null, 0.0},
        {invalid, a, VFileDateTimeSpan::Invalid, 0.0},
        {a, invalid, VFileDateTimeSpan::Invalid, 0.0},
    };
    for (const DifferenceCase& c : differences)
    {
        const VFileDateTimeSpan span = c.Left - c.Right;
        EXPECT_EQ(span.Status, c.Status);
        if (c.Status == VFileDateTimeSpan::Valid)
        {
            EXPECT_DOUBLE_EQ(span.Span, c.Days);
        }
    }

    struct ShiftCase
    {
        VFileDateTimeSpan Span;
        const wchar_t* Plus;  // a + span
        const wchar_t* Minus; // a - span
    };
    // VFileDateTimeSpan(1, 2, 3, 4, 5) is 1 day 2 h 3 min 4 s 5 ms, so 14:05:09.042 on March 7
    // plus it gives 16:08:13.047 on March 8. The last span, one millisecond expressed in days,
    // shows that shifts land on whole milliseconds.
    const ShiftCase shifts[] = {
        {VFileDateTimeSpan(1, 2, 3, 4, 5), L"2016-03-08 16:08:13.047", L"2016-03-06 12:02:05.037"},
        {VFileDateTimeSpan(-1.5), L"2016-03-06 02:05:09.042", L"2016-03-09 02:05:09.042"},
        {VFileDateTimeSpan(-0.25), L"2016-03-07 08:05:09.042", L"2016-03-07 20:05:09.042"},
        {VFileDateTimeSpan(0.0), L"2016-03-07 14:05:09.042", L"2016-03-07 14:05:09.042"},
        {VFileDateTimeSpan(1.0 / 86'400'000), L"2016-03-07 14:05:09.043", L"2016-03-07 14:05:09.041"},
    };
    for (const ShiftCase& c : shifts)
    {
        const VFileDateTime plus = a + c.Span;
        const VFileDateTime minus = a - c.Span;
        EXPECT_EQ(plus.Status, VFileDateTime::Valid);
        EXPECT_EQ(Fields(plus), c.Plus) << c.Span.Span;
        EXPECT_EQ(Fields(minus), c.Minus) << c.Span.Span;
        // The compound operators must agree with the binary ones and undo each other exactly.
        VFileDateTime inPlace = a;
        inPlace += c.Span;
        EXPECT_EQ(inPlace.Value, plus.Value);
        inPlace -= c.Span;
        EXPECT_EQ(inPlace.Value, a.Value);
    }
    // A Null span or a Null date makes the shift Invalid, not Null, unlike span-on-span arithmetic
    // where Null carries through.
    EXPECT_EQ((a + VFileDateTimeSpan()).Status, VFileDateTime::Invalid); // a Null span
    EXPECT_EQ((null + VFileDateTimeSpan(1.0)).Status, VFileDateTime::Invalid);
    VFileDateTime shifted = a;
    shifted += VFileDateTimeSpan();
    EXPECT_EQ(shifted.Status, VFileDateTime::Invalid);
    // No shift leaves the file-time range.
    EXPECT_EQ((Valid(1601, 1, 1) - VFileDateTimeSpan(1.0)).Status, VFileDateTime::Invalid);
    // Half a day back from 1601-01-01 midnight already falls before the range.
    EXPECT_EQ((Valid(1601, 1, 1) + VFileDateTimeSpan(-0.5)).Status, VFileDateTime::Invalid);
    // A span far beyond any representable date also yields Invalid.
    EXPECT_EQ((a + VFileDateTimeSpan(1e300)).Status, VFileDateTime::Invalid);
}

TEST(FileDateTime, ChangesSingleFieldsOfValidValues)
{
    // Order matters: April 30 and May 30 both exist, so each single-field change is accepted, and
    // SetDay(31) only comes after the move to May.
    VFileDateTime value = Valid(2016, 4, 30, 10, 20, 30, 400);
    EXPECT_TRUE(value.SetYear(2017));
    EXPECT_TRUE(value.SetMonth(5));
    EXPECT_TRUE(value.SetHour(23));
    EXPECT_TRUE(value.SetMinute(0));
    EXPECT_TRUE(value.SetSecond(1));
    EXPECT_TRUE(value.SetMillisecond(2));
    EXPECT_EQ(Fields(value), L"2017-05-30 23:00:01.002");
    EXPECT_TRUE(value.SetDay(31));
    EXPECT_TRUE(value.SetMonth(1));
    EXPECT_FALSE(value.SetMonth(4)); // April 31 does not exist: the value stays as it was
    // An out-of-range hour fails too, but the status check below shows single-field setters leave
    // the value Valid and unchanged on failure.
    EXPECT_FALSE(value.SetHour(24));
    EXPECT_EQ(Fields(value), L"2017-01-31 23:00:01.002");
    EXPECT_EQ(value.Status, VFileDateTime::Valid);

    // A Null value refuses every setter, SetDate and SetTime included, and stays Null.
    VFileDateTime null;
    EXPECT_FALSE(null.SetYear(2000));
    EXPECT_FALSE(null.SetDate(2000, 1, 1));
    EXPECT_FALSE(null.SetTime(1, 2, 3, 4));
    EXPECT_EQ(null.Status, VFileDateTime::Null);

    VFileDateTime date = Valid(2016, 3, 7, 14, 5, 9, 42);
    EXPECT_TRUE(date.SetDate(2020, 2, 29));
    EXPECT_EQ(Fields(date), L"2020-02-29 14:05:09.042");
    EXPECT_TRUE(date.SetTime(1, 2, 3, 4));
    EXPECT_EQ(Fields(date), L"2020-02-29 01:02:03.004");
    // Unlike the single-field setters, a failed SetTime marks the value Invalid, after which
    // setters refuse it.
    EXPECT_FALSE(date.SetTime(1, 2, 60, 4));
    EXPECT_EQ(date.Status, VFileDateTime::Invalid);
    EXPECT_FALSE(date.SetTime(1, 2, 3, 4)); // no longer Valid: left alone

    VFileDateTime impossible = Valid(2016, 3, 7);
    // SetDate likewise marks the value Invalid, both for a date the calendar lacks and for a year
    // past 2999.
    EXPECT_FALSE(impossible.SetDate(2015, 2, 30));
    EXPECT_EQ(impossible.Status, VFileDateTime::Invalid);
    VFileDateTime outOfRange = Valid(2016, 3, 7);
    EXPECT_FALSE(outOfRange.SetDate(3000, 1, 1));
    EXPECT_EQ(outOfRange.Status, VFileDateTime::Invalid);

    VFileDateTime now;
    // SetToNow reads the clock, so only the status can be checked.
    now.SetToNow();
    EXPECT_EQ(now.Status, VFileDateTime::Valid);
}

TEST(FileDateTimeSpan, PartsTotalsAndFormat)
{
    // The five arguments are days, hours, minutes, seconds and milliseconds, and Format prints
    // them as d-hh:mm:ss:mmm.
    const VFileDateTimeSpan span(1, 2, 3, 4, 5);
    EXPECT_EQ(span.Status, VFileDateTimeSpan::Valid);
    EXPECT_EQ(span.Format(), L"1-02:03:04:005");
    EXPECT_EQ(span.GetDays(), 1);
    EXPECT_EQ(span.GetHours(), 2);
    EXPECT_EQ(span.GetMinutes(), 3);
    EXPECT_EQ(span.GetSeconds(), 4);
    EXPECT_EQ(span.GetMilliseconds(), 5);
    EXPECT_DOUBLE_EQ(VFileDateTimeSpan(1.5).GetTotalHours(), 36.0 + 5.787037037037037e-06);
    EXPECT_DOUBLE_EQ(VFileDateTimeSpan(1.5).GetTotalMinutes(), 2160.0 + 5.787037037037037e-06);
    EXPECT_DOUBLE_EQ(VFileDateTimeSpan(1.5).GetTotalSeconds(), 129600.0 + 5.787037037037037e-06);
    EXPECT_DOUBLE_EQ(VFileDateTimeSpan(1.5).GetTotalMilliseconds(), 129600000.0 + 5.787037037037037e-09);
    EXPECT_DOUBLE_EQ(VFileDateTimeSpan(1.5).GetTotalDays(), 1.5);

    struct Case
    {
        double Days;
        int Hours, Minutes, Seconds, Ms;
        const wchar_t* Text;
    };
    // For negative spans every part carries the sign, while Format prints one leading minus and
    // unsigned parts, so -0.5 days keeps its sign as -0-12:00:00:000.
    const Case cases[] = {
        {0.0, 0, 0, 0, 0, L"0-00:00:00:000"},
        {-1.5, -12, 0, 0, 0, L"-1-12:00:00:000"},
        {-0.5, -12, 0, 0, 0, L"-0-12:00:00:000"},
        {-(1.0 + 2.0 / 24 + 3.0 / 1440 + 4.0 / 86400 + 5.0 / 86400000), -2, -3, -4, -5, L"-1-02:03:04:005"},
    };
    for (const Case& c : cases)
    {
        const VFileDateTimeSpan value(c.Days);
        EXPECT_EQ(value.GetHours(), c.Hours) << c.Days;
        EXPECT_EQ(value.GetMinutes(), c.Minutes) << c.Days;
        EXPECT_EQ(value.GetSeconds(), c.Seconds) << c.Days;
        EXPECT_EQ(value.GetMilliseconds(), c.Ms) << c.Days;
        EXPECT_EQ(value.Format(), c.Text) << c.Days;
    }
    // The first %D, %H and %e are filled from the span's parts; the second %D falls through to
    // strftime's own date conversion.
    EXPECT_EQ(span.Format(L"%D days, %H h %e ms, %D"), L"1 days, 02 h 005 ms, 01/00/00");
    // Null and Invalid spans print the same placeholders as dates in those states.
    EXPECT_EQ(VFileDateTimeSpan().Format(), L"(null)");
    VFileDateTimeSpan invalid(1.0);
    invalid.SetStatus(VFileDateTimeSpan::Invalid);
    EXPECT_EQ(invalid.Format(), L"(invalid)");
}

TEST(FileDateTimeSpan, ArithmeticRangeAndEquality)
{
    const VFileDateTimeSpan one(1.0);
    const VFileDateTimeSpan null;
    VFileDateTimeSpan invalid(1.0);
    invalid.SetStatus(VFileDateTimeSpan::Invalid);

    // Null in either operand gives Null, even beside Invalid; Invalid alone gives Invalid.
    EXPECT_DOUBLE_EQ((one + one).Span, 2.0);
    EXPECT_DOUBLE_EQ((one - VFileDateTimeSpan(3.0)).Span, -2.0);
    EXPECT_EQ((one + null).Status, VFileDateTimeSpan::Null);
    EXPECT_EQ((invalid + null).Status, VFileDateTimeSpan::Null);
    EXPECT_EQ((invalid - one).Status, VFileDateTimeSpan::Invalid);
    // Sums are range-checked: 3615897 days is kept Valid, and the sums past it here, in either
    // direction, turn Invalid.
    EXPECT_EQ((VFileDateTimeSpan(3615897.0) + VFileDateTimeSpan(0.0)).Status, VFileDateTimeSpan::Valid);
    EXPECT_EQ((VFileDateTimeSpan(3615897.0) + VFileDateTimeSpan(0.5)).Status, VFileDateTimeSpan::Invalid);
    EXPECT_EQ((VFileDateTimeSpan(-3615897.0) - VFileDateTimeSpan(1.0)).Status, VFileDateTimeSpan::Invalid);

    VFileDateTimeSpan growing(3615896.0);
    // Compound addition and subtraction of plain doubles apply the same limit.
    growing += 1.0;
    EXPECT_EQ(growing.Status, VFileDateTimeSpan::Valid);
    growing += 1.0;
    EXPECT_EQ(growing.Status, VFileDateTimeSpan::Invalid);
    VFileDateTimeSpan shrinking(0.0);
    shrinking -= 3615898.0;
    EXPECT_EQ(shrinking.Status, VFileDateTimeSpan::Invalid);
    VFileDateTimeSpan notANumber(std::nan(""));
    notANumber.CheckRange();
    EXPECT_EQ(notANumber.Status, VFileDateTimeSpan::Invalid);

    // Negation flips Span but keeps the operand's status.
    const VFileDateTimeSpan negated = -invalid;
    EXPECT_DOUBLE_EQ(negated.Span, -1.0);
    EXPECT_EQ(negated.Status, VFileDateTimeSpan::Invalid);

    // Equality tolerates one double step at 1.0 (2.22e-16) but not two, and comparing with an
    // Invalid span gives unequal.
    EXPECT_TRUE(one == VFileDateTimeSpan(1.0 + 2.220446049250313e-16));
    EXPECT_FALSE(one == VFileDateTimeSpan(1.0 + 4.5e-16));
    EXPECT_TRUE(one != VFileDateTimeSpan(1.0 + 4.5e-16));
    EXPECT_FALSE(one == invalid);
    EXPECT_TRUE(one != invalid);
    EXPECT_FALSE(one != one);
    EXPECT_TRUE(one < VFileDateTimeSpan(2.0));
    EXPECT_TRUE(invalid >= one); // spans only
}

TEST(FileDateTimeCalendar, DaysThroughMonthAndDayOfYear)
{
    struct Case
    {
        int DayOfYear, Year;
        bool Ok;
        int Month, Day;
    };
    // DayOfYearToMonthDay takes a 1-based day number and returns day, then month, through its
    // outputs; day 60 is February 29 in leap 2016 but March 1 in 2015, and day 366 is refused in
    // 2015, as are 0 and negatives.
    const Case cases[] = {
        {60, 2016, true, 2, 29},   {60, 2015, true, 3, 1},   {1, 2016, true, 1, 1},
        {31, 2015, true, 1, 31},   {32, 2015, true, 2, 1},   {366, 2016, true, 12, 31},
        {365, 2015, true, 12, 31}, {366, 2015, false, 0, 0}, {0, 2016, false, 0, 0},
        {-1, 2016, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        int day = 0;
        int month = 0;
        EXPECT_EQ(DayOfYearToMonthDay(c.DayOfYear, c.Year, day, month), c.Ok) << c.DayOfYear << " " << c.Year;
        if (c.Ok)
        {
            EXPECT_EQ(month, c.Month) << c.DayOfYear << " " << c.Year;
            EXPECT_EQ(day, c.Day) << c.DayOfYear << " " << c.Year;
        }
    }
    // DaysThroughMonth counts days from January 1 through the end of the given month: 31 + 28 = 59
    // in 2015, 60 in 2016. 2100 is not a leap year under the century rule, while 2000 is under the
    // 400-year rule.
    EXPECT_EQ(DaysThroughMonth(2015, 1), 31);
    EXPECT_EQ(DaysThroughMonth(2016, 1), 31);
    EXPECT_EQ(DaysThroughMonth(2015, 2), 59);
    EXPECT_EQ(DaysThroughMonth(2016, 2), 60);
    EXPECT_EQ(DaysThroughMonth(2016, 12), 366);
    EXPECT_EQ(DaysThroughMonth(2100, 12), 365);
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2016));
    EXPECT_FALSE(IsLeapYear(2015));
}

} // namespace Ostrolux

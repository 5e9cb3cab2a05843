#pragma once

// The user's own locale: where a text is shown in the user's regional format (the short date of
// displayed times and log stamps, dates typed by the user or written by instruments, a decimal
// separator shown to the user). Numbers in files, settings and the catalogue never use it.
//
// It is captured once, at first use, from the environment (LC_ALL, then LC_TIME, then LANG; LC_ALL,
// LC_NUMERIC, LANG for the decimal separator). Tests pin it with SetUserLocale.

#include <array>
#include <memory>
#include <string>

namespace Ostrolux
{

struct VUserLocale
{
    // The locale name the texts were taken from ("C" when the environment names none).
    std::string Name = "C";
    // Pictures in the Windows notation of FormatLocalDate / FormatLocalTime.
    std::wstring ShortDatePicture = L"MM/dd/yy";
    std::wstring TimePicture = L"HH:mm:ss";
    // January first.
    std::array<std::wstring, 12> MonthNames;
    std::array<std::wstring, 12> AbbreviatedMonthNames;
    // Sunday first.
    std::array<std::wstring, 7> DayNames;
    std::array<std::wstring, 7> AbbreviatedDayNames;
    std::wstring AmDesignator = L"AM";
    std::wstring PmDesignator = L"PM";
    wchar_t DecimalSeparator = L'.';
};

// The English names and formats of the "C" locale.
VUserLocale MakeCUserLocale();
// The texts of an installed locale (for example "de_DE.UTF-8"); the "C" texts when the name is not
// installed. timeName selects the date and time texts, numericName the decimal separator.
VUserLocale MakeUserLocale(const std::string& timeName, const std::string& numericName);
// MakeUserLocale of the names the environment gives now.
VUserLocale UserLocaleFromEnvironment();

// The user's locale: UserLocaleFromEnvironment at first use, or what SetUserLocale set last.
// Safe to call from any thread.
std::shared_ptr<const VUserLocale> UserLocale();
// Replaces the user's locale for every later call of UserLocale.
void SetUserLocale(VUserLocale locale);

// A Windows picture made from a C library date or time format ("%d.%m.%Y" gives "dd.MM.yyyy").
std::wstring PictureFromStrftimeFormat(const std::wstring& format);

} // namespace Ostrolux

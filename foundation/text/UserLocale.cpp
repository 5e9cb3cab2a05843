/*
 * Builds VUserLocale values from installed C library locales and keeps the process-wide current
 * one. MakeUserLocale starts from the English texts of MakeCUserLocale. It overwrites them with
 * the names, AM/PM texts and formats that nl_langinfo_l reports for the time locale, turning the
 * formats into pictures with PictureFromStrftimeFormat. The decimal separator comes from a
 * separately opened numeric locale. UserLocale builds the current value lazily from the
 * environment under a mutex. SetUserLocale swaps in a new shared value, and holders of the old
 * pointer keep the old object.
 */
#include "foundation/text/UserLocale.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <utility>

namespace Ostrolux
{
namespace
{

const char* const EnglishMonthNames[12] = {"January",   "February", "March",    "April",
                                           "May",       "June",     "July",     "August",
                                           "September", "October",  "November", "December"};
const char* const EnglishDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};

std::wstring AsciiToWide(const char* text)
{
    std::wstring result;
    for (; *text; ++text)
        result += static_cast<wchar_t>(static_cast<unsigned char>(*text));
    return result;
}

// A multibyte text of a locale's character set as wide text; undecodable bytes end it.
std::wstring LocaleTextToWide(const char* text, locale_t locale)
{
    // mbrtowc decodes with the calling thread's locale, so the given locale is installed for this
    // thread only during the loop and the previous one is restored afterwards.
    const locale_t previous = uselocale(locale);
    std::wstring result;
    std::mbstate_t state{};
    const char* p = text;
    size_t left = std::strlen(text);
    while (left > 0)
    {
        wchar_t c = 0;
        const size_t used = std::mbrtowc(&c, p, left, &state);
        // 0 means a null character, -1 an invalid sequence and -2 an incomplete one at the end.
        // Each stops the conversion, keeping what was decoded so far.
        if (used == 0 || used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2))
            break;
        result += c;
        p += used;
        left -= used;
    }
    uselocale(previous);
    return result;
}

// The first of the variables that is set and not empty; "C" when none is.
std::string EnvironmentLocaleName(const char* category)
{
    // LC_ALL wins over the category variable, which wins over LANG. An empty value counts as
    // unset.
    for (const char* variable : {"LC_ALL", category, "LANG"})
    {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return "C";
}

// Appends literal text to a picture, quoting it when it holds a letter or a quote.
void AppendLiteral(std::wstring& picture, const std::wstring& text)
{
    bool needsQuotes = false;
    for (wchar_t c : text)
        needsQuotes = needsQuotes || c == L'\'' || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    if (!needsQuotes)
    {
        picture += text;
        return;
    }
    picture += L'\'';
    for (wchar_t c : text)
        picture += c == L'\'' ? std::wstring(L"''") : std::wstring(1, c);
    picture += L'\'';
}

struct VCurrentUserLocale
{
    std::mutex Mutex;
    std::shared_ptr<const VUserLocale> Locale;
};

VCurrentUserLocale& CurrentUserLocale()
{
    static VCurrentUserLocale current;
    return current;
}

} // namespace

std::wstring PictureFromStrftimeFormat(const std::wstring& format)
{
    std::wstring picture;
    std::wstring literal;
    // Flushes the pending literal before each field, so literal text and fields keep their order.
    auto emit = [&](const wchar_t* field)
    {
        AppendLiteral(picture, literal);
        literal.clear();
        picture += field;
    };
    for (size_t i = 0; i < format.size(); ++i)
    {
        if (format[i] != L'%')
        {
            literal += format[i];
            continue;
        }
        // A lone '%' at the end of the format is dropped.
        if (++i >= format.size())
            break;
        // Flags, widths and the E and O modifiers; only '-' (no padding) changes the picture.
        bool unpadded = false;
        // "%-d" gives "d" and "%d" gives "dd"; "%Ed" just skips the E.
        while (i < format.size() && std::wcschr(L"-_0^#EO123456789", format[i]))
            unpadded = unpadded || format[i++] == L'-';
        if (i >= format.size())
            break;
        switch (format[i])
        {
        case L'd':
            emit(unpadded ? L"d" : L"dd");
            break;
        // %e pads with a space, which a picture cannot show, so it becomes the unpadded day; %k
        // and %l are handled the same way.
        case L'e':
            emit(L"d");
            break;
        case L'm':
            emit(unpadded ? L"M" : L"MM");
            break;
        case L'y':
            emit(L"yy");
            break;
        case L'Y':
            emit(L"yyyy");
            break;
        case L'b':
        case L'h':
            emit(L"MMM");
            break;
        case L'B':
            emit(L"MMMM");
            break;
        case L'a':
            emit(L"ddd");
            break;
        case L'A':
            emit(L"dddd");
            break;
        case L'H':
            emit(unpadded ? L"H" : L"HH");
            break;
        case L'k':
            emit(L"H");
            break;
        case L'I':
            emit(unpadded ? L"h" : L"hh");
            break;
        case L'l':
            emit(L"h");
            break;
        case L'M':
            emit(unpadded ? L"m" : L"mm");
            break;
        case L'S':
            emit(unpadded ? L"s" : L"ss");
            break;
        case L'p':
        case L'P':
            emit(L"tt");
            break;
        case L'r':
            emit(L"hh:mm:ss tt");
            break;
        case L'T':
            emit(L"HH:mm:ss");
            break;
        case L'R':
            emit(L"HH:mm");
            break;
        case L'D':
            emit(L"MM/dd/yy");
            break;
        case L'F':
            emit(L"yyyy-MM-dd");
            break;
        case L'n':
        case L't':
            // Newline and tab become a plain space in the picture.
            literal += L' ';
            break;
        case L'%':
            literal += L'%';
            break;
        default:
            break; // nothing of the date or time that a picture can show
        }
    }
    // Flushes the text after the last field: "%H:%M Uhr" gives "HH:mm' Uhr'".
    AppendLiteral(picture, literal);
    return picture;
}

VUserLocale MakeCUserLocale()
{
    VUserLocale result;
    for (int i = 0; i < 12; ++i)
    {
        result.MonthNames[i] = AsciiToWide(EnglishMonthNames[i]);
        // The abbreviations are the first three letters of the English names, such as "Sep" or
        // "Wed".
        result.AbbreviatedMonthNames[i] = result.MonthNames[i].substr(0, 3);
    }
    for (int i = 0; i < 7; ++i)
    {
        result.DayNames[i] = AsciiToWide(EnglishDayNames[i]);
        result.AbbreviatedDayNames[i] = result.DayNames[i].substr(0, 3);
    }
    return result;
}

VUserLocale MakeUserLocale(const std::string& timeName, const std::string& numericName)
{
    // Starting from the C texts means a locale that newlocale cannot open still gives complete
    // English names, the default pictures and '.'.
    VUserLocale result = MakeCUserLocale();
    // LC_CTYPE is opened together with LC_TIME so that the locale's own character set decodes its
    // texts in LocaleTextToWide.
    if (const locale_t locale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, timeName.c_str(), locale_t{}))
    {
        auto text = [&](nl_item item) { return LocaleTextToWide(nl_langinfo_l(item, locale), locale); };
        result.Name = timeName;
        for (int i = 0; i < 12; ++i)
        {
            result.MonthNames[i] = text(MON_1 + i);
            result.AbbreviatedMonthNames[i] = text(ABMON_1 + i);
        }
        for (int i = 0; i < 7; ++i)
        {
            // DAY_1 is Sunday, which matches the Sunday-first arrays.
            result.DayNames[i] = text(DAY_1 + i);
            result.AbbreviatedDayNames[i] = text(ABDAY_1 + i);
        }
        result.AmDesignator = text(AM_STR);
        result.PmDesignator = text(PM_STR);
        result.ShortDatePicture = PictureFromStrftimeFormat(text(D_FMT));
        std::wstring timeFormat = text(T_FMT);
        const std::wstring twelveHour = text(T_FMT_AMPM);
        // A bare "%r" would give the fixed picture "hh:mm:ss tt", so the locale's own 12-hour
        // format is converted in its place.
        if (timeFormat == L"%r" && !twelveHour.empty())
            timeFormat = twelveHour;
        result.TimePicture = PictureFromStrftimeFormat(timeFormat);
        // The strings from nl_langinfo_l belong to the locale object, so it is freed only after
        // every text was converted.
        freelocale(locale);
    }
    if (const locale_t locale = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, numericName.c_str(), locale_t{}))
    {
        const std::wstring radix = LocaleTextToWide(nl_langinfo_l(RADIXCHAR, locale), locale);
        // Only the first character of the radix text is kept. An empty radix leaves '.'.
        if (!radix.empty())
            result.DecimalSeparator = radix[0];
        freelocale(locale);
    }
    return result;
}

VUserLocale UserLocaleFromEnvironment()
{
    return MakeUserLocale(EnvironmentLocaleName("LC_TIME"), EnvironmentLocaleName("LC_NUMERIC"));
}

std::shared_ptr<const VUserLocale> UserLocale()
{
    VCurrentUserLocale& current = CurrentUserLocale();
    std::lock_guard<std::mutex> lock(current.Mutex);
    // The value is built once under the lock, so concurrent first callers share one object. Later
    // changes to the environment are not seen.
    if (!current.Locale)
        current.Locale = std::make_shared<const VUserLocale>(UserLocaleFromEnvironment());
    // The returned copy of the pointer keeps this value alive for the caller even if SetUserLocale
    // replaces it meanwhile.
    return current.Locale;
}

void SetUserLocale(VUserLocale locale)
{
    VCurrentUserLocale& current = CurrentUserLocale();
    // The new value is built before the lock is taken, so the locked part is only the pointer
    // swap.
    auto replacement = std::make_shared<const VUserLocale>(std::move(locale));
    std::lock_guard<std::mutex> lock(current.Mutex);
    current.Locale = std::move(replacement);
}

} // namespace Ostrolux

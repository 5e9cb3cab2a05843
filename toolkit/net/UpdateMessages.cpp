/*
 * Registers and caches the ids of the four update messages, and builds the texts the update UI
 * shows. Each Get…Message function uses RegisteredMessage with its own name constant, so each name
 * keeps its own cached id. Both byte formatters go through FormatByteRows, which picks the unit
 * from three flags the caller computes and rounds and localises the number with
 * FormatUpToTwoDecimals.
 */
#include "toolkit/net/UpdateMessages.h"

#include "foundation/text/NumberText.h"
#include "foundation/text/UserLocale.h"
#include "platform/MessageBus.h"

#include <atomic>
#include <cmath>

namespace Ostrolux
{

namespace
{

// The id of the name, cached once a registration succeeded.
template <const char* Name> uint32_t RegisteredMessage()
{
    // There is one cache for each template instantiation, so one per name; 0 means no id yet.
    static std::atomic<uint32_t> cache{0};
    uint32_t id = cache.load();
    if (id == 0)
    {
        id = Platform::RegisterWindowMessage(Name);
        cache.store(id);
    }
    return id;
}

constexpr double KiB = 1024.0;
constexpr double MiB = 1048576.0;
constexpr double GiB = 1073741824.0;

// value with at most two decimals (rounded half away from zero, trailing zeros dropped) and the
// user's decimal separator; with requiredDigit false a zero integer part is left out (".5").
std::wstring FormatUpToTwoDecimals(double value, bool requiredDigit)
{
    const bool negative = value < 0;
    // Rounds the magnitude to hundredths: 1.999 gives floor(199.9 + 0.5) = 200, so whole is 2 and
    // fraction 0, printed "2".
    const double hundredths = std::floor(std::fabs(value) * 100.0 + 0.5);
    const auto whole = static_cast<long long>(hundredths / 100.0);
    const auto fraction = static_cast<int>(hundredths - static_cast<double>(whole) * 100.0);
    // The sign follows the rounded value, so -0.004 rounds to 0 hundredths and prints "0", not
    // "-0".
    std::wstring text = negative && hundredths > 0 ? L"-" : L"";
    // The integer part is also printed when there is no fraction, so a zero value gives "0" rather
    // than an empty string.
    if (whole != 0 || requiredDigit || fraction == 0)
        text += std::to_wstring(whole);
    if (fraction != 0)
    {
        text += UserLocale()->DecimalSeparator;
        text += static_cast<wchar_t>(L'0' + fraction / 10);
        // The tens digit is always written and only a zero hundredths digit is dropped: 50 gives
        // ".5", 5 gives ".05".
        if (fraction % 10 != 0)
            text += static_cast<wchar_t>(L'0' + fraction % 10);
    }
    return text;
}

// The unit rows; exceedsGiB, exceedsMiB and exceedsKiB are the strict tests of the caller's count.
std::wstring FormatByteRows(double x, bool exceedsGiB, bool exceedsMiB, bool exceedsKiB)
{
    // The tests are strict, so exactly 1024 bytes stays "1024 bytes", while 1536 bytes gives "1.5
    // KB".
    if (exceedsGiB)
        return FormatUpToTwoDecimals(x / GiB, false) + L" GB";
    if (exceedsMiB)
        return FormatUpToTwoDecimals(x / MiB, false) + L" MB";
    if (exceedsKiB)
        return FormatUpToTwoDecimals(x / KiB, false) + L" KB";
    return FormatUpToTwoDecimals(x, true) + L" bytes";
}

std::wstring CountedUnit(int n, const wchar_t* unit)
{
    // Pluralize gets whether n differs from 1, so only a count of exactly one stays singular.
    return std::to_wstring(n) + L" " + Pluralize(n != 1, unit);
}

} // namespace

uint32_t GetQuorvaneUpdatesAvailableMessage()
{
    return RegisteredMessage<QuorvaneUpdatesAvailableName>();
}

uint32_t GetOstroluxUpdatesAvailableMessage()
{
    return RegisteredMessage<OstroluxUpdatesAvailableName>();
}

uint32_t GetQuorvaneRecheckForUpdatesMessage()
{
    return RegisteredMessage<QuorvaneRecheckForUpdatesName>();
}

uint32_t GetOstroluxRecheckForUpdatesMessage()
{
    return RegisteredMessage<OstroluxRecheckForUpdatesName>();
}

// Codes 1 and 5, like any other value outside the enum, fall to the default and give an empty
// string.
std::wstring UpdateTypeText(int code)
{
    switch (code)
    {
    case UpdateTypeUpdater:
    case UpdateTypeQuorvaneUpdate:
    case UpdateTypeOstroluxUpdate:
        return L"Update";
    case UpdateTypeQuorvaneHelpFile:
    case UpdateTypeOstroluxHelpFile:
        return L"Help file update";
    case UpdateTypeQuorvaneNewVersion:
    case UpdateTypeOstroluxNewVersion:
        return L"New version";
    case UpdateTypeNone:
        return L"None";
    default:
        return std::wstring();
    }
}

std::wstring FormatByteSize(int bytes)
{
    // The row also divides this float value, widened to double, and not the exact int.
    const float x = static_cast<float>(bytes);
    return FormatByteRows(x, x > static_cast<float>(GiB), x > static_cast<float>(MiB),
                          x > static_cast<float>(KiB));
}

std::wstring FormatByteSizeExact(int64_t bytes)
{
    return FormatByteRows(static_cast<double>(bytes), bytes > (int64_t{1} << 30), bytes > (int64_t{1} << 20),
                          bytes > 1024);
}

std::wstring FormatTimeRemaining(int seconds)
{
    if (seconds < 0)
        return L"Unknown time";
    if (seconds < 10)
        return L"Less than 10 seconds";
    if (seconds < 20)
        return L"Less than 20 seconds";
    if (seconds < 30)
        return L"Less than 30 seconds";
    if (seconds < 60)
        return L"Less than a minute";
    // Exactly 60 is shown in seconds. Above that, integer division truncates: 61 to 119 give 1
    // minute, 3600 gives 60 minutes, 3601 gives 1 hour and 86400 gives 24 hours.
    if (seconds == 60)
        return CountedUnit(60, L"second");
    if (seconds <= 3600)
        return CountedUnit(seconds / 60, L"minute");
    if (seconds <= 86400)
        return CountedUnit(seconds / 3600, L"hour");
    return CountedUnit(seconds / 86400, L"day");
}

} // namespace Ostrolux

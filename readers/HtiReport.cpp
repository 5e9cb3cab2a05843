#include "readers/HtiReport.h"

#include "foundation/files/File.h"
#include "foundation/text/Cp1252.h"
#include "foundation/text/Locale.h"
#include "foundation/text/Strings.h"
#include "foundation/time/FileDateTime.h"
#include "readers/ReaderSupport.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <string_view>

namespace Ostrolux
{

static_assert(sizeof(int) == sizeof(int32_t), "the report's 32-bit integers are scanned with %d");

namespace
{

constexpr std::string_view ReportMarker = "* System: Model 24";

// The text of line from position index to its end; nothing when the line is too short to reach it.
std::optional<std::wstring> TextFrom(const std::wstring& line, size_t index)
{
    if (index > line.size())
        return std::nullopt;
    return line.substr(index);
}

// The leading decimal number of text (0 when there is none), read with the en-US conventions.
double LeadingDouble(const std::wstring& text)
{
    const VScopedEnUsLocale locale;
    return std::wcstod(text.c_str(), nullptr);
}

// One 32-bit integer scanned from the start of text ("%ld" of the report's 32-bit long).
bool ScanInt32(const std::wstring& text, int32_t& value)
{
    const VScopedEnUsLocale locale;
    int scanned = 0;
    if (std::swscanf(text.c_str(), L"%d", &scanned) != 1)
        return false;
    value = scanned;
    return true;
}

} // namespace

int32_t ParseHtiLeadingInteger(const std::wstring& text)
{
    const VScopedEnUsLocale locale;
    const long long value = std::wcstoll(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

bool IsHtiReportFile(VBlockFile& file)
{
    char bytes[ReportMarker.size()];
    if (file.Read(bytes, static_cast<int32_t>(sizeof bytes)) != static_cast<int32_t>(sizeof bytes))
        return false;
    return std::string_view(bytes, sizeof bytes) == ReportMarker;
}

std::wstring ReadHtiLine(VBlockFile& file)
{
    // The piece, and up to two bytes beyond it: a CR LF that follows a full piece.
    constexpr int32_t Piece = HtiLineLimit + 1;
    char bytes[Piece + 2];
    const int32_t n = file.Peek(bytes, static_cast<int32_t>(sizeof bytes));
    if (n <= 0)
        return std::wstring();
    const auto isTerminator = [](char c) { return c == '\r' || c == '\n'; };
    const int32_t window = std::min(n, Piece);
    const int32_t length = static_cast<int32_t>(std::find_if(bytes, bytes + window, isTerminator) - bytes);
    int32_t consumed = length;
    // The terminator of the line, or one that directly follows a full piece (it ends that piece, so
    // that a line of the piece's length gives no empty line after it).
    if (length < n && isTerminator(bytes[length]))
    {
        ++consumed;
        if (bytes[length] == '\r' && length + 1 < n && bytes[length + 1] == '\n')
            ++consumed;
    }
    file.Seek(consumed, 1);
    return AnsiToWide(std::string_view(bytes, static_cast<size_t>(length)));
}

HtiLineKind ClassifyHtiLine(const std::wstring& line)
{
    if (line.empty())
        return HtiLineKind::EmptyLine;
    if (line[0] == L' ')
        return HtiLineKind::IndentedLine;
    if (line[0] == L'*')
    {
        struct VPrefix
        {
            std::wstring_view Text;
            HtiLineKind Kind;
        };
        static constexpr VPrefix Prefixes[] = {
            {L"* Start  ", HtiLineKind::StartLine},          {L"* End of ", HtiLineKind::EndLine},
            {L"* Stop Pr", HtiLineKind::StopLine},           {L"* Results", HtiLineKind::ResultsLine},
            {L"* Data pr", HtiLineKind::DataProcessingLine}, {L"* System:", HtiLineKind::SystemLine},
        };
        for (const VPrefix& prefix : Prefixes)
        {
            if (line.starts_with(prefix.Text))
                return prefix.Kind;
        }
        return HtiLineKind::OtherLine;
    }
    if (line.starts_with(L"Results for"))
        return HtiLineKind::ResultsLine;
    return HtiLineKind::OtherLine;
}

VDateTime ParseHtiDate(const std::wstring& text)
{
    // "Wed Mar 23 10:12:33 2005": the day name is dropped, and the year moves before the time, which
    // gives "Mar 23 2005 10:12:33".
    const std::optional<std::wstring> afterDayName = TextFrom(text, 4);
    if (!afterDayName)
        return VDateTime::Invalid();
    std::wstring s = TrimWhitespace(*afterDayName);
    if (s.size() < 5)
        return VDateTime::Invalid();
    const std::wstring year = s.substr(s.size() - 4);
    s.resize(s.size() - 5);
    const size_t colon = s.find(L':');
    if (colon == std::wstring::npos || colon < 2)
        return VDateTime::Invalid();
    const std::wstring dateText = s.substr(0, colon - 2) + year + L" " + s.substr(colon - 2);
    VFileDateTime parsed;
    if (!parsed.ParseDateTime(dateText, 0))
        return VDateTime::Invalid();
    return VDateTime(parsed.GetYear(), parsed.GetMonth(), parsed.GetDay(), parsed.GetHour(),
                     parsed.GetMinute(), parsed.GetSecond(), 0);
}

namespace
{

// The run number at position 20 of a Start or End line, and the text after its " at "; nothing when
// the line has no " at ". The time is reset.
std::optional<std::wstring> ParseRunNumberAndRest(VHtiRunLine& result, const std::wstring& line)
{
    result.Number = 0;
    result.Time = VDateTime::Invalid();
    if (const std::optional<std::wstring> numberText = TextFrom(line, 20))
        ScanInt32(*numberText, result.Number);
    const size_t at = line.find(L" at ");
    if (at == std::wstring::npos)
        return std::nullopt;
    return line.substr(at + 4);
}

} // namespace

void ParseHtiStartLine(VHtiRunLine& result, const std::wstring& line)
{
    std::optional<std::wstring> rest = ParseRunNumberAndRest(result, line);
    if (!rest)
        return;
    const size_t rotator = rest->find(L" Rotator");
    if (rotator != std::wstring::npos)
        rest->resize(rotator);
    result.Time = ParseHtiDate(*rest);
}

void ParseHtiEndLine(VHtiRunLine& result, const std::wstring& line)
{
    constexpr std::wstring_view EndingPingMarker = L" Ending Ping =";
    result.EndingPing = -1;
    std::optional<std::wstring> rest = ParseRunNumberAndRest(result, line);
    if (!rest)
        return;
    const size_t marker = rest->find(EndingPingMarker);
    if (marker != std::wstring::npos)
    {
        result.EndingPing = ParseHtiLeadingInteger(rest->substr(marker + EndingPingMarker.size()));
        rest->resize(marker);
    }
    result.Time = ParseHtiDate(*rest);
}

void ParseHtiStopLine(VHtiRunLine& result, const std::wstring& line)
{
    if (!line.starts_with(L"* Stop Processing at "))
        return;
    result.Time = VDateTime::Invalid();
    std::wstring rest = line.substr(20);
    const size_t marker = rest.find(L" Ending Ping = ");
    if (marker != std::wstring::npos)
        rest.resize(marker);
    result.Time = ParseHtiDate(rest);
}

void ParseHtiSystemLine(VHtiSystemLine& result, const std::wstring& line)
{
    constexpr std::wstring_view SequenceMarker = L" Sequence: ";
    constexpr std::wstring_view VersionMarker = L" (file format version ";
    result.Sequence = 0;
    result.Time = VDateTime::Invalid();
    result.FormatVersion = -1.0;
    if (line.size() < 16)
        return;
    const size_t sequence = line.find(SequenceMarker);
    if (sequence == std::wstring::npos)
        return;
    const std::wstring s = line.substr(sequence + SequenceMarker.size());
    ScanInt32(s, result.Sequence);
    size_t date = s.find(L" Date: ");
    size_t markerLength = 7;
    if (date == std::wstring::npos)
    {
        date = s.find(L" Date ");
        markerLength = 6;
    }
    if (date == std::wstring::npos)
        return;
    std::wstring dateText = s.substr(date + markerLength);
    const size_t version = dateText.find(VersionMarker);
    if (version != std::wstring::npos)
    {
        result.FormatVersion = LeadingDouble(dateText.substr(version + VersionMarker.size()));
        dateText.resize(version);
    }
    result.Time = ParseHtiDate(dateText);
}

bool ParseHtiPositionRow(VHtiPosition& result, const std::wstring& line, double formatVersion)
{
    // Fields: hemisphere, degrees and minutes of the latitude, the same of the longitude, the time
    // text and the ping number; the layouts differ in the columns between the time and the ping.
    const wchar_t* format = L"%*d %*f %lc %d %lf %lc %d %lf %*ls %31ls %*d %*d %d";
    std::wstring row = line;
    if (formatVersion == 1.0)
        format = L"%*d %*f %lc %d %lf %lc %d %lf %*ls %31ls %*d %*f %*f %*f %*d %d";
    else if (formatVersion == 0)
    {
        // Version 0 writes 12°30.5' : the degree sign becomes a blank, the apostrophe goes.
        std::replace(row.begin(), row.end(), L'\u00B0', L' ');
        std::erase(row, L'\'');
        format = L"%*d %*f %lc %d %lf %lc %d %lf %*ls %31ls %*d %d";
    }
    wchar_t latitudeLetter = 0;
    wchar_t longitudeLetter = 0;
    int latitudeDegrees = 0;
    int longitudeDegrees = 0;
    double latitudeMinutes = 0;
    double longitudeMinutes = 0;
    wchar_t timeText[32] = {};
    int pingNumber = 0;
    int converted = 0;
    {
        const VScopedEnUsLocale locale;
        converted =
            std::swscanf(row.c_str(), format, &latitudeLetter, &latitudeDegrees, &latitudeMinutes,
                         &longitudeLetter, &longitudeDegrees, &longitudeMinutes, timeText, &pingNumber);
    }
    const bool isPosition = converted == 8 && (latitudeLetter == L'N' || latitudeLetter == L'S') &&
                            (longitudeLetter == L'E' || longitudeLetter == L'W');
    if (!isPosition)
    {
        result.Latitude = 0;
        result.Longitude = 0;
        result.SecondsOfDay = 0;
        result.TimeOfDay = VDateTime::Invalid();
        return false;
    }
    result.Latitude = latitudeDegrees + latitudeMinutes / 60;
    if (latitudeLetter == L'S')
        result.Latitude = -result.Latitude;
    result.Longitude = longitudeDegrees + longitudeMinutes / 60;
    if (longitudeLetter == L'W')
        result.Longitude = -result.Longitude;
    result.PingNumber = pingNumber;
    ParseHtiTimeOfDay(result, timeText);
    return true;
}

void ParseHtiTimeOfDay(VHtiPosition& result, const std::wstring& timeText)
{
    const size_t first = timeText.find(L':');
    if (first == std::wstring::npos)
        return;
    const size_t second = timeText.find(L':', first + 1);
    if (second == std::wstring::npos)
        return;
    const int32_t hour = ParseHtiLeadingInteger(timeText);
    const int32_t minute = ParseHtiLeadingInteger(timeText.substr(first + 1));
    const double seconds = LeadingDouble(timeText.substr(second + 1));
    // Seconds that are no number, or too large for a time of day's arithmetic, are no time.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e9)
        return;
    result.SecondsOfDay = hour * 3600.0 + minute * 60.0 + seconds;
    result.TimeOfDay = VDateTime::FromTimeOfDay(hour, minute, static_cast<int>(seconds), 0);
}

std::optional<VCalValue> ParseHtiCalibrationValue(const std::wstring& line)
{
    int32_t code = 0;
    if (!ScanInt32(line, code))
        return std::nullopt;
    const std::optional<std::wstring> rest = TextFrom(line, 12);
    if (!rest)
        return std::nullopt;
    const std::wstring valueText = TrimWhitespace(*rest);
    if (valueText.empty())
        return std::nullopt;
    const double value = LeadingDouble(valueText);
    if (!std::isfinite(value))
        return std::nullopt;
    if (code == 216)
        return RoundedCalValue(1, value, 2);
    if (code == 250)
        return RoundedCalValue(2, value, 0);
    return std::nullopt;
}

} // namespace Ostrolux

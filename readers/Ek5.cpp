#include "readers/Ek5.h"

#include "catalogue/Records.h"
#include "foundation/files/FileSystem.h"
#include "foundation/math/Numeric.h"
#include "foundation/system/Log.h"
#include "foundation/text/Cp1252.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Locale.h"
#include "foundation/text/Strings.h"
#include "readers/ReaderSupport.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace Ostrolux
{

namespace
{

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// C's atoi of a two-character text: leading white space, a sign, then digits up to the first other
// character; 0 when there is no digit.
int AtoiPair(const char* pair)
{
    int i = 0;
    while (i < 2 && (pair[i] == ' ' || (pair[i] >= '\t' && pair[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < 2 && (pair[i] == '+' || pair[i] == '-'))
        negative = pair[i++] == '-';
    int value = 0;
    for (; i < 2 && IsAsciiDigit(pair[i]); ++i)
        value = value * 10 + (pair[i] - '0');
    return negative ? -value : value;
}

// The text of a byte string up to its first zero byte, decoded from the ANSI code page.
std::wstring AnsiText(std::string_view bytes)
{
    return AnsiToWide(bytes.substr(0, bytes.find('\0')));
}

int64_t AbsTicksBetween(const VDateTime& a, const VDateTime& b)
{
    return std::llabs(a.Ticks() - b.Ticks());
}

VDateTime OnDateOf(const VDateTime& day, const VDateTime& timeOfDay)
{
    return day.Date() + timeOfDay;
}

// The date "yymmdd" at characters 1-6 of a date telegram's body with the telegram's time of day.
VDateTime DateTelegramTime(const char* body, const VDateTime& timeOfDay)
{
    return VDateTime(Ek5::DateTelegramYear(AtoiPair(body + 1)), AtoiPair(body + 3), AtoiPair(body + 5)) +
           timeOfDay;
}

// The fragment flags of the echo telegram letters B, P, V and W.
int FragmentFlagIndex(char letter)
{
    switch (letter)
    {
    case 'B':
        return 0;
    case 'P':
        return 1;
    case 'V':
        return 2;
    default:
        return 3; // 'W'
    }
}

} // namespace

// --- Telegram header ------------------------------------------------------------------------------

bool VEk5TelegramHeader::IsValid() const
{
    if (Length < Ek5::MinLength)
        return false;
    if (IsNmea())
        return true;
    const char second = Second();
    if (!IsAsciiLetter(Letter()) || second < ' ' || second > '~')
        return false;
    if (Text[Ek5::FirstCommaOffset] != ',' || Text[Ek5::SecondCommaOffset] != ',')
        return false;
    return (Letter() != 'E' && Letter() != 'Q') || HasChannelDigit();
}

bool VEk5TelegramHeader::IsTimed() const
{
    const char letter = Letter();
    const char second = Second();
    if (std::string_view("BDEPQVW").find(letter) != std::string_view::npos && letter != '\0')
        return IsAsciiDigit(second);
    if (letter == 'M')
        return second == 'S';
    if (letter == 'S')
        return second == 'V' || IsAsciiDigit(second);
    return false;
}

bool VEk5TelegramHeader::HasTime() const
{
    for (int i = 0; i < 8; ++i)
    {
        if (Text[Ek5::TimeOffset + i] != '0')
            return true;
    }
    return false;
}

int32_t VEk5TelegramHeader::Kind() const
{
    constexpr std::string_view Letters = "QEWPBGVLs";
    const size_t index = Letters.find(Letter());
    return index == std::string_view::npos || Letter() == '\0' ? 0 : static_cast<int32_t>(index) + 1;
}

int64_t VEk5TelegramHeader::TimeOfDayTicks() const
{
    const char* time = Text + Ek5::TimeOffset;
    return VDateTime::FromTimeOfDay(AtoiPair(time), AtoiPair(time + 2), AtoiPair(time + 4),
                                    AtoiPair(time + 6) * 100)
        .Ticks();
}

// --- VEk5File -------------------------------------------------------------------------------------

VEk5File::VEk5File(std::unique_ptr<VBlockFile> file) : VEchoDataFile(std::move(file)) {}

bool VEk5File::IsSupportedFileName(const std::wstring& path) const
{
    return HasFileExtension(path, L"ek5");
}

bool VEk5File::IsSupportedFile(VBlockFile& file) const
{
    return IsSupportedFileName(file.GetFileName());
}

std::unique_ptr<VEchoDataFile> VEk5File::CreateReader(std::unique_ptr<VBlockFile> file) const
{
    return std::make_unique<VEk5File>(std::move(file));
}

bool VEk5File::ReadTelegramHeader(VEk5TelegramHeader& header, int32_t& bodyLength, bool& valid)
{
    char bytes[Ek5::Ek5HeaderSize];
    bodyLength = 0;
    valid = false;
    if (GetFile()->Read(bytes, Ek5::Ek5HeaderSize) != Ek5::Ek5HeaderSize)
        return false;
    header.Length = LoadField<int16_t>(bytes, 0);
    std::memcpy(header.Text, bytes + 2, Ek5::HeaderCharacters);
    valid = header.IsValid();
    if (static_cast<uint16_t>(header.Length) > Ek5::MaxEk5Length)
        return false;
    bodyLength = header.Length - Ek5::HeaderCharacters;
    return true;
}

bool VEk5File::ReadDgTelegramHeader(VEk5TelegramHeader& header, int32_t& bodyLength, bool& valid,
                                    uint32_t maxLength)
{
    char bytes[Ek5::DgHeaderSize];
    bodyLength = 0;
    valid = false;
    if (GetFile()->Read(bytes, Ek5::DgHeaderSize) != Ek5::DgHeaderSize)
        return false;
    const uint32_t length = LoadField<uint32_t>(bytes, 0);
    std::memcpy(header.Text, bytes + 4, Ek5::HeaderCharacters);
    if (length > maxLength)
        return false;
    header.Length = static_cast<int16_t>(length);
    valid = header.IsValid();
    bodyLength = static_cast<int32_t>(length) - Ek5::HeaderCharacters;
    return true;
}

bool VEk5File::CheckFragmentHeader(bool& /*letterFlag*/, int32_t /*bodyLength*/)
{
    return false;
}

bool VEk5File::IsFirstFragment(int32_t& bodyLength, bool /*fragmentFlag*/)
{
    int16_t index = 0;
    if (!GetFile()->ReadValue(index))
        return false;
    bodyLength -= 2;
    return (index & 0x7FFF) == 0;
}

void VEk5File::HandleParameterText(const std::wstring& /*text*/) {}

bool VEk5File::ParseTelegrams(bool withFragmentHeaders)
{
    CurrentTimeOfDay = VDateTime::Invalid();
    bool fragmentFlags[4] = {true, true, true, true};
    if (!OpenOrLogUnableToOpen(*this))
        return true;
    VBlockFile& file = *GetFile();
    if (!file.Seek(0, 0))
        return true;

    // Times of day of the Q and W telegrams, and the sentences (NMEA and GL) with the kind and time
    // of day under which they arrived; both are placed on calendar days when the walk is done.
    std::vector<VDateTime> times;
    struct VSentence
    {
        int32_t Kind;
        VDateTime TimeOfDay;
        std::wstring Text;
    };
    std::vector<VSentence> sentences;

    bool dateFound = false;
    bool stop = false;
    bool haveFirstTimed = false;
    int64_t firstTimedPosition = 0;
    VEk5TelegramHeader firstTimedHeader;
    const int32_t headerSize = TelegramHeaderSize();

    while (!IsCancelled() && !file.IsEof() && !stop)
    {
        const int64_t start = file.GetPosition();
        VEk5TelegramHeader header;
        int32_t bodyLength = 0;
        bool valid = false;
        const bool headerRead = ReadTelegramHeader(header, bodyLength, valid);
        if (!headerRead && !EndsWithinFile(file, start + headerSize))
            break; // the last telegram was cut when recording stopped: what was read before stays
        if (!headerRead || !valid)
        {
            if (VLog* log = CurrentLog)
                log->Write(LogLevel::Error, ReadAbortedMessage(GetFilePath()));
            stop = true;
            break;
        }
        // A valid header has a body of at least 3 bytes, so every telegram moves the walk forward.
        const int64_t end = start + headerSize + bodyLength;
        if (!EndsWithinFile(file, end))
            break; // cut short by the end of the file, like a cut header

        if (!header.IsNmea() && !header.Is('P', 'R') && !header.Is('s', 'd') && !haveFirstTimed &&
            header.HasTime())
        {
            haveFirstTimed = true;
            firstTimedPosition = start;
            firstTimedHeader = header;
        }
        const VDateTime timeOfDay(header.TimeOfDayTicks());
        if (header.IsTimed())
        {
            CurrentTimeOfDay = timeOfDay;
            CurrentKind = header.Kind();
        }

        // What a date telegram (LL or VL) adds: the start estimate at the first one.
        const auto dateTelegram = [&](const char* body)
        {
            const VDateTime time = DateTelegramTime(body, timeOfDay);
            if (!dateFound)
            {
                StartEstimate = time;
                if (haveFirstTimed && firstTimedPosition != start)
                {
                    // The first timed telegram's time of day on the day nearest the date telegram.
                    const VDateTime sameDay = OnDateOf(time, VDateTime(firstTimedHeader.TimeOfDayTicks()));
                    const VDateTime dayBefore(sameDay.Ticks() - VDateTime::TicksPerDay());
                    const VDateTime dayAfter(sameDay.Ticks() + VDateTime::TicksPerDay());
                    StartEstimate = sameDay;
                    if (AbsTicksBetween(sameDay, time) > AbsTicksBetween(dayBefore, time))
                        StartEstimate = dayBefore;
                    else if (AbsTicksBetween(sameDay, time) > AbsTicksBetween(dayAfter, time))
                        StartEstimate = dayAfter;
                }
                dateFound = true;
            }
            return time;
        };
        const auto echoTelegram = [&]()
        {
            bool flag = false;
            if (withFragmentHeaders)
                flag = CheckFragmentHeader(fragmentFlags[FragmentFlagIndex(header.Letter())], bodyLength);
            if (IsFirstFragment(bodyLength, flag))
                AddPingCount(1);
        };

        const char letter = header.Letter();
        if (header.IsNmea())
        {
            if (CurrentTimeOfDay.IsValid())
            {
                std::string text(header.Text, Ek5::HeaderCharacters);
                if (bodyLength >= 1 && bodyLength <= 254)
                {
                    std::string body(static_cast<size_t>(bodyLength), '\0');
                    if (file.Read(body.data(), bodyLength) == bodyLength)
                        text += body;
                }
                sentences.push_back({CurrentKind, CurrentTimeOfDay, AnsiText(text)});
                CurrentTimeOfDay.AddTicks(10 * VDateTime::TicksPerMillisecond());
            }
        }
        else if ((letter == 'B' || letter == 'P' || letter == 'V') && header.HasChannelDigit())
            echoTelegram();
        else if (letter == 'W')
        {
            times.push_back(timeOfDay);
            if (header.HasChannelDigit())
                echoTelegram();
        }
        else if (letter == 'E' && header.HasChannelDigit())
            AddPingCount(1);
        else if (letter == 'Q')
        {
            times.push_back(timeOfDay);
            if (header.HasChannelDigit())
                AddPingCount(1);
        }
        else if (header.Is('G', 'L'))
        {
            std::string body;
            if (bodyLength <= 255)
                body.resize(static_cast<size_t>(bodyLength));
            if (bodyLength > 255 || file.Read(body.data(), bodyLength) != bodyLength)
                stop = true;
            else
                sentences.push_back({6, timeOfDay, AnsiText(body)});
        }
        else if (header.Is('L', 'L') || header.Is('V', 'L'))
        {
            // LL carries its date in its first 8 body bytes; a VL body is exactly 12 bytes.
            const bool isLl = header.Is('L', 'L');
            char body[12] = {};
            const int32_t count = isLl ? 8 : 12;
            if ((isLl ? bodyLength < count : bodyLength != count) || file.Read(body, count) != count)
                stop = true;
            else
            {
                const VDateTime time = dateTelegram(body);
                UpdateTimeRange(time);
                LastTimeByKind[isLl ? Ek5::LlKind : Ek5::VlKind] = time;
            }
        }
        else if (header.Is('P', 'E'))
        {
            // The text buffer holds 255 bytes and a terminator; the rest of a longer body is skipped.
            char text[256] = {};
            const int32_t count = bodyLength < 255 ? bodyLength : 255;
            if (file.Read(text, count) == count)
                HandleParameterText(AnsiText(std::string_view(text, static_cast<size_t>(count))));
        }
        if (!file.Seek(end, 0))
            break;
    }

    if (!dateFound || stop)
        return true;
    for (const VDateTime& timeOfDay : times)
        UpdateTimeRange(ResolveTimeOfDay(1, timeOfDay));
    for (const VSentence& sentence : sentences)
    {
        const VDateTime time = ResolveTimeOfDay(sentence.Kind, sentence.TimeOfDay);
        ParseNmeaSentence(sentence.Text, time);
        UpdateTimeRange(time);
    }
    return false;
}

VDateTime VEk5File::ResolveTimeOfDay(int32_t kind, const VDateTime& timeOfDay)
{
    constexpr int64_t Hour = VDateTime::TicksPerHour();
    constexpr int64_t Day = VDateTime::TicksPerDay();
    VDateTime last = LastTimeByKind[kind];
    if (last.IsInvalid())
    {
        last = StartEstimate;
        LastTimeByKind[kind] = last;
    }
    VDateTime result(timeOfDay.Ticks());
    if (last.IsValid())
    {
        result = OnDateOf(last, timeOfDay);
        if (AbsTicksBetween(result, last) >= Hour)
        {
            // Near a day boundary the time of day may belong to the day before or after; otherwise
            // the last date telegrams (VL, then LL) may give its day.
            const VDateTime nextDay(result.Ticks() + Day);
            const VDateTime previousDay(result.Ticks() - Day);
            const VDateTime& vl = LastTimeByKind[Ek5::VlKind];
            const VDateTime& ll = LastTimeByKind[Ek5::LlKind];
            if (AbsTicksBetween(nextDay, last) < Hour)
                result = nextDay;
            else if (AbsTicksBetween(previousDay, last) < Hour)
                result = previousDay;
            else if (vl.IsValid() && AbsTicksBetween(OnDateOf(vl, timeOfDay), vl) < Hour)
                result = OnDateOf(vl, timeOfDay);
            else if (ll.IsValid() && AbsTicksBetween(OnDateOf(ll, timeOfDay), ll) < Hour)
                result = OnDateOf(ll, timeOfDay);
        }
    }
    LastTimeByKind[kind] = result;
    return result;
}

// --- VDgFile --------------------------------------------------------------------------------------

bool VDgFile::IsSupportedFileName(const std::wstring& path) const
{
    return HasFileExtension(path, L"dg");
}

std::unique_ptr<VEchoDataFile> VDgFile::CreateReader(std::unique_ptr<VBlockFile> file) const
{
    return std::make_unique<VDgFile>(std::move(file));
}

bool VDgFile::ReadTelegramHeader(VEk5TelegramHeader& header, int32_t& bodyLength, bool& valid)
{
    return ReadDgTelegramHeader(header, bodyLength, valid, Ek5::MaxEk5Length);
}

void VDgFile::HandleParameterText(const std::wstring& text)
{
    // The menu path of a setting has its name from index 37 on: "<menu path>Frequency=38.0".
    constexpr size_t NameIndex = 37;
    const size_t equals = text.find(L'=');
    if (equals == std::wstring::npos)
        return;
    const std::wstring name = text.substr(0, equals);
    // A shorter name has no setting name at that index.
    if (name == L"/UTILITY MENU/Sound Velocity" || name.size() < NameIndex)
        return;
    const std::wstring setting = name.substr(NameIndex);
    int32_t id = 0;
    int32_t freqDataType = 0;
    if (setting == L"Frequency")
    {
        id = 1;
        freqDataType = 2;
    }
    else if (setting == L"Pulse Length")
        id = 2;
    else
        return;
    // The leading number of the value, as wcstod reads it ('.' as the decimal separator).
    const std::string value = WideToNarrow(text.substr(equals + 1));
    const double number = ::strtod_l(value.c_str(), nullptr, EnUsLocale());
    // A value that is not finite is no setting (NaN would never equal a stored value).
    if (!std::isfinite(number))
        return;
    AddCalValueIfNew(RoundedCalValue(id, number, freqDataType));
}

// --- VDgNFile -------------------------------------------------------------------------------------

bool VDgNFile::IsSupportedFileName(const std::wstring& path) const
{
    const std::wstring extension = GetFileExtension(path);
    return extension.size() == 3 && EqualsIgnoreCase(std::wstring_view(extension).substr(0, 2), L"dg") &&
           extension[2] >= L'0' && extension[2] <= L'9';
}

std::unique_ptr<VEchoDataFile> VDgNFile::CreateReader(std::unique_ptr<VBlockFile> file) const
{
    return std::make_unique<VDgNFile>(std::move(file));
}

bool VDgNFile::ReadTelegramHeader(VEk5TelegramHeader& header, int32_t& bodyLength, bool& valid)
{
    return ReadDgTelegramHeader(header, bodyLength, valid, Ek5::MaxDgNLength);
}

bool VDgNFile::CheckFragmentHeader(bool& letterFlag, int32_t bodyLength)
{
    if (!letterFlag)
        return false;
    // A fragment header: u16 index (low 15 bits), int16, u16 fragment length.
    unsigned char bytes[6] = {};
    if (bodyLength < 6 || GetFile()->Peek(bytes, 6) != 6)
    {
        letterFlag = false;
        return false;
    }
    const uint16_t index = LoadField<uint16_t>(bytes, 0) & 0x7FFF;
    const int16_t second = LoadField<int16_t>(bytes, 2);
    const uint16_t length = LoadField<uint16_t>(bytes, 4);
    letterFlag = index <= 500 && second >= 0 && length >= 1 && length <= 1454;
    return letterFlag;
}

bool VDgNFile::IsFirstFragment(int32_t& bodyLength, bool fragmentFlag)
{
    return !fragmentFlag || VEk5File::IsFirstFragment(bodyLength, fragmentFlag);
}

} // namespace Ostrolux

#include "readers/Nmea.h"

#include "foundation/math/Numeric.h"
#include "foundation/text/NumberParse.h"
#include "foundation/text/Strings.h"
#include "foundation/text/Tokenizer.h"

#include <array>
#include <string_view>

namespace Ostrolux
{

namespace
{

// The number a field holds; empty for a blank field or anything that is not wholly a number.
std::optional<double> FieldNumber(const std::wstring& field)
{
    if (IsBlank(field))
        return std::nullopt;
    double value = 0;
    if (ParseNumber(field, value).Status != VParseResult::Ok)
        return std::nullopt;
    return value;
}

// The index of the latitude's hemisphere letter: the first token "N" when it leaves room for what
// must follow it (index < limit, and at least one token before it when needPrevious), else the first
// such "S" (south set). NotFound when neither does.
int64_t FindHemisphere(const VTokenizer& tokens, int64_t limit, bool needPrevious, bool& south)
{
    for (const wchar_t* letter : {L"N", L"S"})
    {
        const int64_t t = tokens.IndexOf(letter);
        if (t != VTokenizer::NotFound && t < limit && !(needPrevious && t == 0))
        {
            south = letter[0] == L'S';
            return t;
        }
    }
    return VTokenizer::NotFound;
}

struct VPacked
{
    double Latitude = 0;
    double Longitude = 0;
    bool South = false;
    bool West = false;
};

// "..., ddmm.mmmm, N|S, dddmm.mmmm, E|W..., ..."
std::optional<VPacked> ParseCommaForm(const VTokenizer& tokens)
{
    const int64_t m = static_cast<int64_t>(tokens.Count());
    VPacked packed;
    const int64_t t = FindHemisphere(tokens, m - 1, true, packed.South);
    if (t == VTokenizer::NotFound)
        return std::nullopt;
    const std::optional<double> latitude = FieldNumber(tokens.GetToken(static_cast<unsigned>(t - 1)));
    if (!latitude || m <= t + 2)
        return std::nullopt;
    // Only the letter counts: the token may carry the checksum ("E*4F").
    const std::wstring& letter = tokens.GetToken(static_cast<unsigned>(t + 2));
    if (letter.empty() || (letter[0] != L'E' && letter[0] != L'W'))
        return std::nullopt;
    const std::optional<double> longitude = FieldNumber(tokens.GetToken(static_cast<unsigned>(t + 1)));
    if (!longitude)
        return std::nullopt;
    packed.Latitude = *latitude;
    packed.Longitude = *longitude;
    packed.West = letter[0] == L'W';
    return packed;
}

// Degrees and minutes in two tokens, as one packed ddmm.mmmm value.
std::optional<double> PackedFromTokens(const VTokenizer& tokens, int64_t first)
{
    const std::optional<double> degrees = FieldNumber(tokens.GetToken(static_cast<unsigned>(first)));
    const std::optional<double> minutes = FieldNumber(tokens.GetToken(static_cast<unsigned>(first + 1)));
    if (!degrees || !minutes)
        return std::nullopt;
    return *degrees * 100 + *minutes;
}

// "N|S dd mm.mmmm E|W ddd mm.mmmm", words apart by one or more spaces.
std::optional<VPacked> ParseSpaceForm(const std::wstring& sentence)
{
    const VTokenizer tokens(ReplaceAllRepeatedly(sentence, L"  ", L" "), L" ");
    const int64_t c = static_cast<int64_t>(tokens.Count());
    if (c < 6)
        return std::nullopt;
    VPacked packed;
    const int64_t u = FindHemisphere(tokens, c - 5, false, packed.South);
    if (u == VTokenizer::NotFound)
        return std::nullopt;
    const std::optional<double> latitude = PackedFromTokens(tokens, u + 1);
    if (!latitude)
        return std::nullopt;
    const std::wstring& letter = tokens.GetToken(static_cast<unsigned>(u + 3));
    if (letter != L"E" && letter != L"W")
        return std::nullopt;
    const std::optional<double> longitude = PackedFromTokens(tokens, u + 4);
    if (!longitude)
        return std::nullopt;
    packed.Latitude = *latitude;
    packed.Longitude = *longitude;
    packed.West = letter == L"W";
    return packed;
}

} // namespace

bool IsNmeaPositionSentence(const std::wstring& sentence)
{
    // The "GN" talker: a receiver that combines satellite systems.
    static constexpr std::array<std::wstring_view, 9> Types = {
        L"$GPGGA", L"$INGGA", L"$GLGGA", L"$GPGLL", L"$INGLL", L"$GPRMC", L"$GNGGA", L"$GNGLL", L"$GNRMC"};
    const std::wstring_view head = std::wstring_view(sentence).substr(0, 6);
    for (const std::wstring_view type : Types)
    {
        if (head == type)
            return true;
    }
    return false;
}

std::optional<VNmeaPosition> ParseNmeaPosition(const std::wstring& sentence)
{
    const VTokenizer tokens(sentence, L",");
    std::optional<VPacked> packed;
    if (tokens.Count() >= 4)
        packed = ParseCommaForm(tokens);
    else if (tokens.Count() == 1)
        packed = ParseSpaceForm(sentence);
    if (!packed)
        return std::nullopt;
    // A packed value carries no sign (the hemisphere letter gives it); NaN fails these tests too.
    if (!(packed->Latitude >= 0 && packed->Latitude <= 9000) ||
        !(packed->Longitude >= 0 && packed->Longitude <= 18000))
        return std::nullopt;
    const double latitude = packed->South ? -packed->Latitude : packed->Latitude;
    const double longitude = packed->West ? -packed->Longitude : packed->Longitude;
    return VNmeaPosition{NmeaToDegrees(latitude), NmeaToDegrees(longitude)};
}

} // namespace Ostrolux

#include "readers/Nmea.h"

#include "foundation/math/Numeric.h"
#include "foundation/text/NumberParse.h"
#include "foundation/text/Strings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Ostrolux
{

namespace
{

// The number a field holds; empty for a blank field or anything that is not wholly a number.
std::optional<double> FieldNumber(std::wstring_view field)
{
    if (IsBlank(field))
        return std::nullopt;
    double value = 0;
    if (ParseNumber(field, value).Status != VParseResult::Ok)
        return std::nullopt;
    return value;
}

using VFields = std::vector<std::wstring_view>;

constexpr int64_t NotFound = INT64_MAX;

// The fields of a text between its delimiters, as views into it: every field before a delimiter
// (empty ones too) and the text after the last delimiter when it is not empty.
VFields SplitFields(std::wstring_view text, wchar_t delimiter)
{
    VFields fields;
    fields.reserve(24);
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == delimiter)
        {
            fields.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < text.size())
        fields.push_back(text.substr(start));
    return fields;
}

// The index of the latitude's hemisphere letter: the first field "N" when it leaves room for what
// must follow it (index < limit, and at least one field before it when needPrevious), else the first
// such "S" (south set). NotFound when neither does.
int64_t FindHemisphere(const VFields& fields, int64_t limit, bool needPrevious, bool& south)
{
    for (const std::wstring_view letter : {std::wstring_view(L"N"), std::wstring_view(L"S")})
    {
        const auto found = std::find(fields.begin(), fields.end(), letter);
        const int64_t t = found - fields.begin();
        if (found != fields.end() && t < limit && !(needPrevious && t == 0))
        {
            south = letter[0] == L'S';
            return t;
        }
    }
    return NotFound;
}

struct VPacked
{
    double Latitude = 0;
    double Longitude = 0;
    bool South = false;
    bool West = false;
};

// "..., ddmm.mmmm, N|S, dddmm.mmmm, E|W..., ..."
std::optional<VPacked> ParseCommaForm(const VFields& fields)
{
    const auto m = static_cast<int64_t>(fields.size());
    VPacked packed;
    const int64_t t = FindHemisphere(fields, m - 1, true, packed.South);
    if (t == NotFound)
        return std::nullopt;
    const std::optional<double> latitude = FieldNumber(fields[static_cast<size_t>(t - 1)]);
    if (!latitude || m <= t + 2)
        return std::nullopt;
    // Only the letter counts: the field may carry the checksum ("E*4F").
    const std::wstring_view letter = fields[static_cast<size_t>(t + 2)];
    if (letter.empty() || (letter[0] != L'E' && letter[0] != L'W'))
        return std::nullopt;
    const std::optional<double> longitude = FieldNumber(fields[static_cast<size_t>(t + 1)]);
    if (!longitude)
        return std::nullopt;
    packed.Latitude = *latitude;
    packed.Longitude = *longitude;
    packed.West = letter[0] == L'W';
    return packed;
}

// Degrees and minutes in two fields, as one packed ddmm.mmmm value.
std::optional<double> PackedFromFields(const VFields& fields, int64_t first)
{
    const std::optional<double> degrees = FieldNumber(fields[static_cast<size_t>(first)]);
    const std::optional<double> minutes = FieldNumber(fields[static_cast<size_t>(first + 1)]);
    if (!degrees || !minutes)
        return std::nullopt;
    return *degrees * 100 + *minutes;
}

// "N|S dd mm.mmmm E|W ddd mm.mmmm", words apart by one or more spaces.
std::optional<VPacked> ParseSpaceForm(const std::wstring& sentence)
{
    const std::wstring words = ReplaceAllRepeatedly(sentence, L"  ", L" ");
    const VFields fields = SplitFields(words, L' ');
    const auto c = static_cast<int64_t>(fields.size());
    if (c < 6)
        return std::nullopt;
    VPacked packed;
    const int64_t u = FindHemisphere(fields, c - 5, false, packed.South);
    if (u == NotFound)
        return std::nullopt;
    const std::optional<double> latitude = PackedFromFields(fields, u + 1);
    if (!latitude)
        return std::nullopt;
    const std::wstring_view letter = fields[static_cast<size_t>(u + 3)];
    if (letter != L"E" && letter != L"W")
        return std::nullopt;
    const std::optional<double> longitude = PackedFromFields(fields, u + 4);
    if (!longitude)
        return std::nullopt;
    packed.Latitude = *latitude;
    packed.Longitude = *longitude;
    packed.West = letter == L"W";
    return packed;
}

// The sentence types that carry a position; the "GN" talker is a receiver that combines satellite
// systems.
constexpr std::array<std::string_view, 9> PositionSentenceTypes = {
    "$GPGGA", "$INGGA", "$GLGGA", "$GPGLL", "$INGLL", "$GPRMC", "$GNGGA", "$GNGLL", "$GNRMC"};

// The first six characters are one of PositionSentenceTypes (all of them ASCII, so a narrow text in
// any ASCII-compatible encoding is tested the same as its wide form).
template <typename Char> bool StartsWithPositionType(std::basic_string_view<Char> sentence)
{
    if (sentence.size() < 6 || sentence[0] != Char('$'))
        return false;
    char head[6];
    for (size_t i = 0; i < sizeof head; ++i)
    {
        const auto code = static_cast<std::make_unsigned_t<Char>>(sentence[i]);
        if (code == 0 || code > 0x7F)
            return false;
        head[i] = static_cast<char>(code);
    }
    return std::find(PositionSentenceTypes.begin(), PositionSentenceTypes.end(),
                     std::string_view(head, sizeof head)) != PositionSentenceTypes.end();
}

} // namespace

bool IsNmeaPositionSentence(const std::wstring& sentence)
{
    return StartsWithPositionType(std::wstring_view(sentence));
}

bool IsNmeaPositionSentence(std::string_view sentence)
{
    return StartsWithPositionType(sentence);
}

std::optional<VNmeaPosition> ParseNmeaPosition(const std::wstring& sentence)
{
    const VFields fields = SplitFields(sentence, L',');
    std::optional<VPacked> packed;
    if (fields.size() >= 4)
        packed = ParseCommaForm(fields);
    else if (fields.size() == 1)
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

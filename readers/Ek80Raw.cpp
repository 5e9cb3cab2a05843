#include "readers/Ek80Raw.h"

#include "foundation/text/Strings.h"
#include "foundation/xml/XmlReader.h"
#include "readers/ReaderSupport.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include <rapidxml/rapidxml.hpp>

namespace Ostrolux
{

namespace
{

using VXmlNode = rapidxml::xml_node<char>;

// The parser recurses once per level of element nesting; deeper documents are refused before it runs.
constexpr size_t MaxXmlNestingDepth = 256;

// Text nodes are never read, so the parser is spared them.
constexpr int XmlParseFlags = rapidxml::parse_no_data_nodes;

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The characters of element and attribute names, as the parser takes them.
bool IsXmlNameChar(char c)
{
    return c != '\0' && !IsXmlSpace(c) && c != '/' && c != '>' && c != '?';
}

bool IsXmlAttributeNameChar(char c)
{
    return IsXmlNameChar(c) && c != '<' && c != '=' && c != '!';
}

// The deepest element nesting that the parser reaches in a text (up to its first zero byte), read the
// way the parser reads it: a start tag (name, then attributes with quoted values, which may hold '>')
// opens a level, an empty-element tag opens none, an end tag closes one; comments, CDATA sections,
// processing instructions, DOCTYPE declarations (with a bracketed internal subset) and other "<!"
// constructs are passed over. Where the parser would fail, the count stops: it goes no deeper. Plain
// loops over the bytes: one pass, whatever the text.
size_t XmlNestingDepth(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    const size_t size = text.size();
    size_t depth = 0;
    size_t deepest = 0;
    size_t i = 0;
    const auto startsWith = [&](std::string_view prefix) { return text.substr(i, prefix.size()) == prefix; };
    // Moves i behind the next occurrence of end (to the end of the text when there is none).
    const auto skipPast = [&](std::string_view end)
    {
        while (i < size && !startsWith(end))
            ++i;
        i = std::min(size, i + end.size());
    };
    while (i < size)
    {
        if (text[i++] != '<')
            continue;
        // Each construct's end is looked for where the parser looks for it: behind its opening.
        if (startsWith("?"))
        {
            ++i;
            const bool declaration = i + 3 < size && (text[i] | 0x20) == 'x' && (text[i + 1] | 0x20) == 'm' &&
                                     (text[i + 2] | 0x20) == 'l' && IsXmlSpace(text[i + 3]);
            if (declaration)
                i += 4;
            skipPast("?>");
        }
        else if (startsWith("!--"))
        {
            i += 3;
            skipPast("-->");
        }
        else if (startsWith("![CDATA["))
        {
            i += 8;
            skipPast("]]>");
        }
        else if (startsWith("!DOCTYPE") && i + 8 < size && IsXmlSpace(text[i + 8]))
        {
            for (i += 9; i < size && text[i] != '>';)
            {
                if (text[i++] != '[')
                    continue;
                for (int brackets = 1; brackets > 0 && i < size; ++i)
                {
                    if (text[i] == '[')
                        ++brackets;
                    else if (text[i] == ']')
                        --brackets;
                }
            }
        }
        else if (startsWith("!"))
        {
            ++i;
            skipPast(">");
        }
        else if (startsWith("/"))
        {
            if (depth > 0)
                --depth;
            skipPast(">");
        }
        else
        {
            // A start tag, parsed as the parser parses it; where the parser would fail, it would go
            // no deeper.
            const auto skipSpace = [&]
            {
                while (i < size && IsXmlSpace(text[i]))
                    ++i;
            };
            const size_t name = i;
            while (i < size && IsXmlNameChar(text[i]))
                ++i;
            if (i == name)
                return deepest;
            skipSpace();
            while (i < size && IsXmlAttributeNameChar(text[i]))
            {
                while (i < size && IsXmlAttributeNameChar(text[i]))
                    ++i;
                skipSpace();
                if (i >= size || text[i] != '=')
                    return deepest;
                ++i;
                skipSpace();
                if (i >= size || (text[i] != '"' && text[i] != '\''))
                    return deepest;
                const char quote = text[i++];
                while (i < size && text[i] != quote)
                    ++i;
                if (i >= size)
                    return deepest;
                ++i;
                skipSpace();
            }
            if (startsWith(">"))
            {
                ++i;
                deepest = std::max(deepest, ++depth);
            }
            else if (startsWith("/>"))
                i += 2;
            else
                return deepest;
        }
    }
    return deepest;
}

// A parsed XML datagram body. The document points into the text, which it owns.
struct VXmlBody
{
    std::string Text;
    rapidxml::xml_document<char> Document;
};

// Reads the body of the datagram whose header the file stands behind. Nothing is read when the body
// is longer than the largest XML body parsed or than what the file holds behind the position.
bool ReadXmlBody(VBlockFile& file, const VSimradDatagramHeader& header, std::string& text)
{
    const int64_t length = header.BodyLength();
    if (length < 0 || length > MaxSimradXmlBodyLength)
        return false;
    if (!EndsWithinFile(file, file.GetPosition() + length))
        return false;
    text.assign(static_cast<size_t>(length), '\0');
    return file.Read(text.data(), static_cast<int32_t>(length)) == length;
}

// Parses a body (moved into the result) after blanking what lies outside its mark-up. Malformed text
// raises EParseError with the parser's message, at the file offset where it was found (bodyPosition
// is the body's offset).
std::unique_ptr<VXmlBody> ParseXmlBody(std::string text, int64_t bodyPosition)
{
    auto body = std::make_unique<VXmlBody>();
    body->Text = std::move(text);
    BlankOutsideXmlMarkup(body->Text);
    // The parser reads the text up to its first zero byte; a few more guard its look-ahead.
    body->Text.append(8, '\0');
    if (XmlNestingDepth(body->Text) > MaxXmlNestingDepth)
        throw EParseError("elements nested too deeply", bodyPosition);
    try
    {
        body->Document.parse<XmlParseFlags>(body->Text.data());
    }
    catch (const rapidxml::parse_error& e)
    {
        const char* where = e.where<char>();
        const int64_t offset = where != nullptr ? where - body->Text.data() : 0;
        throw EParseError(e.what(), bodyPosition + offset);
    }
    return body;
}

std::string_view NameOf(const VXmlNode& node)
{
    return std::string_view(node.name(), node.name_size());
}

// The first child element of node, of that name when one is given (names compared exactly).
const VXmlNode* FirstChildElement(const VXmlNode& node, std::string_view name = {})
{
    for (const VXmlNode* child = node.first_node(); child != nullptr; child = child->next_sibling())
    {
        if (child->type() == rapidxml::node_element && (name.empty() || NameOf(*child) == name))
            return child;
    }
    return nullptr;
}

const VXmlNode* NextSiblingElement(const VXmlNode& node)
{
    for (const VXmlNode* sibling = node.next_sibling(); sibling != nullptr; sibling = sibling->next_sibling())
    {
        if (sibling->type() == rapidxml::node_element)
            return sibling;
    }
    return nullptr;
}

// A number by the C library's rules; a text that does not begin with a number reads as 0.
double NumberOf(std::string_view text)
{
    double value = 0;
    TryParseNumber(text, value);
    return value;
}

// The ASCII letters of a text in upper case (the names compared with it are ASCII; no other
// character of the code page upper-cases into an ASCII letter).
std::string AsciiUpper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
    {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

} // namespace

bool VEk80RawFile::IsSupportedFile(VBlockFile& file) const
{
    if (!IsSupportedFileName(file.GetFileName()))
        return false;
    char bytes[SimradRaw::HeaderSize];
    if (file.Read(bytes, SimradRaw::HeaderSize) != SimradRaw::HeaderSize)
        return false;
    const VSimradDatagramHeader header = VSimradDatagramHeader::Decode(bytes);
    std::string text;
    if (!header.IsType("XML0") || !ReadXmlBody(file, header, text))
        return false;
    const std::unique_ptr<VXmlBody> body = ParseXmlBody(std::move(text), SimradRaw::HeaderSize);
    const VXmlNode* configuration = FirstChildElement(body->Document, "Configuration");
    const VXmlNode* headerElement =
        configuration != nullptr ? FirstChildElement(*configuration, "Header") : nullptr;
    const rapidxml::xml_attribute<char>* application =
        headerElement != nullptr ? headerElement->first_attribute("ApplicationName") : nullptr;
    if (application == nullptr)
        return false;
    const std::string name = AsciiUpper(std::string_view(application->value(), application->value_size()));
    return name == "EK80" || name == "ES80" || name == "WBAT" || name == "EA640" || name == "EKAUTO";
}

std::unique_ptr<VEchoDataFile> VEk80RawFile::CreateReader(std::unique_ptr<VBlockFile> file) const
{
    return std::make_unique<VEk80RawFile>(std::move(file));
}

void VEk80RawFile::HandleDatagram(const VSimradDatagramHeader& header, int64_t bodyPosition)
{
    if (!header.IsType("XML0"))
        return;
    VBlockFile& file = *GetFile();
    std::string text;
    if (!file.Seek(bodyPosition, 0) || !ReadXmlBody(file, header, text))
        return;
    const std::unique_ptr<VXmlBody> body = ParseXmlBody(std::move(text), bodyPosition);
    const VXmlNode* root = FirstChildElement(body->Document);
    if (root == nullptr)
        return;
    if (NameOf(*root) == "Configuration")
        ReadChannelFrequencies(*root);
    else if (NameOf(*root) == "Parameter")
    {
        if (const VXmlNode* channel = FirstChildElement(*root))
            ReadParameters(*channel);
    }
}

void VEk80RawFile::ReadChannelFrequencies(const rapidxml::xml_node<char>& root)
{
    const VXmlNode* transceivers = FirstChildElement(root, "Transceivers");
    if (transceivers == nullptr)
        return;
    for (const VXmlNode* transceiver = FirstChildElement(*transceivers); transceiver != nullptr;
         transceiver = NextSiblingElement(*transceiver))
    {
        const VXmlNode* channels = FirstChildElement(*transceiver, "Channels");
        if (channels == nullptr)
            continue;
        for (const VXmlNode* channel = FirstChildElement(*channels); channel != nullptr;
             channel = NextSiblingElement(*channel))
        {
            const VXmlNode* first = FirstChildElement(*channel);
            if (first == nullptr)
                continue;
            const std::string id = GetAttributeText(*channel, "ChannelID");
            const std::string frequency = GetAttributeText(*first, "Frequency");
            if (!id.empty() && !frequency.empty())
                ChannelFrequencies.emplace(id, NumberOf(frequency) * 0.001);
        }
    }
}

void VEk80RawFile::ReadParameters(const rapidxml::xml_node<char>& channel)
{
    bool channelGiven = false;
    std::optional<double> frequency; // kHz, when the channel is configured
    std::optional<double> start;     // Hz
    std::optional<double> end;       // Hz
    std::optional<double> pulse;     // s
    std::optional<double> pulseFm;   // s
    for (const rapidxml::xml_attribute<char>* attribute = channel.first_attribute(); attribute != nullptr;
         attribute = attribute->next_attribute())
    {
        const std::string_view name(attribute->name(), attribute->name_size());
        const std::string_view value(attribute->value(), attribute->value_size());
        if (name == "ChannelID")
        {
            channelGiven = true;
            const auto found = ChannelFrequencies.find(std::string(value));
            frequency =
                found != ChannelFrequencies.end() ? std::optional<double>(found->second) : std::nullopt;
        }
        else if (name == "FrequencyStart")
            start = NumberOf(value);
        else if (name == "FrequencyEnd")
            end = NumberOf(value);
        else if (name == "PulseLength" || name == "PulseDuration")
            pulse = NumberOf(value);
        else if (name == "PulseDurationFM")
            pulseFm = NumberOf(value);
        else if (name == "TransmitPower")
            AddNewCalValue(VCalValue(3, true, NumberOf(value), 0, -1));
    }

    if (start && end && !(*start == *end))
    {
        // One wideband transmission: its frequency, start and end frequency share a group id. A
        // channel that the configuration does not list gives the group a frequency without a value.
        const int64_t group = WidebandGroupCount + 1;
        VCalValue channelFrequency(1, false, VCalValue().Value, 1, group);
        if (frequency)
            channelFrequency = VCalValue(1, true, *frequency, 1, group);
        std::vector<VCalValue> values = {channelFrequency, VCalValue(4, true, *start * 0.001, 1, group),
                                         VCalValue(5, true, *end * 0.001, 1, group)};
        const bool finite = std::all_of(values.begin(), values.end(), RoundCalValue);
        if (finite && IsNewCalGroup(values))
        {
            for (const VCalValue& value : values)
                AddCalValue(value);
            WidebandGroupCount = group;
        }
        VCalValue pulseLength;
        pulseLength.CalSettingID = 2;
        if (pulseFm || pulse)
            pulseLength = VCalValue(2, true, (pulseFm ? *pulseFm : *pulse) * 1000, 0, -1);
        AddNewCalValue(pulseLength);
    }
    else
    {
        // Narrowband; a channel that the configuration does not list gives no frequency.
        if (channelGiven && frequency)
            AddNewCalValue(VCalValue(1, true, *frequency, 2, -1));
        if (pulse)
            AddNewCalValue(VCalValue(2, true, *pulse * 1000, 0, -1));
    }
    AddPingCount(1);
}

std::string VEk80RawFile::GetAttributeText(const rapidxml::xml_node<char>& element, const char* name)
{
    const rapidxml::xml_attribute<char>* attribute = element.first_attribute(name);
    return attribute != nullptr ? std::string(attribute->value(), attribute->value_size()) : std::string();
}

} // namespace Ostrolux

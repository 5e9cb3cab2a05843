#include "readers/Azfp.h"

#include "foundation/files/FileSystem.h"
#include "foundation/system/Log.h"
#include "foundation/text/Cp1252.h"
#include "foundation/text/NumberParse.h"
#include "foundation/text/Strings.h"
#include "readers/ReaderSupport.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include <rapidxml/rapidxml.hpp>

namespace Ostrolux
{

using namespace Azfp;

// ---- The record header ----

void VAzfpHeader::SwapFromBigEndian()
{
    const auto swapWords = [this](int32_t first, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            unsigned char* const word = Bytes.data() + first + 2 * i;
            uint16_t value = 0;
            std::memcpy(&value, word, sizeof value);
            value = SwapBytes(value);
            std::memcpy(word, &value, sizeof value);
        }
    };
    swapWords(0, 3);
    std::reverse(Bytes.begin() + 6, Bytes.begin() + 10);
    swapWords(10, 29);
    swapWords(72, 1);
    swapWords(82, 20);
}

uint16_t VAzfpHeader::Word(int32_t offset) const
{
    return LoadField<uint16_t>(Bytes.data(), static_cast<size_t>(offset));
}

// ---- The instrument configuration ----

namespace
{

// Deeper mark-up than any instrument writes; the parser recurses once per level.
constexpr int MaxXmlDepth = 256;

// The deepest element nesting of the mark-up (comments, CDATA, declarations and quoted attribute
// values passed over), so that a hostile file cannot exhaust the stack of the recursive parser.
int ElementDepth(std::string_view text)
{
    int depth = 0;
    int deepest = 0;
    size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos)
    {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("<!--") || rest.starts_with("<![CDATA["))
        {
            const size_t end = rest.starts_with("<!--") ? text.find("-->", i + 4) : text.find("]]>", i + 9);
            if (end == std::string_view::npos)
                break;
            i = end + 3;
            continue;
        }
        size_t j = i + 1;
        char quote = 0;
        for (; j < text.size(); ++j)
        {
            const char c = text[j];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                break;
        }
        if (j >= text.size())
            break;
        const char kind = rest.size() > 1 ? rest[1] : '\0';
        if (kind == '/')
            --depth;
        else if (kind != '?' && kind != '!' && text[j - 1] != '/')
            deepest = std::max(deepest, ++depth);
        i = j + 1;
    }
    return deepest;
}

rapidxml::xml_node<>* FirstElement(rapidxml::xml_node<>* parent, const char* name = nullptr)
{
    for (rapidxml::xml_node<>* node = parent ? parent->first_node(name) : nullptr; node;
         node = node->next_sibling(name))
    {
        if (node->type() == rapidxml::node_element)
            return node;
    }
    return nullptr;
}

rapidxml::xml_node<>* NextElement(rapidxml::xml_node<>* node)
{
    for (node = node->next_sibling(); node; node = node->next_sibling())
    {
        if (node->type() == rapidxml::node_element)
            return node;
    }
    return nullptr;
}

// The kHz values of the Frequency elements, channel by channel (at most MaxChannels); a channel
// whose text is not wholly a number has none. A malformed text raises rapidxml::parse_error.
std::vector<std::optional<double>> ParseChannelFrequencies(const std::string& xml)
{
    std::vector<std::optional<double>> frequencies;
    if (xml.empty())
        return frequencies;
    if (ElementDepth(xml) > MaxXmlDepth)
        throw rapidxml::parse_error("elements nested too deeply", nullptr);
    std::vector<char> text(xml.begin(), xml.end());
    text.push_back('\0');
    rapidxml::xml_document<> document;
    document.parse<rapidxml::parse_default>(text.data());
    rapidxml::xml_node<>* frequency =
        FirstElement(FirstElement(FirstElement(FirstElement(FirstElement(&document), "ULS5_LogConfiguration"),
                                               "LogAcousticCoefficients"),
                                  "Frequencies"),
                     "Frequency");
    for (int32_t channel = 0; channel < MaxChannels && frequency;
         ++channel, frequency = NextElement(frequency))
    {
        std::optional<double> kHz;
        if (rapidxml::xml_node<>* value = FirstElement(frequency, "kHz"))
        {
            double number = 0;
            const std::wstring numberText = AnsiToWide(std::string_view(value->value(), value->value_size()));
            if (ParseNumber(numberText, number).Status == 0)
                kHz = number;
        }
        frequencies.push_back(kHz);
    }
    return frequencies;
}

// The frequencies of the configuration parsed last, with its text: the data files of a folder share
// one configuration, which is then parsed once for them all. The text is compared whole, so another
// or a changed configuration is parsed afresh; a text that fails to parse is not kept.
std::vector<std::optional<double>> SharedChannelFrequencies(const std::string& xml)
{
    struct VParsed
    {
        std::string Xml;
        std::vector<std::optional<double>> Frequencies;
    };
    struct VLast
    {
        std::mutex Lock;
        std::shared_ptr<const VParsed> Parsed;
    };
    // Never destroyed: a scan's reading may outlast the statics at exit.
    static VLast& last = *new VLast;
    std::shared_ptr<const VParsed> parsed;
    {
        const std::lock_guard guard(last.Lock);
        parsed = last.Parsed;
    }
    if (parsed && parsed->Xml == xml)
        return parsed->Frequencies;
    parsed = std::make_shared<const VParsed>(VParsed{xml, ParseChannelFrequencies(xml)});
    {
        const std::lock_guard guard(last.Lock);
        last.Parsed = parsed;
    }
    return parsed->Frequencies;
}

} // namespace

// ---- The reader ----

VAzfpFile::VAzfpFile(std::unique_ptr<VBlockFile> file) : VEchoDataFile(std::move(file)) {}

bool VAzfpFile::IsSupportedFileName(const std::wstring& path) const
{
    // "0" and two digits or A/B, or two digits or A/B and then A or B.
    const std::wstring extension = GetFileExtension(path);
    if (extension.size() != 3)
        return false;
    const auto isDigitAB = [](wchar_t c)
    { return (c >= L'0' && c <= L'9') || c == L'A' || c == L'a' || c == L'B' || c == L'b'; };
    const auto isAB = [](wchar_t c) { return c == L'A' || c == L'a' || c == L'B' || c == L'b'; };
    if (extension[0] == L'0' && isDigitAB(extension[1]) && isDigitAB(extension[2]))
        return true;
    return isDigitAB(extension[0]) && isDigitAB(extension[1]) && isAB(extension[2]);
}

bool VAzfpFile::IsSupportedFile(VBlockFile& file) const
{
    if (!IsSupportedFileName(file.GetFileName()))
        return false;
    uint16_t flag = 0;
    return file.ReadValue(flag) && (flag == BigEndianFlag || flag == LittleEndianFlag);
}

std::unique_ptr<VEchoDataFile> VAzfpFile::CreateReader(std::unique_ptr<VBlockFile> file) const
{
    return std::make_unique<VAzfpFile>(std::move(file));
}

const std::string& VAzfpFile::LoadInstrumentXml()
{
    if (!InstrumentXml.empty())
        return InstrumentXml;
    // One listing serves both patterns; the order of the system's listing decides within each.
    const std::vector<std::wstring> patterns = {L"*.cfg", L"*.xml"};
    const std::vector<VFileInfo> entries = ListDirectory(GetFolderPath(), patterns);
    for (const std::wstring& pattern : patterns)
    {
        const auto entry =
            std::find_if(entries.begin(), entries.end(),
                         [&](const VFileInfo& info)
                         {
                             return (info.Attributes & FileAttributeDirectory) == 0 &&
                                    Detail::MatchesWildcard(GetPathFileName(info.Name), pattern);
                         });
        if (entry == entries.end())
            continue;
        // A file that is listed but cannot be opened raises VFileError: the data file is unreadable.
        VBlockFile config(entry->Name);
        const int64_t size = config.GetSize();
        if (size > 0 && size <= MaxInstrumentXmlSize)
        {
            std::string text(static_cast<size_t>(size), '\0');
            if (config.Read(text.data(), static_cast<int32_t>(size)) == static_cast<int32_t>(size))
            {
                BlankOutsideXmlMarkup(text);
                InstrumentXml = std::move(text);
            }
        }
        if (!InstrumentXml.empty())
            break;
    }
    return InstrumentXml;
}

const std::vector<std::optional<double>>& VAzfpFile::ChannelFrequencies()
{
    if (!Frequencies)
        Frequencies = SharedChannelFrequencies(LoadInstrumentXml());
    return *Frequencies;
}

void VAzfpFile::AddChannelCalibration(int32_t channel, const VAzfpHeader& header)
{
    // The values of a channel whose pulse length is the one already offered are in CalValues.
    std::optional<uint16_t>& offered = OfferedPulseLength[static_cast<size_t>(channel)];
    if (offered == header.PulseLength(channel))
        return;
    const std::vector<std::optional<double>>& frequencies = ChannelFrequencies();
    if (static_cast<size_t>(channel) < frequencies.size() && frequencies[static_cast<size_t>(channel)])
    {
        const VCalValue frequency = RoundedCalValue(1, *frequencies[static_cast<size_t>(channel)], 2);
        AddCalValueIfNew(frequency);
    }
    // Microseconds to milliseconds.
    const VCalValue pulseLength = RoundedCalValue(2, header.PulseLength(channel) * 0.001, 0);
    AddCalValueIfNew(pulseLength);
    offered = header.PulseLength(channel);
}

bool VAzfpFile::ReadDataFileInternal()
{
    if (!EnsureFileOpen())
        return true;
    VBlockFile& file = *GetFile();
    for (;;)
    {
        if (IsCancelled() || file.IsEof())
            return false;
        uint16_t flag = 0;
        if (!file.ReadValue(flag) || (flag != BigEndianFlag && flag != LittleEndianFlag))
            break;
        VAzfpHeader header;
        if (file.Read(header.Bytes.data(), HeaderSize) != HeaderSize)
            break;
        if (flag == BigEndianFlag)
            header.SwapFromBigEndian();
        // The header has room for four channels: a record that names more is corrupt.
        const int32_t channels = header.ChannelCount();
        if (channels > MaxChannels)
            break;
        UpdateTimeRange(VDateTime(header.Year(), header.Month(), header.Day(), header.Hour(), header.Minute(),
                                  header.Second(), header.Hundredths() * 100));
        int64_t sampleBytes = 0;
        for (int32_t channel = 0; channel < channels; ++channel)
        {
            AddChannelCalibration(channel, header);
            AddPingCount(1);
            sampleBytes += int64_t{header.BinCount(channel)} * header.BytesPerBin(channel);
        }
        file.Seek(sampleBytes, 1);
    }
    if (VLog* log = CurrentLog)
        log->Write(LogLevel::Error, ReadAbortedMessage(GetFilePath()));
    return true;
}

} // namespace Ostrolux

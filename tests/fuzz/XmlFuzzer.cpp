// The XML reader of the framed data files: every node of the input is read with its name and
// attributes, and the blocks that start elements announce are stepped over or read.

#include "foundation/xml/XmlReader.h"
#include "tests/fuzz/FuzzSupport.h"

#include <string>

namespace
{

// Attribute names of the framed files that the fuzzer asks for on every element.
constexpr std::string_view AttributeNames[] = {
    "Type", "Time", "FormatVersion", "SampleCount", "StorageDataType", "SamplePrecision", "Latitude"};

// The largest block read into memory; larger ones are stepped over.
constexpr int64_t MaxReadBlock = 64 * 1024;

// A bound on the nodes of one input, which is far beyond what the inputs can hold.
constexpr int MaxNodes = 1'000'000;

volatile size_t Sink = 0;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Ostrolux;
    VBlockFile file(Fuzz::WriteInput("input.xml", data, size));
    VXmlReader reader(file);
    std::string block;
    try
    {
        for (int node = 0; node < MaxNodes && reader.ReadNext(); ++node)
        {
            size_t sum = reader.ElementName().size() + reader.IsStartElement() + reader.IsEndElement() +
                         reader.IsElement("packet");
            for (const std::string_view name : AttributeNames)
            {
                sum += reader.FindAttribute(name).value_or("").size();
                sum += static_cast<size_t>(reader.FindAttributeDouble(name).has_value());
                sum += static_cast<size_t>(reader.FindAttributeInt64(name).value_or(0) & 0xFF);
            }
            Sink = Sink + sum;
            if (!reader.IsStartElement() || reader.IsEndElement())
                continue;
            // A start element that announces a block: the block follows its '>'.
            const std::optional<int64_t> count = reader.FindAttributeInt64("SampleCount");
            if (!count)
                continue;
            int64_t bytes = 0;
            if (__builtin_mul_overflow(*count, 4, &bytes))
                bytes = *count;
            if (bytes >= 0 && bytes <= MaxReadBlock && node % 2 == 0)
            {
                block.resize(static_cast<size_t>(bytes));
                reader.ReadBytes(block.data(), bytes);
            }
            else
                reader.Skip(bytes);
            // The getters raise on what is missing or malformed.
            Sink = Sink + reader.GetAttribute("Type").size() +
                   static_cast<size_t>(reader.GetAttributeInt64("SampleCount"));
        }
    }
    catch (const EParseError&)
    {
    }
    return 0;
}

/*
 * Reads one node at a time from a block file: ReadNext clears the previous node, skips white
 * space, requires '<', then only peeks at the next byte to choose between skipping a "<!"/"<?"
 * construct, reading an end tag or reading a start tag with its attributes. Names and attribute
 * values are copied into one node buffer and kept as offset and length ranges, so later appends
 * can reallocate it; string views are cut from it only on request. Skip and ReadBytes also clear
 * the node, so views taken earlier must not be used after them. Every error throws EParseError
 * carrying the source position.
 */
#include "foundation/xml/XmlReader.h"

#include "foundation/text/Format.h"
#include "foundation/text/Locale.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace Ostrolux
{

namespace
{

constexpr size_t InitialNodeBufferSize = 512;

// Lookup tables indexed by byte value, used by Collect and SkipWhitespace to decide whether a byte
// continues a run.
struct VByteClasses
{
    bool Whitespace[256] = {};
    bool ElementName[256] = {};
    bool AttributeName[256] = {};
};

constexpr VByteClasses BuildByteClasses()
{
    VByteClasses classes;
    for (int b = 0; b < 256; ++b)
    {
        const bool space = b == 0x09 || b == 0x0A || b == 0x0D || b == 0x20;
        classes.Whitespace[b] = space;
        // Element names take any byte but white space, NUL, '/', '>' and '?', so bytes of 0x80 and
        // above pass through unchanged, and so do '=', '!' and '<'.
        classes.ElementName[b] = !space && b != 0x00 && b != '/' && b != '>' && b != '?';
        // Attribute names also stop at '=', so in "a='1'" the name ends before the '='.
        classes.AttributeName[b] = classes.ElementName[b] && b != '!' && b != '<' && b != '=';
    }
    return classes;
}

constexpr VByteClasses ByteClasses = BuildByteClasses();

bool IsCSpace(char c)
{
    // Covers 0x09..0x0D (including VT and FF), which is wider than the Whitespace table used
    // between tags.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

char AsciiLower(char c)
{
    // Only 'A'..'Z' are folded; every other byte, including those of 0x80 and above, compares
    // exactly.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

// True when only white space follows the converted prefix of text (up to its full length, so an
// embedded NUL fails).
bool OnlySpaceAfter(std::string_view text, const std::string& copy, const char* end)
{
    // end - copy.c_str() is the count of bytes converted: for "12 " that is 2, and the trailing
    // blank passes; for "12x" the 'x' fails.
    for (size_t i = static_cast<size_t>(end - copy.c_str()); i < text.size(); ++i)
    {
        if (!IsCSpace(text[i]))
            return false;
    }
    return true;
}

} // namespace

EParseError::EParseError(const std::string& message, int64_t position)
    : std::runtime_error(message), Position(position)
{
}

// --- VXmlReader -----------------------------------------------------------------------------------

VXmlReader::VXmlReader(VBlockFile& source) : Source(source)
{
    // Only avoids early reallocations; ranges are offsets, so any later growth is harmless.
    NodeBuffer.reserve(InitialNodeBufferSize);
}

void VXmlReader::ClearNode()
{
    NodeBuffer.clear();
    Attributes.clear();
    Name = {};
    StartFlag = false;
    EndFlag = false;
}

std::string_view VXmlReader::View(VByteRange range) const
{
    return std::string_view(NodeBuffer).substr(range.Offset, range.Length);
}

void VXmlReader::Raise(const std::string& message) const
{
    // The position is wherever the source stands after the failing byte was consumed, so it can
    // lie one byte past the offending byte.
    throw EParseError(message, Source.GetPosition());
}

bool VXmlReader::PeekByte(unsigned char& byte)
{
    // Does not advance the source; false at the end of data.
    return Source.Peek(&byte, 1) == 1;
}

unsigned char VXmlReader::ReadByte()
{
    unsigned char byte = 0;
    if (Source.Read(&byte, 1) != 1)
        Raise("Unexpected end of data");
    return byte;
}

VXmlReader::VByteRange VXmlReader::Collect(const bool (&byteClass)[256])
{
    VByteRange range{NodeBuffer.size(), 0};
    unsigned char byte = 0;
    // The byte that ends the run is peeked but not consumed, so the caller reads it next; the end
    // of data simply ends the run, giving an empty range at worst.
    while (PeekByte(byte) && byteClass[byte])
    {
        NodeBuffer += static_cast<char>(byte);
        Source.Seek(1, 1);
    }
    range.Length = NodeBuffer.size() - range.Offset;
    return range;
}

void VXmlReader::SkipWhitespace()
{
    unsigned char byte = 0;
    while (PeekByte(byte) && ByteClasses.Whitespace[byte])
        Source.Seek(1, 1);
}

bool VXmlReader::ReadNext()
{
    ClearNode();
    SkipWhitespace();
    unsigned char byte = 0;
    // Running out of data here, after white space, is the only clean end; running out anywhere
    // later raises.
    if (Source.Read(&byte, 1) != 1)
        return false;
    if (byte != '<')
        Raise("expected <");
    if (!PeekByte(byte))
        Raise("Unexpected end of data");
    // For '!' or '?' the node keeps an empty name and both flags false.
    if (byte == '!' || byte == '?')
        SkipConstruct();
    else if (byte == '/')
        ReadEndTag();
    else
        ReadStartTag();
    return true;
}

void VXmlReader::SkipConstruct()
{
    // Declarations, comments and processing instructions end at the first '>', quoted or not.
    while (ReadByte() != '>')
    {
    }
}

void VXmlReader::ReadStartTag()
{
    // The first name byte was only peeked by ReadNext, so it is collected here; "< a>" fails
    // because the blank is not a name byte.
    Name = Collect(ByteClasses.ElementName);
    if (Name.Length == 0)
        Raise("Expected element name");
    SkipWhitespace();
    // ReadAttribute returns false at any byte that cannot start a name, such as '/' or '>'.
    while (ReadAttribute())
        SkipWhitespace();
    const unsigned char byte = ReadByte();
    // "/>" sets both flags; "/ >" raises because no white space is allowed between them.
    if (byte == '/')
    {
        if (ReadByte() != '>')
            Raise("Expected >");
        EndFlag = true;
    }
    else if (byte != '>')
    {
        Raise("Expected >");
    }
    StartFlag = true;
}

void VXmlReader::ReadEndTag()
{
    // Consumes the '/' that ReadNext only peeked.
    Source.Seek(1, 1);
    Name = Collect(ByteClasses.ElementName);
    if (Name.Length == 0)
        Raise("Expected element name");
    // White space may come before the closing '>', but an end tag cannot carry attributes.
    SkipWhitespace();
    if (ReadByte() != '>')
        Raise("Expected >");
    EndFlag = true;
}

bool VXmlReader::ReadAttribute()
{
    // White space is allowed around '=', so "a = 'x'" is read like "a='x'".
    const VByteRange name = Collect(ByteClasses.AttributeName);
    if (name.Length == 0)
        return false;
    SkipWhitespace();
    if (ReadByte() != '=')
        Raise("Expected =");
    SkipWhitespace();
    const unsigned char quote = ReadByte();
    if (quote != '"' && quote != '\'')
        Raise("Expected ' or \"");
    VByteRange value{NodeBuffer.size(), 0};
    unsigned char byte = 0;
    // The value is copied raw up to the matching quote, so the other quote character may appear
    // inside it; a NUL stops the copy and the check below then raises "Expected" with the quote.
    while (PeekByte(byte) && byte != quote && byte != 0)
    {
        NodeBuffer += static_cast<char>(byte);
        Source.Seek(1, 1);
    }
    value.Length = NodeBuffer.size() - value.Offset;
    if (ReadByte() != quote)
        Raise(Format("Expected %c", static_cast<char>(quote)));
    // A repeated attribute name is kept as a second entry; Find returns the first.
    Attributes.push_back({name, value});
    return true;
}

std::string_view VXmlReader::ElementName() const
{
    return View(Name);
}

bool VXmlReader::IsElement(std::string_view name) const
{
    return EqualsAsciiNoCase(View(Name), name);
}

const VXmlReader::VAttribute* VXmlReader::Find(std::string_view name) const
{
    for (const VAttribute& attribute : Attributes)
    {
        // Linear scan in the order the attributes appeared.
        if (EqualsAsciiNoCase(View(attribute.Name), name))
            return &attribute;
    }
    return nullptr;
}

std::optional<std::string_view> VXmlReader::FindAttribute(std::string_view name) const
{
    if (const VAttribute* attribute = Find(name))
        return View(attribute->Value);
    return std::nullopt;
}

template <typename T> std::optional<T> VXmlReader::FindNumber(std::string_view name) const
{
    T value = 0;
    const std::optional<std::string_view> text = FindAttribute(name);
    // A value that does not convert yields nothing, just like a missing attribute; an empty value
    // converts to 0.
    if (!text || !TryParseNumber(*text, value))
        return std::nullopt;
    return value;
}

template <typename T> T VXmlReader::GetNumber(std::string_view name, const char* kind) const
{
    // GetAttribute raises first when the attribute is missing, so the conversion message below
    // covers only values that are present.
    const std::string_view text = GetAttribute(name);
    T value = 0;
    if (!TryParseNumber(text, value))
        Raise("Unabled to convert \"" + std::string(text) + "\" into a valid " + kind + " value for " +
              std::string(name) + " attribute from " + std::string(ElementName()) + " element");
    return value;
}

std::optional<double> VXmlReader::FindAttributeDouble(std::string_view name) const
{
    return FindNumber<double>(name);
}

std::optional<int64_t> VXmlReader::FindAttributeInt64(std::string_view name) const
{
    return FindNumber<int64_t>(name);
}

std::string_view VXmlReader::GetAttribute(std::string_view name) const
{
    const VAttribute* attribute = Find(name);
    if (!attribute)
        Raise("The " + std::string(name) + " attribute from " + std::string(ElementName()) +
              " element does not exist");
    return View(attribute->Value);
}

double VXmlReader::GetAttributeDouble(std::string_view name) const
{
    return GetNumber<double>(name, "double");
}

int64_t VXmlReader::GetAttributeInt64(std::string_view name) const
{
    return GetNumber<int64_t>(name, "integer");
}

void VXmlReader::Skip(int64_t count)
{
    ClearNode();
    if (count < 0)
        Raise("Invalid byte count");
    const int64_t size = Source.GetSize();
    // Example: size 100 at position 90, Skip(10) lands on 100, which counts as the end and throws
    // with Position 100.
    if (!Source.Seek(count, 1) || Source.GetPosition() >= size)
        throw EParseError("Unexpected end of data", size);
}

void VXmlReader::ReadBytes(void* buffer, int64_t count)
{
    ClearNode();
    // Read takes a 32-bit count, hence the upper limit.
    if (count < 0 || count > INT32_MAX)
        Raise("Invalid byte count");
    if (Source.Read(buffer, static_cast<int32_t>(count)) != count)
        Raise("Unexpected end of data");
}

// --- Free functions -------------------------------------------------------------------------------

bool TryParseNumber(std::string_view text, double& value)
{
    // strtod_l needs a NUL-terminated string, which a string_view does not guarantee.
    const std::string copy(text);
    char* end = nullptr;
    // Cleared so that any ERANGE below comes from this conversion alone.
    errno = 0;
    // The fixed en-US locale keeps '.' as the decimal separator whatever the process locale is.
    value = ::strtod_l(copy.c_str(), &end, EnUsLocale());
    if (errno == ERANGE && value == HUGE_VAL)
        return false;
    return OnlySpaceAfter(text, copy, end);
}

bool TryParseNumber(std::string_view text, int64_t& value)
{
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    // Base 10 only: "010" is ten, and "0x10" converts "0" and then fails on the 'x'.
    const long long number = ::strtoll_l(copy.c_str(), &end, 10, EnUsLocale());
    value = number;
    if (errno == ERANGE && (number == LLONG_MAX || number == LLONG_MIN))
        return false;
    return OnlySpaceAfter(text, copy, end);
}

bool TryParseNumber(std::string_view text, int32_t& value)
{
    // strtoll reads 64 bits here, so the 32-bit range is checked on its result.
    int64_t number = 0;
    const bool parsed = TryParseNumber(text, number);
    // Out-of-range text still leaves the clamped value: "3000000000" writes 2147483647 and returns
    // false.
    value = static_cast<int32_t>(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
    return parsed && number >= INT32_MIN && number <= INT32_MAX;
}

bool IsBlank(const char* text)
{
    // A null pointer counts as blank.
    if (!text)
        return true;
    for (; *text != '\0'; ++text)
    {
        if (!IsCSpace(*text))
            return false;
    }
    return true;
}

std::string ToLower(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = AsciiLower(c);
    return result;
}

} // namespace Ostrolux

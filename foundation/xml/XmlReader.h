#pragma once

// A small pull reader of XML-framed data files: start, end and empty-element tags with attributes in
// single or double quotes, and "<!" / "<?" constructs, which are skipped. Between the tags the files
// hold blocks of raw bytes whose length an attribute states; the caller steps over or reads them with
// Skip and ReadBytes. There is no character data, no entity decoding, no namespace and no DTD
// handling, and nesting is left to the caller. Names and values are the bytes of the file, unchanged.

#include "foundation/files/File.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Ostrolux
{

// A malformed data file. Position is the byte offset in the file at which the error was found.
class EParseError : public std::runtime_error
{
public:
    EParseError(const std::string& message, int64_t position);

    int64_t Position;
};

class VXmlReader
{
public:
    // Reads from the source's current position; the source stays the caller's and must stay open
    // while the reader is used.
    explicit VXmlReader(VBlockFile& source);
    VXmlReader(const VXmlReader&) = delete;
    VXmlReader& operator=(const VXmlReader&) = delete;

    // Reads the next node; false at the end of the data. A "<!" or "<?" construct gives a node with
    // no name and neither flag set. Malformed mark-up raises EParseError.
    bool ReadNext();

    // The views below stay valid until the next ReadNext, Skip or ReadBytes.
    std::string_view ElementName() const;
    bool IsStartElement() const { return StartFlag; }
    // An end tag, or an empty-element tag (which is a start as well).
    bool IsEndElement() const { return EndFlag; }
    // The element name equals name, ignoring ASCII letter case, whatever the kind of node.
    bool IsElement(std::string_view name) const;

    // The value of the first attribute of that name (ASCII letter case ignored).
    std::optional<std::string_view> FindAttribute(std::string_view name) const;
    // Absent when the attribute is missing or its value does not convert (TryParseNumber).
    std::optional<double> FindAttributeDouble(std::string_view name) const;
    std::optional<int64_t> FindAttributeInt64(std::string_view name) const;
    // The same, raising EParseError when the attribute is missing or its value does not convert.
    std::string_view GetAttribute(std::string_view name) const;
    double GetAttributeDouble(std::string_view name) const;
    int64_t GetAttributeInt64(std::string_view name) const;

    // Steps count bytes forward. Raises "Unexpected end of data" (at the source's size) when that
    // reaches or passes the end, and refuses a negative count: the reader never moves backwards.
    void Skip(int64_t count);
    // Reads exactly count (0 to 2147483647) raw bytes into buffer; fewer raise "Unexpected end of data".
    void ReadBytes(void* buffer, int64_t count);

private:
    // A range of bytes in the node buffer; offsets rather than pointers, so the buffer may grow.
    struct VByteRange
    {
        size_t Offset = 0;
        size_t Length = 0;
    };

    struct VAttribute
    {
        VByteRange Name;
        VByteRange Value;
    };

    void ClearNode();
    std::string_view View(VByteRange range) const;
    [[noreturn]] void Raise(const std::string& message) const;
    bool PeekByte(unsigned char& byte);
    // The next byte, consumed; raises "Unexpected end of data" when there is none.
    unsigned char ReadByte();
    // Appends the run of bytes of a class to the node buffer; returns its range.
    VByteRange Collect(const bool (&byteClass)[256]);
    void SkipWhitespace();
    void SkipConstruct();
    void ReadStartTag();
    void ReadEndTag();
    bool ReadAttribute();
    const VAttribute* Find(std::string_view name) const;
    // The attribute's value converted by TryParseNumber; absent, or raising the message of a value
    // that is not a <kind> value.
    template <typename T> std::optional<T> FindNumber(std::string_view name) const;
    template <typename T> T GetNumber(std::string_view name, const char* kind) const;

    VBlockFile& Source;
    std::string NodeBuffer;
    std::vector<VAttribute> Attributes;
    VByteRange Name;
    bool StartFlag = false;
    bool EndFlag = false;
};

// Narrow number conversions by the C library's rules in the en-US locale ('.' as decimal separator):
// leading white space and a sign are allowed, white space may follow the number, anything else fails.
// An empty or blank text gives 0 and true. value is written also when the result is false. Overflow
// fails (for double only towards plus infinity: minus infinity and underflow succeed); the int
// overload checks the 32-bit range.
bool TryParseNumber(std::string_view text, double& value);
bool TryParseNumber(std::string_view text, int32_t& value);
bool TryParseNumber(std::string_view text, int64_t& value);

// Every character is white space (space, tab, LF, VT, FF, CR); true for an empty or null text.
bool IsBlank(const char* text);

// A copy with the ASCII capitals made small; other bytes unchanged.
std::string ToLower(std::string_view text);

} // namespace Ostrolux

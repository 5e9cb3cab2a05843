/*
 * Formats values as text and writes them to a file in one of several encodings. VFloatFormat holds
 * the floating-point mode and precision and rebuilds its display template whenever either changes.
 * The abstract stream owns a VBufferedFileWriter from Open until Close. Each insertion operator
 * turns its value into a wide string and hands it to the virtual WriteString; the concrete class
 * encodes it and passes the bytes to WriteBytes, where a closed stream or a short write raises
 * VFileError. Only a ModeCreate Open writes the preamble, and only after the writer exists.
 */
#include "foundation/files/TextWriter.h"

#include "foundation/math/Numeric.h"
#include "foundation/text/Cp1252.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Format.h"
#include "foundation/threads/Thread.h"

#include <climits>
#include <cstring>
#include <cwchar>

namespace Ostrolux
{

namespace
{

constexpr int32_t TextBufferSize = 8192;
constexpr const wchar_t* NoDataText = L"-9.9e+37";

} // namespace

// --- VFloatFormat ---------------------------------------------------------------------------------

VFloatFormat::VFloatFormat()
{
    BuildTemplate();
}

void VFloatFormat::Reset()
{
    Mode = General;
    Precision = 6;
    BuildTemplate();
}

void VFloatFormat::SetMode(int32_t mode)
{
    if (mode == Mode)
        return;
    Mode = mode;
    BuildTemplate();
}

void VFloatFormat::SetPrecision(int32_t precision)
{
    if (precision == Precision)
        return;
    Precision = precision;
    BuildTemplate();
}

void VFloatFormat::BuildTemplate()
{
    Template.clear();
    if (Mode != Fixed && Mode != Scientific)
        return;
    // A negative precision counts as zero. Fixed with Precision 3 gives "0.000" and Scientific
    // gives "0.000e+00", while Precision -1 gives "0.".
    Template = L"0." + std::wstring(static_cast<size_t>(std::max(Precision, 0)), L'0');
    if (Mode == Scientific)
        Template += L"e+00";
}

std::wstring VFloatFormat::FormatValue(double value) const
{
    // Negative precision is clamped to zero for Fixed and Scientific, so 3.14159 at Precision 2
    // prints "3.14" or "3.14e+00".
    const int decimals = std::max(Precision, 0);
    switch (Mode)
    {
    case Fixed:
        return Format(L"%.*f", decimals, value);
    case Scientific:
        return Format(L"%.*e", decimals, value);
    default:
        // General passes Precision unclamped, and printf treats a negative precision as omitted
        // (that is, 6). So 1234567.0 prints "1.23457e+06" at Precision 6 or -1.
        return Format(L"%.*g", Precision, value);
    }
}

// --- VUnicodeOutStreamAbstract ----------------------------------------------------------------------

VUnicodeOutStreamAbstract::VUnicodeOutStreamAbstract()
{
    SetEnglishLocale();
}

VUnicodeOutStreamAbstract::~VUnicodeOutStreamAbstract()
{
    try
    {
        Close();
    }
    catch (const std::exception&)
    {
        // The writer has logged the bytes it could not write.
    }
}

void VUnicodeOutStreamAbstract::Open(const std::wstring& fileName, int32_t mode)
{
    // Any open file is flushed and closed first, even when the mode below turns out to be
    // unsupported.
    Close();
    if (mode == ModeCreate)
    {
        Writer = std::make_unique<VBufferedFileWriter>(
            fileName, uint16_t{FileModeCreate | FileModeShareDenyWrite}, TextBufferSize);
        // FileName is set before the preamble so that a failure in WriteBytes names the file. The
        // preamble goes through a virtual call here, where the concrete override is reached.
        FileName = fileName;
        WritePreamble();
    }
    else if (mode == ModeAppend)
    {
        Writer = std::make_unique<VBufferedFileWriter>(
            fileName, uint16_t{FileModeOpenReadWrite | FileModeShareDenyWrite}, TextBufferSize);
        FileName = fileName;
        // No preamble is written here; appended text follows the existing bytes and leaves the
        // start of the file as it was.
        Writer->Seek(0, 2);
    }
    else
    {
        throw VFileError(fileName, std::wstring(L"Unsupported file mode."));
    }
}

void VUnicodeOutStreamAbstract::Close()
{
    if (!Writer)
        return;
    // Flushing here rather than in the writer's destructor lets a write failure reach the caller; the
    // writer is destroyed either way.
    const std::unique_ptr<VBufferedFileWriter> writer = std::move(Writer);
    writer->Flush();
}

void VUnicodeOutStreamAbstract::RaiseNotOpen()
{
    throw VFileError(std::string("Can not write to file as it is not open"));
}

void VUnicodeOutStreamAbstract::Flush()
{
    if (!Writer)
        RaiseNotOpen();
    Writer->Flush();
}

void VUnicodeOutStreamAbstract::FlushToDisk()
{
    if (!Writer)
        RaiseNotOpen();
    Writer->FlushToDisk();
}

void VUnicodeOutStreamAbstract::WriteBytes(const void* data, size_t count)
{
    // The open check comes before the loop, so even an empty string raises on a closed stream.
    if (!Writer)
        RaiseNotOpen();
    const auto* bytes = static_cast<const char*>(data);
    while (count > 0)
    {
        // Write takes an int32_t count, so larger totals go in pieces of at most INT32_MAX bytes;
        // a 5-byte string is one piece.
        const auto piece = static_cast<int32_t>(std::min<size_t>(count, INT32_MAX));
        if (!Writer->Write(bytes, piece))
            throw VFileError(FileName, std::wstring(L"Unable to write to file"));
        bytes += piece;
        count -= static_cast<size_t>(piece);
    }
}

VUnicodeOutStreamAbstract& VUnicodeOutStreamAbstract::operator<<(bool value)
{
    WriteString(value ? L"1" : L"0");
    return *this;
}

VUnicodeOutStreamAbstract& VUnicodeOutStreamAbstract::operator<<(float value)
{
    // The no-data test comes before formatting, so such values print as NoDataText whatever the
    // mode and precision.
    WriteString(IsNoData(value) ? NoDataText : FloatFormat.FormatValue(value));
    return *this;
}

VUnicodeOutStreamAbstract& VUnicodeOutStreamAbstract::operator<<(double value)
{
    WriteString(IsNoData(value) ? NoDataText : FloatFormat.FormatValue(value));
    return *this;
}

VUnicodeOutStreamAbstract& VUnicodeOutStreamAbstract::operator<<(long double value)
{
    return *this << static_cast<double>(value);
}

VUnicodeOutStreamAbstract& VUnicodeOutStreamAbstract::operator<<(char value)
{
    // The value is cast to unsigned char first so that bytes 0x80 to 0xFF map to their code-page
    // characters instead of negative values.
    WriteString(std::wstring(1, AnsiCharToWide(static_cast<unsigned char>(value))));
    return *this;
}

VUnicodeOutStreamAbstract& VUnicodeOutStreamAbstract::operator<<(const char* text)
{
    // A null pointer writes an empty string, which still needs an open stream.
    WriteString(text ? AnsiToWide(std::string_view(text, std::strlen(text))) : std::wstring());
    return *this;
}

VUnicodeOutStreamAbstract& VUnicodeOutStreamAbstract::operator<<(wchar_t value)
{
    WriteString(std::wstring(1, value));
    return *this;
}

VUnicodeOutStreamAbstract& VUnicodeOutStreamAbstract::operator<<(const wchar_t* text)
{
    WriteString(text ? std::wstring(text, std::wcslen(text)) : std::wstring());
    return *this;
}

VUnicodeOutStreamAbstract& VUnicodeOutStreamAbstract::operator<<(const std::wstring& text)
{
    const size_t end = text.find(L'\0');
    WriteString(end == std::wstring::npos ? text : text.substr(0, end));
    return *this;
}

// --- Concrete streams -------------------------------------------------------------------------------

void VUTF16TextOutStream::WritePreamble()
{
    WriteBytes("\xFF\xFE", 2);
}

void VUTF16TextOutStream::WriteString(const std::wstring& text)
{
    const std::string bytes = ToUtf16Le(text);
    WriteBytes(bytes.data(), bytes.size());
}

void VUTF8TextOutStream::WritePreamble()
{
    WriteBytes("\xEF\xBB\xBF", 3);
}

void VUTF8TextOutStream::WriteString(const std::wstring& text)
{
    const std::string bytes = WideToUtf8(text);
    WriteBytes(bytes.data(), bytes.size());
}

void VAnsiTextOutStream::WritePreamble() {}

void VAnsiTextOutStream::WriteString(const std::wstring& text)
{
    const std::string bytes = WideToAnsi(text);
    WriteBytes(bytes.data(), bytes.size());
}

void VVRMLTextOutStream::WritePreamble()
{
    // The header line goes through WriteString, so it is UTF-8 encoded; this override takes the
    // place of the UTF-8 byte-order mark.
    WriteString(L"#VRML V2.0 utf8");
    WriteString(L"\r\n");
}

} // namespace Ostrolux

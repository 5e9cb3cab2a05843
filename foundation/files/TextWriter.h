#pragma once

// Text files written in a chosen encoding through a VBufferedFileWriter: UTF-16 little-endian with
// FF FE, UTF-8 with EF BB BF, the ANSI code page (Windows-1252) without a mark, and UTF-8 files that
// begin with a VRML header line. Values are appended with stream-style insertion; nothing adds
// separators, quotes or line breaks. Write failures raise VFileError.

#include "foundation/files/BufferedFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace Ostrolux
{

// How the text streams print floating-point numbers.
class VFloatFormat
{
public:
    enum : int32_t
    {
        Fixed = 0,
        Scientific = 1,
        General = 2, // also every value other than 0 and 1
    };

    VFloatFormat();

    // Mode General, Precision 6.
    void Reset();
    void SetMode(int32_t mode);
    void SetPrecision(int32_t precision);
    int32_t GetMode() const { return Mode; }
    int32_t GetPrecision() const { return Precision; }
    // The pattern of modes Fixed ("0." and Precision zeros) and Scientific (the same and "e+00");
    // empty for General.
    const std::wstring& GetTemplate() const { return Template; }

    // Fixed: exactly Precision decimals; Scientific: one digit before the point, Precision decimals
    // and an exponent of at least two digits with its sign; General: "%.*g" with Precision.
    std::wstring FormatValue(double value) const;

private:
    void BuildTemplate();

    int32_t Mode = General;
    int32_t Precision = 6;
    std::wstring Template;
};

class VUnicodeOutStreamAbstract
{
public:
    enum : int32_t
    {
        ModeCreate = 0,
        ModeAppend = 1,
    };

    VUnicodeOutStreamAbstract(const VUnicodeOutStreamAbstract&) = delete;
    VUnicodeOutStreamAbstract& operator=(const VUnicodeOutStreamAbstract&) = delete;
    // Closes; a failure to write the last bytes is logged, since a destructor cannot raise it.
    virtual ~VUnicodeOutStreamAbstract();

    // ModeCreate creates or truncates the file and writes the preamble; ModeAppend opens an existing
    // file at its end and writes no preamble (append only to a file written by the same class).
    // Another mode raises VFileError (fileName, "Unsupported file mode."); a file that cannot be
    // opened raises VFileError (fileName, "Unable to open specified file."). The stream must be closed.
    void Open(const std::wstring& fileName, int32_t mode);
    // Writes the pending bytes and closes the file; raises VFileError when they cannot be written
    // (the stream is closed all the same). Nothing when closed.
    void Close();
    bool IsOpen() const { return Writer != nullptr; }
    // Raise VFileError ("Can not write to file as it is not open") on a closed stream.
    void Flush();
    void FlushToDisk();
    // The underlying writer; null while closed.
    VBufferedFileWriter* GetStream() const { return Writer.get(); }

    void SetPrecision(int32_t precision) { FloatFormat.SetPrecision(precision); }
    void SetMode(int32_t mode) { FloatFormat.SetMode(mode); }
    void ResetFloatFormat() { FloatFormat.Reset(); }
    VFloatFormat GetFloatFormat() const { return FloatFormat; }
    void SetFloatFormat(const VFloatFormat& format) { FloatFormat = format; }

    // Insertion: formats the value and writes the text. Integers in decimal; bool as "1" or "0";
    // floating-point values through the number format, or "-9.9e+37" for a no-data value; a char
    // and a narrow text as ANSI (Windows-1252) characters; a wide text up to its first NUL.
    // The stream must be open.
    VUnicodeOutStreamAbstract& operator<<(bool value);
    // short, int, long, long long and their unsigned forms.
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
             !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
             !std::is_same_v<T, char32_t>) VUnicodeOutStreamAbstract&
    operator<<(T value)
    {
        WriteString(std::to_wstring(value));
        return *this;
    }
    VUnicodeOutStreamAbstract& operator<<(float value);
    VUnicodeOutStreamAbstract& operator<<(double value);
    VUnicodeOutStreamAbstract& operator<<(long double value);
    VUnicodeOutStreamAbstract& operator<<(char value);
    VUnicodeOutStreamAbstract& operator<<(const char* text);
    VUnicodeOutStreamAbstract& operator<<(wchar_t value);
    VUnicodeOutStreamAbstract& operator<<(const wchar_t* text);
    VUnicodeOutStreamAbstract& operator<<(const std::wstring& text);

protected:
    // Closed, number format Mode 2 and Precision 6; the constructing thread is set to the English
    // locale.
    VUnicodeOutStreamAbstract();

    // The byte-order mark or header of a new file.
    virtual void WritePreamble() = 0;
    // Writes the text in the stream's encoding.
    virtual void WriteString(const std::wstring& text) = 0;

    // Hands bytes to the writer; raises VFileError when they are not all taken.
    void WriteBytes(const void* data, size_t count);

private:
    [[noreturn]] static void RaiseNotOpen();

    std::unique_ptr<VBufferedFileWriter> Writer;
    VFloatFormat FloatFormat;
    std::wstring FileName;
};

// UTF-16 little-endian code units (surrogate pairs for characters above U+FFFF), preamble FF FE.
class VUTF16TextOutStream : public VUnicodeOutStreamAbstract
{
public:
    VUTF16TextOutStream() = default;
    ~VUTF16TextOutStream() override = default;

protected:
    void WritePreamble() override;
    void WriteString(const std::wstring& text) override;
};

// UTF-8, preamble EF BB BF.
class VUTF8TextOutStream : public VUnicodeOutStreamAbstract
{
public:
    VUTF8TextOutStream() = default;
    ~VUTF8TextOutStream() override = default;

protected:
    void WritePreamble() override;
    void WriteString(const std::wstring& text) override;
};

// The ANSI code page (Windows-1252), no preamble; characters it lacks are written as '?'.
class VAnsiTextOutStream : public VUnicodeOutStreamAbstract
{
public:
    VAnsiTextOutStream() = default;
    ~VAnsiTextOutStream() override = default;

protected:
    void WritePreamble() override;
    void WriteString(const std::wstring& text) override;
};

// UTF-8 without a byte-order mark, beginning with the line "#VRML V2.0 utf8" and CR LF.
class VVRMLTextOutStream : public VUTF8TextOutStream
{
public:
    VVRMLTextOutStream() = default;
    ~VVRMLTextOutStream() override = default;

protected:
    void WritePreamble() override;
};

} // namespace Ostrolux

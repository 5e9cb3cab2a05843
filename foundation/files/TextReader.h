#pragma once

// Text files in the ANSI code page (Windows-1252), UTF-8 or UTF-16 little-endian, told apart by their
// byte-order mark and read through a VBufferedFileReader: lines, delimiter-separated tokens, single
// characters and stream-style extraction of numbers. A decoder object turns the file's bytes into
// wide text, so everything above it works on characters whatever the file's encoding.

#include "foundation/files/BufferedFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Ostrolux
{

// Decodes one encoding at the reader's position. The decoder does not own the reader.
class VUnicodeInHelper
{
public:
    explicit VUnicodeInHelper(VBufferedFileReader& reader) : Reader(reader) {}
    VUnicodeInHelper(const VUnicodeInHelper&) = delete;
    VUnicodeInHelper& operator=(const VUnicodeInHelper&) = delete;
    virtual ~VUnicodeInHelper() = default;

    // Positions the reader at the first character of the text (past a byte-order mark).
    virtual void SkipPreamble() = 0;
    // Decodes what lies ahead of the position (count bytes for ANSI, 2 x count for UTF-8 and UTF-16,
    // plus the few bytes that complete a character cut at that limit) without consuming it: text
    // gets the characters, charsRead their number (0 when nothing could be read), endPosition the
    // position just after the bytes decoded. The reader's position is kept.
    virtual void Peek(std::wstring& text, int32_t& charsRead, int64_t& endPosition, uint32_t count) = 0;
    // Moves past the bytes from which text (what Peek gave at this position, or its beginning) was
    // decoded, but not beyond the end; true when the new position lies before the end.
    bool Advance(std::wstring_view text);
    // The number of bytes that text takes in this encoding.
    virtual int64_t EncodedLength(std::wstring_view text) const = 0;
    // True when no whole character is left.
    virtual bool IsAtEnd() const;

protected:
    // The number of bytes from the position from which text was decoded.
    virtual int64_t ConsumedLength(std::wstring_view text) { return EncodedLength(text); }
    // Up to count bytes from the position; the position is kept.
    std::string PeekBytes(int64_t count);
    // Moves to the first byte after the given byte-order mark when the data begins with it, else to 0.
    void SkipMark(std::string_view mark);

    VBufferedFileReader& Reader;
};

// The ANSI code page (Windows-1252): one byte per character.
class VANSIUnicodeInHelper : public VUnicodeInHelper
{
public:
    explicit VANSIUnicodeInHelper(VBufferedFileReader& reader);

    void SkipPreamble() override;
    void Peek(std::wstring& text, int32_t& charsRead, int64_t& endPosition, uint32_t count) override;
    int64_t EncodedLength(std::wstring_view text) const override;
};

// UTF-8, after EF BB BF when the file begins with them. A malformed sequence reads as U+FFFD and is
// still stepped over by its own length.
class VUTF8UnicodeInHelper : public VUnicodeInHelper
{
public:
    explicit VUTF8UnicodeInHelper(VBufferedFileReader& reader);

    void SkipPreamble() override;
    void Peek(std::wstring& text, int32_t& charsRead, int64_t& endPosition, uint32_t count) override;
    int64_t EncodedLength(std::wstring_view text) const override;

protected:
    int64_t ConsumedLength(std::wstring_view text) override;
};

// UTF-16 little-endian, after FF FE when the file begins with them. Surrogate pairs become one
// character; an odd last byte is not a character.
class VUTF16UnicodeInHelper : public VUnicodeInHelper
{
public:
    explicit VUTF16UnicodeInHelper(VBufferedFileReader& reader);

    void SkipPreamble() override;
    void Peek(std::wstring& text, int32_t& charsRead, int64_t& endPosition, uint32_t count) override;
    int64_t EncodedLength(std::wstring_view text) const override;
    bool IsAtEnd() const override;
};

class VUnicodeInStream
{
public:
    VUnicodeInStream();
    // Opens the file (see Open).
    explicit VUnicodeInStream(const wchar_t* fileName);
    VUnicodeInStream(const VUnicodeInStream&) = delete;
    VUnicodeInStream& operator=(const VUnicodeInStream&) = delete;
    virtual ~VUnicodeInStream();

    // Opens the file for reading and picks the decoder from its byte-order mark (none, or a mark
    // other than UTF-8's and UTF-16LE's: ANSI). A file that cannot be opened raises VFileError.
    // An open stream is closed first.
    void Open(const std::wstring& fileName);
    // The same on a handle that stays the caller's: Close leaves it open.
    void OpenOnHandle(const std::wstring& fileName, FileHandle handle);
    virtual void Close();
    bool IsOpen() const { return Decoder != nullptr; }
    // True when no file is open or no character is left.
    bool IsEof() const;
    // Set when an extraction or a character read found no data or could not convert it; kept until
    // Close.
    bool GetFail() const { return Fail; }
    // Back to the first character of the text.
    void Rewind();

    // The next line without its terminator (CR, LF or CR LF; LF CR is two terminators). A line longer
    // than maxChars comes back in pieces of maxChars characters; a terminator that directly follows
    // maxChars characters ends that piece. Empty at the end of the data or for maxChars <= 0.
    std::wstring ReadLine(int32_t maxChars);
    // ReadLine (maxChars) copied into buffer (room for maxChars + 1 characters) with a NUL.
    void GetLine(wchar_t* buffer, int32_t maxChars);
    void SkipLine();

    // The next run of non-delimiters after the delimiters in front of it, looked for in one block of
    // 4096 characters: a token is cut at the block's end, and a block of delimiters only gives an
    // empty token. The delimiter after the token stays unread.
    std::wstring ReadToken(const std::function<bool(wchar_t)>& isDelimiter);
    // ReadToken with Unicode white space as delimiters.
    std::wstring ReadWord();
    // ReadToken with CR, LF and ',' as delimiters.
    std::wstring ReadField();

    // The next character, consumed; 0 with Fail set when there is none.
    wchar_t GetChar();
    // Moves back by the encoded length of ch (never before the start of the file); returns ch.
    wchar_t UngetChar(wchar_t ch);
    // The next line, read character by character; the terminator (CR, LF, CR LF or LF CR) is consumed.
    std::wstring ReadLineChars();

    // Extraction: each reads its item (a word, or one character for the character types) even when
    // Fail is set already. No item or a failed conversion sets Fail. Integers are read as 32-bit
    // signed values (a short keeps the low 16 bits; an unsigned value above 2147483647 fails); with
    // Fail set before the call, an integer target gets 0 and other targets are not written. A string
    // target always gets the word (empty at the end of the data).
    VUnicodeInStream& operator>>(bool& value);
    VUnicodeInStream& operator>>(short& value);
    VUnicodeInStream& operator>>(unsigned short& value);
    VUnicodeInStream& operator>>(int& value);
    VUnicodeInStream& operator>>(unsigned int& value);
    VUnicodeInStream& operator>>(long& value);
    VUnicodeInStream& operator>>(unsigned long& value);
    VUnicodeInStream& operator>>(float& value);
    VUnicodeInStream& operator>>(double& value);
    VUnicodeInStream& operator>>(long double& value);
    VUnicodeInStream& operator>>(wchar_t& value);
    VUnicodeInStream& operator>>(char& value);
    VUnicodeInStream& operator>>(std::wstring& value);

protected:
    // One character consumed; 0 and Fail when there is none.
    wchar_t ReadChar();

private:
    void DetectEncoding();
    // The word of an integer extraction, converted to a 32-bit value; 0 when Fail was already set.
    template <typename T> VUnicodeInStream& ExtractInteger(T& value);
    template <typename T> VUnicodeInStream& ExtractFloat(T& value);

    std::unique_ptr<VUnicodeInHelper> Decoder;
    std::unique_ptr<VBufferedFileReader> Reader;
    bool Fail = false;
    bool BorrowedHandle = false;
};

// A word stream with one token of look-ahead, for the readers of map text files.
class VUnicodeTokenInStream : public VUnicodeInStream
{
public:
    VUnicodeTokenInStream() = default;

    // Also forgets the held token.
    void Close() override;

    // The held token (no longer held), or else the next word.
    std::wstring NextToken();
    // The next word, held for the next NextToken; empty when no file is open.
    std::wstring PeekToken();
    // The held token when there is one; else the text between the next two double quotes.
    std::wstring NextQuotedString();
    // NextToken / PeekToken converted as the C library's _wtoi and _wtof do (leading blanks skipped,
    // conversion up to the first unusable character, 0 when there is none).
    int NextInt();
    double NextDouble();
    int PeekInt();
    double PeekDouble();
    // The characters up to the delimiter, which is consumed and not returned.
    std::wstring ReadUntil(wchar_t delimiter);
    // The characters up to any of delimiters; stopChar gets that delimiter (consumed), or 0 when the
    // data ended first.
    std::wstring ReadUntilAny(const std::wstring& delimiters, wchar_t& stopChar);
    // ReadUntil / ReadUntilAny into Token (the held token is dropped), converted as _wtoi.
    int ReadIntUntil(wchar_t delimiter);
    int ReadIntUntilAny(const std::wstring& delimiters, wchar_t& stopChar);

private:
    std::wstring Token;
    bool TokenHeld = false;
};

// Unicode white space as the class library's character helper knows it (the Zs, Zl and Zp categories
// and the controls U+0009..U+000D and U+0085).
bool IsUnicodeWhiteSpace(wchar_t ch);

// The C library's _wtoi and _wtof: leading white space and a sign, then as many digits (or as much of
// a decimal number, '.' as separator) as follow; 0 when there are none. _wtoi saturates at the
// 32-bit limits.
int32_t WideToInt(std::wstring_view text);
double WideToDouble(std::wstring_view text);

} // namespace Ostrolux

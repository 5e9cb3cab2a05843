/*
 * Reads text files in ANSI, UTF-8 or UTF-16LE. DetectEncoding looks at the file's first bytes and
 * picks a decoder, which shares the stream's VBufferedFileReader. The decoder's Peek turns the
 * bytes ahead of the position into wide text without moving. A reader such as ReadLine or
 * ReadToken peeks a block and decides which characters it uses. It then hands exactly those
 * characters to Advance, so the position moves by their bytes in the file's own encoding.
 * VUnicodeTokenInStream adds one held token on top of ReadWord, and the number helpers at the end
 * convert words as _wtoi and _wtof do.
 */
#include "foundation/files/TextReader.h"

#include "foundation/text/Cp1252.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Locale.h"
#include "foundation/text/NumberParse.h"
#include "foundation/text/Strings.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <limits>

namespace Ostrolux
{

namespace
{

// The buffer size handed to every VBufferedFileReader that Open and OpenOnHandle create.
constexpr int32_t TextBufferSize = 8192;
// Characters decoded at once by ReadLine and ReadToken.
constexpr uint32_t BlockChars = 4096;
// Bytes examined for a byte-order mark.
constexpr int64_t MarkProbeSize = 256;

// DetectEncoding compares the file's start with these marks, and SkipMark steps over them. The two
// differ in their first byte, so the order of the tests does not matter.
constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LeMark = "\xFF\xFE";

// A U+FFFD in decoded UTF-8 may stand for a malformed sequence, so ConsumedLength cannot take its
// length from its value.
constexpr wchar_t ReplacementCharacter = 0xFFFD;

// Only CR and LF end a line; U+2028, U+2029 and U+0085 are ordinary characters here.
bool IsTerminator(wchar_t ch)
{
    return ch == L'\r' || ch == L'\n';
}

// The number of bytes of the UTF-8 form of a character (a value without one is written as U+FFFD).
int64_t Utf8Length(wchar_t ch)
{
    // Examples: U+00E9 gives 2 and U+1F600 gives 4. Surrogate values fall under 0x10000 and count
    // 3, as do values above U+10FFFF.
    const auto c = static_cast<uint32_t>(ch);
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c < 0x10000 || c > 0x10FFFF)
        return 3;
    return 4;
}

// The number of bytes of a sequence that its lead byte announces (1 for a byte that is no lead byte).
size_t Utf8SequenceSize(unsigned char lead)
{
    // Continuation bytes, C0, C1 and F5..FF give 1, so the caller treats them as a sequence of
    // their own.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1;
}

// The number of bytes at bytes[i] that the UTF-8 decoding turns into one character: a whole
// sequence, or the part of a malformed one that becomes one U+FFFD.
size_t Utf8CharBytes(std::string_view bytes, size_t i)
{
    // Grows the span one byte at a time while the longer prefix still decodes to a single
    // character. It stops at 4 bytes or at the end of the data, so the result never runs past
    // bytes.
    size_t length = 1;
    while (length < 4 && i + length < bytes.size() && Utf8ToWide(bytes.substr(i, length + 1)).size() == 1)
        ++length;
    return length;
}

bool ParseIntWord(const std::wstring& word, int32_t& value)
{
    // An empty word is refused before ParseNumber, and anything but an Ok status counts as a
    // failure.
    return !word.empty() && ParseNumber(word, value).Status == VParseResult::Ok;
}

bool ParseFloatWord(const std::wstring& word, double& value)
{
    return !word.empty() && ParseNumber(word, value).Status == VParseResult::Ok;
}

bool ParseFloatWord(const std::wstring& word, float& value)
{
    return !word.empty() && ParseNumber(word, value).Status == VParseResult::Ok;
}

bool ParseFloatWord(const std::wstring& word, long double& value)
{
    // Parsed through double, so the result has only a double's precision.
    double number = 0;
    if (!ParseFloatWord(word, number))
        return false;
    value = number;
    return true;
}

// A number (not 0) is true; otherwise "True" or "False" in any letter case.
bool ParseBoolWord(const std::wstring& word, bool& value)
{
    // Numbers are tried first: "0.0" gives false and "2" gives true, while "yes" fails.
    double number = 0;
    if (ParseFloatWord(word, number))
    {
        value = number != 0;
        return true;
    }
    if (EqualsIgnoreCase(word, L"True"))
    {
        value = true;
        return true;
    }
    if (EqualsIgnoreCase(word, L"False"))
    {
        value = false;
        return true;
    }
    return false;
}

} // namespace

// --- Decoders ---------------------------------------------------------------------------------------

bool VUnicodeInHelper::Advance(std::wstring_view text)
{
    const int64_t size = Reader.GetSize();
    // Clamped to the size (never below 0) and, on the next line, to the current position, so
    // Advance never moves back. Example: size 10, position 8 and 5 bytes consumed lead to 10, and
    // the call returns false.
    const int64_t position =
        std::min(Reader.GetPosition() + ConsumedLength(text), std::max(size, int64_t{0}));
    Reader.Seek(std::max(position, Reader.GetPosition()), 0);
    return Reader.GetPosition() < size;
}

bool VUnicodeInHelper::IsAtEnd() const
{
    return Reader.GetPosition() >= Reader.GetSize();
}

std::string VUnicodeInHelper::PeekBytes(int64_t count)
{
    // Never more than the file holds, so a large count allocates nothing beyond the data.
    const int64_t available = std::max<int64_t>(Reader.GetSize() - Reader.GetPosition(), 0);
    // Also capped at INT32_MAX because Peek takes an int32_t count.
    count = std::clamp<int64_t>(count, 0, std::min<int64_t>(available, INT32_MAX));
    std::string bytes(static_cast<size_t>(count), '\0');
    // Trimmed to what Peek actually returned.
    bytes.resize(static_cast<size_t>(Reader.Peek(bytes.data(), static_cast<int32_t>(count))));
    return bytes;
}

void VUnicodeInHelper::SkipMark(std::string_view mark)
{
    // Seeks to 0 first, so Rewind works from any position; without the mark the position stays at
    // 0.
    Reader.Seek(0, 0);
    if (PeekBytes(static_cast<int64_t>(mark.size())) == mark)
        Reader.Seek(static_cast<int64_t>(mark.size()), 0);
}

VANSIUnicodeInHelper::VANSIUnicodeInHelper(VBufferedFileReader& reader) : VUnicodeInHelper(reader)
{
    SkipPreamble();
}

void VANSIUnicodeInHelper::SkipPreamble()
{
    // ANSI has no mark: the text starts at byte 0.
    Reader.Seek(0, 0);
}

void VANSIUnicodeInHelper::Peek(std::wstring& text, int32_t& charsRead, int64_t& endPosition, uint32_t count)
{
    // One byte per character, so count bytes give count characters, or fewer at the end of the
    // data.
    const std::string bytes = PeekBytes(count);
    text = AnsiToWide(bytes);
    charsRead = static_cast<int32_t>(text.size());
    endPosition = Reader.GetPosition() + static_cast<int64_t>(bytes.size());
}

int64_t VANSIUnicodeInHelper::EncodedLength(std::wstring_view text) const
{
    return static_cast<int64_t>(text.size());
}

VUTF8UnicodeInHelper::VUTF8UnicodeInHelper(VBufferedFileReader& reader) : VUnicodeInHelper(reader)
{
    SkipPreamble();
}

void VUTF8UnicodeInHelper::SkipPreamble()
{
    SkipMark(Utf8Mark);
}

void VUTF8UnicodeInHelper::Peek(std::wstring& text, int32_t& charsRead, int64_t& endPosition, uint32_t count)
{
    // count serves only as a budget of 2 x count bytes; charsRead may be larger or smaller than
    // count.
    const int64_t wanted = 2 * int64_t{count};
    std::string bytes = PeekBytes(wanted);
    if (static_cast<int64_t>(bytes.size()) == wanted && !bytes.empty())
    {
        // A sequence cut by the limit is read whole, so that it decodes to its character.
        size_t lead = bytes.size() - 1;
        // Steps back over at most three continuation bytes to the lead of the last sequence. Only
        // runs when the peek was not cut short by the end of the data. Example: wanted 8192 with
        // E2 82 at offsets 8190 and 8191 makes lead 8190 and needed 8193, so 8193 bytes are
        // peeked.
        while (lead > 0 && bytes.size() - lead < 4 &&
               (static_cast<unsigned char>(bytes[lead]) & 0xC0) == 0x80)
            --lead;
        const size_t needed = lead + Utf8SequenceSize(static_cast<unsigned char>(bytes[lead]));
        if (needed > bytes.size())
            bytes = PeekBytes(static_cast<int64_t>(needed));
    }
    text = Utf8ToWide(bytes);
    charsRead = static_cast<int32_t>(text.size());
    endPosition = Reader.GetPosition() + static_cast<int64_t>(bytes.size());
}

int64_t VUTF8UnicodeInHelper::EncodedLength(std::wstring_view text) const
{
    int64_t length = 0;
    for (const wchar_t ch : text)
        length += Utf8Length(ch);
    return length;
}

int64_t VUTF8UnicodeInHelper::ConsumedLength(std::wstring_view text)
{
    // Without a U+FFFD, each character's byte count follows from its value alone.
    if (text.find(ReplacementCharacter) == std::wstring_view::npos)
        return EncodedLength(text);
    // A U+FFFD may stand for a malformed sequence of 1 to 3 bytes: follow the bytes themselves. The
    // data holds no more than the encoded length, as no malformed part is longer than U+FFFD's form.
    const std::string bytes = PeekBytes(EncodedLength(text));
    size_t i = 0;
    for (const wchar_t ch : text)
    {
        // Stops at the end of the data; the min below keeps the result within it.
        if (i >= bytes.size())
            break;
        i += ch == ReplacementCharacter ? Utf8CharBytes(bytes, i) : static_cast<size_t>(Utf8Length(ch));
    }
    return static_cast<int64_t>(std::min(i, bytes.size()));
}

VUTF16UnicodeInHelper::VUTF16UnicodeInHelper(VBufferedFileReader& reader) : VUnicodeInHelper(reader)
{
    SkipPreamble();
}

void VUTF16UnicodeInHelper::SkipPreamble()
{
    SkipMark(Utf16LeMark);
}

void VUTF16UnicodeInHelper::Peek(std::wstring& text, int32_t& charsRead, int64_t& endPosition, uint32_t count)
{
    const int64_t wanted = 2 * int64_t{count};
    std::string bytes = PeekBytes(wanted);
    // Two bytes per UTF-16 unit, so count is a number of units.
    if (static_cast<int64_t>(bytes.size()) == wanted && wanted >= 2)
    {
        // A high surrogate at the limit is read with the unit that completes it.
        const auto last = static_cast<unsigned char>(bytes[bytes.size() - 1]);
        // In little-endian the last byte of a unit is its high byte; D8..DB there marks a high
        // surrogate. Example: wanted 8192 ending in the high byte D8 leads to a peek of 8194.
        if (last >= 0xD8 && last <= 0xDB)
            bytes = PeekBytes(wanted + 2);
    }
    // Drops an odd last byte, so only whole units are decoded and endPosition leaves that byte
    // out.
    bytes.resize(bytes.size() & ~size_t{1});
    text = FromUtf16Le(bytes);
    charsRead = static_cast<int32_t>(text.size());
    endPosition = Reader.GetPosition() + static_cast<int64_t>(bytes.size());
}

int64_t VUTF16UnicodeInHelper::EncodedLength(std::wstring_view text) const
{
    int64_t length = 0;
    for (const wchar_t ch : text)
    {
        const auto c = static_cast<uint32_t>(ch);
        // Characters above U+FFFF take a surrogate pair of 4 bytes; every other value counts as
        // one 2-byte unit.
        length += (c > 0xFFFF && c <= 0x10FFFF) ? 4 : 2;
    }
    return length;
}

bool VUTF16UnicodeInHelper::IsAtEnd() const
{
    // One byte cannot form a code unit.
    return Reader.GetPosition() >= Reader.GetSize() - 1;
}

// --- VUnicodeInStream -------------------------------------------------------------------------------

VUnicodeInStream::VUnicodeInStream() = default;

VUnicodeInStream::VUnicodeInStream(const wchar_t* fileName)
{
    // A null name is passed on as an empty one.
    Open(fileName ? fileName : L"");
}

VUnicodeInStream::~VUnicodeInStream()
{
    // Qualified: in the destructor only this class's Close runs, so a derived Close's extra work
    // is not done here.
    VUnicodeInStream::Close();
}

void VUnicodeInStream::Open(const std::wstring& fileName)
{
    // Drops the previous decoder and reader before the new reader is made.
    Close();
    Reader = std::make_unique<VBufferedFileReader>(
        fileName, uint16_t{FileModeOpenRead | FileModeShareDenyWrite}, TextBufferSize);
    DetectEncoding();
}

void VUnicodeInStream::OpenOnHandle(const std::wstring& fileName, FileHandle handle)
{
    Close();
    Reader = std::make_unique<VBufferedFileReader>(fileName, handle, TextBufferSize);
    // Marks the handle as the caller's, so that Close calls ReleaseStream before the reader is
    // destroyed.
    BorrowedHandle = true;
    DetectEncoding();
}

void VUnicodeInStream::DetectEncoding()
{
    Reader->Seek(0, 0);
    // Probes at most 256 bytes, and never more than the file holds. Peek keeps the position at 0,
    // and the chosen decoder's constructor then calls SkipPreamble to step past the mark.
    std::string start(static_cast<size_t>(std::clamp<int64_t>(Reader->GetSize(), 0, MarkProbeSize)), '\0');
    start.resize(static_cast<size_t>(Reader->Peek(start.data(), static_cast<int32_t>(start.size()))));
    const std::string_view bytes = start;
    if (bytes.starts_with(Utf8Mark))
        Decoder = std::make_unique<VUTF8UnicodeInHelper>(*Reader);
    else if (bytes.starts_with(Utf16LeMark))
        Decoder = std::make_unique<VUTF16UnicodeInHelper>(*Reader);
    else
        Decoder = std::make_unique<VANSIUnicodeInHelper>(*Reader);
}

void VUnicodeInStream::Close()
{
    // The decoder holds a reference to the reader, so it must go first.
    Decoder.reset();
    if (Reader && BorrowedHandle)
        Reader->ReleaseStream();
    BorrowedHandle = false;
    Reader.reset();
    // Cleared so that a stream opened again starts without the old failure.
    Fail = false;
}

bool VUnicodeInStream::IsEof() const
{
    return !Decoder || Decoder->IsAtEnd();
}

void VUnicodeInStream::Rewind()
{
    // Does nothing when no file is open.
    if (Decoder)
        Decoder->SkipPreamble();
}

// Scans block by block without consuming anything, collecting the line and its terminator. It then
// returns to start and calls Advance with exactly line + terminator, so the position moves by
// those characters' true bytes. Example with ANSI "ab\r\ncd" and maxChars 10: the result is "ab"
// and 4 bytes are consumed. With "ab\n" and maxChars 1 the result is "a"; the next call gives "b"
// and takes the LF.
std::wstring VUnicodeInStream::ReadLine(int32_t maxChars)
{
    if (maxChars <= 0 || IsEof())
        return {};
    const auto limit = static_cast<size_t>(maxChars);
    const int64_t start = Reader->GetPosition();
    std::wstring line;
    std::wstring terminator;
    bool complete = false;
    std::wstring block;
    int32_t charsRead = 0;
    int64_t blockEnd = 0;
    while (!complete && !IsEof())
    {
        Decoder->Peek(block, charsRead, blockEnd, BlockChars);
        // Stops when a peek decodes nothing, which would otherwise loop for ever.
        if (charsRead == 0)
            break;
        for (const wchar_t ch : block)
        {
            // A CR seen at the end of one block is completed here by the first character of the
            // next block.
            if (!terminator.empty())
            {
                // Only an LF directly after a CR belongs to the same terminator.
                if (ch == L'\n')
                    terminator += ch;
                complete = true;
                break;
            }
            if (IsTerminator(ch))
            {
                terminator = ch;
                if (ch == L'\n')
                {
                    complete = true;
                    break;
                }
            }
            else if (line.size() == limit)
            {
                complete = true;
                break;
            }
            else
            {
                line += ch;
            }
        }
        // Moves to the block's end so the next Peek continues after it; the position is reset
        // below.
        Reader->Seek(blockEnd, 0);
    }
    Reader->Seek(start, 0);
    Decoder->Advance(line + terminator);
    return line;
}

void VUnicodeInStream::GetLine(wchar_t* buffer, int32_t maxChars)
{
    if (maxChars <= 0)
        return;
    const std::wstring line = ReadLine(maxChars);
    // buffer must hold maxChars + 1 characters.
    std::copy(line.begin(), line.end(), buffer);
    buffer[line.size()] = L'\0';
}

void VUnicodeInStream::SkipLine()
{
    // The largest limit makes ReadLine consume the whole line, whatever its length.
    ReadLine(std::numeric_limits<int32_t>::max());
}

// One Peek only: it skips the leading delimiters, then runs to the next delimiter. Advance covers
// the leading delimiters and the token but not the delimiter after it. Example: "  12 34" gives
// "12", then "34".
std::wstring VUnicodeInStream::ReadToken(const std::function<bool(wchar_t)>& isDelimiter)
{
    if (!Decoder)
        return {};
    std::wstring block;
    int32_t charsRead = 0;
    int64_t blockEnd = 0;
    Decoder->Peek(block, charsRead, blockEnd, BlockChars);
    size_t first = 0;
    while (first < block.size() && isDelimiter(block[first]))
        ++first;
    size_t last = first;
    while (last < block.size() && !isDelimiter(block[last]))
        ++last;
    if (last == first)
    {
        // A block holding only delimiters is consumed whole, so repeated calls still make
        // progress.
        Decoder->Advance(block);
        return {};
    }
    Decoder->Advance(std::wstring_view(block).substr(0, last));
    return block.substr(first, last - first);
}

std::wstring VUnicodeInStream::ReadWord()
{
    return ReadToken(IsUnicodeWhiteSpace);
}

std::wstring VUnicodeInStream::ReadField()
{
    return ReadToken([](wchar_t ch) { return IsTerminator(ch) || ch == L','; });
}

wchar_t VUnicodeInStream::ReadChar()
{
    std::wstring text;
    int32_t charsRead = 0;
    int64_t end = 0;
    if (Decoder)
        Decoder->Peek(text, charsRead, end, 1);
    // With no decoder charsRead stays 0, so Fail is set and Decoder is never touched.
    if (charsRead == 0)
    {
        Fail = true;
        return L'\0';
    }
    // The peek may decode more than one character (2 bytes of UTF-8), so only the first is
    // consumed.
    Decoder->Advance(std::wstring_view(text).substr(0, 1));
    return text[0];
}

wchar_t VUnicodeInStream::GetChar()
{
    return ReadChar();
}

wchar_t VUnicodeInStream::UngetChar(wchar_t ch)
{
    if (Reader)
    {
        // The step is EncodedLength of ch in the open encoding, for example 2 bytes for any BMP
        // character in UTF-16, clamped at the file's start.
        const int64_t length = Decoder->EncodedLength(std::wstring_view(&ch, 1));
        Reader->Seek(std::max<int64_t>(Reader->GetPosition() - length, 0), 0);
    }
    return ch;
}

// Reads with ReadChar up to CR or LF. It then consumes one more character only when it is the
// other terminator. Example: "a\n\rb" gives "a" with both terminators consumed, while "a\r\rb"
// leaves the second CR for the next line.
std::wstring VUnicodeInStream::ReadLineChars()
{
    std::wstring line;
    wchar_t terminator = L'\0';
    while (!IsEof())
    {
        const wchar_t ch = ReadChar();
        if (IsTerminator(ch))
        {
            terminator = ch;
            break;
        }
        line += ch;
    }
    if (terminator != L'\0' && !IsEof())
    {
        // The other terminator character completes the pair; anything else stays unread.
        std::wstring next;
        int32_t charsRead = 0;
        int64_t end = 0;
        Decoder->Peek(next, charsRead, end, 1);
        if (charsRead > 0 && IsTerminator(next[0]) && next[0] != terminator)
            Decoder->Advance(std::wstring_view(next).substr(0, 1));
    }
    return line;
}

template <typename T> VUnicodeInStream& VUnicodeInStream::ExtractInteger(T& value)
{
    const bool failedBefore = Fail;
    int32_t number = 0;
    // The word is read even when Fail was already set, so the stream still moves past it.
    const std::wstring word = ReadWord();
    const bool converted = ParseIntWord(word, number);
    if (failedBefore)
    {
        value = 0;
        return *this;
    }
    if (!converted)
        Fail = true;
    // A narrowing cast: 70000 read into a short keeps its low 16 bits, 4464.
    value = static_cast<T>(number);
    return *this;
}

template <typename T> VUnicodeInStream& VUnicodeInStream::ExtractFloat(T& value)
{
    const bool failedBefore = Fail;
    T number{};
    const std::wstring word = ReadWord();
    const bool converted = ParseFloatWord(word, number);
    if (failedBefore)
        return *this;
    // value is written only when the conversion succeeds.
    if (converted)
        value = number;
    else
        Fail = true;
    return *this;
}

VUnicodeInStream& VUnicodeInStream::operator>>(bool& value)
{
    const bool failedBefore = Fail;
    bool result = false;
    const bool converted = ParseBoolWord(ReadWord(), result);
    if (failedBefore)
        return *this;
    if (converted)
        value = result;
    else
        Fail = true;
    return *this;
}

VUnicodeInStream& VUnicodeInStream::operator>>(short& value)
{
    return ExtractInteger(value);
}

VUnicodeInStream& VUnicodeInStream::operator>>(unsigned short& value)
{
    return ExtractInteger(value);
}

VUnicodeInStream& VUnicodeInStream::operator>>(int& value)
{
    return ExtractInteger(value);
}

VUnicodeInStream& VUnicodeInStream::operator>>(unsigned int& value)
{
    return ExtractInteger(value);
}

VUnicodeInStream& VUnicodeInStream::operator>>(long& value)
{
    return ExtractInteger(value);
}

VUnicodeInStream& VUnicodeInStream::operator>>(unsigned long& value)
{
    return ExtractInteger(value);
}

VUnicodeInStream& VUnicodeInStream::operator>>(float& value)
{
    return ExtractFloat(value);
}

VUnicodeInStream& VUnicodeInStream::operator>>(double& value)
{
    return ExtractFloat(value);
}

VUnicodeInStream& VUnicodeInStream::operator>>(long double& value)
{
    return ExtractFloat(value);
}

VUnicodeInStream& VUnicodeInStream::operator>>(wchar_t& value)
{
    const bool failedBefore = Fail;
    const wchar_t ch = ReadChar();
    // Fail is checked again because ReadChar sets it when no character is left.
    if (!failedBefore && !Fail)
        value = ch;
    return *this;
}

VUnicodeInStream& VUnicodeInStream::operator>>(char& value)
{
    const bool failedBefore = Fail;
    const wchar_t ch = ReadChar();
    if (!failedBefore && !Fail)
        value = WideCharToAnsi(ch);
    return *this;
}

VUnicodeInStream& VUnicodeInStream::operator>>(std::wstring& value)
{
    value = ReadWord();
    return *this;
}

// --- VUnicodeTokenInStream --------------------------------------------------------------------------

void VUnicodeTokenInStream::Close()
{
    VUnicodeInStream::Close();
    Token.clear();
    TokenHeld = false;
}

std::wstring VUnicodeTokenInStream::NextToken()
{
    if (TokenHeld)
        TokenHeld = false;
    else
        Token = ReadWord();
    return Token;
}

std::wstring VUnicodeTokenInStream::PeekToken()
{
    if (!IsOpen())
    {
        TokenHeld = false;
        return {};
    }
    if (!TokenHeld)
    {
        Token = ReadWord();
        TokenHeld = true;
    }
    return Token;
}

std::wstring VUnicodeTokenInStream::NextQuotedString()
{
    if (TokenHeld)
    {
        TokenHeld = false;
        return Token;
    }
    ReadUntil(L'"');
    // The first ReadUntil drops everything through the opening quote, and the second reads to the
    // closing one. Example: name "Big City" x gives Big City. Without any quote, the first call
    // reads to the end and the result is empty.
    Token = ReadUntil(L'"');
    return Token;
}

int VUnicodeTokenInStream::NextInt()
{
    return WideToInt(NextToken());
}

double VUnicodeTokenInStream::NextDouble()
{
    return WideToDouble(NextToken());
}

int VUnicodeTokenInStream::PeekInt()
{
    return WideToInt(PeekToken());
}

double VUnicodeTokenInStream::PeekDouble()
{
    return WideToDouble(PeekToken());
}

std::wstring VUnicodeTokenInStream::ReadUntil(wchar_t delimiter)
{
    wchar_t stopChar = L'\0';
    // The delimiter found is not needed here.
    return ReadUntilAny(std::wstring(1, delimiter), stopChar);
}

std::wstring VUnicodeTokenInStream::ReadUntilAny(const std::wstring& delimiters, wchar_t& stopChar)
{
    stopChar = L'\0';
    std::wstring text;
    while (!IsEof())
    {
        const wchar_t ch = ReadChar();
        if (delimiters.find(ch) != std::wstring::npos)
        {
            stopChar = ch;
            break;
        }
        text += ch;
    }
    return text;
}

int VUnicodeTokenInStream::ReadIntUntil(wchar_t delimiter)
{
    Token = ReadUntil(delimiter);
    // Drops any held token, so the next NextToken reads a new word.
    TokenHeld = false;
    return WideToInt(Token);
}

int VUnicodeTokenInStream::ReadIntUntilAny(const std::wstring& delimiters, wchar_t& stopChar)
{
    Token = ReadUntilAny(delimiters, stopChar);
    TokenHeld = false;
    return WideToInt(Token);
}

// --- Character and number helpers -------------------------------------------------------------------

bool IsUnicodeWhiteSpace(wchar_t ch)
{
    switch (static_cast<uint32_t>(ch))
    {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        // U+2000..U+200A are the remaining space separators; U+200B is not among them.
        return ch >= 0x2000 && ch <= 0x200A;
    }
}

namespace
{

bool IsCSpace(wchar_t ch)
{
    // Space, tab, LF, VT, FF and CR, as isspace gives them in the C locale.
    return ch == L' ' || (ch >= L'\t' && ch <= L'\r');
}

} // namespace

int32_t WideToInt(std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - L'0'), int64_t{INT32_MAX} + 1);
    if (negative)
        return static_cast<int32_t>(-value);
    return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}

double WideToDouble(std::wstring_view text)
{
    // The view need not end in a NUL, so wcstod gets a terminated copy that ends at the first NUL.
    const std::wstring copy(text.substr(0, text.find(L'\0')));
    // Held through the conversion so that '.' is the decimal separator, as the header states.
    const VScopedEnUsLocale locale;
    return std::wcstod(copy.c_str(), nullptr);
}

} // namespace Ostrolux

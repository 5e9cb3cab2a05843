/*
 * Tests the input readers by writing text to a temporary file in one of three encodings and
 * reading it back through VUnicodeInStream or VUnicodeTokenInStream. The fixture writes the bytes
 * to in.txt, opens the stream on that file, and hands it to each test. The tests cover line
 * reading, words and fields, single characters, numeric extraction and its fail state, and the
 * token reader's peek and read-until calls. A randomized test checks that decoding one character
 * at a time agrees with decoding the whole file. The final test covers the standalone
 * number-parsing and whitespace helpers.
 */
#include "foundation/files/TextReader.h"

#include "foundation/text/Cp1252.h"
#include "foundation/text/Encoding.h"
#include "tests/support/TempFolder.h"

#include <fcntl.h>
#include <limits>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Test::VTempFolder;

enum class Encoding
{
    Ansi,
    Utf8,
    Utf16,
};

// The order matters: RandomBytesDecodeConsistently picks AllEncodings[iteration % 3], so
// iterations cycle ANSI, UTF-8, UTF-16.
const Encoding AllEncodings[] = {Encoding::Ansi, Encoding::Utf8, Encoding::Utf16};

const char* NameOf(Encoding encoding)
{
    // Used only to label failure messages.
    return encoding == Encoding::Ansi ? "ANSI" : encoding == Encoding::Utf8 ? "UTF-8" : "UTF-16";
}

// The bytes of a text file in the encoding, with its byte-order mark.
std::string FileBytes(Encoding encoding, const std::wstring& text)
{
    // ANSI gets no mark, so the reader tells the encodings apart only by these leading bytes.
    // UTF-8 gets EF BB BF, and UTF-16 is little-endian after FF FE.
    switch (encoding)
    {
    case Encoding::Ansi:
        return WideToAnsi(text);
    case Encoding::Utf8:
        return "\xEF\xBB\xBF" + WideToUtf8(text);
    default:
        return "\xFF\xFE" + ToUtf16Le(text);
    }
}

class TextInStreamTest : public ::testing::Test
{
protected:
    // Opens stream on a file of these bytes.
    void OpenBytes(VUnicodeInStream& stream, const std::string& bytes)
    {
        // Each call rewrites the same in.txt, so a stream reopened within a test reads only the
        // newest bytes.
        stream.Open(Folder.WriteFile("in.txt", bytes));
    }

    void OpenText(VUnicodeInStream& stream, Encoding encoding, const std::wstring& text)
    {
        OpenBytes(stream, FileBytes(encoding, text));
    }

    // Every line by ReadLine until IsEof.
    static std::vector<std::wstring> AllLines(VUnicodeInStream& stream, int32_t maxChars = 100000)
    {
        std::vector<std::wstring> lines;
        // The cap of 1000 lines turns a reader that never reaches IsEof into a test failure
        // instead of a hang.
        while (!stream.IsEof() && lines.size() < 1000)
            lines.push_back(stream.ReadLine(maxChars));
        return lines;
    }

    VTempFolder Folder;
};

TEST_F(TextInStreamTest, TheThreeEncodingsReadAlike)
{
    // The CR LF pair right after another CR LF must give an empty line, and é and € must come back
    // intact in all three encodings.
    const std::wstring text = L"first line\r\nzweite Zeile \u00E9\u20AC\r\n\r\nlast";
    const std::vector<std::wstring> expected = {L"first line", L"zweite Zeile \u00E9\u20AC", L"", L"last"};
    for (const Encoding encoding : AllEncodings)
    {
        VUnicodeInStream stream;
        OpenText(stream, encoding, text);
        EXPECT_EQ(AllLines(stream), expected) << NameOf(encoding);
        // ReadWord right after Rewind returns "first", so Rewind also steps back over the
        // byte-order mark rather than returning it as a character.
        stream.Rewind();
        EXPECT_EQ(stream.ReadWord(), L"first") << NameOf(encoding);
    }

    // Without its mark a UTF-8 file is read as ANSI.
    VUnicodeInStream stream;
    OpenBytes(stream, "caf\xC3\xA9");
    // With no mark, each byte becomes the code point of the same value: C3 and A9 read as two
    // separate characters.
    EXPECT_EQ(stream.ReadLine(100), L"caf\u00C3\u00A9");
}

TEST_F(TextInStreamTest, LineTerminators)
{
    // The pattern covers CR LF, a lone LF and a lone CR. LF followed by CR counts as two
    // terminators, which is where the empty line between d and e comes from.
    const std::wstring text = L"a\r\nb\nc\rd\n\re";
    const std::vector<std::wstring> expected = {L"a", L"b", L"c", L"d", L"", L"e"};
    for (const Encoding encoding : AllEncodings)
    {
        VUnicodeInStream stream;
        OpenText(stream, encoding, text);
        EXPECT_EQ(AllLines(stream), expected) << NameOf(encoding);

        stream.Rewind();
        std::vector<std::wstring> byChars;
        while (!stream.IsEof())
            byChars.push_back(stream.ReadLineChars());
        // ReadLineChars gives no entry for the empty line that the LF CR pair produces for
        // ReadLine, so it never returns an empty line here.
        EXPECT_EQ(byChars, (std::vector<std::wstring>{L"a", L"b", L"c", L"d", L"e"})) << NameOf(encoding);
    }
}

// A last line of a single character is returned, in every encoding; one stray byte after the last
// UTF-16 unit is not a character.
TEST_F(TextInStreamTest, ALastLineOfOneCharacterIsRead)
{
    for (const Encoding encoding : AllEncodings)
    {
        VUnicodeInStream stream;
        OpenText(stream, encoding, L"ab\nc");
        EXPECT_EQ(AllLines(stream), (std::vector<std::wstring>{L"ab", L"c"})) << NameOf(encoding);
        // The same stream object is reopened on new content. A file of one character must give
        // that character, then report end of data without setting the fail flag.
        OpenText(stream, encoding, L"x");
        EXPECT_EQ(stream.GetChar(), L'x') << NameOf(encoding);
        EXPECT_TRUE(stream.IsEof());
        EXPECT_FALSE(stream.GetFail());
    }
    VUnicodeInStream stream;
    // The trailing 0x41 cannot complete a UTF-16 unit. It ends the data after "ab", and the next
    // GetChar returns L'\0' and sets the fail flag.
    OpenBytes(stream, FileBytes(Encoding::Utf16, L"ab") + "\x41");
    EXPECT_EQ(stream.ReadLine(10), L"ab");
    EXPECT_TRUE(stream.IsEof());
    EXPECT_EQ(stream.GetChar(), L'\0');
    EXPECT_TRUE(stream.GetFail());
}

TEST_F(TextInStreamTest, LongLinesComeInPiecesOfMaxChars)
{
    const std::wstring long3000(3000, L'x');
    const std::wstring exact(2048, L'y');
    for (const Encoding encoding : AllEncodings)
    {
        VUnicodeInStream stream;
        OpenText(stream, encoding, long3000 + L"\r\n" + exact + L"\r\nz");
        // The buffer holds 2048 characters plus a terminator. Filling it with '#' makes a missing
        // terminator show up as extra characters in the comparison.
        std::vector<wchar_t> buffer(2049, L'#');
        stream.GetLine(buffer.data(), 2048);
        EXPECT_EQ(std::wstring(buffer.data()), long3000.substr(0, 2048)) << NameOf(encoding);
        stream.GetLine(buffer.data(), 2048);
        // The rest of the 3000-character line: 3000 - 2048 = 952 characters.
        EXPECT_EQ(std::wstring(buffer.data()), long3000.substr(0, 952)) << NameOf(encoding);
        // A line of exactly maxChars characters takes its terminator with it.
        stream.GetLine(buffer.data(), 2048);
        EXPECT_EQ(std::wstring(buffer.data()), exact) << NameOf(encoding);
        stream.GetLine(buffer.data(), 2048);
        EXPECT_EQ(std::wstring(buffer.data()), L"z") << NameOf(encoding);
        EXPECT_TRUE(stream.IsEof());

        stream.Rewind();
        // ReadLine(0) returns nothing and does not consume the first line. SkipLine then passes
        // over all 3000 x's, so the next read starts on the y line.
        EXPECT_EQ(stream.ReadLine(0), L"");
        stream.SkipLine();
        EXPECT_EQ(stream.ReadLine(5), L"yyyyy");
    }
}

// Lines and characters that cross the 4096-character blocks, including a CR LF split between two
// blocks, multi-byte UTF-8 sequences and UTF-16 surrogate pairs cut by the block's byte limit.
TEST_F(TextInStreamTest, BlockBoundaries)
{
    // The CR is character 4096, the last one in the first block, and its LF is the first character
    // of the second block. The pair must still end a single line.
    const std::wstring crlfSplit = std::wstring(4095, L'a') + L"\r\nnext";
    // The euro sign and the emoji begin right at the 4096-character boundary. The expected first
    // line is everything before the LF.
    const std::wstring wide = std::wstring(4095, L'a') + L"\u20AC\U0001F600b\nnext";
    std::wstring mixed;
    for (int i = 0; i < 3000; ++i)
        mixed += L"\u00E9\U0001F600";
    for (const Encoding encoding : AllEncodings)
    {
        VUnicodeInStream stream;
        OpenText(stream, encoding, crlfSplit);
        EXPECT_EQ(AllLines(stream), (std::vector<std::wstring>{std::wstring(4095, L'a'), L"next"}))
            << NameOf(encoding);
        // The emoji has no ANSI byte, so an ANSI round trip of the remaining texts could not
        // succeed.
        if (encoding == Encoding::Ansi)
            continue;
        OpenText(stream, encoding, wide);
        EXPECT_EQ(AllLines(stream), (std::vector<std::wstring>{wide.substr(0, 4098), L"next"}))
            << NameOf(encoding);
        // Each pair is a 2-byte and a 4-byte UTF-8 sequence, or one unit and a surrogate pair in
        // UTF-16. Repeating it 3000 times makes block byte limits fall inside sequences at many
        // different offsets.
        OpenText(stream, encoding, mixed + L"\n" + mixed);
        EXPECT_EQ(AllLines(stream), (std::vector<std::wstring>{mixed, mixed})) << NameOf(encoding);
    }
}

TEST_F(TextInStreamTest, OneCharacterReadMovesPastExactlyThatCharacter)
{
    const std::wstring text = L"\u00E9\u20AC\U0001F600x";
    for (const Encoding encoding : {Encoding::Utf8, Encoding::Utf16})
    {
        VUnicodeInStream stream;
        OpenText(stream, encoding, text);
        // Each step reads a character, pushes it back and reads it again. Both reads must agree,
        // and the pair together must advance by exactly one character; otherwise the final IsEof
        // check fails.
        for (const wchar_t expected : text)
        {
            const wchar_t ch = stream.GetChar();
            EXPECT_EQ(ch, expected) << NameOf(encoding);
            stream.UngetChar(ch);
            EXPECT_EQ(stream.GetChar(), expected) << NameOf(encoding);
        }
        EXPECT_TRUE(stream.IsEof());
        // Reading past the end returns L'\0' and sets the fail flag.
        EXPECT_EQ(stream.GetChar(), L'\0');
        EXPECT_TRUE(stream.GetFail());
    }
}

// Malformed UTF-8 reads as U+FFFD and the stream still steps over exactly the bytes it came from.
TEST_F(TextInStreamTest, MalformedUtf8KeepsThePositionRight)
{
    VUnicodeInStream stream;
    // Three malformed inputs. C3 followed by '(' is a lead byte without its continuation. E2 82
    // followed by a space is a truncated three-byte sequence. F0 9F 98 followed by LF is a
    // truncated four-byte sequence, placed after two invalid bytes. Each malformed run becomes one
    // U+FFFD, and the bytes that follow are still read.
    OpenBytes(stream, "\xEF\xBB\xBF"
                      "a\xC3(b\n\xE2\x82 z\n\xFF\xFE\xF0\x9F\x98\nend");
    EXPECT_EQ(AllLines(stream),
              (std::vector<std::wstring>{L"a\uFFFD(b", L"\uFFFD z", L"\uFFFD\uFFFD\uFFFD", L"end"}));
    stream.Rewind();
    EXPECT_EQ(stream.GetChar(), L'a');
    EXPECT_EQ(stream.GetChar(), L'\uFFFD');
    EXPECT_EQ(stream.GetChar(), L'(');
    // After GetChar stops at '(', ReadWord takes "b". The truncated E2 82 then forms a word of its
    // own.
    EXPECT_EQ(stream.ReadWord(), L"b");
    EXPECT_EQ(stream.ReadWord(), L"\uFFFD");
    EXPECT_EQ(stream.ReadWord(), L"z");
}

TEST_F(TextInStreamTest, TokensEndAtTheirBlock)
{
    VUnicodeInStream stream;
    // Tab, CR and LF count as delimiters. Once the words run out, ReadWord returns an empty
    // string.
    OpenText(stream, Encoding::Ansi, L"  \t\r\n x");
    EXPECT_EQ(stream.ReadWord(), L"x");
    EXPECT_EQ(stream.ReadWord(), L"");

    // A token cut by the end of its block continues as the next token.
    OpenText(stream, Encoding::Ansi, std::wstring(4090, L' ') + L"abcdefghijklmnopqrst next");
    // The word starts at character 4090, so only 4096 - 4090 = 6 letters fit in the first block.
    EXPECT_EQ(stream.ReadWord(), L"abcdef");
    EXPECT_EQ(stream.ReadWord(), L"ghijklmnopqrst");
    EXPECT_EQ(stream.ReadWord(), L"next");

    // A block of delimiters only gives an empty token; the next call finds the word.
    OpenText(stream, Encoding::Utf16, std::wstring(5000, L'\u3000') + L"w");
    // U+3000 counts as a delimiter. The first 4096 of the 5000 fill a whole block, so the first
    // call returns empty; the second call skips the remaining 904 and finds w.
    EXPECT_EQ(stream.ReadWord(), L"");
    EXPECT_EQ(stream.ReadWord(), L"w");

    // Fields split at commas and at line ends. The space before "two" is kept, the empty field
    // between ",," is not returned, and reading past the end gives "".
    OpenText(stream, Encoding::Utf8, L"one, two,,three\r\nfour");
    for (const wchar_t* expected : {L"one", L" two", L"three", L"four", L""})
        EXPECT_EQ(stream.ReadField(), expected);
}

TEST_F(TextInStreamTest, ExtractionAndItsFailState)
{
    VUnicodeInStream stream;
    OpenText(stream, Encoding::Ansi, L"12 -3 70000 -1 1.5e3 0.25 2.5 TRUE 0 x\u00E9 word abc 7 8 9.5 q");
    int i = 0;
    short s = 0;
    unsigned int u = 0;
    double d = 0;
    float f = 0;
    long double ld = 0;
    bool b = false;
    bool b2 = true;
    wchar_t wc = 0;
    char c = 0;
    std::wstring w;
    stream >> i >> s;
    EXPECT_EQ(i, 12);
    EXPECT_EQ(s, -3);
    stream >> s >> u >> d >> f >> ld >> b >> b2;
    // 70000 is stored into the short by keeping only its low 16 bits, giving 4464.
    EXPECT_EQ(s, static_cast<short>(70000 & 0xFFFF));
    EXPECT_EQ(u, 4294967295u); // a signed 32-bit value, stored as it is
    EXPECT_EQ(d, 1500.0);
    EXPECT_EQ(f, 0.25f);
    EXPECT_EQ(ld, 2.5L);
    EXPECT_TRUE(b);
    EXPECT_FALSE(b2);
    stream >> wc >> wc >> c >> w;
    // Character extraction does not skip blanks. The first wc takes the space after "0", the
    // second takes x, and c gets é as its single ANSI byte 0xE9.
    EXPECT_EQ(wc, L'x');
    EXPECT_EQ(static_cast<unsigned char>(c), 0xE9);
    EXPECT_EQ(w, L"word");
    EXPECT_FALSE(stream.GetFail());

    // "abc" does not convert; later extractions still consume their items but give 0 or nothing.
    stream >> i;
    // "abc" is consumed but does not convert, and the stream stays failed from here on.
    EXPECT_TRUE(stream.GetFail());
    // While failed, the int extraction consumes "7" and stores 0, and the double consumes "8" and
    // keeps its earlier 1500.
    stream >> i >> d;
    EXPECT_EQ(i, 0);
    EXPECT_EQ(d, 1500.0);
    stream >> w;
    // String extraction still returns tokens while the stream is failed.
    EXPECT_EQ(w, L"9.5");
    stream >> w >> w;
    EXPECT_EQ(w, L"");
    // Close clears the fail flag, as the next check shows.
    stream.Close();
    EXPECT_FALSE(stream.GetFail());
}

TEST_F(TextInStreamTest, IntegerExtractionChecksThe32BitRange)
{
    struct Case
    {
        const wchar_t* Text;
        bool Ok;
    };
    // Both long and unsigned long accept only the signed 32-bit range, so 4294967295 fails even
    // for the unsigned target. Trailing characters, as in "1.5", also fail, while a leading '+' is
    // accepted.
    const Case cases[] = {
        {L"2147483647", true},   {L"-2147483648", true},  {L"2147483648", false}, {L"4294967295", false},
        {L"-2147483649", false}, {L"99999999999", false}, {L"1.5", false},        {L"+7", true},
    };
    for (const Case& c : cases)
    {
        VUnicodeInStream stream;
        OpenText(stream, Encoding::Ansi, c.Text);
        long value = 0;
        unsigned long unsignedValue = 0;
        stream >> value;
        EXPECT_EQ(!stream.GetFail(), c.Ok) << c.Text;
        stream.Rewind();
        stream >> unsignedValue;
        EXPECT_EQ(!stream.GetFail(), c.Ok) << c.Text;
    }
}

TEST_F(TextInStreamTest, EndOfDataAndClosedStreams)
{
    VUnicodeInStream stream;
    // A stream that was never opened reports end of data, and its reads return empty strings.
    EXPECT_TRUE(stream.IsEof());
    EXPECT_EQ(stream.ReadLine(10), L"");
    EXPECT_EQ(stream.ReadWord(), L"");
    // An empty file fails numeric extraction, and GetChar returns L'\0'.
    OpenBytes(stream, "");
    EXPECT_TRUE(stream.IsEof());
    int value = 5;
    stream >> value;
    EXPECT_TRUE(stream.GetFail());
    EXPECT_EQ(stream.GetChar(), L'\0');

    // A missing file raises VFileError from Open and from the constructor that takes a path.
    EXPECT_THROW(stream.Open(Folder.WidePathOf("missing.txt")), VFileError);
    EXPECT_THROW(VUnicodeInStream(Folder.WidePathOf("missing.txt").c_str()), VFileError);
}

TEST_F(TextInStreamTest, AStreamOnAHandleLeavesTheHandleOpen)
{
    const std::wstring path = Folder.WriteFile("in.txt", FileBytes(Encoding::Utf16, L"on a handle"));
    // The descriptor is opened separately so the test can check it after the stream is gone.
    const int fd = ::open(Folder.PathOf("in.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        VUnicodeInStream stream;
        stream.OpenOnHandle(path, fd);
        EXPECT_EQ(stream.ReadLine(100), L"on a handle");
    }
    // F_GETFD succeeding shows the descriptor is still open after the stream was destroyed.
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
    ::close(fd);
}

TEST_F(TextInStreamTest, TokenStream)
{
    VUnicodeTokenInStream stream;
    // Peek calls return the next token without consuming it. NextQuotedString strips the quotes,
    // and "-7x" gives -7 to NextInt.
    OpenText(stream, Encoding::Utf8, L"12 34 Name \"Two words\" 2.5 -7x (15,20;3)");
    EXPECT_EQ(stream.NextInt(), 12);
    EXPECT_EQ(stream.PeekInt(), 34);
    EXPECT_EQ(stream.PeekToken(), L"34");
    EXPECT_EQ(stream.NextToken(), L"34");
    EXPECT_EQ(stream.PeekToken(), L"Name");
    EXPECT_EQ(stream.NextQuotedString(), L"Name"); // the held token comes first
    EXPECT_EQ(stream.NextQuotedString(), L"Two words");
    EXPECT_EQ(stream.PeekDouble(), 2.5);
    EXPECT_EQ(stream.NextDouble(), 2.5);
    EXPECT_EQ(stream.NextInt(), -7);
    // NextInt consumed the whole "-7x" token, so only the space is left before '('. ReadUntil also
    // consumes the '(', because the next read starts at 15.
    EXPECT_EQ(stream.ReadUntil(L'('), L" ");
    EXPECT_EQ(stream.ReadIntUntil(L','), 15);
    wchar_t stop = L'?';
    // Stops at the first of ';' or ')' and reports in stop which one it found.
    EXPECT_EQ(stream.ReadIntUntilAny(L";)", stop), 20);
    EXPECT_EQ(stop, L';');
    EXPECT_EQ(stream.ReadUntilAny(L";)", stop), L"3");
    EXPECT_EQ(stop, L')');
    // At the end of the data, ReadUntilAny returns empty and sets stop to L'\0'.
    EXPECT_EQ(stream.ReadUntilAny(L";", stop), L"");
    EXPECT_EQ(stop, L'\0');
    EXPECT_EQ(stream.NextToken(), L"");
    stream.Close();
    // After Close there is no held token left to peek at.
    EXPECT_EQ(stream.PeekToken(), L"");

    // '(15,20)' at the very end of a file.
    OpenText(stream, Encoding::Ansi, L"(15,20)");
    // The closing ')' is the file's last byte, and ReadIntUntil must still return 20 and leave the
    // stream at its end.
    EXPECT_EQ(stream.GetChar(), L'(');
    EXPECT_EQ(stream.ReadIntUntil(L','), 15);
    EXPECT_EQ(stream.ReadIntUntil(L')'), 20);
    EXPECT_TRUE(stream.IsEof());
}

// Random bytes (fixed seed): character by character the stream decodes exactly what the whole file
// decodes to, and every read consumes something until the end, so no reader loops.
TEST_F(TextInStreamTest, RandomBytesDecodeConsistently)
{
    // The fixed seed makes every iteration reproducible from its number alone.
    std::mt19937 random(1252);
    for (int iteration = 0; iteration < 300; ++iteration)
    {
        std::string body(random() % 300, '\0');
        for (char& b : body)
            b = static_cast<char>(random() % 4 == 0 ? "\r\n \xC3\xE2\xF0\x80\xD8"[random() % 8] : random());
        const Encoding encoding = AllEncodings[iteration % 3];
        const std::string mark = encoding == Encoding::Utf8    ? "\xEF\xBB\xBF"
                                 : encoding == Encoding::Utf16 ? "\xFF\xFE"
                                                               : "";
        // An ANSI body starting with FF FE would be read as a UTF-16 mark, so its first byte is
        // replaced.
        if (encoding == Encoding::Ansi && body.starts_with("\xFF\xFE"))
            body[0] = 'x';
        // For UTF-16 an odd trailing byte is dropped (size & ~1), matching the stray-byte rule
        // tested above.
        const std::wstring expected = encoding == Encoding::Ansi ? AnsiToWide(body)
                                      : encoding == Encoding::Utf8
                                          ? Utf8ToWide(body)
                                          : FromUtf16Le(body.substr(0, body.size() & ~size_t{1}));
        VUnicodeTokenInStream stream;
        OpenBytes(stream, mark + body);
        std::wstring decoded;
        // Each character comes from at least one byte, so a result longer than the body means the
        // reader is stuck. The cap ends the loop and lets the comparison fail.
        while (!stream.IsEof() && decoded.size() <= body.size())
            decoded += stream.GetChar();
        EXPECT_EQ(decoded, expected) << NameOf(encoding) << " " << iteration;

        stream.Rewind();
        size_t reads = 0;
        while (!stream.IsEof() && reads <= body.size())
        {
            // Rotates through four readers, with ReadLine limits of 1 to 5 characters, so readers
            // start at many mixed positions.
            switch (reads++ % 4)
            {
            case 0:
                stream.ReadLine(1 + static_cast<int32_t>(random() % 5));
                break;
            case 1:
                stream.ReadWord();
                break;
            case 2:
                stream.ReadLineChars();
                break;
            default:
                stream.NextQuotedString();
                break;
            }
        }
        // Reaching the end within body.size() + 1 reads shows that every read consumed something.
        EXPECT_TRUE(stream.IsEof()) << NameOf(encoding) << " " << iteration;
    }
}

TEST(TextInStreamHelpersTest, CLibraryStyleConversions)
{
    struct IntCase
    {
        const wchar_t* Text;
        int32_t Value;
    };
    // WideToInt skips leading whitespace, stops at the first non-digit ("1.9" gives 1), gives 0
    // when no digits start the text, and clamps overflow to the int32 limits.
    const IntCase ints[] = {
        {L"", 0},
        {L"  42abc", 42},
        {L"-17", -17},
        {L"+5", 5},
        {L"x1", 0},
        {L"1.9", 1},
        {L"99999999999", INT32_MAX},
        {L"-99999999999", INT32_MIN},
        {L"\t\n-0", 0},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(WideToInt(c.Text), c.Value) << c.Text;
    EXPECT_EQ(WideToDouble(L" 2.5e2xyz"), 250.0);
    EXPECT_EQ(WideToDouble(L"abc"), 0.0);
    // The comma is not a decimal separator, so parsing stops at 1.
    EXPECT_EQ(WideToDouble(L"1,5"), 1.0);

    // The whitespace test covers no-break, em, ideographic, paragraph-separator and next-line
    // characters. The zero-width space is not counted.
    for (const wchar_t ch : {L' ', L'\t', L'\u00A0', L'\u2003', L'\u3000', L'\u2029', L'\u0085'})
        EXPECT_TRUE(IsUnicodeWhiteSpace(ch)) << int(ch);
    for (const wchar_t ch : {L'a', L'\0', L'\u200B', L'_'})
        EXPECT_FALSE(IsUnicodeWhiteSpace(ch)) << int(ch);
}

} // namespace
} // namespace Ostrolux

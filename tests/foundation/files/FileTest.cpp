/*
 * Tests VBlockFile, VFileError and the byte-order helpers against real files made in a temporary
 * folder. Each test writes known content through VTempFolder and opens it with VBlockFile. It then
 * checks reads, peeks, seeks, line and string parsing, the position and the cached size against
 * values worked out from that content. The helpers below build content whose byte at every offset
 * is known, encode 32-bit counts, and trim a read buffer to what was returned. The share test
 * changes process-wide share sources and resets them at its end.
 */
#include "foundation/files/File.h"

#include "foundation/files/BufferedFile.h"
#include "foundation/files/NetworkShare.h"
#include "foundation/time/DateTime.h"
#include "tests/support/TempFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Test::VTempFolder;

// Bytes 0, 1, 2, ... 255, 0, 1, ... so that every offset's byte is known.
std::string CountingBytes(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i & 0xFF);
    return bytes;
}

// Copies the value's four bytes in host order, so on a little-endian host 3 becomes 03 00 00 00,
// the form the counted-string cases expect.
std::string Le32(int32_t value)
{
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// Read may return fewer bytes than asked for, at the end of the file or when closed, so the buffer
// is shrunk to the returned count and a short read shows up as a shorter string.
std::string ReadAll(VBlockFile& file, int32_t count)
{
    std::string bytes(static_cast<size_t>(count), '\0');
    bytes.resize(static_cast<size_t>(file.Read(bytes.data(), count)));
    return bytes;
}

// The three constructors are checked: a bare message, a name with a message, and a name with an
// errno code. The code form's message is the system text plus the code in parentheses, and it
// never contains the file name.
TEST(VFileErrorTest, ConstructorsKeepNameAndCodeApart)
{
    const VFileError plain("Disk gone");
    EXPECT_STREQ(plain.what(), "Disk gone");
    EXPECT_TRUE(plain.FileName.empty());
    EXPECT_EQ(plain.ErrorCode, 0);

    const VFileError named(L"/data/run.raw", std::wstring(L"Unable to write to file"));
    EXPECT_STREQ(named.what(), "Unable to write to file");
    EXPECT_EQ(named.FileName, L"/data/run.raw");
    EXPECT_EQ(named.ErrorCode, 0);

    const VFileError coded(L"/data/run.raw", int32_t{ENOSPC});
    char buffer[256];
    // The GNU strerror_r returns a pointer to the text, which is what lets it be wrapped in
    // std::string here; "(28)" matches ENOSPC on Linux.
    EXPECT_EQ(std::string(coded.what()), std::string(strerror_r(ENOSPC, buffer, sizeof buffer)) + " (28)");
    EXPECT_EQ(coded.ErrorCode, ENOSPC);
    EXPECT_EQ(std::string(coded.what()).find("run.raw"), std::string::npos);
}

// Code 2 is ENOENT. A failed Open still records the name and leaves the file closed, and the
// constructor that takes a name throws in the same way.
TEST(VBlockFileTest, OpeningAMissingFileRaisesErrorTwoAndStaysClosed)
{
    VTempFolder folder;
    const std::wstring name = folder.WidePathOf("missing.raw");
    VBlockFile file;
    try
    {
        file.Open(name);
        FAIL() << "no exception";
    }
    catch (const VFileError& error)
    {
        EXPECT_EQ(error.ErrorCode, 2);
        EXPECT_EQ(error.FileName, name);
        char buffer[256];
        EXPECT_EQ(std::string(error.what()), std::string(strerror_r(2, buffer, sizeof buffer)) + " (2)");
    }
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetFileName(), name);
    EXPECT_THROW(VBlockFile{name}, VFileError);
}

// A directory must fail with EISDIR. The FIFO, a name with an embedded NUL and a name ending in a
// lone high surrogate must each fail with EINVAL, and none of them may leave the file open.
TEST(VBlockFileTest, RefusesWhatIsNotARegularFileWithoutBlocking)
{
    VTempFolder folder;
    ASSERT_EQ(::mkfifo(folder.PathOf("pipe").c_str(), 0600), 0);
    struct Case
    {
        std::wstring name;
        int32_t errorCode;
    } cases[] = {
        {folder.WidePathOf(""), EISDIR},
        // A FIFO without a writer would block a plain open for ever.
        {folder.WidePathOf("pipe"), EINVAL},
        // Names with no exact file-system form must not open some other file.
        {folder.WidePathOf("a") + std::wstring(1, L'\0') + L"b", EINVAL},
        {folder.WidePathOf("a") + std::wstring(1, static_cast<wchar_t>(0xD800)), EINVAL},
    };
    for (const auto& c : cases)
    {
        VBlockFile file;
        try
        {
            file.Open(c.name);
            ADD_FAILURE() << "opened";
        }
        catch (const VFileError& error)
        {
            EXPECT_EQ(error.ErrorCode, c.errorCode);
        }
        EXPECT_FALSE(file.IsOpen());
    }
}

// The size is not learned at open, so the cached size stays -1 until IsEof needs it. Opening
// another file resets it to -1.
TEST(VBlockFileTest, SizeIsLearnedLazilyAndEmptyFileIsAtItsEnd)
{
    VTempFolder folder;
    VBlockFile file(folder.WriteFile("empty", ""));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetCachedSize(), -1);
    EXPECT_EQ(file.GetPosition(), 0);
    EXPECT_TRUE(file.IsEof());
    EXPECT_EQ(file.GetCachedSize(), 0);

    file.Open(folder.WriteFile("ten", "0123456789"));
    EXPECT_EQ(file.GetCachedSize(), -1);
    EXPECT_FALSE(file.IsEof());
    EXPECT_EQ(file.GetCachedSize(), 10);
    EXPECT_EQ(file.GetSize(), 10);
}

// Each case starts at position 5 of a 100-byte file, and Seek changes only the logical position.
// Origin 0 is from the start, 1 from the current position and 2 from the end. Origin 3 returns
// true but does not move. Worked cases: 10 from the end gives 110, since moving past the end is
// allowed; -100 from the end gives 0, while -101 fails. INT64_MAX from 5 overflows and fails, and
// any failure leaves the position at 5.
TEST(VBlockFileTest, SeekMovesOnlyTheLogicalPosition)
{
    VTempFolder folder;
    VBlockFile file(folder.WriteFile("f", CountingBytes(100)));
    struct Case
    {
        int64_t start, offset;
        int32_t origin;
        bool result;
        int64_t position;
    } cases[] = {
        {5, -1, 0, false, 5},        {5, 10, 2, true, 110},
        {5, 7, 3, true, 5},          {5, 7, 1, true, 12},
        {5, -6, 1, false, 5},        {5, -100, 2, true, 0},
        {5, -101, 2, false, 5},      {5, 1000, 0, true, 1000},
        {5, INT64_MAX, 1, false, 5}, {5, MaxFilePosition + 1, 0, false, 5},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(file.SetPosition(c.start));
        EXPECT_EQ(file.Seek(c.offset, c.origin), c.result) << c.offset << " " << c.origin;
        EXPECT_EQ(file.GetPosition(), c.position) << c.offset << " " << c.origin;
    }
    // After seeking past the end, a read returns nothing, IsEof is true, and the position stays at
    // 110 rather than being clamped.
    ASSERT_TRUE(file.Seek(10, 2));
    char byte = 0;
    EXPECT_EQ(file.Read(&byte, 1), 0);
    EXPECT_TRUE(file.IsEof());
    EXPECT_EQ(file.GetPosition(), 110);
}

// Peek returns the same bytes twice without moving and without learning the size. ReadExact
// returns false on a short read but still reports the count: from 8 it gets 0, and from 6 it gets
// 2 of the 4.
TEST(VBlockFileTest, PeekRepeatsAndReadMovesOn)
{
    VTempFolder folder;
    VBlockFile file(folder.WriteFile("f", "abcdefgh"));
    char first[4] = {}, second[4] = {}, read[4] = {};
    EXPECT_EQ(file.Peek(first, 4), 4);
    EXPECT_EQ(file.Peek(second, 4), 4);
    EXPECT_EQ(std::string(first, 4), "abcd");
    EXPECT_EQ(std::string(second, 4), "abcd");
    EXPECT_EQ(file.GetPosition(), 0);
    EXPECT_EQ(file.GetCachedSize(), -1);
    EXPECT_EQ(file.Read(read, 4), 4);
    EXPECT_EQ(std::string(read, 4), "abcd");
    EXPECT_EQ(ReadAll(file, 10), "efgh");
    EXPECT_EQ(file.GetPosition(), 8);

    int32_t bytesRead = -1;
    EXPECT_FALSE(file.ReadExact(read, 4, &bytesRead));
    EXPECT_EQ(bytesRead, 0);
    ASSERT_TRUE(file.SetPosition(6));
    EXPECT_FALSE(file.ReadExact(read, 4, &bytesRead));
    EXPECT_EQ(bytesRead, 2);
    ASSERT_TRUE(file.SetPosition(2));
    EXPECT_TRUE(file.ReadExact(read, 4, &bytesRead));
    EXPECT_EQ(bytesRead, 4);
    EXPECT_EQ(std::string(read, 4), "cdef");
}

// The cases sit around multiples of 8192. For example, 8190 with a count of 4 spans one boundary.
// 8191 with a count of 20000 crosses two and is cut at the end of the 24593-byte file to 16402
// bytes, and 3*8192+10 yields only 7. After each read the position must have moved by exactly the
// bytes returned.
TEST(VBlockFileTest, ReadsAcrossAndAroundTheBlockBoundary)
{
    VTempFolder folder;
    const std::string bytes = CountingBytes(3 * 8192 + 17);
    VBlockFile file(folder.WriteFile("f", bytes));
    struct Case
    {
        int64_t position;
        int32_t count;
    } cases[] = {{8190, 4}, {8194, 2}, {0, 8192}, {1, 8192}, {8191, 20000}, {3 * 8192 + 10, 100}, {5, 3}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(file.SetPosition(c.position));
        const std::string expected =
            bytes.substr(static_cast<size_t>(c.position), static_cast<size_t>(c.count));
        EXPECT_EQ(ReadAll(file, c.count), expected) << c.position << " " << c.count;
        EXPECT_EQ(file.GetPosition(), c.position + static_cast<int64_t>(expected.size()));
    }
}

// A read lying wholly inside the held 4 bytes is served from the prefix. A read that reaches past
// it, such as 2 with a count of 4, or 0 with a count of 10, is taken entirely from the disk, so
// the upper and lower case letters show which source was used.
TEST(VBlockFileTest, AHeldPrefixServesTheReadsWithinIt)
{
    VTempFolder folder;
    VBlockFile file(folder.WriteFile("f", "abcdefghij"));
    // The bytes as they were read before (here they differ from the file, to tell them apart).
    const std::shared_ptr<const char[]> prefix(new char[4]{'A', 'B', 'C', 'D'});
    file.HoldPrefix(prefix, 4);
    const struct
    {
        int64_t Position;
        int32_t Count;
        std::string Expected;
    } cases[] = {{0, 4, "ABCD"}, {1, 2, "BC"}, {2, 4, "cdef"}, {4, 10, "efghij"}, {0, 10, "abcdefghij"}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(file.SetPosition(c.Position));
        EXPECT_EQ(ReadAll(file, c.Count), c.Expected) << c.Position << " " << c.Count;
    }
    // Reads in a row go on where the last one ended, in the prefix or beyond it.
    ASSERT_TRUE(file.SetPosition(0));
    for (const char* expected : {"AB", "CD", "ef", "gh", "ij"})
        EXPECT_EQ(ReadAll(file, 2), expected);
    // Closed, the file reads nothing, also where the prefix was.
    file.Close();
    ASSERT_TRUE(file.SetPosition(0));
    EXPECT_EQ(ReadAll(file, 4), "");
    // Opened again, the file reads from the disk.
    file.Open(folder.WidePathOf("f"));
    EXPECT_EQ(ReadAll(file, 4), "abcd");
}

// Each case reads its expected lines and then one more empty line. "\r\n", "\r" and "\n" each end
// a line, and "\r\r\n" gives an empty line between. A line stops at maxLength + 1 bytes, so 3
// gives "abcd". Text after a NUL byte is dropped. UTF-8 is decoded. A negative maxLength returns
// empty at once, so IsEof is checked only for maxLength 0 or more.
TEST(VBlockFileTest, ReadLineEndsAtEachKindOfLineBreak)
{
    struct Case
    {
        std::string content;
        int32_t maxLength;
        std::vector<std::wstring> lines; // then the empty text at the end
    } cases[] = {
        {"ab\r\ncd", 10, {L"ab", L"cd"}},
        {"ab\rcd", 10, {L"ab", L"cd"}},
        {"ab\n\ncd", 10, {L"ab", L"", L"cd"}},
        {"ab\r\r\ncd\n", 10, {L"ab", L"", L"cd"}},
        {"abcdefghij", 3, {L"abcd", L"efgh", L"ij"}},
        // A "\r" as the last byte of the maxLength + 1 read: its "\n" still belongs to it.
        {"abc\r\nef", 3, {L"abc", L"ef"}},
        {std::string("ab\0cd\nef", 8), 10, {L"ab", L"ef"}},
        {"\xC3\xA4x\n", 10, {L"\u00E4x"}},
        {"abc", -1, {}},
    };
    VTempFolder folder;
    for (const auto& c : cases)
    {
        VBlockFile file(folder.WriteFile("lines", c.content));
        for (const auto& line : c.lines)
            EXPECT_EQ(file.ReadLine(c.maxLength), line) << c.content;
        EXPECT_EQ(file.ReadLine(c.maxLength), L"") << c.content;
        if (c.maxLength >= 0)
        {
            EXPECT_TRUE(file.IsEof()) << c.content;
        }
    }
}

// The fixed seed keeps the content the same on every run. About one line in 40 is 3000 to 5999
// letters, so it spans block boundaries, and the rest are under 30.
TEST(VBlockFileTest, ReadLineMatchesASplitOverManyBlocks)
{
    // Lines of many lengths with all three breaks, so that breaks (also "\r" | "\n" pairs) fall on
    // and around every block boundary.
    std::mt19937 random(7);
    std::string content;
    std::vector<std::string> expected;
    const char* breaks[] = {"\n", "\r\n", "\r"};
    while (content.size() < 5 * 8192)
    {
        const size_t length = random() % 40 == 0 ? 3000 + random() % 3000 : random() % 30;
        std::string line(length, '\0');
        for (auto& ch : line)
            ch = static_cast<char>('a' + random() % 26);
        expected.push_back(line);
        content += line + breaks[random() % 3];
    }
    // Force a "\r\n" split exactly at the first block boundary.
    content = std::string(8191, 'x') + "\r\n" + content;
    expected.insert(expected.begin(), std::string(8191, 'x'));

    VTempFolder folder;
    VBlockFile file(folder.WriteFile("lines", content));
    for (const auto& line : expected)
        ASSERT_EQ(file.ReadLine(100000), std::wstring(line.begin(), line.end()));
    EXPECT_TRUE(file.IsEof());
    EXPECT_EQ(file.ReadLine(100000), L"");
}

// The narrow form reads the count in bytes and the wide form reads it in 2-byte units. So a count
// of 3 ends at 7 narrow and at 10 wide. The output is always replaced, even on failure. A short
// tail is read as far as it goes and still counts as success: with a count of 6 and "abc", the
// wide form keeps one whole unit and ends at 7. A partial count fails after taking its 2 bytes.
TEST(VBlockFileTest, CountedStrings)
{
    const std::string utf16 = std::string("A\0\x3D\xD8\x00\xDE", 6); // "A" U+1F600
    struct Case
    {
        const char* name;
        std::string content;
        bool result;
        std::string narrow;
        std::wstring wide;
        int64_t narrowEnd, wideEnd; // positions after each form
    } cases[] = {
        {"count 0", Le32(0) + "zz", true, "", L"", 4, 4},
        {"negative count", Le32(-5) + "zz", true, "", L"", 4, 4},
        {"at the end", "", false, "", L"", 0, 0},
        {"truncated count", std::string("\x02\x00", 2), false, "", L"", 2, 2},
        {"text", Le32(3) + utf16, true, "A\0\x3D", L"A\U0001F600", 7, 10},
        {"zero ends it", Le32(3) + std::string("ab\0\0cdef", 8), true, "ab", L"\u6261", 7, 10},
        {"short text", Le32(6) + "abc", true, "abc", L"\u6261", 7, 7},
        {"count only", Le32(6), false, "", L"", 4, 4},
        // A hostile count reads what is there without a buffer of that size.
        {"huge count", Le32(INT32_MAX) + "xy", true, "xy", L"\u7978", 6, 6},
    };
    VTempFolder folder;
    for (const auto& c : cases)
    {
        VBlockFile file(folder.WriteFile("counted", c.content));
        std::string narrow = "old";
        EXPECT_EQ(file.ReadCountedString(narrow), c.result) << c.name;
        // Comparing through c_str cuts the expected narrow text at its first NUL, which matches
        // the narrow form stopping at a zero byte.
        EXPECT_EQ(narrow, std::string(c.narrow.c_str())) << c.name;
        EXPECT_EQ(file.GetPosition(), c.narrowEnd) << c.name;

        ASSERT_TRUE(file.SetPosition(0));
        std::wstring wide = L"old";
        EXPECT_EQ(file.ReadCountedString(wide), c.result) << c.name;
        EXPECT_EQ(wide, c.wide) << c.name;
        EXPECT_EQ(file.GetPosition(), c.wideEnd) << c.name;
    }
}

// The length is rounded up to whole 4-byte units and trailing zeros are dropped, so 5 reads 8
// bytes and gives "Name". A length past the end reads what remains and succeeds. At the end, the
// call fails and clears the text, and a negative length fails.
TEST(VBlockFileTest, PaddedStringsUseWholeFourByteUnits)
{
    VTempFolder folder;
    VBlockFile file(folder.WriteFile("padded", std::string("Name\0\0\0\0abcdefghXY", 18)));
    std::wstring text;
    EXPECT_TRUE(file.ReadPaddedString(text, 5)); // 8 bytes
    EXPECT_EQ(text, L"Name");
    EXPECT_EQ(file.GetPosition(), 8);
    EXPECT_TRUE(file.ReadPaddedString(text, 8));
    EXPECT_EQ(text, L"abcdefgh");
    EXPECT_TRUE(file.ReadPaddedString(text, 400));
    EXPECT_EQ(text, L"XY");
    EXPECT_FALSE(file.ReadPaddedString(text, 4));
    EXPECT_EQ(text, L"");
    EXPECT_FALSE(file.ReadPaddedString(text, -3));
}

// The non-zero byte is at 9000. From 808 it reports zero and from 809 it does not, so 8192 bytes
// are looked at ahead. At the end it reports true, one past the end it reports false, and the
// position never moves.
TEST(VBlockFileTest, IsZeroAheadLooksWithoutMoving)
{
    VTempFolder folder;
    std::string bytes(20000, '\0');
    bytes[9000] = 1;
    VBlockFile file(folder.WriteFile("zeros", bytes));
    struct Case
    {
        int64_t position;
        bool zero;
    } cases[] = {{0, true},    {808, true},   {809, false},  {9000, false},
                 {9001, true}, {20000, true}, {20001, false}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(file.SetPosition(c.position));
        EXPECT_EQ(file.IsZeroAhead(), c.zero) << c.position;
        EXPECT_EQ(file.GetPosition(), c.position);
    }
}

// The expected values take the lowest-addressed byte as least significant. The failed double read
// still consumes the 4 remaining bytes, leaving the position at 11.
TEST(VBlockFileTest, ReadValueTakesTheFileByteOrder)
{
    VTempFolder folder;
    VBlockFile file(
        folder.WriteFile("values", std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B", 11)));
    uint8_t u8 = 0;
    int16_t i16 = 0;
    uint32_t u32 = 0;
    double d = 0;
    EXPECT_TRUE(file.ReadValue(u8));
    EXPECT_TRUE(file.ReadValue(i16));
    EXPECT_TRUE(file.ReadValue(u32));
    EXPECT_EQ(u8, 0x01);
    EXPECT_EQ(i16, 0x0302);
    EXPECT_EQ(u32, 0x07060504u);
    EXPECT_FALSE(file.ReadValue(d)); // 4 bytes left
    EXPECT_EQ(file.GetPosition(), 11);
}

// The writer keeps its descriptor open so the file grows after the reader reaches its cached end.
TEST(VBlockFileTest, ReadsAFileThatIsStillBeingWritten)
{
    VTempFolder folder;
    const std::string path = folder.PathOf("recording");
    const int writer = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "first", 5), 5);

    VBlockFile file(folder.WidePathOf("recording"));
    EXPECT_EQ(ReadAll(file, 100), "first");
    EXPECT_TRUE(file.IsEof());

    ASSERT_EQ(::write(writer, "-second", 7), 7);
    EXPECT_FALSE(file.IsEof()); // the size is asked again at the cached end
    EXPECT_EQ(file.GetCachedSize(), 12);
    EXPECT_EQ(ReadAll(file, 100), "-second");
    EXPECT_TRUE(file.IsEof());
    ::close(writer);
}

// A second Close is harmless. Reads and peeks on a closed file return 0, while GetSize and
// GetLastWriteTime throw, with GetSize reporting EBADF and the name.
TEST(VBlockFileTest, ClosedFileReadsNothingAndRaisesOnSize)
{
    VTempFolder folder;
    VBlockFile file(folder.WriteFile("f", "abc"));
    file.Close();
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetHandle(), InvalidFileHandle);
    char byte = 0;
    EXPECT_EQ(file.Read(&byte, 1), 0);
    EXPECT_EQ(file.Peek(&byte, 1), 0);
    try
    {
        file.GetSize();
        FAIL() << "no exception";
    }
    catch (const VFileError& error)
    {
        EXPECT_EQ(error.ErrorCode, EBADF);
        EXPECT_EQ(error.FileName, folder.WidePathOf("f"));
    }
    EXPECT_THROW(file.GetLastWriteTime(), VFileError);
}

// Open on an open file resets the position and cached size and closes the previous descriptor. The
// new descriptor must carry FD_CLOEXEC.
TEST(VBlockFileTest, ReopeningResetsPositionAndClosesTheOldHandle)
{
    VTempFolder folder;
    VBlockFile file(folder.WriteFile("a", "aaaa"));
    const FileHandle first = file.GetHandle();
    EXPECT_EQ(ReadAll(file, 2), "aa");
    file.Open(folder.WriteFile("b", "bbbb"));
    EXPECT_EQ(file.GetPosition(), 0);
    EXPECT_EQ(file.GetCachedSize(), -1);
    EXPECT_EQ(ReadAll(file, 10), "bbbb");
    // The kernel may hand the same number to the new descriptor, and then fcntl on it would
    // succeed, so the closed-handle check runs only when the numbers differ.
    if (file.GetHandle() != first) // the number may be reused at once
    {
        EXPECT_EQ(::fcntl(first, F_GETFD), -1);
    }
    EXPECT_NE(::fcntl(file.GetHandle(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST(VBlockFileTest, LastWriteTimeIsUtcInWholeMilliseconds)
{
    VTempFolder folder;
    VBlockFile file(folder.WriteFile("f", "x"));
    // 2024-01-31 14:05:09.123456789 UTC
    const timespec times[2] = {{1706709909, 123456789}, {1706709909, 123456789}};
    // Both the access time and the modification time are set with nanoseconds, so the comparison
    // checks that the sub-second part is cut to whole milliseconds.
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.PathOf("f").c_str(), times, 0), 0);
    EXPECT_EQ(file.GetLastWriteTime(), VDateTime(2024, 1, 31, 14, 5, 9, 1230));
}

// The Samba config declares share "data" at the temporary folder, and the other sources point at a
// missing path. So //TESTHOST/data/run.raw maps to run.raw in the folder.
TEST(VBlockFileTest, UncNameOfAnOwnShareOpensTheSharedFolder)
{
    VTempFolder folder;
    VShareSources sources;
    sources.SambaConfigFile = folder.PathOf("smb.conf");
    sources.UserSharesFolder = folder.PathOf("none");
    sources.MountInfoFile = folder.PathOf("none");
    sources.ComputerName = L"TESTHOST";
    folder.WriteFile("smb.conf", "[data]\n   path = " + folder.Path() + "\n");
    SetShareSources(sources);
    const std::wstring unc = L"//TESTHOST/data/run.raw";
    {
        // The writer's scope closes it before the reader opens the same name, so the 6 bytes are
        // on disk.
        VBufferedFileWriter writer(unc, FileModeCreate, 8192);
        ASSERT_TRUE(writer.Write("shared", 6));
    }
    VBlockFile file(unc);
    EXPECT_EQ(file.GetFileName(), unc); // as given, not the mapped name
    EXPECT_EQ(ReadAll(file, 10), "shared");
    SetShareSources(VShareSources());
}

// SwapBytes reverses byte order, and a signed result is the swapped bit pattern: 0x0080 becomes
// 0x8000, which is -32768 as int16_t. The ReadBigEndian helpers take the most significant byte
// first.
TEST(ByteOrderTest, SwapsAndBigEndianFloats)
{
    EXPECT_EQ(SwapBytes(uint16_t{0x0080}), 0x8000);
    EXPECT_EQ(SwapBytes(int16_t{0x0080}), -32768);
    EXPECT_EQ(SwapBytes(uint32_t{0x12345678}), 0x78563412u);
    EXPECT_EQ(SwapBytes(int32_t{0x00000080}), INT32_MIN);
    EXPECT_EQ(SwapBytes(int32_t{-2}), static_cast<int32_t>(0xFEFFFFFF));

    const unsigned char one[] = {0x3F, 0x80, 0x00, 0x00};
    const unsigned char two[] = {0x40, 0x00, 0, 0, 0, 0, 0, 0};
    const unsigned char minusPi[] = {0xC0, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18};
    EXPECT_EQ(ReadBigEndianFloat(one), 1.0f);
    EXPECT_EQ(ReadBigEndianDouble(two), 2.0);
    EXPECT_EQ(ReadBigEndianDouble(minusPi), -3.141592653589793);
}

} // namespace
} // namespace Ostrolux

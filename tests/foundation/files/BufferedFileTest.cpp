#include "foundation/files/BufferedFile.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Test::CountOccurrences;
using Test::VLogCapture;
using Test::VTempFolder;

constexpr uint16_t CreateMode = FileModeCreate | FileModeShareDenyWrite;           // 0xFF20
constexpr uint16_t ReadWriteMode = FileModeOpenReadWrite | FileModeShareDenyWrite; // 0x22
constexpr uint16_t ReadMode = FileModeOpenRead | FileModeShareDenyWrite;           // 0x20

std::string CountingBytes(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

std::string PeekText(VBufferedFileReader& reader, int32_t count)
{
    std::string bytes(static_cast<size_t>(count), '\0');
    bytes.resize(static_cast<size_t>(reader.Peek(bytes.data(), count)));
    return bytes;
}

std::string ReadText(VBufferedFileReader& reader, int32_t count)
{
    std::string bytes(static_cast<size_t>(count), '\0');
    bytes.resize(static_cast<size_t>(reader.Read(bytes.data(), count)));
    return bytes;
}

bool IsOpenDescriptor(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

// --- Reader ---------------------------------------------------------------------------------------

TEST(VBufferedFileReaderTest, BufferIsAtLeast8192Bytes)
{
    VTempFolder folder;
    const std::wstring name = folder.WriteFile("f", CountingBytes(70000));
    struct Case
    {
        int32_t requested;
        int64_t lastBuffered; // the last position of the first block
    } cases[] = {{0, 8191}, {100, 8191}, {-5, 8191}, {8192, 8191}, {65536, 65535}};
    for (const auto& c : cases)
    {
        VBufferedFileReader reader(name, ReadMode, c.requested);
        char byte = 0;
        ASSERT_EQ(reader.Read(&byte, 1), 1);
        reader.Seek(c.lastBuffered, 0);
        EXPECT_TRUE(reader.IsBuffered(1)) << c.requested;
        EXPECT_FALSE(reader.IsBuffered(2)) << c.requested;
    }
}

TEST(VBufferedFileReaderTest, PeekRepeatsAndReadMovesOn)
{
    VTempFolder folder;
    VBufferedFileReader reader(folder.WriteFile("f", "0123456789"), ReadMode, 8192);
    EXPECT_EQ(reader.GetSize(), 10);
    EXPECT_EQ(PeekText(reader, 4), "0123");
    EXPECT_EQ(PeekText(reader, 4), "0123");
    EXPECT_EQ(reader.GetPosition(), 0);
    EXPECT_EQ(ReadText(reader, 4), "0123");
    EXPECT_EQ(ReadText(reader, 4), "4567");
    EXPECT_EQ(reader.GetPosition(), 8);
}

TEST(VBufferedFileReaderTest, StraddlingReadsGoToTheFileAndKeepTheBlock)
{
    VTempFolder folder;
    const std::string bytes = CountingBytes(3 * 8192);
    VBufferedFileReader reader(folder.WriteFile("f", bytes), ReadMode, 8192);
    EXPECT_EQ(ReadText(reader, 2), bytes.substr(0, 2)); // loads the block at 0

    reader.Seek(8190, 0);
    EXPECT_EQ(ReadText(reader, 4), bytes.substr(8190, 4)); // straight from the file
    EXPECT_EQ(reader.GetPosition(), 8194);
    EXPECT_FALSE(reader.IsBuffered(2));
    reader.Seek(100, 0);
    EXPECT_TRUE(reader.IsBuffered(10)); // the block at 0 is still there

    reader.Seek(8194, 0);
    EXPECT_EQ(ReadText(reader, 2), bytes.substr(8194, 2)); // loads the block at 8192
    reader.Seek(8192, 0);
    EXPECT_TRUE(reader.IsBuffered(8192));
    reader.Seek(100, 0);
    EXPECT_FALSE(reader.IsBuffered(1));

    reader.Seek(5, 0);
    EXPECT_EQ(ReadText(reader, 20000), bytes.substr(5, 20000)); // larger than a block
}

// The widest run of bytes that the reader holds from a block boundary in [from, to); the position
// is kept.
int64_t WidestBufferedRun(VBufferedFileReader& reader, int64_t from, int64_t to)
{
    const int64_t position = reader.GetPosition();
    int64_t widest = 0;
    for (int64_t start = from - from % 8192; start < to; start += 8192)
    {
        reader.Seek(start, 0);
        int64_t run = 0;
        while (reader.IsBuffered(static_cast<int32_t>(run + 1024)))
            run += 1024;
        widest = std::max(widest, run);
    }
    reader.Seek(position, 0);
    return widest;
}

TEST(VBufferedFileReaderTest, ReadAheadWidensForAWalkAndNarrowsAfterAJump)
{
    VTempFolder folder;
    const std::string bytes = CountingBytes(1 << 20);
    VBufferedFileReader reader(folder.WriteFile("f", bytes), ReadMode, 8192);
    reader.SetReadAheadLimit(64 * 1024);
    // Records 3000 bytes apart: the last bytes of each record read before its header.
    for (int64_t record = 0; record < 60; ++record)
    {
        reader.Seek(record * 3000 + 2996, 0);
        ASSERT_EQ(ReadText(reader, 4), bytes.substr(static_cast<size_t>(record * 3000 + 2996), 4));
        reader.Seek(record * 3000, 0);
        ASSERT_EQ(ReadText(reader, 12), bytes.substr(static_cast<size_t>(record * 3000), 12));
    }
    EXPECT_EQ(WidestBufferedRun(reader, 0, 300000), 64 * 1024);

    // Far ahead: one block again.
    reader.Seek(900000, 0);
    EXPECT_EQ(ReadText(reader, 4), bytes.substr(900000, 4));
    EXPECT_EQ(WidestBufferedRun(reader, 0, 1 << 20), 8192);
    // A request wider than the window goes to the file and keeps the block.
    reader.Seek(10, 0);
    EXPECT_EQ(ReadText(reader, 100000), bytes.substr(10, 100000));
    EXPECT_EQ(WidestBufferedRun(reader, 890000, 910000), 8192);

    // A small request across blocks loads a window that holds it.
    reader.Seek(3 * 8192 - 2, 0);
    EXPECT_EQ(ReadText(reader, 4), bytes.substr(3 * 8192 - 2, 4));
    EXPECT_EQ(WidestBufferedRun(reader, 0, 100000), 2 * 8192);
}

TEST(VBufferedFileReaderTest, ReadAheadReadsTheSameBytesAsBlocks)
{
    // A fixed-seed walk of reads and peeks of every size, forward, backward and past the end, through
    // a reader with read-ahead and one without: every request gives the file's own bytes.
    VTempFolder folder;
    const std::string bytes = CountingBytes(700001);
    const std::wstring name = folder.WriteFile("f", bytes);
    VBufferedFileReader plain(name, ReadMode, 8192);
    VBufferedFileReader wide(name, ReadMode, 8192);
    wide.SetReadAheadLimit(256 * 1024);
    std::mt19937 random(0x5EED);
    for (int step = 0; step < 5000; ++step)
    {
        const int64_t here = wide.GetPosition();
        int64_t target = here;
        switch (random() % 4)
        {
        case 0:
            target = here + static_cast<int64_t>(random() % 300); // the next record
            break;
        case 1:
            target = here - static_cast<int64_t>(random() % 20000); // back to a body
            break;
        case 2:
            target = static_cast<int64_t>(random() % (bytes.size() + 5000)); // anywhere
            break;
        default:
            break;
        }
        target = std::max<int64_t>(target, 0);
        plain.Seek(target, 0);
        wide.Seek(target, 0);
        const int32_t count = random() % 16 == 0 ? static_cast<int32_t>(random() % 300000)
                                                 : static_cast<int32_t>(random() % 9000);
        const size_t from = std::min(static_cast<size_t>(target), bytes.size());
        const std::string expected = bytes.substr(from, static_cast<size_t>(count));
        if (random() % 3 == 0)
        {
            ASSERT_EQ(PeekText(wide, count), expected) << step;
            ASSERT_EQ(PeekText(plain, count), expected) << step;
        }
        else
        {
            ASSERT_EQ(ReadText(wide, count), expected) << step;
            ASSERT_EQ(ReadText(plain, count), expected) << step;
        }
        ASSERT_EQ(wide.GetPosition(), plain.GetPosition()) << step;
    }
}

TEST(VBufferedFileReaderTest, AWindowBufferHandedOnHoldsNothingOfItsLastFile)
{
    // File after file, as a scan reads them: each reader's widened buffer goes on to the next reader,
    // which reads its own file's bytes only, up to its end, however much shorter than the last.
    VTempFolder folder;
    std::vector<std::string> files;
    for (const size_t size : {size_t{300000}, size_t{20000}, size_t{9000}, size_t{150000}})
    {
        std::string bytes = CountingBytes(size);
        std::reverse(bytes.begin(), bytes.end()); // each file differs from the last one
        files.push_back(bytes);
    }
    for (int round = 0; round < 2; ++round)
        for (size_t f = 0; f < files.size(); ++f)
        {
            const std::string& bytes = files[f];
            VBufferedFileReader reader(folder.WriteFile("f" + std::to_string(f), bytes), ReadMode, 8192);
            reader.SetReadAheadLimit(64 * 1024);
            // A walk of 3000-byte steps widens the window; the last steps run past the end.
            for (int64_t at = 0; at < static_cast<int64_t>(bytes.size()) + 6000; at += 3000)
            {
                reader.Seek(at, 0);
                const size_t from = std::min(static_cast<size_t>(at), bytes.size());
                ASSERT_EQ(ReadText(reader, 12), bytes.substr(from, 12)) << f << " at " << at;
            }
        }
}

TEST(VBufferedFileReaderTest, EndOfFileGivesFewerBytes)
{
    VTempFolder folder;
    VBufferedFileReader reader(folder.WriteFile("f", "abcdefgh"), ReadMode, 8192);
    reader.Seek(-3, 2);
    EXPECT_EQ(PeekText(reader, 10), "fgh");
    EXPECT_EQ(ReadText(reader, 10), "fgh");
    EXPECT_EQ(PeekText(reader, 10), "");
    EXPECT_EQ(reader.Seek(100, 1), 108);
    EXPECT_EQ(ReadText(reader, 10), "");
    EXPECT_EQ(reader.GetPosition(), 108);
    // A negative target is refused.
    EXPECT_EQ(reader.Seek(-1, 0), 108);
    EXPECT_EQ(reader.Seek(-200, 1), 108);
}

TEST(VBufferedFileReaderTest, KnownSizeFollowsAGrowingFile)
{
    VTempFolder folder;
    const std::wstring name = folder.WriteFile("f", "abc");
    VBufferedFileReader reader(name, ReadMode, 8192);
    EXPECT_EQ(ReadText(reader, 10), "abc");
    const int writer = ::open(folder.PathOf("f").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "defg", 4), 4);
    ::close(writer);
    EXPECT_EQ(reader.GetSize(), 3);
    EXPECT_EQ(ReadText(reader, 10), "defg"); // the partial block is loaded again
    EXPECT_EQ(reader.GetSize(), 7);
}

TEST(VBufferedFileReaderTest, ASizeKnownFromTheOpenThatIsOutOfDateStillReadsEveryByte)
{
    // The opener's size is a start only: a file that grew or shrank since is read as it is now.
    VTempFolder folder;
    folder.WriteFile("f", "abcdefg");
    for (const int64_t knownSize : {int64_t{0}, int64_t{3}, int64_t{7}, int64_t{10}})
    {
        const int fd = ::open(folder.PathOf("f").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        VBufferedFileReader reader(L"f", fd, 8192, knownSize);
        EXPECT_EQ(reader.GetSize(), knownSize);
        EXPECT_EQ(ReadText(reader, 4), "abcd") << knownSize;
        EXPECT_EQ(ReadText(reader, 10), "efg") << knownSize;
        EXPECT_EQ(ReadText(reader, 10), "") << knownSize;
        EXPECT_EQ(reader.GetPosition(), 7) << knownSize;
        EXPECT_GE(reader.GetSize(), 7) << knownSize; // a size beyond the end stays until asked
    }
}

TEST(VBufferedFileReaderTest, HandleOwnershipAndRelease)
{
    VTempFolder folder;
    const std::wstring name = folder.WriteFile("f", "abc");
    const std::string path = folder.PathOf("f");

    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    {
        VBufferedFileReader reader(name, fd, 8192);
        EXPECT_EQ(ReadText(reader, 3), "abc");
    }
    EXPECT_FALSE(IsOpenDescriptor(fd)); // owned and closed

    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    {
        VBufferedFileReader reader(name, fd, 8192);
        reader.ReleaseStream();
        EXPECT_EQ(ReadText(reader, 3), "");
    }
    EXPECT_TRUE(IsOpenDescriptor(fd)); // released: its owner keeps it
    ::close(fd);

    // A handle that cannot be wrapped is refused.
    EXPECT_THROW(VBufferedFileReader(name, InvalidFileHandle, 8192), VFileError);
}

TEST(VBufferedFileReaderTest, OpeningAMissingFileRaisesTheSystemError)
{
    VTempFolder folder;
    try
    {
        VBufferedFileReader reader(folder.WidePathOf("missing"), ReadMode, 8192);
        FAIL() << "no exception";
    }
    catch (const VFileError& error)
    {
        EXPECT_EQ(error.ErrorCode, 2);
        EXPECT_EQ(error.FileName, folder.WidePathOf("missing"));
    }
}

// --- Writer ---------------------------------------------------------------------------------------

TEST(VBufferedFileWriterTest, SmallWritesReachTheFileOnFlushOrDestruction)
{
    VTempFolder folder;
    const std::wstring name = folder.WidePathOf("out");
    {
        VBufferedFileWriter writer(name, CreateMode, 8192);
        ASSERT_TRUE(writer.Write("0123456789", 10));
        EXPECT_EQ(writer.GetSize(), 10);
        EXPECT_EQ(writer.GetPosition(), 10);
        EXPECT_EQ(folder.ReadFile("out"), "");
        writer.Flush();
        EXPECT_EQ(folder.ReadFile("out"), "0123456789");
        ASSERT_TRUE(writer.Write("ab", 2));
        EXPECT_EQ(folder.ReadFile("out"), "0123456789");
    }
    EXPECT_EQ(folder.ReadFile("out"), "0123456789ab");
}

TEST(VBufferedFileWriterTest, PendingBytesGoBeforeALargeWrite)
{
    VTempFolder folder;
    const std::string block = CountingBytes(8192);
    {
        VBufferedFileWriter writer(folder.WidePathOf("out"), CreateMode, 8192);
        ASSERT_TRUE(writer.Write("head", 4));
        ASSERT_TRUE(writer.Write(block.data(), 8192));
        EXPECT_EQ(folder.ReadFile("out"), "head" + block); // bypassed the buffer
        ASSERT_TRUE(writer.Write("tail", 4));
        EXPECT_EQ(writer.GetPosition(), 8200);
    }
    EXPECT_EQ(folder.ReadFile("out"), "head" + block + "tail");
}

TEST(VBufferedFileWriterTest, SeekBackOverwritesAndSizeKeepsTheLargestPosition)
{
    VTempFolder folder;
    {
        VBufferedFileWriter writer(folder.WidePathOf("out"), CreateMode, 8192);
        ASSERT_TRUE(writer.Write("abcdef", 6));
        EXPECT_EQ(writer.Seek(0, 0), 0);
        EXPECT_EQ(folder.ReadFile("out"), "abcdef"); // Seek flushes
        ASSERT_TRUE(writer.Write("XY", 2));
        EXPECT_EQ(writer.GetSize(), 6);
        EXPECT_EQ(writer.Seek(0, 2), 6);
        EXPECT_EQ(writer.Seek(-1, 0), 6); // refused
        EXPECT_EQ(writer.Seek(3, 1), 9);  // beyond the end: the next write extends the file
        ASSERT_TRUE(writer.Write("Z", 1));
        EXPECT_EQ(writer.GetSize(), 10);
    }
    EXPECT_EQ(folder.ReadFile("out"), std::string("XYcdef\0\0\0Z", 10));
}

TEST(VBufferedFileWriterTest, ReadWriteModeAppendsAfterSeekToTheEnd)
{
    VTempFolder folder;
    const std::wstring name = folder.WriteFile("out", "existing");
    {
        VBufferedFileWriter writer(name, ReadWriteMode, 8192);
        EXPECT_EQ(writer.GetSize(), 8);
        EXPECT_EQ(writer.Seek(0, 2), 8);
        ASSERT_TRUE(writer.Write("+more", 5));
    }
    EXPECT_EQ(folder.ReadFile("out"), "existing+more");
    {
        VBufferedFileWriter writer(name, CreateMode, 8192); // truncates
        EXPECT_EQ(writer.GetSize(), 0);
    }
    EXPECT_EQ(folder.ReadFile("out"), "");
}

TEST(VBufferedFileWriterTest, OpenFailureUsesTheFixedMessage)
{
    VTempFolder folder;
    struct Case
    {
        std::wstring name;
        uint16_t mode;
    } cases[] = {
        {folder.WidePathOf("no/such/folder"), CreateMode},
        {folder.WidePathOf("missing"), ReadWriteMode},
        {folder.WidePathOf(""), CreateMode},
    };
    for (const auto& c : cases)
    {
        try
        {
            VBufferedFileWriter writer(c.name, c.mode, 8192);
            ADD_FAILURE() << "no exception";
        }
        catch (const VFileError& error)
        {
            EXPECT_STREQ(error.what(), "Unable to open specified file.");
            EXPECT_EQ(error.FileName, c.name);
            EXPECT_EQ(error.ErrorCode, 0);
        }
    }
}

TEST(VBufferedFileWriterTest, CopyPendingCopiesRangesThatEndInThePendingBytes)
{
    VTempFolder folder;
    VBufferedFileWriter writer(folder.WidePathOf("out"), CreateMode, 8192);
    ASSERT_TRUE(writer.Write("0123", 4));
    writer.Flush();
    ASSERT_TRUE(writer.Write("abcdef", 6)); // pending: offsets 4 .. 9
    struct Case
    {
        int64_t position;
        int32_t count;
        int32_t copied;
        std::string data; // the destination, '.' where nothing was copied
    } cases[] = {
        {4, 6, 6, "abcdef"}, {6, 2, 2, "cd"},   {2, 4, 2, "..ab"}, {0, 10, 6, "....abcdef"},
        {8, 3, 0, "..."},    {0, 4, 0, "...."}, {10, 1, 0, "."},   {5, 0, 0, ""},
    };
    for (const auto& c : cases)
    {
        std::string data(static_cast<size_t>(c.count), '.');
        EXPECT_EQ(writer.CopyPending(c.position, data.data(), c.count), c.copied) << c.position;
        EXPECT_EQ(data, c.data) << c.position;
    }
}

// The writer against a plain model of the file: after every step the position and size match,
// and the file holds the model's bytes once flushed.
TEST(VBufferedFileWriterTest, PositionAndSizeInvariantUnderMixedOperations)
{
    VTempFolder folder;
    std::mt19937 random(11);
    std::string model;
    int64_t position = 0;
    VBufferedFileWriter writer(folder.WidePathOf("out"), CreateMode, 8192);
    const auto put = [&](const std::string& bytes)
    {
        if (model.size() < position + bytes.size())
            model.resize(static_cast<size_t>(position) + bytes.size(), '\0');
        model.replace(static_cast<size_t>(position), bytes.size(), bytes);
        position += static_cast<int64_t>(bytes.size());
    };
    for (int step = 0; step < 400; ++step)
    {
        const unsigned kind = random() % 10;
        if (kind < 5)
        {
            const size_t length = random() % 8 == 0 ? 8192 + random() % 9000 : random() % 300;
            const std::string bytes = CountingBytes(length + step).substr(static_cast<size_t>(step));
            ASSERT_TRUE(writer.Write(bytes.data(), static_cast<int32_t>(bytes.size())));
            put(bytes);
        }
        else if (kind < 7)
        {
            const std::string bytes(random() % 50, static_cast<char>('A' + step % 26));
            const auto count = static_cast<int32_t>(bytes.size());
            if (writer.CanBuffer(count))
            {
                writer.AppendToBuffer(bytes.data(), count);
                put(bytes);
            }
        }
        else if (kind < 9)
        {
            const int32_t origin = static_cast<int32_t>(random() % 3);
            const int64_t base = origin == 1   ? position
                                 : origin == 2 ? static_cast<int64_t>(model.size())
                                               : 0;
            const int64_t offset =
                static_cast<int64_t>(random() % 2000) - base + static_cast<int64_t>(model.size()) / 2;
            position = base + offset;
            ASSERT_EQ(writer.Seek(offset, origin), position);
        }
        else
        {
            writer.Flush();
        }
        ASSERT_EQ(writer.GetPosition(), position) << step;
        ASSERT_EQ(writer.GetSize(), static_cast<int64_t>(model.size())) << step;
    }
    writer.FlushToDisk();
    // Bytes past the model (a seek beyond the end that was never written to) are not in the file.
    EXPECT_EQ(folder.ReadFile("out"), model);
}

// A file that cannot grow (the size limit of the process) must not pass for written.
TEST(VBufferedFileWriterTest, WriteErrorsRaiseInsteadOfTruncatingSilently)
{
    VTempFolder folder;
    const std::string path = folder.PathOf("limited");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Exit codes: 0 all as expected, otherwise the number of the failed check.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{10000, 10000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(1);
        const std::string block(6000, 'x');
        try
        {
            VBufferedFileWriter writer(folder.WidePathOf("limited"), CreateMode, 8192);
            writer.Write(block.data(), 6000); // buffered
            writer.Write(block.data(), 6000); // flushes the first 6000: fits
            try
            {
                writer.Flush(); // 12000 bytes would pass the limit
                ::_exit(2);
            }
            catch (const VFileError& error)
            {
                if (std::string(error.what()) != "Unable to write to file" || error.ErrorCode != 0)
                    ::_exit(3);
            }
            // The bytes that did not reach the file are still pending.
            std::string pending(6000, '\0');
            if (writer.GetPosition() != 12000 || writer.CopyPending(6000, pending.data(), 6000) != 6000 ||
                pending != block)
                ::_exit(4);
            try
            {
                writer.Seek(20000, 0); // flushes the pending bytes again: still too large
                ::_exit(5);
            }
            catch (const VFileError&)
            {
            }
        }
        catch (const VFileError&)
        {
            // the destructor does not raise: reaching here means an earlier step threw
            ::_exit(6);
        }
        try
        {
            VBufferedFileWriter writer(folder.WidePathOf("direct"), CreateMode, 8192);
            const std::string large(12000, 'y');
            writer.Write(large.data(), 12000); // a direct write beyond the limit
            ::_exit(7);
        }
        catch (const VFileError& error)
        {
            if (std::string(error.what()) != "Unable to write to file")
                ::_exit(8);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    struct stat info = {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_LE(info.st_size, 10000);
}

// The destructor cannot raise, so a failed final flush goes to the process log.
TEST(VBufferedFileWriterTest, DestructorLogsAWriteItCannotRaise)
{
    VTempFolder folder;
    const std::wstring name = folder.WriteFile("readonly", "");
    const int fd = ::open(folder.PathOf("readonly").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    VLogCapture log;
    {
        VBufferedFileWriter writer(name, fd, 8192);
        ASSERT_TRUE(writer.Write("lost", 4));
        EXPECT_THROW(writer.Flush(), VFileError);
    }
    const std::string logged = log.Finish();
    EXPECT_EQ(CountOccurrences(logged, "Unable to write to file " + folder.PathOf("readonly") +
                                           "\nException details: Unable to write to file"),
              1u)
        << logged;
}

} // namespace
} // namespace Ostrolux

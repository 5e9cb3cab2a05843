#include "foundation/files/BufferedFile.h"

#include "foundation/files/NetworkShare.h"
#include "foundation/system/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Ostrolux
{

namespace
{

// open(2) flags of a class-library file mode; the share flags have no Linux counterpart.
int OpenFlags(uint16_t mode)
{
    if ((mode & FileModeCreate) == FileModeCreate)
        return O_RDWR | O_CREAT | O_TRUNC;
    switch (mode & 0x3)
    {
    case FileModeOpenWrite:
        return O_WRONLY;
    case FileModeOpenReadWrite:
        return O_RDWR;
    default:
        return O_RDONLY;
    }
}

FileHandle OpenForWriting(const std::wstring& fileName, uint16_t mode)
{
    // A UNC name of this computer's own share (or of a mounted share) is opened on the disk.
    const FileHandle handle = Detail::OpenRegularFile(UncToLocalPath(fileName), OpenFlags(mode));
    if (handle == InvalidFileHandle)
        throw VFileError(fileName, std::wstring(L"Unable to open specified file."));
    return handle;
}

FileHandle OpenForReading(const std::wstring& fileName, uint16_t mode)
{
    const FileHandle handle = Detail::OpenRegularFile(fileName, OpenFlags(mode));
    if (handle == InvalidFileHandle)
        throw VFileError(fileName, static_cast<int32_t>(errno != 0 ? errno : EIO));
    ::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
    return handle;
}

// Repeats io(done) (a pread or pwrite of the bytes from done on) until count bytes moved, the
// call moved nothing or failed; returns the number moved.
template <typename Io> int64_t RepeatIo(int64_t count, Io io)
{
    int64_t done = 0;
    while (done < count)
    {
        const ssize_t n = io(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

// A write failure that a destructor cannot raise.
void ReportLostWrite(const std::wstring& fileName, const std::exception& error)
{
    if (VLog* log = CurrentLog)
        log->WriteError(L"Unable to write to file " + fileName, error);
}

} // namespace

// --- Shared part --------------------------------------------------------------------------------

namespace Detail
{

VBufferedFileBase::VBufferedFileBase(const std::wstring& fileName, FileHandle handle, int32_t bufferSize,
                                     bool openedByName, int64_t knownSize)
    : BufferSize(std::max(bufferSize, MinFileBufferSize)), FileName(fileName), Handle(handle),
      OpenedByName(openedByName)
{
    // The handle belongs to this object from here on, so a failure to build it closes the handle.
    if (handle == InvalidFileHandle)
        knownSize = -1; // refused below, as fstat refuses it
    if (knownSize < 0)
    {
        struct stat info = {};
        if (::fstat(handle, &info) != 0)
        {
            const int error = errno != 0 ? errno : EIO;
            CloseHandle();
            throw VFileError(fileName, static_cast<int32_t>(error));
        }
        knownSize = info.st_size;
    }
    Buffer = TakeReadBuffer<unsigned char>(static_cast<size_t>(BufferSize));
    if (!Buffer)
    {
        CloseHandle();
        throw VFileError(fileName, static_cast<int32_t>(ENOMEM));
    }
    Size = knownSize;
}

VBufferedFileBase::~VBufferedFileBase()
{
    CloseHandle();
}

void VBufferedFileBase::CloseHandle()
{
    if (Handle != InvalidFileHandle)
        ::close(Handle);
    Handle = InvalidFileHandle;
}

int64_t VBufferedFileBase::SeekTarget(int64_t offset, int32_t origin) const
{
    const int64_t base = origin == 1 ? Position : origin == 2 ? Size : 0;
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0 || target > MaxFilePosition)
        return -1;
    return target;
}

} // namespace Detail

// --- VBufferedFileWriter ------------------------------------------------------------------------

VBufferedFileWriter::VBufferedFileWriter(const std::wstring& fileName, FileHandle handle, int32_t bufferSize)
    : VBufferedFileBase(fileName, handle, bufferSize, false)
{
}

VBufferedFileWriter::VBufferedFileWriter(const std::wstring& fileName, uint16_t mode, int32_t bufferSize)
    : VBufferedFileBase(fileName, OpenForWriting(fileName, mode), bufferSize, true)
{
}

VBufferedFileWriter::~VBufferedFileWriter()
{
    try
    {
        Flush();
    }
    catch (const std::exception& error)
    {
        ReportLostWrite(FileName, error);
    }
}

void VBufferedFileWriter::WriteAt(int64_t offset, const void* data, int64_t count)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    const int64_t written = RepeatIo(
        count, [&](int64_t done)
        { return ::pwrite(Handle, bytes + done, static_cast<size_t>(count - done), offset + done); });
    if (written < count)
        throw VFileError(FileName, std::wstring(L"Unable to write to file"));
}

bool VBufferedFileWriter::Write(const void* data, int32_t count)
{
    if (count < 0)
        return false;
    if (!CanBuffer(count))
    {
        Flush();
        if (count >= BufferSize)
        {
            // A whole buffer or more goes straight to the file.
            WriteAt(Position, data, count);
            Position += count;
            BufferStart = Position;
            Size = std::max(Size, Position);
            return true;
        }
    }
    AppendToBuffer(data, count);
    return true;
}

void VBufferedFileWriter::Flush()
{
    if (BufferCount > 0)
        WriteAt(BufferStart, Buffer.get(), BufferCount); // on failure the pending bytes stay
    BufferStart = Position;
    BufferCount = 0;
}

void VBufferedFileWriter::FlushToDisk()
{
    Flush();
    if (::fsync(Handle) != 0)
        throw VFileError(FileName, static_cast<int32_t>(errno != 0 ? errno : EIO));
}

int64_t VBufferedFileWriter::Seek(int64_t offset, int32_t origin)
{
    Flush();
    const int64_t target = SeekTarget(offset, origin);
    if (target >= 0)
        Position = BufferStart = target;
    return Position;
}

bool VBufferedFileWriter::CanBuffer(int32_t count) const
{
    return count >= 0 && Position >= BufferStart && Position - BufferStart + count <= BufferSize;
}

void VBufferedFileWriter::AppendToBuffer(const void* data, int32_t count)
{
    if (!CanBuffer(count))
    {
        Write(data, count);
        return;
    }
    if (count > 0)
        std::memcpy(Buffer.get() + (Position - BufferStart), data, static_cast<size_t>(count));
    BufferCount += count;
    Position += count;
    Size = std::max(Size, Position);
}

int32_t VBufferedFileWriter::CopyPending(int64_t position, void* data, int32_t count) const
{
    const int64_t pendingEnd = BufferStart + BufferCount;
    if (count <= 0 || position < 0 || position + count > pendingEnd || position + count <= BufferStart)
        return 0;
    const int64_t from = std::max(position, BufferStart);
    const auto n = static_cast<int32_t>(position + count - from);
    std::memcpy(static_cast<unsigned char*>(data) + (from - position), Buffer.get() + (from - BufferStart),
                static_cast<size_t>(n));
    return n;
}

// --- VBufferedFileReader ------------------------------------------------------------------------

VBufferedFileReader::VBufferedFileReader(const std::wstring& fileName, FileHandle handle, int32_t bufferSize)
    : VBufferedFileBase(fileName, handle, bufferSize, false), ReadAheadLimit(BufferSize), Window(BufferSize),
      Capacity(BufferSize)
{
}

VBufferedFileReader::VBufferedFileReader(const std::wstring& fileName, FileHandle handle, int32_t bufferSize,
                                         int64_t knownSize)
    : VBufferedFileBase(fileName, handle, bufferSize, false, knownSize), ReadAheadLimit(BufferSize),
      Window(BufferSize), Capacity(BufferSize)
{
}

VBufferedFileReader::VBufferedFileReader(const std::wstring& fileName, uint16_t mode, int32_t bufferSize)
    : VBufferedFileBase(fileName, OpenForReading(fileName, mode), bufferSize, true),
      ReadAheadLimit(BufferSize), Window(BufferSize), Capacity(BufferSize)
{
}

void VBufferedFileReader::HoldPrefix(std::shared_ptr<const char[]> bytes, int32_t count)
{
    Prefix = std::move(bytes);
    PrefixCount = Prefix ? std::max(count, 0) : 0;
}

void VBufferedFileReader::SetReadAheadLimit(int32_t limit)
{
    ReadAheadLimit = std::max(limit / BufferSize * BufferSize, BufferSize);
}

int64_t VBufferedFileReader::ReadAt(int64_t offset, void* data, int64_t count) const
{
    // The end of the file or a failing read give fewer bytes.
    auto* bytes = static_cast<unsigned char*>(data);
    return RepeatIo(count,
                    [&](int64_t done) -> ssize_t
                    {
                        // A read that came short at the known size has met the end: another would
                        // return nothing. (A file that grows on is followed by the next request,
                        // which finds the new bytes as a request past any end does.)
                        if (done > 0 && offset + done == Size)
                            return 0;
                        return ::pread(Handle, bytes + done, static_cast<size_t>(count - done),
                                       offset + done);
                    });
}

bool VBufferedFileReader::LoadWindow(int32_t count)
{
    int64_t start = Position - Position % BufferSize;
    int64_t window = BufferSize;
    if (ReadAheadLimit > BufferSize)
    {
        // A walk in small steps (a record's trailer read ahead of its body, say): the window doubles.
        const bool following =
            BufferCount > 0 && start >= BufferStart - Window && start <= BufferStart + BufferCount + Window;
        if (following)
        {
            window = std::min<int64_t>(int64_t{Window} * 2, ReadAheadLimit);
            // Moving on, the window keeps the block before the one requested, where the walk often
            // comes back to (the body of the record whose trailer it has just read).
            if (start > BufferStart && start - BufferSize >= BufferStart)
                start -= BufferSize;
        }
        // A small request across blocks: a window that holds it, so that what follows is buffered too.
        const int64_t needed = Position - start + count;
        if (needed > window && count <= window)
            window = (needed + BufferSize - 1) / BufferSize * BufferSize;
        // Nothing is loaded beyond the known end of the file: a wider request there goes to the file.
        window = std::min(window, std::max<int64_t>(Size - start, BufferSize));
    }
    // The range leaves the window (or the window the limit): read it directly and keep the buffered bytes.
    if (Position - start + count > window || window > ReadAheadLimit)
        return false;
    if (window > Capacity)
    {
        // Grown to the limit at once (a scan reads file after file through windows of that width,
        // and TakeReadBuffer keeps such buffers for the next reader); a failed allocation keeps the
        // smaller buffer.
        VReadBuffer<unsigned char> wider = TakeReadBuffer<unsigned char>(static_cast<size_t>(ReadAheadLimit));
        if (!wider)
            return false;
        Buffer = std::move(wider);
        Capacity = ReadAheadLimit;
    }
    Window = static_cast<int32_t>(window);
    BufferStart = start;
    BufferCount = static_cast<int32_t>(ReadAt(BufferStart, Buffer.get(), window));
    return true;
}

int32_t VBufferedFileReader::Peek(void* data, int32_t count)
{
    if (count <= 0 || !Buffer)
        return 0;
    if (Position + count <= PrefixCount)
    {
        std::memcpy(data, Prefix.get() + Position, static_cast<size_t>(count));
        return count;
    }
    if (IsBuffered(count))
    {
        std::memcpy(data, Buffer.get() + (Position - BufferStart), static_cast<size_t>(count));
        return count;
    }
    if (!LoadWindow(count))
        return static_cast<int32_t>(ReadAt(Position, data, count));
    const int64_t r = Position - BufferStart;
    const int64_t n = std::min<int64_t>(count, BufferCount - r);
    if (n <= 0)
        return 0;
    std::memcpy(data, Buffer.get() + r, static_cast<size_t>(n));
    return static_cast<int32_t>(n);
}

int32_t VBufferedFileReader::Read(void* data, int32_t count)
{
    const int32_t n = Peek(data, count);
    Position += n;
    if (Position > Size)
    {
        // The file may have grown while being read.
        struct stat info = {};
        if (::fstat(Handle, &info) == 0)
            Size = info.st_size;
    }
    return n;
}

int64_t VBufferedFileReader::Seek(int64_t offset, int32_t origin)
{
    const int64_t target = SeekTarget(offset, origin);
    if (target >= 0)
        Position = target;
    return Position;
}

bool VBufferedFileReader::IsBuffered(int32_t count) const
{
    const int64_t d = Position - BufferStart;
    return count >= 0 && d >= 0 && d <= BufferCount - int64_t{count};
}

VBufferedFileReader::~VBufferedFileReader() = default;

void VBufferedFileReader::ReleaseStream()
{
    Prefix.reset();
    PrefixCount = 0;
    Buffer.reset();
    BufferCount = 0;
    Capacity = 0;
    // A file opened by name has no other owner, so its descriptor is closed all the same.
    if (OpenedByName)
        CloseHandle();
    Handle = InvalidFileHandle;
}

} // namespace Ostrolux

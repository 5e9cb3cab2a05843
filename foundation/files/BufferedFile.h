#pragma once

#include "foundation/files/File.h"
#include "foundation/files/ReadBuffer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ostrolux
{

// Open modes of the buffered streams opened by name (the values of the class library's file-mode
// flags). A mode is one access value, or FileModeCreate, combined with a share flag. Share flags are
// accepted and have no effect: Linux has no mandatory share modes.
inline constexpr uint16_t FileModeCreate = 0xFF00;        // create or truncate, read and write
inline constexpr uint16_t FileModeOpenRead = 0x0000;      // existing file, read only
inline constexpr uint16_t FileModeOpenWrite = 0x0001;     // existing file, write only
inline constexpr uint16_t FileModeOpenReadWrite = 0x0002; // existing file, read and write
inline constexpr uint16_t FileModeShareDenyWrite = 0x0020;

// The smallest buffer of the buffered streams; a larger requested size is used as it is.
inline constexpr int32_t MinFileBufferSize = 8192;

namespace Detail
{
// What the buffered reader and writer share: the buffer, the logical position, the known size and the
// descriptor. An object built on a handle owns that handle and closes it when destroyed.
class VBufferedFileBase
{
public:
    VBufferedFileBase(const VBufferedFileBase&) = delete;
    VBufferedFileBase& operator=(const VBufferedFileBase&) = delete;

    int64_t GetPosition() const { return Position; }
    int64_t GetSize() const { return Size; }

protected:
    // On an open handle, which passes to the object (and is closed when the object cannot be built).
    // openedByName: the object opened the handle itself, so nothing else can close it.
    // knownSize: the handle's size as its opener has just read it, or -1 to ask the system.
    VBufferedFileBase(const std::wstring& fileName, FileHandle handle, int32_t bufferSize, bool openedByName,
                      int64_t knownSize = -1);
    ~VBufferedFileBase();

    // The target of a Seek (origin 1: from Position, 2: from Size, any other: from the start), or -1
    // when it would be negative or beyond MaxFilePosition.
    int64_t SeekTarget(int64_t offset, int32_t origin) const;
    void CloseHandle();

    int32_t BufferSize;
    VReadBuffer<unsigned char> Buffer;
    int64_t BufferStart = 0;
    int32_t BufferCount = 0;
    std::wstring FileName;
    int64_t Position = 0;
    int64_t Size = 0;
    FileHandle Handle = InvalidFileHandle;
    bool OpenedByName = false;
};
} // namespace Detail

// Write-behind buffer over a file. Invariants: the pending bytes end at the logical position
// (Position = BufferStart + BufferCount) and Size is at least the largest position written.
// A write that the file does not take raises VFileError ("Unable to write to file"). The destructor
// flushes but cannot raise: it logs a failure, so callers that must know call Flush first.
class VBufferedFileWriter : public Detail::VBufferedFileBase
{
public:
    VBufferedFileWriter(const std::wstring& fileName, FileHandle handle, int32_t bufferSize);
    // Opens the file (the name mapped by UncToLocalPath) in one of the FileMode* modes; a failure
    // raises VFileError (fileName, "Unable to open specified file.").
    VBufferedFileWriter(const std::wstring& fileName, uint16_t mode, int32_t bufferSize);
    ~VBufferedFileWriter();

    // Takes count bytes at the position; true when all were taken.
    bool Write(const void* data, int32_t count);
    // Writes the pending bytes at their offset.
    void Flush();
    // Flush, then commits the file to disk; a failure raises VFileError (FileName, errno).
    void FlushToDisk();
    // Flushes, then moves the position (beyond the end is allowed; a negative target, or one beyond
    // MaxFilePosition, is refused and the position kept); returns the new position.
    int64_t Seek(int64_t offset, int32_t origin);
    // True when count more bytes fit into the buffer at the position.
    bool CanBuffer(int32_t count) const;
    // Copies count bytes into the buffer (callers test CanBuffer first; bytes that do not fit go
    // through Write). Position and Size grow as with Write.
    void AppendToBuffer(const void* data, int32_t count);
    // Copies the pending bytes of [position, position + count) to the matching place in data when the
    // range ends within the pending bytes (a range starting before them gets its overlapping tail);
    // returns the number copied, 0 when the range ends beyond the pending bytes.
    int32_t CopyPending(int64_t position, void* data, int32_t count) const;

private:
    // Writes all count bytes at offset; raises VFileError when the file does not take them.
    void WriteAt(int64_t offset, const void* data, int64_t count);
};

// Read-ahead buffer over a file, loading blocks aligned on the buffer size. Requests that straddle a
// block boundary or exceed a block go straight to the file and leave the buffered block alone.
// A failing read or the end of the file give fewer bytes, never an exception.
//
// With a read-ahead limit above the buffer size (SetReadAheadLimit), a walk that moves through the
// file in small steps loads wider windows: each load that starts near the previous window (less
// than its width before its start or beyond its end) doubles the window, up to the limit; any other
// load starts again at one block. A window still starts on a block boundary, and a small request that
// straddles blocks loads a window wide enough to hold it, so that the next request finds its bytes too.
// Requests wider than the window still go straight to the file. The bytes read are the same in
// every case; only the number of system calls changes. A buffer grown for wider windows is as wide
// as the limit; when its reader goes, it is kept for the next reader (see TakeReadBuffer: 4 MiB at
// the read-ahead of VBlockFile), so that a scan does not allocate one for every file it reads.
class VBufferedFileReader : public Detail::VBufferedFileBase
{
public:
    VBufferedFileReader(const std::wstring& fileName, FileHandle handle, int32_t bufferSize);
    // The same for a handle whose size its opener has just read (from the status of the open).
    VBufferedFileReader(const std::wstring& fileName, FileHandle handle, int32_t bufferSize,
                        int64_t knownSize);
    // Opens the file for reading; a failure raises VFileError (fileName, errno).
    VBufferedFileReader(const std::wstring& fileName, uint16_t mode, int32_t bufferSize);
    ~VBufferedFileReader();

    // Copies up to count bytes from the position without moving it; returns the number copied.
    int32_t Peek(void* data, int32_t count);
    // Peek, then moves past the bytes copied; refreshes the known size when reading past it.
    int32_t Read(void* data, int32_t count);
    // Moves the position only (origin as for the writer, 2 counting from the known size); a target
    // that the writer refuses is refused here too. Returns the new position.
    int64_t Seek(int64_t offset, int32_t origin);
    // True when the count bytes from the position all lie in the buffer.
    bool IsBuffered(int32_t count) const;
    // Frees the buffer and forgets the handle without closing it (its owner keeps it); the reader
    // reads nothing afterwards.
    void ReleaseStream();
    // The widest window that a forward walk may load (rounded down to whole blocks); at most the
    // buffer size (the default) turns read-ahead off.
    void SetReadAheadLimit(int32_t limit);
    // The first count bytes of the file, read before by the reader's owner (a fingerprint reads the
    // whole file): a request that lies within them is copied from there without a system call, until
    // the reader goes. They are the bytes as they were read then.
    void HoldPrefix(std::shared_ptr<const char[]> bytes, int32_t count);

private:
    int64_t ReadAt(int64_t offset, void* data, int64_t count) const;
    // Loads the window for a request of count bytes at Position that the buffer does not hold;
    // false when the request is to go straight to the file.
    bool LoadWindow(int32_t count);

    std::shared_ptr<const char[]> Prefix;
    int32_t PrefixCount = 0;
    int32_t ReadAheadLimit = 0;
    // The width of the last window loaded, and the size of the buffer's allocation.
    int32_t Window = 0;
    int32_t Capacity = 0;
};

} // namespace Ostrolux

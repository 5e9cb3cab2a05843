#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <type_traits>

namespace Ostrolux
{

class VDateTime;
class VBufferedFileReader;

// An open file descriptor, or InvalidFileHandle while closed.
using FileHandle = int;
inline constexpr FileHandle InvalidFileHandle = -1;

// The largest logical position a file object accepts: far beyond any file a file system holds, and
// low enough that a position plus any count cannot overflow.
inline constexpr int64_t MaxFilePosition = int64_t{1} << 62;

// The exception of every file failure. The message never holds the file name: whoever reports the
// error reads FileName separately.
class VFileError : public std::runtime_error
{
public:
    // Message alone: empty FileName, ErrorCode 0.
    explicit VFileError(const std::string& message);
    // Message for a named file (narrowed by WideToNarrow); ErrorCode 0.
    VFileError(const std::wstring& fileName, const std::wstring& message);
    // A system error (errno) of a named file; the message is SystemErrorMessage(errorCode).
    VFileError(const std::wstring& fileName, int32_t errorCode);

    std::wstring FileName;
    int32_t ErrorCode = 0;
};

// The system's text for an errno value followed by the value in parentheses: "<text> (<code>)".
std::string SystemErrorMessage(int32_t code);

// Why a file or folder cannot be used, for a message that names it: "it is a symbolic link" (ELOOP,
// the programs do not follow links to their own files), "it is not a folder" (ENOTDIR), "it belongs to
// another user" (EPERM), "it is not a regular file" (EISDIR, EINVAL: a folder, FIFO, socket or device
// where a file belongs), else SystemErrorMessage.
std::wstring FileErrorReason(int32_t code);

// File access by descriptor. The logical position and a cached size are held in the object, so
// positioning costs no system call; the size is asked of the system only when the end may have been
// reached. VFile itself never opens or closes a descriptor.
class VFile
{
public:
    VFile() = default;
    VFile(const VFile&) = delete;
    VFile& operator=(const VFile&) = delete;
    virtual ~VFile() = default;

    virtual bool IsOpen() const { return Handle != InvalidFileHandle; }
    virtual void Open(const std::wstring& fileName) = 0;
    virtual void Close() = 0;
    // True when Position has reached the file's size; the size is queried (and cached) only when the
    // cached size says the end may have been reached, so a growing file is not at its end early.
    virtual bool IsEof();
    virtual int64_t GetPosition() const { return Position; }
    // origin 0: from the start, 1: from Position, 2: from the end; any other origin keeps Position.
    // A negative target (or one beyond MaxFilePosition) is refused: false, Position unchanged. A target
    // beyond the end of the file is allowed.
    virtual bool Seek(int64_t offset, int32_t origin);
    // The file's size from the system (also stored as the cached size); raises VFileError.
    virtual int64_t GetSize();
    // The last-write time, UTC, whole milliseconds; raises VFileError.
    virtual VDateTime GetLastWriteTime();
    virtual FileHandle GetHandle() const { return Handle; }
    virtual void SetHandle(FileHandle handle) { Handle = handle; }
    virtual bool SetPosition(int64_t offset) { return Seek(offset, 0); }
    virtual void SetCachedSize(int64_t size) { CachedSize = size; }
    virtual int64_t GetCachedSize() const { return CachedSize; }

    // The name given to Open, exactly as passed; kept after closing and after a failed open.
    const std::wstring& GetFileName() const { return FileName; }

protected:
    std::wstring FileName;
    FileHandle Handle = InvalidFileHandle;
    int64_t Position = 0;
    int64_t CachedSize = -1;
};

// A read-only, sequentially read file that reads through a block buffer of 8192-byte blocks, which
// widens up to 256 KiB while a walk steps forward (VBufferedFileReader's read-ahead). Files that
// another process is still writing can be read. Multi-byte values arrive in the file's byte order.
class VBlockFile : public VFile
{
public:
    VBlockFile();
    // Opens the file; a failure raises VFileError.
    explicit VBlockFile(const std::wstring& fileName);
    ~VBlockFile() override;

    void Open(const std::wstring& fileName) override;
    void Close() override;
    void SetHandle(FileHandle handle) override;

    // Copies up to count bytes from the position without moving it; returns the number copied.
    virtual int32_t Peek(void* buffer, int32_t count);
    // Copies up to count bytes from the position and moves past them; returns the number read.
    virtual int32_t Read(void* buffer, int32_t count);
    // Read; *bytesRead gets the number read; true when all count bytes were read.
    virtual bool ReadExact(void* buffer, int32_t count, int32_t* bytesRead);
    // A line ended by "\n", "\r\n" or "\r" (consumed, not returned) of at most maxLength + 1 bytes;
    // longer lines continue at the next call. An empty line and the end of the file both give the
    // empty text (tell them apart with IsEof).
    virtual std::wstring ReadLine(int32_t maxLength);

    // Reads one fixed-size value of 1, 2, 4 or 8 bytes; true when all its bytes were read.
    template <typename T>
    requires(std::is_arithmetic_v<T> &&
             (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8)) bool ReadValue(T& value)
    {
        return Read(&value, static_cast<int32_t>(sizeof value)) == static_cast<int32_t>(sizeof value);
    }

    // A text field stored in length bytes rounded up to a multiple of 4, ending at its first zero
    // byte; true when at least one byte was read.
    bool ReadPaddedString(std::wstring& text, int32_t length);
    // An int32 count, then that many bytes (narrow) or UTF-16LE code units (wide); the text ends at
    // the first zero. A count <= 0 gives the empty text (true when the count was read); otherwise
    // true when at least one byte of the text was read.
    bool ReadCountedString(std::string& text);
    bool ReadCountedString(std::wstring& text);
    // True when the bytes ahead (up to 8192 of them) are all zero; the position does not move.
    bool IsZeroAhead();
    // The file's first count bytes as read before through this file (a fingerprint of the whole
    // file): reads within them are served from there, without system calls, until the file is
    // closed or opened again.
    void HoldPrefix(std::shared_ptr<const char[]> bytes, int32_t count);

private:
    // Reads up to count bytes, in pieces, into bytes; allocation grows only with what was read.
    int64_t ReadBytes(std::string& bytes, int64_t count);
    // An int32 count, then count * unitSize bytes; the result of ReadCountedString.
    bool ReadCountedBytes(std::string& bytes, int64_t unitSize);
    void DestroyReader();
    // Builds Reader on the handle (which it owns from then on; knownSize as for VBufferedFileReader)
    // and takes the handle.
    void AttachReader(FileHandle handle, int64_t knownSize);
    void ReleaseHeldPrefix();

    std::unique_ptr<VBufferedFileReader> Reader;
    // The prefix given to HoldPrefix (also held by Reader), which Read serves itself.
    std::shared_ptr<const char[]> Held;
    int32_t HeldCount = 0;
};

// Byte-order helpers; none of the VBlockFile reads swaps bytes.
constexpr uint16_t SwapBytes(uint16_t value)
{
    return static_cast<uint16_t>((value >> 8) | (value << 8));
}

constexpr int16_t SwapBytes(int16_t value)
{
    return static_cast<int16_t>(SwapBytes(static_cast<uint16_t>(value)));
}

constexpr uint32_t SwapBytes(uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

constexpr int32_t SwapBytes(int32_t value)
{
    return static_cast<int32_t>(SwapBytes(static_cast<uint32_t>(value)));
}

// The IEEE single whose bit pattern is the four big-endian bytes at p.
inline float ReadBigEndianFloat(const unsigned char* p)
{
    const uint32_t bits = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    return std::bit_cast<float>(bits);
}

// The IEEE double whose bit pattern is the eight big-endian bytes at p.
inline double ReadBigEndianDouble(const unsigned char* p)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | p[i];
    return std::bit_cast<double>(bits);
}

namespace Detail
{
// Platform::OpenRegularFile for a wide file name (UTF-8 on disk): only a regular file is accepted,
// opening never blocks, and mode applies to a file that O_CREAT creates. A name with no exact UTF-8
// form is refused (EINVAL). Returns the descriptor, or -1 with errno set; status (when not null) gets
// the file's status as opened.
FileHandle OpenRegularFile(const std::wstring& path, int flags, mode_t mode = 0666,
                           struct stat* status = nullptr);
} // namespace Detail

} // namespace Ostrolux

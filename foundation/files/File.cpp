#include "foundation/files/File.h"

#include "foundation/files/BufferedFile.h"
#include "foundation/files/NetworkShare.h"
#include "foundation/text/Encoding.h"
#include "foundation/time/DateTime.h"
#include "platform/FileWrite.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace Ostrolux
{

namespace
{

constexpr int32_t BlockSize = 8192;
// The widest window of the block buffer: reader walks that step forward through a recording in small
// reads then cost one system call per 256 KiB rather than one per block or record.
constexpr int32_t ReadAheadLimit = 256 * 1024;
// Piece size of reads whose length comes from the file or the caller, so that memory grows only
// with the bytes that really arrive.
constexpr int64_t ReadPieceSize = 65536;

int32_t ErrnoOr(int32_t fallback)
{
    return errno != 0 ? errno : fallback;
}

} // namespace

// --- VFileError ---------------------------------------------------------------------------------

VFileError::VFileError(const std::string& message) : std::runtime_error(message) {}

VFileError::VFileError(const std::wstring& fileName, const std::wstring& message)
    : std::runtime_error(WideToNarrow(message)), FileName(fileName)
{
}

VFileError::VFileError(const std::wstring& fileName, int32_t errorCode)
    : std::runtime_error(SystemErrorMessage(errorCode)), FileName(fileName), ErrorCode(errorCode)
{
}

std::string SystemErrorMessage(int32_t code)
{
    char buffer[256];
    // The GNU form returns the text, which may or may not lie in the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    char number[16];
    const auto end = std::to_chars(number, number + sizeof number, code).ptr;
    std::string message = text != nullptr ? text : "";
    message += " (";
    message.append(number, end);
    message += ')';
    return message;
}

std::wstring FileErrorReason(int32_t code)
{
    switch (code)
    {
    case ELOOP:
        return L"it is a symbolic link";
    case ENOTDIR:
        return L"it is not a folder";
    case EPERM:
        return L"it belongs to another user";
    case EISDIR:
    case EINVAL:
        return L"it is not a regular file";
    default:
        return Utf8ToWide(SystemErrorMessage(code));
    }
}

// --- Opening ------------------------------------------------------------------------------------

namespace Detail
{

FileHandle OpenRegularFile(const std::wstring& path, int flags, mode_t mode, struct stat* status)
{
    // A name that has no exact UTF-8 form (an embedded zero, a surrogate, a value outside Unicode)
    // would open some other file.
    const bool unrepresentable =
        std::any_of(path.begin(), path.end(),
                    [](wchar_t c)
                    {
                        const auto code = static_cast<uint32_t>(c);
                        return code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF;
                    });
    if (unrepresentable)
    {
        errno = EINVAL;
        return InvalidFileHandle;
    }
    return Platform::OpenRegularFile(WideToUtf8(path), flags, mode, status);
}

} // namespace Detail

// --- VFile --------------------------------------------------------------------------------------

bool VFile::IsEof()
{
    return Position >= CachedSize && Position >= GetSize();
}

bool VFile::Seek(int64_t offset, int32_t origin)
{
    int64_t base = 0;
    switch (origin)
    {
    case 0:
        break;
    case 1:
        base = Position;
        break;
    case 2:
        base = GetSize();
        break;
    default:
        return true;
    }
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0 || target > MaxFilePosition)
        return false;
    Position = target;
    return true;
}

int64_t VFile::GetSize()
{
    struct stat info = {};
    if (::fstat(Handle, &info) != 0)
        throw VFileError(FileName, ErrnoOr(EIO));
    CachedSize = info.st_size;
    return CachedSize;
}

VDateTime VFile::GetLastWriteTime()
{
    struct stat info = {};
    if (::fstat(Handle, &info) != 0)
        throw VFileError(FileName, ErrnoOr(EIO));
    FILETIME fileTime{};
    if (!UnixTimeToFileTime(info.st_mtim, fileTime))
        return VDateTime::Invalid();
    return VDateTime::FromFileTime(fileTime);
}

// --- VBlockFile ---------------------------------------------------------------------------------

VBlockFile::VBlockFile() = default;

VBlockFile::VBlockFile(const std::wstring& fileName)
{
    Open(fileName);
}

VBlockFile::~VBlockFile()
{
    DestroyReader();
}

void VBlockFile::DestroyReader()
{
    if (!IsOpen())
        return;
    Reader.reset(); // closes the handle
    ReleaseHeldPrefix();
    VBlockFile::SetHandle(InvalidFileHandle);
}

void VBlockFile::Open(const std::wstring& fileName)
{
    if (IsOpen())
        Close();
    FileName = fileName;
    // A UNC name of this computer's own share (or of a mounted share) is opened on the disk.
    struct stat status = {};
    const FileHandle handle = Detail::OpenRegularFile(UncToLocalPath(fileName), O_RDONLY, 0, &status);
    if (handle == InvalidFileHandle)
        throw VFileError(fileName, ErrnoOr(EIO));
    // Sequential reading of large recordings is the main use.
    ::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Reader owns the handle from here on; it starts from the size the open has just read.
    AttachReader(handle, status.st_size);
    SetPosition(0);
    SetCachedSize(-1);
}

void VBlockFile::Close()
{
    Reader.reset();
    ReleaseHeldPrefix();
    VBlockFile::SetHandle(InvalidFileHandle);
}

void VBlockFile::SetHandle(FileHandle handle)
{
    AttachReader(handle, -1);
}

void VBlockFile::AttachReader(FileHandle handle, int64_t knownSize)
{
    if (handle != InvalidFileHandle)
    {
        Reader = std::make_unique<VBufferedFileReader>(FileName, handle, BlockSize, knownSize);
        Reader->SetReadAheadLimit(ReadAheadLimit);
        ReleaseHeldPrefix();
    }
    VFile::SetHandle(handle);
}

int32_t VBlockFile::Peek(void* buffer, int32_t count)
{
    if (!Reader)
        return 0;
    if (Reader->GetPosition() != Position)
        Reader->Seek(Position, 0);
    return Reader->Peek(buffer, count);
}

int32_t VBlockFile::Read(void* buffer, int32_t count)
{
    // Within the held prefix: copied from there at once, as the reader would copy it (a prefix is
    // held only while Reader is there; the reader's position follows at its next use).
    if (count > 0 && Position >= 0 && Position <= int64_t{HeldCount} - count)
    {
        std::memcpy(buffer, Held.get() + Position, static_cast<size_t>(count));
        Position += count;
        CachedSize = Reader->GetSize();
        return count;
    }
    if (!Reader)
        return 0;
    if (Reader->GetPosition() != Position)
        Reader->Seek(Position, 0);
    const int32_t n = Reader->Read(buffer, count);
    Position = Reader->GetPosition();
    CachedSize = Reader->GetSize();
    return n;
}

bool VBlockFile::ReadExact(void* buffer, int32_t count, int32_t* bytesRead)
{
    const int32_t n = Read(buffer, count);
    if (bytesRead != nullptr)
        *bytesRead = n;
    return n == count;
}

std::wstring VBlockFile::ReadLine(int32_t maxLength)
{
    // Read in pieces, so any maxLength works without a buffer sized by it.
    const int64_t limit = int64_t{maxLength} + 1;
    std::string line;
    std::array<char, 2048> piece;
    while (static_cast<int64_t>(line.size()) < limit)
    {
        const int64_t pieceStart = Position;
        const auto wanted =
            static_cast<int32_t>(std::min<int64_t>(piece.size(), limit - static_cast<int64_t>(line.size())));
        const int32_t n = Read(piece.data(), wanted);
        const auto end =
            std::find_if(piece.begin(), piece.begin() + n, [](char c) { return c == '\n' || c == '\r'; });
        const auto lineBytes = static_cast<int32_t>(end - piece.begin());
        line.append(piece.data(), lineBytes);
        if (lineBytes < n)
        {
            Position = pieceStart + lineBytes + 1;
            // A "\r" followed by "\n" ends the line together, also when the "\n" lies beyond the bytes
            // read so far.
            char next = 0;
            if (*end == '\r' && Peek(&next, 1) == 1 && next == '\n')
                ++Position;
            break;
        }
        if (n < wanted)
            break; // end of the file
    }
    return NarrowToWide(line);
}

int64_t VBlockFile::ReadBytes(std::string& bytes, int64_t count)
{
    bytes.clear();
    while (static_cast<int64_t>(bytes.size()) < count)
    {
        const int64_t wanted = std::min(ReadPieceSize, count - static_cast<int64_t>(bytes.size()));
        const size_t old = bytes.size();
        bytes.resize(old + static_cast<size_t>(wanted));
        const int32_t n = Read(bytes.data() + old, static_cast<int32_t>(wanted));
        bytes.resize(old + static_cast<size_t>(n));
        if (n < wanted)
            break;
    }
    return static_cast<int64_t>(bytes.size());
}

bool VBlockFile::ReadPaddedString(std::wstring& text, int32_t length)
{
    const int64_t padded = (int64_t{length} + 3) / 4 * 4;
    std::string bytes;
    const int64_t n = padded > 0 ? ReadBytes(bytes, padded) : 0;
    text = NarrowToWide(bytes); // ends at the first zero byte
    return n > 0;
}

bool VBlockFile::ReadCountedBytes(std::string& bytes, int64_t unitSize)
{
    bytes.clear();
    int32_t count = 0;
    if (!ReadValue(count))
        return false;
    return count <= 0 || ReadBytes(bytes, count * unitSize) > 0;
}

bool VBlockFile::ReadCountedString(std::string& text)
{
    const bool result = ReadCountedBytes(text, 1);
    text.resize(std::strlen(text.c_str())); // up to the first zero byte
    return result;
}

bool VBlockFile::ReadCountedString(std::wstring& text)
{
    std::string bytes;
    const bool result = ReadCountedBytes(bytes, 2);
    // Up to the first zero code unit; an odd last byte is no whole code unit.
    size_t units = 0;
    while (units * 2 + 1 < bytes.size() && (bytes[units * 2] != 0 || bytes[units * 2 + 1] != 0))
        ++units;
    text = FromUtf16Le(std::string_view(bytes).substr(0, units * 2));
    return result;
}

void VBlockFile::HoldPrefix(std::shared_ptr<const char[]> bytes, int32_t count)
{
    if (!Reader)
        return;
    Held = bytes;
    HeldCount = Held ? std::max(count, 0) : 0;
    Reader->HoldPrefix(std::move(bytes), count);
}

void VBlockFile::ReleaseHeldPrefix()
{
    Held.reset();
    HeldCount = 0;
}

bool VBlockFile::IsZeroAhead()
{
    const int64_t start = Position;
    const int64_t k = std::min<int64_t>(GetSize() - Position, BlockSize);
    if (k < 0)
        return false;
    std::array<unsigned char, BlockSize> bytes;
    const int32_t n = Read(bytes.data(), static_cast<int32_t>(k));
    Position = start;
    return n < k || std::all_of(bytes.begin(), bytes.begin() + n, [](unsigned char b) { return b == 0; });
}

} // namespace Ostrolux

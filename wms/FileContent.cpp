/*
 * Reads a whole file into memory under a size cap, and replaces a file by writing a temporary file
 * beside it, syncing and closing it, then renaming it over the target. Both functions first
 * convert the wide path to a system path. Each holds its descriptor in VDescriptor, so every early
 * return closes it.
 */
#include "wms/FileContent.h"

#include "foundation/files/FileSystem.h"
#include "platform/FileWrite.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Ostrolux
{

namespace
{

// Owns one descriptor and closes it on destruction unless it is negative (a failed open) or Close
// already ran; copying is deleted so no descriptor is closed twice.
class VDescriptor
{
public:
    explicit VDescriptor(int fd) : Fd(fd) {}
    ~VDescriptor()
    {
        if (Fd >= 0)
            close(Fd);
    }
    VDescriptor(const VDescriptor&) = delete;
    VDescriptor& operator=(const VDescriptor&) = delete;

    // Closes now; false when the close reports an error (a write that did not reach the disk).
    bool Close()
    {
        const int fd = Fd;
        // Cleared before closing so the destructor never closes it a second time, even when close
        // fails.
        Fd = -1;
        return fd < 0 || close(fd) == 0;
    }

    int Fd;
};

} // namespace

bool ReadFileContent(const std::wstring& path, size_t maxSize, std::string& bytes)
{
    std::string systemPath;
    if (!Detail::ToSystemPath(path, systemPath))
        return false;
    VDescriptor file(Platform::OpenRegularFile(systemPath, O_RDONLY));
    struct stat status;
    // The size from fstat rejects an oversized file before any read; the loop checks again because
    // the bytes read can differ from that size.
    if (file.Fd < 0 || fstat(file.Fd, &status) != 0 || static_cast<uint64_t>(status.st_size) > maxSize)
        return false;
    std::string content;
    char buffer[65536];
    for (;;)
    {
        const ssize_t count = read(file.Fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried, not treated as a failure.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            break;
        // Checked before appending: with maxSize 100, 80 bytes held and 30 more read, 110 > 100
        // fails.
        if (content.size() + static_cast<size_t>(count) > maxSize)
            return false;
        content.append(buffer, static_cast<size_t>(count));
    }
    // The caller's string is assigned only on success, so a failure leaves it as it was.
    bytes = std::move(content);
    return true;
}

bool ReplaceFileContent(const std::wstring& path, std::string_view bytes)
{
    std::string systemPath;
    if (!Detail::ToSystemPath(path, systemPath))
        return false;
    // mkostemp replaces the six X's to make a unique name in the target's own folder, which keeps
    // the rename within one file system.
    std::string temporary = systemPath + ".XXXXXX";
    VDescriptor file(mkostemp(temporary.data(), O_CLOEXEC));
    if (file.Fd < 0)
        return false;
    // The chain stops at the first failure, and the rename comes last, so the target is replaced
    // only by content that was fully written, synced and closed without error.
    const bool written = Platform::WriteAll(file.Fd, bytes) && fsync(file.Fd) == 0 && file.Close() &&
                         rename(temporary.c_str(), systemPath.c_str()) == 0;
    if (!written)
        unlink(temporary.c_str());
    return written;
}

} // namespace Ostrolux

/*
 * Implements the memory stream over the toolkit's byte buffer and the descriptor stream over POSIX
 * calls, and decodes a stream's remaining bytes by copying them into a toolkit memory stream for
 * the toolkit's decoder.
 */
#include "updater/Stream.h"

#include "platform/FileWrite.h"
#include "toolkit/net/AsyncDownload.h"

#include <cerrno>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

void VMemoryStream::Seek(uint64_t position)
{
    // Clamped: seeking to 100 in a 40-byte stream lands at 40.
    Bytes.Seek(position < Bytes.Size() ? static_cast<size_t>(position) : Bytes.Size());
}

bool VMemoryStream::Write(const void* data, size_t count)
{
    Bytes.Write(data, count);
    return true;
}

VHandleStream::~VHandleStream()
{
    if (Handle >= 0)
        close(Handle);
}

uint64_t VHandleStream::GetSize() const
{
    struct stat status = {};
    // A failing fstat reports size 0.
    return fstat(Handle, &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

uint64_t VHandleStream::GetPosition() const
{
    const off_t position = lseek(Handle, 0, SEEK_CUR);
    return position < 0 ? 0 : static_cast<uint64_t>(position);
}

void VHandleStream::Seek(uint64_t position)
{
    // A position beyond the range of off_t is ignored and the offset stays where it was.
    if (position <= static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
        lseek(Handle, static_cast<off_t>(position), SEEK_SET);
}

size_t VHandleStream::Read(void* buffer, size_t count)
{
    size_t done = 0;
    while (done < count)
    {
        const ssize_t n = read(Handle, static_cast<char*>(buffer) + done, count - done);
        // An interrupted read is retried; end of file or another error stops the loop and returns
        // the short count read so far.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool VHandleStream::Write(const void* data, size_t count)
{
    return Platform::WriteAll(Handle, std::string_view(static_cast<const char*>(data), count));
}

std::wstring StreamToText(VStream* stream)
{
    if (stream == nullptr || stream->GetSize() == 0)
        return std::wstring();
    // The rest of the stream, decoded as the toolkit's downloads decode their bodies.
    Ostrolux::VMemoryStream rest;
    char buffer[65536];
    // Copies in 64 KiB chunks until Read returns 0.
    while (const size_t n = stream->Read(buffer, sizeof buffer))
        rest.Write(buffer, n);
    rest.Seek(0);
    return Ostrolux::StreamToText(&rest);
}

#include "foundation/files/PrivateMode.h"

#include "foundation/system/Log.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Format.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Ostrolux
{

namespace
{

std::wstring ModeText(mode_t mode)
{
    return Format(L"%04o", static_cast<unsigned>(mode & 07777));
}

} // namespace

namespace Detail
{

void (*AfterOwnModeCheck)(const std::string& path) = nullptr;

} // namespace Detail

namespace
{

// Gives the regular file or folder of this user's at path the permission bits (its bits & keep) |
// add, unless it has them already; true when they were changed, with previous the bits it had and
// changed the bits it has now.
bool ChangeCheckedMode(const std::string& path, mode_t keep, mode_t add, mode_t& previous, mode_t& changed)
{
    // The entry itself, never what a link names: an O_PATH descriptor opens nothing (a FIFO does not
    // block, a device is not opened) and its close drops none of the POSIX locks that this process
    // holds on the file (an ordinary descriptor's close would drop all of them).
    const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    bool done = false;
    if (::fstat(fd, &status) == 0 && (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) &&
        status.st_uid == ::geteuid())
    {
        const mode_t mode = (status.st_mode & keep) | add;
        if (mode != (status.st_mode & 07777))
        {
            if (Detail::AfterOwnModeCheck)
                Detail::AfterOwnModeCheck(path);
            // The change goes to the file that the descriptor holds, whatever the path names by now.
            // The system changes no mode through an O_PATH descriptor itself, but the descriptor's
            // link in /proc leads to that file; without /proc nothing is changed.
            const std::string held = "/proc/self/fd/" + std::to_string(fd);
            done = ::chmod(held.c_str(), mode) == 0;
            previous = status.st_mode & 07777;
            changed = mode;
        }
    }
    ::close(fd);
    return done;
}

} // namespace

bool ChangeOwnMode(const std::string& path, mode_t mode, mode_t& previous)
{
    mode_t changed = 0;
    return ChangeCheckedMode(path, 0, mode, previous, changed);
}

std::optional<std::wstring> NarrowToOwnerUnlogged(const std::string& path, std::wstring_view what)
{
    mode_t previous = 0;
    mode_t narrowed = 0;
    if (!ChangeCheckedMode(path, 07700, 0, previous, narrowed))
        return std::nullopt;
    return NarrowedToOwnerText(what, path, previous, narrowed);
}

bool NarrowToOwner(const std::string& path, std::wstring_view what)
{
    const std::optional<std::wstring> line = NarrowToOwnerUnlogged(path, what);
    if (line)
    {
        if (VLog* log = CurrentLog)
            log->Write(LogLevel::Warning, *line);
    }
    return line.has_value();
}

bool NarrowToOwner(const std::wstring& path, std::wstring_view what)
{
    return NarrowToOwner(WideToUtf8(path), what);
}

std::wstring NarrowedToOwnerText(std::wstring_view what, const std::string& path, mode_t from, mode_t to)
{
    return std::wstring(what) + L" " + Utf8ToWide(path) + L" was open to other users (mode " + ModeText(from) +
           L"); it is now its owner's alone (mode " + ModeText(to) + L").";
}

void LogNarrowedToOwner(std::wstring_view what, const std::string& path, mode_t from, mode_t to)
{
    if (VLog* log = CurrentLog)
        log->Write(LogLevel::Warning, NarrowedToOwnerText(what, path, from, to));
}

} // namespace Ostrolux

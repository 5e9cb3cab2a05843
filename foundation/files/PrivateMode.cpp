#include "foundation/files/PrivateMode.h"

#include "foundation/system/Log.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Format.h"

#include <fcntl.h>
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

bool ChangeOwnMode(const std::string& path, mode_t mode, mode_t& previous)
{
    struct stat status;
    if (::fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) || status.st_uid != ::geteuid() ||
        (status.st_mode & 07777) == mode)
        return false;
    previous = status.st_mode & 07777;
    // By path, not following a link: the C library does it without a descriptor that would count as
    // one of the file's (an O_PATH one at most, whose close drops no lock).
    return ::fchmodat(AT_FDCWD, path.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::wstring> NarrowToOwnerUnlogged(const std::string& path, std::wstring_view what)
{
    struct stat status;
    if (::fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || (status.st_mode & 077) == 0)
        return std::nullopt;
    mode_t previous = 0;
    const mode_t narrowed = status.st_mode & 07700;
    if (!ChangeOwnMode(path, narrowed, previous))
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

#include "updater/InstallFiles.h"

#include "foundation/Encoding.h"
#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "platform/FileWrite.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// The longest file name (in bytes) that a temporary name is made from; longer names are replaced,
// so that the temporary name stays within the system's limit.
constexpr size_t MaxTempBaseBytes = 200;

std::string SystemPath(const std::wstring& path)
{
    std::string systemPath;
    if (!Ostrolux::Detail::ToSystemPath(path, systemPath))
        return std::string();
    return systemPath;
}

// The folder part of a system path ("/" for "/x"), "" when there is none.
std::string ParentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::wstring WithoutTrailingSlash(std::wstring path)
{
    while (path.size() > 1 && path.back() == L'/')
        path.pop_back();
    return path;
}

} // namespace

std::wstring ResolveInsideFolder(const std::wstring& folder, const std::wstring& relativePath)
{
    if (folder.empty() || folder.front() != L'/')
        return std::wstring();
    std::wstring path = relativePath;
    for (wchar_t& c : path)
    {
        if (c == L'\\')
            c = L'/';
    }
    if (path.empty() || path.front() == L'/' || path.find(L'\0') != std::wstring::npos)
        return std::wstring();
    for (size_t start = 0; start <= path.size();)
    {
        size_t end = path.find(L'/', start);
        if (end == std::wstring::npos)
            end = path.size();
        if (path.compare(start, end - start, L"..") == 0)
            return std::wstring();
        start = end + 1;
    }
    const std::wstring base = WithoutTrailingSlash(Ostrolux::CanonicalizePath(folder));
    const std::wstring prefix = base == L"/" ? base : base + L"/";
    const std::wstring combined = WithoutTrailingSlash(Ostrolux::CanonicalizePath(prefix + path));
    if (combined.size() <= prefix.size() || combined.compare(0, prefix.size(), prefix) != 0)
        return std::wstring();
    return combined;
}

bool IsFolderWritable(const std::wstring& folder)
{
    std::string path = SystemPath(WithoutTrailingSlash(folder));
    while (!path.empty())
    {
        struct stat status;
        if (stat(path.c_str(), &status) == 0)
            return S_ISDIR(status.st_mode) && faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
        if (errno != ENOENT)
            return false;
        path = path == "/" ? std::string() : ParentOf(path);
    }
    return false;
}

int CopyFileExclusive(const std::wstring& source, const std::wstring& target)
{
    const std::string from = SystemPath(source);
    const std::string to = SystemPath(target);
    if (from.empty() || to.empty())
        return EINVAL;
    const int input = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0)
        return errno;
    struct stat status = {};
    if (fstat(input, &status) != 0 || !S_ISREG(status.st_mode))
    {
        const int error = S_ISREG(status.st_mode) ? errno : EISDIR;
        close(input);
        return error;
    }
    const std::wstring parent = Ostrolux::GetPathFolder(target);
    if (!parent.empty() && !Ostrolux::CreateDirectories(parent, true))
    {
        close(input);
        return ENOTDIR;
    }
    const int output = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (output < 0)
    {
        const int error = errno;
        close(input);
        return error;
    }
    int error = 0;
    std::vector<char> buffer(VReplacingFile::CopyBufferSize);
    for (;;)
    {
        const ssize_t n = read(input, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        if (!Platform::WriteAll(output, std::string_view(buffer.data(), static_cast<size_t>(n))))
        {
            error = errno != 0 ? errno : EIO;
            break;
        }
    }
    // The backup keeps the permissions and the last-write time of the file it saves.
    const timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
    if (error == 0 && (fchmod(output, status.st_mode & 0777) != 0 || futimens(output, times) != 0))
        error = errno;
    if (close(output) != 0 && error == 0)
        error = errno;
    close(input);
    if (error != 0)
        unlink(to.c_str());
    return error;
}

int CreateUniqueFile(const std::wstring& folder, const std::wstring& name, const char* prefix,
                     std::wstring& path)
{
    path.clear();
    std::string base = SystemPath(folder);
    std::string file = SystemPath(name);
    if (base.empty() || file.empty() || file.find('/') != std::string::npos)
    {
        errno = EINVAL;
        return -1;
    }
    if (base.back() != '/')
        base += '/';
    if (file.size() > MaxTempBaseBytes)
        file = "kestrune-new";
    std::string pattern = base + prefix + file + ".XXXXXX";
    const int handle = mkostemp(pattern.data(), O_CLOEXEC);
    if (handle >= 0)
        path = Ostrolux::Utf8ToWide(pattern);
    return handle;
}

bool ReadWholeFile(int descriptor, const std::function<bool(const char* data, size_t size)>& sink)
{
    std::vector<char> buffer(VReplacingFile::CopyBufferSize);
    off_t offset = 0;
    for (;;)
    {
        const ssize_t n = pread(descriptor, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!sink(buffer.data(), static_cast<size_t>(n)))
            return false;
        offset += n;
    }
}

mode_t InstalledFileMode(const std::wstring& target, bool executable)
{
    struct stat status;
    const std::string path = SystemPath(target);
    if (!path.empty() && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        return status.st_mode & 0777;
    return executable ? 0755 : 0644;
}

VReplacingFile::VReplacingFile(const std::wstring& target) : Target(target)
{
    const std::wstring name = Ostrolux::GetPathFileName(target);
    if (name.empty() || target.find(L'/') == std::wstring::npos)
    {
        Fail(EINVAL);
        return;
    }
    Handle = CreateUniqueFile(Ostrolux::GetPathFolder(target), name, ".", Temp);
    if (Handle < 0)
        Fail(errno);
}

VReplacingFile::~VReplacingFile()
{
    if (Handle >= 0)
        close(Handle);
    if (!Committed && !Temp.empty())
        unlink(SystemPath(Temp).c_str());
}

bool VReplacingFile::Fail(int error)
{
    if (ErrorValue == 0)
        ErrorValue = error != 0 ? error : EIO;
    return false;
}

bool VReplacingFile::Write(const void* data, size_t size)
{
    if (Handle < 0 || ErrorValue != 0)
        return Fail(EBADF);
    errno = 0;
    return Platform::WriteAll(Handle, std::string_view(static_cast<const char*>(data), size)) || Fail(errno);
}

bool VReplacingFile::CopyFrom(int descriptor)
{
    errno = 0;
    return ReadWholeFile(descriptor, [this](const char* data, size_t size) { return Write(data, size); }) ||
           Fail(errno);
}

bool VReplacingFile::Finish(mode_t mode, const Ostrolux::VDateTime& time)
{
    if (Handle < 0 || ErrorValue != 0)
        return Fail(EBADF);
    const timespec times[2] = {{0, UTIME_OMIT}, Ostrolux::FileTimeToUnixTime(time.ToFileTime())};
    if (fsync(Handle) != 0 || fchmod(Handle, mode) != 0 || futimens(Handle, times) != 0)
        return Fail(errno);
    const int handle = Handle;
    Handle = -1;
    return close(handle) == 0 || Fail(errno);
}

bool VReplacingFile::Commit()
{
    if (Handle >= 0 || Temp.empty() || ErrorValue != 0)
        return Fail(EBADF);
    if (rename(SystemPath(Temp).c_str(), SystemPath(Target).c_str()) != 0)
        return Fail(errno);
    Committed = true;
    return true;
}

std::string FileErrorText(const std::string& what, const std::wstring& path, int error)
{
    return what + " '" + Ostrolux::WideToUtf8(path) + "': " + Ostrolux::SystemErrorMessage(error);
}

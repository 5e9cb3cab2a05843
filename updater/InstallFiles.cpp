/*
 * Resolves update-relative paths inside an install folder, checks whether a folder can be written,
 * makes backup copies that never overwrite, and writes replacement files beside their targets.
 * CopyFileExclusive opens the source and the target's folder and hands both to CopyToNewFile.
 * CopyToNewFile streams the source through ReadWholeFile into an exclusively created temporary
 * name, stamps and syncs it, renames it into place without replacing anything, and syncs the
 * folder. VReplacingFile uses the same temporary-name pattern: a constructor creates the file,
 * Write or CopyFrom fill it, and Finish stamps, syncs and closes it. Commit then renames it over
 * the target, or Release hands its name to the caller; the first failure is kept and makes every
 * later step fail, and the destructor removes an uncommitted temporary file.
 */
#include "updater/InstallFiles.h"

#include "foundation/files/File.h"
#include "foundation/files/FileSystem.h"
#include "foundation/text/Encoding.h"
#include "platform/FileWrite.h"
#include "updater/FileDescriptors.h"
#include "updater/InstallCheckpoint.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// Empty when the wide path cannot be converted, which every caller here treats as an invalid path.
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
    // For example "/a/b" gives "/a", "/x" gives "/", and a bare "name" gives "".
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

std::wstring ResolveInsideFolder(const std::wstring& folder, const std::wstring& relativePath)
{
    if (folder.empty() || folder.front() != L'/')
        return std::wstring();
    std::wstring path = relativePath;
    // Backslashes become slashes before any check, so "..\x" is caught as a ".." component just
    // like "../x".
    for (wchar_t& c : path)
    {
        if (c == L'\\')
            c = L'/';
    }
    if (path.empty() || path.front() == L'/' || path.find(L'\0') != std::wstring::npos)
        return std::wstring();
    // Each '/'-separated component is compared whole to "..", so "..a" or "a.." pass. The loop
    // runs while start <= size, so an empty last component after a trailing slash is visited too.
    for (size_t start = 0; start <= path.size();)
    {
        size_t end = path.find(L'/', start);
        if (end == std::wstring::npos)
            end = path.size();
        if (path.compare(start, end - start, L"..") == 0)
            return std::wstring();
        start = end + 1;
    }
    const std::wstring base = Ostrolux::ExcludeTrailingBackslash(Ostrolux::CanonicalizePath(folder));
    // The prefix ends in '/', so a sibling such as "/opt/app2/x" cannot pass as lying below
    // "/opt/app". For the root, "/" already is the prefix.
    const std::wstring prefix = base == L"/" ? base : base + L"/";
    const std::wstring combined =
        Ostrolux::ExcludeTrailingBackslash(Ostrolux::CanonicalizePath(prefix + path));
    // The result must be longer than the prefix, so a path that canonicalizes to the folder itself
    // is refused. For example, folder "/opt/app" and "lib/x.so" give "/opt/app/lib/x.so".
    if (combined.size() <= prefix.size() || combined.compare(0, prefix.size(), prefix) != 0)
        return std::wstring();
    return combined;
}

bool IsFolderWritable(const std::wstring& folder)
{
    std::string path = SystemPath(Ostrolux::ExcludeTrailingBackslash(folder));
    // Walks up from the folder: the first entry that stat finds decides, a missing one (ENOENT)
    // moves to its parent, and any other stat error means not writable. For "/opt/new/sub" with
    // only "/opt" present, the answer is that of "/opt".
    while (!path.empty())
    {
        struct stat status;
        if (stat(path.c_str(), &status) == 0)
            return S_ISDIR(status.st_mode) && faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
        if (errno != ENOENT)
            return false;
        // After "/" there is nothing left to try, and a relative path ends when ParentOf finds no
        // slash.
        path = path == "/" ? std::string() : ParentOf(path);
    }
    return false;
}

int CopyFileExclusive(const std::wstring& source, const std::wstring& target)
{
    // The source is a file of the product folder: a link, a FIFO or a device there is no file to keep.
    const VDescriptor input(Ostrolux::Detail::OpenRegularFile(source, O_RDONLY | O_NOFOLLOW));
    if (input.Handle < 0)
        return errno;
    const std::string to = SystemPath(target);
    const std::string parentPath = ParentOf(to);
    // A target ending in '/' names no file, and one without a folder part cannot be opened
    // relative to its folder.
    if (to.empty() || parentPath.empty() || to.back() == '/')
        return EINVAL;
    const std::wstring parent = Ostrolux::GetPathFolder(target);
    // Any failure to create the missing folders is reported as ENOTDIR.
    if (!parent.empty() && !Ostrolux::CreateDirectories(parent, true, 0700))
        return ENOTDIR;
    // The folder is opened once, and the copy is made relative to that descriptor using only the
    // last path component.
    const VDescriptor folder(open(parentPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.Handle < 0)
        return errno;
    return CopyToNewFile(input.Handle, folder.Handle, to.substr(to.find_last_of('/') + 1));
}

int CopyToNewFile(int input, int folder, const std::string& name, const std::string& temp)
{
    // The name must be a single path component, since it is resolved with openat relative to
    // folder.
    if (name.empty() || name.find('/') != std::string::npos)
        return EINVAL;
    struct stat status = {};
    if (fstat(input, &status) != 0)
        return errno;
    if (!S_ISREG(status.st_mode))
        return S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    struct stat existing;
    // Checked without following a link, so even a dangling link at the name counts as existing,
    // and the refusal comes before any temporary file is made. The no-replace rename below still
    // refuses a name that appears in the meantime.
    if (fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;

    // Written under a temporary name and renamed into place once it is whole and on the disk, so that
    // the copy's own name never holds part of a file, not even after a kill or a power cut.
    int output = -1;
    // Creates the candidate exclusively, without following a link and readable by the owner alone,
    // and returns errno so whoever tries the name sees why it failed.
    const auto create = [&](const std::string& candidate)
    {
        output =
            openat(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        return output < 0 ? errno : 0;
    };
    std::string written = temp;
    // A given temporary name is used as it is; otherwise a unique one is built from name with the
    // prefix ".".
    if (const int error = temp.empty() ? CreateUniqueName(name, ".", written, create) : create(temp))
        return error;
    int error = 0;
    // Cleared so that a read failure or a refused piece that leaves errno unset is reported as EIO
    // rather than as some earlier error.
    errno = 0;
    if (!ReadWholeFile(input,
                       [output](const char* data, size_t size)
                       {
                           if (!Platform::WriteAll(output, std::string_view(data, size)))
                               return false;
                           // A checkpoint is reached after every piece of at most CopyBufferSize
                           // bytes.
                           InstallCheckpoint("copied");
                           return true;
                       }))
        error = errno != 0 ? errno : EIO;
    // The backup keeps the last-write time of the file it saves, set before the sync that covers it; it
    // is the user's alone.
    const timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
    if (error == 0 && (futimens(output, times) != 0 || fsync(output) != 0))
        error = errno;
    // The descriptor is closed on every path; a close error counts only when nothing failed before
    // it.
    if (close(output) != 0 && error == 0)
        error = errno;
    // RenameNoReplace keeps a file that appeared at name since the check above from being
    // overwritten.
    if (error == 0)
        error = RenameNoReplace(folder, written, name);
    if (error != 0)
    {
        // On any failure the temporary file is removed, so only a whole copy ever remains.
        unlinkat(folder, written.c_str(), 0);
        return error;
    }
    // The folder is synced so that the rename itself survives a power cut; the "backed-up"
    // checkpoint is reached only after that.
    if ((error = SyncFolder(folder)) == 0)
        InstallCheckpoint("backed-up");
    return error;
}

int OpenBackupFolder(const std::wstring& folder, bool make, std::wstring& failed, std::string& refusal)
{
    failed = folder;
    refusal.clear();
    std::string path = SystemPath(folder);
    // Trailing slashes are removed, except for a lone "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // "<above>/<base>/<name>", neither base nor name empty.
    const std::string base = ParentOf(path);
    // For example "/var/app/backups/run1/" gives base "/var/app/backups", above "/var/app", own
    // folder "backups" and backup folder "run1". A base shorter than two characters (the root, or
    // nothing) leaves no folder above it.
    if (path.empty() || path.front() != '/' || base.size() < 2)
    {
        errno = EINVAL;
        return -1;
    }
    // The folder above the two is where the updater lies: it is opened by its path.
    const VDescriptor above(open(ParentOf(base).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // The own folder is opened only when the folder above opened. OpenOwnFolderBelow gets its last
    // component and make, and fills refusal.
    const VDescriptor own(
        above.Handle < 0 ? -1
                         : OpenOwnFolderBelow(above.Handle, base.substr(base.rfind('/') + 1), make, refusal));
    // errno is taken right after the failing open, before later calls can change it.
    int error = own.Handle < 0 ? errno : 0;
    const std::string name = path.substr(path.rfind('/') + 1);
    // The folder of the copies is a new one.
    if (error == 0 && make)
        error = MakeFolderAt(own.Handle, name);
    // This is also reached without make, to open an existing backup folder.
    const int handle = error == 0 ? OpenOwnFolder(own.Handle, name, refusal) : -1;
    error = handle < 0 && error == 0 ? errno : error;
    // On failure, failed names the own folder when it could not be opened, and otherwise the
    // backup folder itself.
    failed = handle >= 0 ? std::wstring() : Ostrolux::Utf8ToWide((own.Handle < 0 ? base : path) + "/");
    // Set last, since the calls in between may have changed errno.
    errno = error;
    return handle;
}

int CreateUniqueFile(const std::wstring& folder, const std::wstring& name, const char* prefix,
                     std::wstring& path)
{
    path.clear();
    std::string base = SystemPath(folder);
    if (base.empty())
    {
        errno = EINVAL;
        return -1;
    }
    // A trailing '/' is added so that base and candidate join into one path.
    if (base.back() != '/')
        base += '/';
    int handle = -1;
    std::string created;
    const int error = CreateUniqueName(SystemPath(name), prefix, created,
                                       [&](const std::string& candidate)
                                       {
                                           // Opened by the joined path rather than relative to a
                                           // descriptor, so the folder is looked up anew for each
                                           // candidate.
                                           handle = open((base + candidate).c_str(),
                                                         O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                                           return handle >= 0 ? 0 : errno;
                                       });
    if (error != 0)
    {
        errno = error;
        return -1;
    }
    // The path returned is the folder plus the name that CreateUniqueName settled on.
    path = Ostrolux::Utf8ToWide(base + created);
    return handle;
}

bool ReadWholeFile(int descriptor, const std::function<bool(const char* data, size_t size)>& sink)
{
    std::vector<char> buffer(VReplacingFile::CopyBufferSize);
    off_t offset = 0;
    for (;;)
    {
        // pread with an explicit offset starts at 0 and leaves the descriptor's own position
        // unchanged; an interrupted read is retried.
        const ssize_t n = pread(descriptor, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // A read of 0 bytes marks the end of the file, so an empty file never reaches sink and
        // still succeeds.
        if (n == 0)
            return true;
        if (!sink(buffer.data(), static_cast<size_t>(n)))
            return false;
        offset += n;
    }
}

mode_t InstalledFileMode(const std::wstring& target, bool executable)
{
    // AT_FDCWD makes a relative target resolve against the working directory.
    return InstalledFileMode(AT_FDCWD, SystemPath(target), executable);
}

mode_t InstalledFileMode(int folder, const std::string& name, bool executable)
{
    struct stat status;
    if (!name.empty() && fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode))
        return status.st_mode & 0777;
    return executable ? 0755 : 0644;
}

VReplacingFile::VReplacingFile(const std::wstring& target)
{
    const std::wstring name = Ostrolux::GetPathFileName(target);
    const std::string folder = SystemPath(Ostrolux::GetPathFolder(target));
    // The target must contain a '/', so a bare file name fails with EINVAL.
    if (name.empty() || folder.empty() || target.find(L'/') == std::wstring::npos)
    {
        Fail(EINVAL);
        return;
    }
    // On failure here Folder stays -1 and no temporary file exists. Create takes ownership of this
    // descriptor.
    const int handle = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
    {
        Fail(errno);
        return;
    }
    Create(handle, SystemPath(name), std::string());
}

VReplacingFile::VReplacingFile(int folder, const std::string& name)
    : VReplacingFile(folder, name, std::string())
{
}

VReplacingFile::VReplacingFile(int folder, const std::string& name, const std::string& temp)
{
    // A duplicate, so the caller keeps its descriptor and this object closes only its own copy.
    const int handle = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (handle < 0)
    {
        Fail(errno);
        return;
    }
    Create(handle, name, temp);
}

void VReplacingFile::Create(int folder, const std::string& name, const std::string& temp)
{
    // Folder is set even when creation fails, so the destructor still closes it.
    Folder = folder;
    Name = name;
    const auto create = [this](const std::string& candidate)
    {
        Handle = openat(Folder, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        return Handle < 0 ? errno : 0;
    };
    int error = 0;
    if (temp.empty())
        error = CreateUniqueName(name, ".", Temp, create);
    else if ((error = create(temp)) == 0)
        Temp = temp;
    if (error != 0)
        Fail(error);
}

VReplacingFile::~VReplacingFile()
{
    if (Handle >= 0)
        close(Handle);
    // Unless committed or released, the temporary file is removed by name relative to Folder,
    // before Folder is closed.
    if (!Committed && !Temp.empty())
        unlinkat(Folder, Temp.c_str(), 0);
    if (Folder >= 0)
        close(Folder);
}

bool VReplacingFile::Fail(int error)
{
    // Only the first failure is kept, and an error of 0 is recorded as EIO so a failed object
    // never reports 0. Fail returns false, so callers can end with return Fail(...) or ||
    // Fail(errno).
    if (ErrorValue == 0)
        ErrorValue = error != 0 ? error : EIO;
    return false;
}

bool VReplacingFile::Write(const void* data, size_t size)
{
    // After any failure, or after Finish has closed the file, every write fails; EBADF is recorded
    // only when no earlier error was.
    if (Handle < 0 || ErrorValue != 0)
        return Fail(EBADF);
    // errno is cleared so that a failed WriteAll that sets none becomes EIO in Fail.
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
    // The mode and the time are part of the identity that the journal records: the sync comes last
    // and covers them.
    const timespec times[2] = {{0, UTIME_OMIT}, Ostrolux::FileTimeToUnixTime(time.ToFileTime())};
    // Mode and time are set first and fsync comes last, so what reaches the disk includes them.
    if (fchmod(Handle, mode) != 0 || futimens(Handle, times) != 0 || fsync(Handle) != 0)
        return Fail(errno);
    const int handle = Handle;
    // Handle is cleared before close, so the destructor does not close it again even when close
    // fails.
    Handle = -1;
    return close(handle) == 0 || Fail(errno);
}

bool VReplacingFile::Commit()
{
    // Commit needs a finished file: Finish must have closed it, the temporary file must exist, and
    // no step may have failed.
    if (Handle >= 0 || Temp.empty() || ErrorValue != 0)
        return Fail(EBADF);
    // renameat replaces an existing target in one step; the folder is not synced here.
    if (renameat(Folder, Temp.c_str(), Folder, Name.c_str()) != 0)
        return Fail(errno);
    Committed = true;
    return true;
}

std::string VReplacingFile::Release()
{
    // Returns "" while the file is still open or after a failure. Otherwise Committed keeps the
    // destructor from removing the file, which now belongs to the caller.
    if (Handle >= 0 || ErrorValue != 0)
        return std::string();
    Committed = true;
    return Temp;
}

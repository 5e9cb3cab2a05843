/*
 * Builds the updater's descriptor-level file operations on POSIX *at calls, so each one works
 * relative to an already open folder rather than a path. CreateUniqueName and IsUniqueName share
 * TempBaseName and the same suffix symbols, so a name made by one matches the other for the same
 * name and prefix. OpenOwnFolderBelow combines MakeFolderAt and OpenOwnFolder, walking a relative
 * path one level at a time and closing each level's descriptor once it has tried the next.
 * Failures come back as errno values, with a readable refusal for entries that break the
 * own-folder rule.
 */
#include "updater/FileDescriptors.h"

#include "foundation/files/File.h"
#include "foundation/text/Encoding.h"
#include "platform/RuntimeFolder.h"
#include "updater/InstallCheckpoint.h"

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// There are 62 symbols, and a random byte picks one by its remainder mod 62: byte 200 gives index
// 14, 'o'.
constexpr char UniqueDigits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t UniqueSuffixLength = 6;

// The longest file name (in bytes) that a temporary name is made from; longer names are replaced,
// so that the temporary name stays within the system's limit.
constexpr size_t MaxTempBaseBytes = 200;

// "<prefix><name>", a name too long to make a temporary name from replaced by a fixed one.
std::string TempBaseName(const char* prefix, const std::string& name)
{
    // With a 201-byte name, the base becomes the prefix followed by "kestrune-new", so any two
    // long names share one base and differ only in the random suffix.
    return prefix + (name.size() > MaxTempBaseBytes ? std::string("kestrune-new") : name);
}

} // namespace

// A negative handle, such as -1 from a failed open, is left alone, so a VDescriptor can hold a
// failed result.
VDescriptor::~VDescriptor()
{
    if (Handle >= 0)
        close(Handle);
}

int CreateUniqueName(const std::string& name, const char* prefix, std::string& created,
                     const std::function<int(const std::string& candidate)>& create)
{
    created.clear();
    // Refused before any attempt, so create never sees a candidate with a path in it; IsUniqueName
    // applies the same test.
    if (name.empty() || name.find('/') != std::string::npos)
        return EINVAL;
    const std::string base = TempBaseName(prefix, name) + ".";
    // At most 100 candidates are tried. Each EEXIST draws a fresh suffix, while any other error
    // from create ends the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        unsigned char random[UniqueSuffixLength] = {};
        // On a failed or short read, the error is returned rather than building a candidate from
        // the zero-filled buffer.
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return errno != 0 ? errno : EIO;
        std::string candidate = base;
        for (const unsigned char byte : random)
            candidate += UniqueDigits[byte % (sizeof UniqueDigits - 1)];
        const int error = create(candidate);
        if (error == 0)
        {
            created = candidate;
            return 0;
        }
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

bool IsUniqueName(const std::string& candidate, const std::string& name, const char* prefix)
{
    if (name.empty() || name.find('/') != std::string::npos)
        return false;
    const std::string base = TempBaseName(prefix, name) + ".";
    // Matches only the base plus exactly six suffix symbols, so the plain name, or the base with a
    // longer or foreign tail, is refused.
    return candidate.size() == base.size() + UniqueSuffixLength &&
           candidate.compare(0, base.size(), base) == 0 &&
           candidate.find_first_not_of(UniqueDigits, base.size()) == std::string::npos;
}

int RenameNoReplace(int folder, const std::string& from, const std::string& to)
{
    if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL or ENOSYS means the file system or kernel lacks RENAME_NOREPLACE. Any other error,
    // EEXIST included, is returned as it stands.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat status;
    // The fallback looks at to without following a link, so even a dangling link there counts as
    // taken.
    if (fstatat(folder, to.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return renameat(folder, from.c_str(), folder, to.c_str()) == 0 ? 0 : errno;
}

int SyncFolder(int folder)
{
    // A descriptor opened with O_PATH cannot be synced: the folder is opened again for reading.
    const int readable = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0)
        return errno;
    const int error = fsync(readable) == 0 ? 0 : errno;
    close(readable);
    return error;
}

int MakeFolderAt(int folder, const std::string& name)
{
    // Mode 0700: only the owner may read, write or enter the new folder.
    if (mkdirat(folder, name.c_str(), 0700) != 0)
        return errno;
    // Until the entry is on the disk, a power cut may take the folder with everything put into it.
    if (const int error = SyncFolder(folder))
    {
        // The new folder is removed again, and the sync error is returned rather than any error
        // from the removal.
        unlinkat(folder, name.c_str(), AT_REMOVEDIR);
        return error;
    }
    // Reached only once the entry is on the disk, which is the state the "folder" checkpoint
    // names.
    InstallCheckpoint("folder");
    return 0;
}

int OpenOwnFolder(int folder, const std::string& name, std::string& refusal)
{
    refusal.clear();
    const int handle = Platform::OpenFolderNoFollowAt(folder, name);
    if (handle < 0)
    {
        // Only a link or a non-folder gets a refusal text. Other failures, such as a missing name,
        // leave refusal empty with errno from the open.
        if (errno == ELOOP)
            refusal = "it is a link";
        else if (errno == ENOTDIR)
            refusal = "it is not a folder";
        return -1;
    }
    // Requires a folder owned by this user, with neither the group-write nor the other-write bit
    // set.
    const int error = Platform::CheckOwnEntry(handle, S_IFDIR, S_IWGRP | S_IWOTH);
    if (error == 0)
        return handle;
    refusal = OwnEntryRefusal(error, handle);
    close(handle);
    // errno is set after close, so close cannot overwrite the reason the caller reads.
    errno = error;
    return -1;
}

namespace
{

// The owner as the refusal names it: ", '<name>' (uid <uid>)", or " (uid <uid>)" for a user that the
// password database does not know.
std::string OwnerText(uid_t user)
{
    const std::string number = "(uid " + std::to_string(user) + ")";
    struct passwd record;
    struct passwd* found = nullptr;
    // The 16384-byte buffer holds the record's strings. When the lookup fails or the name is
    // empty, only the uid is given: " (uid 1001)" instead of ", 'builder' (uid 1001)".
    std::vector<char> buffer(16384);
    if (getpwuid_r(user, &record, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != '\0')
        return ", '" + std::string(found->pw_name) + "' " + number;
    return " " + number;
}

} // namespace

std::string OwnEntryRefusal(int error, int descriptor)
{
    struct stat status;
    switch (error)
    {
    case EPERM:
        // The owner is named only when fstat on the descriptor succeeds; otherwise the bare
        // refusal stands.
        return "it belongs to another user" +
               (fstat(descriptor, &status) == 0 ? OwnerText(status.st_uid) : "");
    case EACCES:
        return "others may write to it";
    case ENOTDIR:
        return "it is not a folder";
    case EINVAL:
        return "it is not a regular file";
    default:
        return Ostrolux::SystemErrorMessage(error);
    }
}

int OpenOwnFolderBelow(int folder, const std::string& relative, bool make, std::string& refusal)
{
    refusal.clear();
    // The walk works on a duplicate, so the caller's descriptor is never closed by it; for "" that
    // duplicate itself is returned.
    int handle = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    for (size_t start = 0; handle >= 0 && start < relative.size();)
    {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        const std::string part = relative.substr(start, end - start);
        start = end + 1;
        // Empty parts from a leading, trailing or doubled '/' are skipped, so "a//b/" walks a,
        // then b.
        if (part.empty())
            continue;
        int error = make ? MakeFolderAt(handle, part) : 0;
        int next = -1;
        // EEXIST from making is accepted: an existing level is opened and checked like a new one.
        if (error == 0 || error == EEXIST)
        {
            next = OpenOwnFolder(handle, part, refusal);
            error = next < 0 ? errno : 0;
        }
        // The previous level is closed whether or not the next one opened. A failure leaves handle
        // at -1, which ends the loop with errno holding the cause.
        close(handle);
        handle = next;
        errno = error;
    }
    return handle;
}

std::string DigestText(const Ostrolux::VSha256Digest& digest)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : digest)
    {
        // High nibble first: byte 0xAB gives "ab", so a 32-byte SHA-256 digest makes 64
        // characters.
        text += Digits[byte >> 4];
        text += Digits[byte & 15];
    }
    return text;
}

std::string FileErrorText(const std::string& what, const std::wstring& path, int error)
{
    return what + " '" + Ostrolux::WideToUtf8(path) + "': " + Ostrolux::SystemErrorMessage(error);
}

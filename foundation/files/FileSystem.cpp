/*
 * Maps wide-character path operations onto POSIX calls. Each path that reaches the system passes
 * through Detail::ToSystemPath, which refuses embedded zeros and UNC forms, then becomes UTF-8.
 * Folder walks go through ForEachMatch: it reads a folder once, matches names case-insensitively
 * against wildcard patterns, and stats each match with statx, so ListDirectory, FindNewestFile and
 * GetFileNameOnDisk share one listing path. Path texts are joined and canonicalized purely as text
 * with '/' separators, and per-user folders follow the XDG variables with home-folder fallbacks.
 * Clipboard work is delegated to hooks kept under a mutex and copied out before each call.
 */
#include "foundation/files/FileSystem.h"

#include "foundation/files/NetworkShare.h"
#include "foundation/files/Path.h"
#include "foundation/system/VersionInfo.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Format.h"
#include "foundation/text/Strings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Ostrolux
{

namespace
{

// Converts a statx timestamp through FILETIME. A time that UnixTimeToFileTime cannot represent
// gives VDateTime::MinValue rather than an error.
VDateTime ToDateTime(const statx_timestamp& time)
{
    FILETIME fileTime;
    if (!UnixTimeToFileTime(timespec{static_cast<time_t>(time.tv_sec), static_cast<long>(time.tv_nsec)},
                            fileTime))
        return VDateTime::MinValue();
    return VDateTime::FromFileTime(fileTime);
}

// Birth time is requested but the file system may not report it, so VFileInfo checks stx_mask
// before it reads stx_btime.
constexpr unsigned StatxMask = STATX_BASIC_STATS | STATX_BTIME;

// The status of an entry relative to a folder descriptor (AT_FDCWD for a path); a symbolic link is
// followed when it can be, and isLink tells that the entry is one. One system call for anything but
// a link.
bool StatEntry(int folder, const char* name, struct statx& status, bool& isLink)
{
    // The first call does not follow links, so S_ISLNK can see the entry itself.
    // AT_STATX_SYNC_AS_STAT asks for the same freshness as plain stat.
    if (statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, StatxMask, &status) != 0)
        return false;
    isLink = S_ISLNK(status.stx_mode);
    if (isLink)
    {
        struct statx target;
        // The target's status replaces the link's only when the target can be reached, so a folder
        // behind a link reads as a folder.
        if (statx(folder, name, AT_STATX_SYNC_AS_STAT, StatxMask, &target) == 0)
            status = target; // a dangling link keeps its own status
    }
    return true;
}

// The status of the entry a path names, links followed.
bool StatPath(const std::wstring& path, struct stat& status)
{
    // A name that ToSystemPath refuses gives false, the same as a missing entry, so callers cannot
    // tell the two apart.
    std::string systemPath;
    if (!Detail::ToSystemPath(path, systemPath))
        return false;
    return ::stat(systemPath.c_str(), &status) == 0;
}

// Calls visit(name, status, isLink) for every entry of the pattern's folder that matches the
// pattern's last component, until visit returns false. Names that are not valid UTF-8 cannot be
// named by a wide path again and are passed over.
// Every entry of folder (the working folder when empty) whose name matches one of the name patterns,
// in one pass over the folder.
template <typename Visit>
void ForEachMatch(const std::wstring& folder, const std::vector<std::wstring>& namePatterns, Visit visit)
{
    // If every pattern is empty, the folder is not even opened, since an empty pattern never
    // matches.
    if (std::all_of(namePatterns.begin(), namePatterns.end(),
                    [](const std::wstring& namePattern) { return namePattern.empty(); }))
        return;
    // "." stands for the working folder when folder is empty.
    std::string systemFolder = ".";
    if (!folder.empty() && !Detail::ToSystemPath(folder, systemFolder))
        return;
    DIR* dir = opendir(systemFolder.c_str());
    if (dir == nullptr)
        return;
    // The DIR's own descriptor lets statx resolve each bare name relative to this folder, without
    // rebuilding full paths.
    const int folderHandle = dirfd(dir);
    while (const dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::wstring wideName = Utf8ToWide(name);
        // An ASCII name is valid UTF-8 and comes back as it is.
        const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
        // A non-ASCII name is skipped when its wide form does not convert back to the same bytes.
        // Such a name could not be reopened from a wide path. ASCII names skip the round trip.
        if ((!ascii && WideToUtf8(wideName) != name) ||
            std::none_of(namePatterns.begin(), namePatterns.end(),
                         [&](const std::wstring& namePattern)
                         { return !namePattern.empty() && Detail::MatchesWildcard(wideName, namePattern); }))
            continue;
        struct statx status;
        bool isLink = false;
        // An entry removed between readdir and statx is simply not visited.
        if (!StatEntry(folderHandle, name.c_str(), status, isLink))
            continue;
        // When visit returns false the walk ends, and closedir below still runs.
        if (!visit(wideName, status, isLink))
            break;
    }
    closedir(dir);
}

template <typename Visit> void ForEachMatch(const std::wstring& pattern, Visit visit)
{
    const std::wstring folder = GetPathFolder(pattern);
    ForEachMatch(folder, {pattern.substr(folder.size())}, visit);
}

bool HasWildcard(const std::wstring& text)
{
    // Only '*' and '?' count as wildcards.
    return text.find_first_of(L"*?") != std::wstring::npos;
}

// "." and ".." resolved, repeated and trailing separators dropped (a trailing one is kept when the
// path had it). ".." stops at the root and at a UNC share; a relative path keeps the ".." that it
// cannot resolve, and a relative path that resolves to nothing is ".".
std::wstring Canonicalize(const std::wstring& path)
{
    if (path.empty())
        return path;
    // The root is the UNC root, or "/" for an absolute path. A relative path has a root length of
    // 0.
    size_t rootLength = UncRootLength(path);
    if (rootLength == 0 && path[0] == L'/')
        rootLength = 1;
    std::vector<std::wstring_view> parts;
    const std::wstring_view rest = std::wstring_view(path).substr(rootLength);
    size_t start = 0;
    // The test uses <= so the text after the last '/' is processed even when it is empty. Empty
    // parts are dropped later.
    while (start <= rest.size())
    {
        size_t end = rest.find(L'/', start);
        if (end == std::wstring_view::npos)
            end = rest.size();
        const std::wstring_view part = rest.substr(start, end - start);
        if (part == L"..")
        {
            // ".." removes a real name. At a root, a surplus ".." is discarded. A relative path
            // keeps it, so "../x/.." becomes "..".
            if (!parts.empty() && parts.back() != L"..")
                parts.pop_back();
            else if (rootLength == 0)
                parts.push_back(part);
        }
        else if (!part.empty() && part != L".")
            parts.push_back(part);
        start = end + 1;
    }
    std::wstring result = path.substr(0, rootLength);
    for (size_t i = 0; i < parts.size(); ++i)
    {
        // A root longer than one character gets a '/' before its first part as well. The "/" root
        // already ends in one.
        if (i > 0 || (rootLength > 1))
            result += L'/';
        result += parts[i];
    }
    // Example: "/a/./b/../c/" gives the parts a, c and becomes "/a/c/". "/" alone has no parts and
    // stays "/".
    if (path.back() == L'/' && !parts.empty())
        result += L'/';
    else if (rootLength > 1 && path.size() > rootLength && parts.empty())
        result += L'/'; // "//server/share/" keeps the separator after the share
    // "a/.." resolves to no parts and an empty text, so "." is returned.
    if (result.empty())
        result = L".";
    return result;
}

std::string HomeFolder()
{
    // HOME counts only when it holds an absolute path. Otherwise the effective user's passwd entry
    // is used, and failing both the result is empty.
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    struct passwd record;
    struct passwd* found = nullptr;
    // The buffer is fixed. If the entry does not fit, getpwuid_r fails and the home folder is
    // empty.
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &record, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return std::string();
}

// An XDG base folder: the variable when it holds an absolute path, else the home folder + fallback.
std::wstring XdgFolder(const char* variable, const char* fallback)
{
    // A relative value is ignored. Example: with XDG_DATA_HOME unset and HOME "/home/u", the
    // result is "/home/u/.local/share".
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/')
        return Utf8ToWide(value);
    const std::string home = HomeFolder();
    if (home.empty())
        return std::wstring();
    return Utf8ToWide(home + "/" + fallback);
}

// A base folder that must exist: created (mode 0700) with its parents when missing; empty when that fails.
std::wstring ExistingBaseFolder(const std::wstring& folder)
{
    // CreateDirectories returns true for a folder that already exists and false when a non-folder
    // holds the name.
    if (folder.empty() || !CreateDirectories(folder, true, 0700))
        return std::wstring();
    return folder;
}

// Guards ClipboardHooks. SetClipboardHooks replaces them while other threads may be reading them.
std::mutex ClipboardMutex;
VClipboardHooks ClipboardHooks;

VClipboardHooks CurrentClipboardHooks()
{
    // Returns a copy made under the lock, so hooks run without holding the mutex. A hook may
    // therefore call SetClipboardHooks itself.
    std::lock_guard lock(ClipboardMutex);
    return ClipboardHooks;
}

// The file name of a process's program: the target of /proc/<pid>/exe, else its short name.
std::string ProcessImageName(const std::string& pid)
{
    const std::string folder = "/proc/" + pid;
    char target[4096];
    const ssize_t length = readlink((folder + "/exe").c_str(), target, sizeof target);
    // A length equal to the buffer size may mean the target was cut short, so it is treated as a
    // failure.
    if (length > 0 && static_cast<size_t>(length) < sizeof target)
    {
        std::string path(target, static_cast<size_t>(length));
        constexpr std::string_view Deleted = " (deleted)";
        // Linux appends " (deleted)" to the exe link of a program whose file was removed. It is
        // stripped here so the program name still matches.
        if (path.size() > Deleted.size() && path.ends_with(Deleted))
            path.resize(path.size() - Deleted.size());
        // With no '/', rfind gives npos and npos + 1 wraps to 0, which keeps the whole text.
        return path.substr(path.rfind('/') + 1);
    }
    // This fallback is used when the exe link cannot be read, for example for another user's
    // process.
    const int file = open((folder + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return std::string();
    char name[64];
    const ssize_t count = ::read(file, name, sizeof name);
    close(file);
    if (count <= 0)
        return std::string();
    std::string text(name, static_cast<size_t>(count));
    // The comm text ends in a newline, which is dropped.
    if (text.back() == '\n')
        text.pop_back();
    return text;
}

} // namespace

namespace Detail
{

bool ToSystemPath(const std::wstring& path, std::string& systemPath)
{
    // A zero inside the text would cut the C string short, so it is refused.
    if (path.find(L'\0') != std::wstring::npos)
        return false;
    const std::wstring mapped = UncToLocalPath(path);
    // A path still in UNC form after UncToLocalPath has no local counterpart and is refused.
    if (IsUncForm(mapped))
        return false;
    systemPath = WideToUtf8(mapped);
    return true;
}

bool MatchesWildcard(std::wstring_view name, std::wstring_view pattern)
{
    // "*" and "*.*" match every name, even a name without a dot.
    if (pattern == L"*" || pattern == L"*.*")
        return true;
    // Each character as ToLower maps it; ASCII (file names and patterns mostly) without its call.
    const auto lower = [](wchar_t c)
    {
        // ASCII letters are lowered inline. Other characters go through ToLower, one at a time.
        if (c >= 0 && c < 0x80)
            return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
        return ToLower(std::wstring_view(&c, 1))[0];
    };
    const std::wstring_view text = name;
    const std::wstring_view wanted = pattern;
    const auto same = [&](wchar_t a, wchar_t b) { return lower(a) == lower(b); };
    // A '*' and then no wildcard ("*.xml"): the name must end in the rest.
    if (wanted.size() > 1 && wanted[0] == L'*' && wanted.find_first_of(L"*?", 1) == std::wstring_view::npos)
        return text.size() >= wanted.size() - 1 &&
               std::equal(wanted.begin() + 1, wanted.end(), text.end() - (wanted.size() - 1), same);
    // Greedy matching with a single backtrack point: the last '*' seen.
    size_t t = 0, p = 0, starP = std::wstring::npos, starT = 0;
    // Example: "a*c" against "abcc". After 'a' the '*' is recorded. 'b' fails, so the star absorbs
    // it. The first 'c' matches, but the pattern is then spent with one 'c' left, so the star
    // absorbs that too and the last 'c' matches: true.
    while (t < text.size())
    {
        if (p < wanted.size() && (wanted[p] == L'?' || same(wanted[p], text[t])))
        {
            ++t;
            ++p;
        }
        else if (p < wanted.size() && wanted[p] == L'*')
        {
            starP = p++;
            starT = t;
        }
        else if (starP != std::wstring::npos)
        {
            p = starP + 1;
            t = ++starT;
        }
        else
            return false;
    }
    // Trailing '*'s match the empty rest of the name.
    while (p < wanted.size() && wanted[p] == L'*')
        ++p;
    return p == wanted.size();
}

} // namespace Detail

VFileInfo::VFileInfo(const std::wstring& path, const struct ::statx& status, bool isLink) : Name(path)
{
    // The status is the link target's when StatEntry could follow the link, so a link to a folder
    // gets the directory flag.
    const bool isFolder = S_ISDIR(status.stx_mode);
    if (isFolder)
        Attributes |= FileAttributeDirectory;
    // Read-only means only that the owner's write bit is clear, whoever the current user is.
    if ((status.stx_mode & S_IWUSR) == 0)
        Attributes |= FileAttributeReadOnly;
    const std::wstring fileName = GetPathFileName(path);
    // A name starting with '.' counts as hidden, except the "." and ".." entries.
    if (!fileName.empty() && fileName.front() == L'.' && fileName != L"." && fileName != L"..")
        Attributes |= FileAttributeHidden;
    if (isLink)
        Attributes |= FileAttributeReparsePoint;
    // FileAttributeNormal is set only when no other flag applies.
    if (Attributes == 0)
        Attributes = FileAttributeNormal;
    LastWriteTime = ToDateTime(status.stx_mtime);
    LastAccessTime = ToDateTime(status.stx_atime);
    // Creation time falls back to the last write time when the file system gives no birth time.
    CreationTime = (status.stx_mask & STATX_BTIME) != 0 ? ToDateTime(status.stx_btime) : LastWriteTime;
    // Folders report size 0.
    Size = isFolder ? 0 : status.stx_size;
}

VFileInfo::VFileInfo(const std::wstring& name, uint32_t attributes, const VDateTime& creationTime,
                     const VDateTime& lastAccessTime, const VDateTime& lastWriteTime, uint64_t size)
    : Name(name), Attributes(attributes), CreationTime(creationTime), LastAccessTime(lastAccessTime),
      LastWriteTime(lastWriteTime), Size(size)
{
}

// Listing and file information

std::vector<VFileInfo> ListDirectory(const std::wstring& pattern)
{
    // The folder part keeps its trailing '/' so that joining it with each name yields the full
    // path.
    const std::wstring folder = GetPathFolder(pattern);
    return ListDirectory(folder, {pattern.substr(folder.size())});
}

std::vector<VFileInfo> ListDirectory(const std::wstring& folder,
                                     const std::vector<std::wstring>& namePatterns)
{
    std::vector<VFileInfo> list;
    ForEachMatch(folder, namePatterns,
                 [&](const std::wstring& name, const struct statx& status, bool isLink)
                 {
                     // A name whose joined path exceeds the path limit is left out. The list keeps
                     // readdir order and is not sorted.
                     if (std::optional<std::wstring> path = TryCombinePaths(folder, name))
                         list.emplace_back(*path, status, isLink);
                     return true;
                 });
    return list;
}

std::optional<VFileInfo> GetFileInfo(const std::wstring& path)
{
    std::string systemPath;
    if (!Detail::ToSystemPath(path, systemPath))
        return std::nullopt;
    struct statx status;
    bool isLink = false;
    // Links are followed as in StatEntry. The returned info keeps path exactly as it was given.
    if (!StatEntry(AT_FDCWD, systemPath.c_str(), status, isLink))
        return std::nullopt;
    return VFileInfo(path, status, isLink);
}

std::wstring FindNewestFile(const std::wstring& pattern)
{
    std::wstring newest;
    VDateTime newestTime;
    bool found = false;
    ForEachMatch(pattern,
                 [&](const std::wstring& name, const struct statx& status, bool)
                 {
                     const VDateTime time = ToDateTime(status.stx_mtime);
                     // The strict comparison means that among equal times the first entry seen
                     // wins.
                     if (!found || time > newestTime)
                     {
                         newest = name;
                         newestTime = time;
                         found = true;
                     }
                     return true;
                 });
    // The result is the pattern's folder text plus the name, so a relative pattern gives a
    // relative path. It is empty when nothing matched.
    return found ? GetPathFolder(pattern) + newest : std::wstring();
}

std::wstring GetFileNameOnDisk(const std::wstring& pattern)
{
    // On a case-sensitive file system several names may match ignoring case: the exact one wins.
    struct stat status;
    // An exact name that exists is returned without a folder walk. Otherwise the first
    // case-insensitive match in readdir order wins, and the pattern itself is returned when none
    // matches.
    if (!HasWildcard(pattern) && StatPath(pattern, status))
        return pattern;
    std::wstring first;
    ForEachMatch(pattern,
                 [&](const std::wstring& name, const struct statx&, bool)
                 {
                     first = name;
                     // Returning false stops the walk after the first match.
                     return false;
                 });
    return first.empty() ? pattern : GetPathFolder(pattern) + first;
}

// Path texts

namespace
{

// The folder is an absolute path in canonical form ("/" and then names that are neither empty, "."
// nor "..", with or without a '/' at the end) and the name one such name: joined, they are in
// canonical form already. A walk joins every name it lists this way.
bool JoinsCanonically(std::wstring_view folder, std::wstring_view name)
{
    const auto isName = [](std::wstring_view part) { return !part.empty() && part != L"." && part != L".."; };
    // Example: "/data/logs/" with "a.txt" passes. "/data/../x" fails at "..", and a relative
    // folder or a name holding '/' fails at once.
    if (!isName(name) || name.find(L'/') != std::wstring_view::npos || folder.empty() || folder[0] != L'/')
        return false;
    // The loop stops once start passes the end, so a trailing '/' adds no empty part. "//" in the
    // middle does make an empty part and fails.
    for (size_t start = 1; start < folder.size();)
    {
        const size_t end = std::min(folder.find(L'/', start), folder.size());
        if (!isName(folder.substr(start, end - start)))
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

std::optional<std::wstring> TryCombinePaths(const std::wstring& folder, const std::wstring& name)
{
    std::wstring joined;
    // An empty name yields the folder, and a name starting with '/' replaces the folder entirely.
    if (name.empty())
        joined = folder;
    else if (folder.empty() || name.front() == L'/')
        joined = name;
    else
        joined = IncludeTrailingBackslash(folder) + name;
    // The limit is checked on the joined text before canonicalizing, so a long text that would
    // shrink is still refused.
    if (!FitsPathLimit(joined))
        return std::nullopt;
    // Canonicalize is skipped when the join is already canonical. An empty join stays empty
    // instead of becoming ".".
    if (joined.empty() || JoinsCanonically(folder, name))
        return joined;
    return Canonicalize(joined);
}

std::wstring CombinePaths(const std::wstring& folder, const std::wstring& name)
{
    std::optional<std::wstring> path = TryCombinePaths(folder, name);
    // Both texts are narrowed into the message, because InvalidPathError takes a narrow string.
    if (!path)
        throw InvalidPathError("Failed to combine paths \"" + WideToNarrow(folder) + "\" with \"" +
                               WideToNarrow(name) + "\".");
    return *path;
}

std::wstring IncludeTrailingBackslash(const std::wstring& path)
{
    // Adds '/' unless the text is empty or already ends in one.
    return path.empty() || path.back() == L'/' ? path : path + L"/";
}

std::wstring ExcludeTrailingBackslash(std::wstring path)
{
    // The test on size keeps a lone "/", so the root stays the root.
    while (path.size() > 1 && path.back() == L'/')
        path.pop_back();
    return path;
}

std::wstring GetPathFolder(const std::wstring& path)
{
    const size_t slash = path.rfind(L'/');
    // The result keeps the trailing '/'. Example: "/a/b.txt" gives "/a/". A text without '/' gives
    // the empty text.
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring GetPathFileName(const std::wstring& path)
{
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring GetFileExtension(const std::wstring& path)
{
    const std::wstring name = GetPathFileName(path);
    // Only the file-name part is searched. "/a.b/c" has no extension, ".bashrc" gives "bashrc" and
    // "x." gives the empty text.
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
}

std::wstring ChangeFileExtension(const std::wstring& path, const std::wstring& extension)
{
    const VPathParts parts = SplitPath(path);
    // The path is rebuilt from SplitPath's parts, with only the extension replaced.
    return MakePath(parts.Drive, parts.Folder, parts.Name, extension);
}

std::wstring ChangeFileName(const std::wstring& path, const std::wstring& name)
{
    const VPathParts parts = SplitPath(path);
    return MakePath(parts.Drive, parts.Folder, name, parts.Extension);
}

std::wstring AddFileNamePrefix(const std::wstring& path, const std::wstring& prefix)
{
    const VPathParts parts = SplitPath(path);
    return MakePath(parts.Drive, parts.Folder, prefix + parts.Name, parts.Extension);
}

std::wstring RemoveExtension(const std::wstring& path)
{
    // Without a '.', rfind gives npos and substr keeps the whole text.
    return path.substr(0, path.rfind(L'.'));
}

std::wstring CanonicalizePath(const std::wstring& path)
{
    // A path over the limit is returned unchanged rather than canonicalized.
    return FitsPathLimit(path) ? Canonicalize(path) : path;
}

bool IsRelativePath(const std::wstring& path)
{
    // The empty text counts as relative.
    return path.empty() || path.front() != L'/';
}

std::optional<std::wstring> GetRelativePath(const std::wstring& path, const std::wstring& relativeTo)
{
    struct stat target, base;
    // Both paths must exist, because relativeTo's type decides whether it is a folder.
    if (!StatPath(path, target) || !StatPath(relativeTo, base))
        return std::nullopt;
    const auto absolute = [](const std::wstring& p)
    { return Canonicalize(IsRelativePath(p) ? IncludeTrailingBackslash(GetCurrentFolder()) + p : p); };
    const std::wstring to = absolute(path);
    std::wstring from = absolute(relativeTo);
    // When relativeTo is a file, its folder is the base.
    if (!S_ISDIR(base.st_mode))
        from = GetPathFolder(from);

    // Both must share their root: "/" or the same "//server/share".
    const auto rootLength = [](const std::wstring& p) { return std::max<size_t>(UncRootLength(p), 1); };
    const size_t root = rootLength(to);
    // Roots are compared ignoring case. The components below them are compared exactly.
    if (root != rootLength(from) || !IsEqualNoCase(to.substr(0, root), from.substr(0, root)))
        return std::nullopt;
    const auto components = [root](const std::wstring& p)
    {
        std::vector<std::wstring> list;
        size_t start = root;
        while (start < p.size())
        {
            size_t end = p.find(L'/', start);
            if (end == std::wstring::npos)
                end = p.size();
            if (end > start)
                list.push_back(p.substr(start, end - start));
            start = end + 1;
        }
        return list;
    };
    const std::vector<std::wstring> toParts = components(to);
    const std::vector<std::wstring> fromParts = components(from);
    // Example: to "/a/b/c.txt" from "/a/d/". One component is shared, so the result is ".." plus
    // "/b/c.txt", giving "../b/c.txt". From "/a/" to "/a/c.txt" the result is "./c.txt".
    size_t common = 0;
    while (common < toParts.size() && common < fromParts.size() && toParts[common] == fromParts[common])
        ++common;
    std::wstring result;
    for (size_t i = common; i < fromParts.size(); ++i)
        result += i == common ? L".." : L"/..";
    if (result.empty())
        result = L".";
    for (size_t i = common; i < toParts.size(); ++i)
        result += L"/" + toParts[i];
    if (!FitsPathLimit(result))
        return std::nullopt;
    return result;
}

// Tests and properties

bool FileExists(const wchar_t* path)
{
    // A null pointer gives false instead of building a string from it.
    return path != nullptr && FileExists(std::wstring(path));
}

bool FileExists(const std::wstring& path)
{
    // A UNC path of this computer's own shares is already mapped on the way to the system.
    return IsFile(path);
}

bool IsFile(const std::wstring& path)
{
    struct stat status;
    // Links are followed, and anything that is not a folder counts as a file, devices included.
    return StatPath(path, status) && !S_ISDIR(status.st_mode);
}

bool DirectoryExists(const std::wstring& path)
{
    struct stat status;
    return StatPath(path, status) && S_ISDIR(status.st_mode);
}

bool IsReadOnly(const std::wstring& path)
{
    const uint32_t attributes = GetFileAttributesOf(path);
    // A path whose attributes cannot be read counts as read-only. IsReadOnlyFile answers false for
    // a missing file instead.
    return attributes == InvalidFileAttributes || (attributes & FileAttributeReadOnly) != 0;
}

bool IsReadOnlyFile(const std::wstring& path)
{
    if (path.empty() || !FileExists(path))
        return false;
    const uint32_t attributes = GetFileAttributesOf(path);
    return attributes != InvalidFileAttributes && (attributes & FileAttributeReadOnly) != 0;
}

uint32_t GetFileAttributesOf(const std::wstring& path)
{
    const std::optional<VFileInfo> info = GetFileInfo(path);
    // InvalidFileAttributes whenever GetFileInfo fails, including for a name ToSystemPath refuses.
    return info ? info->Attributes : InvalidFileAttributes;
}

bool CanRead(const std::wstring& path)
{
    std::string systemPath;
    // access checks against the process's real user and group IDs.
    return Detail::ToSystemPath(path, systemPath) && access(systemPath.c_str(), R_OK) == 0;
}

int64_t FileSizeOf(const std::wstring& path)
{
    struct stat status;
    if (!StatPath(path, status))
        return -1;
    // -1 when the entry cannot be stated, 0 for a folder.
    return S_ISDIR(status.st_mode) ? 0 : static_cast<int64_t>(status.st_size);
}

int64_t OpenFileSize(const std::wstring& path)
{
    std::string systemPath;
    if (!Detail::ToSystemPath(path, systemPath))
        return -1;
    // The text is widened again because OpenRegularFile takes a wide name. A folder, FIFO or
    // device is refused there, so it gives -1.
    const FileHandle handle = Detail::OpenRegularFile(Utf8ToWide(systemPath), O_RDONLY);
    if (handle == InvalidFileHandle)
        return -1;
    struct stat status;
    // The size comes from the descriptor actually opened, and the descriptor is closed on every
    // path after opening.
    const int64_t size = fstat(handle, &status) == 0 ? static_cast<int64_t>(status.st_size) : -1;
    close(handle);
    return size;
}

VDateTime GetFileLastWriteTime(const std::wstring& path)
{
    struct stat status;
    // Folders, missing paths and unconvertible or invalid times all give MinValue.
    if (!StatPath(path, status) || S_ISDIR(status.st_mode))
        return VDateTime::MinValue();
    FILETIME fileTime;
    if (!UnixTimeToFileTime(status.st_mtim, fileTime))
        return VDateTime::MinValue();
    const VDateTime time = VDateTime::FromFileTime(fileTime);
    return time.IsValid() ? time : VDateTime::MinValue();
}

void SetFileTimes(const std::wstring& path, const VDateTime& time)
{
    std::string systemPath;
    if (!Detail::ToSystemPath(path, systemPath))
        return;
    // The access time is left as it is (UTIME_OMIT). Only the modification time is set, links are
    // followed, and failure is ignored.
    const timespec times[2] = {{0, UTIME_OMIT}, FileTimeToUnixTime(time.ToFileTime())};
    utimensat(AT_FDCWD, systemPath.c_str(), times, 0);
}

bool RemoveFile(const std::wstring& path)
{
    std::string systemPath;
    // unlink removes files and links but not folders.
    return Detail::ToSystemPath(path, systemPath) && unlink(systemPath.c_str()) == 0;
}

bool CreateDirectories(const std::wstring& path, bool createParents, mode_t mode)
{
    // Trailing separators are removed first, so "a/b/" and "a/b" are treated alike.
    const std::wstring folder = ExcludeTrailingBackslash(path);
    std::string systemPath;
    if (folder.empty() || !Detail::ToSystemPath(folder, systemPath))
        return false;
    struct stat status;
    // An existing entry succeeds only when it is a folder.
    if (::stat(systemPath.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode);
    if (createParents)
    {
        const size_t slash = folder.rfind(L'/');
        // Parents are created first, each with the same mode. The slash > 0 test stops the
        // recursion before the root "/".
        if (slash != std::wstring::npos && slash > 0 &&
            !CreateDirectories(folder.substr(0, slash), true, mode))
            return false;
    }
    if (mkdir(systemPath.c_str(), mode) == 0)
        return true;
    // Another thread or process may have created it in the meantime.
    return errno == EEXIST && ::stat(systemPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int32_t GetFilePointer(FileHandle handle)
{
    // Returns the low 32 bits of the position reinterpreted as int32_t, or -1 when lseek fails.
    const off_t position = lseek(handle, 0, SEEK_CUR);
    return position < 0 ? -1 : static_cast<int32_t>(static_cast<uint32_t>(position));
}

bool MoveFilePointer(FileHandle handle, int32_t distance, int32_t method)
{
    if (method < 0 || method > 2)
        return false;
    const off_t old = lseek(handle, 0, SEEK_CUR);
    if (old < 0)
        return false;
    // Methods 0, 1 and 2 map to SEEK_SET, SEEK_CUR and SEEK_END. Other values were refused above.
    const int whence = method == 0 ? SEEK_SET : method == 1 ? SEEK_CUR : SEEK_END;
    const off_t position = lseek(handle, distance, whence);
    if (position < 0)
        return false;
    // A position that does not fit below 0xFFFFFFFF is undone by going back to the old position,
    // so the pointer stays where 32-bit callers can read it.
    if (position >= off_t{0xFFFFFFFF})
    {
        lseek(handle, old, SEEK_SET);
        return false;
    }
    return true;
}

std::wstring GetFinalPath(FileHandle handle)
{
    if (handle == InvalidFileHandle)
        return std::wstring();
    // The kernel's per-descriptor link gives the path currently open on the descriptor.
    const std::string link = "/proc/self/fd/" + std::to_string(handle);
    char target[4096];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    // A target that is not absolute, such as a pipe or socket, gives the empty text. So does one
    // that may have been cut short.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target || target[0] != '/')
        return std::wstring();
    return Utf8ToWide(std::string_view(target, static_cast<size_t>(length)));
}

// Folders, processes and units

std::wstring GetCurrentFolder()
{
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr)
    {
        // On ERANGE the buffer doubles, up to 1 MiB. Any other error, such as a deleted working
        // folder, gives the empty text.
        if (errno != ERANGE || buffer.size() >= (size_t{1} << 20))
            return std::wstring();
        buffer.resize(buffer.size() * 2);
    }
    return Utf8ToWide(buffer.data());
}

std::wstring GetEnvironmentValue(const std::wstring& name)
{
    // The two-character literal is needed so that the zero character is part of the set. '=' and
    // zero cannot occur in a variable's name.
    if (name.empty() || name.find_first_of(std::wstring(L"=\0", 2)) != std::wstring::npos)
        return std::wstring();
    const char* value = std::getenv(WideToUtf8(name).c_str());
    return value == nullptr ? std::wstring() : Utf8ToWide(value);
}

std::wstring GetModulePath(Platform::HMODULE)
{
    // The module argument is not used, so the path is always this program's.
    std::vector<char> buffer(4096);
    for (;;)
    {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return std::wstring();
        // readlink truncates silently, so a length that fills the buffer means retrying with a
        // larger one.
        if (static_cast<size_t>(length) < buffer.size())
        {
            std::string path(buffer.data(), static_cast<size_t>(length));
            // A program file replaced while it runs (an update) is shown as "<path> (deleted)".
            constexpr std::string_view Deleted = " (deleted)";
            struct stat status;
            // The suffix is stripped only when no file exists under the full text, so a program
            // really named with that suffix keeps it.
            if (path.ends_with(Deleted) && ::stat(path.c_str(), &status) != 0)
                path.resize(path.size() - Deleted.size());
            return Utf8ToWide(path);
        }
        if (buffer.size() >= (size_t{1} << 20))
            return std::wstring();
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring GetModuleFolder(Platform::HMODULE module)
{
    return GetPathFolder(GetModulePath(module));
}

std::wstring GetProgramFilesFolder()
{
    return GetProgramFilesFolder(GetModulePath());
}

std::wstring GetProgramFilesFolder(const std::wstring& programPath)
{
    static const std::wstring MakerFolder = L"/Quorvane Software/";
    // The program itself lies inside the maker's folder, never in a folder of that name.
    const size_t end = programPath.rfind(L'/');
    if (end == std::wstring::npos)
        return std::wstring();
    // The result is the text before the last occurrence of the maker's folder, ending in '/'.
    // Example: "/opt/<maker folder>/app/prog" gives "/opt/". Without an occurrence the result is
    // empty.
    const size_t found = programPath.rfind(MakerFolder, end);
    if (found == std::wstring::npos)
        return std::wstring();
    return programPath.substr(0, found + 1);
}

std::wstring GetCommonAppDataFolder()
{
    // The XDG cache folder, created with mode 0700 when missing. It is empty when that fails.
    return ExistingBaseFolder(XdgFolder("XDG_CACHE_HOME", ".cache"));
}

std::wstring GetAppDataFolder(bool productSubfolders, bool create)
{
    std::wstring folder = ExistingBaseFolder(XdgFolder("XDG_DATA_HOME", ".local/share"));
    if (!productSubfolders || folder.empty())
        return folder;
    const VVersionInfo version;
    // Adds three levels: the maker folder, the product name and the major.minor version.
    for (const std::wstring& level :
         {std::wstring(L"Quorvane Software"), version.GetProductName(), version.GetMajorMinorText()})
    {
        folder += L"/" + level;
        // The base folder exists already, so each level is created without parents. Failures are
        // ignored and the path is returned anyway.
        if (create)
            CreateDirectories(folder, false, 0700);
    }
    return folder;
}

std::wstring MakeTempFileName(const std::wstring& prefix)
{
    const std::wstring namePrefix = prefix.empty() ? L"QV" : prefix;
    // A prefix holding '/' would put the file outside the temporary folder, so it is refused.
    if (namePrefix.find(L'/') != std::wstring::npos)
        return std::wstring();
    const char* tmp = std::getenv("TMPDIR");
    const std::wstring folder = Utf8ToWide(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp");
    if (!DirectoryExists(folder))
        return std::wstring();
    // Example: an empty prefix and process ID 4660 give the base "/tmp/QV00001234" when TMPDIR is
    // unset.
    const std::wstring base =
        IncludeTrailingBackslash(folder) + namePrefix + Format(L"%08lx", static_cast<uint32_t>(getpid()));
    constexpr int MaxCandidates = 200;
    for (int i = 0; i < MaxCandidates; ++i)
    {
        // The first candidate has no random part. The remaining 199 add four random hex digits
        // before ".tmp".
        const std::wstring candidate =
            i == 0 ? base + L".tmp"
                   : base + L"-" + Format(L"%04lx", static_cast<uint32_t>(std::rand() % 0x10000)) + L".tmp";
        std::string systemPath;
        if (!Detail::ToSystemPath(candidate, systemPath))
            return std::wstring();
        // Created here, exclusively, so that no other user can put a link in its place first.
        const int file = open(systemPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // The returned name is of an empty file with mode 0600 that now exists, and the caller is
        // the one to remove it.
        if (file >= 0)
        {
            close(file);
            return candidate;
        }
        // Only a name already taken moves on to the next candidate. Any other error ends the
        // search.
        if (errno != EEXIST)
            return std::wstring();
    }
    return std::wstring();
}

bool FindProcessByName(const std::wstring& exeName, uint32_t& processId)
{
    DIR* dir = opendir("/proc");
    if (dir == nullptr)
        return false;
    std::vector<uint32_t> ids;
    while (const dirent* entry = readdir(dir))
    {
        const std::string_view name = entry->d_name;
        // Only all-digit names with at most nine digits are kept, so std::stoul always fits into
        // uint32_t.
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos &&
            name.size() < 10)
            ids.push_back(static_cast<uint32_t>(std::stoul(std::string(name))));
    }
    closedir(dir);
    // Sorting makes the lowest matching process ID win.
    std::sort(ids.begin(), ids.end());
    const std::string wanted = WideToUtf8(exeName);
    for (const uint32_t id : ids)
    {
        // The comparison is exact and case-sensitive, on the program's file name, or on its short
        // name when the exe link is unreadable.
        if (ProcessImageName(std::to_string(id)) == wanted)
        {
            processId = id;
            return true;
        }
    }
    return false;
}

double BytesToMegabytes(int64_t bytes)
{
    // Decimal megabytes: 1,000,000 bytes each.
    return static_cast<double>(bytes) / 1'000'000.0;
}

double BytesToMebibytes(int64_t bytes)
{
    // Binary mebibytes: 1,048,576 bytes each.
    return static_cast<double>(bytes) / 1'048'576.0;
}

// Clipboard

void SetClipboardHooks(VClipboardHooks hooks)
{
    std::lock_guard lock(ClipboardMutex);
    // Replaces every hook at once. Empty hooks disable the clipboard functions.
    ClipboardHooks = std::move(hooks);
}

void CopyFilesToClipboard(HWND window, const std::vector<std::wstring>& files)
{
    if (files.empty())
        return;
    const VClipboardHooks hooks = CurrentClipboardHooks();
    if (!hooks.CopyFiles)
        return;
    // The plain-text form lists one path per line, each ending in a newline.
    std::wstring plainText;
    for (const std::wstring& file : files)
        plainText += file + L"\n";
    hooks.CopyFiles(window, files, plainText);
}

std::vector<std::wstring> GetClipboardFiles(HWND window)
{
    const VClipboardHooks hooks = CurrentClipboardHooks();
    // Without a GetFiles hook the list is empty.
    return hooks.GetFiles ? hooks.GetFiles(window) : std::vector<std::wstring>();
}

} // namespace Ostrolux

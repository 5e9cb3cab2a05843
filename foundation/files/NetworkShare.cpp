/*
 * Maps UNC paths of the form "//COMPUTER/share/rest" to local folders and back, using the Samba
 * configuration, the user-share folder, the kernel mount table (mountinfo format) or the registry,
 * and decides whether a path lies on a network file system. The file names come from the
 * VShareSources copy kept under SourcesMutex. Each call rereads its files, so changes to shares or
 * mounts show at once; VMountTable::Read is the one way to hold a mount snapshot. The share reader
 * is picked once and cached in ShareReader. The show-files hook gets the files grouped by folder.
 */
#include "foundation/files/NetworkShare.h"

#include "foundation/files/FileSystem.h"
#include "foundation/files/Path.h"
#include "foundation/system/OsVersion.h"
#include "foundation/system/RegKey.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Format.h"
#include "foundation/text/Strings.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Ostrolux
{

// One line of the mount table.
struct Detail::VMount
{
    std::wstring MountPoint;
    std::wstring FileSystemType;
    std::wstring SharePrefix; // a mounted SMB share: "//server/share[/folder]" that the mount point shows
};

namespace
{

using Detail::VMount;

std::mutex SourcesMutex;
VShareSources Sources;

std::mutex ShowFilesMutex;
VShowFilesHook ShowFilesHook;

// Configuration and mount tables larger than this are not ours to read.
constexpr size_t MaxTableFileSize = 8 * 1024 * 1024;

// The whole content of a regular file of at most maxSize bytes.
bool ReadSmallFile(const std::string& path, size_t maxSize, std::string& content)
{
    // Starts empty so a caller never sees text from an earlier call.
    content.clear();
    // O_NONBLOCK keeps the open from waiting on a FIFO; fstat then turns down anything that is not
    // a regular file.
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        return false;
    struct stat status;
    bool ok = fstat(file, &status) == 0 && S_ISREG(status.st_mode);
    char buffer[65536];
    while (ok)
    {
        const ssize_t count = read(file, buffer, sizeof buffer);
        // A read cut short by a signal is retried, not taken as the end of the file.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
        {
            ok = count == 0;
            break;
        }
        // Going past maxSize fails the whole read, so a table is used whole or not at all.
        if (content.size() + static_cast<size_t>(count) > maxSize)
            ok = false;
        else
            content.append(buffer, static_cast<size_t>(count));
    }
    close(file);
    return ok;
}

// Splits on '\n' only; "a\n\nb" gives "a", "" and "b", a final '\n' adds no empty line, and empty
// text gives none.
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string_view TrimBlanks(std::string_view text)
{
    // Carriage returns count as blanks, so files with CRLF line ends read the same.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A parameter name as Samba compares it: case and blanks do not matter ("netbios name" is
// "NetBIOSName").
std::string ParameterKey(std::string_view name)
{
    std::string key;
    for (const char c : name)
    {
        if (c != ' ' && c != '\t')
            key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return key;
}

bool IsTrue(std::string_view value)
{
    // Blanks are dropped and case ignored, so "Yes", "TRUE" and "1" are true and anything else is
    // false.
    const std::string v = ParameterKey(value);
    return v == "yes" || v == "true" || v == "1";
}

struct VSambaShare
{
    std::wstring Name;
    std::wstring Path;
    bool Printable = false;
};

struct VSambaConfig
{
    std::wstring NetbiosName;
    std::string UserSharePath;
    std::vector<VSambaShare> Shares; // in the order of their first section
};

// smb.conf: sections "[name]", parameters "name = value", comments from '#' or ';' at the start of a
// line, a '\' at the end of a line continuing it. A section that appears twice is one share.
VSambaConfig ReadSambaConfig(const std::string& file)
{
    VSambaConfig config;
    std::string content;
    if (!ReadSmallFile(file, MaxTableFileSize, content))
        return config;
    // Collects a logical line across '\' continuations. For example, "path = /a \" followed by "b"
    // becomes "path = /a b", because the trim keeps the blank before the backslash.
    std::string logical;
    VSambaShare* share = nullptr;
    bool inGlobal = false;
    for (const std::string_view rawLine : Lines(content))
    {
        std::string_view line = TrimBlanks(rawLine);
        if (!line.empty() && line.back() == '\\')
        {
            logical += line.substr(0, line.size() - 1);
            continue;
        }
        logical += line;
        // The text is moved out and logical cleared, because a moved-from string has no promised
        // content.
        const std::string text = std::move(logical);
        logical.clear();
        line = TrimBlanks(text);
        // A comment counts only at the start of a logical line; a '#' after a value stays part of
        // the value.
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.front() == '[')
        {
            // A header without ']' ends the current section, and the parameters up to the next
            // header are dropped.
            const size_t close = line.find(']');
            if (close == std::string_view::npos)
            {
                share = nullptr;
                inGlobal = false;
                continue;
            }
            const std::wstring name = Utf8ToWide(TrimBlanks(line.substr(1, close - 1)));
            inGlobal = IsEqualNoCase(name, L"global");
            share = nullptr;
            // An empty name "[]" opens no share, so its parameters are dropped like those before
            // the first header.
            if (inGlobal || name.empty())
                continue;
            // A repeated section, compared ignoring case, continues the first share's entry. share
            // is set only after the push_back and is reset at every header, so it always points
            // into the current vector.
            auto found = std::find_if(config.Shares.begin(), config.Shares.end(),
                                      [&](const VSambaShare& s) { return IsEqualNoCase(s.Name, name); });
            if (found == config.Shares.end())
            {
                config.Shares.push_back({name, std::wstring(), false});
                found = config.Shares.end() - 1;
            }
            share = &*found;
            continue;
        }
        const size_t equals = line.find('=');
        // A line without '=' is ignored.
        if (equals == std::string_view::npos)
            continue;
        const std::string key = ParameterKey(line.substr(0, equals));
        const std::string_view value = TrimBlanks(line.substr(equals + 1));
        // Parameters before any header have neither inGlobal nor a share, so they are dropped.
        if (inGlobal)
        {
            if (key == "netbiosname")
                config.NetbiosName = Utf8ToWide(value);
            else if (key == "usersharepath")
                config.UserSharePath = value;
        }
        else if (share != nullptr)
        {
            // "path" and "directory" name the same parameter; the last value read wins.
            if (key == "path" || key == "directory")
                share->Path = Utf8ToWide(value);
            else if (key == "printable" || key == "printok")
                share->Printable = IsTrue(value);
        }
    }
    return config;
}

// The user shares: one file per share in the folder, with "path=" and "sharename=" lines.
void ReadUserShares(const std::string& folder, VShareList& list)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    // The names are collected first so they can be sorted, which makes the list order the same on
    // every run. Names beginning with '.', "." and ".." among them, are skipped.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
    {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    constexpr size_t MaxUserShareFileSize = 64 * 1024;
    for (const std::string& name : names)
    {
        std::string content;
        // A file over 64 KiB, or one that is not a regular file, is skipped.
        if (!ReadSmallFile(folder + "/" + name, MaxUserShareFileSize, content))
            continue;
        // The file name is the share name unless a "sharename=" line replaces it. Keys match only
        // in lower case, at the start of the line, with no blank before '='.
        std::wstring shareName = Utf8ToWide(name);
        std::wstring path;
        for (const std::string_view rawLine : Lines(content))
        {
            const std::string_view line = TrimBlanks(rawLine);
            if (line.starts_with("path="))
                path = Utf8ToWide(line.substr(5));
            else if (line.starts_with("sharename="))
                shareName = Utf8ToWide(line.substr(10));
        }
        // Only absolute paths are added, appended to what list already holds.
        if (!path.empty() && path.front() == L'/')
            list.emplace_back(shareName, path);
    }
}

std::wstring ComputerNameFrom(const VShareSources& sources)
{
    // The order is the configured name, then Samba's netbios name, then the host name up to its
    // first '.'.
    std::wstring name = sources.ComputerName;
    if (name.empty())
        name = ReadSambaConfig(sources.SambaConfigFile).NetbiosName;
    if (name.empty())
    {
        // The buffer is zeroed and one byte fewer is passed to gethostname, so the text always
        // ends in a zero.
        std::array<char, 256> host{};
        if (gethostname(host.data(), host.size() - 1) != 0)
            return std::wstring();
        const std::string text(host.data());
        name = Utf8ToWide(text.substr(0, text.find('.')));
    }
    constexpr size_t MaxNetbiosNameLength = 15;
    // Cut to 15 characters and upper-cased. For example, host "build-server-eu-west.example" gives
    // "BUILD-SERVER-EU".
    return ToUpper(name.substr(0, MaxNetbiosNameLength));
}

// mountinfo escapes a blank, tab, line feed and backslash as "\ooo".
std::string Unescape(std::string_view text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Only a backslash followed by three octal digits, the first 0 to 3 so the value fits a
        // byte, is decoded. For example, "/mnt/my\040share" becomes "/mnt/my share"; any other
        // backslash is kept.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3' &&
            text[i + 2] >= '0' && text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7')
        {
            result +=
                static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        }
        else
            result += text[i];
    }
    return result;
}

bool IsSmbFileSystem(std::wstring_view type)
{
    return type == L"cifs" || type == L"smb3" || type == L"smbfs";
}

std::wstring WithoutTrailingSeparators(std::wstring text)
{
    // A lone "/" is kept.
    while (text.size() > 1 && text.back() == L'/')
        text.pop_back();
    return text;
}

// "id parent major:minor root mount-point options [optional fields] - type source super-options"
std::vector<VMount> ReadMountTable(const std::string& file)
{
    std::vector<VMount> mounts;
    std::string content;
    if (!ReadSmallFile(file, MaxTableFileSize, content))
        return mounts;
    for (const std::string_view line : Lines(content))
    {
        std::vector<std::string_view> fields;
        size_t start = 0;
        // Runs of blanks give no empty fields.
        while (start < line.size())
        {
            size_t end = line.find(' ', start);
            if (end == std::string_view::npos)
                end = line.size();
            if (end > start)
                fields.push_back(line.substr(start, end - start));
            start = end + 1;
        }
        const auto separator = std::find(fields.begin(), fields.end(), std::string_view("-"));
        // At least six fields must precede the "-" (id, parent, device, root, mount point,
        // options) and two must follow it (type, source); any other line is skipped.
        if (fields.size() < 6 || separator == fields.end() || separator - fields.begin() < 6 ||
            fields.end() - separator < 3)
            continue;
        VMount mount;
        mount.MountPoint = Utf8ToWide(Unescape(fields[4]));
        mount.FileSystemType = Utf8ToWide(Unescape(separator[1]));
        if (IsSmbFileSystem(mount.FileSystemType))
        {
            // Backslashes become '/', so "\\srv\data" reads as "//srv/data".
            std::wstring source = ReplaceAll(Utf8ToWide(Unescape(separator[2])), L"\\", L"/");
            const std::wstring root = Utf8ToWide(Unescape(fields[3]));
            // A mount of a subfolder shows that subfolder. For example, source "//srv/data" with
            // root "/projects" gives the prefix "//srv/data/projects".
            if (root != L"/")
                source = WithoutTrailingSeparators(source) + root;
            source = WithoutTrailingSeparators(source);
            const size_t serverEnd = IsUncForm(source) ? source.find(L'/', 2) : std::wstring::npos;
            // SharePrefix is set only when the server name is not empty and UncRootLength reaches
            // past the slash that follows it.
            if (serverEnd != std::wstring::npos && serverEnd > 2 && UncRootLength(source) > serverEnd + 1)
                mount.SharePrefix = source;
        }
        // Mounts whose mount point is not absolute are dropped.
        if (!mount.MountPoint.empty() && mount.MountPoint.front() == L'/')
            mounts.push_back(std::move(mount));
    }
    return mounts;
}

// path is prefix itself or lies below it.
bool IsBelow(std::wstring_view path, std::wstring_view prefix)
{
    // The root holds every absolute path. Otherwise "/mnt/a" holds "/mnt/a" and "/mnt/a/b" but not
    // "/mnt/ab".
    if (prefix == L"/")
        return !path.empty() && path.front() == L'/';
    return path.starts_with(prefix) && (path.size() == prefix.size() || path[prefix.size()] == L'/');
}

// The text that replaces a prefix: the mount point, without doubling the separator of the root.
std::wstring Rebase(const std::wstring& base, std::wstring_view rest)
{
    // For example, base "/" and rest "/x" give "/x", not "//x".
    if (base == L"/" && !rest.empty())
        return std::wstring(rest);
    return base + std::wstring(rest);
}

// The mount that holds an absolute path: the one with the longest mount point above it, the later
// of equals (a later mount hides an earlier one at the same place).
const VMount* MountOf(const std::vector<VMount>& mounts, const std::wstring& path)
{
    const VMount* best = nullptr;
    for (const VMount& mount : mounts)
    {
        // Using ">=" lets a later mount at the same point replace an earlier one.
        if (IsBelow(path, mount.MountPoint) &&
            (best == nullptr || mount.MountPoint.size() >= best->MountPoint.size()))
            best = &mount;
    }
    return best;
}

std::wstring AbsolutePath(const std::wstring& path)
{
    // A relative path is joined to the working folder before canonicalizing, so it can be compared
    // with mount points.
    return CanonicalizePath(IsRelativePath(path) ? IncludeTrailingBackslash(GetCurrentFolder()) + path
                                                 : path);
}

// A UNC path below a mounted SMB share: the mount point + the rest of the path.
std::wstring MapMountedShare(const std::wstring& path, const std::string& mountInfoFile)
{
    const std::vector<VMount> mounts = ReadMountTable(mountInfoFile);
    // Both sides are upper-cased, so share prefixes match ignoring case. The longest prefix wins,
    // and the first of equals because of ">".
    const std::wstring upperPath = ToUpper(path);
    const VMount* best = nullptr;
    for (const VMount& mount : mounts)
    {
        if (!mount.SharePrefix.empty() && IsBelow(upperPath, ToUpper(mount.SharePrefix)) &&
            (best == nullptr || mount.SharePrefix.size() > best->SharePrefix.size()))
            best = &mount;
    }
    if (best == nullptr)
        return path;
    // The rest is cut from the original path, so its case is kept. For example, prefix
    // "//srv/data" mounted at "/mnt/data" maps "//SRV/Data/x.txt" to "/mnt/data/x.txt".
    return Rebase(best->MountPoint, std::wstring_view(path).substr(best->SharePrefix.size()));
}

using VShareReader = bool (*)(VShareList&);
std::atomic<VShareReader> ShareReader{nullptr};

// The reader of this operating system's share list, chosen on first use.
bool ReadShares(VShareList& list)
{
    // The choice is stored in the atomic, so VOsVersion is asked only until a reader is stored.
    VShareReader reader = ShareReader.load();
    if (reader == nullptr)
    {
        reader = VOsVersion().GetPlatformId() == Platform::VER_PLATFORM_WIN32_NT ? &ReadServerShares
                                                                                 : &ReadLegacyShares;
        ShareReader.store(reader);
    }
    return reader(list);
}

} // namespace

void SetShareSources(const VShareSources& sources)
{
    std::lock_guard lock(SourcesMutex);
    // Callers work on copies, so a change here does not affect a call already running.
    Sources = sources;
}

VShareSources GetShareSources()
{
    std::lock_guard lock(SourcesMutex);
    return Sources;
}

std::wstring GetLocalComputerName()
{
    return ComputerNameFrom(GetShareSources());
}

std::wstring UncToLocalPath(const std::wstring& path)
{
    // Every file open passes here: anything but a UNC path leaves at once.
    if (!IsUncForm(path))
        return path;
    const VShareSources sources = GetShareSources();
    const std::wstring computer = ComputerNameFrom(sources);
    // computer is upper-case, so the match against the upper-cased path ignores case.
    const std::wstring prefix = L"//" + computer + L"/";
    const std::wstring upperPath = ToUpper(path);
    if (!computer.empty() && upperPath.starts_with(prefix) && upperPath.size() > prefix.size())
    {
        // For example, "//HOST/Docs/a/b.txt" gives rest "DOCS/A/B.TXT", share "DOCS" and
        // remainderLength 7. With share folder "/srv/docs" the result is "/srv/docs/a/b.txt",
        // where the remainder keeps its case. A path with no slash after the share gets remainder
        // 0, which gives the folder with a trailing '/'.
        const std::wstring rest = upperPath.substr(prefix.size());
        const size_t slash = rest.find(L'/');
        const std::wstring share = rest.substr(0, slash);
        const size_t remainderLength = slash == std::wstring::npos ? 0 : rest.size() - slash - 1;
        VShareList list;
        if (ReadShares(list))
        {
            const auto found = std::find_if(list.begin(), list.end(),
                                            [&](const auto& entry) { return ToUpper(entry.first) == share; });
            if (found != list.end())
            {
                // A listed share with an empty folder leaves the path as it is and does not fall
                // back to the mount table.
                if (found->second.empty())
                    return path;
                return IncludeTrailingBackslash(found->second) + path.substr(path.size() - remainderLength);
            }
        }
    }
    // Reached when the computer name, the share or the share list does not match; mounted SMB
    // shares may still map the path.
    return MapMountedShare(path, sources.MountInfoFile);
}

bool GetUncFolder(const std::wstring& folder, std::wstring& uncFolder)
{
    // A UNC folder is already in its final form.
    if (IsUncForm(folder))
    {
        uncFolder = folder;
        return true;
    }
    const VShareSources sources = GetShareSources();

    // A folder on a mounted share stands for the share's own path.
    if (!folder.empty())
    {
        const std::wstring absolute = AbsolutePath(folder);
        const std::vector<VMount> mounts = ReadMountTable(sources.MountInfoFile);
        const VMount* mount = MountOf(mounts, absolute);
        if (mount != nullptr && !mount->SharePrefix.empty())
        {
            // The path after the mount point follows the prefix. For example, "/mnt/data/p" on
            // "//srv/data" mounted at "/mnt/data" gives "//srv/data/p"; a mount at "/" takes the
            // whole path.
            const std::wstring_view rest =
                std::wstring_view(absolute).substr(mount->MountPoint == L"/" ? 0 : mount->MountPoint.size());
            uncFolder = mount->SharePrefix + std::wstring(rest);
            return true;
        }
    }

    // A folder in one of this computer's own shares: the deepest share that holds it.
    const VPathParts parts = SplitPath(folder);
    // A bare file name has no folder to look up.
    if (parts.Drive.empty() && parts.Folder.empty())
        return false;
    VShareList list;
    if (!ReadShares(list))
        return false;
    const std::wstring localFolder = parts.Drive + parts.Folder;
    const std::wstring computer = L"//" + ComputerNameFrom(sources);
    bool found = false;
    size_t shortest = 0;
    for (const auto& [shareName, shareFolderText] : list)
    {
        // The trailing '/' keeps "/srv/doc" from matching "/srv/docs/"; an empty share folder is
        // skipped.
        const std::wstring shareFolder = IncludeTrailingBackslash(shareFolderText);
        if (shareFolder.empty() || !localFolder.starts_with(shareFolder))
            continue;
        const std::wstring remainder = localFolder.substr(shareFolder.size());
        // A longer remainder means a shallower share and is skipped. An equal one is tried, and a
        // later share with an existing candidate replaces the earlier one.
        if (found && remainder.size() > shortest)
            continue;
        const std::wstring candidate = Format(L"%s/%s/%s", computer, shareName, remainder);
        // The UNC candidate goes through UncToLocalPath, so it counts only if the share maps back
        // to an existing folder.
        if (!DirectoryExists(candidate))
            continue;
        uncFolder = candidate;
        shortest = remainder.size();
        found = true;
    }
    return found;
}

std::wstring LocalToUncPath(const std::wstring& path)
{
    const VPathParts parts = SplitPath(path);
    std::wstring uncFolder;
    // Without a UNC folder the path comes back unchanged; with one, the file name and extension
    // are kept.
    if (!GetUncFolder(parts.Drive + parts.Folder, uncFolder))
        return path;
    return MakePath(std::wstring(), uncFolder, parts.Name, parts.Extension);
}

VMountTable VMountTable::Read()
{
    VMountTable table;
    // The table is held by a shared pointer to const, so copies of a VMountTable share one
    // snapshot.
    table.Mounts =
        std::make_shared<const std::vector<VMount>>(ReadMountTable(GetShareSources().MountInfoFile));
    return table;
}

bool VMountTable::IsNetworkPath(const std::wstring& path) const
{
    if (VPathName(path).IsUnc)
        return true;
    // With no table read, a path that is not UNC counts as local.
    if (path.empty() || !Mounts)
        return false;
    static constexpr std::array<std::wstring_view, 16> NetworkFileSystems = {
        L"cifs",      L"smb3",       L"smbfs",          L"nfs",        L"nfs4",  L"ncpfs",  L"afs",
        L"ceph",      L"glusterfs",  L"fuse.glusterfs", L"fuse.sshfs", L"sshfs", L"lustre", L"gpfs",
        L"fuse.s3fs", L"fuse.rclone"};
    // Only the mount that holds the path decides, by its file-system type; a local mount below a
    // network mount counts as local.
    const VMount* mount = MountOf(*Mounts, AbsolutePath(path));
    return mount != nullptr && std::find(NetworkFileSystems.begin(), NetworkFileSystems.end(),
                                         mount->FileSystemType) != NetworkFileSystems.end();
}

bool IsNetworkPath(const std::wstring& path)
{
    // A UNC path needs no mount table.
    if (VPathName(path).IsUnc)
        return true;
    // The mount table is read again on every call; for many paths, one VMountTable::Read and its
    // method read it once.
    return !path.empty() && VMountTable::Read().IsNetworkPath(path);
}

void SetShowFilesHook(VShowFilesHook hook)
{
    std::lock_guard lock(ShowFilesMutex);
    ShowFilesHook = std::move(hook);
}

void ShowFilesInExplorer(const std::vector<std::wstring>& files)
{
    if (files.empty())
        return;
    // The hook is copied under the lock and called outside it. A hook that calls SetShowFilesHook
    // then does not lock the same std::mutex twice, which would deadlock.
    VShowFilesHook hook;
    {
        std::lock_guard lock(ShowFilesMutex);
        hook = ShowFilesHook;
    }
    if (!hook)
        return;
    // Each folder gets one call; std::map orders the folders by text, and files keep their given
    // order within a folder.
    std::map<std::wstring, std::vector<std::wstring>> byFolder;
    for (const std::wstring& file : files)
        byFolder[GetPathFolder(file)].push_back(file);
    for (const auto& [folder, folderFiles] : byFolder)
        hook(folder, folderFiles);
}

bool ReadServerShares(VShareList& list)
{
    // The list is cleared first; ReadUserShares then appends after the configured shares.
    list.clear();
    const VShareSources sources = GetShareSources();
    const VSambaConfig config = ReadSambaConfig(sources.SambaConfigFile);
    for (const VSambaShare& share : config.Shares)
    {
        // Printer shares are no folders, and a path with substitutions (%U, %S...) names none by itself.
        if (!share.Printable && !share.Path.empty() && share.Path.find(L'%') == std::wstring::npos)
            list.emplace_back(share.Name, share.Path);
    }
    // A "usershare path" set in smb.conf replaces the configured folder.
    ReadUserShares(config.UserSharePath.empty() ? sources.UserSharesFolder : config.UserSharePath, list);
    return !list.empty();
}

bool ReadLegacyShares(VShareList& list)
{
    list.clear();
    // Only a system that is not NT is checked for the VNETSUP FileSharing switch; NT goes straight
    // to the share keys.
    if (VOsVersion().GetPlatformId() != Platform::VER_PLATFORM_WIN32_NT)
    {
        const VRegKey sharing(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Services\\VxD\\VNETSUP\\",
                              VRegKey::ModeOpenReadOnly);
        if (sharing.Key == 0)
            return false;
        // A missing value means sharing is on; a text must be "Yes"; any other type means off.
        uint32_t type = Platform::REG_NONE;
        if (Platform::RegQueryValue(sharing.Key, L"FileSharing", &type, nullptr, nullptr) ==
            Platform::ERROR_SUCCESS)
        {
            std::wstring value;
            if (type != Platform::REG_SZ || !sharing.Read(L"FileSharing", value, std::wstring()) ||
                !IsEqualNoCase(value, L"Yes"))
                return false;
        }
    }
    const std::wstring lanman = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\network\\Lanman\\";
    const VRegKey shares(HKEY_LOCAL_MACHINE, lanman, VRegKey::ModeOpenReadOnly);
    if (shares.Key == 0)
        return false;
    const uint32_t count = shares.GetSubKeyCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        const std::wstring name = shares.GetSubKeyName(static_cast<int>(i));
        // An empty subkey name ends the listing early.
        if (name.empty())
            break;
        const VRegKey share(HKEY_LOCAL_MACHINE, Format(L"%s%s", lanman, name), VRegKey::ModeOpenReadOnly);
        std::wstring path;
        // A share whose key cannot be opened or has no Path value is left out.
        if (share.Key != 0 && share.Read(L"Path", path, std::wstring()))
            list.emplace_back(name, path);
    }
    return !list.empty();
}

} // namespace Ostrolux

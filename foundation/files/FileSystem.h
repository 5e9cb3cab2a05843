#pragma once

// Free functions over the file system: listing folders into VFileInfo records, combining and taking
// apart path texts, tests for files and folders, sizes and times, folder trees, the per-user data
// folders, temporary file names, processes, and the hooks through which the program's desktop layer
// puts file lists on the clipboard.
//
// Paths are wide strings; they reach the system as UTF-8. Every function that touches the file
// system first maps a UNC path with UncToLocalPath (foundation/files/NetworkShare.h); a UNC path that maps
// to no local folder names nothing that exists. A path holding a zero character names nothing.
//
// Windows attribute bits are kept: a folder has FileAttributeDirectory, an entry without the owner's
// write permission has FileAttributeReadOnly, a name beginning with '.' has FileAttributeHidden, a symbolic
// link FileAttributeReparsePoint, and an entry with none of these FileAttributeNormal.

#include "foundation/files/File.h"
#include "foundation/files/Path.h"
#include "foundation/time/DateTime.h"
#include "platform/ResourceTable.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

struct statx;

namespace Ostrolux
{

inline constexpr uint32_t FileAttributeReadOnly = 0x00000001;
inline constexpr uint32_t FileAttributeHidden = 0x00000002;
inline constexpr uint32_t FileAttributeDirectory = 0x00000010;
inline constexpr uint32_t FileAttributeNormal = 0x00000080;
inline constexpr uint32_t FileAttributeReparsePoint = 0x00000400;
inline constexpr uint32_t InvalidFileAttributes = 0xFFFFFFFF;

// One directory entry.
struct VFileInfo
{
    VFileInfo() = default;
    // From a path and the entry's status: the attributes, the three times (the creation time is the
    // birth time when the file system records one, else the last-write time) and the size (0 for a
    // folder). isLink marks an entry that is a symbolic link.
    VFileInfo(const std::wstring& path, const struct ::statx& status, bool isLink);
    VFileInfo(const std::wstring& name, uint32_t attributes, const VDateTime& creationTime,
              const VDateTime& lastAccessTime, const VDateTime& lastWriteTime, uint64_t size);

    std::wstring Name; // the entry's full path
    uint32_t Attributes = 0;
    VDateTime CreationTime;   // UTC
    VDateTime LastAccessTime; // UTC
    VDateTime LastWriteTime;  // UTC
    uint64_t Size = 0;
};

// Raised by CombinePaths only.
class InvalidPathError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Listing and file information

// Every entry of the pattern's folder whose name matches the pattern's last component (for example
// folder + "/*.log"), in the order the system returns them, folders included, "." and ".." never.
// '*' and '?' are wildcards, "*.*" matches every name, and names match ignoring case. Each Name is
// TryCombinePaths(GetPathFolder(pattern), entry name); an entry whose combination fails is left out.
// An empty list when nothing matches or the folder is missing.
std::vector<VFileInfo> ListDirectory(const std::wstring& pattern);
// The same for several name patterns in one pass over folder (a path ending in '/', the working
// folder when empty): every entry whose name matches at least one of them.
std::vector<VFileInfo> ListDirectory(const std::wstring& folder,
                                     const std::vector<std::wstring>& namePatterns);
// The entry of one file or folder (a link is followed); Name = path. Empty when it cannot be read.
std::optional<VFileInfo> GetFileInfo(const std::wstring& path);
// The pattern's folder part + the name of the match with the latest last-write time (the first of
// equals); empty when nothing matches.
std::wstring FindNewestFile(const std::wstring& pattern);
// The pattern's folder part + the name of the first match as the file system stores it; a name that
// exists exactly as given is its own match. The pattern unchanged when nothing matches.
std::wstring GetFileNameOnDisk(const std::wstring& pattern);

// Path texts (no file-system access unless said)

// folder and name joined with '/' and canonicalized; an absolute name stands alone and an empty part
// gives the other one canonicalized. Empty when the result would not fit the path limit
// (FitsPathLimit: 4,095 bytes of UTF-8).
std::optional<std::wstring> TryCombinePaths(const std::wstring& folder, const std::wstring& name);
// The same; a failure raises InvalidPathError "Failed to combine paths \"<folder>\" with \"<name>\"."
std::wstring CombinePaths(const std::wstring& folder, const std::wstring& name);
// path unchanged when it is empty or already ends with '/', else path + "/".
std::wstring IncludeTrailingBackslash(const std::wstring& path);
// path without its trailing '/'s; the root "/" stays as it is.
std::wstring ExcludeTrailingBackslash(std::wstring path);
// The text up to and including the last '/' (empty when there is none).
std::wstring GetPathFolder(const std::wstring& path);
// The text after the last '/'.
std::wstring GetPathFileName(const std::wstring& path);
// The last component's text after its last '.', without the point; empty when it has no '.'.
std::wstring GetFileExtension(const std::wstring& path);
// The path rebuilt from its parts (SplitPath, MakePath) with the new extension, file name, or prefix
// put before the file name.
std::wstring ChangeFileExtension(const std::wstring& path, const std::wstring& extension);
std::wstring ChangeFileName(const std::wstring& path, const std::wstring& name);
std::wstring AddFileNamePrefix(const std::wstring& path, const std::wstring& prefix);
// The text before the last '.' of the whole text (separators are not considered); all of it without one.
std::wstring RemoveExtension(const std::wstring& path);
// "." and ".." components resolved (".." never climbs above the root or a UNC share; a relative path
// keeps the ".." it cannot resolve); the path unchanged when it does not fit the path limit.
std::wstring CanonicalizePath(const std::wstring& path);
// True unless the path begins with '/'.
bool IsRelativePath(const std::wstring& path);
// The path relative to relativeTo (a folder, or a file standing for its folder), "./x" or "../x";
// both must exist. Empty when either is missing, they lie on different UNC shares or the result
// would not fit the path limit.
std::optional<std::wstring> GetRelativePath(const std::wstring& path, const std::wstring& relativeTo);

// Tests and properties of files and folders

// The entry exists and is not a folder.
bool FileExists(const wchar_t* path);
bool FileExists(const std::wstring& path);
bool IsFile(const std::wstring& path);
bool DirectoryExists(const std::wstring& path);
// The read-only attribute; also true when the attributes cannot be read.
bool IsReadOnly(const std::wstring& path);
// False for an empty path or when FileExists is false; else the read-only attribute.
bool IsReadOnlyFile(const std::wstring& path);
// The attributes; InvalidFileAttributes when they cannot be read.
uint32_t GetFileAttributesOf(const std::wstring& path);
// The caller may read the entry.
bool CanRead(const std::wstring& path);
// The size of the entry (0 for a folder); -1 when nothing is found.
int64_t FileSizeOf(const std::wstring& path);
// The size of a file that can be opened for reading; -1 when it cannot be opened or measured.
int64_t OpenFileSize(const std::wstring& path);
// The last-write time of a file (UTC, whole milliseconds); VDateTime::MinValue (not Invalid) for a
// missing file or a folder.
VDateTime GetFileLastWriteTime(const std::wstring& path);
// Sets the last-write time (the creation time cannot be set on Linux); the last-access time is
// untouched. Failures are silent.
void SetFileTimes(const std::wstring& path, const VDateTime& time);
// The file (not a folder) was deleted.
bool RemoveFile(const std::wstring& path);
// True when the folder exists afterwards. An existing entry: true for a folder (a link to one
// included), false for anything else. createParents creates missing parents first. Trailing '/'
// characters are ignored. New folders get mode (less the process's umask).
bool CreateDirectories(const std::wstring& path, bool createParents, mode_t mode = 0777);
// The low 32 bits of the descriptor's position (-1 when it cannot be read).
int32_t GetFilePointer(FileHandle handle);
// Moves the descriptor's position (method 0 from the start, 1 from the position, 2 from the end);
// false when the target is negative, does not fit 32 bits or the system refuses it.
bool MoveFilePointer(FileHandle handle, int32_t distance, int32_t method);
// The path that the open descriptor (a file's or a folder's) refers to now, links resolved; empty
// when the system cannot say.
std::wstring GetFinalPath(FileHandle handle);

// Folders, processes and units

std::wstring GetCurrentFolder();
// Empty when the variable is not set.
std::wstring GetEnvironmentValue(const std::wstring& name);
// The running program's file (every module handle means the running program).
std::wstring GetModulePath(Platform::HMODULE module = nullptr);
// Its folder, with the trailing '/'.
std::wstring GetModuleFolder(Platform::HMODULE module = nullptr);
// The program-files folder: the folder that holds the nearest "Quorvane Software" folder above the
// program (…/stage/ for …/stage/Quorvane Software/Ostrolux/Ostrolux.exe), with the trailing '/';
// empty when no folder above the program has that name. Without a path, of the running program.
std::wstring GetProgramFilesFolder();
std::wstring GetProgramFilesFolder(const std::wstring& programPath);
// The per-user folder shared by the programs: ${XDG_CACHE_HOME:-~/.cache}, created (mode 0700) when
// missing; empty when there is no home folder.
std::wstring GetCommonAppDataFolder();
// ${XDG_DATA_HOME:-~/.local/share}; with productSubfolders + "/Quorvane Software/<ProductName>/
// <major>.<minor>" from the running program's version block. With create each missing level is
// created with mode 0700 (failures ignored). No trailing '/'; empty when there is no home folder.
std::wstring GetAppDataFolder(bool productSubfolders, bool create);
// A new, empty file ${TMPDIR:-/tmp}/<prefix><pid as 8 hex digits>.tmp, or when that exists
// ...-<4 random hex digits>.tmp (200 names at most), created with mode 0600 before its name is
// returned. An empty prefix is "QV". Empty when no file could be created or the prefix holds a '/'.
std::wstring MakeTempFileName(const std::wstring& prefix);
// The first process (in process-id order) whose program file name is exeName exactly.
bool FindProcessByName(const std::wstring& exeName, uint32_t& processId);
double BytesToMegabytes(int64_t bytes); // bytes / 1,000,000
double BytesToMebibytes(int64_t bytes); // bytes / 1,048,576

// Clipboard: the program's desktop layer installs the hooks; without them nothing happens.

using HWND = void*;

struct VClipboardHooks
{
    // Puts the files on the clipboard as a file list and as plainText (each path and "\n").
    std::function<void(HWND window, const std::vector<std::wstring>& files, const std::wstring& plainText)>
        CopyFiles;
    // The file list on the clipboard, in its order; empty when there is none.
    std::function<std::vector<std::wstring>(HWND window)> GetFiles;
};

// Installs the hooks (empty functions remove them).
void SetClipboardHooks(VClipboardHooks hooks);

// Nothing for an empty list.
void CopyFilesToClipboard(HWND window, const std::vector<std::wstring>& files);
std::vector<std::wstring> GetClipboardFiles(HWND window);

namespace Detail
{
// The path as the system takes it: a UNC path mapped by UncToLocalPath, then UTF-8. False when the
// path still is a UNC path or holds a zero character.
bool ToSystemPath(const std::wstring& path, std::string& systemPath);
// Windows-style wildcard match ('*', '?', "*.*" for everything), ignoring case.
bool MatchesWildcard(std::wstring_view name, std::wstring_view pattern);
} // namespace Detail

} // namespace Ostrolux

#pragma once

// The file operations of an install: where a relative path of an update lands (never outside its
// folder), whether a folder can be written, backup copies that never overwrite, the mode an
// installed file gets, and files written beside their target under a temporary name and renamed
// over it once complete, so a target is replaced whole or not at all and never deleted first.
// Paths are wide; they reach the system as UTF-8. UI thread.

#include "foundation/time/DateTime.h"

#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>

// Where the relative path lands inside folder: '\' read as '/', then folder + "/" + path,
// canonicalized. Empty when the path is empty, absolute, has a ".." component or a NUL, when folder
// is not absolute, or when the result does not lie below folder.
std::wstring ResolveInsideFolder(const std::wstring& folder, const std::wstring& relativePath);

// The nearest existing folder among folder and its parents can be written by this process (by its
// effective ids); false when that nearest existing entry is not a folder.
bool IsFolderWritable(const std::wstring& folder);

// Copies source to the new file target (readable by the owner alone, with the source's last-write
// time), creating the folders above target that are missing (mode 0700). The copy is written under a
// unique temporary name beside target, synced, and renamed to target without replacing anything, and
// the folder is synced: target never holds part of the file. The source is opened without blocking
// and without following a link, and must be a regular file. Returns 0 or the errno value; EEXIST when
// target exists already (nothing else is left then).
int CopyFileExclusive(const std::wstring& source, const std::wstring& target);
// The same from the open regular file (read from offset 0) to the new file name in the open folder,
// under the temporary name temp (which must be free) when it is not empty.
int CopyToNewFile(int source, int folder, const std::string& name, const std::string& temp = std::string());

// Opens the folder of an install's backup copies (an absolute path) and the folder it lies in, each
// held to the rule of the updater's own folders (OpenOwnFolder); with make, the backup folder is made
// (it must be new), and so is the folder it lies in when it is missing, each on the disk before
// anything goes into it (MakeFolderAt). Returns the descriptor, or -1 with errno set, the folder that
// failed in failed (with a trailing '/') and why it fails the rule in refusal (empty when it is not
// the rule).
int OpenBackupFolder(const std::wstring& folder, bool make, std::wstring& failed, std::string& refusal);

// Reads the whole open file from offset 0, whatever its position, and hands it to sink in pieces of
// at most 1 MiB; false when a read fails (errno set) or sink refuses a piece.
bool ReadWholeFile(int descriptor, const std::function<bool(const char* data, size_t size)>& sink);

// The mode an installed file gets: the permission bits of the regular file it replaces (a link is not
// followed), else 0755 for a program and 0644 for any other file.
mode_t InstalledFileMode(const std::wstring& target, bool executable);
// The same for the file name in the open folder.
mode_t InstalledFileMode(int folder, const std::string& name, bool executable);

// Creates a new file "<folder>/<prefix><name>.XXXXXX", the X replaced to make the name unique (a name
// too long for that is replaced by a fixed one), open for reading and writing by the owner alone.
// Returns its descriptor, with its path in path, or -1 with errno set.
int CreateUniqueFile(const std::wstring& folder, const std::wstring& name, const char* prefix,
                     std::wstring& path);

// A new file for target, written under a unique temporary name in target's folder.
class VReplacingFile
{
public:
    // Creates the temporary file (exclusively, readable by the owner alone until Finish); on failure
    // Error says why and every other call fails.
    explicit VReplacingFile(const std::wstring& target);
    // The same for the file name in the open folder (the descriptor is copied).
    VReplacingFile(int folder, const std::string& name);
    // The same under the given temporary name, which must be free.
    VReplacingFile(int folder, const std::string& name, const std::string& temp);
    // Removes the temporary file unless it was committed or released.
    ~VReplacingFile();
    VReplacingFile(const VReplacingFile&) = delete;
    VReplacingFile& operator=(const VReplacingFile&) = delete;

    bool Write(const void* data, size_t size);
    // Copies the whole of the open file (ReadWholeFile).
    bool CopyFrom(int descriptor);
    // Gives the file the mode and the last-write time (UTC), then writes it out to the disk and closes it.
    bool Finish(mode_t mode, const Ostrolux::VDateTime& time);
    // Renames the finished file over the target.
    bool Commit();
    // Hands the finished file over to the caller, who renames or removes it: its name in the folder,
    // empty (and the file kept by this object) when it is not finished.
    std::string Release();

    // The errno value of the first failure, 0 when none.
    int Error() const { return ErrorValue; }
    // The name of the temporary file in the target's folder.
    const std::string& TempName() const { return Temp; }

    static constexpr size_t CopyBufferSize = 1 << 20;

private:
    // Creates the temporary file under the name given, or under a unique one when it is empty.
    void Create(int folder, const std::string& name, const std::string& temp);
    bool Fail(int error);

    int Folder = -1;
    std::string Name;
    std::string Temp;
    int Handle = -1;
    bool Committed = false;
    int ErrorValue = 0;
};

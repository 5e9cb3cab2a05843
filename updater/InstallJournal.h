#pragma once

// The journal of one install: what it is about to change below a product folder, written durably
// before the first change, so that the next start of the updater can undo an install that was killed
// part-way or finish one that had put every file in place (updater/InstallRecovery.h).
//
// A journal names the product folder, the folders the install makes, and for every target below the
// folder the temporary name its new file is written under, the name its old file is kept under while
// the install runs, and the identities (device and inode) of those files once they are known. Nothing
// is removed or renamed back on the journal's word alone: a file is touched only when its identity is
// the one the journal recorded, or (before any file was put in place) when it has a temporary name
// that the journal lists. The journal goes through three states, each written as a whole: Planned
// (before anything is changed), Staged (every new file written, before the first is put in place) and
// Committed (every file in place).
//
// Journals live in the folder "updatejournal" beside the updater, one file per install, named
// "install-journal.XXXXXX" (mode 0600, the folder 0700). The install holds an exclusive lock on its
// journal while it runs, so that no other start of the updater takes a running install for an
// interrupted one. Names in a journal are the system's (UTF-8) bytes.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

// The identity of a file: its device and inode number and, for a regular file, its size and
// last-write time, which a later file that is given the same inode number does not share (renaming
// or linking a file changes none of them); unknown when device and inode are 0.
struct VFileIdentity
{
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = 0;
    int64_t ModifiedSeconds = 0;
    int64_t ModifiedNanoseconds = 0;

    bool IsKnown() const { return Device != 0 || Inode != 0; }
    bool operator==(const VFileIdentity&) const = default;

    static VFileIdentity OfFile(const struct stat& status);
    // Device and inode alone: a folder's time changes with its entries.
    static VFileIdentity OfFolder(const struct stat& status);
};

enum class VJournalState
{
    // The changes are named; files may have been written under their temporary names, none is in place.
    Planned,
    // Every new file is written and its identity known; files are being put in place.
    Staged,
    // Every file is in place; what was kept aside is to go.
    Committed,
};

enum class VChangeKind
{
    // A new file where there was none.
    New,
    // A new file over an existing one, which is kept aside until the install is finished.
    Replace,
    // An existing file goes; it is kept aside until the install is finished.
    Remove,
    // The running updater: the existing file moves to its name + "_" and stays there; a file of that
    // name left from before is kept aside until the install is finished.
    SetAside,
};

struct VJournalChange
{
    VChangeKind Kind = VChangeKind::New;
    // The target's path below the product folder ("a/b.dll").
    std::string Target;
    // The temporary name of the new file in the target's folder; empty for Remove.
    std::string Staged;
    // The name the displaced file is kept under in the target's folder: the old target (Replace,
    // Remove) or the earlier "<name>_" file (SetAside; empty when there was none).
    std::string Aside;
    // The target's file before the install (Replace, Remove, SetAside); for a change that follows one
    // of the same target, the new file of that change, known from Staged on.
    VFileIdentity Old;
    // The new file (known from Staged on; none for Remove).
    VFileIdentity New;
    // SetAside: the earlier "<name>_" file, when there was one.
    VFileIdentity Earlier;
};

struct VInstallJournal
{
    VJournalState State = VJournalState::Planned;
    // The product folder: an absolute path without "." or ".." components.
    std::string Folder;
    // The product folder's identity; unknown only while a folder that the install makes is planned.
    VFileIdentity FolderIdentity;
    // The install makes the product folder itself.
    bool MadeFolder = false;
    // The folder of the install's backup copies (named to the user, never touched).
    std::string BackupFolder;
    // The folders the install makes below the product folder, parents first.
    std::vector<std::string> Folders;
    // In the order the files are put in place.
    std::vector<VJournalChange> Changes;
};

// The identity as the journal writes it: "<device>:<inode>:<size>:<seconds>:<nanoseconds>", "-" when
// it is unknown.
std::string FormatIdentity(const VFileIdentity& identity);
// The journal as text, ending with a SHA-256 of everything before it.
std::string FormatJournal(const VInstallJournal& journal);
// Reads a journal that FormatJournal wrote; false, with the reason, for anything else: a damaged or
// cut text, a wrong digest, a folder that is not absolute, a target that is absolute or has an empty,
// "." or ".." component, temporary and kept-aside names that the install does not make of their
// target's name, identities missing where the state needs them.
bool ParseJournal(std::string_view text, VInstallJournal& journal, std::string& error);

// The largest journal that is written and read (some 50,000 files; an install of more is refused).
inline constexpr size_t MaxJournalSize = 16 << 20;

// "<updater's folder>/updatejournal".
std::wstring GetJournalFolder();
// The file name of a journal, and of a journal being written.
bool IsJournalName(const std::string& name);
bool IsJournalTempName(const std::string& name);

// One install's journal file, locked from its first write until the object goes.
class VJournalFile
{
public:
    VJournalFile() = default;
    // Gives up the lock; the file stays.
    ~VJournalFile();
    VJournalFile(const VJournalFile&) = delete;
    VJournalFile& operator=(const VJournalFile&) = delete;

    // Writes the journal durably (EFBIG when it is larger than MaxJournalSize): the folder is made
    // private when missing (and is on the disk before anything goes into it, MakeFolderAt); the text
    // goes to a new temporary file, is synced and locked, and is renamed into place (under a new name
    // the first time, over the version before later), and the folder is synced. Returns 0 or the errno
    // value. On failure the version before stays in place, except when only the folder could not be
    // synced (logged): a first version is removed again, a later one stays in place, and InDoubt tells
    // so.
    int Write(const std::wstring& folder, const VInstallJournal& journal);
    // The last write failed after its version was put in place: the disk may hold that version or the
    // one before, until a write succeeds.
    bool InDoubt() const { return Doubtful; }
    // Removes the journal and syncs its folder. Returns 0 or the errno value.
    int Remove();
    // The journal's path, empty before the first write.
    std::wstring Path() const;

private:
    int Folder = -1;
    std::wstring FolderPath;
    std::string Name;
    int Handle = -1;
    bool Doubtful = false;
};


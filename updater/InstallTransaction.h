#pragma once

// The changes that one install makes below a product folder, made so that they can be undone, also
// by a later start of the updater after the install was killed (updater/InstallJournal.h).
//
// Every path below the folder is reached from a descriptor of the folder, one folder at a time,
// without following a link; folders are made, files written and renamed with the *at calls on
// those descriptors, so a link inside the product folder never leads a write outside it.
//
// An install first plans every change (the folders it makes, each file it writes or removes), which
// names the temporary file of every new file and the name every old file will be kept under; Begin
// writes the plan as a journal before anything below the folder is changed. The new files are then
// written beside their targets under their temporary names and staged; Commit records their
// identities in the journal and puts them in place one after the other, keeping each old file aside
// (a hard link, else a rename) so that it can be renamed back. MarkCommitted records that every file
// is in place; Finish removes what was kept aside, and the journal. Rollback undoes everything, and
// removes the journal. A transaction that is neither finished nor rolled back is rolled back by its
// destructor.
//
// Targets are absolute paths below the folder as ResolveInsideFolder gives them. UI thread.

#include "updater/InstallFiles.h"
#include "updater/InstallJournal.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

class VInstallTransaction
{
public:
    // Opens the product folder (its own path may hold links); a missing folder is made by Begin (and
    // removed again by a rollback). Error is the errno value when it cannot be opened.
    explicit VInstallTransaction(const std::wstring& folder);
    ~VInstallTransaction();
    VInstallTransaction(const VInstallTransaction&) = delete;
    VInstallTransaction& operator=(const VInstallTransaction&) = delete;

    int Error() const { return OpenError; }
    // The product folder, canonical, without a trailing '/'.
    const std::wstring& Folder() const { return RootPath; }

    // Why the target cannot be written, empty when it can: it lies below the folder, every folder on
    // the way that exists is a folder and no link, and the target is missing or a regular file (a
    // folder when isFolder).
    std::wstring CheckTarget(const std::wstring& target, bool isFolder) const;
    // The target's path relative to the folder ("a/b.dll"), empty when it does not lie below it.
    std::wstring RelativePath(const std::wstring& target) const;
    // The target is a regular file (a link is not followed).
    bool IsFile(const std::wstring& target) const;
    // The mode an installed file gets (InstalledFileMode).
    mode_t InstalledMode(const std::wstring& target, bool executable) const;

    // ---- the plan, made before Begin in the order the changes will be made

    // The folder will be made (below the folder, or the folder itself) with the missing folders above
    // it when parents, else only its last level when the level above exists or is planned.
    void PlanFolder(const std::wstring& folder, bool parents);
    // A new file will be written for the target, which is missing or a regular file (or a file that
    // an earlier change of the plan writes). With setAside the existing file is the running updater:
    // it is renamed to its name + "_" and stays there. Returns 0 or the errno value.
    int PlanFile(const std::wstring& target, bool setAside);
    // The existing target will go; nothing is planned when there is none. Returns 0 or the errno value.
    int PlanRemoval(const std::wstring& target);
    // Writes the journal of the plan into the journal folder (VJournalFile::Write); the product folder
    // is made afterwards when it is missing. backups is the open folder of the backup copies (its
    // descriptor is copied; -1 when nothing is backed up), named backupFolder in the journal and to the
    // user. Returns empty, or the text of what failed: the journal's write (nothing is changed then) or
    // the product folder's making.
    std::wstring Begin(const std::wstring& journalFolder, const std::wstring& backupFolder, int backups = -1);
    // The journal's path, empty before Begin.
    std::wstring JournalPath() const { return JournalFile.Path(); }

    // ---- staging, after Begin

    // Makes the planned folders on the way to the folder; a missing level that is not planned is
    // ENOENT. Returns 0 or the errno value.
    int MakeFolder(const std::wstring& folder);
    // Copies the existing target, which a planned change replaces or removes, to its path below the
    // backup folder given to Begin (CopyToNewFile), once: a target backed up before in this install
    // keeps that copy of the file as it was. The copy is written through the folder's descriptor, and
    // the folders below it are the updater's own (OpenOwnFolderBelow, made when missing). The copy is written
    // under the temporary name that the journal gives the change, so that a later start can remove what a
    // killed install left unfinished (RemoveUnfinishedBackups). Returns 0 or the errno value.
    int BackUp(const std::wstring& target);
    // The new file of the next planned change of the target, under its planned temporary name; its
    // Error tells whether it was made.
    std::unique_ptr<VReplacingFile> Create(const std::wstring& target);
    // Takes the finished file to be put in place of its target by Commit.
    bool Stage(VReplacingFile& file, const std::wstring& target);

    // Records the staged files in the journal and puts every planned change in place, in order. False,
    // with the target and the errno value of the first that failed, when one cannot be (the target
    // changed since it was planned, or a write failed); what was done before stays until Rollback.
    // The log tells what was done.
    bool Commit(std::wstring& failedTarget, int& error);
    // Records in the journal that every file is in place. Returns 0 or the errno value.
    int MarkCommitted();
    // Keeps the committed install: the old files kept aside go, then the journal.
    void Finish();
    // Undoes everything this transaction did, last first: old files renamed back, new files,
    // temporary files and made folders removed; then the journal goes. Returns the targets that could
    // not be put back. After a journal write that left the disk in doubt (VJournalFile::InDoubt), the
    // journal is written again first; when that fails too, nothing is changed: the journal stays for
    // the next start, and the targets whose old files are not in place are returned.
    std::vector<std::wstring> Rollback();

private:
    // What a target is below the folder: its folder (relative, "" for the folder itself) and name.
    struct VPlace
    {
        std::string Folder;
        std::string Name;
    };
    // What the journal does not hold about a planned change.
    struct VPlanned
    {
        VPlace Place;
        std::wstring Target;
        // The earlier change of the plan that writes the file this one replaces or removes; -1 for a
        // file that is there before the install.
        int Previous = -1;
        bool Created = false;
        bool Staged = false;
    };

    bool PlaceOf(const std::wstring& target, VPlace& place) const;
    // Opens the folder below the product folder without following links; -1 with errno set.
    int OpenFolder(const std::string& relative) const;
    // What is at the place now: 0 with the identity of a regular file, ENOENT when nothing is there
    // (its folder missing included), or the errno value of what will not do.
    int FileAt(const VPlace& place, VFileIdentity& identity) const;
    // Plans a new file for the target, or its removal.
    int PlanChange(const std::wstring& target, bool removal, bool setAside);
    // A free name for a file the install makes in the folder, never planned before.
    int ReserveName(const std::string& folder, const std::string& name, const char* prefix,
                    std::string& reserved);
    // Puts one change in place; 0 or the errno value.
    int CommitOne(size_t index);
    int WriteJournal(VJournalState state);

    int Root = -1;
    int OpenError = 0;
    bool RootMissing = false;
    std::wstring RootPath;
    std::string RootSystemPath;
    VInstallJournal Journal;
    std::vector<VPlanned> Planned;
    // The last change of the plan of each target.
    std::map<std::string, size_t> LastChange;
    std::set<std::string> PlannedFolders;
    std::set<std::string> ReservedNames;
    std::set<std::wstring> BackedUp;
    // The folder of the backup copies.
    int Backups = -1;
    VJournalFile JournalFile;
    // A journal write failed after its version was in place (VJournalFile::InDoubt).
    bool JournalInDoubt = false;
    std::wstring JournalFolder;
    bool Begun = false;
    bool Done = false;
};

// ---- Undoing and finishing what a journal names, below the open product folder (a descriptor of
// the folder named by the journal). Every step can be repeated: what is already undone or finished
// is left as it is, and nothing is touched that the journal cannot prove the install made.

// Undoes the changes of a journal that is not committed, last first, then removes the folders it
// made that are empty. Returns the targets (relative to the folder) that could not be put back.
std::vector<std::string> UndoJournal(int folder, const VInstallJournal& journal);
// Removes the old files that a committed journal's changes kept aside.
void FinishJournal(int folder, const VInstallJournal& journal);
// Removes the backup copies that an install killed before it staged its files left unfinished under
// their temporary names in the journal's backup folder (VInstallTransaction::BackUp), and logs each.
// The backup folder and every folder below it are held to the rule of the updater's own folders
// (OpenBackupFolder): one that fails it is named in the log, and what is in it stays.
void RemoveUnfinishedBackups(const VInstallJournal& journal);
// The first name that the journal lists (a folder on the way included) which is a link below the
// folder, relative to it; empty when there is none.
std::string FindLinkInJournal(int folder, const VInstallJournal& journal);
// "These files could not be put back: '<a>', '<b>'. Their copies are in '<backup folder>'."
std::wstring NotRestoredText(const std::vector<std::wstring>& files, const std::wstring& backupFolder);

#pragma once

// The recovery of installs that were killed part-way (updater/InstallJournal.h): at every start of
// the updater and before every install, each journal that no running install holds is taken up. A
// journal without the committed mark is undone (old files renamed back, new files, temporary files
// and made folders removed), a committed one is finished (the old files kept aside go); the journal
// goes last, so a recovery that is killed itself is taken up again by the next start. Every step and
// its outcome are logged.
//
// A journal that cannot be read as one (damaged, cut short, naming paths that leave its folder, a
// link, a FIFO or anything but a regular file in its place) is refused: logged, and renamed to its
// name + ".refused" (or, when that name is taken, to a free name of that start; nothing is replaced),
// without anything being changed below its folder. A journal, or a journal folder, that someone else
// may have written (another user's, whom the log names, open to writes by group or others, reached
// through a link) is not read at all: the log tells, and it is left as it is. UI thread.

#include <string>
#include <vector>

// A recovery that could not put every file back.
struct VUnrestoredInstall
{
    // The product folder.
    std::wstring Folder;
    // The install's backup folder, which holds copies of the files.
    std::wstring BackupFolder;
    // The paths of the files that could not be put back.
    std::vector<std::wstring> Files;
};

struct VRecoveryResult
{
    std::vector<VUnrestoredInstall> Unrestored;
    // The product folders of installs that are running now.
    std::vector<std::wstring> Running;
};

// Takes up every journal in the folder that no running install holds. With keepUnrestored a journal
// whose files could not all be put back stays for a later start (everything else of it is undone).
VRecoveryResult RecoverInstalls(const std::wstring& journalFolder, bool keepUnrestored);

// The same for the updater's journal folder. With interactive, a box tells of every recovery that
// could not put every file back and names the files and the backup folder (as the install's own
// rollback does), and that journal goes; without, only the log tells, and the journal stays for a
// start with a window.
VRecoveryResult RecoverInterruptedInstalls(bool interactive);

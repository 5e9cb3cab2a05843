#include "updater/InstallRecovery.h"

#include "foundation/files/File.h"
#include "foundation/files/FileSystem.h"
#include "foundation/text/Encoding.h"
#include "platform/FileWrite.h"
#include "platform/RuntimeFolder.h"
#include "toolkit/dialogs/MessageBoxFlags.h"
#include "toolkit/label/MarkupEscape.h"
#include "updater/FileDescriptors.h"
#include "updater/InstallFiles.h"
#include "updater/InstallJournal.h"
#include "updater/InstallTransaction.h"
#include "updater/LogFile.h"
#include "updater/MessageBoxes.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

std::wstring Wide(const std::string& text)
{
    return Ostrolux::Utf8ToWide(text);
}

// The names in the open folder, sorted.
std::vector<std::string> NamesIn(int folder)
{
    std::vector<std::string> names;
    const int handle = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = handle < 0 ? nullptr : fdopendir(handle);
    if (dir == nullptr)
    {
        if (handle >= 0)
            close(handle);
        return names;
    }
    while (const dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The open file is the one of that name in the folder (not one renamed over it since).
bool IsStillNamed(int folder, const std::string& name, int file)
{
    struct stat opened, named;
    return fstat(file, &opened) == 0 && fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Reads the whole journal: 0, EFBIG when it is larger than a journal can be, or the errno value.
int ReadJournalText(int file, std::string& text)
{
    text.clear();
    bool tooLarge = false;
    errno = 0;
    const bool read = ReadWholeFile(file,
                                    [&](const char* data, size_t size)
                                    {
                                        tooLarge = text.size() + size > MaxJournalSize;
                                        if (!tooLarge)
                                            text.append(data, size);
                                        return !tooLarge;
                                    });
    return read ? 0 : tooLarge ? EFBIG : errno != 0 ? errno : EIO;
}

// Why what the descriptor refers to (opened without following a link, O_PATH will do) may have been
// written by someone else than the user running the updater, empty when it cannot: it is another
// user's (named), others may write to it, or (a file) it has a second name that leads to it. The
// runtime folder's rule.
std::string Untrusted(int descriptor, bool folder)
{
    if (const int error = Platform::CheckOwnEntry(descriptor, folder ? S_IFDIR : S_IFREG, S_IWGRP | S_IWOTH))
        return OwnEntryRefusal(error, descriptor);
    struct stat status;
    if (!folder && fstat(descriptor, &status) == 0 && status.st_nlink > 1)
        return "it has another name (a hard link)";
    return std::string();
}

// A journal being written by an install that was killed is taken away, unless its writer still holds it
// or it is not the user's own.
void RemoveJournalTemp(int folder, const std::string& name)
{
    const VDescriptor file(Platform::OpenRegularFileAt(folder, name, O_RDONLY | O_NOFOLLOW));
    if (file.Handle >= 0 && Untrusted(file.Handle, false).empty() &&
        flock(file.Handle, LOCK_EX | LOCK_NB) == 0 && IsStillNamed(folder, name, file.Handle))
        unlinkat(folder, name.c_str(), 0);
}

class VJournalRecovery
{
public:
    VJournalRecovery(int folder, const std::string& folderPath, const std::string& name,
                     VRecoveryResult& result)
        : Folder(folder), FolderPath(folderPath), Name(name), Path(Wide(folderPath + "/" + name)),
          Result(result)
    {
    }

    void Run(bool keepUnrestored)
    {
        // Looked at before it is opened for reading, which another user's journal may not allow: its
        // type and owner need no right to read it.
        const VDescriptor entry(openat(Folder, Name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat seen;
        if (entry.Handle < 0 || fstat(entry.Handle, &seen) != 0)
        {
            if (errno != ENOENT)
                Refuse(Ostrolux::SystemErrorMessage(errno));
            return;
        }
        if (!S_ISREG(seen.st_mode))
        {
            Refuse(S_ISLNK(seen.st_mode) ? "it is a link" : "it is not a regular file");
            return;
        }
        // Its digest is no signature: a journal that someone else may have written is not read.
        if (const std::string reason = Untrusted(entry.Handle, false); !reason.empty())
        {
            WriteLog(L"Refusing the install journal '" + Path + L"': " + Wide(reason) +
                     L". It is left as it is; nothing was changed for it.");
            return;
        }
        struct stat opened;
        const VDescriptor file(Platform::OpenRegularFileAt(Folder, Name, O_RDONLY | O_NOFOLLOW, 0, &opened));
        if (file.Handle < 0)
        {
            if (errno != ENOENT)
                Refuse(Ostrolux::SystemErrorMessage(errno));
            return;
        }
        // Another file renamed over the name since it was looked at belongs to a running install.
        if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino)
            return;
        std::string text;
        VInstallJournal journal;
        std::string reason;
        if (flock(file.Handle, LOCK_EX | LOCK_NB) != 0)
        {
            // Held by an install that runs.
            if (errno == EWOULDBLOCK && ReadJournalText(file.Handle, text) == 0 &&
                ParseJournal(text, journal, reason))
                Result.Running.push_back(Wide(journal.Folder));
            return;
        }
        // A newer version renamed over the name since it was opened belongs to a running install.
        if (!IsStillNamed(Folder, Name, file.Handle))
            return;
        if (const int error = ReadJournalText(file.Handle, text))
        {
            if (error == EFBIG)
                Refuse("it is too large");
            else
                WriteLog(
                    Ostrolux::NarrowToWide(FileErrorText("Cannot read the install journal", Path, error)));
            return;
        }
        if (!ParseJournal(text, journal, reason))
        {
            Refuse(reason);
            return;
        }
        if (Recover(journal, keepUnrestored))
        {
            RemoveUnfinishedBackups(journal);
            RemoveJournal();
        }
    }

private:
    // Renames the journal out of the way of later starts, to "<name>.refused" or, when that is taken
    // (by an earlier refused journal, or anything else), to a free name "<name>.refused.XXXXXX";
    // nothing that is there is replaced.
    void Refuse(const std::string& reason)
    {
        const std::wstring refusing = L"Refusing the install journal '" + Path + L"': " + Wide(reason);
        const std::string refused = Name + ".refused";
        std::string kept = refused;
        int error = RenameNoReplace(Folder, Name, kept);
        if (error == EEXIST)
            error = CreateUniqueName(refused, "", kept,
                                     [this](const std::string& candidate)
                                     { return RenameNoReplace(Folder, Name, candidate); });
        if (error != 0)
        {
            WriteLog(refusing + L". Nothing was changed for it.");
            WriteLog(Ostrolux::NarrowToWide(FileErrorText("Could not rename", Path, error)));
            return;
        }
        WriteLog(refusing + L". It is kept as '" + Wide(FolderPath + "/" + kept) +
                 L"'; nothing was changed for it.");
        // Else a start after a power cut may find it under its old name, and refuse it again.
        if ((error = SyncFolder(Folder)) != 0)
            WriteLog(Ostrolux::NarrowToWide(
                FileErrorText("Could not write out the journal folder", Wide(FolderPath), error)));
    }

    void RemoveJournal()
    {
        if (unlinkat(Folder, Name.c_str(), 0) != 0 || SyncFolder(Folder) != 0)
            WriteLog(
                Ostrolux::NarrowToWide(FileErrorText("Could not remove the install journal", Path, errno)));
    }

    // Undoes or finishes the install; false when the journal is to stay.
    bool Recover(const VInstallJournal& journal, bool keepUnrestored)
    {
        const std::wstring folder = Wide(journal.Folder);
        WriteLog(L"Recovering the interrupted install into '" + folder + L"' (journal '" + Path + L"').");
        const VDescriptor root(open(journal.Folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (root.Handle < 0)
        {
            if (errno == ENOENT)
            {
                WriteLog(L"The folder '" + folder + L"' is gone: there is nothing to put back.");
                return true;
            }
            WriteLog(Ostrolux::NarrowToWide(FileErrorText("Cannot open the folder", folder, errno)) +
                     L". The journal stays for a later start.");
            return false;
        }
        struct stat status;
        if (journal.FolderIdentity.IsKnown() &&
            (fstat(root.Handle, &status) != 0 || VFileIdentity::OfFolder(status) != journal.FolderIdentity))
        {
            WriteLog(L"'" + folder +
                     L"' is no longer the folder that the install changed: there is nothing to "
                     L"put back.");
            return true;
        }
        // The journal lists files; a link in the place of one is not the install's and is not followed.
        if (const std::string link = FindLinkInJournal(root.Handle, journal); !link.empty())
        {
            Refuse("'" + journal.Folder + "/" + link + "' is a link");
            return false;
        }
        if (journal.State == VJournalState::Committed)
        {
            WriteLog(L"Every file had been put in place: finishing the install.");
            FinishJournal(root.Handle, journal);
            WriteLog(L"The interrupted install into '" + folder + L"' is finished.");
            return true;
        }
        WriteLog(L"Not every file had been put in place: undoing the install.");
        const std::vector<std::string> failed = UndoJournal(root.Handle, journal);
        if (journal.MadeFolder)
            rmdir(journal.Folder.c_str());
        if (failed.empty())
        {
            WriteLog(L"The interrupted install into '" + folder + L"' is undone.");
            return true;
        }
        VUnrestoredInstall unrestored{folder, Wide(journal.BackupFolder), {}};
        for (const std::string& target : failed)
            unrestored.Files.push_back(Wide(journal.Folder + "/" + target));
        WriteLog(L"The interrupted install into '" + folder + L"' could not be undone completely. " +
                 NotRestoredText(unrestored.Files, unrestored.BackupFolder));
        Result.Unrestored.push_back(std::move(unrestored));
        return !keepUnrestored;
    }

    int Folder;
    std::string FolderPath;
    std::string Name;
    std::wstring Path;
    VRecoveryResult& Result;
};

} // namespace

VRecoveryResult RecoverInstalls(const std::wstring& journalFolder, bool keepUnrestored)
{
    VRecoveryResult result;
    std::string path;
    if (!Ostrolux::Detail::ToSystemPath(journalFolder, path))
        return result;
    const VDescriptor folder(Platform::OpenFolderNoFollow(path));
    std::string reason = folder.Handle < 0 && errno == ELOOP ? "it is a link" : std::string();
    if (folder.Handle < 0 && reason.empty())
    {
        if (errno != ENOENT)
            WriteLog(Ostrolux::NarrowToWide(
                FileErrorText("Cannot open the journal folder", journalFolder, errno)));
        return result;
    }
    // Whoever can put a file into the folder could write a journal that names any folder.
    if (folder.Handle >= 0)
        reason = Untrusted(folder.Handle, true);
    if (!reason.empty())
    {
        WriteLog(L"Refusing the install journals in '" + journalFolder + L"': " + Wide(reason) +
                 L". They are left as they are; nothing was changed for them.");
        return result;
    }
    for (const std::string& name : NamesIn(folder.Handle))
    {
        if (IsJournalTempName(name))
            RemoveJournalTemp(folder.Handle, name);
        else if (IsJournalName(name))
            VJournalRecovery(folder.Handle, path, name, result).Run(keepUnrestored);
    }
    return result;
}

VRecoveryResult RecoverInterruptedInstalls(bool interactive)
{
    VRecoveryResult result = RecoverInstalls(GetJournalFolder(), !interactive);
    if (!interactive)
        return result;
    for (const VUnrestoredInstall& install : result.Unrestored)
        ShowMarkupBox(L"[heading]An interrupted update of '" + Ostrolux::EscapeMarkup(install.Folder) +
                          L"' could not be undone completely[/][br/]" +
                          Ostrolux::EscapeMarkup(NotRestoredText(install.Files, install.BackupFolder)),
                      L"Quorvane Update", Ostrolux::MB_ICONERROR);
    return result;
}

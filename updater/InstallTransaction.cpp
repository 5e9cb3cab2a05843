#include "updater/InstallTransaction.h"

#include "foundation/files/File.h"
#include "foundation/files/FileSystem.h"
#include "foundation/text/Encoding.h"
#include "platform/FileWrite.h"
#include "platform/RuntimeFolder.h"
#include "updater/FileDescriptors.h"
#include "updater/InstallCheckpoint.h"
#include "updater/LogFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The components of a relative path ("" has none).
std::vector<std::string> Components(const std::string& relative)
{
    std::vector<std::string> parts;
    for (size_t start = 0; start < relative.size();)
    {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        parts.push_back(relative.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + "/" + name;
}

// The folder part of a relative path ("" for a name in the product folder) and its last component.
std::string ParentOf(const std::string& relative)
{
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

std::string NameOf(const std::string& relative)
{
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

// The next folder below folder, never through a link.
int OpenChildFolder(int folder, const std::string& name)
{
    return openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Opens the folder below root one level at a time without following links; -1 with errno set.
int OpenFolderBelow(int root, const std::string& relative)
{
    int folder = fcntl(root, F_DUPFD_CLOEXEC, 0);
    for (const std::string& part : Components(relative))
    {
        if (folder < 0)
            break;
        const int next = OpenChildFolder(folder, part);
        const int error = errno;
        close(folder);
        folder = next;
        errno = error;
    }
    return folder;
}

// Why a name found in place of a regular file (or a folder) will not do.
int WrongKindError(const struct stat& status, bool isFolder)
{
    if (S_ISLNK(status.st_mode))
        return ELOOP;
    if (isFolder)
        return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
    return S_ISREG(status.st_mode) ? 0 : (S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
}

// 0 with the identity of the regular file of that name in the open folder; ENOENT when there is
// none, or the errno value of what is there instead (a link is not followed).
int Lookup(int folder, const std::string& name, VFileIdentity& identity)
{
    identity = VFileIdentity();
    struct stat status;
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (const int error = WrongKindError(status, false))
        return error;
    identity = VFileIdentity::OfFile(status);
    return 0;
}

// Keeps the file aside under a new name: a hard link where the file system allows, so that the name
// never goes missing (the caller then replaces or removes the name), else a rename. Returns 0 or the
// errno value, with whether it was linked.
int KeepAside(int folder, const std::string& name, const std::string& aside, bool& linked)
{
    linked = linkat(folder, name.c_str(), folder, aside.c_str(), 0) == 0;
    if (linked)
        return 0;
    if (errno == EEXIST)
        return EEXIST;
    // A file system without hard links (or a file that may not be linked): the old file is renamed.
    return RenameNoReplace(folder, name, aside);
}

void Log(const std::wstring& text)
{
    WriteLog(text);
}

void LogError(const char* what, const std::string& path, int error)
{
    Log(Ostrolux::NarrowToWide(FileErrorText(what, Ostrolux::Utf8ToWide(path), error)));
}

// Puts the file kept aside under aside back under name, when it is the file the journal recorded
// (old): over the new file (replacedBy) or into the free name. False when the old file is not back
// under its name although the install replaced or removed it.
bool Restore(int folder, const std::string& name, const std::string& aside, const VFileIdentity& old,
             const VFileIdentity& replacedBy, const std::string& path)
{
    VFileIdentity kept, current;
    const bool hasKept = Lookup(folder, aside, kept) == 0 && kept == old;
    const int found = Lookup(folder, name, current);
    if (found == 0 && current == old)
    {
        // Never replaced, or put back before: a link kept beside it just goes.
        if (hasKept)
            unlinkat(folder, aside.c_str(), 0);
        return true;
    }
    if (!hasKept)
    {
        // Never replaced (something else took the name, or nothing was done), or lost: the new file
        // sits there, or nothing does, and no old copy is kept.
        if (found != ENOENT && !(found == 0 && replacedBy.IsKnown() && current == replacedBy))
            return true;
        Log(L"Could not put back '" + Ostrolux::Utf8ToWide(path) + L"': its old copy is gone.");
        return false;
    }
    int error = 0;
    if (found == ENOENT)
        error = RenameNoReplace(folder, aside, name);
    else if (found == 0 && replacedBy.IsKnown() && current == replacedBy)
        error = renameat(folder, aside.c_str(), folder, name.c_str()) == 0 ? 0 : errno;
    else
        // Something the install did not make has taken the name: it stays.
        error = found != 0 ? found : EEXIST;
    if (error != 0)
    {
        LogError("Could not put back", path, error);
        return false;
    }
    Log(L"Put back " + Ostrolux::Utf8ToWide(path));
    return true;
}

void SyncFolders(int root, const std::set<std::string>& folders)
{
    for (const std::string& relative : folders)
    {
        const VDescriptor folder(OpenFolderBelow(root, relative));
        if (folder.Handle >= 0)
        {
            if (const int error = SyncFolder(folder.Handle))
                Log(L"Could not write the folder '" + Ostrolux::Utf8ToWide(relative) + L"' to the disk: " +
                    Ostrolux::NarrowToWide(Ostrolux::SystemErrorMessage(error)));
        }
    }
}

// The path of the backup copy of the target (relative to the product folder).
std::string BackupPath(const VInstallJournal& journal, const std::string& target)
{
    const std::string& folder = journal.BackupFolder;
    return folder.empty() || folder.back() == '/' ? folder + target : folder + "/" + target;
}

// The temporary name a backup copy is written under: one that the journal reserved for the change
// beside its target, which no file of the product folder had, so no backup copy has it either.
const std::string& BackupTempName(const VJournalChange& change)
{
    return change.Staged.empty() ? change.Aside : change.Staged;
}

} // namespace

VInstallTransaction::VInstallTransaction(const std::wstring& folder)
{
    const std::wstring path = Ostrolux::ExcludeTrailingBackslash(Ostrolux::CanonicalizePath(folder));
    RootPath = path;
    if (path.empty() || path.front() != L'/' || !Ostrolux::Detail::ToSystemPath(path, RootSystemPath))
    {
        OpenError = EINVAL;
        return;
    }
    Root = open(RootSystemPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (Root < 0 && errno == ENOENT)
        RootMissing = true;
    else if (Root < 0)
        OpenError = errno;
}

VInstallTransaction::~VInstallTransaction()
{
    if (!Done)
        Rollback();
    if (Root >= 0)
        close(Root);
    if (Backups >= 0)
        close(Backups);
}

bool VInstallTransaction::PlaceOf(const std::wstring& target, VPlace& place) const
{
    const std::wstring prefix = RootPath == L"/" ? RootPath : RootPath + L"/";
    std::string relative;
    if (OpenError != 0 || target.size() <= prefix.size() || target.compare(0, prefix.size(), prefix) != 0 ||
        !Ostrolux::Detail::ToSystemPath(target.substr(prefix.size()), relative))
        return false;
    for (const std::string& part : Components(relative))
    {
        if (part.empty() || part == "." || part == "..")
            return false;
    }
    place.Folder = ParentOf(relative);
    place.Name = NameOf(relative);
    return !place.Name.empty();
}

std::wstring VInstallTransaction::RelativePath(const std::wstring& target) const
{
    VPlace place;
    return PlaceOf(target, place) ? Ostrolux::Utf8ToWide(Join(place.Folder, place.Name)) : std::wstring();
}

int VInstallTransaction::OpenFolder(const std::string& relative) const
{
    if (Root < 0)
    {
        errno = ENOENT;
        return -1;
    }
    return OpenFolderBelow(Root, relative);
}

int VInstallTransaction::FileAt(const VPlace& place, VFileIdentity& identity) const
{
    const VDescriptor folder(OpenFolder(place.Folder));
    if (folder.Handle < 0)
        return errno;
    return Lookup(folder.Handle, place.Name, identity);
}

std::wstring VInstallTransaction::CheckTarget(const std::wstring& target, bool isFolder) const
{
    VPlace place;
    if (!PlaceOf(target, place))
        return L"it does not lie below the folder '" + RootPath + L"'";
    // A product folder that is still to be made holds nothing in the way.
    if (RootMissing)
        return std::wstring();
    VDescriptor folder(fcntl(Root, F_DUPFD_CLOEXEC, 0));
    std::string walked;
    for (const std::string& part : Components(place.Folder))
    {
        walked = Join(walked, part);
        const int next = OpenChildFolder(folder.Handle, part);
        if (next < 0)
        {
            // What is missing is made when the files are written.
            if (errno == ENOENT)
                return std::wstring();
            struct stat status;
            const bool link = fstatat(folder.Handle, part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                              S_ISLNK(status.st_mode);
            return L"'" + Ostrolux::Utf8ToWide(walked) + L"' is " + (link ? L"a link" : L"not a folder");
        }
        close(folder.Handle);
        folder.Handle = next;
    }
    struct stat status;
    if (fstatat(folder.Handle, place.Name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? std::wstring() : Ostrolux::NarrowToWide(Ostrolux::SystemErrorMessage(errno));
    switch (WrongKindError(status, isFolder))
    {
    case 0:
        return std::wstring();
    case ELOOP:
        return L"it is a link";
    case ENOTDIR:
        return L"it is not a folder";
    default:
        return L"it is not a regular file";
    }
}

bool VInstallTransaction::IsFile(const std::wstring& target) const
{
    VPlace place;
    VFileIdentity identity;
    return PlaceOf(target, place) && FileAt(place, identity) == 0;
}

mode_t VInstallTransaction::InstalledMode(const std::wstring& target, bool executable) const
{
    VPlace place;
    if (!PlaceOf(target, place))
        return InstalledFileMode(-1, std::string(), executable);
    const VDescriptor folder(OpenFolder(place.Folder));
    return InstalledFileMode(folder.Handle, folder.Handle < 0 ? std::string() : place.Name, executable);
}

void VInstallTransaction::PlanFolder(const std::wstring& folder, bool parents)
{
    const std::wstring path = Ostrolux::ExcludeTrailingBackslash(folder);
    VPlace place;
    if (Begun || path == RootPath || !PlaceOf(path, place))
        return;
    const std::vector<std::string> parts = Components(Join(place.Folder, place.Name));
    std::string walked;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        walked = Join(walked, parts[i]);
        if (PlannedFolders.count(walked) != 0)
            continue;
        const VDescriptor existing(OpenFolder(walked));
        // An existing folder is used; anything else in the way makes the install fail when it gets there.
        if (existing.Handle >= 0 || errno != ENOENT)
            continue;
        if (!parents && i + 1 != parts.size())
            return;
        Journal.Folders.push_back(walked);
        PlannedFolders.insert(walked);
    }
}

int VInstallTransaction::ReserveName(const std::string& folder, const std::string& name, const char* prefix,
                                     std::string& reserved)
{
    const VDescriptor open(OpenFolder(folder));
    return CreateUniqueName(name, prefix, reserved,
                            [&](const std::string& candidate)
                            {
                                struct stat status;
                                if (ReservedNames.count(Join(folder, candidate)) != 0 ||
                                    (open.Handle >= 0 && fstatat(open.Handle, candidate.c_str(), &status,
                                                                 AT_SYMLINK_NOFOLLOW) == 0))
                                    return EEXIST;
                                ReservedNames.insert(Join(folder, candidate));
                                return 0;
                            });
}

int VInstallTransaction::PlanFile(const std::wstring& target, bool setAside)
{
    return PlanChange(target, false, setAside);
}

int VInstallTransaction::PlanRemoval(const std::wstring& target)
{
    return PlanChange(target, true, false);
}

int VInstallTransaction::PlanChange(const std::wstring& target, bool removal, bool setAside)
{
    VPlace place;
    if (Begun || !PlaceOf(target, place))
        return EINVAL;
    const std::string relative = Join(place.Folder, place.Name);
    VJournalChange change;
    change.Target = relative;
    VPlanned planned{place, target};
    bool exists = false;
    if (const auto last = LastChange.find(relative); last != LastChange.end())
    {
        exists = Journal.Changes[last->second].Kind != VChangeKind::Remove;
        planned.Previous = exists ? static_cast<int>(last->second) : -1;
    }
    else
    {
        const int found = FileAt(place, change.Old);
        if (found != 0 && found != ENOENT)
            return found;
        exists = found == 0;
    }
    int error = 0;
    if (removal && !exists)
        return 0;
    if (removal)
        change.Kind = VChangeKind::Remove;
    else
    {
        error = ReserveName(place.Folder, place.Name, ".", change.Staged);
        change.Kind = !exists                            ? VChangeKind::New
                      : setAside && planned.Previous < 0 ? VChangeKind::SetAside
                                                         : VChangeKind::Replace;
    }
    if (error == 0 && (change.Kind == VChangeKind::Replace || change.Kind == VChangeKind::Remove))
        error = ReserveName(place.Folder, place.Name, ".old.", change.Aside);
    if (error == 0 && change.Kind == VChangeKind::SetAside)
    {
        // A set-aside file left from before is itself kept aside until the install is finished.
        const VPlace earlier{place.Folder, place.Name + "_"};
        const int found = FileAt(earlier, change.Earlier);
        error = found == 0        ? ReserveName(place.Folder, earlier.Name, ".old.", change.Aside)
                : found == ENOENT ? 0
                                  : found;
    }
    if (error != 0)
        return error;
    LastChange[relative] = Journal.Changes.size();
    Journal.Changes.push_back(std::move(change));
    Planned.push_back(std::move(planned));
    return 0;
}

std::wstring VInstallTransaction::Begin(const std::wstring& journalFolder, const std::wstring& backupFolder,
                                        int backups)
{
    if (Begun || OpenError != 0)
        return Ostrolux::NarrowToWide(FileErrorText("Cannot begin the install into", RootPath, EINVAL));
    Journal.State = VJournalState::Planned;
    Journal.Folder = RootSystemPath;
    Journal.MadeFolder = RootMissing;
    struct stat status;
    if (Root >= 0 && fstat(Root, &status) == 0)
        Journal.FolderIdentity = VFileIdentity::OfFolder(status);
    Journal.BackupFolder = Ostrolux::WideToUtf8(backupFolder);
    JournalFolder = journalFolder;
    if (backups >= 0 && Backups < 0 && (Backups = fcntl(backups, F_DUPFD_CLOEXEC, 0)) < 0)
        return Ostrolux::NarrowToWide(FileErrorText("Cannot open the backup folder", backupFolder, errno));
    if (const int error = JournalFile.Write(journalFolder, Journal))
    {
        const std::wstring text = Ostrolux::NarrowToWide(
            FileErrorText("Could not write the install journal in", journalFolder, error));
        Log(text);
        return text;
    }
    Log(L"Wrote the install journal " + JournalFile.Path());
    Begun = true;
    if (RootMissing)
    {
        if (mkdir(RootSystemPath.c_str(), 0777) != 0 ||
            (Root = open(RootSystemPath.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) < 0)
            return Ostrolux::NarrowToWide(
                FileErrorText("Could not create the product folder", RootPath, errno));
        RootMissing = false;
    }
    return std::wstring();
}

int VInstallTransaction::MakeFolder(const std::wstring& target)
{
    const std::wstring path = Ostrolux::ExcludeTrailingBackslash(target);
    if (!Begun)
        return EINVAL;
    if (path == RootPath)
        return 0;
    VPlace place;
    if (!PlaceOf(path, place))
        return EINVAL;
    VDescriptor folder(OpenFolder(std::string()));
    std::string walked;
    for (const std::string& part : Components(Join(place.Folder, place.Name)))
    {
        if (folder.Handle < 0)
            return errno;
        walked = Join(walked, part);
        int next = OpenChildFolder(folder.Handle, part);
        if (next < 0 && errno == ENOENT)
        {
            // Only what the journal names is made, so that a rollback can remove it.
            if (PlannedFolders.count(walked) == 0)
                return ENOENT;
            if (mkdirat(folder.Handle, part.c_str(), 0777) != 0 && errno != EEXIST)
                return errno;
            next = OpenChildFolder(folder.Handle, part);
        }
        if (next < 0)
            return errno;
        close(folder.Handle);
        folder.Handle = next;
    }
    return 0;
}

int VInstallTransaction::BackUp(const std::wstring& target)
{
    VPlace place;
    if (!Begun || !PlaceOf(target, place))
        return EINVAL;
    if (BackedUp.count(target) != 0)
        return 0;
    // The file that the first change of the target displaces.
    const std::string relative = Join(place.Folder, place.Name);
    const auto change = std::find_if(Journal.Changes.begin(), Journal.Changes.end(),
                                     [&](const VJournalChange& c) { return c.Target == relative; });
    if (change == Journal.Changes.end() || change->Kind == VChangeKind::New)
        return EINVAL;
    const VDescriptor folder(OpenFolder(place.Folder));
    if (folder.Handle < 0)
        return errno;
    // The file is named through the folder's descriptor, so that no link on the way is followed; the
    // safe open refuses a link, a FIFO or a device in its place without blocking.
    const VDescriptor input(Platform::OpenRegularFileAt(folder.Handle, place.Name, O_RDONLY | O_NOFOLLOW));
    if (input.Handle < 0)
        return errno;
    // Below the backup folder's descriptor, never by its path: whatever was put in its place since it
    // was made, the copy goes where the folder is.
    std::string refusal;
    const VDescriptor backup(Backups < 0 ? -1 : OpenOwnFolderBelow(Backups, place.Folder, true, refusal));
    if (backup.Handle < 0)
        return Backups < 0 ? EBADF : errno;
    const int error = CopyToNewFile(input.Handle, backup.Handle, place.Name, BackupTempName(*change));
    if (error == 0)
        BackedUp.insert(target);
    return error;
}

std::unique_ptr<VReplacingFile> VInstallTransaction::Create(const std::wstring& target)
{
    VPlace place;
    if (Begun && PlaceOf(target, place))
    {
        for (size_t i = 0; i < Planned.size(); ++i)
        {
            VPlanned& planned = Planned[i];
            if (planned.Created || Journal.Changes[i].Kind == VChangeKind::Remove ||
                planned.Place.Folder != place.Folder || planned.Place.Name != place.Name)
                continue;
            planned.Created = true;
            const VDescriptor folder(OpenFolder(place.Folder));
            return std::make_unique<VReplacingFile>(folder.Handle, place.Name, Journal.Changes[i].Staged);
        }
    }
    return std::make_unique<VReplacingFile>(-1, std::string());
}

bool VInstallTransaction::Stage(VReplacingFile& file, const std::wstring& target)
{
    VPlace place;
    if (!PlaceOf(target, place))
        return false;
    for (size_t i = 0; i < Planned.size(); ++i)
    {
        VPlanned& planned = Planned[i];
        if (!planned.Created || planned.Staged || planned.Place.Folder != place.Folder ||
            Journal.Changes[i].Staged != file.TempName())
            continue;
        if (file.Release().empty())
            return false;
        planned.Staged = true;
        InstallCheckpoint("staged");
        return true;
    }
    return false;
}

int VInstallTransaction::WriteJournal(VJournalState state)
{
    VInstallJournal journal = Journal;
    journal.State = state;
    const int error = JournalFile.Write(JournalFolder, journal);
    if (error == 0)
        Journal.State = state;
    else
        Log(Ostrolux::NarrowToWide(
            FileErrorText("Could not write the install journal", JournalFile.Path(), error)));
    JournalInDoubt = JournalFile.InDoubt();
    return error;
}

bool VInstallTransaction::Commit(std::wstring& failedTarget, int& error)
{
    failedTarget.clear();
    error = Begun ? 0 : EINVAL;
    // The journal learns the identities of the new files before the first is put in place.
    for (size_t i = 0; i < Planned.size() && error == 0; ++i)
    {
        VJournalChange& change = Journal.Changes[i];
        failedTarget = Planned[i].Target;
        if (change.Kind != VChangeKind::Remove)
        {
            const VDescriptor folder(OpenFolder(Planned[i].Place.Folder));
            error = !Planned[i].Staged  ? EINVAL
                    : folder.Handle < 0 ? errno
                                        : Lookup(folder.Handle, change.Staged, change.New);
        }
        if (Planned[i].Previous >= 0)
            change.Old = Journal.Changes[static_cast<size_t>(Planned[i].Previous)].New;
    }
    struct stat status;
    if (error == 0 && fstat(Root, &status) == 0)
        Journal.FolderIdentity = VFileIdentity::OfFolder(status);
    if (error == 0)
    {
        failedTarget = JournalFile.Path();
        error = WriteJournal(VJournalState::Staged);
    }
    if (error != 0)
        return false;

    std::set<std::string> folders;
    for (size_t i = 0; i < Planned.size(); ++i)
    {
        failedTarget = Planned[i].Target;
        Log((Journal.Changes[i].Kind == VChangeKind::Remove ? L"Removing " : L"Putting in place ") +
            failedTarget);
        error = CommitOne(i);
        if (error != 0)
        {
            Log(Ostrolux::NarrowToWide(FileErrorText("Could not put in place", failedTarget, error)));
            return false;
        }
        folders.insert(Planned[i].Place.Folder);
    }
    // Every rename and every made folder reaches the disk before the install counts as committed.
    for (const std::string& folder : Journal.Folders)
        folders.insert(ParentOf(folder));
    for (const std::string& relative : folders)
    {
        const VDescriptor folder(OpenFolder(relative));
        error = folder.Handle < 0 ? errno : SyncFolder(folder.Handle);
        if (error != 0)
        {
            failedTarget = RootPath + L"/" + Ostrolux::Utf8ToWide(relative);
            return false;
        }
    }
    // A product folder that the install made is an entry of the folder above it.
    if (Journal.MadeFolder)
    {
        const size_t slash = RootSystemPath.rfind('/');
        const std::string parent = slash == 0 ? std::string("/") : RootSystemPath.substr(0, slash);
        const VDescriptor folder(open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        error = folder.Handle < 0 ? errno : SyncFolder(folder.Handle);
        if (error != 0)
        {
            failedTarget = Ostrolux::Utf8ToWide(parent);
            return false;
        }
    }
    failedTarget.clear();
    return true;
}

int VInstallTransaction::CommitOne(size_t index)
{
    const VJournalChange& change = Journal.Changes[index];
    const VPlace& place = Planned[index].Place;
    const VDescriptor folder(OpenFolder(place.Folder));
    if (folder.Handle < 0)
        return errno;
    const std::string& name = place.Name;

    // The target must still be what the journal recorded: something else may have taken its place.
    VFileIdentity current;
    const int found = Lookup(folder.Handle, name, current);
    if (change.Kind == VChangeKind::New)
    {
        if (found != ENOENT)
            return found == 0 ? EEXIST : found;
    }
    else if (found != 0)
        return found;
    else if (current != change.Old)
        return ESTALE;

    bool linked = false;
    if (change.Kind == VChangeKind::SetAside)
    {
        const std::string setAside = name + "_";
        Log(L"Updating the updater itself. Renaming old file.");
        VFileIdentity earlier;
        const int foundEarlier = Lookup(folder.Handle, setAside, earlier);
        if (!change.Aside.empty())
        {
            if (foundEarlier != 0 || earlier != change.Earlier)
                return foundEarlier != 0 ? foundEarlier : ESTALE;
            bool linkedEarlier = false;
            if (const int error = KeepAside(folder.Handle, setAside, change.Aside, linkedEarlier))
                return error;
            InstallCheckpoint("aside");
            if (linkedEarlier && unlinkat(folder.Handle, setAside.c_str(), 0) != 0)
                return errno;
        }
        else if (foundEarlier != ENOENT)
            return foundEarlier == 0 ? EEXIST : foundEarlier;
        if (const int error = KeepAside(folder.Handle, name, setAside, linked))
        {
            const std::wstring target = Planned[index].Target;
            Log(L"Error calling MoveFile for old version of updater. Local path: " + target + L" New path: " +
                target + L"_");
            return error;
        }
        InstallCheckpoint("aside");
    }
    else if (change.Kind != VChangeKind::New)
    {
        if (const int error = KeepAside(folder.Handle, name, change.Aside, linked))
            return error;
        InstallCheckpoint("aside");
    }

    int error = 0;
    if (change.Kind == VChangeKind::Remove)
        error = linked && unlinkat(folder.Handle, name.c_str(), 0) != 0 ? errno : 0;
    else if (linked)
        // Over the old file, which is still linked under its name.
        error = renameat(folder.Handle, change.Staged.c_str(), folder.Handle, name.c_str()) == 0 ? 0 : errno;
    else
        error = RenameNoReplace(folder.Handle, change.Staged, name);
    if (error == 0)
        InstallCheckpoint("renamed");
    return error;
}

int VInstallTransaction::MarkCommitted()
{
    return Begun ? WriteJournal(VJournalState::Committed) : EINVAL;
}

void VInstallTransaction::Finish()
{
    if (Begun && Root >= 0)
        FinishJournal(Root, Journal);
    if (const int error = JournalFile.Remove())
        Log(Ostrolux::NarrowToWide(
            FileErrorText("Could not remove the install journal", JournalFile.Path(), error)));
    Done = true;
}

std::vector<std::wstring> VInstallTransaction::Rollback()
{
    std::vector<std::wstring> failed;
    if (Done)
        return failed;
    Done = true;
    if (!Begun)
        return failed;
    // While the disk may hold either of two versions of the journal, a start after a power cut could
    // finish what this undoes: the version this goes by is written again first, else everything stays
    // as it is for the next start of the updater, which goes by the version it finds.
    if (JournalInDoubt && WriteJournal(Journal.State) != 0)
    {
        Log(L"The install journal " + JournalFile.Path() +
            L" may not be on the disk: the product folder stays as it is, for the next start of the "
            L"updater to finish or undo the install.");
        // A planned install has changed nothing yet.
        if (Journal.State == VJournalState::Planned)
            return failed;
        // The first change of a target that was there before the install displaces its file.
        for (size_t i = 0; i < Planned.size(); ++i)
        {
            if (Journal.Changes[i].Kind != VChangeKind::New && Planned[i].Previous < 0)
                failed.push_back(Planned[i].Target);
        }
        return failed;
    }
    Log(L"Putting the product folder back as it was.");
    if (Root >= 0)
    {
        for (const std::string& target : UndoJournal(Root, Journal))
            failed.push_back(RootPath + L"/" + Ostrolux::Utf8ToWide(target));
    }
    if (Journal.MadeFolder)
        rmdir(RootSystemPath.c_str());
    if (const int error = JournalFile.Remove())
        Log(Ostrolux::NarrowToWide(
            FileErrorText("Could not remove the install journal", JournalFile.Path(), error)));
    return failed;
}

std::vector<std::string> UndoJournal(int root, const VInstallJournal& journal)
{
    std::vector<std::string> failed;
    std::set<std::string> touched{std::string()};
    const bool renamed = journal.State != VJournalState::Planned;
    for (auto change = journal.Changes.rbegin(); change != journal.Changes.rend(); ++change)
    {
        const std::string path = journal.Folder + "/" + change->Target;
        const std::string parent = ParentOf(change->Target);
        const std::string name = NameOf(change->Target);
        const VDescriptor folder(OpenFolderBelow(root, parent));
        // Without its folder nothing of the change is there; an old file that was replaced is lost.
        bool restored = folder.Handle >= 0 || !renamed || change->Kind == VChangeKind::New;
        if (folder.Handle >= 0)
        {
            touched.insert(parent);
            VFileIdentity current;
            if (renamed)
            {
                switch (change->Kind)
                {
                case VChangeKind::New:
                    if (Lookup(folder.Handle, name, current) == 0 && current == change->New)
                    {
                        restored = unlinkat(folder.Handle, name.c_str(), 0) == 0;
                        if (restored)
                            Log(L"Removed " + Ostrolux::Utf8ToWide(path));
                        else
                            LogError("Could not remove", path, errno);
                    }
                    break;
                case VChangeKind::Replace:
                    restored = Restore(folder.Handle, name, change->Aside, change->Old, change->New, path);
                    break;
                case VChangeKind::Remove:
                    restored =
                        Restore(folder.Handle, name, change->Aside, change->Old, VFileIdentity(), path);
                    break;
                case VChangeKind::SetAside:
                    restored = Restore(folder.Handle, name, name + "_", change->Old, change->New, path);
                    if (restored && !change->Aside.empty())
                        restored = Restore(folder.Handle, name + "_", change->Aside, change->Earlier,
                                           VFileIdentity(), path + "_");
                    break;
                }
            }
            // Before any file was put in place the temporary names are the install's; after, only the
            // new file the journal recorded.
            if (!change->Staged.empty() && Lookup(folder.Handle, change->Staged, current) == 0 &&
                (!renamed || current == change->New))
                unlinkat(folder.Handle, change->Staged.c_str(), 0);
        }
        // A target that the install changes twice is named once.
        if (!restored && std::find(failed.begin(), failed.end(), change->Target) == failed.end())
            failed.push_back(change->Target);
        InstallCheckpoint("undone");
    }
    // A made folder goes when it is empty again; what else is in it keeps it.
    for (auto made = journal.Folders.rbegin(); made != journal.Folders.rend(); ++made)
    {
        const VDescriptor parent(OpenFolderBelow(root, ParentOf(*made)));
        if (parent.Handle >= 0 && unlinkat(parent.Handle, NameOf(*made).c_str(), AT_REMOVEDIR) == 0)
            touched.insert(ParentOf(*made));
        InstallCheckpoint("undone");
    }
    SyncFolders(root, touched);
    return failed;
}

void FinishJournal(int root, const VInstallJournal& journal)
{
    std::set<std::string> touched;
    for (const VJournalChange& change : journal.Changes)
    {
        const std::string parent = ParentOf(change.Target);
        const VDescriptor folder(OpenFolderBelow(root, parent));
        VFileIdentity found;
        const VFileIdentity& kept = change.Kind == VChangeKind::SetAside ? change.Earlier : change.Old;
        if (folder.Handle >= 0 && !change.Aside.empty() && Lookup(folder.Handle, change.Aside, found) == 0 &&
            found == kept)
        {
            touched.insert(parent);
            if (unlinkat(folder.Handle, change.Aside.c_str(), 0) != 0)
                Log(L"Could not remove the old copy of " +
                    Ostrolux::Utf8ToWide(journal.Folder + "/" + change.Target));
        }
        if (folder.Handle >= 0 && !change.Staged.empty() &&
            Lookup(folder.Handle, change.Staged, found) == 0 && found == change.New)
            unlinkat(folder.Handle, change.Staged.c_str(), 0);
        InstallCheckpoint("finished");
    }
    SyncFolders(root, touched);
}

void RemoveUnfinishedBackups(const VInstallJournal& journal)
{
    // From the staged journal on, every copy is whole and in place.
    if (journal.State != VJournalState::Planned)
        return;
    std::wstring failed;
    std::string refusal;
    const VDescriptor backups(
        OpenBackupFolder(Ostrolux::Utf8ToWide(journal.BackupFolder), false, failed, refusal));
    if (backups.Handle < 0)
    {
        if (!refusal.empty())
            Log(L"Refusing the backup folder '" + failed + L"': " + Ostrolux::Utf8ToWide(refusal) +
                L". What is in it stays as it is.");
        return;
    }
    std::set<std::string> touched;
    for (const VJournalChange& change : journal.Changes)
    {
        if (change.Kind == VChangeKind::New)
            continue;
        const std::string parent = ParentOf(change.Target);
        const std::string& temp = BackupTempName(change);
        const VDescriptor folder(OpenOwnFolderBelow(backups.Handle, parent, false, refusal));
        // A regular file of this user's own, under the name the journal gave it.
        const VDescriptor file(
            folder.Handle < 0 ? -1 : Platform::OpenRegularFileAt(folder.Handle, temp, O_RDONLY | O_NOFOLLOW));
        if (file.Handle < 0 || Platform::CheckOwnEntry(file.Handle, S_IFREG, S_IWGRP | S_IWOTH) != 0)
            continue;
        const std::string path = BackupPath(journal, Join(parent, temp));
        if (unlinkat(folder.Handle, temp.c_str(), 0) != 0)
            LogError("Could not remove the unfinished backup copy", path, errno);
        else
        {
            Log(L"Removed the unfinished backup copy " + Ostrolux::Utf8ToWide(path));
            touched.insert(parent);
        }
    }
    SyncFolders(backups.Handle, touched);
}

std::string FindLinkInJournal(int root, const VInstallJournal& journal)
{
    // Every folder on the way and every name that the journal lists in it.
    std::map<std::string, std::set<std::string>> names;
    for (const std::string& folder : journal.Folders)
        names[ParentOf(folder)].insert(NameOf(folder));
    for (const VJournalChange& change : journal.Changes)
    {
        const std::string name = NameOf(change.Target);
        std::set<std::string>& listed = names[ParentOf(change.Target)];
        listed.insert(name);
        for (const std::string& other : {change.Staged, change.Aside})
        {
            if (!other.empty())
                listed.insert(other);
        }
        if (change.Kind == VChangeKind::SetAside)
            listed.insert(name + "_");
    }
    for (const auto& [folder, listed] : names)
    {
        VDescriptor open(fcntl(root, F_DUPFD_CLOEXEC, 0));
        std::string walked;
        struct stat status;
        for (const std::string& part : Components(folder))
        {
            walked = Join(walked, part);
            if (open.Handle >= 0 && fstatat(open.Handle, part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(status.st_mode))
                return walked;
            if (open.Handle < 0)
                break;
            const int next = OpenChildFolder(open.Handle, part);
            close(open.Handle);
            open.Handle = next;
        }
        for (const std::string& name : listed)
        {
            if (open.Handle >= 0 && fstatat(open.Handle, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(status.st_mode))
                return Join(folder, name);
        }
    }
    return std::string();
}

std::wstring NotRestoredText(const std::vector<std::wstring>& files, const std::wstring& backupFolder)
{
    std::wstring text = L"These files could not be put back: ";
    for (size_t i = 0; i < files.size(); ++i)
        text += (i == 0 ? L"'" : L", '") + files[i] + L"'";
    return text + L". Their copies are in '" + backupFolder + L"'.";
}

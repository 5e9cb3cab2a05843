#include "updater/InstallTransaction.h"

#include "foundation/files/File.h"
#include "foundation/files/FileSystem.h"
#include "foundation/text/Encoding.h"
#include "platform/FileWrite.h"
#include "updater/LogFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A descriptor closed with its scope.
struct VDescriptor
{
    int Handle;
    explicit VDescriptor(int handle) : Handle(handle) {}
    ~VDescriptor()
    {
        if (Handle >= 0)
            close(Handle);
    }
    VDescriptor(const VDescriptor&) = delete;
    VDescriptor& operator=(const VDescriptor&) = delete;
};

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

// The next folder below folder, never through a link.
int OpenChildFolder(int folder, const std::string& name)
{
    return openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Renames without replacing what is at to (where the file system cannot tell, it is looked at first).
int RenameNoReplace(int folder, const std::string& from, const std::string& to)
{
    if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat status;
    if (fstatat(folder, to.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return renameat(folder, from.c_str(), folder, to.c_str()) == 0 ? 0 : errno;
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

} // namespace

VInstallTransaction::VInstallTransaction(const std::wstring& folder)
{
    const std::wstring path = Ostrolux::ExcludeTrailingBackslash(Ostrolux::CanonicalizePath(folder));
    RootPath = path;
    std::string systemPath;
    if (path.empty() || path.front() != L'/' || !Ostrolux::Detail::ToSystemPath(path, systemPath))
    {
        OpenError = EINVAL;
        return;
    }
    Root = open(systemPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (Root < 0 && errno == ENOENT && mkdir(systemPath.c_str(), 0777) == 0)
    {
        MadeRoot = true;
        Root = open(systemPath.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (Root < 0)
        OpenError = errno;
}

VInstallTransaction::~VInstallTransaction()
{
    if (!Done)
        Rollback();
    if (Root >= 0)
        close(Root);
}

void VInstallTransaction::Log(const std::wstring& text)
{
    WriteLog(text);
}

bool VInstallTransaction::PlaceOf(const std::wstring& target, VPlace& place) const
{
    const std::wstring prefix = RootPath == L"/" ? RootPath : RootPath + L"/";
    std::string relative;
    if (Root < 0 || target.size() <= prefix.size() || target.compare(0, prefix.size(), prefix) != 0 ||
        !Ostrolux::Detail::ToSystemPath(target.substr(prefix.size()), relative))
        return false;
    for (const std::string& part : Components(relative))
    {
        if (part.empty() || part == "." || part == "..")
            return false;
    }
    const size_t slash = relative.rfind('/');
    place.Folder = slash == std::string::npos ? std::string() : relative.substr(0, slash);
    place.Name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    return !place.Name.empty();
}

std::wstring VInstallTransaction::RelativePath(const std::wstring& target) const
{
    VPlace place;
    return PlaceOf(target, place) ? Ostrolux::Utf8ToWide(Join(place.Folder, place.Name)) : std::wstring();
}

int VInstallTransaction::OpenFolder(const std::string& relative) const
{
    int folder = fcntl(Root, F_DUPFD_CLOEXEC, 0);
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

std::wstring VInstallTransaction::CheckTarget(const std::wstring& target, bool isFolder) const
{
    VPlace place;
    if (!PlaceOf(target, place))
        return L"it does not lie below the folder '" + RootPath + L"'";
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
    if (!PlaceOf(target, place))
        return false;
    const VDescriptor folder(OpenFolder(place.Folder));
    struct stat status;
    return folder.Handle >= 0 &&
           fstatat(folder.Handle, place.Name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode);
}

mode_t VInstallTransaction::InstalledMode(const std::wstring& target, bool executable) const
{
    VPlace place;
    if (!PlaceOf(target, place))
        return InstalledFileMode(-1, std::string(), executable);
    const VDescriptor folder(OpenFolder(place.Folder));
    return InstalledFileMode(folder.Handle, folder.Handle < 0 ? std::string() : place.Name, executable);
}

int VInstallTransaction::MakeFolder(const std::wstring& target, bool parents)
{
    const std::wstring path = Ostrolux::ExcludeTrailingBackslash(target);
    if (path == RootPath)
        return 0;
    VPlace place;
    if (!PlaceOf(path, place))
        return EINVAL;
    const std::vector<std::string> parts = Components(Join(place.Folder, place.Name));
    VDescriptor folder(fcntl(Root, F_DUPFD_CLOEXEC, 0));
    std::string walked;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (folder.Handle < 0)
            return errno;
        int next = OpenChildFolder(folder.Handle, parts[i]);
        if (next < 0 && errno == ENOENT && (parents || i + 1 == parts.size()))
        {
            if (mkdirat(folder.Handle, parts[i].c_str(), 0777) != 0)
                return errno;
            Steps.push_back({VStepKind::Made,
                             {walked, parts[i]},
                             std::string(),
                             true,
                             false,
                             RootPath + L"/" + Ostrolux::Utf8ToWide(Join(walked, parts[i]))});
            next = OpenChildFolder(folder.Handle, parts[i]);
        }
        if (next < 0)
            return errno;
        close(folder.Handle);
        folder.Handle = next;
        walked = Join(walked, parts[i]);
    }
    return 0;
}

int VInstallTransaction::BackUp(const std::wstring& target, const std::wstring& backup)
{
    VPlace place;
    if (!PlaceOf(target, place))
        return EINVAL;
    if (BackedUp.count(target) != 0)
        return 0;
    const VDescriptor folder(OpenFolder(place.Folder));
    if (folder.Handle < 0)
        return errno;
    // The file is named through the folder's descriptor, so that no link on the way is followed; the
    // safe open refuses a link, a FIFO or a device in its place without blocking.
    const VDescriptor input(Platform::OpenRegularFileAt(folder.Handle, place.Name, O_RDONLY | O_NOFOLLOW));
    if (input.Handle < 0)
        return errno;
    const int error = CopyToNewFile(input.Handle, backup);
    if (error == 0)
        BackedUp.insert(target);
    return error;
}

std::unique_ptr<VReplacingFile> VInstallTransaction::Create(const std::wstring& target) const
{
    VPlace place;
    if (!PlaceOf(target, place))
        return std::make_unique<VReplacingFile>(-1, std::string());
    const VDescriptor folder(OpenFolder(place.Folder));
    return std::make_unique<VReplacingFile>(folder.Handle, place.Name);
}

bool VInstallTransaction::Stage(VReplacingFile& file, const std::wstring& target, bool setAside)
{
    VPlace place;
    if (!PlaceOf(target, place))
        return false;
    const std::string temp = file.Release();
    if (temp.empty())
        return false;
    Staged.push_back({place, target, temp, setAside});
    return true;
}

void VInstallTransaction::StageRemoval(const std::wstring& target)
{
    VPlace place;
    if (PlaceOf(target, place))
        Staged.push_back({place, target, std::string(), false});
}

int VInstallTransaction::KeepAside(int folder, const std::string& name, std::string& aside, bool& linked)
{
    linked = true;
    int error = CreateUniqueName(
        name, ".old.", aside,
        [&](const std::string& candidate)
        { return linkat(folder, name.c_str(), folder, candidate.c_str(), 0) == 0 ? 0 : errno; });
    if (error == 0 || error == EEXIST)
        return error;
    // A file system without hard links (or a file that may not be linked): the old file is renamed.
    linked = false;
    return CreateUniqueName(name, ".old.", aside,
                            [&](const std::string& candidate)
                            { return RenameNoReplace(folder, name, candidate); });
}

int VInstallTransaction::CommitOne(VStaged& staged)
{
    const VPlace& place = staged.Place;
    const VDescriptor folder(OpenFolder(place.Folder));
    if (folder.Handle < 0)
        return errno;
    const char* name = place.Name.c_str();
    struct stat status;
    bool exists = false;
    if (fstatat(folder.Handle, name, &status, AT_SYMLINK_NOFOLLOW) == 0)
    {
        // Only a regular file is replaced: something else may have taken its place since the check.
        if (const int error = WrongKindError(status, false))
            return error;
        exists = true;
    }
    else if (errno != ENOENT)
        return errno;

    std::string aside;
    bool linked = false;
    if (staged.SetAside && exists)
    {
        const std::string setAside = place.Name + "_";
        Log(L"Updating the updater itself. Renaming old file.");
        // A set-aside file left from before is itself kept aside until the install is finished.
        if (fstatat(folder.Handle, setAside.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        {
            if (const int error = KeepAside(folder.Handle, setAside, aside, linked))
                return error;
            Steps.push_back(
                {VStepKind::Moved, {place.Folder, setAside}, aside, false, true, staged.Target + L"_"});
            if (linked && unlinkat(folder.Handle, setAside.c_str(), 0) != 0)
                return errno;
        }
        if (const int error = RenameNoReplace(folder.Handle, place.Name, setAside))
        {
            Log(L"Error calling MoveFile for old version of updater. Local path: " + staged.Target +
                L" New path: " + staged.Target + L"_");
            return error;
        }
        Steps.push_back({VStepKind::Moved, place, setAside, false, false, staged.Target});
        exists = false;
    }
    else if (exists)
    {
        if (const int error = KeepAside(folder.Handle, place.Name, aside, linked))
            return error;
        Steps.push_back({VStepKind::Moved, place, aside, false, true, staged.Target});
        if (staged.Temp.empty())
            return linked && unlinkat(folder.Handle, name, 0) != 0 ? errno : 0;
    }
    if (staged.Temp.empty())
        return 0;

    // Over the old file where it is still linked under its name, else into the free name.
    const int error =
        exists && linked
            ? (renameat(folder.Handle, staged.Temp.c_str(), folder.Handle, name) == 0 ? 0 : errno)
            : RenameNoReplace(folder.Handle, staged.Temp, place.Name);
    if (error != 0)
        return error;
    staged.Temp.clear();
    if (!exists)
        Steps.push_back({VStepKind::Made, place, std::string(), false, false, staged.Target});
    return 0;
}

bool VInstallTransaction::Commit(std::wstring& failedTarget, int& error)
{
    for (VStaged& staged : Staged)
    {
        Log((staged.Temp.empty() ? L"Removing " : L"Putting in place ") + staged.Target);
        error = CommitOne(staged);
        if (error != 0)
        {
            failedTarget = staged.Target;
            Log(Ostrolux::NarrowToWide(FileErrorText("Could not put in place", staged.Target, error)));
            return false;
        }
    }
    return true;
}

void VInstallTransaction::Finish()
{
    for (const VStep& step : Steps)
    {
        if (!step.RemoveAtFinish)
            continue;
        const VDescriptor folder(OpenFolder(step.Place.Folder));
        if (folder.Handle < 0 || unlinkat(folder.Handle, step.Aside.c_str(), 0) != 0)
            Log(L"Could not remove the old copy of " + step.Target);
    }
    Steps.clear();
    Staged.clear();
    Done = true;
}

std::vector<std::wstring> VInstallTransaction::Rollback()
{
    std::vector<std::wstring> failed;
    if (!Steps.empty() || !Staged.empty())
        Log(L"Putting the product folder back as it was.");
    // The temporary files that were not put in place go first, so that their folders can go too.
    for (const VStaged& staged : Staged)
    {
        if (staged.Temp.empty())
            continue;
        const VDescriptor folder(OpenFolder(staged.Place.Folder));
        if (folder.Handle >= 0)
            unlinkat(folder.Handle, staged.Temp.c_str(), 0);
    }
    for (auto step = Steps.rbegin(); step != Steps.rend(); ++step)
    {
        const VDescriptor folder(OpenFolder(step->Place.Folder));
        const char* name = step->Place.Name.c_str();
        bool undone = folder.Handle >= 0;
        if (undone && step->Kind == VStepKind::Made)
            undone = unlinkat(folder.Handle, name, step->IsFolder ? AT_REMOVEDIR : 0) == 0 || errno == ENOENT;
        else if (undone)
        {
            // A rename between two links of one file does nothing: the kept link then just goes.
            struct stat aside, current;
            const bool same = fstatat(folder.Handle, step->Aside.c_str(), &aside, AT_SYMLINK_NOFOLLOW) == 0 &&
                              fstatat(folder.Handle, name, &current, AT_SYMLINK_NOFOLLOW) == 0 &&
                              aside.st_dev == current.st_dev && aside.st_ino == current.st_ino;
            undone = same ? unlinkat(folder.Handle, step->Aside.c_str(), 0) == 0
                          : renameat(folder.Handle, step->Aside.c_str(), folder.Handle, name) == 0;
        }
        if (undone)
            continue;
        Log(Ostrolux::NarrowToWide(FileErrorText("Could not put back", step->Target, errno)));
        if (!step->IsFolder)
            failed.push_back(step->Target);
    }
    std::string root;
    if (MadeRoot && Ostrolux::Detail::ToSystemPath(RootPath, root))
        rmdir(root.c_str());
    MadeRoot = false;
    Steps.clear();
    Staged.clear();
    Done = true;
    return failed;
}

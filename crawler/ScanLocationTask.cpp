#include "crawler/ScanLocationTask.h"

#include "catalogue/DbError.h"
#include "foundation/Encoding.h"
#include "foundation/FileSystem.h"
#include "foundation/Format.h"
#include "foundation/Log.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace Ostrolux
{

// One directory entry that the walk takes: a regular file or a folder (links followed).
struct VScanLocationTask::VEntry
{
    std::wstring Path;
    bool IsFolder = false;
    uint64_t Size = 0;
    VDateTime LastWriteTime;
    uint64_t Device = 0;
    uint64_t Inode = 0;
};

namespace
{

constexpr unsigned StatxMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_ATIME | STATX_INO;

void Log(LogLevel level, const std::wstring& text)
{
    if (VLog* log = CurrentLog)
        log->Write(level, text);
}

std::pair<uint64_t, uint64_t> FolderIdentity(const struct statx& status)
{
    return {(uint64_t{status.stx_dev_major} << 32) | status.stx_dev_minor, status.stx_ino};
}

// The identity of a folder given by path; empty when it cannot be read.
std::optional<std::pair<uint64_t, uint64_t>> FolderIdentity(const std::wstring& folder)
{
    std::string systemPath;
    struct statx status;
    if (!Detail::ToSystemPath(folder, systemPath) ||
        statx(AT_FDCWD, systemPath.c_str(), AT_STATX_SYNC_AS_STAT, StatxMask, &status) != 0)
        return std::nullopt;
    return FolderIdentity(status);
}

} // namespace

VScanLocationTask::VScanLocationTask(int32_t groupId, std::shared_ptr<IOstroluxDb> catalogue,
                                     std::shared_ptr<const VEchoDataFileReader> registry,
                                     VDBLocation location, std::wstring scanId, VSynchronizedCounter* scanned,
                                     VSynchronizedCounter* read, VSynchronizedCounter* added,
                                     VScanStatusCallback callback, const VCancellationToken& token,
                                     VScanFailure* failure)
    : VTaskBase(groupId, token), Catalogue(std::move(catalogue)), Registry(std::move(registry)),
      ScanId(std::move(scanId)), Scanned(scanned), ReadCount(read), Added(added),
      Callback(std::move(callback)), Failure(failure), Location(std::move(location))
{
}

void VScanLocationTask::operator()()
{
    if (Failure == nullptr)
    {
        Run();
        return;
    }
    if (Failure->IsSet())
        return; // an earlier location found the disk full
    try
    {
        Run();
    }
    catch (const DbDiskFullError& e)
    {
        Failure->Set(Utf8ToWide(e.what()));
    }
}

template <typename F> void VScanLocationTask::GuardFile(const std::wstring& path, F&& action)
{
    try
    {
        action();
    }
    catch (const DbDiskFullError&)
    {
        throw; // nothing more can be written: the walk ends
    }
    catch (const DbError& e)
    {
        WalkIncomplete = true;
        if (VLog* log = CurrentLog)
            log->WriteError(Format(L"Unexpected error occurred reading '%s'", path), e);
    }
    catch (const std::exception& e)
    {
        if (VLog* log = CurrentLog)
            log->WriteError(Format(L"Unexpected error occurred reading '%s'", path), e);
    }
    catch (...)
    {
        Log(LogLevel::Error, Format(L"Unexpected error occurred reading '%s' (unknown exception)", path));
    }
}

void VScanLocationTask::Run()
{
    const int64_t locationId = Location.LocationID.value_or(0);
    const bool available = DirectoryExists(Location.Path);
    if (available != Location.IsAvailable)
        Catalogue->SetLocationAvailable(locationId, available);
    if (!available)
    {
        Log(LogLevel::Warning, L"The location '" + Location.Path + L"' as it is not available");
        return;
    }

    Mounts = VMountTable::Read();
    Folders.clear();
    SeenBatch.clear();
    SeenBatch.reserve(SeenBatchSize);
    PendingFiles.clear();
    PendingPaths.clear();
    VisitedFolders.clear();
    WalkIncomplete = false;
    LocationListedNothing = false;
    SeenFailureLogged = false;
    try
    {
        Walk();
    }
    catch (const DbDiskFullError&)
    {
        DropStores();
        throw;
    }
    catch (...)
    {
        // What was read completely is stored, as it would have been file by file.
        FlushStores();
        throw;
    }
    FlushStores();
    FlushSeen();

    if (Token.IsCancellationRequested())
        return;
    if (!DirectoryExists(Location.Path))
    {
        Catalogue->SetLocationAvailable(locationId, false);
        return;
    }
    // Removing what was not seen is right only when everything there was could be seen.
    if (WalkIncomplete)
    {
        Log(LogLevel::Warning, L"The location '" + Location.Path +
                                   L"' could not be scanned completely; no data file was removed from it");
        return;
    }
    if (LocationListedNothing)
    {
        Log(LogLevel::Warning, L"The location '" + Location.Path +
                                   L"' lists no entries (is it mounted?); no data file was removed from it");
        return;
    }
    Catalogue->RemoveDataFilesNotSeen(locationId, ScanId);
}

void VScanLocationTask::Walk()
{
    if (const auto root = FolderIdentity(Location.Path))
        VisitedFolders.insert(*root);
    Folders.push_back(Location.Path);
    bool first = true;
    std::vector<VEntry> entries;
    while (!Folders.empty())
    {
        if (Token.IsCancellationRequested())
            break;
        const std::wstring folder = std::move(Folders.back());
        Folders.pop_back();
        if (!TryCombinePaths(folder, L"*"))
            continue;
        size_t rawCount = 0;
        if (!ListFolder(folder, entries, rawCount))
        {
            WalkIncomplete = true;
            Log(LogLevel::Warning, L"The folder '" + folder + L"' could not be listed");
        }
        if (first && rawCount == 0)
            LocationListedNothing = true;
        first = false;
        for (const VEntry& entry : entries)
        {
            if (Token.IsCancellationRequested())
                break;
            if (entry.IsFolder)
            {
                // A folder reached again (through a symbolic link) is walked once only.
                if (VisitedFolders.insert({entry.Device, entry.Inode}).second)
                    Folders.push_back(entry.Path);
            }
            else
                GuardFile(entry.Path, [&] { HandleFile(entry); });
            FlushStoresIfDue();
        }
    }
}

bool VScanLocationTask::ListFolder(const std::wstring& folder, std::vector<VEntry>& entries, size_t& rawCount)
{
    entries.clear();
    rawCount = 0;
    std::string systemFolder;
    if (!Detail::ToSystemPath(folder, systemFolder))
        return false;
    DIR* dir = opendir(systemFolder.c_str());
    if (dir == nullptr)
    {
        // A folder that went away since it was found holds nothing any more; any other failure
        // (permissions, I/O) hides files that may still be there.
        return errno == ENOENT || errno == ENOTDIR;
    }
    const int folderHandle = dirfd(dir);
    for (;;)
    {
        errno = 0;
        const dirent* item = readdir(dir);
        if (item == nullptr)
            break;
        const std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        ++rawCount;
        // A name that is not valid UTF-8 cannot be named by a wide path again.
        const std::wstring wideName = Utf8ToWide(name);
        if (WideToUtf8(wideName) != name)
            continue;
        struct statx status;
        if (statx(folderHandle, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, StatxMask,
                  &status) != 0)
            continue;
        const bool isLink = S_ISLNK(status.stx_mode);
        if (isLink && statx(folderHandle, name.c_str(), AT_STATX_SYNC_AS_STAT, StatxMask, &status) != 0)
            continue; // a dangling link
        // Regular files and folders only: a FIFO, socket or device is never opened.
        const bool isFolder = S_ISDIR(status.stx_mode);
        if (!isFolder && !S_ISREG(status.stx_mode))
            continue;
        const std::optional<std::wstring> path = TryCombinePaths(folder, wideName);
        if (!path)
            continue;
        const VFileInfo info(*path, status, isLink);
        const auto [device, inode] = FolderIdentity(status);
        entries.push_back(VEntry{*path, isFolder, info.Size, info.LastWriteTime, device, inode});
    }
    const bool complete = errno == 0;
    closedir(dir);
    return complete;
}

void VScanLocationTask::HandleFile(const VEntry& entry)
{
    Scanned->Increment();
    if (Registry->IsSupportedFileName(entry.Path))
    {
        const VPathName path(entry.Path);
        const std::optional<int64_t> unchanged = Catalogue->FindUnchangedDataFile(
            path.GetFileName(), path.GetFolderPath(), entry.LastWriteTime, static_cast<int64_t>(entry.Size));
        if (unchanged)
        {
            MarkSeen(*unchanged);
            ReadCount->Increment();
        }
        else
            ReadNewOrChangedFile(path);
    }
    Notify();
}

void VScanLocationTask::ReadNewOrChangedFile(const VPathName& path)
{
    try
    {
        std::unique_ptr<VEchoDataFile> reader = Registry->CreateReader(path.GetFullPath(), Token);
        if (!reader)
            return;
        const std::wstring fingerprint = reader->ComputeFingerprint(FingerprintBlock);
        const std::optional<std::pair<int64_t, std::wstring>> found =
            Catalogue->FindDataFile(reader->GetFileName(), reader->GetFolderPath());
        // Same content although the time or size changed: only stamp it. An empty fingerprint
        // (hashing failed) matches nothing.
        if (found && !fingerprint.empty() && found->second == fingerprint)
        {
            MarkSeen(found->first);
            ReadCount->Increment();
            Notify();
            return;
        }
        const bool failed = reader->ReadDataFile();
        if (Token.IsCancellationRequested())
            return; // a file cut short is not stored
        if (failed)
        {
            Log(LogLevel::Error,
                Format(L"Error: Data file \"%s\" could not be read.", reader->GetFilePath()));
            return;
        }
        StoreDataFile(found ? std::optional<int64_t>(found->first) : std::nullopt, *reader, fingerprint);
    }
    catch (const VFileError&)
    {
        Log(LogLevel::Error, Format(L"Error: Data file \"%s\" could not be read.", path.GetFullPath()));
    }
}

void VScanLocationTask::StoreDataFile(std::optional<int64_t> dataFileId, VEchoDataFile& reader,
                                      const std::wstring& fingerprint)
{
    VDBDataFile record;
    record.DataFileID = dataFileId;
    record.LocationID = Location.LocationID.value_or(0);
    record.FileName = reader.GetFileName();
    record.FileLocation = reader.GetFolderPath();
    record.FileSize = reader.GetFileSize();
    record.FileLastModifiedTime = reader.GetLastWriteTime();
    record.RemoteFile = reader.IsRemoteFile(Mounts);
    record.Hash = fingerprint;
    record.LastScanId = ScanId;
    record.DataTypeID = reader.GetDataFileType();
    record.StartTime = reader.GetStartTime();
    record.StopTime = reader.GetStopTime();
    record.MinLatitude = reader.GetMinLatitude();
    record.MaxLatitude = reader.GetMaxLatitude();
    record.MinLongitude = reader.GetMinLongitude();
    record.MaxLongitude = reader.GetMaxLongitude();
    record.GpsFixes = SelectTrackPoints(reader.GetTrack());
    record.Calibrations = reader.GetCalValues();
    record.PingCount = reader.GetPingCount();
    if (PendingFiles.empty())
        PendingSince = std::chrono::steady_clock::now();
    PendingFiles.push_back(std::move(record));
    PendingPaths.push_back(reader.GetFilePath());
    // Read now, so the progress counts it at once; it is added when its batch is stored.
    ReadCount->Increment();
}

void VScanLocationTask::FlushStoresIfDue()
{
    if (PendingFiles.size() >= StoreBatchSize ||
        (!PendingFiles.empty() && std::chrono::steady_clock::now() - PendingSince >= StoreBatchAge))
        FlushStores();
}

void VScanLocationTask::FlushStores()
{
    if (PendingFiles.empty())
        return;
    const std::vector<VDBDataFile> files = std::move(PendingFiles);
    const std::vector<std::wstring> paths = std::move(PendingPaths);
    PendingFiles.clear();
    PendingPaths.clear();
    bool stored = false;
    try
    {
        Catalogue->AddOrUpdateDataFiles(files);
        stored = true;
    }
    catch (const DbDiskFullError&)
    {
        // Each file on its own would fail the same way (and log onto the full disk).
        for (size_t i = 0; i < files.size(); ++i)
            ReadCount->Decrement();
        throw;
    }
    catch (...)
    {
        // Nothing of the batch was stored; each file is tried on its own below.
    }
    if (stored)
    {
        for (size_t i = 0; i < files.size(); ++i)
            Added->Increment();
        Notify();
        return;
    }
    for (size_t i = 0; i < files.size(); ++i)
    {
        bool storedFile = false;
        GuardFile(paths[i],
                  [&]
                  {
                      Catalogue->AddOrUpdateDataFile(files[i]);
                      storedFile = true;
                      Added->Increment();
                      Notify();
                  });
        // A file that cannot be stored does not count as read.
        if (!storedFile)
            ReadCount->Decrement();
    }
}

void VScanLocationTask::MarkSeen(int64_t dataFileId)
{
    SeenBatch.push_back(dataFileId);
    if (SeenBatch.size() >= SeenBatchSize)
        FlushSeen();
}

void VScanLocationTask::DropStores()
{
    // The files read but not stored do not count as read.
    for (size_t i = 0; i < PendingFiles.size(); ++i)
        ReadCount->Decrement();
    PendingFiles.clear();
    PendingPaths.clear();
}

void VScanLocationTask::FlushSeen()
{
    if (SeenBatch.empty())
        return;
    // Kept after a failure, the batch would be tried again with every later file, one id longer
    // each time: the walk would go quadratic. Its files keep their old scan id instead, so the
    // walk is incomplete and nothing unseen is removed.
    const std::vector<int64_t> batch = std::move(SeenBatch);
    SeenBatch.clear();
    SeenBatch.reserve(SeenBatchSize);
    try
    {
        Catalogue->MarkDataFilesSeen(batch, Location.LocationID.value_or(0), ScanId);
    }
    catch (const DbDiskFullError&)
    {
        WalkIncomplete = true;
        throw;
    }
    catch (const DbError& e)
    {
        WalkIncomplete = true;
        if (SeenFailureLogged)
            return;
        SeenFailureLogged = true;
        if (VLog* log = CurrentLog)
            log->WriteError(L"The data files seen in the location '" + Location.Path +
                                L"' could not be marked as seen; no data file will be removed from it",
                            e);
    }
}

void VScanLocationTask::Notify()
{
    if (Callback)
        Callback(VScanStatusNotification{VScanStatusNotification::Progress, Scanned->GetValue(),
                                         ReadCount->GetValue(), Added->GetValue()});
}

std::vector<VGpsFix> SelectTrackPoints(const std::vector<VGpsFix>& track)
{
    std::vector<VGpsFix> points;
    const size_t n = track.size();
    if (n == 0)
        return points;
    const double step = static_cast<double>(n) / 50.0;
    int64_t last = -1;
    for (int i = 0; i < 50; ++i)
    {
        const auto index = static_cast<int64_t>(i * step);
        if (index > last)
        {
            points.push_back(track[static_cast<size_t>(index)]);
            last = index;
        }
    }
    if (last < static_cast<int64_t>(n) - 1)
        points.push_back(track.back());
    return points;
}

} // namespace Ostrolux

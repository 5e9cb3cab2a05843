#include "crawler/ScanLocationTask.h"

#include "catalogue/DbError.h"
#include "foundation/files/FileSystem.h"
#include "foundation/system/Log.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Format.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <exception>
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
    // The path of the listed folder with links resolved, read once for all its entries; null for
    // an entry that is itself a link (its own final path may lie elsewhere) or when unknown.
    std::shared_ptr<const std::wstring> FinalFolder;
    // Why no path can name the entry (ListUnnamedEntry); null for every other entry. Path is then
    // the folder's with the name's bytes escaped, for the log only.
    const wchar_t* Unnamed = nullptr;
};

// What LookUpFiles found of a file: whether a reader takes its name, and what the catalogue holds of
// it.
struct VScanLocationTask::VLookup
{
    bool Done = false;
    bool Supported = false;
    VFileLookup Catalogue;
};

// One file handed on by the walk. The scan thread fills in what the catalogue knows of it before it
// is queued. Opening, hashing and reading run once, on a pool thread or on the scan thread,
// whichever claims them first; the scan thread gives the files their turns in walk order. Opened is
// set last, under Lock; the fields it covers are read only after it.
struct VScanLocationTask::VPendingFile
{
    VEntry Entry;
    bool Supported = false;
    std::optional<int64_t> Unchanged;
    std::exception_ptr UnchangedFailure;
    // Looked up only when the file is to be read.
    std::optional<std::pair<int64_t, std::wstring>> Found;
    std::exception_ptr FoundFailure;
    bool ToRead = false;

    std::atomic<bool> OpenClaimed{false};
    bool Opened = false;
    std::unique_ptr<VEchoDataFile> Reader;
    std::wstring Fingerprint;
    std::exception_ptr OpenFailure;

    // The catalogue holds the same content under this name: the file is not read.
    bool SameContent = false;
    bool ReadFailed = false;
    std::exception_ptr ReadFailure;
    // The opening ended before the scan was cancelled: what it found counts.
    bool EndedBeforeCancel = false;
    // The file was to be read and its opening had not ended when the scan was cancelled: it counts as
    // scanned only, and no later file is handled.
    bool CutShort = false;

    VLockable Lock;
    VConditionVariable Changed;

    // Opens, hashes and (unless the catalogue holds the same content) reads the file, unless another
    // thread claimed that first. The file's bytes go through the calling thread's own read block and
    // are read from there while that thread's processor still holds them in its cache (a block that
    // a file kept until its turn would be cold again by then); the block is free again afterwards.
    void OpenOnce(const VEchoDataFileReader& registry, const VCancellationToken& token)
    {
        if (OpenClaimed.exchange(true))
            return;
        try
        {
            Reader = registry.CreateReader(Entry.Path, token);
            if (Reader && Entry.FinalFolder)
                Reader->SetFinalPath(IncludeTrailingBackslash(*Entry.FinalFolder) + Reader->GetFileName());
            if (Reader)
            {
                Fingerprint = Reader->ComputeFingerprint(ThreadBlock());
                ReadContent();
            }
        }
        catch (...)
        {
            OpenFailure = std::current_exception();
        }
        if (Reader && Reader->GetFile())
            Reader->GetFile()->HoldPrefix(nullptr, 0);
        EndedBeforeCancel = !token.IsCancellationRequested();
        VScopedLock guard(Lock);
        Opened = true;
        Changed.NotifyAll();
    }

    // Reads the opened file unless the catalogue holds its content already (or cannot tell).
    void ReadContent()
    {
        if (FoundFailure)
            return;
        // An empty fingerprint (hashing failed) matches nothing.
        SameContent = Found && !Fingerprint.empty() && Found->second == Fingerprint;
        if (SameContent)
            return;
        try
        {
            ReadFailed = Reader->ReadDataFile();
        }
        catch (...)
        {
            ReadFailure = std::current_exception();
        }
    }

    // The read block of the calling thread: each file that the thread opens goes through it.
    static VFingerprintBlock& ThreadBlock()
    {
        thread_local VFingerprintBlock block;
        return block;
    }

    // Opens and reads the file, or waits for the thread that claimed that.
    void Open(const VEchoDataFileReader& registry, const VCancellationToken& token)
    {
        OpenOnce(registry, token);
        VScopedLock guard(Lock);
        while (!Opened)
            Changed.Wait(Lock);
    }

    // Returns once no other thread works on the file (its opening is claimed for nobody, or done).
    void Release()
    {
        if (!OpenClaimed.exchange(true))
            return;
        VScopedLock guard(Lock);
        while (!Opened)
            Changed.Wait(Lock);
    }

    // True when the file's turn can come without waiting: it is not to be read, or its opening has
    // ended.
    bool IsReady()
    {
        if (!ToRead)
            return true;
        VScopedLock guard(Lock);
        return Opened;
    }

    // The file's turn, in walk order. A file to read is opened and read here unless a pool thread
    // has claimed that; once the scan is cancelled, no opening starts any more (one under way is
    // waited for), and a file whose opening had not ended by then is cut short.
    void TakeTurn(const VEchoDataFileReader& registry, const VCancellationToken& token)
    {
        if (!ToRead)
            return;
        if (token.IsCancellationRequested())
            Release();
        else
            Open(registry, token);
        CutShort = !EndedBeforeCancel;
    }
};

// Opening, hashing and reading of one queued file on the opening pool. It holds the file weakly: a
// file that the scan is done with (the scan thread may have opened it) is not kept alive by an
// opening still queued behind others. The file it has taken keeps what the opening uses (its reader
// and the registry; the read block is the pool thread's own), so an opening that still runs after
// its scan ended (see MakeOpenPool) is safe.
// Posted, not submitted: nobody waits for a result (the file records its own).
struct VScanLocationTask::VOpenTask : VTaskBase
{
    VOpenTask(int32_t groupId, const VCancellationToken& token, const std::shared_ptr<VPendingFile>& file,
              std::shared_ptr<const VEchoDataFileReader> registry)
        : VTaskBase(groupId, token), File(file), Registry(std::move(registry))
    {
    }

    // OpenOnce catches every failure itself.
    void operator()()
    {
        if (const std::shared_ptr<VPendingFile> file = File.lock())
            file->OpenOnce(*Registry, Token);
    }

    std::weak_ptr<VPendingFile> File;
    std::shared_ptr<const VEchoDataFileReader> Registry;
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

// Why an entry whose path would not fit the system's path limit (MaxPathLength) is passed over.
const wchar_t PathTooLongReason[] = L"its path is longer than 4095 bytes";

// The name with every byte that is not printable ASCII, and the backslash, written as "\xHH", so
// that a name of any bytes can be logged and told apart.
std::string EscapeNameBytes(const std::string& name)
{
    static const char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : name)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\')
            text += c;
        else
            text += {'\\', 'x', Digits[byte >> 4], Digits[byte & 0xF]};
    }
    return text;
}

} // namespace

std::unique_ptr<VThreadPool> VScanLocationTask::MakeOpenPool(size_t readAheadFiles)
{
    // Half the processors and one: the openings copy whole files out of the page cache, hash and
    // read them, which the memory's bandwidth bounds, so more threads copy no faster and only cost
    // each other time; fewer leave the scan waiting for its openings (one on two processors).
    const size_t threads = std::clamp<size_t>(readAheadFiles, 1, GetProcessorCount() / 2 + 1);
    return std::make_unique<VThreadPool>(L"Crawler open pool", static_cast<int>(threads), -1, tpNormal);
}

VScanLocationTask::VScanLocationTask(int32_t groupId, VThreadPool* openPool,
                                     std::shared_ptr<IOstroluxDb> catalogue,
                                     std::shared_ptr<const VEchoDataFileReader> registry,
                                     VDBLocation location, std::wstring scanId, VSynchronizedCounter* scanned,
                                     VSynchronizedCounter* read, VSynchronizedCounter* added,
                                     VScanStatusCallback callback, const VCancellationToken& token,
                                     VScanFailure* failure, size_t readAheadFiles)
    : VTaskBase(groupId, token), OpenPool(openPool), Catalogue(std::move(catalogue)),
      Registry(std::move(registry)), ScanId(std::move(scanId)), Scanned(scanned), ReadCount(read),
      Added(added), Callback(std::move(callback)), Failure(failure), Location(std::move(location)),
      ReadAheadLimit(OpenPool ? readAheadFiles : 0)
{
}

VScanLocationTask::VScanLocationTask(VScanLocationTask&&) = default;

VScanLocationTask::~VScanLocationTask()
{
    DiscardQueuedFiles();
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
    Queued.clear();
    HandlingStopped = false;
    if (OpenPool)
        OpenGroupId = OpenPool->NewGroupId();
    try
    {
        Walk();
        HandleQueuedFiles(0);
    }
    catch (const DbDiskFullError&)
    {
        DiscardQueuedFiles();
        DropStores();
        throw;
    }
    catch (...)
    {
        // What was read completely is stored, as it would have been file by file.
        DiscardQueuedFiles();
        FlushStores();
        throw;
    }
    DiscardQueuedFiles();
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
    std::vector<VLookup> lookups;
    while (!Folders.empty())
    {
        if (Token.IsCancellationRequested())
            break;
        const std::wstring folder = std::move(Folders.back());
        Folders.pop_back();
        size_t rawCount = 0;
        if (!ListFolder(folder, entries, rawCount))
        {
            WalkIncomplete = true;
            Log(LogLevel::Warning, L"The folder '" + folder + L"' could not be listed");
        }
        if (first && rawCount == 0)
            LocationListedNothing = true;
        first = false;
        lookups.assign(entries.size(), VLookup());
        size_t lookedUp = 0;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            if (Token.IsCancellationRequested())
                break;
            const VEntry& entry = entries[i];
            if (entry.IsFolder)
            {
                // A folder that no path can name is passed over; one reached again (through a symbolic
                // link) is walked once only.
                if (entry.Unnamed)
                    Log(LogLevel::Warning,
                        L"The folder '" + entry.Path + L"' was not scanned: " + entry.Unnamed);
                else if (VisitedFolders.insert({entry.Device, entry.Inode}).second)
                    Folders.push_back(entry.Path);
            }
            else
            {
                if (i >= lookedUp)
                    lookedUp = LookUpFiles(entries, lookups, i);
                QueueFile(entry, lookups[i]);
            }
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
    std::shared_ptr<const std::wstring> finalFolder;
    if (std::wstring path = GetFinalPath(folderHandle); !path.empty())
        finalFolder = std::make_shared<const std::wstring>(std::move(path));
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
        {
            ListUnnamedEntry(folder, folderHandle, name, L"its name is not valid UTF-8", entries);
            continue;
        }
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
        {
            ListUnnamedEntry(folder, folderHandle, name, PathTooLongReason, entries);
            continue;
        }
        const VFileInfo info(*path, status, isLink);
        const auto [device, inode] = FolderIdentity(status);
        entries.push_back(VEntry{*path, isFolder, info.Size, info.LastWriteTime, device, inode,
                                 isLink ? nullptr : finalFolder});
    }
    const bool complete = errno == 0;
    closedir(dir);
    return complete;
}

void VScanLocationTask::ListUnnamedEntry(const std::wstring& folder, int folderHandle,
                                         const std::string& name, const wchar_t* reason,
                                         std::vector<VEntry>& entries)
{
    struct statx status;
    if (statx(folderHandle, name.c_str(), AT_STATX_SYNC_AS_STAT, StatxMask, &status) != 0)
        return; // a dangling link
    const bool isFolder = S_ISDIR(status.stx_mode);
    if (!isFolder && !S_ISREG(status.stx_mode))
        return;
    VEntry entry;
    entry.Path = IncludeTrailingBackslash(folder) + Utf8ToWide(EscapeNameBytes(name));
    entry.IsFolder = isFolder;
    entry.Unnamed = reason;
    entries.push_back(std::move(entry));
}

size_t VScanLocationTask::LookUpFiles(const std::vector<VEntry>& entries, std::vector<VLookup>& lookups,
                                      size_t first)
{
    std::vector<VFileIdentity> files;
    std::vector<size_t> positions;
    size_t end = first;
    for (; end < entries.size() && files.size() < LookupChunkSize; ++end)
    {
        const VEntry& entry = entries[end];
        if (entry.IsFolder || entry.Unnamed)
            continue;
        VLookup& lookup = lookups[end];
        try
        {
            lookup.Supported = Registry->IsSupportedFileName(entry.Path);
        }
        catch (...)
        {
            continue; // QueueFile asks again and answers for the failure
        }
        if (!lookup.Supported)
        {
            lookup.Done = true;
            continue;
        }
        const VPathName path(entry.Path);
        files.push_back(VFileIdentity{path.GetFileName(), path.GetFolderPath(), entry.LastWriteTime,
                                      static_cast<int64_t>(entry.Size)});
        positions.push_back(end);
    }
    if (files.empty())
        return end;
    try
    {
        std::vector<VFileLookup> found = Catalogue->LookUpDataFiles(files);
        if (found.size() == files.size())
            for (size_t k = 0; k < positions.size(); ++k)
            {
                lookups[positions[k]].Catalogue = std::move(found[k]);
                lookups[positions[k]].Done = true;
            }
    }
    catch (...)
    {
        // QueueFile looks these files up one by one, so that a failure costs the file concerned only.
    }
    return end;
}

void VScanLocationTask::QueueFile(const VEntry& entry, const VLookup& lookup)
{
    if (HandlingStopped)
        return;
    if (ReadAheadLimit > 0)
        HandleQueuedFiles(ReadAheadLimit - 1);
    if (HandlingStopped)
        return;
    auto file = std::make_shared<VPendingFile>();
    file->Entry = entry;
    try
    {
        // A file that no path can name is neither looked up nor read: it only takes its turn.
        file->Supported =
            !entry.Unnamed && (lookup.Done ? lookup.Supported : Registry->IsSupportedFileName(entry.Path));
        if (file->Supported && lookup.Done)
        {
            file->Unchanged = lookup.Catalogue.UnchangedId;
            file->ToRead = !file->Unchanged;
            file->Found = lookup.Catalogue.Stored;
        }
        else if (file->Supported)
        {
            const VPathName path(entry.Path);
            file->Unchanged =
                Catalogue->FindUnchangedDataFile(path.GetFileName(), path.GetFolderPath(),
                                                 entry.LastWriteTime, static_cast<int64_t>(entry.Size));
            file->ToRead = !file->Unchanged;
            if (file->ToRead)
            {
                try
                {
                    file->Found = Catalogue->FindDataFile(path.GetFileName(), path.GetFolderPath());
                }
                catch (...)
                {
                    file->FoundFailure = std::current_exception();
                }
            }
        }
    }
    catch (...)
    {
        file->UnchangedFailure = std::current_exception();
        file->ToRead = false;
    }
    Queued.push_back(file);
    if (file->ToRead && ReadAheadLimit > 0)
        OpenPool->Post(VOpenTask(OpenGroupId, Token, file, Registry));
    HandleQueuedFiles(ReadAheadLimit);
}

void VScanLocationTask::HandleQueuedFiles(size_t keep)
{
    while (!Queued.empty() && !HandlingStopped)
    {
        VPendingFile& file = *Queued.front();
        // Within the window a file waits for its opening; beyond it, the turn waits (or opens it).
        if (Queued.size() <= keep && !file.IsReady())
            return;
        file.TakeTurn(*Registry, Token);
        GuardFile(file.Entry.Path, [&] { HandleFile(file); });
        FlushStoresIfDue();
        HandlingStopped = file.CutShort;
        Queued.pop_front();
    }
    if (HandlingStopped)
        DiscardQueuedFiles();
}

void VScanLocationTask::DiscardQueuedFiles()
{
    for (const std::shared_ptr<VPendingFile>& file : Queued)
        file->Release();
    Queued.clear();
}

void VScanLocationTask::HandleFile(VPendingFile& file)
{
    if (file.Entry.Unnamed)
        Log(LogLevel::Warning, L"The file '" + file.Entry.Path + L"' was not read: " + file.Entry.Unnamed);
    Scanned->Increment();
    if (file.Supported)
    {
        if (file.UnchangedFailure)
            std::rethrow_exception(file.UnchangedFailure);
        if (file.Unchanged)
        {
            MarkSeen(*file.Unchanged);
            ReadCount->Increment();
        }
        else
            ReadNewOrChangedFile(file);
    }
    Notify();
}

void VScanLocationTask::ReadNewOrChangedFile(VPendingFile& file)
{
    if (file.CutShort)
        return; // scanned, and nothing more: neither read, nor stored, nor logged
    try
    {
        if (file.OpenFailure)
            std::rethrow_exception(file.OpenFailure);
        if (!file.Reader)
            return;
        if (file.FoundFailure)
            std::rethrow_exception(file.FoundFailure);
        // Same content although the time or size changed: only stamp it.
        if (file.SameContent)
        {
            MarkSeen(file.Found->first);
            ReadCount->Increment();
            Notify();
            return;
        }
        if (file.ReadFailure)
            std::rethrow_exception(file.ReadFailure);
        if (file.ReadFailed)
        {
            Log(LogLevel::Error,
                Format(L"Error: Data file \"%s\" could not be read.", file.Reader->GetFilePath()));
            return;
        }
        StoreDataFile(file.Found ? std::optional<int64_t>(file.Found->first) : std::nullopt, *file.Reader,
                      file.Fingerprint);
    }
    catch (const VFileError&)
    {
        Log(LogLevel::Error,
            Format(L"Error: Data file \"%s\" could not be read.", VPathName(file.Entry.Path).GetFullPath()));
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
        try
        {
            GuardFile(paths[i],
                      [&]
                      {
                          Catalogue->AddOrUpdateDataFile(files[i]);
                          storedFile = true;
                          Added->Increment();
                          Notify();
                      });
        }
        catch (const DbDiskFullError&)
        {
            // Neither this file nor any after it is stored.
            for (size_t j = i; j < files.size(); ++j)
                ReadCount->Decrement();
            throw;
        }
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
    // walk is incomplete and nothing unseen is removed. The buffer itself is kept for the next batch.
    struct VClearOnExit
    {
        std::vector<int64_t>& Batch;
        ~VClearOnExit() { Batch.clear(); }
    } clearOnExit{SeenBatch};
    try
    {
        Catalogue->MarkDataFilesSeen(SeenBatch, Location.LocationID.value_or(0), ScanId);
    }
    catch (const DbDiskFullError&)
    {
        throw; // the scan ends (see Run)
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

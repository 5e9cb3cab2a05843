#pragma once

// The scan of one registered location (a folder tree) for one scan, run on the crawler's pool thread.
//
// The task records whether the location is reachable, walks its folders depth first, skips every file
// that the catalogue holds unchanged (same name, folder, modification time to the second and size),
// lets a reader read every new or changed data file, stores what the reader found, stamps every data
// file seen with the scan id, and at the end removes the location's data files that were not seen.
//
// The walk takes regular files and folders only (a FIFO, socket or device is never opened: open()
// could block the scan), follows a symbolic link to a folder at most once per location, passes over
// an entry that no path can name (a name that is not valid UTF-8, a path over the system's limit: it
// is logged, and such a file counts as scanned and not read), and treats a folder it cannot list as
// empty. Nothing is removed when the scan was cancelled, when a folder could not be listed or a
// catalogue call failed during the walk, or when the location's folder lists no entries at all (an
// unmounted share looks exactly like that). A full disk stops the walk: nothing more can be stored.
//
// Files are read ahead of their handling (ReadAheadFiles), several at once, but every catalogue call
// is made on the scan thread and files are handled (counted, stamped, stored, and logged when passed
// over) in walk order, each in its turn, as if the scan read and stored them one by one.
//
// A cancelled scan keeps what was done before the cancel, whatever the scan thread had got to by
// then: the walk takes no further entry, openings not yet started are dropped, and the files that the
// walk had reached are handled in walk order up to the first one cut short. A file is cut short when
// it is to be read (new or changed) and its opening (opening, hashing, reading) had not ended when the
// scan was cancelled. Every file before it is handled as in a scan that runs on, also when its turn
// comes after the cancel (the moment the scan thread gets to a file decides nothing): it counts as
// scanned, and as read when it was found unchanged, equal by fingerprint or read in full, and it is
// stamped or stored. The file cut short counts as scanned and nothing more (it is neither read, nor
// stored, nor logged); no file after it counts, one that no path can name included (nor is that one
// logged). So a file whose reading is under way at the cancel, after files whose openings had all
// ended, counts as scanned and not read, and those before it count as read.
//
// Each handled file, the one cut short too, is followed by a progress notification (passed on at most
// every 200 ms; a location's first one always passes); the scan's last notification, Cancelled,
// carries the final counts.

#include "catalogue/OstroluxDb.h"
#include "crawler/DatafileCrawler.h"
#include "foundation/files/NetworkShare.h"
#include "foundation/files/Path.h"
#include "foundation/threads/Lock.h"
#include "foundation/threads/ThreadPool.h"
#include "readers/ReaderRegistry.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Ostrolux
{

class VScanLocationTask : public VTaskBase
{
public:
    // Seen data files are stamped in batches of this many ids.
    static constexpr size_t SeenBatchSize = 50;
    // Files read for storing are stored in batches, one commit each: a batch is stored once it holds
    // this many files or its first file has waited this long, and at the end of the walk (also when
    // the scan was cancelled). The catalogue is locked only while a batch is stored; a crash loses
    // at most the batch not yet stored, whose files the next scan reads again. Each commit writes
    // the table's and the indexes' last pages again, so larger batches write far fewer pages to the
    // write-ahead log and bring fewer checkpoints (each of which waits for the disk twice); the age
    // keeps a batch to a quarter of a second of reading all the same.
    static constexpr size_t StoreBatchSize = 256;
    static constexpr std::chrono::milliseconds StoreBatchAge{250};
    // Files handed on by the walk and not yet handled: while the scan thread stores the earlier ones,
    // the later ones are opened, hashed and read on the opening pool, and take their turns in walk
    // order. With none, the scan thread does it all itself.
    static constexpr size_t ReadAheadFiles = 16;
    // The files of a folder are looked up in the catalogue this many at a time, in one read of it.
    static constexpr size_t LookupChunkSize = 128;

    // The pool that opens, hashes and reads the files read ahead, owned by whoever runs the scans (the
    // crawler): the "Crawler open pool", with a thread for each file the read-ahead can open at once
    // but no more threads than half the processors and one. Its own pool keeps these whole-file
    // reads (perhaps over a network share) from queuing in front of the work of the process-wide
    // pools. It must outlive every task that ran on it: an opening may still run after its scan
    // ended (a file whose turn the cancellation took), and the pool's destruction waits for it.
    static std::unique_ptr<VThreadPool> MakeOpenPool(size_t readAheadFiles = ReadAheadFiles);

    // With no opening pool (null), nothing is read ahead, as with readAheadFiles 0.
    VScanLocationTask(int32_t groupId, VThreadPool* openPool, std::shared_ptr<IOstroluxDb> catalogue,
                      std::shared_ptr<const VEchoDataFileReader> registry, VDBLocation location,
                      std::wstring scanId, VSynchronizedCounter* scanned, VSynchronizedCounter* read,
                      VSynchronizedCounter* added, VScanStatusCallback callback,
                      const VCancellationToken& token, VScanFailure* failure = nullptr,
                      size_t readAheadFiles = ReadAheadFiles);
    VScanLocationTask(VScanLocationTask&&);
    ~VScanLocationTask();

    // Runs the scan; a write refused for a full disk ends it and is handed to the scan's failure
    // (when there is none, it passes on). Does nothing once the scan has failed.
    void operator()();
    void Run();

    // Adds what the reader found to the store batch; the file counts as read and added once the
    // batch is stored.
    void StoreDataFile(std::optional<int64_t> dataFileId, VEchoDataFile& reader,
                       const std::wstring& fingerprint);

private:
    struct VEntry;
    struct VLookup;
    struct VPendingFile;
    struct VOpenTask;

    void Walk();
    // The folder's entries; false when the folder could not be listed.
    bool ListFolder(const std::wstring& folder, std::vector<VEntry>& entries, size_t& rawCount);
    // An entry that no path can name: its name is not valid UTF-8 (no wide path can name it), or its
    // path would not fit the system's path limit (FitsPathLimit). A regular file or folder among them
    // is listed with its name's bytes escaped and the reason, and the walk passes it over in its
    // turn: a folder is logged, a file is logged and counts as scanned and not read.
    void ListUnnamedEntry(const std::wstring& folder, int folderHandle, const std::string& name,
                          const wchar_t* reason, std::vector<VEntry>& entries);
    // Looks up the files of entries from first on in the catalogue (LookUpDataFiles), up to
    // LookupChunkSize of them at once, into lookups (a lookup that fails leaves them to QueueFile);
    // returns the end of the entries covered.
    size_t LookUpFiles(const std::vector<VEntry>& entries, std::vector<VLookup>& lookups, size_t first);
    // Looks the file up in the catalogue (unless LookUpFiles did), queues it and starts its opening,
    // hashing and reading on the pool when it is to be read; first handles files while the window is
    // full.
    void QueueFile(const VEntry& entry, const VLookup& lookup);
    // Gives the queued files their turns in walk order and handles them: those whose opening has
    // ended, and the first ones, waiting for them, until no more than keep are left. A file cut short
    // by the cancel is the last one handled (as scanned only), and the files after it are dropped.
    void HandleQueuedFiles(size_t keep);
    // Drops the files not handled; returns once no other thread works on any of them.
    void DiscardQueuedFiles();
    void HandleFile(VPendingFile& file);
    // The file was not found unchanged.
    void ReadNewOrChangedFile(VPendingFile& file);
    // Runs what is done for one file; an exception is logged with the file's path and the walk goes
    // on (a catalogue error leaves the location's unseen files in place).
    template <typename F> void GuardFile(const std::wstring& path, F&& action);
    void FlushStoresIfDue();
    // Stores the batch in one commit. When that fails, each file is stored on its own, so that a
    // failure costs the file concerned only, as if the batch had never been; but not on a full disk,
    // where nothing can be written: that failure passes on.
    void FlushStores();
    // Forgets the batch not yet stored (nothing can be written any more).
    void DropStores();
    void MarkSeen(int64_t dataFileId);
    // Stamps the seen batch once and empties it whether that worked or not: a failed batch leaves
    // the walk incomplete, and its failure is logged once per run.
    void FlushSeen();
    void Notify();

    VThreadPool* OpenPool;
    std::shared_ptr<IOstroluxDb> Catalogue;
    std::shared_ptr<const VEchoDataFileReader> Registry;
    std::wstring ScanId;
    VSynchronizedCounter* Scanned;
    VSynchronizedCounter* ReadCount;
    VSynchronizedCounter* Added;
    VScanStatusCallback Callback;
    VScanFailure* Failure;
    VDBLocation Location;

    // State of one run.
    std::deque<std::wstring> Folders;
    std::vector<int64_t> SeenBatch;
    // The store batch: the records and the paths of their files.
    std::vector<VDBDataFile> PendingFiles;
    std::vector<std::wstring> PendingPaths;
    std::chrono::steady_clock::time_point PendingSince;
    std::set<std::pair<uint64_t, uint64_t>> VisitedFolders; // (device, inode)
    // Read once per run: every stored file is tested against it.
    VMountTable Mounts;
    size_t ReadAheadLimit;
    std::deque<std::shared_ptr<VPendingFile>> Queued;
    // The opening pool's group of this run's openings.
    int32_t OpenGroupId = 0;
    // A file was cut short by the cancel: no further file is handled.
    bool HandlingStopped = false;
    bool WalkIncomplete = false;
    bool LocationListedNothing = false;
    bool SeenFailureLogged = false;
};

// At most 51 points of a track for storage: 50 picked at even steps, then the last point.
std::vector<VGpsFix> SelectTrackPoints(const std::vector<VGpsFix>& track);

} // namespace Ostrolux

#pragma once

// The downloader thread of one tile engine. The engine queues the tiles that a view needs and has not
// got; the thread takes the coarsest one at a time, fills it from the disk cache or downloads it with
// a GetMap request (one download at a time, a task of the Background pool), decodes it, and hands the
// tile, with or without image, to the engine. Failures go into a short error list. After each tile and
// each error the thread calls the hand-off, which queues the engine's Invoke for the UI thread.
//
// The queue, the finished tiles and the errors are shared with the UI thread under the thread's lock.

#include "foundation/threads/Lock.h"
#include "foundation/threads/Thread.h"
#include "toolkit/application/RefCounted.h"
#include "wms/WMSMap.h"
#include "wms/WMSTile.h"
#include "wms/WMSTileRequest.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ostrolux
{

class VAsyncDownloadLite;
class VMemoryStream;

// The messages of the tile errors.
inline constexpr const wchar_t* WmsTileNoConnectionMessage =
    L"Unable to download tile(s). This may indicate a connection error or timeout. Please check that you "
    L"are connected to the internet.";
inline constexpr const wchar_t* WmsTileNoResponseMessage =
    L"The server either did not respond or gave an empty response.";

struct VWMSQueuedTileRequest
{
    VWMSTileRequest Request;
    // The view that asked: an identity, only compared.
    const void* Renderer = nullptr;
};

struct VWMSFinishedTile
{
    VWMSTileRequest Request;
    // Possibly without image.
    VRefCountPtr<VWMSTile> Tile;
};

class VWMSTileDownloaderThread : public VThread
{
public:
    // Called on the thread (or a pool worker) after each finished tile and each error; it must only
    // queue work for the UI thread.
    using VHandOff = std::function<void()>;

    // The answer text of an error keeps at most this many bytes.
    static constexpr size_t MaxMessageBytes = 1024;

    // Starts the thread "Tile downloader for <map name>".
    VWMSTileDownloaderThread(VHandOff handOff, std::wstring baseRequest, VWMSImageType imageType,
                             const std::wstring& mapName, std::wstring version);
    // Stop, then waits for the thread; finished tiles that nobody took are released.
    ~VWMSTileDownloaderThread() override;

    // Queues the request unless an equal one is queued (same zoom, column, row and box, whoever asked).
    // The queue stays ordered by zoom, column and row; a new request goes after those at its position.
    void Enqueue(const void* renderer, const VWMSTileRequest& request);
    // Removes the renderer's queued requests; the download in progress goes on.
    void CancelRequests(const void* renderer);
    // The finished tiles, in the order made; the list is emptied.
    std::vector<VWMSFinishedTile> TakeFinishedTiles();
    // A copy of the errors, oldest first.
    std::vector<VWMSError> GetErrors();
    // A copy of the queue.
    std::vector<VWMSQueuedTileRequest> GetQueue();
    // From the decoding of an image answer until an error, a failed connection test or an empty queue.
    bool IsBusy() const { return Busy.load(); }
    virtual std::wstring GetStatusText() const { return L"Loading"; }

    // The end of a download (on a pool worker) or of a request while offline (stream null): decodes the
    // answer into the tile and the disk cache, or records the error.
    virtual void OnDownloadComplete(const VRefCountPtr<VWMSTile>& tile, const VMemoryStream* stream);

    // Cancels the download in progress and makes the loop end.
    void Stop();

    // The random draw among equivalent queued requests; tests replace it before queuing.
    std::function<int()> Random;

protected:
    void Run() override;

private:
    void Download(const VRefCountPtr<VWMSTile>& tile);
    void ReportError(const VMemoryStream* stream);
    void SetWork();
    void SetDone();

    VLockable Lock; // the queue, the finished tiles, the errors, the events and the current tile
    VConditionVariable WorkChanged;
    VConditionVariable DoneChanged;
    bool WorkEvent = false;
    bool DoneEvent = false;
    std::vector<VWMSFinishedTile> FinishedTiles;
    std::vector<VWMSQueuedTileRequest> Queue;
    std::vector<VWMSError> Errors;
    VRefCountPtr<VWMSTile> CurrentTile;

    // Guards the download object against Stop, which cancels it from another thread.
    VLockable DownloadLock;
    std::unique_ptr<VAsyncDownloadLite> DownloadObject;

    VHandOff HandOff;
    std::wstring BaseRequest;
    VWMSImageType ImageType;
    std::wstring Version;
    std::atomic<bool> Busy{false};
};

} // namespace Ostrolux

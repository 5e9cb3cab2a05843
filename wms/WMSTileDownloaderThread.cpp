/*
 * Runs one worker loop that takes queued tile requests one at a time and turns each into a
 * finished tile. A tile comes from the disk cache in the VWMSTile constructor or from a download
 * through Download. Download waits on DoneEvent, which the download's completion callback or Stop
 * sets. OnDownloadComplete decodes the answer or passes it to ReportError. Queue, FinishedTiles,
 * Errors, CurrentTile and both events are guarded by Lock. DownloadObject has its own DownloadLock
 * so that Stop can cancel it from another thread.
 */
#include "wms/WMSTileDownloaderThread.h"

#include "foundation/text/NumberText.h"
#include "map/EpsgTable.h"
#include "toolkit/application/MemoryStream.h"
#include "toolkit/net/AsyncDownloadLite.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <optional>
#include <random>

namespace Ostrolux
{

namespace
{

int DefaultRandom()
{
    // Each thread seeds its own generator once, so concurrent callers share no state.
    thread_local std::minstd_rand generator(std::random_device{}());
    // Masking the sign bit keeps the result non-negative, so Run can take it modulo the run
    // length.
    return static_cast<int>(generator() & 0x7FFFFFFF);
}

bool Precedes(const VWMSQueuedTileRequest& a, const VWMSQueuedTileRequest& b)
{
    // Equal keys under this order make up one "position" in the queue; Enqueue and Run both rely
    // on it.
    return a.Request < b.Request;
}

} // namespace

VWMSTileDownloaderThread::VWMSTileDownloaderThread(VHandOff handOff, std::wstring baseRequest,
                                                   VWMSImageType imageType, const std::wstring& mapName,
                                                   std::wstring version)
    : VThread(L"Tile downloader for " + mapName, tpNormal), Random(DefaultRandom),
      HandOff(std::move(handOff)), BaseRequest(std::move(baseRequest)), ImageType(imageType),
      Version(std::move(version))
{
    // The thread starts as soon as it is constructed, so every member above must already be
    // initialised.
    Start();
}

VWMSTileDownloaderThread::~VWMSTileDownloaderThread()
{
    // Stop comes before WaitFor so that a pending download is cancelled and both waits in Run and
    // Download are woken; otherwise the join could block.
    Stop();
    WaitFor();
    const VScopedLock lock(Lock);
    FinishedTiles.clear();
    CurrentTile.Reset(nullptr);
    Queue.clear();
}

void VWMSTileDownloaderThread::SetWork()
{
    const VScopedLock lock(Lock);
    WorkEvent = true;
    WorkChanged.NotifyAll();
}

void VWMSTileDownloaderThread::SetDone()
{
    const VScopedLock lock(Lock);
    DoneEvent = true;
    DoneChanged.NotifyAll();
}

void VWMSTileDownloaderThread::Stop()
{
    {
        const VScopedLock lock(DownloadLock);
        Terminate();
        if (DownloadObject)
            DownloadObject->Cancel();
    }
    SetWork();
    SetDone();
}

void VWMSTileDownloaderThread::Enqueue(const void* renderer, const VWMSTileRequest& request)
{
    const VScopedLock lock(Lock);
    VWMSQueuedTileRequest item{request, renderer};
    // Duplicates are checked across the whole queue, whoever asked, so two views needing the same
    // tile cause one download.
    if (std::any_of(Queue.begin(), Queue.end(),
                    [&](const VWMSQueuedTileRequest& queued) { return queued.Request == request; }))
        return;
    // upper_bound puts the item after every equal key, so equal requests stay in arrival order.
    // Example: with zoom keys [2, 2, 3], a new zoom-2 request goes to index 2.
    Queue.insert(std::upper_bound(Queue.begin(), Queue.end(), item, Precedes), std::move(item));
    WorkEvent = true;
    WorkChanged.NotifyAll();
}

void VWMSTileDownloaderThread::CancelRequests(const void* renderer)
{
    const VScopedLock lock(Lock);
    // CurrentTile is left alone, so a tile already being fetched still reaches FinishedTiles.
    std::erase_if(Queue, [&](const VWMSQueuedTileRequest& item) { return item.Renderer == renderer; });
}

std::vector<VWMSFinishedTile> VWMSTileDownloaderThread::TakeFinishedTiles()
{
    std::vector<VWMSFinishedTile> finished;
    const VScopedLock lock(Lock);
    // Swapping under the lock hands over the whole list at once and leaves it empty for the
    // thread.
    finished.swap(FinishedTiles);
    return finished;
}

std::vector<VWMSError> VWMSTileDownloaderThread::GetErrors()
{
    const VScopedLock lock(Lock);
    return Errors;
}

std::vector<VWMSQueuedTileRequest> VWMSTileDownloaderThread::GetQueue()
{
    const VScopedLock lock(Lock);
    return Queue;
}

void VWMSTileDownloaderThread::Run()
{
    while (!Terminated())
    {
        {
            const VScopedLock lock(Lock);
            while (!WorkEvent)
                WorkChanged.Wait(Lock);
            // The event is consumed here; the end of the loop sets it again while work remains, so
            // the next pass does not wait.
            WorkEvent = false;
        }
        if (Terminated())
            break;
        // Tested once per tile, before the queue is touched.
        const bool online = VAsyncDownloadLite::IsInternetAvailable();

        // The coarsest request; one at random among those at the same position.
        std::optional<VWMSQueuedTileRequest> item;
        {
            const VScopedLock lock(Lock);
            if (!Queue.empty())
            {
                // The run is every request equal to the front one. Example: three at the front
                // with Random() returning 7 gives 7 % 3 = 1, the second.
                const auto run = std::upper_bound(Queue.begin(), Queue.end(), Queue.front(), Precedes);
                const auto length = run - Queue.begin();
                const auto chosen = Queue.begin() + static_cast<unsigned>(Random()) % length;
                item = *chosen;
                Queue.erase(chosen);
            }
        }

        const VWMSBoundingBox* box = item ? &item->Request.Box : nullptr;
        // A request with an unknown CRS or an empty box is dropped without a finished tile or an
        // error.
        if (box != nullptr && IsKnownCrs(box->Crs) && box->MaxX - box->MinX > 0 && box->MaxY - box->MinY > 0)
        {
            VRefCountPtr<VWMSTile> tile(new VWMSTile(item->Request));
            if (tile->GetBitmap() == nullptr && online)
            {
                Download(tile);
                if (Terminated())
                    break;
            }
            else if (!online)
            {
                Busy = false;
                {
                    const VScopedLock lock(Lock);
                    CurrentTile = tile;
                }
                // A null stream makes OnDownloadComplete record the no-connection message.
                OnDownloadComplete(tile, nullptr);
                const VScopedLock lock(Lock);
                CurrentTile.Reset(nullptr);
            }
            {
                const VScopedLock lock(Lock);
                // The tile is listed even without an image, so the engine can stop waiting for it.
                FinishedTiles.push_back(VWMSFinishedTile{item->Request, tile});
            }
            // Called outside the lock, since the hand-off only queues UI work.
            HandOff();
        }

        const VScopedLock lock(Lock);
        // Busy is cleared only when nothing is left; otherwise WorkEvent is set again so the next
        // request is taken at once.
        if (Queue.empty())
            Busy = false;
        else
            WorkEvent = true;
    }
}

void VWMSTileDownloaderThread::Download(const VRefCountPtr<VWMSTile>& tile)
{
    const VWMSBoundingBox& box = tile->GetRequest().Box;
    const std::wstring size = FormatDouble(256, 15, 15, 1);
    // The axis order of the bbox parameter depends on the WMS version; width and height both ask
    // for the 256-pixel tile side.
    const std::wstring url = BaseRequest + L"&bbox=" + box.ToBBoxParameter(box.UsesSwappedAxes(Version)) +
                             L"&width=" + size + L"&height=" + size;
    {
        const VScopedLock lock(Lock);
        CurrentTile = tile;
        // A completion of an earlier request (or the offline path) may have left the event set.
        DoneEvent = false;
    }
    {
        const VScopedLock lock(DownloadLock);
        // Checked under DownloadLock: either Stop has already terminated and no download starts,
        // or Stop will find DownloadObject and cancel it.
        if (Terminated())
            return;
        DownloadObject = std::make_unique<VAsyncDownloadLite>(
            url,
            [this](VMemoryStream* stream)
            {
                VRefCountPtr<VWMSTile> current;
                {
                    const VScopedLock lock(Lock);
                    // The tile is read through CurrentTile under the lock, since the callback runs
                    // on a pool worker.
                    current = CurrentTile;
                }
                OnDownloadComplete(current, stream);
                SetDone();
            },
            true);
    }
    {
        const VScopedLock lock(Lock);
        // Stop also sets DoneEvent, so a cancelled download still ends this wait.
        while (!DoneEvent)
            DoneChanged.Wait(Lock);
        DoneEvent = false;
        CurrentTile.Reset(nullptr);
    }
    const VScopedLock lock(DownloadLock);
    // Released only after the wait, so the callback has finished with the object before it is
    // destroyed.
    DownloadObject.reset();
}

void VWMSTileDownloaderThread::OnDownloadComplete(const VRefCountPtr<VWMSTile>& tile,
                                                  const VMemoryStream* stream)
{
    if (!tile || stream == nullptr || stream->Size() == 0)
    {
        Busy = false;
        ReportError(stream);
        return;
    }
    const std::vector<uint8_t>& data = stream->Data();
    if (data.size() > 4)
    {
        Busy = false;
        // An answer starting with '<' is taken as an XML service exception and shown as text.
        // Answers of 4 bytes or fewer skip this test.
        if (std::memcmp(data.data(), "<?xml", 5) == 0 || data[0] == '<')
        {
            ReportError(stream);
            return;
        }
    }
    Busy = true;
    // Other image types end here silently: the tile keeps no image and no error is recorded.
    if (ImageType != WmsImagePng && ImageType != WmsImageJpeg && ImageType != WmsImageBmp)
        return;
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    const QImage image = DecodeTileImage(bytes, ImageType);
    if (image.isNull())
    {
        ReportError(stream);
        return;
    }
    // Saving passes the original bytes, so the disk cache holds the server's file rather than a
    // re-encoding.
    tile->SetImage(image, ImageType, true, bytes);
}

void VWMSTileDownloaderThread::ReportError(const VMemoryStream* stream)
{
    std::wstring message;
    if (stream == nullptr)
        message = WmsTileNoConnectionMessage;
    else if (stream->Size() == 0)
        message = WmsTileNoResponseMessage;
    else
    {
        const std::vector<uint8_t>& data = stream->Data();
        std::string_view text(reinterpret_cast<const char*>(data.data()),
                              std::min(data.size(), MaxMessageBytes));
        // Text stops at the first NUL byte, so binary answers give a short message.
        text = text.substr(0, text.find('\0'));
        // Text as UTF-8; bytes that are none (a corrupt image) show as replacement characters rather
        // than ending the message.
        message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdWString();
        if (data.size() > MaxMessageBytes)
            message += L"...";
    }
    {
        const VScopedLock lock(Lock);
        // The number of errors kept is limited by VWMSMap::MaxErrors.
        RecordWmsError(Errors, std::move(message), VWMSMap::MaxErrors);
    }
    // Each error also wakes the UI thread, so the error list is shown without waiting for a tile.
    HandOff();
}

} // namespace Ostrolux

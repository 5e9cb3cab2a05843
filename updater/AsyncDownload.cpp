/*
 * Runs one HTTP GET for each VAsyncDownload on a VDownloadThread, started at the end of the
 * constructor. For each chunk, the worker writes into Stream, updates ByteCount and Rate under
 * Lock, and then waits in Synchronizer.Synchronize for Invoke on the UI thread. Invoke reads those
 * fields under the same lock to choose between progress and completion.
 */
#include "updater/AsyncDownload.h"

#include "foundation/text/Encoding.h"
#include "foundation/threads/Thread.h"
#include "platform/NetworkStatus.h"
#include "toolkit/net/AsyncDownload.h"

#include <atomic>

namespace
{

constexpr size_t MaxThreadNameLength = 128;

// One value serves every instance; each constructor copies it into its request.
std::atomic<uint32_t> Timeout{VAsyncDownload::DefaultTimeout};

} // namespace

// The download's worker: runs the transfer, writes each chunk into the stream and hands the progress
// and the completion to the UI thread.
class VDownloadThread : public Ostrolux::VThread
{
public:
    explicit VDownloadThread(VAsyncDownload& owner)
        : VThread(owner.ThreadName, Ostrolux::tpNormal), Owner(owner)
    {
    }
    // Destroying the thread waits for Run to return, so the owner can free the stream after
    // Worker.reset.
    ~VDownloadThread() override { WaitFor(); }

protected:
    void Run() override
    {
        VAsyncDownload& owner = Owner;
        const auto invoke = [&owner] { owner.Invoke(); };
        Ostrolux::VTransferRate rate(Ostrolux::Detail::TickMilliseconds());
        const Platform::VHttpResult result = owner.Transfer->Perform(
            [&](const char* data, size_t size)
            {
                // A stream that takes no more (a full disk) ends the transfer with what it holds.
                if (Terminated() || !owner.Stream->Write(data, size))
                    return false;
                const int32_t bytesPerSecond = rate.Update(size, Ostrolux::Detail::TickMilliseconds());
                {
                    const Ostrolux::VScopedLock lock(owner.Lock);
                    owner.ByteCount += static_cast<int64_t>(size);
                    owner.Rate = bytesPerSecond;
                }
                // If this returns false, the chunk callback returns false and the transfer ends,
                // the same as after a refused write.
                return owner.Synchronizer.Synchronize(invoke);
            });
        {
            const Ostrolux::VScopedLock lock(owner.Lock);
            owner.HttpStatus = result.Status;
        }
        // The total once more, then the completion.
        if (!owner.Synchronizer.Synchronize(invoke) || Terminated())
            return;
        {
            // The rewind and the -1 marker are set together under the lock, so Invoke never sees
            // the completion marker while the stream is not yet at 0.
            const Ostrolux::VScopedLock lock(owner.Lock);
            owner.Stream->Seek(0);
            owner.ByteCount = -1;
        }
        owner.Synchronizer.Synchronize(invoke);
    }

private:
    VAsyncDownload& Owner;
};

VAsyncDownload::VAsyncDownload(const std::wstring& url, VCompletion completion, VProgress progress,
                               bool cacheFlag)
    : VAsyncDownload(url, nullptr, true, std::move(completion), std::move(progress), cacheFlag)
{
}

VAsyncDownload::VAsyncDownload(const std::wstring& url, VStream* stream, bool ownsStream,
                               VCompletion completion, VProgress progress, bool cacheFlag)
    : Stream(stream), OwnedStream(ownsStream ? stream : nullptr), Completion(std::move(completion)),
      Progress(std::move(progress))
{
    // A null stream is replaced by a memory stream that the download owns, whatever ownsStream
    // says; this is how the memory form works.
    if (Stream == nullptr)
    {
        OwnedStream = std::make_unique<VMemoryStream>();
        Stream = OwnedStream.get();
    }
    Platform::VHttpRequest request;
    request.Url = EncodeUrl(url);
    request.UserAgent = Ostrolux::WideToUtf8(Ostrolux::DownloadUserAgent(L"  "));
    request.TimeoutMilliseconds = Timeout.load();
    request.UseCache = cacheFlag;
    // The limit follows the stream's dynamic type, so a caller's VMemoryStream also gets the
    // memory limit.
    request.MaxBodyBytes =
        dynamic_cast<VMemoryStream*>(Stream) != nullptr ? MaxMemoryBodyBytes : MaxStreamBodyBytes;
    request.DeliverErrorBodies = true;
    request.RefuseHttpsDowngrade = true;
    Transfer = std::make_unique<Platform::VHttpTransfer>(std::move(request));
    ThreadName = (L"AsyncDownload: " + Ostrolux::RedactedUrl(url)).substr(0, MaxThreadNameLength);
    // The worker is started last, because its thread uses Transfer, Stream and Synchronizer, which
    // are all set by now.
    Worker = std::make_unique<VDownloadThread>(*this);
    Worker->Start();
}

VAsyncDownload::~VAsyncDownload()
{
    {
        const Ostrolux::VScopedLock lock(Lock);
        Worker->Terminate();
    }
    Synchronizer.Release();
    Transfer->Abort();
    Worker.reset();
    const Ostrolux::VScopedLock lock(Lock);
    OwnedStream.reset();
    Stream = nullptr;
    Completion = nullptr;
    Progress = nullptr;
}

bool VAsyncDownload::IsInternetAvailable()
{
    return Platform::IsNetworkAlive();
}

uint32_t VAsyncDownload::SetTimeout(uint32_t milliseconds)
{
    return Timeout.exchange(milliseconds);
}

long VAsyncDownload::GetHttpStatus() const
{
    const Ostrolux::VScopedLock lock(Lock);
    return HttpStatus;
}

// Count and rate are read together under the lock, so one call never mixes values from two chunks.
// A count of -1 selects the completion; any other count selects the progress.
void VAsyncDownload::Invoke()
{
    int64_t count = 0;
    int32_t rate = 0;
    {
        const Ostrolux::VScopedLock lock(Lock);
        count = ByteCount;
        rate = Rate;
    }
    // Copies: a callback may delete the download that holds it.
    if (count == -1)
    {
        if (const VCompletion completion = Completion)
            completion();
    }
    else if (const VProgress progress = Progress)
        progress(count, rate);
}

// Bytes from 0x21 to 0x7E pass unchanged, '%' included, so an existing escape is kept. For
// example, "a b" becomes "a%20b".
std::string EncodeUrl(const std::wstring& url)
{
    static const char Hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : Ostrolux::WideToUtf8(url))
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F)
        {
            encoded += '%';
            encoded += Hex[byte >> 4];
            encoded += Hex[byte & 0x0F];
        }
        else
            encoded += c;
    }
    return encoded;
}

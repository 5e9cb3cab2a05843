#pragma once

// One HTTP or HTTPS GET on a thread of its own, reported to the UI thread: progress reports (bytes
// so far and a rate) and then exactly one completion with the whole body, both run through the
// synchronisation context, so their handlers may touch widgets. The object is created, used and
// destroyed on the UI thread; destroying it cancels the transfer at once.
//
// A transfer that fails (no connection, a time-out, a rate below the minimum, a status outside 2xx, a body
// over 64 MiB, a redirect to another scheme than http or https) completes with an empty body and leaves a log
// line with the reason. The URL appears in thread names and log lines without its query, fragment
// and user name, which may hold credentials.
//
// The same unit holds the network test that callers make before a request and StreamToText.

#include "platform/HttpTransfer.h"
#include "toolkit/application/MemoryStream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Ostrolux
{

class VThread;

// The URL without user information, query and fragment: how downloads name it in thread names and
// log lines.
std::wstring RedactedUrl(const std::wstring& url);

// The running program's product name, the separator and its file version ("Ostrolux  1.0.0.0" with
// two blanks).
std::wstring DownloadUserAgent(const std::wstring& separator);

// The rate estimate of a transfer: the size of the latest chunk over the milliseconds since the
// previous estimate, re-estimated at most once a second once it is not 0.
class VTransferRate
{
public:
    explicit VTransferRate(uint64_t startMilliseconds) : Start(startMilliseconds) {}

    // A chunk of bytes arrived at the time; returns the rate in bytes per second.
    int32_t Update(uint64_t bytes, uint64_t nowMilliseconds);
    int32_t Rate() const { return Value; }

private:
    uint64_t Start;
    int32_t Value = 0;
};

namespace Detail
{

// The transfer of a download: the URL, the user agent and, with cacheFlag false, the request for a
// fresh answer, with the time-outs and limits of limits.
std::shared_ptr<Platform::VHttpTransfer> MakeDownloadTransfer(const std::wstring& url,
                                                              const std::wstring& userAgent, bool cacheFlag,
                                                              Platform::VHttpRequest limits);

// Runs the transfer; a failure other than an abort is logged as "Download of <redacted URL>
// failed: <reason>". True when the whole body went to the sink.
bool RunDownloadTransfer(Platform::VHttpTransfer& transfer, const std::wstring& url,
                         const Platform::VHttpTransfer::VSink& sink);

// Milliseconds of a monotonic clock.
uint64_t TickMilliseconds();

} // namespace Detail

// The stream's bytes from its position on as UTF-8 text, up to the first zero byte (malformed
// sequences become U+FFFD; a byte-order mark in the data stays as U+FEFF). Empty for a null or empty
// stream. The position moves to the end.
std::wstring StreamToText(VMemoryStream* stream);

class VAsyncDownload
{
public:
    // Receives the whole body, positioned at 0; the stream is deleted when the closure returns.
    using VCompletion = std::function<void(VMemoryStream* stream)>;
    // Receives the bytes received so far and the latest rate in bytes per second.
    using VProgress = std::function<void(int bytesRead, int bytesPerSecond)>;

    // The connect and stall time-out of every download.
    static constexpr uint32_t DefaultTimeout = 30000;

    // Starts the transfer at once. Either closure may be empty. cacheFlag false asks the caches on
    // the way for a fresh answer. Throws std::runtime_error when there is no synchronisation
    // context.
    VAsyncDownload(const std::wstring& url, VCompletion completion, VProgress progress, bool cacheFlag);
    // Cancels a running transfer and waits for its thread, which ends at once. A completion that was
    // already on its way to the UI thread is delivered here, inside the destructor; nothing else
    // runs afterwards.
    virtual ~VAsyncDownload();
    VAsyncDownload(const VAsyncDownload&) = delete;
    VAsyncDownload& operator=(const VAsyncDownload&) = delete;

    // Whether a network is alive (Platform::IsNetworkAlive).
    static bool IsInternetAvailable();

    // Sets the time-out of downloads started afterwards and returns the one before. For tests.
    static uint32_t SetTimeout(uint32_t milliseconds);
    // Sets the seconds over which downloads started afterwards must keep the minimum rate
    // (Platform::VHttpRequest) and returns the one before. For tests.
    static uint32_t SetMinimumRateSeconds(uint32_t seconds);

    // "AsyncDownload: " followed by the redacted URL, cut to 128 characters.
    const std::wstring& GetThreadName() const;

    class VState;

private:
    // Runs on the UI thread: delivers the report the thread posted.
    static void Invoke(const std::shared_ptr<VState>& state);

    std::shared_ptr<VState> State;
    VCompletion Completion;
    VProgress Progress;
    std::wstring ThreadName;
    std::unique_ptr<VThread> Thread;
};

} // namespace Ostrolux

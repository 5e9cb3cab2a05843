#pragma once

// One HTTP or HTTPS GET over libcurl, run on the calling thread: the stand-in for the programs'
// internet handles. Only http and https are spoken, redirects are followed to http and https only,
// certificates are checked, and proxies come from the environment (http_proxy, https_proxy,
// no_proxy). A transfer ends early when connecting takes longer than its time-out, when no byte
// arrives for that long, when it stays below its minimum rate, or when it outlasts its time limit;
// Abort, from any thread, ends it at once.
//
// Only a 2xx answer is a result: the body of any other status reaches the sink only when the request
// asks for it, and the transfer reports the status. Bodies are capped (MaxHttpBodyBytes by default).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Platform
{

// The largest body a transfer accepts unless its request says otherwise: 64 MiB.
inline constexpr uint64_t MaxHttpBodyBytes = uint64_t{64} << 20;

struct VHttpRequest
{
    // UTF-8.
    std::string Url;
    std::string UserAgent;
    // The connect time-out, and the time without a byte received after which the transfer gives up.
    uint32_t TimeoutMilliseconds = 30000;
    // The least rate the transfer must keep: fewer than MinimumBytesPerSecond on average over
    // MinimumRateSeconds ends it (libcurl's low-speed limit; it covers sending too). A server that
    // trickles a byte now and then is never silent for the time-out above, but is caught here, while
    // a large document on a slow link is not. 0 in either turns the check off.
    uint32_t MinimumBytesPerSecond = 1024;
    uint32_t MinimumRateSeconds = 60;
    // The longest the whole transfer may take, connecting included; 0: no limit.
    uint32_t TimeLimitMilliseconds = 0;
    // false: the request asks every cache on the way for a fresh answer (Cache-Control: no-cache and
    // Pragma: no-cache). The transfer itself keeps no cache.
    bool UseCache = true;
    uint64_t MaxBodyBytes = MaxHttpBodyBytes;
    // true: the body of a final answer outside 2xx goes to the sink as well (the outcome is still
    // HttpError with its status).
    bool DeliverErrorBodies = false;
    // true: a transfer that starts on https follows redirects to https only.
    bool RefuseHttpsDowngrade = false;
};

enum class VHttpOutcome : int32_t
{
    // A 2xx answer whose whole body went to the sink.
    Completed = 0,
    // No answer, or the connection broke (Error says why).
    Failed = 1,
    // The server answered with a status outside 200..299 (Status).
    HttpError = 2,
    // The body is larger than the request's cap.
    TooLarge = 3,
    // Abort was called, or the sink asked to stop.
    Aborted = 4,
};

struct VHttpResult
{
    VHttpOutcome Outcome = VHttpOutcome::Failed;
    // The final answer's status; 0 when none arrived.
    long Status = 0;
    // What went wrong, in libcurl's words; empty when Completed.
    std::string Error;
    // Bytes handed to the sink.
    uint64_t BodyBytes = 0;
};

class VHttpTransfer
{
public:
    // Takes a chunk of the body; false stops the transfer (Aborted).
    using VSink = std::function<bool(const char* data, size_t size)>;

    // Prepares the transfer; nothing is sent before Perform. The first transfer of the process
    // initialises libcurl.
    explicit VHttpTransfer(VHttpRequest request);
    ~VHttpTransfer();
    VHttpTransfer(const VHttpTransfer&) = delete;
    VHttpTransfer& operator=(const VHttpTransfer&) = delete;

    // Runs the transfer on the calling thread and hands each chunk of a 2xx body to the sink, in
    // order, in chunks of at most 32768 bytes. Call it once.
    VHttpResult Perform(const VSink& sink);

    // Any thread, any time while the object exists, also before Perform: makes Perform return
    // Aborted at once.
    void Abort();
    bool IsAborted() const;

    class VImpl;

private:
    std::unique_ptr<VImpl> Impl;
};

// "HTTP status 404", "the body exceeds 67108864 bytes", libcurl's text, or "" for Completed and
// Aborted: the reason of a failed transfer as a log line states it.
std::string DescribeHttpFailure(const VHttpResult& result, uint64_t maxBodyBytes = MaxHttpBodyBytes);

} // namespace Platform

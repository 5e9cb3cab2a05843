/*
 * Runs one GET through a libcurl easy handle driven by a private multi handle, so that a loop on
 * the calling thread can watch for silence, wake on Abort and stop at once. VHttpTransfer owns a
 * VImpl holding the request, both handles and the transfer's state. Only the first Perform reaches
 * Run, which configures the handle, pumps perform and poll until libcurl finishes, then turns the
 * write callback's stop reason and libcurl's result code into an outcome. Header and Write stamp
 * the time of each arriving chunk; Write also checks the status once, applies the size cap and
 * feeds the sink.
 */
#include "platform/HttpTransfer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <curl/curl.h>
#include <mutex>
#include <string_view>
#include <utility>

namespace Platform
{

namespace
{

// Given to libcurl as its receive buffer size, which bounds the chunks that reach Write.
constexpr long ChunkBytes = 32768;
constexpr long MaxRedirects = 10;
constexpr char AllowedProtocols[] = "http,https";

// libcurl's process-wide set-up is not thread-safe: it runs once, before the first handle.
bool InitialiseCurl()
{
    static std::once_flag once;
    static bool initialised = false;
    // call_once makes concurrent first transfers wait for the one set-up; a failure is remembered
    // and never retried, so every later transfer fails too.
    std::call_once(once, [] { initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return initialised;
}

bool IsSuccessStatus(long status)
{
    // Inclusive: 200 and 299 pass, while 199, 300 (an unfollowed redirect) and 0 (no answer) fail.
    return status >= 200 && status <= 299;
}

bool StartsOnHttps(const std::string& url)
{
    constexpr std::string_view scheme = "https:";
    return url.size() >= scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), url.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

uint64_t NowMilliseconds()
{
    // The steady clock, so a change of the wall clock cannot fake or hide silence in Run's stall
    // test.
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

} // namespace

class VHttpTransfer::VImpl
{
public:
    // Why the write callback stopped the transfer.
    enum class VStop
    {
        None,
        Aborted,
        HttpError,
        TooLarge,
    };

    // When the global set-up failed, both handles stay null and Run reports that at once.
    explicit VImpl(VHttpRequest request) : Request(std::move(request))
    {
        if (!InitialiseCurl())
            return;
        Easy = curl_easy_init();
        Multi = curl_multi_init();
    }

    ~VImpl()
    {
        if (Multi != nullptr)
            curl_multi_cleanup(Multi);
        if (Easy != nullptr)
            curl_easy_cleanup(Easy);
        // Headers is null whenever UseCache was true or Configure never ran, and freeing a null
        // list does nothing.
        curl_slist_free_all(Headers);
    }

    bool Configure()
    {
        // The low-speed check needs both values; a zero in either sets both libcurl options to 0,
        // which turns the check off.
        const bool rateChecked = Request.MinimumBytesPerSecond != 0 && Request.MinimumRateSeconds != 0;
        bool ok = curl_easy_setopt(Easy, CURLOPT_URL, Request.Url.c_str()) == CURLE_OK;
        ok = ok && curl_easy_setopt(Easy, CURLOPT_PROTOCOLS_STR, AllowedProtocols) == CURLE_OK;
        // Redirects are limited to https only when this is asked and the URL itself starts with
        // https; a request starting on http may be redirected to either.
        ok = ok && curl_easy_setopt(Easy, CURLOPT_REDIR_PROTOCOLS_STR,
                                    Request.RefuseHttpsDowngrade && StartsOnHttps(Request.Url)
                                        ? "https"
                                        : AllowedProtocols) == CURLE_OK;
        ok = ok && curl_easy_setopt(Easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
        ok = ok && curl_easy_setopt(Easy, CURLOPT_MAXREDIRS, MaxRedirects) == CURLE_OK;
        ok = ok && curl_easy_setopt(Easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
        ok = ok && curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
        ok = ok && curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
        ok = ok && curl_easy_setopt(Easy, CURLOPT_USERAGENT, Request.UserAgent.c_str()) == CURLE_OK;
        // The same value is the silence limit that Run checks itself.
        ok = ok && curl_easy_setopt(Easy, CURLOPT_CONNECTTIMEOUT_MS,
                                    static_cast<long>(Request.TimeoutMilliseconds)) == CURLE_OK;
        ok = ok && curl_easy_setopt(Easy, CURLOPT_LOW_SPEED_LIMIT,
                                    rateChecked ? static_cast<long>(Request.MinimumBytesPerSecond) : 0L) ==
                       CURLE_OK;
        ok = ok &&
             curl_easy_setopt(Easy, CURLOPT_LOW_SPEED_TIME,
                              rateChecked ? static_cast<long>(Request.MinimumRateSeconds) : 0L) == CURLE_OK;
        ok = ok && curl_easy_setopt(Easy, CURLOPT_TIMEOUT_MS,
                                    static_cast<long>(Request.TimeLimitMilliseconds)) == CURLE_OK;
        // libcurl refuses a body whose announced size exceeds the cap; Write enforces the cap also
        // when no size is announced.
        ok = ok && curl_easy_setopt(Easy, CURLOPT_MAXFILESIZE_LARGE,
                                    static_cast<curl_off_t>(Request.MaxBodyBytes)) == CURLE_OK;
        ok = ok && curl_easy_setopt(Easy, CURLOPT_BUFFERSIZE, ChunkBytes) == CURLE_OK;
        // The buffer lives in this object, so it stays valid for the handle's life; Run prefers
        // its text to curl_easy_strerror.
        ok = ok && curl_easy_setopt(Easy, CURLOPT_ERRORBUFFER, ErrorBuffer) == CURLE_OK;
        ok = ok && curl_easy_setopt(Easy, CURLOPT_WRITEFUNCTION, &VImpl::Write) == CURLE_OK;
        ok = ok && curl_easy_setopt(Easy, CURLOPT_WRITEDATA, this) == CURLE_OK;
        ok = ok && curl_easy_setopt(Easy, CURLOPT_HEADERFUNCTION, &VImpl::Header) == CURLE_OK;
        ok = ok && curl_easy_setopt(Easy, CURLOPT_HEADERDATA, this) == CURLE_OK;
        if (ok && !Request.UseCache)
        {
            Headers = curl_slist_append(Headers, "Cache-Control: no-cache");
            Headers = curl_slist_append(Headers, "Pragma: no-cache");
            ok = Headers != nullptr && curl_easy_setopt(Easy, CURLOPT_HTTPHEADER, Headers) == CURLE_OK;
        }
        return ok;
    }

    static size_t Header(char*, size_t size, size_t count, void* user)
    {
        // Header bytes count as data for the silence test, so a server that has begun answering is
        // not taken for stalled.
        static_cast<VImpl*>(user)->LastReceived = NowMilliseconds();
        return size * count;
    }

    static size_t Write(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<VImpl*>(user);
        const size_t bytes = size * count;
        self->LastReceived = NowMilliseconds();
        if (self->AbortRequested.load())
            return self->StopWith(VStop::Aborted);
        if (!self->StatusChecked)
        {
            // The bodies of redirects are not written: the first chunk belongs to the final answer.
            self->StatusChecked = true;
            long status = 0;
            curl_easy_getinfo(self->Easy, CURLINFO_RESPONSE_CODE, &status);
            if (!IsSuccessStatus(status) && !self->Request.DeliverErrorBodies)
                return self->StopWith(VStop::HttpError);
        }
        // A subtraction that cannot underflow, because Bytes never exceeds MaxBodyBytes: with a
        // cap of 100 and 90 taken, a chunk of 10 passes and one of 11 stops.
        if (bytes > self->Request.MaxBodyBytes - self->Bytes)
            return self->StopWith(VStop::TooLarge);
        self->Bytes += bytes;
        // A false from the sink counts as an abort, not a failure.
        if (!(*self->Sink)(data, bytes))
            return self->StopWith(VStop::Aborted);
        // Time spent in the sink (a UI thread taking its report) is no silence of the server.
        self->LastReceived = NowMilliseconds();
        return bytes;
    }

    // libcurl reports every stop as a write error, so the reason is recorded first to let Run tell
    // an abort, an HTTP error and an oversized body apart.
    size_t StopWith(VStop stop)
    {
        Stop = stop;
        return CURL_WRITEFUNC_ERROR;
    }

    VHttpResult Run(const VSink& sink)
    {
        VHttpResult result;
        if (Easy == nullptr || Multi == nullptr)
        {
            result.Error = "libcurl could not be initialised";
            return result;
        }
        if (!Configure())
        {
            result.Error = "the request could not be set up";
            return result;
        }
        // Set only once configuration succeeded and cleared after the handle is removed, so Write
        // never sees a stale sink.
        Sink = &sink;
        if (curl_multi_add_handle(Multi, Easy) != CURLM_OK)
        {
            result.Error = "the request could not be started";
            return result;
        }

        CURLcode code = CURLE_OK;
        bool done = false;
        bool stalled = false;
        // The silence clock starts here, so a slow connect counts against TimeoutMilliseconds too.
        LastReceived = NowMilliseconds();
        while (!AbortRequested.load())
        {
            int running = 0;
            const CURLMcode performed = curl_multi_perform(Multi, &running);
            if (performed != CURLM_OK)
            {
                result.Error = curl_multi_strerror(performed);
                break;
            }
            // With one handle, running at 0 means it finished; code comes from its DONE message
            // and stays CURLE_OK when none matches.
            if (running == 0)
            {
                int left = 0;
                while (const CURLMsg* message = curl_multi_info_read(Multi, &left))
                {
                    if (message->msg == CURLMSG_DONE && message->easy_handle == Easy)
                        code = message->data.result;
                }
                done = true;
                break;
            }
            // libcurl's own low-speed test averages over several seconds: a server that stops
            // sending is caught here, once no byte has arrived for the whole time-out.
            const uint64_t quiet = NowMilliseconds() - LastReceived;
            // A stall leaves the outcome Failed, with this message as the error.
            if (quiet >= Request.TimeoutMilliseconds)
            {
                stalled = true;
                result.Error = "no data received for " + std::to_string(quiet) + " ms";
                break;
            }
            // quiet is below the time-out here, so no underflow: with 30000 ms allowed and 29500
            // ms quiet, the poll waits 500 ms; otherwise at most one second.
            const uint64_t wait = std::min<uint64_t>(1000, Request.TimeoutMilliseconds - quiet);
            // Abort wakes the poll at once.
            if (curl_multi_poll(Multi, nullptr, 0, static_cast<int>(wait), nullptr) != CURLM_OK)
                break;
        }
        // Read on every exit from the loop, so even a stalled or failed transfer reports the last
        // status libcurl saw.
        curl_easy_getinfo(Easy, CURLINFO_RESPONSE_CODE, &result.Status);
        curl_multi_remove_handle(Multi, Easy);
        Sink = nullptr;
        result.BodyBytes = Bytes;

        // An abort, by Abort or by the sink, outranks every other outcome and clears any error
        // text.
        if (AbortRequested.load() || Stop == VStop::Aborted)
        {
            result.Outcome = VHttpOutcome::Aborted;
            result.Error.clear();
            return result;
        }
        if (stalled)
            return result;
        // Reached when perform or poll failed; perform's own error text is kept when set.
        if (!done)
        {
            if (result.Error.empty())
                result.Error = "the transfer could not be driven";
            return result;
        }
        // TooLarge comes first, whether Write or libcurl hit the cap; a CURLE_OK answer outside
        // 2xx, whose body DeliverErrorBodies let through, becomes HttpError.
        if (Stop == VStop::TooLarge || code == CURLE_FILESIZE_EXCEEDED)
            result.Outcome = VHttpOutcome::TooLarge;
        else if (Stop == VStop::HttpError || (code == CURLE_OK && !IsSuccessStatus(result.Status)))
            result.Outcome = VHttpOutcome::HttpError;
        else if (code == CURLE_OK)
            result.Outcome = VHttpOutcome::Completed;
        else
            result.Error =
                ErrorBuffer[0] != '\0' ? std::string(ErrorBuffer) : std::string(curl_easy_strerror(code));
        return result;
    }

    VHttpRequest Request;
    CURL* Easy = nullptr;
    CURLM* Multi = nullptr;
    curl_slist* Headers = nullptr;
    std::atomic<bool> AbortRequested{false};
    // Only the first exchange in Perform sees false, so two threads racing into Perform let just
    // one run.
    std::atomic<bool> Started{false};
    const VSink* Sink = nullptr;
    uint64_t Bytes = 0;
    uint64_t LastReceived = 0;
    bool StatusChecked = false;
    VStop Stop = VStop::None;
    char ErrorBuffer[CURL_ERROR_SIZE] = {};
};

VHttpTransfer::VHttpTransfer(VHttpRequest request) : Impl(std::make_unique<VImpl>(std::move(request))) {}

VHttpTransfer::~VHttpTransfer() = default;

VHttpResult VHttpTransfer::Perform(const VSink& sink)
{
    if (Impl->Started.exchange(true))
    {
        VHttpResult result;
        result.Error = "the transfer has already run";
        return result;
    }
    // An Abort before Perform returns Aborted without touching the network.
    if (Impl->AbortRequested.load())
    {
        VHttpResult result;
        result.Outcome = VHttpOutcome::Aborted;
        return result;
    }
    return Impl->Run(sink);
}

void VHttpTransfer::Abort()
{
    // The flag is set before the wake-up, so whether Run is polling or inside a libcurl callback,
    // its next check sees it.
    Impl->AbortRequested.store(true);
    if (Impl->Multi != nullptr)
        curl_multi_wakeup(Impl->Multi);
}

bool VHttpTransfer::IsAborted() const
{
    return Impl->AbortRequested.load();
}

std::string DescribeHttpFailure(const VHttpResult& result, uint64_t maxBodyBytes)
{
    switch (result.Outcome)
    {
    case VHttpOutcome::Completed:
    // Neither counts as a failure, so both give an empty text.
    case VHttpOutcome::Aborted:
        return std::string();
    case VHttpOutcome::HttpError:
        return "HTTP status " + std::to_string(result.Status);
    case VHttpOutcome::TooLarge:
        return "the body exceeds " + std::to_string(maxBodyBytes) + " bytes";
    case VHttpOutcome::Failed:
        break;
    }
    // Failed lands here: the stored error, or a plain text when none was left.
    return result.Error.empty() ? std::string("the transfer failed") : result.Error;
}

} // namespace Platform

/*
 * Runs one HTTP GET per VAsyncDownload on a thread of its own and hands the results to the UI
 * thread through a shared VState, which outlives its owner while posted reports are queued. The
 * thread collects the chunks in its own buffer. When there is a progress closure, it posts a
 * Progress report for each chunk and blocks until Invoke takes it, so at most one report is
 * pending. At the end it posts a Completion with the body, which is empty after a failure. The
 * destructor clears Owner under the lock, wakes the thread, aborts the transfer, delivers a
 * completion that is still pending and then waits for the thread.
 */
#include "toolkit/net/AsyncDownload.h"

#include "foundation/system/Log.h"
#include "foundation/system/VersionInfo.h"
#include "foundation/text/Encoding.h"
#include "foundation/threads/Lock.h"
#include "foundation/threads/SynchronizationContext.h"
#include "foundation/threads/Thread.h"
#include "platform/NetworkStatus.h"

#include <atomic>
#include <chrono>

namespace Ostrolux
{

namespace
{

constexpr size_t MaxThreadNameLength = 128;

std::atomic<uint32_t> Timeout{VAsyncDownload::DefaultTimeout};
// The default comes from a freshly built request, so downloads keep the platform's value until
// SetMinimumRateSeconds changes it.
std::atomic<uint32_t> MinimumRateSeconds{Platform::VHttpRequest().MinimumRateSeconds};

} // namespace

// ---- shared by the downloads ----

std::wstring RedactedUrl(const std::wstring& url)
{
    // The query and the fragment go first; a '?' or '#' can only start them.
    std::wstring text = url.substr(0, url.find_first_of(L"?#"));
    const size_t scheme = text.find(L"://");
    if (scheme == std::wstring::npos)
        return text;
    const size_t authorityStart = scheme + 3;
    const size_t authorityEnd = std::min(text.find(L'/', authorityStart), text.size());
    // The search runs back from the authority's last character; an '@' found before the authority
    // fails the range check, and nothing is erased.
    const size_t at = text.rfind(L'@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    if (at != std::wstring::npos && at >= authorityStart && at < authorityEnd)
        text.erase(authorityStart, at + 1 - authorityStart);
    return text;
}

std::wstring DownloadUserAgent(const std::wstring& separator)
{
    const VVersionInfo version;
    return version.GetProductName() + separator + version.GetFileVersionText();
}

int32_t VTransferRate::Update(uint64_t bytes, uint64_t nowMilliseconds)
{
    const uint64_t elapsed = nowMilliseconds - Start;
    // The first non-zero interval sets a value at once; after that, only intervals of more than a
    // second do. For example, 5000 bytes 250 ms after the start give 20000 bytes per second.
    if (elapsed != 0 && (Value == 0 || elapsed > 1000))
    {
        const float perSecond = static_cast<float>(bytes) * (1000.0f / static_cast<float>(elapsed));
        // Rates that do not fit in an int32 are clamped to INT32_MAX instead of being converted.
        Value = perSecond >= 2147483647.0f ? INT32_MAX : static_cast<int32_t>(perSecond);
        Start = nowMilliseconds;
    }
    return Value;
}

std::wstring StreamToText(VMemoryStream* stream)
{
    if (stream == nullptr || stream->Size() == 0)
        return std::wstring();
    // The buffer is sized for the bytes from the current position to the end; a shorter read
    // shrinks it to what arrived.
    std::string bytes(stream->Size() - stream->Position(), '\0');
    bytes.resize(stream->Read(bytes.data(), bytes.size()));
    // find returns npos when there is no zero byte, and min then keeps the whole string.
    bytes.resize(std::min(bytes.find('\0'), bytes.size()));
    return Utf8ToWide(bytes);
}

namespace Detail
{

std::shared_ptr<Platform::VHttpTransfer> MakeDownloadTransfer(const std::wstring& url,
                                                              const std::wstring& userAgent, bool cacheFlag,
                                                              Platform::VHttpRequest limits)
{
    limits.Url = WideToUtf8(url);
    limits.UserAgent = WideToUtf8(userAgent);
    limits.UseCache = cacheFlag;
    return std::make_shared<Platform::VHttpTransfer>(std::move(limits));
}

bool RunDownloadTransfer(Platform::VHttpTransfer& transfer, const std::wstring& url,
                         const Platform::VHttpTransfer::VSink& sink)
{
    const Platform::VHttpResult result = transfer.Perform(sink);
    if (result.Outcome == Platform::VHttpOutcome::Completed)
        return true;
    // An abort is a requested cancel, so it is not logged.
    if (result.Outcome != Platform::VHttpOutcome::Aborted)
    {
        if (VLog* log = CurrentLog)
            log->Write(LogLevel::Warning, L"Download of " + RedactedUrl(url) + L" failed: " +
                                              Utf8ToWide(Platform::DescribeHttpFailure(result)));
    }
    return false;
}

uint64_t TickMilliseconds()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

} // namespace Detail

// ---- VAsyncDownload ----

// What the download's thread and the UI thread share; it outlives the object while reports are
// still queued.
class VAsyncDownload::VState
{
public:
    enum class VReport
    {
        None,
        Progress,
        Completion,
    };

    VLockable Lock;
    // Signalled when the UI thread has taken a report, or the owner is gone.
    VConditionVariable Taken;
    // Null once the owner's destructor has begun.
    VAsyncDownload* Owner = nullptr;
    TVclSynchronizationContext* Context = nullptr;
    VReport Pending = VReport::None;
    int32_t ByteCount = 0;
    int32_t Rate = 0;
    VMemoryStream Result;
    bool ReportProgress = false;
    std::wstring Url;
    std::shared_ptr<Platform::VHttpTransfer> Transfer;

    // Under the lock: queues the report for the UI thread.
    void PostLocked(VReport report)
    {
        Pending = report;
        // The posted closure holds a strong reference, so the state lives until the post runs.
        // Self is weak, so the state does not own itself.
        Context->Post([state = Self.lock()] { VAsyncDownload::Invoke(state); }, VCancellationToken());
    }

    std::weak_ptr<VState> Self;
};

namespace
{

// The download's thread: runs the transfer and hands each chunk and the end to the UI thread.
class VDownloadThread : public VThread
{
public:
    VDownloadThread(const std::wstring& name, std::shared_ptr<VAsyncDownload::VState> state)
        : VThread(name, tpNormal), State(std::move(state))
    {
    }

    ~VDownloadThread() override { WaitFor(); }

protected:
    void Run() override
    {
        using VReport = VAsyncDownload::VState::VReport;
        VAsyncDownload::VState& state = *State;
        std::vector<uint8_t> body;
        VTransferRate rate(Detail::TickMilliseconds());
        const bool completed = Detail::RunDownloadTransfer(
            *state.Transfer, state.Url,
            [&](const char* data, size_t size)
            {
                body.insert(body.end(), data, data + size);
                // Report returns false once the owner is gone, and that return value asks the
                // transfer to stop.
                return Report(static_cast<int32_t>(size), rate.Update(size, Detail::TickMilliseconds()));
            });
        // A failed transfer completes with an empty body rather than the partial data.
        if (!completed)
            body.clear();
        // The final count once more, then the completion.
        if (!Report(0, rate.Rate()))
            return;
        VScopedLock lock(state.Lock);
        // The owner may have gone during the final report's wait; in that case no completion is
        // posted.
        if (state.Owner == nullptr)
            return;
        state.Result = VMemoryStream(std::move(body));
        state.ByteCount = INT32_MAX;
        state.PostLocked(VReport::Completion);
    }

private:
    // Adds the bytes and, when the owner wants progress, waits until the UI thread has taken the
    // report. False once the owner is gone.
    bool Report(int32_t bytes, int32_t rate)
    {
        using VReport = VAsyncDownload::VState::VReport;
        VAsyncDownload::VState& state = *State;
        VScopedLock lock(state.Lock);
        if (state.Owner == nullptr)
            return false;
        state.ByteCount += bytes;
        state.Rate = rate;
        // Without a progress closure the count still grows, but nothing is posted and the thread
        // does not block.
        if (!state.ReportProgress)
            return true;
        state.PostLocked(VReport::Progress);
        // The wait repeats until the UI thread has cleared Pending or the destructor has cleared
        // Owner.
        while (state.Pending != VReport::None && state.Owner != nullptr)
            state.Taken.Wait(state.Lock);
        return state.Owner != nullptr;
    }

    std::shared_ptr<VAsyncDownload::VState> State;
};

} // namespace

VAsyncDownload::VAsyncDownload(const std::wstring& url, VCompletion completion, VProgress progress,
                               bool cacheFlag)
    : State(std::make_shared<VState>()), Completion(std::move(completion)), Progress(std::move(progress))
{
    // Self is set before the thread starts, because PostLocked locks it.
    State->Self = State;
    State->Owner = this;
    State->Context = TVclSynchronizationContext::GetInstance();
    State->ReportProgress = static_cast<bool>(Progress);
    State->Url = url;
    Platform::VHttpRequest limits;
    limits.TimeoutMilliseconds = Timeout.load();
    limits.MinimumRateSeconds = MinimumRateSeconds.load();
    State->Transfer =
        Detail::MakeDownloadTransfer(url, DownloadUserAgent(L"  "), cacheFlag, std::move(limits));
    // The URL is redacted before the name is cut to 128 characters.
    ThreadName = (L"AsyncDownload: " + RedactedUrl(url)).substr(0, MaxThreadNameLength);
    Thread = std::make_unique<VDownloadThread>(ThreadName, State);
    Thread->Start();
}

VAsyncDownload::~VAsyncDownload()
{
    using VReport = VState::VReport;
    bool deliver = false;
    VMemoryStream body;
    {
        VScopedLock lock(State->Lock);
        // A completion posted but not yet taken is delivered here, because Invoke will find Owner
        // null and drop it.
        if (State->Pending == VReport::Completion)
        {
            deliver = true;
            body = std::move(State->Result);
            body.Seek(0);
        }
        State->Pending = VReport::None;
        State->Owner = nullptr;
        // Wakes a thread blocked in Report, so it sees Owner null and returns false.
        State->Taken.NotifyAll();
    }
    // The abort ends a running transfer; the thread's final Report then sees Owner null and
    // returns without posting.
    State->Transfer->Abort();
    if (deliver && Completion)
        Completion(&body);
    Thread->Terminate();
    Thread.reset();
}

void VAsyncDownload::Invoke(const std::shared_ptr<VState>& state)
{
    using VReport = VState::VReport;
    VProgress progress;
    VCompletion completion;
    VMemoryStream body;
    int32_t count = 0;
    int32_t rate = 0;
    VReport report = VReport::None;
    {
        VScopedLock lock(state->Lock);
        VAsyncDownload* owner = state->Owner;
        // Owner null means the destructor has already handled the report; None means the report
        // was already taken.
        if (owner == nullptr || state->Pending == VReport::None)
            return;
        report = state->Pending;
        state->Pending = VReport::None;
        state->Taken.NotifyAll();
        count = state->ByteCount;
        rate = state->Rate;
        // Copies: a closure may delete the download that holds it.
        if (report == VReport::Progress)
            progress = owner->Progress;
        else
        {
            // The closure is moved out, so it can run without the lock and survive the deletion of
            // the download inside it; the emptied member cannot run a second time.
            completion = std::move(owner->Completion);
            body = std::move(state->Result);
            body.Seek(0);
        }
    }
    // The closures run after the lock is released, so either one can destroy the download, whose
    // destructor takes the same lock.
    if (progress)
        progress(count, rate);
    else if (completion)
        completion(&body);
}

bool VAsyncDownload::IsInternetAvailable()
{
    return Platform::IsNetworkAlive();
}

uint32_t VAsyncDownload::SetTimeout(uint32_t milliseconds)
{
    // Only downloads constructed after this call read the new value.
    return Timeout.exchange(milliseconds);
}

uint32_t VAsyncDownload::SetMinimumRateSeconds(uint32_t seconds)
{
    return MinimumRateSeconds.exchange(seconds);
}

const std::wstring& VAsyncDownload::GetThreadName() const
{
    return ThreadName;
}

} // namespace Ostrolux

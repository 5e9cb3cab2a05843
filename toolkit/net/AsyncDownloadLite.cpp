#include "toolkit/net/AsyncDownloadLite.h"

#include "foundation/system/Log.h"
#include "foundation/threads/ThreadPool.h"
#include "platform/HttpTransfer.h"
#include "platform/NetworkStatus.h"
#include "toolkit/net/AsyncDownload.h"

#include <vector>

namespace Ostrolux
{

namespace
{

std::atomic<uint32_t> Timeout{VAsyncDownloadLite::DefaultTimeout};
std::atomic<uint32_t> TimeLimit{VAsyncDownloadLite::DefaultTimeLimit};

} // namespace

// The task body: the transfer, then the owner's hook. It holds the transfer itself, so a Cancel that
// closes the owner's handle cannot free it under the running transfer.
class VAsyncDownloadLite::VDownloadTask : public VTaskBase
{
public:
    VDownloadTask(int groupId, const VCancellationToken& token, VAsyncDownloadLite* owner,
                  std::shared_ptr<Platform::VHttpTransfer> transfer, std::wstring url)
        : VTaskBase(groupId, token), Owner(owner), Transfer(std::move(transfer)), Url(std::move(url))
    {
    }

    void operator()()
    {
        Owner->TaskThread.store(std::this_thread::get_id());
        try
        {
            std::vector<uint8_t> body;
            const auto sink = [&](const char* data, size_t size)
            {
                if (Token.IsCancellationRequested())
                    return false;
                body.insert(body.end(), data, data + size);
                return true;
            };
            const bool completed = Detail::RunDownloadTransfer(*Transfer, Url, sink);
            Owner->OnTaskFinished(completed && !Token.IsCancellationRequested() ? &body : nullptr);
        }
        catch (...)
        {
            // The pool logs the exception; the waiter still hears the end.
            Owner->OnTaskFinished(nullptr);
            throw;
        }
    }

private:
    VAsyncDownloadLite* Owner;
    std::shared_ptr<Platform::VHttpTransfer> Transfer;
    std::wstring Url;
};

VAsyncDownloadLite::VAsyncDownloadLite(const std::wstring& url, VCompletion completion, bool cacheFlag)
    : GroupId(GetBackgroundThreadPool()->NewGroupId()), Url(url), Completion(std::move(completion))
{
    Platform::VHttpRequest limits;
    limits.TimeoutMilliseconds = Timeout.load();
    limits.TimeLimitMilliseconds = TimeLimit.load();
    Transfer = Detail::MakeDownloadTransfer(url, DownloadUserAgent(L" "), cacheFlag, std::move(limits));
    // The future is dropped: the hook reports the end.
    GetBackgroundThreadPool()->Submit(VDownloadTask(GroupId, CancelSource.GetToken(), this, Transfer, Url));
}

VAsyncDownloadLite::~VAsyncDownloadLite()
{
    if (!Done.load())
        Cancel();
}

void VAsyncDownloadLite::Cancel()
{
    std::shared_ptr<Platform::VHttpTransfer> transfer;
    {
        VScopedLock lock(Lock);
        transfer = std::move(Transfer);
    }
    if (transfer)
        transfer->Abort();
    CancelSource.Cancel();
    // The completion calls Cancel on the worker that runs the task: waiting would never end.
    if (IsOnTaskThread())
        return;
    GetBackgroundThreadPool()->WaitForGroup(GroupId);
    // The task has ended, or was dropped unrun: then its completion runs here.
    OnTaskFinished(nullptr);
}

void VAsyncDownloadLite::Wait()
{
    if (!IsOnTaskThread())
        GetBackgroundThreadPool()->WaitForGroup(GroupId);
}

bool VAsyncDownloadLite::WaitForFinished(uint32_t milliseconds)
{
    const uint64_t deadline = Detail::TickMilliseconds() + milliseconds;
    VScopedLock lock(Lock);
    while (!Finished)
    {
        const uint64_t now = Detail::TickMilliseconds();
        if (now >= deadline)
            break;
        FinishedChanged.Wait(Lock, static_cast<uint32_t>(deadline - now));
    }
    return Finished;
}

std::unique_ptr<VMemoryStream> VAsyncDownloadLite::GetResult()
{
    VScopedLock lock(Lock);
    auto copy = std::make_unique<VMemoryStream>(Result.Data());
    copy->Seek(Result.Position());
    return copy;
}

bool VAsyncDownloadLite::IsInternetAvailable()
{
    return Platform::IsNetworkAlive();
}

uint32_t VAsyncDownloadLite::SetTimeout(uint32_t milliseconds)
{
    return Timeout.exchange(milliseconds);
}

uint32_t VAsyncDownloadLite::SetTimeLimit(uint32_t milliseconds)
{
    return TimeLimit.exchange(milliseconds);
}

bool VAsyncDownloadLite::IsOnTaskThread() const
{
    return TaskThread.load() == std::this_thread::get_id();
}

void VAsyncDownloadLite::OnTaskFinished(const std::vector<uint8_t>* body)
{
    if (HookClaimed.exchange(true))
        return;
    {
        VScopedLock lock(Lock);
        Result.Clear();
        if (body != nullptr)
            Result = VMemoryStream(*body);
        Transfer.reset();
    }
    try
    {
        if (Completion)
            Completion(&Result);
    }
    catch (...)
    {
        // Also reached on the thread of a Cancel, which must not throw: logged as the pool logs it.
        Detail::LogUnexpectedException(L"Unexpected exception executing task", std::current_exception());
    }
    {
        VScopedLock lock(Lock);
        Finished = true;
        FinishedChanged.NotifyAll();
    }
    // The last touch of the object: a destructor that sees it waits for nothing.
    Done.store(true);
}

} // namespace Ostrolux

#pragma once

// The updater's HTTP download: one GET on a thread of its own (VDownloadThread), over the
// platform's libcurl transfer, with the body written into a stream chunk by chunk: a memory stream
// that the download owns (the update reply, release notes), or the caller's stream (an update file
// on its way to disk). Created, used and destroyed on the UI thread, where the callbacks run.
//
// Every chunk is followed by a progress call (bytes so far, bytes per second), the end by one more
// and then by the completion, with Stream rewound to 0. The worker waits until each call has run on
// the UI thread, so calls arrive in order and the worker never runs more than a chunk ahead. There is
// no error report: a failed connection, a time-out or a refused redirect completes with what arrived
// (possibly nothing), and the body of an answer outside 2xx is delivered like any other, its status
// kept (GetHttpStatus). Owners judge the result themselves.
//
// The request: the user agent is the program's product name, two blanks and its four-part file
// version; 30 s to connect and at most 30 s without a byte; certificates checked; redirects followed
// to http and https only, never from https to http; blanks, control characters and non-ASCII
// characters of the URL percent-encoded (UTF-8).

#include "foundation/threads/Lock.h"
#include "platform/HttpTransfer.h"
#include "updater/Stream.h"
#include "updater/Synchronizer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class VDownloadThread;

class VAsyncDownload
{
public:
    using VCompletion = std::function<void()>;
    using VProgress = std::function<void(int64_t bytesReceived, int32_t bytesPerSecond)>;

    // The connect time-out and the stall limit.
    static constexpr uint32_t DefaultTimeout = 30000;
    // The largest body the memory form keeps, and the largest a caller's stream takes.
    static constexpr uint64_t MaxMemoryBodyBytes = Platform::MaxHttpBodyBytes;
    static constexpr uint64_t MaxStreamBodyBytes = uint64_t{8} << 30;

    // Memory form: the body goes into a memory stream that the download owns.
    VAsyncDownload(const std::wstring& url, VCompletion completion, VProgress progress, bool cacheFlag);
    // Stream form: the body is written into stream from its current position. With ownsStream false
    // the stream stays the caller's and must outlive the download (a null stream stands for a memory
    // stream of the download's own). cacheFlag false asks the caches on
    // the way for a fresh answer. Either callback may be empty. Throws std::runtime_error when there
    // is no synchronisation context.
    VAsyncDownload(const std::wstring& url, VStream* stream, bool ownsStream, VCompletion completion,
                   VProgress progress, bool cacheFlag);
    // Stops a running transfer and waits for the thread; no callback runs once it has begun. An owned
    // stream is freed after the thread has ended.
    virtual ~VAsyncDownload();
    VAsyncDownload(const VAsyncDownload&) = delete;
    VAsyncDownload& operator=(const VAsyncDownload&) = delete;

    // Whether a network is alive (Platform::IsNetworkAlive, replaceable by tests).
    static bool IsInternetAvailable();
    // Sets the time-out of downloads started afterwards and returns the one before. For tests.
    static uint32_t SetTimeout(uint32_t milliseconds);

    // "AsyncDownload: " followed by the URL (without credentials, query and fragment), cut to 128
    // characters.
    const std::wstring& GetThreadName() const { return ThreadName; }
    // The final answer's status, 0 when none arrived; read it in the completion.
    long GetHttpStatus() const;

    // The body; read it in the completion, where it stands at position 0.
    VStream* Stream = nullptr;

private:
    friend class VDownloadThread;

    // On the UI thread: the completion once the byte count is -1, else the progress.
    void Invoke();

    mutable Ostrolux::VLockable Lock;
    // Bytes received so far; -1 marks the completion.
    int64_t ByteCount = 0;
    int32_t Rate = 0;
    long HttpStatus = 0;
    // The stream when the download owns it.
    std::unique_ptr<VStream> OwnedStream;
    VCompletion Completion;
    VProgress Progress;
    std::wstring ThreadName;
    std::unique_ptr<Platform::VHttpTransfer> Transfer;
    VSynchronizer Synchronizer;
    std::unique_ptr<VDownloadThread> Worker;
};

// The URL as libcurl takes it: UTF-8, with every byte up to the blank and from 0x7F on as %XX.
std::string EncodeUrl(const std::wstring& url);

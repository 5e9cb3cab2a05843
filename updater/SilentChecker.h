#pragma once

// The silent update check ("/check:silent"), which opens no window: it collects the installed
// products, sends the update request, waits at most a minute for the reply while the event loop
// runs, works out the most important update that applies to the product that started the updater
// (named by the version argument, "OXVersion:9.1.2.3" or "QvVersion:13.1.2.3") and tells that product
// by broadcasting "Ostrolux_updates_available" or "Quorvane_updates_available" on the message bus,
// with WParam 0 and the kind of update (Ostrolux::UpdateType) as LParam. Nothing is broadcast unless
// an update applies, and never without a version argument. Nothing is shown or logged.

#include "updater/TickCount.h"
#include "updater/UpdateCollection.h"
#include "updater/Version.h"

#include <cstdint>
#include <string>

class VSilentChecker
{
public:
    // The longest wait for the reply.
    static constexpr uint32_t DefaultWaitLimit = 60000;

    // Keeps the version argument (without its leading "/", or empty), collects the installed
    // products and sends the request. The request may end before the constructor returns (no
    // installed product, no network).
    explicit VSilentChecker(const std::wstring& versionArgument);
    // Stops a request still running.
    virtual ~VSilentChecker() = default;
    VSilentChecker(const VSilentChecker&) = delete;
    VSilentChecker& operator=(const VSilentChecker&) = delete;

    // The request's completion.
    void OnReplyReceived();
    // The version after the first ":" of a version argument that names a product, when that text is
    // not empty; out is left alone otherwise.
    void GetVersion(VVersion& out) const;
    // "Quorvane", "Ostrolux" or empty, by the version argument.
    std::wstring GetProductName() const;

    VUpdateCollection Updates;
    bool ReplyReceived = false;
    std::wstring VersionArgument;

    // The wait's limit and clock (tests shorten or replace them).
    uint32_t WaitLimit = DefaultWaitLimit;
    VTickClock TickClock = GetTickCount;
};

// Waits (running the event loop) until the reply has arrived or WaitLimit milliseconds of TickClock
// have passed, counted across a wrap of the clock; then broadcasts the update status for the
// calling product when an update applies. Needs a QCoreApplication on this thread.
void RunSilentCheck(VSilentChecker& checker);

#pragma once

// A worker thread's blocking call on the UI thread, in place of the class library's Synchronize:
// the call is posted to the synchronisation context (foundation/threads/SynchronizationContext.h) and the
// worker waits until it has run. The owner releases the synchronizer (on the UI thread) before it
// goes: a waiting worker wakes at once, calls still queued are dropped unrun, and later ones return
// at once. So an owner can stop its worker without serving its calls and without a call touching
// the owner after it has gone.

#include "foundation/threads/SynchronizationContext.h"

#include <functional>
#include <memory>

class VSynchronizer
{
public:
    // Posts to the current synchronisation context; throws std::runtime_error when there is none.
    VSynchronizer();
    // Release.
    ~VSynchronizer();
    VSynchronizer(const VSynchronizer&) = delete;
    VSynchronizer& operator=(const VSynchronizer&) = delete;

    // Worker thread: runs the call on the UI thread and waits for it. True when it ran; false when
    // the synchronizer was released before (the call then never runs) or while it ran.
    bool Synchronize(std::function<void()> call);

    // UI thread: wakes a waiting worker and drops every call not yet run. A call running now (the
    // one that releases, say) finishes.
    void Release();

private:
    struct VShared;
    std::shared_ptr<VShared> Shared;
    Ostrolux::TVclSynchronizationContext* Context;
};

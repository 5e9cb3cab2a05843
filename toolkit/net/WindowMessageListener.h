#pragma once

// The receiving end of the registered messages that other programs of this user broadcast (the
// updater's update messages, UpdateMessages.h): a listener on the message bus whose handler runs on
// the UI thread, through the synchronisation context, like a window procedure.
//
// Only messages whose names are registered in this process reach the handler; the listener
// registers the four update messages itself. Create and destroy it on the UI thread while the
// synchronisation context exists (the program's VSynchronizationContextHost).

#include "foundation/threads/CancellationToken.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Platform
{
class VMessageBusListener;
}

namespace Ostrolux
{

class TVclSynchronizationContext;

class VWindowMessageListener
{
public:
    // message: this process's id of the message's name (Platform::RegisterWindowMessage).
    using VHandler = std::function<void(uint32_t message, uint64_t wParam, int64_t lParam)>;

    // Starts listening; Error() tells whether that worked. Throws std::runtime_error when there is
    // no synchronisation context.
    explicit VWindowMessageListener(VHandler handler);
    // Stops listening; no handler call runs after it, also for messages already received.
    ~VWindowMessageListener();
    VWindowMessageListener(const VWindowMessageListener&) = delete;
    VWindowMessageListener& operator=(const VWindowMessageListener&) = delete;

    // 0 while listening, else the errno value of what failed (see Platform::VMessageBusListener).
    int Error() const;

private:
    // Called on the bus's thread.
    void Receive(const std::string& name, uint64_t wParam, int64_t lParam);

    std::shared_ptr<VHandler> Handler;
    TVclSynchronizationContext* Context;
    VCancellationTokenSource Stopped;
    std::unique_ptr<Platform::VMessageBusListener> Listener;
};

} // namespace Ostrolux

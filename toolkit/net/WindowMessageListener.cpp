#include "toolkit/net/WindowMessageListener.h"

#include "foundation/threads/SynchronizationContext.h"
#include "platform/MessageBus.h"
#include "toolkit/net/UpdateMessages.h"

namespace Ostrolux
{

VWindowMessageListener::VWindowMessageListener(VHandler handler)
    : Handler(std::make_shared<VHandler>(std::move(handler))),
      Context(TVclSynchronizationContext::GetInstance())
{
    GetQuorvaneUpdatesAvailableMessage();
    GetOstroluxUpdatesAvailableMessage();
    GetQuorvaneRecheckForUpdatesMessage();
    GetOstroluxRecheckForUpdatesMessage();
    Listener = std::make_unique<Platform::VMessageBusListener>(
        [this](const std::string& name, uint64_t wParam, int64_t lParam) { Receive(name, wParam, lParam); });
}

VWindowMessageListener::~VWindowMessageListener()
{
    // Messages already posted are skipped by their token; then the bus thread ends.
    Stopped.Cancel();
    Listener.reset();
}

int VWindowMessageListener::Error() const
{
    return Listener->Error();
}

void VWindowMessageListener::Receive(const std::string& name, uint64_t wParam, int64_t lParam)
{
    const uint32_t message = Platform::FindWindowMessage(name);
    if (message == 0)
        return;
    // The handler is shared with the task, which may still be queued when the listener goes.
    Context->Post(
        [handler = Handler, message, wParam, lParam]
        {
            if (*handler)
                (*handler)(message, wParam, lParam);
        },
        Stopped.GetToken());
}

} // namespace Ostrolux

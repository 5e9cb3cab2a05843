#include "toolkit/application/SynchronizationContextHost.h"

#include <QCoreApplication>
#include <QEvent>

namespace Ostrolux
{

namespace
{

QEvent::Type WakeUpEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace

VSynchronizationContextHost::VSynchronizationContextHost(QObject* parent)
    : QObject(parent), Context([this] { WakeUp(); })
{
    WakeUpEventType(); // registered here, on the UI thread, rather than by the first poster
}

// The context goes first (tasks still queued are destroyed unrun); QObject's destructor then
// removes the wake-up events still posted to this object.
VSynchronizationContextHost::~VSynchronizationContextHost() = default;

void VSynchronizationContextHost::WakeUp()
{
    QCoreApplication::postEvent(this, new QEvent(WakeUpEventType()));
}

void VSynchronizationContextHost::customEvent(QEvent* event)
{
    if (event->type() != WakeUpEventType())
    {
        QObject::customEvent(event);
        return;
    }
    // One drain runs everything queued, so the events of later posts may find nothing left.
    Context.RunPendingTasks();
}

} // namespace Ostrolux

#pragma once

// The Qt host of the UI synchronisation context (foundation/threads/SynchronizationContext.h). It owns the
// process's TVclSynchronizationContext and is the QObject that the context's wake-up hook posts to:
// a post from any thread queues one wake-up event for this object (QCoreApplication::postEvent is
// thread-safe), and the event runs RunPendingTasks on the thread this object lives on. It needs only a
// QCoreApplication, so programs without a display use it too.
//
// Create it on the UI thread once the application object exists; it may be a child of that object.
// Destroying it destroys the tasks still queued without running them, and drops the wake-up
// events still waiting. Workers must not post after that.

#include "foundation/threads/SynchronizationContext.h"

#include <QObject>

class QEvent;

namespace Ostrolux
{

class VSynchronizationContextHost : public QObject
{
    Q_OBJECT

public:
    explicit VSynchronizationContextHost(QObject* parent = nullptr);
    ~VSynchronizationContextHost() override;

    TVclSynchronizationContext& GetContext() { return Context; }

protected:
    void customEvent(QEvent* event) override;

private:
    // The context's wake-up hook, called on the posting thread.
    void WakeUp();

    TVclSynchronizationContext Context;
};

} // namespace Ostrolux

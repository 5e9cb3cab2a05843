/*
 * Routes exceptions that escape Qt event handling to one process-wide handler. notify catches
 * them, HandleApplicationException moves them onto the application's thread, and RunHandler calls
 * the installed handler or falls back to ShowException. The handler lives in a function-local
 * static that SetApplicationExceptionHandler swaps and VApplicationExceptionHandlerScope saves and
 * restores.
 */
#include "toolkit/application/Application.h"

#include "foundation/system/Log.h"
#include "toolkit/application/ApplicationMainForm.h"
#include "toolkit/dialogs/MessageBox.h"
#include "toolkit/dialogs/PlainMessageBox.h"

#include <QMetaObject>
#include <QThread>
#include <utility>

namespace Ostrolux
{

namespace
{

VApplicationExceptionHandler& InstalledHandler()
{
    static VApplicationExceptionHandler handler;
    return handler;
}

// On the UI thread: the installed handler, or the standard box. An exception that the handler
// itself throws is shown with the standard box, so it cannot leave the event handler either.
void RunHandler(const std::exception_ptr& exception)
{
    // The handler is copied so that it stays alive even if it installs another handler while it
    // runs.
    const VApplicationExceptionHandler handler = InstalledHandler();
    if (!handler)
    {
        ShowException(exception);
        return;
    }
    try
    {
        handler(exception);
    }
    catch (...)
    {
        ShowException(std::current_exception());
    }
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try
    {
        return QApplication::notify(receiver, event);
    }
    catch (...)
    {
        HandleApplicationException(std::current_exception());
        // Once the exception has been dealt with, the event counts as not handled.
        return false;
    }
}

VApplicationExceptionHandler SetApplicationExceptionHandler(VApplicationExceptionHandler handler)
{
    return std::exchange(InstalledHandler(), std::move(handler));
}

void HandleApplicationException(std::exception_ptr exception)
{
    QCoreApplication* application = QCoreApplication::instance();
    // With no application object there is no event loop to post to, so the handler runs at once on
    // the calling thread.
    if (application == nullptr || QThread::currentThread() == application->thread())
    {
        RunHandler(exception);
        return;
    }
    // The lambda holds its own exception_ptr, which keeps the exception alive until the queued
    // call runs on the application's thread.
    QMetaObject::invokeMethod(
        application, [exception] { RunHandler(exception); }, Qt::QueuedConnection);
}

std::wstring ApplicationExceptionMessage(const std::exception_ptr& exception)
{
    return Detail::ExceptionText(exception).value_or(std::wstring());
}

void ShowException(const std::exception_ptr& exception)
{
    PlainMessageBox(GetApplicationMainForm(), ApplicationExceptionMessage(exception),
                    GetMessageBoxCaption(std::wstring()), MB_OK | MB_ICONERROR);
}

VApplicationExceptionHandlerScope::VApplicationExceptionHandlerScope() : Saved(InstalledHandler()) {}

VApplicationExceptionHandlerScope::~VApplicationExceptionHandlerScope()
{
    InstalledHandler() = std::move(Saved);
}

} // namespace Ostrolux

#pragma once

// The program's application object and its exception handler. No exception may leave a Qt event
// handler: TApplication::notify catches whatever an event handler throws and hands it to the
// application exception handler, which a program replaces (the main window's handler shows the
// exception and ends the program). Until one is installed, and whenever none is, the exception is
// shown with ShowException and the program goes on.
//
// The handler runs on the UI thread: an exception caught in an event of another thread's object is
// handed over to the UI thread first. UI thread only, but for notify itself.

#include <QApplication>
#include <exception>
#include <functional>
#include <string>

namespace Ostrolux
{

class TApplication : public QApplication
{
    Q_OBJECT

public:
    // argc must outlive the object (Qt keeps a reference to it).
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

using VApplicationExceptionHandler = std::function<void(std::exception_ptr)>;

// Installs the handler and returns the one installed before; an empty function puts the default back
// (ShowException alone).
VApplicationExceptionHandler SetApplicationExceptionHandler(VApplicationExceptionHandler handler);
// Hands the exception to the installed handler (on the UI thread; from another thread it is posted
// there). Called by TApplication::notify; code that catches an exception at a boundary of its own
// may call it too.
void HandleApplicationException(std::exception_ptr exception);

// The text an exception shows: the what() text of a standard exception, nothing for any other.
std::wstring ApplicationExceptionMessage(const std::exception_ptr& exception);
// The standard error box of an exception: a plain box with its message (ApplicationExceptionMessage),
// the OK button, the error icon and the program's caption (its FileDescription), over the
// application's main form.
void ShowException(const std::exception_ptr& exception);

// Restores the handler that was installed when the object was made, on every way out of a scope.
class VApplicationExceptionHandlerScope
{
public:
    VApplicationExceptionHandlerScope();
    ~VApplicationExceptionHandlerScope();
    VApplicationExceptionHandlerScope(const VApplicationExceptionHandlerScope&) = delete;
    VApplicationExceptionHandlerScope& operator=(const VApplicationExceptionHandlerScope&) = delete;

private:
    VApplicationExceptionHandler Saved;
};

} // namespace Ostrolux

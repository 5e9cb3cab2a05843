#include "app/OstroluxMain.h"

#include "app/ApplicationContext.h"
#include "app/CatalogueLock.h"
#include "app/MainForm.h"
#include "app/TerminationSignals.h"
#include "foundation/files/File.h"
#include "foundation/files/NetworkShare.h"
#include "foundation/text/Encoding.h"
#include "foundation/threads/Thread.h"
#include "foundation/threads/ThreadPool.h"
#include "platform/InstanceMutex.h"
#include "platform/RuntimeFolder.h"
#include "toolkit/application/Application.h"
#include "toolkit/application/ApplicationMainForm.h"
#include "toolkit/application/FileManager.h"
#include "toolkit/application/SynchronizationContextHost.h"
#include "toolkit/dialogs/MessageBox.h"
#include "toolkit/dialogs/PlainMessageBox.h"
#include "toolkit/drawing/PaletteSystemColors.h"
#include "toolkit/label/ContactAddresses.h"
#include "toolkit/label/MarkupText.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <cerrno>

namespace Ostrolux
{

namespace
{

const wchar_t ProgramCaption[] = L"Ostrolux";
const wchar_t AlreadyRunningMessage[] =
    L"Ostrolux is already running on this computer.\nOnly one instance of "
    L"Ostrolux is allowed to run at a time.";

// Why a folder or the lock file cannot be used, as the boxes below say it.
std::wstring UnusableReason(int error)
{
    return FileErrorReason(error);
}

// The box of an instance lock that could not be taken.
std::wstring InstanceLockMessage(const Platform::VInstanceMutex& lock)
{
    if (lock.State == Platform::VInstanceMutex::AlreadyExists)
        return AlreadyRunningMessage;
    if (lock.Path.empty())
    {
        // Only the private folder under /tmp is left when no runtime folder can be used.
        return L"Ostrolux cannot keep its instance lock in the folder " +
               Utf8ToWide(Platform::FallbackRuntimeFolder()) + L": " + UnusableReason(lock.Error) +
               L".\nOstrolux uses this folder when $XDG_RUNTIME_DIR does not name a folder that only you "
               L"can use.";
    }
    if (lock.Error == ELOOP)
        return L"The instance lock " + Utf8ToWide(lock.Path) +
               L" is a symbolic link, which Ostrolux does not follow.\nRemove the link and start Ostrolux "
               L"again.";
    return L"Ostrolux cannot open its instance lock " + Utf8ToWide(lock.Path) + L": " +
           UnusableReason(lock.Error) + L".";
}

VMarkupText DatabaseFailureMessage()
{
    return VMarkupText(L"Ostrolux failed to initialize database. The database may be corrupted or "
                       L"unusable.[BR]Please contact ") +
           VMarkupText::FromPlainText(SupportEmailAddress) + VMarkupText(L" for further assistance.");
}

// The application object when none exists yet; Qt is given the program's name alone, as the
// program takes no command-line arguments.
std::unique_ptr<TApplication> MakeApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return nullptr;
    static char name[] = "Ostrolux";
    static char* argv[] = {name, nullptr};
    static int argc = 1;
    return std::make_unique<TApplication>(argc, argv);
}

// Ends the message loop once the main window has closed: a close the window refused keeps it open,
// and the loop running. The hide that follows an accepted close is what counts, not the close event:
// the window's close query may ask a question first, and the event loop of that question would run
// a check made at the close event before the answer is known.
class VMainFormCloseWatch : public QObject
{
public:
    explicit VMainFormCloseWatch(QWidget& form) : Form(&form) { form.installEventFilter(this); }
    ~VMainFormCloseWatch() override
    {
        if (Form)
            Form->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A minimised window is hidden by the window system, and stays visible to Qt.
        if (watched == Form && event->type() == QEvent::Hide)
            QMetaObject::invokeMethod(
                this,
                [this]
                {
                    if (Form == nullptr || !Form->isVisible())
                        QCoreApplication::exit(ExitNormal);
                },
                Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QWidget> Form;
};

// Before the message loop runs, the event loops are those of modal boxes (an error that ends the
// start-up, a question): once a termination signal has arrived, the box that shows and every one
// shown later is rejected, so that the start-up goes on to its end with the exit code it gives.
class VStartUpBoxCloser : public QObject
{
public:
    ~VStartUpBoxCloser() override
    {
        if (Closing)
            QCoreApplication::instance()->removeEventFilter(this);
    }

    void CloseAll()
    {
        if (!Closing)
        {
            Closing = true;
            QCoreApplication::instance()->installEventFilter(this);
        }
        if (QWidget* box = QApplication::activeModalWidget())
            Close(box);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
        {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->isModal())
                Close(widget);
        }
        return false;
    }

private:
    // Queued: the box's own event loop runs the close once the box has shown.
    void Close(QWidget* box)
    {
        QMetaObject::invokeMethod(
            box,
            [box]
            {
                if (auto* dialog = qobject_cast<QDialog*>(box))
                    dialog->reject();
                else
                    box->close();
            },
            Qt::QueuedConnection);
    }

    bool Closing = false;
};

// A step of the start-up that runs without an event loop: a termination signal during it (or one
// that came before and was not heard yet) ends the program at once, normally.
template <typename Step> auto Promptly(Step step)
{
    const VPromptTermination prompt(ExitNormal);
    return step();
}

// The message loop's run; whatever ends it, the watchers are gone when it returns, so that the
// shutdown's own close of the main window ends nothing.
class VMessageLoop
{
public:
    explicit VMessageLoop(const VTerminationSignalHandlers& handlers)
        : Signals(handlers,
                  [this]
                  {
                      TerminationRequested = true;
                      if (Running)
                          QCoreApplication::exit(ExitNormal);
                      else
                          StartUpBoxes.CloseAll();
                  }),
          QuitOnLastWindowClosed(QApplication::quitOnLastWindowClosed())
    {
        // The loop ends when the main window closes, whatever other windows show.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    ~VMessageLoop() { QApplication::setQuitOnLastWindowClosed(QuitOnLastWindowClosed); }
    VMessageLoop(const VMessageLoop&) = delete;
    VMessageLoop& operator=(const VMessageLoop&) = delete;

    // Shows the main window and runs the loop until it ends; its exit code.
    int Run(QWidget& mainForm)
    {
        const VMainFormCloseWatch watch(mainForm);
        Promptly([&] { mainForm.show(); });
        if (TerminationRequested)
            return ExitNormal;
        Running = true;
        const int exitCode = QApplication::exec();
        Running = false;
        return exitCode;
    }

private:
    // Closed first: the signals' handler uses it.
    VStartUpBoxCloser StartUpBoxes;
    // Signals that arrive during the start-up are heard by the first event loop that runs.
    VTerminationSignals Signals;
    bool QuitOnLastWindowClosed;
    bool TerminationRequested = false;
    bool Running = false;
};

} // namespace

int OstroluxMain(const VOstroluxMainHooks& hooks)
{
    // Before anything is read: from here on a termination signal ends the program normally.
    const VTerminationSignalHandlers terminationSignals;
    const std::unique_ptr<TApplication> ownApplication = Promptly(MakeApplication);
    const VApplicationExceptionHandlerScope exceptionHandler;
    SetSystemColors(std::make_shared<VPaletteSystemColors>());
    VMessageLoop loop(terminationSignals);

    MaskFpuExceptions();
    SetEnglishLocale();
    NameThreadForDebugging(L"Main thread");

    const WindowsVersion version =
        hooks.GetWindowsVersion ? hooks.GetWindowsVersion() : VOsVersion().GetWindowsVersion();
    if (IsRefusedWindowsVersion(version))
    {
        PlainMessageBox(nullptr, RefusedWindowsVersionMessage(version), ProgramCaption, MB_ICONERROR);
        return ExitRefusedWindowsVersion;
    }

    const Platform::VInstanceMutex instanceLock(Platform::OstroluxRunningName);
    if (instanceLock.State != Platform::VInstanceMutex::Created)
    {
        PlainMessageBox(nullptr, InstanceLockMessage(instanceLock), ProgramCaption, MB_ICONERROR);
        return ExitAlreadyRunning;
    }
    // A start from another session may find another runtime folder: the lock beside the catalogue
    // keeps it away all the same.
    const VCatalogueLock catalogueLock;
    if (catalogueLock.RefusesStartUp())
    {
        PlainMessageBox(nullptr, InstanceLockMessage(*catalogueLock.Lock()), ProgramCaption, MB_ICONERROR);
        return ExitAlreadyRunning;
    }

    // Outlives the context: a scan stopped at teardown still posts its last notification, which is
    // dropped with the queue.
    std::unique_ptr<VSynchronizationContextHost> synchronization;
    try
    {
        std::unique_ptr<VApplicationContext> context = Promptly(
            [&] {
                return hooks.CreateContext ? hooks.CreateContext() : std::make_unique<VApplicationContext>();
            });
        catalogueLock.LogWhenNotHeld();
        if (!Promptly([&] { return context->InitializeDatabase(); }))
        {
            // A catalogue that is read-only, or on a full disk, says so; anything else may be damage.
            const VMarkupText message = context->DatabaseFailureText.empty()
                                            ? DatabaseFailureMessage()
                                            : VMarkupText::FromPlainText(context->DatabaseFailureText);
            ShowMarkupMessage(message, MB_ICONERROR | MB_SETFOREGROUND, std::wstring());
            return ExitDatabaseFailed;
        }

        synchronization = std::make_unique<VSynchronizationContextHost>();
        // "Show in File Explorer" goes to the desktop's file manager.
        InstallShowFilesHook();
        std::unique_ptr<QWidget> mainForm = Promptly(
            [&] { return hooks.CreateMainForm ? hooks.CreateMainForm() : std::make_unique<TMainForm>(); });
        SetApplicationMainForm(mainForm.get());

        const int exitCode = loop.Run(*mainForm);

        if (mainForm->isVisible())
            mainForm->close();
        mainForm.reset();
        SetApplicationMainForm(nullptr);
        SetShowFilesHook(nullptr);
        if (hooks.FreeThreadPools)
            hooks.FreeThreadPools();
        else
            FreeThreadPools();
        context.reset();
        return exitCode;
    }
    catch (...)
    {
        // Unwinding has destroyed the main window and the context before the box shows.
        ShowException(std::current_exception());
        return ExitException;
    }
}

} // namespace Ostrolux

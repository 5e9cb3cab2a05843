#include "app/OstroluxMain.h"

#include "app/ApplicationContext.h"
#include "app/MainForm.h"
#include "app/TerminationSignals.h"
#include "foundation/NetworkShare.h"
#include "foundation/Thread.h"
#include "foundation/ThreadPool.h"
#include "platform/InstanceMutex.h"
#include "toolkit/Application.h"
#include "toolkit/ApplicationMainForm.h"
#include "toolkit/ContactAddresses.h"
#include "toolkit/FileManager.h"
#include "toolkit/MarkupText.h"
#include "toolkit/MessageBox.h"
#include "toolkit/PaletteSystemColors.h"
#include "toolkit/PlainMessageBox.h"
#include "toolkit/SynchronizationContextHost.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace Ostrolux
{

namespace
{

const wchar_t ProgramCaption[] = L"Ostrolux";
const wchar_t AlreadyRunningMessage[] =
    L"Ostrolux is already running on this computer.\nOnly one instance of "
    L"Ostrolux is allowed to run at a time.";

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
// and the loop running.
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
        if (watched == Form && event->type() == QEvent::Close)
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

// The message loop's run; whatever ends it, the watchers are gone when it returns, so that the
// shutdown's own close of the main window ends nothing.
class VMessageLoop
{
public:
    VMessageLoop()
        : Signals(
              [this]
              {
                  TerminationRequested = true;
                  if (Running)
                      QCoreApplication::exit(ExitNormal);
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
        mainForm.show();
        if (TerminationRequested)
            return ExitNormal;
        Running = true;
        const int exitCode = QApplication::exec();
        Running = false;
        return exitCode;
    }

private:
    // Signals that arrive during the start-up are heard by the first event loop that runs.
    VTerminationSignals Signals;
    bool QuitOnLastWindowClosed;
    bool TerminationRequested = false;
    bool Running = false;
};

} // namespace

int OstroluxMain(const VOstroluxMainHooks& hooks)
{
    const std::unique_ptr<TApplication> ownApplication = MakeApplication();
    const VApplicationExceptionHandlerScope exceptionHandler;
    SetSystemColors(std::make_shared<VPaletteSystemColors>());
    VMessageLoop loop;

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
        PlainMessageBox(nullptr, AlreadyRunningMessage, ProgramCaption, MB_ICONERROR);
        return ExitAlreadyRunning;
    }

    // Outlives the context: a scan stopped at teardown still posts its last notification, which is
    // dropped with the queue.
    std::unique_ptr<VSynchronizationContextHost> synchronization;
    try
    {
        std::unique_ptr<VApplicationContext> context =
            hooks.CreateContext ? hooks.CreateContext() : std::make_unique<VApplicationContext>();
        if (!context->InitializeDatabase())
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
        std::unique_ptr<QWidget> mainForm =
            hooks.CreateMainForm ? hooks.CreateMainForm() : std::make_unique<TMainForm>();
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

#include "updater/Program.h"

#include "foundation/text/Encoding.h"
#include "foundation/threads/Thread.h"
#include "toolkit/application/ApplicationMainForm.h"
#include "toolkit/application/SynchronizationContextHost.h"
#include "toolkit/dialogs/MessageBoxFlags.h"
#include "toolkit/dialogs/PlainMessageBox.h"
#include "updater/CommandLine.h"
#include "updater/InstallRecovery.h"
#include "updater/MessageBoxes.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

const wchar_t ApplicationTitle[] = L"Kestrune";

// The application object, whose event delivery shows an exception that leaves a handler instead of
// letting it cross Qt's event loop.
template <typename TBase> class TGuardedApplication : public TBase
{
public:
    using TBase::TBase;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try
        {
            return TBase::notify(receiver, event);
        }
        catch (...)
        {
            ShowException(std::current_exception());
            return false;
        }
    }
};

std::wstring ExceptionMessage(const std::exception_ptr& exception)
{
    try
    {
        std::rethrow_exception(exception);
    }
    catch (const std::exception& e)
    {
        return Ostrolux::NarrowToWide(e.what());
    }
    catch (...)
    {
        return std::wstring();
    }
}

} // namespace

void ShowException(const std::exception_ptr& exception)
{
    const std::wstring message = ExceptionMessage(exception);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
    {
        std::fprintf(stderr, "%s\n", Ostrolux::WideToUtf8(message).c_str());
        return;
    }
    Ostrolux::PlainMessageBox(nullptr, message, ApplicationTitle, Ostrolux::MB_OK | Ostrolux::MB_ICONSTOP);
}

int KestruneMain(int argc, char** argv)
{
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(Ostrolux::Utf8ToWide(argv[i]));
    SetProgramArguments(std::move(arguments));
    int mode = ModeUpdateList;
    if (!ParseMode(mode))
        return -1;

    std::unique_ptr<QCoreApplication> application;
    if (mode == ModeSilentCheck)
        application = std::make_unique<TGuardedApplication<QCoreApplication>>(argc, argv);
    else
        application = std::make_unique<TGuardedApplication<QApplication>>(argc, argv);
    // Numbers are formatted the same whatever locale the application object took from the environment.
    Ostrolux::SetEnglishLocale();
    if (mode != ModeSilentCheck)
        InstallUpdaterDialog();
    const Ostrolux::VSynchronizationContextHost synchronizationHost;

    try
    {
        // An install that was killed part-way is undone or finished before anything else runs. The
        // silent check shows nothing: what it cannot put back waits for a start with a window.
        RecoverInterruptedInstalls(mode != ModeSilentCheck);
        ParseCommandLine();
        if (Ostrolux::GetApplicationMainForm() != nullptr)
            application->exec();
    }
    catch (...)
    {
        ShowException(std::current_exception());
    }
    Ostrolux::SetApplicationMainForm(nullptr);
    return 0;
}

/*
 * Starts the external updater for the main window and reacts to the messages it sends back.
 * CheckForUpdates builds the updater's path from the program-files folder, or the override kept by
 * SetUpdaterProgramFilesFolder, and starts it with the check arguments, telling the user when the
 * file is missing or the start fails. StartUpdateMessages creates the listener that routes each
 * message to WndProc, which records a pending update or reruns the check and then schedules
 * actUpdatesAvailableUpdate to show or hide the offer in the logo toolbar.
 */
#include "app/UpdateCheck.h"

#include "app/ApplicationContext.h"
#include "app/MainForm.h"
#include "foundation/files/FileSystem.h"
#include "foundation/system/Log.h"
#include "toolkit/application/ProcessStart.h"
#include "toolkit/dialogs/MessageBoxFlags.h"
#include "toolkit/dialogs/PlainMessageBox.h"
#include "toolkit/net/UpdateMessages.h"
#include "toolkit/net/WindowMessageListener.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenuBar>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <stdexcept>

namespace Ostrolux
{

namespace
{

const wchar_t UpdaterMissingText[] = L"Ostrolux is unable to check for software updates as Kestrune.exe is "
                                     L"missing. Please reinstall Ostrolux to enable this functionality.";
const wchar_t UpdaterFailedText[] = L"Ostrolux was unable to check for software updates.";

std::optional<std::wstring>& ProgramFilesOverride()
{
    // A function-local static: one override for the whole process, made on first use; nullopt
    // means the program's own folder is used.
    static std::optional<std::wstring> folder;
    return folder;
}

} // namespace

std::wstring GetUpdaterPath(const std::wstring& programFilesFolder)
{
    if (programFilesFolder.empty())
        return std::wstring();
    std::wstring path = programFilesFolder;
    // back() is safe because an empty folder returned above; the check avoids a doubled slash, so
    // "/opt" and "/opt/" give the same path.
    if (path.back() != L'/')
        path += L'/';
    return path + L"Quorvane Software/Quorvane Updater/Kestrune.exe";
}

std::vector<std::wstring> GetUpdaterArguments(bool silent, const std::wstring& fileVersion)
{
    return {silent ? L"/check:silent" : L"/check", L"/OXVersion:" + fileVersion, L"/Beta:false"};
}

std::wstring GetUpdaterProgramFilesFolder()
{
    const std::optional<std::wstring>& folder = ProgramFilesOverride();
    return folder ? *folder : GetProgramFilesFolder();
}

void SetUpdaterProgramFilesFolder(std::optional<std::wstring> folder)
{
    ProgramFilesOverride() = std::move(folder);
}

void TMainForm::CheckForUpdates(bool silent)
{
    const std::wstring updater = GetUpdaterPath(GetUpdaterProgramFilesFolder());
    // An empty path stands for an empty program-files folder and gets the same warning as a
    // missing file.
    if (updater.empty() || !FileExists(updater))
    {
        PlainMessageBox(this, UpdaterMissingText, L"Warning", MB_OK | MB_ICONWARNING);
        return;
    }
    const std::wstring version = GetApplicationContext().Settings.VersionInfo.GetFileVersionText();
    if (!StartProcess(updater, GetUpdaterArguments(silent, version)))
        PlainMessageBox(this, UpdaterFailedText, L"Error", MB_OK | MB_ICONERROR);
}

void TMainForm::StartUpdateMessages()
{
    // The listener is made once; later calls keep it.
    if (UpdateMessages)
        return;
    try
    {
        // When the constructor throws, UpdateMessages stays empty, so a later call tries again.
        UpdateMessages = std::make_unique<VWindowMessageListener>(
            [this](uint32_t message, uint64_t wParam, int64_t lParam) { WndProc(message, wParam, lParam); });
    }
    catch (const std::runtime_error& e)
    {
        // Without a synchronisation context the window cannot hear the updater; it works on without.
        if (VLog* log = CurrentLog)
            log->WriteError(L"The update messages cannot be received.", e);
    }
}

void TMainForm::WndProc(uint32_t message, uint64_t, int64_t lParam)
{
    // A zero message never matches, even when a message getter yields 0.
    if (message != 0 && message == GetOstroluxUpdatesAvailableMessage())
        PendingUpdateType = static_cast<int32_t>(static_cast<uint32_t>(lParam & 0xFFFFFFFF));
    else if (message != 0 && message == GetOstroluxRecheckForUpdatesMessage())
        CheckForUpdates(false);
    // The offer follows at the next idle moment.
    QTimer::singleShot(0, this, [this] { actUpdatesAvailableUpdate(); });
}

void TMainForm::actUpdatesAvailableUpdate()
{
    const bool offered = PendingUpdateType != NoPendingUpdate;
    // Acts only when the offer's state changes; a call with the state already shown leaves the
    // action, text included, as it is.
    if (offered == actUpdatesAvailable->isEnabled())
        return;
    actUpdatesAvailable->setText(QString::fromStdWString(UpdateTypeText(PendingUpdateType) + L" available"));
    actUpdatesAvailable->setEnabled(offered);
    actUpdatesAvailable->setVisible(offered);
    // A tool button outside a toolbar keeps showing when its action hides.
    tbxUpdateAvailable->setVisible(offered);
    // The logo bar in the menu bar's corner takes the offer's width.
    // The menu bar places its corner widget when it is resized.
    tbarLogo->adjustSize();
    // Old and new size are the same; the event only makes the menu bar lay out its corner widget
    // again.
    QResizeEvent resize(tbarMenu->size(), tbarMenu->size());
    QCoreApplication::sendEvent(tbarMenu, &resize);
}

} // namespace Ostrolux

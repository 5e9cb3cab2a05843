// The install of the downloaded files: VUpdater::Install and VUpdater::DoAction.
#include "foundation/files/FileSystem.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Format.h"
#include "platform/MessageBus.h"
#include "toolkit/dialogs/MessageBox.h"
#include "toolkit/dialogs/MessageBoxFlags.h"
#include "toolkit/label/MarkupEscape.h"
#include "toolkit/net/UpdateMessages.h"
#include "updater/FileDescriptors.h"
#include "updater/InstallFiles.h"
#include "updater/InstallJournal.h"
#include "updater/InstallRecovery.h"
#include "updater/InstallTransaction.h"
#include "updater/LogFile.h"
#include "updater/MessageBoxes.h"
#include "updater/RunningProduct.h"
#include "updater/Strings.h"
#include "updater/Updater.h"
#include "updater/Utilities.h"
#include "updater/ZipArchive.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace
{

// The pause between probes in WaitWhileProductRuns after the user clicks OK, so a product that is
// still closing gets a second before it is checked again.
constexpr auto ProductProbeInterval = std::chrono::milliseconds(1000);

// Percent of done in total; 100 for an empty total.
uint8_t Percent(uint64_t done, uint64_t total)
{
    // Capping at 100 covers a done that passes total, as when the summed entry sizes were clamped
    // at UINT64_MAX. The long double keeps done * 100 from overflowing 64 bits. Example: done 3
    // and total 8 give 300 / 8 = 37.5, truncated to 37.
    if (total == 0 || done >= total)
        return 100;
    return static_cast<uint8_t>(static_cast<long double>(done) * 100 / static_cast<long double>(total));
}

// Turns an errno-style code into the exception that DoAction catches, logs and shows in the error
// box.
[[noreturn]] void ThrowFileError(const std::string& what, const std::wstring& path, int error)
{
    throw std::runtime_error(FileErrorText(what, path, error));
}

// The file is the running updater's executable (by its name, in any letter case).
bool IsUpdaterFile(const std::wstring& path)
{
    // Only the file names are compared, so a target of the same name in any folder counts.
    // PlanChanges passes the result to PlanFile.
    return ToUpper(Ostrolux::GetPathFileName(path)) == ToUpper(Ostrolux::GetPathFileName(GetProgramPath()));
}

} // namespace

// The steps run in a fixed order. First it waits for the products to close and recovers earlier
// installs. Then it makes the backup folder and opens the transaction. It checks every file, then
// plans every change, then begins the journal, then stages each file through DoAction. Last it
// commits, runs the installers, marks the journal committed and finishes. Once the transaction is
// open, each failure goes through failWith and its Rollback.
void VUpdater::Install()
{
    SetState(VUpdaterState::Installing);
    const std::wstring heading = L"Installing files for '" + Title + L"'...";
    SetStatusTexts(heading, std::wstring());
    const auto count = static_cast<int64_t>(Files.size());
    SetProgress(0, count);

    // Quorvane must be closed when it is the product. It must also be closed when only the updater
    // is updated and a Quorvane.exe lies in the install folder.
    const bool quorvane =
        IsEqualNoCase(ProductName, L"Quorvane") ||
        (IsUpdaterUpdateOnly &&
         Ostrolux::IsFile(Ostrolux::IncludeTrailingBackslash(InstallFolder) + L"Quorvane.exe"));
    // On a cancel the state stays Installing; WaitWhileProductRuns has already reported the error.
    if (quorvane && !WaitWhileProductRuns(L"Quorvane"))
        return;
    if (IsEqualNoCase(ProductName, L"Ostrolux") && !WaitWhileProductRuns(L"Ostrolux"))
        return;

    WriteLog(L"Installing files.");
    // An install that was killed part-way is undone (or finished) first: otherwise its half-done files
    // would be backed up and replaced.
    const VRecoveryResult recovery = RecoverInterruptedInstalls(true);
    // The backup base lies in the updater program's own folder, not in the install folder.
    const std::wstring baseFolder = Ostrolux::IncludeTrailingBackslash(
        Ostrolux::IncludeTrailingBackslash(GetProgramFolder()) + L"updatebackup");
    WriteLog(L"Creating backup base folder: " + baseFolder);
    const Ostrolux::VDateTime now = Ostrolux::VDateTime::NowLocal();
    // Each run gets its own folder, named by the local date and time to the second.
    const std::wstring backupFolder =
        Ostrolux::IncludeTrailingBackslash(baseFolder + Ostrolux::FormatLocalDate(now, L"yyyy-MM-dd") + L" " +
                                           Ostrolux::FormatLocalTime(now, L"HH.mm.ss"));
    WriteLog(L"Creating specific backup folder: " + backupFolder);
    // The backup folders are the updater's own, as its journal folder is; the copies are written
    // through the new folder's descriptor.
    std::wstring failedFolder;
    std::string refusal;
    // The true asks for the folders to be created. On failure failedFolder names the folder that
    // failed, and refusal holds a reason only when the folder was refused rather than not created.
    const VDescriptor backups(OpenBackupFolder(backupFolder, true, failedFolder, refusal));
    // A negative handle means there is no backup folder; nothing has changed yet, so there is
    // nothing to roll back.
    if (backups.Handle < 0)
    {
        ReportError(refusal.empty() ? L"Could not create the backup folder '" + failedFolder + L"'."
                                    : L"Refusing the backup folder '" + failedFolder + L"': " +
                                          Ostrolux::Utf8ToWide(refusal) + L". Nothing was installed.");
        return;
    }

    // All or nothing: every file is checked and every change planned before the first is made, the
    // plan is written to a journal, the new files are written beside their targets, and only then put
    // in place; a failure on the way puts back what was there, and so does the next start of the
    // updater when the install is killed.
    VInstallTransaction install(InstallFolder);
    // Error is an errno-style code from opening the install folder; no change is planned yet.
    if (install.Error() != 0)
    {
        ReportError(
            Ostrolux::NarrowToWide(FileErrorText("Cannot open the folder", InstallFolder, install.Error())));
        return;
    }
    // The recovery lists install folders whose install is still running; a second install into the
    // same folder is refused.
    if (std::find(recovery.Running.begin(), recovery.Running.end(), install.Folder()) !=
        recovery.Running.end())
    {
        ReportError(L"Another install into '" + install.Folder() + L"' is running.");
        return;
    }
    // Rolls back whatever the transaction holds. It adds to the reason either that nothing
    // changed, or which files could not be put back together with where their backups are.
    // Failures during checking and planning call it too.
    const auto failWith = [&](const std::wstring& reason)
    {
        const std::vector<std::wstring> notRestored = install.Rollback();
        ReportError(reason + L" " +
                    (notRestored.empty() ? std::wstring(L"The product was left as it was.")
                                         : NotRestoredText(notRestored, backupFolder)));
    };
    // Each per-file failure names the update file by its local file name.
    const auto fail = [&](const std::wstring& name)
    { failWith(L"The file '" + name + L"' was not able to be installed."); };
    // One slot per file. CheckFile fills it only for compressed files, and PlanChanges and
    // DoAction reuse it, so each archive is opened and its entries checked once.
    std::vector<std::unique_ptr<VZipArchive>> archives(Files.size());
    // Every file is checked before any is planned, so a bad file anywhere stops the install before
    // a single change is planned.
    for (size_t i = 0; i < Files.size(); ++i)
    {
        if (!CheckFile(*Files[i], install, archives[i]))
        {
            fail(Ostrolux::GetPathFileName(Files[i]->LocalPath));
            return;
        }
    }
    // Planning follows the same targets, in the same order, that StageFile later touches.
    for (size_t i = 0; i < Files.size(); ++i)
    {
        if (!PlanChanges(*Files[i], install, archives[i].get()))
        {
            fail(Ostrolux::GetPathFileName(Files[i]->LocalPath));
            return;
        }
    }
    // Begin writes the plan to the journal and ties it to the backup folder's descriptor. From
    // here an install that is killed can be recovered at the next start.
    if (const std::wstring error = install.Begin(GetJournalFolder(), backupFolder, backups.Handle);
        !error.empty())
    {
        failWith(error + L".");
        return;
    }

    WriteLog(Ostrolux::Format(L"Calling DoAction for %d files.", static_cast<int>(count)));
    // Progress counts files here, but OnArchiveProgress switches it to a 0–100 scale while an
    // archive is extracted; the next file sets the count again.
    for (size_t i = 0; i < Files.size(); ++i)
    {
        VUpdateFileInfo& file = *Files[i];
        SetProgress(static_cast<int64_t>(i), count);
        SetStatusTexts(heading, GetFileActionText(file));
        WriteLog(Ostrolux::Format(L"About to call DoAction for file %d\r\n%s", static_cast<int>(i),
                                  file.GetInfoText()));
        // The callback passes the extraction progress on. OnArchiveProgress never sets abort, so
        // this caller never stops an extraction.
        if (!DoAction(file, install, archives[i].get(), backupFolder,
                      [this](uint8_t percent, bool& abort) { OnArchiveProgress(percent, abort); }))
        {
            fail(Ostrolux::GetPathFileName(file.LocalPath));
            return;
        }
    }

    std::wstring failedTarget;
    int error = 0;
    // Commit puts the staged files in place. On failure it names the target it could not replace
    // and the errno-style code, which the box shows before the rollback.
    if (!install.Commit(failedTarget, error))
    {
        const std::wstring name = Ostrolux::GetPathFileName(failedTarget);
        ShowInstallErrorBox(
            name, Ostrolux::NarrowToWide(FileErrorText("Cannot replace the file", failedTarget, error)));
        fail(name);
        return;
    }
    // Install-only files run only after the commit, so they run from their final place. A failed
    // start still calls Rollback.
    for (const std::unique_ptr<VUpdateFileInfo>& file : Files)
    {
        if (!file->IsInstallOnly)
            continue;
        WriteLog(L"Installer.  Running " + file->LocalPath);
        // RunProgram returns once the program started, without waiting for it to end.
        if (!RunProgram(file->LocalPath, std::wstring(), true, false))
        {
            fail(Ostrolux::GetPathFileName(file->LocalPath));
            return;
        }
    }
    // The journal is marked committed only after the installers started; a nonzero errno-style
    // result still rolls back.
    if (const int error = install.MarkCommitted())
    {
        failWith(Ostrolux::NarrowToWide(
                     FileErrorText("Could not write the install journal", install.JournalPath(), error)) +
                 L".");
        return;
    }
    install.Finish();

    SetState(VUpdaterState::Complete);
    SetProgress(1, 1);
    SetStatusTexts(L"Installation complete", std::wstring());
    WriteLog(L"Update complete");
    // After an update of the updater alone, both products are asked to check for updates again.
    if (IsUpdaterUpdateOnly)
    {
        Platform::BroadcastMessage(Ostrolux::QuorvaneRecheckForUpdatesName, 0, 0);
        Platform::BroadcastMessage(Ostrolux::OstroluxRecheckForUpdatesName, 0, 0);
    }
}

// Each probe releases the product mutex that the probe took. Any result but ProductRunning, error
// states included, ends the wait with true. A running product brings up an OK/Cancel box: Cancel
// reports and returns false, while OK sleeps a second and probes again. Only the first prompt is
// logged.
bool VUpdater::WaitWhileProductRuns(const std::wstring& product)
{
    for (bool first = true;; first = false)
    {
        const int running = IsProductRunning(product);
        ReleaseProductMutex(product);
        if (running != ProductRunning)
            return true;
        if (first)
            WriteLog(product + L" is running, prompting user to close.");
        const int answer = ShowMarkupBox(
            product + L" cannot be updated while it is running.[br/]Please close " + product +
                L" and click OK to continue.",
            L"Attention", Ostrolux::MB_OKCANCEL | Ostrolux::MB_ICONEXCLAMATION | Ostrolux::MB_SETFOREGROUND);
        if (answer != Ostrolux::IDOK)
        {
            ReportError(L"Cannot apply updates while " + product + L" is running, user cancelled.");
            return false;
        }
        std::this_thread::sleep_for(ProductProbeInterval);
    }
}

// Install-only is tested first, so a compressed install-only file shows the installer text.
std::wstring VUpdater::GetFileActionText(const VUpdateFileInfo& file) const
{
    const std::wstring name = Ostrolux::GetPathFileName(file.LocalPath);
    if (file.IsInstallOnly)
        return L"Running the Quorvane installer...";
    if (file.IsCompressed())
        return L"Installing compressed file '" + name + L"'...";
    return L"Installing '" + name + L"'...";
}

// Puts the extraction percent on a 0–100 progress scale; abort is left false.
void VUpdater::OnArchiveProgress(uint8_t percent, bool& /*abort*/)
{
    SetProgress(percent, 100);
}

bool VUpdater::CheckFile(VUpdateFileInfo& file, const VInstallTransaction& install,
                         std::unique_ptr<VZipArchive>& archive)
{
    if (file.TempFileStream == nullptr)
    {
        WriteLog(L"Refusing to install " + file.LocalPath + L": the downloaded file is missing.");
        return false;
    }
    // Over anything but https, anyone on the way may have changed what was downloaded: only the
    // update's digest (checked after the download) vouches for it.
    if (file.Sha256.empty() && !IsEqualNoCase(Left(file.Url, 8), L"https://"))
    {
        WriteLog(L"Refusing to install " + file.LocalPath +
                 L": it was downloaded over plain HTTP without a SHA-256 to check it against.");
        return false;
    }
    const std::wstring folder = Ostrolux::ExcludeTrailingBackslash(Ostrolux::GetPathFolder(file.LocalPath));
    if (file.IsCompressed())
    {
        archive = std::make_unique<VZipArchive>();
        if (!archive->Open(file.TempFileStream->GetHandle()) || !archive->CheckEntries(folder))
        {
            WriteLog(L"Refusing the archive " + file.LocalPath + L": " + archive->ErrorText());
            return false;
        }
    }
    // Every target is reached below the install folder without passing a link.
    std::vector<std::pair<std::wstring, bool>> targets{{file.LocalPath, false}};
    if (archive != nullptr)
    {
        for (const VZipEntry& entry : archive->Entries())
            targets.emplace_back(VZipArchive::TargetPath(folder, entry), entry.IsFolder);
    }
    for (const auto& [target, isFolder] : targets)
    {
        const std::wstring reason = install.CheckTarget(target, isFolder);
        if (!reason.empty())
        {
            WriteLog(L"Refusing to install " + target + L": " + reason + L".");
            return false;
        }
    }
    return true;
}

// First the file's folder is planned. Then comes either the file itself, flagged when it is the
// updater, or for an archive the removal of an existing file of the archive's name. After that
// each entry's folder is planned, plus its file when it is not a folder. The first error stops
// planning and is logged with the target it concerns.
bool VUpdater::PlanChanges(VUpdateFileInfo& file, VInstallTransaction& install, VZipArchive* archive)
{
    // The same changes, in the same order, as StageFile makes.
    const std::wstring folder = Ostrolux::ExcludeTrailingBackslash(Ostrolux::GetPathFolder(file.LocalPath));
    install.PlanFolder(folder, false);
    std::wstring target = file.LocalPath;
    int error = 0;
    if (archive == nullptr)
        error = install.PlanFile(target, IsUpdaterFile(target));
    else if (install.IsFile(target))
        error = install.PlanRemoval(target);
    // The condition skips the loop for a plain file and ends it at the first failed plan.
    for (size_t i = 0; archive != nullptr && error == 0 && i < archive->Entries().size(); ++i)
    {
        const VZipEntry& entry = archive->Entries()[i];
        target = VZipArchive::TargetPath(folder, entry);
        install.PlanFolder(entry.IsFolder ? target : Ostrolux::GetPathFolder(target), true);
        if (!entry.IsFolder)
            error = install.PlanFile(target, false);
    }
    if (error != 0)
        WriteLog(Ostrolux::NarrowToWide(FileErrorText("Cannot install", target, error)));
    return error == 0;
}

// An exception from StageFile, whether from ThrowFileError, a stopped extraction or any other
// std::exception, is logged, shown in the error box and turned into false. A false from StageFile
// after a failed backup is passed on without a box.
bool VUpdater::DoAction(VUpdateFileInfo& file, VInstallTransaction& install, VZipArchive* archive,
                        const std::wstring& backupFolder, const VArchiveProgress& progress)
{
    const std::wstring name = Ostrolux::GetPathFileName(file.LocalPath);
    WriteLog(L"DoAction for file " + name);
    try
    {
        return StageFile(file, install, archive, backupFolder, progress);
    }
    catch (const std::exception& e)
    {
        const std::wstring message = Ostrolux::NarrowToWide(e.what());
        WriteLog(L"Exception in DoAction for file " + name + L": " + message);
        ShowInstallErrorBox(name, message);
        return false;
    }
}

// Both products are probed, but only the first one found running is named, Quorvane first. The
// name and message are escaped so that brackets in them are not read as markup.
void VUpdater::ShowInstallErrorBox(const std::wstring& name, const std::wstring& message)
{
    // A product that still runs is the likely cause: it is named.
    std::wstring running;
    for (const wchar_t* product : {L"Quorvane", L"Ostrolux"})
    {
        const int state = IsProductRunning(product);
        ReleaseProductMutex(product);
        if (state == ProductRunning && running.empty())
            running = std::wstring(product) + L" is still running; please close it. ";
    }
    const std::wstring address = SupportEmailAddress;
    ShowMarkupBox(L"[heading]There was an error updating the file '" + Ostrolux::EscapeMarkup(name) +
                      L"'[/]" + L"[br/]The error message is: [indent][br/]" +
                      Ostrolux::EscapeMarkup(message) +
                      L"[/][br/]Please check that Quorvane and Ostrolux are both closed and try again." +
                      L"[br/]" + running + L"Please contact " + L"[link=\"mailto:" + address + L"\"]" +
                      address + L"[/]" + L" for more information.",
                  L"Quorvane Update", Ostrolux::MB_ICONERROR);
}

// Existing targets are backed up first: the file itself, then each existing file target of an
// archive. Only then are folders made and new files written, each through a replacing file that is
// finished with its mode and time. Each file is then staged, and Commit puts it in place later.
bool VUpdater::StageFile(VUpdateFileInfo& file, VInstallTransaction& install, VZipArchive* archive,
                         const std::wstring& backupFolder, const VArchiveProgress& progress)
{
    const std::wstring name = Ostrolux::GetPathFileName(file.LocalPath);
    const std::wstring folder = Ostrolux::ExcludeTrailingBackslash(Ostrolux::GetPathFolder(file.LocalPath));
    const int source = file.TempFileStream->GetHandle();

    // Backups, each under its path below the install folder, before anything is replaced.
    const auto backUp = [&](const std::wstring& target)
    {
        // The backup path mirrors the target's path below the install folder. Here it only names
        // the copy in the log; install.BackUp writes the copy.
        const std::wstring backupPath = backupFolder + install.RelativePath(target);
        WriteLog(L"Need to back up old file. Copying it to " + backupPath);
        if (const int error = install.BackUp(target))
        {
            WriteLog(
                Ostrolux::NarrowToWide(FileErrorText("Could not back up the file to", backupPath, error)));
            return false;
        }
        return true;
    };
    // A failed backup returns false before any output for this file is created.
    if (install.IsFile(file.LocalPath) && !backUp(file.LocalPath))
        return false;
    if (archive != nullptr)
    {
        for (const VZipEntry& entry : archive->Entries())
        {
            const std::wstring target = VZipArchive::TargetPath(folder, entry);
            if (entry.IsFolder || !install.IsFile(target))
                continue;
            WriteLog(L"Compressed target " + target);
            if (!backUp(target))
                return false;
        }
    }

    if (const int error = install.MakeFolder(folder))
        ThrowFileError("Cannot create the folder", folder, error);
    const auto stage = [&](VReplacingFile& output, const std::wstring& target)
    {
        // EBADF is reported when the output holds no error code of its own.
        if (!install.Stage(output, target))
            ThrowFileError("Cannot write the file", target, output.Error() != 0 ? output.Error() : EBADF);
    };

    if (archive != nullptr)
    {
        // The archive itself is not installed: an archive of that name left from before was saved
        // above and goes (as planned).
        WriteLog(L"File is compressed.");
        WriteLog(L"Extracting file(s)...");
        // Each size adds at most what is left below UINT64_MAX, so the sum saturates instead of
        // wrapping. Example: total UINT64_MAX - 5 and size 10 add only 5.
        uint64_t total = 0;
        for (const VZipEntry& entry : archive->Entries())
            total += std::min<uint64_t>(entry.Size, UINT64_MAX - total);
        uint64_t done = 0;
        // shown starts at -1 so the first report(0) reaches the callback. Since done only grows,
        // repeats are dropped and the callback fires at most 101 times per archive.
        int shown = -1;
        const auto report = [&](uint8_t percent)
        {
            if (percent == shown)
                return;
            shown = percent;
            bool abort = false;
            if (progress)
                progress(percent, abort);
            // An abort from the callback becomes an exception, which DoAction reports as a failure
            // of this file.
            if (abort)
                throw std::runtime_error("The extraction was stopped.");
        };
        report(0);
        for (const VZipEntry& entry : archive->Entries())
        {
            const std::wstring target = VZipArchive::TargetPath(folder, entry);
            const std::wstring targetFolder = entry.IsFolder ? target : Ostrolux::GetPathFolder(target);
            if (const int error = install.MakeFolder(targetFolder))
                ThrowFileError("Cannot create the folder", targetFolder, error);
            if (entry.IsFolder)
                continue;
            // The mode is chosen from the target and the entry's executable flag before the file
            // is created.
            const mode_t mode = install.InstalledMode(target, entry.IsExecutable);
            const std::unique_ptr<VReplacingFile> output = install.Create(target);
            if (output->Error() != 0)
                ThrowFileError("Cannot create the file", target, output->Error());
            // A failed write returns false, which ends the read early.
            const bool read = archive->ReadEntry(entry,
                                                 [&](const char* data, size_t size)
                                                 {
                                                     if (!output->Write(data, size))
                                                         return false;
                                                     done += size;
                                                     report(Percent(done, total));
                                                     return true;
                                                 });
            // A failed read with no write error is the archive's fault, so its error text is
            // thrown; otherwise the output's error code is reported.
            if (!read && output->Error() == 0)
                throw std::runtime_error(Ostrolux::WideToUtf8(archive->ErrorText()));
            if (!read || !output->Finish(mode, Ostrolux::VDateTime::NowUtc()))
                ThrowFileError("Cannot write the file", target, output->Error());
            stage(*output, target);
        }
        // This is the only report of 100 when every entry is empty, because then no chunk is ever
        // written.
        report(100);
        WriteLog(L"Decompression complete.");
        return true;
    }

    // A single file gets the executable mode only when its name ends with ".exe".
    const mode_t mode = install.InstalledMode(file.LocalPath, Ostrolux::EndsWith(name, L".exe", false));
    WriteLog(L"Creating file " + file.LocalPath);
    const std::unique_ptr<VReplacingFile> output = install.Create(file.LocalPath);
    if (output->Error() != 0)
        ThrowFileError("Cannot create the file", file.LocalPath, output->Error());
    // The time is kept on the file info too, so the log and later readers see what was set.
    file.ModifiedTime = Ostrolux::VDateTime::NowUtc();
    if (!output->CopyFrom(source) || !output->Finish(mode, file.ModifiedTime))
        ThrowFileError("Cannot write the file", file.LocalPath, output->Error());
    // The running updater is set aside (as planned) when it is put in place.
    stage(*output, file.LocalPath);
    WriteLog(L"Successfully copied contents, and set modified time to " +
             file.ModifiedTime.ToLocal().ToLocaleString(true));
    return true;
}

// The install of the downloaded files: VUpdater::Install and VUpdater::DoAction.
#include "foundation/Encoding.h"
#include "foundation/FileSystem.h"
#include "foundation/Format.h"
#include "platform/MessageBus.h"
#include "toolkit/MarkupEscape.h"
#include "toolkit/MessageBox.h"
#include "toolkit/MessageBoxFlags.h"
#include "toolkit/UpdateMessages.h"
#include "updater/InstallFiles.h"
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
#include <sys/stat.h>
#include <thread>

namespace
{

constexpr auto ProductProbeInterval = std::chrono::milliseconds(1000);

// Creates the folder; an existing folder counts only when allowExisting.
bool MakeFolder(const std::wstring& folder, bool allowExisting)
{
    const std::string path = Ostrolux::WideToUtf8(folder);
    if (mkdir(path.c_str(), 0700) == 0)
        return true;
    struct stat status;
    return errno == EEXIST && allowExisting && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::wstring WithoutTrailingSlash(std::wstring path)
{
    while (path.size() > 1 && path.back() == L'/')
        path.pop_back();
    return path;
}

bool HasExecuteBits(const std::wstring& path)
{
    struct stat status;
    return stat(Ostrolux::WideToUtf8(path).c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           (status.st_mode & 0111) != 0;
}

// Percent of done in total; 100 for an empty total.
uint8_t Percent(uint64_t done, uint64_t total)
{
    if (total == 0 || done >= total)
        return 100;
    return static_cast<uint8_t>(static_cast<long double>(done) * 100 / static_cast<long double>(total));
}

[[noreturn]] void ThrowFileError(const std::string& what, const std::wstring& path, int error)
{
    throw std::runtime_error(FileErrorText(what, path, error));
}

} // namespace

void VUpdater::Install()
{
    SetState(VUpdaterState::Installing);
    const std::wstring heading = L"Installing files for '" + Title + L"'...";
    SetStatusTexts(heading, std::wstring());
    const auto count = static_cast<int64_t>(Files.size());
    SetProgress(0, count);

    const bool quorvane =
        IsEqualNoCase(ProductName, L"Quorvane") ||
        (IsUpdaterUpdateOnly &&
         Ostrolux::IsFile(Ostrolux::IncludeTrailingBackslash(InstallFolder) + L"Quorvane.exe"));
    if (quorvane && !WaitWhileProductRuns(L"Quorvane"))
        return;
    if (IsEqualNoCase(ProductName, L"Ostrolux") && !WaitWhileProductRuns(L"Ostrolux"))
        return;

    WriteLog(L"Installing files.");
    const std::wstring baseFolder = Ostrolux::IncludeTrailingBackslash(
        Ostrolux::IncludeTrailingBackslash(GetProgramFolder()) + L"updatebackup");
    WriteLog(L"Creating backup base folder: " + baseFolder);
    if (!MakeFolder(baseFolder, true))
    {
        ReportError(L"Could not create the backup folder '" + baseFolder + L"'.");
        return;
    }
    const Ostrolux::VDateTime now = Ostrolux::VDateTime::NowLocal();
    const std::wstring backupFolder =
        Ostrolux::IncludeTrailingBackslash(baseFolder + Ostrolux::FormatLocalDate(now, L"yyyy-MM-dd") + L" " +
                                           Ostrolux::FormatLocalTime(now, L"HH.mm.ss"));
    WriteLog(L"Creating specific backup folder: " + backupFolder);
    if (!MakeFolder(backupFolder, false))
    {
        ReportError(L"Could not create the backup folder '" + backupFolder + L"'.");
        return;
    }

    WriteLog(Ostrolux::Format(L"Calling DoAction for %d files.", static_cast<int>(count)));
    for (size_t i = 0; i < Files.size(); ++i)
    {
        VUpdateFileInfo& file = *Files[i];
        SetProgress(static_cast<int64_t>(i), count);
        SetStatusTexts(heading, GetFileActionText(file));
        WriteLog(Ostrolux::Format(L"About to call DoAction for file %d\r\n%s", static_cast<int>(i),
                                  file.GetInfoText()));
        if (!DoAction(file, backupFolder,
                      [this](uint8_t percent, bool& abort) { OnArchiveProgress(percent, abort); }))
        {
            ReportError(L"The file '" + Ostrolux::GetPathFileName(file.LocalPath) +
                        L"' was not able to be installed.");
            return;
        }
    }

    SetState(VUpdaterState::Complete);
    SetProgress(1, 1);
    SetStatusTexts(L"Installation complete", std::wstring());
    WriteLog(L"Update complete");
    if (IsUpdaterUpdateOnly)
    {
        Platform::BroadcastMessage(Ostrolux::QuorvaneRecheckForUpdatesName, 0, 0);
        Platform::BroadcastMessage(Ostrolux::OstroluxRecheckForUpdatesName, 0, 0);
    }
}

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

std::wstring VUpdater::GetFileActionText(const VUpdateFileInfo& file) const
{
    const std::wstring name = Ostrolux::GetPathFileName(file.LocalPath);
    if (file.IsInstallOnly)
        return L"Running the Quorvane installer...";
    if (file.IsCompressed())
        return L"Installing compressed file '" + name + L"'...";
    return L"Installing '" + name + L"'...";
}

void VUpdater::OnArchiveProgress(uint8_t percent, bool& /*abort*/)
{
    SetProgress(percent, 100);
}

bool VUpdater::DoAction(VUpdateFileInfo& file, const std::wstring& backupFolder,
                        const VArchiveProgress& progress)
{
    const std::wstring name = Ostrolux::GetPathFileName(file.LocalPath);
    WriteLog(L"DoAction for file " + name);
    try
    {
        return InstallFile(file, backupFolder, progress);
    }
    catch (const std::exception& e)
    {
        const std::wstring message = Ostrolux::NarrowToWide(e.what());
        WriteLog(L"Exception in DoAction for file " + name + L": " + message);
        ShowInstallErrorBox(name, message);
        return false;
    }
}

void VUpdater::ShowInstallErrorBox(const std::wstring& name, const std::wstring& message)
{
    const std::wstring address = SupportEmailAddress;
    ShowMarkupBox(
        L"[heading]There was an error updating the file '" + Ostrolux::EscapeMarkup(name) + L"'[/]" +
            L"[br/]The error message is: [indent][br/]" + Ostrolux::EscapeMarkup(message) +
            L"[/][br/]Please check that Quorvane and the help file are both closed and try again." +
            L"[br/]Sometimes Microsoft Document Explorer (dexplore.exe), used for the help file, does "
            L"not quit correctly and " +
            L" needs to be closed from Task Manager. Please contact " + L"[link=\"mailto:" + address +
            L"\"]" + address + L"[/]" + L" for more information.",
        L"Quorvane Update", Ostrolux::MB_ICONERROR);
}

bool VUpdater::InstallFile(VUpdateFileInfo& file, const std::wstring& backupFolder,
                           const VArchiveProgress& progress)
{
    const std::wstring name = Ostrolux::GetPathFileName(file.LocalPath);
    const std::wstring folder = WithoutTrailingSlash(Ostrolux::GetPathFolder(file.LocalPath));
    const std::wstring programPath = GetProgramPath();
    const bool isUpdater = ToUpper(name) == ToUpper(Ostrolux::GetPathFileName(programPath));
    const bool compressed = file.IsCompressed();
    if (file.TempFileStream == nullptr)
        throw std::runtime_error("The downloaded file '" + Ostrolux::WideToUtf8(name) + "' is missing.");
    const int source = file.TempFileStream->GetHandle();

    // The archive is read and checked before anything is touched.
    VZipArchive archive;
    if (compressed && (!archive.Open(source) || !archive.CheckEntries(folder)))
    {
        WriteLog(L"Refusing the archive " + file.LocalPath + L": " + archive.ErrorText());
        return false;
    }

    // A program that nothing vouches for is neither run nor written: over plain HTTP anyone on the way
    // may have changed it, unless the update gave its digest (checked after the download).
    if (file.Sha256.empty() && IsEqualNoCase(Left(file.Url, 7), L"http://"))
    {
        std::wstring what;
        if (file.IsInstallOnly)
            what = L"an installer";
        else if (isUpdater)
            what = L"the updater";
        else if (!compressed && (Ostrolux::EndsWith(name, L".exe", false) || HasExecuteBits(file.LocalPath)))
            what = L"a program";
        else if (compressed &&
                 std::any_of(archive.Entries().begin(), archive.Entries().end(),
                             [&](const VZipEntry& entry)
                             {
                                 return entry.IsExecutable ||
                                        (!entry.IsFolder &&
                                         HasExecuteBits(VZipArchive::TargetPath(folder, entry)));
                             }))
            what = L"an archive holding a program";
        if (!what.empty())
        {
            WriteLog(L"Refusing to install " + file.LocalPath + L": it is " + what +
                     L", downloaded over plain HTTP without a SHA-256 to check it against.");
            return false;
        }
    }

    // Backups, each under its path below the install folder, before anything is replaced.
    const std::wstring installBase = WithoutTrailingSlash(Ostrolux::CanonicalizePath(InstallFolder));
    const auto backUp = [&](const std::wstring& target)
    {
        const std::wstring relative = target.rfind(installBase + L"/", 0) == 0
                                          ? target.substr(installBase.size() + 1)
                                          : Ostrolux::GetPathFileName(target);
        const std::wstring backupPath = backupFolder + relative;
        WriteLog(L"Need to back up old file. Copying it to " + backupPath);
        if (const int error = CopyFileExclusive(target, backupPath))
        {
            WriteLog(
                Ostrolux::NarrowToWide(FileErrorText("Could not back up the file to", backupPath, error)));
            return false;
        }
        return true;
    };
    if (Ostrolux::FileExists(file.LocalPath) && !backUp(file.LocalPath))
        return false;
    if (compressed)
    {
        for (const VZipEntry& entry : archive.Entries())
        {
            const std::wstring target = VZipArchive::TargetPath(folder, entry);
            if (entry.IsFolder || !Ostrolux::IsFile(target))
                continue;
            WriteLog(L"Compressed target " + target);
            if (!backUp(target))
                return false;
        }
    }

    if (!Ostrolux::DirectoryExists(folder) && !Ostrolux::CreateDirectories(folder, false))
        ThrowFileError("Cannot create the folder", folder, errno);

    if (compressed)
    {
        WriteLog(L"File is compressed.");
        // The archive itself is not installed: an archive of that name left from before was saved
        // above and goes.
        if (Ostrolux::FileExists(file.LocalPath))
            DeleteFileLogged(file.LocalPath);
        WriteLog(L"Extracting file(s)...");
        uint64_t total = 0;
        for (const VZipEntry& entry : archive.Entries())
            total += std::min<uint64_t>(entry.Size, UINT64_MAX - total);
        uint64_t done = 0;
        int shown = -1;
        const auto report = [&](uint8_t percent)
        {
            if (percent == shown)
                return;
            shown = percent;
            bool abort = false;
            if (progress)
                progress(percent, abort);
            if (abort)
                throw std::runtime_error("The extraction was stopped.");
        };
        report(0);
        for (const VZipEntry& entry : archive.Entries())
        {
            const std::wstring target = VZipArchive::TargetPath(folder, entry);
            if (entry.IsFolder)
            {
                if (!Ostrolux::CreateDirectories(target, true))
                    ThrowFileError("Cannot create the folder", target, EEXIST);
                continue;
            }
            if (!Ostrolux::CreateDirectories(Ostrolux::GetPathFolder(target), true))
                ThrowFileError("Cannot create the folder", Ostrolux::GetPathFolder(target), EEXIST);
            const mode_t mode = InstalledFileMode(target, entry.IsExecutable);
            VReplacingFile output(target);
            if (output.Error() != 0)
                ThrowFileError("Cannot create the file", target, output.Error());
            const bool read = archive.ReadEntry(entry,
                                                [&](const char* data, size_t size)
                                                {
                                                    if (!output.Write(data, size))
                                                        return false;
                                                    done += size;
                                                    report(Percent(done, total));
                                                    return true;
                                                });
            if (!read && output.Error() == 0)
                throw std::runtime_error(Ostrolux::WideToUtf8(archive.ErrorText()));
            if (!read || !output.Finish(mode, Ostrolux::VDateTime::NowUtc()) || !output.Commit())
                ThrowFileError("Cannot write the file", target, output.Error());
        }
        report(100);
        WriteLog(L"Decompression complete.");
        return true;
    }

    const mode_t mode = InstalledFileMode(file.LocalPath, Ostrolux::EndsWith(name, L".exe", false));
    WriteLog(L"Creating file " + file.LocalPath);
    VReplacingFile output(file.LocalPath);
    if (output.Error() != 0)
        ThrowFileError("Cannot create the file", file.LocalPath, output.Error());
    file.ModifiedTime = Ostrolux::VDateTime::NowUtc();
    if (!output.CopyFrom(source) || !output.Finish(mode, file.ModifiedTime))
        ThrowFileError("Cannot write the file", file.LocalPath, output.Error());

    if (isUpdater)
    {
        // The new updater is complete on the disk before the running one is moved aside.
        WriteLog(L"Updating the updater itself. Renaming old file.");
        const std::wstring setAside = programPath + L"_";
        if (Ostrolux::IsFile(setAside))
            DeleteFileLogged(setAside);
        if (rename(Ostrolux::WideToUtf8(file.LocalPath).c_str(), Ostrolux::WideToUtf8(setAside).c_str()) != 0)
        {
            WriteLog(L"Error calling MoveFile for old version of updater. Local path: " + file.LocalPath +
                     L" New path: " + setAside);
            return false;
        }
        if (!output.Commit())
        {
            const int error = output.Error();
            rename(Ostrolux::WideToUtf8(setAside).c_str(), Ostrolux::WideToUtf8(file.LocalPath).c_str());
            ThrowFileError("Cannot write the file", file.LocalPath, error);
        }
    }
    else if (!output.Commit())
        ThrowFileError("Cannot write the file", file.LocalPath, output.Error());
    WriteLog(L"Successfully copied contents, and set modified time to " +
             file.ModifiedTime.ToLocal().ToLocaleString(true));

    if (file.IsInstallOnly)
    {
        WriteLog(L"Installer.  Running " + file.LocalPath);
        return RunProgram(file.LocalPath, std::wstring(), true, false);
    }
    return true;
}

/*
 * Holds the engine's core: starting, retrying, the setters behind the state, texts, progress and
 * rate, error reporting, and the private work folder. Start reads the update and then runs the
 * downloads, while Retry runs again the step recorded in FailedState. Each setter compares before
 * it stores and calls Notify, so ChangeCallback fires only on a real change and the window redraws
 * from the getters. ReportError is the single way into Error and keeps the step that failed for
 * CanRetry.
 */
#include "updater/Updater.h"

#include "foundation/files/FileSystem.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Format.h"
#include "platform/RuntimeFolder.h"
#include "updater/AsyncDownload.h"
#include "updater/FileDescriptors.h"
#include "updater/LogFile.h"
#include "updater/Strings.h"

#include <fcntl.h>
#include <unistd.h>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace
{

std::wstring TrueFalse(bool value)
{
    return value ? L"True" : L"False";
}

} // namespace

std::wstring CreateGuidText()
{
    // to_string yields 36 lower-case hex digits and hyphens; ToUpper and the braces give the
    // 38-character form.
    boost::uuids::random_generator generator;
    const std::string text = boost::uuids::to_string(generator());
    return L"{" + ToUpper(Ostrolux::Utf8ToWide(text)) + L"}";
}

// ---- VUpdateFileInfo

bool VUpdateFileInfo::IsCompressed() const
{
    // The upper-case comparison makes "a.zip", "a.Zip" and "a.ZIP" all count as archives.
    return ToUpper(L"." + Ostrolux::GetFileExtension(LocalPath)) == L".ZIP";
}

std::wstring VUpdateFileInfo::GetInfoText() const
{
    // An invalid time is formatted as it is, without a conversion to local time.
    const std::wstring time = ModifiedTime.IsValid() ? ModifiedTime.ToLocal().ToLocaleString(true)
                                                     : ModifiedTime.ToLocaleString(true);
    return L"Local path: " + LocalPath + L"\r\n" + L"Temp file path: " + TempFilePath + L"\r\n" +
           L"Temp file stream is NULL: " + TrueFalse(TempFileStream == nullptr) + L"\r\n" +
           L"Modified time: " + time + L"\r\n" + L"Size in bytes: " + std::to_wstring(SizeInBytes) + L"\r\n" +
           L"Downloaded bytes: " + std::to_wstring(DownloadedBytes) + L"\r\n" + L"Is install only: " +
           TrueFalse(IsInstallOnly) + L"\r\n" + L"Is updater update only: " + TrueFalse(IsUpdaterUpdateOnly) +
           L"\r\n" + L"Is compressed: " + TrueFalse(IsCompressed()) + L"\r\n";
}

// ---- VUpdater

VUpdater::VUpdater(VCallback change, VCallback continueCallback)
    : ChangeCallback(std::move(change)), ContinueCallback(std::move(continueCallback))
{
}

VUpdater::~VUpdater()
{
    WriteLog(L"VUpdater destructor.");
    // The download goes first, so none of its callbacks can write into a stream that Files.clear()
    // then closes.
    CurrentDownload.reset();
    Files.clear();
    if (!TempPath.empty() && Ostrolux::DirectoryExists(TempPath))
    {
        WriteLog(L"Deleting temporary path " + TempPath);
        // rmdir removes the folder only when it is empty; its result is not checked.
        rmdir(Ostrolux::WideToUtf8(TempPath).c_str());
    }
}

void VUpdater::Start()
{
    // A failure here happens in Idle, so FailedState becomes Idle and CanRetry stays false.
    if (ReadUpdateInfo())
        Download();
    else
        ReportError(L"Unexpected error: Failed to get download information");
}

void VUpdater::OnContinue()
{
    DownloadNextFile();
}

bool VUpdater::CanRetry() const
{
    // FailedState Idle means the error came before any download, e.g. an unreadable update
    // description.
    return State == VUpdaterState::Error && FailedState != VUpdaterState::Idle &&
           FailedState != VUpdaterState::Complete;
}

void VUpdater::Retry()
{
    // A download retry goes through Download, which restarts at the first file and fetches every
    // file again.
    if (FailedState == VUpdaterState::Installing)
        Install();
    else if (FailedState == VUpdaterState::Downloading)
        Download();
}

void VUpdater::GetStatusTexts(std::wstring& heading, std::wstring& detail) const
{
    heading = StatusHeading;
    detail = StatusDetail;
}

void VUpdater::GetProgress(int64_t& position, int64_t& maximum) const
{
    position = ProgressPosition;
    maximum = ProgressMax;
}

void VUpdater::Notify()
{
    if (ChangeCallback)
        ChangeCallback();
}

void VUpdater::SetState(VUpdaterState state)
{
    // This setter and the three below it return early on unchanged values, so repeated progress
    // callbacks with equal numbers cause no redraws.
    if (State == state)
        return;
    State = state;
    Notify();
}

void VUpdater::SetProgress(int64_t position, int64_t maximum)
{
    if (position == ProgressPosition && maximum == ProgressMax)
        return;
    ProgressPosition = position;
    ProgressMax = maximum;
    Notify();
}

void VUpdater::SetBytesPerSecond(int32_t bytesPerSecond)
{
    if (bytesPerSecond == BytesPerSecond)
        return;
    BytesPerSecond = bytesPerSecond;
    Notify();
}

void VUpdater::SetStatusTexts(const std::wstring& heading, const std::wstring& detail)
{
    if (heading == StatusHeading && detail == StatusDetail)
        return;
    StatusHeading = heading;
    StatusDetail = detail;
    Notify();
}

void VUpdater::ReportError(const std::wstring& message)
{
    // Only the first error records FailedState; a second error while in Error keeps the step that
    // failed and just replaces the message.
    if (State != VUpdaterState::Error)
    {
        FailedState = State;
        State = VUpdaterState::Error;
        Notify();
    }
    SetStatusTexts(L"An error occurred", message);
    WriteLog(L"Error: " + message);
}

void VUpdater::LogFileInfos()
{
    for (size_t i = 0; i < Files.size(); ++i)
        WriteLog(Ostrolux::Format(L"File %d:\r\n%s", static_cast<int>(i), Files[i]->GetInfoText()));
}

std::wstring VUpdater::GetTempFolder()
{
    // The folder is reused while it exists; otherwise a new GUID name is used, not the old one.
    if (!TempPath.empty() && Ostrolux::DirectoryExists(TempPath))
        return TempPath;
    std::wstring base = Ostrolux::GetEnvironmentValue(L"TMPDIR");
    // An unset or relative TMPDIR falls back to /tmp.
    if (base.empty() || base.front() != L'/')
        base = L"/tmp";
    const std::wstring folder = Ostrolux::IncludeTrailingBackslash(base) + CreateGuidText();
    // Made private and checked: nobody else may put files into or take them out of the folder that
    // holds the downloaded programs.
    if (const int error = Platform::PreparePrivateFolder(Ostrolux::WideToUtf8(folder)))
    {
        WriteLog(L"Could not create temporary folder " + folder + L": " +
                 Ostrolux::NarrowToWide(Ostrolux::SystemErrorMessage(error)));
        // The empty result makes CreateTempFileStream fail for the file that asked.
        return std::wstring();
    }
    // Its entry goes out to the disk like that of every folder the updater makes. What it holds is
    // downloaded again after a power cut, so a sync that fails stops nothing.
    const std::string parent = Ostrolux::WideToUtf8(base);
    if (const VDescriptor above(open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)); above.Handle >= 0)
        SyncFolder(above.Handle);
    // TempPath is set only after success, so a failed attempt is tried again at the next call.
    TempPath = folder;
    WriteLog(L"Created temporary folder " + TempPath);
    return TempPath;
}

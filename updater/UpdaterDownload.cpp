// The downloads of the update's files: VUpdater::Download and the steps it runs.
#include "foundation/files/File.h"
#include "foundation/files/FileSystem.h"
#include "foundation/hash/Sha256.h"
#include "foundation/text/Encoding.h"
#include "toolkit/net/AsyncDownload.h"
#include "updater/AsyncDownload.h"
#include "updater/FileDescriptors.h"
#include "updater/InstallFiles.h"
#include "updater/LogFile.h"
#include "updater/Updater.h"
#include "updater/Utilities.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <unistd.h>
#include <vector>

namespace
{

// The 32-bit count wraps after about 49.7 days; the unsigned subtraction in GetSecondsRemaining
// still yields the right elapsed time across one wrap.
uint32_t TickCount()
{
    return static_cast<uint32_t>(Ostrolux::Detail::TickMilliseconds());
}

// The SHA-256 of the whole open file as lower-case hexadecimal text; empty when it cannot be read.
std::wstring FileDigest(int descriptor)
{
    Ostrolux::VSha256 sha;
    const bool read = ReadWholeFile(descriptor,
                                    [&sha](const char* data, size_t size)
                                    {
                                        sha.Update(data, size);
                                        return true;
                                    });
    // Lower-case hex; OnDownloadComplete compares this text unchanged with the update's digest.
    return read ? Ostrolux::Utf8ToWide(DigestText(sha.Final())) : std::wstring();
}

} // namespace

void VUpdater::Download()
{
    WriteLog(L"Starting to download.  Current file info:");
    if (TotalBytes == 0)
    {
        // In Idle this error is not retryable; during a retry FailedState stays Downloading.
        ReportError(L"total bytes is 0");
        return;
    }
    // The check comes before any byte is fetched, so an install that cannot write wastes no
    // download.
    if (!CheckFoldersWritable())
        return;
    LogFileInfos();
    SetState(VUpdaterState::Downloading);
    SetStatusTexts(L"Downloading files for '" + Title + L"'...", std::wstring());
    // On the first run DownloadedBytes is 0, so the bar starts empty.
    SetProgress(DownloadedBytes, TotalBytes);
    // DownloadNextFile increments first, so -1 makes it start at file 0.
    CurrentFileIndex = -1;
    // Restarted on each run, so the time remaining of a retry is measured from the retry.
    DownloadStartTicks = TickCount();
    DownloadNextFile();
}

bool VUpdater::CheckFoldersWritable()
{
    // The files go to the install folder; the backups and the log beside the updater.
    for (const std::wstring& folder : {InstallFolder, GetProgramFolder()})
    {
        if (!IsFolderWritable(folder))
        {
            ReportError(L"Cannot install into '" + folder + L"': the folder is not writable.");
            return false;
        }
    }
    return true;
}

void VUpdater::DownloadNextFile()
{
    CurrentDownload.reset();
    ++CurrentFileIndex;
    // Past the last file the install starts; index -1 makes late download callbacks fall outside
    // the range checks and be ignored.
    if (CurrentFileIndex == static_cast<int32_t>(Files.size()))
    {
        CurrentFileIndex = -1;
        Install();
        return;
    }
    VUpdateFileInfo& file = *Files[static_cast<size_t>(CurrentFileIndex)];
    const std::wstring name = Ostrolux::GetPathFileName(file.LocalPath);
    if (!CreateTempFileStream(file, GetTempFolder()))
    {
        ReportError(L"Could not save the file '" + name + L"' to a temporary location.");
        return;
    }
    // A stream kept from an earlier run starts empty again, so nothing of that run stays behind the
    // new bytes.
    if (ftruncate(file.TempFileStream->GetHandle(), 0) != 0)
    {
        ReportError(L"Could not save the file '" + name + L"' to a temporary location.");
        return;
    }
    // ftruncate leaves the file offset where it was, so the stream is moved back to the start.
    file.TempFileStream->Seek(0);
    CurrentDownload = std::make_unique<VAsyncDownload>(
        file.Url, file.TempFileStream.get(), false, [this] { OnDownloadComplete(); },
        [this](int64_t bytes, int32_t rate) { OnDownloadProgress(bytes, rate); }, false);
    SetStatusTexts(StatusHeading, L"Downloading '" + name + L"'...");
}

bool VUpdater::CreateTempFileStream(VUpdateFileInfo& file, const std::wstring& folder)
{
    // A retry downloads into the stream of the run before.
    if (file.TempFileStream != nullptr)
    {
        WriteLog(L"Error creating temporary file stream " + file.TempFilePath);
        return true;
    }
    const std::wstring name = Ostrolux::GetPathFileName(file.LocalPath);
    WriteLog(L"Attempting to create temporary file stream " + Ostrolux::IncludeTrailingBackslash(folder) +
             name);
    std::wstring path;
    // An empty folder (from a failed GetTempFolder) gives -1 without trying to create a file.
    const int handle = folder.empty() ? -1 : CreateUniqueFile(folder, name, "", path);
    if (handle < 0)
    {
        WriteLog(L"Error creating temporary file stream " + Ostrolux::IncludeTrailingBackslash(folder) +
                 name);
        return false;
    }
    // The open stream is all that is needed of the file: without its name nobody can open it, and
    // it goes when the stream is closed.
    unlink(Ostrolux::WideToUtf8(path).c_str());
    file.TempFilePath = path;
    file.TempFileStream = std::make_unique<VHandleStream>(handle);
    WriteLog(L"Created temporary file stream " + path);
    return true;
}

void VUpdater::OnDownloadProgress(int64_t bytes, int32_t bytesPerSecond)
{
    // Ignores callbacks that come while no file is being downloaded.
    if (CurrentFileIndex < 0 || CurrentFileIndex >= static_cast<int32_t>(Files.size()))
        return;
    Files[static_cast<size_t>(CurrentFileIndex)]->DownloadedBytes = bytes;
    int64_t sum = 0;
    for (const auto& file : Files)
        sum += file->DownloadedBytes;
    DownloadedBytes = sum;
    // Sizes 100 and 50 give TotalBytes 150; with file 0 done and 20 bytes of file 1, the position
    // is 120. The min keeps it at most 150 even if more bytes arrive.
    SetProgress(std::min(sum, TotalBytes), TotalBytes);
    SetBytesPerSecond(bytesPerSecond);
}

void VUpdater::OnDownloadComplete()
{
    if (CurrentFileIndex < 0 || CurrentFileIndex >= static_cast<int32_t>(Files.size()))
        return;
    VUpdateFileInfo& file = *Files[static_cast<size_t>(CurrentFileIndex)];
    // Without a download object the status is 0, which fails the 2xx check below.
    const long status = CurrentDownload != nullptr ? CurrentDownload->GetHttpStatus() : 0;
    std::wstring reason;
    bool damaged = false;
    // The checks run in order: the HTTP status, then the size both as counted and as written, then
    // the digest only when the update gives one.
    if (status < 200 || status > 299)
        reason = L"the server answered with the status " + std::to_wstring(status);
    else if (file.DownloadedBytes != file.SizeInBytes ||
             file.TempFileStream->GetSize() != static_cast<uint64_t>(file.SizeInBytes))
        reason = L"received " + std::to_wstring(file.DownloadedBytes) + L" of " +
                 std::to_wstring(file.SizeInBytes) + L" bytes";
    else if (!file.Sha256.empty())
    {
        const std::wstring digest = FileDigest(file.TempFileStream->GetHandle());
        if (digest != file.Sha256)
        {
            reason = L"its SHA-256 is " + digest + L", not " + file.Sha256;
            // All of it arrived, but not as it was sent.
            damaged = true;
        }
    }
    if (reason.empty())
    {
        // The next file starts from the window's event loop after this callback of CurrentDownload
        // returns, because DownloadNextFile resets CurrentDownload.
        if (ContinueCallback)
            ContinueCallback();
        return;
    }
    WriteLog(L"The download of " + file.Url + L" failed: " + reason + L".");
    const std::wstring name = Ostrolux::GetPathFileName(file.LocalPath);
    ReportError(damaged ? L"The file '" + name +
                              L"' was damaged in transfer and was not installed. Please try again."
                        : L"The file '" + name + L"' was not completely downloaded. Please try again.");
    // Resetting the count keeps the failed file's bytes out of the progress sum of a retry.
    file.DownloadedBytes = 0;
}

int32_t VUpdater::GetSecondsRemaining() const
{
    const uint32_t elapsed = (TickCount() - DownloadStartTicks) / 1000;
    // Returns -1 with nothing to measure: no total or no byte received yet.
    if (TotalBytes <= 0)
        return -1;
    const float fraction = static_cast<float>(DownloadedBytes) / static_cast<float>(TotalBytes);
    if (!(fraction > 0))
        return -1;
    // 30 s elapsed for 25 of 100 bytes gives fraction 0.25, an estimated total of 120 s, and 90 s
    // remaining; the min keeps the total within int32_t.
    const double whole = std::trunc(static_cast<double>(static_cast<float>(elapsed) / fraction));
    return static_cast<int32_t>(std::min(whole, double{INT32_MAX})) - static_cast<int32_t>(elapsed);
}

#pragma once

// The install engine of Kestrune's install process: it reads the update that the window process
// hands over on the channel (platform/NamedPipe.h), downloads the update's files one after the other
// into a private work folder, and installs them: a backup of every file it replaces, the updater's
// own executable set aside, archives unpacked, installers started; all or nothing: every file is
// checked before the first is written, and a failure puts back what was replaced
// (updater/InstallTransaction.h). It draws nothing: it keeps a
// state, two status texts, a progress and a rate, and tells its window through two callbacks when
// any of them changed (ChangeCallback) and when the next download may start (ContinueCallback, which
// the window answers, from its event loop, with OnContinue).
//
// Failures never leave the engine as exceptions: each one puts it into the Error state with the
// heading "An error occurred" and a message, which is also logged (updater/LogFile.h). An error
// while downloading or installing can be retried; one before that cannot.
//
// Everything runs on the UI thread, the downloads' callbacks included (updater/AsyncDownload.h).

#include "foundation/time/DateTime.h"
#include "updater/Stream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class VAsyncDownload;
class VInstallTransaction;
class VZipArchive;

enum class VUpdaterState : int32_t
{
    Idle = 0,
    Downloading = 1,
    Installing = 2,
    Complete = 3,
    Error = 4,
};

// One file of the update.
class VUpdateFileInfo
{
public:
    // Where the file is downloaded from.
    std::wstring Url;
    // Where it is installed: a canonical path below the update's install folder.
    std::wstring LocalPath;
    // The downloaded bytes, in a file of the work folder that has no name any more (it disappears
    // with the stream); kept until the engine goes, for the install and for a retry.
    std::unique_ptr<VHandleStream> TempFileStream;
    std::wstring TempFilePath;
    int64_t SizeInBytes = 0;
    // The last-write time given to the installed file (UTC): the time it was written.
    Ostrolux::VDateTime ModifiedTime;
    int64_t DownloadedBytes = 0;
    // The installer program of an installer update.
    bool IsInstallOnly = false;
    // The first file of an update of the updater itself.
    bool IsUpdaterUpdateOnly = false;
    // The SHA-256 of the file as 64 hexadecimal digits, empty when the update names none. A file
    // with a digest is installed only when its bytes match it; one downloaded over anything but
    // https is installed only with a digest.
    std::wstring Sha256;

    // The extension of LocalPath is ".zip", in any letter case.
    bool IsCompressed() const;
    // The record as log text: nine lines, each ending with "\r\n".
    std::wstring GetInfoText() const;
};

class VUpdater
{
public:
    using VCallback = std::function<void()>;
    // Called while an archive is extracted, with the progress of the whole archive in percent; may
    // set abort to stop the extraction.
    using VArchiveProgress = std::function<void(uint8_t percent, bool& abort)>;

    // Both callbacks are called synchronously on the UI thread; neither may destroy the engine.
    VUpdater(VCallback change, VCallback continueCallback);
    // Stops a running download, closes the temporary files and removes the work folder when it is
    // empty.
    ~VUpdater();
    VUpdater(const VUpdater&) = delete;
    VUpdater& operator=(const VUpdater&) = delete;

    // ---- what the window calls

    // Reads the update from the channel and starts the downloads.
    void Start();
    // The next download (the window's answer to ContinueCallback).
    void OnContinue();
    // The engine is in Error after an error while downloading or installing.
    bool CanRetry() const;
    // Runs the step that failed again: every download, or the whole install.
    void Retry();

    VUpdaterState GetState() const { return State; }
    void GetStatusTexts(std::wstring& heading, std::wstring& detail) const;
    void GetProgress(int64_t& position, int64_t& maximum) const;
    int32_t GetBytesPerSecond() const { return BytesPerSecond; }
    // Seconds left by the downloads so far; -1 before the first byte.
    int32_t GetSecondsRemaining() const;

    // ---- the engine's steps (public for the tests)

    // Reads the update description from the channel; false (the error reported) when it cannot be
    // read or does not hold together.
    bool ReadUpdateInfo();
    void Download();
    void DownloadNextFile();
    // Gives the record its temporary file in folder (or keeps the one it has); false when it has none.
    bool CreateTempFileStream(VUpdateFileInfo& file, const std::wstring& folder);
    void OnDownloadProgress(int64_t bytes, int32_t bytesPerSecond);
    void OnDownloadComplete();
    void Install();
    // Whether the file can be installed, asked of every file before the first is written: its bytes
    // are there, they come over https or with a digest, an archive's entries all stay inside their
    // folder, and every target is reached below the install folder without passing a link. False
    // (the reason logged) when not; an archive is opened into archive.
    bool CheckFile(VUpdateFileInfo& file, const VInstallTransaction& install,
                   std::unique_ptr<VZipArchive>& archive);
    // Plans the changes that installing the file makes (the folders, the files written and removed);
    // false (the reason logged) when one cannot be planned. archive is the file's archive from
    // CheckFile, null for a plain file.
    bool PlanChanges(VUpdateFileInfo& file, VInstallTransaction& install, VZipArchive* archive);
    // Backs up what the file replaces and writes its new files into the install, to be put in place
    // when every file has been written; false when that failed (the reason logged, and for a failed
    // write shown). archive is the file's archive from CheckFile, null for a plain file.
    bool DoAction(VUpdateFileInfo& file, VInstallTransaction& install, VZipArchive* archive,
                  const std::wstring& backupFolder, const VArchiveProgress& progress);
    std::wstring GetFileActionText(const VUpdateFileInfo& file) const;
    void OnArchiveProgress(uint8_t percent, bool& abort);

    void ReportError(const std::wstring& message);
    void SetStatusTexts(const std::wstring& heading, const std::wstring& detail);
    // The work folder "${TMPDIR:-/tmp}/{GUID}", created with mode 0700 at the first call (and again
    // when it has gone); empty when it cannot be made private.
    std::wstring GetTempFolder();
    void LogFileInfos();

    // ---- the engine's values

    VCallback ChangeCallback;
    VCallback ContinueCallback;
    VUpdaterState State = VUpdaterState::Idle;
    VUpdaterState FailedState = VUpdaterState::Idle;
    std::wstring StatusHeading = L"Waiting for Quorvane...";
    std::wstring StatusDetail;
    int64_t ProgressMax = 0;
    int64_t ProgressPosition = 0;
    // The tick count (milliseconds, wrapping) when the downloads started.
    uint32_t DownloadStartTicks = 0;
    int64_t DownloadedBytes = 0;
    int64_t TotalBytes = 0;
    int32_t BytesPerSecond = 0;
    bool IsInstallOnly = false;
    bool IsUpdaterUpdateOnly = false;
    std::wstring TempPath;
    std::wstring Title;
    std::wstring InstallFolder;
    std::wstring ProductName;
    std::vector<std::unique_ptr<VUpdateFileInfo>> Files;
    int32_t CurrentFileIndex = -1;
    std::unique_ptr<VAsyncDownload> CurrentDownload;

private:
    void SetState(VUpdaterState state);
    void SetProgress(int64_t position, int64_t maximum);
    void SetBytesPerSecond(int32_t bytesPerSecond);
    void Notify();
    // Whether every file the update writes can be written; reports the error when not.
    bool CheckFoldersWritable();
    // The Quorvane and Ostrolux checks of the install: false (the error reported) when the user
    // cancels while the product runs.
    bool WaitWhileProductRuns(const std::wstring& product);
    // The step of DoAction that may throw.
    bool StageFile(VUpdateFileInfo& file, VInstallTransaction& install, VZipArchive* archive,
                   const std::wstring& backupFolder, const VArchiveProgress& progress);
    void ShowInstallErrorBox(const std::wstring& name, const std::wstring& message);
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": a new random GUID in upper-case hexadecimal.
std::wstring CreateGuidText();

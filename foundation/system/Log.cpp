#include "foundation/system/Log.h"

#include "foundation/files/File.h"
#include "foundation/files/FileSystem.h"
#include "foundation/files/PrivateMode.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Format.h"
#include "foundation/threads/BlockingQueue.h"
#include "foundation/threads/Thread.h"
#include "platform/FileWrite.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace Ostrolux
{

VCurrentLog CurrentLog;

std::wstring ToString(LogLevel level)
{
    switch (level)
    {
    case LogLevel::Debug:
        return L"DEBUG";
    case LogLevel::Verbose:
        return L"VERBOSE";
    case LogLevel::Info:
        return L"INFO";
    case LogLevel::Warning:
        return L"WARNING";
    case LogLevel::Error:
        return L"ERROR";
    }
    return L"Unknown level";
}

namespace
{

using VLogQueue = VBlockingQueue<VLogEntry>;

// The text of one entry as it goes into the file, in UTF-8.
std::string EntryBytes(const VLogEntry& entry)
{
    std::wstring line = L"[" + entry.Time.ToLocaleString(false) + L"] " + entry.Text + L"\n";
    if (entry.Text.back() != L'\n')
        line += L"\n";
    return WideToUtf8(line);
}

} // namespace

// Writes the queued entries into the file of the day and prunes old files whenever it opens one.
class VLogFileWriterThread : public VThread
{
public:
    VLogFileWriterThread(const std::wstring& folder, uint64_t keepCount, VLogQueue& queue,
                         const VLog::VClock& clock)
        : VThread(L"Log writer", tpNormal), KeepCount(keepCount), Folder(folder), Queue(&queue), Clock(clock)
    {
    }

    ~VLogFileWriterThread() override
    {
        WaitFor();
        CloseFile();
    }

protected:
    void Run() override
    {
        VLogEntry entry;
        while (Queue->Pop(entry, true))
        {
            if (!entry.Text.empty())
                WriteEntry(entry);
        }
        CloseFile();
    }

private:
    static constexpr int MaxAttempts = 3;

    void WriteEntry(const VLogEntry& entry)
    {
        const std::string bytes = EntryBytes(entry);
        for (int attempt = 0; attempt < MaxAttempts; ++attempt)
        {
            if (!OpenFileOfToday())
                continue;
            if (Platform::WriteAll(File, bytes))
                return;
            Bad = true; // reopened by the next attempt
        }
    }

    // The file of today's local date, opened for appending; false when it cannot be opened.
    bool OpenFileOfToday()
    {
        const VDateTime today = Clock().Date();
        if (File >= 0 && !Bad && OpenDate == today)
            return true;
        CloseFile();
        const std::wstring path =
            Folder + L"/" + Format(L"%04d%02d%02d.log", today.Year(), today.Month(), today.Day());
        // Never a link planted in its place, nor a FIFO, whose open would wait for a reader.
        File = Detail::OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0600);
        if (File < 0)
            return false;
        OpenDate = today;
        // A file of the day left open to others by an earlier version. The line goes straight into it:
        // the current log may be gone already while the last entries are written.
        if (const std::optional<std::wstring> line = NarrowToOwnerUnlogged(WideToUtf8(path), L"The log file"))
            WriteEntry(VLogEntry{LogLevel::Warning, Clock(), *line});
        Prune(GetPathFileName(path));
        return File >= 0;
    }

    void CloseFile()
    {
        if (File >= 0)
            close(File);
        File = -1;
        Bad = false;
    }

    // Deletes the least recently accessed "*.log" files of the folder so that, with the open
    // file, keepCount files remain.
    void Prune(const std::wstring& openFileName)
    {
        if (KeepCount == 0)
            return;
        std::vector<VFileInfo> files;
        for (VFileInfo& info : ListDirectory(IncludeTrailingBackslash(Folder) + L"*.log"))
        {
            if ((info.Attributes & FileAttributeDirectory) == 0 && GetPathFileName(info.Name) != openFileName)
                files.push_back(std::move(info));
        }
        const uint64_t keepOthers = KeepCount - 1;
        if (files.size() <= keepOthers)
            return;
        std::sort(files.begin(), files.end(),
                  [](const VFileInfo& a, const VFileInfo& b)
                  {
                      if (a.LastAccessTime != b.LastAccessTime)
                          return a.LastAccessTime < b.LastAccessTime;
                      return a.Name < b.Name;
                  });
        const size_t deleteCount = files.size() - static_cast<size_t>(keepOthers);
        for (size_t i = 0; i < deleteCount; ++i)
        {
            if (!RemoveFile(files[i].Name))
                continue;
            if (VLog* log = CurrentLog)
                log->Write(LogLevel::Info, L"Deleted log file: " + files[i].Name);
        }
    }

    uint64_t KeepCount;
    std::wstring Folder;
    VDateTime OpenDate; // Invalid until the first file is opened
    int File = -1;
    bool Bad = false;
    VLogQueue* Queue;
    VLog::VClock Clock;
};

class VLog::VImpl
{
public:
    explicit VImpl(VClock clock) : Clock(std::move(clock)) {}

    VLogQueue Queue;
    std::unique_ptr<VLogFileWriterThread> Writer;
    VClock Clock;
};

VLog::VLog(const std::wstring& folder, uint64_t keepCount) : VLog(folder, keepCount, &VDateTime::NowLocal) {}

VLog::VLog(const std::wstring& folder, uint64_t keepCount, VClock clock)
    : Impl(std::make_unique<VImpl>(std::move(clock)))
{
    if (CreateDirectories(folder, true, 0700))
    {
        Impl->Writer = std::make_unique<VLogFileWriterThread>(folder, keepCount, Impl->Queue, Impl->Clock);
        Impl->Writer->Start();
    }
    CurrentLog = this;
    if (Impl->Writer)
        NarrowToOwner(folder, L"The log folder");
}

VLog::~VLog()
{
    CurrentLog = nullptr;
    Impl->Queue.Shutdown();
    // The writer writes every entry still queued before it ends. Impl->Writer stays set while
    // it does, since the writer itself may still log a deleted file.
    if (Impl->Writer)
        Impl->Writer->WaitFor();
    Impl->Writer.reset();
}

void VLog::Write(const LogLevel& level, const std::wstring& text)
{
    if (Impl->Writer)
        Impl->Queue.Push(VLogEntry{level, Impl->Clock(), text});
}

void VLog::WriteError(const std::wstring& text, const std::exception& e)
{
    Write(LogLevel::Error, text + L"\nException details: " + NarrowToWide(e.what()));
}

void VLog::WriteError(const std::wstring& text, std::exception_ptr e)
{
    Write(LogLevel::Error,
          text + L"\nException details: " + Detail::ExceptionText(e).value_or(L"Unkown exception."));
}

namespace Detail
{

std::optional<std::wstring> ExceptionText(const std::exception_ptr& e)
{
    try
    {
        std::rethrow_exception(e);
    }
    catch (const std::exception& exception)
    {
        return NarrowToWide(exception.what());
    }
    catch (...)
    {
        return std::nullopt;
    }
}

void LogUnexpectedException(const std::wstring& text, const std::exception_ptr& e)
{
    if (VLog* log = CurrentLog)
    {
        const std::optional<std::wstring> details = ExceptionText(e);
        log->Write(LogLevel::Error, details ? text + L"\nException details: " + *details : text);
    }
}

} // namespace Detail

} // namespace Ostrolux

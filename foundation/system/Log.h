#pragma once

#include "foundation/time/DateTime.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Ostrolux
{

enum class LogLevel : int32_t
{
    Debug = 0,
    Verbose = 1,
    Info = 2,
    Warning = 3,
    Error = 4,
};

// "DEBUG", "VERBOSE", "INFO", "WARNING", "ERROR"; "Unknown level" for any other value.
std::wstring ToString(LogLevel level);

// One queued entry; time is the local time at which it was queued.
struct VLogEntry
{
    LogLevel Level = LogLevel::Info;
    VDateTime Time;
    std::wstring Text;
};

// The process log: any thread queues entries without waiting for the disk; the "Log writer"
// thread writes them into one UTF-8 text file per local day in the log folder and deletes the
// least recently accessed files beyond keepCount. Each entry is
//     "[" + short date + " " + "hh:mm:ss" + "] " + text + "\n"
// followed by one more "\n" when the text does not end with one, so entries are separated by
// an empty line. The level is kept in the entry but not written.
class VLog
{
public:
    // The local time of the stamps and of the file's day; VDateTime::NowLocal unless a test
    // supplies its own. It is called from any thread.
    using VClock = std::function<VDateTime()>;

    // Creates the folder (mode 0700) and its missing parents; only when that succeeds is the
    // writer thread started (otherwise every entry is dropped). Sets CurrentLog to this object.
    // keepCount 0 keeps every file. A folder, or a file of the day when it is opened, that group or
    // others may use is narrowed to its owner, and the log says so (foundation/files/PrivateMode.h).
    VLog(const std::wstring& folder, uint64_t keepCount);
    VLog(const std::wstring& folder, uint64_t keepCount, VClock clock);
    // Clears CurrentLog, writes every entry still queued and stops the writer.
    ~VLog();
    VLog(const VLog&) = delete;
    VLog& operator=(const VLog&) = delete;

    // Queues the text, stamped with the local time; never waits for the disk.
    void Write(const LogLevel& level, const std::wstring& text);
    // Error entry: text + "\nException details: " + the exception's text.
    void WriteError(const std::wstring& text, const std::exception& e);
    // As above for a standard exception; anything else gives
    // text + "\nException details: Unkown exception.".
    void WriteError(const std::wstring& text, std::exception_ptr e);

    class VImpl;

private:
    std::unique_ptr<VImpl> Impl;
};

// The process-wide log, set while a VLog exists. Reads and writes are atomic, so the log's own
// writer thread may look at it while the log is being torn down. Use it as a pointer:
//     if (VLog* log = CurrentLog) log->Write(LogLevel::Info, L"...");
class VCurrentLog
{
public:
    VCurrentLog& operator=(VLog* log)
    {
        Log.store(log);
        return *this;
    }
    operator VLog*() const { return Log.load(); }
    VLog* operator->() const { return Log.load(); }

private:
    std::atomic<VLog*> Log{nullptr};
};

extern VCurrentLog CurrentLog;

namespace Detail
{

// The what() text of a standard exception (widened); nothing for any other exception.
std::optional<std::wstring> ExceptionText(const std::exception_ptr& e);

// What threads and tasks do with an exception that escapes their work: when CurrentLog is set,
// log it at Error, a standard exception as text + "\nException details: " + its text, anything
// else as text alone.
void LogUnexpectedException(const std::wstring& text, const std::exception_ptr& e);

} // namespace Detail

} // namespace Ostrolux

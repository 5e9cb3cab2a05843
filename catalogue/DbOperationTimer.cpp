/*
 * Times one catalogue operation from construction to destruction on the steady clock, then writes
 * a Debug report to the current log. The report holds the elapsed time, the SQL text and the
 * engine's memory counters, read through sqlite3_status64. A thread-local mark refuses a second
 * timer while one is alive on the same thread.
 */
#include "catalogue/DbOperationTimer.h"

#include "foundation/system/Log.h"
#include "foundation/text/Format.h"

#include <chrono>
#include <stdexcept>

#include <sqlite3.h>

namespace Ostrolux
{

namespace
{

// How many timers are alive on this thread (0 or 1).
thread_local int NestingMark = 0;

double NowSeconds()
{
    // The steady clock's epoch is arbitrary, so only the difference of two readings means
    // anything, and it does not jump when the wall clock is changed.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::wstring Megabytes(std::int64_t bytes)
{
    // Decimal megabytes: 2500000 bytes gives "2.5", since %g drops trailing zeros.
    return Format(L"%g", static_cast<double>(bytes) / 1000000.0);
}

} // namespace

namespace Detail
{

std::wstring FormatOperationTime(double seconds)
{
    // The comparisons are strict: exactly 3600 seconds reads "60.00 minutes", exactly 60 reads
    // "60.000 seconds", and 5400 reads "1.50 hours".
    if (seconds > 3600)
        return Format(L"%.02f hours", seconds / 3600);
    if (seconds > 60)
        return Format(L"%.02f minutes", seconds / 60);
    return Format(L"%.03f seconds", seconds);
}

std::wstring DbOperationReport(const std::wstring& operationName, const std::wstring& sqlText, double seconds)
{
    std::wstring text = operationName + L" completed in: " + FormatOperationTime(seconds);
    if (!sqlText.empty())
        text += L"\nSQL statement: \n" + sqlText;
    text += L"\n\nDb status: \n\n";

    std::int64_t current = 0;
    std::int64_t highwater = 0;
    // Every read shares current and highwater, but each line uses them only when its own read
    // succeeded, so a failed read never shows the previous counter's values.
    const auto read = [&](int op) { return VDbOperationTimer::GetStatus(op, current, highwater); };
    text += read(SQLITE_STATUS_MEMORY_USED)
                ? L"Used memory (MB): " + Megabytes(current) + L" (max: " + Megabytes(highwater) + L")\n"
                : L"Used memory (MB): (unknown)\n";
    text += read(SQLITE_STATUS_MALLOC_SIZE) ? L"Largest malloc size (MB): " + Megabytes(highwater) + L"\n"
                                            : L"Largest malloc size (MB): (unknown)\n";
    text += read(SQLITE_STATUS_MALLOC_COUNT) ? L"Malloc count: " + std::to_wstring(current) + L" (max: " +
                                                   std::to_wstring(highwater) + L")\n"
                                             : L"Malloc count: (unknown)\n";
    text += read(SQLITE_STATUS_PAGECACHE_USED) ? L"Page cache count: " + std::to_wstring(current) +
                                                     L" (max: " + std::to_wstring(highwater) + L")\n"
                                               : L"Page cache count: (unknown)\n";
    text += read(SQLITE_STATUS_PAGECACHE_OVERFLOW) ? L"Page cache overflow (MB): " + Megabytes(current) +
                                                         L" (max: " + Megabytes(highwater) + L")\n"
                                                   : L"Page cache overflow (MB): (unknown)\n";
    text += read(SQLITE_STATUS_PAGECACHE_SIZE)
                ? L"Largest page allocation: " + std::to_wstring(highwater) + L"\n"
                : L"Largest page allocation: (unknown)\n";
    return text;
}

} // namespace Detail

VDbOperationTimer::VDbOperationTimer(const std::wstring& operationName, const std::wstring& sqlText)
    : OperationName(operationName), SqlText(sqlText), StartTime(NowSeconds())
{
    // The check comes before the mark is set, so a refused timer leaves the outer timer's mark as
    // it was. Its destructor never runs because construction threw.
    if (NestingMark != 0)
        throw std::runtime_error("Timing operation inside another operation not supported.");
    NestingMark = 1;
}

VDbOperationTimer::~VDbOperationTimer()
{
    try
    {
        if (VLog* log = CurrentLog)
            log->Write(LogLevel::Debug,
                       Detail::DbOperationReport(OperationName, SqlText, NowSeconds() - StartTime));
    }
    catch (...)
    {
        // A report that cannot be built is dropped; a destructor cannot pass the failure on.
    }
    // This runs even when the report fails, so the thread can start a new timer afterwards.
    --NestingMark;
}

bool VDbOperationTimer::GetStatus(int op, std::int64_t& current, std::int64_t& highwater)
{
    sqlite3_int64 now = 0;
    sqlite3_int64 high = 0;
    // A last argument of 0 keeps the engine's highwater mark; ResetStatus passes 1 to reset it. On
    // failure the caller's outputs are left untouched.
    if (sqlite3_status64(op, &now, &high, 0) != SQLITE_OK)
        return false;
    current = now;
    highwater = high;
    return true;
}

bool VDbOperationTimer::ResetStatus(int op)
{
    sqlite3_int64 now = 0;
    sqlite3_int64 high = 0;
    return sqlite3_status64(op, &now, &high, 1) == SQLITE_OK;
}

} // namespace Ostrolux

#pragma once

#include <cstdint>
#include <string>

namespace Ostrolux
{

// Times one database operation and, when a process log is current, writes at Debug level how long
// it took, its SQL and the engine's memory counters. Timers do not nest: a second timer made on a
// thread while one is alive there throws std::runtime_error.
class VDbOperationTimer
{
public:
    VDbOperationTimer(const std::wstring& operationName, const std::wstring& sqlText);
    ~VDbOperationTimer();
    VDbOperationTimer(const VDbOperationTimer&) = delete;
    VDbOperationTimer& operator=(const VDbOperationTimer&) = delete;

    // sqlite3_status64 without / with reset; true when the engine answered SQLITE_OK.
    static bool GetStatus(int op, std::int64_t& current, std::int64_t& highwater);
    static bool ResetStatus(int op);

private:
    std::wstring OperationName;
    std::wstring SqlText;
    double StartTime;
};

namespace Detail
{

// "%.02f hours" above an hour, "%.02f minutes" above a minute, else "%.03f seconds".
std::wstring FormatOperationTime(double seconds);

// The log text of a timed operation: name, time, the SQL when there is one, and the engine's
// memory counters.
std::wstring DbOperationReport(const std::wstring& operationName, const std::wstring& sqlText,
                               double seconds);

} // namespace Detail

} // namespace Ostrolux

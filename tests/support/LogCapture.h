#pragma once

#include "foundation/system/Log.h"
#include "foundation/time/DateTime.h"
#include "tests/support/TempFolder.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Ostrolux::Test
{

// The instant at which a VLogCapture's clock stands: 2024-01-31 14:05:09 local time.
VDateTime LogCaptureTime();

// A process log writing into a temporary folder, with a clock the test sets and stamps in the
// short date "dd/MM/yyyy" (the user locale is pinned for the whole test program). While it
// exists it is CurrentLog.
class VLogCapture
{
public:
    explicit VLogCapture(uint64_t keepCount = 10);
    ~VLogCapture();
    VLogCapture(const VLogCapture&) = delete;
    VLogCapture& operator=(const VLogCapture&) = delete;

    void SetTime(const VDateTime& time) { Ticks = time.Ticks(); }
    // How often the log has read its clock (once per queued entry, once per attempt to write one).
    int ClockReads() const { return Reads; }
    const VTempFolder& Folder() const { return Temp; }
    VLog& Log() { return *LogObject; }

    // Stops the log, so that every queued entry is written, and returns the content of the file
    // of 2024-01-31 ("" when there is no such file).
    std::string Finish();

private:
    VTempFolder Temp;
    std::atomic<int64_t> Ticks;
    std::atomic<int> Reads{0};
    std::unique_ptr<VLog> LogObject;
};

// How often part occurs in text.
size_t CountOccurrences(std::string_view text, std::string_view part);

} // namespace Ostrolux::Test

#pragma once

// A file layer for the catalogue's tests that runs out of disk space on demand. Installed as the
// process's default SQLite file layer before the first catalogue is opened, it lies below the
// codec's layer (which wraps the default one it finds) and passes every call through until a test
// arms it for the files of one folder:
//
//     const bool installed = Ostrolux::Test::InstallFaultVfs(); // at namespace scope of the test
//     Ostrolux::Test::VDiskFull full(folder, 64 * 1024);         // 64 KiB more, then SQLITE_FULL
//
// Once the budget of bytes is spent, every write fails with SQLITE_FULL, as a write onto a full
// disk does; with failSharedMemory the write-ahead log's shared-memory index cannot be mapped
// either (SQLITE_IOERR_SHMSIZE with the system error ENOSPC, as when the index file cannot grow).

#include <cstdint>
#include <string>

namespace Ostrolux::Test
{

// Makes the layer the default; true when it is installed, false (and a message on stderr) when a
// catalogue was opened before, so that the codec's layer already sits on another one.
bool InstallFaultVfs();

// Arms the layer for the files under folder while it exists; disarmed (room again) when it goes.
class VDiskFull
{
public:
    VDiskFull(const std::string& folder, int64_t bytesLeft, bool failSharedMemory = false);
    ~VDiskFull();
    VDiskFull(const VDiskFull&) = delete;
    VDiskFull& operator=(const VDiskFull&) = delete;

    // Writes refused so far.
    int64_t RefusedWrites() const;
};

} // namespace Ostrolux::Test

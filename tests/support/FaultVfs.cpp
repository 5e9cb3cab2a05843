/*
 * Registers a SQLite file layer as the default. It wraps the previous default and passes each file
 * call through, except that writes and shared-memory mapping on files under an armed folder can be
 * refused. InstallFaultVfs registers it once. VDiskFull sets the folder, the byte budget and the
 * shared-memory switch under ArmMutex, and clears the folder when it goes. Each open file is a
 * VFaultFile at the start of SQLite's buffer, with the lower layer's file at the 16-byte-aligned
 * Offset after it. Each refusal leaves ENOSPC for xGetLastError on the thread that made it.
 */
#include "tests/support/FaultVfs.h"

#include "catalogue/codec/CodecVfs.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include <sqlite3.h>

namespace Ostrolux::Test
{
namespace
{

constexpr const char* FaultVfsName = "ostrolux-test-fault";

// The default layer found at installation; every call that passes goes to it.
sqlite3_vfs* Below = nullptr;
sqlite3_vfs FaultVfs{};

std::mutex ArmMutex;
std::string ArmedFolder; // guarded by ArmMutex; empty while disarmed
// Checked before the mutex, so calls made while disarmed never lock.
std::atomic<bool> Armed{false};
std::atomic<int64_t> BytesLeft{0};
std::atomic<bool> FailSharedMemory{false};
std::atomic<int64_t> Refused{0};
// The system error of the last failure made here on this thread (0: none), for xGetLastError.
thread_local int InjectedError = 0;

struct VFaultFile
{
    sqlite3_file Base;
    // The name SQLite keeps until the file is closed; whether the layer is armed for it is asked at
    // each call, since a catalogue is opened before a test arms the layer.
    const char* Name = nullptr;
    sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(this) + Offset()); }
    // Rounds the header size up to a multiple of 16, so 24 becomes 32, and szOsFile reserves that
    // much in front of the lower layer's file.
    static constexpr std::size_t Offset() { return (sizeof(VFaultFile) + 15) & ~std::size_t(15); }
};

VFaultFile* Self(sqlite3_file* file)
{
    return reinterpret_cast<VFaultFile*>(file);
}

bool IsWatched(const char* name)
{
    if (!Armed.load() || name == nullptr)
        return false;
    std::lock_guard lock(ArmMutex);
    // The folder carries a trailing '/', so "/tmp/a/" does not match files under "/tmp/ab".
    return !ArmedFolder.empty() && std::strncmp(name, ArmedFolder.c_str(), ArmedFolder.size()) == 0;
}

int Refuse(int rc)
{
    InjectedError = ENOSPC;
    ++Refused;
    return rc;
}

int FaultClose(sqlite3_file* file)
{
    // The lower file is closed before this header is destroyed; SQLite frees the buffer itself.
    const int rc = Self(file)->Real()->pMethods->xClose(Self(file)->Real());
    Self(file)->~VFaultFile();
    return rc;
}
int FaultRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    return Self(file)->Real()->pMethods->xRead(Self(file)->Real(), buffer, amount, offset);
}
int FaultWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    // fetch_sub returns the budget before this write. With 100 bytes left, a 64-byte write passes
    // and leaves 36, and the next 64-byte write is refused whole. The budget is then set to 0, so
    // every later write is refused.
    if (IsWatched(Self(file)->Name) && BytesLeft.fetch_sub(amount) < amount)
    {
        BytesLeft.store(0);
        return Refuse(SQLITE_FULL);
    }
    return Self(file)->Real()->pMethods->xWrite(Self(file)->Real(), buffer, amount, offset);
}
int FaultTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    return Self(file)->Real()->pMethods->xTruncate(Self(file)->Real(), size);
}
int FaultSync(sqlite3_file* file, int flags)
{
    return Self(file)->Real()->pMethods->xSync(Self(file)->Real(), flags);
}
int FaultFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return Self(file)->Real()->pMethods->xFileSize(Self(file)->Real(), size);
}
int FaultLock(sqlite3_file* file, int lock)
{
    return Self(file)->Real()->pMethods->xLock(Self(file)->Real(), lock);
}
int FaultUnlock(sqlite3_file* file, int lock)
{
    return Self(file)->Real()->pMethods->xUnlock(Self(file)->Real(), lock);
}
int FaultCheckReservedLock(sqlite3_file* file, int* result)
{
    return Self(file)->Real()->pMethods->xCheckReservedLock(Self(file)->Real(), result);
}
int FaultFileControl(sqlite3_file* file, int op, void* arg)
{
    return Self(file)->Real()->pMethods->xFileControl(Self(file)->Real(), op, arg);
}
int FaultSectorSize(sqlite3_file* file)
{
    return Self(file)->Real()->pMethods->xSectorSize(Self(file)->Real());
}
int FaultDeviceCharacteristics(sqlite3_file* file)
{
    return Self(file)->Real()->pMethods->xDeviceCharacteristics(Self(file)->Real());
}
int FaultShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory)
{
    if (FailSharedMemory.load() && IsWatched(Self(file)->Name))
    {
        *memory = nullptr;
        return Refuse(SQLITE_IOERR_SHMSIZE);
    }
    return Self(file)->Real()->pMethods->xShmMap(Self(file)->Real(), region, size, extend, memory);
}
int FaultShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    return Self(file)->Real()->pMethods->xShmLock(Self(file)->Real(), offset, n, flags);
}
void FaultShmBarrier(sqlite3_file* file)
{
    Self(file)->Real()->pMethods->xShmBarrier(Self(file)->Real());
}
int FaultShmUnmap(sqlite3_file* file, int deleteFlag)
{
    return Self(file)->Real()->pMethods->xShmUnmap(Self(file)->Real(), deleteFlag);
}

// Version 2: the last two fields, which belong to version 3, stay null.
const sqlite3_io_methods FaultIoMethods = {
    2,
    FaultClose,
    FaultRead,
    FaultWrite,
    FaultTruncate,
    FaultSync,
    FaultFileSize,
    FaultLock,
    FaultUnlock,
    FaultCheckReservedLock,
    FaultFileControl,
    FaultSectorSize,
    FaultDeviceCharacteristics,
    FaultShmMap,
    FaultShmLock,
    FaultShmBarrier,
    FaultShmUnmap,
    nullptr,
    nullptr,
};

int FaultOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    VFaultFile* f = new (file) VFaultFile();
    // Kept null until the lower open succeeds, because SQLite calls xClose only on a file whose
    // pMethods is set after xOpen.
    f->Base.pMethods = nullptr;
    f->Name = name;
    const int rc = Below->xOpen(Below, name, f->Real(), flags, outFlags);
    if (f->Real()->pMethods)
        f->Base.pMethods = &FaultIoMethods;
    else
        f->~VFaultFile();
    return rc;
}

int FaultGetLastError(sqlite3_vfs*, int size, char* out)
{
    // Stays set until VDiskFull's destructor clears it on its own thread.
    if (InjectedError != 0)
        return InjectedError;
    return Below->xGetLastError ? Below->xGetLastError(Below, size, out) : 0;
}

} // namespace

bool InstallFaultVfs()
{
    // Runs once; later calls return the first result.
    static const bool installed = []
    {
        if (sqlite3_initialize() != SQLITE_OK)
            return false;
        // The codec's layer exists only once a catalogue has opened, and it would already sit on
        // another layer.
        if (sqlite3_vfs_find(CodecVfsName) != nullptr)
        {
            std::fprintf(stderr, "The fault layer must be installed before the first catalogue opens.\n");
            return false;
        }
        Below = sqlite3_vfs_find(nullptr);
        if (Below == nullptr)
            return false;
        FaultVfs = *Below; // every call the layer does not change goes below it
        FaultVfs.iVersion = 2;
        FaultVfs.pNext = nullptr;
        FaultVfs.zName = FaultVfsName;
        // Room for this header plus the lower layer's file.
        FaultVfs.szOsFile = static_cast<int>(VFaultFile::Offset()) + Below->szOsFile;
        FaultVfs.xOpen = FaultOpen;
        FaultVfs.xGetLastError = FaultGetLastError;
        return sqlite3_vfs_register(&FaultVfs, 1) == SQLITE_OK;
    }();
    return installed;
}

VDiskFull::VDiskFull(const std::string& folder, int64_t bytesLeft, bool failSharedMemory)
{
    std::lock_guard lock(ArmMutex);
    // An empty folder stays empty, and IsWatched treats that as disarmed.
    ArmedFolder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    BytesLeft.store(bytesLeft);
    FailSharedMemory.store(failSharedMemory);
    Refused.store(0);
    // Set after the folder and budget, so a call that sees Armed also sees the new budget.
    Armed.store(true);
}

VDiskFull::~VDiskFull()
{
    std::lock_guard lock(ArmMutex);
    Armed.store(false);
    ArmedFolder.clear();
    // Clears the error only for the thread that disarms.
    InjectedError = 0;
}

int64_t VDiskFull::RefusedWrites() const
{
    return Refused.load();
}

} // namespace Ostrolux::Test

#include "catalogue/codec/CodecVfs.h"

#include "catalogue/codec/PageCodec.h"
#include "foundation/hash/SecureZero.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Ostrolux
{

namespace
{

enum class EFileKind
{
    Plain,    // passes through unchanged
    Database, // a main database file: may carry a codec
    Wal,      // the write-ahead log of a main database file
    Journal,  // the rollback journal of a main database file
};

constexpr sqlite3_int64 WalHeaderSize = 32;
constexpr sqlite3_int64 WalFrameHeaderSize = 24;
constexpr unsigned char JournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

sqlite3_vfs* RealVfs();
extern const sqlite3_io_methods CodecIoMethods;

// Our part of an open file; the underlying VFS's file object follows it in the same allocation.
struct VCodecFile
{
    sqlite3_file Base; // first, so that SQLite's file pointer is ours
    EFileKind Kind = EFileKind::Plain;
    // For a log or journal: the object of its main database file, whose codec applies.
    VCodecFile* Main = nullptr;
    // For a main database file: the installed codec, if any, and a page for reads of part of a page.
    std::unique_ptr<VPageCodec> Codec;
    std::unique_ptr<std::uint8_t[]> Scratch;
    // The name and flags it was opened with (SQLite keeps the name until the file is closed).
    sqlite3_filename Name = nullptr;
    int OpenFlags = 0;

    // The underlying VFS's file object, placed right after ours.
    sqlite3_file* Real();

    VPageCodec* ActiveCodec() const
    {
        const VCodecFile* owner = Kind == EFileKind::Database ? this : Main;
        return owner ? owner->Codec.get() : nullptr;
    }
};
constexpr std::size_t RealOffset = (sizeof(VCodecFile) + 15) & ~std::size_t(15);

sqlite3_file* VCodecFile::Real()
{
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(this) + RealOffset);
}

VCodecFile* Self(sqlite3_file* file)
{
    return reinterpret_cast<VCodecFile*>(file);
}

int RealRead(VCodecFile* f, void* buffer, int amount, sqlite3_int64 offset)
{
    return f->Real()->pMethods->xRead(f->Real(), buffer, amount, offset);
}

int RealWrite(VCodecFile* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    return f->Real()->pMethods->xWrite(f->Real(), buffer, amount, offset);
}

std::uint32_t BigEndian32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The page number stored in the file just before a page image (WAL frame header, journal record).
bool StoredPageNumber(VCodecFile* f, sqlite3_int64 offset, std::uint32_t& pageNumber)
{
    std::uint8_t bytes[4];
    if (offset < 0 || RealRead(f, bytes, 4, offset) != SQLITE_OK)
        return false;
    pageNumber = BigEndian32(bytes);
    return true;
}

// Verifies and decrypts a page image read from a file. The reserved bytes (nonce and tag) are handed
// to SQLite as zeros, so that every image it holds, and writes back, has zeros there: the checksums
// it keeps in the log cover the whole plaintext page and must come out the same when it reads back.
bool ReadPage(VPageCodec& codec, std::uint8_t* page, std::uint32_t pageNumber, int mode)
{
    if (!codec.Transform(page, pageNumber, mode))
        return false;
    std::memset(page + codec.PageSize() - PageReservedBytes, 0, PageReservedBytes);
    return true;
}

// --- main database file -------------------------------------------------------------------------

int DatabaseRead(VCodecFile* f, VPageCodec& codec, std::uint8_t* out, int amount, sqlite3_int64 offset)
{
    const sqlite3_int64 pageSize = static_cast<sqlite3_int64>(codec.PageSize());
    while (amount > 0)
    {
        const sqlite3_int64 pageIndex = offset / pageSize;
        const sqlite3_int64 inPage = offset % pageSize;
        const int count = static_cast<int>(std::min<sqlite3_int64>(amount, pageSize - inPage));
        if (pageIndex >= 0xffffffffLL)
            return SQLITE_IOERR_READ;
        // A whole page is decrypted where it lands; part of a page goes through the scratch page.
        std::uint8_t* page = (inPage == 0 && count == pageSize) ? out : f->Scratch.get();
        const int rc = RealRead(f, page, static_cast<int>(pageSize), pageIndex * pageSize);
        if (rc == SQLITE_IOERR_SHORT_READ)
        {
            sqlite3_int64 size = 0;
            if (f->Real()->pMethods->xFileSize(f->Real(), &size) == SQLITE_OK && size <= pageIndex * pageSize)
            {
                std::memset(out, 0, static_cast<std::size_t>(amount)); // beyond the end, as SQLite expects
                return SQLITE_IOERR_SHORT_READ;
            }
            return SQLITE_IOERR_DATA; // a page cut short is damaged
        }
        if (rc != SQLITE_OK)
            return rc;
        if (!ReadPage(codec, page, static_cast<std::uint32_t>(pageIndex + 1), PageReadDatabase))
            return SQLITE_IOERR_DATA;
        if (page != out)
            std::memcpy(out, page + inPage, static_cast<std::size_t>(count));
        out += count;
        offset += count;
        amount -= count;
    }
    return SQLITE_OK;
}

int DatabaseWrite(VCodecFile* f, VPageCodec& codec, const std::uint8_t* data, int amount,
                  sqlite3_int64 offset)
{
    const sqlite3_int64 pageSize = static_cast<sqlite3_int64>(codec.PageSize());
    // Only whole, aligned pages reach a keyed file, so no plaintext ever does.
    if (amount != pageSize || offset % pageSize != 0 || offset / pageSize >= 0xffffffffLL)
        return SQLITE_IOERR_WRITE;
    const std::uint8_t* image =
        codec.Transform(const_cast<std::uint8_t*>(data), static_cast<std::uint32_t>(offset / pageSize + 1),
                        PageWriteDatabase);
    if (!image)
        return SQLITE_IOERR_WRITE;
    return RealWrite(f, image, amount, offset);
}

// --- write-ahead log: a 32-byte header, then frames of a 24-byte header and one page -----------

int WalRead(VCodecFile* f, VPageCodec& codec, std::uint8_t* out, int amount, sqlite3_int64 offset)
{
    const sqlite3_int64 pageSize = static_cast<sqlite3_int64>(codec.PageSize());
    const sqlite3_int64 frameSize = pageSize + WalFrameHeaderSize;
    const sqlite3_int64 inFrame = (offset - WalHeaderSize) % frameSize;
    const int rc = RealRead(f, out, amount, offset);
    if (rc != SQLITE_OK || offset < WalHeaderSize)
        return rc;
    if (amount == pageSize && inFrame == WalFrameHeaderSize)
    {
        std::uint32_t pageNumber = 0;
        if (!StoredPageNumber(f, offset - WalFrameHeaderSize, pageNumber))
            return SQLITE_IOERR_READ;
        return ReadPage(codec, out, pageNumber, PageReadWal) ? SQLITE_OK : SQLITE_IOERR_DATA;
    }
    if (amount == frameSize && inFrame == 0)
    {
        // A whole frame (log recovery, checksum rewriting): a page that fails its check is handed
        // out as stored, so that the frame checksum, which covers the plaintext, ends the log there.
        ReadPage(codec, out + WalFrameHeaderSize, BigEndian32(out), PageReadWal);
    }
    return SQLITE_OK;
}

int WalWrite(VCodecFile* f, VPageCodec& codec, const std::uint8_t* data, int amount, sqlite3_int64 offset)
{
    const sqlite3_int64 pageSize = static_cast<sqlite3_int64>(codec.PageSize());
    const sqlite3_int64 frameSize = pageSize + WalFrameHeaderSize;
    if (offset == 0 && amount == WalHeaderSize)
        return RealWrite(f, data, amount, offset);
    if (offset < WalHeaderSize)
        return SQLITE_IOERR_WRITE;
    const sqlite3_int64 inFrame = (offset - WalHeaderSize) % frameSize;
    if (inFrame == 0 && amount == WalFrameHeaderSize)
        return RealWrite(f, data, amount, offset);

    std::uint32_t pageNumber = 0;
    const std::uint8_t* page = data;
    sqlite3_int64 pageOffset = offset;
    if (inFrame == 0 && amount == frameSize)
    {
        const int rc = RealWrite(f, data, WalFrameHeaderSize, offset);
        if (rc != SQLITE_OK)
            return rc;
        pageNumber = BigEndian32(data);
        page += WalFrameHeaderSize;
        pageOffset += WalFrameHeaderSize;
    }
    else if (inFrame == WalFrameHeaderSize && amount == pageSize)
    {
        if (!StoredPageNumber(f, offset - WalFrameHeaderSize, pageNumber))
            return SQLITE_IOERR_WRITE;
    }
    else
    {
        return SQLITE_IOERR_WRITE;
    }
    const std::uint8_t* image =
        codec.Transform(const_cast<std::uint8_t*>(page), pageNumber, PageWriteDatabase);
    if (!image)
        return SQLITE_IOERR_WRITE;
    return RealWrite(f, image, static_cast<int>(pageSize), pageOffset);
}

// --- rollback journal: headers at sector boundaries, records of page number, page, checksum -----
// Record pages start 4 bytes after a multiple of 8 (headers are whole sectors, records P + 8 long),
// which tells them from a header of page size.

int JournalRead(VCodecFile* f, VPageCodec& codec, std::uint8_t* out, int amount, sqlite3_int64 offset)
{
    const int rc = RealRead(f, out, amount, offset);
    if (rc != SQLITE_OK || amount != static_cast<int>(codec.PageSize()) || offset % 8 != 4)
        return rc;
    std::uint32_t pageNumber = 0;
    if (!StoredPageNumber(f, offset - 4, pageNumber))
        return SQLITE_IOERR_READ;
    return ReadPage(codec, out, pageNumber, PageReadJournal) ? SQLITE_OK : SQLITE_IOERR_DATA;
}

int JournalWrite(VCodecFile* f, VPageCodec& codec, const std::uint8_t* data, int amount, sqlite3_int64 offset)
{
    const int pageSize = static_cast<int>(codec.PageSize());
    if (amount < pageSize)
        return RealWrite(f, data, amount, offset); // headers, page numbers, checksums, names
    if (amount > pageSize)
        return SQLITE_IOERR_WRITE;
    if (offset % 8 != 4)
    {
        // A header padded to a whole sector: it starts with the journal magic or is cleared.
        static const unsigned char zeros[8] = {};
        if (std::memcmp(data, JournalMagic, 8) == 0 || std::memcmp(data, zeros, 8) == 0)
            return RealWrite(f, data, amount, offset);
        return SQLITE_IOERR_WRITE;
    }
    std::uint32_t pageNumber = 0;
    if (!StoredPageNumber(f, offset - 4, pageNumber))
        return SQLITE_IOERR_WRITE;
    const std::uint8_t* image =
        codec.Transform(const_cast<std::uint8_t*>(data), pageNumber, PageWriteJournal);
    if (!image)
        return SQLITE_IOERR_WRITE;
    return RealWrite(f, image, amount, offset);
}

// --- io methods ---------------------------------------------------------------------------------

int CodecClose(sqlite3_file* file)
{
    VCodecFile* f = Self(file);
    const int rc = f->Real()->pMethods ? f->Real()->pMethods->xClose(f->Real()) : SQLITE_OK;
    f->~VCodecFile();
    return rc;
}

int CodecRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    VCodecFile* f = Self(file);
    VPageCodec* codec = f->ActiveCodec();
    std::uint8_t* out = static_cast<std::uint8_t*>(buffer);
    if (codec)
    {
        switch (f->Kind)
        {
        case EFileKind::Database:
            return DatabaseRead(f, *codec, out, amount, offset);
        case EFileKind::Wal:
            return WalRead(f, *codec, out, amount, offset);
        case EFileKind::Journal:
            return JournalRead(f, *codec, out, amount, offset);
        case EFileKind::Plain:
            break;
        }
    }
    return RealRead(f, buffer, amount, offset);
}

int CodecWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    VCodecFile* f = Self(file);
    VPageCodec* codec = f->ActiveCodec();
    const std::uint8_t* data = static_cast<const std::uint8_t*>(buffer);
    if (codec)
    {
        switch (f->Kind)
        {
        case EFileKind::Database:
            return DatabaseWrite(f, *codec, data, amount, offset);
        case EFileKind::Wal:
            return WalWrite(f, *codec, data, amount, offset);
        case EFileKind::Journal:
            return JournalWrite(f, *codec, data, amount, offset);
        case EFileKind::Plain:
            break;
        }
    }
    return RealWrite(f, buffer, amount, offset);
}

int CodecTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    return Self(file)->Real()->pMethods->xTruncate(Self(file)->Real(), size);
}

int CodecSync(sqlite3_file* file, int flags)
{
    return Self(file)->Real()->pMethods->xSync(Self(file)->Real(), flags);
}

int CodecFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return Self(file)->Real()->pMethods->xFileSize(Self(file)->Real(), size);
}

int CodecLock(sqlite3_file* file, int lock)
{
    return Self(file)->Real()->pMethods->xLock(Self(file)->Real(), lock);
}

int CodecUnlock(sqlite3_file* file, int lock)
{
    return Self(file)->Real()->pMethods->xUnlock(Self(file)->Real(), lock);
}

int CodecCheckReservedLock(sqlite3_file* file, int* result)
{
    return Self(file)->Real()->pMethods->xCheckReservedLock(Self(file)->Real(), result);
}

int CodecFileControl(sqlite3_file* file, int op, void* arg)
{
    return Self(file)->Real()->pMethods->xFileControl(Self(file)->Real(), op, arg);
}

int CodecSectorSize(sqlite3_file* file)
{
    return Self(file)->Real()->pMethods->xSectorSize(Self(file)->Real());
}

int CodecDeviceCharacteristics(sqlite3_file* file)
{
    return Self(file)->Real()->pMethods->xDeviceCharacteristics(Self(file)->Real());
}

int CodecShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory)
{
    sqlite3_file* real = Self(file)->Real();
    if (real->pMethods->iVersion < 2)
        return SQLITE_IOERR_SHMMAP;
    return real->pMethods->xShmMap(real, region, size, extend, memory);
}

int CodecShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    sqlite3_file* real = Self(file)->Real();
    return real->pMethods->iVersion < 2 ? SQLITE_IOERR_SHMLOCK
                                        : real->pMethods->xShmLock(real, offset, n, flags);
}

void CodecShmBarrier(sqlite3_file* file)
{
    sqlite3_file* real = Self(file)->Real();
    if (real->pMethods->iVersion >= 2)
        real->pMethods->xShmBarrier(real);
}

int CodecShmUnmap(sqlite3_file* file, int deleteFlag)
{
    sqlite3_file* real = Self(file)->Real();
    return real->pMethods->iVersion < 2 ? SQLITE_OK : real->pMethods->xShmUnmap(real, deleteFlag);
}

// Version 2: shared memory for the write-ahead log, but no xFetch, so SQLite never maps the file.
const sqlite3_io_methods CodecIoMethods = {
    2,
    CodecClose,
    CodecRead,
    CodecWrite,
    CodecTruncate,
    CodecSync,
    CodecFileSize,
    CodecLock,
    CodecUnlock,
    CodecCheckReservedLock,
    CodecFileControl,
    CodecSectorSize,
    CodecDeviceCharacteristics,
    CodecShmMap,
    CodecShmLock,
    CodecShmBarrier,
    CodecShmUnmap,
    nullptr,
    nullptr,
};

// --- the VFS ------------------------------------------------------------------------------------

// Codecs waiting for the database file of a given full path to be opened (the copy a key change
// makes), so that it is written encrypted from its first page on.
std::mutex PendingMutex;
std::map<std::string, std::unique_ptr<VPageCodec>> PendingCodecs;

// True when something other than a regular file is at the path (a FIFO, device, socket or folder):
// a database or log there cannot be used, and a FIFO would block the first read for ever. Asked by
// stat, which never blocks: opening and closing a descriptor here would drop the POSIX locks that
// this process's connections hold on the same file. A missing file is left to the VFS.
bool IsSpecialFile(const char* path)
{
    struct stat info = {};
    return ::stat(path, &info) == 0 && !S_ISREG(info.st_mode);
}

// A new database file is its user's alone: made here, empty, with mode 0600, before the default
// layer opens it (which would make it 0644). Its write-ahead log, index and journal take their mode
// from it. Nothing happens to an existing file; a failure is left to the default layer's open.
void CreatePrivateFile(const char* path)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd); // new, so no lock of this process is held on it
}

int CodecOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    if (name && IsSpecialFile(name))
    {
        file->pMethods = nullptr;
        return SQLITE_CANTOPEN;
    }
    VCodecFile* f = new (file) VCodecFile();
    f->Base.pMethods = nullptr;
    f->Name = name;
    f->OpenFlags = flags;
    if (flags & SQLITE_OPEN_MAIN_DB)
        f->Kind = EFileKind::Database;
    else if (flags & SQLITE_OPEN_WAL)
        f->Kind = EFileKind::Wal;
    else if (flags & SQLITE_OPEN_MAIN_JOURNAL)
        f->Kind = EFileKind::Journal;
    if ((f->Kind == EFileKind::Wal || f->Kind == EFileKind::Journal) && name)
    {
        sqlite3_file* main = sqlite3_database_file_object(name);
        if (main && main->pMethods == &CodecIoMethods)
            f->Main = Self(main);
    }
    if (f->Kind == EFileKind::Database)
    {
        f->Scratch.reset(new (std::nothrow) std::uint8_t[CodecPageSize]);
        if (!f->Scratch)
        {
            f->~VCodecFile();
            return SQLITE_NOMEM;
        }
        if (name)
        {
            std::lock_guard<std::mutex> lock(PendingMutex);
            if (auto it = PendingCodecs.find(name); it != PendingCodecs.end())
            {
                f->Codec = std::move(it->second);
                PendingCodecs.erase(it);
            }
        }
    }
    if (f->Kind == EFileKind::Database && name && (flags & SQLITE_OPEN_CREATE))
        CreatePrivateFile(name);
    sqlite3_vfs* real = RealVfs();
    const int rc = real->xOpen(real, name, f->Real(), flags, outFlags);
    if (f->Real()->pMethods)
        f->Base.pMethods = &CodecIoMethods; // SQLite calls xClose, which releases our part too
    else
        f->~VCodecFile();
    return rc;
}

int CodecDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    return RealVfs()->xDelete(RealVfs(), name, syncDir);
}

int CodecAccess(sqlite3_vfs*, const char* name, int flags, int* result)
{
    return RealVfs()->xAccess(RealVfs(), name, flags, result);
}

int CodecFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return RealVfs()->xFullPathname(RealVfs(), name, size, out);
}

void* CodecDlOpen(sqlite3_vfs*, const char* name)
{
    return RealVfs()->xDlOpen(RealVfs(), name);
}

void CodecDlError(sqlite3_vfs*, int size, char* message)
{
    RealVfs()->xDlError(RealVfs(), size, message);
}

void (*CodecDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return RealVfs()->xDlSym(RealVfs(), handle, symbol);
}

void CodecDlClose(sqlite3_vfs*, void* handle)
{
    RealVfs()->xDlClose(RealVfs(), handle);
}

int CodecRandomness(sqlite3_vfs*, int size, char* out)
{
    return RealVfs()->xRandomness(RealVfs(), size, out);
}

int CodecSleep(sqlite3_vfs*, int microseconds)
{
    return RealVfs()->xSleep(RealVfs(), microseconds);
}

int CodecCurrentTime(sqlite3_vfs*, double* now)
{
    return RealVfs()->xCurrentTime(RealVfs(), now);
}

int CodecGetLastError(sqlite3_vfs*, int size, char* out)
{
    return RealVfs()->xGetLastError ? RealVfs()->xGetLastError(RealVfs(), size, out) : 0;
}

int CodecCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    return RealVfs()->xCurrentTimeInt64(RealVfs(), now);
}

sqlite3_vfs* BaseVfs = nullptr;
sqlite3_vfs CodecVfs{};

sqlite3_vfs* RealVfs()
{
    return BaseVfs;
}

// The codec-carrying file object of a database of the connection, or none (in-memory, temporary
// or not opened through this VFS).
VCodecFile* DatabaseFile(sqlite3* db, const char* name)
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, name, SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        file->pMethods != &CodecIoMethods || Self(file)->Kind != EFileKind::Database)
        return nullptr;
    return Self(file);
}

// The identity of a file that the system's file layer holds open is asked through the descriptor it
// holds: its size query (xFileSize) reads the descriptor's status with the layer's fstat, which is
// wrapped here to copy that status for the thread that asks.
using VFstat = int (*)(int, struct stat*);
VFstat LayerFstat = nullptr;
thread_local struct stat* CapturedStatus = nullptr;

int CapturingFstat(int fd, struct stat* status)
{
    const int rc = LayerFstat(fd, status);
    if (rc == 0 && CapturedStatus)
    {
        *CapturedStatus = *status;
        CapturedStatus = nullptr;
    }
    return rc;
}

// Wraps the fstat of the system's file layer (every variant of it shares its table of system calls).
// Called once, before any connection is opened through this VFS.
void WrapLayerFstat()
{
    sqlite3_vfs* layer = sqlite3_vfs_find("unix");
    if (!layer || layer->iVersion < 3 || !layer->xGetSystemCall || !layer->xSetSystemCall)
        return;
    LayerFstat = reinterpret_cast<VFstat>(layer->xGetSystemCall(layer, "fstat"));
    if (LayerFstat &&
        layer->xSetSystemCall(layer, "fstat", reinterpret_cast<sqlite3_syscall_ptr>(&CapturingFstat)) !=
            SQLITE_OK)
        LayerFstat = nullptr;
}

// The schema name of the database to key: an exact match, else "main".
std::string SchemaName(sqlite3* db, const char* name)
{
    if (name)
    {
        for (int i = 0; const char* schema = sqlite3_db_name(db, i); ++i)
        {
            if (std::strcmp(schema, name) == 0)
                return schema;
        }
    }
    return "main";
}

std::string QuotedName(const std::string& name)
{
    std::string quoted = "\"";
    for (char c : name)
    {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

// Derives the key of a codec just installed on an existing file from the salt its first 16 bytes
// hold, or with a new salt for a file without pages, which then gets 32 reserved bytes per page before
// anything is written. Done before any page is read, since recovery from a hot journal or a log reads
// other pages before page 1. False when the file is too short to hold a salt.
bool DeriveKey(sqlite3* db, const std::string& schema, VCodecFile* file)
{
    sqlite3_file* real = file->Real();
    sqlite3_int64 size = 0;
    if (real->pMethods->xFileSize(real, &size) != SQLITE_OK)
        return false;
    VPageCodec& codec = *file->Codec;
    if (size == 0)
    {
        if (codec.HasPassphrase())
            codec.DeriveKeyWithNewSalt();
        int reserve = PageReservedBytes;
        sqlite3_file_control(db, schema.c_str(), SQLITE_FCNTL_RESERVE_BYTES, &reserve);
        return true;
    }
    if (!codec.HasPassphrase())
        return true; // a key taken over from the main database
    std::uint8_t salt[PageSaltSize];
    if (size < CodecPageSize || real->pMethods->xRead(real, salt, sizeof salt, 0) != SQLITE_OK)
        return false;
    codec.DeriveKeyFromPage1(salt);
    return true;
}

// Reads the schema through the pager, so that page 1 passes the installed transform (or none) under
// the engine's own locks, hot journals and logs included. The result in the codec's terms.
int VerifyDatabase(sqlite3* db, const std::string& schema)
{
    sqlite3_db_release_memory(db); // cached pages would not pass the new transform
    const std::string sql = "SELECT count(*) FROM " + QuotedName(schema) + ".sqlite_master";
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        return CodecOk;
    const int extended = sqlite3_extended_errcode(db);
    return (extended == SQLITE_IOERR_DATA || rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) ? CodecNotADatabase
                                                                                          : rc;
}

// Installs the codec on the database, derives its key if it still holds a passphrase, and checks
// that the database reads back; on failure the database is left without a codec.
int InstallCodec(sqlite3* db, const std::string& schema, VCodecFile* file, std::unique_ptr<VPageCodec> codec)
{
    file->Codec = std::move(codec);
    const std::string pragmas =
        "PRAGMA temp_store=MEMORY; PRAGMA " + QuotedName(schema) + ".secure_delete=ON";
    sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr);
    int result = CodecNotADatabase;
    if (DeriveKey(db, schema, file))
        result = VerifyDatabase(db, schema);
    if (result != CodecOk)
        file->Codec.reset(); // wipes a passphrase still held
    return result;
}

// --- key change ---------------------------------------------------------------------------------

// Stands in for a file that could not be opened again: every operation fails.
int BrokenClose(sqlite3_file*)
{
    return SQLITE_OK;
}
int BrokenRead(sqlite3_file*, void*, int, sqlite3_int64)
{
    return SQLITE_IOERR_READ;
}
int BrokenWrite(sqlite3_file*, const void*, int, sqlite3_int64)
{
    return SQLITE_IOERR_WRITE;
}
int BrokenTruncate(sqlite3_file*, sqlite3_int64)
{
    return SQLITE_IOERR_TRUNCATE;
}
int BrokenSync(sqlite3_file*, int)
{
    return SQLITE_IOERR_FSYNC;
}
int BrokenFileSize(sqlite3_file*, sqlite3_int64*)
{
    return SQLITE_IOERR_FSTAT;
}
int BrokenLock(sqlite3_file*, int)
{
    return SQLITE_IOERR_LOCK;
}
int BrokenCheckReservedLock(sqlite3_file*, int* result)
{
    *result = 0;
    return SQLITE_IOERR_CHECKRESERVEDLOCK;
}
int BrokenFileControl(sqlite3_file*, int, void*)
{
    return SQLITE_NOTFOUND;
}
int BrokenSectorSize(sqlite3_file*)
{
    return 4096;
}
int BrokenDeviceCharacteristics(sqlite3_file*)
{
    return 0;
}

const sqlite3_io_methods BrokenIoMethods = {
    1,
    BrokenClose,
    BrokenRead,
    BrokenWrite,
    BrokenTruncate,
    BrokenSync,
    BrokenFileSize,
    BrokenLock,
    BrokenLock,
    BrokenCheckReservedLock,
    BrokenFileControl,
    BrokenSectorSize,
    BrokenDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Makes the database file object use the file now at its path (after a key change renamed a new
// file over it). Called with no lock held on the file.
int ReopenRealFile(VCodecFile* f)
{
    sqlite3_file* real = f->Real();
    real->pMethods->xClose(real);
    std::memset(static_cast<void*>(real), 0, static_cast<std::size_t>(RealVfs()->szOsFile));
    int outFlags = 0;
    const int flags =
        f->OpenFlags & ~(SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_DELETEONCLOSE);
    const int rc = RealVfs()->xOpen(RealVfs(), f->Name, real, flags, &outFlags);
    if (rc != SQLITE_OK || !real->pMethods)
    {
        if (real->pMethods)
            real->pMethods->xClose(real);
        real->pMethods = &BrokenIoMethods;
        return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
    }
    return SQLITE_OK;
}

bool SyncPath(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::string JournalMode(sqlite3* db, const std::string& schema, const char* change = nullptr)
{
    std::string sql = "PRAGMA " + QuotedName(schema) + ".journal_mode";
    if (change)
        sql += std::string("=") + change;
    sqlite3_stmt* stmt = nullptr;
    std::string mode;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return mode;
}

// Copies the database into a new file beside it under the new codec (none: plain), makes the copy
// durable and renames it over the database, so that a crash at any point leaves either the old
// file or the complete new one; then the connection continues on the new file.
int RekeyByCopy(sqlite3* db, const std::string& schema, VCodecFile* file,
                std::unique_ptr<VPageCodec> newCodec)
{
    const char* databasePath = sqlite3_db_filename(db, schema.c_str());
    if (!databasePath || !*databasePath)
        return CodecError;
    const std::string path = databasePath;
    const std::string copyPath = path + "-rekey";

    // A write-ahead log is folded into the file first; the journal mode comes back at the end.
    const bool wal = JournalMode(db, schema) == "wal";
    if (wal && JournalMode(db, schema, "DELETE") != "delete")
        return SQLITE_BUSY;
    if (newCodec && !file->Codec)
    {
        int reserve = PageReservedBytes; // a plain file gains room for nonce and tag in the copy
        sqlite3_file_control(db, schema.c_str(), SQLITE_FCNTL_RESERVE_BYTES, &reserve);
    }

    ::unlink(copyPath.c_str()); // a copy left by an earlier, interrupted change is never the database
    if (newCodec)
    {
        std::lock_guard<std::mutex> lock(PendingMutex);
        PendingCodecs[copyPath] = newCodec->Dup();
    }
    int rc = SQLITE_ERROR;
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = "VACUUM " + QuotedName(schema) + " INTO ?";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(stmt, 1, copyPath.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK)
    {
        rc = sqlite3_step(stmt);
        rc = rc == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    }
    else
    {
        rc = sqlite3_errcode(db);
    }
    sqlite3_finalize(stmt);
    {
        std::lock_guard<std::mutex> lock(PendingMutex);
        PendingCodecs.erase(copyPath);
    }

    if (rc == SQLITE_OK)
    {
        const std::string folder = path.substr(0, path.find_last_of('/') + 1);
        if (!SyncPath(copyPath, O_RDONLY) || ::rename(copyPath.c_str(), path.c_str()) != 0)
            rc = SQLITE_IOERR;
        else
            SyncPath(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY);
    }
    if (rc != SQLITE_OK)
    {
        ::unlink(copyPath.c_str());
        if (wal)
            JournalMode(db, schema, "WAL");
        return rc & 0xff;
    }

    file->Codec = std::move(newCodec);
    rc = ReopenRealFile(file);
    int result = rc == SQLITE_OK ? VerifyDatabase(db, schema) : (rc & 0xff);
    if (wal && result == CodecOk)
        JournalMode(db, schema, "WAL");
    return result;
}

} // namespace

int RegisterCodecVfs()
{
    static std::once_flag once;
    static int result = SQLITE_OK;
    std::call_once(once,
                   []
                   {
                       result = sqlite3_initialize();
                       BaseVfs = sqlite3_vfs_find(nullptr);
                       if (result != SQLITE_OK || !BaseVfs)
                       {
                           result = result != SQLITE_OK ? result : SQLITE_ERROR;
                           return;
                       }
                       CodecVfs.iVersion = 2;
                       CodecVfs.szOsFile = static_cast<int>(RealOffset) + BaseVfs->szOsFile;
                       CodecVfs.mxPathname = BaseVfs->mxPathname;
                       CodecVfs.zName = CodecVfsName;
                       CodecVfs.xOpen = CodecOpen;
                       CodecVfs.xDelete = CodecDelete;
                       CodecVfs.xAccess = CodecAccess;
                       CodecVfs.xFullPathname = CodecFullPathname;
                       CodecVfs.xDlOpen = CodecDlOpen;
                       CodecVfs.xDlError = CodecDlError;
                       CodecVfs.xDlSym = CodecDlSym;
                       CodecVfs.xDlClose = CodecDlClose;
                       CodecVfs.xRandomness = CodecRandomness;
                       CodecVfs.xSleep = CodecSleep;
                       CodecVfs.xCurrentTime = CodecCurrentTime;
                       CodecVfs.xGetLastError = CodecGetLastError;
                       CodecVfs.xCurrentTimeInt64 = CodecCurrentTimeInt64;
                       WrapLayerFstat();
                       result = sqlite3_vfs_register(&CodecVfs, 0);
                   });
    return result;
}

bool CodecMainFileIdentity(sqlite3* db, dev_t& device, ino_t& inode)
{
    if (!db || !LayerFstat)
        return false;
    sqlite3_mutex_enter(sqlite3_db_mutex(db));
    struct stat status = {};
    bool known = false;
    if (VCodecFile* file = DatabaseFile(db, "main"))
    {
        sqlite3_file* real = file->Real();
        sqlite3_int64 size = 0;
        CapturedStatus = &status;
        known = real->pMethods->xFileSize(real, &size) == SQLITE_OK && !CapturedStatus;
        CapturedStatus = nullptr;
    }
    sqlite3_mutex_leave(sqlite3_db_mutex(db));
    if (!known)
        return false;
    device = status.st_dev;
    inode = status.st_ino;
    return true;
}

int CodecShareKey(sqlite3* db, sqlite3* source)
{
    if (!db || !source)
        return CodecError;
    std::unique_ptr<VPageCodec> codec;
    int result = CodecError;
    sqlite3_mutex_enter(sqlite3_db_mutex(source));
    if (VCodecFile* from = DatabaseFile(source, "main"); from && from->Codec)
    {
        try
        {
            codec = from->Codec->Dup();
        }
        catch (const std::bad_alloc&)
        {
            result = CodecNoMemory;
        }
    }
    sqlite3_mutex_leave(sqlite3_db_mutex(source));
    if (!codec)
        return result;
    sqlite3_mutex_enter(sqlite3_db_mutex(db));
    if (VCodecFile* file = DatabaseFile(db, "main"))
        result = InstallCodec(db, "main", file, std::move(codec));
    sqlite3_mutex_leave(sqlite3_db_mutex(db));
    return result;
}

int sqlite3_key(sqlite3* db, void* key, int length)
{
    return sqlite3_key_v2(db, "main", key, length);
}

int sqlite3_key_v2(sqlite3* db, const char* name, void* key, int length)
{
    if (!db)
        return CodecError;
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(mutex);
    const std::string schema = SchemaName(db, name);
    VCodecFile* file = DatabaseFile(db, schema.c_str());
    int result = CodecOk;
    if (length != 0 && key)
    {
        if (!file)
        {
            // In-memory and temporary databases accept a key and are never encrypted.
            SecureZero(key, static_cast<std::size_t>(length > 0 ? length : 0));
        }
        else if (length < 0)
        {
            result = CodecError;
        }
        else
        {
            std::unique_ptr<VPageCodec> codec(
                new (std::nothrow) VPageCodec(static_cast<std::uint8_t*>(key), std::size_t(length)));
            if (!codec || !codec->SetPageSize(CodecPageSize))
            {
                SecureZero(key, std::size_t(length));
                result = CodecNoMemory;
            }
            else
            {
                result = InstallCodec(db, schema, file, std::move(codec));
            }
        }
    }
    else if (length != 0)
    {
        // No key: inherit the main database's key (for another database only).
        VCodecFile* mainFile = DatabaseFile(db, "main");
        if (schema == "main")
            result = CodecNoMemory;
        else if (!mainFile || !mainFile->Codec)
            result = CodecCantOpen;
        else if (file)
            result = InstallCodec(db, schema, file, mainFile->Codec->Dup());
    }
    else
    {
        if (file)
            file->Codec.reset();
        result = VerifyDatabase(db, schema);
    }
    sqlite3_mutex_leave(mutex);
    return result;
}

} // namespace Ostrolux

namespace Ostrolux
{

int sqlite3_rekey(sqlite3* db, void* key, int length)
{
    return sqlite3_rekey_v2(db, "main", key, length);
}

int sqlite3_rekey_v2(sqlite3* db, const char* name, void* key, int length)
{
    if (!db || !key)
        return CodecError;
    const std::size_t keyLength = length > 0 ? static_cast<std::size_t>(length) : 0;
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(mutex);
    const std::string schema = SchemaName(db, name);
    VCodecFile* file = DatabaseFile(db, schema.c_str());
    int result = CodecOk;
    if (!file || length < 0)
    {
        // In-memory and temporary databases are never encrypted.
        SecureZero(key, keyLength);
        result = length < 0 ? CodecError : CodecOk;
    }
    else if (length == 0 && !file->Codec)
    {
        result = VerifyDatabase(db, schema);
    }
    else if (!sqlite3_get_autocommit(db))
    {
        SecureZero(key, keyLength); // not inside a transaction
        result = CodecError;
    }
    else
    {
        std::unique_ptr<VPageCodec> codec;
        if (length > 0)
        {
            codec.reset(new (std::nothrow) VPageCodec(static_cast<std::uint8_t*>(key), keyLength));
            if (codec && codec->SetPageSize(CodecPageSize))
                codec->DeriveKeyWithNewSalt();
            else
                result = CodecNoMemory;
        }
        SecureZero(key, keyLength);
        if (result == CodecOk)
            result = RekeyByCopy(db, schema, file, std::move(codec));
    }
    sqlite3_mutex_leave(mutex);
    return result;
}

} // namespace Ostrolux

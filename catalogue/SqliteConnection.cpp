#include "catalogue/SqliteConnection.h"

#include "catalogue/codec/CodecVfs.h"
#include "foundation/files/FileSystem.h"
#include "foundation/files/PrivateMode.h"
#include "foundation/hash/SecureZero.h"
#include "foundation/text/Encoding.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace Ostrolux
{

namespace
{

// Holds the engine's connection mutex (recursive in the serialized mode), so that the message read
// after a failed call is the one of that call and not of another thread's.
class VEngineMutex
{
public:
    explicit VEngineMutex(sqlite3* db) : Mutex(db ? sqlite3_db_mutex(db) : nullptr)
    {
        sqlite3_mutex_enter(Mutex);
    }
    ~VEngineMutex() { sqlite3_mutex_leave(Mutex); }
    VEngineMutex(const VEngineMutex&) = delete;
    VEngineMutex& operator=(const VEngineMutex&) = delete;

private:
    sqlite3_mutex* Mutex;
};

// The message of a failed engine call: the connection's message when it belongs to this result,
// else the engine's text for the code (some calls fail without setting the connection's message).
// Call under VEngineMutex.
std::string EngineMessage(sqlite3* db, int rc)
{
    if (db && (sqlite3_errcode(db) & 0xff) == (rc & 0xff))
        return sqlite3_errmsg(db);
    return sqlite3_errstr(rc);
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder of the connection's main database file ("" for one without a file).
std::string CatalogueFolder(sqlite3* db)
{
    const char* name = db ? sqlite3_db_filename(db, "main") : nullptr;
    return name && *name ? FolderOf(name) : std::string();
}

// A failed call ran out of room: SQLITE_FULL, or an I/O error of the system's ENOSPC or EDQUOT (a
// quota, a shared-memory index that could not grow). The system's error is read only for an I/O
// error, since the engine keeps the last one it saw. Call under VEngineMutex.
bool IsDiskFull(sqlite3* db, int rc)
{
    const int primary = rc & 0xff;
    if (primary == SQLITE_FULL)
        return true;
    if (!db || (primary != SQLITE_IOERR && primary != SQLITE_CANTOPEN))
        return false;
    const int error = sqlite3_system_errno(db);
    return error == ENOSPC || error == EDQUOT;
}

// Throws DbDiskFullError for a full disk, else DbError with the message. Call under VEngineMutex.
[[noreturn]] void ThrowEngineFailure(sqlite3* db, int rc, const std::string& message)
{
    if (IsDiskFull(db, rc))
        throw DbDiskFullError(CatalogueFolder(db));
    throw DbError(message);
}

// Steps a statement: SQLITE_ROW or SQLITE_DONE, else DbError. A text without any statement (only
// a comment, or nothing) prepares to no statement, which is done at once.
int StepStatement(sqlite3_stmt* statement)
{
    if (!statement)
        return SQLITE_DONE;
    sqlite3* db = sqlite3_db_handle(statement);
    VEngineMutex guard(db);
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        ThrowEngineFailure(db, rc, EngineMessage(db, rc));
    return rc;
}

// A writable copy of the key's UTF-8 bytes, owned here and wiped when it goes (the codec wipes it
// too, once the page key is derived).
class VKeyBuffer
{
public:
    explicit VKeyBuffer(const std::wstring& key)
    {
        std::string utf8 = WideToUtf8(key);
        Size = utf8.size();
        Bytes.reset(new std::uint8_t[Size]);
        std::memcpy(Bytes.get(), utf8.data(), Size);
        SecureZero(utf8.data(), utf8.size());
    }
    ~VKeyBuffer() { SecureZero(Bytes.get(), Size); }
    VKeyBuffer(const VKeyBuffer&) = delete;
    VKeyBuffer& operator=(const VKeyBuffer&) = delete;

    std::uint8_t* Data() { return Bytes.get(); }
    std::size_t Length() const { return Size; }

private:
    std::unique_ptr<std::uint8_t[]> Bytes;
    std::size_t Size = 0;
};

// Closes a handle that Open could not finish with.
void CloseFailed(sqlite3* db)
{
    if (db)
        sqlite3_close_v2(db);
}

} // namespace

// --- VByteBuffer --------------------------------------------------------------------------------

VByteBuffer::VByteBuffer(std::uint64_t size)
{
    if (size == 0)
        return;
    if (size > SIZE_MAX)
        throw std::bad_alloc();
    Data = new std::uint8_t[static_cast<std::size_t>(size)];
    Size = size;
}

VByteBuffer::VByteBuffer(const VByteBuffer& other) : VByteBuffer(other.Size)
{
    if (Size != 0)
        std::memcpy(Data, other.Data, static_cast<std::size_t>(Size));
}

VByteBuffer::VByteBuffer(VByteBuffer&& other) noexcept : Data(other.Data), Size(other.Size)
{
    other.Data = nullptr;
    other.Size = 0;
}

VByteBuffer& VByteBuffer::operator=(const VByteBuffer& other)
{
    if (this != &other)
    {
        VByteBuffer copy(other);
        swap(copy);
    }
    return *this;
}

VByteBuffer& VByteBuffer::operator=(VByteBuffer&& other) noexcept
{
    if (this != &other)
    {
        VByteBuffer taken(std::move(other));
        swap(taken);
    }
    return *this;
}

VByteBuffer::~VByteBuffer()
{
    delete[] Data;
}

void VByteBuffer::swap(VByteBuffer& other) noexcept
{
    std::swap(Data, other.Data);
    std::swap(Size, other.Size);
}

// --- statement values ---------------------------------------------------------------------------

VSqlParameter ToSqlParameter(int value)
{
    return std::int64_t(value);
}

VSqlParameter ToSqlParameter(unsigned int value)
{
    return std::int64_t(value);
}

VSqlParameter ToSqlParameter(long value)
{
    return std::int64_t(value);
}

VSqlParameter ToSqlParameter(unsigned long value)
{
    return static_cast<std::int64_t>(value);
}

VSqlParameter ToSqlParameter(long long value)
{
    return std::int64_t(value);
}

VSqlParameter ToSqlParameter(unsigned long long value)
{
    return static_cast<std::int64_t>(value);
}

VSqlParameter ToSqlParameter(bool value)
{
    return std::int64_t(value ? 1 : 0);
}

VSqlParameter ToSqlParameter(double value)
{
    return value;
}

VSqlParameter ToSqlParameter(const std::wstring& value)
{
    return WideToUtf8(value);
}

VSqlParameter ToSqlParameter(const wchar_t* value)
{
    return WideToUtf8(value);
}

VSqlParameter ToSqlParameter(const VDateTime& value)
{
    return WideToUtf8(value.ToString());
}

VSqlParameter ToSqlParameter(const std::optional<std::int64_t>& value)
{
    return value ? VSqlParameter(*value) : VSqlParameter(nullptr);
}

VSqlParameter ToSqlParameter(const std::optional<double>& value)
{
    return value ? VSqlParameter(*value) : VSqlParameter(nullptr);
}

VSqlParameter ToSqlParameter(const std::optional<VDateTime>& value)
{
    return value ? ToSqlParameter(*value) : VSqlParameter(nullptr);
}

VSqlParameter ToSqlParameter(const VByteBuffer& value)
{
    return value.View();
}

VSqlParameter ToSqlParameter(VBlobView value)
{
    return value;
}

VSqlParameter ToSqlParameter(const VSqlParameter& value)
{
    return value;
}

// --- VSqliteRow ---------------------------------------------------------------------------------

bool VSqliteRow::IsNull(int column) const
{
    return sqlite3_column_type(Statement, column) == SQLITE_NULL;
}

int VSqliteRow::ColumnType(int column) const
{
    return sqlite3_column_type(Statement, column);
}

bool VSqliteRow::GetBool(int column) const
{
    return sqlite3_column_int(Statement, column) != 0;
}

std::int32_t VSqliteRow::GetInt32(int column) const
{
    return sqlite3_column_int(Statement, column);
}

std::int64_t VSqliteRow::GetInt64(int column) const
{
    return sqlite3_column_int64(Statement, column);
}

double VSqliteRow::GetDouble(int column) const
{
    return sqlite3_column_double(Statement, column);
}

namespace
{

// A time of the storage form "yyyy-mm-dd hh:mm:ss.mmm" with fields that VDateTime::TryParse
// accepts, read as TryParse reads it but without making wide text; false for any other text.
bool ReadStorageFormTime(VBlobView text, VDateTime& out)
{
    static constexpr char form[] = "0000-00-00 00:00:00.000";
    if (text.Size != sizeof form - 1)
        return false;
    for (std::size_t i = 0; i < text.Size; ++i)
        if (form[i] == '0' ? text.Data[i] < '0' || text.Data[i] > '9' : text.Data[i] != form[i])
            return false;
    auto number = [&](std::size_t at, std::size_t digits)
    {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i)
            value = value * 10 + (text.Data[i] - '0');
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59)
        return false;
    out = VDateTime(year, month, day, hour, minute, second, number(20, 3) * 10);
    return true;
}

} // namespace

VDateTime VSqliteRow::GetDateTime(int column) const
{
    if (sqlite3_column_type(Statement, column) != SQLITE_TEXT)
        return VDateTime::Invalid();
    VDateTime value;
    if (ReadStorageFormTime(GetBlob(column), value))
        return value;
    if (!VDateTime::TryParse(GetString(column), value))
        return VDateTime::Invalid();
    return value;
}

std::wstring VSqliteRow::GetString(int column) const
{
    const VBlobView bytes = GetBlob(column);
    if (!bytes.Data)
        return std::wstring();
    return Utf8ToWide(std::string_view(reinterpret_cast<const char*>(bytes.Data), bytes.Size));
}

VBlobView VSqliteRow::GetBlob(int column) const
{
    // The pointer first, then the count (asking for the bytes may convert the value).
    const void* data = sqlite3_column_blob(Statement, column);
    const int size = sqlite3_column_bytes(Statement, column);
    if (!data || size <= 0)
        return VBlobView{static_cast<const std::uint8_t*>(data), 0};
    return VBlobView{static_cast<const std::uint8_t*>(data), static_cast<std::uint64_t>(size)};
}

std::string_view VSqliteRow::GetText(int column) const
{
    const unsigned char* text = sqlite3_column_text(Statement, column);
    const int size = sqlite3_column_bytes(Statement, column);
    if (!text || size <= 0)
        return std::string_view();
    return std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

// --- rows ---------------------------------------------------------------------------------------

VSqliteRowIterator& VSqliteRowIterator::operator++()
{
    if (LastResult == SQLITE_DONE)
        return *this;
    LastResult = StepStatement(Statement.get());
    Index = LastResult == SQLITE_DONE ? -1 : Index + 1;
    return *this;
}

VSqliteRowIterator VSqliteRows::begin() const
{
    const int rc = StepStatement(Statement.get());
    return VSqliteRowIterator(Statement, rc, rc == SQLITE_ROW ? 0 : -1);
}

// --- VSqliteStatement ---------------------------------------------------------------------------

void VSqliteStatement::BindParameter(int index, const VSqlParameter& value)
{
    sqlite3_stmt* statement = Statement.get();
    if (!statement)
        throw DbError(sqlite3_errstr(SQLITE_RANGE));
    sqlite3* db = sqlite3_db_handle(statement);
    VEngineMutex guard(db);
    const int rc = std::visit(
        [&](const auto& v) -> int
        {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, VBlobView>)
                return sqlite3_bind_blob64(statement, index, v.Data, v.Size, SQLITE_TRANSIENT);
            else if constexpr (std::is_same_v<T, std::string>)
                return sqlite3_bind_text64(statement, index, v.data(), v.size(), SQLITE_TRANSIENT,
                                           SQLITE_UTF8);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return sqlite3_bind_int64(statement, index, v);
            else if constexpr (std::is_same_v<T, double>)
                return sqlite3_bind_double(statement, index, v);
            else
                return sqlite3_bind_null(statement, index);
        },
        value);
    if (rc != SQLITE_OK)
        throw DbError(EngineMessage(db, rc));
}

void VSqliteStatement::BindAll(const std::vector<VSqlParameter>& values)
{
    int index = 1;
    for (const VSqlParameter& value : values)
        BindParameter(index++, value);
}

bool VSqliteStatement::Step()
{
    return StepStatement(Statement.get()) == SQLITE_DONE;
}

template <> std::optional<std::int64_t> VSqliteStatement::QueryOptional<std::int64_t>()
{
    const VSqliteRows rows = Rows();
    const VSqliteRowIterator first = rows.begin();
    if (first == rows.end())
        return std::nullopt;
    return (*first).GetInt64(0);
}

template <>
std::optional<std::pair<std::int64_t, std::wstring>>
VSqliteStatement::QueryOptional<std::pair<std::int64_t, std::wstring>>()
{
    const VSqliteRows rows = Rows();
    const VSqliteRowIterator first = rows.begin();
    if (first == rows.end())
        return std::nullopt;
    const VSqliteRow row = *first;
    return std::make_pair(row.GetInt64(0), row.GetString(1));
}

int VSqliteStatement::ParameterIndex(const std::string& name) const
{
    return sqlite3_bind_parameter_index(Statement.get(), name.c_str());
}

std::optional<std::string> VSqliteStatement::ParameterName(int index) const
{
    const char* name = sqlite3_bind_parameter_name(Statement.get(), index);
    if (!name)
        return std::nullopt;
    return std::string(name);
}

int VSqliteStatement::ColumnCount() const
{
    return sqlite3_column_count(Statement.get());
}

namespace
{

VSqliteRow FirstRow(VSqliteStatement& statement, VSqliteRowIterator& first)
{
    const VSqliteRows rows = statement.Rows();
    first = rows.begin();
    if (first == rows.end())
        throw DbError("QueryFirst failed as no rows were returned.");
    return *first;
}

} // namespace

template <> std::int32_t QueryFirst<std::int32_t>(VSqliteStatement& statement)
{
    VSqliteRowIterator first;
    return FirstRow(statement, first).GetInt32(0);
}

template <> std::int64_t QueryFirst<std::int64_t>(VSqliteStatement& statement)
{
    VSqliteRowIterator first;
    return FirstRow(statement, first).GetInt64(0);
}

// --- VSqliteConnection --------------------------------------------------------------------------

VSqliteConnection::VSqliteConnection(const std::wstring& databasePath, const std::wstring& key)
    : Path(databasePath), Key(key)
{
}

VSqliteConnection::~VSqliteConnection()
{
    // The engine refuses only a handle that is not valid; nobody could be told here.
    if (sqlite3* db = Db.exchange(nullptr))
        sqlite3_close_v2(db);
    SecureZero(Key.data(), Key.size() * sizeof(wchar_t));
}

namespace
{

// The files that the engine keeps beside the catalogue, and their names in messages.
struct VCompanionFile
{
    const char* Suffix;
    const char* What;
};
constexpr VCompanionFile CompanionFiles[] = {
    {"-wal", "write-ahead log"},
    {"-shm", "shared-memory file"},
    {"-journal", "rollback journal"},
};

// A file beside the catalogue that the engine could not use, or would have to take over from
// another user, is refused with its name and the reason before anything is opened or made; a
// missing one is made by the engine. No descriptor is opened on them: closing one would drop the
// locks that this process's connections hold.
void CheckCompanionFiles(const std::string& path)
{
    for (const VCompanionFile& companion : CompanionFiles)
    {
        const std::string file = path + companion.Suffix;
        struct stat status;
        if (::fstatat(AT_FDCWD, file.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const char* reason = S_ISLNK(status.st_mode)        ? "is a symbolic link"
                             : !S_ISREG(status.st_mode)     ? "is not a regular file"
                             : status.st_uid != ::geteuid() ? "belongs to another user"
                                                            : nullptr;
        if (reason != nullptr)
            throw DbFileStateError(std::string("The catalogue's ") + companion.What + " " + file + " " +
                                   reason + ".");
    }
}

// The catalogue is its user's alone: a catalogue of this user's that group or others may use is
// narrowed to the owner (and logged). A write-ahead log, shared-memory index or journal of this
// user's gets the catalogue's mode: narrowed with it, or repaired when it was left read-only by a
// catalogue that was read-only at the time (such a file fails every later open). Safe while another
// connection uses them.
void MakeCataloguePrivate(const std::string& path)
{
    static constexpr std::wstring_view What = L"The catalogue's file";
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return;
    mode_t mode = status.st_mode & 07777;
    if (NarrowToOwner(path, What))
        mode &= ~mode_t{077};
    for (const VCompanionFile& companion : CompanionFiles)
    {
        const std::string file = path + companion.Suffix;
        mode_t oldMode = 0;
        if (ChangeOwnMode(file, mode, oldMode) && (oldMode & 077 & ~mode) != 0)
            LogNarrowedToOwner(What, file, oldMode, mode);
    }
}

// The failure of the first read of the file (the key's check, the set-up): a full disk, a folder
// in which the write-ahead log cannot be made, or else the message given.
[[noreturn]] void ThrowFirstReadFailure(sqlite3* db, int rc, const std::string& message)
{
    std::string folder;
    bool disk = false;
    bool readOnlyFolder = false;
    {
        VEngineMutex engine(db);
        const int extended = sqlite3_extended_errcode(db);
        disk = IsDiskFull(db, extended) || IsDiskFull(db, rc);
        readOnlyFolder = extended == SQLITE_READONLY_DIRECTORY;
        folder = CatalogueFolder(db);
    }
    CloseFailed(db);
    if (disk)
        throw DbDiskFullError(folder);
    if (readOnlyFolder)
        throw DbFileStateError("The catalogue's folder " + folder + " is read-only");
    throw DbError(message);
}

// The file that a connection's main database has open.
struct VOpenFile
{
    dev_t Device = 0;
    ino_t Inode = 0;

    friend bool operator==(const VOpenFile&, const VOpenFile&) = default;
};

std::optional<VOpenFile> IdentifyOpenFile(sqlite3* db)
{
    VOpenFile identity;
    if (!CodecMainFileIdentity(db, identity.Device, identity.Inode))
        return std::nullopt;
    return identity;
}

// Opens the file, keys it and sets the connection up; with exclusive, the write-ahead log's index
// is kept in memory rather than in a shared-memory file. With sameFileAs (another connection), only
// the file that it has open is opened, nothing is made, and the key it holds is taken over instead
// of derived again: none (a null handle) when the path names no file or another one. That is known
// from the opened file before anything of it is read beyond its header, or changed: the write-ahead
// log and index beside another file belong to the other connection's file, and this one must not
// read them, recover them or fold them in.
sqlite3* OpenHandle(const std::string& path, const std::wstring& wideKey, bool exclusive,
                    sqlite3* sameFileAs = nullptr)
{
    std::optional<VOpenFile> sameFile;
    if (sameFileAs && !(sameFile = IdentifyOpenFile(sameFileAs)))
        throw DbError("The catalogue's open file cannot be told from another.");
    sqlite3* db = nullptr;
    // Serialized: several threads share the connection.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (sameFile ? 0 : SQLITE_OPEN_CREATE);
    CheckCompanionFiles(path);
    if (sqlite3_open_v2(path.c_str(), &db, flags, CodecVfsName) != SQLITE_OK)
    {
        const bool missing = sameFile && db && sqlite3_system_errno(db) == ENOENT;
        CloseFailed(db);
        if (missing)
            return nullptr;
        throw DbError("Failed to open database.");
    }
    if (sameFile && IdentifyOpenFile(db) != sameFile)
    {
        CloseFailed(db);
        return nullptr;
    }
    // Nothing has been read yet, so nothing has been created: a first read of a file this user
    // cannot write would leave a write-ahead log and an index behind that block every later start.
    if (sqlite3_db_readonly(db, "main") == 1)
    {
        CloseFailed(db);
        throw DbFileStateError("The catalogue " + path + " is read-only");
    }
    if (exclusive &&
        sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE;", nullptr, nullptr, nullptr) != SQLITE_OK)
    {
        CloseFailed(db);
        throw DbError("Failed to open database.");
    }
    MakeCataloguePrivate(path);

    if (!wideKey.empty())
    {
        int rc = SQLITE_ERROR;
        try
        {
            if (sameFileAs)
            {
                rc = CodecShareKey(db, sameFileAs);
            }
            else
            {
                VKeyBuffer key(wideKey);
                if (key.Length() <= static_cast<std::size_t>(INT_MAX))
                    rc = sqlite3_key(db, key.Data(), static_cast<int>(key.Length()));
            }
        }
        catch (...)
        {
            CloseFailed(db);
            throw;
        }
        if (rc != SQLITE_OK)
            ThrowFirstReadFailure(db, rc, "Failed to set database encryption key");
    }

    // Temporary tables and indexes never reach a file; freed content is overwritten; the journal
    // is a write-ahead log. This also reads page 1, so a file that cannot be read (an encrypted
    // file opened without its key) fails here.
    const char* setup = "PRAGMA temp_store=MEMORY; PRAGMA secure_delete=ON; PRAGMA journal_mode=WAL;";
    int rc = SQLITE_OK;
    std::string message;
    {
        VEngineMutex engine(db);
        rc = sqlite3_exec(db, setup, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            message = EngineMessage(db, rc);
    }
    if (rc != SQLITE_OK)
        ThrowFirstReadFailure(db, rc, "Failed to open database.\n\n" + message);
    return db;
}

} // namespace

void VSqliteConnection::Open()
{
    VScopedLock guard(OperationLock);
    if (IsOpen())
        Close();

    const std::string path = WideToUtf8(Path);
    if (RegisterCodecVfs() != SQLITE_OK)
        throw DbError("Failed to open database.");
    try
    {
        Db.store(OpenHandle(path, Key, false));
    }
    catch (const DbDiskFullError&)
    {
        // The shared-memory index of the write-ahead log cannot be made on a full disk. The file
        // is read with the index in memory instead, which this connection alone may then use.
        Db.store(OpenHandle(path, Key, true));
    }
}

std::unique_ptr<VSqliteConnection> VSqliteConnection::OpenAnother() const
{
    sqlite3* db = OpenHandle(WideToUtf8(Path), Key, false, RequireHandle());
    if (!db)
        return nullptr;
    auto other = std::make_unique<VSqliteConnection>(Path, Key);
    other->Db.store(db);
    return other;
}

void VSqliteConnection::Close()
{
    VScopedLock guard(OperationLock);
    sqlite3* db = Db.exchange(nullptr);
    if (db && sqlite3_close_v2(db) != SQLITE_OK)
        throw DbError("Failed to close database");
}

void VSqliteConnection::Reset()
{
    VScopedLock guard(OperationLock);
    const bool wasOpen = IsOpen();
    if (wasOpen)
        Close();
    // A log or journal left beside the old file would be replayed into the new one.
    RemoveFile(Path);
    for (const wchar_t* suffix : {L"-wal", L"-shm", L"-journal"})
        RemoveFile(Path + suffix);
    if (wasOpen)
        Open();
}

sqlite3* VSqliteConnection::RequireHandle() const
{
    sqlite3* db = Db.load();
    if (!db)
        throw DbError("Database is not open.");
    return db;
}

std::int64_t VSqliteConnection::LastInsertRowId() const
{
    return sqlite3_last_insert_rowid(RequireHandle());
}

VSqliteStatement VSqliteConnection::Prepare(const std::wstring& sql)
{
    sqlite3* db = RequireHandle();
    const std::string text = WideToUtf8(sql);
    sqlite3_stmt* statement = nullptr;
    {
        VEngineMutex engine(db);
        const int rc =
            text.size() > static_cast<std::size_t>(INT_MAX)
                ? SQLITE_TOOBIG
                : sqlite3_prepare_v2(db, text.data(), static_cast<int>(text.size()), &statement, nullptr);
        if (rc != SQLITE_OK)
        {
            sqlite3_finalize(statement);
            ThrowEngineFailure(db, rc, EngineMessage(db, rc) + "\n\nSQL:\n" + text);
        }
    }
    return VSqliteStatement(std::shared_ptr<sqlite3_stmt>(statement, sqlite3_finalize), sql);
}

std::int64_t VSqliteConnection::QueryScalar(const std::wstring& sql)
{
    VSqliteStatement statement = Prepare(sql);
    return QueryFirst<std::int64_t>(statement);
}

int VSqliteConnection::ExecuteText(const char* sql)
{
    sqlite3* db = Db.load();
    return db ? sqlite3_exec(db, sql, nullptr, nullptr, nullptr) : SQLITE_MISUSE;
}

int VSqliteConnection::Begin()
{
    return ExecuteText("BEGIN");
}

int VSqliteConnection::Commit()
{
    return ExecuteText("COMMIT");
}

int VSqliteConnection::Rollback()
{
    return ExecuteText("ROLLBACK");
}

std::string VSqliteConnection::LastErrorMessage() const
{
    return sqlite3_errmsg(Db.load());
}

std::string VSqliteConnection::ResultCodeText(int code)
{
    return sqlite3_errstr(code);
}

// --- VTransaction -------------------------------------------------------------------------------

namespace
{

// Runs one transaction statement; DbError with the engine's message when it fails.
void ExecuteChecked(sqlite3* db, const char* sql)
{
    VEngineMutex engine(db);
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        ThrowEngineFailure(db, rc, EngineMessage(db, rc));
}

} // namespace

VTransaction::VTransaction(VSqliteConnection& connection) : Guard(connection.Lock()), Connection(&connection)
{
    sqlite3* db = Connection->Handle();
    if (!db)
        throw DbError("Database is not open.");
    ExecuteChecked(db, "BEGIN");
}

void VTransaction::Commit()
{
    if (Committed)
        return;
    sqlite3* db = Connection->Handle();
    if (!db)
        throw DbError("Database is not open.");
    ExecuteChecked(db, "COMMIT");
    Committed = true;
}

VTransaction::~VTransaction()
{
    sqlite3* db = Connection->Handle();
    // A failed COMMIT can leave the transaction open (a busy file); it is rolled back here too.
    if (!Committed && db && sqlite3_get_autocommit(db) == 0)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace Ostrolux

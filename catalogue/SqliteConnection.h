#pragma once

#include "catalogue/DbError.h"
#include "foundation/threads/Lock.h"
#include "foundation/time/DateTime.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <sqlite3.h>

namespace Ostrolux
{

// Bytes that are not owned: a blob value to bind, or a blob column of the current row.
struct VBlobView
{
    const std::uint8_t* Data = nullptr;
    std::uint64_t Size = 0;

    friend bool operator==(const VBlobView&, const VBlobView&) = default;
};

// One statement value, by kind: 0 blob view, 1 UTF-8 text (owned), 2 signed 64-bit integer,
// 3 double, 4 null.
using VSqlParameter = std::variant<VBlobView, std::string, std::int64_t, double, std::nullptr_t>;

// An owned block of bytes for blob columns. Made with a size it holds exactly that many bytes,
// uninitialised (size 0 allocates nothing and leaves Data null); a failed allocation throws
// std::bad_alloc. Copies copy the bytes; a move leaves the source (null, 0).
class VByteBuffer
{
public:
    VByteBuffer() = default;
    explicit VByteBuffer(std::uint64_t size);
    VByteBuffer(const VByteBuffer& other);
    VByteBuffer(VByteBuffer&& other) noexcept;
    VByteBuffer& operator=(const VByteBuffer& other);
    VByteBuffer& operator=(VByteBuffer&& other) noexcept;
    ~VByteBuffer();

    void swap(VByteBuffer& other) noexcept;
    friend void swap(VByteBuffer& a, VByteBuffer& b) noexcept { a.swap(b); }

    VBlobView View() const { return {Data, Size}; }

    std::uint8_t* Data = nullptr;
    std::uint64_t Size = 0;
};

// How a bound argument becomes a statement value: integers of any width and bool as 64-bit
// integers (unsigned ones zero-extended), wide strings as UTF-8 text, VDateTime as the UTF-8 of
// its storage text, an empty optional as null, a byte buffer as a blob view of its bytes.
VSqlParameter ToSqlParameter(int value);
VSqlParameter ToSqlParameter(unsigned int value);
VSqlParameter ToSqlParameter(long value);
VSqlParameter ToSqlParameter(unsigned long value);
VSqlParameter ToSqlParameter(long long value);
VSqlParameter ToSqlParameter(unsigned long long value);
VSqlParameter ToSqlParameter(bool value);
VSqlParameter ToSqlParameter(double value);
VSqlParameter ToSqlParameter(const std::wstring& value);
VSqlParameter ToSqlParameter(const wchar_t* value);
VSqlParameter ToSqlParameter(const VDateTime& value);
VSqlParameter ToSqlParameter(const std::optional<std::int64_t>& value);
VSqlParameter ToSqlParameter(const std::optional<double>& value);
VSqlParameter ToSqlParameter(const std::optional<VDateTime>& value);
VSqlParameter ToSqlParameter(const VByteBuffer& value);
VSqlParameter ToSqlParameter(VBlobView value);
VSqlParameter ToSqlParameter(const VSqlParameter& value);
// Anything else (narrow strings, pointers, small integer types) is refused while compiling
// rather than converted to bool or an integer by accident.
template <typename T> VSqlParameter ToSqlParameter(const T&) = delete;

// A view of the current result row of a statement; what its readers return (views above all) is
// valid until the statement steps again. Column indexes count from 0; the engine's conversions
// apply to a column of another type.
class VSqliteRow
{
public:
    explicit VSqliteRow(sqlite3_stmt* statement) : Statement(statement) {}

    bool IsNull(int column) const;
    int ColumnType(int column) const;
    bool GetBool(int column) const;
    std::int32_t GetInt32(int column) const;
    std::int64_t GetInt64(int column) const;
    double GetDouble(int column) const;
    // VDateTime::Invalid unless the column is text that parses as a storage text.
    VDateTime GetDateTime(int column) const;
    // NULL gives an empty string.
    std::wstring GetString(int column) const;
    // NULL gives (null, 0).
    VBlobView GetBlob(int column) const;
    // The UTF-8 bytes of the column.
    std::string_view GetText(int column) const;

private:
    sqlite3_stmt* Statement;
};

// An input iterator over the rows of a statement. An iterator that has run past the last row
// equals end().
class VSqliteRowIterator
{
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = VSqliteRow;
    using difference_type = std::ptrdiff_t;
    using reference = VSqliteRow;

    VSqliteRowIterator() = default;
    // lastResult: SQLITE_ROW while a row is current, SQLITE_DONE once done (index -1).
    VSqliteRowIterator(std::shared_ptr<sqlite3_stmt> statement, int lastResult, std::int32_t index)
        : Statement(std::move(statement)), LastResult(lastResult), Index(index)
    {
    }

    VSqliteRow operator*() const { return VSqliteRow(Statement.get()); }
    // Steps to the next row; nothing happens once done. Throws DbError when the step fails.
    VSqliteRowIterator& operator++();
    void operator++(int) { ++*this; }

    std::int32_t RowIndex() const { return Index; }

    friend bool operator==(const VSqliteRowIterator& a, const VSqliteRowIterator& b)
    {
        return a.Statement == b.Statement && a.LastResult == b.LastResult && a.Index == b.Index;
    }

private:
    std::shared_ptr<sqlite3_stmt> Statement;
    int LastResult = SQLITE_DONE;
    std::int32_t Index = -1;
};

// The result rows of a statement as a range: begin() steps to the first row, end() does not step.
class VSqliteRows
{
public:
    explicit VSqliteRows(std::shared_ptr<sqlite3_stmt> statement) : Statement(std::move(statement)) {}

    VSqliteRowIterator begin() const;
    VSqliteRowIterator end() const { return VSqliteRowIterator(Statement, SQLITE_DONE, -1); }

private:
    std::shared_ptr<sqlite3_stmt> Statement;
};

// A prepared statement. Copies, row ranges and iterators share the engine's statement, which the
// last of them finalizes.
class VSqliteStatement
{
public:
    VSqliteStatement(std::shared_ptr<sqlite3_stmt> statement, std::wstring sql)
        : Statement(std::move(statement)), SqlText(std::move(sql))
    {
    }

    // Binds the values at firstIndex, firstIndex + 1, ... (SQLite numbers parameters from 1),
    // each converted by ToSqlParameter. Throws DbError when the engine refuses a value.
    template <typename... Args> VSqliteStatement& Bind(int firstIndex, const Args&... values)
    {
        int index = firstIndex;
        (BindParameter(index++, ToSqlParameter(values)), ...);
        return *this;
    }
    void BindParameter(int index, const VSqlParameter& value);
    // Binds the values at 1, 2, 3, ... in order.
    void BindAll(const std::vector<VSqlParameter>& values);

    // One step: false while a row is available, true when done. Throws DbError on failure.
    bool Step();
    VSqliteRows Rows() const { return VSqliteRows(Statement); }

    // The first row only: column 0 as a 64-bit integer (T = std::int64_t), or that and column 1
    // as a string (T = std::pair<std::int64_t, std::wstring>); empty when there is no row.
    template <typename T> std::optional<T> QueryOptional();

    int ParameterIndex(const std::string& name) const;
    std::optional<std::string> ParameterName(int index) const;
    int ColumnCount() const;

    const std::wstring& Sql() const { return SqlText; }
    sqlite3_stmt* Handle() const { return Statement.get(); }

private:
    std::shared_ptr<sqlite3_stmt> Statement;
    std::wstring SqlText;
};

template <> std::optional<std::int64_t> VSqliteStatement::QueryOptional<std::int64_t>();
template <>
std::optional<std::pair<std::int64_t, std::wstring>>
VSqliteStatement::QueryOptional<std::pair<std::int64_t, std::wstring>>();

// Steps the statement to its first row and returns column 0 (T = std::int32_t or std::int64_t).
// Throws DbError "QueryFirst failed as no rows were returned." when there is no row.
template <typename T> T QueryFirst(VSqliteStatement& statement);
template <> std::int32_t QueryFirst<std::int32_t>(VSqliteStatement& statement);
template <> std::int64_t QueryFirst<std::int64_t>(VSqliteStatement& statement);

// The row reader of a record: fills a fresh record from the current row. Each record type that a
// list query returns provides its specialisation.
template <typename TRecord> TRecord ReadRow(const VSqliteRow& row);

// Every row of the statement read with the record's row reader, in row order, after reserving
// room for the number of rows the caller expects.
template <typename TRecord>
std::vector<TRecord> ReadList(VSqliteStatement& statement, std::size_t expectedRows = 0)
{
    std::vector<TRecord> records;
    records.reserve(expectedRows);
    for (const VSqliteRow& row : statement.Rows())
        records.push_back(ReadRow<TRecord>(row));
    return records;
}

// The connection to the catalogue file, opened through the codec's file layer and keyed with the
// database key (an empty key leaves the file unencrypted).
//
// The connection is shared by several threads. The engine serialises single calls only, so it
// carries one recursive lock for whole operations: a catalogue operation holds Lock() (through
// VScopedLock) from its first statement to its last, so that no other thread's statements run
// inside its transaction and LastInsertRowId belongs to its own insert. VTransaction holds it
// for the transaction's lifetime; Open, Close and Reset take it too.
class VSqliteConnection
{
public:
    VSqliteConnection(const std::wstring& databasePath, const std::wstring& key);
    // Closes the handle when one is still held, and wipes the key.
    virtual ~VSqliteConnection();
    VSqliteConnection(const VSqliteConnection&) = delete;
    VSqliteConnection& operator=(const VSqliteConnection&) = delete;

    // Opens or creates the file and keys it. temp_store is MEMORY, secure_delete is on and the
    // journal is a write-ahead log. Every failure closes the engine handle again and throws
    // DbError; the key appears in no message. A file this user cannot write is refused before
    // anything is read (DbFileStateError "The catalogue <path> is read-only"), and so is one whose
    // folder does not let the log be made ("The catalogue's folder <folder> is read-only"). A
    // write-ahead log, shared-memory index or journal beside it that is a link, no regular file or
    // another user's is refused before anything is made (DbFileStateError "The catalogue's
    // shared-memory file <path> belongs to another user."). A new file is made with mode 0600; one
    // of this user's that is open to group or others is narrowed to the owner (logged), and the
    // log, index and journal of this user's take the catalogue's mode (which also repairs those
    // left read-only). When the index cannot be made for a full disk, the file is opened with the
    // index in memory, so that it can still be read.
    void Open();
    // Throws DbError "Failed to close database" when the engine refuses; no handle is held after.
    void Close();
    // Opens another connection to the file that this one has open, with the key this one holds (not
    // derived again) and the settings that Open makes, for work that must not hold this connection's
    // lock: the statistics step's long read of every index. Reads of either connection go on while the
    // other writes (the journal is a write-ahead log); the caller keeps the two from writing at once.
    // It always shares the log's index with this connection, so it fails (DbError, DbDiskFullError)
    // where only an index in memory would open. It never makes a file: none when the path no longer
    // names the file this connection has open (removed, or another file renamed over it): of such a
    // file only the header is read, and nothing of it, its log or its index is changed. Throws DbError
    // when this connection is not open.
    std::unique_ptr<VSqliteConnection> OpenAnother() const;
    // Closes, deletes the file (with any log, shared-memory index or journal it left) and, when
    // the connection was open, opens a new file with the same key.
    void Reset();
    bool IsOpen() const { return Db.load() != nullptr; }

    // The row id of the connection's most recent successful INSERT; hold Lock() across the
    // insert and this call.
    std::int64_t LastInsertRowId() const;

    VSqliteStatement Prepare(const std::wstring& sql);
    // Prepare, bind the values from 1 on, one step (which runs a statement to completion and
    // stops a query at its first row).
    template <typename... Args> void Execute(const std::wstring& sql, const Args&... values)
    {
        VSqliteStatement statement = Prepare(sql);
        statement.Bind(1, values...);
        statement.Step();
    }
    // Column 0 of the first row as a 64-bit integer; DbError when there is no row.
    std::int64_t QueryScalar(const std::wstring& sql);
    // Every row read with the record's row reader, in row order.
    template <typename TRecord> std::vector<TRecord> QueryList(const std::wstring& sql)
    {
        VSqliteStatement statement = Prepare(sql);
        return ReadList<TRecord>(statement);
    }

    // "BEGIN", "COMMIT", "ROLLBACK": the engine's result code, for the caller to check
    // (SQLITE_MISUSE when no database is open). VTransaction is the checked, scoped form.
    int Begin();
    int Commit();
    int Rollback();
    std::string LastErrorMessage() const;
    static std::string ResultCodeText(int code);

    // The lock that serialises whole catalogue operations on this connection (recursive).
    VLockable& Lock() const { return OperationLock; }

    const std::wstring& DatabasePath() const { return Path; }
    // The engine's connection (null while closed).
    sqlite3* Handle() const { return Db.load(); }

private:
    sqlite3* RequireHandle() const;
    int ExecuteText(const char* sql);

    std::wstring Path;
    std::wstring Key;
    std::atomic<sqlite3*> Db{nullptr};
    mutable VLockable OperationLock;
};

// A scoped transaction: holds the connection's lock and runs "BEGIN" when made (DbError when the
// engine refuses), "COMMIT" in Commit (DbError when the commit fails; the transaction is then
// rolled back when the guard goes), and "ROLLBACK" when destroyed uncommitted while the
// transaction is still open. The destructor never throws.
class VTransaction
{
public:
    explicit VTransaction(VSqliteConnection& connection);
    ~VTransaction();
    VTransaction(const VTransaction&) = delete;
    VTransaction& operator=(const VTransaction&) = delete;

    void Commit();

private:
    VScopedLock Guard;
    VSqliteConnection* Connection;
    bool Committed = false;
};

} // namespace Ostrolux

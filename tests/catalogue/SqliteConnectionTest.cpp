#include "catalogue/SqliteConnection.h"

#include "foundation/text/Encoding.h"
#include "tests/support/TempFolder.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace Ostrolux
{

using Test::VTempFolder;

// Rows of a single integer column, for the list reads below.
template <> std::int64_t ReadRow<std::int64_t>(const VSqliteRow& row)
{
    return row.GetInt64(0);
}

namespace
{

// The message of the DbError that the call throws ("" when it throws none).
template <typename F> std::string DbErrorOf(F&& call)
{
    try
    {
        call();
    }
    catch (const DbError& e)
    {
        return e.what();
    }
    return "";
}

bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

} // namespace

class SqliteConnection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Db.Open();
        Db.Execute(L"CREATE TABLE t(id INTEGER PRIMARY KEY, x)");
    }

    // typeof() and quote() of the single value in t after inserting it.
    std::pair<std::wstring, std::wstring> Stored(const VSqlParameter& value)
    {
        Db.Execute(L"DELETE FROM t");
        VSqliteStatement insert = Db.Prepare(L"INSERT INTO t(x) VALUES (?)");
        insert.BindParameter(1, value);
        insert.Step();
        VSqliteStatement read = Db.Prepare(L"SELECT typeof(x), quote(x) FROM t");
        const VSqliteRow row = *read.Rows().begin();
        return {row.GetString(0), row.GetString(1)};
    }

    VTempFolder Folder;
    std::string Path = Folder.PathOf("SQLiteDB.db");
    VSqliteConnection Db{Utf8ToWide(Path), L""};
};

// A second connection to the catalogue leaves the locks that the first holds on the shared-memory
// index in place: another process sees them (a closed descriptor on the index would drop them all).
TEST_F(SqliteConnection, ASecondConnectionKeepsTheLocksOnTheSharedMemoryIndex)
{
    ASSERT_EQ(Db.QueryScalar(L"SELECT count(*) FROM t"), 0);
    VSqliteConnection second{Utf8ToWide(Path), L""};
    second.Open();
    EXPECT_EQ(second.QueryScalar(L"SELECT count(*) FROM t"), 0);
    const std::string index = Path + "-shm";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        const int fd = open(index.c_str(), O_RDWR | O_CLOEXEC);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        _exit(fd >= 0 && fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no lock is held on " << index;
}

// An empty key opens an ordinary SQLite file that the engine's own file layer reads; the connection
// keeps temporaries in memory, deletes securely and journals in a write-ahead log.
TEST_F(SqliteConnection, EmptyKeyGivesAnOrdinaryFileWithTheConnectionSettings)
{
    EXPECT_EQ(Db.QueryScalar(L"PRAGMA temp_store"), 2); // MEMORY
    EXPECT_EQ(Db.QueryScalar(L"PRAGMA secure_delete"), 1);
    {
        VSqliteStatement mode = Db.Prepare(L"PRAGMA journal_mode");
        EXPECT_EQ((*mode.Rows().begin()).GetString(0), L"wal");
    }
    Db.Execute(L"INSERT INTO t(x) VALUES (?)", 42);
    Db.Close();
    EXPECT_FALSE(Db.IsOpen());

    EXPECT_EQ(Folder.ReadFile("SQLiteDB.db").compare(0, 16, std::string("SQLite format 3\0", 16)), 0);
    sqlite3* plain = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Path.c_str(), &plain, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(plain, "SELECT x FROM t", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 42);
    sqlite3_finalize(statement);
    sqlite3_close(plain);
}

// Every argument kind as it is stored: its SQL type and its quoted value.
TEST_F(SqliteConnection, BindsEachArgumentKind)
{
    VByteBuffer bytes(3);
    std::memcpy(bytes.Data, "\x01\x02\xff", 3);
    const struct
    {
        const char* What;
        VSqlParameter Value;
        const wchar_t* Type;
        const wchar_t* Quoted;
    } cases[] = {
        {"int32", ToSqlParameter(std::int32_t(-7)), L"integer", L"-7"},
        {"uint32 zero-extended", ToSqlParameter(std::uint32_t(0xFFFFFFFFu)), L"integer", L"4294967295"},
        {"int64", ToSqlParameter(std::int64_t(INT64_MIN)), L"integer", L"-9223372036854775808"},
        {"uint64 same bits", ToSqlParameter(std::uint64_t(UINT64_MAX)), L"integer", L"-1"},
        {"bool", ToSqlParameter(true), L"integer", L"1"},
        {"double", ToSqlParameter(2.5), L"real", L"2.5"},
        {"empty wide string is text", ToSqlParameter(std::wstring()), L"text", L"''"},
        {"wide string as UTF-8", ToSqlParameter(std::wstring(L"M\u00fcll \u20ac \U0001F600")), L"text",
         L"'M\u00fcll \u20ac \U0001F600'"},
        {"date-time", ToSqlParameter(VDateTime(2024, 2, 29, 23, 59, 58, 1230)), L"text",
         L"'2024-02-29 23:59:58.123'"},
        {"invalid date-time", ToSqlParameter(VDateTime::Invalid()), L"text", L"'1970-01-01 00:00:00.000'"},
        {"empty optional int64", ToSqlParameter(std::optional<std::int64_t>()), L"null", L"NULL"},
        {"optional int64", ToSqlParameter(std::optional<std::int64_t>(5)), L"integer", L"5"},
        {"empty optional double", ToSqlParameter(std::optional<double>()), L"null", L"NULL"},
        {"empty optional date-time", ToSqlParameter(std::optional<VDateTime>()), L"null", L"NULL"},
        {"optional date-time", ToSqlParameter(std::optional<VDateTime>(VDateTime(2001, 1, 2, 3, 4, 5, 0))),
         L"text", L"'2001-01-02 03:04:05.000'"},
        {"byte buffer", ToSqlParameter(bytes), L"blob", L"X'0102FF'"},
        {"empty byte buffer binds NULL", ToSqlParameter(VByteBuffer(0)), L"null", L"NULL"},
        {"null", VSqlParameter(nullptr), L"null", L"NULL"},
    };
    for (const auto& c : cases)
    {
        const auto [type, quoted] = Stored(c.Value);
        EXPECT_EQ(type, c.Type) << c.What;
        EXPECT_EQ(quoted, c.Quoted) << c.What;
    }

    // Bind chains from the first index on; BindAll binds a vector from 1.
    VSqliteStatement select = Db.Prepare(L"SELECT ?1 || '/' || ?2 || '/' || ?3");
    select.Bind(2, L"b", 3).BindParameter(1, std::string("a"));
    EXPECT_EQ((*select.Rows().begin()).GetString(0), L"a/b/3");
    VSqliteStatement all = Db.Prepare(L"SELECT ?1 + ?2");
    all.BindAll({std::int64_t(40), 2.0});
    EXPECT_EQ((*all.Rows().begin()).GetDouble(0), 42.0);
}

// Failures carry the engine's message; a prepare failure also names the SQL; the connection stays
// usable afterwards.
TEST_F(SqliteConnection, FailuresCarryTheEngineMessage)
{
    EXPECT_EQ(DbErrorOf([&] { Db.Prepare(L"SELEC x FROM t"); }),
              "near \"SELEC\": syntax error\n\nSQL:\nSELEC x FROM t");
    EXPECT_EQ(DbErrorOf([&] { Db.Prepare(L"SELECT x FROM t WHERE x = ?").Bind(2, 1); }),
              "column index out of range");
    Db.Execute(L"CREATE UNIQUE INDEX tx ON t(x)");
    Db.Execute(L"INSERT INTO t(x) VALUES (?)", 1);
    EXPECT_EQ(DbErrorOf([&] { Db.Execute(L"INSERT INTO t(x) VALUES (?)", 1); }),
              "UNIQUE constraint failed: t.x");
    EXPECT_EQ(DbErrorOf([&] { Db.QueryScalar(L"SELECT x FROM t WHERE x = 2"); }),
              "QueryFirst failed as no rows were returned.");
    EXPECT_TRUE(Db.IsOpen());
    EXPECT_EQ(Db.QueryScalar(L"SELECT count(*) FROM t WHERE x = 2"), 0); // COUNT always yields a row
    // Only the first statement of a text runs; a text without a statement does nothing.
    Db.Execute(L"INSERT INTO t(x) VALUES (7); DELETE FROM t");
    Db.Execute(L"-- nothing");
    EXPECT_EQ(Db.QueryScalar(L"SELECT count(*) FROM t"), 2);
    // Execute of a query stops at its first row without error.
    Db.Execute(L"SELECT x FROM t");
}

TEST_F(SqliteConnection, RowsAndOptionalQueries)
{
    for (int i = 1; i <= 3; ++i)
        Db.Execute(L"INSERT INTO t(x) VALUES (?)", std::wstring(i, L'a'));
    EXPECT_EQ(Db.LastInsertRowId(), 3);

    VSqliteStatement all = Db.Prepare(L"SELECT id, x FROM t ORDER BY id");
    const VSqliteRows rows = all.Rows();
    VSqliteRowIterator it = rows.begin();
    for (int i = 0; i < 3; ++i, ++it)
    {
        ASSERT_NE(it, rows.end());
        EXPECT_EQ(it.RowIndex(), i);
        EXPECT_EQ((*it).GetString(1), std::wstring(i + 1, L'a'));
    }
    EXPECT_EQ(it, rows.end()); // run past the last row
    ++it;                      // stays done without stepping
    EXPECT_EQ(it, rows.end());
    EXPECT_EQ(Db.QueryList<std::int64_t>(L"SELECT id FROM t ORDER BY id DESC"),
              (std::vector<std::int64_t>{3, 2, 1}));

    VSqliteStatement none = Db.Prepare(L"SELECT id, x FROM t WHERE id > 10");
    EXPECT_EQ(none.Rows().begin(), none.Rows().end());
    EXPECT_EQ(Db.Prepare(L"SELECT id FROM t WHERE id > 10").QueryOptional<std::int64_t>(), std::nullopt);
    EXPECT_EQ(Db.Prepare(L"SELECT id FROM t WHERE id >= 2").QueryOptional<std::int64_t>(), 2);
    using VPair = std::pair<std::int64_t, std::wstring>;
    EXPECT_EQ(Db.Prepare(L"SELECT id, x FROM t WHERE id = 3").QueryOptional<VPair>(), VPair(3, L"aaa"));

    VSqliteStatement named = Db.Prepare(L"SELECT :first, ?2, ?");
    EXPECT_EQ(named.ParameterIndex(":first"), 1);
    EXPECT_EQ(named.ParameterName(1), ":first");
    EXPECT_EQ(named.ParameterName(2), "?2");
    EXPECT_EQ(named.ParameterName(3), std::nullopt);
    EXPECT_EQ(named.ColumnCount(), 3);
}

TEST_F(SqliteConnection, ColumnReaders)
{
    VSqliteStatement statement =
        Db.Prepare(L"SELECT NULL, 'not a date', 20240131, '2024-01-31 14:05:09.250', "
                   L"x'00ff', 'caf\u00e9', 1.5, 7");
    const VSqliteRow row = *statement.Rows().begin();
    // NULL
    EXPECT_TRUE(row.IsNull(0));
    EXPECT_EQ(row.ColumnType(0), SQLITE_NULL);
    EXPECT_EQ(row.GetString(0), L"");
    EXPECT_EQ(row.GetInt64(0), 0);
    EXPECT_EQ(row.GetDouble(0), 0.0);
    EXPECT_FALSE(row.GetBool(0));
    EXPECT_EQ(row.GetDateTime(0), VDateTime::Invalid());
    EXPECT_EQ(row.GetBlob(0), VBlobView{});
    // Date-times: only a text that parses gives a value.
    EXPECT_EQ(row.GetDateTime(1), VDateTime::Invalid());
    EXPECT_EQ(row.GetDateTime(2), VDateTime::Invalid());
    EXPECT_EQ(row.GetDateTime(3), VDateTime(2024, 1, 31, 14, 5, 9, 2500));
    // Blob, text and numbers.
    const VBlobView blob = row.GetBlob(4);
    ASSERT_EQ(blob.Size, 2u);
    EXPECT_EQ(blob.Data[1], 0xff);
    EXPECT_EQ(row.GetString(5), L"caf\u00e9");
    EXPECT_EQ(row.GetText(5), "caf\xc3\xa9");
    EXPECT_EQ(row.GetDouble(6), 1.5);
    EXPECT_EQ(row.GetInt32(7), 7);
    EXPECT_TRUE(row.GetBool(7));
    EXPECT_EQ(row.ColumnType(7), SQLITE_INTEGER);
}

// A date-time column reads as VDateTime::TryParse reads its text, whether or not the text is of the
// storage form: every millisecond of a minute, and fields at and beyond their limits.
TEST_F(SqliteConnection, DateTimeColumnsReadAsTheStorageTextParser)
{
    std::vector<std::string> texts = {
        "1969-12-31 23:59:59.999", "1970-01-01 00:00:00.000",  "2021-00-10 10:00:00.000",
        "2021-13-10 10:00:00.000", "2021-01-00 10:00:00.000",  "2021-01-32 10:00:00.000",
        "2021-02-31 10:00:00.000", "2021-02-29 10:00:00.000",  "2024-02-29 23:59:59.999",
        "2021-01-01 24:00:00.000", "2021-01-01 10:60:00.000",  "2021-01-01 10:00:60.000",
        "9999-12-31 23:59:59.999", "2021/01/01 10:00:00.000",  "2021-01-01T10:00:00.000",
        "2021-01-01 10:00:00",     "2021-01-01 10:00:00.5",    "2021-01-01 10:00:0a.000",
        "2021-01-01 10:00:00.00a", "12021-01-01 10:00:00.000", "2021-01-01",
        " 2021-01-01 10:00:00.000"};
    for (int second = 0; second < 60; ++second)
        for (int millisecond = 0; millisecond < 1000; ++millisecond)
        {
            char text[32];
            std::snprintf(text, sizeof text, "2023-07-15 08:09:%02d.%03d", second, millisecond);
            texts.push_back(text);
        }
    VSqliteStatement statement = Db.Prepare(L"SELECT ?");
    for (const std::string& text : texts)
    {
        sqlite3_reset(statement.Handle());
        statement.Bind(1, Utf8ToWide(text));
        ASSERT_FALSE(statement.Step());
        VDateTime parsed;
        if (!VDateTime::TryParse(Utf8ToWide(text), parsed))
            parsed = VDateTime::Invalid();
        ASSERT_EQ(VSqliteRow(statement.Handle()).GetDateTime(0), parsed) << text;
    }
}

TEST(ByteBuffer, OwnsCopiesAndMovesItsBytes)
{
    const VByteBuffer empty(0);
    EXPECT_EQ(empty.Data, nullptr);
    EXPECT_EQ(empty.Size, 0u);

    VByteBuffer a(4);
    std::memcpy(a.Data, "abcd", 4);
    VByteBuffer copy = a;
    ASSERT_EQ(copy.Size, 4u);
    EXPECT_NE(copy.Data, a.Data);
    EXPECT_EQ(std::memcmp(copy.Data, "abcd", 4), 0);

    VByteBuffer moved = std::move(a);
    EXPECT_EQ(a.Data, nullptr);
    EXPECT_EQ(a.Size, 0u);
    EXPECT_EQ(std::memcmp(moved.Data, "abcd", 4), 0);

    VByteBuffer other(1);
    swap(moved, other);
    EXPECT_EQ(moved.Size, 1u);
    EXPECT_EQ(other.Size, 4u);
    other = copy; // copy-assignment replaces the block
    EXPECT_EQ(std::memcmp(other.Data, "abcd", 4), 0);
}

// A committed transaction stays; one left without Commit rolls back; a failing COMMIT throws and
// is rolled back rather than looking like success.
TEST_F(SqliteConnection, TransactionsCommitOrRollBack)
{
    {
        VTransaction transaction(Db);
        Db.Execute(L"INSERT INTO t(x) VALUES ('kept')");
        transaction.Commit();
    }
    try
    {
        VTransaction transaction(Db);
        Db.Execute(L"INSERT INTO t(x) VALUES ('dropped')");
        throw DbError("operation failed");
    }
    catch (const DbError&)
    {
    }
    EXPECT_EQ(Db.QueryScalar(L"SELECT count(*) FROM t"), 1);

    // A deferred foreign key is checked at COMMIT.
    Db.Execute(L"PRAGMA foreign_keys=ON");
    Db.Execute(L"CREATE TABLE child(parent INTEGER REFERENCES t(id) DEFERRABLE INITIALLY DEFERRED)");
    {
        VTransaction transaction(Db);
        Db.Execute(L"INSERT INTO child VALUES (99)");
        EXPECT_EQ(DbErrorOf([&] { transaction.Commit(); }), "FOREIGN KEY constraint failed");
    }
    EXPECT_EQ(sqlite3_get_autocommit(Db.Handle()), 1) << "the failed transaction is still open";
    EXPECT_EQ(Db.QueryScalar(L"SELECT count(*) FROM child"), 0);

    // BEGIN is checked too.
    EXPECT_EQ(Db.Begin(), SQLITE_OK);
    EXPECT_EQ(DbErrorOf([&] { VTransaction nested(Db); }), "cannot start a transaction within a transaction");
    EXPECT_EQ(Db.Rollback(), SQLITE_OK);
    EXPECT_EQ(Db.Commit(), SQLITE_ERROR); // nothing to commit: the code, unchecked
    EXPECT_EQ(Db.LastErrorMessage(), "cannot commit - no transaction is active");
    EXPECT_EQ(VSqliteConnection::ResultCodeText(SQLITE_NOTADB), "file is not a database");
}

// While one thread is inside a transaction, another cannot enter the connection's lock; each
// thread's LastInsertRowId is its own insert's.
TEST_F(SqliteConnection, LockSerialisesWholeOperations)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool release = false;
    std::thread holder(
        [&]
        {
            VTransaction transaction(Db);
            Db.Execute(L"INSERT INTO t(x) VALUES ('holder')");
            std::unique_lock lock(mutex);
            inside = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            transaction.Commit();
        });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return inside; });
    }
    {
        VTryScopedLock attempt(Db.Lock());
        EXPECT_FALSE(attempt.OwnsLock());
    }
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    holder.join();
    {
        VTryScopedLock after(Db.Lock());
        EXPECT_TRUE(after.OwnsLock());
    }

    std::atomic<int> mismatches{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
    {
        writers.emplace_back(
            [&, w]
            {
                for (int i = 0; i < 25; ++i)
                {
                    const std::wstring mine = L"w" + std::to_wstring(w) + L"-" + std::to_wstring(i);
                    VTransaction transaction(Db);
                    Db.Execute(L"INSERT INTO t(x) VALUES (?)", mine);
                    const std::int64_t id = Db.LastInsertRowId();
                    VSqliteStatement read = Db.Prepare(L"SELECT x FROM t WHERE id = ?");
                    read.Bind(1, id);
                    if ((*read.Rows().begin()).GetString(0) != mine)
                        ++mismatches;
                    transaction.Commit();
                }
            });
    }
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(Db.QueryScalar(L"SELECT count(*) FROM t"), 101);
}

// Reset deletes the file with the log and journal beside it and opens a new one; without a handle
// it only deletes. Close is safe to repeat and the destructor closes nothing twice.
TEST_F(SqliteConnection, ResetAndClose)
{
    Db.Execute(L"INSERT INTO t(x) VALUES (1)");
    Folder.WriteFile("SQLiteDB.db-journal", "stale journal");
    Db.Reset();
    EXPECT_TRUE(Db.IsOpen());
    EXPECT_FALSE(Exists(Path + "-journal"));
    EXPECT_EQ(Db.QueryScalar(L"SELECT count(*) FROM sqlite_master"), 0);
    Db.Close();
    Db.Close();
    EXPECT_FALSE(Db.IsOpen());
    EXPECT_EQ(DbErrorOf([&] { Db.Prepare(L"SELECT 1"); }), "Database is not open.");

    VSqliteConnection never(Utf8ToWide(Path), L"");
    never.Reset();
    EXPECT_FALSE(never.IsOpen());
    EXPECT_FALSE(Exists(Path));
}

// A failed open or key closes the engine's handle again; no message names the key.
TEST_F(SqliteConnection, FailedOpenOrKeyLeavesTheConnectionClosed)
{
    VSqliteConnection missingFolder(Utf8ToWide(Folder.PathOf("no/such/folder.db")), L"");
    EXPECT_EQ(DbErrorOf([&] { missingFolder.Open(); }), "Failed to open database.");
    EXPECT_FALSE(missingFolder.IsOpen());

    const std::string keyedPath = Folder.PathOf("keyed.db");
    {
        VSqliteConnection keyed(Utf8ToWide(keyedPath), L"Geheimnis");
        keyed.Open();
        keyed.Execute(L"CREATE TABLE k(x)");
    }
    VSqliteConnection wrongKey(Utf8ToWide(keyedPath), L"Falsch");
    EXPECT_EQ(DbErrorOf([&] { wrongKey.Open(); }), "Failed to set database encryption key");
    EXPECT_FALSE(wrongKey.IsOpen());

    // Without a key, the keyed file is not a database; the plain file refuses a key.
    VSqliteConnection noKey(Utf8ToWide(keyedPath), L"");
    const std::string message = DbErrorOf([&] { noKey.Open(); });
    EXPECT_EQ(message, "Failed to open database.\n\nfile is not a database");
    EXPECT_FALSE(noKey.IsOpen());
    Db.Close();
    VSqliteConnection plainWithKey(Utf8ToWide(Path), L"Geheimnis");
    EXPECT_EQ(DbErrorOf([&] { plainWithKey.Open(); }), "Failed to set database encryption key");
    EXPECT_FALSE(plainWithKey.IsOpen());
}

} // namespace Ostrolux

// The catalogue file as the connection writes it: encrypted on disk (file, write-ahead log and
// rollback journal), readable only with its key, crash-safe, and decryptable by an independent
// program that knows only the page format.

#include "catalogue/SqliteConnection.h"
#include "catalogue/codec/CodecVfs.h"
#include "foundation/text/Encoding.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace Ostrolux
{

using Test::RunProgram;
using Test::VProgramResult;
using Test::VTempFolder;

namespace
{

const std::string Marker = "MARKER-c41d-this-text-must-never-reach-the-disk";
const std::wstring Key = L"Schl\u00fcssel-\u20ac-7";
constexpr std::size_t PageSize = 4096;

bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// A catalogue with `rows` rows of about 1000 bytes, each holding the marker.
void WriteCatalogue(const std::string& path, int rows)
{
    VSqliteConnection db(Utf8ToWide(path), Key);
    db.Open();
    db.Execute(L"CREATE TABLE t(id INTEGER PRIMARY KEY, text TEXT)");
    VTransaction transaction(db);
    for (int i = 0; i < rows; ++i)
        db.Execute(L"INSERT INTO t(text) VALUES (?)", Utf8ToWide(Marker + std::string(950, 'x')));
    transaction.Commit();
}

} // namespace

class EncryptedCatalogue : public ::testing::Test
{
protected:
    VTempFolder Folder;
    std::string Path = Folder.PathOf("SQLiteDB.db");
};

TEST_F(EncryptedCatalogue, NoPlaintextInTheFileItsLogOrItsJournal)
{
    {
        VSqliteConnection db(Utf8ToWide(Path), Key);
        db.Open();
        db.Execute(L"PRAGMA wal_autocheckpoint=0"); // the rows stay in the log
        db.Execute(L"CREATE TABLE t(id INTEGER PRIMARY KEY, text TEXT)");
        {
            VTransaction transaction(db);
            for (int i = 0; i < 20; ++i)
                db.Execute(L"INSERT INTO t(text) VALUES (?)", Utf8ToWide(Marker));
            transaction.Commit();
        }
        const std::string wal = Folder.ReadFile("SQLiteDB.db-wal");
        EXPECT_GT(wal.size(), PageSize);
        EXPECT_EQ(wal.find(Marker), std::string::npos);

        // A rollback journal kept after its transaction holds the old images of the changed pages.
        db.Execute(L"PRAGMA journal_mode=PERSIST");
        db.Execute(L"UPDATE t SET text = text || ?", Utf8ToWide(Marker));
        const std::string journal = Folder.ReadFile("SQLiteDB.db-journal");
        EXPECT_GT(journal.size(), PageSize);
        EXPECT_EQ(journal.find(Marker), std::string::npos);
        VSqliteStatement both = db.Prepare(L"SELECT count(*) FROM t WHERE text = ?1 || ?1");
        both.Bind(1, Utf8ToWide(Marker));
        EXPECT_EQ(QueryFirst<std::int64_t>(both), 20);
    }
    const std::string stored = Folder.ReadFile("SQLiteDB.db");
    ASSERT_GE(stored.size(), 2 * PageSize);
    EXPECT_EQ(stored.size() % PageSize, 0u);
    EXPECT_NE(stored.compare(0, 16, std::string("SQLite format 3\0", 16)), 0);
    EXPECT_EQ(stored.find(Marker), std::string::npos);
    EXPECT_EQ(stored.find("CREATE TABLE"), std::string::npos);
}

// The same key opens the file again, and page 1 reads back through the keyed connection with the
// engine's header, page size 4096 and 32 reserved bytes. A wrong key is refused (26) and changes
// nothing on disk.
TEST_F(EncryptedCatalogue, OnlyItsKeyOpensIt)
{
    WriteCatalogue(Path, 12);
    const std::string stored = Folder.ReadFile("SQLiteDB.db");
    {
        VSqliteConnection db(Utf8ToWide(Path), Key);
        db.Open();
        EXPECT_EQ(db.QueryScalar(L"SELECT count(*) FROM t"), 12);
        sqlite3_file* file = nullptr;
        ASSERT_EQ(sqlite3_file_control(db.Handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file), SQLITE_OK);
        unsigned char header[100];
        ASSERT_EQ(file->pMethods->xRead(file, header, sizeof header, 0), SQLITE_OK);
        EXPECT_EQ(std::memcmp(header, "SQLite format 3\0", 16), 0);
        EXPECT_EQ(header[16] << 8 | header[17], 4096);
        EXPECT_EQ(header[20], 32);
    }

    const std::string before = Folder.ReadFile("SQLiteDB.db");
    VSqliteConnection wrong(Utf8ToWide(Path), L"Schluessel");
    EXPECT_THROW(wrong.Open(), DbError);
    EXPECT_FALSE(wrong.IsOpen());
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open_v2(Path.c_str(), &raw, SQLITE_OPEN_READWRITE, CodecVfsName), SQLITE_OK);
        std::string wrongKey = "Schluessel";
        EXPECT_EQ(sqlite3_key(raw, wrongKey.data(), static_cast<int>(wrongKey.size())), 26);
        sqlite3_close(raw);
    }
    EXPECT_EQ(Folder.ReadFile("SQLiteDB.db"), before);
    EXPECT_FALSE(Exists(Path + "-wal"));
    EXPECT_FALSE(Exists(Path + "-journal"));
}

// Reset replaces the catalogue with a new, empty file under the same key and a new salt.
TEST_F(EncryptedCatalogue, ResetStartsANewFileUnderTheSameKey)
{
    WriteCatalogue(Path, 3);
    const std::string oldSalt = Folder.ReadFile("SQLiteDB.db").substr(0, 16);
    {
        VSqliteConnection db(Utf8ToWide(Path), Key);
        db.Open();
        db.Reset();
        ASSERT_TRUE(db.IsOpen());
        EXPECT_EQ(db.QueryScalar(L"SELECT count(*) FROM sqlite_master"), 0);
        db.Execute(L"CREATE TABLE fresh(x)");
    }
    const std::string stored = Folder.ReadFile("SQLiteDB.db");
    EXPECT_NE(stored.substr(0, 16), oldSalt);
    EXPECT_EQ(stored.find("CREATE TABLE"), std::string::npos);
    VSqliteConnection db(Utf8ToWide(Path), Key);
    db.Open();
    EXPECT_EQ(db.QueryScalar(L"SELECT count(*) FROM sqlite_master WHERE name = 'fresh'"), 1);
}

// A process killed in the middle of a transaction, after some of its pages reached the disk (a
// two-page cache spills them), leaves a file that opens with the key and holds exactly the last
// committed data, for the write-ahead log and for the rollback journal.
TEST_F(EncryptedCatalogue, KilledWriterLeavesTheLastCommittedData)
{
    for (const wchar_t* mode : {L"WAL", L"DELETE"})
    {
        const std::string what = WideToUtf8(mode);
        std::remove((Path + "-wal").c_str());
        std::remove((Path + "-journal").c_str());
        std::remove(Path.c_str());
        WriteCatalogue(Path, 10);

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            alarm(60); // bounded: a child that hangs is ended
            try
            {
                VSqliteConnection db(Utf8ToWide(Path), Key);
                db.Open();
                db.Execute(std::wstring(L"PRAGMA journal_mode=") + mode);
                db.Execute(L"PRAGMA cache_size=2");
                db.Execute(L"PRAGMA wal_autocheckpoint=0");
                {
                    VTransaction committed(db);
                    db.Execute(L"INSERT INTO t(text) VALUES ('committed')");
                    committed.Commit();
                }
                VTransaction open(db);
                db.Execute(L"UPDATE t SET text = 'changed'");
                db.Execute(L"INSERT INTO t(text) SELECT text FROM t");
                kill(getpid(), SIGKILL);
            }
            catch (...)
            {
                _exit(2);
            }
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << what << ": the child ended otherwise, status " << status;
        if (std::wstring(mode) == L"DELETE")
        {
            EXPECT_TRUE(Exists(Path + "-journal")) << "the killed transaction left no journal to roll back";
        }

        VSqliteConnection db(Utf8ToWide(Path), Key);
        db.Open();
        EXPECT_EQ(db.QueryScalar(L"SELECT count(*) FROM t"), 11) << what;
        EXPECT_EQ(db.QueryScalar(L"SELECT count(*) FROM t WHERE text = 'changed'"), 0) << what;
        EXPECT_EQ(db.QueryScalar(L"SELECT count(*) FROM t WHERE text = 'committed'"), 1) << what;
        VSqliteStatement check = db.Prepare(L"PRAGMA integrity_check");
        EXPECT_EQ((*check.Rows().begin()).GetString(0), L"ok") << what;
    }
}

// tests/catalogue/decrypt_catalogue.py (Python's cryptography package, nothing of ours) turns the
// file into a plain SQLite database that the stock sqlite3 program reads.
TEST_F(EncryptedCatalogue, IndependentProgramDecryptsIt)
{
    WriteCatalogue(Path, 5);
    ASSERT_EQ(RunProgram({"python3", "-c", "import cryptography"}).ExitStatus, 0)
        << "python3 with the cryptography package is missing (tools/setup installs it)";
    const std::string script = Ostrolux::Test::SourceFolder() + "/tests/catalogue/decrypt_catalogue.py";
    const std::string plainPath = Folder.PathOf("plain.db");

    EXPECT_EQ(RunProgram({"python3", script, Path, plainPath}, "not the key").ExitStatus, 1);
    ASSERT_EQ(RunProgram({"python3", script, Path, plainPath}, WideToUtf8(Key)).ExitStatus, 0);
    const VProgramResult read = RunProgram({"sqlite3", plainPath,
                                            "PRAGMA integrity_check; SELECT count(*), substr(min(text), 1, " +
                                                std::to_string(Marker.size()) + ") FROM t;"});
    EXPECT_EQ(read.ExitStatus, 0);
    EXPECT_EQ(read.Output, "ok\n5|" + Marker + "\n");
}

} // namespace Ostrolux

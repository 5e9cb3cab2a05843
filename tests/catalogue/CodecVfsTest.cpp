#include "catalogue/codec/CodecVfs.h"

#include "catalogue/codec/PageCodec.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HangGuard.h"
#include "tests/support/TempFolder.h"

#include <csignal>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{

using Test::VTempFolder;

namespace
{

const std::string Marker = "MARKER-7f3a-plaintext-must-not-appear";

// One connection through the codec VFS, closed with the object.
class VDb
{
public:
    explicit VDb(const std::string& path)
    {
        EXPECT_EQ(RegisterCodecVfs(), SQLITE_OK);
        EXPECT_EQ(
            sqlite3_open_v2(path.c_str(), &Handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, CodecVfsName),
            SQLITE_OK);
    }
    ~VDb() { Close(); }
    VDb(const VDb&) = delete;
    VDb& operator=(const VDb&) = delete;

    void Close()
    {
        if (Handle)
        {
            EXPECT_EQ(sqlite3_close(Handle), SQLITE_OK);
        }
        Handle = nullptr;
    }

    // Keys "main" with a copy of the passphrase; the copy is checked to be wiped.
    int Key(const std::string& passphrase, const char* schema = "main")
    {
        std::string buffer = passphrase;
        const int rc = sqlite3_key_v2(Handle, schema, buffer.data(), static_cast<int>(buffer.size()));
        EXPECT_EQ(buffer, std::string(buffer.size(), '\0')) << "passphrase buffer not wiped";
        return rc;
    }

    // Changes the key of "main" (an empty passphrase removes it); the buffer is checked to be wiped.
    int Rekey(const std::string& passphrase)
    {
        std::string buffer = passphrase;
        const int rc = sqlite3_rekey(Handle, buffer.data(), static_cast<int>(buffer.size()));
        EXPECT_EQ(buffer, std::string(buffer.size(), '\0')) << "passphrase buffer not wiped";
        return rc;
    }

    int Exec(const std::string& sql) { return sqlite3_exec(Handle, sql.c_str(), nullptr, nullptr, nullptr); }
    void MustExec(const std::string& sql)
    {
        ASSERT_EQ(Exec(sql), SQLITE_OK) << sql << ": " << sqlite3_errmsg(Handle);
    }

    // The first column of the first row as an integer; -1 when the statement fails.
    long long Scalar(const std::string& sql)
    {
        sqlite3_stmt* stmt = nullptr;
        long long value = -1;
        if (sqlite3_prepare_v2(Handle, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return value;
    }

    // The first column of the first row as text; empty when the statement fails.
    std::string Text(const std::string& sql)
    {
        sqlite3_stmt* stmt = nullptr;
        std::string value;
        if (sqlite3_prepare_v2(Handle, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        return value;
    }

    int ExtendedError() const { return sqlite3_extended_errcode(Handle); }
    sqlite3* Handle = nullptr;
};

std::string ReadAll(const std::string& path)
{
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

// A keyed catalogue with a table of `rows` rows of about 1000 bytes each, the marker in every row.
void MakeCatalogue(const std::string& path, const std::string& passphrase, int rows)
{
    VDb db(path);
    ASSERT_EQ(db.Key(passphrase), CodecOk);
    db.MustExec("CREATE TABLE t(id INTEGER PRIMARY KEY, text TEXT)");
    db.MustExec("BEGIN");
    for (int i = 1; i <= rows; ++i)
        db.MustExec("INSERT INTO t(text) VALUES ('" + Marker + std::string(960, 'x') + "')");
    db.MustExec("COMMIT");
}

// Runs the statements on a keyed connection in a child process, which is then killed (SIGKILL)
// without closing anything, as a crash would leave the files.
void RunAndKill(const std::string& path, const std::string& sql)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, CodecVfsName);
        std::string key = "secret";
        if (sqlite3_key(db, key.data(), static_cast<int>(key.size())) != CodecOk ||
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            _exit(1);
        kill(getpid(), SIGKILL);
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
}

} // namespace

class CodecVfs : public ::testing::Test
{
protected:
    VTempFolder Folder;
    std::string Path = Folder.PathOf("SQLiteDB.db");
};

TEST_F(CodecVfs, KeyedFileIsEncryptedAndOpensOnlyWithItsKey)
{
    MakeCatalogue(Path, "secret", 20);
    const std::string stored = ReadAll(Path);
    ASSERT_GE(stored.size(), 5u * CodecPageSize);
    EXPECT_EQ(stored.size() % CodecPageSize, 0u);
    EXPECT_NE(stored.compare(0, 16, std::string(DatabaseHeaderString, 16)), 0);
    EXPECT_EQ(stored.find(Marker), std::string::npos);
    EXPECT_EQ(stored.find("CREATE TABLE"), std::string::npos);

    // Page 1 decrypts with the key derived from its salt: the engine's header, page size 4096 and
    // 32 reserved bytes.
    VPageSalt salt;
    std::memcpy(salt.data(), stored.data(), salt.size());
    const std::string pass = "secret";
    const VPageKey key =
        DerivePageKey(std::span(reinterpret_cast<const std::uint8_t*>(pass.data()), pass.size()), salt);
    std::vector<std::uint8_t> page1(stored.begin(), stored.begin() + CodecPageSize);
    ASSERT_TRUE(DecryptPage(key, page1.data(), page1.size(), 1));
    EXPECT_EQ(std::memcmp(page1.data(), "SQLite format 3", 16), 0);
    EXPECT_TRUE(IsKeyedPage1Header(page1.data(), CodecPageSize));

    {
        VDb db(Path);
        EXPECT_EQ(db.Key("wrong"), CodecNotADatabase);
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM t"), -1);
        EXPECT_EQ(db.Key("secret"), CodecOk); // the same connection, now with the right key
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM t"), 20);
    }
    {
        VDb db(Path); // no key at all
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM t"), -1);
    }
    EXPECT_EQ(ReadAll(Path), stored) << "a refused key must leave the file as it was";
}

// The marker is written in rows; neither the file, nor its write-ahead log, nor its rollback journal
// ever holds it, and the data survives each journal mode.
TEST_F(CodecVfs, NoPlaintextInFileLogOrJournal)
{
    MakeCatalogue(Path, "secret", 3);
    {
        VDb db(Path);
        ASSERT_EQ(db.Key("secret"), CodecOk);
        db.MustExec("PRAGMA journal_mode=PERSIST"); // the journal stays after commit
        db.MustExec("UPDATE t SET text = text || '" + Marker + "'");
        const std::string journal = ReadAll(Path + "-journal");
        EXPECT_GT(journal.size(), static_cast<std::size_t>(CodecPageSize));
        EXPECT_EQ(journal.find(Marker), std::string::npos);

        db.MustExec("PRAGMA journal_mode=WAL");
        db.MustExec("PRAGMA wal_autocheckpoint=0");
        db.MustExec("INSERT INTO t(text) VALUES ('" + Marker + "')");
        const std::string wal = ReadAll(Path + "-wal");
        EXPECT_GT(wal.size(), static_cast<std::size_t>(CodecPageSize));
        EXPECT_EQ(wal.find(Marker), std::string::npos);
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM t WHERE text LIKE '%" + Marker + "%'"), 4);
    }
    EXPECT_EQ(ReadAll(Path).find(Marker), std::string::npos);
    VDb db(Path);
    ASSERT_EQ(db.Key("secret"), CodecOk);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM t"), 4);
}

TEST_F(CodecVfs, KeyResults)
{
    // A plain database: keying it is refused and it stays readable plainly; removing a key it does
    // not have is fine.
    const std::string plainPath = Folder.PathOf("plain.db");
    {
        VDb db(plainPath);
        db.MustExec("CREATE TABLE p(x); INSERT INTO p VALUES (1)");
    }
    {
        VDb db(plainPath);
        EXPECT_EQ(db.Key("secret"), CodecNotADatabase);
        EXPECT_EQ(db.Scalar("SELECT x FROM p"), 1);
        EXPECT_EQ(sqlite3_key(db.Handle, nullptr, 0), CodecOk);
    }
    {
        // A key taken over from "main" needs "main" to have one.
        VDb db(plainPath);
        db.MustExec("ATTACH '" + Folder.PathOf("other.db") + "' AS aux");
        EXPECT_EQ(sqlite3_key_v2(db.Handle, "aux", nullptr, 6), CodecCantOpen);
    }

    MakeCatalogue(Path, "secret", 1);
    VDb db(Path);
    EXPECT_EQ(sqlite3_key(db.Handle, nullptr, 0), CodecNotADatabase); // not a plain database
    EXPECT_EQ(sqlite3_key(db.Handle, nullptr, 6), CodecNoMemory);     // no key pointer, on "main"
    EXPECT_EQ(db.Key("secret"), CodecOk);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM t"), 1);

    // An attached database keyed without a key of its own uses the main database's key and salt.
    const std::string attached = Folder.PathOf("attached.db");
    db.MustExec("ATTACH '" + attached + "' AS aux");
    EXPECT_EQ(sqlite3_key_v2(db.Handle, "aux", nullptr, 1), CodecOk);
    db.MustExec("CREATE TABLE aux.a(x TEXT); INSERT INTO aux.a VALUES ('" + Marker + "')");
    db.MustExec("DETACH aux");
    const std::string stored = ReadAll(attached);
    EXPECT_EQ(stored.find(Marker), std::string::npos);
    EXPECT_EQ(stored.compare(0, 16, ReadAll(Path), 0, 16), 0) << "the main database's salt";

    // In-memory databases accept a key and stay in memory.
    VDb memory(":memory:");
    EXPECT_EQ(memory.Key("secret"), CodecOk);
    memory.MustExec("CREATE TABLE m(x); INSERT INTO m VALUES (5)");
    EXPECT_EQ(memory.Scalar("SELECT x FROM m"), 5);
}

// Only whole, aligned pages reach a keyed file; a page size other than the codec's never does.
TEST_F(CodecVfs, RefusesWritesThatAreNotWholePages)
{
    {
        VDb db(Path);
        ASSERT_EQ(db.Key("secret"), CodecOk);
        db.MustExec("PRAGMA page_size=8192");
        EXPECT_NE(db.Exec("CREATE TABLE t(x)"), SQLITE_OK);
    }
    EXPECT_EQ(ReadAll(Path).find("CREATE TABLE"), std::string::npos);

    std::remove(Path.c_str());
    MakeCatalogue(Path, "secret", 1);
    VDb db(Path);
    ASSERT_EQ(db.Key("secret"), CodecOk);
    sqlite3_file* file = nullptr;
    ASSERT_EQ(sqlite3_file_control(db.Handle, "main", SQLITE_FCNTL_FILE_POINTER, &file), SQLITE_OK);
    const std::string text(CodecPageSize, 'p');
    EXPECT_EQ(file->pMethods->xWrite(file, text.data(), 100, 0), SQLITE_IOERR_WRITE);
    EXPECT_EQ(file->pMethods->xWrite(file, text.data(), CodecPageSize, 100), SQLITE_IOERR_WRITE);
    EXPECT_EQ(ReadAll(Path).find("pppppppp"), std::string::npos);
    // Reads of part of a page are served from the decrypted page.
    char header[16];
    EXPECT_EQ(file->pMethods->xRead(file, header, 16, 0), SQLITE_OK);
    EXPECT_EQ(std::memcmp(header, "SQLite format 3", 16), 0);
}

// Any altered byte of a stored page (salt, content, nonce, tag), or a valid page moved to another
// position, makes its read fail with an I/O error (or the key be refused, for page 1).
TEST_F(CodecVfs, TamperedOrMovedPagesFailToRead)
{
    MakeCatalogue(Path, "secret", 12);
    const std::string original = ReadAll(Path);
    const std::size_t P = CodecPageSize;
    const struct
    {
        const char* What;
        std::size_t Offset;
    } flips[] = {
        {"page 1 salt", 3},
        {"page 1 content", 200},
        {"page 1 nonce", P - 30},
        {"page 1 tag", P - 1},
        {"page 3 content", 2 * P + 9},
        {"page 3 nonce", 3 * P - 20},
        {"page 3 tag", 3 * P - 16},
        {"last page", original.size() - 100},
    };
    for (const auto& flip : flips)
    {
        std::string damaged = original;
        damaged[flip.Offset] ^= 0x10;
        WriteAll(Path, damaged);
        VDb db(Path);
        const int keyResult = db.Key("secret");
        if (flip.Offset < P)
        {
            EXPECT_EQ(keyResult, CodecNotADatabase) << flip.What;
            continue;
        }
        ASSERT_EQ(keyResult, CodecOk) << flip.What;
        EXPECT_EQ(db.Scalar("SELECT sum(length(text)) FROM t"), -1) << flip.What;
        EXPECT_EQ(db.ExtendedError(), SQLITE_IOERR_DATA) << flip.What;
    }

    std::string moved = original;
    moved.replace(3 * P, P, original, 2 * P, P); // page 3 over page 4
    WriteAll(Path, moved);
    {
        VDb db(Path);
        ASSERT_EQ(db.Key("secret"), CodecOk);
        EXPECT_EQ(db.Scalar("SELECT sum(length(text)) FROM t"), -1);
        EXPECT_EQ(db.ExtendedError(), SQLITE_IOERR_DATA);
    }

    // A file cut inside its last page fails that page; one too short for page 1 is no database.
    WriteAll(Path, original.substr(0, original.size() - 1000));
    {
        VDb db(Path);
        ASSERT_EQ(db.Key("secret"), CodecOk);
        EXPECT_EQ(db.Scalar("SELECT sum(length(text)) FROM t"), -1);
        EXPECT_EQ(db.ExtendedError(), SQLITE_IOERR_DATA);
    }
    WriteAll(Path, original.substr(0, 100));
    VDb db(Path);
    EXPECT_EQ(db.Key("secret"), CodecNotADatabase);
}

// Something other than a file at the catalogue's path or at its log is refused at once: a FIFO
// there would block the first read for ever.
TEST_F(CodecVfs, SpecialFilesAreRefused)
{
    const Ostrolux::Test::VHangGuard guard;
    ASSERT_EQ(RegisterCodecVfs(), SQLITE_OK);
    ASSERT_EQ(mkfifo(Folder.PathOf("pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("pipe", Folder.PathOf("link").c_str()), 0);
    ASSERT_EQ(mkdir(Folder.PathOf("folder").c_str(), 0700), 0);
    for (const char* name : {"pipe", "link", "folder"})
    {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(Folder.PathOf(name).c_str(), &db,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, CodecVfsName),
                  SQLITE_CANTOPEN)
            << name;
        sqlite3_close(db);
    }

    {
        VDb db(Path);
        db.MustExec("PRAGMA journal_mode=WAL");
        db.MustExec("CREATE TABLE t(x)");
    }
    ASSERT_EQ(mkfifo((Path + "-wal").c_str(), 0600), 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Path.c_str(), &db, SQLITE_OPEN_READWRITE, CodecVfsName), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr), SQLITE_CANTOPEN);
    sqlite3_close(db);
}

// A process killed in the middle of a transaction (after some of its pages reached the journal or
// the log) leaves a file that opens with the key and holds the last committed data.
TEST_F(CodecVfs, KilledWriterLeavesTheLastCommittedData)
{
    for (const char* mode : {"DELETE", "WAL"})
    {
        std::remove(Path.c_str());
        MakeCatalogue(Path, "secret", 10);
        // Mid-transaction, with pages spilled to the file and the journal or log by the tiny cache.
        RunAndKill(Path, std::string("PRAGMA journal_mode=") + mode +
                             "; PRAGMA cache_size=2; PRAGMA wal_autocheckpoint=0;"
                             "INSERT INTO t(text) VALUES ('committed');"
                             "BEGIN; UPDATE t SET text = 'changed'; INSERT INTO t(text) SELECT text FROM t;");

        VDb db(Path);
        ASSERT_EQ(db.Key("secret"), CodecOk) << mode << ": " << sqlite3_errmsg(db.Handle);
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM t"), 11) << mode;
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM t WHERE text = 'changed'"), 0) << mode;
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM t WHERE text = 'committed'"), 1) << mode;
        EXPECT_EQ(db.Text("PRAGMA integrity_check"), "ok") << mode;
    }
}

// A torn last frame in the write-ahead log (its page fails the tag) ends the log there during
// recovery: the catalogue opens with every transaction before it.
TEST_F(CodecVfs, WalRecoveryStopsAtATornFrame)
{
    MakeCatalogue(Path, "secret", 2);
    // Two transactions in the log, which is left unchecked-pointed.
    RunAndKill(Path, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                     "INSERT INTO t(text) VALUES ('first');"
                     "INSERT INTO t(text) VALUES ('second');");

    const std::string walPath = Path + "-wal";
    const std::string wal = ReadAll(walPath);
    ASSERT_GT(wal.size(), 32u + CodecPageSize + 24);
    {
        std::string torn = wal;
        torn[torn.size() - 10] ^= 0x01; // inside the last frame's page (its tag)
        WriteAll(walPath, torn);
        VDb db(Path);
        ASSERT_EQ(db.Key("secret"), CodecOk);
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM t"), 3);
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM t WHERE text = 'second'"), 0);
    }
}

// plain -> key -> another key -> plain, each time on the open connection, each leaving a file that
// opens in the new state only; in rollback and in write-ahead-log mode.
TEST_F(CodecVfs, RekeyChangesTheFileBetweenStates)
{
    for (const char* mode : {"DELETE", "WAL"})
    {
        std::remove(Path.c_str());
        {
            VDb db(Path);
            db.MustExec(std::string("PRAGMA journal_mode=") + mode);
            db.MustExec("CREATE TABLE t(text TEXT); INSERT INTO t VALUES ('" + Marker + "')");
        }
        // A copy left behind by an interrupted key change is not in the way.
        WriteAll(Path + "-rekey", "left over");

        const struct
        {
            const char* NewKey; // "" removes the key
            const char* OldKey; // must no longer open the file
        } steps[] = {{"first", nullptr}, {"second", "first"}, {"", "second"}};
        for (const auto& step : steps)
        {
            {
                VDb db(Path);
                if (step.OldKey)
                {
                    ASSERT_EQ(db.Key(step.OldKey), CodecOk);
                }
                ASSERT_EQ(db.Rekey(step.NewKey), CodecOk) << mode << " to '" << step.NewKey << "'";
                EXPECT_EQ(db.Scalar("SELECT count(*) FROM t"), 1);
                db.MustExec("INSERT INTO t VALUES ('" + Marker + "')");
                EXPECT_EQ(db.Text("PRAGMA journal_mode"), mode == std::string("WAL") ? "wal" : "delete");
            }
            const std::string stored = ReadAll(Path);
            const bool keyed = *step.NewKey != 0;
            EXPECT_EQ(stored.find(Marker) == std::string::npos, keyed) << step.NewKey;
            EXPECT_EQ(access((Path + "-rekey").c_str(), F_OK), -1);

            VDb db(Path);
            if (step.OldKey)
            {
                EXPECT_EQ(db.Key(step.OldKey), CodecNotADatabase) << step.NewKey;
            }
            if (keyed)
            {
                ASSERT_EQ(db.Key(step.NewKey), CodecOk);
            }
            EXPECT_EQ(db.Scalar("SELECT count(*) FROM t"), 2) << step.NewKey;
            db.MustExec("DELETE FROM t WHERE rowid > 1");
        }
    }
}

// The identity of the file that a connection has open is learned from the file it holds: it stays
// after another file is renamed over the name, and follows a key change to the new file.
TEST_F(CodecVfs, MainFileIdentityIsThatOfTheFileHeldOpen)
{
    using VIdentity = std::pair<dev_t, ino_t>;
    const auto named = [](const std::string& path)
    {
        struct stat status = {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return VIdentity(status.st_dev, status.st_ino);
    };
    MakeCatalogue(Path, "secret", 1);
    VDb db(Path);
    ASSERT_EQ(db.Key("secret"), CodecOk);
    const auto held = [&db]
    {
        VIdentity identity;
        EXPECT_TRUE(CodecMainFileIdentity(db.Handle, identity.first, identity.second));
        return identity;
    };
    EXPECT_EQ(held(), named(Path));

    ASSERT_EQ(db.Rekey("changed"), CodecOk);
    const VIdentity rekeyed = named(Path);
    EXPECT_EQ(held(), rekeyed);

    const std::string other = Folder.PathOf("other.db");
    MakeCatalogue(other, "other", 1);
    ASSERT_EQ(::rename(other.c_str(), Path.c_str()), 0);
    EXPECT_NE(named(Path), rekeyed);
    EXPECT_EQ(held(), rekeyed);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM t"), 1);

    // Nothing is known of a connection without a file of this VFS.
    dev_t device = 0;
    ino_t inode = 0;
    EXPECT_FALSE(CodecMainFileIdentity(nullptr, device, inode));
    sqlite3* memory = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &memory), SQLITE_OK);
    EXPECT_FALSE(CodecMainFileIdentity(memory, device, inode));
    sqlite3_close(memory);
}

// A second connection to a keyed file takes over the key of the first, without the passphrase.
// Another file, with another salt, does not read under it, even with the same passphrase; a
// connection without a key has none to give.
TEST_F(CodecVfs, ShareKeyGivesASecondConnectionTheKeyOfTheFirst)
{
    MakeCatalogue(Path, "secret", 3);
    VDb first(Path);
    ASSERT_EQ(first.Key("secret"), CodecOk);
    VDb second(Path);
    ASSERT_EQ(CodecShareKey(second.Handle, first.Handle), CodecOk);
    EXPECT_EQ(second.Scalar("SELECT count(*) FROM t"), 3);
    second.MustExec("INSERT INTO t(text) VALUES ('" + Marker + "')");
    EXPECT_EQ(first.Scalar("SELECT count(*) FROM t"), 4);
    EXPECT_EQ(ReadAll(Path).find(Marker), std::string::npos);

    const std::string other = Folder.PathOf("other.db");
    MakeCatalogue(other, "secret", 1);
    VDb third(other);
    EXPECT_EQ(CodecShareKey(third.Handle, first.Handle), CodecNotADatabase);
    VDb plain(Folder.PathOf("plain.db"));
    plain.MustExec("CREATE TABLE t(text TEXT)");
    VDb fourth(Path);
    EXPECT_EQ(CodecShareKey(fourth.Handle, plain.Handle), CodecError);
    EXPECT_EQ(CodecShareKey(nullptr, first.Handle), CodecError);
}

TEST_F(CodecVfs, RekeyRefusals)
{
    MakeCatalogue(Path, "secret", 2);
    const std::string before = ReadAll(Path);
    {
        VDb db(Path);
        ASSERT_EQ(db.Key("secret"), CodecOk);
        db.MustExec("BEGIN");
        EXPECT_EQ(db.Rekey("other"), CodecError); // inside a transaction
        EXPECT_EQ(db.Rekey(""), CodecError);
        db.MustExec("COMMIT");
        EXPECT_EQ(sqlite3_rekey(db.Handle, nullptr, 5), CodecError);
        EXPECT_EQ(sqlite3_rekey(nullptr, nullptr, 0), CodecError);
    }
    EXPECT_EQ(ReadAll(Path), before);
    {
        // Removing a key that was never given checks the file as a plain database.
        VDb db(Path);
        EXPECT_EQ(db.Rekey(""), CodecNotADatabase);
    }
    EXPECT_EQ(ReadAll(Path), before);
    const std::string plainPath = Folder.PathOf("plain.db");
    VDb plain(plainPath);
    plain.MustExec("CREATE TABLE p(x)");
    EXPECT_EQ(plain.Rekey(""), CodecOk);
}

// An independent program decrypts a catalogue written here into a plain file that stock SQLite reads.
TEST_F(CodecVfs, IndependentDecryptionGivesAPlainDatabase)
{
    MakeCatalogue(Path, "pässphrase", 5);
    const std::string script = Ostrolux::Test::SourceFolder() + "/tests/catalogue/decrypt_catalogue.py";
    if (access(script.c_str(), R_OK) != 0 ||
        Ostrolux::Test::RunProgram({"python3", "-c", "import cryptography"}).ExitStatus != 0)
        GTEST_SKIP() << "python3 with the cryptography package is not available";

    const std::string plainPath = Folder.PathOf("plain.db");
    const auto runScript = [&](const std::string& passphrase) {
        return Ostrolux::Test::RunProgram({"python3", script, Path, plainPath}, passphrase).ExitStatus;
    };

    EXPECT_EQ(runScript("wrong"), 1);
    ASSERT_EQ(runScript("pässphrase"), 0);
    sqlite3* plain = nullptr;
    ASSERT_EQ(sqlite3_open_v2(plainPath.c_str(), &plain, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(plain, "SELECT count(*), min(substr(text, 1, 37)) FROM t", -1, &stmt, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 5);
    EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), Marker);
    sqlite3_finalize(stmt);
    sqlite3_close(plain);
}

} // namespace Ostrolux

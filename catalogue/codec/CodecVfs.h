#pragma once

#include <sys/types.h>

#include <sqlite3.h>

namespace Ostrolux
{

// The SQLite file layer that carries the page codec: a VFS over the default one. A connection opened
// with it (sqlite3_open_v2(..., CodecVfsName)) and keyed with sqlite3_key stores every page of its
// main database file, write-ahead log and rollback journal encrypted and authenticated; an unkeyed
// database passes through unchanged. No memory-mapped I/O.
inline constexpr const char* CodecVfsName = "ostrolux-codec";

// The page size of every keyed database (stored nowhere in plain, so fixed).
inline constexpr int CodecPageSize = 4096;

// Registers the VFS (once per process, not as the default); returns an SQLite result code.
int RegisterCodecVfs();

// The device and inode of the file that the connection's main database has open, learned from the
// descriptor that the system's file layer holds (never by looking its name up again), so that it still
// names that file after the name was removed or given to another. False when it cannot be learned:
// the main database was not opened through this VFS, or the layer below does not hold a descriptor.
bool CodecMainFileIdentity(sqlite3* db, dev_t& device, ino_t& inode);

// Keys the main database of db with the key that the main database of source holds, for another
// connection to the very file that source has open (the caller makes sure of that: the key holds
// that file's salt): no passphrase, and no key derivation, which takes PBKDF2's time. The database
// must read back under it. Results as sqlite3_key's; 1 when either connection has no main database
// file of this VFS or source has no key.
int CodecShareKey(sqlite3* db, sqlite3* source);

// Keys the database named by its schema name (exact match; none or an unknown name selects "main").
// key points to a writable buffer of length passphrase bytes that the caller owns: it is overwritten
// with zeros once the key is derived, and the codec never copies it. A database without pages gets
// a new random salt (and 32 reserved bytes per page, to be set before anything is written); an
// existing one must read back under the key. Results: 0 success; 7 null key with non-zero length on
// "main"; 14 null key on another database while "main" has no key; 26 wrong key, or not an encrypted
// database (the key is removed again and nothing is written); another SQLite result code when
// reading the database fails otherwise. Length 0 removes the key and checks the file as a plain
// database (26 when it is not one). In-memory databases accept a key and are never encrypted.
int sqlite3_key(sqlite3* db, void* key, int length);
int sqlite3_key_v2(sqlite3* db, const char* name, void* key, int length);

// Sets, changes or removes the key of a database (chosen as by sqlite3_key_v2), crash-safely: the
// database is copied into a new file beside it under the new key (a new salt) or in plain, the copy
// is made durable and renamed over the database, and the connection continues on it; a crash leaves
// either the old file or the new one whole. A write-ahead log is checkpointed first and the journal
// mode restored after. The passphrase buffer is wiped. Results: 0 success; 1 no connection or key
// pointer, or a transaction is open; 7 out of memory; otherwise the failure's SQLite result code
// with the previous key (or the plain state) in force. A plain database keeps its 32 reserved bytes
// per page when its key is removed. Length 0 on a plain database checks it as one (26 if it is not).
int sqlite3_rekey(sqlite3* db, void* key, int length);
int sqlite3_rekey_v2(sqlite3* db, const char* name, void* key, int length);

} // namespace Ostrolux

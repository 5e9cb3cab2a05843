#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace Ostrolux
{

// Results of keying a database (the database engine's result codes).
constexpr int CodecOk = 0;
constexpr int CodecError = 1;
constexpr int CodecNoMemory = 7;
constexpr int CodecCantOpen = 14;
constexpr int CodecNotADatabase = 26;

// Page format: every page of a keyed file ends in PageReservedBytes bytes, the 16-byte nonce
// followed by the 16-byte Poly1305 tag over everything before the tag. Page 1 keeps the salt of the
// key derivation in plain in its bytes 0 to 15.
constexpr int PageReservedBytes = 32;
constexpr std::size_t PageNonceSize = 16;
constexpr std::size_t PageTagSize = 16;
constexpr std::size_t PageSaltSize = 16;
constexpr std::size_t PageKeySize = 32;
constexpr std::uint32_t PageKeyIterations = 12345;
// The smallest and largest page sizes a keyed file can have.
constexpr std::size_t PageMinSize = 512;
constexpr std::size_t PageMaxSize = 65536;

// The 16 bytes (with the terminating zero) that begin page 1 of every plain database file.
inline constexpr char DatabaseHeaderString[16] = "SQLite format 3";

// What happens to a page image, in the engine's numbering of the transform modes.
constexpr int PageReadDatabase = 0;  // read from the database file
constexpr int PageReadWal = 2;       // read from the write-ahead log
constexpr int PageReadJournal = 3;   // read back from the rollback journal
constexpr int PageWriteDatabase = 6; // about to be written to the database file or the write-ahead log
constexpr int PageWriteJournal = 7;  // about to be written to the rollback journal

using VPageKey = std::array<std::uint8_t, PageKeySize>;
using VPageSalt = std::array<std::uint8_t, PageSaltSize>;

// Database key = PBKDF2-HMAC-SHA-256 (passphrase bytes as given, salt, 12345 iterations, 32 bytes).
VPageKey DerivePageKey(std::span<const std::uint8_t> passphrase, const VPageSalt& salt);

// True when the two 16-byte tags are equal; takes the same time whichever bytes differ.
bool PageCodecTagEqual(const std::uint8_t* a, const std::uint8_t* b);

// True when the plain page-1 image says page size pageSize with PageReservedBytes reserved bytes
// (header bytes 16-17 big-endian, 1 meaning 65536, and byte 20).
bool IsKeyedPage1Header(const std::uint8_t* page, std::size_t pageSize);

// Encrypts one page image (pageSize bytes, page number >= 1) from input into output with a fresh
// nonce and its tag; page 1 gets the salt in its first 16 bytes. input and output may be the same.
void EncryptPage(const VPageKey& key, const VPageSalt& salt, const std::uint8_t* input, std::uint8_t* output,
                 std::size_t pageSize, std::uint32_t pageNumber);

// Checks the tag of a stored page image and decrypts it in place; page 1 gets the plain header
// string back in its first 16 bytes. False on a failed check (wrong key, page number, or any
// altered byte), with the page left as it was.
bool DecryptPage(const VPageKey& key, std::uint8_t* page, std::size_t pageSize, std::uint32_t pageNumber);

// The key material of one keyed database, with the reader/writer roles that a key change uses:
// the reader's key decrypts whatever is read and encrypts rollback-journal images, the writer's
// key encrypts pages for the database file and its write-ahead log. Both are the record itself
// in the steady state; none means pages pass in plain.
class VPageCodec
{
public:
    // A record waiting for its key: it holds the caller's writable passphrase buffer (not a copy)
    // until the key is derived, then overwrites the buffer with zeros.
    VPageCodec(std::uint8_t* passphrase, std::size_t length);
    // Overwrites a passphrase still held, the key, the salt and the page buffer with zeros.
    ~VPageCodec();
    VPageCodec(const VPageCodec&) = delete;
    VPageCodec& operator=(const VPageCodec&) = delete;

    // A record with this one's passphrase fields, key and salt; its reader and writer point to
    // itself where this one's point to this one, and to the same records otherwise.
    std::unique_ptr<VPageCodec> Dup() const;

    // Sets the page size and allocates the page buffer; false for a size the format cannot hold.
    bool SetPageSize(std::size_t pageSize);
    std::size_t PageSize() const { return Size; }

    bool HasPassphrase() const { return Passphrase != nullptr; }
    // Derives the key from the passphrase and the salt in place, then wipes and forgets the passphrase.
    void DeriveKey();
    // Draws a new random salt and derives the key (a database without pages, or a key change).
    void DeriveKeyWithNewSalt();
    // Takes the salt from the stored first 16 bytes of page 1 and derives the key.
    void DeriveKeyFromPage1(const std::uint8_t* storedPage1);

    // The page transform: returns the page image to use (the page itself, decrypted in place, or
    // the record's page buffer holding the encrypted image), or none when a read fails its check
    // or a page-1 image to be written does not have this page size and 32 reserved bytes.
    // Reads in modes 0, 2, 3; writes in 6 (writer's key) and 7 (reader's key); others unchanged.
    std::uint8_t* Transform(std::uint8_t* page, std::uint32_t pageNumber, int mode);

    const VPageKey& Key() const { return DerivedKey; }
    const VPageSalt& Salt() const { return KeySalt; }

    VPageCodec* Reader;
    VPageCodec* Writer;

private:
    void ForgetPassphrase();

    VPageKey DerivedKey{};
    VPageSalt KeySalt{};
    std::unique_ptr<std::uint8_t[]> Buffer;
    std::size_t Size = 0;
    std::uint8_t* Passphrase;
    std::size_t PassphraseLength;
};

} // namespace Ostrolux

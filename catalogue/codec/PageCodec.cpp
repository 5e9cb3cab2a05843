/*
 * Encrypts and authenticates the page images of a keyed SQLite database, and checks and decrypts
 * them on read. Each page gets a fresh random nonce in its reserved tail. VPageKeys turns the key,
 * the nonce and the page number into a one-time ChaCha20 block whose halves are the page's
 * Poly1305 key and cipher key, and EncryptPage and DecryptPage are built on it. VPageCodec holds
 * one database's passphrase, salt, derived key and page buffer, and its Transform routes each
 * engine page event to the Reader or Writer record. SetPageSize must have run first, because
 * Transform refuses every read and write while the size is 0.
 */
#include "catalogue/codec/PageCodec.h"

#include "catalogue/codec/ChaCha20.h"
#include "catalogue/codec/CodecRandom.h"
#include "catalogue/codec/Poly1305.h"
#include "foundation/hash/SecureZero.h"
#include "foundation/hash/Sha256.h"

#include <cstring>
#include <new>

namespace Ostrolux
{

namespace
{

// The one-time block of a page: B[0..31] is the page's Poly1305 key, B[32..63] its ChaCha20 key.
// The ChaCha20 nonce is nonce bytes 0 to 11; the base counter C is nonce bytes 12 to 15
// (little-endian) XOR the page number, and the content is encrypted from counter C + 1.
struct VPageKeys
{
    std::uint8_t Block[ChaCha20BlockSize];
    std::uint32_t Counter;

    VPageKeys(const VPageKey& key, const std::uint8_t* nonce, std::uint32_t pageNumber)
    {
        // Taking the nonce's last 4 bytes (little-endian) XOR the page number means a stored page
        // cannot pass as another page. For example, nonce bytes 12 to 15 all zero on page 3 give
        // counter 3, and the content is then encrypted from counter 4.
        Counter = (std::uint32_t(nonce[12]) | std::uint32_t(nonce[13]) << 8 | std::uint32_t(nonce[14]) << 16 |
                   std::uint32_t(nonce[15]) << 24) ^
                  pageNumber;
        // The block at counter C supplies only the two keys, and Crypt starts at C + 1, so no
        // keystream byte is ever reused as key material.
        ChaCha20Block(key, std::span<const std::uint8_t, ChaCha20NonceSize>(nonce, ChaCha20NonceSize),
                      Counter, Block);
    }
    ~VPageKeys() { SecureZero(Block, sizeof Block); }

    std::span<const std::uint8_t, Poly1305KeySize> MacKey() const
    {
        return std::span<const std::uint8_t, Poly1305KeySize>(Block, Poly1305KeySize);
    }
    std::span<const std::uint8_t, ChaCha20KeySize> CipherKey() const
    {
        return std::span<const std::uint8_t, ChaCha20KeySize>(Block + 32, ChaCha20KeySize);
    }
    void Crypt(const std::uint8_t* nonce, const std::uint8_t* input, std::uint8_t* output,
               std::size_t length) const
    {
        ChaCha20Xor(CipherKey(), std::span<const std::uint8_t, ChaCha20NonceSize>(nonce, ChaCha20NonceSize),
                    Counter + 1, input, output, length);
    }
};

} // namespace

VPageKey DerivePageKey(std::span<const std::uint8_t> passphrase, const VPageSalt& salt)
{
    VPageKey key;
    Pbkdf2HmacSha256(passphrase.data(), passphrase.size(), salt.data(), salt.size(), PageKeyIterations,
                     key.data(), key.size());
    return key;
}

bool PageCodecTagEqual(const std::uint8_t* a, const std::uint8_t* b)
{
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < PageTagSize; ++i)
        difference |= a[i] ^ b[i];
    return difference == 0;
}

bool IsKeyedPage1Header(const std::uint8_t* page, std::size_t pageSize)
{
    // The page size is stored big-endian in bytes 16 and 17, and 1 stands for 65536 because two
    // bytes cannot hold it. For example, 0x10 0x00 gives 4096.
    const std::size_t stored = std::size_t(page[16]) << 8 | page[17];
    return (stored == 1 ? 65536 : stored) == pageSize && page[20] == PageReservedBytes;
}

void EncryptPage(const VPageKey& key, const VPageSalt& salt, const std::uint8_t* input, std::uint8_t* output,
                 std::size_t pageSize, std::uint32_t pageNumber)
{
    const std::size_t contentSize = pageSize - PageReservedBytes;
    // The nonce sits in the reserved tail, past the content that Crypt reads, so encrypting in
    // place (input equal to output) does not clobber content that is still to be encrypted.
    std::uint8_t* nonce = output + contentSize;
    PageCodecRandom(nonce, PageNonceSize);
    const VPageKeys keys(key, nonce, pageNumber);
    keys.Crypt(nonce, input, output, contentSize);
    // The salt replaces page 1's first 16 encrypted bytes before the tag is computed, so the tag
    // covers the plain salt. DecryptPage does not recover those bytes, but they only ever held the
    // fixed header string.
    if (pageNumber == 1)
        std::memcpy(output, salt.data(), salt.size());
    Poly1305Mac(keys.MacKey(), output, pageSize - PageTagSize,
                std::span<std::uint8_t, PageTagSize>(output + pageSize - PageTagSize, PageTagSize));
}

bool DecryptPage(const VPageKey& key, std::uint8_t* page, std::size_t pageSize, std::uint32_t pageNumber)
{
    const std::size_t contentSize = pageSize - PageReservedBytes;
    const std::uint8_t* nonce = page + contentSize;
    const VPageKeys keys(key, nonce, pageNumber);
    std::uint8_t tag[PageTagSize];
    // The tag is checked over the stored bytes before anything is decrypted, so a failed check
    // leaves the page exactly as it was read.
    Poly1305Mac(keys.MacKey(), page, pageSize - PageTagSize, tag);
    if (!PageCodecTagEqual(tag, page + pageSize - PageTagSize))
        return false;
    keys.Crypt(nonce, page, page, contentSize);
    if (pageNumber == 1)
        std::memcpy(page, DatabaseHeaderString, sizeof DatabaseHeaderString);
    return true;
}

VPageCodec::VPageCodec(std::uint8_t* passphrase, std::size_t length)
    : Reader(this), Writer(this), Passphrase(length > 0 ? passphrase : nullptr),
      PassphraseLength(length > 0 ? length : 0)
{
}

VPageCodec::~VPageCodec()
{
    ForgetPassphrase();
    if (Buffer)
        SecureZero(Buffer.get(), Size);
    SecureZero(DerivedKey.data(), DerivedKey.size());
    SecureZero(KeySalt.data(), KeySalt.size());
}

std::unique_ptr<VPageCodec> VPageCodec::Dup() const
{
    auto copy = std::make_unique<VPageCodec>(Passphrase, PassphraseLength);
    copy->DerivedKey = DerivedKey;
    copy->KeySalt = KeySalt;
    // Reader and Writer links that point at this record are redirected to the copy, so the copy
    // never routes pages through this one.
    copy->Reader = Reader == this ? copy.get() : Reader;
    copy->Writer = Writer == this ? copy.get() : Writer;
    if (Size > 0)
        copy->SetPageSize(Size);
    return copy;
}

bool VPageCodec::SetPageSize(std::size_t pageSize)
{
    // x & (x - 1) is zero only for powers of two: 4096 & 4095 is 0, while 3000 & 2999 is not.
    if (pageSize < PageMinSize || pageSize > PageMaxSize || (pageSize & (pageSize - 1)) != 0)
        return false;
    if (Buffer && Size == pageSize)
        return true;
    // With nothrow, a failed allocation returns false instead of throwing, and the old buffer
    // stays in use until the new one exists.
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[pageSize]());
    if (!buffer)
        return false;
    if (Buffer)
        SecureZero(Buffer.get(), Size);
    Buffer = std::move(buffer);
    Size = pageSize;
    return true;
}

void VPageCodec::ForgetPassphrase()
{
    if (Passphrase)
        SecureZero(Passphrase, PassphraseLength);
    Passphrase = nullptr;
    PassphraseLength = 0;
}

void VPageCodec::DeriveKey()
{
    if (!Passphrase)
        return;
    DerivedKey = DerivePageKey(std::span<const std::uint8_t>(Passphrase, PassphraseLength), KeySalt);
    ForgetPassphrase();
}

void VPageCodec::DeriveKeyWithNewSalt()
{
    PageCodecRandom(KeySalt.data(), KeySalt.size());
    DeriveKey();
}

void VPageCodec::DeriveKeyFromPage1(const std::uint8_t* storedPage1)
{
    std::memcpy(KeySalt.data(), storedPage1, KeySalt.size());
    DeriveKey();
}

std::uint8_t* VPageCodec::Transform(std::uint8_t* page, std::uint32_t pageNumber, int mode)
{
    switch (mode)
    {
    case PageReadDatabase:
    case PageReadWal:
    case PageReadJournal:
    {
        VPageCodec* r = Reader;
        if (!r)
            return page;
        if (r->Size == 0)
            return nullptr;
        // The salt lives in the stored page 1, so a record still holding its passphrase can derive
        // its key only at this point, before decrypting that same page.
        if (pageNumber == 1 && r->HasPassphrase())
            r->DeriveKeyFromPage1(page);
        return DecryptPage(r->DerivedKey, page, r->Size, pageNumber) ? page : nullptr;
    }
    case PageWriteDatabase:
    case PageWriteJournal:
    {
        // Journal images use the reader's key, the one that reads back the journal (mode 3), so
        // that during a key change a rollback restores pages the reader can still decrypt.
        VPageCodec* w = mode == PageWriteDatabase ? Writer : Reader;
        if (!w)
            return page;
        // A record without its key yet, or a page 1 that would leave the file with another page
        // size or without room for nonce and tag, is never written.
        if (w->Size == 0 || w->HasPassphrase() || (pageNumber == 1 && !IsKeyedPage1Header(page, w->Size)))
            return nullptr;
        // The engine's page stays plain. The returned buffer belongs to the record and is
        // overwritten by its next write.
        EncryptPage(w->DerivedKey, w->KeySalt, page, w->Buffer.get(), w->Size, pageNumber);
        return w->Buffer.get();
    }
    default:
        return page;
    }
}

} // namespace Ostrolux

#include "catalogue/codec/PageCodec.h"

#include "catalogue/codec/ChaCha20.h"
#include "catalogue/codec/Poly1305.h"
#include "tests/support/Hex.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{

using Test::ToHex;

namespace
{

using VBytes = std::vector<std::uint8_t>;

VPageKey TestKey(std::uint8_t first)
{
    VPageKey key;
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(first + 7 * i);
    return key;
}

VPageSalt TestSalt()
{
    VPageSalt salt;
    for (std::size_t i = 0; i < salt.size(); ++i)
        salt[i] = static_cast<std::uint8_t>(0xa0 + i);
    return salt;
}

// A plain page image as the engine would hand it over: patterned content, zero reserved bytes,
// and for page 1 the file header saying this page size with 32 reserved bytes.
VBytes PlainPage(std::size_t pageSize, std::uint32_t pageNumber)
{
    VBytes page(pageSize, 0);
    for (std::size_t i = 0; i + PageReservedBytes < pageSize; ++i)
        page[i] = static_cast<std::uint8_t>(i * 31 + pageNumber);
    if (pageNumber == 1)
    {
        std::memcpy(page.data(), DatabaseHeaderString, 16);
        page[16] = static_cast<std::uint8_t>(pageSize == 65536 ? 0 : pageSize >> 8);
        page[17] = static_cast<std::uint8_t>(pageSize == 65536 ? 1 : pageSize & 0xff);
        page[20] = PageReservedBytes;
    }
    return page;
}

VBytes Encrypted(const VBytes& plain, std::uint32_t pageNumber, const VPageKey& key = TestKey(1))
{
    VBytes stored(plain.size());
    EncryptPage(key, TestSalt(), plain.data(), stored.data(), plain.size(), pageNumber);
    return stored;
}

} // namespace

// The stored image, taken apart by the documented layout alone: content encrypted from counter C + 1
// under B[32..63], nonce at P - 32, Poly1305 tag under B[0..31] at P - 16, the salt in plain at the
// start of page 1, with C = nonce bytes 12..15 (little-endian) XOR the page number.
TEST(PageCodec, StoredLayoutFollowsTheFormat)
{
    for (std::size_t pageSize : {512u, 4096u, 65536u})
    {
        for (std::uint32_t pageNumber : {1u, 2u, 0x12345678u})
        {
            const VBytes plain = PlainPage(pageSize, pageNumber);
            const VBytes stored = Encrypted(plain, pageNumber);
            const std::uint8_t* nonce = stored.data() + pageSize - 32;
            const std::uint32_t counter =
                (nonce[12] | nonce[13] << 8 | nonce[14] << 16 | std::uint32_t(nonce[15]) << 24) ^ pageNumber;
            const VPageKey key = TestKey(1);
            std::uint8_t block[64];
            ChaCha20Block(key, std::span<const std::uint8_t, 12>(nonce, 12), counter, block);

            std::uint8_t tag[16];
            Poly1305Mac(std::span<const std::uint8_t, 32>(block, 32), stored.data(), pageSize - 16, tag);
            EXPECT_EQ(ToHex(tag), ToHex(std::span(stored.data() + pageSize - 16, 16)));

            VBytes content(pageSize - 32);
            ChaCha20Xor(std::span<const std::uint8_t, 32>(block + 32, 32),
                        std::span<const std::uint8_t, 12>(nonce, 12), counter + 1, stored.data(),
                        content.data(), content.size());
            const std::size_t from = pageNumber == 1 ? 16 : 0;
            EXPECT_TRUE(std::equal(content.begin() + from, content.end(), plain.begin() + from))
                << pageSize << "/" << pageNumber;
            if (pageNumber == 1)
            {
                EXPECT_EQ(ToHex(std::span(stored.data(), 16)), ToHex(TestSalt()));
            }
        }
    }
}

TEST(PageCodec, RoundTripRestoresThePageAndPage1Header)
{
    for (std::uint32_t pageNumber : {1u, 2u, 1000u, 0xffffffffu})
    {
        const VBytes plain = PlainPage(4096, pageNumber);
        VBytes page = Encrypted(plain, pageNumber);
        EXPECT_NE(page, plain);
        ASSERT_TRUE(DecryptPage(TestKey(1), page.data(), page.size(), pageNumber));
        EXPECT_TRUE(std::equal(page.begin(), page.end() - 32, plain.begin())) << pageNumber;
        if (pageNumber == 1)
        {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(page.data()), 16),
                      std::string("SQLite format 3", 16));
        }
    }
}

TEST(PageCodec, WritingTheSamePageTwiceStoresDifferentNoncesAndBytes)
{
    const VBytes plain = PlainPage(4096, 5);
    const VBytes first = Encrypted(plain, 5);
    const VBytes second = Encrypted(plain, 5);
    EXPECT_FALSE(std::equal(first.end() - 32, first.end() - 16, second.end() - 32));
    EXPECT_FALSE(std::equal(first.begin(), first.begin() + 64, second.begin()));
}

// Every single-bit flip anywhere in a stored page (content, salt, nonce or tag) fails the check and
// leaves the page as read.
TEST(PageCodec, AnyFlippedBitFailsTheRead)
{
    for (std::uint32_t pageNumber : {1u, 3u})
    {
        const VBytes stored = Encrypted(PlainPage(512, pageNumber), pageNumber);
        VBytes page = stored;
        for (std::size_t bit = 0; bit < 8 * stored.size(); ++bit)
        {
            page[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            const VBytes altered = page;
            ASSERT_FALSE(DecryptPage(TestKey(1), page.data(), page.size(), pageNumber)) << "bit " << bit;
            ASSERT_EQ(page, altered);
            page[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        }
        EXPECT_TRUE(DecryptPage(TestKey(1), page.data(), page.size(), pageNumber));
    }
}

TEST(PageCodec, PageUnderAnotherNumberOrKeyFails)
{
    const VBytes stored = Encrypted(PlainPage(4096, 7), 7);
    const struct
    {
        std::uint32_t PageNumber;
        std::uint8_t KeyStart;
    } cases[] = {{8, 1}, {6, 1}, {7 + 0x10000, 1}, {1, 1}, {7, 2}};
    for (const auto& c : cases)
    {
        VBytes page = stored;
        EXPECT_FALSE(DecryptPage(TestKey(c.KeyStart), page.data(), page.size(), c.PageNumber))
            << c.PageNumber;
    }
}

TEST(PageCodec, TagComparisonAndPage1HeaderCheck)
{
    const std::uint8_t tag[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_TRUE(PageCodecTagEqual(tag, tag));
    for (int i = 0; i < 16; ++i)
    {
        std::uint8_t other[16];
        std::memcpy(other, tag, 16);
        other[i] ^= 0x80;
        EXPECT_FALSE(PageCodecTagEqual(tag, other)) << i;
    }

    EXPECT_TRUE(IsKeyedPage1Header(PlainPage(4096, 1).data(), 4096));
    EXPECT_TRUE(IsKeyedPage1Header(PlainPage(65536, 1).data(), 65536));
    EXPECT_FALSE(IsKeyedPage1Header(PlainPage(4096, 1).data(), 8192));
    VBytes noReserve = PlainPage(4096, 1);
    noReserve[20] = 0;
    EXPECT_FALSE(IsKeyedPage1Header(noReserve.data(), 4096));
}

// PBKDF2-HMAC-SHA-256 with 12345 iterations and a 32-byte output; the passphrase buffer is zero
// once the record has derived its key, and the record does not keep it.
TEST(PageCodecRecord, KeyDerivationWipesThePassphrase)
{
    VPageSalt salt;
    for (std::size_t i = 0; i < salt.size(); ++i)
        salt[i] = static_cast<std::uint8_t>(i);
    std::string pass = "correct horse";
    const char* expected = "72354da4cc504fddfa00795b3ff376c8d4810ef68ce9051e59999a7aae64baae";
    EXPECT_EQ(ToHex(DerivePageKey(std::span(reinterpret_cast<const std::uint8_t*>(pass.data()), pass.size()),
                                  salt)),
              expected);

    VPageCodec codec(reinterpret_cast<std::uint8_t*>(pass.data()), pass.size());
    EXPECT_TRUE(codec.HasPassphrase());
    VBytes page1(4096, 0);
    std::memcpy(page1.data(), salt.data(), salt.size());
    codec.DeriveKeyFromPage1(page1.data());
    EXPECT_FALSE(codec.HasPassphrase());
    EXPECT_EQ(pass, std::string(13, '\0'));
    EXPECT_EQ(ToHex(codec.Key()), expected);
    EXPECT_EQ(ToHex(codec.Salt()), ToHex(salt));

    // A new database draws a random salt.
    std::string pass2 = "correct horse";
    VPageCodec fresh(reinterpret_cast<std::uint8_t*>(pass2.data()), pass2.size());
    fresh.DeriveKeyWithNewSalt();
    EXPECT_NE(ToHex(fresh.Salt()), ToHex(salt));
    EXPECT_EQ(pass2, std::string(13, '\0'));
}

TEST(PageCodecRecord, PageSizeMustSuitTheFormat)
{
    VPageCodec codec(nullptr, 0);
    for (std::size_t bad : {0u, 256u, 1000u, 4097u, 131072u})
        EXPECT_FALSE(codec.SetPageSize(bad)) << bad;
    EXPECT_EQ(codec.PageSize(), 0u);
    EXPECT_TRUE(codec.SetPageSize(4096));
    EXPECT_EQ(codec.PageSize(), 4096u);
}

class PageCodecTransform : public ::testing::Test
{
protected:
    // A keyed record for 4096-byte pages; its passphrase buffer is wiped by the derivation.
    static std::unique_ptr<VPageCodec> Keyed(const char* passphrase)
    {
        std::string buffer = passphrase;
        auto codec =
            std::make_unique<VPageCodec>(reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size());
        EXPECT_TRUE(codec->SetPageSize(4096));
        codec->DeriveKeyWithNewSalt();
        return codec;
    }

    // Reads a stored image back through the transform; the result is the page itself or none.
    static bool ReadsBack(VPageCodec& codec, VBytes stored, std::uint32_t pageNumber, const VBytes& plain,
                          int mode = PageReadDatabase)
    {
        std::uint8_t* result = codec.Transform(stored.data(), pageNumber, mode);
        if (!result)
            return false;
        EXPECT_EQ(result, stored.data());
        return std::equal(plain.begin(), plain.end() - 32, stored.begin());
    }

    static VBytes Written(VPageCodec& codec, const VBytes& plain, std::uint32_t pageNumber, int mode)
    {
        VBytes page = plain;
        const std::uint8_t* out = codec.Transform(page.data(), pageNumber, mode);
        EXPECT_NE(out, nullptr);
        EXPECT_EQ(page, plain) << "the engine's page image must not change";
        return out ? VBytes(out, out + page.size()) : VBytes();
    }
};

TEST_F(PageCodecTransform, WritesEncryptReadsDecryptOtherModesPass)
{
    auto codec = Keyed("alpha");
    for (std::uint32_t pageNumber : {1u, 2u})
    {
        const VBytes plain = PlainPage(4096, pageNumber);
        for (int writeMode : {PageWriteDatabase, PageWriteJournal})
        {
            const VBytes stored = Written(*codec, plain, pageNumber, writeMode);
            if (pageNumber == 1)
            {
                EXPECT_EQ(ToHex(std::span(stored.data(), 16)), ToHex(codec->Salt()));
            }
            for (int readMode : {PageReadDatabase, PageReadWal, PageReadJournal})
                EXPECT_TRUE(ReadsBack(*codec, stored, pageNumber, plain, readMode));
            EXPECT_FALSE(ReadsBack(*codec, stored, pageNumber + 1, plain));
        }
        for (int other : {1, 4, 5, 8, -1})
        {
            VBytes page = plain;
            EXPECT_EQ(codec->Transform(page.data(), pageNumber, other), page.data());
            EXPECT_EQ(page, plain);
        }
    }
}

// A page-1 image with another page size or without 32 reserved bytes, or a record whose key is not
// derived yet, writes nothing, so plaintext never reaches the file.
TEST_F(PageCodecTransform, RefusesWritesThatCannotBeEncryptedSoundly)
{
    auto codec = Keyed("alpha");
    VBytes page1 = PlainPage(4096, 1);
    page1[20] = 0;
    EXPECT_EQ(codec->Transform(page1.data(), 1, PageWriteDatabase), nullptr);
    VBytes page1Other = PlainPage(8192, 1);
    page1Other.resize(4096);
    EXPECT_EQ(codec->Transform(page1Other.data(), 1, PageWriteJournal), nullptr);

    std::string pass = "beta";
    VPageCodec underived(reinterpret_cast<std::uint8_t*>(pass.data()), pass.size());
    ASSERT_TRUE(underived.SetPageSize(4096));
    VBytes page2 = PlainPage(4096, 2);
    EXPECT_EQ(underived.Transform(page2.data(), 2, PageWriteDatabase), nullptr);
}

// A reader that still holds its passphrase takes the salt from the stored page 1 and derives the
// key there (opening an existing file); with the wrong passphrase the page fails.
TEST_F(PageCodecTransform, FirstReadOfPage1DerivesTheKeyFromItsSalt)
{
    auto writer = Keyed("alpha");
    const VBytes plain = PlainPage(4096, 1);
    const VBytes stored = Written(*writer, plain, 1, PageWriteDatabase);

    for (const auto& [passphrase, ok] : {std::pair{"alpha", true}, std::pair{"alphb", false}})
    {
        std::string buffer = passphrase;
        VPageCodec reader(reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size());
        ASSERT_TRUE(reader.SetPageSize(4096));
        EXPECT_EQ(ReadsBack(reader, stored, 1, plain), ok) << passphrase;
        EXPECT_FALSE(reader.HasPassphrase());
        EXPECT_EQ(ToHex(reader.Salt()), ToHex(writer->Salt()));
    }
}

// During a key change the writer is the new record: database and log pages go out under the new key,
// journal images under the old one; a record without reader or writer passes pages in plain.
TEST_F(PageCodecTransform, ReaderAndWriterRolesDuringAKeyChange)
{
    auto oldCodec = Keyed("old");
    auto newCodec = Keyed("new");
    oldCodec->Writer = newCodec.get();
    const VBytes plain = PlainPage(4096, 9);

    const VBytes toDatabase = Written(*oldCodec, plain, 9, PageWriteDatabase);
    const VBytes toJournal = Written(*oldCodec, plain, 9, PageWriteJournal);
    EXPECT_TRUE(ReadsBack(*newCodec, toDatabase, 9, plain));
    EXPECT_FALSE(ReadsBack(*newCodec, toJournal, 9, plain));
    EXPECT_TRUE(ReadsBack(*oldCodec, toJournal, 9, plain, PageReadJournal));

    oldCodec->Writer = nullptr;
    oldCodec->Reader = nullptr;
    VBytes page = plain;
    EXPECT_EQ(oldCodec->Transform(page.data(), 9, PageWriteDatabase), page.data());
    EXPECT_EQ(oldCodec->Transform(page.data(), 9, PageReadDatabase), page.data());
    EXPECT_EQ(page, plain);
}

TEST_F(PageCodecTransform, DupSharesKeyAndSaltAndRedirectsSelfRoles)
{
    auto main = Keyed("alpha");
    auto other = Keyed("other");
    auto copy = main->Dup();
    EXPECT_EQ(copy->Reader, copy.get());
    EXPECT_EQ(copy->Writer, copy.get());
    EXPECT_EQ(copy->Key(), main->Key());
    EXPECT_EQ(copy->Salt(), main->Salt());
    EXPECT_EQ(copy->PageSize(), 4096u);

    main->Writer = other.get();
    auto copy2 = main->Dup();
    EXPECT_EQ(copy2->Reader, copy2.get());
    EXPECT_EQ(copy2->Writer, other.get());

    const VBytes plain = PlainPage(4096, 4);
    EXPECT_TRUE(ReadsBack(*copy, Written(*main, plain, 4, PageWriteJournal), 4, plain));
}

} // namespace Ostrolux

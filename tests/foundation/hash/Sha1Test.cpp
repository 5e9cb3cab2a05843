#include "foundation/hash/Sha1.h"

#include "foundation/threads/CancellationToken.h"
#include "tests/support/Hex.h"
#include "tests/support/TempFolder.h"

#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace Ostrolux
{

using Test::ToHex;
using Test::VTempFolder;

namespace
{

std::string DigestOf(VSha1& sha)
{
    unsigned char digest[20];
    sha.GetHash(digest);
    return ToHex(digest);
}

std::string Sha1Hex(const std::string& message)
{
    VSha1 sha;
    sha.Update(message.data(), static_cast<uint32_t>(message.size()));
    sha.Final();
    return DigestOf(sha);
}

// A message of n bytes that is not periodic in the block size.
std::string Pattern(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return s;
}

} // namespace

// FIPS 180-4 examples, fed at once and in pieces of 1, 63, 64 and 65 bytes.
TEST(Sha1, PublishedVectorsInAnyPieces)
{
    const struct
    {
        std::string Message;
        const char* Digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Sha1Hex(c.Message), c.Digest);
        for (uint32_t piece : {1u, 63u, 64u, 65u})
        {
            VSha1 sha;
            for (std::size_t at = 0; at < c.Message.size(); at += piece)
                sha.Update(c.Message.data() + at,
                           static_cast<uint32_t>(std::min<std::size_t>(piece, c.Message.size() - at)));
            sha.Final();
            EXPECT_EQ(DigestOf(sha), c.Digest) << "pieces of " << piece;
        }
    }
    // Reset starts a new message.
    VSha1 sha;
    sha.Update("xyz", 3);
    sha.Reset();
    sha.Update("abc", 3);
    sha.Final();
    EXPECT_EQ(DigestOf(sha), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Sha1, ReportHashFormatsAndAppends)
{
    VSha1 sha;
    sha.Update("abc", 3);
    sha.Final();
    const struct
    {
        std::string Before;
        unsigned char Type;
        std::string After;
    } cases[] = {
        {"", 0, "A9 99 3E 36 47 06 81 6A BA 3E 25 71 78 50 C2 6C 9C D0 D8 9D"},
        {"SHA-1: ", 0, "SHA-1: A9 99 3E 36 47 06 81 6A BA 3E 25 71 78 50 C2 6C 9C D0 D8 9D"},
        {"", 1, "169 153 62 54 71 6 129 106 186 62 37 113 120 80 194 108 156 208 216 157"},
        {"old text", 2, "Error: Unknown report type!"},
        {"", 255, "Error: Unknown report type!"},
    };
    for (const auto& c : cases)
    {
        std::string text = c.Before;
        sha.ReportHash(text, c.Type);
        EXPECT_EQ(text, c.After) << int(c.Type);
    }
    VSha1 empty;
    empty.Final();
    std::string text;
    empty.ReportHash(text, 0);
    EXPECT_EQ(text.size(), 59u);
}

// Files across the 32000-byte block: exactly the file's bytes are hashed.
TEST(Sha1, HashFileHashesTheWholeFile)
{
    VTempFolder folder;
    const VCancellationToken never;
    for (std::size_t size : {0u, 1u, 31999u, 32000u, 32001u, 100000u})
    {
        const std::string content = Pattern(size);
        folder.WriteFile("data.bin", content);
        VSha1 sha;
        ASSERT_TRUE(sha.HashFile(folder.PathOf("data.bin").c_str(), never)) << size;
        sha.Final();
        EXPECT_EQ(DigestOf(sha), Sha1Hex(content)) << size;
    }
}

TEST(Sha1, HashFileFailures)
{
    VTempFolder folder;
    const VCancellationToken never;
    VSha1 sha;
    EXPECT_FALSE(sha.HashFile(nullptr, never));
    EXPECT_FALSE(sha.HashFile(folder.PathOf("missing.bin").c_str(), never));
    EXPECT_FALSE(sha.HashFile(folder.Path().c_str(), never)); // a folder is not a file

    // A kernel attribute file claims 4096 bytes but reads fewer: a read that ends before the size
    // must not pass for a complete digest.
    const char* shortFile = "/sys/kernel/mm/transparent_hugepage/enabled";
    struct stat st
    {
    };
    if (stat(shortFile, &st) != 0 || st.st_size != 4096)
        GTEST_SKIP() << "no attribute file that reads short";
    EXPECT_FALSE(sha.HashFile(shortFile, never));
}

// After a cancellation no further whole block is read; only the size mod 32000 bytes that follow
// are added, and the call still succeeds.
TEST(Sha1, HashFileStopsAtCancellation)
{
    VTempFolder folder;
    const std::string content = Pattern(70000);
    folder.WriteFile("data.bin", content);
    VCancellationTokenSource source;
    source.Cancel();
    VSha1 sha;
    ASSERT_TRUE(sha.HashFile(folder.PathOf("data.bin").c_str(), source.GetToken()));
    sha.Final();
    EXPECT_EQ(DigestOf(sha), Sha1Hex(content.substr(0, 70000 % 32000)));
}

} // namespace Ostrolux

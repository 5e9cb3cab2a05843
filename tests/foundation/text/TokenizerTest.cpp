/*
 * Checks of VTokenizer, which splits text at the earliest occurrence of either of its one or two
 * delimiters and keeps the pieces for access by index. TokensOf reads them back through Count and
 * GetToken, so each case compares a whole vector. The delimiters are fixed at construction and
 * survive Clear and Tokenize, which replace only the tokens.
 */
#include "foundation/text/Tokenizer.h"

#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

// Copies the tokens in index order, calling GetToken only for indexes below Count.
std::vector<std::wstring> TokensOf(const VTokenizer& tokenizer)
{
    std::vector<std::wstring> tokens;
    for (unsigned i = 0; i < tokenizer.Count(); ++i)
        tokens.push_back(tokenizer.GetToken(i));
    return tokens;
}

} // namespace

TEST(VTokenizer, SplitsAtTheEarliestDelimiter)
{
    struct Case
    {
        std::wstring text;
        std::vector<std::wstring> delimiters;
        std::vector<std::wstring> expected;
    };
    // A leading delimiter yields an empty first token, but an empty remainder after the last
    // delimiter is dropped. So ",a," gives two tokens, a lone "," gives one, and an empty text
    // gives none.
    const Case cases[] = {
        {L"a,b,,c", {L","}, {L"a", L"b", L"", L"c"}},
        {L",a,", {L","}, {L"", L"a"}},
        {L"abc", {L","}, {L"abc"}},
        {L"", {L","}, {}},
        {L",", {L","}, {L""}},
        {L"x=1;y=2", {L"=", L";"}, {L"x", L"1", L"y", L"2"}},
        {L"a::b:c", {L"::"}, {L"a", L"b:c"}},
        // On equal positions the delimiter given first wins.
        {L"a,,b", {L",", L",,"}, {L"a", L"", L"b"}},
        {L"a,,b", {L",,", L","}, {L"a", L"b"}},
        {L"a\r\nb\nc", {L"\r\n", L"\n"}, {L"a", L"b", L"c"}},
        // An empty delimiter never occurs, so the split ends.
        {L"abc", {L""}, {L"abc"}},
        {L"a;b", {L"", L";"}, {L"a", L"b"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "'" << c.text << "' with " << c.delimiters.size() << " delimiters");
        // Each row picks the one-delimiter or the two-delimiter constructor by the size of its
        // list.
        const VTokenizer tokenizer = c.delimiters.size() == 1
                                         ? VTokenizer(c.text, c.delimiters[0])
                                         : VTokenizer(c.text, c.delimiters[0], c.delimiters[1]);
        EXPECT_EQ(TokensOf(tokenizer), c.expected);
    }
}

TEST(VTokenizer, RetokenizeAndClearKeepTheDelimiters)
{
    VTokenizer tokenizer(L"a,b", L",");
    tokenizer.Clear();
    EXPECT_EQ(tokenizer.Count(), 0u);
    tokenizer.Tokenize(L"c,d,e");
    EXPECT_EQ(TokensOf(tokenizer), (std::vector<std::wstring>{L"c", L"d", L"e"}));
    tokenizer.Tokenize(L"f");
    EXPECT_EQ(TokensOf(tokenizer), std::vector<std::wstring>{L"f"});
}

TEST(VTokenizer, IndexOf)
{
    const VTokenizer tokenizer(L"a,b,b,B", L",");
    EXPECT_EQ(tokenizer.IndexOf(L"b"), 1);
    EXPECT_EQ(tokenizer.IndexOf(L"B"), 3);
    // The first matching index wins and matching is case-sensitive. A missing token returns this
    // fixed value, and a tokenizer with no tokens returns NotFound even for an empty needle.
    EXPECT_EQ(tokenizer.IndexOf(L"c"), 9223372036854775807);
    EXPECT_EQ(VTokenizer(L"", L",").IndexOf(L""), VTokenizer::NotFound);
}

TEST(VTokenizer, FindNextDelimiter)
{
    const VTokenizer tokenizer(L"", L";", L"--");
    size_t length = 0;
    // Returns the position of the earliest delimiter at or after the start, and sets length to
    // that delimiter's size. It returns -1 when none remains, including for a start beyond the
    // text.
    EXPECT_EQ(tokenizer.FindNextDelimiter(L"a--b;c", 0, length), 1);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(tokenizer.FindNextDelimiter(L"a--b;c", 2, length), 4);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(tokenizer.FindNextDelimiter(L"a--b;c", 5, length), -1);
    EXPECT_EQ(tokenizer.FindNextDelimiter(L"abc", 10, length), -1);
}

TEST(VTokenizer, GetTokenBeyondCountFails)
{
    const VTokenizer tokenizer(L"a,b", L",");
    EXPECT_THROW(tokenizer.GetToken(2), std::out_of_range);
}

} // namespace Ostrolux

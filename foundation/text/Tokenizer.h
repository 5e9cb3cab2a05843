#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Ostrolux
{

// Splits a text at the earliest of one or two delimiter strings. A leading delimiter gives an empty
// first token, two delimiters in a row an empty token between them; a trailing delimiter gives no
// empty last token and an empty text no tokens. Tokens stay valid until the next Tokenize or Clear.
class VTokenizer
{
public:
    VTokenizer(const std::wstring& text, const std::wstring& delimiter);
    VTokenizer(const std::wstring& text, const std::wstring& delimiter1, const std::wstring& delimiter2);

    void Tokenize(const std::wstring& text);
    size_t Count() const { return Tokens.size(); }
    // Throws std::out_of_range for an index at or beyond Count().
    const std::wstring& GetToken(unsigned index) const { return Tokens.at(index); }
    // Index of the first token equal to s (case-sensitive), NotFound when there is none.
    int64_t IndexOf(const std::wstring& s) const;
    void Clear() { Tokens.clear(); }
    // Position of the earliest delimiter occurrence at or after start, -1 when there is none; on equal
    // positions the delimiter given first wins. length receives the length of the delimiter found.
    // An empty delimiter never occurs.
    int64_t FindNextDelimiter(const std::wstring& text, size_t start, size_t& length) const;

    static constexpr int64_t NotFound = INT64_MAX;

private:
    std::vector<std::wstring> Tokens;
    std::vector<std::wstring> Delimiters;
};

} // namespace Ostrolux

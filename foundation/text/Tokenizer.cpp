/*
 * Splits a text into the tokens held by VTokenizer. The constructors store one or two delimiters
 * and tokenize at once. Tokenize drops the previous tokens, then repeatedly asks FindNextDelimiter
 * for the earliest delimiter at or after the current start, stores the text before it and moves
 * past it. IndexOf only searches the stored tokens.
 */
#include "foundation/text/Tokenizer.h"

#include <algorithm>

namespace Ostrolux
{

VTokenizer::VTokenizer(const std::wstring& text, const std::wstring& delimiter) : Delimiters{delimiter}
{
    Tokenize(text);
}

VTokenizer::VTokenizer(const std::wstring& text, const std::wstring& delimiter1,
                       const std::wstring& delimiter2)
    : Delimiters{delimiter1, delimiter2}
{
    Tokenize(text);
}

void VTokenizer::Tokenize(const std::wstring& text)
{
    Clear();
    size_t start = 0;
    size_t length = 0;
    for (int64_t found = FindNextDelimiter(text, start, length); found >= 0;
         found = FindNextDelimiter(text, start, length))
    {
        const auto position = static_cast<size_t>(found);
        Tokens.push_back(text.substr(start, position - start));
        // Skips the whole delimiter using the length FindNextDelimiter wrote. With delimiters ","
        // and ";;" on "a;;b", the token "a" ends at 1 and start moves to 3.
        start = position + length;
    }
    // A trailing delimiter leaves start at the end, so no empty last token is added.
    if (start < text.size())
        Tokens.push_back(text.substr(start));
}

int64_t VTokenizer::IndexOf(const std::wstring& s) const
{
    const auto it = std::find(Tokens.begin(), Tokens.end(), s);
    return it == Tokens.end() ? NotFound : static_cast<int64_t>(it - Tokens.begin());
}

int64_t VTokenizer::FindNextDelimiter(const std::wstring& text, size_t start, size_t& length) const
{
    size_t best = std::wstring::npos;
    for (const std::wstring& delimiter : Delimiters)
    {
        if (delimiter.empty())
            continue;
        const size_t position = text.find(delimiter, start);
        if (position < best)
        {
            best = position;
            length = delimiter.size();
        }
    }
    return best == std::wstring::npos ? -1 : static_cast<int64_t>(best);
}

} // namespace Ostrolux

#pragma once

#include <sstream>
#include <string>

namespace Ostrolux
{

// The strings of [first, last) in order, with the separator between each two neighbours.
template <typename Iterator>
std::wstring JoinStrings(const std::wstring& separator, Iterator first, Iterator last)
{
    std::wostringstream out;
    for (Iterator it = first; it != last; ++it)
    {
        if (it != first)
            out << separator;
        out << *it;
    }
    return out.str();
}

} // namespace Ostrolux

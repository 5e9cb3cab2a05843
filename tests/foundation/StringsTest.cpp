/*
 * Checks that JoinStrings places the separator only between neighbouring items: none for an empty
 * list or a single item, and one between two empty items.
 */
#include "foundation/Strings.h"

#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{

TEST(JoinStrings, JoinsWithSeparatorBetweenNeighboursOnly)
{
    struct Case
    {
        std::vector<std::wstring> items;
        std::wstring expected;
    };
    const Case cases[] = {
        {{}, L""},
        {{L"a"}, L"a"},
        {{L"a", L"b", L"c"}, L"a, b, c"},
        {{L"", L""}, L", "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoinStrings(L", ", c.items.begin(), c.items.end()), c.expected);
}

} // namespace Ostrolux

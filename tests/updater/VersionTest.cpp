// The updater's version value: parsing, printing and the comparisons.
#include "updater/Version.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

TEST(UpdaterVersion, ParsingReadsNumbersUpToTheFirstWordWhichNamesTheReleaseType)
{
    struct VCase
    {
        const wchar_t* Text;
        std::vector<int> Components;
        int ReleaseType;
    };
    // Components are read up to the first part that is not a number; a word there sets the release
    // type, regardless of case, and ends parsing. A blank, an empty part, a trailing dot or a
    // comma gives ReleaseOther, and a value past int range also drops every component; a leading
    // blank and signs are accepted.
    const VCase cases[] = {
        {L"9.1.2.3", {9, 1, 2, 3}, ReleaseFinal},
        {L"9.1.2.3.beta", {9, 1, 2, 3}, ReleaseBeta},
        {L"9.1.2.3.BETA", {9, 1, 2, 3}, ReleaseBeta},
        {L"9.1.Beta.4", {9, 1}, ReleaseBeta},
        {L"9.1.alpha", {9, 1}, ReleaseAlpha},
        {L"9.1.final.7", {9, 1}, ReleaseFinal},
        {L"9.1.2.3 beta", {9, 1, 2}, ReleaseOther},
        {L"9..1", {9}, ReleaseOther},
        {L"9.1.", {9, 1}, ReleaseOther},
        {L"", {}, ReleaseOther},
        {L"2147483648.1", {}, ReleaseOther},
        {L"1,5.2", {}, ReleaseOther},
        {L" 7.+2.-1", {7, 2, -1}, ReleaseFinal},
        {L"2.3.1.45.6", {2, 3, 1, 45, 6}, ReleaseFinal},
    };
    for (const VCase& c : cases)
    {
        const VVersion version(c.Text);
        EXPECT_EQ(version.Components, c.Components) << c.Text;
        EXPECT_EQ(version.ReleaseType, c.ReleaseType) << c.Text;
    }
    // A default version has no components, is Final, and gives -1 for a missing major or minor.
    const VVersion empty;
    EXPECT_TRUE(empty.Components.empty());
    EXPECT_EQ(empty.ReleaseType, ReleaseFinal);
    EXPECT_EQ(empty.GetMajor(), -1);
    EXPECT_EQ(empty.GetMinor(), -1);
    EXPECT_EQ(VVersion(L"9").GetMinor(), -1);
    EXPECT_EQ(VVersion(L"9.1").GetMinor(), 1);
}

TEST(UpdaterVersion, PrintingShowsAtMostFourComponentsAndAFifthInParentheses)
{
    struct VCase
    {
        const wchar_t* Text;
        int LastIndex;
        const wchar_t* Printed;
    };
    // LastIndex caps printing at four components; a fifth is added in parentheses only when it is
    // the last component and LastIndex is at least 4; a release word is never printed.
    const VCase cases[] = {
        {L"9.1.2.3.7", 5, L"9.1.2.3 (7)"},
        {L"9.1.2.3.7", 4, L"9.1.2.3 (7)"},
        {L"9.1.2.3.7", 3, L"9.1.2.3"},
        {L"9.1.2.3.7.8", 5, L"9.1.2.3"},
        {L"9.1.2.3.beta", 5, L"9.1.2.3"},
        {L"9.1", 5, L"9.1"},
        {L"-1", 3, L"-1"},
        {L"", 5, L""},
    };
    for (const VCase& c : cases)
        EXPECT_EQ(VVersion(c.Text).ToString(c.LastIndex), c.Printed) << c.Text << " " << c.LastIndex;
}

TEST(UpdaterVersion, OrderComparesNumbersThenLengthThenReleaseType)
{
    struct VCase
    {
        const wchar_t* Lower;
        const wchar_t* Higher;
    };
    // Components decide first (9.9 is below 10.0); with equal components the longer list is
    // higher; then Final is below Beta, Beta below Alpha, and Alpha below another word; an empty
    // version is below 0.
    const VCase cases[] = {
        {L"9.1.2.3", L"9.1.2.4"},
        {L"9.1", L"9.1.0.0"},
        {L"9.1.2.3", L"9.1.2.3.beta"},
        {L"9.9", L"10.0"},
        {L"9.1.beta", L"9.1.alpha"},
        {L"9.1.alpha", L"9.1.preview"},
        {L"", L"0"},
        {L"-1", L"0"},
    };
    for (const VCase& c : cases)
    {
        EXPECT_TRUE(VVersion::IsLess(VVersion(c.Lower), VVersion(c.Higher))) << c.Lower << " < " << c.Higher;
        EXPECT_FALSE(VVersion::IsLess(VVersion(c.Higher), VVersion(c.Lower))) << c.Higher << " < " << c.Lower;
    }
    EXPECT_FALSE(VVersion::IsLess(VVersion(L"9.1.2.3"), VVersion(L"9.1.2.3")));

    // SamePrefix compares only as many components as the shorter version has, so an empty version
    // matches any.
    EXPECT_TRUE(VVersion::SamePrefix(VVersion(L"9.1"), VVersion(L"9.1.0.0")));
    EXPECT_TRUE(VVersion::SamePrefix(VVersion(L"9.1.2.3"), VVersion(L"9.1.2.3.beta")));
    EXPECT_TRUE(VVersion::SamePrefix(VVersion(), VVersion(L"4.5")));
    EXPECT_FALSE(VVersion::SamePrefix(VVersion(L"9.1.2"), VVersion(L"9.2")));
}

TEST(UpdaterVersion, FirstLowerComponentLooksAtTheFirstCountComponents)
{
    struct VCase
    {
        const wchar_t* A;
        int Count;
        const wchar_t* B;
        int Result;
    };
    // Within the first Count components, the result is the index of the first difference when A is
    // lower there, and -1 when A is higher there, when there is no difference, or when A runs out
    // of components first.
    const VCase cases[] = {
        {L"9.1.2.3", 4, L"9.1.2.4", 3},  {L"9.1.2.3", 3, L"9.1.2.4", -1}, {L"9.1.2.3", 4, L"9.2.0.0", 1},
        {L"9.2.0.0", 4, L"9.1.9.9", -1}, {L"9.1", 4, L"9.1.2.4", -1},     {L"8", 4, L"9.1.2.4", 0},
        {L"9.1.2.3", 0, L"10", -1},
    };
    for (const VCase& c : cases)
        EXPECT_EQ(VVersion::FirstLowerComponent(VVersion(c.A), c.Count, VVersion(c.B)), c.Result)
            << c.A << " " << c.Count << " " << c.B;
}

} // namespace

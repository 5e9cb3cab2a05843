/*
 * Reads dotted version text into integer components and a release type, writes it back as text,
 * and compares versions. Parsing takes integers until the first token that is not one, which names
 * the release type and ends the reading. Comparisons go component by component, with the release
 * type breaking a tie of equal components.
 */
#include "updater/Version.h"

#include "updater/Strings.h"

#include <algorithm>

// Matches in any letter case; every other word is ReleaseOther.
int ParseReleaseType(const std::wstring& word)
{
    if (IsEqualNoCase(word, L"final"))
        return ReleaseFinal;
    if (IsEqualNoCase(word, L"beta"))
        return ReleaseBeta;
    if (IsEqualNoCase(word, L"alpha"))
        return ReleaseAlpha;
    return ReleaseOther;
}

// Example: "2.5.1.beta" gives 2, 5, 1 and ReleaseBeta. "3.x.1" gives 3 and ReleaseOther and
// ignores the rest. All-integer text leaves ReleaseType as it was.
VVersion::VVersion(const std::wstring& text)
{
    size_t start = 0;
    for (;;)
    {
        const size_t point = text.find(L'.', start);
        const std::wstring token =
            text.substr(start, point == std::wstring::npos ? std::wstring::npos : point - start);
        if (!IsInt32(token, false))
        {
            ReleaseType = ParseReleaseType(token);
            return;
        }
        Components.push_back(ToInt(token));
        if (point == std::wstring::npos)
            return;
        start = point + 1;
    }
}

std::wstring VVersion::ToString(int lastIndex) const
{
    const int k = std::min(static_cast<int>(Components.size()) - 1, lastIndex);
    const int m = std::min(k, 3);
    std::wstring text;
    for (int i = 0; i <= m; ++i)
    {
        if (i > 0)
            text += L'.';
        text += std::to_wstring(Components[static_cast<size_t>(i)]);
    }
    if (k == 4)
        text += L" (" + std::to_wstring(Components[4]) + L")";
    return text;
}

// A version that ends first with an equal prefix is less. Example: 1.2 is less than 1.2.0, but
// 1.2.0 is not less than 1.2.
bool VVersion::IsLess(const VVersion& a, const VVersion& b)
{
    for (size_t i = 0; i < a.Components.size(); ++i)
    {
        if (i >= b.Components.size() || b.Components[i] < a.Components[i])
            return false;
        if (a.Components[i] < b.Components[i])
            return true;
    }
    if (b.Components.size() > a.Components.size())
        return true;
    return a.ReleaseType < b.ReleaseType;
}

// Only the shorter length is compared, so a version without components matches any other.
bool VVersion::SamePrefix(const VVersion& a, const VVersion& b)
{
    const size_t n = std::min(a.Components.size(), b.Components.size());
    return std::equal(a.Components.begin(), a.Components.begin() + static_cast<std::ptrdiff_t>(n),
                      b.Components.begin());
}

// Example: a = 1.2.3, b = 1.3.0 and count 3 give 1; a higher component first, or no difference
// within count, gives -1.
int VVersion::FirstLowerComponent(const VVersion& a, int count, const VVersion& b)
{
    const int n =
        std::min({count, static_cast<int>(a.Components.size()), static_cast<int>(b.Components.size())});
    for (int i = 0; i < n; ++i)
    {
        const auto index = static_cast<size_t>(i);
        if (a.Components[index] < b.Components[index])
            return i;
        if (a.Components[index] > b.Components[index])
            return -1;
    }
    return -1;
}

// Gives -1 when there is no component.
int VVersion::GetMajor() const
{
    return Components.empty() ? -1 : Components[0];
}

int VVersion::GetMinor() const
{
    return Components.size() < 2 ? -1 : Components[1];
}

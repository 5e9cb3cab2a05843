#pragma once

// VVersion, the updater's version value: the integer components of a text such as 9.1.2.3 (major
// first) and a release type read from the first word that follows them (9.1.2.3.beta). The updater
// compares installed versions with offered ones, orders the offered items and prints versions
// through it.

#include <string>
#include <vector>

// The release types of VVersion::ReleaseType.
enum VReleaseType : int
{
    ReleaseFinal = 0,
    ReleaseBeta = 1,
    ReleaseAlpha = 2,
    ReleaseOther = 3,
};

// "final", "beta" and "alpha" in any letter case give their type; every other word, the empty one
// included, gives ReleaseOther.
int ParseReleaseType(const std::wstring& word);

class VVersion
{
public:
    // No components, final.
    VVersion() = default;
    // Splits the text at every "." (empty pieces kept) and takes the pieces that are 32-bit integers
    // (a sign and digits, blanks around them allowed) as components, up to the first piece that is
    // not; that piece names the release type and the pieces after it are ignored. A text that ends
    // after its last number is final. Parsing never fails: "9..1" gives 9 and ReleaseOther.
    explicit VVersion(const std::wstring& text);

    // The components up to index min(lastIndex, 3) joined by "."; when the last index printed would
    // be 4 (five components or more, lastIndex 4 or more, and at most five components) the fifth
    // follows in parentheses: "9.1.2.3 (7)". Empty without components. The release type is never
    // printed.
    std::wstring ToString(int lastIndex) const;

    // Strict order: the components compared one by one; a shorter version with an equal prefix is
    // less; equal components order by release type (final before beta, alpha and other words).
    static bool IsLess(const VVersion& a, const VVersion& b);
    // Equal components at every index both have (an empty version agrees with every version).
    static bool SamePrefix(const VVersion& a, const VVersion& b);
    // The first index below min(count, both sizes) at which a is lower than b; -1 when a is higher
    // there first, or when they agree on all of those components.
    static int FirstLowerComponent(const VVersion& a, int count, const VVersion& b);

    // The first component, -1 when there is none; the second, -1 when there are fewer than two.
    int GetMajor() const;
    int GetMinor() const;

    std::vector<int> Components;
    int ReleaseType = ReleaseFinal;
};

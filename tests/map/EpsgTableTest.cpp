/*
 * Tests of the EPSG table: how `VEpsgTable::Parse` reads code lines, definitions and the names on
 * the lines before them, and the built-in CRS:84 entry it always adds. They also look up
 * identifiers in the shipped table and check that `GetCrsProjection` keeps one projection per
 * identifier until `ClearCrsProjectionCache` drops them. The last three tests go through the
 * process-wide lookups (`IsKnownCrs`, `GetCrsName`, `GetCrsProjection`).
 */
#include "map/EpsgTable.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

namespace Ostrolux
{

using VTextMap = std::map<std::wstring, std::wstring>;

TEST(EpsgTable, ParseTakesCodesDefinitionsAndTheNamesBefore)
{
    // Only a line whose code sits between a leading '<' and a '>' is taken, so the lines without
    // brackets, with the brackets reversed or with an empty code give no entry. A later line for
    // the same code replaces the earlier one, name included. Lines may end in "\n", "\r\n" or a
    // lone "\r", and the last line needs no line end. A code line's name is the line just before
    // it, trimmed, with its first character dropped, so an empty line before 1007 gives an empty
    // name.
    const std::wstring text = L"# A remark on the file\n"
                              L"#\n"
                              L"# First comment\n"
                              L"#   Second comment \t\n"
                              L"<1000> +proj=longlat +ellps=WGS84 +no_defs  <>\n"
                              L"# Without brackets\n"
                              L"+proj=merc\n"
                              L"# Without the closing bracket\n"
                              L"<1001 +proj=merc\n"
                              L"# Closing bracket first\n"
                              L"> 1002 < +proj=merc\n"
                              L"# Empty code\n"
                              L"<  > +proj=merc <>\n"
                              L"# Replaced\n"
                              L"<1003> +proj=first <>\n"
                              L"# Replacing\n"
                              L"<1003> +proj=second <>\n"
                              L"#  Padded\r\n"
                              L"<\t1004 > \t+proj=utm +zone=3\t <>\r\n"
                              L"# Without the end mark\r"
                              L"<1005> +proj=eqc\n"
                              L"<1006> +proj=tmerc <> named by the line before\n"
                              L"\n"
                              L"<1007> +proj=stere <>\n"
                              L"# Ends without a line end\n"
                              L"<1008> +proj=laea <>";
    const VEpsgTable table = VEpsgTable::Parse(text);
    // 1005 has no "<>" end mark, so its code is kept with an empty definition.
    const VTextMap definitions = {
        {L"EPSG:1000", L"+proj=longlat +ellps=WGS84 +no_defs"},
        {L"EPSG:1003", L"+proj=second"},
        {L"EPSG:1004", L"+proj=utm +zone=3"},
        {L"EPSG:1005", L""},
        {L"EPSG:1006", L"+proj=tmerc"},
        {L"EPSG:1007", L"+proj=stere"},
        {L"EPSG:1008", L"+proj=laea"},
        {L"CRS:84", L"+proj=longlat +ellps=WGS84 +datum=WGS84 +no_defs"},
    };
    // 1006's name comes from the code line of 1005 before it: "<1005> +proj=eqc" with its '<'
    // dropped.
    const VTextMap names = {
        {L"EPSG:1000", L"Second comment"},
        {L"EPSG:1003", L"Replacing"},
        {L"EPSG:1004", L"Padded"},
        {L"EPSG:1005", L"Without the end mark"},
        {L"EPSG:1006", L"1005> +proj=eqc"},
        {L"EPSG:1007", L""},
        {L"EPSG:1008", L"Ends without a line end"},
        {L"CRS:84", L"WGS-84"},
    };
    EXPECT_EQ(table.Definitions, definitions);
    EXPECT_EQ(table.Names, names);
}

TEST(EpsgTable, CrsEightyFourIsAddedLast)
{
    const VEpsgTable empty = VEpsgTable::Parse(L"");
    EXPECT_EQ(empty.Definitions,
              (VTextMap{{L"CRS:84", L"+proj=longlat +ellps=WGS84 +datum=WGS84 +no_defs"}}));
    EXPECT_EQ(empty.Names, (VTextMap{{L"CRS:84", L"WGS-84"}}));

    // A table line cannot stand for CRS:84; its definition and name are always the built-in ones.
    const VEpsgTable table =
        VEpsgTable::Parse(L"# Other\n<CRS:84> +proj=merc <>\n# Code 84\n<84> +proj=eqc <>\n");
    // The "<CRS:84>" line does not reach this entry, which keeps the built-in name.
    EXPECT_EQ(table.Names.at(L"CRS:84"), L"WGS-84");
    EXPECT_EQ(table.Names.at(L"EPSG:84"), L"Code 84");
    // The bracketed code is always prefixed with "EPSG:", so "<84>" becomes EPSG:84 and "<CRS:84>"
    // becomes EPSG:CRS:84, both apart from CRS:84.
    EXPECT_EQ(table.Names.at(L"EPSG:CRS:84"), L"Other");
}

TEST(EpsgTable, ShippedTableIdentifiers)
{
    struct Case
    {
        const wchar_t* identifier;
        bool known;
        const wchar_t* name;
    };
    // Lookups match the identifier exactly: a lower-case prefix, a space before or after, an empty
    // code or a code missing from the table all give false and the name "Unknown".
    const Case cases[] = {
        {L"EPSG:4326", true, L"WGS 84"},
        {L"EPSG:32766", true, L"WGS 84 / TM 36 SE"},
        {L"EPSG:3857", true, L"WGS 84 / Pseudo-Mercator"},
        {L"EPSG:32755", true, L"WGS 84 / UTM zone 55S"},
        {L"EPSG:3819", true, L"HD1909"},
        {L"EPSG:2000", true, L"Anguilla 1957 / British West Indies Grid"}, // after the file's remarks
        {L"EPSG:4978", true, L"WGS 84"},                                   // geocentric
        {L"CRS:84", true, L"WGS-84"},
        {L"epsg:4326", false, L"Unknown"},
        {L"EPSG:4326 ", false, L"Unknown"},
        {L" EPSG:4326", false, L"Unknown"},
        {L"CRS:83", false, L"Unknown"},
        {L"EPSG:", false, L"Unknown"},
        {L"EPSG:1999", false, L"Unknown"},
        {L"EPSG:5714", false, L"Unknown"}, // a vertical CRS
        {L"", false, L"Unknown"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsKnownCrs(c.identifier), c.known) << c.identifier;
        EXPECT_EQ(GetCrsName(c.identifier), c.name) << c.identifier;
    }
}

TEST(EpsgTable, ProjectionsAreCachedPerIdentifier)
{
    VProj4Wrapper* const first = GetCrsProjection(L"EPSG:32755");
    ASSERT_NE(first, nullptr);
    // A second lookup gives the very same object, not a new projection.
    EXPECT_EQ(GetCrsProjection(L"EPSG:32755"), first);
    EXPECT_EQ(first->Definition, L"+proj=utm +zone=55 +south +datum=WGS84 +units=m +no_defs");
    EXPECT_NE(first->Handle, nullptr);
    EXPECT_NE(GetCrsProjection(L"CRS:84"), first);

    // An unknown identifier gives nothing and does not join the table.
    EXPECT_EQ(GetCrsProjection(L"EPSG:1"), nullptr);
    EXPECT_EQ(GetCrsProjection(L"EPSG:1"), nullptr);
    EXPECT_FALSE(IsKnownCrs(L"EPSG:1"));
    EXPECT_EQ(GetCrsName(L"EPSG:1"), L"Unknown");

    // After the cache is cleared, the identifier still yields a projection with the same
    // definition and a live handle.
    ClearCrsProjectionCache();
    VProj4Wrapper* const again = GetCrsProjection(L"EPSG:32755");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Definition, L"+proj=utm +zone=55 +south +datum=WGS84 +units=m +no_defs");
    EXPECT_NE(again->Handle, nullptr);
}

} // namespace Ostrolux

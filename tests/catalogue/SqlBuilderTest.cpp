/*
 * Checks that VSqlQueryBuilder and VSqlWhereBuilder produce SQL text and an ordered parameter list
 * that agree: each '?' in the built text must line up, in order, with one entry of GetParameters.
 * Table-driven cases build a query, then compare BuildSql (with or without the closing semicolon)
 * and the parameters. The cases cover clause layout and indentation, common tables whose values
 * lead the list, how limit and offset become placeholders, the count query derived from a full
 * query, range and date-range conditions on a min and a max column, and the placeholder-list
 * helper.
 */
#include "catalogue/SqlBuilder.h"

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

// Passed as the limit when no limit is wanted; LimitOffset then emits no LIMIT unless an offset
// forces one.
constexpr std::int64_t NoLimit = std::numeric_limits<std::int64_t>::max();

// Expected text parameters are narrow strings, so wide input must reach the list encoded as UTF-8.
VSqlParameter Text(const char* text)
{
    return std::string(text);
}

using Real = std::optional<double>;

// Every integer kind, bool included, is expected as this 64-bit form, so a case can write Int(1)
// for true or for 1u.
VSqlParameter Int(std::int64_t value)
{
    return value;
}

// One builder case: a factory for a fresh builder, whether to end with ';', and the exact text and
// parameters expected.
struct BuilderCase
{
    const char* Name;
    std::function<VSqlQueryBuilder()> Make;
    bool Terminate;
    std::wstring Sql;
    std::vector<VSqlParameter> Parameters;
};

TEST(SqlQueryBuilder, ComposesTextAndValuesTogether)
{
    const BuilderCase cases[] = {
        {"select and from",
         [] {
             return std::move(VSqlQueryBuilder().Select({L"a", L"b", L"c"}).From(L"T"));
         },
         true,
         L"SELECT a,\n       b,\n       c \nFROM T;",
         {}},
        {"unterminated ends with the last tail",
         [] { return std::move(VSqlQueryBuilder().Select({L"a"}).From(L"T")); },
         false,
         L"SELECT a \nFROM T",
         {}},
        {"empty select list",
         [] { return std::move(VSqlQueryBuilder().Select({}).From(L"T")); },
         true,
         L"SELECT  \nFROM T;",
         {}},
        {"where without conditions adds nothing",
         []
         { return std::move(VSqlQueryBuilder().Select({L"a"}).From(L"T").Where([](VSqlWhereBuilder&) {})); },
         true,
         L"SELECT a \nFROM T;",
         {}},
        {"every clause kind",
         []
         {
             // Parameters follow clause order: the WHERE values x, 4 and 5 come before the limit's
             // 1000. A vector argument adds one parameter per element, filling both placeholders
             // of IN (?, ?).
             VSqlQueryBuilder b;
             b.Select({L"a", L"b"})
                 .From(L"T")
                 .InnerJoin(L"U ON U.id = T.id")
                 .Where(
                     [](VSqlWhereBuilder& w)
                     {
                         w.AddCondition(L"c1 = ?", std::wstring(L"x"));
                         w.AddCondition(L"c2 IN (?, ?)", std::vector<std::int64_t>{4, 5});
                     })
                 .OrderBy(L"x DESC")
                 .LimitOffset(0, 1000);
             return b;
         },
         true,
         L"SELECT a,\n       b \nFROM T \nINNER JOIN U ON U.id = T.id \nWHERE c1 = ?\n  AND c2 IN (?, ?) \n"
         L"ORDER BY x DESC \nLIMIT ?;",
         {Text("x"), Int(4), Int(5), Int(1000)}},
        {"common table values come first",
         []
         {
             VSqlQueryBuilder b;
             // A nested builder indents its lines by four spaces, and that indentation is carried
             // into the WITH block of the expected text.
             VSqlQueryBuilder inner = b.NestedBuilder();
             inner.Select({L"id", L"name"})
                 .From(L"S")
                 .Where([](VSqlWhereBuilder& w) { w.AddEquals(L"flag", true); });
             // The inner text is built without ';' so it can sit inside the parentheses, and its
             // parameters are attached to the common table so they come before the outer query's
             // own.
             b.AddCommonTable({L"N", inner.BuildSql(false), inner.GetParameters()});
             b.AddCommonTable({L"M", L"SELECT 1", {}});
             // The expected values are 1 from the inner `flag = true`, then 2 from `a > 2u`, then
             // 7 from the limit, all in the 64-bit integer form.
             b.Select({L"a"}).From(L"N").Where([](VSqlWhereBuilder& w) { w.AddCondition(L"a > ?", 2u); });
             b.LimitOffset(0, 7);
             return b;
         },
         true,
         L"WITH N AS (\n    SELECT id,\n           name \n    FROM S \n    WHERE flag = ?\n), \nM AS "
         L"(\nSELECT 1\n)\n"
         L"SELECT a \nFROM N \nWHERE a > ? \nLIMIT ?;",
         {Int(1), Int(2), Int(7)}},
        {"indented builder continues select list and AND lines",
         []
         {
             // With a two-space indent, continuation lines of the select list align under the
             // first column: 2 for the indent plus 7 for "SELECT " gives the nine spaces before b.
             VSqlQueryBuilder b(L"  ");
             b.Select({L"a", L"b"})
                 .From(L"T")
                 .Where(
                     [](VSqlWhereBuilder& w)
                     {
                         w.AddCondition(L"x");
                         w.AddCondition(L"y");
                     });
             return b;
         },
         true,
         L"  SELECT a,\n         b \n  FROM T \n  WHERE x\n    AND y;",
         {}},
    };
    // Each case gets a freshly made builder. BuildSql and GetParameters are called on a const
    // builder, so building the text must not change it.
    for (const BuilderCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const VSqlQueryBuilder builder = c.Make();
        EXPECT_EQ(builder.BuildSql(c.Terminate), c.Sql);
        EXPECT_EQ(builder.GetParameters(), c.Parameters);
    }
}

TEST(SqlQueryBuilder, LimitOffset)
{
    struct Case
    {
        std::int64_t Offset;
        std::int64_t Limit;
        std::wstring Sql;
        std::vector<VSqlParameter> Parameters;
    };
    const Case cases[] = {
        {0, NoLimit, L"SELECT a;", {}},
        {0, 1000, L"SELECT a \nLIMIT ?;", {Int(1000)}},
        {5, 10, L"SELECT a \nLIMIT ? OFFSET ?;", {Int(10), Int(5)}},
        {-3, 10, L"SELECT a \nLIMIT ?;", {Int(10)}},
        // An offset alone keeps every further row: the engine reads a negative limit as none.
        {5, NoLimit, L"SELECT a \nLIMIT ? OFFSET ?;", {Int(-1), Int(5)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Offset);
        VSqlQueryBuilder b;
        b.Select({L"a"}).LimitOffset(c.Offset, c.Limit);
        EXPECT_EQ(b.BuildSql(true), c.Sql);
        EXPECT_EQ(b.GetParameters(), c.Parameters);
    }
}

TEST(SqlQueryBuilder, CountQueryKeepsFiltersAndDropsOrderAndLimit)
{
    VSqlQueryBuilder b;
    b.Select({L"a", L"b"})
        .Select({L"z"})
        .From(L"T")
        .Where([](VSqlWhereBuilder& w) { w.AddCondition(L"a = ?", 3.5); })
        .OrderBy(L"a ASC")
        .LimitOffset(2, 10);
    // The original text is kept so the test can show afterwards that CountQuery left the source
    // builder untouched.
    const std::wstring original = b.BuildSql(true);

    // A column other than "*" gives COUNT with DISTINCT in place of the first select clause. ORDER
    // BY and LIMIT/OFFSET are dropped, so 3.5 from WHERE is the only parameter left; the limit's
    // values are gone.
    const VSqlQueryBuilder distinct = b.CountQuery(L"T.id");
    EXPECT_EQ(distinct.BuildSql(true), L"SELECT COUNT( DISTINCT T.id) \nSELECT z \nFROM T \nWHERE a = ?;");
    EXPECT_EQ(distinct.GetParameters(), std::vector<VSqlParameter>{VSqlParameter(3.5)});
    // For "*" the first clause body is plain COUNT(*) with no DISTINCT.
    EXPECT_EQ(b.CountQuery(L"*").GetClauses()[0].Body, L"COUNT(*)");
    EXPECT_EQ(b.BuildSql(true), original);

    VSqlQueryBuilder noSelect;
    noSelect.From(L"T");
    // With no select clause to replace, CountQuery throws a std::runtime_error with this exact
    // message.
    try
    {
        (void)noSelect.CountQuery(L"*");
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Failed to build CountQuery as no select statement exists in current query.");
    }
}

TEST(SqlWhereBuilder, RangesAndEquals)
{
    struct Case
    {
        const char* Name;
        std::function<void(VSqlWhereBuilder&)> Add;
        std::wstring Text;
        std::vector<VSqlParameter> Parameters;
    };
    const VDateTime from(2020, 1, 2, 3, 4, 5, 0);
    const VDateTime to(2021, 6, 7, 8, 9, 10, 1230);
    // A default VDateTime stands for a missing bound in AddDateTimeRange, just as an empty
    // optional does in AddRange.
    const VDateTime invalid;
    const Case cases[] = {
        {"double both",
         [](VSqlWhereBuilder& w) { w.AddRange(L"lo", L"hi", Real(1.5), Real(2.5)); },
         L"( ? <= hi AND lo <= ?)",
         {1.5, 2.5}},
        {"double lower tests max column",
         [](VSqlWhereBuilder& w) { w.AddRange(L"lo", L"hi", Real(1.5), Real()); },
         L"hi >= ?",
         {1.5}},
        {"double upper tests min column",
         [](VSqlWhereBuilder& w) { w.AddRange(L"lo", L"hi", Real(), Real(2.5)); },
         L"lo <= ?",
         {2.5}},
        {"unsigned both zero-extended",
         [](VSqlWhereBuilder& w) {
             // Unsigned bounds are zero-extended to 64 bits, so 0xFFFFFFFF is expected as
             // 4294967295, not as -1.
             w.AddRange(L"lo", L"hi", std::optional<std::uint32_t>(7),
                        std::optional<std::uint32_t>(0xFFFFFFFFu));
         },
         L"( ? <= hi AND lo <= ?)",
         {Int(7), Int(0xFFFFFFFFll)}},
        {"no bounds add nothing",
         [](VSqlWhereBuilder& w)
         {
             w.AddRange(L"lo", L"hi", std::optional<double>(), std::optional<double>());
             w.AddRange(L"lo", L"hi", std::optional<std::uint32_t>(), std::optional<std::uint32_t>());
         },
         L"",
         {}},
        {"date both",
         [&](VSqlWhereBuilder& w) { w.AddDateTimeRange(L"s", L"e", from, to); },
         L"(datetime(?) <= datetime(e) AND datetime(s) <= datetime(?))",
         {Text("2020-01-02 03:04:05.000"), Text("2021-06-07 08:09:10.123")}},
        {"date lower tests max column",
         [&](VSqlWhereBuilder& w) { w.AddDateTimeRange(L"s", L"e", from, invalid); },
         L"datetime(e) >= datetime(?)",
         {Text("2020-01-02 03:04:05.000")}},
        {"date upper tests min column",
         [&](VSqlWhereBuilder& w) { w.AddDateTimeRange(L"s", L"e", invalid, to); },
         L"datetime(s) <= datetime(?)",
         {Text("2021-06-07 08:09:10.123")}},
        {"date neither",
         [&](VSqlWhereBuilder& w) { w.AddDateTimeRange(L"s", L"e", invalid, invalid); },
         L"",
         {}},
        {"equals and a word list joined with AND",
         [](VSqlWhereBuilder& w)
         {
             // A false boolean binds as 0, and the vector of wide strings adds one UTF-8 text
             // parameter per element. Later conditions start on a new line with AND, indented two
             // spaces even with an empty indent.
             w.AddEquals(L"flag", false);
             w.AddCondition(L"(n LIKE ? OR n LIKE ?)", std::vector<std::wstring>{L"%ä%", L"%b%"});
         },
         L"flag = ?\n  AND (n LIKE ? OR n LIKE ?)",
         {Int(0), Text("%\xC3\xA4%"), Text("%b%")}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // An empty indent, so the expected text carries only the AND continuation spacing.
        VSqlWhereBuilder where(L"");
        c.Add(where);
        EXPECT_EQ(where.BuildText(), c.Text);
        EXPECT_EQ(where.GetParameters(), c.Parameters);
    }
}

TEST(SqlQueryBuilder, PlaceholderList)
{
    // Returns n question marks joined by ", " inside parentheses; n = 0 still gives the empty pair
    // "()".
    EXPECT_EQ(PlaceholderList(0), L"()");
    EXPECT_EQ(PlaceholderList(1), L"(?)");
    EXPECT_EQ(PlaceholderList(3), L"(?, ?, ?)");
}

} // namespace
} // namespace Ostrolux

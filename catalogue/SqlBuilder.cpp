/*
 * Builds SQL text together with the ordered values of its placeholders. VSqlWhereBuilder collects
 * AND-joined conditions, and VSqlQueryBuilder records clauses and common tables; each of these
 * items holds its own values. BuildSql and GetParameters walk the lists in the same order, so the
 * n-th placeholder of the text meets the n-th value. PrepareQuery joins text and values on a
 * connection, QueryScalar reads one integer from the result, and CountQuery derives a counting
 * statement by editing a copy's clauses.
 */
#include "catalogue/SqlBuilder.h"

#include "foundation/text/Strings.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace Ostrolux
{

// Overlap test for two closed intervals: the row's [min, max] meets [lower, upper] exactly when
// lower <= max and min <= upper. A row spanning 10 to 20 matches lower 15, upper 30 (15 <= 20 and
// 10 <= 30), but not lower 21. Values are passed lower then upper, the order of the placeholders
// in the text.
template <typename T>
VSqlWhereBuilder&
VSqlWhereBuilder::AddValueRange(const std::wstring& minColumn, const std::wstring& maxColumn,
                                const std::optional<T>& lower, const std::optional<T>& upper)
{
    if (lower && upper)
        return AddCondition(L"( ? <= " + maxColumn + L" AND " + minColumn + L" <= ?)", *lower, *upper);
    // With a single bound only the test against the opposite column remains, leaving the other
    // side open.
    if (lower)
        return AddCondition(maxColumn + L" >= ?", *lower);
    if (upper)
        return AddCondition(minColumn + L" <= ?", *upper);
    return *this;
}

VSqlWhereBuilder& VSqlWhereBuilder::AddRange(const std::wstring& minColumn, const std::wstring& maxColumn,
                                             std::optional<std::uint32_t> lower,
                                             std::optional<std::uint32_t> upper)
{
    return AddValueRange(minColumn, maxColumn, lower, upper);
}

VSqlWhereBuilder& VSqlWhereBuilder::AddRange(const std::wstring& minColumn, const std::wstring& maxColumn,
                                             std::optional<double> lower, std::optional<double> upper)
{
    return AddValueRange(minColumn, maxColumn, lower, upper);
}

VSqlWhereBuilder& VSqlWhereBuilder::AddDateTimeRange(const std::wstring& minColumn,
                                                     const std::wstring& maxColumn, const VDateTime& lower,
                                                     const VDateTime& upper)
{
    // Both sides go through datetime(), so stored text and bound value are compared in one
    // normalised form rather than as raw strings.
    if (lower.IsValid() && upper.IsValid())
        return AddCondition(L"(datetime(?) <= datetime(" + maxColumn + L") AND datetime(" + minColumn +
                                L") <= datetime(?))",
                            lower, upper);
    if (lower.IsValid())
        return AddCondition(L"datetime(" + maxColumn + L") >= datetime(?)", lower);
    if (upper.IsValid())
        return AddCondition(L"datetime(" + minColumn + L") <= datetime(?)", upper);
    return *this;
}

VSqlWhereBuilder& VSqlWhereBuilder::AddEquals(const std::wstring& column, bool value)
{
    return AddCondition(column + L" = ?", value);
}

std::wstring VSqlWhereBuilder::BuildText() const
{
    std::wstring text;
    for (std::size_t i = 0; i < Conditions.size(); ++i)
    {
        // The first condition gets no prefix; the WHERE keyword of the clause precedes it.
        if (i > 0)
            text += L"\n" + Indent + L"  AND ";
        text += Conditions[i].Text;
    }
    return text;
}

std::vector<VSqlParameter> VSqlWhereBuilder::GetParameters() const
{
    std::vector<VSqlParameter> values;
    for (const VSqlCondition& condition : Conditions)
        values.insert(values.end(), condition.Parameters.begin(), condition.Parameters.end());
    return values;
}

// The separator's seven blanks match the width of "SELECT ", so later columns line up under the
// first.
VSqlQueryBuilder& VSqlQueryBuilder::Select(const std::vector<std::wstring>& columns)
{
    return AddClause(VSqlClauseKind::Select, L"SELECT ",
                     JoinStrings(L",\n       " + Indent, columns.begin(), columns.end()), L"");
}

VSqlQueryBuilder& VSqlQueryBuilder::From(const std::wstring& source)
{
    return AddClause(VSqlClauseKind::From, L"FROM ", source, L"");
}

VSqlQueryBuilder& VSqlQueryBuilder::InnerJoin(const std::wstring& joinText)
{
    return AddClause(VSqlClauseKind::InnerJoin, L"INNER JOIN ", joinText, L"");
}

VSqlQueryBuilder& VSqlQueryBuilder::AddWhere(const VSqlWhereBuilder& where)
{
    // Skipping an empty builder avoids a bare WHERE keyword with nothing after it.
    if (where.IsEmpty())
        return *this;
    return AddClause(VSqlClauseKind::Where, L"WHERE ", where.BuildText(), L"", where.GetParameters());
}

VSqlQueryBuilder& VSqlQueryBuilder::OrderBy(const std::wstring& orderText)
{
    return AddClause(VSqlClauseKind::OrderBy, L"ORDER BY ", orderText, L"");
}

VSqlQueryBuilder& VSqlQueryBuilder::LimitOffset(std::int64_t offset, std::int64_t limit)
{
    const bool hasLimit = limit != std::numeric_limits<std::int64_t>::max();
    const bool hasOffset = offset > 0;
    // The engine needs a LIMIT before OFFSET. Offset 40 with no limit binds -1 then 40; offset 40
    // with limit 20 binds 20 then 40, the order of the placeholders.
    if (hasOffset)
        return AddClause(VSqlClauseKind::Limit, L"", L"LIMIT ? OFFSET ?", L"",
                         {ToSqlParameter(hasLimit ? limit : std::int64_t{-1}), ToSqlParameter(offset)});
    if (hasLimit)
        return AddClause(VSqlClauseKind::Limit, L"", L"LIMIT ?", L"", {ToSqlParameter(limit)});
    return *this;
}

VSqlQueryBuilder& VSqlQueryBuilder::AddCommonTable(VSqlCommonTable table)
{
    CommonTables.push_back(std::move(table));
    return *this;
}

VSqlQueryBuilder& VSqlQueryBuilder::AddClause(VSqlClauseKind kind, std::wstring keyword, std::wstring body,
                                              std::wstring tail, std::vector<VSqlParameter> values)
{
    Clauses.push_back(
        VSqlClause{kind, std::move(keyword), std::move(body), std::move(tail), std::move(values)});
    return *this;
}

// Common tables come first. Two tables A and B write "WITH A AS (...), " and then "B AS (...)",
// each table's lines starting with Indent.
std::wstring VSqlQueryBuilder::BuildSql(bool terminate) const
{
    std::wstring sql;
    for (std::size_t i = 0; i < CommonTables.size(); ++i)
    {
        const VSqlCommonTable& table = CommonTables[i];
        sql += Indent;
        if (i == 0)
            sql += L"WITH ";
        sql += table.Name + L" AS (\n" + Indent + table.Sql + L"\n" + L")";
        if (i + 1 < CommonTables.size())
            sql += L", ";
        sql += L"\n";
    }
    for (std::size_t i = 0; i < Clauses.size(); ++i)
    {
        const VSqlClause& clause = Clauses[i];
        sql += Indent + clause.Keyword + clause.Body + clause.Tail;
        // Clauses are separated by a blank and a line break, and the terminator follows only the
        // last one. With no clauses, terminate adds nothing.
        if (i + 1 < Clauses.size())
            sql += L" \n";
        else if (terminate)
            sql += L";";
    }
    return sql;
}

// Values come in the same order as BuildSql writes placeholders, common tables before clauses. A
// clause added out of SQL order would pair values with the wrong placeholders.
std::vector<VSqlParameter> VSqlQueryBuilder::GetParameters() const
{
    std::vector<VSqlParameter> values;
    for (const VSqlCommonTable& table : CommonTables)
        values.insert(values.end(), table.Parameters.begin(), table.Parameters.end());
    for (const VSqlClause& clause : Clauses)
        values.insert(values.end(), clause.Parameters.begin(), clause.Parameters.end());
    return values;
}

VSqlQueryBuilder VSqlQueryBuilder::CountQuery(const std::wstring& countExpression) const
{
    // Works on a copy, so the original statement keeps its ordering and paging.
    VSqlQueryBuilder count(*this);
    auto select = std::find_if(count.Clauses.begin(), count.Clauses.end(),
                               [](const VSqlClause& c) { return c.Kind == VSqlClauseKind::Select; });
    if (select == count.Clauses.end())
        throw std::runtime_error(
            "Failed to build CountQuery as no select statement exists in current query.");
    const std::wstring expression =
        countExpression == L"*" ? countExpression : L" DISTINCT " + countExpression;
    select->Body = L"COUNT(" + expression + L")";
    // Removing a clause also drops its values because each clause carries its own, so a count of a
    // paged query binds neither limit nor offset. Common tables and their values stay.
    std::erase_if(count.Clauses, [](const VSqlClause& c)
                  { return c.Kind == VSqlClauseKind::OrderBy || c.Kind == VSqlClauseKind::Limit; });
    return count;
}

VSqliteStatement PrepareQuery(VSqliteConnection& connection, const VSqlQueryBuilder& builder)
{
    // Text and values come from the same builder state, so their orders agree.
    VSqliteStatement statement = connection.Prepare(builder.BuildSql(true));
    statement.BindAll(builder.GetParameters());
    return statement;
}

std::int64_t QueryScalar(VSqliteConnection& connection, const VSqlQueryBuilder& builder)
{
    VSqliteStatement statement = PrepareQuery(connection, builder);
    return QueryFirst<std::int64_t>(statement);
}

std::wstring PlaceholderList(std::size_t count)
{
    std::wstring list = L"(";
    // Count 3 gives "(?, ?, ?)"; count 0 gives "()".
    for (std::size_t i = 0; i < count; ++i)
        list += i == 0 ? L"?" : L", ?";
    return list + L")";
}

} // namespace Ostrolux

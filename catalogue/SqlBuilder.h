#pragma once

#include "catalogue/SqliteConnection.h"
#include "foundation/time/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Ostrolux
{

// The kinds of clause a composed statement is made of. No clause of kind 4 or 7 exists.
enum class VSqlClauseKind : std::int32_t
{
    Select = 1,
    From = 2,
    InnerJoin = 3,
    Where = 5,
    OrderBy = 6,
    Limit = 8,
};

// One clause: Keyword, Body and Tail are written one after the other; Parameters are the values
// of the placeholders of the body, in text order.
struct VSqlClause
{
    VSqlClauseKind Kind = VSqlClauseKind::Select;
    std::wstring Keyword;
    std::wstring Body;
    std::wstring Tail;
    std::vector<VSqlParameter> Parameters;
};

// A common table ("WITH Name AS (Sql)"): Sql is the inner statement's text without terminator.
struct VSqlCommonTable
{
    std::wstring Name;
    std::wstring Sql;
    std::vector<VSqlParameter> Parameters;
};

// One condition of a WHERE clause with the values of its placeholders.
struct VSqlCondition
{
    std::wstring Text;
    std::vector<VSqlParameter> Parameters;
};

namespace Detail
{

// The values of a condition: a list contributes each of its elements, anything else one value.
inline void AppendSqlValues(std::vector<VSqlParameter>& out, const std::vector<std::wstring>& values)
{
    for (const std::wstring& value : values)
        out.push_back(ToSqlParameter(value));
}
inline void AppendSqlValues(std::vector<VSqlParameter>& out, const std::vector<std::int64_t>& values)
{
    for (std::int64_t value : values)
        out.push_back(ToSqlParameter(value));
}
inline void AppendSqlValues(std::vector<VSqlParameter>& out, const std::vector<VSqlParameter>& values)
{
    out.insert(out.end(), values.begin(), values.end());
}
template <typename T> void AppendSqlValues(std::vector<VSqlParameter>& out, const T& value)
{
    out.push_back(ToSqlParameter(value));
}

} // namespace Detail

// The conditions of a WHERE clause, joined with AND. Made by VSqlQueryBuilder::Where only.
class VSqlWhereBuilder
{
public:
    explicit VSqlWhereBuilder(std::wstring indent) : Indent(std::move(indent)) {}

    // A condition with the caller's text and its values in order.
    template <typename... Args>
    VSqlWhereBuilder& AddCondition(const std::wstring& text, const Args&... values)
    {
        VSqlCondition condition{text, {}};
        (Detail::AppendSqlValues(condition.Parameters, values), ...);
        Conditions.push_back(std::move(condition));
        return *this;
    }

    // Keeps the rows whose interval [minColumn, maxColumn] meets [lower, upper], bounds
    // included; an absent bound leaves that side open, and with neither nothing is added.
    VSqlWhereBuilder& AddRange(const std::wstring& minColumn, const std::wstring& maxColumn,
                               std::optional<std::uint32_t> lower, std::optional<std::uint32_t> upper);
    VSqlWhereBuilder& AddRange(const std::wstring& minColumn, const std::wstring& maxColumn,
                               std::optional<double> lower, std::optional<double> upper);
    // The same for times stored as text, compared through the engine's datetime(), to the whole
    // second; an invalid bound is absent. A time that datetime() cannot read (a year beyond 9999)
    // never matches.
    VSqlWhereBuilder& AddDateTimeRange(const std::wstring& minColumn, const std::wstring& maxColumn,
                                       const VDateTime& lower, const VDateTime& upper);
    // column = value (0 or 1).
    VSqlWhereBuilder& AddEquals(const std::wstring& column, bool value);

    bool IsEmpty() const { return Conditions.empty(); }
    const std::vector<VSqlCondition>& GetConditions() const { return Conditions; }
    // The conditions' texts, each further one on its own line after Indent and "  AND ".
    std::wstring BuildText() const;
    // Every condition's values, in condition order.
    std::vector<VSqlParameter> GetParameters() const;

private:
    template <typename T>
    VSqlWhereBuilder& AddValueRange(const std::wstring& minColumn, const std::wstring& maxColumn,
                                    const std::optional<T>& lower, const std::optional<T>& upper);

    std::wstring Indent;
    std::vector<VSqlCondition> Conditions;
};

// Composes a statement clause by clause, each clause carrying the values of its placeholders, so
// that the text and the ordered values cannot drift apart. Clauses are written in the order they
// are added (callers add them in SQL order). Copies are deep.
class VSqlQueryBuilder
{
public:
    VSqlQueryBuilder() = default;
    // indent is written at the start of every clause and common table.
    explicit VSqlQueryBuilder(std::wstring indent) : Indent(std::move(indent)) {}

    // The builder for a common table's inner statement: this builder's indent and four blanks.
    VSqlQueryBuilder NestedBuilder() const { return VSqlQueryBuilder(Indent + L"    "); }

    VSqlQueryBuilder& Select(const std::vector<std::wstring>& columns);
    VSqlQueryBuilder& From(const std::wstring& source);
    VSqlQueryBuilder& InnerJoin(const std::wstring& joinText);
    // Calls the callable with a fresh WHERE builder; adds a Where clause when it holds a condition.
    template <typename F> VSqlQueryBuilder& Where(F&& addConditions)
    {
        VSqlWhereBuilder where(Indent);
        addConditions(where);
        return AddWhere(where);
    }
    // The Where clause of a WHERE builder, when it holds a condition.
    VSqlQueryBuilder& AddWhere(const VSqlWhereBuilder& where);
    VSqlQueryBuilder& OrderBy(const std::wstring& orderText);
    // A limit of INT64_MAX means no limit; an offset of 0 or less means no offset. An offset
    // without a limit is written "LIMIT ? OFFSET ?" with the limit -1, which the engine reads as
    // no bound on the rows.
    VSqlQueryBuilder& LimitOffset(std::int64_t offset, std::int64_t limit);
    VSqlQueryBuilder& AddCommonTable(VSqlCommonTable table);
    VSqlQueryBuilder& AddClause(VSqlClauseKind kind, std::wstring keyword, std::wstring body,
                                std::wstring tail, std::vector<VSqlParameter> values = {});

    // The text; terminate appends ";" after the last clause.
    std::wstring BuildSql(bool terminate) const;
    // The values of every common table in order, then those of every clause in order.
    std::vector<VSqlParameter> GetParameters() const;
    // A copy whose first Select clause counts ("COUNT(*)" for "*", else "COUNT( DISTINCT " +
    // expression + ")") and which has no OrderBy or Limit clause. Throws std::runtime_error
    // when there is no Select clause.
    VSqlQueryBuilder CountQuery(const std::wstring& countExpression) const;

    const std::wstring& GetIndent() const { return Indent; }
    const std::vector<VSqlClause>& GetClauses() const { return Clauses; }
    const std::vector<VSqlCommonTable>& GetCommonTables() const { return CommonTables; }

private:
    std::vector<VSqlCommonTable> CommonTables;
    std::vector<VSqlClause> Clauses;
    std::wstring Indent;
};

// Prepares the terminated text of the builder and binds its values at 1, 2, 3, ...
VSqliteStatement PrepareQuery(VSqliteConnection& connection, const VSqlQueryBuilder& builder);
// Column 0 of the first row of the builder's statement as a 64-bit integer; DbError "QueryFirst
// failed as no rows were returned." when there is no row.
std::int64_t QueryScalar(VSqliteConnection& connection, const VSqlQueryBuilder& builder);

// "(" + n placeholders "?" separated by ", " + ")"; "()" for none.
std::wstring PlaceholderList(std::size_t count);

} // namespace Ostrolux

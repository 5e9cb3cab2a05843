#include "catalogue/SqlBuilder.h"

#include "foundation/text/Strings.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace Ostrolux
{

template <typename T>
VSqlWhereBuilder&
VSqlWhereBuilder::AddValueRange(const std::wstring& minColumn, const std::wstring& maxColumn,
                                const std::optional<T>& lower, const std::optional<T>& upper)
{
    if (lower && upper)
        return AddCondition(L"( ? <= " + maxColumn + L" AND " + minColumn + L" <= ?)", *lower, *upper);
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

namespace
{

// Stored times are the text "yyyy-mm-dd hh:mm:ss.mmm", which sorts chronologically while the
// year has four digits. The whole second of a time as that text with the given fraction ("000"
// for its first millisecond, "999" for its last); nothing when the year has more than four
// digits, a time the engine's date functions do not read.
std::optional<std::wstring> SecondText(const VDateTime& time, const wchar_t* fraction)
{
    const std::wstring text = time.ToString();
    if (text.size() < 19 || text[4] != L'-')
        return std::nullopt;
    return text.substr(0, 19) + L"." + fraction;
}

// The column holds a time with a four-digit year.
std::wstring ReadableTime(const std::wstring& column)
{
    return L"substr(" + column + L", 5, 1) = '-'";
}

} // namespace

VSqlWhereBuilder& VSqlWhereBuilder::AddDateTimeRange(const std::wstring& minColumn,
                                                     const std::wstring& maxColumn, const VDateTime& lower,
                                                     const VDateTime& upper)
{
    // Compared to the whole second: maxColumn from the lower bound's second on, minColumn up to
    // the last millisecond of the upper bound's second. Plain text comparisons let the engine
    // seek the columns' index. A bound beyond year 9999 matches nothing, and neither does a row
    // whose compared time lies beyond it.
    const std::optional<std::wstring> from =
        lower.IsValid() ? SecondText(lower, L"000") : std::optional<std::wstring>();
    const std::optional<std::wstring> to =
        upper.IsValid() ? SecondText(upper, L"999") : std::optional<std::wstring>();
    if ((lower.IsValid() && !from) || (upper.IsValid() && !to))
        return AddCondition(L"0");
    if (from && to)
        return AddCondition(L"(" + maxColumn + L" >= ? AND " + minColumn + L" <= ? AND " +
                                ReadableTime(maxColumn) + L" AND " + ReadableTime(minColumn) + L")",
                            *from, *to);
    if (from)
        return AddCondition(L"(" + maxColumn + L" >= ? AND " + ReadableTime(maxColumn) + L")", *from);
    if (to)
        return AddCondition(L"(" + minColumn + L" <= ? AND " + ReadableTime(minColumn) + L")", *to);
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
        if (i + 1 < Clauses.size())
            sql += L" \n";
        else if (terminate)
            sql += L";";
    }
    return sql;
}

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
    VSqlQueryBuilder count(*this);
    auto select = std::find_if(count.Clauses.begin(), count.Clauses.end(),
                               [](const VSqlClause& c) { return c.Kind == VSqlClauseKind::Select; });
    if (select == count.Clauses.end())
        throw std::runtime_error(
            "Failed to build CountQuery as no select statement exists in current query.");
    const std::wstring expression =
        countExpression == L"*" ? countExpression : L" DISTINCT " + countExpression;
    select->Body = L"COUNT(" + expression + L")";
    std::erase_if(count.Clauses, [](const VSqlClause& c)
                  { return c.Kind == VSqlClauseKind::OrderBy || c.Kind == VSqlClauseKind::Limit; });
    return count;
}

VSqliteStatement PrepareQuery(VSqliteConnection& connection, const VSqlQueryBuilder& builder)
{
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
    for (std::size_t i = 0; i < count; ++i)
        list += i == 0 ? L"?" : L", ?";
    return list + L")";
}

} // namespace Ostrolux

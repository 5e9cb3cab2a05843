/*
 * Builds label mark-up strings from plain text, lists and tables, and turns mark-up back into
 * plain text. Plain input is escaped first and only then gains generated tags, so those tags still
 * act as tags while the user's own brackets read as text. VMarkupTable collects columns and rows
 * and writes them only in Render. ToPlainText reads the mark-up through a full label document.
 */
#include "toolkit/label/MarkupText.h"

#include "foundation/text/Strings.h"
#include "toolkit/label/ContactAddresses.h"
#include "toolkit/label/LabelDocument.h"
#include "toolkit/label/MarkupEscape.h"

namespace Ostrolux
{

namespace
{

// Wraps an address in a link whose target is "mailto:" plus the address and whose shown text is
// the address itself; the "[/]" pops the link's pending inverse.
std::wstring MailLink(const std::wstring& address)
{
    return L"[link=\"mailto:" + address + L"\"]" + address + L"[/]";
}

} // namespace

VMarkupText& VMarkupText::operator+=(const VMarkupText& other)
{
    Markup += other.Markup;
    return *this;
}

VMarkupText VMarkupText::operator+(const VMarkupText& other) const
{
    VMarkupText sum;
    sum.Markup.reserve(Markup.size() + other.Markup.size());
    sum.Markup = Markup;
    sum.Markup += other.Markup;
    return sum;
}

int32_t VMarkupText::Length() const
{
    size_t units = 0;
    for (const wchar_t c : Markup)
        units += static_cast<uint32_t>(c) > 0xFFFF ? 2 : 1;
    return static_cast<int32_t>(units);
}

VMarkupText VMarkupText::FromPlainText(const std::wstring& plain)
{
    std::wstring markup = EscapeMarkup(plain);
    // CR LF is replaced before a lone LF so that one CR LF break yields one "[br/]", not two; any
    // CR left after that is dropped.
    ReplaceAllInPlace(markup, L"\r\n", L"[br/]");
    ReplaceAllInPlace(markup, L"\n", L"[br/]");
    ReplaceAllInPlace(markup, L"\r", L"");
    for (const std::wstring address : {SupportEmailAddress, SalesEmailAddress})
        markup = ReplaceAllIgnoreCase(markup, address, MailLink(address), 0);
    return VMarkupText(markup);
}

VMarkupText VMarkupText::FromList(const std::vector<std::wstring>& items)
{
    std::vector<VMarkupText> markupItems;
    markupItems.reserve(items.size());
    for (const std::wstring& item : items)
        markupItems.push_back(FromPlainText(item));
    return FromMarkupList(markupItems);
}

VMarkupText VMarkupText::FromList(const std::vector<const wchar_t*>& items)
{
    std::vector<std::wstring> texts;
    texts.reserve(items.size());
    for (const wchar_t* item : items)
        texts.push_back(StringOrDefault(item, std::wstring()));
    return FromList(texts);
}

VMarkupText VMarkupText::FromMarkupList(const std::vector<VMarkupText>& items)
{
    VMarkupText list;
    if (items.empty())
        return list;
    // Items "a" and "b" give "[indent]\r\n[paraspace=0][*]a[br/][*]b[/][/][br/]". Each "[*]"
    // closes itself, so the two "[/]" pop the paraspace and indent inverses, and the final break
    // falls outside the block.
    list.Markup = L"[indent]\r\n[paraspace=0]";
    for (size_t i = 0; i < items.size(); ++i)
    {
        list.Markup += L"[*]" + items[i].Markup;
        if (i + 1 == items.size())
            list.Markup += L"[/][/]";
        list.Markup += L"[br/]";
    }
    return list;
}

std::wstring VMarkupText::ToPlainText() const
{
    // The plain text does not depend on any measure, so a canvas that measures nothing serves.
    VLabelDocument label(nullptr, VLabelVariant::Ostrolux);
    label.SetText(Markup);
    return label.GetPlainText();
}

void VMarkupTable::AddColumn(const std::wstring& title, int32_t minWidth)
{
    Columns.push_back({title, minWidth});
}

void VMarkupTable::AddRow(const std::vector<VMarkupText>& cells)
{
    Rows.push_back(cells);
}

void VMarkupTable::AddRow(const std::vector<std::wstring>& cells)
{
    std::vector<VMarkupText> row;
    row.reserve(cells.size());
    for (const std::wstring& cell : cells)
        row.push_back(VMarkupText::FromPlainText(cell));
    Rows.push_back(std::move(row));
}

VMarkupText VMarkupTable::Render() const
{
    std::wstring markup = L"[table][heading]";
    for (const VMarkupTableColumn& column : Columns)
    {
        // A MinWidth of 80 gives "[column minwidth=80]"; 0 writes a bare "[column]", which the
        // reader gives a minimum width of 1.
        markup += column.MinWidth != 0 ? L"[column minwidth=" + std::to_wstring(column.MinWidth) + L"]"
                                       : std::wstring(L"[column]");
        // Titles are escaped as plain text, while cells from AddRow's mark-up overload go in
        // unescaped.
        markup += VMarkupText::FromPlainText(column.Title).GetMarkup() + L"[/column]";
    }
    markup += L"[/heading][br/]";
    for (const std::vector<VMarkupText>& row : Rows)
    {
        markup += L"[row]";
        for (const VMarkupText& cell : row)
            markup += L"[cell]" + cell.GetMarkup() + L"[/cell]";
        markup += L"[/row]";
    }
    markup += L"[/table]";
    return VMarkupText(markup);
}

std::wstring ReplaceAllOccurrences(std::wstring& text, const std::wstring& find,
                                   const std::wstring& replacement)
{
    // Assigns the replaced copy back into text, then returns a copy of the result.
    text = ReplaceAll(text, find, replacement);
    return text;
}

} // namespace Ostrolux

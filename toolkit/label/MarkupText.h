#pragma once

// Mark-up texts for the rich-text label, and builders of larger mark-up: bullet lists and tables.
// Plain text enters mark-up only through VMarkupText::FromPlainText, which escapes it and turns its
// line breaks and the maker's e-mail addresses into mark-up; a VMarkupText made from a string takes
// the string as mark-up already. Nothing here touches a window, so it may run on any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace Ostrolux
{

class VMarkupText
{
public:
    VMarkupText() = default;
    // The string as mark-up, unchanged.
    explicit VMarkupText(const std::wstring& markup) : Markup(markup) {}

    VMarkupText& operator+=(const VMarkupText& other);
    VMarkupText operator+(const VMarkupText& other) const;

    bool IsEmpty() const { return Markup.empty(); }
    // The number of UTF-16 code units of the mark-up (not of the text it shows).
    int32_t Length() const;
    const std::wstring& GetMarkup() const { return Markup; }

    // Escapes the text; "\r\n", "\n" and then a lone "\r" become "[br/]" (the last is dropped); every
    // mention of the support or sales address, in any case of letters, becomes a mail link.
    static VMarkupText FromPlainText(const std::wstring& plain);
    // Each item through FromPlainText, then FromMarkupList; a null item is an empty one.
    static VMarkupText FromList(const std::vector<std::wstring>& items);
    static VMarkupText FromList(const std::vector<const wchar_t*>& items);
    // An indented bullet block with no paragraph spacing: "[indent]\r\n[paraspace=0]", "[*]" and the
    // item for each item, "[/][/]" after the last, and "[br/]" after each. An empty list gives an
    // empty text.
    static VMarkupText FromMarkupList(const std::vector<VMarkupText>& items);

    // The text as the label shows it, without mark-up; paragraph breaks ("[br/]" included) become
    // "\r\n\r\n".
    std::wstring ToPlainText() const;

private:
    std::wstring Markup;
};

struct VMarkupTableColumn
{
    // Plain text.
    std::wstring Title;
    // Minimum width in pixels; 0 for none.
    int32_t MinWidth = 0;
};

// Builds a table in mark-up: a heading row of column titles, then the rows of cells.
class VMarkupTable
{
public:
    void AddColumn(const std::wstring& title, int32_t minWidth);
    // A row of mark-up cells, kept as they are.
    void AddRow(const std::vector<VMarkupText>& cells);
    // A row of plain-text cells, each through VMarkupText::FromPlainText.
    void AddRow(const std::vector<std::wstring>& cells);

    VMarkupText Render() const;

private:
    std::vector<VMarkupTableColumn> Columns;
    std::vector<std::vector<VMarkupText>> Rows;
};

// Replaces each occurrence of find, scanning left to right and resuming behind each replacement; the
// result is left in text and returned. An empty find replaces nothing.
std::wstring ReplaceAllOccurrences(std::wstring& text, const std::wstring& find,
                                   const std::wstring& replacement);

} // namespace Ostrolux

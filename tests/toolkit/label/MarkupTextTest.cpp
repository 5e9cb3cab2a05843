// Mark-up texts and their builders: the exact mark-up they produce, and the plain text it shows.
#include "toolkit/label/MarkupText.h"

#include "toolkit/label/ContactAddresses.h"

#include <cwctype>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

// The mark-up expected for an address: a mailto link whose text is the address itself, closed by
// "[/]".
std::wstring MailLink(const std::wstring& address)
{
    return L"[link=\"mailto:" + address + L"\"]" + address + L"[/]";
}

// Upper-cases each character with towupper in the current C locale.
std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return text;
}

} // namespace

TEST(MarkupText, FromPlainTextEscapesBreaksAndLinksAddresses)
{
    const std::wstring support = SupportEmailAddress;
    const std::wstring sales = SalesEmailAddress;
    struct Case
    {
        std::wstring plain;
        std::wstring markup;
    };
    // "\r\n" and "\n" become "[br/]" while a lone "\r" is dropped ("34"). An address is linked
    // however it is cased, even when letters touch it on both sides, and the link uses the address
    // constant's own spelling. Brackets around an address are escaped outside the link.
    const Case cases[] = {
        {L"a & [b] \"c\"", L"a &amp; &#91;b&#93; &quot;c&quot;"},
        {L"1\r\n2\n3\r4", L"1[br/]2[br/]34"},
        {L"Write to " + Upper(support) + L".", L"Write to " + MailLink(support) + L"."},
        {support + L" or " + support, MailLink(support) + L" or " + MailLink(support)},
        {L"x" + support + L"y", L"x" + MailLink(support) + L"y"},
        {L"Buy: " + sales + L"\n[" + support + L"]",
         L"Buy: " + MailLink(sales) + L"[br/]&#91;" + MailLink(support) + L"&#93;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VMarkupText::FromPlainText(c.plain).GetMarkup(), c.markup);
}

TEST(MarkupText, ListsOfItems)
{
    // An item list is an indent with zero paragraph spacing, a bullet per item joined by "[br/]",
    // two closing tags and a final "[br/]". Plain items are escaped.
    EXPECT_EQ(VMarkupText::FromList(std::vector<std::wstring>{L"a&b"}).GetMarkup(),
              L"[indent]\r\n[paraspace=0][*]a&amp;b[/][/][br/]");
    EXPECT_EQ(VMarkupText::FromList(std::vector<std::wstring>{L"a", L"b", L"c"}).GetMarkup(),
              L"[indent]\r\n[paraspace=0][*]a[br/][*]b[br/][*]c[/][/][br/]");
    // A null item gives an empty bullet rather than ending the list.
    EXPECT_EQ(VMarkupText::FromList(std::vector<const wchar_t*>{nullptr, L"[x]"}).GetMarkup(),
              L"[indent]\r\n[paraspace=0][*][br/][*]&#91;x&#93;[/][/][br/]");
    // Mark-up items are inserted unescaped.
    EXPECT_EQ(VMarkupText::FromMarkupList({VMarkupText(L"[b]x[/b]")}).GetMarkup(),
              L"[indent]\r\n[paraspace=0][*][b]x[/b][/][/][br/]");
    EXPECT_TRUE(VMarkupText::FromMarkupList({}).IsEmpty());
    EXPECT_TRUE(VMarkupText::FromList(std::vector<std::wstring>{}).IsEmpty());
}

TEST(MarkupText, TableRendering)
{
    struct Case
    {
        int32_t minWidth;
        const wchar_t* column;
    };
    // A minimum width of 0 leaves out the attribute; any other value, negative ones included, is
    // written as given.
    for (const Case& c :
         {Case{120, L"[column minwidth=120]"}, Case{0, L"[column]"}, Case{-5, L"[column minwidth=-5]"}})
    {
        VMarkupTable table;
        table.AddColumn(L"Name", c.minWidth);
        EXPECT_EQ(table.Render().GetMarkup(),
                  std::wstring(L"[table][heading]") + c.column + L"Name[/column][/heading][br/][/table]");
    }

    VMarkupTable table;
    table.AddColumn(L"A & B", 0);
    table.AddRow({VMarkupText(L"[b]x[/b]"), VMarkupText()});
    table.AddRow(std::vector<std::wstring>{L"[b]x[/b]"});
    const VMarkupText rendered = table.Render();
    // Mark-up cells are kept as they are, an empty one gives an empty cell, and plain-string cells
    // are escaped.
    EXPECT_EQ(rendered.GetMarkup(), L"[table][heading][column]A &amp; B[/column][/heading][br/]"
                                    L"[row][cell][b]x[/b][/cell][cell][/cell][/row]"
                                    L"[row][cell]&#91;b&#93;x&#91;/b&#93;[/cell][/row][/table]");
    // Rendering leaves the builder as it was.
    EXPECT_EQ(table.Render().GetMarkup(), rendered.GetMarkup());
}

TEST(MarkupText, ValueOperationsAndPlainText)
{
    // Length counts the mark-up, so "&" escaped to "&amp;" has length 5.
    EXPECT_EQ(VMarkupText::FromPlainText(L"&").Length(), 5);
    // A length of 3 means the character beyond the basic plane counts as two units, as in UTF-16.
    EXPECT_EQ(VMarkupText(L"a\U0001F600").Length(), 3);
    EXPECT_TRUE(VMarkupText().IsEmpty());

    VMarkupText text(L"[b]a[/b]");
    text += VMarkupText(L"[br/]");
    // "+" builds a new text and leaves "text" as it was, which the next expectation but one
    // checks.
    const VMarkupText sum = text + VMarkupText::FromPlainText(L"b\nc [d]");
    EXPECT_EQ(sum.GetMarkup(), L"[b]a[/b][br/]b[br/]c &#91;d&#93;");
    EXPECT_EQ(text.GetMarkup(), L"[b]a[/b][br/]");
    // Tags are dropped, entities decoded, and each "[br/]" becomes two line breaks.
    EXPECT_EQ(sum.ToPlainText(), L"a\r\n\r\nb\r\n\r\nc [d]");
    // Each bullet becomes "•" before its item, and each item ends in two line breaks.
    EXPECT_EQ(VMarkupText::FromList(std::vector<std::wstring>{L"x", L"y"}).ToPlainText(),
              L"\u2022x\r\n\r\n\u2022y\r\n\r\n");

    std::wstring replaced = L"aaa";
    // The replacement is changed in place and also returned; "a" inside "ba" is not searched
    // again, so "aaa" gives three "ba".
    EXPECT_EQ(ReplaceAllOccurrences(replaced, L"a", L"ba"), L"bababa");
    EXPECT_EQ(replaced, L"bababa");
}

} // namespace Ostrolux

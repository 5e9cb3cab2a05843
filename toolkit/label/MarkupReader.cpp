#include "toolkit/label/MarkupReader.h"

#include "foundation/text/NumberParse.h"
#include "foundation/text/Strings.h"
#include "toolkit/label/MarkupEscape.h"

#include <cmath>
#include <cwctype>
#include <limits>

namespace Ostrolux
{

namespace
{

bool IsMarkupBlank(wchar_t c)
{
    return static_cast<uint32_t>(c) <= 32;
}

// The tag without its final "]".
std::wstring_view TagBody(std::wstring_view tag)
{
    if (!tag.empty() && tag.back() == L']')
        tag.remove_suffix(1);
    return tag;
}

// The characters of the tag after `from` up to its final "]", trimmed and unescaped.
std::wstring ValueAfter(std::wstring_view tag, size_t from)
{
    const std::wstring_view body = TagBody(tag);
    if (from >= body.size())
        return {};
    return UnescapeMarkup(TrimMarkupBlanks(body.substr(from)));
}

// The general value of a tag: what follows its first "=".
std::wstring GeneralValue(std::wstring_view tag)
{
    const size_t equals = tag.find(L'=');
    return equals == std::wstring_view::npos ? std::wstring() : ValueAfter(tag, equals + 1);
}

// The leading whole number of the text; 0 when it does not start with a digit.
int32_t LeadingNumber(std::wstring_view text)
{
    int64_t value = 0;
    for (const wchar_t c : text)
    {
        if (c < L'0' || c > L'9')
            break;
        value = std::min<int64_t>(value * 10 + (c - L'0'), std::numeric_limits<int32_t>::max());
    }
    return static_cast<int32_t>(value);
}

// A colour identifier of the colour table, or a whole number (decimal, or hexadecimal after "$")
// taken with red in its lowest byte.
bool ParseColorValue(const std::wstring& text, TColor& color)
{
    if (IdentToColor(text, color))
        return true;
    if (!text.empty() && text.front() == L'$')
    {
        const std::wstring_view digits = std::wstring_view(text).substr(1);
        if (digits.empty() || digits.size() > 8)
            return false;
        uint32_t value = 0;
        for (const wchar_t c : digits)
        {
            if (!std::iswxdigit(static_cast<wint_t>(c)) || c > 0x7F)
                return false;
            const uint32_t digit = c <= L'9' ? c - L'0' : (std::towupper(static_cast<wint_t>(c)) - L'A' + 10);
            value = value << 4 | digit;
        }
        color = value;
        return true;
    }
    int32_t value = 0;
    if (IsBlank(text) || ParseNumber(text, value).Status != VParseResult::Ok)
        return false;
    color = static_cast<TColor>(value);
    return true;
}

// A spacing factor. Anything but a number between -1 and 100 is refused: a factor outside that range
// could only push lines beyond any screen.
bool ParseSpacingFactor(const std::wstring& text, float& factor)
{
    float value = 0;
    if (IsBlank(text) || ParseNumber(text, value).Status != VParseResult::Ok || !std::isfinite(value) ||
        value < -1.0f || value > 100.0f)
        return false;
    factor = value;
    return true;
}

using VTagBuilder = VLabelNodePtr (*)(std::wstring_view tag, const std::wstring& upper, bool& valid);

template <typename Node> VLabelNodePtr Build(std::wstring_view, const std::wstring&, bool&)
{
    return std::make_shared<Node>();
}

VLabelNodePtr BuildColor(std::wstring_view tag, const std::wstring&, bool& valid)
{
    TColor color = 0;
    valid = ParseColorValue(GeneralValue(tag), color);
    return valid ? std::make_shared<VLabelNodeColor>(color) : nullptr;
}

VLabelNodePtr BuildBullet(std::wstring_view tag, const std::wstring&, bool&)
{
    const std::wstring value = GeneralValue(tag);
    if (ToUpper(value).find(L"IMAGE:") != std::wstring::npos)
        return std::make_shared<VLabelNodeDotPoint>(DefaultBulletText,
                                                    LeadingNumber(ValueAfter(tag, tag.find(L':') + 1)));
    return std::make_shared<VLabelNodeDotPoint>(value.empty() ? std::wstring(DefaultBulletText) : value, -1);
}

VLabelNodePtr BuildOpenBracket(std::wstring_view, const std::wstring&, bool&)
{
    return std::make_shared<VLabelNodeText>(L"[");
}

// The quoted value after the next "=\"" at or after `from`: trimmed, up to the next double quote
// (or the end of the tag), trimmed again and unescaped. Empty when there is none.
std::wstring QuotedValue(std::wstring_view tag, size_t from)
{
    const std::wstring_view body = TagBody(tag);
    if (from >= body.size())
        return {};
    const size_t start = body.find(L"=\"", from);
    if (start == std::wstring_view::npos)
        return {};
    const std::wstring rest = TrimMarkupBlanks(body.substr(start + 2));
    return UnescapeMarkup(TrimMarkupBlanks(std::wstring_view(rest).substr(0, rest.find(L'"'))));
}

VLabelNodePtr BuildLink(std::wstring_view tag, const std::wstring&, bool&)
{
    std::wstring target = QuotedValue(tag, 0);
    std::wstring hint;
    const size_t start = tag.find(L"=\"");
    // The hint is searched from just after the target's closing quote, found from the target's length.
    if (start != std::wstring_view::npos)
        hint = QuotedValue(tag, start + 2 + target.size() + 1);
    return std::make_shared<VLabelNodeLink>(std::move(target), std::move(hint), NewLinkId());
}

template <typename Node> VLabelNodePtr BuildSpacing(std::wstring_view tag, const std::wstring&, bool& valid)
{
    float factor = 0;
    valid = ParseSpacingFactor(GeneralValue(tag), factor);
    return valid ? std::make_shared<Node>(factor) : nullptr;
}

VLabelNodePtr BuildImage(std::wstring_view tag, const std::wstring&, bool&)
{
    return std::make_shared<VLabelNodeInlineImage>(LeadingNumber(GeneralValue(tag)));
}

VLabelNodePtr BuildColumn(std::wstring_view, const std::wstring& upper, bool&)
{
    int32_t minWidth = 1;
    const size_t name = upper.find(L"MINWIDTH", 1);
    if (name != std::wstring::npos)
    {
        const size_t equals = upper.find(L'=', name + 2);
        int32_t value = 0;
        if (equals != std::wstring::npos)
        {
            const std::wstring text = ValueAfter(upper, equals + 1);
            if (!IsBlank(text) && ParseNumber(text, value).Status == VParseResult::Ok)
                minWidth = value;
        }
    }
    return std::make_shared<VLabelNodeTableColumn>(minWidth);
}

struct VTagRow
{
    const wchar_t* Text;
    // The whole upper-cased tag equals Text; otherwise it starts with it.
    bool Whole;
    VTagBuilder Builder;
    bool SelfClosing;
};

// Tried in this order; the first row that matches wins ("[COLOR" before "[COL").
const VTagRow TagTable[] = {
    {L"[B]", true, Build<VLabelNodeBold>, false},
    {L"[I]", true, Build<VLabelNodeItalic>, false},
    {L"[U]", true, Build<VLabelNodeUnderline>, false},
    {L"[HEADING]", true, Build<VLabelNodeHeading>, false},
    {L"[COLOR", false, BuildColor, false},
    {L"[INDENT]", true, Build<VLabelNodeIndentLeft>, false},
    {L"[INDENT-LEFT]", true, Build<VLabelNodeIndentLeft>, false},
    {L"[UL]", true, Build<VLabelNodeIndentLeft>, false},
    {L"[*", false, BuildBullet, true},
    {L"[[]", true, BuildOpenBracket, false},
    {L"[LINK", false, BuildLink, false},
    {L"[PARASPACE", false, BuildSpacing<VLabelNodeParagraphSpacing>, false},
    {L"[LINESPACE", false, BuildSpacing<VLabelNodeLineSpacing>, false},
    {L"[IMAGE", false, BuildImage, true},
    {L"[BR]", true, Build<VLabelNodeNewParagraph>, true},
    {L"[BR/]", true, Build<VLabelNodeNewParagraph>, true},
    {L"[TABLE]", true, Build<VLabelNodeTable>, false},
    {L"[COL", false, BuildColumn, false},
    {L"[ROW]", true, Build<VLabelNodeTableRow>, false},
    {L"[CELL]", true, Build<VLabelNodeTableCell>, false},
};

} // namespace

std::wstring TrimMarkupBlanks(std::wstring_view text)
{
    while (!text.empty() && IsMarkupBlank(text.back()))
        text.remove_suffix(1);
    return TrimLeadingMarkupBlanks(text);
}

std::wstring TrimLeadingMarkupBlanks(std::wstring_view text)
{
    while (!text.empty() && IsMarkupBlank(text.front()))
        text.remove_prefix(1);
    return std::wstring(text);
}

std::vector<std::wstring> SplitMarkupLines(std::wstring_view text)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = start;
        while (end < text.size() && text[end] != L'\r' && text[end] != L'\n')
            ++end;
        lines.emplace_back(text.substr(start, end - start));
        if (end < text.size() && text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

VMarkupTag ReadMarkupTag(std::wstring_view tag, std::wstring& errors)
{
    VMarkupTag result;
    const std::wstring upper = ToUpper(tag);
    for (const VTagRow& row : TagTable)
    {
        if (row.Whole ? upper != row.Text : !StartsWith(upper, row.Text))
            continue;
        bool valid = true;
        result.Node = row.Builder(tag, upper, valid);
        result.Recognised = true;
        result.SelfClosing = row.SelfClosing;
        result.Table = row.Builder == Build<VLabelNodeTable>;
        if (!valid)
            errors += L"Invalid value in tag '" + std::wstring(tag) + L"'; ";
        break;
    }
    return result;
}

std::vector<std::wstring> VMarkupReader::Tokenize(std::wstring_view line, std::wstring& errors)
{
    std::vector<std::wstring> tokens;
    std::wstring_view rest = line;
    while (!rest.empty())
    {
        const size_t open = rest.find(L'[');
        if (open == std::wstring_view::npos)
        {
            tokens.emplace_back(rest);
            break;
        }
        if (open > 0)
            tokens.emplace_back(rest.substr(0, open));
        const size_t close = rest.find(L']', open);
        if (close == std::wstring_view::npos)
        {
            errors += NoClosingBracketError + std::wstring(rest) + L"'; ";
            // The rest of the line is shown as the text it is, its "[" escaped so it reads as text.
            tokens.push_back(L"&#91;" + std::wstring(rest.substr(open + 1)));
            break;
        }
        tokens.emplace_back(rest.substr(open, close - open + 1));
        rest.remove_prefix(close + 1);
    }
    if (TrimMarkupBlanks(line).empty())
        tokens.emplace_back(L"\r\n");
    return tokens;
}

VLabelNodeList VMarkupReader::Read(const std::vector<std::wstring>& lines, ILabelCanvas& canvas,
                                   VLabelLayoutState& state)
{
    ParseErrors.clear();
    Tables = false;
    Nodes.clear();
    Pending.clear();

    // The tokens of all lines form one list before any is read.
    std::vector<std::wstring> tokens;
    for (const std::wstring& line : lines)
    {
        std::vector<std::wstring> lineTokens = Tokenize(line, ParseErrors);
        tokens.insert(tokens.end(), std::make_move_iterator(lineTokens.begin()),
                      std::make_move_iterator(lineTokens.end()));
    }
    for (const std::wstring& token : tokens)
    {
        if (token.empty())
            continue;
        if (token.front() == L'[' && token.size() > 1)
        {
            if (token[1] == L'/')
            {
                Close(canvas, state);
                continue;
            }
            const VMarkupTag tag = ReadMarkupTag(token, ParseErrors);
            if (tag.Node != nullptr)
            {
                Append(tag.Node, canvas, state);
                Pending.push_back(tag.Node->MakeInverse());
            }
            else if (tag.Recognised)
            {
                // A tag whose value did not convert is dropped, but its closing tag still pairs with it.
                Pending.push_back(nullptr);
            }
            Tables = Tables || tag.Table;
            const bool slashBeforeBracket = token.size() > 2 && token[token.size() - 2] == L'/';
            if (slashBeforeBracket || tag.SelfClosing)
                Close(canvas, state);
        }
        else if (token == L"\r\n")
            Append(std::make_shared<VLabelNodeNewParagraph>(), canvas, state);
        else
            Append(std::make_shared<VLabelNodeText>(UnescapeMarkup(token)), canvas, state);
    }
    if (!Pending.empty())
        ParseErrors += NotEnoughClosingTagsError;
    // Column edges are recorded while the text is read, also for a table whose end never came.
    for (const VLabelNodePtr& node : Nodes)
    {
        if (auto* table = dynamic_cast<VLabelNodeTable*>(node.get()))
            table->SetEdgesComplete();
    }
    Pending.clear();
    return std::move(Nodes);
}

void VMarkupReader::Append(const VLabelNodePtr& node, ILabelCanvas& canvas, VLabelLayoutState& state)
{
    node->Apply(canvas, state);
    Nodes.push_back(node);
}

void VMarkupReader::Close(ILabelCanvas& canvas, VLabelLayoutState& state)
{
    if (Pending.empty())
    {
        ParseErrors += NoInverseError;
        return;
    }
    VLabelNodePtr inverse = std::move(Pending.back());
    Pending.pop_back();
    if (inverse != nullptr)
        Append(inverse, canvas, state);
}

} // namespace Ostrolux

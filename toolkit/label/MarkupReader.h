#pragma once

// Reads the label mark-up into label nodes in one pass. A text is a list of lines whose tokens are
// joined with nothing between them; a blank line stands for a paragraph break. A token is a tag
// ("[" up to the first "]") or a text run. Each recognised tag becomes a node that is applied to the
// layout state and appended to the list; its inverse waits on a stack until a closing tag ("[/" and
// anything after it) or the tag's own self-closing form appends it. Errors are collected as text and
// never stop the reading: the list holds whatever could be read.

#include "toolkit/label/LabelNodes.h"

#include <string>
#include <string_view>
#include <vector>

namespace Ostrolux
{

// The error texts of the reading, appended to the label's parse errors in the order they occur.
inline const wchar_t NoClosingBracketError[] = L"No closing tag bracket for '";
inline const wchar_t NoInverseError[] = L"No internal inverse object found for closing tag; ";
inline const wchar_t NotEnoughClosingTagsError[] = L"Not enough closing tags found; ";

// The text without the characters up to and including the space (code 32) at both ends, or at its
// start only.
std::wstring TrimMarkupBlanks(std::wstring_view text);
std::wstring TrimLeadingMarkupBlanks(std::wstring_view text);

// The lines of a text: it is split at CR, LF or CR LF, and a line break at its very end starts no
// further line.
std::vector<std::wstring> SplitMarkupLines(std::wstring_view text);

// What a tag token stands for.
struct VMarkupTag
{
    // The node of the tag; null for a tag that matches no row of the tag table and for a recognised
    // tag whose value does not convert (Recognised tells the two apart).
    VLabelNodePtr Node;
    bool Recognised = false;
    // The tag closes itself at once ("[br/]", bullets, images).
    bool SelfClosing = false;
    // A "[table]" tag.
    bool Table = false;
};

// Matches one tag token ("[" ... "]") against the tag table, ignoring case. A value that does not
// convert appends its own text to errors and leaves Node null.
VMarkupTag ReadMarkupTag(std::wstring_view tag, std::wstring& errors);

class VMarkupReader
{
public:
    // The tokens of one line of mark-up, in order; a blank line ends with the paragraph token "\r\n".
    // A "[" without a closing "]" adds an error, and the rest of the line from the "[" becomes text.
    static std::vector<std::wstring> Tokenize(std::wstring_view line, std::wstring& errors);

    // Reads the lines into nodes, applying each node to the canvas and state as it is read.
    VLabelNodeList Read(const std::vector<std::wstring>& lines, ILabelCanvas& canvas,
                        VLabelLayoutState& state);

    const std::wstring& GetParseErrors() const { return ParseErrors; }
    // Whether a "[table]" tag was read.
    bool HasTables() const { return Tables; }

private:
    void Append(const VLabelNodePtr& node, ILabelCanvas& canvas, VLabelLayoutState& state);
    void Close(ILabelCanvas& canvas, VLabelLayoutState& state);

    std::wstring ParseErrors;
    bool Tables = false;
    VLabelNodeList Nodes;
    // The pending inverse nodes; an entry may be empty (a tag without inverse).
    std::vector<VLabelNodePtr> Pending;
};

} // namespace Ostrolux

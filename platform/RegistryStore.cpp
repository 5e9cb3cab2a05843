#include "platform/RegistryStore.h"

#include "platform/FileWrite.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <fcntl.h>
#include <locale.h>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Platform
{
namespace
{

// ---------------------------------------------------------------------------------------------
// The tree of one root

struct VValue
{
    std::wstring Name;
    uint32_t Type = REG_NONE;
    std::string Data;
};

// The sub-keys of a key are kept in the order of their upper-case names and found by a binary search.
// Its values stay in the order they were first written; a key with more than a few of them keeps a
// second list of their positions in the order of their upper-case names, searched the same way.
struct VNode
{
    std::wstring Name;
    std::vector<VValue> Values;                  // in the order they were first written
    std::vector<std::unique_ptr<VNode>> SubKeys; // in the order of their upper-case names
    // Empty, or the positions in Values in the order of their upper-case names.
    std::vector<uint32_t> ValueOrder;
};

// Deepest key path the store accepts (as Windows).
constexpr size_t MaxKeyDepth = 512;

locale_t CaseLocale()
{
    static const locale_t locale = []
    {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
        {
            if (locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0)))
                return l;
        }
        return newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }();
    return locale;
}

wchar_t UpperChar(wchar_t c)
{
    if (c < 0x80)
        return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
    return static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), CaseLocale()));
}

// Names compare by their upper-case characters, as registry names do.
int CompareNames(std::wstring_view a, std::wstring_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        const wchar_t x = UpperChar(a[i]);
        const wchar_t y = UpperChar(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameName(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size() && CompareNames(a, b) == 0;
}

// The first sub-key whose name does not sort before name.
auto ChildSlot(VNode& node, std::wstring_view name)
{
    return std::lower_bound(node.SubKeys.begin(), node.SubKeys.end(), name,
                            [](const auto& child, std::wstring_view n)
                            { return CompareNames(child->Name, n) < 0; });
}

VNode* FindChild(VNode& node, std::wstring_view name)
{
    const auto at = ChildSlot(node, name);
    return at != node.SubKeys.end() && SameName((*at)->Name, name) ? at->get() : nullptr;
}

// Adds a sub-key that the node does not have.
VNode& AddChild(VNode& node, std::wstring_view name)
{
    const auto at = ChildSlot(node, name);
    auto child = std::make_unique<VNode>();
    child->Name = name;
    return **node.SubKeys.insert(at, std::move(child));
}

void RemoveChild(VNode& node, const VNode& child)
{
    node.SubKeys.erase(ChildSlot(node, child.Name));
}

// The number of values up to which a key's values are searched one by one, without ValueOrder.
constexpr size_t FewValues = 8;

// Makes the node's ValueOrder when it has more than a few values and none yet.
void OrderValues(VNode& node)
{
    if (node.Values.size() <= FewValues || !node.ValueOrder.empty())
        return;
    const auto less = [&](uint32_t a, uint32_t b)
    { return CompareNames(node.Values[a].Name, node.Values[b].Name) < 0; };
    node.ValueOrder.resize(node.Values.size());
    std::iota(node.ValueOrder.begin(), node.ValueOrder.end(), 0u);
    if (!std::is_sorted(node.ValueOrder.begin(), node.ValueOrder.end(), less))
        std::sort(node.ValueOrder.begin(), node.ValueOrder.end(), less);
}

// The entry of ValueOrder where the value of that name is or would be.
auto ValueSlot(VNode& node, std::wstring_view name)
{
    return std::lower_bound(node.ValueOrder.begin(), node.ValueOrder.end(), name,
                            [&](uint32_t position, std::wstring_view n)
                            { return CompareNames(node.Values[position].Name, n) < 0; });
}

// The position in Values of the value of that name, or the number of values when there is none.
size_t ValuePosition(VNode& node, std::wstring_view name)
{
    if (node.ValueOrder.empty())
    {
        return static_cast<size_t>(std::find_if(node.Values.begin(), node.Values.end(),
                                                [&](const VValue& value)
                                                { return SameName(value.Name, name); }) -
                                   node.Values.begin());
    }
    const auto at = ValueSlot(node, name);
    return at != node.ValueOrder.end() && SameName(node.Values[*at].Name, name) ? *at : node.Values.size();
}

VValue* FindValue(VNode& node, std::wstring_view name)
{
    const size_t position = ValuePosition(node, name);
    return position < node.Values.size() ? &node.Values[position] : nullptr;
}

// Appends a value whose name the node does not have.
void AddValue(VNode& node, VValue value)
{
    if (!node.ValueOrder.empty())
        node.ValueOrder.insert(ValueSlot(node, value.Name), static_cast<uint32_t>(node.Values.size()));
    node.Values.push_back(std::move(value));
    OrderValues(node);
}

bool RemoveValue(VNode& node, std::wstring_view name)
{
    const size_t position = ValuePosition(node, name);
    if (position == node.Values.size())
        return false;
    if (!node.ValueOrder.empty())
    {
        node.ValueOrder.erase(ValueSlot(node, name));
        for (uint32_t& later : node.ValueOrder)
        {
            if (later > position)
                --later;
        }
    }
    node.Values.erase(node.Values.begin() + static_cast<ptrdiff_t>(position));
    return true;
}

VNode* FindNode(VNode& tree, const std::vector<std::wstring>& path)
{
    VNode* node = &tree;
    for (const auto& name : path)
    {
        node = FindChild(*node, name);
        if (!node)
            return nullptr;
    }
    return node;
}

bool IsValidNameChar(wchar_t c)
{
    return c > 0 && c <= 0x10FFFF;
}

bool IsValidValueName(std::wstring_view name)
{
    return name.size() <= MaxValueNameLength && std::all_of(name.begin(), name.end(), IsValidNameChar);
}

// Splits a key path at its backslashes. One trailing backslash is allowed; empty names, names that
// are too long and names with characters that cannot be stored are not.
bool SplitPath(std::wstring_view path, std::vector<std::wstring>& names)
{
    if (!path.empty() && path.back() == L'\\')
        path.remove_suffix(1);
    if (path.empty())
        return true;
    size_t start = 0;
    while (true)
    {
        const size_t end = std::min(path.find(L'\\', start), path.size());
        const std::wstring_view name = path.substr(start, end - start);
        if (name.empty() || name.size() > MaxKeyNameLength ||
            !std::all_of(name.begin(), name.end(), IsValidNameChar))
            return false;
        names.emplace_back(name);
        if (end == path.size())
            return true;
        start = end + 1;
    }
}

// ---------------------------------------------------------------------------------------------
// The file format: a header line, then for each key (depth first, sub-keys in order) a line with
// its full name in brackets, followed by one line per value:
//
//   [HKEY_CURRENT_USER\Software\Quorvane Software]
//   "Name"="text"              REG_SZ that is a well-formed text
//   "Path"=expand:"%HOME%"     REG_EXPAND_SZ that is a well-formed text
//   "Count"=dword:0000002a     REG_DWORD of 4 bytes
//   @=hex:01,02                REG_BINARY (@ is the key's default value)
//   "Other"=hex(7):41,00,00,00 any other type, and text or numbers that are not well formed
//
// In quoted texts a backslash and a double quote are escaped with a backslash, and every character
// outside printable ASCII is written \uXXXX (one UTF-16 unit of data, or a character of a name up
// to U+FFFF) or \UXXXXXXXX (a character of a name above U+FFFF). In key lines, where the backslash
// separates names, such characters are written %uXXXX or %UXXXXXXXX and a percent sign as %%.

const char* const FileHeader = "; Quorvane Software settings store, format 1";

const char* RootName(HKEY root)
{
    switch (root)
    {
    case HKEY_CLASSES_ROOT:
        return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER:
        return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE:
        return "HKEY_LOCAL_MACHINE";
    default:
        return nullptr;
    }
}

void AppendHex(std::string& out, uint32_t value, int digits)
{
    static const char hex[] = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += hex[(value >> shift) & 0xF];
}

void AppendEscaped(std::string& out, uint32_t c, char escape, bool isText)
{
    const bool plain = c >= 0x20 && c <= 0x7E && c != static_cast<uint32_t>(escape) && !(isText && c == '"');
    if (plain)
    {
        out += static_cast<char>(c);
    }
    else if (c == static_cast<uint32_t>(escape) || (isText && c == '"'))
    {
        out += escape;
        out += static_cast<char>(c);
    }
    else
    {
        out += escape;
        out += c <= 0xFFFF ? 'u' : 'U';
        AppendHex(out, c, c <= 0xFFFF ? 4 : 8);
    }
}

void AppendQuotedName(std::string& out, std::wstring_view name)
{
    out += '"';
    for (wchar_t c : name)
        AppendEscaped(out, static_cast<uint32_t>(c), '\\', true);
    out += '"';
}

uint16_t UnitAt(const std::string& data, size_t index)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(data[2 * index]) |
                                 (static_cast<uint8_t>(data[2 * index + 1]) << 8));
}

// A text value is well formed when it is whole UTF-16 units ending in its only zero unit.
bool IsWellFormedText(const std::string& data)
{
    if (data.size() < 2 || data.size() % 2 != 0)
        return false;
    const size_t units = data.size() / 2;
    for (size_t i = 0; i + 1 < units; ++i)
    {
        if (UnitAt(data, i) == 0)
            return false;
    }
    return UnitAt(data, units - 1) == 0;
}

void AppendValueData(std::string& out, const VValue& value)
{
    const bool isText = value.Type == REG_SZ || value.Type == REG_EXPAND_SZ;
    if (isText && IsWellFormedText(value.Data))
    {
        if (value.Type == REG_EXPAND_SZ)
            out += "expand:";
        out += '"';
        for (size_t i = 0; i + 1 < value.Data.size() / 2; ++i)
            AppendEscaped(out, UnitAt(value.Data, i), '\\', true);
        out += '"';
        return;
    }
    if (value.Type == REG_DWORD && value.Data.size() == 4)
    {
        out += "dword:";
        AppendHex(out, UnitAt(value.Data, 0) | (static_cast<uint32_t>(UnitAt(value.Data, 1)) << 16), 8);
        return;
    }
    if (value.Type == REG_BINARY)
    {
        out += "hex:";
    }
    else
    {
        int digits = 1;
        while (digits < 8 && (value.Type >> (digits * 4)) != 0)
            ++digits;
        out += "hex(";
        AppendHex(out, value.Type, digits);
        out += "):";
    }
    for (size_t i = 0; i < value.Data.size(); ++i)
    {
        if (i != 0)
            out += ',';
        AppendHex(out, static_cast<uint8_t>(value.Data[i]), 2);
    }
}

void AppendNode(std::string& out, const VNode& node, const std::string& keyLine)
{
    out += '[';
    out += keyLine;
    out += "]\n";
    for (const auto& value : node.Values)
    {
        if (value.Name.empty())
            out += '@';
        else
            AppendQuotedName(out, value.Name);
        out += '=';
        AppendValueData(out, value);
        out += '\n';
    }
    out += '\n';
    for (const auto& child : node.SubKeys)
    {
        std::string childLine = keyLine;
        childLine += '\\';
        for (wchar_t c : child->Name)
            AppendEscaped(childLine, static_cast<uint32_t>(c), '%', false);
        AppendNode(out, *child, childLine);
    }
}

std::string Serialize(HKEY root, const VNode& tree)
{
    std::string out = FileHeader;
    out += "\n\n";
    AppendNode(out, tree, RootName(root));
    return out;
}

// Reading the format back: every function consumes from the front of its text and fails on
// anything that the writer above would not have written.
class VParser
{
public:
    explicit VParser(std::string_view text) : Text(text) {}

    bool AtEnd() const { return Text.empty(); }

    bool Take(std::string_view literal)
    {
        if (Text.substr(0, literal.size()) != literal)
            return false;
        Text.remove_prefix(literal.size());
        return true;
    }

    std::optional<uint32_t> Hex(size_t minDigits, size_t maxDigits)
    {
        uint32_t value = 0;
        size_t digits = 0;
        while (digits < maxDigits && !Text.empty())
        {
            const char c = Text.front();
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                break;
            value = value * 16 + static_cast<uint32_t>(digit);
            ++digits;
            Text.remove_prefix(1);
        }
        if (digits < minDigits)
            return std::nullopt;
        return value;
    }

    // One character of an escaped text: a plain printable character or an escape.
    std::optional<uint32_t> Char(char escape, bool allowLong)
    {
        if (Text.empty())
            return std::nullopt;
        const char c = Text.front();
        if (c < 0x20 || c > 0x7E)
            return std::nullopt;
        Text.remove_prefix(1);
        if (c != escape)
            return static_cast<uint32_t>(c);
        if (Text.empty())
            return std::nullopt;
        const char kind = Text.front();
        Text.remove_prefix(1);
        if (kind == escape || (escape == '\\' && kind == '"'))
            return static_cast<uint32_t>(kind);
        if (kind == 'u')
            return Hex(4, 4);
        if (kind == 'U' && allowLong)
        {
            auto value = Hex(8, 8);
            if (!value || *value <= 0xFFFF || *value > 0x10FFFF)
                return std::nullopt;
            return value;
        }
        return std::nullopt;
    }

    std::optional<std::wstring> QuotedName()
    {
        if (!Take("\""))
            return std::nullopt;
        std::wstring name;
        while (!Take("\""))
        {
            auto c = Char('\\', true);
            if (!c || *c == 0 || name.size() >= MaxValueNameLength)
                return std::nullopt;
            name += static_cast<wchar_t>(*c);
        }
        return name;
    }

    std::optional<std::string> QuotedText()
    {
        if (!Take("\""))
            return std::nullopt;
        std::string data;
        while (!Take("\""))
        {
            auto c = Char('\\', false);
            if (!c || *c == 0)
                return std::nullopt;
            data += static_cast<char>(*c & 0xFF);
            data += static_cast<char>(*c >> 8);
        }
        data.append(2, '\0');
        return data;
    }

    std::optional<std::string> HexBytes()
    {
        std::string data;
        if (Text.empty())
            return data;
        while (true)
        {
            auto byte = Hex(2, 2);
            if (!byte)
                return std::nullopt;
            data += static_cast<char>(*byte);
            if (Text.empty())
                return data;
            if (!Take(","))
                return std::nullopt;
        }
    }

    // One name of a key line (the text between two backslashes) with its % escapes.
    std::optional<std::wstring> KeyName()
    {
        std::wstring name;
        while (!Text.empty())
        {
            auto c = Char('%', true);
            if (!c || *c == 0 || name.size() >= MaxKeyNameLength)
                return std::nullopt;
            name += static_cast<wchar_t>(*c);
        }
        if (name.empty())
            return std::nullopt;
        return name;
    }

    std::string_view Text;
};

std::optional<VValue> ParseValueLine(std::string_view line)
{
    VParser parser(line);
    VValue value;
    if (!parser.Take("@"))
    {
        auto name = parser.QuotedName();
        if (!name || name->empty())
            return std::nullopt;
        value.Name = std::move(*name);
    }
    if (!parser.Take("="))
        return std::nullopt;
    std::optional<std::string> data;
    if (parser.Take("expand:"))
    {
        value.Type = REG_EXPAND_SZ;
        data = parser.QuotedText();
    }
    else if (parser.Take("dword:"))
    {
        value.Type = REG_DWORD;
        if (auto number = parser.Hex(8, 8))
            data = std::string{static_cast<char>(*number), static_cast<char>(*number >> 8),
                               static_cast<char>(*number >> 16), static_cast<char>(*number >> 24)};
    }
    else if (parser.Take("hex:"))
    {
        value.Type = REG_BINARY;
        data = parser.HexBytes();
    }
    else if (parser.Take("hex("))
    {
        auto type = parser.Hex(1, 8);
        if (!type || !parser.Take("):"))
            return std::nullopt;
        value.Type = *type;
        data = parser.HexBytes();
    }
    else
    {
        value.Type = REG_SZ;
        data = parser.QuotedText();
    }
    if (!data || !parser.AtEnd())
        return std::nullopt;
    value.Data = std::move(*data);
    return value;
}

// Builds the tree of a store file as its lines come. Sub-keys and values are appended in the order
// of the file. While a key's sub-keys (or values) come in the order of their names, as the store
// writes sub-keys, a name is looked for by comparing it with the last one; from the first one out of
// order on, that list is found through a hash index of its names. Either way a file of n entries is
// read in time linear in n, whatever the order of its lines. Finish puts the tree into its sorted
// order once the whole file is read. An object serves one file.
class VTreeBuilder
{
private:
    // A sub-key or value by its position in its owner's list; Probe stands for the name looked for.
    struct VEntry
    {
        const VNode* Owner;
        uint32_t Index;
        bool IsValue;
    };
    static constexpr uint32_t Probe = UINT32_MAX;

    std::wstring_view NameOf(const VEntry& entry) const
    {
        if (entry.Index == Probe)
            return ProbeName;
        return entry.IsValue ? std::wstring_view(entry.Owner->Values[entry.Index].Name)
                             : std::wstring_view(entry.Owner->SubKeys[entry.Index]->Name);
    }

    // Equal for names that SameName finds equal: the hash is taken over the upper-case characters.
    struct VHash
    {
        const VTreeBuilder* Builder;
        size_t operator()(const VEntry& entry) const
        {
            uint64_t hash = 14695981039346656037ull ^ std::hash<const void*>()(entry.Owner) ^ entry.IsValue;
            for (wchar_t c : Builder->NameOf(entry))
                hash = (hash ^ static_cast<uint32_t>(UpperChar(c))) * 1099511628211ull;
            return static_cast<size_t>(hash);
        }
    };
    struct VEqual
    {
        const VTreeBuilder* Builder;
        bool operator()(const VEntry& a, const VEntry& b) const
        {
            return a.Owner == b.Owner && a.IsValue == b.IsValue &&
                   SameName(Builder->NameOf(a), Builder->NameOf(b));
        }
    };

public:
    VTreeBuilder() : Index(0, VHash{this}, VEqual{this}) {}
    VTreeBuilder(const VTreeBuilder&) = delete;
    VTreeBuilder& operator=(const VTreeBuilder&) = delete;

    // The owner's sub-key of that name, appended when it has none.
    VNode& Child(VNode& owner, std::wstring name)
    {
        auto& list = owner.SubKeys;
        if (!list.empty() && !IsIndexed(list))
        {
            const int order = CompareNames(list.back()->Name, name);
            if (order == 0)
                return *list.back();
            if (order > 0)
                StartIndex(owner, false);
        }
        if (IsIndexed(list))
        {
            if (const VEntry* found = Find(owner, name, false))
                return *list[found->Index];
        }
        list.push_back(std::make_unique<VNode>());
        list.back()->Name = std::move(name);
        if (IsIndexed(list))
            Index.insert(VEntry{&owner, static_cast<uint32_t>(list.size() - 1), false});
        return *list.back();
    }

    // Appends the value; false when the owner has a value of that name.
    bool AddValue(VNode& owner, VValue value)
    {
        auto& list = owner.Values;
        if (!list.empty() && !IsIndexed(list))
        {
            const int order = CompareNames(list.back().Name, value.Name);
            if (order == 0)
                return false;
            if (order > 0)
                StartIndex(owner, true);
        }
        if (IsIndexed(list) && Find(owner, value.Name, true))
            return false;
        list.push_back(std::move(value));
        if (IsIndexed(list))
            Index.insert(VEntry{&owner, static_cast<uint32_t>(list.size() - 1), true});
        return true;
    }

    // Puts the sub-keys of every key into the order of their upper-case names and makes the order of
    // the values of every key that has more than a few.
    static void Finish(VNode& node)
    {
        const auto childLess = [](const auto& a, const auto& b)
        { return CompareNames(a->Name, b->Name) < 0; };
        if (!std::is_sorted(node.SubKeys.begin(), node.SubKeys.end(), childLess))
            std::sort(node.SubKeys.begin(), node.SubKeys.end(), childLess);
        OrderValues(node);
        for (auto& child : node.SubKeys)
            Finish(*child);
    }

private:
    template <typename List> bool IsIndexed(const List& list) const
    {
        return !IndexedLists.empty() && IndexedLists.count(&list) != 0;
    }

    // Indexes the owner's sub-keys or values from now on, those it has first.
    void StartIndex(const VNode& owner, bool values)
    {
        IndexedLists.insert(values ? static_cast<const void*>(&owner.Values) : &owner.SubKeys);
        const size_t count = values ? owner.Values.size() : owner.SubKeys.size();
        for (size_t i = 0; i < count; ++i)
            Index.insert(VEntry{&owner, static_cast<uint32_t>(i), values});
    }

    // The entry of the owner's sub-key or value of that name, null when there is none.
    const VEntry* Find(const VNode& owner, std::wstring_view name, bool isValue)
    {
        ProbeName = name;
        const auto found = Index.find(VEntry{&owner, Probe, isValue});
        return found == Index.end() ? nullptr : &*found;
    }

    std::wstring_view ProbeName;
    std::unordered_set<VEntry, VHash, VEqual> Index;
    // The lists (a key's SubKeys or Values) whose entries are in Index.
    std::unordered_set<const void*> IndexedLists;
};

// The tree of a store file, or nullopt when the file is damaged (reason says where).
std::optional<VNode> Parse(HKEY root, std::string_view text, std::string& reason)
{
    VNode tree;
    VTreeBuilder builder;
    VNode* current = nullptr;
    size_t lineNumber = 0;
    const std::string rootName = RootName(root);
    // The names of the last key line as written, and their keys: a key line repeats the path of the
    // line before up to its last names, which are not looked for again.
    std::vector<std::string_view> lastNames;
    std::vector<VNode*> lastKeys;
    while (!text.empty())
    {
        ++lineNumber;
        const size_t end = text.find('\n');
        if (end == std::string_view::npos)
        {
            reason = "the last line is incomplete";
            return std::nullopt;
        }
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        bool ok = true;
        if (lineNumber == 1)
        {
            ok = line == FileHeader;
        }
        else if (line.empty() || line.front() == ';')
        {
        }
        else if (line.front() == '[')
        {
            // "[root\name\name...]"
            ok = line.size() >= 2 && line.back() == ']' && line.substr(1, rootName.size()) == rootName;
            std::string_view path =
                ok ? line.substr(1 + rootName.size(), line.size() - 2 - rootName.size()) : std::string_view();
            ok = ok && (path.empty() || path.front() == '\\');
            current = &tree;
            size_t depth = 0;
            bool sameAsLast = true;
            while (ok && !path.empty())
            {
                path.remove_prefix(1); // the backslash
                const std::string_view written = path.substr(0, path.find('\\'));
                path.remove_prefix(written.size());
                if (depth >= MaxKeyDepth)
                {
                    ok = false;
                    break;
                }
                sameAsLast = sameAsLast && depth < lastNames.size() && lastNames[depth] == written;
                if (!sameAsLast)
                {
                    VParser parser(written);
                    std::optional<std::wstring> name = parser.KeyName();
                    ok = name.has_value();
                    if (!ok)
                        break;
                    lastNames.resize(depth);
                    lastKeys.resize(depth);
                    lastNames.push_back(written);
                    lastKeys.push_back(&builder.Child(*current, std::move(*name)));
                }
                current = lastKeys[depth];
                ++depth;
            }
            if (!ok)
                current = nullptr;
        }
        else
        {
            std::optional<VValue> value;
            ok = current && (value = ParseValueLine(line)) && builder.AddValue(*current, std::move(*value));
        }
        if (!ok)
        {
            reason = "line " + std::to_string(lineNumber) + " cannot be read";
            return std::nullopt;
        }
    }
    if (lineNumber == 0)
    {
        reason = "the file is empty";
        return std::nullopt;
    }
    VTreeBuilder::Finish(tree);
    return tree;
}

// ---------------------------------------------------------------------------------------------
// Files, handles and the process-wide state

struct VRootFile
{
    explicit VRootFile(HKEY root) : Root(root) {}

    HKEY Root;
    VNode Tree;
    bool Loaded = false;  // Tree reflects the file as identified below
    bool Exists = false;  // the file existed when it was read
    bool Damaged = false; // the file could not be parsed; Tree is empty
    struct stat Identity
    {
    };
    int Fd = -1;       // the file that was read, kept open so that its inode number is not reused
    int LoadError = 0; // errno of the last read that failed

    void Forget()
    {
        if (Fd >= 0)
            close(Fd);
        Fd = -1;
        Loaded = Exists = Damaged = false;
        Tree = VNode();
    }
};

struct VHandle
{
    HKEY Root = 0;
    std::vector<std::wstring> Path;
    REGSAM Access = 0;
};

struct VStore
{
    std::mutex Mutex;
    std::string Folder; // set by SetRegistryFolder, empty for the default
    std::function<void(const std::string&)> Sink;
    VRootFile Roots[3] = {VRootFile(HKEY_CLASSES_ROOT), VRootFile(HKEY_CURRENT_USER),
                          VRootFile(HKEY_LOCAL_MACHINE)};
    std::map<HKEY, VHandle> Handles;
    HKEY NextHandle = 1;
};

// The first change of this thread that could not be written since TakeRegistryWriteFailure.
thread_local VRegistryWriteFailure FirstWriteFailure;

void RecordWriteFailure(const std::string& path, int error)
{
    if (FirstWriteFailure.Path.empty())
        FirstWriteFailure = VRegistryWriteFailure{path, error};
}

// Never destroyed, so that it can be used by the destructors of other static objects.
VStore& Store()
{
    static VStore* store = new VStore;
    return *store;
}

std::string DefaultFolder()
{
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
    {
        config = xdg;
    }
    else
    {
        const char* home = std::getenv("HOME");
        std::string homeFolder = home && home[0] ? home : "";
        if (homeFolder.empty())
        {
            struct passwd entry;
            struct passwd* found = nullptr;
            char buffer[4096];
            if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
                homeFolder = found->pw_dir;
        }
        config = homeFolder + "/.config";
    }
    return config + "/Quorvane Software/registry";
}

// A call into the store: holds the store's lock and reports the messages it collected once the lock
// is released, so that a diagnostics sink may take its own locks.
class VSession
{
public:
    VSession() : Lock(Store().Mutex) {}
    ~VSession()
    {
        if (Messages.empty())
            return;
        auto sink = Store().Sink;
        Lock.unlock();
        for (const auto& message : Messages)
        {
            if (sink)
                sink(message);
            else
                std::fprintf(stderr, "registry: %s\n", message.c_str());
        }
    }

    std::string Folder() const { return Store().Folder.empty() ? DefaultFolder() : Store().Folder; }
    std::string FilePath(const VRootFile& file) const
    {
        return Folder() + "/" + RootName(file.Root) + ".reg";
    }

    void Report(std::string message) { Messages.push_back(std::move(message)); }
    void ReportErrno(const std::string& what, const std::string& path)
    {
        Report(what + " " + path + ": " + std::strerror(errno));
    }
    // A change that cannot be written: reported, and kept for TakeRegistryWriteFailure when it is the
    // thread's first.
    void ReportWriteFailure(const std::string& what, const std::string& path, int error)
    {
        Report(what + " " + path + ": " + std::strerror(error));
        RecordWriteFailure(path, error);
    }

    VRootFile* RootFile(HKEY root)
    {
        for (auto& file : Store().Roots)
        {
            if (file.Root == root)
                return &file;
        }
        return nullptr;
    }

    // Brings the root's tree up to date with its file.
    void Refresh(VRootFile& file)
    {
        const std::string path = FilePath(file);
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
        {
            file.LoadError = errno;
            if (errno != ENOENT)
                ReportErrno("cannot examine", path);
            if (!file.Loaded || file.Exists)
            {
                file.Forget();
                file.Loaded = true;
            }
            return;
        }
        if (file.Loaded && file.Exists && SameFile(st, file.Identity))
            return;

        std::string text;
        std::string reason;
        if (!S_ISREG(st.st_mode))
        {
            // A FIFO, device, socket or folder: never opened (a FIFO would block), but set aside
            // like a damaged file, so that the settings are written again.
            file.Forget();
            file.Identity = st;
            file.Loaded = file.Exists = true;
            reason = "it is not a regular file";
        }
        else
        {
            const int fd = OpenRegularFile(path, O_RDONLY);
            if (fd < 0 || fstat(fd, &st) != 0)
            {
                file.LoadError = errno;
                ReportErrno("cannot open", path);
                if (fd >= 0)
                    close(fd);
                file.Forget();
                return; // not Loaded: the next call tries again
            }
            NarrowToOwner(fd, st, "file", path);
            file.Forget();
            file.Fd = fd;
            file.Identity = st;
            file.Loaded = file.Exists = true;
            text.reserve(std::min(static_cast<size_t>(st.st_size), MaxStoreFileSize));
            if (ReadAll(fd, text, reason))
            {
                if (auto tree = Parse(file.Root, text, reason))
                {
                    file.Tree = std::move(*tree);
                    return;
                }
            }
        }
        file.Damaged = true;
        Report("the settings file " + path + " is damaged (" + reason + "); it is read as empty");
    }

    static bool SameFile(const struct stat& a, const struct stat& b)
    {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
               a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
    }

    static bool ReadAll(int fd, std::string& text, std::string& reason)
    {
        char buffer[65536];
        while (true)
        {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                reason = std::string("read failed: ") + std::strerror(errno);
                return false;
            }
            if (n == 0)
                return true;
            if (text.size() + static_cast<size_t>(n) > MaxStoreFileSize)
            {
                reason = "the file is larger than " + std::to_string(MaxStoreFileSize) + " bytes";
                return false;
            }
            text.append(buffer, static_cast<size_t>(n));
        }
    }

    // Applies a change to the root's file: change returns a status and sets changed when it modified
    // the tree; only then is the file rewritten.
    template <typename Change> LSTATUS Modify(VRootFile& file, Change change)
    {
        const std::string folder = Folder();
        if (!MakeFolders(folder))
            return ERROR_WRITE_FAULT;
        const std::string lockPath = folder + "/" + RootName(file.Root) + ".lock";
        struct stat lockStatus;
        const int lockFd = OpenRegularFile(lockPath, O_RDWR | O_CREAT | O_NOFOLLOW, 0600, &lockStatus);
        if (lockFd < 0)
        {
            ReportWriteFailure("cannot open", lockPath, errno);
            return ERROR_WRITE_FAULT;
        }
        NarrowToOwner(lockFd, lockStatus, "lock", lockPath);
        int locked;
        while ((locked = flock(lockFd, LOCK_EX)) != 0 && errno == EINTR)
        {
        }
        LSTATUS status = ERROR_WRITE_FAULT;
        if (locked != 0)
            ReportWriteFailure("cannot lock", lockPath, errno);
        else
            status = ModifyLocked(file, change);
        close(lockFd); // releases the lock
        return status;
    }

    template <typename Change> LSTATUS ModifyLocked(VRootFile& file, Change change)
    {
        Refresh(file);
        if (!file.Loaded)
        {
            RecordWriteFailure(FilePath(file), file.LoadError); // Refresh reported it
            return ERROR_WRITE_FAULT;
        }
        bool changed = false;
        const LSTATUS status = change(file.Tree, changed);
        if (status != ERROR_SUCCESS || !changed)
            return status;
        if (!WriteFile(file))
        {
            file.Forget(); // the next call reads the file as it is on disk
            return ERROR_WRITE_FAULT;
        }
        return ERROR_SUCCESS;
    }

    bool MakeFolders(const std::string& folder)
    {
        for (size_t slash = 0; slash != std::string::npos;)
        {
            slash = folder.find('/', slash + 1);
            const std::string part = folder.substr(0, slash);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            {
                ReportWriteFailure("cannot create the folder", part, errno);
                return false;
            }
        }
        return true;
    }

    // Takes the access of group and others away from the settings file, lock or file kept aside open
    // at fd (st its status) when it is this user's: the settings are their user's alone. Reported
    // when it was needed.
    void NarrowToOwner(int fd, const struct stat& st, const char* what, const std::string& path)
    {
        if ((st.st_mode & 077) == 0 || st.st_uid != geteuid())
            return;
        const mode_t narrowed = st.st_mode & 07700;
        if (fchmod(fd, narrowed) != 0)
        {
            ReportErrno("cannot take the access of other users away from", path);
            return;
        }
        char modes[32];
        std::snprintf(modes, sizeof modes, "%04o to %04o", static_cast<unsigned>(st.st_mode & 07777),
                      static_cast<unsigned>(narrowed));
        Report(std::string("the settings ") + what + " " + path +
               " was open to other users: its mode was narrowed from " + modes);
    }

    // A damaged file kept aside is narrowed to its owner like the store's file: a regular file (which
    // shares the store's file, narrowed when it was read), a FIFO or a folder. Anything else is never
    // opened, and nothing is done through a link.
    void NarrowAsideToOwner(const std::string& aside)
    {
        struct stat st;
        if (lstat(aside.c_str(), &st) != 0 ||
            !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISDIR(st.st_mode)))
            return;
        const int fd = open(aside.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat opened;
        if (fstat(fd, &opened) == 0 && opened.st_ino == st.st_ino && opened.st_dev == st.st_dev)
            NarrowToOwner(fd, opened, "file", aside);
        close(fd);
    }

    // Keeps a damaged file under a new name before it is replaced.
    bool KeepAside(const std::string& path)
    {
        for (int n = 1; n <= 1000; ++n)
        {
            const std::string aside = path + ".damaged-" + std::to_string(n);
            // A folder (or a file where hard links are not supported) cannot be linked, EPERM: it is
            // moved aside instead, never over another.
            if (link(path.c_str(), aside.c_str()) == 0 ||
                (errno == EPERM &&
                 renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0))
            {
                Report("the damaged settings file " + path + " was kept as " + aside);
                NarrowAsideToOwner(aside);
                return true;
            }
            if (errno != EEXIST)
            {
                ReportWriteFailure("cannot keep the damaged file", path, errno);
                return false;
            }
        }
        Report("cannot keep the damaged file " + path + ": too many kept files");
        RecordWriteFailure(path, EEXIST);
        return false;
    }

    bool WriteFile(VRootFile& file)
    {
        const std::string path = FilePath(file);
        const std::string text = Serialize(file.Root, file.Tree);
        if (text.size() > MaxStoreFileSize)
        {
            Report("the settings file " + path + " would be too large; the change is not written");
            RecordWriteFailure(path, EFBIG);
            return false;
        }
        if (file.Damaged && !KeepAside(path))
            return false;

        std::string tempPath = path + ".XXXXXX";
        const int fd = mkostemp(tempPath.data(), O_CLOEXEC);
        if (fd < 0)
        {
            ReportWriteFailure("cannot create a temporary file for", path, errno);
            return false;
        }
        bool ok = WriteAll(fd, text) && fsync(fd) == 0;
        if (ok)
            ok = rename(tempPath.c_str(), path.c_str()) == 0;
        struct stat st;
        if (!ok || fstat(fd, &st) != 0)
        {
            ReportWriteFailure("cannot write", path, errno);
            close(fd);
            unlink(tempPath.c_str());
            return false;
        }
        SyncFolder(path);
        if (file.Fd >= 0)
            close(file.Fd);
        file.Fd = fd;
        file.Identity = st;
        file.Loaded = file.Exists = true;
        file.Damaged = false;
        return true;
    }

    static void SyncFolder(const std::string& path)
    {
        const std::string folder = path.substr(0, path.rfind('/'));
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            fsync(fd);
            close(fd);
        }
    }

    // The root file and the full path of a handle (a root or an open key).
    LSTATUS Resolve(HKEY key, VRootFile*& file, std::vector<std::wstring>& path, REGSAM& access)
    {
        if (key >= HKEY_CLASSES_ROOT)
        {
            file = RootFile(key);
            path.clear();
            access = KEY_READ | KEY_WRITE;
            return file ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
        }
        auto it = Store().Handles.find(key);
        if (it == Store().Handles.end())
            return ERROR_INVALID_HANDLE;
        file = RootFile(it->second.Root);
        path = it->second.Path;
        access = it->second.Access;
        return ERROR_SUCCESS;
    }

    // The key of a handle, brought up to date; Node is null (and Status says why) when it cannot be found.
    struct VTarget
    {
        VRootFile* File = nullptr;
        std::vector<std::wstring> Path;
        VNode* Node = nullptr;
        LSTATUS Status = ERROR_SUCCESS;
    };

    VTarget Locate(HKEY key, REGSAM required)
    {
        VTarget t;
        REGSAM access = 0;
        t.Status = Resolve(key, t.File, t.Path, access);
        if (t.Status != ERROR_SUCCESS)
            return t;
        if ((access & required) != required)
        {
            t.Status = ERROR_ACCESS_DENIED;
            return t;
        }
        Refresh(*t.File);
        t.Node = FindNode(t.File->Tree, t.Path);
        if (!t.Node)
            t.Status = ERROR_KEY_DELETED;
        return t;
    }

    HKEY AddHandle(HKEY root, std::vector<std::wstring> path, REGSAM access)
    {
        auto& store = Store();
        HKEY handle = store.NextHandle;
        while (handle == 0 || handle >= HKEY_CLASSES_ROOT || store.Handles.count(handle))
            handle = handle >= HKEY_CLASSES_ROOT ? 1 : handle + 1;
        store.NextHandle = handle + 1;
        store.Handles[handle] = VHandle{root, std::move(path), access & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY)};
        return handle;
    }

    // The full path of a sub-key below a handle, with the 32-bit view's redirection.
    static bool FullPath(HKEY root, std::vector<std::wstring>& path, std::wstring_view subKey, REGSAM access)
    {
        if (!SplitPath(subKey, path) || path.size() > MaxKeyDepth)
            return false;
        if ((access & KEY_WOW64_32KEY) && root == HKEY_LOCAL_MACHINE && path.size() >= 2 &&
            SameName(path[0], L"SOFTWARE") && !SameName(path[1], L"WOW6432Node"))
            path.insert(path.begin() + 1, L"WOW6432Node");
        return true;
    }

private:
    std::unique_lock<std::mutex> Lock;
    std::vector<std::string> Messages;
};

} // namespace

LSTATUS RegCreateKey(HKEY parent, std::wstring_view subKey, REGSAM access, HKEY& result)
{
    result = 0;
    VSession session;
    VSession::VTarget t = session.Locate(parent, subKey.empty() ? 0 : KEY_CREATE_SUB_KEY);
    if (!t.Node)
        return t.Status;
    const size_t parentDepth = t.Path.size();
    if (!VSession::FullPath(t.File->Root, t.Path, subKey, access))
        return ERROR_INVALID_PARAMETER;
    if (!FindNode(t.File->Tree, t.Path))
    {
        const LSTATUS status = session.Modify(
            *t.File,
            [&](VNode& tree, bool& changed)
            {
                VNode* node =
                    FindNode(tree, std::vector<std::wstring>(t.Path.begin(), t.Path.begin() + parentDepth));
                if (!node)
                    return ERROR_KEY_DELETED;
                for (size_t i = parentDepth; i < t.Path.size(); ++i)
                {
                    VNode* child = FindChild(*node, t.Path[i]);
                    if (!child)
                    {
                        child = &AddChild(*node, t.Path[i]);
                        changed = true;
                    }
                    node = child;
                }
                return ERROR_SUCCESS;
            });
        if (status != ERROR_SUCCESS)
            return status;
    }
    result = session.AddHandle(t.File->Root, std::move(t.Path), access);
    return ERROR_SUCCESS;
}

LSTATUS RegOpenKey(HKEY parent, std::wstring_view subKey, REGSAM access, HKEY& result)
{
    result = 0;
    VSession session;
    VSession::VTarget t = session.Locate(parent, 0);
    if (!t.Node)
        return t.Status;
    if (!VSession::FullPath(t.File->Root, t.Path, subKey, access))
        return ERROR_INVALID_PARAMETER;
    if (!FindNode(t.File->Tree, t.Path))
        return ERROR_FILE_NOT_FOUND;
    result = session.AddHandle(t.File->Root, std::move(t.Path), access);
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key)
{
    VSession session;
    if (key >= HKEY_CLASSES_ROOT)
        return ERROR_SUCCESS;
    return Store().Handles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryInfoKey(HKEY key, VRegKeyInfo& info)
{
    info = VRegKeyInfo();
    VSession session;
    VSession::VTarget t = session.Locate(key, KEY_QUERY_VALUE);
    if (!t.Node)
        return t.Status;
    info.SubKeyCount = static_cast<uint32_t>(t.Node->SubKeys.size());
    info.ValueCount = static_cast<uint32_t>(t.Node->Values.size());
    for (const auto& child : t.Node->SubKeys)
        info.MaxSubKeyNameLength =
            std::max(info.MaxSubKeyNameLength, static_cast<uint32_t>(child->Name.size()));
    for (const auto& value : t.Node->Values)
    {
        info.MaxValueNameLength = std::max(info.MaxValueNameLength, static_cast<uint32_t>(value.Name.size()));
        info.MaxValueDataSize = std::max(info.MaxValueDataSize, static_cast<uint32_t>(value.Data.size()));
    }
    return ERROR_SUCCESS;
}

namespace
{

// The name at index among a key's sub-keys or among its values.
LSTATUS EnumName(HKEY key, uint32_t index, std::wstring& name, bool subKeys)
{
    name.clear();
    VSession session;
    VSession::VTarget t = session.Locate(key, subKeys ? KEY_ENUMERATE_SUB_KEYS : KEY_QUERY_VALUE);
    if (!t.Node)
        return t.Status;
    const size_t count = subKeys ? t.Node->SubKeys.size() : t.Node->Values.size();
    if (index >= count)
        return ERROR_NO_MORE_ITEMS;
    name = subKeys ? t.Node->SubKeys[index]->Name : t.Node->Values[index].Name;
    return ERROR_SUCCESS;
}

} // namespace

LSTATUS RegEnumKey(HKEY key, uint32_t index, std::wstring& name)
{
    return EnumName(key, index, name, true);
}

LSTATUS RegEnumValue(HKEY key, uint32_t index, std::wstring& name)
{
    return EnumName(key, index, name, false);
}

LSTATUS RegQueryValue(HKEY key, std::wstring_view name, uint32_t* type, void* data, uint32_t* size)
{
    VSession session;
    VSession::VTarget t = session.Locate(key, KEY_QUERY_VALUE);
    if (!t.Node)
        return t.Status;
    const VValue* value = FindValue(*t.Node, name);
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    if (type)
        *type = value->Type;
    if (!size)
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    const uint32_t room = *size;
    *size = static_cast<uint32_t>(value->Data.size());
    if (!data)
        return ERROR_SUCCESS;
    if (room < value->Data.size())
        return ERROR_MORE_DATA;
    std::memcpy(data, value->Data.data(), value->Data.size());
    return ERROR_SUCCESS;
}

LSTATUS RegSetValue(HKEY key, std::wstring_view name, uint32_t type, const void* data, uint32_t size)
{
    if (!IsValidValueName(name) || (size != 0 && !data))
        return ERROR_INVALID_PARAMETER;
    VSession session;
    VSession::VTarget t = session.Locate(key, KEY_SET_VALUE);
    if (!t.Node)
        return t.Status;
    const std::string bytes = size ? std::string(static_cast<const char*>(data), size) : std::string();
    return session.Modify(*t.File,
                          [&](VNode& tree, bool& changed)
                          {
                              VNode* current = FindNode(tree, t.Path);
                              if (!current)
                                  return ERROR_KEY_DELETED;
                              if (VValue* value = FindValue(*current, name))
                              {
                                  changed = value->Type != type || value->Data != bytes;
                                  value->Type = type;
                                  value->Data = bytes;
                              }
                              else
                              {
                                  AddValue(*current, VValue{std::wstring(name), type, bytes});
                                  changed = true;
                              }
                              return ERROR_SUCCESS;
                          });
}

LSTATUS RegDeleteValue(HKEY key, std::wstring_view name)
{
    VSession session;
    VSession::VTarget t = session.Locate(key, KEY_SET_VALUE);
    if (!t.Node)
        return t.Status;
    if (!FindValue(*t.Node, name))
        return ERROR_FILE_NOT_FOUND;
    return session.Modify(*t.File,
                          [&](VNode& tree, bool& changed)
                          {
                              VNode* current = FindNode(tree, t.Path);
                              if (!current)
                                  return ERROR_KEY_DELETED;
                              if (!RemoveValue(*current, name))
                                  return ERROR_FILE_NOT_FOUND;
                              changed = true;
                              return ERROR_SUCCESS;
                          });
}

LSTATUS RegDeleteKey(HKEY key, std::wstring_view subKey)
{
    VSession session;
    VSession::VTarget t = session.Locate(key, 0);
    if (!t.Node)
        return t.Status;
    const size_t parentDepth = t.Path.size();
    if (!VSession::FullPath(t.File->Root, t.Path, subKey, 0))
        return ERROR_INVALID_PARAMETER;
    if (t.Path.size() == parentDepth)
        return ERROR_INVALID_PARAMETER; // a key is deleted through its parent
    const VNode* target = FindNode(t.File->Tree, t.Path);
    if (!target)
        return ERROR_FILE_NOT_FOUND;
    if (!target->SubKeys.empty())
        return ERROR_ACCESS_DENIED;
    return session.Modify(*t.File,
                          [&](VNode& tree, bool& changed)
                          {
                              VNode* parentNode =
                                  FindNode(tree, std::vector<std::wstring>(t.Path.begin(), t.Path.end() - 1));
                              VNode* node = parentNode ? FindChild(*parentNode, t.Path.back()) : nullptr;
                              if (!node)
                                  return ERROR_FILE_NOT_FOUND;
                              if (!node->SubKeys.empty())
                                  return ERROR_ACCESS_DENIED;
                              RemoveChild(*parentNode, *node);
                              changed = true;
                              return ERROR_SUCCESS;
                          });
}

void SetRegistryFolder(const std::string& folder)
{
    VSession session;
    Store().Folder = folder;
    while (Store().Folder.size() > 1 && Store().Folder.back() == '/')
        Store().Folder.pop_back();
    for (auto& file : Store().Roots)
        file.Forget();
}

std::string GetRegistryFolder()
{
    VSession session;
    return session.Folder();
}

VRegistryWriteFailure TakeRegistryWriteFailure()
{
    return std::exchange(FirstWriteFailure, VRegistryWriteFailure());
}

void SetRegistryDiagnostics(std::function<void(const std::string&)> sink)
{
    VSession session;
    Store().Sink = std::move(sink);
}

} // namespace Platform

#pragma once

// A WMS capabilities document (or a saved configuration file) loaded into a small tree of elements,
// read the way the capabilities are read: an element's name as written (with any prefix), its
// character data, its attributes by exact name, its parent, and its child elements in order.
//
// The bytes are taken as hostile. The encoding is found from a byte-order mark or the XML declaration;
// a document type declaration is accepted and never resolved: nothing is fetched or read for it, an
// external entity stays empty, and internal entities are expanded within a limit. Deeply nested or
// huge documents are refused before they exhaust the stack or the memory.

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Ostrolux
{

// A document that does not load, or content that the capabilities reader cannot use (a missing
// element or attribute, a number that does not convert).
class ECapabilitiesError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class VCapabilitiesNode
{
public:
    // The document's own node: its children are the top-level elements.
    VCapabilitiesNode() = default;
    VCapabilitiesNode(const VCapabilitiesNode&) = delete;
    VCapabilitiesNode& operator=(const VCapabilitiesNode&) = delete;

    const std::wstring& NodeName() const { return Name; }
    // The character data directly inside the element (text and CDATA sections, entities expanded), in
    // document order; the text of child elements is not included.
    const std::wstring& Text() const { return TextValue; }
    // The value of the attribute of exactly that name, null when the element has none.
    const std::wstring* Attribute(std::wstring_view name) const;
    // Null for the document node.
    const VCapabilitiesNode* ParentNode() const { return Parent; }
    const std::vector<std::unique_ptr<VCapabilitiesNode>>& ChildNodes() const { return Children; }
    // The first child element of exactly that name, null when there is none.
    const VCapabilitiesNode* FindNode(std::wstring_view name) const;

private:
    friend class VCapabilitiesDocumentBuilder;

    std::wstring Name;
    std::wstring TextValue;
    std::vector<std::pair<std::wstring, std::wstring>> Attributes;
    VCapabilitiesNode* Parent = nullptr;
    std::vector<std::unique_ptr<VCapabilitiesNode>> Children;
};

// Elements nest at most this deep ...
inline constexpr size_t MaxCapabilitiesDepth = 256;
// ... and a document holds at most this many.
inline constexpr size_t MaxCapabilitiesElements = 1000000;

// Loads the bytes into a tree and returns its document node. Malformed XML, an unknown encoding, an
// entity expanding beyond the reader's limit, too deep a nesting or too many elements throw
// ECapabilitiesError with the reason.
std::unique_ptr<VCapabilitiesNode> LoadCapabilitiesDocument(std::string_view bytes);

} // namespace Ostrolux

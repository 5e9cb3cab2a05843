/*
 * Builds the node tree from the bytes with QXmlStreamReader in one pass: a pointer to the current
 * element moves down at each start tag and back up at each end tag, so nesting uses no stack, and
 * the depth and element counts are checked against the header's limits before an element is made.
 * Attribute and FindNode scan linearly and return the first match. A reader error becomes an
 * ECapabilitiesError once the loop ends.
 */
#include "wms/CapabilitiesDocument.h"

#include <QByteArray>
#include <QXmlStreamReader>

namespace Ostrolux
{

const std::wstring* VCapabilitiesNode::Attribute(std::wstring_view name) const
{
    for (const auto& attribute : Attributes)
    {
        if (attribute.first == name)
            return &attribute.second;
    }
    return nullptr;
}

const VCapabilitiesNode* VCapabilitiesNode::FindNode(std::wstring_view name) const
{
    for (const auto& child : Children)
    {
        if (child->Name == name)
            return child.get();
    }
    return nullptr;
}

// Builds the tree from the reader's tokens, without recursion.
class VCapabilitiesDocumentBuilder
{
public:
    static std::unique_ptr<VCapabilitiesNode> Build(std::string_view bytes)
    {
        // Keeps the size within 32-bit range before it is handed to Qt as a qsizetype.
        if (bytes.size() > static_cast<size_t>(INT32_MAX))
            throw ECapabilitiesError("The document is too large.");
        auto document = std::make_unique<VCapabilitiesNode>();
        document->Name = L"#document";
        VCapabilitiesNode* current = document.get();
        size_t depth = 0;
        size_t elements = 0;

        // fromRawData does not copy, so the bytes must stay valid while the reader runs, which
        // they do because the reader lives only in this call.
        QXmlStreamReader reader(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
        // Names are taken as written; a prefix nobody declared is no error.
        reader.setNamespaceProcessing(false);
        while (!reader.atEnd())
        {
            switch (reader.readNext())
            {
            case QXmlStreamReader::StartElement:
            {
                // Depth is checked before the element is made: a 257th nested level throws.
                if (++depth > MaxCapabilitiesDepth)
                    throw ECapabilitiesError("The document nests its elements too deeply.");
                if (++elements > MaxCapabilitiesElements)
                    throw ECapabilitiesError("The document holds too many elements.");
                auto element = std::make_unique<VCapabilitiesNode>();
                element->Name = reader.qualifiedName().toString().toStdWString();
                for (const QXmlStreamAttribute& attribute : reader.attributes())
                    element->Attributes.emplace_back(attribute.qualifiedName().toString().toStdWString(),
                                                     attribute.value().toString().toStdWString());
                // The parent pointer is what lets the end tag return to the enclosing element.
                element->Parent = current;
                current->Children.push_back(std::move(element));
                current = current->Children.back().get();
                break;
            }
            case QXmlStreamReader::EndElement:
                // Each end tag the reader reports closes the element its matching start opened, so
                // current returns to that element's parent.
                current = current->Parent;
                --depth;
                break;
            case QXmlStreamReader::Characters:
                // Character data outside any element, such as whitespace between top-level items,
                // is dropped; text split across several tokens by CDATA sections or entities is
                // appended piece by piece.
                if (current != document.get())
                    current->TextValue += reader.text().toString().toStdWString();
                break;
            default:
                // Declarations, comments, processing instructions and entities that are not expanded.
                break;
            }
        }
        // An error ends the loop through atEnd; the partial tree is freed when the throw destroys
        // document.
        if (reader.hasError())
            throw ECapabilitiesError("The document is not well-formed XML (line " +
                                     std::to_string(reader.lineNumber()) + ", column " +
                                     std::to_string(reader.columnNumber()) +
                                     "): " + reader.errorString().toStdString());
        return document;
    }
};

// The builder, as VCapabilitiesNode's friend, is what sets the nodes' private fields.
std::unique_ptr<VCapabilitiesNode> LoadCapabilitiesDocument(std::string_view bytes)
{
    return VCapabilitiesDocumentBuilder::Build(bytes);
}

} // namespace Ostrolux

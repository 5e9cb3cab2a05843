/*
 * Walks a loaded capabilities tree and fills a VWMSMap. ParseCapabilitiesDocument visits each
 * capabilities root, writes the Service texts straight into the map, and collects the Capability's
 * layers into a local list that replaces map.Layers only at the end. ParseLayer reads a Layer
 * element's own children through ParseLayerElement first, then recurses into its child Layers,
 * each of which starts with copies of its parent's CRS list and boxes. One VDocumentParse is
 * shared by the whole walk: it counts those copies and every new CRS or box against
 * MaxLayerEntries and supplies the version that decides a box's axis order. Conversion failures
 * throw ECapabilitiesError through Fail.
 */
#include "wms/Capabilities.h"

#include "foundation/text/Encoding.h"
#include "foundation/text/NumberParse.h"
#include "foundation/text/Strings.h"
#include "wms/WMSMap.h"

#include <cmath>
#include <optional>
#include <unordered_set>

namespace Ostrolux
{

namespace
{

// Children take copies of their parent's CRS list and boxes, so a crafted document could make a few
// entries into billions: the parsed layers hold at most this many of both together.
constexpr size_t MaxLayerEntries = 4000000;

// What the parse of the layers knows of the whole document.
class VDocumentParse
{
public:
    // Version is held by reference, so each use sees whatever the referenced string holds at that
    // moment.
    explicit VDocumentParse(const std::wstring& version) : Version(version) {}

    // Counts entries that the layers hold.
    void Add(size_t count)
    {
        // Counts accumulate over the whole document, so the limit covers all layers together, not
        // each one alone.
        Entries += count;
        if (Entries > MaxLayerEntries)
            throw ECapabilitiesError(
                "The layers of the document hold too many coordinate systems and boxes.");
    }

    // The document's WMS version, for the axis order of its boxes.
    const std::wstring& Version;

private:
    size_t Entries = 0;
};

// What the parse of one Layer element knows besides the layer.
struct VLayerParse
{
    // The layer being filled; ParseLayer has already copied its inherited CRS list and boxes into
    // it.
    VWMSLayer& Layer;
    VDocumentParse& Document;
    // The identifiers in Layer.Crs, made on the first CRS element (most layers inherit a long list and
    // add none).
    std::optional<std::unordered_set<std::wstring>> KnownCrs;
    // Set once the sibling CRS elements have been added for a box without its own CRS, so that
    // scan happens at most once per layer.
    bool ParentCrsRead = false;
};

// ECapabilitiesError takes narrow text, so the message is converted to UTF-8 first.
[[noreturn]] void Fail(const std::wstring& message)
{
    throw ECapabilitiesError(WideToUtf8(message));
}

bool IsCapabilitiesRoot(const VCapabilitiesNode& node)
{
    // Either root name matches in any letter case.
    return EqualsIgnoreCase(node.NodeName(), L"WMS_Capabilities") ||
           EqualsIgnoreCase(node.NodeName(), L"WMT_MS_Capabilities");
}

const VCapabilitiesNode& RequiredNode(const VCapabilitiesNode& parent, const wchar_t* name)
{
    const VCapabilitiesNode* node = parent.FindNode(name);
    if (node == nullptr)
        Fail(L"The element " + parent.NodeName() + L" has no " + name + L" element.");
    return *node;
}

const std::wstring& RequiredAttribute(const VCapabilitiesNode& node, const wchar_t* name)
{
    const std::wstring* value = node.Attribute(name);
    if (value == nullptr)
        Fail(L"The element " + node.NodeName() + L" has no " + name + L" attribute.");
    return *value;
}

double ToNumber(const std::wstring& text)
{
    double value = 0;
    // Blank text fails before any parse; isfinite also refuses infinity and NaN that would
    // otherwise convert.
    if (IsBlank(text) || !IsNumber(text) || ParseNumber(text, value).Status != VParseResult::Ok ||
        !std::isfinite(value))
        Fail(L"'" + text + L"' is not a valid floating point value.");
    return value;
}

int32_t ToInteger(const std::wstring& text)
{
    int32_t value = 0;
    if (IsBlank(text) || ParseNumber(text, value).Status != VParseResult::Ok)
        Fail(L"'" + text + L"' is not a valid integer value.");
    return value;
}

// The words True and False in any case, or a number: 0 is false.
bool ToBoolean(const std::wstring& text)
{
    // " true " trims to True and gives true; "2" gives true, "0.0" false, and "yes" throws.
    const std::wstring word = Trim(text);
    if (EqualsIgnoreCase(word, L"True"))
        return true;
    if (EqualsIgnoreCase(word, L"False"))
        return false;
    double value = 0;
    if (IsBlank(text) || !IsNumber(text) || ParseNumber(text, value).Status != VParseResult::Ok)
        Fail(L"'" + text + L"' is not a valid boolean value.");
    return value != 0;
}

// The identifiers of a CRS or SRS text, cut at single blanks; each new one is appended.
void AddCrs(VLayerParse& parse, const std::wstring& text)
{
    size_t start = 0;
    // The condition admits start == size so that the last piece, which ends at the end of the
    // text, is handled; start then becomes size + 1 and the loop stops.
    while (start <= text.size())
    {
        // find returns npos when no blank is left, which min clamps to the end of the text.
        const size_t end = std::min(text.find(L' ', start), text.size());
        // Consecutive blanks give empty pieces that are skipped: "EPSG:4326  CRS:84" yields
        // EPSG:4326 and CRS:84.
        if (end > start)
        {
            std::wstring identifier = text.substr(start, end - start);
            // The set starts from the current list, inherited identifiers included, so an
            // identifier the parent already had is not appended again.
            if (!parse.KnownCrs)
                parse.KnownCrs.emplace(parse.Layer.Crs.begin(), parse.Layer.Crs.end());
            if (parse.KnownCrs->insert(identifier).second)
            {
                // Counted before the append, so the limit throws before the list grows.
                parse.Document.Add(1);
                parse.Layer.Crs.push_back(std::move(identifier));
            }
        }
        start = end + 1;
    }
}

bool IsCrsElement(const std::wstring& upperName)
{
    return upperName == L"CRS" || upperName == L"SRS";
}

void ReadBoundingBox(VLayerParse& parse, const VCapabilitiesNode& node)
{
    VWMSLayer& layer = parse.Layer;
    std::wstring crs;
    // The CRS attribute is preferred over SRS, each matched by its exact name.
    if (const std::wstring* attribute = node.Attribute(L"CRS"))
        crs = *attribute;
    else if (const std::wstring* attribute = node.Attribute(L"SRS"))
        crs = *attribute;
    else
    {
        // A box without its own CRS (a 1.1.x LatLonBoundingBox) is filed under the layer's first one,
        // also when the CRS elements follow the box.
        if (!parse.ParentCrsRead && node.ParentNode() != nullptr)
        {
            // The siblings are the Layer element's children; their identifiers are added before
            // ParseLayer's own loop reaches them, and those later AddCrs calls then find them
            // known and add nothing. An inherited list comes first, so a layer that inherits
            // EPSG:3857 and declares EPSG:4326 files the box under EPSG:3857.
            for (const auto& sibling : node.ParentNode()->ChildNodes())
            {
                if (IsCrsElement(ToUpper(sibling->NodeName())))
                    AddCrs(parse, sibling->Text());
            }
            parse.ParentCrsRead = true;
        }
        // With no CRS at all, the box is filed under the empty key.
        if (!layer.Crs.empty())
            crs = layer.Crs.front();
    }
    // All four attributes are read before the box is stored, so a missing or bad one throws with
    // the layer's boxes unchanged.
    const double minX = ToNumber(RequiredAttribute(node, L"minx"));
    const double maxX = ToNumber(RequiredAttribute(node, L"maxx"));
    const double minY = ToNumber(RequiredAttribute(node, L"miny"));
    const double maxY = ToNumber(RequiredAttribute(node, L"maxy"));
    VWMSBoundingBox box(minX, minY, maxX, maxY, crs);
    // WMS 1.3.0 gives the latitude first for "EPSG:4326"; the layer keeps longitude as x, as in every
    // other box, so that its extent and the tile grid agree.
    if (box.UsesSwappedAxes(parse.Document.Version))
        box = VWMSBoundingBox(minY, minX, maxY, maxX, crs);
    // One box per CRS: a later box replaces an earlier one, an inherited one included, and only a
    // new key is counted.
    if (layer.BoundingBoxes.insert_or_assign(crs, box).second)
        parse.Document.Add(1);
}

// Unknown names, Layer included, fall through and change nothing; the caller passes the name
// already upper-cased.
void ParseLayerElement(VLayerParse& parse, const VCapabilitiesNode& node, const std::wstring& upperName)
{
    VWMSLayer& layer = parse.Layer;
    if (upperName == L"TITLE")
        layer.Title = node.Text();
    else if (upperName == L"NAME")
        layer.Name = node.Text();
    else if (IsCrsElement(upperName))
        AddCrs(parse, node.Text());
    else if (upperName == L"EX_GEOGRAPHICBOUNDINGBOX")
    {
        // The four bound children are found by their exact names.
        const double west = ToNumber(RequiredNode(node, L"westBoundLongitude").Text());
        const double east = ToNumber(RequiredNode(node, L"eastBoundLongitude").Text());
        const double south = ToNumber(RequiredNode(node, L"southBoundLatitude").Text());
        const double north = ToNumber(RequiredNode(node, L"northBoundLatitude").Text());
        // Replaces any geographic box inherited from the parent.
        layer.GeographicBox = VWMSBoundingBox(west, south, east, north, L"CRS:84");
    }
    else if (upperName == L"BOUNDINGBOX" || upperName == L"LATLONBOUNDINGBOX")
        ReadBoundingBox(parse, node);
    else if (upperName == L"SCALEHINT")
    {
        // Both attributes are required; a missing one throws after nothing of the hint was stored.
        layer.ScaleHintMin = ToNumber(RequiredAttribute(node, L"min"));
        layer.ScaleHintMax = ToNumber(RequiredAttribute(node, L"max"));
    }
    else if (upperName == L"MINSCALEDENOMINATOR")
        layer.MinScaleDenominator = ToNumber(node.Text());
    else if (upperName == L"MAXSCALEDENOMINATOR")
        layer.MaxScaleDenominator = ToNumber(node.Text());
}

// Fills the layer from its element, then its children, which inherit its CRS list, boxes, opacity and
// visibility. The document's depth limit bounds the recursion.
void ParseLayer(VWMSLayer& layer, const VCapabilitiesNode& element, VDocumentParse& document)
{
    // KnownCrs starts empty, so the first CRS element builds it from the inherited list.
    VLayerParse parse{layer, document, std::nullopt};
    // All of the layer's own elements are read before any child Layer, so children inherit
    // complete values whatever order the elements appear in.
    for (const auto& child : element.ChildNodes())
        ParseLayerElement(parse, *child, ToUpper(child->NodeName()));
    // Without the attribute the inherited value stays.
    if (const std::wstring* opaque = element.Attribute(L"opaque"))
        layer.Opaque = ToBoolean(*opaque);
    for (const auto& child : element.ChildNodes())
    {
        if (ToUpper(child->NodeName()) != L"LAYER")
            continue;
        // The copies are counted before they are made: a parent with 1000 CRS and 2 boxes adds
        // 1002 for each child Layer, 3006 for three.
        document.Add(layer.Crs.size() + layer.BoundingBoxes.size());
        VWMSLayer sublayer;
        sublayer.Crs = layer.Crs;
        sublayer.BoundingBoxes = layer.BoundingBoxes;
        sublayer.GeographicBox = layer.GeographicBox;
        sublayer.Opaque = layer.Opaque;
        // Visible is never read from the document here; it is only passed down.
        sublayer.Visible = layer.Visible;
        ParseLayer(sublayer, *child, document);
        // A child is appended only after its own subtree has been parsed.
        layer.Children.push_back(std::move(sublayer));
    }
}

void ReadService(VWMSMap& map, const VCapabilitiesNode& service)
{
    // Both are required before any map field changes, so a Service without Title leaves the map as
    // it was.
    const std::wstring& name = RequiredNode(service, L"Name").Text();
    const std::wstring& title = RequiredNode(service, L"Title").Text();
    map.ServiceName = name;
    map.ServiceTitle = title;
    // A map that already has a name keeps it.
    if (map.GetName().empty())
        map.SetName(title);
    if (const VCapabilitiesNode* fees = service.FindNode(L"Fees"))
        map.Fees = fees->Text();
    if (const VCapabilitiesNode* constraints = service.FindNode(L"AccessConstraints"))
        map.AccessConstraints = constraints->Text();
    if (const VCapabilitiesNode* layerLimit = service.FindNode(L"LayerLimit"))
        map.LayerLimit = ToInteger(layerLimit->Text());
    // The size limits are set only together; either one alone is ignored.
    const VCapabilitiesNode* maxWidth = service.FindNode(L"MaxWidth");
    const VCapabilitiesNode* maxHeight = service.FindNode(L"MaxHeight");
    if (maxWidth != nullptr && maxHeight != nullptr)
    {
        map.MaxWidth = ToInteger(maxWidth->Text());
        map.MaxHeight = ToInteger(maxHeight->Text());
    }
}

// The code of a GetMap format text, -1 for a format that tiles cannot use.
int32_t FormatCode(const std::wstring& format)
{
    // The order decides mixed texts: "image/vnd.jpeg-png" gives 1, since PNG is tested before
    // JPEG.
    const std::wstring upper = ToUpper(format);
    if (Contains(upper, L"GIF"))
        return 0;
    if (Contains(upper, L"PNG"))
        return 1;
    if (Contains(upper, L"JPEG") || Contains(upper, L"JPG"))
        return 2;
    if (Contains(upper, L"BMP"))
        return 3;
    return -1;
}

void ReadFormats(VWMSMap& map, const VCapabilitiesNode& capability)
{
    // Request and GetMap are found by exact name; without either, the map's formats stay as they
    // were.
    const VCapabilitiesNode* request = capability.FindNode(L"Request");
    const VCapabilitiesNode* getMap = request != nullptr ? request->FindNode(L"GetMap") : nullptr;
    if (getMap == nullptr)
        return;
    for (const auto& format : getMap->ChildNodes())
    {
        if (!EqualsIgnoreCase(format->NodeName(), L"Format"))
            continue;
        // Formats that tiles cannot use are skipped; a later Format with the same code replaces
        // the earlier text.
        if (const int32_t code = FormatCode(format->Text()); code >= 0)
            map.Formats[code] = format->Text();
    }
}

void ReadCapability(VWMSMap& map, const VCapabilitiesNode& capability, std::vector<VWMSLayer>& layers,
                    VDocumentParse& document)
{
    // The flag is local to each call, so every Capability element reads its formats again.
    bool formatsRead = false;
    for (const auto& child : capability.ChildNodes())
    {
        // Layers are appended in document order; other children are not read here.
        if (ToUpper(child->NodeName()) == L"LAYER")
        {
            VWMSLayer layer;
            ParseLayer(layer, *child, document);
            layers.push_back(std::move(layer));
        }
        // The formats are read once the first child has been handled.
        if (!formatsRead)
        {
            ReadFormats(map, capability);
            formatsRead = true;
        }
    }
}

} // namespace

bool ParseCapabilitiesDocument(VWMSMap& map, const VCapabilitiesNode& document)
{
    std::vector<VWMSLayer> layers;
    // Holds a reference to map.Version, so the root's version attribute assigned below is seen by
    // every box parsed after it; without that attribute the map's earlier version stays.
    VDocumentParse parse(map.Version);
    // Every capabilities root contributes: layers accumulate over all of them, and a later Service
    // overwrites the earlier texts.
    for (const auto& root : document.ChildNodes())
    {
        if (!IsCapabilitiesRoot(*root))
            continue;
        if (const std::wstring* version = root->Attribute(L"version"))
            map.Version = *version;
        for (const auto& child : root->ChildNodes())
        {
            const std::wstring name = ToUpper(child->NodeName());
            if (name == L"SERVICE")
                ReadService(map, *child);
            else if (name == L"CAPABILITY")
                ReadCapability(map, *child, layers, parse);
        }
    }
    // Existing layers are cleared even when the map had some before.
    if (layers.empty())
    {
        map.Layers.clear();
        return false;
    }
    map.Layers = std::move(layers);
    return true;
}

std::optional<std::wstring> ReadServiceTitle(const VCapabilitiesNode& document)
{
    for (const auto& root : document.ChildNodes())
    {
        if (!IsCapabilitiesRoot(*root))
            continue;
        for (const auto& child : root->ChildNodes())
        {
            if (ToUpper(child->NodeName()) != L"SERVICE")
                continue;
            // Only the first Service of the first root that has one is considered; its Title is
            // matched by exact name.
            const VCapabilitiesNode* title = child->FindNode(L"Title");
            if (title == nullptr)
                return std::nullopt;
            return title->Text();
        }
    }
    // Distinguished from nullopt: no root had a Service at all.
    return std::wstring();
}

std::vector<std::wstring> ReadVisibleLayerNames(const VCapabilitiesNode& document)
{
    std::vector<std::wstring> names;
    for (const auto& root : document.ChildNodes())
    {
        if (!IsCapabilitiesRoot(*root))
            continue;
        // Only the first VisibleLayers of each root is read; names from all roots follow in
        // document order.
        const VCapabilitiesNode* visibleLayers = root->FindNode(L"VisibleLayers");
        if (visibleLayers == nullptr)
            continue;
        for (const auto& child : visibleLayers->ChildNodes())
        {
            if (ToUpper(child->NodeName()) == L"VLAYERNAME")
                names.push_back(child->Text());
        }
    }
    return names;
}

} // namespace Ostrolux

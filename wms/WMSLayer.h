#pragma once

// One layer of a WMS capabilities document and its sub-layers: what the server says of it (name,
// title, coordinate systems, extents, scale limits) and the user's choice of visible layers, with the
// rules that pick the map's extent, coordinate system and zoom range from the first root layer.

#include "wms/WMSBoundingBox.h"

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace Ostrolux
{

class VWMSLayer
{
public:
    // Same name, title, CRS list, boxes (same CRS keys in order, equal boxes), opacity and visibility,
    // and pairwise equal children. The geographic box and the scale values are not compared.
    bool operator==(const VWMSLayer& other) const;
    bool operator!=(const VWMSLayer& other) const { return !(*this == other); }

    // Visibility over the layer and all its descendants.
    void SetVisible(bool visible);
    // Shows the layer and each descendant whose name is in the list (exact comparison); hides nothing.
    void ShowNamedLayers(const std::vector<std::wstring>& names);
    // Appends the name of every visible layer, the layer before its children; a visible layer without
    // a name gives an empty text.
    void CollectVisibleNames(std::vector<std::wstring>& names) const;
    // The layer or a descendant is visible.
    bool HasVisibleLayer() const;
    // Every child is visible, and every child's children (true without children).
    bool AreChildrenVisible() const;

    // The smallest scale-hint minimum, largest maximum, smallest minimum scale denominator and largest
    // maximum scale denominator of the layer and its descendants.
    double GetMinScaleHint() const;
    double GetMaxScaleHint() const;
    double GetMinScaleDenominator() const;
    double GetMaxScaleDenominator() const;

    // The extent for the map, which also chooses the map's CRS. A visible layer takes its "CRS:84" box,
    // else its "EPSG:4326" box, else the world in "CRS:84" or "EPSG:4326" when it lists that CRS, else
    // its first box, else the world in "EPSG:4326". A hidden layer with a visible descendant takes the
    // box of its first child that has one; any other layer gives the world in "EPSG:4326".
    VWMSBoundingBox GetBoundingBox() const;
    // The world in the CRS of GetBoundingBox. For a Mercator CRS the latitudes stop at ±85.0511287798,
    // where the projection still has values.
    VWMSBoundingBox GetFullExtent() const;
    // Narrows the zoom range (the map passes 1 and 15) by the scale hints or scale denominators of the
    // layer's tree, then raises a minimum of 1 to the first level at which the layer's extent spans four
    // tiles across and two down.
    void GetZoomRange(int32_t& minZoom, int32_t& maxZoom) const;

    // Appends, for the layer and then each child in order, the percent-encoded name of every named,
    // visible layer whose descendants are all visible, comma-separated: the layers of a GetMap request.
    void AppendRequestLayers(std::wstring& layers) const;
    // Appends ";layer:" + name + ";layervisible:" + "True" or "False" for the layer and, in order, for
    // every descendant: the layer part of the cache identity.
    void AppendCacheIdText(std::wstring& text) const;

    std::wstring Name;
    std::wstring Title;
    // Each identifier once, in the order met.
    std::vector<std::wstring> Crs;
    // By CRS identifier, ordered by the identifiers' characters.
    std::map<std::wstring, VWMSBoundingBox> BoundingBoxes;
    // In "CRS:84" once the document gives one.
    VWMSBoundingBox GeographicBox;
    bool Opaque = true;
    double ScaleHintMin = std::numeric_limits<double>::max();
    double ScaleHintMax = 0;
    double MinScaleDenominator = std::numeric_limits<double>::max();
    double MaxScaleDenominator = 0;
    bool Visible = false;
    std::vector<VWMSLayer> Children;
};

} // namespace Ostrolux

/*
 * Answers questions about a WMS layer tree by walking it depth-first, each layer before its
 * children. It sets and collects visibility, and folds scale limits over all descendants. It picks
 * the map extent and CRS from the visible part of the tree, and derives a zoom range from the
 * scale limits and the tile sizes. It also writes the layer texts for GetMap requests and cache
 * identities. GetZoomRange builds on GetBoundingBox and GetFullExtent, and both read the
 * visibility flags, so changing visibility can change the extent, CRS and zoom range.
 */
#include "wms/WMSLayer.h"

#include "foundation/math/Numeric.h"
#include "map/EpsgTable.h"
#include "wms/QueryText.h"
#include "wms/WMSTileGrid.h"

#include <algorithm>
#include <cmath>

namespace Ostrolux
{

namespace
{

const wchar_t* const Crs84 = L"CRS:84";
const wchar_t* const Epsg4326 = L"EPSG:4326";

// The latitude at which a Mercator CRS is cut: the world in Web Mercator is a square.
constexpr double MercatorLatitudeLimit = 85.0511287798;

// Exact, case-sensitive match.
bool Holds(const std::vector<std::wstring>& list, const std::wstring& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

} // namespace

bool VWMSLayer::operator==(const VWMSLayer& other) const
{
    return Name == other.Name && Title == other.Title && Crs == other.Crs &&
           BoundingBoxes == other.BoundingBoxes && Opaque == other.Opaque && Visible == other.Visible &&
           Children == other.Children;
}

void VWMSLayer::SetVisible(bool visible)
{
    Visible = visible;
    for (VWMSLayer& child : Children)
        child.SetVisible(visible);
}

void VWMSLayer::ShowNamedLayers(const std::vector<std::wstring>& names)
{
    // Only turns visibility on; a layer whose name is not listed keeps its flag.
    if (Holds(names, Name))
        Visible = true;
    for (VWMSLayer& child : Children)
        child.ShowNamedLayers(names);
}

void VWMSLayer::CollectVisibleNames(std::vector<std::wstring>& names) const
{
    if (Visible)
        names.push_back(Name);
    for (const VWMSLayer& child : Children)
        child.CollectVisibleNames(names);
}

bool VWMSLayer::HasVisibleLayer() const
{
    return Visible || std::any_of(Children.begin(), Children.end(),
                                  [](const VWMSLayer& c) { return c.HasVisibleLayer(); });
}

bool VWMSLayer::AreChildrenVisible() const
{
    // A child counts only when it and its whole subtree are visible; no children gives true.
    return std::all_of(Children.begin(), Children.end(),
                       [](const VWMSLayer& c) { return c.Visible && c.AreChildrenVisible(); });
}

double VWMSLayer::GetMinScaleHint() const
{
    // The defaults are the largest double for minimums and 0 for maximums, so a tree with no
    // values returns them unchanged. GetZoomRange treats these values as "none given".
    double value = ScaleHintMin;
    for (const VWMSLayer& child : Children)
        value = std::min(value, child.GetMinScaleHint());
    return value;
}

double VWMSLayer::GetMaxScaleHint() const
{
    double value = ScaleHintMax;
    for (const VWMSLayer& child : Children)
        value = std::max(value, child.GetMaxScaleHint());
    return value;
}

double VWMSLayer::GetMinScaleDenominator() const
{
    double value = MinScaleDenominator;
    for (const VWMSLayer& child : Children)
        value = std::min(value, child.GetMinScaleDenominator());
    return value;
}

double VWMSLayer::GetMaxScaleDenominator() const
{
    double value = MaxScaleDenominator;
    for (const VWMSLayer& child : Children)
        value = std::max(value, child.GetMaxScaleDenominator());
    return value;
}

VWMSBoundingBox VWMSLayer::GetBoundingBox() const
{
    if (Visible)
    {
        if (const auto box = BoundingBoxes.find(Crs84); box != BoundingBoxes.end())
            return box->second;
        if (const auto box = BoundingBoxes.find(Epsg4326); box != BoundingBoxes.end())
            return box->second;
        if (Holds(Crs, Crs84))
            return VWMSBoundingBox::World(Crs84);
        if (Holds(Crs, Epsg4326))
            return VWMSBoundingBox::World(Epsg4326);
        // The map is ordered by key, so the "first" box is the one whose CRS text sorts first.
        if (!BoundingBoxes.empty())
            return BoundingBoxes.begin()->second;
        return VWMSBoundingBox::World(Epsg4326);
    }
    for (const VWMSLayer& child : Children)
    {
        if (child.HasVisibleLayer())
            return child.GetBoundingBox();
    }
    return VWMSBoundingBox::World(Epsg4326);
}

VWMSBoundingBox VWMSLayer::GetFullExtent() const
{
    const std::wstring crs = GetBoundingBox().Crs;
    VWMSBoundingBox world = VWMSBoundingBox::World(Epsg4326);
    // A Mercator CRS is recognised by "+proj=merc" in its PROJ definition. "EPSG:4326" skips the
    // lookup because the world box is already in that CRS.
    const VProj4Wrapper* projection = crs != Epsg4326 ? GetCrsProjection(crs) : nullptr;
    if (projection != nullptr && projection->Definition.find(L"+proj=merc") != std::wstring::npos)
    {
        // Latitudes are cut before converting because Mercator has no finite value at ±90.
        world.MinY = -MercatorLatitudeLimit;
        world.MaxY = MercatorLatitudeLimit;
    }
    return world.Transform(crs);
}

void VWMSLayer::GetZoomRange(int32_t& minZoom, int32_t& maxZoom) const
{
    constexpr double Largest = std::numeric_limits<double>::max();
    constexpr int32_t None = INT32_MAX;
    const VWMSBoundingBox layerBox = GetBoundingBox();
    const double hintMin = GetMinScaleHint();
    const double hintMax = GetMaxScaleHint();
    const double denominatorMin = GetMinScaleDenominator();
    const double denominatorMax = GetMaxScaleDenominator();
    // Scale hints win over scale denominators. When neither is given, minZoom and maxZoom keep the
    // values the caller passed in.
    if (hintMin != Largest || hintMax != 0)
    {
        minZoom = None;
        maxZoom = 1;
        for (int32_t i = 1; i <= 15; ++i)
        {
            const double resolution = MetresPerPixelAtZoom(i, layerBox);
            // A hint is compared with the diagonal of one pixel: a resolution of 10 m gives 10·√2
            // ≈ 14.14.
            const double diagonal = std::hypot(resolution, resolution);
            // maxZoom becomes the highest level whose pixel diagonal is at most hintMin, and
            // minZoom the lowest whose diagonal is at least hintMax.
            if (hintMin >= diagonal)
                maxZoom = std::max(maxZoom, i);
            if (diagonal >= hintMax)
                minZoom = std::min(minZoom, i);
        }
        // Starting values left untouched become 1 for the minimum and 15 for the maximum.
        if (minZoom == None)
            minZoom = 1;
        if (maxZoom == 1)
            maxZoom = 15;
    }
    else if (denominatorMin != Largest || denominatorMax != 0)
    {
        minZoom = None;
        maxZoom = 0;
        for (int32_t i = 1; i <= 16; ++i)
        {
            // The inverse of metres per pixel is compared directly with the denominators, over
            // levels 1 to 16.
            const double scale = 1.0 / MetresPerPixelAtZoom(i, layerBox);
            if (scale >= denominatorMin)
                minZoom = std::min(minZoom, i);
            if (denominatorMax >= scale)
                maxZoom = std::max(maxZoom, i);
        }
        if (minZoom == None)
            minZoom = 1;
        if (maxZoom == 0)
            maxZoom = 15;
    }

    const VWMSBoundingBox full = GetFullExtent();
    // full is already in the layer box's CRS, so this Transform returns the box as it is.
    const VWMSBoundingBox box = layerBox.Transform(full.Crs);
    // The minimum is raised only when it is 1, the layer's box is not the whole world, and at
    // least level 2 is allowed. The search covers levels below maxZoom.
    if (minZoom == 1 && box != full && maxZoom >= 2)
    {
        for (int32_t i = 1; i <= maxZoom - 1; ++i)
        {
            // trunc counts whole tiles: a box 3.9 tile widths across counts as 3, which is not
            // enough.
            const double across = std::trunc(SafeDivide(box.MaxX - box.MinX, TileWidthAtZoom(i, full)));
            const double down = std::trunc(SafeDivide(box.MaxY - box.MinY, TileHeightAtZoom(i, full)));
            if (across >= 4 && down >= 2)
            {
                minZoom = i;
                break;
            }
        }
    }
}

void VWMSLayer::AppendRequestLayers(std::wstring& layers) const
{
    // A named layer is listed only when it and its entire subtree are visible. Its children are
    // still visited, so their qualifying names follow it.
    if (!Name.empty() && Visible && AreChildrenVisible())
    {
        if (!layers.empty())
            layers += L',';
        // Encoded so characters such as & or = stay inside the layers value.
        layers += EncodeQueryValue(Name);
    }
    for (const VWMSLayer& child : Children)
        child.AppendRequestLayers(layers);
}

void VWMSLayer::AppendCacheIdText(std::wstring& text) const
{
    // Names are added unencoded and in tree order, so renaming, reordering or a change of
    // visibility gives a different text.
    text += L";layer:" + Name + L";layervisible:" + (Visible ? L"True" : L"False");
    for (const VWMSLayer& child : Children)
        child.AppendCacheIdText(text);
}

} // namespace Ostrolux

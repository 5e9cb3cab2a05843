// Capabilities documents into maps: roots and exception reports, service texts, formats, the layer
// tree with its inheritance, numbers, the choice of box and CRS, full extents and zoom ranges, hostile
// documents, and MapServer's own documents.
#include "wms/Capabilities.h"

#include "tests/support/MapServerCapabilities.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/WmsCapabilitiesFixture.h"
#include "wms/WMSMap.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::MapServerCapabilities111;
using Ostrolux::Test::MapServerCapabilities130;
using Ostrolux::Test::VTempFolder;
using Ostrolux::Test::VTestHttpServer;

// A 1.3.0 document with these GetMap formats and these layers inside Capability.
std::string Document(const std::string& layers, const std::string& formats = "<Format>image/png</Format>",
                     const std::string& version = "1.3.0")
{
    return Test::CapabilitiesDocument(layers, {formats, version});
}

bool Parse(VWMSMap& map, const std::string& xml)
{
    // Loads the text and parses it in one step. Bytes the loader cannot read reach the caller as
    // an ECapabilitiesError throw, as the cases in HostileDocumentsFailCleanly expect. A readable
    // document that yields no layers returns false instead of throwing.
    return ParseCapabilitiesDocument(map, *LoadCapabilitiesDocument(xml));
}

// A map whose layers are a marker, to see whether a parse replaced them.
VWMSMap MarkedMap()
{
    // A single layer named "marker" lets a test tell an untouched layer list (still one entry with
    // that name) from one that a parse replaced or emptied.
    VWMSMap map;
    map.Layers.push_back(VWMSLayer());
    map.Layers.back().Name = L"marker";
    return map;
}

VWMSBoundingBox Box(double x1, double y1, double x2, double y2, const wchar_t* crs)
{
    return VWMSBoundingBox(x1, y1, x2, y2, crs);
}

// ---- Roots, service and formats

TEST(WmsCapabilities, RootsInAnyCaseAreReadOtherRootsGiveNoLayers)
{
    // Each case pairs a document with the expected return. A false return must also leave zero
    // layers, so the check below covers both the result and the layer list.
    struct VCase
    {
        const char* What;
        std::string Xml;
        bool Ok;
    };
    const std::string layer = "<Layer><Name>a</Name></Layer>";
    for (const VCase& c : {
             // The root name is matched in any case, and both the 1.3.0 and 1.1.1 root names are
             // read. An exception report and a Capability without layers give false, not a throw.
             VCase{"1.3.0 root", Document(layer), true},
             VCase{"root in small letters",
                   "<wms_capabilities version='1.3.0'><Capability>" + layer +
                       "</Capability></wms_capabilities>",
                   true},
             VCase{"1.1.1 root",
                   "<WMT_MS_Capabilities><Capability>" + layer + "</Capability></WMT_MS_Capabilities>", true},
             VCase{"service exception report",
                   "<?xml version='1.0'?><ServiceExceptionReport version='1.3.0'><ServiceException "
                   "code='LayerNotDefined'>no</ServiceException></ServiceExceptionReport>",
                   false},
             VCase{"capability without layers", Document(""), false},
         })
    {
        VWMSMap map = MarkedMap();
        EXPECT_EQ(Parse(map, c.Xml), c.Ok) << c.What;
        // A false return removes the marker, so a parse that finds no layers still empties the old
        // list. The throwing cases further down keep it.
        EXPECT_EQ(map.Layers.size(), c.Ok ? 1u : 0u) << c.What;
        if (c.Ok)
        {
            EXPECT_EQ(map.Layers[0].Name, L"a") << c.What;
        }
    }

    // A failed parse keeps what it read before: the texts and formats stay.
    VWMSMap map;
    // This document has no layers and version 1.1.0. The parse fails, but the Service texts, the
    // version and the formats it had already read stay. Kind 2 is where JPEG is filed.
    EXPECT_FALSE(Parse(map, Document("", "<Format>image/jpeg</Format>", "1.1.0")));
    EXPECT_EQ(map.ServiceTitle, L"Hand made");
    EXPECT_EQ(map.Version, L"1.1.0");
    EXPECT_EQ(map.Formats.at(2), L"image/jpeg");
}

TEST(WmsCapabilities, ServiceTextsAndLimits)
{
    VWMSMap map;
    // The padded " 16 " is trimmed before it is read as an integer. The root has no version
    // attribute, so the version stays 1.1.1.
    ASSERT_TRUE(Parse(map, "<WMS_Capabilities><Service><Name>WMS</Name><Title>Ocean</Title><Fees>free</Fees>"
                           "<AccessConstraints>none at all</AccessConstraints><LayerLimit> 16 </LayerLimit>"
                           "<MaxWidth>2048</MaxWidth><MaxHeight>1024</MaxHeight></Service>"
                           "<Capability><Layer/></Capability></WMS_Capabilities>"));
    EXPECT_EQ(map.GetServiceName(), L"WMS");
    EXPECT_EQ(map.ServiceTitle, L"Ocean");
    EXPECT_EQ(map.GetName(), L"Ocean") << "a map without a name takes the title";
    EXPECT_EQ(map.GetFees(), L"free");
    EXPECT_EQ(map.GetAccessConstraints(), L"none at all");
    EXPECT_EQ(map.LayerLimit, 16);
    EXPECT_EQ(map.MaxWidth, 2048);
    EXPECT_EQ(map.MaxHeight, 1024);
    EXPECT_EQ(map.Version, L"1.1.1") << "no version attribute";

    // A second document with only MaxWidth keeps both limits; a named map keeps its name; missing
    // optional texts stay.
    ASSERT_TRUE(map.SetName(L"Mine"));
    ASSERT_TRUE(Parse(map,
                      "<WMS_Capabilities><Service><Name>S</Name><Title>Other</Title><MaxWidth>10</MaxWidth>"
                      "</Service><Capability><Layer/></Capability></WMS_Capabilities>"));
    EXPECT_EQ(map.MaxWidth, 2048);
    EXPECT_EQ(map.MaxHeight, 1024);
    EXPECT_EQ(map.GetName(), L"Mine");
    EXPECT_EQ(map.ServiceTitle, L"Other");
    EXPECT_EQ(map.GetFees(), L"free");

    // A Service without its Title throws; the layers stay as they were.
    VWMSMap marked = MarkedMap();
    // Titles are required in Service. The throw comes before the layer list is replaced, so the
    // marker stays.
    EXPECT_THROW(Parse(marked, "<WMS_Capabilities><Service><Name>S</Name></Service>"
                               "<Capability><Layer/></Capability></WMS_Capabilities>"),
                 ECapabilitiesError);
    ASSERT_EQ(marked.Layers.size(), 1u);
    EXPECT_EQ(marked.Layers[0].Name, L"marker");
}

TEST(WmsCapabilities, FormatsAreFiledByKindTheLastOneWinning)
{
    // Expected maps a format kind to the text kept for it. As the cases show, GIF is 0, PNG 1,
    // JPEG 2, and other bitmaps such as WBMP are 3. SVG and JSON are not filed at all.
    struct VCase
    {
        const char* Formats;
        std::map<int32_t, std::wstring> Expected;
    };
    for (const VCase& c : {
             // Both texts are PNG kinds, so the later "image/png8" replaces "image/png" under kind
             // 1.
             VCase{"<Format>image/png</Format><Format>image/png8</Format>", {{1, L"image/png8"}}},
             VCase{"<Format>image/png</Format><Format>image/png; mode=8bit</Format>",
                   {{1, L"image/png; mode=8bit"}}},
             VCase{"<Format>image/vnd.wap.wbmp</Format><Format>image/svg+xml</Format>",
                   {{3, L"image/vnd.wap.wbmp"}}},
             VCase{"<format>image/GIF</format><FORMAT>image/JPG</FORMAT><Format>image/jpeg</Format>",
                   {{0, L"image/GIF"}, {2, L"image/jpeg"}}},
             VCase{"<Format>application/json</Format>", {}},
         })
    {
        VWMSMap map;
        ASSERT_TRUE(Parse(map, Document("<Layer/>", c.Formats)));
        EXPECT_EQ(map.Formats, c.Expected) << c.Formats;
    }

    // Without Request/GetMap (exact names) nothing is read.
    VWMSMap map;
    // The element here is "request" in small letters, so it does not match Request exactly and no
    // format is read.
    ASSERT_TRUE(Parse(map,
                      "<WMS_Capabilities><Capability><request><GetMap><Format>image/png</Format></GetMap>"
                      "</request><Layer/></Capability></WMS_Capabilities>"));
    EXPECT_TRUE(map.Formats.empty());
}

// ---- The layer tree

TEST(WmsCapabilities, ChildrenInheritCrsListBoxesAndOpacity)
{
    VWMSMap map;
    // In this tree the root's CRS, its geographic box, its boxes and its opaque flag reach two
    // levels of children, and the grandchild adds to the CRS list.
    ASSERT_TRUE(Parse(map, Document(R"(
        <Layer opaque="0"><Title>Root</Title>
          <CRS>EPSG:4326  EPSG:3857</CRS><CRS>EPSG:4326</CRS>
          <EX_GeographicBoundingBox><westBoundLongitude>-10</westBoundLongitude><eastBoundLongitude>10</eastBoundLongitude>
            <southBoundLatitude>-5</southBoundLatitude><northBoundLatitude>5</northBoundLatitude></EX_GeographicBoundingBox>
          <BoundingBox CRS="EPSG:3857" minx="-1000" miny="-500" maxx="1000" maxy="500"/>
          <BoundingBox CRS="CRS:84" minx="-10" miny="-5" maxx="10" maxy="5"/>
          <Layer><Name>child</Name>
            <BoundingBox CRS="EPSG:3857" minx="0" miny="0" maxx="10" maxy="20"/>
            <Layer opaque="1"><Name>grandchild</Name><CRS>EPSG:32755</CRS></Layer>
          </Layer>
          <Layer><Name>second</Name></Layer>
        </Layer>)")));
    ASSERT_EQ(map.Layers.size(), 1u);
    const VWMSLayer& root = map.Layers[0];
    EXPECT_EQ(root.Title, L"Root");
    EXPECT_EQ(root.Name, L"");
    // "EPSG:4326  EPSG:3857" is split on runs of whitespace. The second CRS element repeats
    // EPSG:4326, which is dropped, so each CRS is kept once, in the order it first appears.
    EXPECT_EQ(root.Crs, (std::vector<std::wstring>{L"EPSG:4326", L"EPSG:3857"}));
    EXPECT_FALSE(root.Opaque);
    // The EX_GeographicBoundingBox becomes a box from west, south, east and north, filed as
    // CRS:84.
    EXPECT_EQ(root.GeographicBox, Box(-10, -5, 10, 5, L"CRS:84"));
    ASSERT_EQ(root.Children.size(), 2u);

    const VWMSLayer& child = root.Children[0];
    EXPECT_EQ(child.Title, L"") << "titles are not inherited";
    EXPECT_EQ(child.Crs, root.Crs);
    EXPECT_FALSE(child.Opaque);
    EXPECT_EQ(child.GeographicBox, root.GeographicBox);
    // The child keeps two boxes: its own EPSG:3857 box, which takes that key from the root's, and
    // the inherited CRS:84 box.
    ASSERT_EQ(child.BoundingBoxes.size(), 2u);
    EXPECT_EQ(child.BoundingBoxes.at(L"EPSG:3857"), Box(0, 0, 10, 20, L"EPSG:3857"))
        << "its own box replaces";
    EXPECT_EQ(child.BoundingBoxes.at(L"CRS:84"), Box(-10, -5, 10, 5, L"CRS:84")) << "the other stays";

    const VWMSLayer& grandchild = child.Children.at(0);
    // The grandchild's own CRS is appended after the inherited list rather than replacing it.
    EXPECT_EQ(grandchild.Crs, (std::vector<std::wstring>{L"EPSG:4326", L"EPSG:3857", L"EPSG:32755"}));
    // The grandchild's own opaque="1" overrides the "0" inherited through the child.
    EXPECT_TRUE(grandchild.Opaque);
    EXPECT_EQ(grandchild.BoundingBoxes, child.BoundingBoxes);
    EXPECT_EQ(root.Children[1].Name, L"second");
}

TEST(WmsCapabilities, ABoxWithoutCrsIsFiledUnderTheFirstCrsOfItsLayer)
{
    VWMSMap map;
    // In the google layer the LatLonBoundingBox comes before SRS. It is still filed under
    // EPSG:900913, the first listed CRS, so the CRS list is known before the box is filed,
    // whatever the element order.
    ASSERT_TRUE(Parse(map, Document(R"(
        <Layer><Name>google</Name>
          <LatLonBoundingBox minx="-180" miny="-85" maxx="180" maxy="85"/>
          <SRS>EPSG:900913 EPSG:4326</SRS>
        </Layer>
        <Layer><Name>none</Name><LatLonBoundingBox minx="1" miny="2" maxx="3" maxy="4"/></Layer>)",
                                    "", "1.1.1")));
    const VWMSLayer& google = map.Layers[0];
    EXPECT_EQ(google.Crs, (std::vector<std::wstring>{L"EPSG:900913", L"EPSG:4326"}));
    ASSERT_EQ(google.BoundingBoxes.count(L"EPSG:900913"), 1u);
    EXPECT_EQ(google.BoundingBoxes.at(L"EPSG:900913"), Box(-180, -85, 180, 85, L"EPSG:900913"));
    // A layer with no CRS at all files its box under the empty key.
    EXPECT_EQ(map.Layers[1].BoundingBoxes.at(L""), Box(1, 2, 3, 4, L"")) << "no CRS at all";
}

TEST(WmsCapabilities, NumbersBooleansAndIntegers)
{
    auto scaleLayer = [](const std::string& text)
    { return Document("<Layer><MinScaleDenominator>" + text + "</MinScaleDenominator></Layer>"); };
    VWMSMap map;
    // A leading space, a plus sign and a trailing newline are all accepted around the number.
    ASSERT_TRUE(Parse(map, scaleLayer(" +12.5\n")));
    EXPECT_EQ(map.Layers[0].MinScaleDenominator, 12.5);
    ASSERT_TRUE(Parse(map, scaleLayer("-1.5e3")));
    EXPECT_EQ(map.Layers[0].MinScaleDenominator, -1500);

    // Each text is rejected: empty or blank text, letters, a comma as the decimal sign, a trailing
    // unit, names of non-finite values, 1e999, which overflows, hexadecimal and a lone dot. The
    // marker shows the layers were left alone.
    for (const char* bad : {"", "  ", "abc", "1,5", "12.5 m", "nan", "inf", "-INF", "1e999", "0x10", "."})
    {
        VWMSMap marked = MarkedMap();
        EXPECT_THROW(Parse(marked, scaleLayer(bad)), ECapabilitiesError) << "'" << bad << "'";
        EXPECT_EQ(marked.Layers[0].Name, L"marker");
    }
    // The box has no maxy, and the missing attribute throws rather than defaulting.
    EXPECT_THROW(
        Parse(map, Document("<Layer><BoundingBox CRS='CRS:84' minx='1' miny='1' maxx='2'/></Layer>")),
        ECapabilitiesError)
        << "a missing attribute";
    // A ScaleHint with only min throws, as does a geographic box with only a west bound.
    EXPECT_THROW(Parse(map, Document("<Layer><ScaleHint min='1'/></Layer>")), ECapabilitiesError);
    EXPECT_THROW(
        Parse(map, Document("<Layer><EX_GeographicBoundingBox><westBoundLongitude>1</westBoundLongitude>"
                            "</EX_GeographicBoundingBox></Layer>")),
        ECapabilitiesError);

    struct VBoolean
    {
        const char* Text;
        bool Opaque;
    };
    // Opaque is read as a number, where non-zero is true (so " 2.5 " is true and "0.0" false), or
    // as true or false in any case.
    for (const VBoolean& c : {VBoolean{"0", false}, VBoolean{"1", true}, VBoolean{"true", true},
                              VBoolean{"FALSE", false}, VBoolean{" 2.5 ", true}, VBoolean{"0.0", false}})
    {
        ASSERT_TRUE(Parse(map, Document(std::string("<Layer opaque='") + c.Text + "'/>"))) << c.Text;
        EXPECT_EQ(map.Layers[0].Opaque, c.Opaque) << c.Text;
    }
    // "yes" is neither a number nor true or false, so it throws.
    EXPECT_THROW(Parse(map, Document("<Layer opaque='yes'/>")), ECapabilitiesError);
    // LayerLimit must be an integer: "12.0" throws although it is a valid number.
    EXPECT_THROW(
        Parse(map, "<WMS_Capabilities><Service><Name>S</Name><Title>T</Title><LayerLimit>12.0</LayerLimit>"
                   "</Service></WMS_Capabilities>"),
        ECapabilitiesError);
}

// ---- Box choice, extents and zoom ranges

VWMSLayer LayerWith(std::vector<std::wstring> crs, std::vector<VWMSBoundingBox> boxes, bool visible = true)
{
    // Boxes are keyed by their own CRS, so a later box with the same CRS would replace an earlier
    // one.
    VWMSLayer layer;
    layer.Crs = std::move(crs);
    for (const VWMSBoundingBox& box : boxes)
        layer.BoundingBoxes[box.Crs] = box;
    layer.Visible = visible;
    return layer;
}

TEST(WmsLayer, TheBoundingBoxChoosesTheMapsCrs)
{
    const VWMSBoundingBox mercator = Box(0, 0, 1e6, 1e6, L"EPSG:3857");
    const VWMSBoundingBox degrees = Box(0, 0, 10, 10, L"EPSG:4326");
    const VWMSBoundingBox crs84 = Box(1, 1, 10, 10, L"CRS:84");
    const VWMSBoundingBox utm = Box(5e5, 5e6, 6e5, 6e6, L"EPSG:32755");
    struct VCase
    {
        const char* What;
        VWMSLayer Layer;
        VWMSBoundingBox Expected;
    };
    // As the cases show, an EPSG:4326 or CRS:84 box wins, CRS:84 ahead of EPSG:4326. Without one,
    // a listed CRS:84 or EPSG:4326 gives that CRS's world. Otherwise the box whose CRS text sorts
    // lowest wins: "EPSG:32755" comes before "EPSG:3857" because '2' < '8'. No box, or a hidden
    // layer, gives the EPSG:4326 world.
    for (const VCase& c : {
             VCase{"EPSG:4326 over EPSG:3857", LayerWith({L"EPSG:3857"}, {mercator, degrees}), degrees},
             VCase{"CRS:84 first", LayerWith({}, {mercator, degrees, crs84}), crs84},
             VCase{"the world in a listed CRS:84",
                   LayerWith({L"EPSG:3857", L"CRS:84", L"EPSG:4326"}, {mercator}),
                   VWMSBoundingBox::World(L"CRS:84")},
             VCase{"the world in a listed EPSG:4326", LayerWith({L"EPSG:4326"}, {mercator}),
                   VWMSBoundingBox::World(L"EPSG:4326")},
             VCase{"the smallest CRS text", LayerWith({L"EPSG:3857", L"EPSG:32755"}, {mercator, utm}), utm},
             VCase{"nothing known", LayerWith({L"EPSG:3857"}, {}), VWMSBoundingBox::World(L"EPSG:4326")},
             VCase{"a hidden layer", LayerWith({}, {mercator}, false), VWMSBoundingBox::World(L"EPSG:4326")},
         })
        EXPECT_EQ(c.Layer.GetBoundingBox(), c.Expected) << c.What;

    // A hidden root whose second child alone is visible takes that child's box.
    VWMSLayer root = LayerWith({}, {mercator}, false);
    // The root and its first child are hidden, so the box comes from the only visible layer, the
    // second child, and the root's own box is passed over.
    root.Children = {LayerWith({}, {degrees}, false), LayerWith({}, {utm}, true)};
    EXPECT_EQ(root.GetBoundingBox(), utm);
    VWMSMap map;
    // A map without layers shows "N/A". Once the UTM layer is in, the chosen box's CRS is shown by
    // its readable name.
    EXPECT_EQ(map.GetCrsText(), L"N/A");
    map.Layers = {root};
    EXPECT_EQ(map.GetCrsText(), L"WGS 84 / UTM zone 55S");
}

TEST(WmsLayer, VisibilityOperations)
{
    VWMSLayer root = LayerWith({}, {}, false);
    root.Name = L"A";
    root.Children = {LayerWith({}, {}, false), LayerWith({}, {}, false)};
    root.Children[0].Name = L"B";
    root.Children[1].Name = L"B";
    root.Children[1].Children = {LayerWith({}, {}, false)};

    // With an empty list nothing is shown, and the tree, hidden from the start, stays hidden.
    root.ShowNamedLayers({});
    EXPECT_FALSE(root.HasVisibleLayer());
    // Every layer whose name is listed is shown, even when two share the name. The root, named A
    // and not listed, stays hidden.
    root.ShowNamedLayers({L"B"});
    EXPECT_TRUE(root.Children[0].Visible && root.Children[1].Visible) << "both layers named B";
    EXPECT_FALSE(root.Visible);
    // AreChildrenVisible looks at the whole subtree, so one hidden grandchild makes it false.
    EXPECT_FALSE(root.AreChildrenVisible()) << "the unnamed grandchild is hidden";

    root.Children[1].Children[0].Visible = true;
    EXPECT_TRUE(root.AreChildrenVisible());
    std::vector<std::wstring> names;
    root.CollectVisibleNames(names);
    // The hidden root adds no name but does not keep its visible children out of the list.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"B", L"B", L""}))
        << "pre-order; an unnamed layer gives \"\"";

    // After SetVisible(true) the root's own name leads. SetVisible(false) then hides the whole
    // tree, as HasVisibleLayer shows.
    root.SetVisible(true);
    names.clear();
    root.CollectVisibleNames(names);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"A", L"B", L"B", L""}));
    root.SetVisible(false);
    EXPECT_FALSE(root.HasVisibleLayer());
}

TEST(WmsLayer, ALayerOnlyInWebMercatorGetsAFiniteSquareWorld)
{
    // The layer's only box is a small EPSG:3857 one, yet the full extent is the whole Web Mercator
    // square. Its half width of 20037508.34 m is π times the 6378137 m equatorial radius.
    const VWMSLayer layer = LayerWith({L"EPSG:3857"}, {Box(-2e6, -1e6, 2e6, 1e6, L"EPSG:3857")});
    const VWMSBoundingBox full = layer.GetFullExtent();
    EXPECT_EQ(full.Crs, L"EPSG:3857");
    EXPECT_NEAR(full.MinX, -20037508.342789244, 1e-3);
    EXPECT_NEAR(full.MaxX, 20037508.342789244, 1e-3);
    EXPECT_NEAR(full.MinY, -20037508.342789244, 1.0);
    EXPECT_NEAR(full.MaxY, 20037508.342789244, 1.0);
    EXPECT_TRUE(full.IsValid());

    // A layer listing only EPSG:4326 and having no box gets exactly that CRS's world.
    EXPECT_EQ(LayerWith({L"EPSG:4326"}, {}).GetFullExtent(), VWMSBoundingBox::World(L"EPSG:4326"));
    // For CRS:84 the world is checked only by its maxima, within 1e-9.
    const VWMSBoundingBox crs84 = LayerWith({L"CRS:84"}, {}).GetFullExtent();
    EXPECT_NEAR(crs84.MaxX, 180, 1e-9);
    EXPECT_NEAR(crs84.MaxY, 90, 1e-9);
    EXPECT_EQ(crs84.Crs, L"CRS:84");
}

TEST(WmsLayer, ZoomRangesFromScalesAndExtent)
{
    struct VCase
    {
        const char* What;
        VWMSLayer Layer;
        int32_t Min;
        int32_t Max;
    };
    VWMSLayer denominators = LayerWith({L"EPSG:4326"}, {});
    // At zoom i the world layer's resolution is 78271.5 / 2^(i-1) metres: 1 / resolution passes 2e-4 at
    // zoom 5 and stays below 1e-3 up to zoom 7.
    denominators.MinScaleDenominator = 2e-4;
    denominators.Children = {LayerWith({}, {})};
    // The maximum is set on the child, yet it bounds the root's range, so GetZoomRange looks into
    // children.
    denominators.Children[0].MaxScaleDenominator = 1e-3;
    VWMSLayer hints = LayerWith({L"EPSG:4326"}, {});
    // Hints from 1 to 1e6 leave the full default range of 1 to 15.
    hints.ScaleHintMin = 1;
    hints.ScaleHintMax = 1e6;
    for (const VCase& c : {
             VCase{"no scales, the whole world", LayerWith({L"EPSG:4326"}, {}), 1, 15},
             VCase{"no scales, a small extent: four tiles across and two down at zoom 8",
                   LayerWith({}, {Box(0, 0, 10, 10, L"EPSG:4326")}), 8, 15},
             VCase{"scale denominators", denominators, 5, 7},
             VCase{"scale hints", hints, 1, 15},
         })
    {
        // GetZoomRange narrows the values it is given, so each case starts from the full 1 to 15.
        int32_t minZoom = 1;
        int32_t maxZoom = 15;
        c.Layer.GetZoomRange(minZoom, maxZoom);
        EXPECT_EQ(minZoom, c.Min) << c.What;
        EXPECT_EQ(maxZoom, c.Max) << c.What;
    }
}

// ---- Hostile documents

TEST(WmsCapabilities, HostileDocumentsFailCleanly)
{
    // 300 nested Layer elements, which the reader refuses as too deep.
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "<Layer>";
    for (int i = 0; i < 300; ++i)
        deep += "</Layer>";
    // Entity a is 10 characters and each later letter is ten references to the one before. So b is
    // 100 characters and j, nine steps on, would expand to 10^10.
    std::string laughs = "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY a 'aaaaaaaaaa'>";
    for (char name = 'b'; name <= 'j'; ++name)
    {
        std::string references;
        for (int i = 0; i < 10; ++i)
            references += std::string("&") + static_cast<char>(name - 1) + ";";
        laughs += std::string("<!ENTITY ") + name + " '" + references + "'>";
    }
    laughs += "]><WMS_Capabilities><Service><Name>&j;</Name><Title>t</Title></Service></WMS_Capabilities>";

    struct VCase
    {
        const char* What;
        std::string Bytes;
    };
    for (const VCase& c : {
             VCase{"empty", ""},
             VCase{"HTML", "<html><body><p>Service unavailable<br></body></html>"},
             VCase{"cut off", Document("<Layer><Name>a</Name></Layer>").substr(0, 120)},
             VCase{"nested too deeply", Document(deep)},
             VCase{"entities beyond the expansion limit", laughs},
             VCase{"an undeclared entity", "<WMS_Capabilities>&nothing;</WMS_Capabilities>"},
             VCase{
                 "a self-referencing entity",
                 "<!DOCTYPE r [<!ENTITY a '&b;'><!ENTITY b '&a;'>]><WMS_Capabilities>&a;</WMS_Capabilities>"},
             VCase{"a zero byte", std::string("<WMS_Capabilities>a\0b</WMS_Capabilities>", 40)},
             VCase{"an unknown encoding", "<?xml version='1.0' encoding='x-made-up'?><WMS_Capabilities/>"},
         })
    {
        VWMSMap map = MarkedMap();
        EXPECT_THROW(Parse(map, c.Bytes), ECapabilitiesError) << c.What;
        // Every case throws, and the single marker layer shows the map was left alone.
        EXPECT_EQ(map.Layers.size(), 1u) << c.What;
    }
}

TEST(WmsCapabilities, LayerInheritanceCannotMultiplyBeyondItsBudget)
{
    // 3000 CRS identifiers handed down to 2000 children would be 6 million copies.
    std::string crs = "<CRS>";
    // The identifiers EPSG:100000 to EPSG:102999 are all distinct, so dropping repeats does not
    // shrink the list.
    for (int i = 0; i < 3000; ++i)
        crs += "EPSG:" + std::to_string(100000 + i) + " ";
    crs += "</CRS>";
    std::string children;
    for (int i = 0; i < 2000; ++i)
        children += "<Layer/>";
    VWMSMap map = MarkedMap();
    // The throw comes before the layers are replaced, so the marker stays.
    EXPECT_THROW(Parse(map, Document("<Layer>" + crs + children + "</Layer>")), ECapabilitiesError);
    EXPECT_EQ(map.Layers[0].Name, L"marker");

    // A hundred children of a long list are fine.
    ASSERT_TRUE(Parse(map, Document("<Layer>" + crs + children.substr(0, 8 * 100) + "</Layer>")));
    EXPECT_EQ(map.Layers[0].Children.size(), 100u);
    EXPECT_EQ(map.Layers[0].Children[99].Crs.size(), 3000u);
}

TEST(WmsCapabilities, ADocumentTypeIsNeverResolved)
{
    // The server is running, so any fetch of the DTD or of the remote entity would show in its
    // request log.
    VTestHttpServer server;
    ASSERT_TRUE(server.IsRunning()) << server.Error();
    VTempFolder folder;
    folder.WriteFile("secret.txt", "SECRET");
    // The DOCTYPE names an external DTD on the server, a file entity, a remote entity and one
    // internal entity. The Name also uses an entity declared nowhere.
    const std::string xml =
        "<?xml version='1.0'?>\n<!DOCTYPE WMS_Capabilities SYSTEM \"" + server.Url("/dtd") +
        "\" [\n<!ENTITY local SYSTEM \"file://" + folder.PathOf("secret.txt") +
        "\">\n<!ENTITY remote SYSTEM \"" + server.Url("/entity") +
        "\">\n<!ENTITY inner \"In\">\n]>\n"
        "<WMS_Capabilities><Service><Name>&inner;-&local;-&remote;-&declaredElsewhere;</Name>"
        "<Title>T</Title></Service><Capability><Layer/></Capability></WMS_Capabilities>";
    VWMSMap map;
    ASSERT_TRUE(Parse(map, xml));
    EXPECT_EQ(map.GetServiceName(), L"In---") << "external entities stay empty, internal ones expand";
    // The parse is synchronous, and the server logs a request before it answers it.
    EXPECT_TRUE(server.RequestPaths().empty());
}

// ---- MapServer's documents

TEST(WmsCapabilities, MapServerDocumentsOfBothVersions)
{
    // Both MapServer documents are read. The version read from each decides which service name and
    // MaxWidth are expected.
    for (const char* xml : {MapServerCapabilities111, MapServerCapabilities130})
    {
        VWMSMap map;
        ASSERT_TRUE(Parse(map, xml));
        const bool v130 = map.Version == L"1.3.0";
        EXPECT_EQ(map.GetServiceName(), v130 ? L"WMS" : L"OGC:WMS");
        EXPECT_EQ(map.ServiceTitle, L"Ostrolux test server");
        EXPECT_EQ(map.Formats, (std::map<int32_t, std::wstring>{{1, L"image/png"}, {2, L"image/jpeg"}}));
        // The 1.1.1 document has no MaxWidth, so the default -1 stays.
        EXPECT_EQ(map.MaxWidth, v130 ? 4096 : -1);
        ASSERT_EQ(map.Layers.size(), 1u);
        const VWMSLayer& root = map.Layers[0];
        EXPECT_EQ(root.Name, L"ostrolux_test");
        EXPECT_EQ(root.Crs, (std::vector<std::wstring>{L"EPSG:4326", L"EPSG:3857"}));
        EXPECT_EQ(root.BoundingBoxes.at(L"EPSG:4326"), Box(-180, -90, 180, 90, L"EPSG:4326"));
        ASSERT_EQ(root.Children.size(), 1u);
        const VWMSLayer& countries = root.Children[0];
        EXPECT_EQ(countries.Name, L"countries");
        EXPECT_EQ(countries.Title, L"Countries");
        EXPECT_FALSE(countries.Opaque);
        EXPECT_EQ(countries.Crs, root.Crs);
        // Longitude first in both versions: the 1.3.0 box, written latitude first, is turned.
        EXPECT_EQ(countries.BoundingBoxes.at(L"EPSG:4326"), Box(-180, -90, 180, 83.64513, L"EPSG:4326"));
        if (v130)
        {
            EXPECT_EQ(countries.GeographicBox, Box(-180, -90, 180, 83.64513, L"CRS:84"));
        }

        EXPECT_TRUE(countries.Children.empty());
        // With the countries layer shown, its EPSG:4326 box is chosen and GetCrsText gives that
        // CRS's readable name.
        map.SetVisibleLayers({L"countries"});
        EXPECT_EQ(map.GetCrsText(), L"WGS 84");
    }
}

} // namespace
} // namespace Ostrolux

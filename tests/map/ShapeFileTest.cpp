/*
 * Tests VShapeFile on ESRI shapefiles assembled byte by byte with VShapeFileBuilder; VLoadedShapes
 * writes the bytes to a temporary folder and loads them in its constructor, and its Draw renders
 * the file over a sea-coloured image through VFixedWorldToScreen. The header's bounding box
 * decides whether coordinates are degrees or Web Mercator metres, which are turned into degrees as
 * records are read. Tests check record types including Z variants, part layout, the messages for
 * unsupported types, foreign records, boxes outside the world, and truncated and hostile files,
 * and that a failed file draws nothing. Drawing tests read pixel colours: polygons fill with the
 * land colour, points and lines use red, and polygon rings are read from the file only when first
 * drawn, so a polygon too small for the view, or outside it, is not read.
 */
#include "map/ShapeFile.h"

#include "foundation/files/File.h"
#include "map/EsriObject.h"
#include "tests/support/FixedWorldToScreen.h"
#include "tests/support/ShapeFileFixture.h"
#include "tests/support/TempFolder.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

using Test::VFixedWorldToScreen;
using Test::VShapeBox;
using Test::VShapeFileBuilder;
using Test::VShapePoints;
using Test::VTempFolder;

// The exact messages Load gives for a record that does not fit the file and for a box outside the
// supported ranges.
const std::wstring UnexpectedRecord = L"Error reading shape file, unexpected record type";
const std::wstring InvalidCoordinates =
    L"Invalid coordinates in shape file, only CRS:84 and EPSG:3857 formats supported";

// The edge of the Web Mercator square in metres.
const double MercatorEdge = std::numbers::pi * 6378137.0;

// The colours expected in drawn images: Sea is what Draw fills the image with, and Land is what
// polygons are filled with.
const QRgb Sea = qRgb(204, 250, 255);
const QRgb Land = qRgb(170, 230, 170);

struct VLoadedShapes
{
    // Folder is declared before File so that it exists when WriteFile runs in File's initialiser.
    explicit VLoadedShapes(const std::string& bytes) : File(Folder.WriteFile("map.shp", bytes))
    {
        Loaded = File.Load(Error);
    }

    template <typename T> T* Object(size_t index) const
    {
        return index < File.Objects->Count() ? dynamic_cast<T*>((*File.Objects)[index]) : nullptr;
    }

    // The file drawn over the view on an image of the given size, with the canvas holding a solid brush
    // of the sea colour (as the map's background leaves it).
    QImage Draw(const VDoubleRect& view, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Sea);
        const VFixedWorldToScreen transform(view, width, height);
        QPainter painter(&image);
        painter.setBrush(QColor(Sea));
        File.Draw(&transform, painter, view);
        EXPECT_EQ(painter.brush().color(), QColor(Sea)) << "the brush colour is given back";
        return image;
    }

    VTempFolder Folder;
    VShapeFile File;
    std::wstring Error;
    bool Loaded = false;
};

// Keeps the low byte of each wide character, enough for the ASCII messages printed with failures.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

} // namespace

TEST(ShapeFile, ReadsDegreesAsTheyAre)
{
    const VShapePoints line = {{-10, -20}, {0, 0}, {30, 40}, {35, 45}};
    VShapeFileBuilder shapes(3);
    // Part starts {0, 2, 2} over four points give parts of points 0 to 1, of none, and of 2 to 3.
    shapes.Record(VShapeFileBuilder::Poly(3, VShapeFileBuilder::BoxOf(line), {0, 2, 2}, line));
    VLoadedShapes file(shapes.Bytes());
    ASSERT_TRUE(file.Loaded) << Narrow(file.Error);
    const VEsriPolyLine* record = file.Object<VEsriPolyLine>(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->CoordinateKind, CoordinateKindDegrees);
    // Polylines get the pen colour RGB(200, 0, 0), the red the drawing tests look for.
    EXPECT_EQ(record->PenColor, RGBColor(200, 0, 0));
    ASSERT_EQ(record->Parts.size(), 3u);
    EXPECT_EQ(record->Parts[0].size(), 2u);
    EXPECT_TRUE(record->Parts[1].empty()) << "a part without points stays an empty part";
    ASSERT_EQ(record->Parts[2].size(), 2u);
    EXPECT_EQ(record->Parts[2][1].Longitude, 35);
    EXPECT_EQ(record->Parts[2][1].Latitude, 45);
    EXPECT_EQ(file.File.Bounds, VDoubleRect(-10, -20, 35, 45));
}

TEST(ShapeFile, ReadsWebMercatorMetresAsDegrees)
{
    const VShapeBox square{-MercatorEdge, -MercatorEdge, MercatorEdge, MercatorEdge};
    const VShapePoints metres = {
        {1113194.908, 2273030.927}, {-MercatorEdge, 0}, {MercatorEdge, -MercatorEdge}};
    // A header box equal to the whole Web Mercator square marks the file as metres.
    VShapeFileBuilder shapes(8, square);
    shapes.Record(VShapeFileBuilder::Multipoint(VShapeFileBuilder::BoxOf(metres), metres));
    VLoadedShapes file(shapes.Bytes());
    ASSERT_TRUE(file.Loaded) << Narrow(file.Error);
    const VEsriMultipoint* record = file.Object<VEsriMultipoint>(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->CoordinateKind, CoordinateKindWebMercator);
    ASSERT_EQ(record->Points.size(), 3u);
    // (1113194.908, 2273030.927) m is (10, 20) degrees; -MercatorEdge gives longitude -180, and a
    // y of -MercatorEdge gives latitude -85.0511..., where the square ends.
    EXPECT_NEAR(record->Points[0].Longitude, 10, 1e-6);
    EXPECT_NEAR(record->Points[0].Latitude, 20, 1e-6);
    EXPECT_NEAR(record->Points[1].Longitude, -180, 1e-9);
    EXPECT_NEAR(record->Points[2].Latitude, -85.0511287798066, 1e-9);
    // The record's bounds are converted along with its points.
    EXPECT_NEAR(record->Bounds.MinX, -180, 1e-9);
    EXPECT_NEAR(record->Bounds.MaxY, 20, 1e-6);
}

TEST(ShapeFile, HeaderBoxesChooseTheCoordinates)
{
    struct Case
    {
        VShapeBox Box;
        int32_t Kind; // 0: neither
    };
    // A box within ±180 by ±90, even one of all zeros or with an edge one rounding past 180, means
    // degrees; a box past that but within ±MercatorEdge means metres; anything larger, or NaN,
    // fails to open the file and leaves no objects.
    const Case cases[] = {
        {{-180, -90, 180, 90}, CoordinateKindDegrees},
        {{0, 0, 0, 0}, CoordinateKindDegrees},
        {{-180, -90, 180.00000000000006, 83.6}, CoordinateKindDegrees}, // an edge a rounding beyond
        {{-180.0000001, -90, 180, 90}, CoordinateKindWebMercator},      // metres near the origin
        {{-MercatorEdge, -MercatorEdge, MercatorEdge, MercatorEdge}, CoordinateKindWebMercator},
        {{-MercatorEdge * 1.001, 0, 0, 0}, 0},
        {{0, 0, 0, NAN}, 0},
        {{-1e9, -1e9, 1e9, 1e9}, 0},
    };
    for (const Case& c : cases)
    {
        VShapeFileBuilder shapes(1, c.Box);
        shapes.Record(VShapeFileBuilder::Point(10, 10));
        VLoadedShapes file(shapes.Bytes());
        if (c.Kind == 0)
        {
            EXPECT_FALSE(file.Loaded) << c.Box.MinX;
            EXPECT_EQ(file.Error, L"Failed to open shape file '" + file.File.FileName + L"'.");
            EXPECT_TRUE(file.File.Objects->IsEmpty());
            continue;
        }
        ASSERT_TRUE(file.Loaded) << c.Box.MinX << " " << Narrow(file.Error);
        const VEsriPoint* point = file.Object<VEsriPoint>(0);
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->CoordinateKind, c.Kind) << c.Box.MinX;
        // In metres, x scales by 180 / MercatorEdge, so 10 m is about 0.0000898 degrees.
        const double expected = c.Kind == CoordinateKindDegrees ? 10 : 10 * 180 / MercatorEdge;
        EXPECT_NEAR(point->Position.Longitude, expected, 1e-12) << c.Box.MinX;
    }
}

TEST(ShapeFile, PointsReachTheEdgesOfTheWorld)
{
    VShapeFileBuilder shapes(1);
    shapes.Record(VShapeFileBuilder::Point(180, 90)).Record(VShapeFileBuilder::Point(-180, -90));
    VLoadedShapes file(shapes.Bytes());
    ASSERT_TRUE(file.Loaded) << Narrow(file.Error);
    ASSERT_EQ(file.File.Objects->Count(), 2u);
    // A point gets a box 0.0001 degrees wide and high from its position, so one at (180, 90)
    // reaches past the world's edge, and the file's bounds follow.
    EXPECT_EQ(file.Object<VEsriPoint>(0)->Bounds, VDoubleRect(180, 90, 180.0001, 90.0001));
    EXPECT_EQ(file.File.Bounds, VDoubleRect(-180, -90, 180.0001, 90.0001));
}

TEST(ShapeFile, UnsupportedTypesNullRecordsAndBadBoxesFail)
{
    const VShapePoints ring = VShapeFileBuilder::Rectangle(0, 0, 10, 10);
    struct Case
    {
        const char* Name;
        std::string Bytes;
        std::wstring Error; // empty: loads
        size_t Kept;
    };
    // Type 25 fails only once a record is read, so a file of that type with no records loads; Kept
    // counts the records accepted before the failing one.
    const Case cases[] = {
        {"type 25 with a record", VShapeFileBuilder(25).Record(VShapeFileBuilder::Point(1, 1, 25)).Bytes(),
         L"ESRI shape type 25 not currently supported", 0},
        {"type 25 without records", VShapeFileBuilder(25).Bytes(), L"", 0},
        {"type 0 with a record", VShapeFileBuilder(0).Record(std::string(4, '\0')).Bytes(),
         L"ESRI shape type 0 not currently supported", 0},
        {"a null record after a polygon",
         VShapeFileBuilder(5).Record(VShapeFileBuilder::Polygon(ring)).Record(std::string(4, '\0')).Bytes(),
         UnexpectedRecord, 1},
        {"a record of another type", VShapeFileBuilder(5).Record(VShapeFileBuilder::Point(1, 1)).Bytes(),
         UnexpectedRecord, 0},
        {"a point outside", VShapeFileBuilder(1).Record(VShapeFileBuilder::Point(1, 91)).Bytes(),
         InvalidCoordinates, 0},
        {"a polygon box outside",
         VShapeFileBuilder(5).Record(VShapeFileBuilder::Poly(5, {0, 0, 500000, 5000000}, {0}, ring)).Bytes(),
         InvalidCoordinates, 0},
        {"a multipoint box of NaN",
         VShapeFileBuilder(8).Record(VShapeFileBuilder::Multipoint({0, 0, NAN, 1}, {{0, 0}})).Bytes(),
         InvalidCoordinates, 0},
        {"a polyline box outside after a good one",
         VShapeFileBuilder(3)
             .Record(VShapeFileBuilder::Poly(3, {0, 0, 10, 10}, {0}, ring))
             .Record(VShapeFileBuilder::Poly(3, {0, 0, 10, 100}, {0}, ring))
             .Bytes(),
         InvalidCoordinates, 1},
    };
    for (const Case& c : cases)
    {
        VLoadedShapes file(c.Bytes);
        EXPECT_EQ(file.Loaded, c.Error.empty()) << c.Name;
        EXPECT_EQ(file.File.Failed, !c.Error.empty()) << c.Name;
        EXPECT_EQ(file.Error, c.Error) << c.Name;
        EXPECT_EQ(file.File.Objects->Count(), c.Kept) << c.Name;
        if (!c.Error.empty())
        {
            // A failed file must leave every pixel of the sea-filled image unchanged.
            QImage image = file.Draw(VDoubleRect(-180, -90, 180, 90), 360, 180);
            QImage sea(360, 180, QImage::Format_RGB32);
            sea.fill(Sea);
            EXPECT_EQ(image, sea) << "a failed file draws nothing: " << c.Name;
        }
    }
}

TEST(ShapeFile, SmallPolygonsAreSkippedAgainstTheView)
{
    VShapeFileBuilder shapes(5);
    // Rectangle takes a corner, then a width and a height: a 0.05-degree square at (10, 10) and a
    // strip 0.05 wide and 0.01 high at (10.2, 10).
    shapes.Record(VShapeFileBuilder::Polygon(VShapeFileBuilder::Rectangle(10, 10, 0.05, 0.05)));
    shapes.Record(VShapeFileBuilder::Polygon(VShapeFileBuilder::Rectangle(10.2, 10, 0.05, 0.01)));
    struct Case
    {
        VDoubleRect View;
        bool WideDrawn;
    };
    // The wide view gives 20 pixels a degree each way on 1200 by 800, making the square 1 pixel
    // each way and the strip 0.2 pixels high; the strip is skipped while the square is drawn. The
    // narrow view gives 2400 pixels a degree across and 1600 down, so the strip is 120 by 16
    // pixels and is drawn.
    const Case cases[] = {
        {{-20, -10, 40, 30}, false}, // 60 x 40 degrees
        {{10, 10, 10.5, 10.5}, true},
    };
    for (const Case& c : cases)
    {
        VLoadedShapes file(shapes.Bytes());
        ASSERT_TRUE(file.Loaded) << Narrow(file.Error);
        const QImage image = file.Draw(c.View, 1200, 800);
        const VEsriPolygon* square = file.Object<VEsriPolygon>(0);
        const VEsriPolygon* flat = file.Object<VEsriPolygon>(1);
        EXPECT_TRUE(square->GeometryLoaded);
        EXPECT_EQ(flat->GeometryLoaded, c.WideDrawn) << "a skipped polygon is not even read";
        const VFixedWorldToScreen transform(c.View, 1200, 800);
        for (const auto& [polygon, drawn] : {std::pair{square, true}, std::pair{flat, c.WideDrawn}})
        {
            // 0.004 degrees in from the south-west corner lies inside both shapes, which are at
            // least 0.01 degrees each way.
            const VGeoPoint inside(polygon->Bounds.MinX + 0.004, polygon->Bounds.MinY + 0.004);
            VIntPoint pixel;
            transform.WorldToScreenPoints(&inside, &pixel, 1);
            EXPECT_EQ(image.pixel(pixel.x, pixel.y), drawn ? Land : Sea) << c.View.ToString();
        }
    }
}

TEST(ShapeFile, PolygonsFillWithTheLandColourAndOnlyWhereTheyAre)
{
    const VShapePoints outer = VShapeFileBuilder::Rectangle(-50, -40, 100, 80);
    VShapeFileBuilder shapes(5);
    shapes.Record(VShapeFileBuilder::Polygon(outer));
    shapes.Record(VShapeFileBuilder::Polygon(VShapeFileBuilder::Rectangle(100, 0, 30, 30)));
    VLoadedShapes file(shapes.Bytes());
    ASSERT_TRUE(file.Loaded);
    // On 360 by 180 pixels a pixel is one degree, with x = longitude + 180 and y = 90 - latitude:
    // (180, 90) is (0, 0) inside the first polygon, (295, 75) is (115, 15) inside the second,
    // (250, 90) is (70, 0) between them, and (10, 10) is (-170, 80), outside both.
    const QImage image = file.Draw(VDoubleRect(-180, -90, 180, 90), 360, 180);
    EXPECT_EQ(image.pixel(180, 90), Land);
    EXPECT_EQ(image.pixel(295, 75), Land);
    EXPECT_EQ(image.pixel(10, 10), Sea);
    EXPECT_EQ(image.pixel(250, 90), Sea);

    // A view away from the second polygon leaves its rings unread.
    VLoadedShapes west(shapes.Bytes());
    ASSERT_TRUE(west.Loaded);
    // The western half of the world does not reach the second polygon at 100..130 degrees east, so
    // its rings are not read.
    west.Draw(VDoubleRect(-180, -90, 0, 90), 360, 360);
    EXPECT_TRUE(west.Object<VEsriPolygon>(0)->GeometryLoaded);
    EXPECT_FALSE(west.Object<VEsriPolygon>(1)->GeometryLoaded);
}

TEST(ShapeFile, PointsAndLinesDrawInThePenColour)
{
    VShapeFileBuilder points(1);
    points.Record(VShapeFileBuilder::Point(-100, 50));
    VLoadedShapes dots(points.Bytes());
    ASSERT_TRUE(dots.Loaded);
    const QImage image = dots.Draw(VDoubleRect(-180, -90, 180, 90), 360, 180);
    const QRgb red = qRgb(200, 0, 0);
    // The point at (-100, 50) falls on pixel (80, 40) and is drawn as a 2 by 2 block, with its
    // neighbours left as sea.
    for (const auto& [x, y] : {std::pair{80, 40}, std::pair{81, 40}, std::pair{80, 41}, std::pair{81, 41}})
        EXPECT_EQ(image.pixel(x, y), red) << x << "," << y;
    EXPECT_EQ(image.pixel(82, 40), Sea);
    EXPECT_EQ(image.pixel(79, 40), Sea);

    const VShapePoints track = {{-60, 0}, {60, 0}};
    VShapeFileBuilder lines(13);
    // The 48 trailing bytes are the size of the Z and M ranges and values for two points: 16 + 8 ·
    // 2 + 16 + 8 · 2.
    lines.Record(
        VShapeFileBuilder::Poly(13, VShapeFileBuilder::BoxOf(track), {0}, track, std::string(48, 'z')));
    VLoadedShapes line(lines.Bytes());
    ASSERT_TRUE(line.Loaded) << Narrow(line.Error);
    // The line along the equator crosses pixel (180, 90).
    EXPECT_EQ(line.Draw(VDoubleRect(-180, -90, 180, 90), 360, 180).pixel(180, 90), red);
}

TEST(ShapeFile, ZRecordsEndAtTheirContentLength)
{
    const VShapePoints first = VShapeFileBuilder::Rectangle(0, 0, 20, 20);
    const VShapePoints second = VShapeFileBuilder::Rectangle(40, 40, 20, 20);
    // For five points the Z and M parts take 16 + 8 · 5 + 16 + 8 · 5 = 112 bytes; the second
    // record is read correctly only if the first ends where its content length says.
    const std::string tail(16 + 8 * 5 + 16 + 8 * 5, '\x7F'); // Z and M ranges and values
    VShapeFileBuilder shapes(15);
    shapes.Record(VShapeFileBuilder::Poly(15, VShapeFileBuilder::BoxOf(first), {0}, first, tail));
    shapes.Record(VShapeFileBuilder::Poly(15, VShapeFileBuilder::BoxOf(second), {0}, second, tail));
    VLoadedShapes file(shapes.Bytes());
    ASSERT_TRUE(file.Loaded) << Narrow(file.Error);
    ASSERT_EQ(file.File.Objects->Count(), 2u);
    const VEsriPolygon* secondShape = file.Object<VEsriPolygon>(1);
    ASSERT_NE(secondShape, nullptr);
    EXPECT_EQ(typeid(*secondShape), typeid(VEsriPolygonZ));
    EXPECT_EQ(secondShape->Bounds, VDoubleRect(40, 40, 60, 60));
    const QImage image = file.Draw(VDoubleRect(-180, -90, 180, 90), 360, 180);
    // (190, 80) is (10, 10), inside the first square, and (230, 40) is (50, 50), inside the
    // second.
    EXPECT_EQ(image.pixel(190, 80), Land);
    EXPECT_EQ(image.pixel(230, 40), Land);
    ASSERT_EQ(file.Object<VEsriPolygon>(1)->Rings.size(), 1u);
    EXPECT_EQ(file.Object<VEsriPolygon>(1)->Rings[0].size(), 5u);

    for (const int32_t type : {11, 18})
    {
        VShapeFileBuilder z(type);
        // PointZ carries 16 trailing bytes and MultiPointZ 48 for its two points; each file holds
        // two records, so the reader must step past the first record's tail.
        const std::string record = type == 11 ? VShapeFileBuilder::Point(5, 5, 11, std::string(16, '\x7F'))
                                              : VShapeFileBuilder::Multipoint({5, 5, 6, 6}, {{5, 5}, {6, 6}},
                                                                              18, std::string(48, '\x7F'));
        z.Record(record).Record(record);
        VLoadedShapes read(z.Bytes());
        EXPECT_TRUE(read.Loaded) << type << " " << Narrow(read.Error);
        EXPECT_EQ(read.File.Objects->Count(), 2u) << type;
    }
}

TEST(ShapeFile, RecordsCutByTheEndOfTheFileReadZeros)
{
    const VShapePoints points = {{1, 2}, {3, 4}, {5, 6}};
    for (const int32_t type : {3, 5})
    {
        VShapeFileBuilder shapes(type);
        shapes.Record(VShapeFileBuilder::Poly(type, {0, 0, 10, 10}, {0}, points));
        std::string bytes = shapes.Bytes();
        // The last 24 bytes are the y of the second point and all of the third; coordinates past
        // the end read as zero, so the points are (1, 2), (3, 0) and (0, 0).
        bytes.resize(bytes.size() - 24); // the y of the second point and the whole third point
        VLoadedShapes file(bytes);
        ASSERT_TRUE(file.Loaded) << type << " " << Narrow(file.Error);
        std::vector<VGeoPoint> read;
        if (type == 3)
        {
            ASSERT_EQ(file.Object<VEsriPolyLine>(0)->Parts.size(), 1u);
            read = file.Object<VEsriPolyLine>(0)->Parts[0];
        }
        else
        {
            // Polygon rings are read only when drawn, so the drawing comes before they are
            // checked.
            file.Draw(VDoubleRect(-180, -90, 180, 90), 360, 180);
            ASSERT_EQ(file.Object<VEsriPolygon>(0)->Rings.size(), 1u);
            read = file.Object<VEsriPolygon>(0)->Rings[0];
        }
        ASSERT_EQ(read.size(), 3u) << type;
        EXPECT_EQ(read[0].Longitude, 1);
        EXPECT_EQ(read[1].Longitude, 3);
        EXPECT_EQ(read[1].Latitude, 0);
        EXPECT_EQ(read[2].Longitude, 0);
        EXPECT_EQ(read[2].Latitude, 0);
    }

    VShapeFileBuilder cut(8);
    cut.Record(VShapeFileBuilder::Multipoint({0, 0, 10, 10}, {{1, 2}, {3, 4}}));
    std::string bytes = cut.Bytes();
    // Cutting 8 bytes drops only the last y, which reads as zero.
    bytes.resize(bytes.size() - 8);
    VLoadedShapes multipoint(bytes);
    ASSERT_TRUE(multipoint.Loaded) << Narrow(multipoint.Error);
    ASSERT_EQ(multipoint.Object<VEsriMultipoint>(0)->Points.size(), 2u);
    EXPECT_EQ(multipoint.Object<VEsriMultipoint>(0)->Points[1].Longitude, 3);
    EXPECT_EQ(multipoint.Object<VEsriMultipoint>(0)->Points[1].Latitude, 0);
}

TEST(ShapeFile, TruncatedAndHostileFilesFailCleanly)
{
    const VShapePoints ring = VShapeFileBuilder::Rectangle(0, 0, 10, 10);
    const VShapeBox box = VShapeFileBuilder::BoxOf(ring);
    const int32_t huge = 2147483647;
    // Builds a polygon or polyline record whose part and point counts may disagree with the ring
    // actually written.
    const auto poly = [&](int32_t type, int32_t numParts, int32_t numPoints, std::vector<int32_t> parts = {0})
    { return VShapeFileBuilder::PolyWithCounts(type, box, numParts, numPoints, parts, ring); };
    const auto multipoint = [&](int32_t type, int32_t numPoints)
    {
        std::string content = VShapeFileBuilder::Multipoint(box, {{1, 1}}, type);
        // Overwrites the point count at byte 36 of the content, after the 4-byte shape type and
        // the 32-byte box.
        Ostrolux::Test::VByteWriter::Store(content, 36, numPoints);
        return content;
    };
    const std::string header = VShapeFileBuilder(5).Bytes();
    struct Case
    {
        const char* Name;
        std::string Bytes;
        std::wstring Error; // empty: the file cannot be opened
    };
    const std::wstring cannotOpen;
    // Files too short for a header cannot be opened at all. Every other case is refused as an
    // unexpected record: counts that are negative or huge, part starts that run backwards or past
    // the points, a content length that is too long, negative or zero, or stray bytes after the
    // last record.
    const Case cases[] = {
        {"an empty file", "", cannotOpen},
        {"half a header", header.substr(0, 50), cannotOpen},
        {"half a record header", header + std::string("\0\0\0\1", 4), UnexpectedRecord},
        {"a record header alone", header + std::string("\0\0\0\1\0\0\0\x1A", 8), UnexpectedRecord},
        {"half of another shape type", header + std::string("\0\0\0\1\0\0\0\x1A\1\0", 10), UnexpectedRecord},
        {"negative points", VShapeFileBuilder(5).Record(poly(5, 1, -1)).Bytes(), UnexpectedRecord},
        {"negative parts", VShapeFileBuilder(5).Record(poly(5, -1, 5)).Bytes(), UnexpectedRecord},
        {"huge points", VShapeFileBuilder(5).Record(poly(5, 1, huge)).Bytes(), UnexpectedRecord},
        {"huge parts", VShapeFileBuilder(5).Record(poly(5, huge, 5)).Bytes(), UnexpectedRecord},
        {"huge counts and length", VShapeFileBuilder(3).Record(poly(3, huge, huge), huge).Bytes(),
         UnexpectedRecord},
        {"points beyond the content", VShapeFileBuilder(3).Record(poly(3, 1, 6)).Bytes(), UnexpectedRecord},
        {"a content longer than the file", VShapeFileBuilder(3).Record(poly(3, 1, 5), 1000000).Bytes(),
         UnexpectedRecord},
        {"a negative content length", VShapeFileBuilder(5).Record(poly(5, 1, 5), -8).Bytes(),
         UnexpectedRecord},
        {"part starts going back", VShapeFileBuilder(3).Record(poly(3, 2, 5, {3, 1})).Bytes(),
         UnexpectedRecord},
        {"a part start beyond the points", VShapeFileBuilder(3).Record(poly(3, 2, 5, {0, 6})).Bytes(),
         UnexpectedRecord},
        {"a negative part start", VShapeFileBuilder(3).Record(poly(3, 1, 5, {-1})).Bytes(), UnexpectedRecord},
        {"multipoint negative", VShapeFileBuilder(8).Record(multipoint(8, -1)).Bytes(), UnexpectedRecord},
        {"multipoint huge", VShapeFileBuilder(8).Record(multipoint(8, huge)).Bytes(), UnexpectedRecord},
        {"multipoint beyond the content", VShapeFileBuilder(8).Record(multipoint(8, 2)).Bytes(),
         UnexpectedRecord},
        {"a PointZ leading back", VShapeFileBuilder(11).Record(VShapeFileBuilder::Point(1, 1, 11), 0).Bytes(),
         UnexpectedRecord},
        {"a PolygonZ huge", VShapeFileBuilder(15).Record(poly(15, 1, huge), huge).Bytes(), UnexpectedRecord},
        {"garbage after a record",
         VShapeFileBuilder(5).Record(poly(5, 1, 5)).Raw(std::string(37, '\xEE')).Bytes(), UnexpectedRecord},
    };
    for (const Case& c : cases)
    {
        VLoadedShapes file(c.Bytes);
        EXPECT_FALSE(file.Loaded) << c.Name;
        EXPECT_TRUE(file.File.Failed) << c.Name;
        const std::wstring expected =
            c.Error.empty() ? L"Failed to open shape file '" + file.File.FileName + L"'." : c.Error;
        EXPECT_EQ(file.Error, expected) << c.Name;
        // Drawing a failed file must still complete.
        file.Draw(VDoubleRect(-180, -90, 180, 90), 360, 180);
    }
}

TEST(ShapeFile, PolygonsWithBadPartStartsDrawNothing)
{
    const VShapePoints ring = VShapeFileBuilder::Rectangle(0, 0, 10, 10);
    for (const std::vector<int32_t>& parts :
         {std::vector<int32_t>{3, 1}, std::vector<int32_t>{0, 9}, std::vector<int32_t>{-2, 0}})
    {
        VShapeFileBuilder shapes(5);
        shapes.Record(VShapeFileBuilder::Poly(5, VShapeFileBuilder::BoxOf(ring), parts, ring));
        VLoadedShapes file(shapes.Bytes());
        // Polygon part starts are checked only when the rings are read on first draw, so loading
        // succeeds; the bad starts then leave no rings, and pixel (185, 85), inside the square at
        // (5, 5), stays sea.
        ASSERT_TRUE(file.Loaded) << "rings are read when first drawn";
        const QImage image = file.Draw(VDoubleRect(-180, -90, 180, 90), 360, 180);
        EXPECT_TRUE(file.Object<VEsriPolygon>(0)->GeometryLoaded);
        EXPECT_TRUE(file.Object<VEsriPolygon>(0)->Rings.empty());
        EXPECT_EQ(image.pixel(185, 85), Sea);
    }
}

TEST(ShapeFile, AFileThatVanishesRaisesWhenDrawn)
{
    VShapeFileBuilder shapes(5);
    shapes.Record(VShapeFileBuilder::Polygon(VShapeFileBuilder::Rectangle(0, 0, 10, 10)));
    VLoadedShapes file(shapes.Bytes());
    ASSERT_TRUE(file.Loaded);
    // Rings are still read from disk when first drawn, so removing the file after loading makes
    // drawing throw VFileError.
    std::remove(file.Folder.PathOf("map.shp").c_str());
    EXPECT_THROW(file.Draw(VDoubleRect(-180, -90, 180, 90), 360, 180), VFileError);
}

} // namespace Ostrolux

/*
 * Tests VMifFile and the map-file behaviour it shares with the other readers: choosing a reader by
 * extension, loading at most once, failing once and staying failed, clones sharing objects, and
 * drawing. VLoadedMif writes a fixed MIF header followed by a test body into a temporary folder,
 * loads it in its constructor and gives typed access to the objects by index. DrawWorld renders a
 * file across a 360 by 180 image, one pixel a degree, and comparing the result with WhiteWorld
 * tells whether anything was drawn. The rest checks each object clause with its styles, keyword
 * case, option lines dropped whole, coordinates outside degrees failing the load, and hostile
 * bodies that must still load.
 */
#include "map/MifFile.h"

#include "foundation/files/File.h"
#include "map/ShapeFile.h"
#include "map/WayFile.h"
#include "tests/support/FixedWorldToScreen.h"
#include "tests/support/TempFolder.h"

#include <QImage>
#include <QPainter>
#include <filesystem>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

using Test::VFixedWorldToScreen;
using Test::VTempFolder;

// The header ends at the Data line, so each body begins directly with object clauses.
const char Header[] = "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n"
                      "CoordSys Earth Projection 1, 104\nColumns 1\n  Name Char(20)\nData\n\n";

// A MIF file of the header and the body, loaded.
struct VLoadedMif
{
    // Folder is declared before File, so the folder exists when WriteFile runs in File's
    // initialiser; Load then runs once, filling Error and Loaded.
    explicit VLoadedMif(const std::string& body) : File(Folder.WriteFile("map.mif", Header + body))
    {
        Loaded = File.Load(Error);
    }

    VTempFolder Folder;
    VMifFile File;
    std::wstring Error;
    bool Loaded = false;

    template <typename T> T* Object(size_t index) const
    {
        // Yields null both past the last object and when the object is of another type, so a
        // non-null check also checks the type.
        return index < File.Objects->Count() ? dynamic_cast<T*>((*File.Objects)[index]) : nullptr;
    }
};

// A world view of the file drawn on a white image.
QImage DrawWorld(VMapFile& file)
{
    QImage image(360, 180, QImage::Format_RGB32);
    image.fill(Qt::white);
    const VFixedWorldToScreen view(VDoubleRect(-180, -90, 180, 90), 360, 180);
    QPainter painter(&image);
    // The whole world is both the transform's box and the visible area passed to Draw.
    file.Draw(&view, painter, view.GetView());
    return image;
}

// UTF-16LE with its byte-order mark.
std::string Utf16(const std::string& ascii)
{
    // Each ASCII character becomes itself followed by a zero byte after the two-byte mark, so
    // "LINE" grows to 2 + 8 bytes.
    std::string bytes = "\xFF\xFE";
    for (const char ch : ascii)
    {
        bytes += ch;
        bytes += '\0';
    }
    return bytes;
}

QImage WhiteWorld()
{
    QImage image(360, 180, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

} // namespace

// Matching ignores case and looks only at the final extension of the file name, so a ".mif" folder
// does not count; .mid, .kml and a name without an extension make no file, and creating one reads
// nothing.
TEST(MapFile, TheExtensionChoosesTheReader)
{
    struct Case
    {
        const wchar_t* Path;
        const std::type_info* Type;
    };
    const Case cases[] = {
        {L"/maps/coast.MIF", &typeid(VMifFile)},
        {L"/maps/coast.mif", &typeid(VMifFile)},
        {L"/maps/buoys.TxT", &typeid(VWayFile)},
        {L"/maps/World.Shp", &typeid(VShapeFile)},
        {L"/maps/coast.mid", nullptr},
        {L"/maps/coast.kml", nullptr},
        {L"/maps/coast", nullptr},
        {L"/maps.mif/coast", nullptr},
    };
    for (const Case& c : cases)
    {
        const std::unique_ptr<VMapFile> file = CreateMapFile(c.Path);
        if (!c.Type)
        {
            EXPECT_EQ(file, nullptr);
            continue;
        }
        ASSERT_NE(file, nullptr);
        const VMapFile& created = *file;
        EXPECT_EQ(typeid(created), *c.Type);
        EXPECT_EQ(file->FileName, c.Path);
        EXPECT_FALSE(file->Loaded) << "nothing is read";
        EXPECT_FALSE(file->Failed);
    }
}

TEST(MapFile, AMissingFileFailsOnceAndStaysFailed)
{
    VTempFolder folder;
    const std::wstring path = folder.WidePathOf("later.mif");
    VMifFile file(path);
    std::wstring error;
    // The first Load reports the open failure and sets Failed.
    EXPECT_FALSE(file.Load(error));
    EXPECT_EQ(error, L"Failed to open file '" + path + L"'.");
    EXPECT_TRUE(file.Failed);

    folder.WriteFile("later.mif", "LINE 0 0 10 10\n");
    error.clear();
    // Once failed, Load returns false at once with no message and does not look at the file that
    // now exists, so bounds, drawing and objects stay empty.
    EXPECT_FALSE(file.Load(error));
    EXPECT_EQ(error, L"") << "the text is given once";
    EXPECT_EQ(file.GetBounds(), VDoubleRect());
    EXPECT_EQ(DrawWorld(file), WhiteWorld());
    EXPECT_TRUE(file.Objects->IsEmpty()) << "the file that appeared is not read";
}

TEST(MapFile, DrawingOrMeasuringFirstReadsTheFileOnce)
{
    VTempFolder folder;
    const std::wstring path = folder.WriteFile("lines.mif", "LINE -60 0 60 0\nLINE 0 -45 0 45\n");
    // Both Draw and GetBounds load an unloaded file themselves; the explicit Load afterwards
    // succeeds without reading again, so each of the two lines exists once.
    for (const bool drawFirst : {true, false})
    {
        VMifFile file(path);
        if (drawFirst)
            EXPECT_NE(DrawWorld(file), WhiteWorld());
        else
            EXPECT_EQ(file.GetBounds(), VDoubleRect(-60, -45, 60, 45));
        EXPECT_TRUE(file.Loaded);
        std::wstring error;
        EXPECT_TRUE(file.Load(error));
        EXPECT_EQ(file.Objects->Count(), 2u) << "every object exists once";
        EXPECT_EQ(file.GetBounds(), VDoubleRect(-60, -45, 60, 45));
    }
}

TEST(MapFile, ClonesShareTheObjects)
{
    VTempFolder folder;
    VMifFile file(folder.WriteFile("lines.mif", "LINE -90 0 90 0\n"));
    std::wstring error;
    ASSERT_TRUE(file.Load(error));
    std::unique_ptr<VMapFile> copy = file.Clone();
    const VMapFile& copied = *copy;
    EXPECT_EQ(typeid(copied), typeid(VMifFile));
    // Objects compare equal as pointers, so the clone refers to the same object list rather than a
    // copy of it.
    EXPECT_EQ(copy->Objects, file.Objects);
    EXPECT_TRUE(copy->Loaded);
    EXPECT_EQ(copy->Bounds, file.Bounds);
    {
        // The clone taken from a file that is destroyed at the end of this block must still hold
        // and draw its single line.
        VMifFile doomed(file.FileName);
        ASSERT_TRUE(doomed.Load(error));
        copy = doomed.Clone();
    }
    EXPECT_EQ(copy->Objects->Count(), 1u) << "the copy keeps the objects alive";
    EXPECT_NE(DrawWorld(*copy), WhiteWorld());
}

TEST(MifFile, ReadsTheObjectsOfEachClause)
{
    // Region 3 holds three polygons of 4, 3 and 2 points; each becomes its own region object
    // carrying the one Pen and Brush that follow, and Pline Multiple 2 likewise gives two polyline
    // objects, nine objects in all with the line, rect, ellipse and text.
    const VLoadedMif mif("Region 3\n  4\n0 0\n0 10\n10 10\n0 0\n  3\n20 20\n30 20\n20 30\n"
                         "  2\n-5 -5\n-6 -6\n"
                         "    Pen (2,2,16711680)\n    Brush (2,65280,255)\n    Center 5 5\n"
                         "Pline Multiple 2\n  2\n40 40\n50 50\n  3\n60 60\n70 70\n80 80\n"
                         "    Pen (3,5,255)\n    Smooth\n"
                         "Line 1 2 3 4\n    Pen (1,1,0)\n"
                         "Rect 20 10 10 -10\n    Pen (1,2,0)\n    Brush (60,255)\n"
                         "Ellipse -10 -10 10 10\n"
                         "Text\n    \"Harbour\"\n    1 2 3 4\n    Font (\"Arial\",0,0,0)\n    Angle 30\n");
    ASSERT_TRUE(mif.Loaded) << std::string(mif.Error.begin(), mif.Error.end());
    ASSERT_EQ(mif.File.Objects->Count(), 9u);

    for (size_t i = 0; i < 3; ++i)
    {
        const VMapRegion* region = mif.Object<VMapRegion>(i);
        ASSERT_NE(region, nullptr) << i;
        // Pen (2,2,16711680) gives width 2 and red; Brush (2,65280,255) gives pattern 2, a green
        // fore colour and a blue back colour.
        EXPECT_EQ(region->PenWidth, 2) << i;
        EXPECT_EQ(region->PenColor, RGBColor(255, 0, 0)) << i;
        EXPECT_EQ(region->BrushPattern, 2) << i;
        EXPECT_EQ(region->BrushColor, RGBColor(0, 255, 0)) << i;
        EXPECT_TRUE(region->HasBackColor) << i;
        EXPECT_EQ(region->BackColor, RGBColor(0, 0, 255)) << i;
    }
    EXPECT_EQ(mif.Object<VMapRegion>(1)->Points.size(), 3u);
    EXPECT_EQ(mif.Object<VMapRegion>(2)->Bounds, VDoubleRect(-6, -6, -5, -5));

    for (size_t i = 3; i < 5; ++i)
    {
        const VMapPLine* line = mif.Object<VMapPLine>(i);
        ASSERT_NE(line, nullptr) << i;
        EXPECT_EQ(typeid(*line), typeid(VMapPLine));
        EXPECT_EQ(line->PenWidth, 3) << i;
        // Pen pattern 5 reads as psDash, and pattern 1 in the Line's pen reads as psClear.
        EXPECT_EQ(line->PenStyle, psDash) << i;
        EXPECT_EQ(line->PenColor, RGBColor(0, 0, 255)) << i;
    }
    EXPECT_EQ(mif.Object<VMapPLine>(4)->Points.size(), 3u);

    const VMapLine* line = mif.Object<VMapLine>(5);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->PenStyle, psClear);
    EXPECT_EQ(line->Bounds, VDoubleRect(1, 2, 3, 4));

    const VMapRect* rect = mif.Object<VMapRect>(6);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(typeid(*rect), typeid(VMapRect));
    // A Brush of two numbers gives a pattern and a fore colour only, so HasBackColor stays false.
    EXPECT_EQ(rect->BrushPattern, 60);
    EXPECT_FALSE(rect->HasBackColor);
    EXPECT_NE(mif.Object<VMapEllipse>(7), nullptr);

    const VMapText* text = mif.Object<VMapText>(8);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text, L"Harbour");
    EXPECT_EQ(text->Bounds, VDoubleRect(1, 2, 3, 4));

    // File bounds join the objects' boxes: the ellipse gives -10 for both minima, and the last
    // polyline point gives 80 for both maxima.
    EXPECT_EQ(mif.File.Bounds, VDoubleRect(-10, -10, 80, 80));
}

TEST(MifFile, KeywordsReadAlikeInAnyCase)
{
    const std::string body = "REGION 1\n 3\n0 0\n0 10\n10 0\nPEN (2,2,255)\nBRUSH (2,65280)\n"
                             "PLINE 2\n1 1\n2 2\nPEN (3,2,0)\nLINE 5 5 6 6\n";
    std::string lower = body;
    // Lowering every character also lowers the keywords in Pen and Brush, so both files must read
    // alike throughout.
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const VLoadedMif upperFile(body);
    const VLoadedMif lowerFile(lower);
    ASSERT_TRUE(upperFile.Loaded);
    ASSERT_TRUE(lowerFile.Loaded);
    ASSERT_EQ(upperFile.File.Objects->Count(), 3u);
    ASSERT_EQ(lowerFile.File.Objects->Count(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        const VMapObject& a = *(*upperFile.File.Objects)[i];
        const VMapObject& b = *(*lowerFile.File.Objects)[i];
        EXPECT_EQ(typeid(a), typeid(b)) << i;
        EXPECT_EQ(a.Bounds, b.Bounds) << i;
        EXPECT_EQ(a.PenWidth, b.PenWidth) << i;
        EXPECT_EQ(a.PenColor, b.PenColor) << i;
    }
    EXPECT_EQ(lowerFile.Object<VMapRegion>(0)->BrushPattern, 2);
    EXPECT_EQ(lowerFile.Object<VMapRegion>(0)->PenWidth, 2);
}

TEST(MifFile, DiscardedLinesLeaveNothingBehind)
{
    // Each discarded line hides an object keyword; a line of any length is dropped whole.
    const std::string padding(3000, 'x');
    // Had the rest of any option line been read, each trailing LINE clause would have added a Line
    // object; only the region, the polyline, the text and the last Line remain, four in all.
    const VLoadedMif mif(
        "Region 1\n 3\n0 0\n0 10\n10 0\n  Center 5 5 LINE 1 1 2 2 " + padding + "\n" +
        "Pline 2 0 0 1 1\n  Smooth LINE 1 1 2 2\n"
        "Text \"Quay\" 0 0 1 1\n  Font (\"Arial\",0,0,0) LINE 1 1 2 2 " +
        padding +
        "\n  Angle 30 LINE 1 1 2 2\n  Spacing 1.0 LINE 1 1 2 2\n  Justify Center LINE 1 1 2 2\n"
        "  Label Line Arrow 5 5 LINE 1 1 2 2\n"
        "Point 3 3\n    Symbol (35,0,12)\n" // not read: its words are skipped
        "Line 7 7 8 8\n");
    ASSERT_TRUE(mif.Loaded);
    ASSERT_EQ(mif.File.Objects->Count(), 4u);
    EXPECT_NE(mif.Object<VMapRegion>(0), nullptr);
    EXPECT_NE(mif.Object<VMapPLine>(1), nullptr);
    EXPECT_NE(mif.Object<VMapText>(2), nullptr);
    ASSERT_NE(mif.Object<VMapLine>(3), nullptr);
    EXPECT_EQ(mif.Object<VMapLine>(3)->Bounds, VDoubleRect(7, 7, 8, 8));
}

TEST(MifFile, CoordinatesOutsideDegreesFailTheFile)
{
    // UTM metres: the first object already fails.
    const VLoadedMif utm("Line 2 2 5 5\nPline 3\n500000 5000000\n500100 5000100\n500200 5000200\n"
                         "    Pen (1,2,0)\nLine 1 1 2 2\n");
    EXPECT_FALSE(utm.Loaded);
    EXPECT_TRUE(utm.File.Failed);
    EXPECT_EQ(utm.Error, L"Invalid coordinates in map file : only longitude/latitude format supported");
    ASSERT_EQ(utm.File.Objects->Count(), 1u) << "the objects before stay; the rest is not read";
    EXPECT_EQ(utm.File.Bounds, VDoubleRect(2, 2, 5, 5));

    // Load is not const, so the helper's file is reached through a const_cast; asked again, it
    // fails at once with no message.
    VMifFile& file = const_cast<VMifFile&>(utm.File);
    EXPECT_EQ(DrawWorld(file), WhiteWorld()) << "a failed file draws nothing";
    std::wstring again;
    EXPECT_FALSE(file.Load(again));
    EXPECT_EQ(again, L"");

    struct Case
    {
        const char* Text;
        size_t Kept;
    };
    // Each case holds one coordinate out of range, a latitude of 95, 100 or -91 or a longitude of
    // 190; Kept counts the objects read before it, such as the first of the two polygons in the
    // Region case.
    const Case cases[] = {
        {"Region 2 2 0 0 1 1 2 0 0 0 95\nLine 1 1 2 2\n", 1},
        {"Rect 0 0 10 100\n", 0},
        {"Ellipse 190 0 200 10\n", 0},
        {"Line 0 0 0 -91\n", 0},
        {"Text \"far\" 500000 5000000 500100 5000100\nLine 0 0 0 -91\n", 1}, // texts are not tested
    };
    for (const Case& c : cases)
    {
        const VLoadedMif bad(c.Text);
        EXPECT_FALSE(bad.Loaded) << c.Text;
        EXPECT_EQ(bad.File.Objects->Count(), c.Kept) << c.Text;
    }
}

TEST(MifFile, FilesWithoutObjectsAndHostileFilesLoad)
{
    // An empty body loads with no objects and leaves Bounds as the empty rectangle.
    const VLoadedMif empty("");
    EXPECT_TRUE(empty.Loaded);
    EXPECT_TRUE(empty.File.Objects->IsEmpty());
    EXPECT_EQ(empty.File.Bounds, VDoubleRect());

    struct Case
    {
        std::string Text;
        size_t Objects;
    };
    // Each body must load and draw: counts larger than the data stop at the end of the file,
    // clauses cut short still yield the object read so far, and a UTF-16 body with an odd last
    // byte or one behind control bytes still yields its Line.
    const Case cases[] = {
        {"Region 2147483647\n", 1},         // one polygon of no points, then the end
        {"Region 2147483647 2 1 1 2 2", 1}, // counts beyond the data
        {"Pline Multiple 2147483647 1 5 5", 1},
        {"Pline 2147483647 1 1", 1},
        {"Pline Multiple -3\nLine 1 1 2 2", 1}, // no section
        {"Text \"unterminated 1 2 3 4", 1},
        {"Pen (", 0},
        {"Region 1 2 1 1 2 2 Pen (1,2", 1},
        {"Region 1 2 1 1 2 2 Brush (2,", 1},
        {std::string(10000, ' ') + "Line 1 1 2 2", 1},
        {Utf16("LINE 1 1 2 2") + '\0', 1}, // an odd last byte
        {std::string("\x00\xFF\x80\x7F\r\n\r\x01 ", 9) + "Line 1 1 2 2", 1},
    };
    for (const Case& c : cases)
    {
        VTempFolder folder;
        VMifFile file(folder.WriteFile("hostile.mif", c.Text));
        std::wstring error;
        EXPECT_TRUE(file.Load(error)) << c.Text.substr(0, 40);
        EXPECT_EQ(file.Objects->Count(), c.Objects) << c.Text.substr(0, 40);
        // Drawing is only required to complete; its image is not checked.
        DrawWorld(file);
    }
}

TEST(MifFile, PolylinesWithoutPointsAddNothingToTheBounds)
{
    // Pline 0 and a Region of one polygon with 0 points each still become objects but add nothing
    // to the bounds, which stay the Line's 10..20 box.
    const VLoadedMif mif("Line 10 10 20 20\nPline 0\nRegion 1 0\n");
    ASSERT_TRUE(mif.Loaded);
    EXPECT_EQ(mif.File.Objects->Count(), 3u) << "the objects are kept";
    EXPECT_EQ(mif.File.Bounds, VDoubleRect(10, 10, 20, 20));
}

} // namespace Ostrolux

/*
 * Tests for loading waypoint text files into map objects and drawing them. Each case writes its
 * text into a temporary folder and loads it through VLoadedWaypoints. The loaded objects are one
 * polyline track first, then one text label per accepted waypoint in file order. The cases cover
 * line parsing, coordinates given as degrees and minutes, bounds across the antimeridian and
 * beyond range, the empty-file note, long lines and drawing.
 */
#include "map/WayFile.h"

#include "tests/support/FixedWorldToScreen.h"
#include "tests/support/TempFolder.h"

#include <QImage>
#include <QPainter>
#include <string>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

using Test::VTempFolder;

struct VLoadedWaypoints
{
    // Members are built in declaration order, so Folder exists before WriteFile is called and File
    // is built before Error. That is why Load runs in the body and not in the initialiser list.
    explicit VLoadedWaypoints(const std::string& text) : File(Folder.WriteFile("buoys.txt", text))
    {
        Loaded = File.Load(Error);
    }

    // The track is object 0; nullptr when nothing loaded.
    const VMapPLine* Track() const
    {
        return File.Objects->IsEmpty() ? nullptr : dynamic_cast<const VMapPLine*>((*File.Objects)[0]);
    }
    // Labels follow the track, so label i is object i+1; past the end this gives nullptr.
    const VMapText* Label(size_t index) const
    {
        return index + 1 < File.Objects->Count() ? dynamic_cast<const VMapText*>((*File.Objects)[index + 1])
                                                 : nullptr;
    }

    VTempFolder Folder;
    VWayFile File;
    std::wstring Error;
    bool Loaded = false;
};

void ExpectPoint(const VGeoPoint& actual, double longitude, double latitude)
{
    EXPECT_NEAR(actual.Longitude, longitude, 1e-9);
    EXPECT_NEAR(actual.Latitude, latitude, 1e-9);
}

} // namespace

TEST(WayFile, WaypointsBecomeLabelsAndOneTrack)
{
    // Fields are name, latitude, longitude, with values as degrees·100 plus minutes: 4530.0 is 45
    // + 30/60 = 45.5 and -12345.6 is -(123 + 45.6/60) = -123.76. "45.5" is 0 degrees 45.5 minutes.
    // A '*' line, a blank line and lines without three fields are skipped.
    const VLoadedWaypoints way("* buoys of the survey\r\n"
                               "Buoy 1,4530.0,-12345.6\r\n"
                               "\r\n"
                               "Buoy 2,4531.5,-12344.4,\n" // a trailing comma: still three fields
                               "Buoy 3,,4530.0,-12345.6\n" // four fields: skipped
                               "no fields\n"
                               "Plain,45.5,-12345.6"); // degrees where minutes belong
    ASSERT_TRUE(way.Loaded);
    EXPECT_EQ(way.Error, L"");
    ASSERT_EQ(way.File.Objects->Count(), 4u);

    const VMapPLine* track = way.Track();
    ASSERT_NE(track, nullptr);
    // The track is a solid black line one pixel wide.
    EXPECT_EQ(track->PenWidth, 1);
    EXPECT_EQ(track->PenStyle, psSolid);
    EXPECT_EQ(track->PenColor, clBlack);
    ASSERT_EQ(track->Points.size(), 3u);
    ExpectPoint(track->Points[0], -123.76, 45.5);
    ExpectPoint(track->Points[1], -123.74, 45.525);
    ExpectPoint(track->Points[2], -123.76, 45.5 / 60);

    ASSERT_NE(way.Label(0), nullptr);
    EXPECT_EQ(way.Label(0)->Text, L"Buoy 1");
    ASSERT_EQ(way.Label(0)->Points.size(), 1u);
    ExpectPoint(way.Label(0)->Points[0], -123.76, 45.5);
    EXPECT_EQ(way.Label(1)->Text, L"Buoy 2");
    EXPECT_EQ(way.Label(2)->Text, L"Plain");

    EXPECT_NEAR(track->Bounds.MinX, -123.76, 1e-9);
    EXPECT_NEAR(track->Bounds.MaxX, -123.74, 1e-9);
    EXPECT_NEAR(way.File.Bounds.MinY, 45.5 / 60, 1e-9);
    EXPECT_NEAR(way.File.Bounds.MaxY, 45.525, 1e-9);
}

TEST(WayFile, OneWaypointGivesADegenerateBox)
{
    // 1000.0 reads as 10 degrees and 2000.0 as 20. With one point, the box has min equal to max.
    const VLoadedWaypoints way("Quay,1000.0,2000.0\n");
    ASSERT_TRUE(way.Loaded);
    ASSERT_EQ(way.File.Objects->Count(), 2u);
    EXPECT_EQ(way.Track()->Points.size(), 1u);
    const double latitude = 10 + 0.0 / 60;
    const double longitude = 20;
    EXPECT_EQ(way.File.Bounds, VDoubleRect(longitude, latitude, longitude, latitude));
}

TEST(WayFile, TracksAcrossTheAntimeridianAndOutOfRangePositions)
{
    // 17000.0 is 170 degrees. A track crossing 180 keeps MinX 170 above MaxX -170, so the box
    // wraps east across the antimeridian.
    const VLoadedWaypoints across("East,0.0,17000.0\nWest,0.0,-17000.0\n");
    ASSERT_TRUE(across.Loaded);
    EXPECT_EQ(across.Track()->Bounds, VDoubleRect(170, 0, -170, 0));

    // A position beyond the ranges is kept and drawn, but the track's bounds stay the zero box and
    // the file's bounds take it in.
    const VLoadedWaypoints outside("Far,1000.0,20000.0\nNear,1000.0,1000.0\n");
    ASSERT_TRUE(outside.Loaded);
    EXPECT_EQ(outside.Track()->Points.size(), 2u);
    EXPECT_EQ(outside.Track()->Bounds, VDoubleRect());
    EXPECT_EQ(outside.File.Bounds, VDoubleRect(0, 0, 200, 10));
}

TEST(WayFile, AFileWithoutWaypointsLoadsEmptyWithANoteGivenOnce)
{
    // A file with only comments, an empty file, and lines with wrong field counts all load
    // successfully with no objects.
    for (const char* text : {"* only a comment\n*another\n", "", "a,b\n,,,,\n\n"})
    {
        VLoadedWaypoints way(text);
        EXPECT_TRUE(way.Loaded) << text;
        EXPECT_TRUE(way.File.Objects->IsEmpty()) << text;
        EXPECT_EQ(way.File.Bounds, VDoubleRect()) << text;
        EXPECT_EQ(way.Error, L"Map waypoint file '" + way.File.FileName +
                                 L"' contains no points.  It may be an invalid file.")
            << text;
        // The flag stays set on the object, so a second Load, already loaded, adds no text.
        EXPECT_TRUE(way.File.NoPointsReported);

        std::wstring again;
        EXPECT_TRUE(way.File.Load(again));
        EXPECT_EQ(again, L"");

        // A fresh reading of the same file object does not repeat the note either.
        way.File.Loaded = false;
        EXPECT_TRUE(way.File.Parse(again));
        EXPECT_EQ(again, L"");
    }
}

TEST(WayFile, LongLinesAreReadWhole)
{
    // The count of two (one track, one label) shows neither line was split into extra records,
    // whatever its length.
    const std::string name(5000, 'n');
    const VLoadedWaypoints way(name + ",1000.0,1000.0\n" + std::string(3000, '*') + ",0.0,0.0\n");
    ASSERT_TRUE(way.Loaded);
    ASSERT_EQ(way.File.Objects->Count(), 2u) << "the second line is a comment, however long the first";
    // The name is widened byte by byte for comparison.
    EXPECT_EQ(way.Label(0)->Text, std::wstring(name.begin(), name.end()));
}

TEST(WayFile, DrawsTheTrackAndTheLabels)
{
    // The view maps (-10..90, -10..40) onto 200×100, so 2 pixels per degree: x = (lon+10)·2 and y
    // = (40−lat)·2, putting (30, 15) at (80, 50).
    const VLoadedWaypoints way("A,0.0,0.0\nB,3000.0,6000.0\n"); // (0, 0) to (60, 30)
    ASSERT_TRUE(way.Loaded);
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    const Ostrolux::Test::VFixedWorldToScreen view(VDoubleRect(-10, -10, 90, 40), 200, 100);
    QPainter painter(&image);
    // Draw is called through the VMapFile base on a non-const reference, hence the cast on the
    // const helper.
    VMapFile& file = const_cast<VWayFile&>(way.File);
    file.Draw(&view, painter, view.GetView());
    painter.end();
    // The track's middle, (30, 15), is pixel (80, 50).
    EXPECT_EQ(image.pixel(80, 50), qRgb(0, 0, 0));
    // Each label lies above and right of its point: A at pixel (20, 80).
    bool inked = false;
    // This box spans pixels 21..39 across and 60..79 down, just above and right of A's point at
    // (20, 80).
    for (int y = 60; y < 80; ++y)
    {
        for (int x = 21; x < 40; ++x)
            inked = inked || image.pixel(x, y) != qRgb(255, 255, 255);
    }
    EXPECT_TRUE(inked);
    EXPECT_EQ(image.pixel(10, 90), qRgb(255, 255, 255)) << "nothing below and left of the first label";
}

} // namespace Ostrolux

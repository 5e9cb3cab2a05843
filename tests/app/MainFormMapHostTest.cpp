// The map on the real main window over a catalogue with tracks: the view's box reaches the filter and
// its query while "Use map extents" is ticked (after an arrow key, at the end of a drag, after a zoom to
// a selection, never during a drag, never while unticked), the status bar follows the pointer and names
// the track a click finds, and the pop-up menu opens the tracks of a selection in a stand-in Quorvane.
// A grab of the Map page is saved for a person to look at.
#include "app/MapSettings.h"
#include "foundation/math/Numeric.h"
#include "foundation/text/Encoding.h"
#include "tests/app/FilterPanelFixture.h"
#include "tests/support/LoadedMachine.h"
#include "tests/support/TempFolder.h"
#include "tests/support/app/StandInQuorvane.h"
#include "tests/support/qt/ScreenGrab.h"
#include "toolkit/application/ProcessStart.h"
#include "toolkit/label/EllipsisLabel.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Ostrolux
{
namespace
{

struct VTrack
{
    const char* Name;
    std::vector<std::pair<double, double>> Fixes; // latitude, longitude
};

// Two tracks off Nova Scotia and one in the South China Sea, far outside the view of the tests.
const std::vector<VTrack> Tracks = {
    {"north.raw", {{44.0, -66.0}, {44.5, -65.0}, {45.0, -64.5}}},
    {"south.raw", {{41.0, -69.0}, {41.5, -68.0}}},
    {"far.raw", {{10.0, 110.0}, {11.0, 111.0}}},
};

const VDateTime StartTime(2023, 5, 17, 8, 15, 30, 2500);
const VDateTime StopTime(2023, 5, 17, 9, 0, 0, 0);

class MainFormMapHost : public Ostrolux::Test::VFilterPanelFixture
{
protected:
    void SetUp() override
    {
        // The coastline is the background, so that no WMS server is asked at the first show.
        VRegKey settings(HKEY_CURRENT_USER, GetAppRegistryKey() + L"\\" + MapSettingsKey,
                         VRegKey::ModeCreate);
        settings.Write(L"WMSMapActive", false);
        settings.Write(L"Name", Utf8ToWide(OSTROLUX_WORLD_COASTLINE));
        StoreTracks();

        ShowForm(true);
        Form->pgctrlView->setCurrentWidget(Form->tbMapView);
        ASSERT_TRUE(QTest::qWaitFor([this] { return Map().isVisible() && Map().Ready; },
                                    Ostrolux::Test::LoadedMachineWaitMs));
        Form->mapView->SetExtents(VDoubleRect(-74, 38, -58, 48));
        WaitIdle();
        ResetCounts();
    }

    VMapRenderer& Map() const { return *Form->mapView->GetRenderer(); }
    VFilterModel& Filter() const { return Form->ViewModel.Filter; }

    void StoreTracks()
    {
        IOstroluxDb& db = *App.Context().Db;
        const VAddLocationResult location =
            db.AddLocation(VDBLocation{std::nullopt, Folder.WidePathOf(""), true, {}});
        ASSERT_TRUE(location.LocationID.has_value());
        LocationId = *location.LocationID;
        TypeName = db.GetDataTypes().at(0).DataTypeName;
        for (const VTrack& track : Tracks)
            StoreTrack(Folder.WidePathOf(""), Utf8ToWide(track.Name), track.Fixes);
    }

    // A file of the test's location with its track: fixes of latitude and longitude.
    void StoreTrack(const std::wstring& folder, const std::wstring& name,
                    const std::vector<std::pair<double, double>>& fixes)
    {
        IOstroluxDb& db = *App.Context().Db;
        VDBDataFile file;
        file.LocationID = LocationId;
        file.FileName = name;
        file.FileLocation = folder;
        file.DataTypeID = db.GetDataTypes().at(0).DataTypeID;
        file.StartTime = StartTime;
        file.StopTime = StopTime;
        for (const auto& [latitude, longitude] : fixes)
        {
            file.GpsFixes.emplace_back(StartTime, latitude, longitude);
            file.MinLatitude = std::min(file.MinLatitude.value_or(latitude), latitude);
            file.MaxLatitude = std::max(file.MaxLatitude.value_or(latitude), latitude);
            file.MinLongitude = std::min(file.MinLongitude.value_or(longitude), longitude);
            file.MaxLongitude = std::max(file.MaxLongitude.value_or(longitude), longitude);
        }
        db.AddOrUpdateDataFile(file);
    }

    // The client pixel of a world position.
    QPoint PixelOf(double latitude, double longitude) const
    {
        const VGeoPoint world(longitude, latitude);
        VIntPoint pixel;
        Map().WorldToScreenPoints(&world, &pixel, 1);
        return QPoint(pixel.x, pixel.y);
    }

    // The position text of a client pixel as the status bar shows it.
    QString PositionAt(QPoint p) const
    {
        const VGeoPoint world = Map().ScreenToWorld(VIntPoint(p.x(), p.y()));
        return QString::fromStdWString(Map().GetProjection()->FormatPosition(world, Map().PositionDecimals));
    }

    // The names of the listed rows, sorted.
    std::vector<std::wstring> Listed() const
    {
        std::vector<std::wstring> names;
        for (const VDBDataFile& row : Form->ViewModel.DataFiles)
            names.push_back(row.FileName);
        std::sort(names.begin(), names.end());
        return names;
    }

    // The filter holds the visible box rounded to three decimals more than the position texts show.
    void ExpectFilterHoldsTheView() const
    {
        const VDoubleRect box = Form->mapView->GetExtents();
        const int decimals = Map().PositionDecimals + 3;
        const VFilterModel& filter = Filter();
        ASSERT_TRUE(filter.MinLatitude && filter.MaxLatitude && filter.MinLongitude && filter.MaxLongitude);
        EXPECT_EQ(*filter.MinLatitude, RoundToDecimals(box.MinY, decimals));
        EXPECT_EQ(*filter.MaxLatitude, RoundToDecimals(box.MaxY, decimals));
        EXPECT_EQ(*filter.MinLongitude, RoundToDecimals(box.MinX, decimals));
        EXPECT_EQ(*filter.MaxLongitude, RoundToDecimals(box.MaxX, decimals));
        EXPECT_NE(*filter.MinLongitude, box.MinX) << "the box reaches the filter rounded";
    }

    void ClickUseMapExtents()
    {
        QTest::mouseClick(Form->cboUseMapExtents, Qt::LeftButton);
        WaitIdle();
    }

    // A drag with the middle button, which pans the map.
    void MiddleDrag(QPoint from, std::initializer_list<QPoint> moves)
    {
        QTest::mousePress(&Map(), Qt::MiddleButton, {}, from);
        for (QPoint to : moves)
            QTest::mouseMove(&Map(), to);
    }

    // A selection dragged with the left button, then the pop-up menu opened over it.
    void SelectAndOpenMenu(QPoint from, QPoint to)
    {
        QTest::mousePress(&Map(), Qt::LeftButton, {}, from);
        QTest::mouseMove(&Map(), to);
        QTest::mouseRelease(&Map(), Qt::LeftButton, {}, to);
        ASSERT_TRUE(Map().HasSelection());
        Map().PopupMenu->popup(Map().mapToGlobal(to));
        ASSERT_TRUE(QTest::qWaitFor([this] { return Map().PopupMenu->isVisible(); },
                                    Ostrolux::Test::LoadedMachineWaitMs));
    }

    Ostrolux::Test::VTempFolder Folder;
    int64_t LocationId = 0;
    std::wstring TypeName;
};

TEST_F(MainFormMapHost, TheViewReachesTheFilterWhileUseMapExtentsIsTicked)
{
    EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"far.raw", L"north.raw", L"south.raw"}));

    // Ticked: the box becomes the filter's bounds and the query lists the tracks in view.
    ClickUseMapExtents();
    EXPECT_TRUE(Filter().UseMapExtents);
    ExpectFilterHoldsTheView();
    EXPECT_GE(QueriesStarted, 1);
    EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"north.raw", L"south.raw"}));

    // An arrow key moves the view and runs one query with it.
    ResetCounts();
    QTest::keyClick(&Map(), Qt::Key_Left);
    WaitIdle();
    EXPECT_EQ(QueriesStarted, 1);
    ExpectFilterHoldsTheView();

    // The moves of a drag pan the map but leave the filter; the release runs one query.
    ResetCounts();
    const VDoubleRect before = Form->mapView->GetExtents();
    MiddleDrag(QPoint(300, 200), {QPoint(320, 210), QPoint(350, 230)});
    EXPECT_NE(Form->mapView->GetExtents(), before);
    QApplication::processEvents();
    EXPECT_TRUE(FilterEvents.empty());
    EXPECT_EQ(QueriesStarted, 0);
    QTest::mouseRelease(&Map(), Qt::MiddleButton, {}, QPoint(350, 230));
    WaitIdle();
    EXPECT_EQ(QueriesStarted, 1);
    ExpectFilterHoldsTheView();

    // Unticked, neither keys nor drags change the filter.
    ClickUseMapExtents();
    ASSERT_FALSE(Filter().UseMapExtents);
    ResetCounts();
    const std::optional<double> minLatitude = Filter().MinLatitude;
    const std::optional<double> maxLongitude = Filter().MaxLongitude;
    QTest::keyClick(&Map(), Qt::Key_Up);
    MiddleDrag(QPoint(300, 200), {QPoint(250, 150)});
    QTest::mouseRelease(&Map(), Qt::MiddleButton, {}, QPoint(250, 150));
    QApplication::processEvents();
    EXPECT_TRUE(FilterEvents.empty());
    EXPECT_EQ(QueriesStarted, 0);
    EXPECT_EQ(Filter().MinLatitude, minLatitude);
    EXPECT_EQ(Filter().MaxLongitude, maxLongitude);
}

TEST_F(MainFormMapHost, TheStatusBarFollowsThePointerAndAClickNamesTheTrack)
{
    // The pointer enters where it is; each move from there shows its position.
    QTest::mouseMove(&Map(), QPoint(280, 100));
    QTest::mouseMove(&Map(), QPoint(300, 120));
    EXPECT_EQ(Form->tbxStatusPosition->text(), PositionAt(QPoint(300, 120)));
    QTest::mouseMove(&Map(), QPoint(320, 260));
    EXPECT_EQ(Form->tbxStatusPosition->text(), PositionAt(QPoint(320, 260)));
    EXPECT_TRUE(Form->tbxFileName->text().isEmpty());

    // A click within 6 pixels of a track's last fix shows that file.
    const QPoint end = PixelOf(45.0, -64.5) + QPoint(4, -5);
    QTest::mouseMove(&Map(), end);
    QTest::mouseClick(&Map(), Qt::LeftButton, {}, end);
    EXPECT_FALSE(Map().HasSelection());
    EXPECT_EQ(Form->tbxFileName->Caption(), QStringLiteral("north.raw"));
    EXPECT_EQ(Form->tbxDataType->Caption().toStdWString(), TypeName);
    EXPECT_EQ(Form->tbxStartDateTime->text().toStdWString(), StartTime.ToLocaleString(true));
    EXPECT_EQ(Form->tbxStopDateTime->text().toStdWString(), StopTime.ToLocaleString(true));
    EXPECT_TRUE(Form->SpTBXSeparatorStopDTime->isVisible());
    EXPECT_EQ(Form->tbxStatusPosition->text(), PositionAt(end));

    // And at its first fix the other track's.
    const QPoint start = PixelOf(41.0, -69.0) + QPoint(-6, 6);
    QTest::mouseMove(&Map(), start);
    QTest::mouseClick(&Map(), Qt::LeftButton, {}, start);
    EXPECT_EQ(Form->tbxFileName->Caption(), QStringLiteral("south.raw"));
    Ostrolux::Test::SaveScreenGrab(*Form);

    // A click far from every start and end empties the file fields.
    const QPoint open = PixelOf(47.0, -60.0);
    QTest::mouseMove(&Map(), open);
    QTest::mouseClick(&Map(), Qt::LeftButton, {}, open);
    EXPECT_TRUE(Form->tbxFileName->text().isEmpty());
    EXPECT_TRUE(Form->tbxStopDateTime->text().isEmpty());
    EXPECT_FALSE(Form->SpTBXSeparatorStopDTime->isVisible());
}

TEST_F(MainFormMapHost, StatusFieldsShowTheirWholeTextAndALongFileNameIsCutInTheMiddle)
{
    // The window at its own size: the first show fits it into the 800-pixel test screen.
    Form->resize(TMainForm::InitialClientWidth, TMainForm::InitialClientHeight);
    QApplication::processEvents();
    Form->mapView->SetExtents(VDoubleRect(-74, 38, -58, 48));
    const std::wstring name =
        L"DY1801_EK60-D20180211-T164025_survey_leg_3_transect_12_calibration_sphere_repeat.raw";
    StoreTrack(Utf8ToWide(Folder.Path() + "/"), name, {{43.0, -61.0}, {43.6, -60.0}});
    Form->ViewModel.Refresh();
    WaitIdle();
    const QPoint end = PixelOf(43.6, -60.0);
    QTest::mouseMove(&Map(), end);
    QTest::mouseClick(&Map(), Qt::LeftButton, {}, end);

    TEllipsisLabel& file = *Form->tbxFileName;
    ASSERT_EQ(file.Caption().toStdWString(), name);
    EXPECT_EQ(file.toolTip().toStdWString(), name) << "the whole name";
    const QString shown = file.text();
    EXPECT_LT(shown.size(), file.Caption().size()) << "the window is too narrow for it";
    EXPECT_TRUE(shown.startsWith(QStringLiteral("DY1801_"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("repeat.raw"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_LE(file.fontMetrics().horizontalAdvance(shown), file.contentsRect().width());

    // The position (with its hemisphere letters) and the times are whole.
    for (QLabel* field : {Form->tbxStatusPosition, Form->tbxStartDateTime, Form->tbxStopDateTime,
                          static_cast<QLabel*>(Form->tbxDataType)})
    {
        EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), field->contentsRect().width())
            << field->objectName().toStdString() << ": " << field->text().toStdString();
        EXPECT_TRUE(field->isVisible()) << field->objectName().toStdString();
    }
    EXPECT_TRUE(Form->tbxStatusPosition->text().endsWith(QLatin1Char('W')));
    // Wide enough for any position at this precision, so that it does not jump as the pointer moves.
    const QString widest = QString::fromStdWString(
        Map().GetProjection()->FormatPosition(VGeoPoint(-179.5, -89.5), Map().PositionDecimals));
    EXPECT_GE(Form->tbxStatusPosition->contentsRect().width(),
              Form->tbxStatusPosition->fontMetrics().horizontalAdvance(widest));
    Ostrolux::Test::SaveScreenGrab(*Form);
    Ostrolux::Test::SaveScreenGrab(*Form->statusBarPanel, QStringLiteral("MainFormMapHost.StatusBar"));

    // An empty spot gives the hint back.
    const QPoint open = PixelOf(47.0, -60.0);
    QTest::mouseMove(&Map(), open);
    QTest::mouseClick(&Map(), Qt::LeftButton, {}, open);
    EXPECT_TRUE(file.Caption().isEmpty());
    EXPECT_EQ(file.toolTip(), QStringLiteral("File name"));
}

TEST_F(MainFormMapHost, ZoomInZoomsToTheSelectionAndTheFilterFollows)
{
    ClickUseMapExtents();
    ResetCounts();
    const QPoint from = PixelOf(46.0, -67.0);
    const QPoint to = PixelOf(43.0, -63.5);
    SelectAndOpenMenu(from, to);
    EXPECT_EQ(QueriesStarted, 0) << "a selection leaves the view";
    ASSERT_TRUE(Map().mnuZoomIn->isEnabled());
    Map().mnuZoomIn->trigger();
    Map().PopupMenu->hide();
    WaitIdle();

    EXPECT_FALSE(Map().HasSelection());
    const VDoubleRect box = Form->mapView->GetExtents();
    EXPECT_LE(box.MinX, -67.0);
    EXPECT_GE(box.MaxX, -63.5);
    EXPECT_LE(box.MinY, 43.0);
    EXPECT_GE(box.MaxY, 46.0);
    EXPECT_LT(box.MaxX - box.MinX, 16.0 / 2) << "zoomed in";
    EXPECT_EQ(QueriesStarted, 1);
    ExpectFilterHoldsTheView();
    EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"north.raw"}));
}

TEST_F(MainFormMapHost, OpenInQuorvaneStartsItWithTheTracksOfTheSelection)
{
    std::vector<std::pair<std::wstring, std::vector<std::wstring>>> starts;
    const VScopedProcessStart start(
        [&](const std::wstring& program, const std::vector<std::wstring>& arguments)
        {
            starts.emplace_back(program, arguments);
            return true;
        });
    const Ostrolux::Test::VTempFolder programs;
    const std::wstring quorvane = Ostrolux::Test::InstallStandInQuorvane(programs, 12);

    // Over both tracks of the view: both open, the folder's first file with its path.
    SelectAndOpenMenu(PixelOf(46.0, -70.0), PixelOf(40.0, -63.0));
    ASSERT_TRUE(Map().mnuOpenInQuorvane->isEnabled());
    Map().mnuOpenInQuorvane->trigger();
    Map().PopupMenu->hide();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].first, quorvane);
    std::vector<std::wstring> expected;
    for (const VDBDataFile& row : Form->ViewModel.DataFiles)
        if (row.FileName != L"far.raw")
            expected.push_back(expected.empty() ? row.FileLocation + row.FileName : row.FileName);
    EXPECT_EQ(starts[0].second, expected);
    EXPECT_TRUE(Map().HasSelection()) << "the selection stays";
    EXPECT_TRUE(Boxes.Calls().empty());
}

} // namespace
} // namespace Ostrolux

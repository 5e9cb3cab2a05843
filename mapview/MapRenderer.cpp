/*
 * Shows a map in a Qt widget, either a vector map file or tiles from a WMS server, with each host
 * data file's GPS track drawn over it, a zoom slider and buttons, a rubber-band selection and a
 * context menu. Painting composes three cached images: the background (map file or WMS layer), the
 * tracks, and the frame that joins them with the zoom panel and selection. InvalidateMap marks
 * only the track image stale and InvalidateAll marks all three; ComposeFrame rebuilds only the
 * images whose valid rectangle is empty. The projection is created on first use by GetProjection,
 * which then fits it through UpdateView, and every view change cancels pending tile requests and
 * clears the completion flags so the next paint collects tiles again. WMS tiles arrive over
 * several paints: the first paint of a view queues downloads, the map's changed callback triggers
 * repaints, and later paints pick up what arrived until the view is complete.
 */
#include "mapview/MapRenderer.h"

#include "foundation/files/File.h"
#include "foundation/files/FileSystem.h"
#include "foundation/math/Numeric.h"
#include "foundation/system/Log.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Format.h"
#include "foundation/text/Strings.h"
#include "map/MapFile.h"
#include "mapview/FormMapProperties.h"
#include "toolkit/dialogs/MessageBox.h"
#include "toolkit/drawing/AlphaCanvas.h"
#include "toolkit/drawing/PaletteSystemColors.h"
#include "toolkit/drawing/TextBadge.h"
#include "toolkit/label/MarkupEscape.h"
#include "wms/WMSServerInfo.h"
#include "wms/WMSTile.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace Ostrolux
{

namespace
{

// Caption of every message box opened through ShowMapMessage.
constexpr const wchar_t* MapMessageCaption = L"Ostrolux";
// Every bounding box the view asks the tile source for is in this CRS, and DrawWmsTile transforms
// each tile's box into it, so longitude always comes first.
constexpr const wchar_t* WmsViewCrs = L"CRS:84";

// A screen coordinate cut towards zero when an int holds it.
bool FitsInt(double v)
{
    // Both bounds are exclusive and NaN fails both comparisons, so NaN, infinities and exactly
    // -2147483648 all count as not fitting.
    return v < 2147483647.0 && v > -2147483648.0;
}

bool IsWithinWorld(double longitude)
{
    // Inclusive on both ends; NaN gives false.
    return longitude >= -180 && longitude <= 180;
}

// Holds a replacement for the map settings dialog, built on first call and shared; while it is
// empty ShowMapSettings falls back to ShowFormMapProperties.
VMapSettingsDialogFunction& MapSettingsDialog()
{
    static VMapSettingsDialogFunction function;
    return function;
}

// Holds a re-entry flag set for the life of the scope, cleared on the way out (exceptions included).
class VReentryGuard
{
public:
    explicit VReentryGuard(bool& flag) : Flag(flag) { Flag = true; }
    ~VReentryGuard() { Flag = false; }
    VReentryGuard(const VReentryGuard&) = delete;
    VReentryGuard& operator=(const VReentryGuard&) = delete;

private:
    // Refers to the caller's flag, so the guard must not outlive the object that owns that flag.
    bool& Flag;
};

// The zoom commands' glyphs: a magnifier with a plus, with a minus, and one over a framed world.
QIcon MapGlyph(int resource)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 60, 110);
    if (resource == VMapRenderer::UnzoomGlyph)
    {
        painter.setPen(QPen(ink, 1));
        painter.setBrush(QColor(204, 250, 255));
        painter.drawRect(QRectF(0.5, 2.5, 12, 9));
        painter.setBrush(QColor(170, 230, 170));
        painter.drawEllipse(QRectF(3, 4.5, 6, 5));
    }
    painter.setPen(QPen(ink, 1.6));
    painter.setBrush(QColor(255, 255, 255, 200));
    // The unzoom glyph has a smaller lens at the lower right so the framed world stays visible
    // behind it.
    const QRectF lens =
        resource == VMapRenderer::UnzoomGlyph ? QRectF(6.5, 6.5, 6, 6) : QRectF(1.5, 1.5, 9, 9);
    painter.drawEllipse(lens);
    painter.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap));
    // The handle starts 1.2 px inside the lens's lower-right bounding corner and runs to (14.5,
    // 14.5), near the icon's corner.
    painter.drawLine(lens.bottomRight() - QPointF(1.2, 1.2), QPointF(14.5, 14.5));
    painter.setPen(QPen(ink, 1.4));
    // Any value other than the unzoom glyph gets the horizontal bar, and only the zoom-in glyph
    // adds the vertical one, so an unknown value looks like zoom-out.
    if (resource != VMapRenderer::UnzoomGlyph)
    {
        const QPointF c = lens.center();
        painter.drawLine(c - QPointF(2.5, 0), c + QPointF(2.5, 0));
        if (resource == VMapRenderer::ZoomInGlyph)
            painter.drawLine(c - QPointF(0, 2.5), c + QPointF(0, 2.5));
    }
    painter.end();
    return QIcon(pixmap);
}

// Tiles told apart by their requests; the first of equal ones stays.
void RemoveDuplicateTiles(IWmsTileSource& source, VWMSTileList& tiles)
{
    // Each tile is compared with every tile already kept, so the cost grows with the square of the
    // list length; the order of the kept tiles is the input order.
    VWMSTileList unique;
    for (const VRefCountPtr<VWMSTile>& tile : tiles)
    {
        const VWMSTileRequest& request = source.GetTileRequest(tile);
        const bool seen = std::any_of(unique.begin(), unique.end(),
                                      [&](const VRefCountPtr<VWMSTile>& other)
                                      { return source.GetTileRequest(other) == request; });
        if (!seen)
            unique.push_back(tile);
    }
    tiles = std::move(unique);
}

// The track markers are always centred on a whole pixel, so each looks the same wherever it lands:
// drawn once into a small image and copied, which spares a stroke per track. The pixel (p.x, p.y)
// lies at (MarkerSpriteOffset, MarkerSpriteOffset) of the image.
constexpr int MarkerSpriteOffset = 9;

QImage MarkerSprite(bool circle)
{
    // The sprite is 19 by 19 pixels, so the centre pixel (9, 9) has nine pixels on each side for
    // the 2-pixel pen.
    QImage sprite(2 * MarkerSpriteOffset + 1, 2 * MarkerSpriteOffset + 1,
                  QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::transparent);
    QPainter painter(&sprite);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ToQColor(VMapRenderer::MarkerColor), 2));
    painter.setBrush(Qt::NoBrush);
    const double c = MarkerSpriteOffset;
    // The end circle: the ellipse (x - 7, y - 7, x + 8, y + 8); the start square: the rectangle
    // (x - 6, y - 6, x + 7, y + 7).
    if (circle)
        painter.drawEllipse(QPointF(c + 0.5, c + 0.5), 7, 7);
    else
        painter.drawRect(QRectF(c - 6, c - 6, 13, 13));
    return sprite;
}

const QImage& EndMarkerSprite()
{
    // Drawn on first use and shared by every renderer afterwards.
    static const QImage sprite = MarkerSprite(true);
    return sprite;
}

const QImage& StartMarkerSprite()
{
    static const QImage sprite = MarkerSprite(false);
    return sprite;
}

// One part of the view: the world box asked of the tile source and the pixel rectangle of the
// layer bitmap that box fills.
struct VSubView
{
    VWMSBoundingBox Box;
    VIntRect Pixels;
};

} // namespace

// ---- VRubberBand

void VRubberBand::SetSelection(const VIntRect& rect)
{
    // Corners are sorted whatever order they come in, e.g. (50, 40, 10, 20) becomes (10, 20, 50,
    // 40).
    Rect = VIntRect(std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                    std::max(rect.left, rect.right), std::max(rect.top, rect.bottom));
    // The selection is stored as finished, not tracking, and visible, with its anchor at the
    // sorted top-left corner.
    Anchor = Rect.TopLeft();
    Tracking = false;
    Finished = true;
    HasSelection = true;
    Visible = true;
    if (Owner != nullptr)
        Owner->update();
}

std::array<std::pair<VIntPoint, VIntPoint>, 4> VRubberBand::GetEdges() const
{
    // Sorted again because Rect can be set without going through SetSelection.
    const VIntRect r(std::min(Rect.left, Rect.right), std::min(Rect.top, Rect.bottom),
                     std::max(Rect.left, Rect.right), std::max(Rect.top, Rect.bottom));
    // The edges run top (right to left), left (top to bottom), bottom (left to right), right
    // (bottom to top), each starting where the previous ends; Draw relies on edges[1].first being
    // the top-left and edges[2].second the bottom-right corner.
    return {{{VIntPoint(r.right, r.top), VIntPoint(r.left, r.top)},
             {VIntPoint(r.left, r.top), VIntPoint(r.left, r.bottom)},
             {VIntPoint(r.left, r.bottom), VIntPoint(r.right, r.bottom)},
             {VIntPoint(r.right, r.bottom), VIntPoint(r.right, r.top)}}};
}

void VRubberBand::Draw(QPainter& canvas) const
{
    if (!HasSelection || !Visible)
        return;
    const auto edges = GetEdges();
    // The translucent fill covers only the rectangle, so the layer is the rectangle's size.
    const VIntPoint origin = edges[1].first;
    const VIntPoint size = edges[2].second - origin;
    // A selection of zero width or height gets no fill, only its outline.
    if (size.x > 0 && size.y > 0)
    {
        // One pixel larger than the size because the outline is drawn on the right and bottom
        // coordinates themselves; the example gives a 41 by 21 layer.
        VAlphaCanvas layer(size.x + 1, size.y + 1);
        layer.SetPerPixelAlpha(false);
        layer.SetAlpha(64);
        VIntPoint polygon[5];
        for (int i = 0; i < 4; ++i)
            polygon[i] = edges[i].first - origin;
        // The fifth point closes the outline back at the first corner, (40, 0) in the example.
        polygon[4] = edges[3].second - origin;
        layer.FillPolygon(polygon, 5, clHighlight, false);
        layer.DrawTo(canvas, origin.x, origin.y);
    }
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setPen(QPen(Qt::black, 1));
    for (const auto& [from, to] : edges)
        canvas.drawLine(from.x, from.y, to.x, to.y);
    canvas.restore();
}

VMapSettingsDialogFunction SetMapSettingsDialogFunction(VMapSettingsDialogFunction function)
{
    // Returns the function that was set before so a caller can put it back; setting an empty
    // function brings back the default form.
    return std::exchange(MapSettingsDialog(), std::move(function));
}

// ---- Construction and destruction

VMapRenderer::VMapRenderer(QWidget* owner) : QWidget(owner)
{
    // Strong focus lets the arrow keys reach the map, and event() keeps shortcuts from taking them
    // first.
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent covers the whole widget with the composed frame, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    CreateControls();
    // Only the name is set here; nothing is read until LoadMapFile runs.
    MapFileName = GetModuleFolder() + L"WorldCoastline.shp";
    WmsMap = std::make_unique<VWMSMap>();
    // The default server list must not be empty, since front() is taken unchecked.
    WmsMap->ApplyServerInfo(GetDefaultWmsServers().front());
    WmsMap->SetApplyDefaultLayers(true);
    // The callback captures this; the destructor clears the map's callbacks before the widget
    // goes.
    WmsMap->SetChangedCallback([this] { OnWmsTilesChanged(); });
    Tiles = std::make_unique<VWmsMapTileSource>(WmsMap);
}

VMapRenderer::~VMapRenderer()
{
    // Subscriptions go first so the host can no longer call back into a widget being destroyed.
    ReleaseCapture();
    ReleaseSubscriptions();
    if (WmsMap)
    {
        // The map's callbacks and this widget's tile requests are dropped while the map and tile
        // source still exist.
        WmsMap->ClearCallbacks();
        Tiles->CancelTileRequests(this);
    }
    // Tile lists are emptied before the tile source and map they came from are released.
    CurrentTiles.clear();
    FallbackTiles.clear();
    Tiles.reset();
    WmsMap.reset();
    MapFile.reset();
    RubberBand.reset();
    Projection.reset();
    // Runs last, after everything that read the default server list.
    FreeDefaultWmsServers();
}

void VMapRenderer::CreateControls()
{
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");
    // A glyph of 0 gives a menu item without an icon.
    const auto addItem =
        [this](const char* name, const QString& caption, int glyph, void (VMapRenderer::*slot)())
    {
        QAction* action = PopupMenu->addAction(caption);
        action->setObjectName(name);
        if (glyph != 0)
            action->setIcon(MapGlyph(glyph));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // Menu commands pass aboutCursor as true and the zoom buttons pass false; ZoomIn and ZoomOut
    // hand the zoom the negation of that flag.
    mnuZoomIn = addItem("mnuZoomIn", "Zoom In", ZoomInGlyph, &VMapRenderer::ZoomInFromMouseClick);
    mnuZoomOut = addItem("mnuZoomOut", "Zoom Out", ZoomOutGlyph, &VMapRenderer::ZoomOutFromMouseClick);
    mnuUnzoom = addItem("mnuUnzoom", "Unzoom", UnzoomGlyph, &VMapRenderer::UnzoomClick);
    PopupMenu->addSeparator();
    mnuOpenInQuorvane =
        addItem("mnuOpenInQuorvane", "    Open in Quorvane", 0, &VMapRenderer::OpenMapTracksInQuorvaneClick);
    mnuSetLatLongFilter = addItem("mnuSetLatLongFilter", "    Set Geographical Position Limits", 0,
                                  &VMapRenderer::SetLatLongFilterClick);
    // Items are enabled or disabled just before the menu opens, from the state at that moment.
    connect(PopupMenu, &QMenu::aboutToShow, this, &VMapRenderer::ContextPopup);

    // Fires after 100 ms; TimerRepaintDraggingTimer stops it at its first timeout, and in this
    // file it is started only here.
    RepaintTimer = new QTimer(this);
    RepaintTimer->setObjectName("RepaintTimer");
    RepaintTimer->setInterval(100);
    connect(RepaintTimer, &QTimer::timeout, this, &VMapRenderer::TimerRepaintDraggingTimer);
    RepaintTimer->start();

    // The slider's position is 32 minus the zoom level, its top the deepest zoom.
    trackZoom = new QSlider(Qt::Vertical, this);
    trackZoom->setObjectName("trackZoom");
    trackZoom->setGeometry(10, 35, 21, 150);
    // This range holds only until OnViewChanged replaces it with the projection's own range.
    trackZoom->setRange(VMapZoomLevel::MinLevel, VMapZoomLevel::MaxLevel);
    trackZoom->setInvertedAppearance(true);
    trackZoom->setTickPosition(QSlider::NoTicks);
    // The slider and buttons stay hidden until ComposeFrame builds its first full frame.
    trackZoom->hide();
    connect(trackZoom, &QSlider::valueChanged, this, &VMapRenderer::trackZoomChange);

    // The buttons' hints have an empty short part: no tooltip.
    const auto makeButton = [this](const char* name, int top, int glyph, void (VMapRenderer::*slot)())
    {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        // The buttons sit above (y 11 to 33) and below (y 189 to 211) the slider (y 35 to 185);
        // DrawZoomPanel frames all three from these positions.
        button->setGeometry(10, top, 23, 22);
        button->setIcon(MapGlyph(glyph));
        button->setAutoRaise(true);
        // Clicking a button leaves keyboard focus on the map.
        button->setFocusPolicy(Qt::NoFocus);
        button->hide();
        connect(button, &QToolButton::clicked, this, slot);
        return button;
    };
    btnZoomIn = makeButton("btnZoomIn", 11, ZoomInGlyph, &VMapRenderer::ZoomInFromZoomSliderClick);
    btnZoomOut = makeButton("btnZoomOut", 189, ZoomOutGlyph, &VMapRenderer::ZoomOutFromZoomSliderClick);
}

// ---- Link to the main window

void VMapRenderer::SetMainForm(IMapHost* host)
{
    // Setting the same host again does nothing, so it is not subscribed twice.
    if (host == MainForm)
        return;
    ReleaseSubscriptions();
    MainForm = host;
    // A null host only detaches: the old subscriptions are already released.
    if (host == nullptr)
        return;
    // A change of data files redraws only the track image; the background is kept.
    DataFilesSubscription = host->SubscribeDataFilesChanged([this] { InvalidateMap(); });
    FilterSubscription =
        host->SubscribeFilterChanged([this](int32_t property) { OnFilterChanged(property); });
}

void VMapRenderer::ReleaseSubscriptions()
{
    // Both subscriptions are handled alike; one without a source has nothing to unsubscribe.
    for (VEventSubscription* subscription : {&DataFilesSubscription, &FilterSubscription})
    {
        if (subscription->Source != nullptr)
            subscription->Source->Unsubscribe(subscription->Id);
        *subscription = VEventSubscription();
    }
}

void VMapRenderer::OnFilterChanged(int32_t property)
{
    // Only a change of all properties or of the use-map-extents property, and only while the host
    // has that option on, makes the filter follow the view.
    if ((property == MapFilterPropertyAll || property == MapFilterPropertyUseMapExtents) &&
        MainForm != nullptr && MainForm->GetUseMapExtents())
        SetGeographicFilterFromView();
}

void VMapRenderer::SetGeographicFilterFromView()
{
    // May create the projection; its extents give longitude on X and latitude on Y.
    const VDoubleRect& view = GetProjection()->GetExtents();
    SetGeographicFilter(VGeoPoint(view.MinX, view.MinY), VGeoPoint(view.MaxX, view.MaxY));
}

VMapLoadResult VMapRenderer::SetGeographicFilter(const VGeoPoint& first, const VGeoPoint& second)
{
    // Positions are rounded to three decimals more than the view shows, e.g. 5 when
    // PositionDecimals is 2.
    const int decimals = PositionDecimals + 3;
    const VGeoPoint a = RoundToDecimals(first, decimals);
    const VGeoPoint b = RoundToDecimals(second, decimals);
    // Fails only when both longitudes lie outside -180..180; one inside is enough, and the other
    // is passed on as it is.
    if (!IsWithinWorld(a.Longitude) && !IsWithinWorld(b.Longitude))
        return VMapLoadResult::Failed(L"Unable to set Geographical Position outside of map limits.");
    // Without a host nothing is stored, yet the result is Ok; min and max make the corner order
    // irrelevant.
    if (MainForm != nullptr)
        MainForm->SetGeographicBounds(std::min(a.Latitude, b.Latitude), std::max(a.Latitude, b.Latitude),
                                      std::min(a.Longitude, b.Longitude), std::max(a.Longitude, b.Longitude));
    return VMapLoadResult::Ok();
}

// ---- View

VMapProjectionAbstract* VMapRenderer::GetProjection()
{
    // The projection is created on first use and fitted at once; UpdateView's own call to
    // GetProjection finds it set and does not recurse.
    if (!Projection)
    {
        Projection = CreateMapProjection(this, MapProjectionLegacyKind);
        UpdateView();
    }
    return Projection.get();
}

VIntPoint VMapRenderer::GetClientSize() const
{
    return VIntPoint(width(), height());
}

VIntPoint VMapRenderer::GetCursorClientPosition() const
{
    const QPoint p = mapFromGlobal(QCursor::pos());
    return VIntPoint(p.x(), p.y());
}

VGeoPoint VMapRenderer::ScreenToWorld(const VIntPoint& pixel)
{
    return GetProjection()->ScreenToWorld(pixel, ViewRect);
}

void VMapRenderer::WorldToScreenPoints(const VGeoPoint* world, VIntPoint* output, int32_t count) const
{
    // Being const, this cannot create the projection: until one exists every output point is (0,
    // 0).
    if (Projection)
        Projection->WorldToScreenPoints(world, output, count, ViewRect.Size());
    else
        std::fill(output, output + count, VIntPoint(0, 0));
}

void VMapRenderer::UpdateView()
{
    // Re-entry is possible when UpdateView runs before the projection exists: GetProjection
    // creates it and calls UpdateView, which then returns here.
    if (InUpdateView)
        return;
    const VReentryGuard guard(InUpdateView);

    const VIntRect client(0, 0, width(), height());
    // With a zero width or height nothing changes and Ready stays as it was, so no fitting happens
    // on a zero-sized widget.
    if (client.right == 0 || client.bottom == 0)
        return;
    ViewRect = client;
    VMapProjectionAbstract* projection = GetProjection();
    // The first fit is told the view is not initialised yet; later fits get true.
    projection->FitExtents(ViewInitialised, client.Size(), true);
    ViewInitialised = true;
    PositionDecimals = projection->GetPositionDecimals(client.bottom);
    // Until this is set ComposeFrame paints only the window colour.
    Ready = true;
    // Pending tiles belong to the old view, so requests are cancelled and flags cleared; the next
    // paint collects tiles anew.
    if (WmsMapActive)
    {
        Tiles->CancelTileRequests(this);
        TilesComplete.clear();
        TilesRequested.clear();
    }
    InvalidateAll();
    // The filter is left alone during panning.
    if (MainForm != nullptr && MainForm->GetUseMapExtents() && !Panning)
        SetGeographicFilterFromView();
}

void VMapRenderer::OnViewChanged()
{
    // setValue below emits valueChanged, which calls trackZoomChange; the flag makes that call
    // return before it feeds the slider value back into the zoom.
    if (InViewChanged)
        return;
    const VReentryGuard guard(InViewChanged);

    int32_t min = 0;
    int32_t max = 0;
    int32_t current = 0;
    GetProjection()->GetZoom().GetRange(min, max, current);
    trackZoom->setRange(min, max);
    // The slider shows max minus the current level: with range 0..20 and level 5 it sits at 15.
    trackZoom->setValue(max - current);
    // Called directly as well because setValue emits nothing when the value is unchanged, and the
    // buttons still need updating.
    trackZoomChange(trackZoom->value());
    if (WmsMapActive)
    {
        Tiles->CancelTileRequests(this);
        TilesComplete.clear();
        TilesRequested.clear();
    }
    PositionDecimals = GetProjection()->GetPositionDecimals(height());
    InvalidateAll();
    if (MainForm != nullptr && MainForm->GetUseMapExtents())
        SetGeographicFilterFromView();
}

void VMapRenderer::resizeEvent(QResizeEvent*)
{
    // ViewRect follows the new size before the selection and view are touched.
    ViewRect = VIntRect(0, 0, width(), height());
    // A resize during a drag ends the selection; a grab of this control is taken again.
    if (QWidget* grabber = QWidget::mouseGrabber())
    {
        if (RubberBand)
            RubberBand->ReleaseMouse();
        DeleteRubberBand();
        // The grab is taken again only when this widget held it; a grab by another widget is left
        // alone.
        if (grabber == this)
            grabMouse();
    }
    else
    {
        DeleteRubberBand();
    }
    // Refits the projection to the new size and invalidates all buffers.
    UpdateView();
}

bool VMapRenderer::event(QEvent* event)
{
    // The arrow keys reach the map before any focus navigation or shortcut sees them.
    if (event->type() == QEvent::ShortcutOverride)
    {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down)
        {
            // Accepting the override makes Qt deliver the key as a key press to this widget.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

// ---- Zoom

bool VMapRenderer::HasSelection() const
{
    return RubberBand && RubberBand->HasSelection;
}

bool VMapRenderer::CanZoomToSelection() const
{
    // Without a projection the zoom cannot be checked, so no selection zoom is offered.
    if (!HasSelection() || !Projection)
        return false;
    const VIntPoint size = RubberBand->Rect.Size();
    // The selection must be at least 2 pixels in each direction.
    return size.x > 1 && size.y > 1 && Projection->GetZoom().CanZoomIn();
}

void VMapRenderer::ZoomIn(bool aboutCursor)
{
    VMapProjectionAbstract* projection = GetProjection();
    // A usable selection wins over a step zoom.
    if (CanZoomToSelection())
    {
        if (!RubberBand->Rect.IsEmpty())
            projection->ZoomToRect(RubberBand->Rect, ViewRect);
    }
    else if (projection->GetZoom().CanZoomIn())
    {
        projection->GetZoom().ZoomIn(!aboutCursor);
    }
    // The selection is always removed, even when no zoom was possible.
    DeleteRubberBand();
}

void VMapRenderer::ZoomOut(bool aboutCursor)
{
    VMapProjectionAbstract* projection = GetProjection();
    // When zooming out is impossible the selection stays.
    if (!projection->GetZoom().CanZoomOut())
        return;
    projection->GetZoom().ZoomOut(!aboutCursor);
    DeleteRubberBand();
}

void VMapRenderer::Unzoom()
{
    VMapProjectionAbstract* projection = GetProjection();
    if (!projection->GetZoom().CanZoomOut())
        return;
    // The selection goes before the projection returns to its full view.
    DeleteRubberBand();
    projection->Unzoom();
}

VRubberBand& VMapRenderer::MakeRubberBand()
{
    // Created on demand with this widget as owner; SetSelection repaints the owner.
    if (!RubberBand)
        RubberBand = std::make_unique<VRubberBand>(this);
    return *RubberBand;
}

void VMapRenderer::DeleteRubberBand()
{
    if (!RubberBand)
        return;
    // The repaint erases the band from the frame; without a band nothing happens.
    RubberBand.reset();
    update();
}

void VMapRenderer::ZoomInFromMouseClick()
{
    ZoomIn(true);
}

void VMapRenderer::ZoomOutFromMouseClick()
{
    ZoomOut(true);
}

void VMapRenderer::UnzoomClick()
{
    Unzoom();
}

void VMapRenderer::ZoomInFromZoomSliderClick()
{
    ZoomIn(false);
}

void VMapRenderer::ZoomOutFromZoomSliderClick()
{
    ZoomOut(false);
}

void VMapRenderer::trackZoomChange(int position)
{
    const VMapZoomLevel& zoom = GetProjection()->GetZoom();
    // Button states follow the zoom even when called from OnViewChanged.
    btnZoomIn->setEnabled(zoom.CanZoomIn());
    btnZoomOut->setEnabled(zoom.CanZoomOut());
    if (InViewChanged)
        return;
    int32_t min = 0;
    int32_t max = 0;
    int32_t current = 0;
    zoom.GetRange(min, max, current);
    // The position converts back to a level: max 20 and position 15 give level 5.
    GetProjection()->GetZoom().SetValue(max - position);
}

void VMapRenderer::TimerRepaintDraggingTimer()
{
    // TimerRepaint lets DrawWmsLayer collect tiles even while panning.
    TimerRepaint = true;
    MarkBackground();
    update();
    // Stopped at once, so each start gives one timed repaint.
    RepaintTimer->stop();
}

// ---- Map sources

VMapLoadResult VMapRenderer::SetMapFile(const std::wstring& path)
{
    // A new path, or any path while the WMS map is active, reloads; the same path while the file
    // map is shown is left as it is.
    if (path != MapFileName || WmsMapActive)
    {
        MapFileName = path;
        WmsMapActive = false;
        return LoadMapFile();
    }
    return VMapLoadResult::Ok();
}

VMapLoadResult VMapRenderer::LoadMapFile()
{
    // Errors may be shown again for whatever source comes next.
    WmsErrorsShown = false;
    // The background changes whatever the outcome: a file that fails draws nothing.
    InvalidateAll();
    // A blank name means no map file: the background shows only its colour and the result is Ok.
    if (IsBlank(MapFileName))
    {
        MapFile.reset();
        return VMapLoadResult::Ok();
    }
    // The old map is released before the new one is created.
    MapFile.reset();
    MapFile = CreateMapFile(MapFileName);
    if (!MapFile)
        return VMapLoadResult::Failed(Format(L"Map file '%s' is not supported.", MapFileName));
    std::wstring errorText;
    // A file that fails to load stays in MapFile; only the error text is returned.
    if (!MapFile->Load(errorText))
        return VMapLoadResult::Failed(errorText);
    return VMapLoadResult::Ok();
}

VMapLoadResult VMapRenderer::SetWmsMap(const std::wstring& name)
{
    // Only a new name changes servers; the current name merely makes the WMS map active.
    if (name != WmsMap->GetName())
    {
        const VWMSServerList& servers = GetDefaultWmsServers();
        const auto entry = std::find_if(servers.begin(), servers.end(),
                                        [&](const VWMSServerInfo& server) { return server.Name == name; });
        // An unknown name fails with nothing changed.
        if (entry == servers.end())
            return VMapLoadResult::Failed(L"The wms map \"" + name + L"\" does not exist.");
        // Downloads are reset while the old server is still applied.
        if (Tiles->IsDownloadingTiles())
            ResetWmsTiles(true);
        WmsMapActive = true;
        WmsErrorsShown = false;
        WmsMap->ApplyServerInfo(*entry);
        WmsMap->SetApplyDefaultLayers(true);
        // The callback is set again after the server info is applied.
        WmsMap->SetChangedCallback([this] { OnWmsTilesChanged(); });
        InvalidateAll();
        return VMapLoadResult::Ok();
    }
    // The same map made active again only needs a redraw; capabilities are requested by
    // RefreshWmsCapabilities.
    if (!WmsMapActive)
    {
        WmsMapActive = true;
        InvalidateAll();
    }
    return VMapLoadResult::Ok();
}

void VMapRenderer::RefreshWmsCapabilities()
{
    if (!WmsMapActive)
        return;
    // The map is enabled so DrawBackground draws the layer; the result arrives through
    // OnWmsCapabilitiesReceived.
    WmsMap->Enabled = true;
    WmsMap->RequestCapabilities([this](bool success) { OnWmsCapabilitiesReceived(success); });
}

void VMapRenderer::OnWmsCapabilitiesReceived(bool success)
{
    // Errors appear once until WmsErrorsShown is cleared again.
    if (!success && !WmsErrorsShown)
        ShowWmsErrors();
    // Queue the tiles of the whole view ahead of the first paint.
    const VIntRect rect(0, 0, width(), height());
    if (rect.IsEmpty())
        return;
    VMapProjectionAbstract* projection = GetProjection();
    // The corners of the client area give the box's west, north, east and south bounds in the
    // order used by DrawWmsLayer.
    const VGeoPoint topLeft = projection->ScreenToWorld(rect.TopLeft(), rect);
    const VGeoPoint bottomRight = projection->ScreenToWorld(rect.BottomRight(), rect);
    const VWMSBoundingBox box(topLeft.Longitude, topLeft.Latitude, bottomRight.Longitude,
                              bottomRight.Latitude, WmsViewCrs);
    VWMSTileList tiles;
    // The collected list is thrown away: the call only queues downloads, without fallback tiles
    // and as a first request, not a repeated one.
    Tiles->CollectTiles(this, rect, box, tiles, nullptr, false);
}

void VMapRenderer::OnWmsTilesChanged()
{
    if (!WmsMap)
        return;
    // Once the current map's view is complete, further changes cause no repaint; a map with no
    // entry yet is repainted.
    const auto complete = TilesComplete.find(WmsMap->GetId());
    if (complete != TilesComplete.end() && complete->second)
        return;
    MarkBackground();
    update();
    trackZoom->update();
}

void VMapRenderer::ShowWmsErrors()
{
    const std::vector<VWMSError> errors = WmsMap->GetErrors();
    // Nothing is shown without errors, without a host or while the map page is hidden; the errors
    // then stay for a later call.
    if (errors.empty() || MainForm == nullptr || !MainForm->IsMapPageVisible())
        return;
    // Only the last error is shown, then all are cleared.
    ShowInputError(this, errors.back().Message);
    WmsMap->ClearErrors();
    WmsErrorsShown = true;
}

int VMapRenderer::ShowMapMessage(const std::wstring& markup, uint32_t flags)
{
    return ShowMessageDialog(nullptr, VMarkupText(markup), flags, MapMessageCaption, nullptr);
}

void VMapRenderer::ShowMapSettings()
{
    const VMapSettingsDialogFunction& dialog = MapSettingsDialog();
    // Only an accepted dialog changes anything; afterwards WmsMapActive decides between resetting
    // tiles and reloading the file.
    const int result = dialog ? dialog(this, WmsMap, MapFileName, WmsMapActive)
                              : ShowFormMapProperties(this, WmsMap, MapFileName, WmsMapActive);
    if (result != QDialog::Accepted)
        return;
    // A map is created again if none is held after the dialog.
    if (!WmsMap)
        WmsMap = std::make_unique<VWMSMap>();
    if (WmsMapActive)
    {
        WmsErrorsShown = false;
        WmsMap->SetChangedCallback([this] { OnWmsTilesChanged(); });
        // Releases the held tiles so the new settings fetch them again.
        ResetWmsTiles(true);
    }
    else
    {
        const VMapLoadResult loaded = LoadMapFile();
        if (!loaded.Success)
        {
            // The error text may carry a path: it is text, not mark-up.
            const std::wstring question =
                EscapeMarkup(loaded.ErrorText) + L"\n\r" + L"Do you wish to load default WMS map?";
            // Accepting switches to the first default server and asks for its capabilities;
            // declining leaves the failed file map in place.
            if (ShowMapMessage(question, MB_YESNO | MB_ICONERROR) == IDYES)
            {
                if (Tiles->IsDownloadingTiles())
                    ResetWmsTiles(true);
                WmsMapActive = true;
                WmsErrorsShown = false;
                WmsMap->ApplyServerInfo(GetDefaultWmsServers().front());
                WmsMap->SetApplyDefaultLayers(true);
                WmsMap->RequestCapabilities([this](bool success) { OnWmsCapabilitiesReceived(success); });
            }
        }
    }
    // Every accepted outcome redraws all three buffers.
    InvalidateAll();
}

// ---- Commands

void VMapRenderer::OpenMapTracksInQuorvaneClick()
{
    if (!HasSelection() || MainForm == nullptr)
        return;
    // The selection's corners become world positions; min and max below make their order
    // irrelevant.
    const VGeoPoint a = ScreenToWorld(RubberBand->Rect.TopLeft());
    const VGeoPoint b = ScreenToWorld(RubberBand->Rect.BottomRight());
    // One corner within -180..180 is enough to open the selection.
    if (IsWithinWorld(a.Longitude) || IsWithinWorld(b.Longitude))
        MainForm->OpenMapTracksInQuorvane(std::min(a.Latitude, b.Latitude), std::max(a.Latitude, b.Latitude),
                                          std::min(a.Longitude, b.Longitude),
                                          std::max(a.Longitude, b.Longitude));
    else
        ShowMapMessage(L"Selection must be within -180 and 180 degrees.", MB_ICONERROR);
}

void VMapRenderer::SetLatLongFilterClick()
{
    if (!HasSelection())
        return;
    const VGeoPoint a = ScreenToWorld(RubberBand->Rect.TopLeft());
    const VGeoPoint b = ScreenToWorld(RubberBand->Rect.BottomRight());
    // The filter is rounded and checked in SetGeographicFilter; its error text goes straight into
    // the message box.
    const VMapLoadResult result = SetGeographicFilter(a, b);
    if (!result.Success)
        ShowMapMessage(result.ErrorText, MB_ICONERROR);
}

void VMapRenderer::ContextPopup()
{
    const VMapZoomLevel& zoom = GetProjection()->GetZoom();
    mnuZoomIn->setEnabled(zoom.CanZoomIn());
    mnuZoomOut->setEnabled(zoom.CanZoomOut());
    // Unzoom is enabled exactly when zooming out is, matching the check in Unzoom.
    mnuUnzoom->setEnabled(zoom.CanZoomOut());
    const bool selection = HasSelection();
    // The analysis program is looked up in the registry only when there is a selection to open.
    mnuOpenInQuorvane->setEnabled(selection && MainForm != nullptr && MainForm->IsQuorvaneAvailable());
    // Disabled while the filter follows the view, since view changes would set it again from the
    // extents.
    mnuSetLatLongFilter->setEnabled(MainForm != nullptr && !MainForm->GetUseMapExtents() && selection);
}

void VMapRenderer::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu opens without blocking at the event's global position; ContextPopup runs just
    // before it shows.
    PopupMenu->popup(event->globalPos());
}

// ---- Painting

void VMapRenderer::InvalidateMap()
{
    // Only the track image is redrawn on the next paint; the background keeps its pixels.
    MarkBuffer(TrackBuffer);
    update();
}

void VMapRenderer::InvalidateAll()
{
    InvalidateMap();
    MarkBuffer(BackgroundBuffer);
    MarkBuffer(FrameBuffer);
    update();
    // The slider is repainted only when it and this widget are shown.
    if (isVisible() && trackZoom->isVisible())
        trackZoom->update();
}

void VMapRenderer::MarkBuffer(VDibSection& buffer)
{
    // A buffer not yet created is left for ComposeFrame to create.
    if (!buffer.IsCreated())
        return;
    // An empty valid rectangle marks the buffer stale, so ComposeFrame redraws it.
    buffer.GetValidRect().SetEmpty();
    const VIntPoint size = ViewRect.Size();
    // A buffer of another size than the view is destroyed and made again at the right size by the
    // next paint.
    if (buffer.GetWidth() != size.x || buffer.GetHeight() != size.y)
        buffer.Destroy();
}

void VMapRenderer::SetWmsTileSource(std::unique_ptr<IWmsTileSource> source)
{
    // A null source installs a new default source on the current WMS map.
    Tiles = source ? std::move(source) : std::make_unique<VWmsMapTileSource>(WmsMap);
}

void VMapRenderer::ResetWmsTiles(bool releaseTiles)
{
    // Nothing happens while the file map is shown.
    if (!WmsMapActive)
        return;
    // Requests are cancelled before the tiles are handed back.
    Tiles->CancelTileRequests(this);
    if (releaseTiles)
    {
        for (auto* tables : {&CurrentTiles, &FallbackTiles})
        {
            for (auto& [id, tiles] : *tables)
            {
                for (const VRefCountPtr<VWMSTile>& tile : tiles)
                {
                    // A tile without image is dropped, so that it is fetched again.
                    if (Tiles->TileHasImage(tile))
                        Tiles->CacheTile(tile);
                    else
                        Tiles->RemoveCachedTile(tile);
                }
            }
            // Both tables are emptied after their tiles were handed back.
            tables->clear();
        }
    }
    // Completion flags are always cleared, so the next paint requests tiles again; with
    // releaseTiles false the tile lists are kept.
    TilesComplete.clear();
    TilesRequested.clear();
}

void VMapRenderer::paintEvent(QPaintEvent*)
{
    // The whole frame is drawn whatever region needs painting; the widget is opaque, so every
    // pixel must be covered.
    const QImage& frame = ComposeFrame();
    QPainter painter(this);
    painter.drawImage(0, 0, frame);
}

const QImage& VMapRenderer::ComposeFrame()
{
    // An empty image stands for no frame; QPainter draws nothing from it.
    static const QImage none;
    // A nested call gets the last frame, or the empty image when there is none.
    if (InPaint)
        return FrameBuffer.IsCreated() ? FrameBuffer.GetBitmap() : none;
    const VReentryGuard guard(InPaint);

    const VIntRect client(0, 0, width(), height());
    const VIntPoint size = client.Size();
    // Before the first successful UpdateView the frame is only the window colour at the client
    // size.
    if (!Ready)
    {
        if (!FrameBuffer.IsCreated() || FrameBuffer.GetWidth() != size.x || FrameBuffer.GetHeight() != size.y)
        {
            FrameBuffer.Destroy();
            FrameBuffer.Create32(size.x, size.y, false);
        }
        FrameBuffer.GetBitmap().fill(ToQColor(clWindow));
        return FrameBuffer.GetBitmap();
    }
    ViewRect = client;
    // A client area of 1 pixel or less in either direction gives the empty image.
    if (size.x <= 1 || size.y <= 1)
        return none;
    // Created here because DrawBackground and DrawTrack dereference Projection without checking
    // it.
    GetProjection();

    // A buffer of another size than the client area goes; each is made at the size of this paint.
    for (VDibSection* buffer : {&FrameBuffer, &BackgroundBuffer, &TrackBuffer})
    {
        if (buffer->IsCreated() && (buffer->GetWidth() != size.x || buffer->GetHeight() != size.y))
            buffer->Destroy();
        // A buffer that cannot be created leaves the frame empty for this paint.
        if (!buffer->IsCreated() && !buffer->Create32(size.x, size.y, false))
            return none;
    }

    if (BackgroundBuffer.GetValidRect().IsEmpty())
    {
        QImage& background = BackgroundBuffer.GetBitmap();
        background.fill(ToQColor(BackgroundColor));
        QPainter canvas(&background);
        canvas.setRenderHint(QPainter::Antialiasing);
        // The canvas keeps the solid brush of the fill: map polygons take its style.
        canvas.setBrush(ToQColor(BackgroundColor));
        DrawBackground(canvas, size);
        // Marks the background fresh until MarkBuffer clears it again.
        BackgroundBuffer.GetValidRect() = client;
    }
    if (TrackBuffer.GetValidRect().IsEmpty())
    {
        QImage& tracks = TrackBuffer.GetBitmap();
        // Transparent, so the background shows through everywhere no track is drawn.
        tracks.fill(Qt::transparent);
        QPainter canvas(&tracks);
        canvas.setRenderHint(QPainter::Antialiasing);
        DrawTracks(canvas, size);
        TrackBuffer.GetValidRect() = client;
    }

    QImage& frame = FrameBuffer.GetBitmap();
    {
        QPainter canvas(&frame);
        // Source mode copies the background's pixels, alpha included, over the whole frame;
        // SourceOver then blends the tracks on top.
        canvas.setCompositionMode(QPainter::CompositionMode_Source);
        canvas.drawImage(0, 0, BackgroundBuffer.GetBitmap());
        canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
        canvas.drawImage(0, 0, TrackBuffer.GetBitmap());
        // Shown from the first full frame on; until then DrawZoomPanel does nothing.
        btnZoomIn->show();
        btnZoomOut->show();
        trackZoom->show();
        // The panel is painted into the frame, and the slider and buttons paint above it as child
        // widgets.
        DrawZoomPanel(canvas, ZoomPanelFrameColor);
        if (RubberBand)
            RubberBand->Draw(canvas);
    }
    FrameBuffer.GetValidRect() = client;
    return frame;
}

void VMapRenderer::DrawBackground(QPainter& canvas, const VIntPoint& size)
{
    if (WmsMapActive)
    {
        // A map that is not enabled shows the plain background.
        if (WmsMap->Enabled)
            DrawWmsLayer(canvas, size);
        return;
    }
    if (!MapFile)
        return;
    try
    {
        // Only VFileError is caught; the file draws with the projection's current extents.
        MapFile->Draw(this, canvas, Projection->GetExtents());
    }
    catch (const VFileError& error)
    {
        // The file went after it was loaded: it draws nothing from now on.
        MapFile->Failed = true;
        ReportDrawingFailure(L"Failed to open file '" + MapFile->FileName + L"'.\n" +
                             Utf8ToWide(error.what()));
    }
}

void VMapRenderer::ReportDrawingFailure(const std::wstring& text)
{
    // The log gets the text when one is present.
    if (VLog* log = CurrentLog)
        log->Write(LogLevel::Error, L"Drawing the map failed: " + text);
    // The message box opens from the event loop after the paint returns, not inside it; with this
    // as context, the call is dropped if the widget is destroyed first.
    QTimer::singleShot(
        0, this, [text] { ShowMapMessage(VMarkupText::FromPlainText(text).GetMarkup(), MB_ICONERROR); });
}

void VMapRenderer::DrawTracks(QPainter& canvas, const VIntPoint& size)
{
    // Without a host there are no tracks.
    if (MainForm == nullptr)
        return;
    size_t k = 0;
    // k counts only files with GPS data, so the colours cycle over drawn tracks: with three
    // colours, four non-empty files get colours 0, 1, 2, 0.
    for (const VDBDataFile& row : MainForm->GetDataFiles())
    {
        if (row.GpsFixes.empty())
            continue;
        DrawTrack(canvas, size, row.GpsFixes, true, TrackColors[k % TrackColors.size()]);
        ++k;
    }
}

void VMapRenderer::DrawTrack(QPainter& canvas, const VIntPoint& size, const std::vector<VGpsFix>& fixes,
                             bool startMarker, TColor color)
{
    const size_t n = fixes.size();
    if (n < 1)
        return;
    // ComposeFrame made sure the projection exists before this runs.
    const VMapProjectionAbstract& projection = *Projection;
    // A position outside the int range, or NaN, becomes (-1, -1) instead of an overflowing cast: x
    // = 3e9 gives (-1, -1).
    const auto pixelOf = [&](const VScreenPoint& s)
    {
        if (FitsInt(s.x) && FitsInt(s.y))
            return VIntPoint(static_cast<int32_t>(s.x), static_cast<int32_t>(s.y));
        return VIntPoint(-1, -1);
    };
    // Clamps instead, so the points where the track meets ±180 always get a pixel.
    const auto edgePixel = [&](const VGeoPoint& w)
    {
        const VScreenPoint s = projection.WorldToScreen(w, size);
        return VIntPoint(static_cast<int32_t>(std::clamp(s.x, -2147483648.0, 2147483647.0)),
                         static_cast<int32_t>(std::clamp(s.y, -2147483648.0, 2147483647.0)));
    };

    size_t step = 1;
    // VisiblePointCount holds what the previous DrawTrack call counted; when panning after more
    // than 2000 visible points the track is sampled: 50000 points give a step of 50, about 1000
    // drawn.
    if (Panning && VisiblePointCount > 2000)
        step = std::max<size_t>(n / 1000, 1);
    VisiblePointCount = 0;

    // Segments and Lines are cleared and refilled for each track, so their storage is kept between
    // calls.
    Segments.clear();
    VIntPoint current;
    VIntPoint start(-1, -1);
    VGeoPoint previousWorld;
    VScreenPoint previousScreen;
    size_t last = 0;
    const auto lineTo = [&](const VIntPoint& p)
    {
        // A segment to the same pixel is skipped, but the current point always moves.
        if (p != current)
            Segments.emplace_back(current, p);
        current = p;
    };
    for (size_t i = 0; i < n; i += step)
    {
        last = i;
        const VGeoPoint w(fixes[i].Longitude, fixes[i].Latitude);
        const VScreenPoint s = projection.WorldToScreen(w, size);
        const VIntPoint p = pixelOf(s);
        // The first point only sets the start; previousWorld equal to it rules out a crossing.
        if (i == 0)
        {
            current = p;
            start = p;
            previousWorld = w;
        }
        if (ViewRect.Contains(p))
            VisiblePointCount += static_cast<int32_t>(step);

        const VGeoPoint& v = previousWorld;
        // A crossing can happen only when the two longitudes have opposite signs and neither is
        // zero.
        if (v.Longitude != w.Longitude && v.Longitude != 0 && w.Longitude != 0 &&
            (v.Longitude < 0) != (w.Longitude < 0))
        {
            const double negative = std::min(v.Longitude, w.Longitude);
            const double positive = std::max(v.Longitude, w.Longitude);
            // The branch compares the direct longitude difference with a gap taken through the
            // normalised negative longitude; when it is taken the track goes across ±180.
            if (std::fabs(w.Longitude - v.Longitude) > NormalizeAngle360(negative) - positive)
            {
                // e1 is the edge on the new point's side: going from 170 to -170, e1 is -180.
                const double e1 = w.Longitude < 0 ? -180 : 180;
                const double latitude =
                    InterpolateAngular(v.Longitude, w.Longitude, v.Latitude, w.Latitude, e1);
                // The line runs to the edge on the old point's side (180 in the example), then the
                // pen jumps to the opposite edge without a segment.
                lineTo(edgePixel(VGeoPoint(-e1, latitude)));
                current = edgePixel(VGeoPoint(e1, latitude));
            }
        }
        // A point adds a segment only when its rounded pixel differs from the previous sample's,
        // or when it is the first or the last point; the last is forced only when the sampling
        // lands on it.
        if (i == 0 || i == n - 1 || RoundHalfAwayFromZero(s.x) != RoundHalfAwayFromZero(previousScreen.x) ||
            RoundHalfAwayFromZero(s.y) != RoundHalfAwayFromZero(previousScreen.y))
            lineTo(p);
        previousWorld = w;
        previousScreen = s;
    }

    const QColor ink = ToQColor(color);
    if (!Segments.empty())
    {
        // Separate segments with round caps join as a polyline would, at a fraction of its cost.
        canvas.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Segments wholly outside the client area (with the pen's margin) are passed over.
        const VIntRect visible(ViewRect.left - 2, ViewRect.top - 2, ViewRect.right + 2, ViewRect.bottom + 2);
        // Each kept segment needs both ends on the same side outside the margin to be dropped;
        // segments that only cross the area are kept.
        Lines.clear();
        for (const auto& [from, to] : Segments)
        {
            if ((from.x < visible.left && to.x < visible.left) ||
                (from.x > visible.right && to.x > visible.right) ||
                (from.y < visible.top && to.y < visible.top) ||
                (from.y > visible.bottom && to.y > visible.bottom))
                continue;
            // The half-pixel shift puts the line on pixel centres, where the marker sprites are
            // centred too.
            Lines.emplace_back(from.x + 0.5, from.y + 0.5, to.x + 0.5, to.y + 0.5);
        }
        // All segments go to the painter in one call.
        canvas.drawLines(Lines.data(), static_cast<int>(Lines.size()));
    }

    // A track whose only sampled point is the first has no end marker.
    if (last > 0)
    {
        const VIntPoint p =
            pixelOf(projection.WorldToScreen(VGeoPoint(fixes[last].Longitude, fixes[last].Latitude), size));
        // The end marker appears only inside the view and at least 7 pixels from the start: start
        // (100, 100) and end (104, 105) are 6.4 apart, so it is left out.
        if (ViewRect.Contains(p) && p.Distance(start) >= 7.0)
        {
            // A single black pixel marks the exact end under the circle.
            canvas.fillRect(QRect(p.x, p.y, 1, 1), Qt::black);
            canvas.drawImage(p.x - MarkerSpriteOffset, p.y - MarkerSpriteOffset, EndMarkerSprite());
        }
    }
    // The start marker is drawn when the start had a pixel, even off view, where the painter clips
    // it.
    if (startMarker && start != VIntPoint(-1, -1))
        canvas.drawImage(start.x - MarkerSpriteOffset, start.y - MarkerSpriteOffset, StartMarkerSprite());
}

void VMapRenderer::DrawZoomPanel(QPainter& canvas, TColor frameColor)
{
    // Nothing is drawn before the first full frame shows the controls.
    if (btnZoomIn->isHidden())
        return;
    const QRect slider = trackZoom->geometry();
    // A 5-pixel margin around slider and buttons: from the geometry set in CreateControls the
    // panel runs from (5, 6) to (36, 216), 31 by 210 pixels.
    const VIntRect panel(slider.left() - 5, btnZoomIn->geometry().top() - 5,
                         slider.left() + slider.width() + 5,
                         btnZoomOut->geometry().top() + btnZoomOut->height() + 5);
    const VIntPoint size = panel.Size();
    VAlphaCanvas layer(size.x, size.y);
    layer.SetPerPixelAlpha(false);
    layer.SetAlpha(180);
    layer.FillRect(layer.GetBounds(), clWhite);
    layer.DrawTo(canvas, panel.left, panel.top);
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setPen(QPen(ToQColor(frameColor), 1));
    canvas.setBrush(Qt::NoBrush);
    // One pixel less in each direction because an outline with a 1-pixel pen covers one pixel past
    // the rectangle's width and height.
    canvas.drawRect(QRect(panel.left, panel.top, size.x - 1, size.y - 1));
    canvas.restore();
}

// ---- The WMS layer

void VMapRenderer::DrawWmsLayer(QPainter& canvas, const VIntPoint& size)
{
    // Tile tables and flags are keyed by the map's id, so tiles of different maps never mix.
    const int32_t id = WmsMap->GetId();
    const VMapProjectionAbstract& projection = *Projection;
    VIntRect r(0, 0, size.x, size.y);
    VGeoPoint topLeft = projection.ScreenToWorld(r.TopLeft(), r);
    VGeoPoint bottomRight = projection.ScreenToWorld(r.BottomRight(), r);

    // p1 is the world's south-west corner on screen and p2 its north-east one.
    const VDoubleRect full = Projection->GetFullExtentsCached();
    const VScreenPoint p1 = projection.WorldToScreen(VGeoPoint(full.MinX, full.MinY), size);
    const VScreenPoint p2 = projection.WorldToScreen(VGeoPoint(full.MaxX, full.MaxY), size);
    bool fullWidthVisible = false;
    // When the whole world fits across the view, the drawn area shrinks to the world's columns and
    // the box to its full longitude range.
    if (p1.x > r.left && p2.x < r.right)
    {
        r.left = static_cast<int32_t>(p1.x);
        r.right = static_cast<int32_t>(p2.x);
        topLeft.Longitude = full.MinX;
        bottomRight.Longitude = full.MaxX;
        fullWidthVisible = true;
    }
    // Screen y grows downwards: when the world's bottom and top both lie inside the view, the area
    // shrinks to the world's rows.
    if (p1.y < r.bottom && p2.y > r.top)
    {
        r.bottom = static_cast<int32_t>(p1.y);
        r.top = static_cast<int32_t>(p2.y);
        bottomRight.Latitude = full.MinY;
        topLeft.Latitude = full.MaxY;
    }

    // Sub-views: a view across the 180° meridian is asked for in two boxes within -180..180.
    std::vector<VSubView> subViews;
    // Gives the column of a longitude within the drawn area; a position that does not fit an int
    // gives the column left of it.
    const auto columnOf = [&](double longitude)
    {
        const VScreenPoint s = projection.WorldToScreen(VGeoPoint(longitude, bottomRight.Latitude), r.Size());
        return FitsInt(s.x) ? r.left + static_cast<int32_t>(s.x) : r.left - 1;
    };
    // A view running east past 180 is split at 180: a view from 170 to 190 asks for 170..180 and
    // -180..-170.
    if ((full.MinX > -180 && topLeft.Longitude < -180) || bottomRight.Longitude > 180)
    {
        const int32_t x = columnOf(180);
        subViews.push_back(
            {VWMSBoundingBox(topLeft.Longitude, topLeft.Latitude, 180, bottomRight.Latitude, WmsViewCrs),
             VIntRect(r.left, r.top, x, r.bottom)});
        subViews.push_back({VWMSBoundingBox(-180, topLeft.Latitude, bottomRight.Longitude - 360,
                                            bottomRight.Latitude, WmsViewCrs),
                            VIntRect(x, r.top, r.right, r.bottom)});
    }
    else if (full.MinX < -180 && topLeft.Longitude < -180)
    {
        const int32_t x = columnOf(-180);
        subViews.push_back({VWMSBoundingBox(topLeft.Longitude + 360, topLeft.Latitude, 180,
                                            bottomRight.Latitude, WmsViewCrs),
                            VIntRect(r.left, r.top, x, r.bottom)});
        subViews.push_back(
            {VWMSBoundingBox(-180, topLeft.Latitude, bottomRight.Longitude, bottomRight.Latitude, WmsViewCrs),
             VIntRect(x, r.top, r.right, r.bottom)});
    }
    else
    {
        subViews.push_back({VWMSBoundingBox(topLeft.Longitude, topLeft.Latitude, bottomRight.Longitude,
                                            bottomRight.Latitude, WmsViewCrs),
                            r});
    }

    QImage bitmap(size.x, size.y, QImage::Format_ARGB32_Premultiplied);
    // Outside the world's rows the layer shows the window colour; the rows of the drawn area get
    // the background colour across the full width.
    bitmap.fill(ToQColor(clWindow));
    {
        QPainter fill(&bitmap);
        fill.fillRect(QRect(0, r.top, size.x, r.bottom - r.top), ToQColor(BackgroundColor));
    }

    // Collection: the first paint of a view queues its downloads, later ones pick up what arrived.
    VWMSTileList fallback;
    // Tiles are collected only with a visible layer, and while panning only after the repaint
    // timer fired.
    if (Tiles->HasVisibleLayer() && (!Panning || TimerRepaint))
    {
        VWMSTileList collected;
        bool missing = false;
        for (const VSubView& subView : subViews)
        {
            if (subView.Pixels.IsEmpty())
                continue;
            bool m = false;
            // operator[] adds a false entry for a new id, so a new map starts with a first
            // request.
            if (!TilesRequested[id])
            {
                TilesComplete[id] = false;
                m = Tiles->CollectTiles(this, subView.Pixels, subView.Box, collected, &fallback, false);
            }
            else if (!TilesComplete[id])
            {
                // Later paints ask again for the same view until every tile is present.
                m = Tiles->CollectTiles(this, subView.Pixels, subView.Box, collected, &fallback, true);
            }
            // collected grows across sub-views and is appended each time a tile is missing;
            // RemoveDuplicateTiles drops the repeats.
            missing = missing || m;
            if (missing)
            {
                VWMSTileList& current = CurrentTiles[id];
                current.insert(current.end(), collected.begin(), collected.end());
                RemoveDuplicateTiles(*Tiles, current);
            }
        }
        // Marked after all sub-views, so each sub-view of the first paint makes a first request.
        TilesRequested[id] = true;
        // With nothing missing the view is complete: the collected tiles replace the list when
        // there are any, fallback tiles go and the remaining requests are cancelled.
        if (!missing)
        {
            TilesComplete[id] = true;
            if (!collected.empty())
                CurrentTiles[id] = collected;
            FallbackTiles[id].clear();
            Tiles->CancelTileRequests(this);
        }
    }
    if (!fallback.empty())
    {
        // Fallback tiles are drawn in ascending Zoom order; the stable sort keeps the source's
        // order among equal zooms.
        std::stable_sort(fallback.begin(), fallback.end(),
                         [&](const VRefCountPtr<VWMSTile>& a, const VRefCountPtr<VWMSTile>& b)
                         { return Tiles->GetTileRequest(a).Zoom < Tiles->GetTileRequest(b).Zoom; });
        RemoveDuplicateTiles(*Tiles, fallback);
        FallbackTiles[id] = fallback;
    }

    // Drawing: the coarser tiles first, then the view's own; each noted when it drew anywhere.
    std::vector<std::pair<VRefCountPtr<VWMSTile>, bool>> noted;
    // Tiles are merged by request, so a tile counts as drawn when any sub-view drew it.
    const auto note = [&](const VRefCountPtr<VWMSTile>& tile, bool drawn)
    {
        const VWMSTileRequest& request = Tiles->GetTileRequest(tile);
        for (auto& [held, any] : noted)
        {
            if (Tiles->GetTileRequest(held) == request)
            {
                any = any || drawn;
                return;
            }
        }
        noted.emplace_back(tile, drawn);
    };
    // The drawing loops walk copies of the lists taken here.
    const VWMSTileList fallbackTiles = FallbackTiles[id];
    const VWMSTileList currentTiles = CurrentTiles[id];
    for (const VSubView& subView : subViews)
    {
        if (subView.Pixels.IsEmpty() || !subView.Box.IsValid())
            continue;
        // Fallback tiles are skipped while panning; only the view's own tiles are drawn.
        if (!Panning)
        {
            for (const VRefCountPtr<VWMSTile>& tile : fallbackTiles)
                note(tile, DrawWmsTile(tile, bitmap, subView.Pixels, subView.Box, size));
        }
        for (const VRefCountPtr<VWMSTile>& tile : currentTiles)
            note(tile, DrawWmsTile(tile, bitmap, subView.Pixels, subView.Box, size));
    }

    if (Tiles->IsDownloadingTiles())
    {
        // The counter grows by one each paint during downloads and is shared by every renderer.
        static int paintCounter = 0;
        ++paintCounter;
        QPainter badge(&bitmap);
        badge.setRenderHint(QPainter::Antialiasing);
        DrawTextBadge(
            badge, VIntRect(ViewRect.left, ViewRect.bottom - 65, ViewRect.right, ViewRect.bottom - 40),
            paintCounter, L"Loading map tiles from " + WmsMap->GetName() + L"...", 0, clBlack, clWhite);
    }

    // Tiles that drew nowhere go back to the map: with an image into its cache, without one out of it.
    for (const auto& [tile, drawn] : noted)
    {
        if (drawn)
            continue;
        const VWMSTileRequest request = Tiles->GetTileRequest(tile);
        // Undrawn tiles leave both lists of this map before going back to the tile source.
        for (VWMSTileList* list : {&FallbackTiles[id], &CurrentTiles[id]})
        {
            std::erase_if(*list, [&](const VRefCountPtr<VWMSTile>& held)
                          { return Tiles->GetTileRequest(held) == request; });
        }
        if (Tiles->TileHasImage(tile))
            Tiles->CacheTile(tile);
        else
            Tiles->RemoveCachedTile(tile);
    }

    // A view wider than the world shows it once in full colour and half-transparent on both sides.
    if (fullWidthVisible && r.right > r.left && r.bottom > r.top)
    {
        // The world's block is copied before the translucent copies are drawn over the bitmap.
        const QImage world = bitmap.copy(r.left, r.top, r.right - r.left, r.bottom - r.top);
        const int32_t width = r.right - r.left;
        QPainter copies(&bitmap);
        copies.setOpacity(128 / 255.0);
        int32_t x = r.left;
        // Steps left by whole world widths to the first copy at or left of 0: r.left 300 and width
        // 200 give -100, then copies at -100, 100, 500 and so on, 300 being the full-colour block
        // itself.
        while (x > 0)
            x -= width;
        for (; x < size.x; x += width)
        {
            if (x != r.left)
                copies.drawImage(x, r.top, world);
        }
    }
    // The finished layer covers the background canvas completely.
    canvas.drawImage(0, 0, bitmap);
}

bool VMapRenderer::DrawWmsTile(const VRefCountPtr<VWMSTile>& tile, QImage& bitmap, const VIntRect& pixels,
                               const VWMSBoundingBox& box, const VIntPoint& size)
{
    // The tile's box in the view's CRS gives its four corners.
    const VWMSBoundingBox b = Tiles->GetTileRequest(tile).Box.Transform(WmsViewCrs);
    const VMapProjectionAbstract& projection = *Projection;
    const VScreenPoint nw = projection.WorldToScreen(VGeoPoint(b.MinX, b.MaxY), size);
    const VScreenPoint ne = projection.WorldToScreen(VGeoPoint(b.MaxX, b.MaxY), size);
    const VScreenPoint sw = projection.WorldToScreen(VGeoPoint(b.MinX, b.MinY), size);
    const VScreenPoint se = projection.WorldToScreen(VGeoPoint(b.MaxX, b.MinY), size);
    // When the projected corners form an axis-aligned rectangle (exact equality) the tile is drawn
    // by plain scaling into the sub-view; otherwise it is reprojected. The result says whether it
    // drew anywhere.
    if (nw.x == sw.x && nw.y == ne.y && ne.x == se.x && sw.y == se.y)
        return Tiles->DrawTile(tile, bitmap, pixels, box);
    return Tiles->DrawTileReprojected(tile, bitmap, projection);
}

} // namespace Ostrolux

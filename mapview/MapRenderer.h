#pragma once

// The map control of the main window's Map page: a background map (a vector map file or a WMS map)
// and over it the tracks of the main view model's result rows, drawn through the view transform in
// three cached layers (background, tracks, composed frame), with a zoom slider and two zoom buttons on
// a translucent panel, a pop-up menu of map commands and the selection rectangle on top.
//
// paintEvent draws the frame that ComposeFrame makes, so tests compose it into an image and probe
// pixels at known world points. The mouse pans (middle button, or left button with Space held), zooms
// (wheel) and drags the selection (left button); the arrow keys pan. Each Qt event handler forwards to
// a named operation that tests may also call. UI thread only.

#include "foundation/threads/Event.h"
#include "map/MapCoordinateSystem.h"
#include "map/MapProjection.h"
#include "map/WorldToScreen.h"
#include "mapview/MapHost.h"
#include "mapview/WmsTileSource.h"
#include "toolkit/drawing/Colors.h"
#include "toolkit/drawing/DibSection.h"
#include "toolkit/drawing/IntGeometry.h"
#include "wms/WMSMap.h"

#include <QImage>
#include <QLineF>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QPainter;
class QSlider;
class QTimer;
class QToolButton;

namespace Ostrolux
{

class VMapFile;
class VMapRenderer;

// The result of choosing or loading a background map.
struct VMapLoadResult
{
    bool Success = true;
    std::wstring ErrorText;

    static VMapLoadResult Ok() { return VMapLoadResult(); }
    static VMapLoadResult Failed(std::wstring text) { return VMapLoadResult{false, std::move(text)}; }
};

// The selection rectangle in client pixels: Rect's left and top are the smaller coordinates, right and
// bottom lie one pixel beyond the larger ones.
class VRubberBand
{
public:
    explicit VRubberBand(VMapRenderer* owner) : Owner(owner) {}
    // Releases the mouse first.
    ~VRubberBand();
    VRubberBand(const VRubberBand&) = delete;
    VRubberBand& operator=(const VRubberBand&) = delete;

    // A left press: starts a one-pixel selection at p (inside the client area, edges included).
    void BeginSelection(const VIntPoint& p);
    // While tracking: the rectangle from the anchor to p, brought into the client area.
    void UpdateSelection(const VIntPoint& p);
    // The release: a rectangle less than 4 x 4 pixels is dropped.
    void EndSelection(const VIntPoint& p);
    // Releases the mouse when the owner holds it.
    void ReleaseMouse();

    // Makes rect (normalised) the visible selection, as a finished drag leaves it.
    void SetSelection(const VIntRect& rect);
    // The rectangle's edges in order: top (right to left), left, bottom, right (bottom to top).
    std::array<std::pair<VIntPoint, VIntPoint>, 4> GetEdges() const;
    // With a visible selection: the rectangle filled with the highlight colour at opacity 64 and
    // outlined in black.
    void Draw(QPainter& canvas) const;

    VMapRenderer* Owner = nullptr;
    bool Visible = false;
    bool HasSelection = false;
    bool Tracking = false;
    bool Finished = false;
    VIntPoint Anchor;
    VIntRect Rect;
};

// The Map Settings dialog as the renderer shows it: edits the WMS map (it may replace the object), the
// map file's name and the WMS-active flag, and returns the dialog's result (QDialog::Accepted for OK).
using VMapSettingsDialogFunction = std::function<int(QWidget* owner, std::unique_ptr<VWMSMap>& wmsMap,
                                                     std::wstring& mapFileName, bool& wmsMapActive)>;
// Installs the function that shows the dialog and returns the one installed before; an empty function
// puts back the default, TFormMapProperties shown modally.
VMapSettingsDialogFunction SetMapSettingsDialogFunction(VMapSettingsDialogFunction function);

// The beep of a press outside the map; QApplication::beep until tests install a recorder. Returns the
// function installed before; an empty function puts the default back.
using VMapBeepFunction = std::function<void()>;
VMapBeepFunction SetMapBeepFunction(VMapBeepFunction function);

class VMapRenderer : public QWidget, public IMapProjectionHost, public IWorldToScreen
{
    Q_OBJECT

public:
    // Colours as TColor (0x00BBGGRR).
    static constexpr TColor BackgroundColor = 0xFFFACC;
    // The zoom panel's frame (and the key colour of the tracks in the layered drawing this replaces).
    static constexpr TColor ZoomPanelFrameColor = 11458790;
    static constexpr TColor MarkerColor = 0xB4505;
    static constexpr std::array<TColor, 7> TrackColors = {59624,    3963903, 0xFB00,  10289309,
                                                          0xFF00FF, 7500472, 10724259};
    // Glyph resources of the zoom commands.
    static constexpr int ZoomInGlyph = 23000;
    static constexpr int ZoomOutGlyph = 23001;
    static constexpr int UnzoomGlyph = 23002;

    explicit VMapRenderer(QWidget* owner);
    ~VMapRenderer() override;

    // ---- Link to the main window, map sources and commands

    // Follows the host's result rows and filter (null: follows nothing).
    void SetMainForm(IMapHost* host);
    IMapHost* GetMainForm() const { return MainForm; }
    // Asks the WMS server for its capabilities while the WMS map is the background.
    void RefreshWmsCapabilities();
    void ShowMapSettings();
    // Shows the last pending WMS error while the Map page shows, then clears the list.
    void ShowWmsErrors();
    // The tracks are drawn again at the next paint.
    void InvalidateMap();
    // All three layers are drawn again at the next paint.
    void InvalidateAll();
    VMapLoadResult SetWmsMap(const std::wstring& name);
    VMapLoadResult SetMapFile(const std::wstring& path);
    // The view transform, made (and fitted) on first use.
    VMapProjectionAbstract* GetProjection();
    // Refits the view to the client area.
    void UpdateView();
    // Sets the filter's geographic bounds from two corners, rounded to PositionDecimals + 3 decimals.
    VMapLoadResult SetGeographicFilter(const VGeoPoint& first, const VGeoPoint& second);
    // Cancels the queued tiles and forgets the tile state; with releaseTiles hands every held tile back
    // to the map. Only while the WMS map is the background.
    void ResetWmsTiles(bool releaseTiles);
    // The message box of the map: the text as mark-up, caption "Ostrolux"; returns the button number.
    static int ShowMapMessage(const std::wstring& markup, uint32_t flags);

    // ---- Zoom (the view transform does the arithmetic)

    void ZoomIn(bool aboutCursor);
    void ZoomOut(bool aboutCursor);
    void Unzoom();
    bool CanZoomToSelection() const;
    // A selection exists: the rubber band exists and has one.
    bool HasSelection() const;
    VRubberBand* GetRubberBand() const { return RubberBand.get(); }
    // The rubber band, made when there is none.
    VRubberBand& MakeRubberBand();
    void DeleteRubberBand();
    // The view transform's ScreenToWorld with ViewRect.
    VGeoPoint ScreenToWorld(const VIntPoint& pixel);

    // ---- Mouse and keyboard (points in client pixels; keys are Qt::Key values)

    void MouseButtonDown(Qt::MouseButton button, const VIntPoint& p);
    void MouseButtonUp(Qt::MouseButton button, const VIntPoint& p);
    void MouseMove(const VIntPoint& p);
    // The pointer entered the control.
    void MouseEnter();
    // The focus went to another control: the selection goes.
    void OnExitRenderer();
    void FormKeyDown(int key);
    void FormKeyUp(int key);
    void BeginPan(const VIntPoint& p);
    void PanTo(const VIntPoint& p);
    void EndPan();
    // Moves the view by a tenth of its size (Left west, Right east, Up north, Down south).
    void PanByKey(int key);
    // With code 1 (the client area): the closed hand while dragging, the open hand while Space is
    // held, else the arrow. Any other code: the arrow.
    void UpdateCursor(int32_t hitTest);
    // The position under p to the main window's status bar, with row -2 when positionOnly, else the
    // first row whose track starts or ends within 6 pixels of p, or -1.
    void UpdatePositionStatus(const VIntPoint& p, bool positionOnly);
    // Releases the mouse when this control holds it.
    void ReleaseCapture();

    // ---- Painting

    // Draws the layers that are marked and composes the frame; returns it (sized to the client area;
    // the window colour until the first view update).
    const QImage& ComposeFrame();
    // Replaces the WMS map's tile operations (tests script them); null restores the map's own.
    void SetWmsTileSource(std::unique_ptr<IWmsTileSource> source);

    // ---- IMapProjectionHost and IWorldToScreen

    VIntPoint GetClientSize() const override;
    VIntPoint GetCursorClientPosition() const override;
    bool IsWmsMapActive() const override { return WmsMapActive; }
    VMapFile* GetMapFile() const override { return MapFile.get(); }
    bool GetAnchorFlag() const override { return AnchorFlag; }
    const VMapCoordinateSystem& GetCoordinateSystem() const override { return CoordinateSystem; }
    // The view update after a zoom change: the slider follows, the tile state restarts, the layers
    // are marked and, with UseMapExtents, the filter takes the view.
    void OnViewChanged() override;
    void WorldToScreenPoints(const VGeoPoint* world, VIntPoint* output, int32_t count) const override;

    // ---- Controls (named as the documents name them)

    QSlider* trackZoom = nullptr;
    QToolButton* btnZoomIn = nullptr;
    QToolButton* btnZoomOut = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* mnuZoomIn = nullptr;
    QAction* mnuZoomOut = nullptr;
    QAction* mnuUnzoom = nullptr;
    QAction* mnuOpenInQuorvane = nullptr;
    QAction* mnuSetLatLongFilter = nullptr;
    QTimer* RepaintTimer = nullptr;

    // ---- State

    VIntRect ViewRect;
    VMapCoordinateSystem CoordinateSystem;
    bool Ready = false;
    bool ViewInitialised = false;
    int32_t PositionDecimals = 2;
    std::unique_ptr<VWMSMap> WmsMap;
    std::unique_ptr<VMapFile> MapFile;
    std::wstring MapFileName;
    bool WmsMapActive = true;
    bool WmsErrorsShown = false;
    int32_t VisiblePointCount = 0;

    // Interaction state that painting and fitting read.
    bool Panning = false;
    bool TimerRepaint = false;
    bool AnchorFlag = false;
    // Interaction state.
    bool MiddleDrag = false;
    bool SpaceDrag = false;
    bool SpaceHeld = false;
    bool PointerOutside = false;
    VIntPoint DragStartPoint;
    VDoubleRect SavedExtents;
    VIntPoint LastMousePoint;
    // The wheel's angle delta not yet taken as a notch (less than one notch, either sign).
    int32_t WheelDelta = 0;

    // Tile bookkeeping per WMS map identifier.
    std::map<int32_t, VWMSTileList> CurrentTiles;
    std::map<int32_t, VWMSTileList> FallbackTiles;
    std::map<int32_t, bool> TilesComplete;
    std::map<int32_t, bool> TilesRequested;

public slots:
    void OpenMapTracksInQuorvaneClick();
    void SetLatLongFilterClick();
    void ContextPopup();
    void ZoomInFromMouseClick();
    void ZoomOutFromMouseClick();
    void UnzoomClick();
    void ZoomInFromZoomSliderClick();
    void ZoomOutFromZoomSliderClick();
    void trackZoomChange(int position);
    void TimerRepaintDraggingTimer();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    VMapLoadResult LoadMapFile();
    void OnWmsCapabilitiesReceived(bool success);
    void OnWmsTilesChanged();
    void OnFilterChanged(int32_t property);
    // Writes the view's corners into the filter (the result is dropped).
    void SetGeographicFilterFromView();
    void ReleaseSubscriptions();
    // Empties a buffer's valid area and, when its size is not ViewRect's, destroys it.
    void MarkBuffer(VDibSection& buffer);
    void MarkBackground() { MarkBuffer(BackgroundBuffer); }
    void DrawBackground(QPainter& canvas, const VIntPoint& size);
    void DrawTracks(QPainter& canvas, const VIntPoint& size);
    void DrawTrack(QPainter& canvas, const VIntPoint& size, const std::vector<VGpsFix>& fixes,
                   bool startMarker, TColor color);
    void DrawZoomPanel(QPainter& canvas, TColor frameColor);
    void DrawWmsLayer(QPainter& canvas, const VIntPoint& size);
    bool DrawWmsTile(const VRefCountPtr<VWMSTile>& tile, QImage& bitmap, const VIntRect& pixels,
                     const VWMSBoundingBox& box, const VIntPoint& size);
    // The map file's failure while drawing, shown once after the paint.
    void ReportDrawingFailure(const std::wstring& text);

    IMapHost* MainForm = nullptr;
    VEventSubscription DataFilesSubscription;
    VEventSubscription FilterSubscription;
    std::unique_ptr<VMapProjectionAbstract> Projection;
    std::unique_ptr<VRubberBand> RubberBand;
    std::unique_ptr<IWmsTileSource> Tiles;
    VDibSection FrameBuffer;
    VDibSection BackgroundBuffer;
    VDibSection TrackBuffer;
    // Segments of the track being drawn, kept between tracks to spare allocations.
    std::vector<std::pair<VIntPoint, VIntPoint>> Segments;
    std::vector<QLineF> Lines;
    bool InUpdateView = false;
    bool InViewChanged = false;
    bool InPaint = false;
};

} // namespace Ostrolux

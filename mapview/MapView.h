#pragma once

// The frame of the main window's Map page: it holds the map control (VMapRenderer, named "MapRenderer")
// which fills it, and it is the one door through which the main window and the settings store reach
// the map. Every operation forwards to the renderer or to its view transform.

#include "foundation/math/Geometry.h"
#include "mapview/MapRenderer.h"

#include <QFrame>
#include <string>

namespace Ostrolux
{

class TVMapView : public QFrame
{
    Q_OBJECT

public:
    static constexpr int DefaultWidth = 595;
    static constexpr int DefaultHeight = 393;

    explicit TVMapView(QWidget* owner = nullptr);

    // Focuses the renderer.
    void SetFocus();
    // The main window calls it with itself when it is made and with null before it goes.
    void SetMainForm(IMapHost* host);
    // After the map settings are loaded at the first show.
    void RefreshWmsCapabilities();
    // The main window's "Map Settings" item.
    void ShowMapSettings();
    // The Map page is shown: the tracks are drawn again, the map takes the focus and a pending WMS
    // error shows.
    void Activate();
    bool IsWmsMapActive() const;
    // The file name of the renderer's map file object; empty when it holds none.
    std::wstring GetMapFileName() const;
    std::wstring GetWmsMapName() const;
    VMapLoadResult SetWmsMap(const std::wstring& name);
    VMapLoadResult SetMapFile(const std::wstring& path);
    // The view transform's visible box (made first when needed).
    VDoubleRect GetExtents() const;
    // Shows the box; the zoom value follows from it.
    void SetExtents(const VDoubleRect& box);

    VMapRenderer* GetRenderer() const { return Renderer; }

private:
    VMapRenderer* Renderer = nullptr;
};

} // namespace Ostrolux

/*
 * A frame that holds one map renderer filling it through a margin-free layout, and forwards the
 * Map page's commands and queries to that renderer.
 */
#include "mapview/MapView.h"

#include "map/MapFile.h"

#include <QVBoxLayout>

namespace Ostrolux
{

TVMapView::TVMapView(QWidget* owner) : QFrame(owner)
{
    setObjectName("mapView");
    resize(DefaultWidth, DefaultHeight);
    Renderer = new VMapRenderer(this);
    Renderer->setObjectName("MapRenderer");
    // Zero margins and spacing let the renderer cover the whole frame; the explicit resize gives
    // it the frame's size before the layout first runs.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Renderer);
    Renderer->resize(width(), height());
}

void TVMapView::SetFocus()
{
    Renderer->setFocus();
}

void TVMapView::SetMainForm(IMapHost* host)
{
    Renderer->SetMainForm(host);
}

void TVMapView::RefreshWmsCapabilities()
{
    Renderer->RefreshWmsCapabilities();
}

void TVMapView::ShowMapSettings()
{
    Renderer->ShowMapSettings();
}

// Marks the tracks for redrawing at the next paint, gives the renderer focus, then shows the last
// pending WMS error.
void TVMapView::Activate()
{
    Renderer->InvalidateMap();
    SetFocus();
    Renderer->ShowWmsErrors();
}

bool TVMapView::IsWmsMapActive() const
{
    return Renderer->WmsMapActive;
}

// Empty when no map file is loaded.
std::wstring TVMapView::GetMapFileName() const
{
    return Renderer->MapFile ? Renderer->MapFile->FileName : std::wstring();
}

std::wstring TVMapView::GetWmsMapName() const
{
    return Renderer->WmsMap->GetName();
}

VMapLoadResult TVMapView::SetWmsMap(const std::wstring& name)
{
    return Renderer->SetWmsMap(name);
}

VMapLoadResult TVMapView::SetMapFile(const std::wstring& path)
{
    return Renderer->SetMapFile(path);
}

// GetProjection makes and fits the view transform on first use, so this works before any paint.
VDoubleRect TVMapView::GetExtents() const
{
    return Renderer->GetProjection()->GetExtents();
}

void TVMapView::SetExtents(const VDoubleRect& box)
{
    Renderer->GetProjection()->SetExtents(box, true);
}

} // namespace Ostrolux

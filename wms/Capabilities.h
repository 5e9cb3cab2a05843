#pragma once

// Reading a WMS capabilities document into a map: the service texts, the version, the GetMap image
// formats, the size limits and the layer tree. Versions 1.3.0 ("WMS_Capabilities") and 1.1.x
// ("WMT_MS_Capabilities") follow the same rules: the root, its children, the elements of a Layer and
// the Format elements match in any letter case; the children of Service, Request and GetMap, and those
// of EX_GeographicBoundingBox, by their exact names. Boxes keep the longitude as x: a 1.3.0 box in
// "EPSG:4326", which gives the latitude first, is turned round.
//
// Numbers are read locale-free and may have blanks, line breaks and a sign around them; a text that is
// blank or does not convert to a finite number throws, as does a Service without Name or Title, an
// EX_GeographicBoundingBox without one of its four bounds, and a box or scale hint without one of its
// attributes. The map keeps what was set before the throw; its layers change only at the end.

#include "wms/CapabilitiesDocument.h"

#include <optional>
#include <string>
#include <vector>

namespace Ostrolux
{

class VWMSMap;

// Fills the map from the document; nothing is reset first. True when at least one root layer was
// found; false, with the map's layers emptied, when none was (a service exception report, a document
// whose Capability has no Layer). A map without a name takes the service title. Throws
// ECapabilitiesError for content it cannot use.
bool ParseCapabilitiesDocument(VWMSMap& map, const VCapabilitiesNode& document);

// The text of the Title element of the first Service of the capabilities roots; empty when no root
// has a Service; none when that Service has no Title.
std::optional<std::wstring> ReadServiceTitle(const VCapabilitiesNode& document);

// The texts of the VLayerName elements in the first VisibleLayers element of each capabilities root.
std::vector<std::wstring> ReadVisibleLayerNames(const VCapabilitiesNode& document);

} // namespace Ostrolux

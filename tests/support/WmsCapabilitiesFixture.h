#pragma once

// Hand-made WMS capabilities documents: a root, a Service with a name and a title, a Capability with
// GetMap formats, and the layers given as XML.
//
//     const std::string xml = Ostrolux::Test::CapabilitiesDocument("<Layer><Name>a</Name></Layer>");

#include <string>

namespace Ostrolux::Test
{

struct VCapabilitiesParts
{
    std::string Formats = "<Format>image/png</Format>";
    std::string Version = "1.3.0";
    std::string Title = "Hand made";
    std::string Root = "WMS_Capabilities";
};

inline std::string CapabilitiesDocument(const std::string& layers, const VCapabilitiesParts& parts = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + parts.Root + " version=\"" + parts.Version +
           "\">\n<Service><Name>WMS</Name><Title>" + parts.Title +
           "</Title></Service>\n<Capability><Request><GetMap>" + parts.Formats + "</GetMap></Request>" +
           layers + "</Capability>\n</" + parts.Root + ">\n";
}

// A document whose one named layer, "land" (below a root titled "Root" in EPSG:4326), covers the world.
inline std::string WorldLandCapabilities()
{
    return CapabilitiesDocument("<Layer><Title>Root</Title><CRS>EPSG:4326</CRS><Layer><Name>land</Name>"
                                "<EX_GeographicBoundingBox><westBoundLongitude>-180</westBoundLongitude>"
                                "<eastBoundLongitude>180</eastBoundLongitude><southBoundLatitude>-90"
                                "</southBoundLatitude><northBoundLatitude>90</northBoundLatitude>"
                                "</EX_GeographicBoundingBox></Layer></Layer>");
}

} // namespace Ostrolux::Test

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

} // namespace Ostrolux::Test

/*
 * Holds the built-in WMS server list as one lazily built, process-wide object.
 * GetDefaultWmsServers builds and fills it on first use and returns the same list afterwards.
 * FindDefaultWmsServer searches that list, and FreeDefaultWmsServers destroys it so that the next
 * call builds it anew.
 */
#include "wms/WMSServerInfo.h"

#include <memory>

namespace Ostrolux
{

namespace
{

std::unique_ptr<VWMSServerList>& DefaultServers()
{
    // The list lives behind a pointer so that FreeDefaultWmsServers can destroy it and the next
    // GetDefaultWmsServers can build it again. References and entry pointers handed out before a
    // free no longer refer to a live list afterwards.
    static std::unique_ptr<VWMSServerList> list;
    return list;
}

VWMSServerInfo Entry(std::wstring serviceTitle, std::wstring name, std::wstring url,
                     std::vector<std::wstring> defaultLayers)
{
    // Every built-in entry gets -1 as its maximum zoom level, so a map applying it has no cap.
    return VWMSServerInfo{std::move(serviceTitle), std::move(name), std::move(url), std::move(defaultLayers),
                          -1};
}

} // namespace

VWMSServerList& GetDefaultWmsServers()
{
    std::unique_ptr<VWMSServerList>& list = DefaultServers();
    if (list)
        return *list;
    list = std::make_unique<VWMSServerList>();
    // The list keeps the order of these calls, so the first entry pushed here is the list's first.
    list->push_back(Entry(L"World Map", L"Demis World Map", L"http://www2.demis.nl/wms/wms.ashx?wms=WorldMap",
                          {L"Bathymetry", L"Topography", L"Hillshading", L"Coastlines", L"Waterbodies",
                           L"Inundated", L"Rivers", L"Streams", L"Ocean features"}));
    list->push_back(Entry(L"Blue Marble", L"Demis Blue Marble",
                          L"http://www2.demis.nl/wms/wms.ashx?Service=WMS&WMS=BlueMarble",
                          {L"Coastlines", L"Waterbodies", L"Earth Image"}));
    list->push_back(Entry(L"CubeSERV Demo WMS", L"Cubewerx Demo Server",
                          L"http://demo.cubewerx.com/demo/cubeserv/cubeserv.cgi?SERVICE=WMS&VERSION=1.1.1",
                          {L"Foundation.coastl_1m", L"Foundation.oceansea_1m"}));
    list->push_back(Entry(L"World Bathymetry Base Map (Web Mercator)",
                          L"GeoScience Australia(World Bathymetry Base Map)",
                          L"https://services.ga.gov.au/gis/services/World_Bathymetry_Base_Map_WM/MapServer/"
                          L"WMSServer?service=WMS",
                          {L"World_Bathymetry", L"Countries"}));
    list->push_back(Entry(L"World Bathymetry, Imagery and Hillshade (Web Mercator)",
                          L"GeoScience Australia(World Bathymetry Image)",
                          L"https://services.ga.gov.au/gis/services/World_Bathymetry_Image_WM/MapServer/"
                          L"WMSServer?service=WMS",
                          {L"World_Bathymetry_Image", L"Bathy_Areas"}));
    return *list;
}

const VWMSServerInfo* FindDefaultWmsServer(const std::wstring& name)
{
    const VWMSServerInfo* found = nullptr;
    // The scan runs to the end instead of stopping at the first match, so the last entry with the
    // name wins. The comparison is exact and case-sensitive, and a name that no entry has gives
    // null.
    for (const VWMSServerInfo& entry : GetDefaultWmsServers())
    {
        if (entry.Name == name)
            found = &entry;
    }
    return found;
}

void FreeDefaultWmsServers()
{
    DefaultServers().reset();
}

} // namespace Ostrolux

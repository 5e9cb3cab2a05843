#pragma once

// The WMS servers that the program comes with: the map view starts with the first, the Map Settings
// dialog offers them all, a newly chosen one shows its default layers, and a saved configuration file
// is restored only for a map that is one of them. One list per process, used on the UI thread.

#include <cstdint>
#include <string>
#include <vector>

namespace Ostrolux
{

struct VWMSServerInfo
{
    // The SERVICE/Title that the server's capabilities carry; a saved configuration file is used only
    // when its title matches this one, letter case ignored.
    std::wstring ServiceTitle;
    // The name listed and taken by a map that applies the entry; entries are found by it.
    std::wstring Name;
    // The WMS endpoint, already carrying a query.
    std::wstring Url;
    // The layers shown when the entry is newly chosen.
    std::vector<std::wstring> DefaultLayers;
    // Upper bound of the tile levels, -1 for none.
    int32_t MaxZoomLevel = -1;
};

class VWMSServerList : public std::vector<VWMSServerInfo>
{
public:
    int32_t Count() const { return static_cast<int32_t>(size()); }
};

// The process-wide list of the five built-in servers, made and filled on the first call.
VWMSServerList& GetDefaultWmsServers();
// The built-in entry with exactly that name (the last when several have it), or null.
const VWMSServerInfo* FindDefaultWmsServer(const std::wstring& name);
// Destroys the list; the next GetDefaultWmsServers makes it again.
void FreeDefaultWmsServers();

} // namespace Ostrolux

#pragma once

// The EPSG table: coordinate reference system identifiers as a Web Map Service names them
// ("EPSG:4326", "CRS:84") with their PROJ definitions and names, read once per process from the
// program's RC data 22000, and one cached VProj4Wrapper per identifier asked for.
//
// The table text is a series of comment lines ("# " and a name) and definition lines
// ("<4326> +proj=longlat +datum=WGS84 +no_defs <>"); a definition is named by the line just before it.
// Identifiers compare exactly: "epsg:4326" and "EPSG:4326 " are unknown.
//
// IsKnownCrs and GetCrsName may be called from any thread. GetCrsProjection, the wrappers it hands
// out and ClearCrsProjectionCache belong to one thread (the UI thread), like every PROJ object.

#include "map/Proj4Wrapper.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace Ostrolux
{

// The program's RC data resource that holds the table.
inline constexpr uint16_t EpsgTableResourceId = 22000;

// Definitions and names by identifier.
struct VEpsgTable
{
    // The table of a text. A definition line takes the code between its first '<' and the first '>'
    // after it and the definition up to the next '<', both trimmed; a line without them, or with an
    // empty code, is ignored; a later line of the same code replaces an earlier one. "CRS:84" is
    // added last as "WGS-84".
    static VEpsgTable Parse(std::wstring_view text);

    std::map<std::wstring, std::wstring> Definitions;
    std::map<std::wstring, std::wstring> Names;
};

// Reads the table from the resource on the first call of the process; a missing or empty resource
// throws ResourceNotFoundError and leaves the table unread, so the next call tries again.
void LoadEpsgTable();

// The lookups load the table first.
bool IsKnownCrs(const std::wstring& identifier);
// The name, or "Unknown" when the table lacks the identifier.
std::wstring GetCrsName(const std::wstring& identifier);
// The wrapper of the identifier's definition, made on the first request and kept (also when PROJ
// rejected the definition: it then has no handle); null when the table lacks the identifier. The
// caller does not own it; it stays valid until ClearCrsProjectionCache.
VProj4Wrapper* GetCrsProjection(const std::wstring& identifier);
// Deletes every cached wrapper.
void ClearCrsProjectionCache();

} // namespace Ostrolux

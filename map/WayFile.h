#pragma once

// Waypoint lists (".txt"): one "name,latitude,longitude" line per waypoint, the positions in the
// packed degrees-and-minutes form (DDMM.mmmm, negative south and west). Empty lines, lines that begin
// with '*' and lines of any other number of fields are passed over. The map shows a line through the
// waypoints in file order and a label at each.

#include "map/MapFile.h"

namespace Ostrolux
{

class VWayFile : public VMapFile
{
public:
    using VMapFile::VMapFile;

    std::unique_ptr<VMapFile> Clone() const override;
    // A file without waypoints loads empty; the first such load sets the "contains no points" text.
    bool Parse(std::wstring& errorText) override;
};

} // namespace Ostrolux

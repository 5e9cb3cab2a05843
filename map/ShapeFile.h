#pragma once

// ESRI shapefiles (".shp", the main file; the index and attribute files are not read) in longitude
// and latitude or in Web Mercator metres, told apart by the header's bounding box. The records are
// the objects of map/EsriObject.h.

#include "map/MapFile.h"

namespace Ostrolux
{

class VShapeFile : public VMapFile
{
public:
    using VMapFile::VMapFile;

    std::unique_ptr<VMapFile> Clone() const override;
    bool Parse(std::wstring& errorText) override;
};

} // namespace Ostrolux

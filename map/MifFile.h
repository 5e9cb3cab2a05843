#pragma once

// MapInfo interchange files (".mif"): the objects REGION, PLINE (with MULTIPLE), LINE, RECT, ELLIPSE
// and TEXT with their PEN and BRUSH clauses. Every other word (the header, other object kinds, the
// SYMBOL clause) is passed over word by word; the companion ".mid" file is not read. Coordinates must
// be longitude and latitude: the first one outside the degree ranges fails the file.

#include "map/MapFile.h"

namespace Ostrolux
{

inline constexpr wchar_t InvalidMifCoordinatesText[] =
    L"Invalid coordinates in map file : only longitude/latitude format supported";

class VMifFile : public VMapFile
{
public:
    using VMapFile::VMapFile;

    std::unique_ptr<VMapFile> Clone() const override;
    bool Parse(std::wstring& errorText) override;
};

} // namespace Ostrolux

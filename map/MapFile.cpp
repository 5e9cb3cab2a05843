/*
 * Loading happens at most once per file object: Load reads it on first use and records success or
 * failure, and GetBounds and Draw call Load themselves, so a caller may use them without loading
 * first. CreateMapFile only picks the reader class from the file extension and leaves reading to
 * that first use.
 */
#include "map/MapFile.h"

#include "foundation/files/File.h"
#include "foundation/files/FileSystem.h"
#include "foundation/text/Strings.h"
#include "map/MifFile.h"
#include "map/ShapeFile.h"
#include "map/WayFile.h"

#include <utility>

namespace Ostrolux
{

VMapFile::VMapFile(std::wstring fileName) : FileName(std::move(fileName)) {}

bool VMapFile::Load(std::wstring& errorText)
{
    // Failed is tested before Loaded, so a failed file is never parsed again and its error text is
    // given only on the first failure.
    if (Failed)
        return false;
    if (Loaded)
        return true;
    if (!FileExists(FileName))
    {
        errorText = L"Failed to open file '" + FileName + L"'.";
        Failed = true;
        return false;
    }
    if (!Parse(errorText))
    {
        Failed = true;
        return false;
    }
    Loaded = true;
    return true;
}

VDoubleRect VMapFile::GetBounds()
{
    // After a failed read this returns whatever Bounds hold, which is the zero box when no object
    // was added.
    if (!Loaded)
    {
        std::wstring ignored;
        Load(ignored);
    }
    return Bounds;
}

void VMapFile::Draw(const IWorldToScreen* renderer, QPainter& canvas, const VDoubleRect& clipBox)
{
    if (!Loaded)
    {
        std::wstring ignored;
        Load(ignored);
    }
    // Objects that Parse added before it failed are never drawn.
    if (Failed)
        return;
    // Open for the length of the drawing: shapefile polygons read their rings from it. Polygons fill
    // in the winding rule, which each one passes with its drawing call.
    VBlockFile file(FileName);
    // Objects may be shared with clones, and null entries are skipped.
    for (const auto& object : *Objects)
    {
        if (object)
            object->Draw(file, renderer, canvas, clipBox);
    }
}

void VMapFile::AddObject(std::unique_ptr<VMapObject> object)
{
    JoinBounds(object->GetBounds());
    Objects->Add(std::move(object));
}

void VMapFile::JoinBounds(const VDoubleRect& box)
{
    // HasBounds, not a test for the zero box, decides whether to replace or join. Joining a first
    // box (10, 20, 10, 20) to the zero box would wrongly stretch Bounds out to (0, 0).
    Bounds = HasBounds ? Bounds.Union(box) : box;
    HasBounds = true;
}

std::unique_ptr<VMapFile> CreateMapFile(const std::wstring& path)
{
    // Lower-casing first means "ROADS.SHP" still gives a shapefile.
    const std::wstring extension = ToLower(GetFileExtension(path));
    if (extension == L"mif")
        return std::make_unique<VMifFile>(path);
    if (extension == L"txt")
        return std::make_unique<VWayFile>(path);
    if (extension == L"shp")
        return std::make_unique<VShapeFile>(path);
    return nullptr;
}

} // namespace Ostrolux

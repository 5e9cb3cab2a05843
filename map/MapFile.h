#pragma once

// A vector map file in memory: its objects, their world bounds and its load state. The file is read
// lazily and once, the first time it is loaded, measured or drawn; a read that fails leaves the file
// failed for good (it is never read again and draws nothing). Readers report failure by a false
// result and an error text and throw nothing; drawing raises the file error (VFileError) of a file
// that cannot be opened any more.

#include "foundation/math/Geometry.h"
#include "map/MapObject.h"

#include <memory>
#include <string>

class QPainter;

namespace Ostrolux
{

class IWorldToScreen;

class VMapFile
{
public:
    explicit VMapFile(std::wstring fileName);
    VMapFile& operator=(const VMapFile&) = delete;
    virtual ~VMapFile() = default;

    // A new file object of the same class and state that shares this one's objects.
    virtual std::unique_ptr<VMapFile> Clone() const = 0;
    // Reads the file into Objects and Bounds; a failure sets Failed and the error text.
    virtual bool Parse(std::wstring& errorText) = 0;

    // Reads the file unless it was read before: true once it has been read, false (with the error
    // text, given once) when it cannot be.
    bool Load(std::wstring& errorText);
    // The bounds of the objects, read first when needed (the error text is dropped).
    VDoubleRect GetBounds();
    // Reads the file first when needed; then, unless it failed, opens it for reading for the length of
    // the drawing and draws every object in file order with the world box in view.
    void Draw(const IWorldToScreen* renderer, QPainter& canvas, const VDoubleRect& clipBox);

    std::shared_ptr<VMapObjectArray> Objects = std::make_shared<VMapObjectArray>();
    bool Loaded = false;
    VDoubleRect Bounds;
    std::wstring FileName;
    // The waypoint reader's "no points" text has been given.
    bool NoPointsReported = false;
    bool Failed = false;

protected:
    VMapFile(const VMapFile&) = default;

    // Appends an object read successfully; the first object's bounds become Bounds, later ones are
    // joined to them.
    void AddObject(std::unique_ptr<VMapObject> object);
    // Joins a box to Bounds (the first box joined replaces the zero box).
    void JoinBounds(const VDoubleRect& box);

private:
    bool HasBounds = false;
};

// The map file for the path's extension, compared ignoring case: "mif" MapInfo interchange, "txt"
// waypoint list, "shp" ESRI shapefile; null for any other. Nothing is read.
std::unique_ptr<VMapFile> CreateMapFile(const std::wstring& path);

} // namespace Ostrolux

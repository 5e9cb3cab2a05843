#pragma once

// What a map object needs of the control it draws on: the conversion of world points (x = longitude,
// y = latitude, degrees) into client pixels under the view currently shown. The map renderer
// implements it with its view transform; tests use a fixed one.

#include "foundation/math/Geometry.h"
#include "toolkit/drawing/IntGeometry.h"

#include <cstdint>

namespace Ostrolux
{

class IWorldToScreen
{
public:
    virtual ~IWorldToScreen() = default;

    // Converts the first count points of world into output (room for count points). Every output
    // point is a valid pixel position: a point whose position cannot be represented (far outside the
    // view, not a number) becomes (0, 0).
    virtual void WorldToScreenPoints(const VGeoPoint* world, VIntPoint* output, int32_t count) const = 0;
};

} // namespace Ostrolux

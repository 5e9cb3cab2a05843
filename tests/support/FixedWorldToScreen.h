#pragma once

// A fixed view for drawing map objects in tests and benchmarks: the world box shown on a client area
// of the given size, north up, converted as the map's view does (a position that an int cannot hold
// becomes (0, 0); others are rounded half up).

#include "foundation/math/Geometry.h"
#include "map/WorldToScreen.h"

#include <cmath>

namespace Ostrolux::Test
{

class VFixedWorldToScreen : public IWorldToScreen
{
public:
    VFixedWorldToScreen(const VDoubleRect& view, int32_t width, int32_t height)
        : View(view), Width(width), Height(height)
    {
    }

    void WorldToScreenPoints(const VGeoPoint* world, VIntPoint* output, int32_t count) const override
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const double fx = (world[i].Longitude - View.MinX) / (View.MaxX - View.MinX);
            const double fy = (world[i].Latitude - View.MinY) / (View.MaxY - View.MinY);
            const double x = fx * Width;
            const double y = (1 - fy) * Height;
            if (!(x < 2147483647.0 && x > -2147483648.0 && y < 2147483647.0 && y > -2147483648.0))
                output[i] = VIntPoint(0, 0);
            else
                output[i] = VIntPoint(static_cast<int32_t>(x + 0.5), static_cast<int32_t>(y + 0.5));
        }
    }

    const VDoubleRect& GetView() const { return View; }

private:
    VDoubleRect View;
    int32_t Width;
    int32_t Height;
};

} // namespace Ostrolux::Test

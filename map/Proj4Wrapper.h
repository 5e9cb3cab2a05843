#pragma once

// A PROJ projection made from a PROJ definition text ("+proj=utm +zone=55 +south ..."), used two ways:
// - Forward and Inverse run the definition as a projection: geographic positions in degrees to
//   projected coordinates and back.
// - TransformFrom takes the definitions of two wrappers as coordinate reference systems and converts a
//   point from one into the other, datum shifts ("+towgs84", "+nadgrids=@null") included; geographic
//   systems take and give degrees, longitude first, projected ones their own units.
//
// Each thread has a PROJ context of its own (network access off, PROJ's log silent), and a wrapper is
// used only on the thread that made it (it may outlive that thread). Only PROJ strings reach PROJ: a
// definition that does not start with '+' or that PROJ rejects leaves the wrapper without a handle,
// and its conversions give NaN and a nonzero ErrorCode.

#include "foundation/math/Geometry.h"
#include "map/UtmZone.h"

#include <cstdint>
#include <memory>
#include <string>

struct PJconsts;
struct pj_ctx;

namespace Ostrolux
{

class VProj4Wrapper
{
public:
    VProj4Wrapper() = default;
    explicit VProj4Wrapper(const std::wstring& definition);
    // A handle of its own, made from the other's definition.
    VProj4Wrapper(const VProj4Wrapper& other);
    VProj4Wrapper& operator=(const VProj4Wrapper& other);
    virtual ~VProj4Wrapper();

    // Stores the definition and makes the handle from it (UTF-8); an earlier handle is released.
    void Init(const std::wstring& definition);

    // Longitude and latitude in degrees to projected coordinates.
    VGeoPoint Forward(const VGeoPoint& degrees);
    // Projected coordinates to longitude and latitude in degrees.
    VGeoPoint Inverse(const VGeoPoint& projected);
    // A point of the source's system in this wrapper's system. PROJ's result stands whatever the
    // error; ErrorCode tells.
    VGeoPoint TransformFrom(const VGeoPoint& point, const VProj4Wrapper& source);

    // The last error of this thread's PROJ context, and PROJ's text of an error number.
    static int32_t GetProjErrno();
    static std::wstring GetProjErrorText(int32_t code);

    // Read-only to callers: the definition text, the projection (null when PROJ rejected the
    // definition) and PROJ's error number after the last conversion.
    std::wstring Definition;
    PJconsts* Handle = nullptr;
    int32_t ErrorCode = 0;

private:
    void Release();
    VGeoPoint Failed(int32_t error);
    // The operation from the source's system into this one, made on first use for that source; null
    // with the error when PROJ cannot make it.
    PJconsts* TransformationFrom(const VProj4Wrapper& source, int32_t& error);

    std::shared_ptr<pj_ctx> Context;
    // What PROJ said when it rejected the definition (conversions without a handle report it).
    int32_t InitError = 0;
    // The last TransformFrom's operation and the source definition it was made for.
    PJconsts* Transformation = nullptr;
    std::wstring TransformationSource;
};

// The wrapper of one UTM zone on WGS84.
class VProj4WrapperUtm : public VProj4Wrapper
{
public:
    explicit VProj4WrapperUtm(const VUtmZone& zone);
};

} // namespace Ostrolux

/*
 * Builds, compares, converts and formats WMS bounding boxes. The constructor puts each axis in
 * low-to-high order, and equality compares each number within a tolerance. Transform converts the
 * two corners through projections looked up in the EPSG table and reorders the results.
 * ToBBoxParameter writes the four numbers in plain or swapped order, and UsesSwappedAxes tells
 * which order a version and CRS need.
 */
#include "wms/WMSBoundingBox.h"

#include "foundation/math/Numeric.h"
#include "foundation/text/NumberText.h"
#include "map/EpsgTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Ostrolux
{

namespace
{

constexpr double BoxTolerance = 1e-08;

void Order(double a, double b, double& low, double& high)
{
    // std::min and std::max give different results for NaN depending on argument order, so a NaN
    // on either side makes both ends NaN.
    if (std::isnan(a) || std::isnan(b))
    {
        low = high = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    low = std::min(a, b);
    high = std::max(a, b);
}

std::wstring Number(double value)
{
    return FormatDouble(value, 15, 15, 1);
}

} // namespace

VWMSBoundingBox::VWMSBoundingBox(double x1, double y1, double x2, double y2, const std::wstring& crs)
    : Crs(crs)
{
    Order(x1, x2, MinX, MaxX);
    Order(y1, y2, MinY, MaxY);
}

VWMSBoundingBox VWMSBoundingBox::World(const std::wstring& crs)
{
    return VWMSBoundingBox(-180, -90, 180, 90, crs);
}

bool VWMSBoundingBox::operator==(const VWMSBoundingBox& other) const
{
    return IsNearlyEqual(MinX, other.MinX, BoxTolerance) && IsNearlyEqual(MaxX, other.MaxX, BoxTolerance) &&
           IsNearlyEqual(MinY, other.MinY, BoxTolerance) && IsNearlyEqual(MaxY, other.MaxY, BoxTolerance) &&
           Crs == other.Crs;
}

bool VWMSBoundingBox::IsValid() const
{
    // A NaN fails the > 0 tests, so a box from a failed Transform is never valid; a box with zero
    // width or height is not valid either.
    return IsKnownCrs(Crs) && MaxY - MinY > 0 && MaxX - MinX > 0;
}

VWMSBoundingBox VWMSBoundingBox::Transform(const std::wstring& targetCrs) const
{
    // The CRS texts are compared exactly, so "epsg:4326" and "EPSG:4326" differ and the box goes
    // through the projections.
    if (Crs == targetCrs)
        return *this;
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    VProj4Wrapper* source = GetCrsProjection(Crs);
    VProj4Wrapper* target = GetCrsProjection(targetCrs);
    if (source == nullptr || target == nullptr)
        return VWMSBoundingBox(NaN, NaN, NaN, NaN, targetCrs);
    const VGeoPoint low = target->TransformFrom(VGeoPoint(MinX, MinY), *source);
    const VGeoPoint high = target->TransformFrom(VGeoPoint(MaxX, MaxY), *source);
    // The constructor sorts the converted corners again, in case the target CRS reverses the order
    // of an axis.
    return VWMSBoundingBox(low.Longitude, low.Latitude, high.Longitude, high.Latitude, targetCrs);
}

std::wstring VWMSBoundingBox::ToBBoxParameter(bool swapAxes) const
{
    if (swapAxes)
        return Number(MinY) + L"," + Number(MinX) + L"," + Number(MaxY) + L"," + Number(MaxX);
    return Number(MinX) + L"," + Number(MinY) + L"," + Number(MaxX) + L"," + Number(MaxY);
}

bool VWMSBoundingBox::UsesSwappedAxes(const std::wstring& version) const
{
    // An exact match only: "CRS:84", or the version "1.3", keeps the normal order.
    return Crs == L"EPSG:4326" && version == L"1.3.0";
}

} // namespace Ostrolux

#pragma once

// A rectangle in one coordinate reference system of the EPSG table: the extents of WMS layers, tiles
// and views. The CRS is an identifier as a WMS names it ("EPSG:4326", "CRS:84").

#include <string>

namespace Ostrolux
{

struct VWMSBoundingBox
{
    // Four zeros and no CRS.
    VWMSBoundingBox() = default;
    // The box with these two corners, in any order: each axis keeps its smaller and larger value. A
    // NaN on an axis makes both of its values NaN.
    VWMSBoundingBox(double x1, double y1, double x2, double y2, const std::wstring& crs);

    // (-180, -90) to (180, 90) in the CRS.
    static VWMSBoundingBox World(const std::wstring& crs);

    // The four numbers equal within 1e-08 and the same CRS text (letter case counts).
    bool operator==(const VWMSBoundingBox& other) const;
    bool operator!=(const VWMSBoundingBox& other) const { return !(*this == other); }

    // The CRS is in the EPSG table and both extents are positive.
    bool IsValid() const;

    // The box in the target CRS: a copy when the CRS text is the same; otherwise its two corners
    // (MinX, MinY) and (MaxX, MaxY) converted by PROJ (the edges are not sampled). A conversion that
    // fails, or a CRS missing from the table, gives NaN numbers. UI thread (PROJ).
    VWMSBoundingBox Transform(const std::wstring& targetCrs) const;

    // The numbers for a bbox parameter: MinX,MinY,MaxX,MaxY, or MinY,MinX,MaxY,MaxX when swapped, each
    // with at most 15 decimals and 15 significant digits and at least one decimal ("-180.0").
    std::wstring ToBBoxParameter(bool swapAxes) const;
    // WMS 1.3.0 writes latitude first for "EPSG:4326": true for exactly that CRS and version text.
    bool UsesSwappedAxes(const std::wstring& version) const;

    double MinX = 0;
    double MaxX = 0;
    double MinY = 0;
    double MaxY = 0;
    std::wstring Crs;
};

} // namespace Ostrolux

#!/usr/bin/env python3
"""Writes the background map WorldCoastline.shp (an ESRI shapefile main file of polygons in degrees).

    tools/WorldCoastline.py [output]      (default: resources/WorldCoastline.shp)

The land is Natural Earth's 1:110m countries as Debian's python3-geopandas ships them (the dataset
"naturalearth_lowres"): one polygon record per country, in the dataset's order, each part a ring
(outer rings clockwise, holes counter-clockwise). Every x (header box, record boxes, points) is
clamped to [-180, 180]: the data put a few points a rounding beyond the 180th meridian. The file is
written field by field, so it depends on the data alone, not on a shapefile writer.
"""

import struct
import sys
from pathlib import Path

import geopandas
from shapely.geometry.polygon import orient

SHAPE_POLYGON = 5


def clamp_x(x):
    return min(180.0, max(-180.0, x))


def rings_of(geometry):
    polygons = [geometry] if geometry.geom_type == "Polygon" else list(geometry.geoms)
    rings = []
    for polygon in polygons:
        polygon = orient(polygon, sign=-1.0)
        rings.append(list(polygon.exterior.coords))
        rings.extend(list(interior.coords) for interior in polygon.interiors)
    return [[(clamp_x(x), y) for x, y, *_ in ring] for ring in rings]


def box_of(points):
    xs = [x for x, _ in points]
    ys = [y for _, y in points]
    return (min(xs), min(ys), max(xs), max(ys))


def polygon_content(rings):
    points = [point for ring in rings for point in ring]
    starts = []
    start = 0
    for ring in rings:
        starts.append(start)
        start += len(ring)
    content = struct.pack("<i4d2i", SHAPE_POLYGON, *box_of(points), len(rings), len(points))
    content += struct.pack("<%di" % len(starts), *starts)
    content += b"".join(struct.pack("<2d", x, y) for x, y in points)
    return content, box_of(points)


def main():
    default = Path(__file__).resolve().parent.parent / "resources" / "WorldCoastline.shp"
    output = Path(sys.argv[1]) if len(sys.argv) > 1 else default
    countries = geopandas.read_file(geopandas.datasets.get_path("naturalearth_lowres"))

    records = b""
    boxes = []
    for number, geometry in enumerate(countries.geometry, start=1):
        content, box = polygon_content(rings_of(geometry))
        boxes.append(box)
        records += struct.pack(">2i", number, len(content) // 2) + content

    box = (min(b[0] for b in boxes), min(b[1] for b in boxes),
           max(b[2] for b in boxes), max(b[3] for b in boxes))
    header = struct.pack(">7i", 9994, 0, 0, 0, 0, 0, (100 + len(records)) // 2)
    header += struct.pack("<2i4d4d", 1000, SHAPE_POLYGON, *box, 0.0, 0.0, 0.0, 0.0)
    output.write_bytes(header + records)
    print("%s: %d records, box %s" % (output, len(boxes), box))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the toolbar logo of Ostrolux (resources/Logo.png, 100 x 19 pixels, RGBA).

A fan of echo arcs in the system's blue at the left and the name in a 5 x 7 pixel capital font,
drawn pixel by pixel; only the standard library is used.

    python3 tools/Logo.py resources/Logo.png
"""
import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 100, 19
BLUE = (0, 70, 140, 255)
LIGHT = (70, 150, 210, 255)

FONT = {
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
}


def main(path):
    pixels = [[(0, 0, 0, 0)] * WIDTH for _ in range(HEIGHT)]
    # Echo arcs: quarter circles around a transducer at the left edge, middle row.
    cx, cy = 2, 9
    for radius, colour in ((4, BLUE), (8, LIGHT), (12, BLUE), (16, LIGHT)):
        for step in range(0, 181):
            angle = math.radians(-45 + step * 0.5)
            x = round(cx + radius * math.cos(angle))
            y = round(cy + radius * math.sin(angle))
            if 0 <= x < WIDTH and 0 <= y < HEIGHT:
                pixels[y][x] = colour
    # The name: one pixel per font pixel, 2 pixels between letters.
    x0, y0 = 26, 6
    for letter in "OSTROLUX":
        glyph = FONT[letter]
        for row, bits in enumerate(glyph):
            for column, bit in enumerate(bits):
                if bit == "1":
                    pixels[y0 + row][x0 + column] = BLUE
        x0 += 7
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main(sys.argv[1])

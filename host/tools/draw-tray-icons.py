#!/usr/bin/env python3
"""Draws the two tray images (44x44 RGBA PNG): a black microphone glyph on a transparent
background, and the same glyph with a filled red dot in the upper right corner.

Usage: draw-tray-icons.py OUTPUT_FOLDER   (writes tray-idle.png and tray-recording.png)
Only the standard library is used; shapes are supersampled for smooth edges."""
import math
import struct
import sys
import zlib
from pathlib import Path

SIZE = 44
SUPERSAMPLE = 4
GLYPH = (0, 0, 0)
DOT = (239, 68, 68)


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def in_microphone(x, y):
    # Capsule: a vertical segment thickened to a rounded bar.
    if distance_to_segment(x, y, 22, 10, 22, 21) <= 5.5:
        return True
    # Holder: the lower half of a ring around the capsule.
    ring = math.hypot(x - 22, y - 20)
    if y >= 20 and 9.0 <= ring <= 11.2:
        return True
    # Stem and base.
    if distance_to_segment(x, y, 22, 31, 22, 36) <= 1.1:
        return True
    return distance_to_segment(x, y, 16, 37, 28, 37) <= 1.2


def in_dot(x, y):
    return math.hypot(x - 36, y - 8) <= 6


def render(with_dot):
    rows = []
    samples = SUPERSAMPLE * SUPERSAMPLE
    for row in range(SIZE):
        line = bytearray([0])  # PNG filter type: none
        for column in range(SIZE):
            glyph = dot = 0
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    x = column + (sx + 0.5) / SUPERSAMPLE
                    y = row + (sy + 0.5) / SUPERSAMPLE
                    if with_dot and in_dot(x, y):
                        dot += 1
                    elif in_microphone(x, y):
                        glyph += 1
            coverage = glyph + dot
            if coverage == 0:
                line += bytes(4)
                continue
            colour = [(g * glyph + d * dot) // coverage for g, d in zip(GLYPH, DOT)]
            line += bytes(colour + [round(255 * coverage / samples)])
        rows.append(bytes(line))
    return png(b"".join(rows))


def png(raw):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    folder = Path(sys.argv[1])
    (folder / "tray-idle.png").write_bytes(render(with_dot=False))
    (folder / "tray-recording.png").write_bytes(render(with_dot=True))

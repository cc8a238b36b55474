#!/usr/bin/env python3
"""Writes the merge dialog's image into Resources/Images:
- option_close.png (16x16): a dark grey disc with a white cross, the delete button of a bracket.
Rerun after changing it."""
import math, os, struct, zlib

def png(w, h, pixel):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) \
        + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")

def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))

def close(x, y):
    cx, cy = x + 0.5, y + 0.5
    disc = max(0.0, min(1.0, 7.5 - math.hypot(cx - 8, cy - 8)))
    cross = min(segment_distance(cx, cy, 5, 5, 11, 11), segment_distance(cx, cy, 11, 5, 5, 11))
    white = max(0.0, min(1.0, 1.4 - cross))
    grey = 60 + int(round(195 * white))
    return (grey, grey, grey, int(round(255 * disc * 0.9 + 25 * white * disc)))

folder = os.path.join(os.path.dirname(__file__), "..", "Resources", "Images")
with open(os.path.join(folder, "option_close.png"), "wb") as f:
    f.write(png(16, 16, close))

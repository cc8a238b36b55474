#!/usr/bin/env python3
"""Writes Resources/Images/pregress_flare.png: the bright glow that travels along the progress
bar. A soft horizontal ellipse, warm white, fading to transparent. Rerun after changing it."""
import math, os, struct, zlib

W, H = 48, 6

def pixel(x, y):
    dx = (x + 0.5 - W / 2) / (W / 2)
    dy = (y + 0.5 - H / 2) / (H / 2)
    d = math.sqrt(dx * dx + dy * dy * 0.25)
    a = max(0.0, 1.0 - d) ** 1.5
    return (255, 244, 214, int(round(255 * a)))

rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(W)) for y in range(H))

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)) \
    + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
out = os.path.join(os.path.dirname(__file__), "..", "Resources", "Images", "pregress_flare.png")
with open(out, "wb") as f:
    f.write(png)

#!/usr/bin/env python3
"""Writes the sharing images into Resources/Images, our own simple glyphs:
- share_mail.png (32x32): a white envelope.
- share_smugmug.png (32x32) and share_smugmug_icon.png (16x16): a green disc with a white ring.
- share_500px.png (32x32) and 500px_logo.png (16x16): a dark disc with three white dots.
- export_menu_arrow.png (8x8): a white triangle pointing right (a submenu's arrow).
Rerun after changing it."""
import math, os
import sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngkit import png, segment_distance  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Resources", "Images")

def cover(d):
    """Coverage of a pixel whose centre lies d inside (positive) an edge, antialiased over a pixel."""
    return max(0.0, min(1.0, d + 0.5))

def envelope(x, y):
    cx, cy = x + 0.5, y + 0.5
    inside = min(cx - 4, 28 - cx, cy - 8, 24 - cy)
    border = 0.7 - abs(inside - 0.7)
    # The flap: two lines from the top corners to the middle, inside the envelope only.
    flap = min(abs((cy - 8) - (cx - 4) * 0.5), abs((cy - 8) - (28 - cx) * 0.5)) if inside > 0 and cy <= 16.5 else 9
    a = max(cover(border), cover(0.8 - flap))
    return (255, 255, 255, int(255 * a))

def disc(colour, mark):
    def pixel(x, y, size):
        s = size / 32.0
        cx, cy = (x + 0.5) / s, (y + 0.5) / s
        r = math.hypot(cx - 16, cy - 16)
        a = cover((15 - r) * s)
        if a <= 0:
            return (0, 0, 0, 0)
        white = mark(cx, cy, r, s)
        c = tuple(int(colour[i] * (1 - white) + 255 * white) for i in range(3))
        return c + (int(255 * a),)
    return pixel

def ring(cx, cy, r, s):
    return cover((2.2 - abs(r - 8)) * s)

def dots(cx, cy, r, s):
    return max(cover((2.6 - math.hypot(cx - px, cy - 16)) * s) for px in (9, 16, 23))

def arrow(x, y):
    cx, cy = x + 0.5, y + 0.5
    d = min(cx - 2, (cy - 1) * 0.75 - (cx - 2) * 0.5 + 0.5, (7 - cy) * 0.75 - (cx - 2) * 0.5 + 0.5)
    return (255, 255, 255, int(255 * cover(d)))

smug = disc((109, 179, 63), ring)
five = disc((34, 34, 34), dots)
images = {
    "share_mail.png": (32, envelope),
    "share_smugmug.png": (32, lambda x, y: smug(x, y, 32)),
    "share_smugmug_icon.png": (16, lambda x, y: smug(x, y, 16)),
    "share_500px.png": (32, lambda x, y: five(x, y, 32)),
    "500px_logo.png": (16, lambda x, y: five(x, y, 16)),
    "export_menu_arrow.png": (8, arrow),
}
for name, (size, pixel) in images.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(png(size, size, pixel))

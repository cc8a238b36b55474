#!/usr/bin/env python3
"""Writes the four pictures of the mask-tool chooser into Resources/Images, 16x16, light grey on
transparent:
- brush_mask.png: a round brush tip, solid in the middle and soft at its rim;
- radial_mask.png: a ring with a dot in its middle (an ellipse around its centre);
- gradient_mask.png: a square that fades from opaque at the top to clear at the bottom, between
  two guide lines;
- luminosity_mask.png: a circle half filled (the bright half of the image).
Rerun after changing it."""
import math, os
import sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngkit import png  # noqa: E402

GREY = (214, 218, 222)

def coverage(a):
    return max(0.0, min(1.0, a))

def pixel(a):
    return GREY + (int(round(255 * coverage(a))),)

def brush(x, y):
    r = math.hypot(x + 0.5 - 8, y + 0.5 - 8)
    if r <= 4:
        return pixel(1.0)
    return pixel((7.0 - r) / 3.0)

def radial(x, y):
    r = math.hypot(x + 0.5 - 8, y + 0.5 - 8)
    ring = 1.2 - abs(r - 6.0)
    dot = 2.2 - r
    return pixel(max(ring, dot))

def gradient(x, y):
    cx, cy = x + 0.5, y + 0.5
    if not (2 <= cx <= 14 and 2 <= cy <= 14):
        return pixel(0.0)
    if cy < 3 or cy > 13:
        return pixel(1.0)
    return pixel(0.9 * (13 - cy) / 10.0)

def luminosity(x, y):
    cx, cy = x + 0.5 - 8, y + 0.5 - 8
    r = math.hypot(cx, cy)
    rim = 1.1 - abs(r - 6.0)
    inside = (6.0 - r) if cx <= 0 else 0.0
    return pixel(max(rim, min(1.0, inside)))

folder = os.path.join(os.path.dirname(__file__), "..", "Resources", "Images")
for name, draw in (("brush_mask", brush), ("radial_mask", radial), ("gradient_mask", gradient),
                   ("luminosity_mask", luminosity)):
    with open(os.path.join(folder, name + ".png"), "wb") as f:
        f.write(png(16, 16, draw))

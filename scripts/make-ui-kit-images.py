#!/usr/bin/env python3
"""Writes two small images of the interface kit into Resources/Images:
- poly_lasso_cursor.png (32x32): a thin crosshair whose centre, the hot spot, is at (15, 15),
  with a small polygonal lasso beside it; white strokes with a black outline.
- search_icon.png (14x14): a magnifying glass in light grey.
- menu_tick_mark.png (12x12): the tick of a menu item that is on, in white.
Rerun after changing it."""
import math, os
import sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngkit import png, segment_distance  # noqa: E402

CROSS = [((15, 4), (15, 12)), ((15, 18), (15, 26)), ((4, 15), (12, 15)), ((18, 15), (26, 15))]
LASSO = [(19, 19), (29, 21), (27, 29), (21, 27)]
LASSO_SEGMENTS = [(LASSO[i], LASSO[(i + 1) % len(LASSO)]) for i in range(len(LASSO))]

def cursor(x, y):
    cx, cy = x + 0.5, y + 0.5
    d = min(segment_distance(cx, cy, a[0] + 0.5, a[1] + 0.5, b[0] + 0.5, b[1] + 0.5)
            for a, b in CROSS + LASSO_SEGMENTS)
    if d <= 0.6:
        return (255, 255, 255, 255)
    if d <= 1.6:
        return (0, 0, 0, 220)
    return (0, 0, 0, 0)

def search(x, y):
    cx, cy = x + 0.5, y + 0.5
    ring = abs(math.hypot(cx - 6, cy - 6) - 4.0)
    handle = segment_distance(cx, cy, 9, 9, 13, 13)
    d = min(ring, handle - 0.3)
    a = max(0.0, min(1.0, 1.2 - d))
    return (200, 200, 200, int(round(255 * a)))

def tick(x, y):
    cx, cy = x + 0.5, y + 0.5
    d = min(segment_distance(cx, cy, 2, 6.5, 5, 9.5), segment_distance(cx, cy, 5, 9.5, 10, 2.5))
    a = max(0.0, min(1.0, 1.5 - d))
    return (255, 255, 255, int(round(255 * a)))

folder = os.path.join(os.path.dirname(__file__), "..", "Resources", "Images")
with open(os.path.join(folder, "poly_lasso_cursor.png"), "wb") as f:
    f.write(png(32, 32, cursor))
with open(os.path.join(folder, "search_icon.png"), "wb") as f:
    f.write(png(14, 14, search))
with open(os.path.join(folder, "menu_tick_mark.png"), "wb") as f:
    f.write(png(12, 12, tick))

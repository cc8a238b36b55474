#!/usr/bin/env python3
"""Writes the images of the filter list's rows into Resources/Images:
- arrowDown.png, arrowRight.png (12x12): the expanded and collapsed marks of a filter header, a
  small light-grey triangle pointing down or right.
- arrow_small.png (8x8): the pictogram beside a hovered filter name, a small down triangle.
- img_filter_back_top_on.png (16x16), img_filter_back_top_closed_on.png (16x16): the selection
  border of an expanded and of a collapsed filter header, stretched over the header: an orange
  (#FDB841) frame open at the bottom while expanded (the body carries it on), closed when not.
Rerun after changing it."""
import os
import sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngkit import png, segment_distance  # noqa: E402

GREY = (200, 200, 200)
ORANGE = (0xFD, 0xB8, 0x41)

def triangle(points, colour):
    def pixel(x, y):
        cx, cy = x + 0.5, y + 0.5
        inside = True
        for i in range(3):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % 3]
            if (bx - ax) * (cy - ay) - (by - ay) * (cx - ax) < 0:
                inside = False
        edge = min(segment_distance(cx, cy, *points[i], *points[(i + 1) % 3]) for i in range(3))
        a = 1.0 if inside else max(0.0, 1.0 - edge * 1.5)
        return colour + (int(round(255 * a)),)
    return pixel

def frame(closed):
    def pixel(x, y):
        on = x <= 1 or x >= 14 or y <= 1 or (closed and y >= 14)
        return ORANGE + ((255,) if on else (0,))
    return pixel

folder = os.path.join(os.path.dirname(__file__), "..", "Resources", "Images")
images = {
    "arrowDown.png": (12, 12, triangle([(2, 4), (10, 4), (6, 9)], GREY)),
    "arrowRight.png": (12, 12, triangle([(4, 2), (9, 6), (4, 10)], GREY)),
    "arrow_small.png": (8, 8, triangle([(1, 2), (7, 2), (4, 6)], GREY)),
    "img_filter_back_top_on.png": (16, 16, frame(False)),
    "img_filter_back_top_closed_on.png": (16, 16, frame(True)),
}
for name, (w, h, pixel) in images.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(png(w, h, pixel))

#!/usr/bin/env python3
"""Writes the images of the curve panel's editor into Resources/Images:
- curves_back.png (200x200): the curve area, a dark square with a lighter 4 x 4 grid and a faint
  diagonal from the black to the white corner.
- curves_point.png (9x9): a knot, a white disc with a dark ring.
- slider_center.png (4x2): the adjusters' track, a mid-grey bar stretched between the black and
  white adjusters.
- histogram_slider_thumb_black.png, _grey.png, _white.png (9x12): the three adjusters, a point
  upwards over a square body filled black, grey and white with a grey outline.
Rerun after changing it."""
import math
import os
import sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngkit import png  # noqa: E402

BACK = (34, 34, 34)
GRID = (58, 58, 58)
DIAGONAL = (70, 70, 70)


def back(x, y):
    if x in (0, 199) or y in (0, 199) or (x % 50 == 0 and x) or (y % 50 == 0 and y):
        return GRID + (255,)
    if abs(x - (199 - y)) < 0.6:
        return DIAGONAL + (255,)
    return BACK + (255,)


def point(x, y):
    d = math.hypot(x - 4, y - 4)
    if d <= 2.6:
        return (245, 245, 245, 255)
    if d <= 4.2:
        return (20, 20, 20, int(255 * min(1.0, 4.5 - d)))
    return (0, 0, 0, 0)


def track(x, y):
    return (110, 110, 110, 255)


def thumb(fill):
    def pixel(x, y):
        cx = x + 0.5
        if y < 4:  # the point, upwards (rows count from the top)
            half = (y + 1) * 1.1
            inside = abs(cx - 4.5) <= half
            edge = abs(abs(cx - 4.5) - half) < 1.0
            if not inside:
                return (0, 0, 0, 0)
            return (150, 150, 150, 255) if edge else fill + (255,)
        if x in (0, 8) or y == 11:
            return (150, 150, 150, 255)
        return fill + (255,)
    return pixel


folder = os.path.join(os.path.dirname(__file__), "..", "Resources", "Images")
images = {
    "curves_back.png": (200, 200, back),
    "curves_point.png": (9, 9, point),
    "slider_center.png": (4, 2, track),
    "histogram_slider_thumb_black.png": (9, 12, thumb((0, 0, 0))),
    "histogram_slider_thumb_grey.png": (9, 12, thumb((128, 128, 128))),
    "histogram_slider_thumb_white.png": (9, 12, thumb((255, 255, 255))),
}
for name, (w, h, pixel) in images.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(png(w, h, pixel))

#!/usr/bin/env python3
"""Writes the touch bar's and the top bar's open-menu images into Resources/Images, our own
simple white glyphs on a clear ground, 36x36 (18 points at twice the density), built from lines,
rings, discs and boxes:
- touch bar: quick_compare_icon, tb_compare_icon, preset_icon, filters_icon, tb_undo_icon,
  tb_crop_icon, crop_icon, add_filter_icon, btn_brush, hand, btn_erase, erase_icon, btn_apply,
  btn_reset, transform_icon, clone_icon, denoise_icon, touchbar_mask, touchbar_invert,
  dodge_burn_icon;
- open menu: openIcon, batchIcon.
Rerun after changing it."""
import math, os
import sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngkit import png, segment_distance  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Resources", "Images")
SIZE = 36
STROKE = 1.6  # half the line width

def cover(d):
    """Coverage of a pixel whose centre lies d inside (positive) an edge, antialiased over a pixel."""
    return max(0.0, min(1.0, d + 0.5))

# Shapes answer how far inside them the point (x, y) lies; the glyph is the union.
def line(ax, ay, bx, by):
    return lambda x, y: STROKE - segment_distance(x, y, ax, ay, bx, by)

def ring(cx, cy, r):
    return lambda x, y: STROKE - abs(math.hypot(x - cx, y - cy) - r)

def disc(cx, cy, r):
    return lambda x, y: r - math.hypot(x - cx, y - cy)

def box(x0, y0, x1, y1):
    return lambda x, y: min(x - x0, x1 - x, y - y0, y1 - y)

def frame(x0, y0, x1, y1):
    return lambda x, y: STROKE - abs(min(x - x0, x1 - x, y - y0, y1 - y)) if (
        x0 - STROKE <= x <= x1 + STROKE and y0 - STROKE <= y <= y1 + STROKE) else -9

def arc(cx, cy, r, a0, a1):
    """A ring from angle a0 to a1 (degrees, counter-clockwise from the right, y down)."""
    def inside(x, y):
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360
        lo, hi = a0 % 360, a1 % 360
        on = lo <= a <= hi if lo <= hi else (a >= lo or a <= hi)
        return STROKE - abs(math.hypot(x - cx, y - cy) - r) if on else -9
    return inside

def glyph(*shapes):
    def pixel(x, y):
        cx, cy = x + 0.5, y + 0.5
        d = max(s(cx, cy) for s in shapes)
        return (255, 255, 255, int(255 * cover(d)))
    return pixel

crop = glyph(line(10, 4, 10, 26), line(10, 26, 32, 26), line(4, 10, 26, 10), line(26, 10, 26, 32))
erase = glyph(line(8, 26, 20, 10), line(20, 10, 28, 16), line(28, 16, 16, 32), line(16, 32, 8, 26), line(6, 32, 30, 32))
brush = glyph(line(26, 6, 14, 20), line(28, 8, 16, 22), disc(11, 26, 5))
images = {
    "quick_compare_icon": glyph(frame(6, 8, 30, 28), box(6, 8, 18, 28)),
    "tb_compare_icon": glyph(frame(4, 8, 16, 28), frame(20, 8, 32, 28)),
    "preset_icon": glyph(frame(5, 6, 15, 16), frame(21, 6, 31, 16), frame(5, 20, 15, 30), frame(21, 20, 31, 30)),
    "filters_icon": glyph(line(6, 10, 30, 10), line(6, 18, 30, 18), line(6, 26, 30, 26),
                          disc(12, 10, 3), disc(24, 18, 3), disc(16, 26, 3)),
    "tb_undo_icon": glyph(arc(18, 20, 9, -90, 180), line(9, 20, 5, 15), line(9, 20, 13, 15)),
    "tb_crop_icon": crop,
    "crop_icon": crop,
    "add_filter_icon": glyph(line(18, 8, 18, 28), line(8, 18, 28, 18)),
    "btn_brush": brush,
    "hand": glyph(line(12, 30, 10, 14), line(15, 18, 15, 6), line(19, 18, 19, 5), line(23, 18, 23, 7),
                  line(27, 20, 27, 11), arc(19, 24, 8, 180, 360)),
    "btn_erase": erase,
    "erase_icon": erase,
    "btn_apply": glyph(line(8, 18, 15, 26), line(15, 26, 28, 10)),
    "btn_reset": glyph(arc(18, 18, 10, 120, 420), line(10, 8, 8, 14), line(8, 14, 14, 15)),
    "transform_icon": glyph(frame(8, 8, 28, 28), box(5, 5, 11, 11), box(25, 5, 31, 11), box(5, 25, 11, 31), box(25, 25, 31, 31)),
    "clone_icon": glyph(ring(12, 18, 7), ring(25, 18, 7), line(19, 18, 18, 18)),
    "denoise_icon": glyph(disc(10, 10, 2), disc(18, 8, 2), disc(26, 12, 2), disc(8, 20, 2), disc(20, 18, 2),
                          disc(28, 22, 2), disc(12, 28, 2), disc(22, 28, 2)),
    "touchbar_mask": glyph(ring(18, 18, 11), lambda x, y: min(11 - math.hypot(x - 18, y - 18), 18 - x)),
    "touchbar_invert": glyph(ring(18, 18, 11), lambda x, y: min(11 - math.hypot(x - 18, y - 18), x - 18)),
    "dodge_burn_icon": glyph(ring(18, 18, 11), line(18, 7, 18, 29)),
    "openIcon": glyph(line(5, 10, 14, 10), line(14, 10, 17, 13), line(17, 13, 31, 13), frame(5, 13, 31, 29)),
    "batchIcon": glyph(frame(5, 5, 23, 23), frame(9, 9, 27, 27), frame(13, 13, 31, 31)),
}
for name, pixel in images.items():
    with open(os.path.join(OUT, name + ".png"), "wb") as f:
        f.write(png(SIZE, SIZE, pixel))

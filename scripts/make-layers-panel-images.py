#!/usr/bin/env python3
"""Writes the images of the layers panel into Resources/Images (grey pictograms on the panel's dark
rows; "_over"/"_hover" forms lighter, "_on"/"_selected" forms in the panel's orange):
- layer_on, layer_on_over (16x16): an open eye, the shown-layer toggle.
- layer_off, layer_off_over (16x16): the eye struck through, the hidden-layer toggle.
- bursh_layer_btn, bursh_layer_btn_over, bursh_layer_btn_on (18x16): a brush, the row's
  mask-painting button; orange while the layer's mask is being painted.
- layer_cell_no_mask (37x37): the thumbnail of a layer without a mask, all white (everything
  shows); rows cut it to the mask's fitted size.
- mask_off (19x15): a white thumbnail struck through in red, a mask switched off.
- adjustment_icon, adjustment_icon_hover, custom_icon, custom_icon_hover, stamped_layer_icon,
  stamped_layer_icon_selected (16x16): the add-layer menu's items (a half-filled circle, a
  picture, two stacked sheets).
- layers_add, layers_delete, layers_list, layers_menu (14x14): the header's buttons (plus,
  minus, three lines, stacked sheets).
Rerun after changing it."""
import math
import os
import sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngkit import png, segment_distance  # noqa: E402

GREY = (150, 151, 153)
LIGHT = (225, 226, 228)
ORANGE = (0xFD, 0xB8, 0x41)
WHITE = (240, 240, 240)
RED = (220, 60, 50)


def cover(distance, width):
    """Anti-aliased coverage of a stroke of that width at that distance from its middle line."""
    return max(0.0, min(1.0, width / 2 + 0.5 - distance))


def shape(colour, parts):
    """parts: functions (cx, cy) -> coverage; the pixel takes the largest."""
    def pixel(x, y):
        cx, cy = x + 0.5, y + 0.5
        a = max(part(cx, cy) for part in parts)
        return colour + (int(round(255 * a)),)
    return pixel


def line(ax, ay, bx, by, width=1.4):
    return lambda cx, cy: cover(segment_distance(cx, cy, ax, ay, bx, by), width)


def ring(ox, oy, r, width=1.4):
    return lambda cx, cy: cover(abs(math.hypot(cx - ox, cy - oy) - r), width)


def disc(ox, oy, r):
    return lambda cx, cy: max(0.0, min(1.0, r + 0.5 - math.hypot(cx - ox, cy - oy)))


def box(x0, y0, x1, y1, width=1.2):
    return lambda cx, cy: max(line(x0, y0, x1, y0, width)(cx, cy), line(x1, y0, x1, y1, width)(cx, cy),
                              line(x1, y1, x0, y1, width)(cx, cy), line(x0, y1, x0, y0, width)(cx, cy))


def half_disc(ox, oy, r):
    return lambda cx, cy: disc(ox, oy, r)(cx, cy) if cx <= ox else 0.0


def eye(struck):
    # The lids are two arcs of a circle below and above the middle line.
    def lids(cx, cy):
        best = 0.0
        for oy in (8 + 4.5, 8 - 4.5):
            d = abs(math.hypot(cx - 8, cy - oy) - 8.0)
            if 1.5 <= cx <= 14.5:
                best = max(best, cover(d, 1.3))
        return best
    parts = [lids, disc(8, 8, 2.2)]
    if struck:
        parts.append(line(2.5, 13.5, 13.5, 2.5, 1.4))
    return parts


def brush():
    return [line(14.5, 1.5, 8, 8, 1.8), disc(6, 10.5, 2.6), line(5, 11.5, 2, 14.5, 2.2)]


def picture():
    return [box(1.5, 3.5, 14.5, 12.5), line(3, 11, 7, 7, 1.2), line(7, 7, 10, 10, 1.2), line(9, 9, 11, 7.5, 1.2),
            line(11, 7.5, 13, 10, 1.2), disc(11.5, 5.8, 1.0)]


def sheets():
    return [box(4.5, 1.5, 14.5, 10.5), box(1.5, 5.5, 11.5, 14.5)]


def adjustment():
    return [ring(8, 8, 6, 1.3), half_disc(8, 8, 6)]


def fill(colour):
    return lambda x, y: colour + (255,)


def struck_white(x, y):
    cx, cy = x + 0.5, y + 0.5
    a = cover(segment_distance(cx, cy, 0, 15, 19, 0), 1.6)
    return tuple(int(round(w * (1 - a) + r * a)) for w, r in zip(WHITE, RED)) + (255,)


def tile(parts, ground=None):
    def pixel(x, y):
        cx, cy = x + 0.5, y + 0.5
        g = ground(x, y) if ground else (46 + y // 6, 50 + y // 6, 58 + y // 5)
        a = max(part(cx, cy) for part in parts) if parts else 0.0
        return tuple(int(round(c * (1 - a) + l * a)) for c, l in zip(g, LIGHT)) + (255,)
    return pixel


def star(ox, oy, outer, inner):
    corners = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        t = -math.pi / 2 + i * math.pi / 5
        corners.append((ox + r * math.cos(t), oy + r * math.sin(t)))
    return [line(*corners[i], *corners[(i + 1) % 10], 2.0) for i in range(10)]


def evening(x, y):
    t = y / 89
    return (int(40 + 170 * t), int(50 + 80 * t), int(110 - 40 * t))


images = {
    "layer_on": (16, 16, shape(GREY, eye(False))),
    "layer_on_over": (16, 16, shape(LIGHT, eye(False))),
    "layer_off": (16, 16, shape(GREY, eye(True))),
    "layer_off_over": (16, 16, shape(LIGHT, eye(True))),
    "bursh_layer_btn": (18, 16, shape(GREY, brush())),
    "bursh_layer_btn_over": (18, 16, shape(LIGHT, brush())),
    "bursh_layer_btn_on": (18, 16, shape(ORANGE, brush())),
    "layer_cell_no_mask": (37, 37, fill(WHITE)),
    "mask_off": (19, 15, struck_white),
    "adjustment_icon": (16, 16, shape(GREY, adjustment())),
    "adjustment_icon_hover": (16, 16, shape(LIGHT, adjustment())),
    "custom_icon": (16, 16, shape(GREY, picture())),
    "custom_icon_hover": (16, 16, shape(LIGHT, picture())),
    "stamped_layer_icon": (16, 16, shape(GREY, sheets())),
    "stamped_layer_icon_selected": (16, 16, shape(ORANGE, sheets())),
    "layers_add": (14, 14, shape(LIGHT, [line(7, 2, 7, 12, 1.6), line(2, 7, 12, 7, 1.6)])),
    "layers_delete": (14, 14, shape(LIGHT, [line(2, 7, 12, 7, 1.6)])),
    "layers_list": (14, 14, shape(LIGHT, [line(2, 3.5, 12, 3.5, 1.4), line(2, 7, 12, 7, 1.4), line(2, 10.5, 12, 10.5, 1.4)])),
    "layers_menu": (14, 14, shape(LIGHT, [box(4, 1.5, 12.5, 9), box(1.5, 5, 10, 12.5)])),
}
folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Resources", "Images")
for name, (w, h, pixel) in images.items():
    with open(os.path.join(folder, name + ".png"), "wb") as f:
        f.write(png(w, h, pixel))

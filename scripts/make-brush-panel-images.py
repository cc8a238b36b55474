#!/usr/bin/env python3
"""Writes the pictures of the brush preset panel and the luminosity zone bar into Resources/Images:
- brush_opt_cell.png, brush_opt_cell_on.png: a 30x30 preset cell, dark with a one-pixel rim;
  the pushed one lighter, with an orange rim;
- br_1.png ... br_18.png: 24x24 brush tips, light grey on transparent. br_1 to br_6 are the small
  tip, br_7 to br_12 the middle one, br_13 to br_18 the large one; within each six the edge is
  hard, a quarter soft, three quarters soft, then the same three at half opacity;
- luminosity_zone_on.png: 24x24, an orange frame two pixels wide and a dot at the bottom: a
  zone that is switched on.
Rerun after changing it."""
import math, os
import sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngkit import png  # noqa: E402

GREY = (214, 218, 222)
ORANGE = (236, 150, 40)
SOFTNESS = (0.0, 0.25, 0.75, 0.0, 0.25, 0.75)
OPACITY = (1.0, 1.0, 1.0, 0.5, 0.5, 0.5)
RADII = (4.0, 7.0, 10.5)

def clamp(a):
    return max(0.0, min(1.0, a))

def cell(fill, rim):
    def draw(x, y):
        if x == 0 or y == 0 or x == 29 or y == 29:
            return rim + (255,)
        return fill + (255,)
    return draw

def tip(radius, softness, opacity):
    hard = radius * (1.0 - softness)
    def draw(x, y):
        r = math.hypot(x + 0.5 - 12, y + 0.5 - 12)
        if r <= hard:
            a = 1.0
        elif r >= radius + 0.5:
            a = 0.0
        elif softness == 0:
            a = clamp(radius + 0.5 - r)
        else:
            a = clamp((radius - r) / (radius - hard))
        return GREY + (int(round(255 * a * opacity)),)
    return draw

def zone_on(x, y):
    if x < 2 or y < 2 or x > 21 or y > 21:
        return ORANGE + (255,)
    if math.hypot(x + 0.5 - 12, y + 0.5 - 18) <= 2:
        return ORANGE + (255,)
    return (0, 0, 0, 0)

folder = os.path.join(os.path.dirname(__file__), "..", "Resources", "Images")
def write(name, w, h, draw):
    with open(os.path.join(folder, name + ".png"), "wb") as f:
        f.write(png(w, h, draw))

write("brush_opt_cell", 30, 30, cell((38, 44, 50), (20, 24, 28)))
write("brush_opt_cell_on", 30, 30, cell((70, 78, 86), ORANGE))
for size in range(3):
    for column in range(6):
        write("br_%d" % (6 * size + column + 1), 24, 24, tip(RADII[size], SOFTNESS[column], OPACITY[column]))
write("luminosity_zone_on", 24, 24, zone_on)

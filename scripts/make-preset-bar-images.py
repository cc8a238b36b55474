#!/usr/bin/env python3
"""Writes the presets bar's images into Resources/Images:
- the group chooser's fixed tiles, 264x160 (drawn at twice the tile's size): all_presets (a
  grid of frames), favorite_preset (a star), custom_preset (a slider), get_more_presets (a plus);
  catg_essentials, the shipped group's tile (a sun over hills);
- the preset cell's buttons, 20x20: favorite_star / favorite_star_on (the favourite star,
  outlined white / filled orange) and arrow_down / arrow_down_on (the more button's chevron,
  white / orange);
- the preset cell's bottom shadow under the name, 170x40 and at twice that (@2x): black fading
  in from the top.
Rerun after changing it."""
import math, os
import sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngkit import png, segment_distance  # noqa: E402

ORANGE = (0xF8, 0xA9, 0x2A)
W, H = 264, 160

def cover(d, width=1.0):
    """Coverage of a point d away from a stroke's centre line of the given half width."""
    return max(0.0, min(1.0, width + 0.5 - d))

def star_points(cx, cy, outer, inner):
    pts = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        a = -math.pi / 2 + i * math.pi / 5
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts

def inside(px, py, poly):
    n, c = len(poly), False
    for i in range(n):
        (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % n]
        if (y1 > py) != (y2 > py) and px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
            c = not c
    return c

def edge_distance(px, py, poly):
    return min(segment_distance(px, py, *poly[i], *poly[(i + 1) % len(poly)]) for i in range(len(poly)))

def background(x, y):
    # A dark vertical gradient, the tiles' common ground.
    t = y / (H - 1)
    return [int(58 - 22 * t), int(60 - 22 * t), int(66 - 22 * t)]

def blend(base, colour, a):
    return [int(round(b * (1 - a) + c * a)) for b, c in zip(base, colour)]

def tile(draw):
    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        colour, a = draw(px, py)
        return tuple(blend(background(x, y), colour, a)) + (255,)
    return pixel

def frames(px, py):
    # Three by two small frames.
    best = 0.0
    for i in range(3):
        for j in range(2):
            x0, y0 = 62 + i * 50, 40 + j * 44
            d = max(abs(px - (x0 + 20)) - 20, abs(py - (y0 + 16)) - 16)
            best = max(best, cover(abs(d), 1.2))
            if d < 0:
                best = max(best, 0.25)
    return (235, 235, 235), best

STAR = star_points(132, 84, 52, 22)

def favourite(px, py):
    if inside(px, py, STAR):
        return ORANGE, 1.0
    return ORANGE, cover(edge_distance(px, py, STAR), 0.8)

def custom(px, py):
    # Three slider tracks with knobs.
    a = 0.0
    for row, knob in ((52, 100), (84, 160), (116, 128)):
        a = max(a, cover(segment_distance(px, py, 70, row, 194, row), 1.5) * 0.7)
        a = max(a, cover(math.hypot(px - knob, py - row) - 7, 0.5))
    return (235, 235, 235), a

def plus(px, py):
    d = min(segment_distance(px, py, 132, 48, 132, 120), segment_distance(px, py, 96, 84, 168, 84))
    ring = abs(math.hypot(px - 132, py - 84) - 58)
    return (235, 235, 235), max(cover(d, 4), cover(ring, 1.5))

def essentials(px, py):
    hill = 112 + 14 * math.sin(px / 40.0)
    if py > hill:
        return (34, 30, 28), 1.0
    sun = math.hypot(px - 170, py - 70)
    if sun < 26:
        return ORANGE, 1.0
    sky = max(0.0, 1 - (hill - py) / 110)
    return (240, 150, 70), 0.6 * sky * sky + cover(sun - 26, 0.5) * 0.3

def star_button(filled):
    pts = star_points(10, 10.5, 8.5, 3.6)
    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        if filled:
            a = 1.0 if inside(px, py, pts) else cover(edge_distance(px, py, pts), 0.3)
            return ORANGE + (int(round(255 * a)),)
        return (255, 255, 255, int(round(255 * cover(edge_distance(px, py, pts), 0.55))))
    return pixel

def chevron(colour):
    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        d = min(segment_distance(px, py, 5, 8, 10, 13), segment_distance(px, py, 10, 13, 15, 8))
        return colour + (int(round(255 * cover(d, 0.9))),)
    return pixel

def bottom_shadow(height):
    def pixel(x, y):
        return (0, 0, 0, int(round(140 * (y + 0.5) / height)))
    return pixel

folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Resources", "Images")
outputs = {
    "all_presets": (W, H, tile(frames)),
    "favorite_preset": (W, H, tile(favourite)),
    "custom_preset": (W, H, tile(custom)),
    "get_more_presets": (W, H, tile(plus)),
    "catg_essentials": (W, H, tile(essentials)),
    "favorite_star": (20, 20, star_button(False)),
    "favorite_star_on": (20, 20, star_button(True)),
    "arrow_down": (20, 20, chevron((255, 255, 255))),
    "arrow_down_on": (20, 20, chevron(ORANGE)),
    "preset_cell_shadow": (170, 40, bottom_shadow(40)),
    "preset_cell_shadow@2x": (340, 80, bottom_shadow(80)),
}
for name, (w, h, pixel) in outputs.items():
    with open(os.path.join(folder, name + ".png"), "wb") as f:
        f.write(png(w, h, pixel))

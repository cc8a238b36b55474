#!/usr/bin/env python3
"""Writes the pictures of the workspace menu's rows into Resources/Images, each 20x20, light grey
lines on transparency, named by the shipped workspace's identifier:
- default.png: four slider bars with their knobs (the four filters of "Default");
- essentials.png: six short slider bars in two columns;
- empty.png: an empty rounded frame;
- landscape.png: two hills under a sun;
- blackwhite.png: a disc, its left half filled;
- user.png (the user's own workspaces): a head and shoulders.
And the delete button of a menu row, menu_row_delete.png (12x12): a grey cross.
Rerun after changing it."""
import math
import os
import sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngkit import png, segment_distance  # noqa: E402

GREY = (200, 200, 200)

def strokes(segments, discs=(), width=1.0, filled=None):
    """Antialiased lines (segments), filled discs (x, y, r) and a filled region test."""
    def pixel(x, y):
        cx, cy = x + 0.5, y + 0.5
        d = min([segment_distance(cx, cy, *s) - width / 2 for s in segments] +
                [math.hypot(cx - dx, cy - dy) - r for dx, dy, r in discs] + [99.0])
        a = max(0.0, min(1.0, 0.5 - d))
        if filled and filled(cx, cy):
            a = 1.0
        return GREY + (int(round(255 * a)),)
    return pixel

def sliders(rows, x0, x1, knobs):
    return [(x0, y, x1, y) for y in rows], [(k, y, 1.8) for k, y in zip(knobs, rows)]

def arc(cx, cy, r, a0, a1, n=24):
    pts = [(cx + r * math.cos(a0 + (a1 - a0) * i / n), cy + r * math.sin(a0 + (a1 - a0) * i / n)) for i in range(n + 1)]
    return [(*pts[i], *pts[i + 1]) for i in range(n)]

lines, knobs = sliders([4, 8, 12, 16], 3, 17, [12, 7, 10, 5])
default = strokes(lines, knobs)
left, lknobs = sliders([5, 10, 15], 2, 9, [6, 4, 7])
right, rknobs = sliders([5, 10, 15], 11, 18, [15, 13, 16])
essentials = strokes(left + right, lknobs + rknobs)
empty = strokes([(5, 3, 15, 3), (17, 5, 17, 15), (15, 17, 5, 17), (3, 15, 3, 5)] +
                arc(5, 5, 2, math.pi, 1.5 * math.pi) + arc(15, 5, 2, 1.5 * math.pi, 2 * math.pi) +
                arc(15, 15, 2, 0, 0.5 * math.pi) + arc(5, 15, 2, 0.5 * math.pi, math.pi))
landscape = strokes([(1, 17, 7, 9), (7, 9, 11, 14), (9, 17, 13, 11), (13, 11, 19, 17), (1, 17, 19, 17)],
                    [(15, 5, 2.2)])
blackwhite = strokes(arc(10, 10, 7, 0, 2 * math.pi, 48),
                     filled=lambda x, y: x <= 10 and math.hypot(x - 10, y - 10) <= 7)
user = strokes(arc(10, 17, 7, math.pi, 2 * math.pi) + [(3, 17, 17, 17)], [(10, 7, 3.5)])
cross = strokes([(3, 3, 9, 9), (9, 3, 3, 9)], width=1.4)

folder = os.path.join(os.path.dirname(__file__), "..", "Resources", "Images")
images = {
    "default.png": (20, 20, default),
    "essentials.png": (20, 20, essentials),
    "empty.png": (20, 20, empty),
    "landscape.png": (20, 20, landscape),
    "blackwhite.png": (20, 20, blackwhite),
    "user.png": (20, 20, user),
    "menu_row_delete.png": (12, 12, cross),
}
for name, (w, h, pixel) in images.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(png(w, h, pixel))

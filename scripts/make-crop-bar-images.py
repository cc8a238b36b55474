#!/usr/bin/env python3
"""Writes the pictures behind the crop bar's proportion button into Resources/Images, 120x22,
the button's own size, on transparent:
- subbar_arrow_down.png: a rounded frame with a small arrow pointing down at its right end;
- subbar_arrow_down_on.png: the same, lit as a pushed button;
- crop_fb.png, crop_fb_on.png: the same two with a round-cornered blue badge holding a white
  "f" before the arrow, for the two social-network proportions.
Rerun after changing it."""
import math, os
import sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngkit import png, segment_distance  # noqa: E402

W, H = 120, 22
GREY = (170, 176, 182)
WHITE = (236, 238, 240)
BLUE = (59, 89, 152)

def clamp(a):
    return max(0.0, min(1.0, a))

def rounded_box_distance(px, py, x0, y0, x1, y1, r):
    """Signed distance to a rounded rectangle (negative inside)."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    outside = math.hypot(max(qx, 0), max(qy, 0))
    return outside + min(max(qx, qy), 0) - r

def over(dst, src, a):
    """src with coverage a over the straight-alpha pixel dst."""
    r, g, b, da = dst
    da /= 255.0
    oa = a + da * (1 - a)
    if oa <= 0:
        return (0, 0, 0, 0)
    mix = [(s * a + d * da * (1 - a)) / oa for s, d in zip(src, (r, g, b))]
    return tuple(int(round(c)) for c in mix) + (int(round(255 * oa)),)

def draw(pushed, badge):
    def pixel(x, y):
        cx, cy = x + 0.5, y + 0.5
        p = (0, 0, 0, 0)
        d = rounded_box_distance(cx, cy, 0.5, 0.5, W - 0.5, H - 0.5, 5)
        if pushed:
            p = over(p, (255, 255, 255), 0.16 * clamp(0.5 - d))
        p = over(p, GREY, 0.45 * clamp(1.0 - abs(d)))
        # The arrow: a small triangle pointing down.
        ax, ay = W - 12, 11
        inside = cy >= ay - 2.5 and cy <= ay + 2.5 and abs(cx - ax) <= (ay + 2.5 - cy) * 0.9
        edge = min(segment_distance(cx, cy, ax - 4.5, ay - 2.5, ax, ay + 2.5),
                   segment_distance(cx, cy, ax + 4.5, ay - 2.5, ax, ay + 2.5))
        cover = 1.0 if inside else clamp(0.8 - edge)
        p = over(p, WHITE if pushed else GREY, cover)
        if badge:
            bx0, by0, bx1, by1 = W - 34, 4, W - 20, 18
            bd = rounded_box_distance(cx, cy, bx0, by0, bx1, by1, 3)
            p = over(p, BLUE, clamp(0.5 - bd))
            # A white "f": a stem with a hooked top and a crossbar.
            stem = segment_distance(cx, cy, W - 26, 8.5, W - 26, 18)
            hook = segment_distance(cx, cy, W - 26, 8.5, W - 23, 7)
            bar = segment_distance(cx, cy, W - 28.5, 11.5, W - 23.5, 11.5)
            f = min(stem, hook, bar)
            p = over(p, (255, 255, 255), clamp(1.4 - f) * clamp(0.5 - bd))
        return p
    return pixel

folder = os.path.join(os.path.dirname(__file__), "..", "Resources", "Images")
for name, pushed, badge in (("subbar_arrow_down", False, False), ("subbar_arrow_down_on", True, False),
                            ("crop_fb", False, True), ("crop_fb_on", True, True)):
    with open(os.path.join(folder, name + ".png"), "wb") as f:
        f.write(png(W, H, draw(pushed, badge)))

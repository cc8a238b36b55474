#!/usr/bin/env python3
"""Writes the pictures of the start screen and the installer into Resources/Images:
- velmora_btn.png (150x28): the frame of the product link, a rounded outline in violet.
- velmora_btn_on.png (150x28): the same frame filled, shown while the link is pressed.
- on_state_pictogram.png (14x14): the mark of an installed host plug-in, a green disc with a
  white tick.
Rerun after changing it."""
import math, os
import sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngkit import png, segment_distance  # noqa: E402

W, H, R = 150, 28, 13.0
VIOLET = (150, 110, 230)

def rounded_distance(cx, cy):
    """Signed distance to the rounded rectangle inset by one pixel (negative inside)."""
    hw, hh = W / 2 - 1.0, H / 2 - 1.0
    qx, qy = abs(cx - W / 2) - (hw - R), abs(cy - H / 2) - (hh - R)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - R

def frame(x, y):
    d = rounded_distance(x + 0.5, y + 0.5)
    a = max(0.0, min(1.0, 1.0 - abs(d + 0.75) / 0.9))
    return VIOLET + (int(round(255 * a)),)

def frame_on(x, y):
    d = rounded_distance(x + 0.5, y + 0.5)
    a = max(0.0, min(1.0, 0.5 - d))
    return VIOLET + (int(round(230 * a)),)

def installed(x, y):
    cx, cy = x + 0.5, y + 0.5
    disc = max(0.0, min(1.0, 6.5 - math.hypot(cx - 7, cy - 7)))
    tick = min(segment_distance(cx, cy, 3.8, 7.2, 6.0, 9.6), segment_distance(cx, cy, 6.0, 9.6, 10.4, 4.6))
    t = max(0.0, min(1.0, 1.4 - tick))
    r, g, b = (int(round(60 + (255 - 60) * t)), int(round(180 + (255 - 180) * t)), int(round(90 + (255 - 90) * t)))
    return (r, g, b, int(round(255 * disc)))

folder = os.path.join(os.path.dirname(__file__), "..", "Resources", "Images")
for name, size, pixel in (("velmora_btn.png", (W, H), frame), ("velmora_btn_on.png", (W, H), frame_on),
                          ("on_state_pictogram.png", (14, 14), installed)):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(png(size[0], size[1], pixel))

#!/usr/bin/env python3
"""Writes the handle images of the canvas overlays into Resources/Images:
- control_center.png (34x34): the sun-rays and graduated-filter centre handle, a white ring with
  a dark outline around a small white dot. Its width sets the gap of the graduated middle line.
Rerun after changing it."""
import math, os
import sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngkit import png, segment_distance  # noqa: E402

SIDE = 34

def centre(x, y):
    r = math.hypot(x + 0.5 - SIDE / 2, y + 0.5 - SIDE / 2)
    ring = abs(r - 12.0)
    if ring <= 1.0 or r <= 2.5:
        return (255, 255, 255, 255)
    if ring <= 2.2 or r <= 3.7:
        return (0, 0, 0, 140)
    return (0, 0, 0, 0)

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Resources", "Images")
with open(os.path.join(out, "control_center.png"), "wb") as f:
    f.write(png(SIDE, SIDE, centre))

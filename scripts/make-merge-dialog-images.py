#!/usr/bin/env python3
"""Writes the merge dialog's image into Resources/Images:
- option_close.png (16x16): a dark grey disc with a white cross, the delete button of a bracket.
Rerun after changing it."""
import math, os
import sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngkit import png, segment_distance  # noqa: E402

def close(x, y):
    cx, cy = x + 0.5, y + 0.5
    disc = max(0.0, min(1.0, 7.5 - math.hypot(cx - 8, cy - 8)))
    cross = min(segment_distance(cx, cy, 5, 5, 11, 11), segment_distance(cx, cy, 11, 5, 5, 11))
    white = max(0.0, min(1.0, 1.4 - cross))
    grey = 60 + int(round(195 * white))
    return (grey, grey, grey, int(round(255 * disc * 0.9 + 25 * white * disc)))

folder = os.path.join(os.path.dirname(__file__), "..", "Resources", "Images")
with open(os.path.join(folder, "option_close.png"), "wb") as f:
    f.write(png(16, 16, close))

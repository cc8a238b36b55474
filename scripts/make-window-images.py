#!/usr/bin/env python3
"""Writes the document window's images into Resources/Images, our own:
- topbar_shadow.png (4x6): the shadow under the top bar, black fading from 40 % opacity at the top
  row to nothing at the bottom; tiled across the window's width.
Rerun after changing it."""
import os
import sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngkit import png  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Resources", "Images")

def shadow(x, y):
    fade = 1.0 - y / 6.0
    return (0, 0, 0, int(round(255 * 0.4 * fade * fade)))

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "topbar_shadow.png"), "wb") as f:
        f.write(png(4, 6, shadow))

#!/usr/bin/env python3
"""Draws the canvas cursor images (our own artwork) into Resources/Images.

Run once after changing a shape: python3 scripts/draw-cursor-images.py
Shapes are unions of round-capped strokes and triangles, black with a white rim,
rasterised with 4x4 supersampling; plain Python, no imaging library needed.
"""
import math
import os
import sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngkit  # noqa: E402

OUT = os.path.join(os.path.dirname(__file__), '..', 'Resources', 'Images')


def png(path, w, h, rgba):
    with open(path, 'wb') as f:
        f.write(pngkit.png(w, h, lambda x, y: rgba[(y * w + x) * 4:(y * w + x) * 4 + 4]))


def seg_dist(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    L = dx * dx + dy * dy
    t = 0.0 if L == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / L))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def in_tri(px, py, t, grow=0.0):
    (x1, y1), (x2, y2), (x3, y3) = t
    def side(ax, ay, bx, by):
        return (px - bx) * (ay - by) - (ax - bx) * (py - by)
    d1, d2, d3 = side(x1, y1, x2, y2), side(x2, y2, x3, y3), side(x3, y3, x1, y1)
    inside = not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))
    if inside or grow == 0.0:
        return inside
    return min(seg_dist(px, py, t[0], t[1]), seg_dist(px, py, t[1], t[2]), seg_dist(px, py, t[2], t[0])) <= grow


def render(w, h, segs, tris, core=1.0, rim=2.2):
    out = bytearray(w * h * 4)
    for y in range(h):
        for x in range(w):
            black = white = 0
            for sy in range(4):
                for sx in range(4):
                    px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
                    d = min([seg_dist(px, py, a, b) for a, b in segs] or [1e9])
                    if d <= core or any(in_tri(px, py, t) for t in tris):
                        black += 1
                    elif d <= rim or any(in_tri(px, py, t, rim - core) for t in tris):
                        white += 1
            a = black + white
            if a:
                v = int(255 * white / a)
                out[(y * w + x) * 4:(y * w + x) * 4 + 4] = bytes((v, v, v, int(255 * a / 16)))
    return out


def head(tip, direction, size=4.0):
    dx, dy = direction
    n = math.hypot(dx, dy)
    dx, dy = dx / n, dy / n
    bx, by = tip[0] - dx * size, tip[1] - dy * size
    return ((tip[0], tip[1]), (bx - dy * size, by + dx * size), (bx + dy * size, by - dx * size))


def double_arrow(w, h, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    return render(w, h, [(a, b)], [head(b, (dx, dy)), head(a, (-dx, -dy))])


def arc_arrow(w, h, cx, cy, r, start, end):
    pts = [(cx + r * math.cos(start + (end - start) * i / 16), cy + r * math.sin(start + (end - start) * i / 16))
           for i in range(17)]
    segs = list(zip(pts[:-1], pts[1:]))
    tail = (pts[1][0] - pts[0][0], pts[1][1] - pts[0][1])
    tip = (pts[-1][0] - pts[-2][0], pts[-1][1] - pts[-2][1])
    return render(w, h, segs, [head(pts[-1], tip), head(pts[0], (-tail[0], -tail[1]))])


def popup(w, h, radius=5):
    out = bytearray(w * h * 4)
    for y in range(h):
        for x in range(w):
            cx = min(max(x + 0.5, radius), w - radius)
            cy = min(max(y + 0.5, radius), h - radius)
            if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= radius:
                out[(y * w + x) * 4:(y * w + x) * 4 + 4] = bytes((30, 30, 30, 215))
    return out


def main():
    os.makedirs(OUT, exist_ok=True)
    s = 24
    images = {
        'leftright_cursor': double_arrow(s, s, (4, 12), (20, 12)),
        'cursor-resize-n': double_arrow(s, s, (12, 4), (12, 20)),
        'cursor-rescale': double_arrow(s, s, (5, 19), (19, 5)),
        'gr_rotate_icon': arc_arrow(s, s, 12, 12, 7, math.radians(200), math.radians(-20)),
    }
    # The turning cursors: a quarter arc bowed away from the crop, centred on the side or corner.
    rotations = {'cursor-rotate-top': -90, 'cursor-rotate-top-right': -45, 'cursor-rotate-right': 0,
                 'cursor-rotate-bottom-right': 45, 'cursor-rotate-bottom': 90, 'cursor-rotate-bottom-left': 135,
                 'cursor-rotate-left': 180, 'cursor-rotate-top-left': -135}
    for name, deg in rotations.items():
        mid = math.radians(deg)
        cx, cy = 12 - 9 * math.cos(mid), 12 - 9 * math.sin(mid)
        images[name] = arc_arrow(s, s, cx, cy, 12, mid - math.radians(40), mid + math.radians(40))
    # Picking the clone source: a ring with a cross.
    ring = [((12 + 7 * math.cos(a * math.pi / 12), 12 + 7 * math.sin(a * math.pi / 12)),
             (12 + 7 * math.cos((a + 1) * math.pi / 12), 12 + 7 * math.sin((a + 1) * math.pi / 12))) for a in range(24)]
    images['clon_cursor'] = render(s, s, ring + [((12, 2), (12, 9)), ((12, 15), (12, 22)), ((2, 12), (9, 12)),
                                                 ((15, 12), (22, 12))], [], core=0.7, rim=1.8)
    # The gradient's centre handle: a ring with a dot.
    knob = [((9 + 6 * math.cos(a * math.pi / 12), 9 + 6 * math.sin(a * math.pi / 12)),
             (9 + 6 * math.cos((a + 1) * math.pi / 12), 9 + 6 * math.sin((a + 1) * math.pi / 12))) for a in range(24)]
    images['move_thumb'] = render(18, 18, knob + [((9, 9), (9, 9))], [], core=1.0, rim=2.0)
    # The radial gradient's outer handles and its creation cursor (a small ring with a cross).
    small = [((5 + 3 * math.cos(a * math.pi / 8), 5 + 3 * math.sin(a * math.pi / 8)),
              (5 + 3 * math.cos((a + 1) * math.pi / 8), 5 + 3 * math.sin((a + 1) * math.pi / 8))) for a in range(16)]
    images['control_sm'] = render(10, 10, small, [], core=1.0, rim=1.8)
    images['img_cursor'] = render(s, s, ring[::2] + [((12, 4), (12, 20)), ((4, 12), (20, 12))], [], core=0.7, rim=1.8)
    for name, rgba in images.items():
        side = {'move_thumb': 18, 'control_sm': 10}.get(name, s)
        png(os.path.join(OUT, name + '.png'), side, side, rgba)
    png(os.path.join(OUT, 'cropSizePopup.png'), 124, 22, popup(124, 22))


if __name__ == '__main__':
    main()

# Draws the onboarding pictures in Resources/OnboardTour/images (plain shapes, our own):
#   python3 scripts/draw-onboarding-images.py Resources/OnboardTour/images
import zlib, struct, math, sys, os
def png(path, w, h, px):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            raw.extend(px(x, y))
    def chunk(t, d):
        c = struct.pack(">I", len(d)) + t + d
        return c + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    open(path, "wb").write(data)
def mix(a, b, t): return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(len(a)))
def scene(x, y, w, h, variant):
    # a sky-to-ground landscape with a sun, standing for the edited photograph
    u, v = x / w, y / h
    horizon = 0.62 + 0.05 * math.sin(u * 6 + variant)
    if v < horizon:
        c = mix((40, 70, 140), (250, 170, 90), v / horizon)
        d = math.hypot(u - 0.7, v - horizon + 0.08)
        if d < 0.08: c = mix((255, 240, 200), c, d / 0.08)
    else:
        c = mix((60, 50, 40), (20, 25, 30), (v - horizon) / (1 - horizon))
    k = [1.0, 0.8, 1.2][variant % 3]
    return tuple(min(255, int(ch * k)) for ch in c)
def window(variant):
    W, H = 640, 400
    def px(x, y):
        if y < 28: return (58, 58, 66, 255)                      # title and top bar
        if y < 30: return (30, 30, 34, 255)
        left = 150 if variant >= 1 else 0                        # adjustment panel
        bottom = 300 if variant >= 2 else H                      # presets bar
        if x < left:
            row = (y - 40) % 34
            return (48, 48, 56, 255) if 4 < row < 30 and 10 < x < left - 10 else (38, 38, 44, 255)
        if y >= bottom:
            col = (x - left) % 96
            if 8 < col < 88 and bottom + 12 < y < H - 12:
                return scene(col - 8, y - bottom - 12, 80, H - bottom - 24, (x - left) // 96) + (255,)
            return (34, 34, 40, 255)
        return scene(x - left, y - 30, W - left, bottom - 30, variant) + (255,)
    return W, H, px
out = sys.argv[1]
for i in range(3):
    W, H, px = window(i)
    png(os.path.join(out, "window_%d.png" % (i + 1)), W, H, px)
for name, level in (("card_amateur", 0), ("card_pro", 1), ("card_superpro", 2)):
    def px(x, y, level=level):
        c = scene(x, y, 200, 130, level)
        # more panels drawn over the picture for each level
        if level >= 1 and x < 40: c = (48, 48, 56)
        if level >= 2 and x > 160: c = (48, 48, 56)
        if y > 110: c = (34, 34, 40)
        return c + (255,)
    png(os.path.join(out, name + ".png"), 200, 130, px)
png(os.path.join(out, "topbar_shadow.png"), 8, 12, lambda x, y: (0, 0, 0, int(110 * (1 - y / 12.0) ** 2)))

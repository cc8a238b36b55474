#!/usr/bin/env python3
"""Writes the sample brackets shipped in "Resources/Sample Image": one synthetic scene (a dusk
sky with a low sun, hills, a lit house with windows, a tree and a lamp) rendered from one
radiance map at three exposures, 2 EV apart, as 8-bit RGB TIFF files (Deflate with the
horizontal predictor) whose Exif record holds the exposure time, aperture and ISO of each:
  sample_bracket_1.tif  1/250 s  (-2 EV)
  sample_bracket_2.tif  1/60 s   ( 0 EV)
  sample_bracket_3.tif  1/15 s   (+2 EV)
All three are f/8, ISO 100, 900x600. Nothing is taken from elsewhere. Rerun after changing it."""
import math, os, struct, zlib

W, H = 900, 600
EXPOSURES = [(1, 250), (1, 60), (1, 15)]
GAIN = 30.0  # radiance x seconds x GAIN = linear pixel value

def smooth(e0, e1, x):
    t = max(0.0, min(1.0, (x - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)

def hill(x, base, amp, freq, phase):
    return base + amp * math.sin(x * freq + phase) + 0.35 * amp * math.sin(x * freq * 2.7 + phase * 1.9)

def radiance(x, y):
    u, v = x / W, y / H
    # Sky: bright near the horizon and the sun, deep blue above.
    sky = (0.35 + 1.3 * (v ** 2.0), 0.3 + 0.8 * (v ** 2.2), 0.7 + 0.3 * v)
    sun = math.hypot(u - 0.72, (v - 0.52) * H / W)
    glow = 4.0 * math.exp(-sun * 16.0) + (80.0 if sun < 0.026 else 0.0)
    r, g, b = sky[0] + glow * 1.0, sky[1] + glow * 0.75, sky[2] + glow * 0.4
    far = hill(u, 0.62, 0.035, 9.0, 0.4)
    near = hill(u, 0.76, 0.05, 5.0, 2.1)
    if v > far:
        shade = 0.18 + 0.1 * smooth(far, far + 0.2, v)
        r, g, b = 0.16 * shade * 4, 0.2 * shade * 4, 0.3 * shade * 4
    if v > near:
        d = 0.05 + 0.04 * math.sin(u * 90.0) * math.sin(v * 70.0)
        r, g, b = 0.05 + d, 0.09 + d, 0.04 + d * 0.5
    # The house: dark walls, a roof, bright windows and an open door.
    if 0.16 < u < 0.42 and 0.58 < v < 0.86:
        r, g, b = 0.06, 0.05, 0.05
        for wx in (0.19, 0.26, 0.33):
            for wy in (0.63, 0.73):
                if wx < u < wx + 0.045 and wy < v < wy + 0.06:
                    bars = abs((u - wx) - 0.0225) < 0.002 or abs((v - wy) - 0.03) < 0.003
                    r, g, b = (0.3, 0.22, 0.12) if bars else (9.0, 6.5, 3.2)
        if 0.385 < u < 0.41 and 0.76 < v < 0.86:
            r, g, b = 3.5, 2.4, 1.1
    roof = 0.58 - 0.12 * (1.0 - abs(u - 0.29) / 0.15)
    if 0.14 < u < 0.44 and roof < v <= 0.58:
        r, g, b = 0.09, 0.04, 0.035
    # A tree: trunk and a ragged crown against the sky.
    if 0.575 < u < 0.59 and 0.62 < v < 0.8:
        r, g, b = 0.04, 0.03, 0.02
    crown = math.hypot(u - 0.583, (v - 0.57) * H / W)
    if crown < 0.055 + 0.008 * math.sin(math.atan2(v - 0.57, u - 0.583) * 9.0):
        r, g, b = 0.03, 0.06, 0.025
    # A street lamp, its pole and its light.
    if 0.8 < u < 0.805 and 0.7 < v < 0.88:
        r, g, b = 0.05, 0.05, 0.05
    lamp = math.hypot(u - 0.8025, (v - 0.695) * H / W)
    if lamp < 0.012:
        r, g, b = 40.0, 34.0, 22.0
    else:
        halo = 1.2 * math.exp(-lamp * 60.0)
        r, g, b = r + halo, g + halo * 0.85, b + halo * 0.6
    return r, g, b

def encode(value):
    return int(round(255.0 * min(1.0, max(0.0, value)) ** (1 / 2.2)))

def rational(n, d):
    return struct.pack("<II", n, d)

def srational(n, d):
    return struct.pack("<ii", n, d)

def tiff(rows, exposure, bias):
    """Little-endian TIFF: IFD0 with the strips, then an Exif IFD."""
    strip_rows = 16
    strips = []
    for top in range(0, H, strip_rows):
        raw = bytearray()
        for row in rows[top:top + strip_rows]:
            prev = [0, 0, 0]
            out = bytearray(len(row))
            for i in range(0, len(row), 3):
                for c in range(3):
                    out[i + c] = (row[i + c] - prev[c]) & 0xFF
                    prev[c] = row[i + c]
            raw += out
        strips.append(zlib.compress(bytes(raw), 9))
    text = lambda s: s.encode("ascii") + b"\0"
    extra = bytearray()
    base = 8  # after the header
    def put(blob):
        at = base + len(extra)
        extra.extend(blob)
        if len(extra) % 2:
            extra.append(0)
        return at
    strip_offsets = [put(s) for s in strips]
    bits = put(struct.pack("<HHH", 8, 8, 8))
    offsets = put(struct.pack("<%dI" % len(strips), *strip_offsets))
    counts = put(struct.pack("<%dI" % len(strips), *[len(s) for s in strips]))
    make, model = put(text("Quarnel")), put(text("Synthetic Scene"))
    software, date = put(text("make-sample-brackets.py")), put(text("2026:12:19 18:00:00"))
    xres = put(rational(72, 1))
    yres = put(rational(72, 1))
    exposure_at = put(rational(*exposure))
    fnumber_at = put(rational(8, 1))
    bias_at = put(srational(bias, 1))
    focal_at = put(rational(35, 1))
    date_orig = put(text("2026:12:19 18:00:00"))
    SHORT, LONG, RATIONAL, ASCII, UNDEF, SRATIONAL = 3, 4, 5, 2, 7, 10
    def ifd(entries, next_at=0):
        entries = sorted(entries)
        blob = struct.pack("<H", len(entries))
        for tag, kind, count, value in entries:
            if kind == SHORT and count == 1:
                field = struct.pack("<HH", value, 0)
            elif kind == UNDEF and count == 4:
                field = value
            else:
                field = struct.pack("<I", value)
            blob += struct.pack("<HHI", tag, kind, count) + field
        return blob + struct.pack("<I", next_at)
    n = len(strips)
    exif_entries = [(33434, RATIONAL, 1, exposure_at), (33437, RATIONAL, 1, fnumber_at), (34850, SHORT, 1, 1),
                    (34855, SHORT, 1, 100), (36864, UNDEF, 4, b"0230"), (36867, ASCII, 20, date_orig),
                    (37380, SRATIONAL, 1, bias_at), (37386, RATIONAL, 1, focal_at)]
    ifd0_size = 2 + 12 * 20 + 4
    ifd0_at = base + len(extra)
    exif_at = ifd0_at + ifd0_size
    ifd0 = ifd([(256, SHORT, 1, W), (257, SHORT, 1, H), (258, SHORT, 3, bits), (259, SHORT, 1, 8),
                (262, SHORT, 1, 2), (271, ASCII, 8, make), (272, ASCII, 16, model),
                (273, LONG, n, offsets), (274, SHORT, 1, 1), (277, SHORT, 1, 3), (278, SHORT, 1, strip_rows),
                (279, LONG, n, counts), (282, RATIONAL, 1, xres), (283, RATIONAL, 1, yres), (284, SHORT, 1, 1),
                (296, SHORT, 1, 2), (305, ASCII, 24, software), (306, ASCII, 20, date), (317, SHORT, 1, 2),
                (34665, LONG, 1, exif_at)])
    assert len(ifd0) == ifd0_size
    header = b"II" + struct.pack("<HI", 42, ifd0_at)
    return header + bytes(extra) + ifd0 + ifd(exif_entries)

def main():
    scene = [[radiance(x, y) for x in range(W)] for y in range(H)]
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Resources", "Sample Image")
    os.makedirs(folder, exist_ok=True)
    for index, (exposure, bias) in enumerate(zip(EXPOSURES, (-2, 0, 2)), start=1):
        seconds = exposure[0] / exposure[1]
        rows = []
        for line in scene:
            row = bytearray()
            for r, g, b in line:
                row += bytes((encode(r * seconds * GAIN), encode(g * seconds * GAIN), encode(b * seconds * GAIN)))
            rows.append(row)
        with open(os.path.join(folder, "sample_bracket_%d.tif" % index), "wb") as f:
            f.write(tiff(rows, exposure, bias))

main()

#!/usr/bin/env python3
"""Writes the denoise tool's strength presets, Resources/BundleDenoisePresetInfo.plist, and
their menu pictures into Resources/Images (per preset its lower-cased name, "_hover" and "_on";
16x16, one to four bars of rising height, grey, white when hovered, blue when chosen).

Each preset names an ISO range for other cameras and one for Apple's (whose small sensors are
noisier at the same speed; both sets of ranges run from 0 to 25600), its level (the "DullParameter"
of the noise reduction) and the chain of library denoise effects it runs, flat: identifier, then
its values by parameter name. Rerun after changing it."""
import os
import sys
from xml.sax.saxutils import escape
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngkit import png  # noqa: E402

PRESETS = [
    ("Low", "denoise.low", (0, 400), (0, 200), 1,
     [("VEXADenoiseLaplacianEffect", {"Luminosity": 30, "Color": 50})]),
    ("Medium", "denoise.medium", (400, 1600), (200, 800), 2,
     [("VEXADenoiseLaplacianEffect", {"Luminosity": 55, "Color": 75})]),
    ("High", "denoise.high", (1600, 6400), (800, 3200), 3,
     [("VEXADenoiseLaplacianEffect", {"Luminosity": 85, "Color": 100, "Boost": 60})]),
    ("Max", "denoise.max", (6400, 25600), (3200, 25600), 4,
     [("VEXADenoiseEffect", {"Fine": 20}), ("VEXADenoiseLaplacianEffect", {"Luminosity": 100, "Color": 100})]),
]

def plist():
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
           '<plist version="1.0">', '<array>']
    for name, ident, iso, apple, level, chain in PRESETS:
        out.append('\t<dict>')
        def key(k, v):
            out.append('\t\t<key>%s</key>' % k)
            out.append('\t\t' + v)
        key("Name", '<string>%s</string>' % escape(name))
        key("identifier", '<string>%s</string>' % ident)
        key("ISOMinValue", '<integer>%d</integer>' % iso[0])
        key("ISOMaxValue", '<integer>%d</integer>' % iso[1])
        key("ISOAppleMinValue", '<integer>%d</integer>' % apple[0])
        key("ISOAppleMaxValue", '<integer>%d</integer>' % apple[1])
        key("discreteValue", '<integer>%d</integer>' % level)
        out.append('\t\t<key>Effects</key>')
        out.append('\t\t<array>')
        for effect, values in chain:
            out.append('\t\t\t<string>%s</string>' % effect)
            out.append('\t\t\t<dict>')
            for p, v in values.items():
                out.append('\t\t\t\t<key>%s</key>' % escape(p))
                out.append('\t\t\t\t<real>%g</real>' % v)
            out.append('\t\t\t</dict>')
        out.append('\t\t</array>')
        out.append('\t</dict>')
    out += ['</array>', '</plist>', '']
    return "\n".join(out)

def bars(count, colour):
    def pixel(x, y):
        for i in range(count):
            left = 1 + 4 * i
            top = 12 - 3 * i
            if left <= x < left + 3 and top <= y < 15:
                return colour + (255,)
        return (0, 0, 0, 0)
    return pixel

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Resources")
with open(os.path.join(root, "BundleDenoisePresetInfo.plist"), "w") as f:
    f.write(plist())
for index, preset in enumerate(PRESETS):
    base = preset[0].lower()
    for suffix, colour in (("", (170, 176, 182)), ("_hover", (255, 255, 255)), ("_on", (92, 170, 255))):
        with open(os.path.join(root, "Images", base + suffix + ".png"), "wb") as f:
            f.write(png(16, 16, bars(index + 1, colour)))
